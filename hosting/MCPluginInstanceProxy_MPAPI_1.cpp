// The older child's proxy: its instance, JSON-RPC transport, the operations routed to the older
// exports or the channel, resources, windows, events, process side, information and texts.

#include "hosting/MCPluginInstanceProxy_MPAPI_1.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <strings.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/morvalib/cALGORITHM.h"
#include "platform/morvalib/MCLogger.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// An older export of the table, or null without a table.
#define OLDER_FN(name) (m_table != nullptr ? m_table->name : nullptr)
#define OLDER_CALL(name, ...) CallOlder(OLDER_FN(name), #name, __VA_ARGS__)

constexpr uint32_t Code(const char (&c)[5]) { return MCFourCC(c).Code(); }

bool IsStemCode(uint32_t code) { return code == Code("istm") || code == Code("ostm") || code == Code("sstm"); }

// A point handed to the child as the extra argument: y in the high 16 bits.
int64_t PointArgument(int16_t x, int16_t y)
{
    return static_cast<int64_t>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) | static_cast<uint16_t>(x));
}

void AppendBlock(Utils::MCStMemObj& destination, const MPAPI_1MemBlock& block, bool append)
{
    const void* data = block.m_data;
    const uint64_t size = data != nullptr ? block.m_size : 0;
    const bool ok = append ? destination.Append(data, size) : destination.Assign(data, size);
    (void)ok;  // out of memory: the destination stays as it was
}

}  // namespace

MCPluginInstanceProxy_MPAPI_1::MCPluginInstanceProxy_MPAPI_1() { SetDirectCallsEnabled(false); }

MCPluginInstanceProxy_MPAPI_1::~MCPluginInstanceProxy_MPAPI_1() = default;

template <class F, class... A>
int32_t MCPluginInstanceProxy_MPAPI_1::CallOlder(F* fn, const char* name, A... args) noexcept
{
    if (fn == nullptr)
        return kNotOffered;
    try {
        return fn(args...);
    } catch (...) {
        LogChildException(name);
        return kChildThrew;
    }
}

void MCPluginInstanceProxy_MPAPI_1::FreeBlock(MPAPI_1MemBlock& block) noexcept
{
    // Only a block the child handed over goes back, and only once.
    if (block.m_data == nullptr)
        return;
    CallOlder(OLDER_FN(MP_MPAPI_1_FreeMemObject), "MP_MPAPI_1_FreeMemObject", &block);
    block = MPAPI_1MemBlock{};
}

template <class Body>
int32_t MCPluginInstanceProxy_MPAPI_1::WithBlock(const char* name, Body&& body, MCStMemObj* destination, bool append,
                                                 bool whateverResult)
{
    MPAPI_1MemBlock block;
    int32_t rc;
    try {
        rc = body(block);
    } catch (...) {
        LogChildException(name);
        rc = kChildThrew;
    }
    if (rc == kNotOffered && block.m_data == nullptr)
        return rc;
    if (block.m_data != nullptr && block.m_size > kMaxBlockSize) {
        // More than any child hands over: its size is not to be trusted.
        FreeBlock(block);
        return kBadArgument;
    }
    if (destination != nullptr && (rc == 0 || whateverResult))
        AppendBlock(*destination, block, append);
    FreeBlock(block);
    return rc;
}

// --- the table and the instance ---

int32_t MCPluginInstanceProxy_MPAPI_1::SetMPAPI_1FuncPtrs(MCMPAPI_1FuncPtrs* table)
{
    m_table = table;
    if (table == nullptr || table->GetNativeDLLRef() == nullptr)
        return kShellNotLoaded;
    m_state |= kStateLoaded;
    return 0;
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetShellPluginCategories(uint32_t subCode, MCStMemObj& categories)
{
    auto* fn = OLDER_FN(MP_MPAPI_1_GetPluginCategories);
    if (fn == nullptr)
        return kNotOffered;
    return WithBlock(
        "MP_MPAPI_1_GetPluginCategories", [&](MPAPI_1MemBlock& b) { return fn(subCode, &b); }, &categories, false,
        false);
}

MCPluginInstanceProxy::PluginInstance* MCPluginInstanceProxy_MPAPI_1::GetInstanceHandle()
{
    return reinterpret_cast<PluginInstance*>(static_cast<uintptr_t>(m_handle));
}

int32_t MCPluginInstanceProxy_MPAPI_1::LoadPlugin()
{
    if (GetErrorCode() != 0 || m_table == nullptr || m_table->GetNativeDLLRef() == nullptr || m_handle == 0)
        return GetErrorCode();
    uint64_t reference = 0;
    if (OLDER_FN(MP_MPAPI_1_GetPluginDLLRef) != nullptr) {
        if (Store(OLDER_CALL(MP_MPAPI_1_GetPluginDLLRef, m_handle, &reference)) != 0)
            return GetErrorCode();
    }
    CopyRequestedInfoToRecord();
    m_instance.m_resource_source = reinterpret_cast<MTNativeDLLRefType*>(static_cast<uintptr_t>(reference));
    m_state |= kStateLoaded;
    return GetErrorCode();
}

int32_t MCPluginInstanceProxy_MPAPI_1::UnloadPlugin()
{
    if ((m_state & kStateLoaded) != 0 && GetErrorCode() == 0)
        m_state &= ~kStateLoaded;
    return GetErrorCode();
}

int32_t MCPluginInstanceProxy_MPAPI_1::CreateInstance()
{
    if ((m_state & kStateInstanceCreated) != 0)
        return GetErrorCode();
    CopyRequestedInfoToRecord();
    m_handle = 0;
    if ((m_requested_info.m_flags & 2u) != 0) {
        m_requested_info.m_id.Encode(m_guid_text, sizeof m_guid_text);
        m_handle = reinterpret_cast<uintptr_t>(m_guid_text);
    }
    // A component that names no creation value of its own is created afresh.
    const uint32_t flag = m_requested_info.m_creation_value == 0 ? 1 : 0;
    Store(OLDER_CALL(MP_MPAPI_1_CreateInstance, m_requested_info.m_type_code, m_requested_info.m_component_code, flag,
                     &m_handle));
    if (GetErrorCode() != 0)
        m_handle = 0;  // whatever a failed creation wrote is no instance
    Store(LoadPlugin());
    if (GetErrorCode() == 0) {
        m_state |= kStateInstanceCreated;
        LoadAPI3FunctionNames();
    }
    return GetErrorCode();
}

int32_t MCPluginInstanceProxy_MPAPI_1::DeleteInstance()
{
    if ((m_state & kStateInstanceCreated) != 0) {
        Store(OLDER_CALL(MP_MPAPI_1_DeleteInstance, m_handle));
        m_handle = 0;
        m_state &= ~(kStateInstanceCreated | kStateProcessingReady);
    }
    return GetErrorCode();
}

void MCPluginInstanceProxy_MPAPI_1::SetProcessingReady()
{
    MCPluginInstanceProxy::SetProcessingReady();
    if (OLDER_FN(MP_MPAPI_1_InitComplete) != nullptr)
        Store(OLDER_CALL(MP_MPAPI_1_InitComplete, m_handle));
}

int32_t MCPluginInstanceProxy_MPAPI_1::InitAlgToHardware(ExecCallBackType callback, int64_t refcon, int32_t sampleRate)
{
    if (callback != nullptr) {
        callback(100, refcon, 0, 0, reinterpret_cast<intptr_t>(&m_host_value_100));
        callback(103, refcon, 0, 0, reinterpret_cast<intptr_t>(&m_host_value_103));
        callback(105, refcon, 0, 0, reinterpret_cast<intptr_t>(&m_host_value_105));
    }
    m_callback.SetHostCallback(callback, refcon);
    return OLDER_CALL(MP_MPAPI_1_InitAlgToHardware, m_handle, &DispatchMPAPI_1Selector,
                      static_cast<int64_t>(reinterpret_cast<intptr_t>(&m_callback)), sampleRate);
}

// --- JSON-RPC transport ---

int32_t MCPluginInstanceProxy_MPAPI_1::CallPluginAPI3(API3CallParams* params)
{
    if (params == nullptr)
        return kBadArgument;
    if (OLDER_FN(MP_PluginAPI3) != nullptr) {
        if (OLDER_CALL(MP_PluginAPI3, params) == kChildThrew)
            params->m_result = kChildThrew;
        return params->m_result;
    }
    params->m_result = kNotOffered;
    if (params->m_reply_c_str == nullptr || params->m_reply_capacity == 0)
        return kNotOffered;
    params->m_reply_c_str[0] = '\0';
    try {
        nlohmann::json reply = nlohmann::json::parse(params->m_request_c_str ? params->m_request_c_str : "");
        if (!reply.is_object())
            reply = nlohmann::json::object();
        reply["error"] = {{"code", kNotOffered}, {"message", "MorvaAPI3 is not supported"}};
        const std::string text = reply.dump();
        const size_t n = std::min<size_t>(text.size(), params->m_reply_capacity - 1);
        std::memcpy(params->m_reply_c_str, text.data(), n);
        params->m_reply_c_str[n] = '\0';
    } catch (const std::exception& e) {
        PrintAPI3Exception(e);
    }
    return kNotOffered;
}

// --- routed both ways ---

#define OLDER_ROUTED0(Op, Export)                  \
    int32_t MCPluginInstanceProxy_MPAPI_1::Op()    \
    {                                              \
        if (IsAPI3FunctionSupported(#Op))          \
            return MCMorvaAPI3InstanceProxy::Op(); \
        return OLDER_CALL(Export, m_handle);       \
    }
OLDER_ROUTED0(CallProcessSideAlloc, MP_MPAPI_1_CallProcessSideAlloc)
OLDER_ROUTED0(CopySetup, MP_MPAPI_1_CopySetup)
OLDER_ROUTED0(InitAlg, MP_MPAPI_1_InitAlg)
OLDER_ROUTED0(InitInstanceData, MP_MPAPI_1_InitInstanceData)
OLDER_ROUTED0(UpdateAlg, MP_MPAPI_1_UpdateAlg)
#undef OLDER_ROUTED0

int32_t MCPluginInstanceProxy_MPAPI_1::CreateGUI()
{
    if ((m_state & kStateInstanceCreated) == 0 || (m_state & kStateGUICreated) != 0)
        return GetErrorCode();
    Store(kNotOffered);
    const int32_t rc = IsAPI3FunctionSupported("CreateGUI") ? MCMorvaAPI3InstanceProxy::CreateGUI()
                                                            : OLDER_CALL(MP_MPAPI_1_CreateGUI, m_handle);
    // Marked created only when it was: a failed creation is not disposed.
    if (Store(rc) == 0)
        m_state |= kStateGUICreated;
    else
        m_state &= ~kStateGUICreated;
    return GetErrorCode();
}

int32_t MCPluginInstanceProxy_MPAPI_1::DisposeGUI()
{
    if ((m_state & kStateGUICreated) == 0)
        return GetErrorCode();
    Store(kNotOffered);
    if (IsAPI3FunctionSupported("DisposeGUI")) {
        Store(MCMorvaAPI3InstanceProxy::DisposeGUI());
    } else {
        if (OLDER_FN(MP_MPAPI_1_DisposeGUI) == nullptr)
            return kNotOffered;
        Store(OLDER_CALL(MP_MPAPI_1_DisposeGUI, m_handle));
    }
    m_state &= ~kStateGUICreated;
    return GetErrorCode();
}

int32_t MCPluginInstanceProxy_MPAPI_1::DoIdleAlg()
{
    if ((m_state & kStateInstanceCreated) == 0)
        return 0;
    if (IsAPI3FunctionSupported("DoIdleAlg"))
        return MCMorvaAPI3InstanceProxy::DoIdleAlg();
    return OLDER_CALL(MP_MPAPI_1_DoIdleAlg, m_handle);
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetActiveSetupType(MCFourCC* setup)
{
    if (IsAPI3FunctionSupported("GetActiveSetupType"))
        return MCMorvaAPI3InstanceProxy::GetActiveSetupType(setup);
    uint32_t type = 0;
    const int32_t rc = OLDER_CALL(MP_MPAPI_1_GetActiveSetupType, m_handle, &type);
    if (rc == 0 && setup != nullptr)
        *setup = MCFourCC(type);
    return rc;
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetChunk(uint32_t chunkType, MCStMemObj& chunk, bool specific)
{
    if (IsAPI3FunctionSupported("GetChunk"))
        return MCMorvaAPI3InstanceProxy::GetChunk(chunkType, chunk, specific);
    auto* fn = OLDER_FN(MP_MPAPI_1_GetChunk);
    if (fn == nullptr)
        return kNotOffered;
    return WithBlock(
        "MP_MPAPI_1_GetChunk", [&](MPAPI_1MemBlock& b) { return fn(m_handle, chunkType, &b, specific); }, &chunk, false,
        false);
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetChunkSize(size_t* size, bool specific, uint32_t chunkType)
{
    if (IsAPI3FunctionSupported("GetChunkSize"))
        return MCMorvaAPI3InstanceProxy::GetChunkSize(size, specific, chunkType);
    return OLDER_CALL(MP_MPAPI_1_GetChunkSize, m_handle, size, specific, chunkType);
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetControlNameOfLength(int32_t control, int32_t length, char** name)
{
    if (IsAPI3FunctionSupported("GetControlNameOfLength"))
        return MCMorvaAPI3InstanceProxy::GetControlNameOfLength(control, length, name);
    return OLDER_CALL(MP_MPAPI_1_GetControlNameOfLength, m_handle, control, length, name);
}

int32_t MCPluginInstanceProxy_MPAPI_1::ControlRealWorldToState(int32_t control, double realWorld, double* state)
{
    if (IsAPI3FunctionSupported("ControlRealWorldToState"))
        return MCMorvaAPI3InstanceProxy::ControlRealWorldToState(control, realWorld, state);
    MCFixedString<127> message("GUI:control:realworld_to_state");
    message << ":";
    if (control < 0)
        message << "-";
    message.AppendUnsignedInBase(
        control < 0 ? 0ULL - static_cast<uint64_t>(static_cast<int64_t>(control)) : static_cast<uint64_t>(control), 10);
    message << ":";
    message.AppendDouble(realWorld, 10, false);
    const double answer = GetPluginValue_double(message.c_str(), -1.0);
    if (state != nullptr)
        *state = answer;
    return answer == -1.0 ? kNotOffered : 0;
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetControlState(int32_t control, double* state)
{
    if (IsAPI3FunctionSupported("GetControlState"))
        return MCPluginInstanceProxy::GetControlState(control, state);
    return OLDER_CALL(MP_MPAPI_1_GetControlState, m_handle, control, state);
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetDrawInstructions(MCStMemObj& buffer, const char* guiName)
{
    if (IsAPI3FunctionSupported("GetDrawInstructions")) {
        if (const int32_t rc = DoIdleAlg(); rc != 0)
            return rc;
        return MCMorvaAPI3InstanceProxy::GetDrawInstructions(buffer, guiName);
    }
    auto* fn = OLDER_FN(MP_MPAPI_1_GetDrawInstructions);
    if (fn == nullptr)
        return kNotOffered;
    return WithBlock(
        "MP_MPAPI_1_GetDrawInstructions", [&](MPAPI_1MemBlock& b) { return fn(m_handle, &b); }, &buffer, true, false);
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetDrawInstructionsForControl(int32_t control, MCStMemObj& buffer,
                                                                     const char* guiName)
{
    if (IsAPI3FunctionSupported("GetDrawInstructionsForControl"))
        return MCMorvaAPI3InstanceProxy::GetDrawInstructionsForControl(control, buffer, guiName);
    auto* fn = OLDER_FN(MP_MPAPI_1_GetDrawInstructionsForControl);
    if (fn == nullptr)
        return kNotOffered;
    return WithBlock(
        "MP_MPAPI_1_GetDrawInstructionsForControl", [&](MPAPI_1MemBlock& b) { return fn(m_handle, control, &b); },
        &buffer, true, false);
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetGraphDataAsGraphicStream(MCStMemObj& stream)
{
    if (IsAPI3FunctionSupported("GetGraphDataAsGraphicStream"))
        return MCMorvaAPI3InstanceProxy::GetGraphDataAsGraphicStream(stream);
    auto* fn = OLDER_FN(MP_MPAPI_1_GetGraphDataAsGraphicStream);
    if (fn == nullptr)
        return kNotOffered;
    return WithBlock(
        "MP_MPAPI_1_GetGraphDataAsGraphicStream", [&](MPAPI_1MemBlock& b) { return fn(m_handle, &b); }, &stream, true,
        false);
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetGraphDataAsGraphicStreamForControl(int32_t control, MCStMemObj& stream)
{
    if (IsAPI3FunctionSupported("GetGraphDataAsGraphicStreamForControl"))
        return MCMorvaAPI3InstanceProxy::GetGraphDataAsGraphicStreamForControl(control, stream);
    auto* fn = OLDER_FN(MP_MPAPI_1_GetGraphDataAsGraphicStreamForControl);
    if (fn == nullptr)
        return kNotOffered;
    return WithBlock(
        "MP_MPAPI_1_GetGraphDataAsGraphicStreamForControl",
        [&](MPAPI_1MemBlock& b) { return fn(m_handle, control, &b); }, &stream, true, false);
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetGuiLimitRectByIndex(const char* guiName, int32_t index, double* rect)
{
    if (!IsAPI3FunctionSupported("GetGuiLimitRectByIndex"))
        return kNotOffered;
    return MCMorvaAPI3InstanceProxy::GetGuiLimitRectByIndex(guiName, index, rect);
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetNumChunks(uint32_t* count)
{
    if (IsAPI3FunctionSupported("GetNumChunks"))
        return MCMorvaAPI3InstanceProxy::GetNumChunks(count);
    return OLDER_CALL(MP_MPAPI_1_GetNumChunks, m_handle, count);
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetParamState(uint32_t param, double* state)
{
    if (IsAPI3FunctionSupported("GetParamState"))
        return MCMorvaAPI3InstanceProxy::GetParamState(param, state);
    return OLDER_CALL(MP_MPAPI_1_GetParamState, m_handle, param, state);
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetViewRect(void* rect, const char* guiName)
{
    if (IsAPI3FunctionSupported("GetViewRect"))
        return MCMorvaAPI3InstanceProxy::GetViewRect(rect, guiName);
    int16_t values[4] = {};
    const int32_t rc = OLDER_CALL(MP_MPAPI_1_GetViewRect, m_handle, values);
    if (rc != kNotOffered && rect != nullptr)
        std::memcpy(rect, values, sizeof values);
    return rc;
}

int32_t MCPluginInstanceProxy_MPAPI_1::ChangeSampleRate(uint32_t sampleRate)
{
    if (IsAPI3FunctionSupported("ChangeSampleRate"))
        return MCMorvaAPI3InstanceProxy::ChangeSampleRate(sampleRate);
    return OLDER_CALL(MP_MPAPI_1_ChangeSampleRate, m_handle, sampleRate);
}

int32_t MCPluginInstanceProxy_MPAPI_1::InitGUI(bool noImages)
{
    Store(kNotOffered);
    if (IsAPI3FunctionSupported("InitGUI"))
        return Store(MCMorvaAPI3InstanceProxy::InitGUI(noImages));
    return Store(OLDER_CALL(MP_MPAPI_1_InitGUI, m_handle));
}

int32_t MCPluginInstanceProxy_MPAPI_1::InsideWhichControl(const char* guiName, int16_t x, int16_t y, int32_t* control)
{
    if (IsAPI3FunctionSupported("InsideWhichControl"))
        return MCMorvaAPI3InstanceProxy::InsideWhichControl(guiName, x, y, control);
    if (control == nullptr)
        return kBadArgument;
    return GetPluginInfo_int32_t(Code("upnt"), *control, PointArgument(x, y));
}

int32_t MCPluginInstanceProxy_MPAPI_1::IsControlSelected(const char* guiName, const char* controlName, bool* selected)
{
    if (!IsAPI3FunctionSupported("IsControlSelected"))
        return kNotOffered;
    return MCMorvaAPI3InstanceProxy::IsControlSelected(guiName, controlName, selected);
}

int32_t MCPluginInstanceProxy_MPAPI_1::IsToolbarControlUnderPoint(const char* guiName, int16_t x, int16_t y,
                                                                  bool* under)
{
    if (IsAPI3FunctionSupported("IsToolbarControlUnderPoint"))
        return MCMorvaAPI3InstanceProxy::IsToolbarControlUnderPoint(guiName, x, y, under);
    if (under == nullptr)
        return kBadArgument;
    return GetPluginInfo_bool(Code("tupt"), *under, PointArgument(x, y));
}

int32_t MCPluginInstanceProxy_MPAPI_1::MetersReadFromDSP()
{
    if (!IsProcessingReady())
        return 0;
    if (IsAPI3FunctionSupported("MetersReadFromDSP"))
        return MCMorvaAPI3InstanceProxy::MetersReadFromDSP();
    return OLDER_CALL(MP_MPAPI_1_MetersReadFromDSP, m_handle);
}

int32_t MCPluginInstanceProxy_MPAPI_1::MetersResetClip(uint32_t meter)
{
    if (IsAPI3FunctionSupported("MetersResetClip"))
        return MCMorvaAPI3InstanceProxy::MetersResetClip(meter);
    return OLDER_CALL(MP_MPAPI_1_MetersResetClip, m_handle, meter);
}

int32_t MCPluginInstanceProxy_MPAPI_1::ProcessFunctionLock(bool lock)
{
    if (IsAPI3FunctionSupported("ProcessFunctionLock"))
        return MCMorvaAPI3InstanceProxy::ProcessFunctionLock(lock);
    return OLDER_CALL(MP_MPAPI_1_ProcessFunctionLock, m_handle, lock ? 1 : 0);
}

int32_t MCPluginInstanceProxy_MPAPI_1::ProcessMidi(void* midiEvent)
{
    if (IsAPI3FunctionSupported("ProcessMidi"))
        return MCMorvaAPI3InstanceProxy::ProcessMidi(midiEvent);
    if (OLDER_FN(MP_MPAPI_1_ProcessMidi) == nullptr)
        return kNotOffered;
    if (midiEvent == nullptr)
        return kBadArgument;
    MPAPI_1MidiRecord record;
    MidiEventToMPAPI_1(*static_cast<const mvMIDI::MorvaMidiEvent*>(midiEvent), record);
    return OLDER_CALL(MP_MPAPI_1_ProcessMidi, m_handle, &record);
}

int32_t MCPluginInstanceProxy_MPAPI_1::ReadMetersReceive()
{
    if (OLDER_FN(MP_MPAPI_1_ReadMetersReceive) == nullptr)
        return kNotOffered;
    if (!IsProcessingReady())
        return 0;
    return OLDER_CALL(MP_MPAPI_1_ReadMetersReceive, m_handle);
}

int32_t MCPluginInstanceProxy_MPAPI_1::SetActiveSetupType(uint32_t setup)
{
    if (IsAPI3FunctionSupported("SetActiveSetupType"))
        return MCMorvaAPI3InstanceProxy::SetActiveSetupType(setup);
    return OLDER_CALL(MP_MPAPI_1_SetActiveSetupType, m_handle, setup);
}

int32_t MCPluginInstanceProxy_MPAPI_1::SetAutomationRefCons(int32_t control, int64_t refCon1, int64_t refCon2)
{
    if (IsAPI3FunctionSupported("SetAutomationRefCons"))
        return MCMorvaAPI3InstanceProxy::SetAutomationRefCons(control, refCon1, refCon2);
    return OLDER_CALL(MP_MPAPI_1_SetAutomationRefCons, m_handle, control, refCon1, refCon2);
}

int32_t MCPluginInstanceProxy_MPAPI_1::SetBypass(bool bypass)
{
    if (IsAPI3FunctionSupported("SetBypass"))
        return MCMorvaAPI3InstanceProxy::SetBypass(bypass);
    return OLDER_CALL(MP_MPAPI_1_SetBypass, m_handle, bypass);
}

int32_t MCPluginInstanceProxy_MPAPI_1::SetChunk(uint32_t chunkType, MCStMemObj& chunk)
{
    if (IsAPI3FunctionSupported("SetChunk"))
        return MCMorvaAPI3InstanceProxy::SetChunk(chunkType, chunk);
    MPAPI_1MemBlock block{chunk.Data(), chunk.Size()};
    return OLDER_CALL(MP_MPAPI_1_SetChunk, m_handle, chunkType, &block);
}

int32_t MCPluginInstanceProxy_MPAPI_1::SetMute(bool mute)
{
    if (IsAPI3FunctionSupported("SetMute"))
        return MCMorvaAPI3InstanceProxy::SetMute(mute);
    return OLDER_CALL(MP_MPAPI_1_SetMute, m_handle, mute);
}

int32_t MCPluginInstanceProxy_MPAPI_1::SetControlHighlightInfo(int32_t control, bool hasPort, bool showAutoColors)
{
    if (IsAPI3FunctionSupported("SetControlHighlightInfo"))
        return MCMorvaAPI3InstanceProxy::SetControlHighlightInfo(control, hasPort, showAutoColors);
    return OLDER_CALL(MP_MPAPI_1_SetControlHighlightInfo, m_handle, control, hasPort, showAutoColors);
}

int32_t MCPluginInstanceProxy_MPAPI_1::SetControllerValue(int32_t control, double value)
{
    if (IsAPI3FunctionSupported("SetControllerValue"))
        return MCMorvaAPI3InstanceProxy::SetControllerValue(control, value);
    return OLDER_CALL(MP_MPAPI_1_SetControllerValue, m_handle, control, value);
}

int32_t MCPluginInstanceProxy_MPAPI_1::SetPluginValue_bool(const char* key, bool value)
{
    if (!IsAPI3FunctionSupported("SetPluginValue_bool"))
        return kNotOffered;
    const int32_t rc = MCMorvaAPI3InstanceProxy::SetPluginValue_bool(key, value);
    if (key != nullptr && std::strcmp(key, "ResizeInProgress") == 0)
        SetPluginInfo_bool(Code("rsip"), value, 0);
    return rc;
}

int32_t MCPluginInstanceProxy_MPAPI_1::SetPluginValue_double(const char* key, double value)
{
    if (!IsAPI3FunctionSupported("SetPluginValue_double"))
        return kNotOffered;
    return MCMorvaAPI3InstanceProxy::SetPluginValue_double(key, value);
}

int32_t MCPluginInstanceProxy_MPAPI_1::SetProcessActive(bool active)
{
    if (IsAPI3FunctionSupported("SetProcessActive"))
        return MCMorvaAPI3InstanceProxy::SetProcessActive(active);
    return OLDER_CALL(MP_MPAPI_1_SetProcessActive, m_handle, active);
}

int32_t MCPluginInstanceProxy_MPAPI_1::SetTrackName(const char* name)
{
    if (IsAPI3FunctionSupported("SetTrackName"))
        return MCMorvaAPI3InstanceProxy::SetTrackName(name);
    return OLDER_CALL(MP_MPAPI_1_SetPluginValueStr, m_handle, "track_name", name);
}

int32_t MCPluginInstanceProxy_MPAPI_1::TranslateController(int32_t control, double state, MCFixedStringBase& text)
{
    if (IsAPI3FunctionSupported("TranslateController"))
        return MCMorvaAPI3InstanceProxy::TranslateController(control, state, text);
    if (OLDER_FN(MP_MPAPI_1_TranslateController) == nullptr)
        return kNotOffered;
    char buffer[256] = {};
    const int32_t rc = OLDER_CALL(MP_MPAPI_1_TranslateController, m_handle, control, state, buffer, 255);
    buffer[255] = '\0';
    text.Clear();
    text.Assign(buffer, strnlen(buffer, text.Capacity()));
    return rc;
}

int32_t MCPluginInstanceProxy_MPAPI_1::TransportChange(bool playing, bool recording, bool cycleActive,
                                                       int32_t loopStart, int32_t loopEnd)
{
    if (IsAPI3FunctionSupported("TransportChange"))
        return MCMorvaAPI3InstanceProxy::TransportChange(playing, recording, cycleActive, loopStart, loopEnd);
    return OLDER_CALL(MP_MPAPI_1_TransportChange, m_handle, playing, cycleActive, loopStart, loopEnd);
}

int32_t MCPluginInstanceProxy_MPAPI_1::SetSideChainNum(uint32_t count)
{
    if (IsAPI3FunctionSupported("SetSideChainNum"))
        return MCMorvaAPI3InstanceProxy::SetSideChainNum(count);
    return SetPluginInfo_uint32_t(Code("side"), count, 0);
}

int32_t MCPluginInstanceProxy_MPAPI_1::SelectControl(uint32_t control)
{
    if (IsAPI3FunctionSupported("SelectControl"))
        return MCMorvaAPI3InstanceProxy::SelectControl(control);
    return SetPluginInfo_uint32_t(Code("sctr"), control, 0);
}

int32_t MCPluginInstanceProxy_MPAPI_1::LoadFactoryPresetByIndex(uint64_t index)
{
    if (IsAPI3FunctionSupported("LoadFactoryPresetByIndex"))
        return MCMorvaAPI3InstanceProxy::LoadFactoryPresetByIndex(index);
    return OLDER_CALL(MP_MPAPI_1_SetPluginInfo_size_t, m_handle, Code("lfpi"), static_cast<size_t>(index), int64_t{0});
}

int32_t MCPluginInstanceProxy_MPAPI_1::LoadFactoryPresetByName(const char* name)
{
    if (IsAPI3FunctionSupported("LoadFactoryPresetByName"))
        return MCMorvaAPI3InstanceProxy::LoadFactoryPresetByName(name);
    SetPluginInfo_c_str(Code("lfps"), name, 0);
    return kNotOffered;  // the older interface tells no outcome of a load by name
}

int32_t MCPluginInstanceProxy_MPAPI_1::ReadResource(uint32_t code, int64_t extra, MCStMemObj& destination)
{
    auto* fn = OLDER_FN(MP_MPAPI_1_GetPluginInfo_MCStMemObj);
    if (fn == nullptr)
        return kNotOffered;
    return WithBlock(
        "MP_MPAPI_1_GetPluginInfo_MCStMemObj", [&](MPAPI_1MemBlock& b) { return fn(m_handle, code, &b, extra); },
        &destination, false, true);
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetProcessCodeManagerXML(MCStMemObj& xml)
{
    if (IsAPI3FunctionSupported("GetProcessCodeManagerXML"))
        return MCMorvaAPI3InstanceProxy::GetProcessCodeManagerXML(xml);
    return ReadResource(Code("pcmX"), 0, xml);
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetPlugInCategories(MCStMemObj& categories)
{
    if (IsAPI3FunctionSupported("GetPlugInCategories"))
        return MCMorvaAPI3InstanceProxy::GetPlugInCategories(categories);
    return ReadResource(Code("pcat"), 0, categories);
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetAlgXML(MCStMemObj& xml)
{
    if (IsAPI3FunctionSupported("GetAlgXML"))
        return MCMorvaAPI3InstanceProxy::GetAlgXML(xml);
    return ReadResource(Code("AlgR"), 0, xml);
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetControlMappingResource(int32_t param, MCStMemObj& resource)
{
    if (IsAPI3FunctionSupported("GetControlMappingResource"))
        return MCMorvaAPI3InstanceProxy::GetControlMappingResource(param, resource);
    return ReadResource(Code("XPGT"), static_cast<int64_t>(param), resource);
}

// --- resources, windows and events ---

int32_t MCPluginInstanceProxy_MPAPI_1::GetPluginResource(MCFourCC type, uint16_t id, MCStMemObj& destination)
{
    auto* fn = OLDER_FN(MP_MPAPI_1_GetResource);
    if (fn == nullptr)
        return kNotOffered;
    return WithBlock(
        "MP_MPAPI_1_GetResource",
        [&](MPAPI_1MemBlock& b) { return fn(m_handle, type.Code(), static_cast<int16_t>(id), &b); }, &destination,
        false, false);
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetPageTableXML(MCStMemObj& destination)
{
    auto* fn = OLDER_FN(MP_MPAPI_1_GetPageTableResource);
    if (fn == nullptr)
        return kNotOffered;
    return WithBlock(
        "MP_MPAPI_1_GetPageTableResource", [&](MPAPI_1MemBlock& b) { return fn(m_handle, &b); }, &destination, false,
        false);
}

int32_t MCPluginInstanceProxy_MPAPI_1::SendWindow(MPAPI_1WindowRecord& record)
{
    return Store(OLDER_CALL(MP_MPAPI_1_ActivateWindow, m_handle, &record));
}

int32_t MCPluginInstanceProxy_MPAPI_1::ActivatePrimaryWindowAt(void* view, int32_t position)
{
    MPAPI_1WindowRecord record;
    void* window = nullptr;
    if (view != nullptr)
        std::memcpy(&window, view, sizeof window);  // the view's first member
    FillMPAPI_1ViewRecord(window, record);
    const uint32_t p = static_cast<uint32_t>(position);
    record.m_top = static_cast<int16_t>(static_cast<uint16_t>(p >> 16));
    record.m_left = static_cast<int16_t>(static_cast<uint16_t>(p & 0xFFFFu));
    record.m_bottom = 0;
    record.m_right = 0;
    return SendWindow(record);
}

int32_t MCPluginInstanceProxy_MPAPI_1::ActivatePrimaryWindow(intptr_t hostArgument)
{
    return ActivatePrimaryWindowAt(reinterpret_cast<void*>(hostArgument), 0);
}

int32_t MCPluginInstanceProxy_MPAPI_1::ActivateWindow(const SMPAPI_1WindowDescriptor* descriptor)
{
    if (descriptor == nullptr)
        return kBadArgument;
    MPAPI_1WindowRecord record;
    if (descriptor->m_native_window != nullptr) {
        record.m_window = descriptor->m_native_window;
    } else {
        if (descriptor->m_window_ref != nullptr)
            record.m_window = *descriptor->m_window_ref;
        record.m_thread_id = static_cast<uint32_t>(::syscall(SYS_gettid));
    }
    ViewBoundsToMPAPI_1({record.m_window, descriptor->m_x, descriptor->m_y, descriptor->m_width, descriptor->m_height},
                        record);
    std::memcpy(record.m_flags, descriptor->m_flags, sizeof record.m_flags);
    return SendWindow(record);
}

int32_t MCPluginInstanceProxy_MPAPI_1::ActivateWindow(const SPluginWindowRecord& window)
{
    SMPAPI_1WindowDescriptor descriptor;
    descriptor.m_native_window = window.m_native_window;
    return ActivateWindow(&descriptor);
}

int32_t MCPluginInstanceProxy_MPAPI_1::ActivateNativeWindow(const SMPAPI_1NativeViewBounds& bounds)
{
    MPAPI_1WindowRecord record;
    ViewBoundsToMPAPI_1(bounds, record);
    return SendWindow(record);
}

int32_t MCPluginInstanceProxy_MPAPI_1::ActivateNativeWindow(void* nativeWindow)
{
    SMPAPI_1NativeViewBounds bounds;
    bounds.m_window = nativeWindow;
    return ActivateNativeWindow(bounds);
}

int32_t MCPluginInstanceProxy_MPAPI_1::DeactivateWindow()
{
    if ((m_state & kStateGUICreated) == 0)
        return GetErrorCode();
    return Store(OLDER_CALL(MP_MPAPI_1_DeactivateWindow, m_handle));
}

int32_t MCPluginInstanceProxy_MPAPI_1::SendEvent(MPAPI_1Exports::MP_MPAPI_1_DoMouseMove_t* fn, const char* name,
                                                 MCEventData* event)
{
    if (fn == nullptr)
        return kNotOffered;
    if (event == nullptr)
        return kBadArgument;
    MPAPI_1EventRecord record;
    EventDataToMPAPI_1(*event, record, m_host_value_103);
    return CallOlder(fn, name, m_handle, &record);
}

int32_t MCPluginInstanceProxy_MPAPI_1::DoMouseDown(MCEventData* event)
{
    auto* fn = OLDER_FN(MP_MPAPI_1_DoMouseDown);
    if (fn == nullptr)
        return kNotOffered;
    if (event == nullptr)
        return kBadArgument;
    MPAPI_1EventRecord record;
    EventDataToMPAPI_1(*event, record, m_host_value_103);
    const int32_t rc = CallOlder(fn, "MP_MPAPI_1_DoMouseDown", m_handle, &record);
    MPAPI_1EventToEventDataVersioned(record, *event, m_host_value_103);
    return rc;
}

int32_t MCPluginInstanceProxy_MPAPI_1::DoMouseMove(MCEventData* e)
{
    return SendEvent(OLDER_FN(MP_MPAPI_1_DoMouseMove), "MP_MPAPI_1_DoMouseMove", e);
}
int32_t MCPluginInstanceProxy_MPAPI_1::DoMouseUp(MCEventData* e)
{
    return SendEvent(OLDER_FN(MP_MPAPI_1_DoMouseUp), "MP_MPAPI_1_DoMouseUp", e);
}
int32_t MCPluginInstanceProxy_MPAPI_1::DoMouseWheel(MCEventData* e)
{
    return SendEvent(OLDER_FN(MP_MPAPI_1_DoMouseWheel), "MP_MPAPI_1_DoMouseWheel", e);
}

int32_t MCPluginInstanceProxy_MPAPI_1::DoKeyDown(MCEventData* event, bool& handled)
{
    if (OLDER_FN(MP_MPAPI_1_DoKeyDown) == nullptr)
        return kNotOffered;
    if (event == nullptr)
        return kBadArgument;
    MPAPI_1EventRecord record;
    EventDataToMPAPI_1(*event, record, m_host_value_103);
    return OLDER_CALL(MP_MPAPI_1_DoKeyDown, m_handle, &record, &handled);
}

int32_t MCPluginInstanceProxy_MPAPI_1::DoKeyUp(MCEventData* event, bool& handled)
{
    if (OLDER_FN(MP_MPAPI_1_DoKeyUp) == nullptr)
        return kNotOffered;
    if (event == nullptr)
        return kBadArgument;
    MPAPI_1EventRecord record;
    EventDataToMPAPI_1(*event, record, m_host_value_103);
    return OLDER_CALL(MP_MPAPI_1_DoKeyUp, m_handle, &record, &handled);
}

int32_t MCPluginInstanceProxy_MPAPI_1::DoTouch(MCStMemObj& touches, bool& handled)
{
    if (OLDER_FN(MP_MPAPI_1_DoTouch) == nullptr)
        return kNotOffered;
    Utils::MCStMemObj list;
    if (!MemObjToMPAPI_1Records(touches, list, m_host_value_105))
        return kBadArgument;
    return OLDER_CALL(MP_MPAPI_1_DoTouch, m_handle, static_cast<const void*>(list.Data()), &handled);
}

// --- process side ---

int32_t MCPluginInstanceProxy_MPAPI_1::UpdateAlgBuf(BUFFER_HEADER** buffers)
{
    if (OLDER_FN(MP_MPAPI_1_UpdateAlgBuf) != nullptr)
        return OLDER_CALL(MP_MPAPI_1_UpdateAlgBuf, m_handle, buffers);
    if (OLDER_FN(MP_MPAPI_1_UpdateAlg) != nullptr)
        return OLDER_CALL(MP_MPAPI_1_UpdateAlg, m_handle);
    return 0;
}

// The older interface takes the value alone.
int32_t MCPluginInstanceProxy_MPAPI_1::UpdatePar(uint32_t /*param*/, int32_t value, BUFFER_HEADER** /*buffers*/)
{
    return OLDER_CALL(MP_MPAPI_1_UpdatePar, m_handle, value);
}

int32_t MCPluginInstanceProxy_MPAPI_1::ResetAudioBuffers() { return InitAlg(); }

int32_t MCPluginInstanceProxy_MPAPI_1::SetChainerOutputsOffset(int32_t offset, uint32_t port)
{
    return OLDER_CALL(MP_MPAPI_1_SetChainerOutputsOffset, m_handle, offset, port);
}
int32_t MCPluginInstanceProxy_MPAPI_1::SetChainerInputsOffset(int32_t offset, uint32_t port)
{
    return OLDER_CALL(MP_MPAPI_1_SetChainerInputsOffset, m_handle, offset, port);
}
int32_t MCPluginInstanceProxy_MPAPI_1::SetChainerSideChainOffset(int32_t offset, uint32_t port)
{
    return OLDER_CALL(MP_MPAPI_1_SetChainerSideChainOffset, m_handle, offset, port);
}

int32_t MCPluginInstanceProxy_MPAPI_1::MetersGetInfo(uint32_t meter, MorvaMeterInfo& info)
{
    MPAPI_1MeterInfoRecord record;
    const int32_t rc = OLDER_CALL(MP_MPAPI_1_MetersGetInfo, m_handle, meter, &record);
    if (rc == 0)
        CopyMPAPI_1Name(record, info);
    return rc;
}

int32_t MCPluginInstanceProxy_MPAPI_1::MetersGetValue(uint32_t meter, double* value, int32_t* clip)
{
    return OLDER_CALL(MP_MPAPI_1_MetersGetValue, m_handle, meter, value, clip);
}

int32_t MCPluginInstanceProxy_MPAPI_1::ReadMetersSend(BUFFER_HEADER** /*buffers*/)
{
    if (!IsProcessingReady())
        return 0;
    uint64_t size = 0;
    if (OLDER_FN(MP_MPAPI_1_ReadMetersSend) != nullptr)
        return OLDER_CALL(MP_MPAPI_1_ReadMetersSend, m_handle, &size);
    return OLDER_CALL(MP_MPAPI_1_MetersReadFromDSP, m_handle);
}

int32_t MCPluginInstanceProxy_MPAPI_1::LocateDSP(MPAPI_1::LocateInfo* info, int32_t* a, int32_t* b)
{
    return OLDER_CALL(MP_MPAPI_1_LocateDSP, m_handle, info, a, b);
}
int32_t MCPluginInstanceProxy_MPAPI_1::PreScan(MorvaSoundBuf* buffers, int32_t a, int32_t b, char* c, char* d,
                                               ExternStruct* e, sNativeShellInfo* info)
{
    return OLDER_CALL(MP_MPAPI_1_PreScan, m_handle, buffers, a, b, c, d, e, info);
}
int32_t MCPluginInstanceProxy_MPAPI_1::RetrieveNSProcessCode(ProcessorType processor, EOSType os, char* destination)
{
    return OLDER_CALL(MP_MPAPI_1_RetrieveNSProcessCode, m_handle, processor, os, destination);
}
int32_t MCPluginInstanceProxy_MPAPI_1::GetNSProcessSize(ProcessorType processor, EOSType os, size_t* size)
{
    return OLDER_CALL(MP_MPAPI_1_GetNSProcessSize, m_handle, processor, os, size);
}

// --- plug-in information by code ---

int32_t MCPluginInstanceProxy_MPAPI_1::GetPluginInfo_MCFixedString(uint32_t key, MCFixedStringBase& value,
                                                                   int64_t extra)
{
    if (OLDER_FN(MP_MPAPI_1_GetPluginInfo_MCFixedString) == nullptr)
        return kNotOffered;
    char buffer[2048] = {};
    const int32_t rc = OLDER_CALL(MP_MPAPI_1_GetPluginInfo_MCFixedString, m_handle, key, buffer, extra);
    // A child that filled the buffer left no NUL: its text ends inside it.
    buffer[sizeof buffer - 1] = '\0';
    value.Clear();
    value.Assign(buffer, strnlen(buffer, value.Capacity()));
    return rc;
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetPluginInfo_uint32_t(uint32_t key, uint32_t& value, int64_t extra)
{
    return OLDER_CALL(MP_MPAPI_1_GetPluginInfo_uint32_t, m_handle, key, &value, extra);
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetPluginInfo_size_t(uint32_t key, size_t& value, int64_t extra)
{
    return OLDER_CALL(MP_MPAPI_1_GetPluginInfo_size_t, m_handle, key, &value, extra);
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetPluginInfo_int32_t(uint32_t key, int32_t& value, int64_t extra)
{
    const int32_t rc = OLDER_CALL(MP_MPAPI_1_GetPluginInfo_int32_t, m_handle, key, &value, extra);
    if (IsStemCode(key) && value > kMaxStemCount)
        value = kStemCountCap;
    return rc;
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetPluginInfo_double(uint32_t key, double& value, int64_t extra)
{
    return OLDER_CALL(MP_MPAPI_1_GetPluginInfo_double, m_handle, key, &value, extra);
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetPluginInfo_bool(uint32_t key, bool& value, int64_t extra)
{
    return OLDER_CALL(MP_MPAPI_1_GetPluginInfo_bool, m_handle, key, &value, extra);
}

int32_t MCPluginInstanceProxy_MPAPI_1::AttachExternalBuffers(std::vector<MPAPI_1ExternalBuffer>& array)
{
    uint32_t count = 0;
    if (OLDER_CALL(MP_MPAPI_1_GetNumExternalBuffers, m_handle, &count) != 0)
        count = 0;
    array.resize(static_cast<size_t>(std::min<uint64_t>(count, kMaxMPAPI_1ExternalBuffers)));
    return static_cast<int32_t>(array.size());
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetPluginInfo_struct(uint32_t key, void* value, int64_t extra)
{
    auto* fn = OLDER_FN(MP_MPAPI_1_GetPluginInfo_struct);
    const auto call = [&](void* record) {
        return CallOlder(fn, "MP_MPAPI_1_GetPluginInfo_struct", m_handle, key, record, extra);
    };
    const bool known =
        key == Code("MInf") || key == Code("PmRq") || key == Code("caui") || key == Code("adrg") || key == Code("reqR");
    if (!known)
        return kUnknownInfoCode;
    if (fn == nullptr)
        return kNotOffered;
    if (value == nullptr)
        return kBadArgument;
    try {
        if (key == Code("MInf")) {
            MPAPI_1MeterInfoRecord record;
            const int32_t rc = call(&record);
            if (rc == 0)
                CopyMPAPI_1Name(record, *static_cast<MorvaMeterInfo*>(value));
            return rc;
        }
        if (key == Code("PmRq")) {
            MPAPI_1PmRqRecord record;
            std::vector<MPAPI_1ExternalBuffer> array;
            if (AttachExternalBuffers(array) != 0) {
                record.m_num_buffers = array.size();
                record.m_buffers = array.data();
            }
            const int32_t rc = call(&record);
            // The array is ours: the child cannot make it longer.
            if (record.m_buffers == array.data())
                record.m_num_buffers = std::min<uint64_t>(record.m_num_buffers, array.size());
            else
                record.m_buffers = nullptr;
            MPAPI_1InfoToHost(record, *static_cast<ProcessMemory::SProcessMemoryInfo*>(value));
            return rc;
        }
        if (key == Code("caui")) {
            auto& info = *static_cast<ControllerAutomationInfoVer11*>(value);
            MPAPI_1AutomationInfoRecord record;
            AutomationInfoToMPAPI_1(info, record, m_host_value_100);
            const int32_t rc = call(&record);
            MPAPI_1ToAutomationInfo(record, info, m_host_value_100);
            return rc;
        }
        if (key == Code("adrg"))
            return call(value);
        auto& request = *static_cast<ProcessMemory::SDSPReqRes*>(value);
        MPAPI_1DSPReqResRecord record;
        DSPReqResToMPAPI_1(request, record);
        std::vector<MPAPI_1ExternalBuffer> array;
        if (AttachExternalBuffers(array) != 0) {
            record.externalBuffersNum = array.size();
            record.externalBuffers = array.data();
        }
        const int32_t rc = call(&record);
        if (record.externalBuffers == array.data())
            record.externalBuffersNum = std::min<uint64_t>(record.externalBuffersNum, array.size());
        else
            record.externalBuffers = nullptr;
        MPAPI_1ToDSPReqRes(record, request);
        return rc;
    } catch (const std::exception& e) {
        MORVA_LOG(error, "DSP request records not made: " << e.what());
        return kBadArgument;  // no memory for the records
    }
}

int32_t MCPluginInstanceProxy_MPAPI_1::SetPluginInfo_uint32_t(uint32_t key, uint32_t value, int64_t extra)
{
    return OLDER_CALL(MP_MPAPI_1_SetPluginInfo_uint32_t, m_handle, key, value, extra);
}

int32_t MCPluginInstanceProxy_MPAPI_1::SetPluginInfo_struct(uint32_t key, void* value, int64_t extra)
{
    const bool passed =
        key == Code("prvt") || key == Code("prss") || key == Code("tcda") || key == Code("tfms") || key == Code("musp");
    if (!passed && key != Code("exbf"))
        return kUnknownInfoCode;
    if (passed)
        return OLDER_CALL(MP_MPAPI_1_SetPluginInfo_struct, m_handle, key, value, extra);
    if (OLDER_FN(MP_MPAPI_1_SetPluginInfo_struct) == nullptr)
        return kNotOffered;
    if (value == nullptr)
        return kBadArgument;
    const auto& descriptions = *static_cast<const std::vector<ProcessMemory::SExternBuffDesc>*>(value);
    try {
        std::vector<MPAPI_1ExternalBuffer> array(descriptions.size());
        for (size_t i = 0; i < descriptions.size(); ++i)
            CopyExternalBufferDesc(descriptions[i], array[i]);
        return OLDER_CALL(MP_MPAPI_1_SetPluginInfo_struct, m_handle, key, static_cast<void*>(array.data()),
                          static_cast<int64_t>(array.size()));
    } catch (const std::exception& e) {
        MORVA_LOG(error, "external buffer records not made: " << e.what());
        return kBadArgument;
    }
}

int32_t MCPluginInstanceProxy_MPAPI_1::SetPluginInfo_int32_t(uint32_t key, int32_t value, int64_t extra)
{
    return OLDER_CALL(MP_MPAPI_1_SetPluginInfo_int32_t, m_handle, key, value, extra);
}
int32_t MCPluginInstanceProxy_MPAPI_1::SetPluginInfo_c_str(uint32_t key, const char* value, int64_t extra)
{
    return OLDER_CALL(MP_MPAPI_1_SetPluginInfo_c_str, m_handle, key, value, extra);
}
int32_t MCPluginInstanceProxy_MPAPI_1::SetPluginInfo_bool(uint32_t key, bool value, int64_t extra)
{
    return OLDER_CALL(MP_MPAPI_1_SetPluginInfo_bool, m_handle, key, value, extra);
}

// --- text ---

int32_t MCPluginInstanceProxy_MPAPI_1::SetControllerValueFromText(int32_t control, const char* text, uint32_t* changed)
{
    if (OLDER_FN(MP_MPAPI_1_SetControllerValueFromText) == nullptr)
        return kNotOffered;
    char buffer[256] = {};
    if (text != nullptr)
        std::memcpy(buffer, text, strnlen(text, 255));
    uint8_t flag = 0;
    const int32_t rc = OLDER_CALL(MP_MPAPI_1_SetControllerValueFromText, m_handle, control, buffer, &flag);
    if (changed != nullptr)
        *changed = flag != 0 ? 1 : 0;
    return rc;
}

int32_t MCPluginInstanceProxy_MPAPI_1::TextCommandWithReplyText(const char* command, MCFixedStringBase& text)
{
    auto* fn = OLDER_FN(MP_MPAPI_1_TextCommandWithReply);
    if (fn == nullptr)
        return kNotOffered;
    Utils::MCStMemObj reply;
    const int32_t rc = WithBlock(
        "MP_MPAPI_1_TextCommandWithReply", [&](MPAPI_1MemBlock& b) { return fn(m_handle, command, &b); }, &reply, false,
        false);
    if (rc == 0 && reply.Data() != nullptr) {
        const char* bytes = reinterpret_cast<const char*>(reply.Data());
        // Up to the block's size or its first NUL, cut at the text's room.
        const size_t n = std::min<size_t>(strnlen(bytes, reply.Size()), text.Capacity() - text.Length());
        std::string tail(bytes, n);
        text << tail.c_str();
    }
    return rc;
}

int32_t MCPluginInstanceProxy_MPAPI_1::TextCommandWithReply(const char* command, MCStMemObj& reply)
{
    auto* fn = OLDER_FN(MP_MPAPI_1_TextCommandWithReply);
    if (fn == nullptr)
        return kNotOffered;
    return WithBlock(
        "MP_MPAPI_1_TextCommandWithReply", [&](MPAPI_1MemBlock& b) { return fn(m_handle, command, &b); }, &reply, true,
        false);
}

int32_t MCPluginInstanceProxy_MPAPI_1::SetPluginValueStr(const char* key, const char* text)
{
    return OLDER_CALL(MP_MPAPI_1_SetPluginValueStr, m_handle, key, text);
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetPluginValueBinary(const char*, void*, size_t) { return kNotOffered; }

int32_t MCPluginInstanceProxy_MPAPI_1::GetPluginValueStr(const char* key, MCFixedStringBase& text)
{
    if (OLDER_FN(MP_MPAPI_1_GetPluginValueStr) == nullptr)
        return kNotOffered;
    const int32_t rc =
        OLDER_CALL(MP_MPAPI_1_GetPluginValueStr, m_handle, key, text.Buffer(), static_cast<uint32_t>(text.Capacity()));
    // A text that filled the whole buffer has no NUL: it is cut at the capacity.
    const void* nul = std::memchr(text.Buffer(), '\0', text.Capacity());
    text.SetLength(nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - text.Buffer())
                                  : text.Capacity());
    return rc;
}

bool MCPluginInstanceProxy_MPAPI_1::ReadValueText(const char* key, char (&buffer)[1024])
{
    std::memset(buffer, 0, sizeof buffer);
    if (OLDER_CALL(MP_MPAPI_1_GetPluginValueStr, m_handle, key, buffer, 1023u) != 0)
        return false;
    buffer[1023] = '\0';
    return buffer[0] != '\0';
}

float MCPluginInstanceProxy_MPAPI_1::GetPluginValue_float(const char* key, float defaultValue)
{
    char text[1024];
    return ReadValueText(key, text) ? std::strtof(text, nullptr) : defaultValue;
}

double MCPluginInstanceProxy_MPAPI_1::GetPluginValue_double(const char* key, double defaultValue)
{
    char text[1024];
    return ReadValueText(key, text) ? std::strtod(text, nullptr) : defaultValue;
}

bool MCPluginInstanceProxy_MPAPI_1::GetPluginValue_bool(const char* key, bool defaultValue)
{
    char text[1024];
    if (!ReadValueText(key, text))
        return defaultValue;
    if (strcasecmp(text, "1") == 0 || strcasecmp(text, "true") == 0 || strcasecmp(text, "yes") == 0)
        return true;
    if (strcasecmp(text, "0") == 0 || strcasecmp(text, "false") == 0 || strcasecmp(text, "no") == 0)
        return false;
    return defaultValue;
}

int32_t MCPluginInstanceProxy_MPAPI_1::GetPluginValue_int32_t(const char* key, int32_t defaultValue)
{
    static constexpr struct {
        const char* key;
        uint32_t code;
    } kKeyCodes[] = {
        {"inputs:num", Code("inpu")},     {"sidechain_inputs:num", Code("nsci")},
        {"inputs:stem", Code("istm")},    {"outputs:stem", Code("ostm")},
        {"coefs:num", Code("gncf")},      {"coefs:offset", Code("cOfs")},
        {"samplerate:max", Code("maxr")}, {"channels:num:max", Code("mnch")},
        {"tail:length", Code("tail")},    {"through_delay", Code("dlay")},
    };
    if (key != nullptr) {
        for (const auto& k : kKeyCodes) {
            if (std::strcmp(key, k.key) == 0) {
                int32_t value = defaultValue;
                return GetPluginInfo_int32_t(k.code, value, 0) == 0 ? value : defaultValue;
            }
        }
    }
    char text[1024];
    return ReadValueText(key, text) ? static_cast<int32_t>(std::strtol(text, nullptr, 10)) : defaultValue;
}

uint32_t MCPluginInstanceProxy_MPAPI_1::GetPluginValue_uint32_t(const char* key, uint32_t defaultValue)
{
    char text[1024];
    return ReadValueText(key, text) ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : defaultValue;
}

int64_t MCPluginInstanceProxy_MPAPI_1::GetPluginValue_int64_t(const char* key, int64_t defaultValue)
{
    char text[1024];
    return ReadValueText(key, text) ? static_cast<int64_t>(std::strtoll(text, nullptr, 10)) : defaultValue;
}

uint64_t MCPluginInstanceProxy_MPAPI_1::GetPluginValue_uint64_t(const char* key, uint64_t defaultValue)
{
    char text[1024];
    return ReadValueText(key, text) ? static_cast<uint64_t>(std::strtoull(text, nullptr, 10)) : defaultValue;
}

// --- this class's own ---

int32_t MCPluginInstanceProxy_MPAPI_1::ForceDoIdle()
{
    if (OLDER_FN(MP_MPAPI_1_ForceDoIdle) == nullptr)
        return kNotOffered;
    if ((m_state & kStateGUICreated) != 0)
        Store(OLDER_CALL(MP_MPAPI_1_ForceDoIdle, m_handle));
    return GetErrorCode();
}

int32_t MCPluginInstanceProxy_MPAPI_1::DoIdle()
{
    if (OLDER_FN(MP_MPAPI_1_DoIdle) == nullptr)
        return kNotOffered;
    if ((m_state & kStateInstanceCreated) == 0)
        return 0;
    return OLDER_CALL(MP_MPAPI_1_DoIdle, m_handle);
}

int32_t MCPluginInstanceProxy_MPAPI_1::ReleaseTextures()
{
    if (OLDER_FN(MP_MPAPI_1_ReleaseTextures) == nullptr)
        return kNotOffered;
    return Store(OLDER_CALL(MP_MPAPI_1_ReleaseTextures, m_handle));
}
