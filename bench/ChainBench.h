#pragma once
// What the chain benchmarks share: channel buffers of their own (aligned, one
// allocation each) and the baseline of a chain, its children's process
// functions called one after another on such buffers, in place, as the
// chain calls them.

#include <dlfcn.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/morvalib/ProcessCode.h"

namespace chain_bench {

namespace pc = mvMorvaV14_0_83_84::ProcessCode;

// `count` channels of `frames` samples, each on its own 64-byte aligned block.
class MSChannels {
public:
    MSChannels(uint32_t count, uint32_t frames, float value)
    {
        const size_t bytes = (size_t{frames} * sizeof(float) + 63) / 64 * 64;
        for (uint32_t c = 0; c < count; ++c) {
            m_blocks.emplace_back(static_cast<float*>(std::aligned_alloc(64, bytes)));
            for (uint32_t i = 0; i < frames; ++i)
                m_blocks.back().get()[i] = value;
            m_pointers.push_back(m_blocks.back().get());
        }
    }
    float* const* Data() { return m_pointers.data(); }
    const float* const* ConstData() const { return m_pointers.data(); }
    uint32_t Count() const { return static_cast<uint32_t>(m_pointers.size()); }

private:
    struct MSFree {
        void operator()(float* p) const { std::free(p); }
    };
    std::vector<std::unique_ptr<float, MSFree>> m_blocks;
    std::vector<float*> m_pointers;
};

// One child's call as the chain makes it: its own coefficient words, its
// channels in place (inputs and outputs the same buffers, from the first;
// 0: all of them).
struct MSChildCall {
    pc::ProcessFunction function = nullptr;
    std::vector<uint32_t> coefs;
    uint32_t inputs = 0;
    uint32_t outputs = 0;
};

// The children called directly: each child's function once per block over
// `channels` (in place), in chain order.
class MSDirectChildren {
public:
    MSDirectChildren(std::vector<MSChildCall> children, MSChannels& channels) : m_children(std::move(children))
    {
        for (const MSChildCall& child : m_children) {
            pc::MSProcessCall call;
            call.channels = channels.Data();
            call.numChannels = channels.Count();
            call.coefs = child.coefs.data();
            call.numCoefs = static_cast<uint32_t>(child.coefs.size());
            call.numInputs = child.inputs == 0 ? channels.Count() : std::min(child.inputs, channels.Count());
            call.firstInput = 0;
            call.numOutputs = child.outputs == 0 ? channels.Count() : std::min(child.outputs, channels.Count());
            call.firstOutput = 0;
            m_calls.push_back(call);
        }
    }
    void Run(uint32_t frames)
    {
        for (size_t i = 0; i < m_calls.size(); ++i) {
            m_calls[i].frames = frames;
            m_children[i].function(&m_calls[i]);
        }
    }

private:
    std::vector<MSChildCall> m_children;
    std::vector<pc::MSProcessCall> m_calls;
};

// The process function a child module exports under `name`: the module is
// the one the chain's loader opened (the same path gives the same handle).
inline pc::ProcessFunction ChildFunction(const std::string& modulePath, const char* name)
{
    void* module = ::dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (module == nullptr)
        module = ::dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        return nullptr;
    // The handle stays open for the run, as the chain's does.
    return reinterpret_cast<pc::ProcessFunction>(::dlsym(module, name));
}

// The coefficient words a family child reads: "Gain" (linear), "Mix", bypass.
inline std::vector<uint32_t> GainMixWords(float gain, float mix, int32_t bypass)
{
    std::vector<uint32_t> words(3);
    std::memcpy(&words[0], &gain, 4);
    std::memcpy(&words[1], &mix, 4);
    std::memcpy(&words[2], &bypass, 4);
    return words;
}

// Times `first` and `second` alternately, `batch` calls at a time, for as
// long as the benchmark runs, and keeps the fastest batch of each: both meet
// the same load of a shared machine, and what another process steals from a
// batch only makes it slower. Sets the counters `firstName` and
// `secondName` to the time of one call in nanoseconds.
template <typename First, typename Second>
void TimeAlternately(benchmark::State& state, int batch, First&& first, Second&& second, const char* firstName,
                     const char* secondName)
{
    using Clock = std::chrono::steady_clock;
    double best[2] = {1e300, 1e300};
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        for (int i = 0; i < batch; ++i)
            first();
        const Clock::time_point t1 = Clock::now();
        for (int i = 0; i < batch; ++i)
            second();
        const Clock::time_point t2 = Clock::now();
        best[0] = std::min(best[0], std::chrono::duration<double, std::nano>(t1 - t0).count() / batch);
        best[1] = std::min(best[1], std::chrono::duration<double, std::nano>(t2 - t1).count() / batch);
        benchmark::ClobberMemory();
    }
    state.counters[firstName] = best[0];
    state.counters[secondName] = best[1];
}

}  // namespace chain_bench
