#include "platform/morvalib/ProcessCode.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "framework/MCResultCodes.h"
#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/MCStMemObj.h"

namespace mvMorvaV14_0_83_84::ProcessCode {

namespace {

template <typename T>
T Get(const uint8_t* at) noexcept
{
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

template <typename T>
void Put(uint8_t* at, T v) noexcept
{
    std::memcpy(at, &v, sizeof v);
}

// Words the main thread writes while the process thread may read them: one
// word at a time, so that a reader sees either the old or the new word.
void StoreWords(uint32_t* to, const uint32_t* from, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        std::atomic_ref<uint32_t>(to[i]).store(from[i], std::memory_order_relaxed);
}

void LoadWords(uint32_t* to, const uint32_t* from, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        to[i] = std::atomic_ref<uint32_t>(const_cast<uint32_t&>(from[i])).load(std::memory_order_relaxed);
}

// A read-back: the descriptor gets what the process code holds, and the
// process code what the element left in the descriptor (-1: no fresh value).
void ExchangeWords(uint32_t* staging, uint32_t* words, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        staging[i] = std::atomic_ref<uint32_t>(words[i]).exchange(staging[i], std::memory_order_relaxed);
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
    constexpr uint32_t kChunk = 64;
    alignas(64) float sum[kChunk];
    uint32_t at = 0;
    for (; at + kChunk <= frames; at += kChunk)
        SumChunk<withGains>(inputs, gains, terms, master, out, at, kChunk, sum);
    if (at < frames)
        SumChunk<withGains>(inputs, gains, terms, master, out, at, frames - at, sum);
}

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
        SumInChunks<true>(inputs, gains, terms, master, out, call->frames);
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
        SumInChunks<false>(inputs, nullptr, terms, gain, out, call->frames);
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

__attribute__((target("avx2"))) void PeaksOfAVX2(const float* const* x, uint32_t count, uint32_t n,
                                                 float* peaks) noexcept
{
    for (uint32_t c = 0; c < count; ++c)
        peaks[c] = PeakOfAVX2(x[c], n);
}

// The peaks of `count` channels of n samples each.
using PeaksFunction = void (*)(const float* const*, uint32_t, uint32_t, float*) noexcept;
// Chosen once when the library loads, never on the process thread.
const PeaksFunction gPeaksOf = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &PeaksOfAVX2 : &PeaksOfSSE;
}();

void PeaksOf(const float* const* x, uint32_t count, uint32_t n, float* peaks) noexcept
{
    gPeaksOf(x, count, n, peaks);
}
#else
void PeaksOf(const float* const* x, uint32_t count, uint32_t n, float* peaks) noexcept
{
    for (uint32_t c = 0; c < count; ++c)
        peaks[c] = PeakOfScalar(x[c], n, 0.0f);
}
#endif

float PeakOf(const float* x, uint32_t n) noexcept
{
    float peak = 0.0f;
    PeaksOf(&x, 1, n, &peak);
    return peak;
}

void MeterFunction(const MSProcessCall* call) noexcept
{
    MCWordReader words(*call);
    if (!words.Left(1))
        return;
    const int32_t k = words.Int();
    for (int32_t j = 0; j < k && words.Left(1); ++j) {
        const float* in = words.Channel();
        if (in == nullptr || static_cast<uint32_t>(j) >= call->numStates)
            continue;
        const float peak = PeakOf(in, call->frames);
        // The element leaves -1 after each read: the level since the last read.
        const float held = LoadStateReal(call->states + j);
        StoreStateReal(call->states + j, std::isfinite(held) ? std::max(held, peak) : peak);
    }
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
    if (call->states == nullptr || call->numStates < 2 || call->coefs == nullptr)
        return;
    if (static_cast<uint32_t>(LoadStateInt(call->states)) != kWrapperMagic)
        return;
    const auto offset = static_cast<uint32_t>(LoadStateInt(call->states + 1));
    if (offset > call->numCoefs || call->numCoefs - offset < kWrapperHeaderWords)
        return;
    const uint32_t* w = call->coefs + offset;
    const uint32_t words = call->numCoefs - offset;
    const uint64_t function = uint64_t{w[0]} | uint64_t{w[1]} << 32;
    const uint64_t childStates = uint64_t{w[2]} | uint64_t{w[3]} << 32;
    const auto nIn = static_cast<int32_t>(w[4]), nSideChain = static_cast<int32_t>(w[5]);
    const auto nOut = static_cast<int32_t>(w[6]);
    const bool ownMeters = w[7] != 0;
    if (nIn < 0 || nOut < 0 || nSideChain < 0 || nSideChain > nIn || nIn + nOut > int32_t{kMaxWrapperChannels} ||
        uint64_t{kWrapperHeaderWords} + nIn + nOut > words)
        return;
    float* channels[kMaxWrapperChannels];
    for (int32_t i = 0; i < nIn + nOut; ++i) {
        const uint32_t c = w[kWrapperHeaderWords + i];
        if (c >= call->numChannels)
            return;
        channels[i] = call->channels[c];
    }
    MSProcessCall inner = *call;
    inner.channels = channels;
    inner.numChannels = static_cast<uint32_t>(nIn + nOut);
    inner.coefs = call->coefs;
    inner.numCoefs = offset;
    inner.states = nullptr;
    inner.numStates = 0;
    if (childStates != 0) {
        const auto begin = reinterpret_cast<uint64_t>(call->ownerStates);
        const auto wrapper = reinterpret_cast<uint64_t>(call->states);
        if (call->ownerStates == nullptr || childStates < begin || childStates > wrapper ||
            (childStates - begin) % kWordSize != 0)
            return;
        inner.states = reinterpret_cast<uint32_t*>(childStates);
        inner.numStates = static_cast<uint32_t>((wrapper - childStates) / kWordSize);
    }
    inner.numInputs = static_cast<uint32_t>(nIn - nSideChain);
    inner.numSideChainInputs = static_cast<uint32_t>(nSideChain);
    inner.firstInput = 0;
    inner.numOutputs = static_cast<uint32_t>(nOut);
    inner.firstOutput = static_cast<uint32_t>(nIn);
    if (function != 0)
        reinterpret_cast<ProcessFunction>(function)(&inner);
    if (!ownMeters)
        return;
    const auto metered = static_cast<uint32_t>(std::min<uint64_t>(nOut, call->numStates - 2u));
    float peaks[kMaxWrapperChannels];
    PeaksOf(channels + nIn, metered, call->frames, peaks);
    for (uint32_t j = 0; j < metered; ++j) {
        // The element leaves -1 after each read: the level since the last read.
        const float held = LoadStateReal(call->states + 2 + j);
        StoreStateReal(call->states + 2 + j, std::isfinite(held) ? std::max(held, peaks[j]) : peaks[j]);
    }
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

using NSMemoryFunction = void (*)(uint32_t* coefs, uint32_t numCoefs, uint32_t* states, uint32_t numStates);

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

// --- the process side ---

struct MCProcessSide::MSOwnerMemory {
    std::vector<uint32_t> coefs;   // Y
    std::vector<uint32_t> states;  // X
    std::vector<uint32_t> external;
};

// The 56 bytes an element reads come first, so the descriptor's address is
// the address of its bytes.
struct MCProcessSide::MSDescriptor {
    uint8_t bytes[MSRecordLayout::kDescSize] = {};
    std::vector<uint32_t> staging;
    uint64_t owner = 0;
    int32_t space = 0;
    int32_t direction = 0;
    uint32_t first = 0;
    MSDescriptor* next = nullptr;
};

struct MCProcessSide::MSChain {
    struct MSEntry {
        ProcessFunction function = nullptr;
        MSProcessCall call;
        uint32_t rateShift = 0;  // the entry runs on frames >> rateShift, rounded up
    };
    std::vector<MSEntry> entries;
    // The entries' coefficient words as they were when the chain was built.
    std::vector<uint32_t> coefs;
    // The memory the entries' states and external buffers lie in.
    std::vector<std::shared_ptr<MSOwnerMemory>> owners;
    std::vector<float> samples;
    std::vector<float*> channels;
    uint32_t numInputs = 0;
    uint32_t numOutputs = 0;
    uint32_t busLength = 0;

    // The buses a block clears: every bus that a record's channels or a
    // coefficient word of a record could name since the chain was built (a
    // word of that value that means something else only costs a clear). A
    // bus never named was never written and is still silent. Bits only ever
    // get set, by the main thread, before the words that name the bus are
    // stored; the process thread reads them at the start of each block.
    static constexpr uint32_t kMaskWords = kMaxChannels / 64;
    std::atomic<uint64_t> busesNamed[kMaskWords] = {};

    void MarkBus(uint64_t channel) noexcept
    {
        const uint64_t firstBus = uint64_t{numInputs} + numOutputs;
        if (channel >= firstBus && channel < channels.size())
            busesNamed[channel / 64].fetch_or(uint64_t{1} << (channel % 64), std::memory_order_release);
    }
    void MarkBusesNamed(const uint32_t* words, size_t count) noexcept
    {
        for (size_t i = 0; i < count; ++i)
            MarkBus(words[i]);
    }
    void MarkBuses(uint64_t first, uint64_t count) noexcept
    {
        for (uint64_t c = first; c < first + count && c < channels.size(); ++c)
            MarkBus(c);
    }
};

MCProcessSide::MCProcessSide(uint32_t numInputs, uint32_t numOutputs)
    : m_default_inputs(std::min(numInputs, kMaxChannels / 2)), m_default_outputs(std::min(numOutputs, kMaxChannels / 2))
{
    std::lock_guard lock(m_mutex);
    Rebuild();
}

MCProcessSide::~MCProcessSide()
{
    delete m_current.exchange(nullptr);
    // A chain the process thread never left stays, with the memory it names
    // (each chain holds its owners' memory).
    (void)FreeLeftChains();
    for (MSDescriptor* d : m_descriptors)
        delete d;
}

bool MCProcessSide::AnswerSelector(int32_t selector, intptr_t a1, intptr_t a2, intptr_t a3, int32_t& result) noexcept
{
    try {
        std::lock_guard lock(m_mutex);
        result = 0;
        switch (selector) {
        case kSelectorTransfer: Transfer(a1); return true;
        case kSelectorChainDescriptors: {
            const intptr_t chained = ChainDescriptors(a1, a2);
            if (a3 != 0)
                Put<int64_t>(reinterpret_cast<uint8_t*>(a3), chained);
            return true;
        }
        case kSelectorEndTransfer: EndTransfer(a1); return true;
        case kSelectorWordSize:
            if (a3 != 0)
                Put<uint32_t>(reinterpret_cast<uint8_t*>(a3), kWordSize);
            return true;
        case 7:
        case 13:
        case 8:
        case 20:
        case 9:
        case 14:
        case 10:
        case 21: {
            void* f = nullptr;
            switch (selector) {
            case 7: f = reinterpret_cast<void*>(&WriteReal); break;
            case 13: f = reinterpret_cast<void*>(&WriteFloat); break;
            case 8: f = reinterpret_cast<void*>(&WriteInteger); break;
            case 20: f = reinterpret_cast<void*>(&WriteUnsigned); break;
            case 9: f = reinterpret_cast<void*>(&ReadReal); break;
            case 14: f = reinterpret_cast<void*>(&ReadFloat); break;
            case 10: f = reinterpret_cast<void*>(&ReadInteger); break;
            default: f = reinterpret_cast<void*>(&ReadUnsigned); break;
            }
            if (a3 != 0)
                Put<void*>(reinterpret_cast<uint8_t*>(a3), f);
            return true;
        }
        case kSelectorReserveMemory:
            result = a1 != 0 && a3 != 0
                         ? ReserveMemory(reinterpret_cast<const uint8_t*>(a1), reinterpret_cast<uint8_t*>(a3))
                         : -1;
            return true;
        case kSelectorReleaseMemory: result = ReleaseMemory(static_cast<uint64_t>(a1)); return true;
        case kSelectorDescriptor:
            result = MakeDescriptor(static_cast<uint64_t>(a1), reinterpret_cast<const uint8_t*>(a2),
                                    reinterpret_cast<void**>(a3));
            return true;
        case kSelectorAllocFunction:
        case kSelectorDeallocFunction: result = RunNSMemoryFunction(static_cast<uint64_t>(a1), a2); return true;
        case kSelectorSendDataBlock: {
            const auto* code = reinterpret_cast<const Utils::MCStMemObj*>(a1);
            const void* f = FindNSFunction(code != nullptr ? code->Data() : nullptr,
                                           code != nullptr ? static_cast<size_t>(code->Size()) : 0,
                                           reinterpret_cast<const char*>(a2));
            if (a3 != 0)
                Put<int64_t>(reinterpret_cast<uint8_t*>(a3), reinterpret_cast<int64_t>(f));
            return true;
        }
        case kSelectorProcessorType:
        case kSelectorOSType:
            // The process side runs the code of the types asked for: the
            // caller's values stand, and it learns that they were answered.
            if (a2 != 0)
                Put<int32_t>(reinterpret_cast<uint8_t*>(a2), 1);
            return true;
        case kSelectorNSLoadMode:
            if (a2 != 0)
                Put<int32_t>(reinterpret_cast<uint8_t*>(a2), kNSLoadModeCodeBlock);
            return true;
        case kSelectorProcessBuffers:
            if (!ReceiveBuffers(reinterpret_cast<const MPAPI_PROCESS_MEMORY::BUFFER_HEADER*>(a1)))
                result = kProcessThreadHeld;
            return true;
        default: return false;
        }
    } catch (...) {
        result = -1;
        return true;
    }
}

int32_t MCProcessSide::ReserveMemory(const uint8_t* request, uint8_t* result)
{
    const uint64_t owner = Get<uint64_t>(request + MSRecordLayout::kRequestOwner);
    uint64_t words[3];
    for (int i = 0; i < 3; ++i)
        words[i] = Get<uint64_t>(request + MSRecordLayout::kRequestWords + 8 * i);
    if (owner == 0 || words[0] > kMaxOwnerWords || words[1] > kMaxOwnerWords || words[2] > kMaxOwnerWords)
        return -1;
    // An owner asking again for the sizes it holds keeps its words (an NS
    // element reserves before each summary).
    auto held = m_owners.find(owner);
    const bool same = held != m_owners.end() && held->second->coefs.size() == words[0] &&
                      held->second->states.size() == words[1] && held->second->external.size() == words[2];
    std::shared_ptr<MSOwnerMemory> memory = same ? std::move(held->second) : std::make_shared<MSOwnerMemory>();
    if (!same) {
        memory->coefs.assign(words[0], 0u);
        memory->states.assign(words[1], 0u);
        memory->external.assign(words[2], 0u);
    }
    uint64_t out[10] = {};
    out[4] = owner;
    out[5] = reinterpret_cast<uint64_t>(memory->coefs.data());
    out[6] = words[0];
    out[7] = reinterpret_cast<uint64_t>(memory->states.data());
    out[9] = words[1];
    std::memcpy(result, out, sizeof out);
    Put<uint64_t>(result + MSRecordLayout::kResultHandle, owner);
    // The external words are placed one buffer after another; a list of sizes
    // that does not add up to the total is taken as one buffer.
    uint64_t sizes[MSRecordLayout::kMaxExternSizes] = {words[2]};
    uint32_t numExtern = words[2] > 0 ? 1 : 0;
    const uint64_t listed = Get<uint64_t>(request + MSRecordLayout::kRequestWords + 8 * 3);
    if (words[2] > 0 && listed >= 1 && listed <= MSRecordLayout::kMaxExternSizes) {
        uint64_t sum = 0;
        bool fits = true;
        uint64_t listedSizes[MSRecordLayout::kMaxExternSizes] = {};
        for (uint64_t i = 0; i < listed; ++i) {
            listedSizes[i] = Get<uint64_t>(request + MSRecordLayout::kRequestWords + 8 * (4 + i));
            fits = fits && listedSizes[i] <= words[2];
            sum += fits ? listedSizes[i] : 0;
        }
        if (fits && sum == words[2]) {
            numExtern = static_cast<uint32_t>(listed);
            std::copy(listedSizes, listedSizes + listed, sizes);
        }
    }
    Put<uint32_t>(result + MSRecordLayout::kResultNumExtern, numExtern);
    uint64_t placement = 0;
    for (uint32_t i = 0; i < numExtern; ++i) {
        uint8_t* e = result + MSRecordLayout::kResultExtern + i * MSRecordLayout::kExternSize;
        std::memset(e, 0, MSRecordLayout::kExternSize);
        Put<uint32_t>(e + 0, 0x4D454D58u);  // 'MEMX'
        Put<int32_t>(e + 4, static_cast<int32_t>(sizes[i]));
        Put<int32_t>(e + 8, 5);
        Put<int32_t>(e + 12, static_cast<int32_t>(placement));
        Put<int64_t>(e + 16, static_cast<int64_t>(owner));
        placement += sizes[i];
    }
    std::shared_ptr<MSOwnerMemory> old;
    auto found = m_owners.find(owner);
    if (found != m_owners.end())
        old = std::move(found->second);
    m_owners[owner] = std::move(memory);
    // old is null when the words were kept; else the records that named the
    // old memory are refused until sent again (a chain still in use keeps it).
    if (old != nullptr)
        Rebuild();
    return 0;
}

int32_t MCProcessSide::RunNSMemoryFunction(uint64_t owner, intptr_t function)
{
    auto found = m_owners.find(owner);
    if (found == m_owners.end() || function == 0)
        return -1;
    // Only the memory functions of the NS programs here are run.
    for (const MSNSFunction& f : kNSFunctions) {
        if (f.memory == nullptr || reinterpret_cast<intptr_t>(f.memory) != function)
            continue;
        MSOwnerMemory& m = *found->second;
        f.memory(m.coefs.data(), static_cast<uint32_t>(m.coefs.size()), m.states.data(),
                 static_cast<uint32_t>(m.states.size()));
        ++m_stats.nsMemoryCalls;
        // The function may have written coefficients (and named buses): the
        // process thread gets them in a new image.
        Rebuild();
        return 0;
    }
    return -1;
}

int32_t MCProcessSide::ReleaseMemory(uint64_t owner)
{
    auto found = m_owners.find(owner);
    if (found == m_owners.end())
        return -1;
    m_owners.erase(found);
    Rebuild();
    return 0;
}

int32_t MCProcessSide::MakeDescriptor(uint64_t owner, const uint8_t* record, void** out)
{
    if (out == nullptr)
        return -1;
    *out = nullptr;
    if (record == nullptr)
        return -1;
    auto found = m_owners.find(owner);
    if (found == m_owners.end())
        return -1;
    const int32_t space = Get<int32_t>(record + MSRecordLayout::kDescSpace);
    const uint32_t first = Get<uint32_t>(record + MSRecordLayout::kDescFirst);
    const uint32_t count = Get<uint32_t>(record + MSRecordLayout::kDescCount);
    const std::vector<uint32_t>* words = nullptr;
    switch (space) {
    case 0: words = &found->second->states; break;
    case 1: words = &found->second->coefs; break;
    case 100:
    case 500: words = &found->second->external; break;
    default: return -1;
    }
    if (count == 0 || uint64_t{first} + count > words->size())
        return -1;
    auto d = std::make_unique<MSDescriptor>();
    std::memcpy(d->bytes, record, MSRecordLayout::kDescSize);
    d->staging.assign(count, 0u);
    d->owner = owner;
    d->space = space;
    d->direction = Get<int32_t>(record + MSRecordLayout::kDescDirection);
    d->first = first;
    Put<uint64_t>(d->bytes, reinterpret_cast<uint64_t>(d->staging.data()));
    // The read-back form starts out holding what the process code holds.
    if (d->direction == 2)
        LoadWords(d->staging.data(), words->data() + first, count);
    *out = d.get();
    m_descriptors.insert(d.release());
    return 0;
}

MCProcessSide::MSDescriptor* MCProcessSide::LiveDescriptor(intptr_t address) const
{
    auto* d = reinterpret_cast<MSDescriptor*>(address);
    return address != 0 && m_descriptors.count(d) != 0 ? d : nullptr;
}

void MCProcessSide::Transfer(intptr_t chain)
{
    bool coefsChanged = false;
    for (MSDescriptor* d = LiveDescriptor(chain); d != nullptr; d = d->next) {
        auto found = m_owners.find(d->owner);
        if (found == m_owners.end())
            continue;
        std::vector<uint32_t>& words = d->space == 0   ? found->second->states
                                       : d->space == 1 ? found->second->coefs
                                                       : found->second->external;
        const size_t count = d->staging.size();
        if (uint64_t{d->first} + count > words.size())
            continue;
        if (d->space == 1) {
            // Only the main thread reads the owners' coefficient words: the
            // process thread runs on the image its chain was built with.
            if (d->direction == 2)
                std::copy_n(words.data() + d->first, count, d->staging.data());
            else {
                std::copy_n(d->staging.data(), count, words.data() + d->first);
                coefsChanged = true;
            }
        } else if (d->direction == 2) {
            ExchangeWords(d->staging.data(), words.data() + d->first, count);
        } else {
            StoreWords(words.data() + d->first, d->staging.data(), count);
        }
    }
    // The whole transfer reaches the process thread at once.
    if (coefsChanged)
        Rebuild();
}

void MCProcessSide::EndTransfer(intptr_t chain)
{
    MSDescriptor* d = LiveDescriptor(chain);
    while (d != nullptr) {
        MSDescriptor* next = d->next;
        m_descriptors.erase(d);
        delete d;
        d = next != nullptr && m_descriptors.count(next) != 0 ? next : nullptr;
    }
}

intptr_t MCProcessSide::ChainDescriptors(intptr_t a, intptr_t b)
{
    MSDescriptor* first = LiveDescriptor(a);
    MSDescriptor* second = LiveDescriptor(b);
    if (first == nullptr)
        return reinterpret_cast<intptr_t>(second);
    if (second == nullptr)
        return reinterpret_cast<intptr_t>(first);
    MSDescriptor* last = first;
    for (;;) {
        if (last == second)
            return reinterpret_cast<intptr_t>(first);  // already chained: joining again would loop
        if (last->next == nullptr)
            break;
        last = last->next;
    }
    for (MSDescriptor* d = second; d != nullptr; d = d->next)
        if (d == first)
            return reinterpret_cast<intptr_t>(first);
    last->next = second;
    return reinterpret_cast<intptr_t>(first);
}

bool MCProcessSide::ReceiveBuffers(const MPAPI_PROCESS_MEMORY::BUFFER_HEADER* chain)
{
    constexpr uint32_t kMaxChainerCoefs = 4096;
    bool changed = false;
    size_t seen = 0;
    for (const auto* b = chain; b != nullptr && seen < 4096; b = b->m_next, ++seen) {
        const uint8_t* data = b->GetData();
        if (b->m_kind == 100) {
            const size_t bytes = b->GetByteSize() / MSRecordLayout::kRecordSize * MSRecordLayout::kRecordSize;
            m_records.assign(data, data + bytes);
            changed = true;
        } else if (b->m_kind == 101) {
            const uint32_t count = std::min<uint32_t>(b->m_count, kMaxChannels * 4);
            m_record_shifts.assign(count, 0u);
            std::memcpy(m_record_shifts.data(), data, size_t{count} * kWordSize);
            changed = true;
        } else if (b->m_kind == 1 && b->m_memory_type == 1) {
            if (uint64_t{b->m_offset} + b->m_count > kMaxChainerCoefs)
                continue;
            if (m_chainer_coefs.size() < b->m_offset + b->m_count)
                m_chainer_coefs.resize(b->m_offset + b->m_count, 0u);
            std::memcpy(m_chainer_coefs.data() + b->m_offset, data, b->GetByteSize());
            changed = true;
        }
    }
    return changed ? Rebuild() : FreeLeftChains();
}

bool MCProcessSide::Rebuild()
{
    auto chain = std::make_unique<MSChain>();
    // Routing coefficients: [1] bus length, [2] inputs, [3] outputs, [4] buses.
    auto coef = [&](size_t i) { return i < m_chainer_coefs.size() ? m_chainer_coefs[i] : 0u; };
    uint32_t numIn = m_default_inputs, numOut = m_default_outputs, numBuses = 0, busLength = 512;
    if (coef(1) > 0 && coef(1) <= kMaxBusLength && uint64_t{coef(2)} + coef(3) + coef(4) <= kMaxChannels) {
        busLength = coef(1);
        numIn = coef(2);
        numOut = coef(3);
        numBuses = coef(4);
    }
    const uint32_t total = numIn + numOut + numBuses;
    chain->numInputs = numIn;
    chain->numOutputs = numOut;
    chain->busLength = busLength;
    chain->samples.assign(size_t{total} * busLength, 0.0f);
    chain->channels.resize(total);
    for (uint32_t c = 0; c < total; ++c)
        chain->channels[c] = chain->samples.data() + size_t{c} * busLength;

    uint32_t refused = 0;
    auto inside = [](uint64_t address, uint64_t count, std::vector<uint32_t>& words, uint32_t*& at, uint32_t& n) {
        const auto begin = reinterpret_cast<uint64_t>(words.data());
        const uint64_t end = begin + uint64_t{words.size()} * kWordSize;
        if (count == 0) {
            at = nullptr;
            n = 0;
            return true;
        }
        if (address < begin || address > end || (address - begin) % kWordSize != 0 ||
            count > (end - address) / kWordSize)
            return false;
        at = words.data() + (address - begin) / kWordSize;
        n = static_cast<uint32_t>(count);
        return true;
    };
    // The coefficient words of each entry, copied into the chain's image below.
    struct MSImagePart {
        size_t entry;
        const uint32_t* from;
        uint32_t count;
    };
    std::vector<MSImagePart> image;
    size_t imageWords = 0;
    for (size_t at = 0; at + MSRecordLayout::kRecordSize <= m_records.size(); at += MSRecordLayout::kRecordSize) {
        const uint8_t* r = m_records.data() + at;
        const uint64_t function = Get<uint64_t>(r);
        if (function == 0)
            continue;
        MSChain::MSEntry entry;
        entry.function = reinterpret_cast<ProcessFunction>(function);
        const size_t index = at / MSRecordLayout::kRecordSize;
        if (index < m_record_shifts.size() && m_record_shifts[index] <= kMaxRateShift)
            entry.rateShift = m_record_shifts[index];
        MSProcessCall& call = entry.call;
        call.numInputs = Get<uint32_t>(r + 48);
        call.numSideChainInputs = Get<uint32_t>(r + 52);
        call.firstInput = Get<uint32_t>(r + 56);
        call.numOutputs = Get<uint32_t>(r + 60);
        call.firstOutput = Get<uint32_t>(r + 64);
        const bool channelsInside = uint64_t{call.firstInput} + call.numInputs + call.numSideChainInputs <= total &&
                                    uint64_t{call.firstOutput} + call.numOutputs <= total;
        const uint64_t owner = Get<uint64_t>(r + 8);
        bool memoryInside = true;
        if (owner != 0) {
            auto found = m_owners.find(owner);
            uint32_t* coefs = nullptr;
            memoryInside =
                found != m_owners.end() &&
                inside(Get<uint64_t>(r + 16), Get<uint64_t>(r + 24), found->second->coefs, coefs, call.numCoefs) &&
                inside(Get<uint64_t>(r + 32), Get<uint64_t>(r + 40), found->second->states, call.states,
                       call.numStates);
            call.coefs = coefs;
            if (found != m_owners.end()) {
                call.ownerStates = found->second->states.data();
                call.numOwnerStates = static_cast<uint32_t>(found->second->states.size());
            }
            if (memoryInside && !found->second->external.empty()) {
                call.scratch = reinterpret_cast<float*>(found->second->external.data());
                call.numScratch = static_cast<uint32_t>(found->second->external.size());
            }
        }
        if (!channelsInside || !memoryInside) {
            ++refused;
            continue;
        }
        chain->MarkBusesNamed(call.coefs, call.numCoefs);
        if (owner != 0) {
            chain->owners.push_back(m_owners.find(owner)->second);
            image.push_back({chain->entries.size(), call.coefs, call.numCoefs});
            imageWords += call.numCoefs;
            call.coefs = nullptr;
        }
        call.channels = chain->channels.data();
        call.numChannels = total;
        chain->MarkBuses(call.firstInput, uint64_t{call.numInputs} + call.numSideChainInputs);
        chain->MarkBuses(call.firstOutput, call.numOutputs);
        chain->entries.push_back(entry);
    }
    chain->coefs.resize(imageWords);
    size_t placed = 0;
    for (const MSImagePart& part : image) {
        if (part.count == 0)
            continue;
        std::copy_n(part.from, part.count, chain->coefs.data() + placed);
        chain->entries[part.entry].call.coefs = chain->coefs.data() + placed;
        placed += part.count;
    }
    m_stats.entries = static_cast<uint32_t>(chain->entries.size());
    m_stats.refusedRecords = refused;
    m_stats.channels = total;
    m_stats.busLength = busLength;
    return RetireAndWait(m_current.exchange(chain.release(), std::memory_order_acq_rel));
}

bool MCProcessSide::RetireAndWait(MSChain* old)
{
    if (old != nullptr) {
        const auto start = std::chrono::steady_clock::now();
        const auto until = start + std::chrono::milliseconds(kRetireWaitMs);
        while (m_in_use.load(std::memory_order_seq_cst) == old) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= until) {
                // Kept: the process thread may come back out of a child and
                // run the rest of it.
                m_held.push_back(old);
                MORVA_LOG(warning, "process code: the process thread has not left its chain for "
                                       << kRetireWaitMs << " ms (a child hangs in its process function); the "
                                       << "chain and what it names are kept");
                return false;
            }
            // A block takes microseconds; past a millisecond, wait without spinning.
            if (now - start < std::chrono::milliseconds(1))
                std::this_thread::yield();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        delete old;
    }
    return FreeLeftChains();
}

bool MCProcessSide::FreeLeftChains()
{
    // A kept chain is no longer current, so a process thread that left it
    // never enters it again.
    MSChain* inUse = m_in_use.load(std::memory_order_seq_cst);
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (*it == inUse) {
            ++it;
            continue;
        }
        delete *it;
        it = m_held.erase(it);
    }
    return m_held.empty();
}


MCProcessSide::MSStats MCProcessSide::GetStats() const
{
    std::lock_guard lock(m_mutex);
    MSStats s = m_stats;
    s.owners = m_owners.size();
    s.liveDescriptors = m_descriptors.size();
    return s;
}

// Process thread.
void MCProcessSide::ProcessBlock(const float* const* in, uint32_t numIn, float* const* out, uint32_t numOut,
                                 uint32_t frames, const MSHostTransport* transport) noexcept
{
    MSChain* chain = nullptr;
    for (;;) {
        chain = m_current.load(std::memory_order_acquire);
        m_in_use.store(chain, std::memory_order_seq_cst);
        if (m_current.load(std::memory_order_seq_cst) == chain)
            break;
    }
    if (chain == nullptr || chain->busLength == 0) {
        for (uint32_t k = 0; k < numOut; ++k)
            if (k < numIn)
                std::memcpy(out[k], in[k], frames * sizeof(float));
            else
                std::memset(out[k], 0, frames * sizeof(float));
        m_in_use.store(nullptr, std::memory_order_release);
        return;
    }
    const uint32_t nIn = chain->numInputs;
    const uint32_t nOut = chain->numOutputs;
    const size_t total = chain->channels.size();
    for (uint32_t done = 0; done < frames;) {
        const uint32_t n = std::min(chain->busLength, frames - done);
        const size_t bytes = n * sizeof(float);
        for (uint32_t c = 0; c < nIn; ++c)
            if (c < numIn)
                std::memcpy(chain->channels[c], in[c] + done, bytes);
            else
                std::memset(chain->channels[c], 0, bytes);
        for (uint32_t k = 0; k < nOut; ++k)
            if (k < nIn)
                std::memcpy(chain->channels[nIn + k], chain->channels[k], bytes);
            else
                std::memset(chain->channels[nIn + k], 0, bytes);
        for (size_t w = 0; w * 64 < total; ++w)
            for (uint64_t bits = chain->busesNamed[w].load(std::memory_order_acquire); bits != 0; bits &= bits - 1)
                std::memset(chain->channels[w * 64 + static_cast<size_t>(__builtin_ctzll(bits))], 0, bytes);
        // Each piece of the block sees the transport at its own first frame.
        MSHostTransport here{};
        if (transport != nullptr) {
            here = *transport;
            AdvanceTransport(here, done);
        }
        for (MSChain::MSEntry& e : chain->entries) {
            e.call.frames = (n + (1u << e.rateShift) - 1u) >> e.rateShift;
            e.call.transport = transport != nullptr ? &here : nullptr;
            e.function(&e.call);
        }
        for (uint32_t k = 0; k < numOut; ++k)
            if (k < nOut)
                std::memcpy(out[k] + done, chain->channels[nIn + k], bytes);
            else
                std::memset(out[k] + done, 0, bytes);
        done += n;
    }
    m_in_use.store(nullptr, std::memory_order_release);
}

}  // namespace mvMorvaV14_0_83_84::ProcessCode
