// The exports that go to the instance's algorithm: controls, processing,
// setups, chunks, meters, plug-in values and information, text commands.
// Thin forwards: none allocates on its own. Main thread unless marked.

#include <cstring>

#include "entry/MPExportsCommon.h"

using namespace mvMorvaV14_0_83_84;
using namespace MPEntry;
using BUFFER_HEADER = MPAPI_PROCESS_MEMORY::BUFFER_HEADER;

namespace MPEntry {

// Forwards calls on a plug-in instance to its algorithm and reduces the outcome to a status code.
// Most exports go through WithAlg, which answers kNoObject when the instance has no algorithm, so
// their bodies can rely on a valid reference and check only their own pointers. Where the
// algorithm returns a buffer chain, the export either hands it to the caller through an
// out-pointer or frees it with DropBuffers, which accepts null. The plug-in information exports
// use WithAlg only as a gate and call free functions with the instance, while the text commands
// use Guarded directly and answer 0 without an algorithm.
void DropBuffers(BUFFER_HEADER* chain) noexcept
{
    if (chain != nullptr)
        MPAPI_PROCESS_MEMORY::FreeBuffers(chain);
}

}  // namespace MPEntry

namespace {

// Runs the body inside Guarded with the instance's current algorithm. The function is noexcept, so
// an exception that got past Guarded would end the process. A body whose return statements have
// different types must declare int32_t itself, because a lambda's deduced return type has to be
// the same in each of them.
template <typename Body>
int32_t WithAlg(PluginInstance& instance, Body&& body) noexcept
{
    return Guarded([&]() -> int32_t {
        cALGORITHM* alg = instance.m_algorithm;
        if (alg == nullptr)
            return kNoObject;
        return body(*alg);
    });
}

// Widens with the sign kept: -1 becomes the largest size_t, so a negative index reaches the
// algorithm as a huge one and not as a valid small one.
size_t SignExtended(int index) noexcept { return static_cast<size_t>(static_cast<int64_t>(index)); }

}  // namespace

// --- controls and parameters ---

int32_t MP_SetControllerValue(PluginInstance& instance, unsigned control, double value)
{
    return WithAlg(instance, [&](cALGORITHM& alg) { return alg.SetControllerValue(control, value); });
}

int32_t MP_GetControlState(PluginInstance& instance, int control, double& state)
{
    return WithAlg(instance, [&](cALGORITHM& alg) {
        // Success here means only that an algorithm was there to ask; the call's own outcome is
        // not reported.
        alg.GetControlState(control, state);
        return 0;
    });
}

// length counts the whole buffer including the terminator. The text goes into the buffer that
// *buffer already points to; the pointer itself is not replaced.
int32_t MP_GetControlNameOfLength(PluginInstance& instance, int control, int length, char** buffer)
{
    return WithAlg(instance, [&](cALGORITHM& alg) -> int32_t {
        if (buffer == nullptr || *buffer == nullptr || length <= 0)
            return kNoObject;
        // The last byte stays the terminator whatever the name's length.
        char* out = *buffer;
        // Set before the call so that the one-byte case below is already a complete empty string,
        // and the last byte is a terminator even if the algorithm throws.
        out[length - 1] = '\0';
        if (length == 1)
            return 0;
        // The algorithm is told one byte less than there is: for a length of 32 it gets 31, which
        // keeps index 31 for the terminator.
        const int32_t rc = alg.GetControlNameOfLength(control, length - 1, out);
        // Written again in case the call put something into the last byte.
        out[length - 1] = '\0';
        return rc;
    });
}

int32_t MP_TranslateController(PluginInstance& instance, unsigned control, double state, char* out, int outLength)
{
    return WithAlg(instance, [&](cALGORITHM& alg) -> int32_t {
        if (out == nullptr || outLength <= 0)
            return kNoObject;
        // The algorithm writes into a local string of fixed capacity, so the caller's buffer
        // length matters only for the copy below.
        MCFixedString<127> text;
        const int32_t rc = alg.TranslateController(control, state, text);
        const size_t room = static_cast<size_t>(outLength);
        // Cuts the text so that one byte stays free: with outLength 8 and a text of 10 characters,
        // n is 7.
        const size_t n = text.Length() < room - 1 ? text.Length() : room - 1;
        std::memcpy(out, text.c_str(), n);
        // Clears the whole rest of the buffer, not just one byte. Since n is at most room - 1,
        // there is at least one zero to end the text. This happens whatever rc says.
        std::memset(out + n, 0, room - n);
        return rc;
    });
}

int32_t MP_SetAutomationRefCons(PluginInstance& instance, int control, int64_t refCon1, int64_t refCon2)
{
    return WithAlg(instance, [&](cALGORITHM& alg) { return alg.SetAutomationRefCons(control, refCon1, refCon2); });
}

// A null state is refused before the algorithm is asked; otherwise the result is 0 and the value
// goes out through state.
int32_t MP_GetParamState(PluginInstance& instance, int parameter, double* state)
{
    return WithAlg(instance, [&](cALGORITHM& alg) -> int32_t {
        if (state == nullptr)
            return kNoObject;
        *state = alg.GetParamState(SignExtended(parameter));
        return 0;
    });
}

int32_t MP_GetParamValueString(PluginInstance& instance, int parameter, MCFixedStringBase& text)
{
    return WithAlg(instance, [&](cALGORITHM& alg) {
        alg.GetParamValueString(SignExtended(parameter), text);
        return 0;
    });
}

// The chain built for the change is handed over in *out, unlike in the exports that drop theirs,
// so the caller becomes responsible for it.
int32_t MP_UpdatePar(PluginInstance& instance, size_t parameter, int value, BUFFER_HEADER** out)
{
    return WithAlg(instance, [&](cALGORITHM& alg) -> int32_t {
        if (out == nullptr)
            return kNoObject;
        *out = alg.UpdateParamState(parameter, static_cast<double>(value), false);
        return 0;
    });
}

// The highlight is addressed to the GUI named kPrimaryGUIName; a caller cannot choose another one.
int32_t MP_SetControlHighlightInfo(PluginInstance& instance, unsigned control, bool hasPort, bool showColours)
{
    return WithAlg(instance, [&](cALGORITHM& alg) {
        return alg.SetControlHighlightInfo(control, kPrimaryGUIName, hasPort, showColours);
    });
}

// --- algorithm and processing ---

int32_t MP_InitAlg(PluginInstance& instance)
{
    return WithAlg(instance, [&](cALGORITHM& alg) {
        // This export has no way to hand the chain out, so it is freed here; otherwise it would
        // leak.
        DropBuffers(alg.InitAlg(true));
        return 0;
    });
}

// Sets the sample rate and the callback first, so both are in place when the process code and the
// data are initialised. A non-zero result from InitProcessCode is returned at once and InitData is
// not run.
int32_t MP_InitAlgToHardware(PluginInstance& instance, ExecCallBackType callback, int64_t refcon, int rate)
{
    return WithAlg(instance, [&](cALGORITHM& alg) -> int32_t {
        alg.SetSampleRate(static_cast<uint32_t>(rate));
        alg.SetExecCallBack(callback, refcon);
        if (const int32_t rc = alg.InitProcessCode(); rc != 0)
            return rc;
        return alg.InitData();
    });
}

int32_t MP_InitInstanceData(PluginInstance& instance)
{
    return WithAlg(instance, [&](cALGORITHM& alg) { return alg.InitInstanceData(); });
}

// The counterpart of MP_UpdateAlgBuf for callers that do not want the buffers: the coefficients
// are updated and the resulting chain is freed.
int32_t MP_UpdateAlg(PluginInstance& instance)
{
    return WithAlg(instance, [&](cALGORITHM& alg) {
        DropBuffers(alg.UpdateDSPCoefs(true));
        return 0;
    });
}

// Hands the coefficient buffers to the caller. The null test comes before the update, so a refused
// call changes nothing in the algorithm.
int32_t MP_UpdateAlgBuf(PluginInstance& instance, BUFFER_HEADER** out)
{
    return WithAlg(instance, [&](cALGORITHM& alg) -> int32_t {
        if (out == nullptr)
            return kNoObject;
        *out = alg.UpdateDSPCoefs(false);
        return 0;
    });
}

// The chain that the reset returns is freed here, as the caller has no pointer to receive it.
int32_t MP_ResetAudioBuffers(PluginInstance& instance)
{
    return WithAlg(instance, [&](cALGORITHM& alg) {
        DropBuffers(alg.ResetAudioBuffers());
        return 0;
    });
}

int32_t MP_DoIdleAlg(PluginInstance& instance)
{
    return WithAlg(instance, [&](cALGORITHM& alg) { return alg.DoIdle(1); });
}

int32_t MP_CallProcessSideAlloc(PluginInstance& instance)
{
    return WithAlg(instance, [&](cALGORITHM& alg) { return alg.CallProcessSideAlloc(); });
}

int32_t MP_ChangeSampleRate(PluginInstance& instance, int rate)
{
    return WithAlg(instance, [&](cALGORITHM& alg) -> int32_t {
        // A negative rate would read as a rate of four billion.
        if (rate < 0)
            return kNoObject;
        // Asking for the current rate, such as 48000 when it is already 48000, succeeds without
        // making the algorithm go through a rate change.
        if (alg.GetSampleRate() == static_cast<uint32_t>(rate))
            return 0;
        return alg.ChangeSampleRate(static_cast<uint32_t>(rate));
    });
}

int32_t MP_SetBypass(PluginInstance& instance, bool bypass)
{
    return WithAlg(instance, [&](cALGORITHM& alg) {
        // Repeating the current bypass state is a successful no-op; only a real change reaches the
        // algorithm and produces a chain to free.
        if (alg.GetBypass() != bypass)
            DropBuffers(alg.SetBypass(bypass));
        return 0;
    });
}

int32_t MP_SetMute(PluginInstance& instance, bool mute)
{
    return WithAlg(instance, [&](cALGORITHM& alg) { return alg.SetMute(mute); });
}

int32_t MP_SetProcessActive(PluginInstance& instance, bool active)
{
    return WithAlg(instance, [&](cALGORITHM& alg) {
        // As with bypass, the algorithm hears only of changes, and the export answers 0 in both
        // cases.
        if (alg.GetProcessActive() != active)
            alg.SetProcessActive(active);
        return 0;
    });
}

int32_t MP_TransportChange(PluginInstance& instance, bool playing, bool cycleActive, int loopStart, int loopEnd)
{
    return WithAlg(instance, [&](cALGORITHM& alg) {
        // The second argument has no counterpart in this export and is passed as false.
        alg.TransportChange(playing, false, cycleActive, loopStart, loopEnd);
        return 0;
    });
}

int32_t MP_ProcessMidi(PluginInstance& instance, mvMIDI::MorvaMidiEvent& event)
{
    return WithAlg(instance, [&](cALGORITHM& alg) {
        alg.MidiProcessInput(event);
        return 0;
    });
}

int32_t MP_PreScan(PluginInstance& instance, MorvaSoundBuf* buffers, int a, int b, char* c, char* d, ExternStruct* e,
                   sNativeShellInfo* info)
{
    return WithAlg(instance, [&](cALGORITHM& alg) {
        alg.PreScanData(buffers, a, b, c, d, e, info);
        return 0;
    });
}

int32_t MP_LocateDSP(PluginInstance& instance, MPAPI_1::LocateInfo* info, int* a, int* b)
{
    return WithAlg(instance, [&](cALGORITHM& alg) {
        const int32_t rc = alg.Locate(info, a, b);
        // Processing is switched on only after a successful locate; on failure its state stays as
        // it was and the algorithm's code goes back to the caller.
        if (rc == 0)
            alg.SetProcessActive(true);
        return rc;
    });
}

int32_t MP_GetNSProcessSize(PluginInstance& instance, ProcessorType processor, EOSType os, size_t* size)
{
    return WithAlg(instance, [&](cALGORITHM& alg) -> int32_t {
        if (size == nullptr)
            return kNoObject;
        *size = alg.GetNSProcessSize(processor, os);
        // A size of zero is reported as -1 so that the caller can tell that there is nothing to
        // retrieve; *size has been set to 0 by then.
        return *size != 0 ? 0 : -1;
    });
}

// No buffer length is passed, so the destination must be large enough beforehand;
// MP_GetNSProcessSize gives the size for the same processor and system.
int32_t MP_RetrieveNSProcessCode(PluginInstance& instance, ProcessorType processor, EOSType os, char* destination)
{
    return WithAlg(instance, [&](cALGORITHM& alg) -> int32_t {
        if (destination == nullptr)
            return kNoObject;
        return alg.RetrieveNSProcessCode(processor, os, destination);
    });
}

// Any thread: the shell brackets changes to the process code with it. A
// release by a thread that does not hold the semaphore changes nothing.
int32_t MP_ProcessFunctionLock(PluginInstance& instance, bool lock)
{
    return WithAlg(instance, [&](cALGORITHM& alg) {
        // The semaphore stays held after this call returns, which is why no scoped guard is used.
        // Each call with lock true needs a later one with lock false from the same thread.
        mvThread::ThreadMutexInited* semaphore = alg.GetProcessSemaphoreIDPtr();
        if (lock)
            semaphore->obtain();
        else
            semaphore->release();
        return 0;
    });
}

int32_t MP_SetChainerInputsOffset(PluginInstance& instance, int offset, unsigned port)
{
    return WithAlg(instance, [&](cALGORITHM& alg) { return alg.SetChainerInputsOffset(offset, port); });
}

int32_t MP_SetChainerOutputsOffset(PluginInstance& instance, int offset, unsigned port)
{
    return WithAlg(instance, [&](cALGORITHM& alg) { return alg.SetChainerOutputsOffset(offset, port); });
}

int32_t MP_SetChainerSideChainOffset(PluginInstance& instance, int offset, unsigned port)
{
    return WithAlg(instance, [&](cALGORITHM& alg) { return alg.SetChainerSideChainOffset(offset, port); });
}

int32_t MP_GetEqCurveData(PluginInstance& instance, const float* frequencies, unsigned count, float* out)
{
    return WithAlg(instance, [&](cALGORITHM& alg) -> int32_t {
        // Null arrays are accepted only with a count of zero, where there is nothing to read or
        // write.
        if (count != 0 && (frequencies == nullptr || out == nullptr))
            return kNoObject;
        return alg.GetEqCurveData(frequencies, count, out);
    });
}

// --- setups and chunks ---

int32_t MP_CopySetup(PluginInstance& instance)
{
    return WithAlg(instance, [&](cALGORITHM& alg) {
        alg.CopySetup();
        return 0;
    });
}

int32_t MP_GetActiveSetupType(PluginInstance& instance, MCFourCC* code)
{
    return WithAlg(instance, [&](cALGORITHM& alg) -> int32_t {
        if (code == nullptr)
            return kNoObject;
        // Translates the algorithm's setup value into its four-character code. For a value that is
        // neither A nor B the result is -1 and *code is left unwritten.
        switch (alg.GetActiveSetup()) {
        case kSetupA: *code = kSetupCodeA; return 0;
        case kSetupB: *code = kSetupCodeB; return 0;
        default: return -1;
        }
    });
}

int32_t MP_SetActiveSetupType(PluginInstance& instance, MCFourCC code)
{
    return WithAlg(instance, [&](cALGORITHM& alg) {
        // The A code maps to 0 and the B code to 1. Another code becomes -1, which is still passed
        // on, and the export answers 0 in each case.
        const int32_t setup = code == kSetupCodeA ? 0 : code == kSetupCodeB ? 1 : -1;
        alg.ChangeActiveSetup(setup);
        return 0;
    });
}

int32_t MP_GetChunk(PluginInstance& instance, unsigned chunkType, Utils::MCStMemObj& out, bool specific)
{
    return WithAlg(instance, [&](cALGORITHM& alg) { return alg.GetChunk(chunkType, out, specific); });
}

int32_t MP_GetChunkSize(PluginInstance& instance, size_t* size, bool specific, unsigned chunkType)
{
    // The size is cleared before the query, so a failing query that writes nothing leaves 0 and
    // not the caller's old value.
    return WithAlg(instance, [&](cALGORITHM& alg) -> int32_t {
        if (size == nullptr)
            return kNoObject;
        *size = 0;
        return alg.GetChunkSize(chunkType, specific, *size);
    });
}

int32_t MP_GetNumChunks(PluginInstance& instance, unsigned* count)
{
    return WithAlg(instance, [&](cALGORITHM& alg) -> int32_t {
        if (count == nullptr)
            return kNoObject;
        *count = alg.GetNumChunks();
        return 0;
    });
}

// The chunk is exactly in's bytes; nothing is read beyond them.
int32_t MP_SetChunk(PluginInstance& instance, unsigned chunkType, const Utils::MCStConstMemObj& in)
{
    return WithAlg(instance, [&](cALGORITHM& alg) -> int32_t {
        // An empty chunk may come with a null pointer; null together with a non-zero size is
        // refused before the algorithm sees it.
        if (in.Data() == nullptr && in.Size() != 0)
            return kNoObject;
        return alg.SetChunk(chunkType, in);
    });
}

int32_t MP_LoadFromBuffer(PluginInstance& instance, int* buffer, MCFourCC code, int size)
{
    return WithAlg(instance, [&](cALGORITHM& alg) -> int32_t {
        if (buffer == nullptr)
            return kNoObject;
        return alg.LoadSetupFromBuffer(buffer, code, size);
    });
}

// --- meters ---

int32_t MP_MetersGetInfo(PluginInstance& instance, unsigned meter, MorvaMeterInfo& info)
{
    // Meter exports reach the meter manager through the algorithm, so they too answer kNoObject
    // when the instance has none.
    return WithAlg(instance, [&](cALGORITHM& alg) { return alg.GetMeterManager().GetMeterInfo(meter, info); });
}

// Either out-pointer may be null.
int32_t MP_MetersGetValue(PluginInstance& instance, unsigned meter, double* value, int* clip)
{
    return WithAlg(instance, [&](cALGORITHM& alg) { return alg.GetMeterManager().GetMeterValue(meter, value, clip); });
}

int32_t MP_MetersReadFromDSP(PluginInstance& instance)
{
    return WithAlg(instance, [&](cALGORITHM& alg) { return alg.GetMeterManager().ReadFromDSP(); });
}

int32_t MP_MetersResetClip(PluginInstance& instance, unsigned meter)
{
    return WithAlg(instance, [&](cALGORITHM& alg) { return alg.GetMeterManager().ResetClip(meter); });
}

int32_t MP_ReadMetersReceive(PluginInstance& instance)
{
    return WithAlg(instance, [&](cALGORITHM& alg) {
        alg.GetMeterManager().ReadMetersReceive();
        return 0;
    });
}

// The chain from the meter manager goes to the caller unfreed. The null test stands first so that
// no chain is produced that nobody could receive.
int32_t MP_ReadMetersSend(PluginInstance& instance, BUFFER_HEADER** out)
{
    return WithAlg(instance, [&](cALGORITHM& alg) -> int32_t {
        if (out == nullptr)
            return kNoObject;
        *out = alg.GetMeterManager().ReadMetersSend();
        return 0;
    });
}

// --- plug-in information and values ---

#define MP_PLUGIN_INFO_FORWARD_(name, valueType)                                                 \
    int32_t MP_##name(PluginInstance& instance, unsigned id, valueType value, int64_t index)     \
    {                                                                                            \
        return WithAlg(instance, [&](cALGORITHM&) { return name(instance, id, value, index); }); \
    }

// Each line defines one export, MP_ plus the name, which calls the free function of that name
// without the prefix. The getters take a reference so that the value travels back, the setters
// take it by value. The lambda leaves its algorithm unnamed: it matters only that there is one.
MP_PLUGIN_INFO_FORWARD_(GetPluginInfo_MCFixedString, MCFixedStringBase&)
MP_PLUGIN_INFO_FORWARD_(GetPluginInfo_bool, bool&)
MP_PLUGIN_INFO_FORWARD_(GetPluginInfo_double, double&)
MP_PLUGIN_INFO_FORWARD_(GetPluginInfo_int32_t, int&)
MP_PLUGIN_INFO_FORWARD_(GetPluginInfo_size_t, size_t&)
MP_PLUGIN_INFO_FORWARD_(GetPluginInfo_uint32_t, unsigned&)
MP_PLUGIN_INFO_FORWARD_(SetPluginInfo_bool, bool)
MP_PLUGIN_INFO_FORWARD_(SetPluginInfo_int32_t, int)
MP_PLUGIN_INFO_FORWARD_(SetPluginInfo_uint32_t, unsigned)
#undef MP_PLUGIN_INFO_FORWARD_

int32_t MP_GetPluginInfo_struct(PluginInstance& instance, unsigned id, void* value, int64_t index)
{
    // A struct travels as an untyped pointer without a size, so the caller must supply the
    // structure that belongs to id. Null is refused here before the lookup.
    return WithAlg(instance, [&](cALGORITHM&) -> int32_t {
        if (value == nullptr)
            return kNoObject;
        return GetPluginInfo_struct(instance, id, value, index);
    });
}

int32_t MP_SetPluginInfo_struct(PluginInstance& instance, unsigned id, void* value, int64_t index)
{
    return WithAlg(instance, [&](cALGORITHM&) { return SetPluginInfo_struct(instance, id, value, index); });
}

int32_t MP_SetPluginInfo_c_str(PluginInstance& instance, unsigned id, const char* value, int64_t index)
{
    return WithAlg(instance, [&](cALGORITHM&) -> int32_t {
        if (value == nullptr)
            return kNoObject;
        return SetPluginInfo_c_str(instance, id, value, index);
    });
}

namespace {
// The one body of every information setter this module does not offer.
int32_t NotOfferedStub() noexcept { return kNotOffered; }
}  // namespace

// Answers kNotOffered without looking at the instance, so the result is the same with or without
// an algorithm.
int32_t MP_SetPluginInfo_double(PluginInstance&, unsigned, double, int64_t) { return NotOfferedStub(); }

int32_t MP_GetPluginValueBinary(PluginInstance& instance, const char* name, void* data, size_t size)
{
    return WithAlg(instance, [&](cALGORITHM& alg) -> int32_t {
        // The name is required, while data may be null if size is 0, so a call without a buffer
        // still reaches the algorithm.
        if (name == nullptr || (data == nullptr && size != 0))
            return kNoObject;
        return alg.GetPluginValueBinary(name, data, size);
    });
}

int32_t MP_GetPluginValueStr(PluginInstance& instance, const char* name, MCFixedStringBase& text)
{
    return WithAlg(instance, [&](cALGORITHM& alg) -> int32_t {
        if (name == nullptr)
            return kNoObject;
        return alg.GetPluginValueStr(name, text);
    });
}

int32_t MP_SetPluginValueBinary(PluginInstance& instance, const char* name, const void* data, size_t size)
{
    return WithAlg(instance, [&](cALGORITHM& alg) -> int32_t {
        // Follows the same rule as the getter: a zero-sized value may come with null data, but the
        // name may not be null.
        if (name == nullptr || (data == nullptr && size != 0))
            return kNoObject;
        return alg.SetPluginValueBinary(name, data, size);
    });
}

int32_t MP_SetPluginValueStr(PluginInstance& instance, const char* name, const char* text)
{
    return WithAlg(instance, [&](cALGORITHM& alg) -> int32_t {
        // An empty text passes this test and is forwarded as a value; only null pointers are
        // refused.
        if (name == nullptr || text == nullptr)
            return kNoObject;
        return alg.SetPluginValueStr(name, text);
    });
}

// --- text commands ---

int32_t MP_TextCommand(PluginInstance& instance, const char* text)
{
    // Does not use WithAlg because a missing algorithm counts as success here: the command is
    // ignored and the answer is 0, not kNoObject.
    return Guarded([&]() -> int32_t {
        cALGORITHM* alg = instance.m_algorithm;
        return alg != nullptr ? alg->TextCommand(text, nullptr) : 0;
    });
}

int32_t MP_TextCommandWithReply(PluginInstance& instance, const char* text, Utils::MCStMemObj* reply)
{
    return Guarded([&]() -> int32_t {
        cALGORITHM* alg = instance.m_algorithm;
        // Differs from MP_TextCommand only in passing the reply object along. Without an algorithm
        // the reply is left untouched and the result is 0, so a 0 alone does not prove that a
        // reply was written.
        return alg != nullptr ? alg->TextCommand(text, reply) : 0;
    });
}
