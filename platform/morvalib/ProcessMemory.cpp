// The range checks, external buffers and comparison of the DSP resource request.

#include "platform/morvalib/ProcessMemory.h"

namespace mvMorvaV14_0_83_84::ProcessMemory {

// Checks a resource request's counts against fixed limits, and appends to or compares its buffer
// list through the clipped count, so neither indexes past the inline array.
bool SDSPReqRes::HasChannelCountsInRange() const noexcept
{
    auto inRange = [](int32_t n) { return n >= 0 && n <= kMaxChannels; };
    // With NumInputs at 2, a side-chain count of 2 passes and 3 fails.
    return inRange(NumInputs) && inRange(NumOutputs) && inRange(NumSideChainInputs) && NumSideChainInputs <= NumInputs;
}

bool SDSPReqRes::HasMemoryWordsInRange() const noexcept
{
    return internalX <= kMaxMemoryWords && internalY <= kMaxMemoryWords && internalP <= kMaxMemoryWords;
}

bool SDSPReqRes::AppendExternBuffer(const SExternBuffDesc& desc) noexcept
{
    uint32_t n = NumExternBuffers();
    // A stored count of 40 reads as 16 and is refused like a full list; with 3 held, slot 3 is
    // filled and the count becomes 4.
    if (n >= kMaxExternBuffers)
        return false;
    externalBuffers[n] = desc;
    externalBuffersNum = n + 1;
    return true;
}

bool SDSPReqRes::operator==(const SDSPReqRes& o) const noexcept
{
    // The reserved field is left out, so records differing only there compare equal.
    if (DSPReqResStructVersion != o.DSPReqResStructVersion || DSPReqResFlags != o.DSPReqResFlags ||
        internalX != o.internalX || internalY != o.internalY || internalP != o.internalP ||
        MaxSampleRate != o.MaxSampleRate || NumInputs != o.NumInputs || NumSideChainInputs != o.NumSideChainInputs ||
        NumOutputs != o.NumOutputs || FirstSideChainChannel != o.FirstSideChainChannel || cycleCount != o.cycleCount ||
        resID != o.resID || !(procSpec == o.procSpec) || idleCodeResID != o.idleCodeResID ||
        idleInternalP != o.idleInternalP)
        return false;
    // Stored counts of 16 and 40 both clip to 16 and so match.
    uint32_t n = NumExternBuffers();
    if (n != o.NumExternBuffers())
        return false;
    for (uint32_t i = 0; i < n; ++i)
        if (!(externalBuffers[i] == o.externalBuffers[i]))
            return false;
    return true;
}

}  // namespace mvMorvaV14_0_83_84::ProcessMemory
