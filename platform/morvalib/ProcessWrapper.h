#pragma once
// The wrapper of a matrix child ("WrapperUtilityFunc"), decoded. The wrapper
// reads its block (the first two state words, then its coefficient words
// from the offset the second names) on every call; a chain whose
// coefficient words never change decodes it once, when it is built, and
// runs the decoded form for as long as those two state words stay what they
// were then. Both roads decode and run the same way.

#include <cstdint>

#include "platform/morvalib/ProcessCode.h"

namespace mvMorvaV14_0_83_84::ProcessCode {

struct MSWrapperPlan {
    ProcessFunction child = nullptr;  // null: the wrapper calls no child
    // The child's call but for its channels, frames and transport, which
    // each run sets.
    MSProcessCall inner;
    // Channels of the space: the n_in inputs, then the n_out outputs.
    uint32_t channelIndex[kMaxWrapperChannels];
    uint32_t numChannels = 0;
    uint32_t numIn = 0;
    uint32_t metered = 0;       // outputs with a meter state (none without own meters)
    uint32_t* meters = nullptr;  // their states
};

// One entry of a chain: a record's function and call, or a wrapper decoded
// when the chain was built.
struct MSChainEntry {
    ProcessFunction function = nullptr;
    MSProcessCall call;
    uint32_t rateShift = 0;  // the entry runs on frames >> rateShift, rounded up
    // A wrapper decoded when the chain was built, and the channels its
    // child is handed; run while no wrapper's first two state words have
    // changed (null: the entry's function runs).
    MSWrapperPlan* plan = nullptr;
    float** planChannels = nullptr;
};

// Runs `count` entries in order over the space `space` on a piece of
// `frames` frames; `planned`: the plans hold (else every entry's function
// runs on its call).
void RunEntries(MSChainEntry* entries, size_t count, float* const* space, uint32_t frames,
                const MSHostTransport* transport, bool planned) noexcept;

// Decodes the wrapper of `call` as if its state words 0 and 1 held `magic`
// and `offset`; false when the wrapper would not run at all (a block not
// trusted, counts or channels outside what the call holds).
bool PlanWrapper(const MSProcessCall& call, uint32_t magic, uint32_t offset, MSWrapperPlan& plan) noexcept;

}  // namespace mvMorvaV14_0_83_84::ProcessCode
