// libFuzzer driver of the process side as children reach it: the bytes are
// a child's calls through the host callback (routing words, memory
// reservations, words written through descriptors, process records of the
// native functions and the wrapper, meter read-backs) between blocks run
// over host buffers that lie apart, over each other or twice the same. The
// words may name the owner's own memory and a child of this driver, so that
// wrappers get blocks that look trusted. Every pointer a child or a function
// is handed must lie in memory that exists for the frames of the call.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

#include "platform/morvalib/ProcessBuffers.h"
#include "platform/morvalib/ProcessCode.h"
#include "tests/RecordBytes.h"

namespace mv = mvMorvaV14_0_83_84;
namespace pc = mv::ProcessCode;

namespace {

class MSBytes {
public:
    MSBytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_at >= m_size; }
    template <class T>
    T Take()
    {
        T v{};
        for (size_t i = 0; i < sizeof v && m_at < m_size; ++i, ++m_at)
            reinterpret_cast<uint8_t*>(&v)[i] = m_data[m_at];
        return v;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

using record_bytes::Get;
using record_bytes::Put;

// A well-behaved child: each output its input of the same index, halved.
extern "C" void HalvingChild(const pc::MSProcessCall* call)
{
    if (call == nullptr || call->channels == nullptr)
        return;
    for (uint32_t c = 0; c < call->numOutputs; ++c) {
        const uint64_t out = uint64_t{call->firstOutput} + c, in = uint64_t{call->firstInput} + c;
        if (out >= call->numChannels)
            return;
        for (uint32_t i = 0; i < call->frames; ++i)
            call->channels[out][i] = c < call->numInputs && in < call->numChannels
                                         ? 0.5f * call->channels[in][i]
                                         : 0.0f;
    }
}

const char* const kFunctions[] = {"MatrixGain", "MatrixCopy", "MatrixMixer", "MatrixSummer", "MatrixVUs",
                                  "MatrixSmoothDelay", "MatrixSmoothGain", "MatrixMuxWithSmoothedGainV",
                                  "MatrixFadeInOut", "WrapperUtilityFunc"};

struct MSSide {
    pc::MCProcessSide side{2, 2};
    std::map<uint64_t, std::vector<uint8_t>> results;  // owner -> reservation result
    struct MSWrapperRecord {
        uint64_t owner;
        uint32_t coefShift, stateShift;
    };
    std::vector<MSWrapperRecord> wrappers;  // the records of the wrapper sent last

    int32_t Call(int32_t selector, intptr_t a1 = 0, intptr_t a2 = 0, intptr_t a3 = 0)
    {
        int32_t rc = 0;
        side.AnswerSelector(selector, a1, a2, a3, rc);
        return rc;
    }
    void Buffer(int32_t kind, int32_t memoryType, const std::vector<uint8_t>& bytes)
    {
        const auto words = static_cast<uint32_t>((bytes.size() + 3) / 4);
        auto* buffer = mv::MPAPI_PROCESS_MEMORY::NewBuffer(kind, 0, memoryType, 0, words, nullptr);
        if (buffer == nullptr)
            return;
        std::memcpy(buffer->GetData(), bytes.data(), bytes.size());
        Call(pc::kSelectorProcessBuffers, reinterpret_cast<intptr_t>(buffer));
        mv::MPAPI_PROCESS_MEMORY::FreeBuffers(buffer);
    }
    uint64_t Word(const uint64_t owner, int which) const
    {
        const auto found = results.find(owner);
        return found == results.end() ? 0 : Get<uint64_t>(found->second.data() + 8 * which);
    }
};

// A word of a block: raw, or one that names something real.
uint32_t BlockWord(MSBytes& bytes, const MSSide& s, uint64_t owner)
{
    const auto kind = bytes.Take<uint8_t>();
    const uint64_t child = reinterpret_cast<uint64_t>(&HalvingChild);
    const uint64_t states = s.Word(owner, 7);
    switch (kind % 8) {
    case 0: return static_cast<uint32_t>(child);
    case 1: return static_cast<uint32_t>(child >> 32);
    case 2: return static_cast<uint32_t>(states + 4u * (bytes.Take<uint8_t>() % 8));
    case 3: return static_cast<uint32_t>(states >> 32);
    case 4: return pc::kWrapperMagic;
    case 5: return bytes.Take<uint8_t>() % 16;  // a count, a channel, an offset
    default: return bytes.Take<uint32_t>();
    }
}

// The function words of a wrapper's block are the chainer's: whatever a
// child writes around them, they name the child's function or none. A
// block runs only while each wrapper record whose block holds its magic
// word names this driver's child or nothing there.
bool WrappersNameOnlyTheChild(const MSSide& s)
{
    for (const MSSide::MSWrapperRecord& w : s.wrappers) {
        const auto* coefs = reinterpret_cast<const uint32_t*>(s.Word(w.owner, 5));
        const auto* states = reinterpret_cast<const uint32_t*>(s.Word(w.owner, 7));
        const uint64_t numCoefs = s.Word(w.owner, 6), numStates = s.Word(w.owner, 9);
        if (coefs == nullptr || states == nullptr || w.stateShift + 1 >= numStates ||
            states[w.stateShift] != pc::kWrapperMagic)
            continue;
        const uint64_t at = w.coefShift + uint64_t{states[w.stateShift + 1]};
        if (at + 1 >= numCoefs)
            continue;
        const uint64_t function = uint64_t{coefs[at]} | uint64_t{coefs[at + 1]} << 32;
        if (function != 0 && function != reinterpret_cast<uint64_t>(&HalvingChild))
            return false;
    }
    return true;
}

void RunBlock(MSBytes& bytes, MSSide& s)
{
    const uint32_t frames = 1u + bytes.Take<uint16_t>() % 1100u;
    const uint32_t numIn = bytes.Take<uint8_t>() % 9u, numOut = bytes.Take<uint8_t>() % 9u;
    const auto layout = bytes.Take<uint8_t>() % 4u;
    std::vector<std::vector<float>> buffers(16, std::vector<float>(frames));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (size_t b = 0; b < buffers.size(); ++b)
        for (uint32_t i = 0; i < frames; ++i)
            buffers[b][i] = (i + b) % 97 == 3 ? nan : 0.01f * static_cast<float>((i * 7 + b) % 200) - 1.0f;
    std::vector<const float*> in(numIn);
    std::vector<float*> out(numOut);
    for (uint32_t c = 0; c < numIn; ++c)
        in[c] = buffers[c].data();
    for (uint32_t k = 0; k < numOut; ++k)
        switch (layout) {
        case 0: out[k] = buffers[8 + k].data(); break;  // apart
        case 1: out[k] = buffers[k].data(); break;      // over its input
        case 2: out[k] = buffers[(k + 1) % 8].data(); break;  // over another input
        default: out[k] = buffers[8].data(); break;     // one buffer for all
        }
    pc::MSHostTransport transport;
    transport.m_sample_rate = 48000;
    transport.m_flags = pc::kTransportPlaying;
    transport.m_tempo = 120.0f;
    const bool withTransport = bytes.Take<uint8_t>() % 2 != 0;
    if (!WrappersNameOnlyTheChild(s))
        return;
    s.side.ProcessBlock(in.data(), numIn, out.data(), numOut, frames, withTransport ? &transport : nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MSBytes bytes(data, size);
    MSSide s;
    for (int step = 0; step < 64 && !bytes.Empty(); ++step) {
        switch (bytes.Take<uint8_t>() % 8) {
        case 0: {  // the algorithm's routing words: bus length, inputs, outputs, buses
            std::vector<uint8_t> words(20, 0);
            Put<uint32_t>(words.data() + 4, bytes.Take<uint16_t>() % 1200u);
            Put<uint32_t>(words.data() + 8, bytes.Take<uint8_t>() % 12u);
            Put<uint32_t>(words.data() + 12, bytes.Take<uint8_t>() % 12u);
            Put<uint32_t>(words.data() + 16, bytes.Take<uint8_t>() % 24u);
            s.Buffer(1, 1, words);
            break;
        }
        case 1: {  // a reservation
            const uint64_t owner = 1 + bytes.Take<uint8_t>() % 4u;
            uint8_t request[144] = {};
            Put(request + 8, owner);
            Put<uint64_t>(request + 16, bytes.Take<uint16_t>() % 400u);
            Put<uint64_t>(request + 24, bytes.Take<uint8_t>() % 64u);
            std::vector<uint8_t> result(160 + 16 * 48, 0);
            if (s.Call(pc::kSelectorReserveMemory, reinterpret_cast<intptr_t>(request), 0,
                       reinterpret_cast<intptr_t>(result.data())) == 0)
                s.results[owner] = result;
            break;
        }
        case 2: {  // words through a descriptor: states (0), coefficients (1), read back (2)
            const uint64_t owner = 1 + bytes.Take<uint8_t>() % 4u;
            const auto how = bytes.Take<uint8_t>() % 3u;
            const uint32_t first = bytes.Take<uint8_t>(), count = 1u + bytes.Take<uint8_t>() % 48u;
            uint8_t record[56] = {};
            Put<int32_t>(record + 16, how == 1 ? 1 : 0);
            Put<int32_t>(record + 20, how == 2 ? 2 : 0);
            Put(record + 32, owner);
            Put(record + 48, first);
            Put(record + 52, count);
            void* d = nullptr;
            s.Call(pc::kSelectorDescriptor, static_cast<intptr_t>(owner), reinterpret_cast<intptr_t>(record),
                   reinterpret_cast<intptr_t>(&d));
            if (d == nullptr)
                break;
            if (how != 2) {
                auto* words = Get<uint32_t*>(static_cast<uint8_t*>(d));
                for (uint32_t i = 0; i < count; ++i)
                    words[i] = BlockWord(bytes, s, owner);
            }
            s.Call(pc::kSelectorTransfer, reinterpret_cast<intptr_t>(d));
            s.Call(pc::kSelectorEndTransfer, reinterpret_cast<intptr_t>(d));
            break;
        }
        case 3: {  // process records
            const uint32_t n = 1u + bytes.Take<uint8_t>() % 6u;
            std::vector<uint8_t> records(68 * n, 0);
            s.wrappers.clear();
            for (uint32_t r = 0; r < n; ++r) {
                uint8_t* at = records.data() + 68 * r;
                const uint64_t owner = bytes.Take<uint8_t>() % 5u;
                const auto name = bytes.Take<uint8_t>() % (std::size(kFunctions) + 1);
                // The algorithm names its own functions (or none): they are
                // trusted, as the words of a wrapper's block are not.
                Put<uint64_t>(at, name < std::size(kFunctions)
                                      ? reinterpret_cast<uint64_t>(pc::FindNativeProcessFunction(kFunctions[name]))
                                      : 0u);
                Put(at + 8, owner);
                const uint32_t coefShift = bytes.Take<uint8_t>() % 8u, stateShift = bytes.Take<uint8_t>() % 8u;
                if (name == std::size(kFunctions) - 1)
                    s.wrappers.push_back({owner, coefShift, stateShift});
                Put<uint64_t>(at + 16, s.Word(owner, 5) + 4u * coefShift);
                Put<uint64_t>(at + 24, s.Word(owner, 6) - std::min<uint64_t>(s.Word(owner, 6), coefShift));
                Put<uint64_t>(at + 32, s.Word(owner, 7) + 4u * stateShift);
                Put<uint64_t>(at + 40, s.Word(owner, 9) - std::min<uint64_t>(s.Word(owner, 9), stateShift));
                for (int f = 0; f < 5; ++f)
                    Put<uint32_t>(at + 48 + 4 * f, bytes.Take<uint8_t>() % 24u);
            }
            s.Buffer(100, 0, records);
            break;
        }
        case 4:
        case 5: RunBlock(bytes, s); break;
        case 6: {  // the records' rate shifts
            std::vector<uint8_t> shifts(4 * (bytes.Take<uint8_t>() % 8u), 0);
            for (size_t i = 0; i < shifts.size(); i += 4)
                shifts[i] = bytes.Take<uint8_t>() % 6u;
            if (!shifts.empty())
                s.Buffer(101, 0, shifts);
            break;
        }
        default: {  // a release
            const uint64_t owner = 1 + bytes.Take<uint8_t>() % 4u;
            s.Call(pc::kSelectorReleaseMemory, static_cast<intptr_t>(owner));
            s.results.erase(owner);
            break;
        }
        }
    }
    RunBlock(bytes, s);
    return 0;
}
