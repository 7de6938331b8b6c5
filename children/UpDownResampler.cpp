// A child of the family that resamples: 'UDSR', and built from the same
// source with RATE_CHANGER_DOWN or RATE_CHANGER_UP, the down-sampler 'DNS6'
// and the up-sampler 'UPSS' that change the rate of the chain by 2 (below).
//
// 'UDSR' resamples inside itself. Its controls:
//   0 "UpDown Active"  2 states: 0 passes the input through its delay line,
//                       1 takes it down by the factor and back up
//   1 "Factor"         3 states: 2, 4 or 8
//   2 "Latency"        0 .. 256 samples, the same whether active or not
//                       (its through-delay)
// Down: a windowed-sinc low-pass at half the lower rate, then every
// factor-th sample; up: linear interpolation between the kept samples. Both
// paths come out "Latency" samples late, so switching never moves the sound.
//
// 'DNS6' and 'UPSS' take the same controls, of which only "UpDown Active"
// counts (the chainer sets it when the chain around them runs at two rates):
// active, 'DNS6' low-passes its n input frames at a quarter of their rate
// and hands on every second one, (n + 1) / 2 frames at half the rate, and
// 'UPSS' takes (n + 1) / 2 frames at half the rate and hands on n,
// zero-stuffed and low-passed; not active, each is a delay line of the
// filter's delay. Either way each is kRateFilterHalf samples late at the
// higher rate. The filter: Blackman-windowed sinc, 2 x kRateFilterHalf + 1
// taps, unit gain at 0 Hz, more than 70 dB down above 3/8 of the rate.
//
// The instance's state lives in the algorithm field of its PluginInstance.
// Calls on one instance come from one thread at a time (the host's rule).

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "children/ChildBase.h"
#include "children/ChildBaseMP.h"
#include "framework/MCFixedString.h"
#include "framework/MCFourCC.h"
#include "framework/MCResultCodes.h"
#include "platform/morvalib/CMorvaInfo.h"
#include "platform/morvalib/ControllerAutomationInfo.h"
#include "platform/morvalib/MCMorvaAPI3_PluginSide_RequestAndResponse.h"
#include "platform/morvalib/MPExports.h"
#include "platform/morvalib/ProcessCode.h"
#include "platform/morvalib/ProcessMemory.h"
#include "platform/morvalib/RM.h"

using namespace mvMorvaV14_0_83_84;
using json = nlohmann::json;

MP_EXPORT_LIST(MP_DECLARE_EXPORT)

namespace {

using child_base::Answer;
using child_base::kBadArgument;
using child_base::kNoInstance;

struct ControlSpec {
    const char* name;
    int32_t states;
    double default_state;
};

constexpr ControlSpec kControls[] = {
    {"UpDown Active", 2, 0.0},
    {"Factor", 3, 0.0},
    {"Latency", 257, 32.0},
};
constexpr uint32_t kNumControls = sizeof(kControls) / sizeof(kControls[0]);
constexpr uint32_t kActive = 0, kFactor = 1;
[[maybe_unused]] constexpr uint32_t kLatency = 2;  // the rate changers keep a fixed delay

double ClampState(uint32_t index, double state)
{
    if (!std::isfinite(state))
        return 0.0;
    return std::round(std::fmin(std::fmax(state, 0.0), kControls[index].states - 1.0));
}

// --- process memory layout ---

constexpr uint32_t kChannels = 2;
// Per channel: the input history, a power of two past the longest reach
// (2 x 256 + 2 x 8 samples).
constexpr int32_t kRateFilterHalf = 16;
#if defined(RATE_CHANGER_DOWN) || defined(RATE_CHANGER_UP)
#define RATE_CHANGER 1
// Room for every sample of a block of the longest bus at the lower rate.
constexpr uint32_t kHistory = 1u << 16;
#else
constexpr uint32_t kHistory = 1024;
#endif
// Coefficients: active, factor, latency, bypass (32-bit integers).
constexpr uint32_t kCoefWords = 4;
// States: the sample counter, then each channel's history.
constexpr uint32_t kStateWords = 1 + kChannels * kHistory;
constexpr int32_t kMaxHalfLength = 256;
#if defined(RATE_CHANGER_DOWN)
constexpr const char* kProcessFunctionName = "ChildProcess_DownSampleBy2";
constexpr const char* kAlgType = "DNS6";
#elif defined(RATE_CHANGER_UP)
constexpr const char* kProcessFunctionName = "ChildProcess_UpSampleBy2";
constexpr const char* kAlgType = "UPSS";
#else
constexpr const char* kProcessFunctionName = "ChildProcess_UpDownResample";
constexpr const char* kAlgType = "UDSR";
#endif
constexpr uint32_t kMaxRate = 192000;

struct ChildState {
    double states[kNumControls];
    double sample_rate = 48000.0;
    bool bypass = false;
    uint32_t active_setup = MCFourCC("A___");
    ExecCallBackType callback = nullptr;
    int64_t refcon = 0;

    ChildState()
    {
        for (uint32_t i = 0; i < kNumControls; ++i)
            states[i] = kControls[i].default_state;
    }
    int32_t Factor() const { return 2 << static_cast<int32_t>(states[kFactor]); }
#if defined(RATE_CHANGER)
    int32_t Latency() const { return kRateFilterHalf; }
#else
    int32_t Latency() const { return static_cast<int32_t>(states[kLatency]); }
#endif
};

ChildState* StateOf(PluginInstance& instance) { return reinterpret_cast<ChildState*>(instance.m_algorithm); }

void StateText(uint32_t index, double state, MCFixedStringBase& out)
{
    out.Clear();
    const auto value = static_cast<int32_t>(ClampState(index, state));
    if (index == kActive)
        out << (value != 0 ? "On" : "Off");
    else if (index == kFactor)
        out << (2 << value) << "x";
    else
        out << value << " smp";
}

// Hands the coefficient words to the host's process code; nothing happens
// until the host has reserved the memory (the owner is the host's reference).
void WriteProcessCoefficients(const ChildState& s)
{
    const int32_t words[kCoefWords] = {static_cast<int32_t>(s.states[kActive]), s.Factor(), s.Latency(),
                                       s.bypass ? 1 : 0};
    child_base::WriteCoefficients(s.callback, s.refcon, kCoefWords, words);
}

int32_t SetControl(ChildState& s, uint32_t index, double state)
{
    if (index >= kNumControls)
        return kBadArgument;
    s.states[index] = ClampState(index, state);
    WriteProcessCoefficients(s);
    return 0;
}

std::string ChunkText(const ChildState& s)
{
    return child_base::ChunkText(kControls, s.states, [](double v) { return std::to_string(static_cast<int32_t>(v)); });
}

// A chunk that does not parse leaves every state as it was.
int32_t SetChunkText(ChildState& s, const uint8_t* data, uint64_t size)
{
    if (int32_t rc = child_base::ReadChunk(data, size, kControls, ClampState, s.states))
        return rc;
    WriteProcessCoefficients(s);
    return 0;
}

// --- JSON-RPC: what the host does not reach through an export ---

using child_base::MethodError;

json RunMethod(const std::string& method, const json& params, API3CallParams& call)
{
    ChildState* s = call.m_instance ? StateOf(*call.m_instance) : nullptr;
    if (method == "Ping")
        return {{"pong", true}};
    if (method == "GetAllMorvaAPI3FunctionNames")
        return {{"func-names",
                 json::array({"Ping", "GetAllMorvaAPI3FunctionNames", "AddPluginSpecificAPI3Functions",
                              "GetPlugInCategories", "SetControllerValueBuf", "GetAutomationControlIndexByName"})}};
    if (method == "AddPluginSpecificAPI3Functions")
        return json::object();
    if (method == "GetPlugInCategories") {
        const int32_t categories[] = {14};  // "Effect"
        call.m_mem_obj.Assign(categories, sizeof categories);
        return json::object();
    }
    if (!s)
        throw MethodError{kNoInstance, "no instance"};
    if (method == "SetControllerValueBuf" || method == "SetControllerValue") {
        // The words go to the process side at once: no buffer is left to chain.
        if (SetControl(*s, params.at("control_index").get<uint32_t>(), params.at("new_value").get<double>()) != 0)
            throw MethodError{kBadArgument, "bad control"};
        if (call.m_data_ptr && call.m_data_size == sizeof(uint64_t))
            std::memset(call.m_data_ptr, 0, sizeof(uint64_t));
        return json::object();
    }
    if (method == "GetAutomationControlIndexByName") {
        const std::string name = params.at("control_name").get<std::string>();
        for (uint32_t i = 0; i < kNumControls; ++i)
            if (name == kControls[i].name)
                return {{"control_index", i}};
        throw MethodError{kBadArgument, "no such control"};
    }
    throw MethodError{kNotOffered, "Method not found"};
}

// --- the signal path (process thread) ---

float Word(const uint32_t* coefs, uint32_t i)
{
    int32_t v;
    std::memcpy(&v, coefs + i, 4);
    return static_cast<float>(v);
}

}  // namespace

#define UDSR_STATE(instance)           \
    ChildState* s = StateOf(instance); \
    if (!s)                            \
        return kNoInstance;

extern "C" int32_t MP_PluginAPI3(API3CallParams* call)
{
    if (!call)
        return kBadArgument;
    return child_base::ServeRequest(*call, "Invalid params",
                                    [call](const std::string& method, const json& params, const json&) {
                                        return std::optional<json>(RunMethod(method, params, *call));
                                    });
}

extern "C" int32_t MP_CreateInstance(PluginInstance& instance)
{
    try {
        child_base::IdentityFromOwnInfo(instance.m_component_info);
        if (StateOf(instance))
            return kBadArgument;
        instance.m_algorithm = reinterpret_cast<cALGORITHM*>(new ChildState);
        return 0;
    } catch (...) {
        return kBadArgument;
    }
}

// A control's state into state: kBadArgument for no such control.
int32_t ControlState(const ChildState& s, int index, double& state)
{
    if (index < 0 || static_cast<uint32_t>(index) >= kNumControls)
        return kBadArgument;
    state = s.states[index];
    return 0;
}

int32_t GetChunk(const ChildState& s, Utils::MCStMemObj& chunk)
{
    const std::string text = ChunkText(s);
    return chunk.Assign(text.data(), text.size()) ? 0 : kBadArgument;
}

// The exports whose work is one expression on the instance's state s (its
// value the result): name, parameters, the expression.
// clang-format off
#define UDSR_SHORT_EXPORTS(X)                                                                                        \
    X(MP_DeleteInstance, (PluginInstance& instance), (delete s, instance.m_algorithm = nullptr, 0))                   \
    X(MP_InitAlgToHardware, (PluginInstance& instance, ExecCallBackType callback, int64_t refcon, int rate),          \
      (s->callback = callback, s->refcon = refcon, s->sample_rate = rate, 0))                                         \
    X(MP_ChangeSampleRate, (PluginInstance& instance, int rate), (s->sample_rate = rate, 0))                          \
    X(MP_SetControllerValue, (PluginInstance& instance, unsigned index, double state), SetControl(*s, index, state))  \
    X(MP_GetControlState, (PluginInstance& instance, int index, double& state), ControlState(*s, index, state))       \
    X(MP_GetParamState, (PluginInstance& instance, int index, double* state),                                         \
      state ? ControlState(*s, index, *state) : kBadArgument)                                                         \
    X(MP_GetChunk, (PluginInstance& instance, unsigned, Utils::MCStMemObj& chunk, bool), GetChunk(*s, chunk))        \
    X(MP_SetChunk, (PluginInstance& instance, unsigned, const Utils::MCStConstMemObj& chunk),                         \
      SetChunkText(*s, chunk.Data(), chunk.Size()))                                                                   \
    X(MP_GetChunkSize, (PluginInstance& instance, size_t* size, bool, unsigned), Answer(size, ChunkText(*s).size()))  \
    X(MP_TranslateController, (PluginInstance& instance, unsigned index, double state, char* text, int length),      \
      child_base::TranslateState(index, kNumControls, state, text, length, StateText))                                \
    X(MP_GetNumChunks, (PluginInstance& instance, unsigned* count), Answer(count, 1))                                 \
    X(MP_SetBypass, (PluginInstance& instance, bool bypass), (s->bypass = bypass, WriteProcessCoefficients(*s), 0))   \
    X(MP_SetProcessActive, (PluginInstance& instance, bool), (WriteProcessCoefficients(*s), 0))                       \
    X(MP_GetActiveSetupType, (PluginInstance& instance, MCFourCC* setup), Answer(setup, MCFourCC(s->active_setup)))   \
    X(MP_SetActiveSetupType, (PluginInstance& instance, MCFourCC setup),                                              \
      (s->active_setup = static_cast<uint32_t>(setup), 0))                                                            \
    X(MP_GetPluginInfo_uint32_t, (PluginInstance& instance, unsigned key, unsigned& value, int64_t),                  \
      child_base::AnswerCount(key, kNumControls, 0, value))                                                           \
    X(MP_GetPluginInfo_int32_t, (PluginInstance& instance, unsigned key, int& value, int64_t extra),                  \
      key == MCFourCC("IfrN") ? child_base::ControlIndexOfName(extra, kControls, value) : kNotOffered)                \
    X(MP_GetPluginInfo_MCFixedString, (PluginInstance& instance, unsigned key, MCFixedStringBase& value, int64_t),    \
      child_base::AnswerProcessText(key, kProcessFunctionName, kAlgType, value))
// clang-format on
#define UDSR_SHORT_EXPORT(name, params, expression) \
    extern "C" int32_t name params                  \
    {                                               \
        UDSR_STATE(instance)                        \
        return expression;                          \
    }
UDSR_SHORT_EXPORTS(UDSR_SHORT_EXPORT)

extern "C" int32_t MP_GetControlNameOfLength(PluginInstance& instance, int index, int length, char** name)
{
    UDSR_STATE(instance)
    if (index < 0 || static_cast<uint32_t>(index) >= kNumControls || length <= 0 || !name || !*name)
        return kBadArgument;
    MCFixedString<63>(kControls[index].name).CopyToBuffer(static_cast<size_t>(length), *name);
    return 0;
}

extern "C" int32_t MP_GetParamValueString(PluginInstance& instance, int index, MCFixedStringBase& text)
{
    UDSR_STATE(instance)
    if (index < 0 || static_cast<uint32_t>(index) >= kNumControls)
        return kBadArgument;
    StateText(static_cast<uint32_t>(index), s->states[index], text);
    return 0;
}

// No meters.
extern "C" int32_t MP_MetersGetInfo(PluginInstance&, unsigned, MorvaMeterInfo&) { return kBadArgument; }
extern "C" int32_t MP_MetersGetValue(PluginInstance&, unsigned, double*, int*) { return kBadArgument; }
extern "C" int32_t MP_MetersResetClip(PluginInstance&, unsigned) { return kBadArgument; }

// The highest rate and the through-delay, as 32-bit integers.
extern "C" int32_t MP_GetPluginValueBinary(PluginInstance& instance, const char* key, void* data, size_t size)
{
    UDSR_STATE(instance)
    if (!key || !data || size != sizeof(int32_t))
        return kBadArgument;
    int32_t value;
    if (std::strcmp(key, "through_delay") == 0)
        value = s->Latency();
    else if (std::strcmp(key, "samplerate:max") == 0)
        value = static_cast<int32_t>(kMaxRate);
    else
        return kNotOffered;
    std::memcpy(data, &value, sizeof value);
    return 0;
}

extern "C" int32_t MP_GetPluginInfo_struct(PluginInstance& instance, unsigned key, void* value, int64_t)
{
    UDSR_STATE(instance)
    if (!value)
        return kBadArgument;
    if (key == MCFourCC("reqR")) {
        auto* request = static_cast<ProcessMemory::SDSPReqRes*>(value);
        child_base::FillResourceRequest(*request, kMaxRate, kChannels, kChannels);
        // The state and coefficient words of the process function, as 'PmRq'
        // asks: a wrapper places its own words after them.
        request->internalX = static_cast<int32_t>(kStateWords);
        request->internalY = static_cast<int32_t>(kCoefWords);
        return 0;
    }
    if (key == MCFourCC("PmRq")) {
        // Owner at byte 8, then the coefficient and state word counts.
        const uint64_t stateWords = kStateWords;
        child_base::WriteMemoryRequest(value, s->refcon, kCoefWords);
        std::memcpy(static_cast<uint8_t*>(value) + 24, &stateWords, 8);
        return 0;
    }
    if (key != MCFourCC("caui"))
        return kNotOffered;
    child_base::AnswerAutomationRecord(value, kNumControls, [s](uint32_t index) {
        return child_base::AutomationAnswer{kControls[index].name, kControls[index].states, s->states[index],
                                            s->states[index]};
    });
    return 0;
}

// Every other export of the list answers 0.
#define UDSR_GENERIC_BODY(ret, name, params) \
    extern "C" ret name params { return 0; }
#define UDSR_EXPORT_(ret, name, params, flags) CHILD_BASE_BODY(UDSR_CUSTOM_, name, UDSR_GENERIC_BODY)(ret, name, params)

#define UDSR_CUSTOM_MP_PluginAPI3 ~, CHILD_BASE_NO_BODY
#define UDSR_CUSTOM_MP_CreateInstance ~, CHILD_BASE_NO_BODY
#define UDSR_CUSTOM_MP_DeleteInstance ~, CHILD_BASE_NO_BODY
#define UDSR_CUSTOM_MP_InitAlgToHardware ~, CHILD_BASE_NO_BODY
#define UDSR_CUSTOM_MP_ChangeSampleRate ~, CHILD_BASE_NO_BODY
#define UDSR_CUSTOM_MP_SetControllerValue ~, CHILD_BASE_NO_BODY
#define UDSR_CUSTOM_MP_GetControlState ~, CHILD_BASE_NO_BODY
#define UDSR_CUSTOM_MP_GetParamState ~, CHILD_BASE_NO_BODY
#define UDSR_CUSTOM_MP_GetControlNameOfLength ~, CHILD_BASE_NO_BODY
#define UDSR_CUSTOM_MP_GetParamValueString ~, CHILD_BASE_NO_BODY
#define UDSR_CUSTOM_MP_TranslateController ~, CHILD_BASE_NO_BODY
#define UDSR_CUSTOM_MP_GetChunk ~, CHILD_BASE_NO_BODY
#define UDSR_CUSTOM_MP_SetChunk ~, CHILD_BASE_NO_BODY
#define UDSR_CUSTOM_MP_GetChunkSize ~, CHILD_BASE_NO_BODY
#define UDSR_CUSTOM_MP_GetNumChunks ~, CHILD_BASE_NO_BODY
#define UDSR_CUSTOM_MP_SetBypass ~, CHILD_BASE_NO_BODY
#define UDSR_CUSTOM_MP_SetProcessActive ~, CHILD_BASE_NO_BODY
#define UDSR_CUSTOM_MP_GetActiveSetupType ~, CHILD_BASE_NO_BODY
#define UDSR_CUSTOM_MP_SetActiveSetupType ~, CHILD_BASE_NO_BODY
#define UDSR_CUSTOM_MP_CreateGUI ~, CHILD_BASE_NO_BODY
#define UDSR_CUSTOM_MP_GetEqCurveData ~, CHILD_BASE_NO_BODY
#define UDSR_CUSTOM_MP_MetersGetInfo ~, CHILD_BASE_NO_BODY
#define UDSR_CUSTOM_MP_MetersGetValue ~, CHILD_BASE_NO_BODY
#define UDSR_CUSTOM_MP_MetersResetClip ~, CHILD_BASE_NO_BODY
#define UDSR_CUSTOM_MP_GetPluginValueBinary ~, CHILD_BASE_NO_BODY
#define UDSR_CUSTOM_MP_GetPluginInfo_uint32_t ~, CHILD_BASE_NO_BODY
#define UDSR_CUSTOM_MP_GetPluginInfo_int32_t ~, CHILD_BASE_NO_BODY
#define UDSR_CUSTOM_MP_GetPluginInfo_struct ~, CHILD_BASE_NO_BODY
#define UDSR_CUSTOM_MP_GetPluginInfo_MCFixedString ~, CHILD_BASE_NO_BODY

MP_EXPORT_LIST(UDSR_EXPORT_)

// The signal path. Channels come from the record and were checked by the
// chain against its space. Process thread: no allocation, no call out.
extern "C" __attribute__((visibility("default"))) void ChildProcess_UpDownResample(
    const ProcessCode::MSProcessCall* call)
{
    if (!call || !call->channels || !call->states || call->numStates < kStateWords)
        return;
    int32_t active = 0, factor = 2, latency = 32, bypass = 0;
    if (call->coefs && call->numCoefs >= kCoefWords) {
        active = static_cast<int32_t>(Word(call->coefs, 0));
        factor = std::clamp(static_cast<int32_t>(Word(call->coefs, 1)), 2, 8);
        latency = std::clamp(static_cast<int32_t>(Word(call->coefs, 2)), 0, kMaxHalfLength);
        bypass = static_cast<int32_t>(Word(call->coefs, 3));
    }
    const bool resample = active != 0 && bypass == 0;
    // The low-pass: cut-off at half the lower rate, Hann-windowed, unit gain
    // at 0 Hz; half-length h so that filter plus interpolation delay latency.
    const int32_t h = std::max(latency - factor, 0);
    float taps[2 * kMaxHalfLength + 1];
    if (resample) {
        const double cutoff = 0.5 / factor;
        double sum = 0.0;
        for (int32_t j = -h; j <= h; ++j) {
            const double x = 2.0 * cutoff * j;
            const double sinc = j == 0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
            const double window = h == 0 ? 1.0 : 0.5 + 0.5 * std::cos(M_PI * j / (h + 1.0));
            taps[j + h] = static_cast<float>(sinc * window);
            sum += taps[j + h];
        }
        for (int32_t j = 0; j <= 2 * h; ++j)
            taps[j] = static_cast<float>(taps[j] / sum);
    }
    uint32_t counter = call->states[0];
    const uint32_t channels = std::min({call->numInputs, call->numOutputs, kChannels});
    const uint32_t start = counter;
    for (uint32_t c = 0; c < channels; ++c) {
        const uint64_t inChannel = uint64_t{call->firstInput} + c, outChannel = uint64_t{call->firstOutput} + c;
        if (inChannel >= call->numChannels || outChannel >= call->numChannels)
            break;
        const float* in = call->channels[inChannel];
        float* out = call->channels[outChannel];
        auto* history = reinterpret_cast<float*>(call->states + 1 + c * kHistory);
        auto at = [history](uint32_t n) -> float& { return history[n & (kHistory - 1)]; };
        // The low-passed input at time m - h.
        auto lowPassed = [&](uint32_t m) {
            float v = 0.0f;
            for (int32_t j = -h; j <= h; ++j)
                v += taps[j + h] * at(m - static_cast<uint32_t>(h + j));
            return v;
        };
        uint32_t n = start;
        for (uint32_t i = 0; i < call->frames; ++i, ++n) {
            at(n) = in[i];
            if (!resample) {
                out[i] = at(n - static_cast<uint32_t>(latency));
                continue;
            }
            // Kept samples lie on multiples of the factor; between two of
            // them the line runs straight, one factor behind.
            const uint32_t t = n - static_cast<uint32_t>(factor);
            const uint32_t m0 = t - t % static_cast<uint32_t>(factor);
            const float frac = static_cast<float>(t - m0) / static_cast<float>(factor);
            out[i] = (1.0f - frac) * lowPassed(m0) + frac * lowPassed(m0 + static_cast<uint32_t>(factor));
        }
        counter = n;
    }
    call->states[0] = counter;
}

// --- the rate changers by 2 ---

namespace {

// Blackman-windowed sinc at a quarter of the higher rate, unit gain at 0 Hz.
void RateFilterTaps(float (&taps)[2 * kRateFilterHalf + 1])
{
    constexpr int32_t n = 2 * kRateFilterHalf;
    double sum = 0.0;
    double h[n + 1];
    for (int32_t k = 0; k <= n; ++k) {
        const double x = k - kRateFilterHalf;
        const double sinc = x == 0.0 ? 1.0 : std::sin(M_PI * 0.5 * x) / (M_PI * 0.5 * x);
        const double window = 0.42 - 0.5 * std::cos(2.0 * M_PI * k / n) + 0.08 * std::cos(4.0 * M_PI * k / n);
        h[k] = sinc * window;
        sum += h[k];
    }
    for (int32_t k = 0; k <= n; ++k)
        taps[k] = static_cast<float>(h[k] / sum);
}

float& At(float* history, uint32_t n) { return history[n & (kHistory - 1)]; }

// One call of a rate changer: its channels, its switch, the filter, and the
// block's frames.
struct RateChangerCall {
    bool active = false;
    uint32_t channels = 0;
    const float* in[kChannels] = {};
    float* out[kChannels] = {};
    float* history[kChannels] = {};
    float taps[2 * kRateFilterHalf + 1] = {};
    uint32_t frames = 0;  // output frames, at most half the history
    uint32_t taken = 0;   // input frames (at the lower rate when up-sampling)
    uint32_t start = 0;   // the sample counter: where the input lands in the history
};

// Reads one call and puts every input frame of every channel into the
// history before the first output is written over one (input and output may
// be the same channel). Not active, it hands the block on through the
// filter's delay. True when the filter is to run.
bool BeginRateChange(const ProcessCode::MSProcessCall* call, bool up, RateChangerCall& r)
{
    if (!call || !call->channels || !call->states || call->numStates < kStateWords)
        return false;
    int32_t active = 0, bypass = 0;
    if (call->coefs && call->numCoefs >= kCoefWords) {
        active = static_cast<int32_t>(Word(call->coefs, 0));
        bypass = static_cast<int32_t>(Word(call->coefs, 3));
    }
    r.active = active != 0 && bypass == 0;
    r.channels = std::min({call->numInputs, call->numOutputs, kChannels});
    for (uint32_t c = 0; c < r.channels; ++c) {
        const uint64_t inChannel = uint64_t{call->firstInput} + c, outChannel = uint64_t{call->firstOutput} + c;
        if (inChannel >= call->numChannels || outChannel >= call->numChannels)
            return false;
        r.in[c] = call->channels[inChannel];
        r.out[c] = call->channels[outChannel];
        r.history[c] = reinterpret_cast<float*>(call->states + 1 + c * kHistory);
    }
    RateFilterTaps(r.taps);
    r.frames = std::min<uint32_t>(call->frames, kHistory / 2);
    r.taken = up && r.active ? (r.frames + 1) / 2 : r.frames;
    r.start = call->states[0];
    for (uint32_t c = 0; c < r.channels; ++c)
        for (uint32_t j = 0; j < r.taken; ++j)
            At(r.history[c], r.start + j) = r.in[c][j];
    call->states[0] = r.start + r.taken;
    if (r.active)
        return true;
    for (uint32_t c = 0; c < r.channels; ++c)
        for (uint32_t i = 0; i < r.frames; ++i)
            r.out[c][i] = At(r.history[c], r.start + i - kRateFilterHalf);
    return false;
}

// Channel c low-passed at sample n of its history.
float LowPassed(const RateChangerCall& r, uint32_t c, uint32_t n)
{
    float v = 0.0f;
    for (int32_t k = 0; k <= 2 * kRateFilterHalf; ++k)
        v += r.taps[k] * At(r.history[c], n - static_cast<uint32_t>(k));
    return v;
}

// Channel c zero-stuffed to twice its rate and low-passed, at sample t of
// the higher rate: only the taps that land on a kept sample count, twice.
float ZeroStuffed(const RateChangerCall& r, uint32_t c, uint64_t t)
{
    float v = 0.0f;
    for (int32_t k = (t & 1u) == 0 ? 0 : 1; k <= 2 * kRateFilterHalf; k += 2)
        v += r.taps[k] * At(r.history[c], static_cast<uint32_t>((t - static_cast<uint64_t>(k)) / 2));
    return 2.0f * v;
}

}  // namespace

// Process thread: no allocation, no call out. Channels come from the record
// and were checked by the chain against its space; input and output may be
// the same channel.
extern "C" __attribute__((visibility("default"))) void ChildProcess_DownSampleBy2(
    const ProcessCode::MSProcessCall* call)
{
    RateChangerCall r;
    if (!BeginRateChange(call, false, r))
        return;
    // Every second frame of the block, from its first.
    for (uint32_t c = 0; c < r.channels; ++c)
        for (uint32_t i = 0; i < r.frames; i += 2)
            r.out[c][i / 2] = LowPassed(r, c, r.start + i);
}

extern "C" __attribute__((visibility("default"))) void ChildProcess_UpSampleBy2(const ProcessCode::MSProcessCall* call)
{
    // The block's input is at the lower rate when active; output i is at
    // 2 x start + i of the higher rate.
    RateChangerCall r;
    if (!BeginRateChange(call, true, r))
        return;
    for (uint32_t c = 0; c < r.channels; ++c)
        for (uint32_t i = 0; i < r.frames; ++i)
            r.out[c][i] = ZeroStuffed(r, c, 2ull * r.start + i);
}
