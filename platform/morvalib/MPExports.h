/*
 * Turns one X-macro table into three things at compile time: a function type per export, a
 * constant array of names with flag bits, and, wherever a module asks for it, C-linkage
 * declarations. A user passes its own four-argument macro to the list, which applies it to each
 * entry in order, so types, names and declarations cannot drift apart. Below the list the header
 * expands it twice, first for the types and then for the array. The counts are computed from that
 * array, and two static assertions compare them with the expected totals, so the array has to come
 * before them.
 */
#pragma once
// The one list of the MP_* export names and signatures, in the order of a
// child's export table (the chainer's table, the shell and the product's entry
// all expand it). Every export returns a signed 32-bit result code.
//
//   X(ret, name, params, flags)
//
// flags: kMPExportProduct for the 104 names the product module exports itself
// (103 bodies and MP_SetPluginInfo_double), kMPExportChainerOnly for the 55
// chainer and mixer functions a child may export. The chainer-only signatures
// are not fixed by anyone: the list gives them the record alone, and no caller
// may call them through it.
//
// References are kept as references: they cross the C ABI as pointers.

#include <cstddef>
#include <cstdint>

#include "framework/MCFixedString.h"
#include "framework/MCFourCC.h"
#include "framework/MURect.h"
#include "platform/morvalib/API3CallParams.h"
#include "platform/morvalib/ExecCallBack.h"
#include "platform/morvalib/MCStMemObj.h"
#include "platform/morvalib/PluginInstance.h"

namespace mvMorvaV14_0_83_84 {

// Forward declarations are enough for the types the list uses only through pointers or references,
// and they save every includer the full headers. Each one must sit in the exact namespace of the
// real definition. Declared one level off, it would name a different type, and C linkage would not
// show the mismatch at link time because parameter types are not part of such a symbol. This one
// is passed to MP_ActivateWindow and MP_ActivateWindowForGui.
struct MSPluginView;
// MP_MetersGetInfo takes it by non-const reference, so the caller supplies the object and needs
// the full definition to create one.
struct MorvaMeterInfo;
// This type and the two after it appear in the list only as pointer parameters of MP_PreScan.
struct MorvaSoundBuf;
struct ExternStruct;
struct sNativeShellInfo;
// Signed 32-bit values on the wire (the host's selectors 64 and 65 carry them).
enum ProcessorType : int32_t;
// An opaque enum declaration with a fixed underlying type is already a complete type, so
// MP_GetNSProcessSize and MP_RetrieveNSProcessCode can take both enums by value without seeing an
// enumerator. The full definition must repeat the same underlying type, or the compiler rejects it
// as a conflicting redeclaration.
enum EOSType : int32_t;

namespace PluginViewManager {
// The key, mouse and drag-and-drop entries receive it by pointer through MP_EV_. The two touch
// entries do not use it; they take a memory object and a bool reference instead.
struct MCEventData;
}
namespace mvMIDI {
// Declared with the class key, in its own nested namespace. MP_ProcessMidi takes it by non-const
// reference.
class MorvaMidiEvent;
}
namespace MPAPI_1 {
// Used by MP_LocateDSP alone, which takes a pointer to it together with two int pointers.
struct LocateInfo;
}
namespace MPAPI_PROCESS_MEMORY {
// The list reaches this type only through MP_BUF_, that is, as a pointer to a pointer.
struct BUFFER_HEADER;
}

// The values are separate bits because CountWithFlag tests them with a bitwise and. A third flag
// would therefore have to be 4: the value 3 would match both existing bits and change both counts.
// The fixed uint32_t type lets an enumerator initialise ExportName::flags and be passed to
// CountWithFlag without a cast.
enum : uint32_t {
    // Each entry carries exactly one of the two flags, so the two groups do not overlap and
    // together make up the whole table.
    kMPExportProduct = 1,
    // No constant holds the size of this group. It follows from the two asserted totals: 159
    // entries less 104 product entries leaves 55.
    kMPExportChainerOnly = 2,
};

}  // namespace mvMorvaV14_0_83_84

// Spelled out in full so that the list means the same wherever it expands.
#define MP_NS_ ::mvMorvaV14_0_83_84::
// First parameter of every entry except MP_PluginAPI3, which takes only a pointer to its call
// parameters. Being a reference, it has no null form in C++, so a caller needs an actual instance
// before it makes any of these calls.
#define MP_PI_ ::mvMorvaV14_0_83_84::PluginInstance&
// A plain, non-const pointer. In the ForGui variants of the key and mouse entries it comes third,
// after the instance and a const char pointer, while the shorter variants have it second.
#define MP_EV_ ::mvMorvaV14_0_83_84::PluginViewManager::MCEventData*
// A non-const reference to a memory object that the caller provides. Two entries differ on purpose
// and must not be switched to this shorthand without changing their signatures:
// MP_TextCommandWithReply takes a pointer to the same type, and MP_SetChunk takes a const
// reference to MCStConstMemObj.
#define MP_MEM_ ::mvMorvaV14_0_83_84::Utils::MCStMemObj&
// The double pointer lets the called function change the caller's own BUFFER_HEADER pointer, not
// just the data behind it. MP_ReadMetersSend, MP_UpdateAlgBuf and MP_UpdatePar use it.
#define MP_BUF_ ::mvMorvaV14_0_83_84::MPAPI_PROCESS_MEMORY::BUFFER_HEADER**
// The list stores these shorthands unexpanded, and they are replaced only where a module expands
// the list. All the MP_..._ helpers up to the list therefore have to stay defined after this
// header ends; undefining them here would break each later expansion. The one-shot macros further
// down are different and are removed right after use.
#define MP_P_ ::mvMorvaV14_0_83_84::kMPExportProduct
// Fully qualified like its neighbour, so an expansion at global scope finds the enumerator as well
// as one inside the namespace does.
#define MP_C_ ::mvMorvaV14_0_83_84::kMPExportChainerOnly

// Position matters: moving or inserting a line renumbers every entry behind it. MP_PluginAPI3 is
// entry 0, MP_UpdatePar closes the product group at 103, MP_GetChainerOnlyChunk opens the other
// group at 104 and MP_SendAndFreeBufs is 158. The parameter list keeps its own parentheses so that
// its commas do not split it into several macro arguments. Each line but the last ends in a
// backslash, so a double-slash comment inside the list would swallow all the entries after it.
#define MP_EXPORT_LIST(X)                                                                                             \
    X(int32_t, MP_PluginAPI3, (MP_NS_ API3CallParams*), MP_P_)                                                        \
    X(int32_t, MP_ActivateWindow, (MP_PI_, MP_NS_ MSPluginView*), MP_P_)                                              \
    X(int32_t, MP_ActivateWindowForGui, (MP_PI_, const char*, MP_NS_ MSPluginView*), MP_P_)                           \
    X(int32_t, MP_CallProcessSideAlloc, (MP_PI_), MP_P_)                                                              \
    X(int32_t, MP_ChangeSampleRate, (MP_PI_, int), MP_P_)                                                             \
    X(int32_t, MP_ClearTouchEventsMap, (MP_PI_), MP_P_)                                                               \
    X(int32_t, MP_ClearTouchEventsMapForGui, (MP_PI_, const char*), MP_P_)                                            \
    X(int32_t, MP_CopySetup, (MP_PI_), MP_P_)                                                                         \
    X(int32_t, MP_CreateAdditionalGUIs, (MP_PI_), MP_P_)                                                              \
    X(int32_t, MP_CreateGUI, (MP_PI_), MP_P_)                                                                         \
    X(int32_t, MP_CreateInstance, (MP_PI_), MP_P_)                                                                    \
    X(int32_t, MP_DeactivateWindow, (MP_PI_), MP_P_)                                                                  \
    X(int32_t, MP_DeactivateWindowForGui, (MP_PI_, const char*), MP_P_)                                               \
    X(int32_t, MP_DeleteInstance, (MP_PI_), MP_P_)                                                                    \
    X(int32_t, MP_DisposeAdditionalGUIs, (MP_PI_), MP_P_)                                                             \
    X(int32_t, MP_DisposeGUI, (MP_PI_), MP_P_)                                                                        \
    X(int32_t, MP_DoIdleAlg, (MP_PI_), MP_P_)                                                                         \
    X(int32_t, MP_DoKeyDown, (MP_PI_, MP_EV_, bool&), MP_P_)                                                          \
    X(int32_t, MP_DoKeyDownForGui, (MP_PI_, const char*, MP_EV_, bool&), MP_P_)                                       \
    X(int32_t, MP_DoKeyUp, (MP_PI_, MP_EV_, bool&), MP_P_)                                                            \
    X(int32_t, MP_DoKeyUpForGui, (MP_PI_, const char*, MP_EV_, bool&), MP_P_)                                         \
    X(int32_t, MP_DoMouseDown, (MP_PI_, MP_EV_), MP_P_)                                                               \
    X(int32_t, MP_DoMouseDownForGui, (MP_PI_, const char*, MP_EV_), MP_P_)                                            \
    X(int32_t, MP_DoMouseMove, (MP_PI_, MP_EV_), MP_P_)                                                               \
    X(int32_t, MP_DoMouseMoveForGui, (MP_PI_, const char*, MP_EV_), MP_P_)                                            \
    X(int32_t, MP_DoMouseUp, (MP_PI_, MP_EV_), MP_P_)                                                                 \
    X(int32_t, MP_DoMouseUpForGui, (MP_PI_, const char*, MP_EV_), MP_P_)                                              \
    X(int32_t, MP_DoMouseWheel, (MP_PI_, MP_EV_), MP_P_)                                                              \
    X(int32_t, MP_DoMouseWheelForGui, (MP_PI_, const char*, MP_EV_), MP_P_)                                           \
    X(int32_t, MP_DoTouch, (MP_PI_, MP_MEM_, bool&), MP_P_)                                                           \
    X(int32_t, MP_DoTouchForGui, (MP_PI_, const char*, MP_MEM_, bool&), MP_P_)                                        \
    X(int32_t, MP_DragDropMove, (MP_PI_, MP_EV_), MP_P_)                                                              \
    X(int32_t, MP_DragDropStart, (MP_PI_, MP_EV_), MP_P_)                                                             \
    X(int32_t, MP_DragDropStop, (MP_PI_, MP_EV_), MP_P_)                                                              \
    X(int32_t, MP_GetActiveSetupType, (MP_PI_, MP_NS_ MCFourCC*), MP_P_)                                              \
    X(int32_t, MP_GetChunk, (MP_PI_, unsigned, MP_MEM_, bool), MP_P_)                                                 \
    X(int32_t, MP_GetChunkSize, (MP_PI_, size_t*, bool, unsigned), MP_P_)                                             \
    X(int32_t, MP_GetControlNameOfLength, (MP_PI_, int, int, char**), MP_P_)                                          \
    X(int32_t, MP_GetControlState, (MP_PI_, int, double&), MP_P_)                                                     \
    X(int32_t, MP_GetDrawInstructions, (MP_PI_, MP_MEM_), MP_P_)                                                      \
    X(int32_t, MP_GetDrawInstructionsForControl, (MP_PI_, size_t, MP_MEM_), MP_P_)                                    \
    X(int32_t, MP_GetDrawInstructionsForGui, (MP_PI_, const char*, MP_MEM_), MP_P_)                                   \
    X(int32_t, MP_GetEqCurveData, (MP_PI_, const float*, unsigned, float*), MP_P_)                                    \
    X(int32_t, MP_GetGraphDataAsGraphicStream, (MP_PI_, MP_MEM_), MP_P_)                                              \
    X(int32_t, MP_GetGraphDataAsGraphicStreamForControl, (MP_PI_, size_t, MP_MEM_), MP_P_)                            \
    X(int32_t, MP_GetNSProcessSize, (MP_PI_, MP_NS_ ProcessorType, MP_NS_ EOSType, size_t*), MP_P_)                   \
    X(int32_t, MP_GetNumChunks, (MP_PI_, unsigned*), MP_P_)                                                           \
    X(int32_t, MP_GetParamState, (MP_PI_, int, double*), MP_P_)                                                       \
    X(int32_t, MP_GetParamValueString, (MP_PI_, int, MP_NS_ MCFixedStringBase&), MP_P_)                               \
    X(int32_t, MP_GetPluginInfo_bool, (MP_PI_, unsigned, bool&, int64_t), MP_P_)                                      \
    X(int32_t, MP_GetPluginInfo_double, (MP_PI_, unsigned, double&, int64_t), MP_P_)                                  \
    X(int32_t, MP_GetPluginInfo_int32_t, (MP_PI_, unsigned, int&, int64_t), MP_P_)                                    \
    X(int32_t, MP_GetPluginInfo_size_t, (MP_PI_, unsigned, size_t&, int64_t), MP_P_)                                  \
    X(int32_t, MP_GetPluginInfo_struct, (MP_PI_, unsigned, void*, int64_t), MP_P_)                                    \
    X(int32_t, MP_GetPluginInfo_uint32_t, (MP_PI_, unsigned, unsigned&, int64_t), MP_P_)                              \
    X(int32_t, MP_GetPluginInfo_MCFixedString, (MP_PI_, unsigned, MP_NS_ MCFixedStringBase&, int64_t), MP_P_)         \
    X(int32_t, MP_GetPluginValueBinary, (MP_PI_, const char*, void*, size_t), MP_P_)                                  \
    X(int32_t, MP_GetPluginValueStr, (MP_PI_, const char*, MP_NS_ MCFixedStringBase&), MP_P_)                         \
    X(int32_t, MP_GetViewRect, (MP_PI_, MP_NS_ MURect<short>*), MP_P_)                                                \
    X(int32_t, MP_GetViewRectForGui, (MP_PI_, const char*, MP_NS_ MURect<short>*), MP_P_)                             \
    X(int32_t, MP_InitAlg, (MP_PI_), MP_P_)                                                                           \
    X(int32_t, MP_InitAlgToHardware, (MP_PI_, MP_NS_ ExecCallBackType, int64_t, int), MP_P_)                          \
    X(int32_t, MP_InitGUI, (MP_PI_, bool), MP_P_)                                                                     \
    X(int32_t, MP_InitInstanceData, (MP_PI_), MP_P_)                                                                  \
    X(int32_t, MP_LocateDSP, (MP_PI_, MP_NS_ MPAPI_1::LocateInfo*, int*, int*), MP_P_)                                \
    X(int32_t, MP_LoadFromBuffer, (MP_PI_, int*, MP_NS_ MCFourCC, int), MP_P_)                                        \
    X(int32_t, MP_MetersGetInfo, (MP_PI_, unsigned, MP_NS_ MorvaMeterInfo&), MP_P_)                                   \
    X(int32_t, MP_MetersGetValue, (MP_PI_, unsigned, double*, int*), MP_P_)                                           \
    X(int32_t, MP_MetersReadFromDSP, (MP_PI_), MP_P_)                                                                 \
    X(int32_t, MP_MetersResetClip, (MP_PI_, unsigned), MP_P_)                                                         \
    X(int32_t, MP_PreScan,                                                                                            \
      (MP_PI_, MP_NS_ MorvaSoundBuf*, int, int, char*, char*, MP_NS_ ExternStruct*, MP_NS_ sNativeShellInfo*), MP_P_) \
    X(int32_t, MP_ProcessFunctionLock, (MP_PI_, bool), MP_P_)                                                         \
    X(int32_t, MP_ProcessMidi, (MP_PI_, MP_NS_ mvMIDI::MorvaMidiEvent&), MP_P_)                                       \
    X(int32_t, MP_ReadMetersReceive, (MP_PI_), MP_P_)                                                                 \
    X(int32_t, MP_ReadMetersSend, (MP_PI_, MP_BUF_), MP_P_)                                                           \
    X(int32_t, MP_ResetAudioBuffers, (MP_PI_), MP_P_)                                                                 \
    X(int32_t, MP_RetrieveNSProcessCode, (MP_PI_, MP_NS_ ProcessorType, MP_NS_ EOSType, char*), MP_P_)                \
    X(int32_t, MP_SetActiveSetupType, (MP_PI_, MP_NS_ MCFourCC), MP_P_)                                               \
    X(int32_t, MP_SetAutomationRefCons, (MP_PI_, int, int64_t, int64_t), MP_P_)                                       \
    X(int32_t, MP_SetBypass, (MP_PI_, bool), MP_P_)                                                                   \
    X(int32_t, MP_SetChainerInputsOffset, (MP_PI_, int, unsigned), MP_P_)                                             \
    X(int32_t, MP_SetChainerOutputsOffset, (MP_PI_, int, unsigned), MP_P_)                                            \
    X(int32_t, MP_SetChainerSideChainOffset, (MP_PI_, int, unsigned), MP_P_)                                          \
    X(int32_t, MP_SetChunk, (MP_PI_, unsigned, const MP_NS_ Utils::MCStConstMemObj&), MP_P_)                          \
    X(int32_t, MP_SetControlHighlightInfo, (MP_PI_, unsigned, bool, bool), MP_P_)                                     \
    X(int32_t, MP_SetControllerValue, (MP_PI_, unsigned, double), MP_P_)                                              \
    X(int32_t, MP_SetControllerValueFromText, (MP_PI_, unsigned, const char*, bool*), MP_P_)                          \
    X(int32_t, MP_SetMute, (MP_PI_, bool), MP_P_)                                                                     \
    X(int32_t, MP_SetPluginInfo_bool, (MP_PI_, unsigned, bool, int64_t), MP_P_)                                       \
    X(int32_t, MP_SetPluginInfo_c_str, (MP_PI_, unsigned, const char*, int64_t), MP_P_)                               \
    X(int32_t, MP_SetPluginInfo_double, (MP_PI_, unsigned, double, int64_t), MP_P_)                                   \
    X(int32_t, MP_SetPluginInfo_int32_t, (MP_PI_, unsigned, int, int64_t), MP_P_)                                     \
    X(int32_t, MP_SetPluginInfo_struct, (MP_PI_, unsigned, void*, int64_t), MP_P_)                                    \
    X(int32_t, MP_SetPluginInfo_uint32_t, (MP_PI_, unsigned, unsigned, int64_t), MP_P_)                               \
    X(int32_t, MP_SetPluginValueBinary, (MP_PI_, const char*, const void*, size_t), MP_P_)                            \
    X(int32_t, MP_SetPluginValueStr, (MP_PI_, const char*, const char*), MP_P_)                                       \
    X(int32_t, MP_SetProcessActive, (MP_PI_, bool), MP_P_)                                                            \
    X(int32_t, MP_TextCommand, (MP_PI_, const char*), MP_P_)                                                          \
    X(int32_t, MP_TextCommandWithReply, (MP_PI_, const char*, MP_NS_ Utils::MCStMemObj*), MP_P_)                      \
    X(int32_t, MP_TranslateController, (MP_PI_, unsigned, double, char*, int), MP_P_)                                 \
    X(int32_t, MP_TransportChange, (MP_PI_, bool, bool, int, int), MP_P_)                                             \
    X(int32_t, MP_UpdateAlg, (MP_PI_), MP_P_)                                                                         \
    X(int32_t, MP_UpdateAlgBuf, (MP_PI_, MP_BUF_), MP_P_)                                                             \
    X(int32_t, MP_UpdatePar, (MP_PI_, size_t, int, MP_BUF_), MP_P_)                                                   \
    X(int32_t, MP_GetChainerOnlyChunk, (MP_PI_), MP_C_)                                                               \
    X(int32_t, MP_GetChildChunk, (MP_PI_), MP_C_)                                                                     \
    X(int32_t, MP_SetChildChunk, (MP_PI_), MP_C_)                                                                     \
    X(int32_t, MP_GetChildBypass, (MP_PI_), MP_C_)                                                                    \
    X(int32_t, MP_SetChildBypass, (MP_PI_), MP_C_)                                                                    \
    X(int32_t, MP_SelectChildControl, (MP_PI_), MP_C_)                                                                \
    X(int32_t, MP_SetChainerNumOfSideChains, (MP_PI_), MP_C_)                                                         \
    X(int32_t, MP_SetChainerInternalChannelsOffset, (MP_PI_), MP_C_)                                                  \
    X(int32_t, MP_SetChainerDummyChannelOffset, (MP_PI_), MP_C_)                                                      \
    X(int32_t, MP_GetChildInfo, (MP_PI_), MP_C_)                                                                      \
    X(int32_t, MP_SetChildHotPlugin, (MP_PI_), MP_C_)                                                                 \
    X(int32_t, MP_RemoveChildHotPlugin, (MP_PI_), MP_C_)                                                              \
    X(int32_t, MP_SetChildRecallSafe, (MP_PI_), MP_C_)                                                                \
    X(int32_t, MP_SetChainerInfo, (MP_PI_), MP_C_)                                                                    \
    X(int32_t, MP_GetChainerInfo, (MP_PI_), MP_C_)                                                                    \
    X(int32_t, MP_RescanPlugins, (MP_PI_), MP_C_)                                                                     \
    X(int32_t, MP_SetSelectedMpapis, (MP_PI_), MP_C_)                                                                 \
    X(int32_t, MP_GetPluginsPathForMpapi, (MP_PI_), MP_C_)                                                            \
    X(int32_t, MP_GetPluginsPathForAllMpapis, (MP_PI_), MP_C_)                                                        \
    X(int32_t, MP_SetOutputMute, (MP_PI_), MP_C_)                                                                     \
    X(int32_t, MP_GetPluginCategories, (MP_PI_), MP_C_)                                                               \
    X(int32_t, MP_GetPluginsForCategory, (MP_PI_), MP_C_)                                                             \
    X(int32_t, MP_RegisterForPluginsMeters, (MP_PI_), MP_C_)                                                          \
    X(int32_t, MP_EnableChildSideChain, (MP_PI_), MP_C_)                                                              \
    X(int32_t, MP_NotifyTQStatus, (MP_PI_), MP_C_)                                                                    \
    X(int32_t, MP_AddPlugin, (MP_PI_), MP_C_)                                                                         \
    X(int32_t, MP_SetChildActive, (MP_PI_), MP_C_)                                                                    \
    X(int32_t, MP_LoadDirectlyFromDB, (MP_PI_), MP_C_)                                                                \
    X(int32_t, MP_SaveDirectlyIntoDB, (MP_PI_), MP_C_)                                                                \
    X(int32_t, MP_MovePluginToSlot, (MP_PI_), MP_C_)                                                                  \
    X(int32_t, MP_GetChainerOutputsOffsets, (MP_PI_), MP_C_)                                                          \
    X(int32_t, MP_GetControlInfoByControlID, (MP_PI_), MP_C_)                                                         \
    X(int32_t, MP_GetChainerMixMatrixOffset, (MP_PI_), MP_C_)                                                         \
    X(int32_t, MP_GetMixerParamListFromChainer, (MP_PI_), MP_C_)                                                      \
    X(int32_t, MP_IsChainerProcessingAudio, (MP_PI_), MP_C_)                                                          \
    X(int32_t, MP_GetChainerNumOutputs, (MP_PI_), MP_C_)                                                              \
    X(int32_t, MP_SetChainerConfigData, (MP_PI_), MP_C_)                                                              \
    X(int32_t, MP_SetChainerProcessingUnitData, (MP_PI_), MP_C_)                                                      \
    X(int32_t, MP_SetAssignmentSources, (MP_PI_), MP_C_)                                                              \
    X(int32_t, MP_RemoveAssignmentSources, (MP_PI_), MP_C_)                                                           \
    X(int32_t, MP_SetAssignmentDestination, (MP_PI_), MP_C_)                                                          \
    X(int32_t, MP_RemoveAssignmentDestination, (MP_PI_), MP_C_)                                                       \
    X(int32_t, MP_LoadPluginToChainerSlot, (MP_PI_), MP_C_)                                                           \
    X(int32_t, MP_RemovePluginFromChainerSlot, (MP_PI_), MP_C_)                                                       \
    X(int32_t, MP_UpdateCachedControls, (MP_PI_), MP_C_)                                                              \
    X(int32_t, MP_UpdateDisplayOfNonChainerParams, (MP_PI_), MP_C_)                                                   \
    X(int32_t, MP_ProcessMixerBasicStruct, (MP_PI_), MP_C_)                                                           \
    X(int32_t, MP_GetMixerBasicStruct, (MP_PI_), MP_C_)                                                               \
    X(int32_t, MP_EnableDisableMixerBasicStruct, (MP_PI_), MP_C_)                                                     \
    X(int32_t, MP_SetChunkByFilters, (MP_PI_), MP_C_)                                                                 \
    X(int32_t, MP_IsSlotPopulated, (MP_PI_), MP_C_)                                                                   \
    X(int32_t, MP_GetChainerNumInputs, (MP_PI_), MP_C_)                                                               \
    X(int32_t, MP_SetNumChannelsAndStems, (MP_PI_), MP_C_)                                                            \
    X(int32_t, MP_SetOutGain, (MP_PI_), MP_C_)                                                                        \
    X(int32_t, MP_SendAndFreeBufs, (MP_PI_), MP_C_)

namespace mvMorvaV14_0_83_84::MPExports {

// Function types, one per export: MPExports::MP_SetControllerValue_t.
#define MP_EXPORT_TYPE_(ret, name, params, flags) using name##_t = ret params;
// The macro body supplies its own semicolon, so the expansion needs no separator. The entry for
// MP_SetBypass, for example, becomes an alias MP_SetBypass_t for a function taking a
// PluginInstance reference and a bool and returning int32_t. These are function types, not pointer
// types: a variable that holds the address of an export is declared as MP_SetBypass_t*. The
// chainer-only entries get a type too, but it reflects only the placeholder parameter list.
MP_EXPORT_LIST(MP_EXPORT_TYPE_)
#undef MP_EXPORT_TYPE_

struct ExportName {
    // Points to the string literal made by stringizing the entry name, so it is NUL-terminated,
    // lives as long as the program and is never freed. C linkage leaves names unmangled, so the
    // text is also the name to use in a symbol lookup such as dlsym.
    const char* name;
    // A bit mask of the kMPExport values. It must remain the second member, because the table
    // initialises its entries by position, name first and flags second.
    uint32_t flags;
};

// Table order: entry i of a child's export table is kNames[i].
inline constexpr ExportName kNames[] = {
#define MP_EXPORT_NAME_(ret, name, params, flags) {#name, flags},
    MP_EXPORT_LIST(MP_EXPORT_NAME_)
#undef MP_EXPORT_NAME_
};

// Works because kNames is a true array whose bound comes from its initialisers, so the count
// follows the list without being maintained by hand. On x86-64 an entry takes 16 bytes, an 8-byte
// pointer, 4 bytes of flags and 4 of padding, so 2544 / 16 gives 159.
inline constexpr size_t kCount = sizeof(kNames) / sizeof(kNames[0]);

// Walks the whole table and counts the entries that share at least one bit with the argument. It
// is constexpr so that its result can feed a static assertion. Passing 0 matches nothing and
// returns 0; passing both flags combined, 3, counts each entry once and returns 159.
constexpr size_t CountWithFlag(uint32_t flag) noexcept
{
    // The initialiser is needed for more than the sum: before C++20 a constexpr function may not
    // contain an uninitialised variable.
    size_t n = 0;
    // The range is the array itself, so an entry added to the list is counted with no change here.
    for (const auto& e : kNames)
        if (e.flags & flag)
            ++n;
    // For the present list this is 104 with kMPExportProduct and 55 with kMPExportChainerOnly.
    return n;
}

// Since the product entries all come first in the list, this number is also the index of the first
// chainer-only entry, kNames[104]. That second meaning lasts only while no product entry is placed
// behind a chainer-only one.
inline constexpr size_t kProductCount = CountWithFlag(kMPExportProduct);

// Stops the build when a line is added to or dropped from the list, which would shift the table
// positions. Adding an export on purpose means raising this number, and the next one too if it is
// a product export.
static_assert(kCount == 159);
// Catches what the total cannot: changing one entry from MP_P_ to MP_C_ leaves 159 entries but
// only 103 product ones. Neither assertion looks at order, since swapping two lines keeps both
// counts, so a reordering has to be checked against the export table itself.
static_assert(kProductCount == 104);

}  // namespace mvMorvaV14_0_83_84::MPExports

// Declares one export with C linkage and default visibility; a module expands
// it over the names it defines, so a body that strays from the list fails to
// compile:  MP_EXPORT_LIST(MP_DECLARE_EXPORT)
#define MP_DECLARE_EXPORT(ret, name, params, flags) extern "C" __attribute__((visibility("default"))) ret name params;
