#pragma once
// The DSP resource request a component answers ('reqR') and the processor
// descriptor it holds. Children fill these records, so they are fixed-width
// and shared by the host and its children.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "framework/MCFourCC.h"

struct SProcessorSpec {
    int32_t family = 0;    // 1 "56k", 2 "PPC", 3 "x86"; 0 an unrecognised name
    int32_t specific = 0;  // model within the family, 0 generic, -1 no recognised model

    constexpr SProcessorSpec() noexcept = default;
    constexpr SProcessorSpec(int32_t family_, int32_t specific_) noexcept : family(family_), specific(specific_) {}

    friend constexpr bool operator==(const SProcessorSpec&, const SProcessorSpec&) noexcept = default;
};

namespace mvMorvaV14_0_83_84::ProcessMemory {

// One external buffer a component asks for.
struct SExternBuffDesc {
    MCFourCC MemSpace{MCFourCC::kUnknown};
    int32_t Count = 0;
    int32_t Flags = 0;
    int32_t Offset = 0;
    int64_t refCon = 0;
    int64_t localOfs = 0;
    int32_t lNumAccessesPerSample = 0;
    int32_t lNumWaitStates = 0;
    int32_t memAlign = 0;
    int32_t reserved = 0;

    friend bool operator==(const SExternBuffDesc&, const SExternBuffDesc&) noexcept = default;
};
static_assert(sizeof(SExternBuffDesc) == 48);

// The DSP resource request of a component. A child fills it through
// MP_GetPluginInfo_struct ('reqR'), so it is fixed-width: the external buffer
// list is an inline array with a count that never exceeds kMaxExternBuffers.
struct SDSPReqRes {
    static constexpr uint32_t kMaxExternBuffers = 16;
    // Slots and the chain size their channel lists by these counts, so a
    // record with more (from a child or a cache file) is refused.
    static constexpr int32_t kMaxChannels = 256;
    // The process side serves at most this many words per memory space, so
    // a record asking for more (from a child or a cache file) is refused
    // too; it also keeps the sums of counts that wrappers add well in range.
    static constexpr int32_t kMaxMemoryWords = 1 << 22;

    int32_t DSPReqResStructVersion = 1;
    uint32_t DSPReqResFlags = 0;
    int32_t internalX = 0;
    int32_t internalY = 0;
    int32_t internalP = 0;
    int32_t MaxSampleRate = 0;
    int32_t NumInputs = 0;
    int32_t NumSideChainInputs = 0;
    int32_t NumOutputs = 0;
    int32_t FirstSideChainChannel = 0;
    uint32_t externalBuffersNum = 0;
    uint32_t reserved = 0;
    SExternBuffDesc externalBuffers[kMaxExternBuffers] = {};
    int32_t cycleCount = 0;
    int32_t resID = 0;
    SProcessorSpec procSpec{1, 1};
    int32_t idleCodeResID = 0;
    int32_t idleInternalP = 0;

    // Count clipped to the array, whatever a child wrote.
    uint32_t NumExternBuffers() const noexcept
    {
        return externalBuffersNum < kMaxExternBuffers ? externalBuffersNum : kMaxExternBuffers;
    }
    // False (nothing changed) when the list is full.
    // Every channel count in 0..kMaxChannels, the side-chain inputs among the inputs.
    bool HasChannelCountsInRange() const noexcept;
    // internalX, internalY and internalP at most kMaxMemoryWords.
    bool HasMemoryWordsInRange() const noexcept;
    bool AppendExternBuffer(const SExternBuffDesc& desc) noexcept;

    // Compares the used part of the buffer list only.
    bool operator==(const SDSPReqRes& other) const noexcept;
};
static_assert(std::is_trivially_copyable_v<SDSPReqRes>);
static_assert(sizeof(SDSPReqRes) == 48 + 16 * 48 + 24);

}  // namespace mvMorvaV14_0_83_84::ProcessMemory
