// The operations of a child instance proxy that reach the child.
#include <algorithm>
#include <cstring>
#include <utility>

#include "framework/MCFourCC.h"
#include "framework/MCSafeAssert.h"
#include "hosting/MCNativeProcessFunc.h"
#include "hosting/MCPluginInstanceProxy.h"
#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/MCStPath.h"
#include "platform/morvalib/RM.h"

using namespace mvMorvaV14_0_83_84;

// The framework's alphanumeric shift of a four-character code: the code read
// as a number in the digits 0-9, A-Z, a-z (characters outside them are kept
// and skipped), with carries; it wraps around within its digits.
uint32_t OffsetOSTypeAlphanumerically(uint32_t code, int32_t offset)
{
    // The position in this table is the digit's value: '0' is 0, 'A' is 10, 'a' is 36 and 'z' is
    // 61. Reordering the characters would change every shifted code.
    static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    constexpr int64_t kBase = 62;
    char chars[4];
    int positions[4];
    int count = 0;
    for (int i = 0; i < 4; ++i) {
        // The highest byte comes first, so chars[0] is the leftmost character of the code and the
        // last digit found is the least significant one.
        chars[i] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
        // strchr also finds the terminator of kDigits, so the second test is what keeps a zero
        // byte from being counted as a digit.
        if (std::strchr(kDigits, chars[i]) != nullptr && chars[i] != '\0')
            positions[count++] = i;
    }
    // With no digit there is nothing to shift, and the code goes back as it came whatever the
    // offset.
    if (count == 0)
        return code;
    // The modulus ends as 62 to the power of count, at most 62^4 = 14776336, so value plus any
    // 32-bit offset stays well inside 64 bits.
    int64_t modulus = 1;
    int64_t value = 0;
    for (int k = 0; k < count; ++k) {
        modulus *= kBase;
        value = value * kBase + (std::strchr(kDigits, chars[positions[k]]) - kDigits);
    }
    // In C++ the remainder of a negative number is negative or zero; adding the modulus and taking
    // the remainder again brings the value into 0..modulus-1. "Ab0z" shifted by 1 becomes "Ab10",
    // "A-zz" becomes "B-00" with the dash in place, and "0000" shifted by -1 becomes "zzzz".
    value = ((value + offset) % modulus + modulus) % modulus;
    // Digits are written from the last position to the first, since each remainder yields the
    // lowest digit still left. Positions that hold no digit are not touched.
    for (int k = count - 1; k >= 0; --k) {
        chars[positions[k]] = kDigits[value % kBase];
        value /= kBase;
    }
    uint32_t out = 0;
    // The cast to unsigned char matters where char is signed: a byte of 0x80 or more would
    // otherwise be sign-extended and overwrite the bytes already gathered in out.
    for (char c : chars)
        out = (out << 8) | static_cast<unsigned char>(c);
    return out;
}

namespace {

// The export is given a GUI name in any case. The JSON-RPC road in GetDrawInstructions passes
// guiName on as it came, null included.
const char* PrimaryIfNull(const char* guiName) { return guiName != nullptr ? guiName : "Primary"; }

}  // namespace

// --- routed both ways ---

#define MP_ROUTED0(Op, ExportName)                        \
    int32_t MCPluginInstanceProxy::Op()                   \
    {                                                     \
        if (UsesAPI3(API3Road::Op))                       \
            return MCMorvaAPI3InstanceProxy::Op();        \
        return CallChild(Funcs().ExportName, m_instance); \
    }

// The macro uses Op for the road, for the base class method and for the method it defines, so the
// three must be spelled alike. The export is named separately and receives the instance as its
// sole argument.
MP_ROUTED0(CallProcessSideAlloc, MP_CallProcessSideAlloc)
MP_ROUTED0(CopySetup, MP_CopySetup)
MP_ROUTED0(CreateAdditionalGUIs, MP_CreateAdditionalGUIs)
MP_ROUTED0(DisposeAdditionalGUIs, MP_DisposeAdditionalGUIs)
MP_ROUTED0(InitAlg, MP_InitAlg)
MP_ROUTED0(InitInstanceData, MP_InitInstanceData)
MP_ROUTED0(UpdateAlg, MP_UpdateAlg)
#undef MP_ROUTED0

int32_t MCPluginInstanceProxy::DoIdleAlg()
{
    // Idle calls may arrive before CreateInstance or after the instance is gone; they are answered
    // with 0 and the child is not called.
    if ((m_state & kStateInstanceCreated) == 0)
        return 0;
    // The channel may call the function the child handed over for idle time.
    if (UsesAPI3(API3Road::DoIdleAlg))
        return ContainChild("DoIdleAlg", [this] { return MCMorvaAPI3InstanceProxy::DoIdleAlg(); });
    return CallChild(Funcs().MP_DoIdleAlg, m_instance);
}

int32_t MCPluginInstanceProxy::GetActiveSetupType(MCFourCC* setup)
{
    if (UsesAPI3(API3Road::GetActiveSetupType))
        return MCMorvaAPI3InstanceProxy::GetActiveSetupType(setup);
    return CallChild(Funcs().MP_GetActiveSetupType, m_instance, setup);
}

int32_t MCPluginInstanceProxy::GetChunk(uint32_t chunkType, MCStMemObj& chunk, bool specific)
{
    if (UsesAPI3(API3Road::GetChunk))
        return MCMorvaAPI3InstanceProxy::GetChunk(chunkType, chunk, specific);
    return CallChild(Funcs().MP_GetChunk, m_instance, chunkType, chunk, specific);
}

// The size comes before the flag and the chunk type here, while GetChunk takes the type first;
// both roads keep the order of this signature.
int32_t MCPluginInstanceProxy::GetChunkSize(size_t* size, bool specific, uint32_t chunkType)
{
    if (UsesAPI3(API3Road::GetChunkSize))
        return MCMorvaAPI3InstanceProxy::GetChunkSize(size, specific, chunkType);
    return CallChild(Funcs().MP_GetChunkSize, m_instance, size, specific, chunkType);
}

int32_t MCPluginInstanceProxy::GetControlNameOfLength(int32_t control, int32_t length, char** name)
{
    if (UsesAPI3(API3Road::GetControlNameOfLength))
        return MCMorvaAPI3InstanceProxy::GetControlNameOfLength(control, length, name);
    return CallChild(Funcs().MP_GetControlNameOfLength, m_instance, control, length, name);
}

int32_t MCPluginInstanceProxy::GetControlState(int32_t control, double* state)
{
    if (UsesAPI3(API3Road::GetControlState))
        return MCMorvaAPI3InstanceProxy::GetControlState(control, state);
    // The export call below dereferences state, so null has to be refused first. The test does not
    // cover the JSON-RPC road, which gets the pointer itself.
    if (state == nullptr)
        return -1;
    return CallChild(Funcs().MP_GetControlState, m_instance, control, *state);
}

int32_t MCPluginInstanceProxy::GetDrawInstructions(MCStMemObj& buffer, const char* guiName)
{
    if (UsesAPI3(API3Road::GetDrawInstructions))
        return MCMorvaAPI3InstanceProxy::GetDrawInstructions(buffer, guiName);
    // This road uses the export that takes a GUI name, so a null name is replaced by "Primary"
    // before the call.
    return CallChild(Funcs().MP_GetDrawInstructionsForGui, m_instance, PrimaryIfNull(guiName), buffer);
}

int32_t MCPluginInstanceProxy::GetDrawInstructionsForControl(int32_t control, MCStMemObj& buffer, const char* guiName)
{
    if (UsesAPI3(API3Road::GetDrawInstructionsForControl))
        return MCMorvaAPI3InstanceProxy::GetDrawInstructionsForControl(control, buffer, guiName);
    // The export takes no GUI name, so guiName counts on the JSON-RPC road only. The widening goes
    // through int64_t and keeps the sign: control -1 arrives as the largest size_t, not as
    // 4294967295 in a 64-bit build.
    return CallChild(Funcs().MP_GetDrawInstructionsForControl, m_instance,
                     static_cast<size_t>(static_cast<int64_t>(control)), buffer);
}

int32_t MCPluginInstanceProxy::GetGraphDataAsGraphicStream(MCStMemObj& stream)
{
    if (UsesAPI3(API3Road::GetGraphDataAsGraphicStream))
        return MCMorvaAPI3InstanceProxy::GetGraphDataAsGraphicStream(stream);
    return CallChild(Funcs().MP_GetGraphDataAsGraphicStream, m_instance, stream);
}

int32_t MCPluginInstanceProxy::GetGraphDataAsGraphicStreamForControl(int32_t control, MCStMemObj& stream)
{
    if (UsesAPI3(API3Road::GetGraphDataAsGraphicStreamForControl))
        return MCMorvaAPI3InstanceProxy::GetGraphDataAsGraphicStreamForControl(control, stream);
    // The control is widened with its sign, in the same way as for GetDrawInstructionsForControl.
    return CallChild(Funcs().MP_GetGraphDataAsGraphicStreamForControl, m_instance,
                     static_cast<size_t>(static_cast<int64_t>(control)), stream);
}

int32_t MCPluginInstanceProxy::GetNumChunks(uint32_t* count)
{
    if (UsesAPI3(API3Road::GetNumChunks))
        return MCMorvaAPI3InstanceProxy::GetNumChunks(count);
    return CallChild(Funcs().MP_GetNumChunks, m_instance, count);
}

int32_t MCPluginInstanceProxy::GetParamState(uint32_t param, double* state)
{
    if (UsesAPI3(API3Road::GetParamState))
        return MCMorvaAPI3InstanceProxy::GetParamState(param, state);
    // The export takes a signed index, so 0xFFFFFFFF arrives as -1. The proxy checks no range on
    // either road.
    return CallChild(Funcs().MP_GetParamState, m_instance, static_cast<int>(param), state);
}

int32_t MCPluginInstanceProxy::GetParamValueString(int32_t param, MCFixedStringBase& text)
{
    if (UsesAPI3(API3Road::GetParamValueString))
        return MCMorvaAPI3InstanceProxy::GetParamValueString(param, text);
    return CallChild(Funcs().MP_GetParamValueString, m_instance, param, text);
}

float MCPluginInstanceProxy::GetPluginValue_float(const char* key, float defaultValue)
{
    if (UsesAPI3(API3Road::GetPluginValue_float))
        return MCMorvaAPI3InstanceProxy::GetPluginValue_float(key, defaultValue);
    // Without the JSON-RPC method the float is read as its four raw bytes, so the child must hold
    // the key in that same form. Any nonzero code gives the default, even if the child had already
    // written to value.
    float value = defaultValue;
    return GetPluginValueBinary(key, &value, sizeof value) == 0 ? value : defaultValue;
}

double MCPluginInstanceProxy::GetPluginValue_double(const char* key, double defaultValue)
{
    if (UsesAPI3(API3Road::GetPluginValue_double))
        return MCMorvaAPI3InstanceProxy::GetPluginValue_double(key, defaultValue);
    // Same scheme as for float, but eight bytes are asked for; the two getters are not
    // interchangeable for one key.
    double value = defaultValue;
    return GetPluginValueBinary(key, &value, sizeof value) == 0 ? value : defaultValue;
}

int32_t MCPluginInstanceProxy::ChangeSampleRate(uint32_t sampleRate)
{
    // The result is held back rather than returned at once, because the event below has to follow
    // on both roads.
    const int32_t rc = UsesAPI3(API3Road::ChangeSampleRate)
                           ? MCMorvaAPI3InstanceProxy::ChangeSampleRate(sampleRate)
                           : CallChild(Funcs().MP_ChangeSampleRate, m_instance, static_cast<int>(sampleRate));
    // The event goes out whatever rc says, so a rate the child refused is reported as well. The
    // number is the same signed 32-bit reading that the export gets.
    m_bi_client.add_property("value", static_cast<int64_t>(static_cast<int32_t>(sampleRate)));
    m_bi_client.send_event("ChangeSampleRate");
    return rc;
}

int32_t MCPluginInstanceProxy::InitGUI(bool noImages)
{
    // Both roads pass their result through Store, as ActivateWindowForGui and
    // DeactivateWindowForGui do; a further road added here would have to do the same.
    if (UsesAPI3(API3Road::InitGUI))
        return Store(MCMorvaAPI3InstanceProxy::InitGUI(noImages));
    return Store(CallChild(Funcs().MP_InitGUI, m_instance, noImages));
}

int32_t MCPluginInstanceProxy::MetersReadFromDSP()
{
    // Until processing is ready the child is left alone and the answer is 0, so a caller cannot
    // tell a skipped read from a successful one. ProcessFunctionLock, ReadMetersReceive and
    // ReadMetersSend keep the same rule.
    if (!IsProcessingReady())
        return 0;
    // The JSON-RPC call runs inside ContainChild, as it does in DoIdleAlg.
    if (UsesAPI3(API3Road::MetersReadFromDSP))
        return ContainChild("MetersReadFromDSP", [this] { return MCMorvaAPI3InstanceProxy::MetersReadFromDSP(); });
    return CallChild(Funcs().MP_MetersReadFromDSP, m_instance);
}

int32_t MCPluginInstanceProxy::MetersResetClip(uint32_t meter)
{
    if (UsesAPI3(API3Road::MetersResetClip))
        return MCMorvaAPI3InstanceProxy::MetersResetClip(meter);
    return CallChild(Funcs().MP_MetersResetClip, m_instance, meter);
}

int32_t MCPluginInstanceProxy::ProcessFunctionLock(bool lock)
{
    // A lock asked for before processing is ready is dropped, not remembered: the 0 does not mean
    // that the child holds it.
    if (!IsProcessingReady())
        return 0;
    if (UsesAPI3(API3Road::ProcessFunctionLock))
        return MCMorvaAPI3InstanceProxy::ProcessFunctionLock(lock);
    return CallChild(Funcs().MP_ProcessFunctionLock, m_instance, lock);
}

int32_t MCPluginInstanceProxy::ProcessMidi(void* midiEvent)
{
    if (UsesAPI3(API3Road::ProcessMidi))
        return MCMorvaAPI3InstanceProxy::ProcessMidi(midiEvent);
    // The export gets the event itself, not its address, so null is refused before the
    // dereference. The caller must really pass a mvMIDI::MorvaMidiEvent, since the void pointer is
    // cast without a check.
    if (midiEvent == nullptr)
        return -1;
    return CallChild(Funcs().MP_ProcessMidi, m_instance, *static_cast<mvMIDI::MorvaMidiEvent*>(midiEvent));
}

int32_t MCPluginInstanceProxy::ReadMetersReceive()
{
    if (!IsProcessingReady())
        return 0;
    if (UsesAPI3(API3Road::ReadMetersReceive))
        return MCMorvaAPI3InstanceProxy::ReadMetersReceive();
    return CallChild(Funcs().MP_ReadMetersReceive, m_instance);
}

int32_t MCPluginInstanceProxy::SetActiveSetupType(uint32_t setup)
{
    if (UsesAPI3(API3Road::SetActiveSetupType))
        return MCMorvaAPI3InstanceProxy::SetActiveSetupType(setup);
    // The base class takes the bare 32-bit code, the export takes the code wrapped in an MCFourCC.
    return CallChild(Funcs().MP_SetActiveSetupType, m_instance, MCFourCC(setup));
}

int32_t MCPluginInstanceProxy::SetAutomationRefCons(int32_t control, int64_t refCon1, int64_t refCon2)
{
    if (UsesAPI3(API3Road::SetAutomationRefCons))
        return MCMorvaAPI3InstanceProxy::SetAutomationRefCons(control, refCon1, refCon2);
    return CallChild(Funcs().MP_SetAutomationRefCons, m_instance, control, refCon1, refCon2);
}

int32_t MCPluginInstanceProxy::SetBypass(bool bypass)
{
    if (UsesAPI3(API3Road::SetBypass))
        return MCMorvaAPI3InstanceProxy::SetBypass(bypass);
    return CallChild(Funcs().MP_SetBypass, m_instance, bypass);
}

int32_t MCPluginInstanceProxy::SetChunk(uint32_t chunkType, MCStMemObj& chunk)
{
    if (UsesAPI3(API3Road::SetChunk))
        return MCMorvaAPI3InstanceProxy::SetChunk(chunkType, chunk);
    // The const wrapper is a temporary that ends with this statement, so the child can use it
    // during the call but must not keep a reference to it.
    return CallChild(Funcs().MP_SetChunk, m_instance, chunkType, Utils::MCStConstMemObj(chunk));
}

int32_t MCPluginInstanceProxy::SetMute(bool mute)
{
    // As with ChangeSampleRate, the result is kept until the event has been sent, and the event
    // does not depend on it. No mute value is added to the event here.
    const int32_t rc = UsesAPI3(API3Road::SetMute) ? MCMorvaAPI3InstanceProxy::SetMute(mute)
                                                   : CallChild(Funcs().MP_SetMute, m_instance, mute);
    m_bi_client.send_event("SetMute");
    return rc;
}

int32_t MCPluginInstanceProxy::SetControlHighlightInfo(int32_t control, bool hasPort, bool showAutoColors)
{
    if (UsesAPI3(API3Road::SetControlHighlightInfo))
        return MCMorvaAPI3InstanceProxy::SetControlHighlightInfo(control, hasPort, showAutoColors);
    return CallChild(Funcs().MP_SetControlHighlightInfo, m_instance, static_cast<unsigned>(control), hasPort,
                     showAutoColors);
}

// The road of every link-law change of a child control.
int32_t MCPluginInstanceProxy::SetControllerValue(int32_t control, double value)
{
    // The proxy does no range check on the control or the value. On the export road a negative
    // control turns into a large unsigned number, so turning it down is up to the child.
    if (UsesAPI3(API3Road::SetControllerValue))
        return MCMorvaAPI3InstanceProxy::SetControllerValue(control, value);
    return CallChild(Funcs().MP_SetControllerValue, m_instance, static_cast<unsigned>(control), value);
}

int32_t MCPluginInstanceProxy::SetPluginValue_bool(const char* key, bool value)
{
    if (UsesAPI3(API3Road::SetPluginValue_bool))
        return MCMorvaAPI3InstanceProxy::SetPluginValue_bool(key, value);
    // The value goes as the bytes of a bool, one byte on the usual platforms, which matches the
    // single byte that GetPluginValue_bool reads.
    return SetPluginValueBinary(key, &value, sizeof value);
}

int32_t MCPluginInstanceProxy::SetPluginValue_double(const char* key, double value)
{
    if (UsesAPI3(API3Road::SetPluginValue_double))
        return MCMorvaAPI3InstanceProxy::SetPluginValue_double(key, value);
    return SetPluginValueBinary(key, &value, sizeof value);
}

int32_t MCPluginInstanceProxy::SetProcessActive(bool active)
{
    if (UsesAPI3(API3Road::SetProcessActive))
        return MCMorvaAPI3InstanceProxy::SetProcessActive(active);
    return CallChild(Funcs().MP_SetProcessActive, m_instance, active);
}

int32_t MCPluginInstanceProxy::TranslateController(int32_t control, double state, MCFixedStringBase& text)
{
    if (UsesAPI3(API3Road::TranslateController))
        return MCMorvaAPI3InstanceProxy::TranslateController(control, state, text);
    // The child is told 255 although the buffer has 256 bytes, so the last byte is left over for
    // the terminator set below.
    char buffer[256] = {};
    const int32_t rc =
        CallChild(Funcs().MP_TranslateController, m_instance, static_cast<unsigned>(control), state, buffer, 255);
    // The terminator is set again after the call, so that even a child that fills the buffer to
    // its end leaves a string that can be read.
    buffer[255] = '\0';
    // The text is replaced whatever rc is: after a failure it holds what the child wrote into the
    // buffer, or nothing if it wrote nothing.
    text.Clear();
    text << buffer;
    return rc;
}

int32_t MCPluginInstanceProxy::TransportChange(bool playing, bool recording, bool cycleActive, int32_t loopStart,
                                               int32_t loopEnd)
{
    if (UsesAPI3(API3Road::TransportChange))
        return MCMorvaAPI3InstanceProxy::TransportChange(playing, recording, cycleActive, loopStart, loopEnd);
    // The export has no argument for recording, so that flag reaches the child by JSON-RPC only.
    return CallChild(Funcs().MP_TransportChange, m_instance, playing, cycleActive, loopStart, loopEnd);
}

// --- windows ---

int32_t MCPluginInstanceProxy::ActivatePrimaryWindow(intptr_t hostArgument)
{
    return ActivateWindowForGui("Primary", hostArgument);
}

int32_t MCPluginInstanceProxy::ActivateWindow(const SPluginWindowRecord& window)
{
    // A native window wins over the host argument: m_host_argument is read only when
    // m_native_window is null.
    if (window.m_native_window == nullptr)
        return ActivateWindowForGui("Primary", window.m_host_argument);
    return ActivateNativeWindow(window.m_native_window);
}

int32_t MCPluginInstanceProxy::ActivateWindowForGui(const char* guiName, intptr_t hostArgument)
{
    // The integer is the address of a view and is passed on as a pointer without a check; 0
    // becomes a null view.
    return Store(
        CallChild(Funcs().MP_ActivateWindowForGui, m_instance, guiName, reinterpret_cast<MSPluginView*>(hostArgument)));
}

int32_t MCPluginInstanceProxy::ActivateNativeWindow(void* nativeWindow)
{
    // The export is tested before a view is made, so a child that lacks it leaves m_views as it
    // was.
    if (Funcs().MP_ActivateWindow == nullptr)
        return kNotOffered;
    // The child receives the address of this view, so the view must not move or die while the
    // child may use it. The vector holds pointers, so its growth moves those and not the views.
    // The entry also stays in m_views when the child then reports an error.
    try {
        m_views.push_back(std::make_unique<PluginViewManager::MCPluginViewWin>());
    } catch (const std::exception& e) {
        MORVA_LOG(error, "native window not recorded: " << e.what());
        return -1;
    }
    MC_SAFE_ASSERT(!m_views.empty() && m_views.back() != nullptr);
    // The native window must be in place before the call below, because the child gets nothing but
    // the view.
    m_views.back()->m_native_window = nativeWindow;
    // The child reads this MCPluginViewWin as an MSPluginView, so the start of the two layouts
    // must agree. The result is returned without passing through Store, unlike that of
    // ActivateWindowForGui.
    return CallChild(Funcs().MP_ActivateWindow, m_instance, reinterpret_cast<MSPluginView*>(m_views.back().get()));
}

int32_t MCPluginInstanceProxy::DeactivateWindowForGui(const char* guiName)
{
    // Without a GUI there is no window to detach: the child is not called and the proxy's present
    // error code is returned, which need not be 0.
    if ((m_state & kStateGUICreated) == 0)
        return GetErrorCode();
    return Store(CallChild(Funcs().MP_DeactivateWindowForGui, m_instance, guiName));
}

int32_t MCPluginInstanceProxy::DeactivateWindow() { return DeactivateWindowForGui("Primary"); }

int32_t MCPluginInstanceProxy::GetDrawInstructionsForGui(const char* guiName, MCStMemObj& buffer)
{
    // Going through GetDrawInstructions keeps the choice of road and the replacement of a null
    // name in one place; only the argument order differs.
    return GetDrawInstructions(buffer, guiName);
}

// --- export only ---

int32_t MCPluginInstanceProxy::ClearTouchEventsMap() { return CallChild(Funcs().MP_ClearTouchEventsMap, m_instance); }
// The GUI name goes to the export unchanged here and in the other calls for a named GUI below; a
// null is not turned into "Primary".
int32_t MCPluginInstanceProxy::ClearTouchEventsMapForGui(const char* guiName)
{
    return CallChild(Funcs().MP_ClearTouchEventsMapForGui, m_instance, guiName);
}

int32_t MCPluginInstanceProxy::UpdateAlgBuf(BUFFER_HEADER** buffers)
{
    // The child writes into a local pointer, so callers that do not want the buffers may pass
    // null. If the child writes nothing, the caller's pointer becomes null, also when the call
    // fails.
    BUFFER_HEADER* handed = nullptr;
    const int32_t rc = CallChild(Funcs().MP_UpdateAlgBuf, m_instance, &handed);
    if (buffers != nullptr)
        *buffers = handed;
    return rc;
}

int32_t MCPluginInstanceProxy::UpdatePar(uint32_t param, int32_t value, BUFFER_HEADER** buffers)
{
    // Unlike in UpdateAlgBuf, the caller's pointer goes straight to the child, so a null reaches
    // it as null and no default is written.
    return CallChild(Funcs().MP_UpdatePar, m_instance, static_cast<size_t>(param), value, buffers);
}

int32_t MCPluginInstanceProxy::ResetAudioBuffers() { return CallChild(Funcs().MP_ResetAudioBuffers, m_instance); }
int32_t MCPluginInstanceProxy::DoMouseDown(MCEventData* e) { return CallChild(Funcs().MP_DoMouseDown, m_instance, e); }
int32_t MCPluginInstanceProxy::DoMouseMove(MCEventData* e) { return CallChild(Funcs().MP_DoMouseMove, m_instance, e); }
int32_t MCPluginInstanceProxy::DoMouseUp(MCEventData* e) { return CallChild(Funcs().MP_DoMouseUp, m_instance, e); }
int32_t MCPluginInstanceProxy::DoMouseWheel(MCEventData* e)
{
    return CallChild(Funcs().MP_DoMouseWheel, m_instance, e);
}
// The proxy gives handled no value of its own, so the caller should set it to false before asking;
// the same holds for the other key and touch calls.
int32_t MCPluginInstanceProxy::DoKeyDown(MCEventData* e, bool& handled)
{
    return CallChild(Funcs().MP_DoKeyDown, m_instance, e, handled);
}
int32_t MCPluginInstanceProxy::DoKeyUp(MCEventData* e, bool& handled)
{
    return CallChild(Funcs().MP_DoKeyUp, m_instance, e, handled);
}
int32_t MCPluginInstanceProxy::DoTouch(MCStMemObj& touches, bool& handled)
{
    return CallChild(Funcs().MP_DoTouch, m_instance, touches, handled);
}
int32_t MCPluginInstanceProxy::DoMouseDownForGui(const char* g, MCEventData* e)
{
    return CallChild(Funcs().MP_DoMouseDownForGui, m_instance, g, e);
}
int32_t MCPluginInstanceProxy::DoMouseMoveForGui(const char* g, MCEventData* e)
{
    return CallChild(Funcs().MP_DoMouseMoveForGui, m_instance, g, e);
}
int32_t MCPluginInstanceProxy::DoMouseUpForGui(const char* g, MCEventData* e)
{
    return CallChild(Funcs().MP_DoMouseUpForGui, m_instance, g, e);
}
int32_t MCPluginInstanceProxy::DoMouseWheelForGui(const char* g, MCEventData* e)
{
    return CallChild(Funcs().MP_DoMouseWheelForGui, m_instance, g, e);
}
int32_t MCPluginInstanceProxy::DoKeyDownForGui(const char* g, MCEventData* e, bool& handled)
{
    return CallChild(Funcs().MP_DoKeyDownForGui, m_instance, g, e, handled);
}
int32_t MCPluginInstanceProxy::DoKeyUpForGui(const char* g, MCEventData* e, bool& handled)
{
    return CallChild(Funcs().MP_DoKeyUpForGui, m_instance, g, e, handled);
}
int32_t MCPluginInstanceProxy::DoTouchForGui(const char* g, MCStMemObj& touches, bool& handled)
{
    return CallChild(Funcs().MP_DoTouchForGui, m_instance, g, touches, handled);
}
int32_t MCPluginInstanceProxy::DragDropStart(MCEventData* e)
{
    return CallChild(Funcs().MP_DragDropStart, m_instance, e);
}
int32_t MCPluginInstanceProxy::DragDropMove(MCEventData* e)
{
    return CallChild(Funcs().MP_DragDropMove, m_instance, e);
}
int32_t MCPluginInstanceProxy::DragDropStop(MCEventData* e)
{
    return CallChild(Funcs().MP_DragDropStop, m_instance, e);
}
int32_t MCPluginInstanceProxy::SetChainerOutputsOffset(int32_t offset, uint32_t port)
{
    return CallChild(Funcs().MP_SetChainerOutputsOffset, m_instance, offset, port);
}
int32_t MCPluginInstanceProxy::SetChainerInputsOffset(int32_t offset, uint32_t port)
{
    return CallChild(Funcs().MP_SetChainerInputsOffset, m_instance, offset, port);
}
int32_t MCPluginInstanceProxy::SetChainerSideChainOffset(int32_t offset, uint32_t port)
{
    return CallChild(Funcs().MP_SetChainerSideChainOffset, m_instance, offset, port);
}
int32_t MCPluginInstanceProxy::MetersGetInfo(uint32_t meter, MorvaMeterInfo& info)
{
    return CallChild(Funcs().MP_MetersGetInfo, m_instance, meter, info);
}
int32_t MCPluginInstanceProxy::MetersGetValue(uint32_t meter, double* value, int32_t* clip)
{
    return CallChild(Funcs().MP_MetersGetValue, m_instance, meter, value, clip);
}
int32_t MCPluginInstanceProxy::ReadMetersSend(BUFFER_HEADER** buffers)
{
    // The early 0 leaves buffers unwritten, so the caller must set its pointer before the call to
    // notice that nothing was handed over.
    if (!IsProcessingReady())
        return 0;
    return CallChild(Funcs().MP_ReadMetersSend, m_instance, buffers);
}

// The key is a four-character code and decides what extra means. SetControllerValueByName, for
// one, passes the address of a string in it. The typed variants that follow differ in the value
// they carry and use the same key and extra.
int32_t MCPluginInstanceProxy::GetPluginInfo_MCFixedString(uint32_t key, MCFixedStringBase& value, int64_t extra)
{
    return CallChild(Funcs().MP_GetPluginInfo_MCFixedString, m_instance, key, value, extra);
}
int32_t MCPluginInstanceProxy::GetPluginInfo_uint32_t(uint32_t key, uint32_t& value, int64_t extra)
{
    return CallChild(Funcs().MP_GetPluginInfo_uint32_t, m_instance, key, value, extra);
}
// The key alone tells the child what value points at: 'caui' is used with a control record, 'reqR'
// with a request for DSP resources. No size is passed, so a block of the wrong type for the key
// would be overrun.
int32_t MCPluginInstanceProxy::GetPluginInfo_struct(uint32_t key, void* value, int64_t extra)
{
    return CallChild(Funcs().MP_GetPluginInfo_struct, m_instance, key, value, extra);
}
int32_t MCPluginInstanceProxy::GetPluginInfo_size_t(uint32_t key, size_t& value, int64_t extra)
{
    return CallChild(Funcs().MP_GetPluginInfo_size_t, m_instance, key, value, extra);
}
int32_t MCPluginInstanceProxy::GetPluginInfo_int32_t(uint32_t key, int32_t& value, int64_t extra)
{
    return CallChild(Funcs().MP_GetPluginInfo_int32_t, m_instance, key, value, extra);
}
int32_t MCPluginInstanceProxy::GetPluginInfo_double(uint32_t key, double& value, int64_t extra)
{
    return CallChild(Funcs().MP_GetPluginInfo_double, m_instance, key, value, extra);
}
int32_t MCPluginInstanceProxy::GetPluginInfo_bool(uint32_t key, bool& value, int64_t extra)
{
    return CallChild(Funcs().MP_GetPluginInfo_bool, m_instance, key, value, extra);
}
int32_t MCPluginInstanceProxy::SetPluginInfo_uint32_t(uint32_t key, uint32_t value, int64_t extra)
{
    return CallChild(Funcs().MP_SetPluginInfo_uint32_t, m_instance, key, value, extra);
}
int32_t MCPluginInstanceProxy::SetPluginInfo_struct(uint32_t key, void* value, int64_t extra)
{
    return CallChild(Funcs().MP_SetPluginInfo_struct, m_instance, key, value, extra);
}
int32_t MCPluginInstanceProxy::SetPluginInfo_int32_t(uint32_t key, int32_t value, int64_t extra)
{
    return CallChild(Funcs().MP_SetPluginInfo_int32_t, m_instance, key, value, extra);
}
int32_t MCPluginInstanceProxy::SetPluginInfo_c_str(uint32_t key, const char* value, int64_t extra)
{
    return CallChild(Funcs().MP_SetPluginInfo_c_str, m_instance, key, value, extra);
}
int32_t MCPluginInstanceProxy::SetPluginInfo_bool(uint32_t key, bool value, int64_t extra)
{
    return CallChild(Funcs().MP_SetPluginInfo_bool, m_instance, key, value, extra);
}
int32_t MCPluginInstanceProxy::LocateDSP(MPAPI_1::LocateInfo* info, int32_t* a, int32_t* b)
{
    return CallChild(Funcs().MP_LocateDSP, m_instance, info, a, b);
}
int32_t MCPluginInstanceProxy::PreScan(MorvaSoundBuf* buffers, int32_t a, int32_t b, char* c, char* d, ExternStruct* e,
                                       sNativeShellInfo* info)
{
    return CallChild(Funcs().MP_PreScan, m_instance, buffers, a, b, c, d, e, info);
}
// The child is told no capacity for destination, so the caller must provide a large enough block
// beforehand. GetNSProcessSize takes the same processor and system.
int32_t MCPluginInstanceProxy::RetrieveNSProcessCode(ProcessorType processor, EOSType os, char* destination)
{
    return CallChild(Funcs().MP_RetrieveNSProcessCode, m_instance, processor, os, destination);
}
int32_t MCPluginInstanceProxy::GetNSProcessSize(ProcessorType processor, EOSType os, size_t* size)
{
    return CallChild(Funcs().MP_GetNSProcessSize, m_instance, processor, os, size);
}

int32_t MCPluginInstanceProxy::TextCommandWithReply(const char* command, MCStMemObj& reply)
{
    // The export takes the address of the reply object, so the child fills the caller's object
    // directly.
    return CallChild(Funcs().MP_TextCommandWithReply, m_instance, command, &reply);
}

int32_t MCPluginInstanceProxy::TextCommandWithReplyText(const char* command, MCFixedStringBase& text)
{
    Utils::MCStMemObj reply;
    const int32_t rc = CallChild(Funcs().MP_TextCommandWithReply, m_instance, command, &reply);
    // On an error or an empty reply the text is left as it was.
    if (rc == 0 && reply.Data() != nullptr) {
        const char* bytes = reinterpret_cast<const char*>(reply.Data());
        // The reply is a block of bytes that may lack a terminator, so strnlen stops at its size.
        // The text is appended to what the caller's string already holds; it is not cleared first,
        // as TranslateController does.
        text << MCFixedString<2047>().Assign(bytes, strnlen(bytes, reply.Size())).c_str();
    }
    return rc;
}

int32_t MCPluginInstanceProxy::SetPluginValueStr(const char* key, const char* text)
{
    return CallChild(Funcs().MP_SetPluginValueStr, m_instance, key, text);
}
// Only bytes and their count go to the child, no type. The setters for single numbers rest on this
// call, so both sides must agree on width and layout for a key.
int32_t MCPluginInstanceProxy::SetPluginValueBinary(const char* key, const void* data, size_t size)
{
    return CallChild(Funcs().MP_SetPluginValueBinary, m_instance, key, data, size);
}
// The typed getters take 0 from this call to mean that data was filled in and any other code to
// mean that the default applies.
int32_t MCPluginInstanceProxy::GetPluginValueBinary(const char* key, void* data, size_t size)
{
    return CallChild(Funcs().MP_GetPluginValueBinary, m_instance, key, data, size);
}
int32_t MCPluginInstanceProxy::GetPluginValueStr(const char* key, MCFixedStringBase& text)
{
    return CallChild(Funcs().MP_GetPluginValueStr, m_instance, key, text);
}

// The local starts at the default, so a child that answers 0 without writing
// yields the default.
bool MCPluginInstanceProxy::GetPluginValue_bool(const char* key, bool defaultValue)
{
    // A plain byte is used instead of a bool, because the child may answer with a value such as 2:
    // stored in a bool that would be undefined behaviour, here it just reads as true.
    uint8_t byte = defaultValue ? 1 : 0;
    return GetPluginValueBinary(key, &byte, sizeof byte) == 0 ? byte != 0 : defaultValue;
}

int32_t MCPluginInstanceProxy::GetPluginValue_int32_t(const char* key, int32_t defaultValue)
{
    int32_t value = defaultValue;
    return GetPluginValueBinary(key, &value, sizeof value) == 0 ? value : defaultValue;
}

uint32_t MCPluginInstanceProxy::GetPluginValue_uint32_t(const char* key, uint32_t defaultValue)
{
    // The casts keep the bits in both directions: a default of 0xFFFFFFFF travels as -1 and comes
    // back as 0xFFFFFFFF. The child is asked for the same four bytes as in the signed case.
    return static_cast<uint32_t>(GetPluginValue_int32_t(key, static_cast<int32_t>(defaultValue)));
}

int64_t MCPluginInstanceProxy::GetPluginValue_int64_t(const char* key, int64_t defaultValue)
{
    int64_t value = defaultValue;
    return GetPluginValueBinary(key, &value, sizeof value) == 0 ? value : defaultValue;
}

uint64_t MCPluginInstanceProxy::GetPluginValue_uint64_t(const char* key, uint64_t defaultValue)
{
    // Same bit-preserving detour as in the 32-bit case, with eight bytes.
    return static_cast<uint64_t>(GetPluginValue_int64_t(key, static_cast<int64_t>(defaultValue)));
}

int32_t MCPluginInstanceProxy::SetPluginValue_int32_t(const char* key, int32_t value)
{
    // The address is that of this call's own parameter, so it is valid only until the call
    // returns.
    return SetPluginValueBinary(key, &value, sizeof value);
}
int32_t MCPluginInstanceProxy::SetPluginValue_uint32_t(const char* key, uint32_t value)
{
    return SetPluginValue_int32_t(key, static_cast<int32_t>(value));
}
int32_t MCPluginInstanceProxy::SetPluginValue_int64_t(const char* key, int64_t value)
{
    return SetPluginValueBinary(key, &value, sizeof value);
}
int32_t MCPluginInstanceProxy::SetPluginValue_uint64_t(const char* key, uint64_t value)
{
    // Values above the signed maximum travel as negative numbers with the same bits;
    // GetPluginValue_uint64_t turns them back.
    return SetPluginValue_int64_t(key, static_cast<int64_t>(value));
}
int32_t MCPluginInstanceProxy::SetPluginValue_float(const char* key, float value)
{
    // There is no JSON-RPC choice here, unlike in the setters for bool and double: the four bytes
    // go straight to the export.
    return SetPluginValueBinary(key, &value, sizeof value);
}

int32_t MCPluginInstanceProxy::GetEqCurveData(const float* frequencies, uint32_t count, float* out)
{
    // count is the only length the child is told, for frequencies and out alike, so out must have
    // room for what the child writes for that many points.
    return CallChild(Funcs().MP_GetEqCurveData, m_instance, frequencies, count, out);
}

// --- answered by the proxy with the child's help ---

int32_t MCPluginInstanceProxy::SetControllerValueByName(const MCFixedStringBase& name, double value)
{
    // The start value -1 is the sign for "not found". The return code of the query is not looked
    // at, so a child that fails without writing index ends in kUnknownControlName.
    int32_t index = -1;
    // The name travels as an address inside the integer extra, first cast to an integer of pointer
    // width and then widened. It needs to live only for the length of this call.
    GetPluginInfo_int32_t(MCFourCC("IfrN"), index, static_cast<int64_t>(reinterpret_cast<intptr_t>(name.c_str())));
    if (index == -1)
        return kUnknownControlName;
    // From here the change takes the same road as one made by index, with the JSON-RPC choice
    // included.
    return SetControllerValue(index, value);
}

int32_t MCPluginInstanceProxy::SetControllerValueFromText(int32_t control, const char* text, uint32_t* changed)
{
    // The child gets a copy in a fixed buffer. At most 254 characters are taken, so a text of 300
    // is cut to its first 254, and a null text becomes an empty string.
    char buffer[256] = {};
    if (text != nullptr)
        std::strncpy(buffer, text, 254);
    buffer[254] = '\0';
    // The child writes a bool while the caller has a uint32_t. With the caller's address only part
    // of the number would be set, hence the local and the conversion to 0 or 1. It is passed back
    // even when rc reports an error.
    bool childChanged = false;
    const int32_t rc = CallChild(Funcs().MP_SetControllerValueFromText, m_instance, static_cast<unsigned>(control),
                                 buffer, &childChanged);
    if (changed != nullptr)
        *changed = childChanged ? 1 : 0;
    return rc;
}

int32_t MCPluginInstanceProxy::GetControlInfoRecords(std::vector<SControlInfoRecord>& records)
{
    // The state is tested before anything is asked of the child, and records is left untouched.
    if ((m_state & kStateLoaded) == 0)
        return kNoControlRecords;
    uint32_t count = 0;
    int32_t rc = GetPluginInfo_uint32_t(MCFourCC("aCon"), count, 0);
    // A child that reports no controls yields 0 with nothing added; an error of the count query is
    // passed on as it is.
    if (rc != 0 || count == 0)
        return rc;
    // The count comes from the child: no child has this many controls.
    count = std::min(count, kMaxControlInfoRecords);
    // One record for all controls: bytes the proxy does not set keep what the
    // child wrote for the previous control.
    SControlInfoRecord record;
    // Records are added to what the vector already holds. When the child fails at some control,
    // its code is returned at once and the records of the earlier controls stay in the vector.
    for (uint32_t i = 0; i < count; ++i) {
        // The record is a block of bytes with fixed offsets that the child shares, so the fields
        // are written with memcpy at those offsets. An offset or width changed here would no
        // longer match what the child reads.
        uint8_t* b = record.m_bytes;
        const int32_t code = 11;
        const int32_t index = static_cast<int32_t>(i);
        const double minusOne = -1.0;
        const double zero = 0.0;
        const int64_t minusOneInt = -1;
        std::memcpy(b + 0, &code, 4);
        // These four bytes tell the child which control is meant: extra is 0 in the call below, so
        // nothing else carries the index.
        std::memcpy(b + 4, &index, 4);
        // Bytes 8 to 39 are cleared as a whole, whereas at 40, 72 and 104 just one byte is reset.
        // Bytes 41 to 71, for example, may still hold what came back for the previous control.
        std::memset(b + 8, 0, 32);
        b[40] = 0;
        b[72] = 0;
        b[104] = 0;
        b[136] = 0;
        b[137] = 1;
        b[138] = 0;
        // These start values are set again for each control, because the child may have
        // overwritten them in the round before. Four fields of eight bytes follow one another from
        // 144 to 175.
        std::memcpy(b + 144, &minusOne, 8);
        std::memcpy(b + 152, &minusOne, 8);
        std::memcpy(b + 160, &zero, 8);
        std::memcpy(b + 168, &minusOneInt, 8);
        b[176] = 1;
        b[177] = 0;
        // The record is both question and answer: the child reads the fields set above and writes
        // its own into the same bytes.
        rc = GetPluginInfo_struct(MCFourCC("caui"), b, 0);
        if (rc != 0)
            return rc;
        // Controls that are not present are left out, so a position in records is not a control
        // index: if control 1 of 0, 1 and 2 is absent, the second record added is that of control
        // 2.
        if (record.IsPresent()) {
            try {
                // push_back stores a copy, so reusing the record for the next control does not
                // change those already kept.
                records.push_back(record);
            } catch (const std::exception& e) {
                MORVA_LOG(error, "GUI record not kept: " << e.what());
                return -1;
            }
        }
    }
    return 0;
}

int32_t MCPluginInstanceProxy::GetDSPResourcesReq(void* request)
{
    // The child's code is dropped and the caller gets 0 in either case, so it should fill request
    // with defaults before the call to be able to tell whether anything was written.
    GetPluginInfo_struct(MCFourCC("reqR"), request, 0);
    return 0;
}

namespace {

// Opens the child's module as a container, finds the resource in it and copies its bytes out. rc
// holds the code of the last step reached, so the caller learns how far it got. The resource is
// declared in the inner block and so is destroyed before its container.
int32_t CopyResource(MCPluginLoader& loader, const MCResKey& key, Utils::MCStMemObj& destination)
{
    RM::MCStResContainer container(loader.GetNativeDLLRef(), 0);
    int32_t rc = container.GetErrorCode();
    if (container.IsValid()) {
        RM::MCStRes resource(container.GetResContainerRef(), key);
        rc = resource.GetErrorCode();
        if (resource.IsValid())
            rc = resource.CopyResourceToMCStMemObj(destination);
    } else if (rc == 0) {
        // A container that is not valid but reports no error would otherwise return 0 with nothing
        // copied; this code keeps that from looking like success.
        rc = RM::kResNotAttached;
    }
    return rc;
}

}  // namespace

int32_t MCPluginInstanceProxy::GetPluginResource(MCFourCC type, uint16_t id, MCStMemObj& destination)
{
    // m_loader is dereferenced below, so the loaded state has to be tested first.
    if ((m_state & kStateLoaded) == 0)
        return kResourceBeforeLoad;
    // The four-character type is turned into text because resources are looked up here by type
    // name and number.
    return CopyResource(*m_loader, MCResKey(FourCCToText(type.Code()).c_str(), id), destination);
}

int32_t MCPluginInstanceProxy::GetPageTableXML(MCStMemObj& destination)
{
    if ((m_state & kStateLoaded) == 0)
        return kResourceBeforeLoad;
    // The page table has a fixed key, so the caller names neither type nor number.
    return CopyResource(*m_loader, MCResKey("PageTable", 3950), destination);
}

int32_t MCPluginInstanceProxy::OffsetSubComponentCode(int32_t offset)
{
    // The shift applies to the present code, so calls add up: 1 and then 2 gives the same as 3,
    // and 1 followed by -1 restores the code.
    m_requested_info.m_component_code = OffsetOSTypeAlphanumerically(m_requested_info.m_component_code, offset);
    // The record holds its own copy of the requested info and would keep the old code without this
    // step.
    CopyRequestedInfoToRecord();
    return 0;
}

int32_t MCPluginInstanceProxy::LoadNativeProcessFunction(MCNativeProcessFunc& function)
{
    MCFixedString<1023> pathText;
    // The child itself says where its processing code lies: first the path is asked for, then the
    // function name. Each failed step ends the method with its own code, and function is not
    // touched until both are known.
    int32_t rc = GetPluginInfo_MCFixedString(MCFourCC("sPTP"), pathText, 0);
    if (rc != 0)
        return rc;
    // The path is checked before the name is asked for, so a path that cannot be used is reported
    // with its own error code.
    const FM::MCStPath path(pathText);
    if (path.GetErrorCode() != 0)
        return path.GetErrorCode();
    MCFixedString<63> name;
    rc = GetPluginInfo_MCFixedString(MCFourCC("sPFN"), name, 0);
    if (rc != 0)
        return rc;
    // Nothing is taken from the load call itself; its outcome is read from the function object in
    // the next statement.
    function.LoadProcessFunc(path.c_str(), name.c_str());
    return function.GetErrorCode();
}
