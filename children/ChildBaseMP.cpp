// The MP_* children's shared answers of ChildBaseMP.h.

#include "children/ChildBaseMP.h"

#include "framework/MCFourCC.h"
#include "platform/morvalib/CMorvaInfo.h"
#include "platform/morvalib/RM.h"

namespace child_base {

// Gives the MP_* children the answers and side effects they have in common: handing coefficient
// words to the host, scaling audio, filling request records, answering information keys and
// writing JSON-RPC replies. The functions keep no state of their own; they work on the records,
// callbacks and call objects passed in. Coefficients take several callback steps in a fixed order:
// obtain a descriptor, copy the words to the address it holds, then pass the descriptor back.
// Without a callback, a nonzero reference or a descriptor, nothing is written.
void WriteCoefficients(HostCallback callback, int64_t refcon, uint32_t count, const void* words)
{
    if (!callback || !refcon)
        return;
    uint8_t record[56] = {};
    const int32_t space = 1, third = 1;
    const int64_t owner = refcon;
    std::memcpy(record + 16, &space, 4);
    std::memcpy(record + 24, &third, 4);
    std::memcpy(record + 32, &owner, 8);
    std::memcpy(record + 40, &owner, 8);
    std::memcpy(record + 52, &count, 4);
    intptr_t descriptor = 0;
    callback(5, refcon, reinterpret_cast<intptr_t>(record), 0, reinterpret_cast<intptr_t>(&descriptor));
    if (!descriptor)
        return;
    void* address = nullptr;
    std::memcpy(&address, reinterpret_cast<const void*>(descriptor), sizeof address);
    if (address)
        std::memcpy(address, words, size_t{4} * count);
    callback(0, refcon, descriptor, 0, 0);
    callback(4, refcon, descriptor, 0, 0);
}

void ScaleChannels(const ProcessCode::MSProcessCall& call, float factor)
{
    // Channel numbers are added in 64 bits, so 4294967295 + 1 cannot wrap to channel 0. With
    // firstOutput 2, numOutputs 2 and numChannels 3, channel 2 is written and the loop ends at 3.
    // Input and output may be the same buffer, since a sample is read before it is overwritten.
    for (uint32_t c = 0; c < call.numOutputs; ++c) {
        const uint64_t outChannel = uint64_t{call.firstOutput} + c, inChannel = uint64_t{call.firstInput} + c;
        if (outChannel >= call.numChannels)
            return;
        float* out = call.channels[outChannel];
        const float* in = c < call.numInputs && inChannel < call.numChannels ? call.channels[inChannel] : nullptr;
        for (uint32_t i = 0; i < call.frames; ++i)
            out[i] = in ? in[i] * factor : 0.0f;
    }
}

void WriteMemoryRequest(void* value, int64_t owner, uint64_t coefWords)
{
    // memcpy puts no alignment demand on value; the bytes outside 8 to 23 stay as the host set
    // them.
    std::memcpy(static_cast<uint8_t*>(value) + 8, &owner, 8);
    std::memcpy(static_cast<uint8_t*>(value) + 16, &coefWords, 8);
}

void FillResourceRequest(ProcessMemory::SDSPReqRes& request, int32_t maxRate, int32_t inputs, int32_t outputs)
{
    request.MaxSampleRate = maxRate;
    request.NumInputs = inputs;
    request.NumOutputs = outputs;
    request.NumSideChainInputs = 0;
}

int32_t AnswerCount(unsigned key, unsigned controls, unsigned meters, unsigned& value)
{
    switch (key) {
    case MCFourCC("aCon"):
    case MCFourCC("cont"):
    case MCFourCC("gCon"): value = controls; return 0;
    case MCFourCC("Metr"): value = meters; return 0;
    default: return kNotOffered;
    }
}

int32_t AnswerProcessText(unsigned key, const char* processFunction, const char* algType, MCFixedStringBase& value)
{
    if (key == MCFourCC("sPTP")) {
        const std::string path = ModulePath();
        if (path.empty())
            return kBadArgument;
        value = path.c_str();
        return 0;
    }
    if (key == MCFourCC("sPFN")) {
        value = processFunction;
        return 0;
    }
    if (key != MCFourCC("algT"))
        return kNotOffered;
    value = algType;
    return 0;
}

std::string IdentityFromOwnInfo(MorvaComponentInfo& info)
{
    const std::string path = ModulePath();
    if (path.empty())
        return {};
    // Declared before own and so destroyed after it, which keeps the container open while own uses
    // its reference.
    RM::MCStResContainer container(path.c_str());
    CMorvaInfo own(container.GetResContainerRef());
    if (own.ReadFromResource(MCFixedString<31>("InfoXML"), 1000) != 0)
        return {};
    // A record that already has a name is left as it is, but the name from the resource is
    // returned either way.
    if (info.m_plugin_name[0] == 0)
        own.FillComponentInfo(info);
    return own.GetName().c_str();
}

void WriteReply(API3CallParams& call, const std::string& text)
{
    if (!call.m_reply_c_str)
        return;
    if (text.size() <= call.m_reply_capacity) {
        std::memcpy(call.m_reply_c_str, text.c_str(), text.size() + 1);
    } else {
        // An empty buffer sends the reader to the side object; with no buffer at all, neither is
        // written.
        call.m_reply_c_str[0] = '\0';
        call.m_mem_obj.Assign(text.data(), text.size());
    }
}

void WriteError(API3CallParams& call, const json& id, int32_t code, const char* message)
{
    // Set before the reply, so the code reaches the caller even without a reply buffer.
    call.m_result = code;
    WriteReply(call, json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}}.dump());
}

}  // namespace child_base
