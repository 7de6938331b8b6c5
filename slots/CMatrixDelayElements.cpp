// The delay utility elements: the smooth delay, the mixer with delay,
// and the mixer with delays and smoothed gains, their types and instances.

#include "slots/CMatrixDelayElements.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/MCResultCodes.h"
#include "hosting/MCCallBackCommon.h"
#include "platform/morvalib/PugiXML.h"
#include "slots/ChunkDataStruct.h"

namespace mv = mvMorvaV14_0_83_84;

namespace {

// Sizes, fills and sends the coefficient blocks and start states of elements whose delay lines lie
// in external memory. A type turns channel counts and a largest delay into word counts and
// buffers, and keeps a per-kind value that its instance reads back through TypeExtension for
// offsets, masks and delay limits. A parameter change is stored in the instance first, then the
// whole block is written again and its descriptor handed over; UpdateAlgBuf writes the same block
// but gives the descriptor to its caller. The writers and the RequestResources methods share one
// word layout, so a change to either has to be made in both.
int32_t Clamp(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, INT32_MAX)); }

// A delay as the line can hold it: not a number, negative or past the line
// would make the process code read outside the line's past.
int32_t DelayInLine(double value, uint32_t length)
{
    // Infinity fails the first test too, so it gives no delay rather than the longest one. The
    // test must come before the cast, because casting such a value to an integer is undefined.
    if (!std::isfinite(value) || value <= 0.0)
        return 0;
    // Fractions of a sample are dropped, not rounded: 12.7 gives 12.
    const double whole = std::trunc(value);
    // The length is capped at INT32_MAX before the comparison because NextPowerOfTwo can return
    // 2^31, which does not fit the signed result.
    return static_cast<int32_t>(std::min<double>(whole, std::min<uint32_t>(length, INT32_MAX)));
}

// The leading decimal number of a text (sign allowed); -1 without digits,
// so that a name without one ends as out of range.
int32_t LeadingNumber(const char* text)
{
    if (text == nullptr)
        return -1;
    const char* p = text;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return -1;
    int64_t v = 0;
    // The cap is applied at each digit, so a long run of digits stays at INT32_MAX and the
    // multiplication by ten cannot overflow.
    for (; *p >= '0' && *p <= '9'; ++p)
        v = std::min<int64_t>(v * 10 + (*p - '0'), INT32_MAX);
    return static_cast<int32_t>(negative ? -v : v);
}

}  // namespace

uint32_t NextPowerOfTwo(uint32_t length) noexcept
{
    uint32_t p = 1;
    // At most 31 shifts keep the single bit inside the word; a 32nd would turn p into 0 and the
    // loop would not end by itself. A length of 100 gives 128, 64 stays 64, and 0 gives 1.
    for (int i = 0; i < 31 && p < length; ++i)
        p <<= 1;
    return p;
}

// ---- smooth delay ----

int32_t CMatrixSmoothDelayType::InitComponentInfo(int32_t variant)
{
    // The second count is what RequestResources computes for one channel: 3 * 1 + 6 = 9. The 64
    // words below are likewise one line of the default length.
    const MSRequest request{4, 9, 1, 1, 0};
    if (variant == 0)
        SetIdentity(variant, MCFourCC("utSD"), "MatrixSmoothDelay", request);
    else
        SetIdentity(variant, 0, nullptr, request);
    m_extension = 64;
    SetBuffers({{64, 2, 64}});
    return 0;
}

int32_t CMatrixSmoothDelayType::RequestResources(uint32_t n, uint32_t m)
{
    const uint32_t length = NextPowerOfTwo(m);
    // The rounded length is kept, not m, because WriteCoefficients derives both the line offsets
    // and the wrap mask from it.
    m_extension = length;
    // Six header words and three words per channel, matching WriteCoefficients. The sums are made
    // in 64 bits so that a large n is clamped instead of wrapping to a small request.
    SetRequest({4, Clamp(3 * int64_t{n} + 6), Clamp(n), Clamp(n), 0});
    SetBuffers({{Clamp(int64_t{length} * n), Clamp(2 * int64_t{n}), 64}});
    return 0;
}

CElementInstance* CMatrixSmoothDelayType::CreateInstance(intptr_t a1, intptr_t a2)
{
    return CreateUtilityInstance<CMatrixSmoothDelayInstance>(a1, a2);
}

int32_t CMatrixSmoothDelayInstance::SetControllerValueByName(const mv::MCFixedStringBase& name, double value)
{
    return SetParameterByName(name.c_str(), value);
}

int32_t CMatrixSmoothDelayInstance::SetParameterByName(const char* name, double value)
{
    const intptr_t descriptor = SetParameter(name, value);
    if (descriptor != 0)
        HandOver(descriptor);
    return 0;
}

intptr_t CMatrixSmoothDelayInstance::SetParameter(const char* name, double value)
{
    if (name == nullptr || std::strcmp(name, "Delay") != 0)
        return 0;
    // The delay is limited by the line length of the type and kept in the instance, so later calls
    // of UpdateAlgBuf send it again unless a per-rate value replaces it.
    m_delay = DelayInLine(value, TypeExtension());
    return WriteCoefficients(true);
}

void CMatrixSmoothDelayInstance::SetDelayForRate(const char* label, uint32_t value)
{
    if (label == nullptr)
        return;
    // The label is compared as text with the decimal form of the rate, so "48000" matches while
    // "48000.0" or "048000" does not.
    for (int i = 0; i < 5; ++i)
        if (std::to_string(kRates[i]) == label)
            m_per_rate[i] = value;
}

int32_t CMatrixSmoothDelayInstance::InitAlg()
{
    const intptr_t states = RequestStates(4);
    // The four words are written only if the descriptor really holds them. Their order is fixed:
    // one real, then three integers.
    if (uint8_t* at = DescriptorWords(states); at != nullptr && DescriptorCount(states) >= 4) {
        at += Step(WriteRealAt(0.0, at));
        for (int i = 0; i < 3; ++i)
            at += Step(WriteIntegerAt(0, at));
    }
    HandOver(Chain(states, ZeroFirstExternalWord()));
    return 0;
}

int32_t CMatrixSmoothDelayInstance::UpdateAlgBuf(BUFFER_HEADER** out)
{
    int32_t rate = 0;
    // Without a callback the rate stays 0, which equals no entry of kRates, so the delay set last
    // is kept.
    if (m_callback != nullptr)
        m_callback->GetSampleRate(&rate);
    // A value stored for the current rate overrides what SetParameter put in m_delay. It is read
    // as signed again, so a negative preset value ends as delay 0 in DelayInLine; a stored -1
    // equals kNotSet and is passed over.
    for (int i = 0; i < 5; ++i)
        if (static_cast<uint32_t>(rate) == kRates[i] && m_per_rate[i] != kNotSet)
            m_delay = DelayInLine(static_cast<double>(static_cast<int32_t>(m_per_rate[i])), TypeExtension());
    const intptr_t descriptor = WriteCoefficients(true);
    if (out != nullptr)
        *out = reinterpret_cast<BUFFER_HEADER*>(descriptor);
    return 0;
}

intptr_t CMatrixSmoothDelayInstance::WriteCoefficients(bool send)
{
    const uint32_t length = TypeExtension();
    uint32_t k = 0;
    for (uint32_t c = 0; c < GetNumOutputs(); ++c) {
        const int32_t in = GetInputChannel(c), out = GetOutputChannel(c);
        // A channel with either end unconnected gets no record. The counter k then lags behind c,
        // which keeps the records packed without gaps.
        if (in == -1 || out == -1)
            continue;
        PutInteger(6 + 3 * k, in);
        PutInteger(7 + 3 * k, out);
        // The offset follows the channel number c and not the record number k, so a channel keeps
        // its own line when others are unconnected. With length 64, channel 2 starts at 128 even
        // if channel 1 was skipped and the record is the second one.
        PutInteger(8 + 3 * k, Clamp(int64_t{c} * length));
        ++k;
    }
    PutInteger(0, static_cast<int32_t>(k));
    // The length is a power of two, so length - 1 serves as a wrap mask: 64 gives 63.
    PutInteger(1, static_cast<int32_t>(length - 1));
    PutInteger(2, m_delay);
    PutReal(3, m_smoothing);
    PutReal(4, 0.0001);
    PutReal(5, 1.0001);
    // Only the words in use are sent; two connected channels give 6 + 3 * 2 = 12.
    return send ? SendWords(6 + 3 * k) : 0;
}

int32_t CMatrixSmoothDelayInstance::GetPresetChunk(ChunkDataStruct& chunk)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("SmoothDelayPerSampleRateTree");
    for (int i = 0; i < 5; ++i) {
        // Rates that were not set are left out of the tree, so the marker kNotSet does not reach
        // the preset.
        if (m_per_rate[i] == kNotSet)
            continue;
        pugi::xml_node pair = root.append_child("pair");
        pair.append_attribute("key") = kRates[i];
        pair.append_attribute("value") = m_per_rate[i];
    }
    mv::PugiXML::write_xml_to_mem_obj(doc, chunk.fChunk, " ", pugi::format_indent);
    return 0;
}

int32_t CMatrixSmoothDelayInstance::SetPresetChunk(const ChunkDataStruct& chunk, uint8_t)
{
    pugi::xml_document doc;
    // A chunk that cannot be read changes nothing and is still answered with 0.
    if (mv::PugiXML::read_xml_from_mem_obj(doc, chunk.fChunk) != 0)
        return 0;
    for (pugi::xml_node pair : doc.document_element().children("pair")) {
        const char* key = pair.attribute("key").as_string();
        // A missing value attribute counts as 0. Only the per-rate table is filled here; the delay
        // in use changes at the next UpdateAlgBuf, when the sample rate is known.
        const uint32_t value = static_cast<uint32_t>(pair.attribute("value").as_int(0));
        SetDelayForRate(key, value);
    }
    return 0;
}

// ---- mixer with delay ----

CMatrixMixerWithDelayType::CMatrixMixerWithDelayType() = default;

int32_t CMatrixMixerWithDelayType::InitComponentInfo(int32_t variant)
{
    const MSRequest request{0, 0, 1, 1, 0};
    if (variant == 0)
        SetIdentity(variant, MCFourCC("utMD"), "MatrixMixerWithDelay", request);
    else if (variant == 2)
        SetIdentity(variant, MCFourCC("sbMD"), "MorvaSoundBufMixerWithDelay", request);
    else
        SetIdentity(variant, 0, nullptr, request);
    // The request above carries zero counts, so the default size is set here: one input, one
    // output, delays up to 64 and scratch size 512.
    return RequestResources(1, 1, 64, 512);
}

int32_t CMatrixMixerWithDelayType::RequestResources(uint32_t p, uint32_t o, uint32_t m, uint32_t e)
{
    const uint32_t length = NextPowerOfTwo(m);
    m_extension = length;
    const int64_t po = int64_t{p} * o;
    // Seven header words, two words per output and four per path, as WriteMixerBlock lays them
    // out. With p = 2 and o = 2 that is 16 + 4 + 7 = 27.
    SetRequest({2, Clamp(4 * po + 2 * int64_t{o} + 7), Clamp(po), Clamp(o), 0});
    SetBuffers({{Clamp((int64_t{p} + 1) * length * o), Clamp((int64_t{p} + 1) * o * 2), 64},
                {Clamp(2 * int64_t{e}), 2, 256},
                {Clamp(4 + int64_t{e}), 2, 256}});
    return 0;
}

CElementInstance* CMatrixMixerWithDelayType::CreateInstance(intptr_t a1, intptr_t a2)
{
    return CreateUtilityInstance<CMatrixMixerWithDelayInstance>(a1, a2);
}

int32_t CMatrixMixerWithDelayInstance::Init(CChainerElementType* type, intptr_t a1, intptr_t a2)
{
    const int32_t rc = CMemoryManagedElementInstance::Init(type, a1, a2);
    m_inputs_per_output = InputsPerOutput();
    // One path per input of the element, indexed as output * p + input. Calling Init again puts
    // the paths back to gain 1 and delay 0.
    m_paths.assign(GetNumInputs(), MSPath{});
    return rc;
}

int32_t CMatrixMixerWithDelayInstance::InitAlg()
{
    const intptr_t states = RequestStates(2);
    if (uint8_t* at = DescriptorWords(states); at != nullptr && DescriptorCount(states) >= 2) {
        at += Step(WriteRealAt(0.0001, at));
        WriteIntegerAt(0, at);
    }
    HandOver(Chain(states, ZeroFirstExternalWord()));
    return 0;
}

int32_t CMatrixMixerWithDelayInstance::UpdateAlgBuf(BUFFER_HEADER** out)
{
    const intptr_t descriptor = WriteCoefficients(true);
    if (out != nullptr)
        *out = reinterpret_cast<BUFFER_HEADER*>(descriptor);
    return 0;
}

intptr_t CMatrixMixerWithDelayInstance::WriteCoefficients(bool send) { return WriteMixerBlock(send, false); }

// Writes a header, then one group for each connected output: path count, output channel, and the
// records of its connected inputs. Groups differ in length, so w carries the running position and
// ends as the size of the block. The smoothed form has a longer header and one more word per path.
intptr_t CMatrixMixerWithDelayInstance::WriteMixerBlock(bool send, bool smoothed)
{
    const uint32_t p = m_inputs_per_output;
    const uint32_t header = smoothed ? 22 : 7;
    const uint32_t perPath = smoothed ? 5 : 4;
    // The smoothed-gain form keeps its largest delay D; its lines are D + 16
    // words, read through a mask of D + 8 - 1.
    const uint32_t extension = TypeExtension();
    // With a kept value of 120 the smoothed form gets mask 127 and lines of 136 words; the plain
    // form with 64 gets mask 63 and lines of 64.
    const uint64_t mask = smoothed ? uint64_t{extension} + 8 - 1 : uint64_t{extension} - 1;
    const uint64_t lineWords = smoothed ? uint64_t{extension} + 16 : extension;
    uint32_t records = 0;
    uint32_t w = header;
    for (uint32_t q = 0; q < GetNumOutputs(); ++q) {
        const int32_t out = GetOutputChannel(q);
        if (out == -1)
            continue;
        uint32_t m = 0;
        for (uint32_t i = 0; i < p; ++i) {
            const uint32_t index = q * p + i;
            const int32_t in = GetInputChannel(index);
            // The bound on index protects m_paths if outputs times p should exceed the number of
            // inputs it was sized for.
            if (in == -1 || index >= m_paths.size())
                continue;
            MSPath& path = m_paths[index];
            // The place follows m, the records written so far, so skipped inputs leave no gap. In
            // the plain form the second record of the first group starts at 7 + 2 + 4 = 13.
            const uint32_t at = w + 2 + perPath * m;
            path.word = static_cast<int32_t>(at);
            // The line position follows the full path index instead, so it does not move when the
            // connections change. Path 3 with lines of 136 words starts at 408.
            path.offset = Clamp(int64_t{index} * static_cast<int64_t>(lineWords));
            PutInteger(at, in);
            PutInteger(at + 1, path.offset);
            PutInteger(at + 2, static_cast<int32_t>(std::min<uint32_t>(path.delay, INT32_MAX)));
            PutReal(at + 3, path.gain);
            if (smoothed)
                PutInteger(at + 4, static_cast<int32_t>(index));
            ++m;
        }
        // The count goes in front of the records but is known only after the loop. An output
        // without connected inputs still takes its two words, with count 0.
        PutInteger(w, static_cast<int32_t>(m));
        PutInteger(w + 1, out);
        w += 2 + perPath * m;
        ++records;
    }
    const auto maskWord = static_cast<int32_t>(std::min<uint64_t>(mask, INT32_MAX));
    if (!smoothed) {
        PutInteger(0, static_cast<int32_t>(records));
        PutReal(1, m_master);
        PutInteger(2, m_integer);
        PutInteger(3, maskWord);
        PutReal(4, m_constants[0]);
        PutReal(5, m_constants[1]);
        PutReal(6, m_constants[2]);
    } else {
        // The smoothed header starts at word 16 because the words before it belong to the
        // smoothing powers, which WriteCoefficients of the smoothed mixer puts in place before
        // calling this method.
        PutInteger(16, static_cast<int32_t>(records));
        PutReal(17, m_master);
        PutInteger(18, maskWord);
        PutReal(19, m_constants[0]);
        PutReal(20, m_constants[1]);
        PutReal(21, m_constants[2]);
    }
    return send ? SendWords(w) : 0;
}

// ---- mixer with delays and smoothed gains ----

CMatrixMixerDelaySmoothedGainsType::CMatrixMixerDelaySmoothedGainsType() = default;

int32_t CMatrixMixerDelaySmoothedGainsType::InitComponentInfo(int32_t variant)
{
    const MSRequest request{0, 0, 1, 1, 0};
    const char* names[] = {"MatrixMixerDelaySmoothedGains", "MatrixMixerDelaySmoothedGainsV"};
    // The range of variant is tested before it indexes names, so another variant gets a null name
    // under the same identifier.
    SetIdentity(variant, MCFourCC("utMS"), variant == 0 || variant == 1 ? names[variant] : nullptr, request);
    return RequestResources(1, 1, 64, 512);
}

int32_t CMatrixMixerDelaySmoothedGainsType::RequestResources(uint32_t p, uint32_t o, uint32_t m, uint32_t e)
{
    // Eight is added before rounding and taken off again for the kept delay. For m = 64, 72 rounds
    // up to 128 and the kept value is 120, which WriteMixerBlock turns back into mask 127. The cap
    // stops a huge m from wrapping.
    const uint32_t length = NextPowerOfTwo(static_cast<uint32_t>(std::min<uint64_t>(uint64_t{m} + 8, UINT32_MAX)));
    m_extension = length - 8 > length ? 0 : length - 8;
    const int64_t po = int64_t{p} * o;
    // Four states per path and four shared ones, which InitAlg counts back as (count - 4) / 4. Two
    // inputs and one output need 12 states and 12 + 22 = 34 coefficient words.
    SetRequest({Clamp(4 * po + 4), Clamp((5 * int64_t{p} + 2) * o + 22), Clamp(po), Clamp(o), 0});
    // Each path gets length + 8 words, the same as the kept delay + 16 that WriteMixerBlock uses
    // as line size.
    SetBuffers({{Clamp((int64_t{length} + 8) * po), Clamp(2 * po), 256},
                {Clamp(2 * int64_t{e}), 2, 256},
                {Clamp(4 + int64_t{e}), 2, 256}});
    return 0;
}

CElementInstance* CMatrixMixerDelaySmoothedGainsType::CreateInstance(intptr_t a1, intptr_t a2)
{
    CElementInstance* instance = CreateUtilityInstance<CMatrixMixerDelaySmoothedGainsInstance>(a1, a2);
    // The flag is copied at creation, so a later SetStartFlag on the type does not reach instances
    // that already exist.
    if (auto* mixer = static_cast<CMatrixMixerDelaySmoothedGainsInstance*>(instance))
        mixer->m_start_flag = m_flag_byte;
    return instance;
}

int32_t CMatrixMixerDelaySmoothedGainsInstance::Init(CChainerElementType* type, intptr_t a1, intptr_t a2)
{
    const int32_t rc = CMatrixMixerWithDelayInstance::Init(type, a1, a2);
    m_constants[0] = 1.05f;
    m_constants[1] = 0.0001f;
    m_constants[2] = 1.0001f;
    return rc;
}

int32_t CMatrixMixerDelaySmoothedGainsInstance::GetNumControls(uint32_t* out)
{
    if (out != nullptr)
        *out = 2 * GetNumInputs();
    return 0;
}

std::string CMatrixMixerDelaySmoothedGainsInstance::ParameterName(uint32_t i) const
{
    const uint32_t p = m_inputs_per_output;
    if (p == 0 || i >= 2 * GetNumInputs())
        return {};
    // Parameters alternate gain and delay, with the inputs of one output together. For p = 2 and
    // two outputs, i = 5 gives pair 2 and the name "Delay_01_n2".
    const uint32_t pair = i / 2;
    char text[64];
    std::snprintf(text, sizeof text, "%s_%02u", i % 2 == 0 ? "Gain" : "Delay", pair % p + 1);
    std::string name = text;
    if (GetNumOutputs() >= 2)
        name += "_n" + std::to_string(pair / p + 1);
    return name;
}

int32_t CMatrixMixerDelaySmoothedGainsInstance::GetChildInfoCaui(void* record, size_t size)
{
    constexpr size_t kIndexAt = 4, kShortAt = 40, kLongAt = 177, kEnd = kLongAt + 128;
    // The whole record up to the end of the long name, 177 + 128 = 305 bytes, must fit before
    // anything is read or written.
    if (record == nullptr || size < kEnd)
        return mv::kReplyDoesNotFit;
    auto* bytes = static_cast<uint8_t*>(record);
    int32_t index = 0;
    std::memcpy(&index, bytes + kIndexAt, sizeof index);
    if (index < 0 || static_cast<uint32_t>(index) >= 2 * GetNumInputs())
        return mv::kParamOutOfRange;
    const std::string name = ParameterName(static_cast<uint32_t>(index));
    std::snprintf(reinterpret_cast<char*>(bytes + kShortAt), 32, "%s", name.c_str());
    std::snprintf(reinterpret_cast<char*>(bytes + kLongAt), 128, "%s", name.c_str());
    return 0;
}

int32_t CMatrixMixerDelaySmoothedGainsInstance::SetControllerValueByName(const mv::MCFixedStringBase& name,
                                                                         double value)
{
    return SetParameterByName(name.c_str(), value);
}

int32_t CMatrixMixerDelaySmoothedGainsInstance::SetParameterByName(const char* name, double value)
{
    const intptr_t descriptor = SetParameter(name, value);
    if (descriptor != 0)
        HandOver(descriptor);
    return 0;
}

intptr_t CMatrixMixerDelaySmoothedGainsInstance::SetParameter(const char* name, double value)
{
    if (name == nullptr)
        return 0;
    const std::string text = name;
    bool gain = false;
    if (text.find("Gain") != std::string::npos)
        gain = true;
    else if (text.find("Delay") == std::string::npos)
        return 0;
    const std::string prefix = gain ? "Gain_" : "Delay_";
    if (text.size() < prefix.size())
        return 0;
    const std::string rest = text.substr(prefix.size());
    int32_t input = -1, output = 0;
    if (GetNumOutputs() == 1) {
        // With a single output the names carry no "_n" part, as ParameterName builds them, so the
        // output is fixed at 1.
        input = LeadingNumber(rest.c_str());
        output = 1;
    } else {
        // "01_n12": the input before "_n", the output after it.
        const size_t split = rest.find("_n");
        input = LeadingNumber(rest.substr(0, split).c_str());
        output = split == std::string::npos ? -1 : LeadingNumber(rest.c_str() + split + 2);
    }
    // Names count from 1 and paths from 0: "Delay_02_n2" becomes input 1 of output 1, which is
    // path 3 for p = 2.
    input -= 1;
    output -= 1;
    const uint32_t p = m_inputs_per_output;
    // Only numbers that are too large return here. A name without a usable number passes, stores
    // nothing below, and the block is sent as it stands.
    if ((input >= 0 && static_cast<uint32_t>(input) >= p) ||
        (output >= 0 && static_cast<uint32_t>(output) >= GetNumOutputs()))
        return 0;
    if (input >= 0 && output >= 0) {
        const uint64_t path = uint64_t{p} * static_cast<uint32_t>(output) + static_cast<uint32_t>(input);
        if (path < m_paths.size()) {
            if (gain)
                m_paths[path].gain = value;
            else
                m_paths[path].delay = static_cast<uint32_t>(DelayInLine(value, TypeExtension()));
        }
    }
    return WriteCoefficients(true);
}

int32_t CMatrixMixerDelaySmoothedGainsInstance::InitAlg()
{
    const uint32_t count = static_cast<uint32_t>(std::max(m_dsp_req_res.internalX, 0));
    const intptr_t states = RequestStates(count);
    // The flag selects the start value of the first shared state and of the first state of each
    // path.
    const double s = m_start_flag != 0 ? 1.0001 : 0.0001;
    // At least four words are required because count - 4 is unsigned and would wrap to a huge
    // number of paths.
    if (uint8_t* at = DescriptorWords(states); at != nullptr && DescriptorCount(states) >= count && count >= 4) {
        const uint32_t paths = (count - 4) / 4;
        at += Step(WriteRealAt(s, at));
        at += Step(WriteRealAt(0.0, at));
        at += Step(WriteRealAt(0.0, at));
        at += Step(WriteIntegerAt(0, at));
        for (uint32_t j = 0; j < paths; ++j) {
            at += Step(WriteRealAt(s, at));
            at += Step(WriteRealAt(0.0, at));
            at += Step(WriteIntegerAt(0, at));
            at += Step(WriteIntegerAt(0, at));
        }
    }
    HandOver(Chain(states, ZeroFirstExternalWord()));
    return 0;
}

int32_t CMatrixMixerDelaySmoothedGainsInstance::UpdateAlgBuf(BUFFER_HEADER** out)
{
    const intptr_t descriptor = WriteCoefficients(true);
    if (out != nullptr)
        *out = reinterpret_cast<BUFFER_HEADER*>(descriptor);
    return 0;
}

intptr_t CMatrixMixerDelaySmoothedGainsInstance::WriteCoefficients(bool send)
{
    // The powers must be in place before WriteMixerBlock, because that call also sends the block.
    PutSmoothingPowers(m_smoothing);
    return WriteMixerBlock(send, true);
}
