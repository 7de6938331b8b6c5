// The level utility elements: the meter, the smoothed gain, the multiplexer
// with smoothed gain, and the fade in and out, their types and instances.

#include "slots/CMatrixLevelElements.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "framework/MCResultCodes.h"
#include "hosting/MCCallBackCommon.h"
#include "platform/morvalib/MUDecibels.h"

namespace mv = mvMorvaV14_0_83_84;

namespace {

// Builds and sends the coefficient blocks for metering, smoothed gain, a two-way mix and fades,
// and brings measured levels back for display. The gain, mix and fade setters look up a parameter
// by its name, store the value and return the descriptor of a freshly written block, which
// SetParameterByName hands over; UpdateAlgBuf passes such a descriptor to its caller instead.
// Writers skip unconnected channels and pack the remaining records, so a record number is not a
// channel number. The meter depends on this order: levels return in the order WriteCoefficients
// listed the inputs, and StoreNext spreads them over the connected channels again.
int32_t Clamp(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, INT32_MAX)); }
// Unlike Clamp this keeps negative values, and only cuts what does not fit a signed word.
int32_t Saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The parameter info record ('caui'): index i32 at 4, names at 40 (32 bytes)
// and 177 (128 bytes).
template <class Name>
int32_t FillParameterInfo(void* record, size_t size, uint32_t count, Name name)
{
    constexpr size_t kIndexAt = 4, kShortAt = 40, kLongAt = 177, kEnd = kLongAt + 128;
    // The size must cover both names, up to byte 305, since the writes below do not check it
    // again.
    if (record == nullptr || size < kEnd)
        return mv::kReplyDoesNotFit;
    auto* bytes = static_cast<uint8_t*>(record);
    int32_t index = 0;
    std::memcpy(&index, bytes + kIndexAt, sizeof index);
    if (index < 0 || static_cast<uint32_t>(index) >= count)
        return mv::kParamOutOfRange;
    const std::string text = name(static_cast<uint32_t>(index));
    std::snprintf(reinterpret_cast<char*>(bytes + kShortAt), 32, "%s", text.c_str());
    std::snprintf(reinterpret_cast<char*>(bytes + kLongAt), 128, "%s", text.c_str());
    return 0;
}

// The leading decimal number of a text; -1 without digits.
int32_t LeadingNumber(const char* text)
{
    // The text must not be null. SetParameter of the smoothed gain passes a place inside its own
    // string, after checking that the string is long enough.
    const char* p = text;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return -1;
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        v = std::min<int64_t>(v * 10 + (*p - '0'), INT32_MAX);
    return static_cast<int32_t>(negative ? -v : v);
}

// Lower limit for the decay factors in UpdateBallistics, so that a long pause does not push them
// into the denormal range.
constexpr double kSmallestNormal = 2.2250738585072014e-308;

// A level read back: not a number or outside -1 .. 10000 is no value.
double ValidLevel(double v) { return std::isnan(v) || v < -1.0 || v > 10000.0 ? -1.0 : v; }

// Resets bytes 8 to 15 of a kept descriptor; the kept-descriptor methods do this before it is
// filled, read or given up.
void ClearSecondEightBytes(intptr_t descriptor)
{
    if (descriptor != 0)
        std::memset(reinterpret_cast<uint8_t*>(descriptor) + 8, 0, 8);
}

}  // namespace

// ---- meter ----

int32_t CMatrixVUType::InitComponentInfo(int32_t variant)
{
    const char* name = variant == 0 ? "MatrixVUs" : variant == 1 ? "MatrixVUsV256" : "MorvawSoundBuffVUs";
    SetIdentity(variant, MCFourCC("utVU"), name, {1, 2, 1, 0, 0});
    return 0;
}

int32_t CMatrixVUType::RequestResources(uint32_t n)
{
    // One state per channel, and one coefficient word per channel after the leading count.
    SetRequest({Clamp(n), Clamp(int64_t{n} + 1), Clamp(n), 0, 0});
    return 0;
}

CElementInstance* CMatrixVUType::CreateInstance(intptr_t a1, intptr_t a2)
{
    return CreateUtilityInstance<CMatrixVUInstance>(a1, a2);
}

CMatrixVUInstance::~CMatrixVUInstance()
{
    // The descriptor kept by ReadMetersSend lives across calls and belongs to the instance, so it
    // has to be given up here.
    if (m_kept != 0 && m_callback != nullptr) {
        ClearSecondEightBytes(m_kept);
        m_callback->NotifyHost4(m_kept);
    }
}

int32_t CMatrixVUInstance::Init(CChainerElementType* type, intptr_t a1, intptr_t a2)
{
    const int32_t rc = CMemoryManagedElementInstance::Init(type, a1, a2);
    m_channels.assign(GetNumInputs(), MSChannel{});
    // Starting the clock here makes the first ballistics step cover the time since Init rather
    // than the time since the clock's own epoch.
    m_last_update = Now();
    return rc;
}

double CMatrixVUInstance::Now() const
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

int32_t CMatrixVUInstance::InitAlg()
{
    const auto count = static_cast<uint32_t>(std::min<uint64_t>(m_pm_result.Words[9], UINT32_MAX));
    const intptr_t states = RequestStates(count);
    if (uint8_t* at = DescriptorWords(states)) {
        // The loop is bounded by what the descriptor holds as well as by what was asked for.
        const uint32_t n = std::min(count, DescriptorCount(states));
        for (uint32_t i = 0; i < n; ++i)
            at += Step(WriteRealAt(0.0, at));
    }
    HandOver(states);
    return 0;
}

int32_t CMatrixVUInstance::UpdateAlgBuf(BUFFER_HEADER** out)
{
    const intptr_t descriptor = WriteCoefficients(true);
    if (out != nullptr)
        *out = reinterpret_cast<BUFFER_HEADER*>(descriptor);
    return 0;
}

intptr_t CMatrixVUInstance::WriteCoefficients(bool send)
{
    uint32_t k = 0;
    // Connected inputs are packed from word 1 on. If only inputs 0 and 2 are connected, they take
    // words 1 and 2 and the count in word 0 is 2.
    for (uint32_t i = 0; i < GetNumInputs(); ++i)
        if (const int32_t in = GetInputChannel(i); in != -1)
            PutInteger(1 + k++, in);
    PutInteger(0, static_cast<int32_t>(k));
    // The count is kept because the read requests must ask for as many levels as this block lists.
    m_metered = k;
    return send ? SendWords(k + 1) : 0;
}

int32_t CMatrixVUInstance::MetersGetInfo(uint32_t, MorvaMeterInfo& info)
{
    // Six 32-bit fields from the start, the further one at byte 88: the
    // framework's record is 88 bytes here, so that one has no place.
    auto* bytes = reinterpret_cast<uint8_t*>(&info);
    std::memcpy(bytes, m_description, sizeof m_description);
    return 0;
}

int32_t CMatrixVUInstance::MetersGetValue(uint32_t index, double* value, int32_t* over)
{
    double v = 0.0;
    int32_t o = 0;
    // An unconnected or unknown channel reads as level 0 without over, and the call still
    // succeeds.
    if (index < m_channels.size() && GetInputChannel(index) != -1) {
        v = m_channels[index].scale * m_channels[index].shown;
        o = m_channels[index].over;
    }
    if (value != nullptr)
        *value = v;
    if (over != nullptr)
        *over = o;
    return 0;
}

int32_t CMatrixVUInstance::MetersResetClip(uint32_t index)
{
    if (index >= GetNumInputs() || index >= m_channels.size())
        return mv::kMissingChannel;
    // This lasts until the next ballistics step that reaches the channel, which sets the mark anew
    // from the level.
    m_channels[index].over = 0;
    return 0;
}

intptr_t CMatrixVUInstance::ReadRequest() { return RequestStates(m_metered, 2); }

bool CMatrixVUInstance::StoreNext(uint32_t& input, double value)
{
    // The cursor input belongs to the caller and moves past the channel just filled. With inputs 0
    // and 2 connected, the second value goes to channel 2; false means no connected channel is
    // left.
    for (; input < m_channels.size(); ++input)
        if (GetInputChannel(input) != -1) {
            m_channels[input++].level = ValidLevel(value);
            return true;
        }
    return false;
}

int32_t CMatrixVUInstance::MetersReadFromDSP()
{
    const intptr_t descriptor = ReadRequest();
    if (descriptor == 0)
        return 0;
    // Never more words than both the request and the descriptor hold.
    const uint32_t words = std::min(m_metered, DescriptorCount(descriptor));
    intptr_t handed = descriptor;
    if (uint8_t* at = DescriptorWords(descriptor)) {
        // Each word starts as -1, which counts as no value, so a word that was not filled in
        // cannot pass for a measured level.
        for (uint32_t i = 0; i < words; ++i)
            at += Step(WriteRealAt(-1.0, at));
        // The result of Chain replaces the descriptor for the rest of the method: it is what gets
        // handed out, read and given up.
        handed = Chain(descriptor, 0);
        if (m_callback != nullptr)
            m_callback->NotifyHost0(handed);
    }
    if (const uint8_t* at = DescriptorWords(handed)) {
        const uint32_t n = std::min(m_metered, DescriptorCount(handed));
        uint32_t input = 0;
        for (uint32_t j = 0; j < n; ++j) {
            double v = -1.0;
            at += Step(ReadRealAt(at, v));
            if (!StoreNext(input, v))
                break;
        }
    }
    // The levels must be copied into the channels before this point, because the descriptor is
    // given up here.
    if (m_callback != nullptr)
        m_callback->NotifyHost4(handed);
    UpdateBallistics();
    return 0;
}

// First half of a split read: prepares the kept descriptor and returns it, and ReadMetersReceive
// later takes the levels from it. MetersReadFromDSP does both in one call with a descriptor of its
// own.
void* CMatrixVUInstance::ReadMetersSend()
{
    ClearSecondEightBytes(m_kept);
    // A changed number of metered channels makes the kept descriptor the wrong size, so it is
    // exchanged for a new one; otherwise it is used again.
    if (m_kept == 0 || DescriptorCount(m_kept) != m_metered) {
        if (m_callback != nullptr)
            m_callback->NotifyHost4(m_kept);
        m_kept = ReadRequest();
    }
    if (uint8_t* at = DescriptorWords(m_kept)) {
        const uint32_t n = DescriptorCount(m_kept);
        for (uint32_t i = 0; i < n; ++i)
            at += Step(WriteRealAt(-1.0, at));
    }
    return reinterpret_cast<void*>(m_kept);
}

void CMatrixVUInstance::ReadMetersReceive()
{
    if (m_kept != 0) {
        ClearSecondEightBytes(m_kept);
        if (uint8_t* at = DescriptorWords(m_kept)) {
            const uint32_t n = DescriptorCount(m_kept);
            uint32_t input = 0;
            for (uint32_t j = 0; j < n; ++j) {
                double v = -1.0;
                // The value is read before the same word is set back to -1. A second receive
                // without new data therefore finds no value instead of the old level.
                ReadRealAt(at, v);
                at += Step(WriteRealAt(-1.0, at));
                if (!StoreNext(input, v))
                    break;
            }
        }
    }
    UpdateBallistics();
}

void CMatrixVUInstance::UpdateBallistics()
{
    const double now = Now();
    // A clock that went back gives no time, not a factor above 1.
    const double dt = std::max(now - m_last_update, 0.0);
    m_last_update = now;
    // The bases are factors per millisecond, raised to the elapsed time so that the speed does not
    // depend on how often this runs: 0.99 over 10 ms gives about 0.904. A base of 0 makes the
    // display jump straight to the level.
    auto factor = [&](double base) { return base != 0.0 ? std::max(std::pow(base, dt), kSmallestNormal) : 0.0; };
    const double rise = factor(m_rise), fall = factor(m_fall);
    uint32_t metered = 0;
    for (uint32_t i = 0; i < m_channels.size() && metered < m_metered; ++i) {
        if (GetInputChannel(i) == -1)
            continue;
        ++metered;
        MSChannel& c = m_channels[i];
        // A negative level means no value; the pass ends there, so this channel and the later ones
        // keep what they show.
        if (c.level < 0.0)
            break;
        // The mark follows the raw level, not the smoothed one, so a short peak counts even while
        // the display still lags behind.
        c.over = c.level > m_over_threshold ? 1 : 0;
        const double d = c.shown - c.level;
        // The factor is the part of the distance that remains. Shown 1.0, level 0.5 and a fall
        // factor of 0.9 give 0.5 + 0.9 * 0.5 = 0.95.
        c.shown = c.level + (d > 0.0 ? fall : rise) * d;
    }
}

// ---- smoothed gain ----

int32_t CMatrixSmoothGainType::InitComponentInfo(int32_t variant)
{
    const char* names[] = {"MatrixSmoothGain", "MatrixSmoothGainV256"};
    SetIdentity(variant, MCFourCC("utSG"), variant == 0 || variant == 1 ? names[variant] : nullptr, {1, 28, 1, 1, 0});
    return 0;
}

int32_t CMatrixSmoothGainType::RequestResources(uint32_t n)
{
    // Twenty-four words of smoothing powers, one count and three words per channel; a single
    // channel gives the 28 of the default request.
    SetRequest({Clamp(n), Clamp(3 * int64_t{n} + 25), Clamp(n), Clamp(n), 0});
    return 0;
}

CElementInstance* CMatrixSmoothGainType::CreateInstance(intptr_t a1, intptr_t a2)
{
    CElementInstance* instance = CreateUtilityInstance<CMatrixSmoothGainInstance>(a1, a2);
    if (auto* gain = static_cast<CMatrixSmoothGainInstance*>(instance))
        gain->m_start_flag = m_flag_byte;
    return instance;
}

int32_t CMatrixSmoothGainInstance::Init(CChainerElementType* type, intptr_t a1, intptr_t a2)
{
    const int32_t rc = CMemoryManagedElementInstance::Init(type, a1, a2);
    m_records.assign(GetNumInputs(), MSChannel{});
    return rc;
}

int32_t CMatrixSmoothGainInstance::GetNumControls(uint32_t* out)
{
    if (out != nullptr)
        *out = 3 * GetNumInputs();
    return 0;
}

std::string CMatrixSmoothGainInstance::ParameterName(uint32_t i) const
{
    const char* kinds[] = {"Gain", "Phase", "Mute"};
    // Three parameters per channel, counted from 0: i = 5 gives "Mute 1".
    return std::string(kinds[i % 3]) + " " + std::to_string(i / 3);
}

int32_t CMatrixSmoothGainInstance::GetChildInfoCaui(void* record, size_t size)
{
    return FillParameterInfo(record, size, 3 * GetNumInputs(), [&](uint32_t i) { return ParameterName(i); });
}

int32_t CMatrixSmoothGainInstance::SetControllerValueByName(const mv::MCFixedStringBase& name, double value)
{
    return SetParameterByName(name.c_str(), value);
}

int32_t CMatrixSmoothGainInstance::SetParameterByName(const char* name, double value)
{
    if (const intptr_t descriptor = SetParameter(name, value))
        HandOver(descriptor);
    return 0;
}

intptr_t CMatrixSmoothGainInstance::SetParameter(const char* name, double value)
{
    if (name == nullptr)
        return 0;
    const std::string text = name;
    if (text.size() < 4)
        return 0;
    enum { kGain, kMute, kPhase } kind;
    // Length of the kind and the separator behind it: five for "Gain " and "Mute ", six for "Phase
    // ".
    size_t skip = 5;
    if (text.find("Gain") != std::string::npos)
        kind = kGain;
    else if (text.find("Mute") != std::string::npos)
        kind = kMute;
    else if (text.size() >= 5 && text.find("Phase") != std::string::npos) {
        kind = kPhase;
        skip = 6;
    } else
        return 0;
    const int32_t channel = text.size() > skip ? LeadingNumber(text.c_str() + skip) : -1;
    // A channel past the end is refused. A name without a number passes as -1, changes nothing,
    // and the block is sent again.
    if (channel >= 0 && static_cast<uint32_t>(channel) >= m_records.size())
        return 0;
    if (channel >= 0) {
        MSChannel& c = m_records[static_cast<size_t>(channel)];
        // Phase and mute are switches: a value within 0.01 of 1 is on, anything else is off.
        const bool on = std::fabs(value - 1.0) < 0.01;
        // The value arrives in decibels and is stored as a linear factor, so 0 dB becomes 1. Phase
        // and mute are stored as factors too, which lets the writer simply multiply the three.
        if (kind == kGain)
            SetGain(mv::dbToGain(value), static_cast<uint32_t>(channel));
        else if (kind == kPhase)
            c.phase = on ? -1.0 : 1.0;
        else
            c.mute = on ? 0.0 : 1.0;
    }
    return WriteGainCoefficients(true);
}

void CMatrixSmoothGainInstance::SetGain(double gain, uint32_t index)
{
    // Only stores the linear gain; it takes effect with the next WriteGainCoefficients.
    if (index < m_records.size())
        m_records[index].gain = gain;
}

int32_t CMatrixSmoothGainInstance::InitAlg()
{
    const auto n = static_cast<uint32_t>(m_records.size());
    const intptr_t states = RequestStates(n);
    if (uint8_t* at = DescriptorWords(states)) {
        const uint32_t count = std::min(n, DescriptorCount(states));
        // With the start flag the smoothing begins at the stored gain, without it at 0 and rises
        // from there. Phase and mute are not part of this start value.
        for (uint32_t i = 0; i < count; ++i)
            at += Step(WriteRealAt(m_start_flag != 0 ? m_records[i].gain : 0.0, at));
    }
    HandOver(states);
    return 0;
}

int32_t CMatrixSmoothGainInstance::UpdateAlgBuf(BUFFER_HEADER** out)
{
    const intptr_t descriptor = WriteGainCoefficients(true);
    if (out != nullptr)
        *out = reinterpret_cast<BUFFER_HEADER*>(descriptor);
    return 0;
}

intptr_t CMatrixSmoothGainInstance::WriteGainCoefficients(bool send)
{
    PutSmoothingPowers(m_smoothing);
    const double fourth = std::pow(m_smoothing, 4);
    // The fourth power fills words 16 to 23, behind the powers written by PutSmoothingPowers and
    // in front of the count.
    for (uint32_t i = 16; i < 24; ++i)
        PutReal(i, fourth);
    uint32_t k = 0;
    for (uint32_t i = 0; i < m_records.size(); ++i) {
        const int32_t in = GetInputChannel(i), out = GetOutputChannel(i);
        if (in == -1 || out == -1)
            continue;
        const MSChannel& c = m_records[i];
        PutInteger(25 + 3 * k, in);
        PutInteger(26 + 3 * k, out);
        // Bypass sends a gain of exactly 1, even for a muted or inverted channel, while the stored
        // settings stay as they are.
        PutReal(27 + 3 * k, m_bypass != 0 ? 1.0 : c.gain * c.phase * c.mute);
        ++k;
    }
    PutInteger(24, static_cast<int32_t>(k));
    // The size follows the connected channels: two of them give 3 * 2 + 25 = 31 words.
    return send ? SendWords(3 * k + 25) : 0;
}

// ---- multiplexer with smoothed gain ----

int32_t CMatrixMuxWithSmoothedGainType::InitComponentInfo(int32_t variant)
{
    SetIdentity(variant, MCFourCC("utMp"), variant == 0 || variant == 1 ? "MatrixMuxWithSmoothedGainV" : nullptr,
                {1, 9, 2, 1, 0});
    SetBuffers({{516, 2, 256}});
    return 0;
}

int32_t CMatrixMuxWithSmoothedGainType::RequestResources(uint32_t n, uint32_t e)
{
    // Five mix words, one count and three words per output. There are two inputs for each output,
    // hence 2 * n.
    SetRequest({1, Clamp(3 * int64_t{n} + 6), Clamp(2 * int64_t{n}), Clamp(n), 0});
    SetBuffers({{Clamp(4 + int64_t{e}), 2, 256}});
    return 0;
}

CElementInstance* CMatrixMuxWithSmoothedGainType::CreateInstance(intptr_t a1, intptr_t a2)
{
    return CreateUtilityInstance<CMatrixMuxWithSmoothedGainInstance>(a1, a2);
}

int32_t CMatrixMuxWithSmoothedGainInstance::GetNumControls(uint32_t* out)
{
    if (out != nullptr)
        *out = 1;
    return 0;
}

int32_t CMatrixMuxWithSmoothedGainInstance::GetChildInfoCaui(void* record, size_t size)
{
    return FillParameterInfo(record, size, 1, [](uint32_t) { return std::string("Mix"); });
}

int32_t CMatrixMuxWithSmoothedGainInstance::SetControllerValueByName(const mv::MCFixedStringBase& name, double value)
{
    return SetParameterByName(name.c_str(), value);
}

int32_t CMatrixMuxWithSmoothedGainInstance::SetParameterByName(const char* name, double value)
{
    if (const intptr_t descriptor = SetParameter(name, value))
        HandOver(descriptor);
    return 0;
}

intptr_t CMatrixMuxWithSmoothedGainInstance::SetParameter(const char* name, double value)
{
    // The range test is written as a negation so that a value that is not a number fails it as
    // well. Values outside 0 to 1 are refused, not limited.
    if (name == nullptr || std::strcmp(name, "Mix") != 0 || !(value >= 0.0 && value <= 1.0))
        return 0;
    m_mix = static_cast<float>(value);
    return WriteMix(true);
}

int32_t CMatrixMuxWithSmoothedGainInstance::SetBypass(uint8_t bypass, uint8_t rackBypass)
{
    // Both flags are stored before WriteMix, which reads them to decide whether the mix counts.
    m_bypass = bypass;
    m_rack_bypass = rackBypass;
    HandOver(WriteMix(true));
    return 0;
}

intptr_t CMatrixMuxWithSmoothedGainInstance::WriteMix(bool send)
{
    PutReal(0, m_a);
    // m_a must not be 0, since its reciprocal is sent along with it.
    PutReal(1, 1.0 / m_a);
    PutReal(2, m_a);
    PutReal(3, m_b);
    // Either bypass leaves only m_b as the target; m_mix itself is kept and returns when both are
    // off.
    PutReal(4, m_bypass == 0 && m_rack_bypass == 0 ? m_b + static_cast<double>(m_mix) : m_b);
    // The mix sits in the first five words, so it can be sent without touching the routing behind
    // it.
    return send ? SendWords(5) : 0;
}

intptr_t CMatrixMuxWithSmoothedGainInstance::WriteRouting(bool send)
{
    // The first half of the inputs is one source and the second half the other. With four inputs,
    // output 1 takes inputs 1 and 3.
    const uint32_t h = GetNumInputs() / 2;
    uint32_t k = 0;
    for (uint32_t q = 0; q < h; ++q) {
        const int32_t out = GetOutputChannel(q), a = GetInputChannel(q), b = GetInputChannel(q + h);
        // All three channels must be connected; a pair with only one source is left out.
        if (out == -1 || a == -1 || b == -1)
            continue;
        PutInteger(6 + 3 * k, a);
        PutInteger(7 + 3 * k, b);
        PutInteger(8 + 3 * k, out);
        ++k;
    }
    PutInteger(5, static_cast<int32_t>(k));
    return send ? SendWords(6 + 3 * k) : 0;
}

int32_t CMatrixMuxWithSmoothedGainInstance::InitAlg()
{
    const intptr_t states = RequestStates(1);
    if (uint8_t* at = DescriptorWords(states); at != nullptr && DescriptorCount(states) >= 1)
        WriteRealAt(m_b + m_c, at);
    HandOver(states);
    return 0;
}

int32_t CMatrixMuxWithSmoothedGainInstance::UpdateAlgBuf(BUFFER_HEADER** out)
{
    const intptr_t routing = WriteRouting(true);
    const intptr_t mix = WriteMix(true);
    // The routing block spans the five mix words too, and WriteMix fills them only after it. The
    // mix block therefore follows the routing block in the chain.
    const intptr_t descriptor = Chain(routing, mix);
    if (out != nullptr)
        *out = reinterpret_cast<BUFFER_HEADER*>(descriptor);
    return 0;
}

// ---- fade in and out ----

int32_t CMatrixFadeInOutType::InitComponentInfo(int32_t variant)
{
    const char* name = variant == 0 ? "MatrixFadeInOut" : variant == 2 ? "MorvaSoundBufFadeInOut" : nullptr;
    SetIdentity(variant, MCFourCC("utFD"), name, {1, 7, 1, 1, 0});
    // Longest fade in samples. It equals the size of the curve buffers, one for the fade in and
    // one for the fade out.
    m_extension = 960000;
    SetBuffers({{960000, 1, 64}, {960000, 1, 64}});
    return 0;
}

int32_t CMatrixFadeInOutType::RequestResources(uint32_t n, uint32_t m)
{
    m_extension = m;
    // Five header words and two words per channel; the curves are not in this block but in the two
    // buffers below.
    SetRequest({1, Clamp(2 * int64_t{n} + 5), Clamp(n), Clamp(n), 0});
    SetBuffers({{Clamp(m), 1, 64}, {Clamp(m), 1, 64}});
    return 0;
}

CElementInstance* CMatrixFadeInOutType::CreateInstance(intptr_t a1, intptr_t a2)
{
    return CreateUtilityInstance<CMatrixFadeInOutInstance>(a1, a2);
}

namespace {
const char* const kFadeNames[7] = {"FadeInLen(ms)",   "FadeInCurve", "FadeOutLen(ms)", "FadeOutCurve",
                                   "TrackLenSamples", "FadeInStart", "ChainerLatency"};
}

int32_t CMatrixFadeInOutInstance::GetNumControls(uint32_t* out)
{
    if (out != nullptr)
        *out = 7;
    return 0;
}

std::string CMatrixFadeInOutInstance::ParameterName(uint32_t i) const
{
    return std::string(kFadeNames[i % 7]) + " " + std::to_string(i / 7);
}

int32_t CMatrixFadeInOutInstance::GetChildInfoCaui(void* record, size_t size)
{
    return FillParameterInfo(record, size, 7, [&](uint32_t i) { return ParameterName(i); });
}

int32_t CMatrixFadeInOutInstance::SetControllerValueByName(const mv::MCFixedStringBase& name, double value)
{
    return SetParameterByName(name.c_str(), value);
}

int32_t CMatrixFadeInOutInstance::SetParameterByName(const char* name, double value)
{
    if (const intptr_t descriptor = SetParameter(name, value))
        HandOver(descriptor);
    return 0;
}

int32_t CMatrixFadeInOutInstance::Rate() const
{
    int32_t rate = 0;
    if (m_callback != nullptr)
        m_callback->GetSampleRate(&rate);
    // Without a callback the rate is 0 and becomes 16000, so dividing by the result is possible in
    // SetParameter.
    return std::clamp(rate, 16000, 192000);
}

int64_t CMatrixFadeInOutInstance::Samples(double ms) const
{
    // 10 ms at 48000 gives 480 samples.
    const double samples = ms * Rate() / 1000.0;
    if (!(samples > 0.0))
        return 0;
    // The value is limited before rounding, because llround has no defined result for numbers
    // outside its range.
    return std::min<int64_t>(std::llround(std::min(samples, 9e15)), INT32_MAX);
}

intptr_t CMatrixFadeInOutInstance::SetParameter(const char* name, double value)
{
    if (name == nullptr || std::isnan(value))
        return 0;
    int kind = -1;
    // The name only has to contain the text, so the " 0" that ParameterName appends does not
    // matter.
    for (int i = 0; i < 7 && kind < 0; ++i)
        if (std::strstr(name, kFadeNames[i]) != nullptr)
            kind = i;
    if (kind < 0)
        return 0;
    // The buffer length as milliseconds at the current rate: 960000 samples at 48000 are 20000 ms.
    // It limits both fade lengths.
    const double longest = TypeExtension() * 1000.0 / Rate();
    auto whole = [](double v) {
        const double t = std::trunc(v);
        return t > 0.0 ? static_cast<int32_t>(std::min(t, double{INT32_MAX})) : 0;
    };
    switch (kind) {
    case 0: m_in_length = value < 0.0 ? 0.0 : std::min(value, longest); break;
    case 1: m_in_curve = value < -1.0 ? -1.0 : std::min(value, 1.0); break;
    case 2: m_out_length = value < 0.0 ? 0.0 : std::min(value, longest); break;
    case 3: m_out_curve = value < -1.0 ? -1.0 : std::min(value, 1.0); break;
    case 4: m_track_length = whole(value); break;
    case 5: m_in_start = std::max(value, 0.0); break;
    default: m_latency = whole(value); break;
    }
    return WriteCoefficients(true);
}

int32_t CMatrixFadeInOutInstance::UpdateAlgBuf(BUFFER_HEADER** out)
{
    const intptr_t descriptor = WriteCoefficients(true);
    if (out != nullptr)
        *out = reinterpret_cast<BUFFER_HEADER*>(descriptor);
    return 0;
}

double CMatrixFadeInOutInstance::FadeInValue(double x, double curve)
{
    // The curve runs from -1 to 1 and bends the ramp up to k = 10, while 0 gives a straight line.
    // At x = 0.5, curve -1 gives 0.5 / 6, about 0.083, and curve 1 gives about 0.917. The ends
    // stay at 0 and 1 for either sign.
    const double k = std::fabs(10.0 * curve);
    return curve <= 0.0 ? x / ((1.0 - x) * k + 1.0) : 1.0 - (1.0 - x) / (x * k + 1.0);
}

double CMatrixFadeInOutInstance::FadeOutValue(double x, double curve)
{
    // This is FadeInValue taken at 1 - x, so equal curve settings give mirrored fades.
    const double k = std::fabs(10.0 * curve);
    return curve <= 0.0 ? (1.0 - x) / (x * k + 1.0) : 1.0 - x / ((1.0 - x) * k + 1.0);
}

intptr_t CMatrixFadeInOutInstance::WriteCoefficients(bool send)
{
    const int64_t lmax = TypeExtension();
    const int64_t track = m_track_length;
    // Every word saturates rather than wrapping: a start past the range
    // would otherwise come out negative.
    const int32_t inLength = Saturate(std::min(Samples(m_in_length), lmax));
    // The fade out is also limited by the track length, so it cannot be longer than the track it
    // closes.
    const int32_t outLength = Saturate(std::min({Samples(m_out_length), lmax, track}));
    PutInteger(0, Saturate(int64_t{m_latency} + Samples(m_in_start)));
    // The fade out starts its own length before the end of the track, but not before the
    // beginning. With a track of 48000, a fade of 4800 and a latency of 100, the start is 43300.
    PutInteger(1, Saturate(int64_t{m_latency} + std::max<int64_t>(0, track - Samples(m_out_length))));
    PutInteger(2, inLength);
    PutInteger(3, outLength);
    uint32_t k = 0;
    for (uint32_t i = 0; i < GetNumInputs(); ++i) {
        const int32_t in = GetInputChannel(i), out = GetOutputChannel(i);
        if (in == -1 || out == -1)
            continue;
        PutInteger(5 + 2 * k, in);
        PutInteger(6 + 2 * k, out);
        ++k;
    }
    PutInteger(4, static_cast<int32_t>(k));
    const intptr_t block = send ? SendWords(2 * k + 5) : 0;
    // The curves are computed from the limited lengths, so their point counts agree with words 2
    // and 3.
    const intptr_t fadeIn = WriteCurve(0, inLength, m_in_curve, true);
    const intptr_t fadeOut = WriteCurve(1, outLength, m_out_curve, false);
    return Chain(block, Chain(fadeIn, fadeOut));
}

intptr_t CMatrixFadeInOutInstance::WriteCurve(uint32_t buffer, int32_t length, double curve, bool in)
{
    // A fade of length 0 has no curve, and the 0 returned here simply adds nothing for the caller
    // to chain.
    if (buffer >= m_dsp_req_res.NumExternBuffers() || length <= 0)
        return 0;
    const SExternBuffDesc& b = m_dsp_req_res.externalBuffers[buffer];
    const auto n = static_cast<uint32_t>(std::min(length, std::max(b.Count, 0)));
    if (n == 0)
        return 0;
    const intptr_t descriptor = RequestWords(100, 0, 0, b.refCon, b.Offset, n);
    uint8_t* at = DescriptorWords(descriptor);
    // A descriptor without accessible words is still returned, so that the caller keeps hold of
    // it.
    if (at == nullptr)
        return descriptor;
    const uint32_t count = std::min(n, DescriptorCount(descriptor));
    // Dividing by length - 1 puts the last point exactly at the end of the fade: five points give
    // 0, 0.25, 0.5, 0.75 and 1. A single point would divide by 0, so it gets its own case and lies
    // at x = 0.
    const double step = length > 1 ? 1.0 / (length - 1) : 1.0;
    for (uint32_t t = 0; t < count; ++t) {
        // Each position is computed from t rather than added up, so rounding errors do not grow
        // along a long curve.
        const double x = t * step;
        at += Step(WriteRealAt(in ? FadeInValue(x, curve) : FadeOutValue(x, curve), at));
    }
    return descriptor;
}
