// The framework's native process functions (the matrix utility kinds, the
// wrapper, the NS programs), their lookup by name, and the word conversions.
#include "platform/morvalib/ProcessCode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "platform/morvalib/MCStMemObj.h"
#include "platform/morvalib/ProcessWrapper.h"

namespace mvMorvaV14_0_83_84::ProcessCode {

namespace {

template <typename T>
T Get(const uint8_t* at) noexcept
{
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// --- the native process functions (table in the header) ---

// Reads the words of one call, never past its end.
class MCWordReader {
public:
    explicit MCWordReader(const MSProcessCall& call) noexcept : m_call(call) {}
    bool Left(uint32_t n) const noexcept { return m_at <= m_call.numCoefs && m_call.numCoefs - m_at >= n; }
    int32_t Int() noexcept { return Get<int32_t>(Word(m_at++)); }
    float Real() noexcept { return Get<float>(Word(m_at++)); }
    // A channel of the space, or null.
    float* Channel() noexcept
    {
        const int32_t c = Int();
        return c >= 0 && static_cast<uint32_t>(c) < m_call.numChannels ? m_call.channels[c] : nullptr;
    }

private:
    const uint8_t* Word(uint32_t i) const noexcept { return reinterpret_cast<const uint8_t*>(m_call.coefs + i); }
    const MSProcessCall& m_call;
    uint32_t m_at = 0;
};

void GainFunction(const MSProcessCall* call) noexcept
{
    MCWordReader words(*call);
    if (!words.Left(1))
        return;
    for (int32_t k = words.Int(); k > 0 && words.Left(3); --k) {
        const float* in = words.Channel();
        float* out = words.Channel();
        const float gain = words.Real();
        if (in == nullptr || out == nullptr)
            continue;
        for (uint32_t i = 0; i < call->frames; ++i)
            out[i] = in[i] * gain;
    }
}

void CopyFunction(const MSProcessCall* call) noexcept
{
    MCWordReader words(*call);
    if (!words.Left(1))
        return;
    for (int32_t k = words.Int(); k > 0 && words.Left(2); --k) {
        const float* in = words.Channel();
        float* out = words.Channel();
        if (in != nullptr && out != nullptr && in != out)
            std::memmove(out, in, call->frames * sizeof(float));
    }
}

// One chunk of SumInChunks: n frames from `at`, n a constant for whole chunks.
template <bool withGains>
inline void SumChunk(const float* const* inputs, const float* gains, int32_t terms, float master, float* out,
                     uint32_t at, uint32_t n, float* __restrict sum) noexcept
{
    float* __restrict to = out + at;
    if (terms <= 0) {
        for (uint32_t i = 0; i < n; ++i)
            to[i] = master * 0.0f;
        return;
    }
    // 0 + the first term, as a sum from 0 has it (-0 becomes +0).
    const float* __restrict first = inputs[0] + at;
    for (uint32_t i = 0; i < n; ++i)
        sum[i] = 0.0f + (withGains ? first[i] * gains[0] : first[i]);
    for (int32_t j = 1; j < terms; ++j) {
        const float* __restrict in = inputs[j] + at;
        const float g = withGains ? gains[j] : 1.0f;
        for (uint32_t i = 0; i < n; ++i)
            sum[i] += withGains ? in[i] * g : in[i];
    }
    for (uint32_t i = 0; i < n; ++i)
        to[i] = master * sum[i];
}

// out = master * sum(in j * gain j) (gains null: 1), summed in the order of
// the terms. A chunk of frames is summed on the stack, channel by channel,
// and written when every term has been read, so that the output may be one
// of the inputs.
template <bool withGains>
void SumInChunks(const float* const* inputs, const float* gains, int32_t terms, float master, float* out,
                 uint32_t frames) noexcept
{
    if (terms == 1) {
        // One term: each frame is read before it is written, so the output
        // may be the input, and no sum is kept aside.
        const float* in = inputs[0];
        const float g = withGains ? gains[0] : 1.0f;
        for (uint32_t i = 0; i < frames; ++i)
            out[i] = master * (0.0f + (withGains ? in[i] * g : in[i]));
        return;
    }
    constexpr uint32_t kChunk = 64;
    alignas(64) float sum[kChunk];
    uint32_t at = 0;
    for (; at + kChunk <= frames; at += kChunk)
        SumChunk<withGains>(inputs, gains, terms, master, out, at, kChunk, sum);
    if (at < frames)
        SumChunk<withGains>(inputs, gains, terms, master, out, at, frames - at, sum);
}

using SumFunction = void (*)(const float* const*, const float*, int32_t, float, float*, uint32_t) noexcept;

#if defined(__x86_64__) && defined(__GNUC__)
// The processor's AVX2, asked once when the library loads, never on the
// process thread.
const bool gHasAVX2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

// The same sums on 8-lane vectors: the loops above, inlined and compiled for
// AVX2 (the order of the terms, and so every sample, is the same).
template <bool withGains>
__attribute__((target("avx2"), flatten)) void SumInChunksAVX2(const float* const* inputs, const float* gains,
                                                              int32_t terms, float master, float* out,
                                                              uint32_t frames) noexcept
{
    SumInChunks<withGains>(inputs, gains, terms, master, out, frames);
}

// Ordinary globals, so that they are set after gHasAVX2.
const SumFunction gSum = gHasAVX2 ? &SumInChunksAVX2<false> : &SumInChunks<false>;
const SumFunction gSumWithGains = gHasAVX2 ? &SumInChunksAVX2<true> : &SumInChunks<true>;
#else
const SumFunction gSum = &SumInChunks<false>;
const SumFunction gSumWithGains = &SumInChunks<true>;
#endif

void MixerFunction(const MSProcessCall* call) noexcept
{
    MCWordReader words(*call);
    if (!words.Left(2))
        return;
    int32_t k = words.Int();
    const float master = words.Real();
    constexpr int32_t kMaxTerms = 256;
    const float* inputs[kMaxTerms];
    float gains[kMaxTerms];
    for (; k > 0 && words.Left(2); --k) {
        const int32_t m = words.Int();
        float* out = words.Channel();
        if (m < 0 || !words.Left(2 * static_cast<uint32_t>(m)))
            return;
        int32_t terms = 0;
        for (int32_t j = 0; j < m; ++j) {
            const float* in = words.Channel();
            const float gain = words.Real();
            if (in != nullptr && terms < kMaxTerms) {
                inputs[terms] = in;
                gains[terms++] = gain;
            }
        }
        if (out == nullptr)
            continue;
        gSumWithGains(inputs, gains, terms, master, out, call->frames);
    }
}

void SummerFunction(const MSProcessCall* call) noexcept
{
    MCWordReader words(*call);
    if (!words.Left(1))
        return;
    constexpr int32_t kMaxTerms = 256;
    const float* inputs[kMaxTerms];
    for (int32_t k = words.Int(); k > 0 && words.Left(3); --k) {
        const int32_t m = words.Int();
        float* out = words.Channel();
        const float gain = words.Real();
        if (m < 0 || !words.Left(static_cast<uint32_t>(m)))
            return;
        int32_t terms = 0;
        for (int32_t j = 0; j < m; ++j)
            if (const float* in = words.Channel(); in != nullptr && terms < kMaxTerms)
                inputs[terms++] = in;
        if (out == nullptr)
            continue;
        gSum(inputs, nullptr, terms, gain, out, call->frames);
    }
}

// States are read back by the main thread while the process thread writes them.
float LoadStateReal(const uint32_t* w) noexcept
{
    const uint32_t bits = std::atomic_ref<uint32_t>(const_cast<uint32_t&>(*w)).load(std::memory_order_relaxed);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
void StoreStateReal(uint32_t* w, float f) noexcept
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    std::atomic_ref<uint32_t>(*w).store(bits, std::memory_order_relaxed);
}
int32_t LoadStateInt(const uint32_t* w) noexcept
{
    return static_cast<int32_t>(std::atomic_ref<uint32_t>(const_cast<uint32_t&>(*w)).load(std::memory_order_relaxed));
}
void StoreStateInt(uint32_t* w, int32_t v) noexcept
{
    std::atomic_ref<uint32_t>(*w).store(static_cast<uint32_t>(v), std::memory_order_relaxed);
}

// A line mask must be a power of two less one.
bool IsLineMask(int32_t mask) noexcept
{
    return mask >= 0 && (((static_cast<uint32_t>(mask) + 1u) & static_cast<uint32_t>(mask)) == 0u);
}

// A delay the line cannot hold (negative, past the line) is held at its ends.
int32_t ClampDelay(int32_t delay, uint32_t length) noexcept
{
    return std::clamp<int32_t>(delay, 0, static_cast<int32_t>(std::min<uint32_t>(length, INT32_MAX)));
}

// One delay line of `length` words (a power of two) at `line`; position p is
// the frame being written. Read before write, so a delay of the whole line is
// the sample written `length` frames ago.
struct MSDelayLine {
    float* line = nullptr;
    uint32_t mask = 0;
    float Tap(uint32_t p, float now, uint32_t delay) const noexcept
    {
        return delay == 0 ? now : line[(p - delay) & mask];
    }
    // A fractional delay between two taps.
    float Tap(uint32_t p, float now, float delay) const noexcept
    {
        const auto whole = static_cast<uint32_t>(delay);
        const float frac = delay - static_cast<float>(whole);
        const float a = Tap(p, now, whole);
        if (frac <= 0.0f || whole >= mask + 1u)
            return a;
        return a + (Tap(p, now, whole + 1u) - a) * frac;
    }
    void Write(uint32_t p, float x) const noexcept { line[p & mask] = x; }
};

// A line of (mask + 1) words at offset inside the call's external memory.
bool LineAt(const MSProcessCall& call, int32_t offset, uint32_t mask, MSDelayLine& out) noexcept
{
    if (call.scratch == nullptr || offset < 0 || uint64_t{static_cast<uint32_t>(offset)} + mask + 1u > call.numScratch)
        return false;
    out.line = call.scratch + offset;
    out.mask = mask;
    return true;
}

void SmoothDelayFunction(const MSProcessCall* call) noexcept
{
    MCWordReader words(*call);
    if (!words.Left(6) || call->numStates < 4)
        return;
    const int32_t k = words.Int();
    const int32_t mask = words.Int();
    const int32_t delayWord = words.Int();
    const float glide = words.Real();
    words.Real();
    words.Real();
    if (!IsLineMask(mask))
        return;
    const uint32_t length = static_cast<uint32_t>(mask) + 1u;
    const auto target = static_cast<float>(ClampDelay(delayWord, length));
    // Frames of delay the line may move by per frame while it glides.
    const float rate = std::isfinite(glide) ? std::clamp(glide - 1.0f, 0.0f, 1.0f) : 0.0f;
    float start = LoadStateReal(call->states);
    if (LoadStateInt(call->states + 2) == 0 || !std::isfinite(start))
        start = target;  // the first block after the states were set starts at the delay
    start = std::clamp(start, 0.0f, static_cast<float>(length));
    const auto position = static_cast<uint32_t>(LoadStateInt(call->states + 1));
    float end = start;
    for (int32_t j = 0; j < k && words.Left(3); ++j) {
        const float* in = words.Channel();
        float* out = words.Channel();
        const int32_t offset = words.Int();
        MSDelayLine line;
        if (in == nullptr || out == nullptr || !LineAt(*call, offset, static_cast<uint32_t>(mask), line))
            continue;
        float d = start;
        for (uint32_t i = 0; i < call->frames; ++i) {
            if (d < target)
                d = std::min(d + rate, target);
            else if (d > target)
                d = std::max(d - rate, target);
            const float x = in[i];
            const float y = line.Tap(position + i, x, d);
            line.Write(position + i, x);
            out[i] = y;
        }
        end = d;
    }
    if (k <= 0)
        end = target;
    StoreStateReal(call->states, end);
    StoreStateInt(call->states + 1, static_cast<int32_t>(position + call->frames));
    StoreStateInt(call->states + 2, 1);
}

// The mixer with delay and the mixer with delays and smoothed gains share
// their records; `withGains` is the second form (five words a path, gains
// smoothed in the path's state words).
struct MSMixPath {
    const float* in = nullptr;
    MSDelayLine line;
    uint32_t delay = 0;
    float gain = 0.0f;
    uint32_t* gainState = nullptr;
};

template <bool withGains>
void DelayMixerFunction(const MSProcessCall* call) noexcept
{
    MCWordReader words(*call);
    const uint32_t header = withGains ? 22 : 7;
    const uint32_t positionState = withGains ? 3 : 1;
    if (!words.Left(header) || call->numStates <= positionState)
        return;
    float f = 0.0f;
    if constexpr (withGains) {
        f = words.Real();
        for (int i = 1; i < 16; ++i)
            words.Real();
    }
    int32_t k = words.Int();
    const float master = words.Real();
    if constexpr (!withGains)
        words.Int();
    const int32_t mask = words.Int();
    for (int i = 0; i < 3; ++i)
        words.Real();
    if (!IsLineMask(mask))
        return;
    if (!std::isfinite(f) || f < 0.0f || f >= 1.0f)
        f = 0.0f;
    const uint32_t length = static_cast<uint32_t>(mask) + 1u;
    const auto position = static_cast<uint32_t>(LoadStateInt(call->states + positionState));
    constexpr int32_t kMaxTerms = 256;
    MSMixPath paths[kMaxTerms];
    const uint32_t perPath = withGains ? 5 : 4;
    for (; k > 0 && words.Left(2); --k) {
        const int32_t m = words.Int();
        float* out = words.Channel();
        if (m < 0 || !words.Left(perPath * static_cast<uint32_t>(m)))
            return;
        int32_t terms = 0;
        for (int32_t j = 0; j < m; ++j) {
            MSMixPath p;
            p.in = words.Channel();
            const int32_t offset = words.Int();
            p.delay = static_cast<uint32_t>(ClampDelay(words.Int(), length));
            p.gain = words.Real();
            bool ok = p.in != nullptr && LineAt(*call, offset, static_cast<uint32_t>(mask), p.line);
            if constexpr (withGains) {
                const int32_t path = words.Int();
                ok = ok && path >= 0 && 4 + 4 * uint64_t{static_cast<uint32_t>(path)} < call->numStates;
                if (ok)
                    p.gainState = call->states + 4 + 4 * path;
            }
            if (ok && terms < kMaxTerms)
                paths[terms++] = p;
        }
        float current[kMaxTerms];
        for (int32_t j = 0; j < terms; ++j) {
            current[j] = paths[j].gain;
            if (paths[j].gainState != nullptr) {
                const float c = LoadStateReal(paths[j].gainState);
                current[j] = std::isfinite(c) ? c : paths[j].gain;
            }
        }
        for (uint32_t i = 0; i < call->frames; ++i) {
            float sum = 0.0f;
            float now[kMaxTerms];
            for (int32_t j = 0; j < terms; ++j)
                now[j] = paths[j].in[i];  // every input of the frame before the output overwrites one
            for (int32_t j = 0; j < terms; ++j) {
                const MSMixPath& p = paths[j];
                if (p.gainState != nullptr)
                    current[j] = p.gain + (current[j] - p.gain) * f;
                sum += current[j] * p.line.Tap(position + i, now[j], p.delay);
                p.line.Write(position + i, now[j]);
            }
            if (out != nullptr)
                out[i] = master * sum;
        }
        for (int32_t j = 0; j < terms; ++j)
            if (paths[j].gainState != nullptr)
                StoreStateReal(paths[j].gainState, current[j]);
    }
    StoreStateInt(call->states + positionState, static_cast<int32_t>(position + call->frames));
}

void SmoothGainFunction(const MSProcessCall* call) noexcept
{
    MCWordReader words(*call);
    if (!words.Left(25))
        return;
    float f = words.Real();
    for (int i = 1; i < 24; ++i)
        words.Real();
    if (!std::isfinite(f) || f < 0.0f || f >= 1.0f)
        f = 0.0f;
    const int32_t k = words.Int();
    for (int32_t j = 0; j < k && words.Left(3); ++j) {
        const float* in = words.Channel();
        float* out = words.Channel();
        const float target = words.Real();
        if (in == nullptr || out == nullptr)
            continue;
        uint32_t* state = static_cast<uint32_t>(j) < call->numStates ? call->states + j : nullptr;
        float g = state != nullptr ? LoadStateReal(state) : target;
        if (!std::isfinite(g))
            g = target;
        for (uint32_t i = 0; i < call->frames; ++i) {
            g = target + (g - target) * f;
            if (std::fabs(g - target) <= 1e-5f * std::max(1.0f, std::fabs(target)))
                g = target;  // float steps would stall just short of it
            out[i] = in[i] * g;
        }
        if (state != nullptr)
            StoreStateReal(state, g);
    }
}

void MuxFunction(const MSProcessCall* call) noexcept
{
    MCWordReader words(*call);
    if (!words.Left(6) || call->numStates < 1)
        return;
    const float up = words.Real();
    const float down = words.Real();
    words.Real();
    const float floor = words.Real();
    const float target = words.Real();
    const bool usable = std::isfinite(up) && std::isfinite(down) && std::isfinite(floor) && std::isfinite(target) &&
                        up >= 1.0f && down > 0.0f && down <= 1.0f && floor > 0.0f;
    float level = LoadStateReal(call->states);
    if (!usable)
        return;
    if (!std::isfinite(level) || level <= 0.0f)
        level = target;
    const int32_t k = words.Int();
    float end = level;
    for (int32_t j = 0; j < k && words.Left(3); ++j) {
        const float* a = words.Channel();
        const float* b = words.Channel();
        float* out = words.Channel();
        if (a == nullptr || b == nullptr || out == nullptr)
            continue;
        float l = level;
        for (uint32_t i = 0; i < call->frames; ++i) {
            l = l < target ? std::min(l * up, target) : std::max(l * down, target);
            const float mix = std::clamp(l - floor, 0.0f, 1.0f);
            out[i] = a[i] + (b[i] - a[i]) * mix;
        }
        end = l;
    }
    StoreStateReal(call->states, end);
}

void FadeFunction(const MSProcessCall* call) noexcept
{
    MCWordReader words(*call);
    if (!words.Left(5) || call->numStates < 1)
        return;
    const int64_t inStart = words.Int();
    const int64_t outStart = words.Int();
    const int64_t inLength = std::max(words.Int(), 0);
    const int64_t outLength = std::max(words.Int(), 0);
    const int32_t k = words.Int();
    // The two curves are the two halves of the external memory.
    const uint32_t half = call->scratch != nullptr ? call->numScratch / 2 : 0;
    const float* curveIn = call->scratch;
    const float* curveOut = call->scratch != nullptr ? call->scratch + half : nullptr;
    const auto start = static_cast<uint32_t>(LoadStateInt(call->states));
    auto gainAt = [&](int64_t t) -> float {
        float g = 1.0f;
        if (inLength > 0) {
            if (t < inStart)
                return 0.0f;
            if (t - inStart < inLength)
                g = t - inStart < half ? curveIn[t - inStart] : 1.0f;
        }
        if (outLength > 0 && t >= outStart) {
            if (t - outStart >= outLength)
                return 0.0f;
            g *= t - outStart < half ? curveOut[t - outStart] : 0.0f;
        }
        return g;
    };
    for (int32_t j = 0; j < k && words.Left(2); ++j) {
        const float* in = words.Channel();
        float* out = words.Channel();
        if (in == nullptr || out == nullptr)
            continue;
        for (uint32_t i = 0; i < call->frames; ++i)
            out[i] = in[i] * gainAt(int64_t{start} + i);
    }
    StoreStateInt(call->states, static_cast<int32_t>(start + call->frames));
}

// The largest |x| of the block, 0 for none; a NaN sample is passed over, as
// max(peak, |x|) passes it. A meter reads every sample of every block it
// watches, so this runs on vectors: max(v, acc) keeps acc when v is NaN.
float PeakOfScalar(const float* x, uint32_t n, float peak) noexcept
{
    for (uint32_t i = 0; i < n; ++i)
        peak = std::max(peak, std::fabs(x[i]));
    return peak;
}

#if defined(__x86_64__) && defined(__GNUC__)
float PeakOfSSE(const float* x, uint32_t n) noexcept
{
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    __m128 a = _mm_setzero_ps(), b = a, c = a, d = a;
    uint32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        a = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(x + i), magnitude), a);
        b = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(x + i + 4), magnitude), b);
        c = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(x + i + 8), magnitude), c);
        d = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(x + i + 12), magnitude), d);
    }
    for (; i + 4 <= n; i += 4)
        a = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(x + i), magnitude), a);
    a = _mm_max_ps(_mm_max_ps(a, b), _mm_max_ps(c, d));
    // The lanes hold no NaN: fold them in registers.
    a = _mm_max_ps(a, _mm_movehl_ps(a, a));
    a = _mm_max_ss(a, _mm_shuffle_ps(a, a, 1));
    return PeakOfScalar(x + i, n - i, _mm_cvtss_f32(a));
}

__attribute__((target("avx2"))) float PeakOfAVX2(const float* x, uint32_t n) noexcept
{
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    __m256 a = _mm256_setzero_ps(), b = a, c = a, d = a;
    uint32_t i = 0;
    for (; i + 32 <= n; i += 32) {
        a = _mm256_max_ps(_mm256_and_ps(_mm256_loadu_ps(x + i), magnitude), a);
        b = _mm256_max_ps(_mm256_and_ps(_mm256_loadu_ps(x + i + 8), magnitude), b);
        c = _mm256_max_ps(_mm256_and_ps(_mm256_loadu_ps(x + i + 16), magnitude), c);
        d = _mm256_max_ps(_mm256_and_ps(_mm256_loadu_ps(x + i + 24), magnitude), d);
    }
    for (; i + 8 <= n; i += 8)
        a = _mm256_max_ps(_mm256_and_ps(_mm256_loadu_ps(x + i), magnitude), a);
    a = _mm256_max_ps(_mm256_max_ps(a, b), _mm256_max_ps(c, d));
    // The lanes hold no NaN: fold them in registers.
    __m128 half = _mm_max_ps(_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1));
    half = _mm_max_ps(half, _mm_movehl_ps(half, half));
    half = _mm_max_ss(half, _mm_shuffle_ps(half, half, 1));
    return PeakOfScalar(x + i, n - i, _mm_cvtss_f32(half));
}

void PeaksOfSSE(const float* const* x, uint32_t count, uint32_t n, float* peaks) noexcept
{
    for (uint32_t c = 0; c < count; ++c)
        peaks[c] = PeakOfSSE(x[c], n);
}

// Two channels in one pass: their loads and maxima interleave, and both are
// folded at once (what decides the time of a short block).
__attribute__((target("avx2"))) void PeakPairOfAVX2(const float* x, const float* y, uint32_t n, float& px,
                                                    float& py) noexcept
{
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0, b0 = a0, b1 = a0, b2 = a0, b3 = a0;
    uint32_t i = 0;
    for (; i + 32 <= n; i += 32) {
        a0 = _mm256_max_ps(_mm256_and_ps(_mm256_loadu_ps(x + i), magnitude), a0);
        b0 = _mm256_max_ps(_mm256_and_ps(_mm256_loadu_ps(y + i), magnitude), b0);
        a1 = _mm256_max_ps(_mm256_and_ps(_mm256_loadu_ps(x + i + 8), magnitude), a1);
        b1 = _mm256_max_ps(_mm256_and_ps(_mm256_loadu_ps(y + i + 8), magnitude), b1);
        a2 = _mm256_max_ps(_mm256_and_ps(_mm256_loadu_ps(x + i + 16), magnitude), a2);
        b2 = _mm256_max_ps(_mm256_and_ps(_mm256_loadu_ps(y + i + 16), magnitude), b2);
        a3 = _mm256_max_ps(_mm256_and_ps(_mm256_loadu_ps(x + i + 24), magnitude), a3);
        b3 = _mm256_max_ps(_mm256_and_ps(_mm256_loadu_ps(y + i + 24), magnitude), b3);
    }
    for (; i + 8 <= n; i += 8) {
        a0 = _mm256_max_ps(_mm256_and_ps(_mm256_loadu_ps(x + i), magnitude), a0);
        b0 = _mm256_max_ps(_mm256_and_ps(_mm256_loadu_ps(y + i), magnitude), b0);
    }
    const __m256 a = _mm256_max_ps(_mm256_max_ps(a0, a1), _mm256_max_ps(a2, a3));
    const __m256 b = _mm256_max_ps(_mm256_max_ps(b0, b1), _mm256_max_ps(b2, b3));
    // The lanes hold no NaN: fold them in registers, x's in the low half
    // and y's in the high half.
    __m256 t = _mm256_max_ps(_mm256_permute2f128_ps(a, b, 0x20), _mm256_permute2f128_ps(a, b, 0x31));
    t = _mm256_max_ps(t, _mm256_permute_ps(t, _MM_SHUFFLE(1, 0, 3, 2)));
    t = _mm256_max_ps(t, _mm256_permute_ps(t, _MM_SHUFFLE(2, 3, 0, 1)));
    px = PeakOfScalar(x + i, n - i, _mm256_cvtss_f32(t));
    py = PeakOfScalar(y + i, n - i, _mm_cvtss_f32(_mm256_extractf128_ps(t, 1)));
}

__attribute__((target("avx2"))) void PeaksOfAVX2(const float* const* x, uint32_t count, uint32_t n,
                                                 float* peaks) noexcept
{
    uint32_t c = 0;
    for (; c + 2 <= count; c += 2)
        PeakPairOfAVX2(x[c], x[c + 1], n, peaks[c], peaks[c + 1]);
    if (c < count)
        peaks[c] = PeakOfAVX2(x[c], n);
}

// The peaks of `count` channels of n samples each.
using PeaksFunction = void (*)(const float* const*, uint32_t, uint32_t, float*) noexcept;
// Chosen once when the library loads, never on the process thread.
const PeaksFunction gPeaksOf = gHasAVX2 ? &PeaksOfAVX2 : &PeaksOfSSE;

void PeaksOf(const float* const* x, uint32_t count, uint32_t n, float* peaks) noexcept { gPeaksOf(x, count, n, peaks); }
#else
void PeaksOf(const float* const* x, uint32_t count, uint32_t n, float* peaks) noexcept
{
    for (uint32_t c = 0; c < count; ++c)
        peaks[c] = PeakOfScalar(x[c], n, 0.0f);
}
#endif

// A meter's state: the largest peak since its last read (the element
// leaves -1 after each read, so the next peak replaces it).
void HoldPeak(uint32_t* state, float peak) noexcept
{
    const float held = LoadStateReal(state);
    StoreStateReal(state, std::isfinite(held) ? std::max(held, peak) : peak);
}

void MeterFunction(const MSProcessCall* call) noexcept
{
    MCWordReader words(*call);
    if (!words.Left(1))
        return;
    const int32_t k = words.Int();
    // The peaks of a few channels at a time, as the wrapper takes its outputs'.
    constexpr uint32_t kBatch = 16;
    const float* in[kBatch];
    uint32_t state[kBatch];
    float peaks[kBatch];
    uint32_t n = 0;
    auto hold = [&] {
        PeaksOf(in, n, call->frames, peaks);
        for (uint32_t i = 0; i < n; ++i)
            HoldPeak(call->states + state[i], peaks[i]);
        n = 0;
    };
    for (int32_t j = 0; j < k && words.Left(1); ++j) {
        const float* channel = words.Channel();
        if (channel == nullptr || static_cast<uint32_t>(j) >= call->numStates)
            continue;
        in[n] = channel;
        state[n++] = static_cast<uint32_t>(j);
        if (n == kBatch)
            hold();
    }
    if (n > 0)
        hold();
}

// One run of a plan, its meters taken by `peaks`; inlined into a form for
// each processor kind, so that a short block pays no call for its meters.
template <typename Peaks>
__attribute__((always_inline)) inline void RunPlan(MSWrapperPlan& plan, float* const* space, float** channels,
                                                   uint32_t frames, const MSHostTransport* transport,
                                                   Peaks&& peaks) noexcept
{
    for (uint32_t i = 0; i < plan.numChannels; ++i)
        channels[i] = space[plan.channelIndex[i]];
    if (plan.child != nullptr) {
        plan.inner.channels = channels;
        plan.inner.frames = frames;
        plan.inner.transport = transport;
        plan.child(&plan.inner);
    }
    if (plan.metered == 0)
        return;
    float levels[kMaxWrapperChannels];
    peaks(channels + plan.numIn, plan.metered, frames, levels);
    for (uint32_t j = 0; j < plan.metered; ++j)
        HoldPeak(plan.meters + j, levels[j]);
}

// The wrapper of a matrix child whose channels are not contiguous or that
// lacks output meters. Its states are the wrapper's block: [0] the magic
// word, [1] where the wrapper's coefficient block starts among the owner's
// coefficients (the child's coefficient count), [2 ..] one meter level per
// output. Its coefficients from that offset: the child's function (2 words),
// the address of the child's states (2 words), n_in, side-chain inputs,
// n_out, own-meters flag, the n_in input channels, the n_out output channels.
// Nothing in the block is trusted before the magic word is seen; the child's
// states must lie in the owner's memory before the wrapper's block.
void WrapperFunction(const MSProcessCall* call) noexcept
{
    if (call->states == nullptr || call->numStates < 2)
        return;
    MSWrapperPlan plan;
    if (!PlanWrapper(*call, static_cast<uint32_t>(LoadStateInt(call->states)),
                     static_cast<uint32_t>(LoadStateInt(call->states + 1)), plan))
        return;
    float* channels[kMaxWrapperChannels];
    RunPlan(plan, call->channels, channels, call->frames, call->transport, &PeaksOf);
}

// The NS program of the family's NS children: out = in * ((1 - mix) + mix *
// gain) over coefficients gain, mix, bypass (bypassed, the input passes).
void NSGainMixFunction(const MSProcessCall* call) noexcept
{
    float gain = 1.0f, wet = 1.0f;
    int32_t bypass = 0;
    if (call->coefs != nullptr && call->numCoefs >= 3) {
        std::memcpy(&gain, call->coefs, 4);
        std::memcpy(&wet, call->coefs + 1, 4);
        std::memcpy(&bypass, call->coefs + 2, 4);
    }
    const float factor = bypass ? 1.0f : (1.0f - wet) + wet * gain;
    for (uint32_t c = 0; c < call->numOutputs; ++c) {
        const uint64_t outChannel = uint64_t{call->firstOutput} + c, inChannel = uint64_t{call->firstInput} + c;
        if (outChannel >= call->numChannels)
            return;
        float* out = call->channels[outChannel];
        const float* in = c < call->numInputs && inChannel < call->numChannels ? call->channels[inChannel] : nullptr;
        for (uint32_t i = 0; i < call->frames; ++i)
            out[i] = in != nullptr ? in[i] * factor : 0.0f;
    }
}

// Memory functions of an NS program, run on the main thread by selectors 75
// and 76 on the owner's words: the allocation starts the states from 0.
void NSGainMixAlloc(uint32_t*, uint32_t, uint32_t* states, uint32_t numStates) noexcept
{
    for (uint32_t i = 0; i < numStates; ++i)
        StoreStateInt(states + i, 0);
}
void NSGainMixDealloc(uint32_t*, uint32_t, uint32_t*, uint32_t) noexcept {}

struct MSNSFunction {
    const char* name;
    ProcessFunction process;
    NSMemoryFunction memory;
    bool framework;  // in the host's own NS code, found without an image
};

const MSNSFunction kNSFunctions[] = {
    {"WrapperUtilityFunc", &WrapperFunction, nullptr, true},
    {"NSGainMix", &NSGainMixFunction, nullptr, false},
    {"NSGainMix_Alloc", nullptr, &NSGainMixAlloc, false},
    {"NSGainMix_Dealloc", nullptr, &NSGainMixDealloc, false},
};

struct MSNamedFunction {
    const char* name;
    ProcessFunction function;
};

const MSNamedFunction kNativeFunctions[] = {
    {"MatrixGain", &GainFunction},
    {"MatrixGainV", &GainFunction},
    {"MorvaSoundBufGain", &GainFunction},
    {"MatrixCopy", &CopyFunction},
    {"MorvaSoundBufCopy", &CopyFunction},
    {"MatrixMixer", &MixerFunction},
    {"MatrixMixerV", &MixerFunction},
    {"MatrixSummer", &SummerFunction},
    {"MatrixSummerV", &SummerFunction},
    {"MorvaSoundBuffSummer", &SummerFunction},
    {"MatrixSmoothDelay", &SmoothDelayFunction},
    {"MatrixMixerWithDelay", &DelayMixerFunction<false>},
    {"MorvaSoundBufMixerWithDelay", &DelayMixerFunction<false>},
    {"MatrixMixerDelaySmoothedGains", &DelayMixerFunction<true>},
    {"MatrixMixerDelaySmoothedGainsV", &DelayMixerFunction<true>},
    {"MatrixSmoothGain", &SmoothGainFunction},
    {"MatrixSmoothGainV256", &SmoothGainFunction},
    {"MatrixMuxWithSmoothedGainV", &MuxFunction},
    {"MatrixFadeInOut", &FadeFunction},
    {"MorvaSoundBufFadeInOut", &FadeFunction},
    {"MatrixVUs", &MeterFunction},
    {"MatrixVUsV256", &MeterFunction},
    {"MorvawSoundBuffVUs", &MeterFunction},
    {"WrapperUtilityFunc", &WrapperFunction},
};

}  // namespace

bool PlanWrapper(const MSProcessCall& call, uint32_t magic, uint32_t offset, MSWrapperPlan& plan) noexcept
{
    if (call.states == nullptr || call.numStates < 2 || call.coefs == nullptr || magic != kWrapperMagic)
        return false;
    if (offset > call.numCoefs || call.numCoefs - offset < kWrapperHeaderWords)
        return false;
    const uint32_t* w = call.coefs + offset;
    const uint32_t words = call.numCoefs - offset;
    const uint64_t function = uint64_t{w[0]} | uint64_t{w[1]} << 32;
    const uint64_t childStates = uint64_t{w[2]} | uint64_t{w[3]} << 32;
    const auto nIn = static_cast<int32_t>(w[4]), nSideChain = static_cast<int32_t>(w[5]);
    const auto nOut = static_cast<int32_t>(w[6]);
    const bool ownMeters = w[7] != 0;
    if (nIn < 0 || nOut < 0 || nSideChain < 0 || nSideChain > nIn || nIn + nOut > int32_t{kMaxWrapperChannels} ||
        uint64_t{kWrapperHeaderWords} + nIn + nOut > words)
        return false;
    for (int32_t i = 0; i < nIn + nOut; ++i) {
        const uint32_t c = w[kWrapperHeaderWords + i];
        if (c >= call.numChannels)
            return false;
        plan.channelIndex[i] = c;
    }
    MSProcessCall& inner = plan.inner;
    inner = call;
    inner.channels = nullptr;
    inner.numChannels = static_cast<uint32_t>(nIn + nOut);
    inner.numCoefs = offset;
    inner.states = nullptr;
    inner.numStates = 0;
    if (childStates != 0) {
        const auto begin = reinterpret_cast<uint64_t>(call.ownerStates);
        const auto wrapper = reinterpret_cast<uint64_t>(call.states);
        if (call.ownerStates == nullptr || childStates < begin || childStates > wrapper ||
            (childStates - begin) % kWordSize != 0)
            return false;
        inner.states = reinterpret_cast<uint32_t*>(childStates);
        inner.numStates = static_cast<uint32_t>((wrapper - childStates) / kWordSize);
    }
    inner.numInputs = static_cast<uint32_t>(nIn - nSideChain);
    inner.numSideChainInputs = static_cast<uint32_t>(nSideChain);
    inner.firstInput = 0;
    inner.numOutputs = static_cast<uint32_t>(nOut);
    inner.firstOutput = static_cast<uint32_t>(nIn);
    plan.child = reinterpret_cast<ProcessFunction>(function);
    plan.numChannels = static_cast<uint32_t>(nIn + nOut);
    plan.numIn = static_cast<uint32_t>(nIn);
    plan.metered = ownMeters ? static_cast<uint32_t>(std::min<uint64_t>(nOut, call.numStates - 2u)) : 0u;
    plan.meters = call.states + 2;
    return true;
}

namespace {

template <typename Peaks>
__attribute__((always_inline)) inline void RunEntriesWith(MSChainEntry* entries, size_t count, float* const* space,
                                                          uint32_t frames, const MSHostTransport* transport,
                                                          bool planned, Peaks&& peaks) noexcept
{
    for (size_t i = 0; i < count; ++i) {
        MSChainEntry& e = entries[i];
        const uint32_t entryFrames = (frames + (1u << e.rateShift) - 1u) >> e.rateShift;
        if (planned && e.plan != nullptr) {
            RunPlan(*e.plan, space, e.planChannels, entryFrames, transport, peaks);
            continue;
        }
        e.call.frames = entryFrames;
        e.call.transport = transport;
        e.function(&e.call);
    }
}

using RunEntriesFunction = void (*)(MSChainEntry*, size_t, float* const*, uint32_t, const MSHostTransport*,
                                    bool) noexcept;

void RunEntriesAnywhere(MSChainEntry* entries, size_t count, float* const* space, uint32_t frames,
                        const MSHostTransport* transport, bool planned) noexcept
{
    RunEntriesWith(entries, count, space, frames, transport, planned, &PeaksOf);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"), flatten)) void RunEntriesAVX2(MSChainEntry* entries, size_t count, float* const* space,
                                                    uint32_t frames, const MSHostTransport* transport,
                                                    bool planned) noexcept
{
    RunEntriesWith(entries, count, space, frames, transport, planned, PeaksOfAVX2);
}
// Chosen once when the library loads, never on the process thread.
const RunEntriesFunction gRunEntries = gHasAVX2 ? &RunEntriesAVX2 : &RunEntriesAnywhere;
#else
const RunEntriesFunction gRunEntries = &RunEntriesAnywhere;
#endif

}  // namespace

void RunEntries(MSChainEntry* entries, size_t count, float* const* space, uint32_t frames,
                const MSHostTransport* transport, bool planned) noexcept
{
    gRunEntries(entries, count, space, frames, transport, planned);
}

void AdvanceTransport(MSHostTransport& t, uint32_t frames) noexcept
{
    if ((t.m_flags & kTransportPlaying) == 0 || frames == 0)
        return;
    // The position wraps as a 32-bit count does.
    t.m_sample_position = static_cast<int32_t>(static_cast<uint32_t>(t.m_sample_position) + frames);
    if (!(t.m_sample_rate > 0) || !(t.m_tempo > 0.0f) || !std::isfinite(t.m_tempo))
        return;
    const double quarters = static_cast<double>(frames) * t.m_tempo / (60.0 * t.m_sample_rate);
    t.m_position_quarters = static_cast<float>(t.m_position_quarters + quarters);
    const double bar = t.m_time_sig_denominator >= 1.0f && t.m_time_sig_numerator >= 1.0f
                           ? 4.0 * std::floor(t.m_time_sig_numerator) / std::floor(t.m_time_sig_denominator)
                           : 0.0;
    double offset = t.m_bar_offset_quarters + quarters;
    if (bar > 0.0)
        offset = std::fmod(offset, bar);
    t.m_bar_offset_quarters = static_cast<float>(offset);
}

void* FindNativeProcessFunction(const char* name) noexcept
{
    if (name == nullptr)
        return nullptr;
    for (const MSNamedFunction& f : kNativeFunctions)
        if (std::strcmp(f.name, name) == 0)
            return reinterpret_cast<void*>(f.function);
    return nullptr;
}

const void* FindNSFunction(const uint8_t* image, size_t size, const char* name) noexcept
{
    if (name == nullptr)
        return nullptr;
    const MSNSFunction* found = nullptr;
    for (const MSNSFunction& f : kNSFunctions)
        if (std::strcmp(f.name, name) == 0)
            found = &f;
    if (found == nullptr)
        return nullptr;
    const void* function = found->process != nullptr ? reinterpret_cast<const void*>(found->process)
                                                     : reinterpret_cast<const void*>(found->memory);
    if (image == nullptr || size == 0)
        return found->framework ? function : nullptr;
    if (size < sizeof kNSImageTag || std::memcmp(image, kNSImageTag, sizeof kNSImageTag) != 0)
        return nullptr;
    // The names follow the tag, each ended by a NUL; an unended last name is not one.
    for (size_t at = sizeof kNSImageTag; at < size;) {
        const void* end = std::memchr(image + at, '\0', size - at);
        if (end == nullptr)
            return nullptr;
        const size_t length = static_cast<const uint8_t*>(end) - (image + at);
        if (std::strlen(name) == length && std::memcmp(image + at, name, length) == 0)
            return function;
        at += length + 1;
    }
    return nullptr;
}

NSMemoryFunction FindNSMemoryFunction(intptr_t address) noexcept
{
    for (const MSNSFunction& f : kNSFunctions)
        if (f.memory != nullptr && reinterpret_cast<intptr_t>(f.memory) == address)
            return f.memory;
    return nullptr;
}

int32_t WriteReal(double value, void* destination) noexcept
{
    return WriteFloat(static_cast<float>(value), destination);
}
int32_t WriteFloat(float value, void* destination) noexcept
{
    if (destination != nullptr)
        std::memcpy(destination, &value, kWordSize);
    return kWordSize;
}
int32_t WriteInteger(int32_t value, void* destination) noexcept
{
    if (destination != nullptr)
        std::memcpy(destination, &value, kWordSize);
    return kWordSize;
}
int32_t WriteUnsigned(uint32_t value, void* destination) noexcept
{
    return WriteInteger(static_cast<int32_t>(value), destination);
}
int32_t ReadReal(const void* source, double* value) noexcept
{
    float f = 0.0f;
    const int32_t n = ReadFloat(source, &f);
    if (value != nullptr)
        *value = f;
    return n;
}
int32_t ReadFloat(const void* source, float* value) noexcept
{
    if (source != nullptr && value != nullptr)
        std::memcpy(value, source, kWordSize);
    return kWordSize;
}
int32_t ReadInteger(const void* source, int32_t* value) noexcept
{
    if (source != nullptr && value != nullptr)
        std::memcpy(value, source, kWordSize);
    return kWordSize;
}
int32_t ReadUnsigned(const void* source, uint32_t* value) noexcept
{
    if (source != nullptr && value != nullptr)
        std::memcpy(value, source, kWordSize);
    return kWordSize;
}

}  // namespace mvMorvaV14_0_83_84::ProcessCode
