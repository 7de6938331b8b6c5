// A child plug-in of the family, built into several variants (compile
// definitions choose the exports):
//   CHILD_NO_API3        no MP_PluginAPI3
//   CHILD_API3_ROUTED    lists every method that a host may route by JSON-RPC
//   CHILD_MINIMAL        no MP_GetEqCurveData, no MP_CreateGUI
//   CHILD_NS             NS process code: its process function "NSGainMix"
//                        and its memory functions are the host's NS programs,
//                        named in the code image the child hands over
//
// Three controls ("Gain", "Mix", "Mode"), two meters, a chunk of the control
// states, named plug-in values, and a JSON-RPC entry. Every call is written to
// a journal of the module that tests read through the ChildTest_* functions;
// tests can also make the child answer badly and call its host back.
//
// The instance's state object lives in the algorithm field of its
// PluginInstance; nobody else looks inside it. Calls on one instance come from
// one thread at a time (the host's rule); the journal and the behaviour
// settings are shared by all instances and locked.

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "children/FamilyChildState.h"
#include "framework/MCFixedString.h"
#include "framework/MCFourCC.h"
#include "framework/MCResultCodes.h"
#include "platform/morvalib/CMorvaInfo.h"
#include "platform/morvalib/CStandardGUI_X.h"
#include "platform/morvalib/ControllerAutomationInfo.h"
#include "platform/morvalib/MCMorvaAPI3_PluginSide_RequestAndResponse.h"
#include "platform/morvalib/MPExports.h"
#include "platform/morvalib/MeterManager.h"
#include "platform/morvalib/ProcessCode.h"
#include "platform/morvalib/ProcessMemory.h"
#include "platform/morvalib/PugiXML.h"
#include "platform/morvalib/RM.h"

// Implements a plug-in's C entry points over a small per-instance state, with a few shared bodies
// that the exports and the JSON-RPC methods both use. An export typically passes through
// child_base::Enter, which may throw or force a result, then finds the instance's state and does
// its work; MP_PluginAPI3 parses a request and dispatches on the method name instead.
// MP_CreateInstance has to come first because it attaches the state, and MP_InitAlgToHardware
// supplies the callback that carries coefficient words to the process code. Meter levels and
// settings are module-wide and read under Module().lock, while control states and stored values
// belong to the instance. The export list is expanded twice, here for the declarations and at the
// end for the default bodies.
MP_EXPORT_LIST(MP_DECLARE_EXPORT)

namespace family_child {
// --- shared bodies of the exports and the JSON-RPC methods ---

#ifdef CHILD_NS
constexpr const char* kProcessFunctionName = "NSGainMix";
// The NS code image: the tag, then the names of the programs it holds.
constexpr char kNSCodeImage[] = "MVNSCODENSGainMix\0NSGainMix_Alloc\0NSGainMix_Dealloc";
#else
// Reported under 'sPFN', next to the module path under 'sPTP'. The host gets the function by path
// and name, so renaming the process function means changing this string too.
constexpr const char* kProcessFunctionName = "ChildProcess_GainMix";
#endif

// Hands the words to the host's process code through the host callback; the
// owner of the memory is the reference the host gave. Nothing happens until
// the host has reserved the memory.
void WriteProcessCoefficients(const ChildState& s)
{
    // The words are in the order the process code reads them. Gain goes from decibels to a factor
    // (0 dB gives 1.0, -20 dB gives 0.1), and "Mix" from a percentage to a fraction (50 gives
    // 0.5). Bypass takes a whole 32-bit word, so the record has no padding.
    struct {
        float gain, wet;
        int32_t bypass;
    } words{static_cast<float>(std::pow(10.0, LevelDb(s.states) / 20.0)),
            static_cast<float>(StateToReal(kControls[1], s.states[1]) / 100.0), s.bypass ? 1 : 0};
    // Two floats and an int32_t are 12 bytes, which ties kProcessCoefWords to 3. The same constant
    // is announced under 'reqR' and 'PmRq', so a new word has to raise it or the host would
    // reserve too little.
    static_assert(sizeof words == 4 * kProcessCoefWords);
    child_base::WriteCoefficients(s.callback, s.refcon, kProcessCoefWords, &words);
}

// Shared by MP_SetControllerValue and the JSON-RPC method of that name. The index is checked
// before either array is touched; the state goes through ClampState rather than being refused. The
// full set of coefficients is sent again even when the state did not change.
int32_t DoSetControllerValue(ChildState& s, uint32_t index, double state)
{
    if (index >= kNumControls)
        return kBadArgument;
    s.states[index] = ClampState(kControls[index], state);
    WriteProcessCoefficients(s);
    return 0;
}

// On a bad index state keeps what the caller had in it; the JSON-RPC branch relies on the return
// code, not on the value.
int32_t DoGetControlState(ChildState& s, int32_t index, double& state)
{
    if (index < 0 || static_cast<uint32_t>(index) >= kNumControls)
        return kBadArgument;
    state = s.states[index];
    return 0;
}

// Lines follow the order of kControls. The precision of a saved chunk is that of Num's text, and
// the chunk-size calls measure this same text, so a size they gave can be outdated once a state
// changes.
std::string ChunkText(const ChildState& s) { return child_base::ChunkText(kControls, s.states, Num); }

int32_t DoGetChunk(ChildState& s, Utils::MCStMemObj& chunk)
{
    std::string text = ChunkText(s);
    // The length excludes a terminator, so a reader has to go by the object's size. A failed
    // Assign is reported as kBadArgument.
    return chunk.Assign(text.data(), text.size()) ? 0 : kBadArgument;
}

// A chunk that does not parse leaves every state as it was.
int32_t DoSetChunk(ChildState& s, const uint8_t* data, uint64_t size)
{
    // An out-of-range number is clamped, whereas an unknown name or a malformed number fails the
    // whole chunk. Controls the chunk does not mention keep their states, and when a name occurs
    // twice the later line wins.
    auto clamp = [](uint32_t i, double value) { return ClampState(kControls[i], value); };
    if (int32_t rc = child_base::ReadChunk(data, size, kControls, clamp, s.states))
        return rc;
    // Reached after the new states have been committed; one send covers the whole chunk, so the
    // process code sees no half-loaded set of controls.
    WriteProcessCoefficients(s);
    return 0;
}

// Named values the host asks for: the highest rate and the latency are the
// module's settings, everything else what was stored.
int32_t DoGetPluginValueBinary(ChildState& s, const std::string& key, void* data, size_t size)
{
    if (!data)
        return kBadArgument;
    // These two names are answered before the stored values are searched, so a value stored under
    // either of them cannot be read back here.
    if (key == "samplerate:max" || key == "through_delay") {
        ReadOwnSettings();
        int32_t value;
        {
            // The value is copied out under the lock and handed over after it is released.
            // ReadOwnSettings runs before the lock is taken.
            std::lock_guard<std::mutex> guard(Module().lock);
            value = key == "through_delay" ? Module().latency : Module().max_rate;
        }
        // The size has to be exactly 4 bytes; asking for "samplerate:max" with an 8-byte slot
        // gives kBadArgument and leaves the slot alone.
        if (size != sizeof value)
            return kBadArgument;
        std::memcpy(data, &value, sizeof value);
        return 0;
    }
    auto found = s.values.find(key);
    if (found == s.values.end())
        return kNotOffered;
    // Stored bytes carry no type, so the size is the one check on them: a value stored as an
    // 8-byte double and asked for as a 4-byte float is refused, not cut.
    if (found->second.size() != size)
        return kBadArgument;
    std::memcpy(data, found->second.data(), size);
    return 0;
}

int32_t DoSetPluginValueBinary(ChildState& s, const std::string& key, const void* data, size_t size)
{
    // Null data is accepted with size 0. The vector is then built from an empty range, so the key
    // exists with an empty value and later reads succeed with size 0.
    if (!data && size)
        return kBadArgument;
    const auto* bytes = static_cast<const uint8_t*>(data);
    s.values[key] = std::vector<uint8_t>(bytes, bytes + size);
    return 0;
}

// --- JSON-RPC ---

// Methods that a host may send either way; only the routed variant lists them.
constexpr const char* kRoutedMethods[] = {
    "CallProcessSideAlloc",
    "CopySetup",
    "CreateAdditionalGUIs",
    "CreateGUI",
    "DisposeAdditionalGUIs",
    "DisposeGUI",
    "DoIdleAlg",
    "GetActiveSetupType",
    "GetChunk",
    "GetChunkSize",
    "GetControlNameOfLength",
    "GetControlState",
    "GetDrawInstructions",
    "GetDrawInstructionsForControl",
    "GetGraphDataAsGraphicStream",
    "GetGraphDataAsGraphicStreamForControl",
    "GetNumChunks",
    "GetParamState",
    "GetParamValueString",
    "GetPluginValue_float",
    "GetPluginValue_double",
    "ChangeSampleRate",
    "InitAlg",
    "InitGUI",
    "InitInstanceData",
    "MetersReadFromDSP",
    "MetersResetClip",
    "ProcessFunctionLock",
    "ProcessMidi",
    "ReadMetersReceive",
    "SetActiveSetupType",
    "SetAutomationRefCons",
    "SetBypass",
    "SetChunk",
    "SetMute",
    "SetControlHighlightInfo",
    "SetControllerValue",
    "SetPluginValue_bool",
    "SetPluginValue_double",
    "SetProcessActive",
    "TranslateController",
    "TransportChange",
    "UpdateAlg",
};

// Listed in each variant. RunMethod handles these names ahead of its IsRoutedMethod test, so a
// name added here needs its own branch there, or it would be reported as "Method not found".
constexpr const char* kOwnMethods[] = {
    "AddPluginSpecificAPI3Functions",
    "GetAllMorvaAPI3FunctionNames",
    "GetAlgXML",
    "GetPlugInCategories",
    "GetPluginValue_c_str",
    "Ping",
    "SetPluginValue_c_str",
};

using child_base::MethodError;
using child_base::WriteReply;

// CHILD_API3_ROUTED changes the listing, not the behaviour: RunMethod serves a routed method in
// the other variants too when a request names it.
json FunctionNames()
{
    json names = json::array();
    for (const char* name : kOwnMethods)
        names.push_back(name);
#ifdef CHILD_API3_ROUTED
    for (const char* name : kRoutedMethods)
        names.push_back(name);
#endif
    return names;
}

// Separates names RunMethod may accept without doing work from names it has to refuse.
bool IsRoutedMethod(const std::string& method)
{
    for (const char* name : kRoutedMethods)
        if (method == name)
            return true;
    return false;
}

// Turns a missing instance into a MethodError, which ServeRequest writes as an "error" reply with
// kNoInstance. Branches that don't call it, such as "Ping", also work without an instance.
ChildState& Need(ChildState* s)
{
    if (!s)
        throw MethodError{kNoInstance, "no instance"};
    return *s;
}

// One method; throws MethodError for a failure the caller reports as "error".
json RunMethod(const std::string& method, const json& params, API3CallParams& call)
{
    // A null s is no failure yet, because some methods below need no instance.
    ChildState* s = call.m_instance ? StateOf(*call.m_instance) : nullptr;
    if (method == "Ping")
        return {{"pong", true}};
    if (method == "GetViewRect") {
        // The buffer is checked before the instance, so a call that lacks both gets kBadArgument.
        // A larger buffer is accepted, and just the rectangle's bytes are written.
        if (!call.m_data_ptr || call.m_data_size < sizeof(MURect<short>))
            throw MethodError{kBadArgument, "no rectangle buffer"};
        const MURect<short> view = ViewRect(Need(s));
        std::memcpy(call.m_data_ptr, &view, sizeof view);
        return json::object();
    }
    if (method == "GetAllMorvaAPI3FunctionNames")
        return {{"func-names", FunctionNames()}};
    if (method == "AddPluginSpecificAPI3Functions")
        return json::object();
    if (method == "SetPluginValue_c_str") {
        // A missing or wrongly typed parameter throws a json exception, which ServeRequest answers
        // as invalid params. The right side of the assignment is evaluated first, so a request
        // without "value" does not leave an empty entry under the key.
        Need(s).text_values[params.at("key").get<std::string>()] = params.at("value").get<std::string>();
        return json::object();
    }
    if (method == "GetPluginValue_c_str") {
        auto& values = Need(s).text_values;
        auto found = values.find(params.at("key").get<std::string>());
        // These texts share the map of MP_SetPluginValueStr, so a value set through the export can
        // be read here and the other way round. Binary values are kept apart in s.values.
        if (found == values.end())
            throw MethodError{kNotOffered, "no such value"};
        return {{"value", found->second}};
    }
    if (method == "GetPlugInCategories") {
        const int32_t categories[] = {14};  // the framework's code of "Effect"
        // The codes travel as raw int32_t values in the side object, not in the JSON reply; the
        // reader gets their number from the size, here 4 bytes for one code.
        call.m_mem_obj.Assign(categories, sizeof categories);
        return json::object();
    }
    if (method == "GetAlgXML") {
        // Emptied so that bytes left from an earlier use are not taken for XML; the call succeeds
        // with nothing to read.
        call.m_mem_obj.Clear();
        return json::object();
    }
    // From here on the method is one of kRoutedMethods. Those without a branch below, such as
    // "InitGUI", succeed with an empty result. Because this test precedes Need, an unknown name
    // gets kNotOffered even when there is no instance.
    if (!IsRoutedMethod(method))
        throw MethodError{kNotOffered, "Method not found"};

    ChildState& st = Need(s);
    if (method == "SetControllerValue") {
        // A negative JSON index becomes a large unsigned number (-1 turns into 4294967295) and is
        // then refused by the range check.
        int32_t rc =
            DoSetControllerValue(st, params.at("control_index").get<uint32_t>(), params.at("new_value").get<double>());
        if (rc)
            throw MethodError{rc, "bad control"};
    } else if (method == "GetControlState" || method == "GetParamState") {
        double state = 0.0;
        int32_t index = params.at(method == "GetControlState" ? "control_index" : "param_index").get<int32_t>();
        // The index is judged before the buffer. The state itself goes back as 8 raw bytes through
        // m_data_ptr, which keeps its full precision, and the JSON result stays empty.
        if (DoGetControlState(st, index, state) != 0)
            throw MethodError{kBadArgument, "bad control"};
        if (!call.m_data_ptr || call.m_data_size != sizeof state)
            throw MethodError{kBadArgument, "no state buffer"};
        std::memcpy(call.m_data_ptr, &state, sizeof state);
    } else if (method == "TranslateController" || method == "GetParamValueString") {
        // Both methods format through StateText. "TranslateController" formats the state in the
        // request and changes nothing; "GetParamValueString" formats the state the control has
        // now. They also differ in the names of the index parameter and of the result.
        bool translate = method == "TranslateController";
        int32_t index = params.at(translate ? "control_index" : "param_index").get<int32_t>();
        if (index < 0 || static_cast<uint32_t>(index) >= kNumControls)
            throw MethodError{kBadArgument, "bad control"};
        MCFixedString<255> text;
        StateText(index, translate ? params.at("state").get<double>() : st.states[index], text);
        return {{translate ? "translated" : "param_text", text.c_str()}};
    } else if (method == "GetChunk") {
        if (DoGetChunk(st, call.m_mem_obj) != 0)
            throw MethodError{kBadArgument, "no memory"};
    } else if (method == "SetChunk") {
        // The side object is the input here, whereas "GetChunk" uses it for output. A chunk that
        // is refused leaves the control states unchanged.
        if (DoSetChunk(st, call.m_mem_obj.Data(), call.m_mem_obj.Size()) != 0)
            throw MethodError{kBadArgument, "bad chunk"};
    } else if (method == "GetChunkSize") {
        return {{"chunk_size", ChunkText(st).size()}};
    } else if (method == "GetNumChunks") {
        uint32_t count = 1;
        if (call.m_data_ptr && call.m_data_size == sizeof count)
            std::memcpy(call.m_data_ptr, &count, sizeof count);
    } else if (method == "GetActiveSetupType") {
        return {{"active_setup", FourCCToText(st.active_setup)}};
    } else if (method == "SetActiveSetupType") {
        // The setup code travels as its text in JSON and is kept as a number, as in
        // MP_SetActiveSetupType; "GetActiveSetupType" turns it back with FourCCToText.
        st.active_setup = MCFourCC(params.at("active_setup").get<std::string>().c_str());
    } else if (method == "SetBypass") {
        st.bypass = params.at("bypass").get<bool>();
    } else if (method == "SetMute") {
        st.mute = params.at("mute").get<bool>();
    } else if (method == "SetProcessActive") {
        st.process_active = params.at("active").get<bool>();
    } else if (method == "ChangeSampleRate") {
        st.sample_rate = params.at("sample_rate").get<uint32_t>();
    } else if (method == "CreateGUI") {
        // The flag is what MP_GetDrawInstructionsForGui looks at before it draws. This branch is
        // also there in the CHILD_MINIMAL variant, which has no MP_CreateGUI export.
        st.gui_created = true;
    } else if (method == "DisposeGUI") {
        st.gui_created = false;
    } else if (method == "GetPluginValue_double" || method == "GetPluginValue_float") {
        // The value slot keeps the caller's default when the key is unknown.
        size_t size = method == "GetPluginValue_double" ? sizeof(double) : sizeof(float);
        // The slot has to be exactly 8 bytes for the double and 4 for the float, since the bytes
        // are copied without conversion.
        if (!call.m_data_ptr || call.m_data_size != size)
            throw MethodError{kBadArgument, "no value buffer"};
        int32_t rc = DoGetPluginValueBinary(st, params.at("key").get<std::string>(), call.m_data_ptr, size);
        if (rc)
            throw MethodError{rc, "no such value"};
    } else if (method == "SetPluginValue_bool") {
        bool value = params.at("value").get<bool>();
        // Stored with the size of a bool, so "GetPluginValue_double" on the same key finds a size
        // mismatch and fails.
        DoSetPluginValueBinary(st, params.at("key").get<std::string>(), &value, sizeof value);
    } else if (method == "SetPluginValue_double") {
        double value = params.at("value").get<double>();
        // Stored as 8 bytes: "GetPluginValue_double" reads it back, while "GetPluginValue_float"
        // on the same key fails on the size.
        DoSetPluginValueBinary(st, params.at("key").get<std::string>(), &value, sizeof value);
    }
    // Reached by the routed methods that have nothing to say in JSON, including those whose data
    // went out through m_data_ptr or the side object.
    return json::object();
}

// A reply as the test asked for it; false when no bad reply is wanted for this method.
bool WriteBadReply(API3CallParams& call, const std::string& method, const json& id)
{
    // "api3_reply" picks the kind of bad reply and "api3_reply_method" limits it to one method;
    // without the second, the first applies to each request. An unknown kind, or a call without a
    // reply buffer, falls back to the normal reply.
    std::string mode = Behaviour("api3_reply");
    std::string only = Behaviour("api3_reply_method");
    if (mode.empty() || mode == "ok" || (!only.empty() && only != method) || !call.m_reply_c_str)
        return false;
    if (mode == "error") {
        // The one kind that also sets the call's result; the others here leave m_result as the
        // caller passed it in.
        child_base::WriteError(call, id, kJsonRpcInternalError, "Internal error");
    } else if (mode == "invalid_json") {
        WriteReply(call, "{\"result\": {");
    } else if (mode == "exact_capacity") {
        // A valid reply of exactly the capacity: its NUL lies past the capacity.
        json reply{{"jsonrpc", "2.0"}, {"id", id}, {"result", {{"pad", ""}}}};
        // Measured with an empty pad, after which each 'x' adds one byte. With id 1 the bare reply
        // is 44 bytes, so a capacity of 100 takes 56 of them.
        size_t length = reply.dump().size();
        if (length < call.m_reply_capacity)
            reply["result"]["pad"] = std::string(call.m_reply_capacity - length, 'x');
        std::string text = reply.dump();
        // The bare reply alone can be longer than a very small buffer; the method then runs and
        // answers normally.
        if (text.size() > call.m_reply_capacity)
            return false;
        std::memcpy(call.m_reply_c_str, text.data(), text.size());
        call.m_reply_c_str[text.size()] = '\0';
    } else if (mode == "text") {
        WriteReply(call, Behaviour("api3_reply_text"));
    } else if (mode == "overlong") {
        // The pad alone is 64 bytes over the capacity, so WriteReply has to use the side object
        // and leave the buffer empty.
        json reply{{"jsonrpc", "2.0"}, {"id", id}, {"result", {{"pad", std::string(call.m_reply_capacity + 64, 'y')}}}};
        WriteReply(call, reply.dump());
    } else {
        return false;
    }
    return true;
}

// The CHILD_NO_API3 variant has no MP_PluginAPI3 to call this, and the attribute keeps that build
// free of an unused-function warning.
[[maybe_unused]] int32_t RunPluginAPI3(API3CallParams* call)
{
    if (!call)
        return kBadArgument;
    // Journalled before parsing, so a malformed request shows up in the journal as well.
    Journal(std::string("MP_PluginAPI3 ") + (call->m_request_c_str ? call->m_request_c_str : ""));
    // The null second argument makes ServeRequest put the exception's own text into an
    // invalid-params reply.
    return child_base::ServeRequest(*call, nullptr,
                                    [call](const std::string& method, const json& params, const json& id) {
                                        // Asked before the method runs, so a request that gets a
                                        // bad reply has no effect on the instance. The empty
                                        // optional tells ServeRequest that the reply is already
                                        // written.
                                        if (WriteBadReply(*call, method, id))
                                            return std::optional<json>();
                                        return std::optional<json>(RunMethod(method, params, *call));
                                    });
}

}  // namespace family_child

using namespace family_child;

// --- exports written out; every other name of the list gets a body that only
// journals and returns 0 (or what a test forced) ---

#define CHILD_ENTER(name, args)                          \
    if (int32_t forced = child_base::Enter(#name, args)) \
        return forced;

// Declares s in the calling function, so it is used once per body and not inside a nested block.
// It follows CHILD_ENTER, which means a call without an instance is still journalled and a forced
// result wins over kNoInstance.
#define CHILD_STATE(instance)          \
    ChildState* s = StateOf(instance); \
    if (!s)                            \
        return kNoInstance;

using child_base::Answer;

// The exports whose work is one expression on the instance's state s (its
// value the result): name, parameters, the journal's text of the arguments,
// the expression.
// clang-format off
#define CHILD_SHORT_EXPORTS(X)                                                                                       \
    X(MP_ChangeSampleRate, (PluginInstance& instance, int rate), " " + std::to_string(rate),                          \
      (s->sample_rate = rate, 0))                                                                                     \
    X(MP_SetControllerValue, (PluginInstance& instance, unsigned index, double state),                                \
      " " + std::to_string(index) + " " + Num(state), DoSetControllerValue(*s, index, state))                         \
    X(MP_GetControlState, (PluginInstance& instance, int index, double& state), " " + std::to_string(index),          \
      DoGetControlState(*s, index, state))                                                                            \
    X(MP_GetParamState, (PluginInstance& instance, int index, double* state), " " + std::to_string(index),            \
      state ? DoGetControlState(*s, index, *state) : kBadArgument)                                                    \
    X(MP_GetChunk, (PluginInstance& instance, unsigned type, Utils::MCStMemObj& chunk, bool specific),                \
      " " + FourCCToText(type) + " " + std::to_string(specific), DoGetChunk(*s, chunk))                               \
    X(MP_SetChunk, (PluginInstance& instance, unsigned type, const Utils::MCStConstMemObj& chunk),                    \
      " " + FourCCToText(type) + " " + std::to_string(chunk.Size()), DoSetChunk(*s, chunk.Data(), chunk.Size()))      \
    X(MP_GetChunkSize, (PluginInstance& instance, size_t* size, bool specific, unsigned type),                        \
      " " + std::to_string(specific) + " " + FourCCToText(type), Answer(size, ChunkText(*s).size()))                  \
    X(MP_GetNumChunks, (PluginInstance& instance, unsigned* count), "", Answer(count, 1))                             \
    X(MP_SetBypass, (PluginInstance& instance, bool bypass), " " + std::to_string(bypass),                            \
      (s->bypass = bypass, WriteProcessCoefficients(*s), 0))                                                          \
    X(MP_SetMute, (PluginInstance& instance, bool mute), " " + std::to_string(mute), (s->mute = mute, 0))             \
    X(MP_SetProcessActive, (PluginInstance& instance, bool active), " " + std::to_string(active),                     \
      (s->process_active = active, WriteProcessCoefficients(*s), 0))                                                  \
    X(MP_GetActiveSetupType, (PluginInstance& instance, MCFourCC* setup), "", Answer(setup, MCFourCC(s->active_setup))) \
    X(MP_SetActiveSetupType, (PluginInstance& instance, MCFourCC setup), " " + FourCCToText(static_cast<uint32_t>(setup)), \
      (s->active_setup = static_cast<uint32_t>(setup), 0))                                                            \
    X(MP_TranslateController, (PluginInstance& instance, unsigned index, double state, char* text, int length),      \
      " " + std::to_string(index) + " " + Num(state) + " " + std::to_string(length),                                  \
      child_base::TranslateState(index, kNumControls, state, text, length, StateText))                                \
    X(MP_DisposeGUI, (PluginInstance& instance), "", (s->gui_created = false, 0))                                     \
    X(MP_GetPluginValueBinary, (PluginInstance& instance, const char* key, void* data, size_t size),                  \
      std::string(" ") + (key ? key : "(null)") + " " + std::to_string(size),                                         \
      key ? DoGetPluginValueBinary(*s, key, data, size) : kBadArgument)                                               \
    X(MP_SetPluginValueBinary, (PluginInstance& instance, const char* key, const void* data, size_t size),            \
      std::string(" ") + (key ? key : "(null)") + " " + std::to_string(size),                                         \
      key ? DoSetPluginValueBinary(*s, key, data, size) : kBadArgument)
// clang-format on
#define CHILD_SHORT_EXPORT(name, params, args, expression) \
    extern "C" int32_t name params                         \
    {                                                      \
        CHILD_ENTER(name, args)                            \
        CHILD_STATE(instance)                              \
        return expression;                                 \
    }
// MP_SetMute(instance, true), for example, journals its name with " 1", stores the flag and
// returns the 0 that ends its comma expression. The expression runs after CHILD_STATE, so it may
// use s freely, and the parameter has to be called instance. A name added to this table also needs
// a CHILD_CUSTOM_ line below, or it would get a second body.
CHILD_SHORT_EXPORTS(CHILD_SHORT_EXPORT)
#ifndef CHILD_MINIMAL
// A press sets "Mix" from its x; a drag does while the first button is down.
int32_t Point(ChildState& s, const PluginViewManager::MCEventData* event, bool drag)
{
    if (!event)
        return kBadArgument;
    // A press acts whatever m_buttons says. A drag with the first button up changes nothing and
    // still returns 0, so plain mouse movement is no failure.
    if (!drag || event->m_buttons[0])
        SetMixFromPoint(s, event->m_x, event->m_y);
    return 0;
}

// The three exports below exist as real bodies outside CHILD_MINIMAL. The flag set here is cleared
// again by MP_DisposeGUI and enables the drawing export.
CHILD_SHORT_EXPORT(MP_CreateGUI, (PluginInstance & instance), "", (s->gui_created = true, 0))
CHILD_SHORT_EXPORT(MP_DoMouseDown, (PluginInstance & instance, PluginViewManager::MCEventData* event), PointText(event),
                   Point(*s, event, false))
CHILD_SHORT_EXPORT(MP_DoMouseMove, (PluginInstance & instance, PluginViewManager::MCEventData* event), PointText(event),
                   Point(*s, event, true))
#endif

// Information handed to the child is journalled with its code and index.
extern "C" int32_t MP_SetPluginInfo_bool(PluginInstance&, unsigned key, bool value, int64_t extra)
{
    // There is no lookup of the instance's state, so this also answers for an instance that was
    // not created here; the value goes to the journal and is not stored.
    return child_base::Enter("MP_SetPluginInfo_bool",
                             " " + FourCCToText(key) + " " + std::to_string(value) + " " + std::to_string(extra));
}

extern "C" int32_t MP_SetPluginInfo_struct(PluginInstance&, unsigned key, void* value, int64_t extra)
{
    // The journal gets 1 or 0 for whether a record was passed; its contents are not read.
    return child_base::Enter(
        "MP_SetPluginInfo_struct",
        " " + FourCCToText(key) + " " + std::to_string(value != nullptr) + " " + std::to_string(extra));
}

#ifndef CHILD_NO_API3
extern "C" int32_t MP_PluginAPI3(API3CallParams* call)
{
    // Kept outside the try block, because an exception a test asks for has to reach the host. It
    // also runs before RunPluginAPI3 journals the request, so a call that throws here adds no
    // request line.
    ThrowIfAsked("MP_PluginAPI3");
    try {
        return RunPluginAPI3(call);
    } catch (...) {
        // ServeRequest answers failures of a method itself. What can still arrive here is an
        // exception from its own handlers, for instance while an error reply is being built, and
        // it becomes a result code instead of crossing the C interface.
        return kBadArgument;
    }
}
#endif

extern "C" int32_t MP_CreateInstance(PluginInstance& instance)
{
    // Outside the try block, so that a requested exception is not turned into kBadArgument by the
    // handler below.
    CHILD_ENTER(MP_CreateInstance, "")
    try {
        ReadOwnSettings();
        // Fills the instance's component record from this module's own resource if it is still
        // empty; the returned name is not needed here.
        IdentityFromOwnInfo(instance.m_component_info);
        if (StateOf(instance))
            return kBadArgument;  // not ours to replace
        // The instance owns this object from here until MP_DeleteInstance deletes it.
        auto* s = new ChildState;
        // The cast merely stores the pointer in the field the framework provides; the object is
        // not a cALGORITHM, so code that uses the field has to go through StateOf.
        instance.m_algorithm = reinterpret_cast<cALGORITHM*>(s);
        child_base::AddInstance(s);
        return 0;
    } catch (...) {
        return kBadArgument;
    }
}

// A thrown exception comes after the instance is freed: the host's handling
// is under test, not a leak of the child's.
extern "C" int32_t MP_DeleteInstance(PluginInstance& instance)
{
    // Takes the steps of CHILD_ENTER apart: Enter would throw before the state is freed, whereas
    // here the throw is moved to the end. A forced result returns early and leaves the instance
    // alive, so it can be deleted later.
    Journal("MP_DeleteInstance");
    if (int32_t forced = child_base::ForcedResult("MP_DeleteInstance"))
        return forced;
    CHILD_STATE(instance)
    child_base::RemoveInstance(s);
    // The object leaves the list of live instances before its memory is released, so a handle
    // check on another thread does not accept an address that is already freed.
    delete s;
    // Cleared so that the instance does not keep a pointer to freed memory.
    instance.m_algorithm = nullptr;
    ThrowIfAsked("MP_DeleteInstance");
    return 0;
}

extern "C" int32_t MP_InitAlgToHardware(PluginInstance& instance, ExecCallBackType callback, int64_t refcon, int rate)
{
    CHILD_ENTER(MP_InitAlgToHardware, " " + std::to_string(refcon) + " " + std::to_string(rate))
    CHILD_STATE(instance)
    s->callback = callback;
    // The reference is also the owner of the process memory: WriteCoefficients puts it into its
    // record and 'PmRq' reports it. No coefficients are sent from here; they go out with the next
    // call that changes a control, a chunk, bypass or the active flag.
    s->refcon = refcon;
    s->sample_rate = rate;
    // The module keeps a second copy, so a test can call the host back without having an instance
    // at hand.
    child_base::RememberHost(callback, refcon);
    return 0;
}

extern "C" int32_t MP_SetControllerValueFromText(PluginInstance& instance, unsigned index, const char* text,
                                                 bool* changed)
{
    CHILD_ENTER(MP_SetControllerValueFromText, " " + std::to_string(index) + " " + (text ? text : "(null)"))
    CHILD_STATE(instance)
    if (index >= kNumControls || !text)
        return kBadArgument;
    const ControlSpec& c = kControls[index];
    // States are not negative, so -1 stands for "text not understood" until one of the two
    // branches finds a value.
    double state = -1.0;
    // A control with steps takes the exact name of a step, case included, and the state is that
    // step's index. A states count of 0 marks a continuous control, whose text is read as a
    // number.
    if (c.states) {
        for (int32_t i = 0; i < c.states; ++i)
            if (std::strcmp(text, StepName(index, i)) == 0)
                state = i;
    } else {
        // strtod stops at the first character that is not part of the number, so "-6 dB" is read
        // as -6. Text without a leading number leaves end at text, and the state stays -1.
        char* end = nullptr;
        double real = std::strtod(text, &end);
        if (end != text)
            state = RealToState(c, real);
    }
    if (state < 0.0)
        return kBadArgument;
    // Compared before the new state is stored; afterwards the two would be equal and changed would
    // report false.
    bool differs = s->states[index] != state;
    s->states[index] = state;
    if (changed)
        *changed = differs;
    WriteProcessCoefficients(*s);
    return 0;
}

extern "C" int32_t MP_GetControlNameOfLength(PluginInstance& instance, int index, int length, char** name)
{
    CHILD_ENTER(MP_GetControlNameOfLength, " " + std::to_string(index) + " " + std::to_string(length))
    CHILD_STATE(instance)
    if (index < 0 || static_cast<uint32_t>(index) >= kNumControls || length < 0 || !name || !*name)
        return kBadArgument;
    // Copies into the buffer *name already points at, not a new pointer. A name shorter than
    // length is followed by NULs up to length.
    std::strncpy(*name, kControls[index].name, static_cast<size_t>(length));
    return 0;
}

extern "C" int32_t MP_GetParamValueString(PluginInstance& instance, int index, MCFixedStringBase& text)
{
    CHILD_ENTER(MP_GetParamValueString, " " + std::to_string(index))
    CHILD_STATE(instance)
    if (index < 0 || static_cast<uint32_t>(index) >= kNumControls)
        return kBadArgument;
    StateText(index, s->states[index], text);
    return 0;
}

#ifndef CHILD_MINIMAL
// A flat curve at the "Gain" control's level.
extern "C" int32_t MP_GetEqCurveData(PluginInstance& instance, const float* frequencies, unsigned count, float* levels)
{
    CHILD_ENTER(MP_GetEqCurveData, " " + std::to_string(count))
    CHILD_STATE(instance)
    if (count && (!frequencies || !levels))
        return kBadArgument;
    // The level does not depend on the frequency, so the frequencies are required but not read.
    // Null arrays pass when count is 0.
    float gain = static_cast<float>(StateToReal(kControls[0], s->states[0]));
    for (unsigned i = 0; i < count; ++i)
        levels[i] = gain;
    return 0;
}

// The view's background and the "Mix" bar across it.
extern "C" int32_t MP_GetDrawInstructionsForGui(PluginInstance& instance, const char*, Utils::MCStMemObj& stream)
{
    CHILD_ENTER(MP_GetDrawInstructionsForGui, "")
    CHILD_STATE(instance)
    if (!s->gui_created)
        return 0;
    // Created after the gui_created test, so without a GUI the call succeeds and the stream is
    // left as it was.
    MCStMemObjGraphicStreamWriter out(stream, 64);
    const MURect<short> view = ViewRect(*s);
    // The state's share of its full range becomes the same share of the view's width: half of
    // kMaxContinuousState gives a bar of half of kViewWidth, rounded to the nearest unit.
    const short bar = static_cast<short>(std::lround(s->states[1] / kMaxContinuousState * kViewWidth));
    // The background has to come first, because the bar is painted over it.
    out.Writer().FillRect(view, MCRGBAColor{40, 44, 52, 255});
    out.Writer().FillRect(MURect<short>(20, 0, 40, bar), MCRGBAColor{230, 160, 40, 255});
    return out.Writer().GetResult();
}
#endif

extern "C" int32_t MP_MetersGetInfo(PluginInstance& instance, unsigned meter, MorvaMeterInfo& info)
{
    CHILD_ENTER(MP_MetersGetInfo, " " + std::to_string(meter))
    CHILD_STATE(instance)
    if (meter >= kNumMeters)
        return kBadArgument;
    // Starts from an empty record so that nothing the caller left in it survives; the name copy
    // below also depends on this for its final NUL.
    info = MorvaMeterInfo{};
    info.m_channel = meter;
    info.m_flags = 1;
    std::string kind = Behaviour("meter_kind");
    // Lets a test claim another meter kind; text that is not a number gives 0.
    if (!kind.empty())
        info.m_kind = static_cast<uint32_t>(std::strtoul(kind.c_str(), nullptr, 10));
    // Copies at most one byte less than the field holds, so a long name is cut and the last byte
    // stays zero.
    std::strncpy(info.m_name, kMeterNames[meter], sizeof info.m_name - 1);
    return 0;
}

extern "C" int32_t MP_MetersGetValue(PluginInstance& instance, unsigned meter, double* value, int* clip)
{
    CHILD_ENTER(MP_MetersGetValue, " " + std::to_string(meter))
    CHILD_STATE(instance)
    if (meter >= kNumMeters)
        return kBadArgument;
    double level;
    {
        // The levels belong to the module, so the instances share them. The level is copied under
        // the lock, so value and clip below describe the same moment.
        std::lock_guard<std::mutex> guard(Module().lock);
        level = Module().meters[meter];
    }
    if (value)
        *value = level;
    // A level of 1.0 counts as clipped and 0.99 does not. Both outputs are optional.
    if (clip)
        *clip = level >= 1.0 ? 1 : 0;
    return 0;
}

extern "C" int32_t MP_MetersResetClip(PluginInstance& instance, unsigned meter)
{
    CHILD_ENTER(MP_MetersResetClip, " " + std::to_string(meter))
    CHILD_STATE(instance)
    if (meter >= kNumMeters)
        return kBadArgument;
    std::lock_guard<std::mutex> guard(Module().lock);
    // Clipping has no flag of its own but is derived from the level, so resetting it means
    // lowering the level: 1.2 becomes 0.0, while 0.5 is kept. The lock covers test and write
    // together, so a level stored in between is not lost.
    if (Module().meters[meter] >= 1.0)
        Module().meters[meter] = 0.0;
    return 0;
}

extern "C" int32_t MP_SetPluginValueStr(PluginInstance& instance, const char* key, const char* value)
{
    CHILD_ENTER(MP_SetPluginValueStr, std::string(" ") + (key ? key : "(null)") + " " + (value ? value : "(null)"))
    CHILD_STATE(instance)
    if (!key || !value)
        return kBadArgument;
    // Replaces an earlier value of the same key. "GetPluginValue_c_str" reads the same map.
    s->text_values[key] = value;
    return 0;
}

extern "C" int32_t MP_GetPluginValueStr(PluginInstance& instance, const char* key, MCFixedStringBase& value)
{
    CHILD_ENTER(MP_GetPluginValueStr, std::string(" ") + (key ? key : "(null)"))
    CHILD_STATE(instance)
    if (!key)
        return kBadArgument;
    auto found = s->text_values.find(key);
    // An unknown key leaves value untouched, so the caller's default survives.
    if (found == s->text_values.end())
        return kNotOffered;
    value = found->second.c_str();
    return 0;
}

extern "C" int32_t MP_GetPluginInfo_uint32_t(PluginInstance& instance, unsigned key, unsigned& value, int64_t extra)
{
    CHILD_ENTER(MP_GetPluginInfo_uint32_t, " " + FourCCToText(key) + " " + std::to_string(extra))
    CHILD_STATE(instance)
    std::string claimed = Behaviour("count:" + FourCCToText(key));
    // A claimed count is answered before the key is examined, so it works for keys the child does
    // not offer as well: "count:Metr" set to "9" makes the meter count 9, whatever kNumMeters is.
    if (!claimed.empty()) {
        value = static_cast<unsigned>(std::strtoul(claimed.c_str(), nullptr, 10));
        return 0;
    }
    return child_base::AnswerCount(key, kNumControls, kNumMeters, value);
}

// 'IfrN': the index of the control whose name the extra argument points at.
extern "C" int32_t MP_GetPluginInfo_int32_t(PluginInstance& instance, unsigned key, int& value, int64_t extra)
{
    // The journal leaves out extra, since it carries an address that would differ from run to run.
    // An unknown name is answered with kNoInstance, a null one with kBadArgument.
    CHILD_ENTER(MP_GetPluginInfo_int32_t, " " + FourCCToText(key))
    CHILD_STATE(instance)
    return key == MCFourCC("IfrN") ? child_base::ControlIndexOfName(extra, kControls, value) : kNotOffered;
}

// 'caui': the framework's 312-byte control record, asked for by control index
// or (index -1) by parameter number; a control's parameter number is its index.
extern "C" int32_t MP_GetPluginInfo_struct(PluginInstance& instance, unsigned key, void* value, int64_t extra)
{
    CHILD_ENTER(MP_GetPluginInfo_struct, " " + FourCCToText(key) + " " + std::to_string(extra))
    CHILD_STATE(instance)
    if (key == MCFourCC("reqR")) {
        // The DSP resource request: channels and the highest rate the child runs at.
        if (!value)
            return kBadArgument;
        // Brings the module's settings up to date before they are read; the lock is taken
        // afterwards and held just while the record is filled.
        ReadOwnSettings();
        auto* request = static_cast<ProcessMemory::SDSPReqRes*>(value);
        {
            std::lock_guard<std::mutex> guard(Module().lock);
            child_base::FillResourceRequest(*request, Module().max_rate, Module().inputs, Module().outputs);
        }
        // The coefficient words of the process function, as 'PmRq' asks.
        request->internalY = static_cast<int32_t>(kProcessCoefWords);
        // "reqR_words": the record's leading 32-bit words as a test claims them.
        if (const std::string claimed = Behaviour("reqR_words"); !claimed.empty()) {
            // Claimed words overwrite the record from its start, over the real answers filled in
            // above; words the list does not reach keep them. With "8,2", word 0 becomes 8 and
            // word 1 becomes 2, and the list ends. The bound on word keeps a longer list inside
            // the record.
            const char* at = claimed.c_str();
            for (size_t word = 0; word < sizeof *request / 4 && *at != '\0'; ++word) {
                char* end = nullptr;
                // Parsed as signed and then cast, so "-1" gives a word with all bits set. An empty
                // item between commas has no digits and writes 0.
                const auto v = static_cast<uint32_t>(std::strtoll(at, &end, 10));
                std::memcpy(reinterpret_cast<uint8_t*>(request) + 4 * word, &v, 4);
                // A comma leads to the next item; anything else moves at to the terminating NUL,
                // which ends the loop.
                at = *end == ',' ? end + 1 : end + std::strlen(end);
            }
        }
        return 0;
    }
    if (key == MCFourCC("PmRq")) {
        // The process-memory request (owner at byte 8, word counts from byte
        // 16): the coefficient words of the process function, owned by the
        // host's reference.
        if (!value)
            return kBadArgument;
        // The owner is the reference WriteCoefficients later passes to the callback, and the count
        // is the number of words it copies, so the request and the later write agree.
        child_base::WriteMemoryRequest(value, s->refcon, kProcessCoefWords);
        return 0;
    }
    if (key != MCFourCC("caui"))
        return kNotOffered;
    if (!value)
        return kBadArgument;
    // Called just for an index below kNumControls, because AnswerAutomationRecord marks the record
    // as absent otherwise. That makes the array accesses valid.
    child_base::AnswerAutomationRecord(value, kNumControls, [s](uint32_t index) {
        const ControlSpec& c = kControls[index];
        const std::string claimed = Behaviour("caui_states");
        // "caui_states" changes the reported number of states alone; the state and its real value
        // stay true to the control, so a test can make the record contradict itself.
        const int64_t states = claimed.empty() ? c.states : std::strtoll(claimed.c_str(), nullptr, 10);
        return child_base::AutomationAnswer{c.name, states, s->states[index], StateToReal(c, s->states[index])};
    });
    return 0;
}

// 'prwv': the real-world value of parameter `extra`; 'psfr': the state for
// the real-world value passed in; 'prfs': the real-world value for the state
// passed in.
extern "C" int32_t MP_GetPluginInfo_double(PluginInstance& instance, unsigned key, double& value, int64_t extra)
{
    // value is both input and output for 'psfr' and 'prfs', and output alone for 'prwv'. A key
    // outside these three is refused before the index is looked at.
    CHILD_ENTER(MP_GetPluginInfo_double, " " + FourCCToText(key) + " " + std::to_string(extra))
    CHILD_STATE(instance)
    if (key != MCFourCC("prwv") && key != MCFourCC("psfr") && key != MCFourCC("prfs"))
        return kNotOffered;
    // Compared in 64 bits before it is used as an index, so 4294967296 is refused rather than cut
    // down to 0.
    if (extra < 0 || static_cast<uint64_t>(extra) >= kNumControls)
        return kBadArgument;
    const ControlSpec& c = kControls[extra];
    if (key == MCFourCC("prwv"))
        value = StateToReal(c, s->states[extra]);
    else if (key == MCFourCC("psfr"))
        value = RealToState(c, value);
    else
        value = StepStateToReal(c, value);
    return 0;
}

extern "C" int32_t MP_GetPluginInfo_MCFixedString(PluginInstance& instance, unsigned key, MCFixedStringBase& value,
                                                  int64_t extra)
{
    // In the CHILD_NS variant, the name given under 'sPFN' is the first program name in
    // kNSCodeImage, which lets the host match the two; a change to one has to be made to the
    // other.
    CHILD_ENTER(MP_GetPluginInfo_MCFixedString, " " + FourCCToText(key) + " " + std::to_string(extra))
    CHILD_STATE(instance)
    return child_base::AnswerProcessText(key, kProcessFunctionName, "FmCh", value);
}

#ifdef CHILD_NS
extern "C" int32_t MP_GetNSProcessSize(PluginInstance& instance, ProcessorType, EOSType, size_t* size)
{
    // Tells the host how large a buffer MP_RetrieveNSProcessCode needs, so both have to use the
    // size of the same array.
    CHILD_ENTER(MP_GetNSProcessSize, "")
    CHILD_STATE(instance)
    if (!size)
        return kBadArgument;
    *size = sizeof kNSCodeImage;  // the last name's NUL included
    return 0;
}

extern "C" int32_t MP_RetrieveNSProcessCode(PluginInstance& instance, ProcessorType, EOSType, char* destination)
{
    CHILD_ENTER(MP_RetrieveNSProcessCode, "")
    CHILD_STATE(instance)
    if (!destination)
        return kBadArgument;
    // Copied by size, because the names are separated by NULs and a string copy would stop after
    // the first. The destination has to hold the size reported by MP_GetNSProcessSize.
    std::memcpy(destination, kNSCodeImage, sizeof kNSCodeImage);
    return 0;
}
#endif

extern "C" int32_t MP_SetPluginInfo_c_str(PluginInstance& instance, unsigned key, const char* value, int64_t extra)
{
    CHILD_ENTER(MP_SetPluginInfo_c_str,
                " " + FourCCToText(key) + " " + (value ? value : "(null)") + " " + std::to_string(extra))
    CHILD_STATE(instance)
    if (!value)
        return kBadArgument;
    // Stored under the text form of the code; a later call with the same key replaces it, and
    // extra is journalled but not kept.
    s->info_texts[FourCCToText(key)] = value;
    return 0;
}

extern "C" int32_t MP_TextCommandWithReply(PluginInstance& instance, const char* command, Utils::MCStMemObj* reply)
{
    CHILD_ENTER(MP_TextCommandWithReply, std::string(" ") + (command ? command : "(null)"))
    CHILD_STATE(instance)
    if (!command || !reply)
        return kBadArgument;
    // "text_reply" replaces the reply's bytes (no NUL added).
    if (const std::string forced = Behaviour("text_reply"); !forced.empty())
        return reply->Assign(forced.data(), forced.size()) ? 0 : kBadArgument;
    // The command is not interpreted: "ping" is answered with "ok: ping". A reply object that
    // cannot take the text gives kBadArgument.
    return reply->AssignText((std::string("ok: ") + command).c_str()) ? 0 : kBadArgument;
}

// Every other export of the list: journal, forced result or 0.
#define CHILD_GENERIC_BODY(ret, name, params) \
    extern "C" ret name params { return child_base::Enter(#name, ""); }
// For MP_SetMute the pasted name expands to two arguments, and the second, CHILD_BASE_NO_BODY, is
// picked. For a name without a define below, the pasted word remains a single argument, so
// CHILD_GENERIC_BODY becomes the second and is used.
#define CHILD_EXPORT_(ret, name, params, flags) \
    CHILD_BASE_BODY(CHILD_CUSTOM_, name, CHILD_GENERIC_BODY)(ret, name, params)

// Also defined when CHILD_NO_API3 removes the function, so that variant gets no generic body and
// the symbol is missing, as a host would find with an older plug-in. A missing define next to a
// written body would instead define the function twice.
#define CHILD_CUSTOM_MP_PluginAPI3 ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_CreateInstance ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_DeleteInstance ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_InitAlgToHardware ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_ChangeSampleRate ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_SetControllerValue ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_SetControllerValueFromText ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_GetControlState ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_GetParamState ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_GetControlNameOfLength ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_GetParamValueString ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_TranslateController ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_GetChunk ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_SetChunk ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_GetChunkSize ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_GetNumChunks ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_SetBypass ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_SetMute ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_SetProcessActive ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_GetActiveSetupType ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_SetActiveSetupType ~, CHILD_BASE_NO_BODY
// This one and MP_GetEqCurveData stand outside the CHILD_MINIMAL condition on purpose of the
// build: with their bodies left out and no generic ones made, the minimal variant lacks both
// symbols.
#define CHILD_CUSTOM_MP_CreateGUI ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_GetEqCurveData ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_DisposeGUI ~, CHILD_BASE_NO_BODY
#ifndef CHILD_MINIMAL
// These three are conditional, so the minimal variant gives them the generic body, which journals
// and returns 0, instead of lacking them.
#define CHILD_CUSTOM_MP_DoMouseDown ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_DoMouseMove ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_GetDrawInstructionsForGui ~, CHILD_BASE_NO_BODY
#endif
#define CHILD_CUSTOM_MP_MetersGetInfo ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_MetersGetValue ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_MetersResetClip ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_GetPluginValueBinary ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_SetPluginValueBinary ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_SetPluginValueStr ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_GetPluginValueStr ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_GetPluginInfo_uint32_t ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_GetPluginInfo_int32_t ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_GetPluginInfo_struct ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_GetPluginInfo_double ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_GetPluginInfo_MCFixedString ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_SetPluginInfo_c_str ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_SetPluginInfo_bool ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_SetPluginInfo_struct ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_TextCommandWithReply ~, CHILD_BASE_NO_BODY
#ifdef CHILD_NS
// Without CHILD_NS these names are left to the generic body, which returns 0 and does not touch
// the size or the destination.
#define CHILD_CUSTOM_MP_GetNSProcessSize ~, CHILD_BASE_NO_BODY
#define CHILD_CUSTOM_MP_RetrieveNSProcessCode ~, CHILD_BASE_NO_BODY
#endif

// Has to come after the CHILD_CUSTOM_ defines, because they take effect where the list is
// expanded; a define placed below this line would not suppress its generic body.
MP_EXPORT_LIST(CHILD_EXPORT_)
