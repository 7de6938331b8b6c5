#pragma once
// What the test children of the MP_* interface (the family children and the
// resamplers) share besides ChildBase.h: the record that hands coefficient
// words to the host's process code, the chunk of control states as text, the
// JSON-RPC request and its reply, and the answers to the information keys
// both give alike ('caui', 'IfrN', 'reqR', 'PmRq', the process texts, the
// counts). The calls of one instance come from one thread at a time.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "children/ChildBase.h"
#include "framework/MCFixedString.h"
#include "framework/MCResultCodes.h"
#include "platform/morvalib/ControllerAutomationInfo.h"
#include "platform/morvalib/MCMorvaAPI3_PluginSide_RequestAndResponse.h"
#include "platform/morvalib/MPExports.h"
#include "platform/morvalib/ProcessCode.h"
#include "platform/morvalib/ProcessMemory.h"

namespace child_base {

using json = nlohmann::json;
using namespace mvMorvaV14_0_83_84;

// --- the process side ---

// Every output channel of the call is its input times factor (silence where
// no input is). Process thread.
void ScaleChannels(const ProcessCode::MSProcessCall& call, float factor);

// Hands the coefficient words (count 32-bit words at words) to the host's
// process code through its callback, the host's reference owning the memory.
// Nothing happens until the host has reserved the memory.
void WriteCoefficients(HostCallback callback, int64_t refcon, uint32_t count, const void* words);

// 'PmRq': the process-memory request, the owner at byte 8 and the count of
// coefficient words at byte 16.
void WriteMemoryRequest(void* value, int64_t owner, uint64_t coefWords);

// 'reqR': the DSP resource request's rate and channels, no side chain.
void FillResourceRequest(ProcessMemory::SDSPReqRes& request, int32_t maxRate, int32_t inputs, int32_t outputs);

// --- the chunk of control states: one "name=value" line a control ---

template <class Spec, size_t N, class Text>
std::string ChunkText(const Spec (&controls)[N], const double* states, Text text)
{
    std::string chunk;
    for (size_t i = 0; i < N; ++i)
        chunk += std::string(controls[i].name) + "=" + text(states[i]) + "\n";
    return chunk;
}

// Reads a chunk into states, each value through clamp(index, value); a chunk
// that does not parse (or names no control) leaves every state as it was.
template <class Spec, size_t N, class Clamp>
int32_t ReadChunk(const uint8_t* data, uint64_t size, const Spec (&controls)[N], Clamp clamp, double* states)
{
    if (!data && size)
        return kBadArgument;
    const std::string text(reinterpret_cast<const char*>(data), size);
    double parsed[N];
    std::copy(states, states + N, parsed);
    uint32_t seen = 0;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            return kBadArgument;
        char* stop = nullptr;
        const double value = std::strtod(line.c_str() + eq + 1, &stop);
        if (stop == line.c_str() + eq + 1 || *stop)
            return kBadArgument;
        size_t i = 0;
        while (i < N && line.compare(0, eq, controls[i].name) != 0)
            ++i;
        if (i == N)
            return kBadArgument;
        parsed[i] = clamp(static_cast<uint32_t>(i), value);
        ++seen;
    }
    if (seen == 0)
        return kBadArgument;
    std::copy(parsed, parsed + N, states);
    return 0;
}

// A state of control index as text (stateText(index, state, text)) into the
// host's buffer of length bytes; kBadArgument for no such control or buffer.
template <class StateText>
int32_t TranslateState(unsigned index, unsigned count, double state, char* text, int length, StateText stateText)
{
    if (index >= count || !text || length <= 0)
        return kBadArgument;
    MCFixedString<255> out;
    stateText(index, state, out);
    out.CopyToBuffer(static_cast<size_t>(length), text);
    return 0;
}

// --- information keys ---

// 'IfrN': the index of the control whose name extra points at.
template <class Spec, size_t N>
int32_t ControlIndexOfName(int64_t extra, const Spec (&controls)[N], int& value)
{
    const char* name = reinterpret_cast<const char*>(static_cast<intptr_t>(extra));
    if (!name)
        return kBadArgument;
    for (size_t i = 0; i < N; ++i)
        if (std::strcmp(name, controls[i].name) == 0) {
            value = static_cast<int>(i);
            return 0;
        }
    return kNoInstance;
}

// What a 'caui' record says of one control.
struct AutomationAnswer {
    const char* name;
    int64_t states;
    double state;
    double real;
};

// 'caui': the framework's 312-byte control record, asked for by control index
// or (index -1) by parameter number; a control's parameter number is its
// index. answer(index) tells of a control that is present.
template <class Answer>
void AnswerAutomationRecord(void* value, uint64_t count, Answer answer)
{
    using Info = ControllerAutomationInfoVer11;
    Info record;
    std::memcpy(record.m_bytes, value, Info::kSize);
    int64_t index = record.GetIndex();
    if (index < 0)
        index = record.GetParamNumber();
    const bool present = index >= 0 && static_cast<uint64_t>(index) < count;
    record.m_bytes[Info::kPresentAt] = present ? 1 : 0;
    if (present) {
        const AutomationAnswer a = answer(static_cast<uint32_t>(index));
        record.SetName(a.name);
        record.Put<int64_t>(Info::kNumStatesAt, a.states);
        record.Put<double>(Info::kStateAt, a.state);
        record.Put<double>(Info::kRealAt, a.real);
        record.Put<int64_t>(Info::kParamNumberAt, index);
    }
    std::memcpy(value, record.m_bytes, Info::kSize);
}

// The counts of controls ('aCon', 'cont', 'gCon') and meters ('Metr').
int32_t AnswerCount(unsigned key, unsigned controls, unsigned meters, unsigned& value);

// 'sPTP' (this module, where the process code lives), 'sPFN' (the process
// function's name) and 'algT' (the algorithm type).
int32_t AnswerProcessText(unsigned key, const char* processFunction, const char* algType, MCFixedStringBase& value);

// Fills an empty component record from this module's own "InfoXML"; the
// name it gives, or "" when there is none.
std::string IdentityFromOwnInfo(MorvaComponentInfo& info);

// --- JSON-RPC ---

// A failure of a method, answered as "error".
struct MethodError {
    int32_t code;
    const char* message;
};

// The reply text into the call record: the buffer when it fits, else the
// side memory object with an empty buffer.
void WriteReply(API3CallParams& call, const std::string& text);
// An "error" reply, its code also the call's result.
void WriteError(API3CallParams& call, const json& id, int32_t code, const char* message);

// Serves one request: run(method, params, id) gives the result (a
// std::optional<json>), or nothing
// when it wrote a reply of its own, or throws MethodError. Parameters that
// do not fit answer invalidParams (null: what was thrown). Returns the call's
// result.
template <class Run>
int32_t ServeRequest(API3CallParams& call, const char* invalidParams, Run run)
{
    json id = nullptr;
    try {
        const json parsed = ParseBoundedJson(call.m_request_c_str ? call.m_request_c_str : "");
        if (parsed.contains("id"))
            id = parsed["id"];
        const std::string method = parsed.at("method").get<std::string>();
        const std::optional<json> result = run(method, parsed.value("params", json::object()), id);
        if (!result)
            return call.m_result;
        call.m_result = 0;
        WriteReply(call, json{{"jsonrpc", "2.0"}, {"id", id}, {"result", *result}}.dump());
    } catch (const MethodError& e) {
        WriteError(call, id, e.code, e.message);
    } catch (const json::parse_error&) {
        WriteError(call, id, kJsonRpcParseError, "Parse error");
    } catch (const std::exception& e) {
        WriteError(call, id, kJsonRpcInvalidParams, invalidParams ? invalidParams : e.what());
    }
    return call.m_result;
}

}  // namespace child_base
