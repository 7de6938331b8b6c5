/*
 * Expands a single X-macro list into a function type per export, a constant table of names and
 * flags, and, where a file asks for it, the C declarations themselves. An operation travels from
 * its row in one of the two lower lists to an export name, and from there to the type built from
 * that name. Some rows adapt on the way: SetTrackName becomes SetPluginValueStr with the key
 * "track_name", and TransportChange leaves out recording, which its export has no argument for.
 * The header holds no mutable state and no function bodies, and the helper macros must stay
 * defined wherever a list is expanded.
 */
#pragma once
// The one list of the older interface's exports (MP_PluginAPI3 and the
// MP_MPAPI_1_* functions of a shell module), in the order of the export
// table. Every export returns a signed 32-bit result code; the first argument
// of a call on an instance is the child's opaque 64-bit instance handle.
//
//   X(ret, name, params, flags)
//
// flags: kMPAPI_1Fixed for the signatures the chainer calls by; kMPAPI_1Unused
// for the names that only fill the table (the list gives them the handle alone,
// and no caller may call them through it).
//
// Below it, the same exports as the chainer's operations reach them: which
// operation an export serves, the operation's named parameters and the
// export's arguments made from them. Those lists name exports of the list
// above and restate no signature: a caller goes through the typed entry, so
// an entry that does not fit its export does not compile. (They stand beside
// the list rather than in further columns of it: the test shells expand the
// list with four columns.)

#include <cstddef>
#include <cstdint>

#include "framework/MCFourCC.h"
#include "platform/morvalib/API3CallParams.h"
#include "platform/morvalib/ExecCallBack.h"
#include "platform/morvalib/MPAPI_1Records.h"

namespace mvMorvaV14_0_83_84 {

// The export list handles this type only through a pointer, so an incomplete declaration is enough
// to form the signature of MP_MPAPI_1_InitializeMultiScan. Code that builds or reads such an
// object needs the full definition as well. That export takes this pointer as its sole argument
// and no instance handle, so it does not belong to any one child.
struct MTNativeDLLRefType;
// Reaches a child as the second argument of MP_MPAPI_1_PreScan, right after the handle. It has to
// be declared in exactly this namespace, because the list spells it with a full qualification from
// the global scope; moved into a nested namespace, it would no longer be found and every expansion
// of the list would stop compiling.
struct MorvaSoundBuf;
// Used by PreScan alone, as a pointer near the end of its arguments. The forwarding row passes
// that pointer on untouched, so whatever lifetime the child needs for the object has to be met by
// the caller of the operation.
struct ExternStruct;
// The last argument of PreScan, again by pointer only. As the list needs no layout for it, a
// change to the fields of this struct does not change the export's type: the compiler will not
// report a module built against another layout.
struct sNativeShellInfo;
// Unlike the structs above, this one is passed by value, so its size must be known here. The fixed
// underlying type gives that: an enum declared with ": int32_t" is complete without its
// enumerators. The full definition must name the same underlying type, or it conflicts with this
// declaration.
enum ProcessorType : int32_t;
// Passed by value beside ProcessorType in GetNSProcessSize and RetrieveNSProcessCode. Both are 32
// bits wide, but as separate enum types they do not convert to each other, so a call that swaps
// processor and system is rejected at compile time. Plain int32_t parameters would accept the swap
// silently.
enum EOSType : int32_t;
namespace MPAPI_1 {
// Sits one namespace deeper than the other records, which is why the list writes MPAPI_1:: after
// the common prefix. LocateDSP takes a pointer to it, together with two int32_t pointers that the
// forwarding row passes through unchanged in the same order.
struct LocateInfo;
}
namespace MPAPI_PROCESS_MEMORY {
// MP_MPAPI_1_UpdateAlgBuf takes a pointer to a pointer to this type, so a caller passes the
// address of its own pointer variable and must expect that variable to be changed by the call.
// Neither lower list has a row for this export; a caller uses its type directly.
struct BUFFER_HEADER;
}

// Unscoped with a fixed uint32_t base, so an enumerator goes into the uint32_t flags field of the
// name table without a cast, even inside braces, where a narrowing conversion would be an error.
// The values are separate bits, and each row of the export list carries exactly one of them.
enum : uint32_t {
    // A row with this flag states a binary contract. The exports have C linkage, so their symbols
    // carry no parameter types: if a parameter here is changed, say bool to int32_t in SetMute, a
    // module built with the former signature still loads and links by name, and only the call
    // itself goes wrong. Change such a row only together with both sides of the call.
    kMPAPI_1Fixed = 1,
    // A row with this flag still takes up a place and cannot be dropped. CanExecuteImmediately is
    // entry 3 and ChangeSampleRate entry 4; without the first, the second and all rows after it
    // would move down by one and no longer match the table order. The flag goes by the full name:
    // GetPluginInfo is marked with it, while GetPluginInfo_bool and the other suffixed forms are
    // fixed.
    kMPAPI_1Unused = 2,
};

}  // namespace mvMorvaV14_0_83_84

// The leading :: makes the lookup start at the global scope, so a list expands to the same types
// in whatever namespace a file uses it. For example, "MP_NS_ MPAPI_1MemBlock*" becomes
// "::mvMorvaV14_0_83_84::MPAPI_1MemBlock*". Macros inside a list are replaced when the list is
// expanded, not when it is defined, so an #undef at the end of this header would break the files
// that expand it. A change of the namespace name must be made here and in the two flag macros
// below.
#define MP_NS_ ::mvMorvaV14_0_83_84::
// A short form that keeps the flag column narrow. It is fully qualified for the same reason as the
// type prefix: a file may expand the list outside this namespace. Expansions that ignore their
// fourth argument, such as the type aliases below, drop it before the compiler sees it.
#define MPAPI_1_F_ ::mvMorvaV14_0_83_84::kMPAPI_1Fixed
// Rows with this flag still pass through every expansion, so they too get a type, a table entry
// and, if declared, an exported symbol. Code that must leave them out has to test the flag, since
// the preprocessor does not filter them.
#define MPAPI_1_U_ ::mvMorvaV14_0_83_84::kMPAPI_1Unused

// The row order is the table order and is not alphabetical throughout (DoFileDrop comes after
// DoTouch), so the rows must not be sorted. Parameters stand in parentheses to keep their commas
// from splitting the macro's arguments: PreScan has eight parameters, yet X still receives four
// arguments. Every row but the last ends in a backslash, which must be the last character on its
// line. A // comment inside the list would swallow all the rows after it, because lines are joined
// before comments are removed.
#define MPAPI_1_EXPORT_LIST(X)                                                                                        \
    X(int32_t, MP_PluginAPI3, (MP_NS_ API3CallParams*), MPAPI_1_F_)                                                   \
    X(int32_t, MP_MPAPI_1_ActivateWindow, (uint64_t, MP_NS_ MPAPI_1WindowRecord*), MPAPI_1_F_)                        \
    X(int32_t, MP_MPAPI_1_CallProcessSideAlloc, (uint64_t), MPAPI_1_F_)                                               \
    X(int32_t, MP_MPAPI_1_CanExecuteImmediately, (uint64_t), MPAPI_1_U_)                                              \
    X(int32_t, MP_MPAPI_1_ChangeSampleRate, (uint64_t, uint32_t), MPAPI_1_F_)                                         \
    X(int32_t, MP_MPAPI_1_CopySetup, (uint64_t), MPAPI_1_F_)                                                          \
    X(int32_t, MP_MPAPI_1_CreateGUI, (uint64_t), MPAPI_1_F_)                                                          \
    X(int32_t, MP_MPAPI_1_CreateInstance, (uint32_t, uint32_t, uint32_t, uint64_t*), MPAPI_1_F_)                      \
    X(int32_t, MP_MPAPI_1_DeactivateWindow, (uint64_t), MPAPI_1_F_)                                                   \
    X(int32_t, MP_MPAPI_1_DeleteInstance, (uint64_t), MPAPI_1_F_)                                                     \
    X(int32_t, MP_MPAPI_1_DisposeGUI, (uint64_t), MPAPI_1_F_)                                                         \
    X(int32_t, MP_MPAPI_1_DoIdle, (uint64_t), MPAPI_1_F_)                                                             \
    X(int32_t, MP_MPAPI_1_DoIdleAlg, (uint64_t), MPAPI_1_F_)                                                          \
    X(int32_t, MP_MPAPI_1_DoKeyDown, (uint64_t, MP_NS_ MPAPI_1EventRecord*, bool*), MPAPI_1_F_)                       \
    X(int32_t, MP_MPAPI_1_DoKeyUp, (uint64_t, MP_NS_ MPAPI_1EventRecord*, bool*), MPAPI_1_F_)                         \
    X(int32_t, MP_MPAPI_1_DoMouseDown, (uint64_t, MP_NS_ MPAPI_1EventRecord*), MPAPI_1_F_)                            \
    X(int32_t, MP_MPAPI_1_DoMouseMove, (uint64_t, MP_NS_ MPAPI_1EventRecord*), MPAPI_1_F_)                            \
    X(int32_t, MP_MPAPI_1_DoMouseUp, (uint64_t, MP_NS_ MPAPI_1EventRecord*), MPAPI_1_F_)                              \
    X(int32_t, MP_MPAPI_1_DoMouseWheel, (uint64_t, MP_NS_ MPAPI_1EventRecord*), MPAPI_1_F_)                           \
    X(int32_t, MP_MPAPI_1_DoSetRefresh, (uint64_t), MPAPI_1_U_)                                                       \
    X(int32_t, MP_MPAPI_1_DoTouch, (uint64_t, const void*, bool*), MPAPI_1_F_)                                        \
    X(int32_t, MP_MPAPI_1_DoFileDrop, (uint64_t), MPAPI_1_U_)                                                         \
    X(int32_t, MP_MPAPI_1_ForceDoIdle, (uint64_t), MPAPI_1_F_)                                                        \
    X(int32_t, MP_MPAPI_1_ForceScan, (uint64_t), MPAPI_1_U_)                                                          \
    X(int32_t, MP_MPAPI_1_FreeMemObject, (MP_NS_ MPAPI_1MemBlock*), MPAPI_1_F_)                                       \
    X(int32_t, MP_MPAPI_1_GetActiveSetupType, (uint64_t, uint32_t*), MPAPI_1_F_)                                      \
    X(int32_t, MP_MPAPI_1_GetChunk, (uint64_t, uint32_t, MP_NS_ MPAPI_1MemBlock*, bool), MPAPI_1_F_)                  \
    X(int32_t, MP_MPAPI_1_GetChunkSize, (uint64_t, size_t*, bool, uint32_t), MPAPI_1_F_)                              \
    X(int32_t, MP_MPAPI_1_GetComponentInfo, (uint32_t, MP_NS_ MPAPI_1ComponentRecord*), MPAPI_1_F_)                   \
    X(int32_t, MP_MPAPI_1_GetComponentRelation, (uint32_t, uint32_t*), MPAPI_1_F_)                                    \
    X(int32_t, MP_MPAPI_1_GetControlNameOfLength, (uint64_t, int32_t, int32_t, char**), MPAPI_1_F_)                   \
    X(int32_t, MP_MPAPI_1_GetControlState, (uint64_t, int32_t, double*), MPAPI_1_F_)                                  \
    X(int32_t, MP_MPAPI_1_GetDrawInstructions, (uint64_t, MP_NS_ MPAPI_1MemBlock*), MPAPI_1_F_)                       \
    X(int32_t, MP_MPAPI_1_GetDrawInstructionsForControl, (uint64_t, int32_t, MP_NS_ MPAPI_1MemBlock*), MPAPI_1_F_)    \
    X(int32_t, MP_MPAPI_1_GetGraphDataAsGraphicStream, (uint64_t, MP_NS_ MPAPI_1MemBlock*), MPAPI_1_F_)               \
    X(int32_t, MP_MPAPI_1_GetGraphDataAsGraphicStreamForControl, (uint64_t, int32_t, MP_NS_ MPAPI_1MemBlock*),        \
      MPAPI_1_F_)                                                                                                     \
    X(int32_t, MP_MPAPI_1_GetInfoAboutScannedPlugins, (void*, void*, void*, void*, char*, int32_t), MPAPI_1_F_)       \
    X(int32_t, MP_MPAPI_1_GetIOPortStatus, (uint64_t), MPAPI_1_U_)                                                    \
    X(int32_t, MP_MPAPI_1_GetNSProcessSize, (uint64_t, MP_NS_ ProcessorType, MP_NS_ EOSType, size_t*), MPAPI_1_F_)    \
    X(int32_t, MP_MPAPI_1_GetNumChunks, (uint64_t, uint32_t*), MPAPI_1_F_)                                            \
    X(int32_t, MP_MPAPI_1_GetNumComponents, (uint32_t*), MPAPI_1_F_)                                                  \
    X(int32_t, MP_MPAPI_1_GetNumExternalBuffers, (uint64_t, uint32_t*), MPAPI_1_F_)                                   \
    X(int32_t, MP_MPAPI_1_GetPageTableResource, (uint64_t, MP_NS_ MPAPI_1MemBlock*), MPAPI_1_F_)                      \
    X(int32_t, MP_MPAPI_1_GetParamState, (uint64_t, uint32_t, double*), MPAPI_1_F_)                                   \
    X(int32_t, MP_MPAPI_1_GetPluginCategories, (uint32_t, MP_NS_ MPAPI_1MemBlock*), MPAPI_1_F_)                       \
    X(int32_t, MP_MPAPI_1_GetPluginDLLRef, (uint64_t, uint64_t*), MPAPI_1_F_)                                         \
    X(int32_t, MP_MPAPI_1_GetPluginInfo_bool, (uint64_t, uint32_t, bool*, int64_t), MPAPI_1_F_)                       \
    X(int32_t, MP_MPAPI_1_GetPluginInfo_double, (uint64_t, uint32_t, double*, int64_t), MPAPI_1_F_)                   \
    X(int32_t, MP_MPAPI_1_GetPluginInfo_float, (uint64_t, uint32_t, float*, int64_t), MPAPI_1_F_)                     \
    X(int32_t, MP_MPAPI_1_GetPluginInfo_int32_t, (uint64_t, uint32_t, int32_t*, int64_t), MPAPI_1_F_)                 \
    X(int32_t, MP_MPAPI_1_GetPluginInfo_size_t, (uint64_t, uint32_t, size_t*, int64_t), MPAPI_1_F_)                   \
    X(int32_t, MP_MPAPI_1_GetPluginInfo_struct, (uint64_t, uint32_t, void*, int64_t), MPAPI_1_F_)                     \
    X(int32_t, MP_MPAPI_1_GetPluginInfo_uint32_t, (uint64_t, uint32_t, uint32_t*, int64_t), MPAPI_1_F_)               \
    X(int32_t, MP_MPAPI_1_GetPluginInfo_MCFixedString, (uint64_t, uint32_t, char*, int64_t), MPAPI_1_F_)              \
    X(int32_t, MP_MPAPI_1_GetPluginInfo_MCStMemObj, (uint64_t, uint32_t, MP_NS_ MPAPI_1MemBlock*, int64_t),           \
      MPAPI_1_F_)                                                                                                     \
    X(int32_t, MP_MPAPI_1_GetPluginInfo, (uint64_t), MPAPI_1_U_)                                                      \
    X(int32_t, MP_MPAPI_1_GetPreferences, (uint64_t), MPAPI_1_U_)                                                     \
    X(int32_t, MP_MPAPI_1_GetResource, (uint64_t, uint32_t, int16_t, MP_NS_ MPAPI_1MemBlock*), MPAPI_1_F_)            \
    X(int32_t, MP_MPAPI_1_GetViewRect, (uint64_t, int16_t*), MPAPI_1_F_)                                              \
    X(int32_t, MP_MPAPI_1_InitAlg, (uint64_t), MPAPI_1_F_)                                                            \
    X(int32_t, MP_MPAPI_1_InitAlgToHardware, (uint64_t, MP_NS_ ExecCallBackType, int64_t, int32_t), MPAPI_1_F_)       \
    X(int32_t, MP_MPAPI_1_InitComplete, (uint64_t), MPAPI_1_F_)                                                       \
    X(int32_t, MP_MPAPI_1_InitGUI, (uint64_t), MPAPI_1_F_)                                                            \
    X(int32_t, MP_MPAPI_1_InitHatch, (uint64_t), MPAPI_1_U_)                                                          \
    X(int32_t, MP_MPAPI_1_Initialize, (uint64_t), MPAPI_1_U_)                                                         \
    X(int32_t, MP_MPAPI_1_InitializeMultiScan, (MP_NS_ MTNativeDLLRefType*), MPAPI_1_F_)                              \
    X(int32_t, MP_MPAPI_1_InitInstanceData, (uint64_t), MPAPI_1_F_)                                                   \
    X(int32_t, MP_MPAPI_1_LoadFromBuffer, (uint64_t), MPAPI_1_U_)                                                     \
    X(int32_t, MP_MPAPI_1_LocateDSP, (uint64_t, MP_NS_ MPAPI_1::LocateInfo*, int32_t*, int32_t*), MPAPI_1_F_)         \
    X(int32_t, MP_MPAPI_1_MetersGetInfo, (uint64_t, uint32_t, MP_NS_ MPAPI_1MeterInfoRecord*), MPAPI_1_F_)            \
    X(int32_t, MP_MPAPI_1_MetersGetValue, (uint64_t, uint32_t, double*, int32_t*), MPAPI_1_F_)                        \
    X(int32_t, MP_MPAPI_1_MetersReadFromDSP, (uint64_t), MPAPI_1_F_)                                                  \
    X(int32_t, MP_MPAPI_1_MetersResetClip, (uint64_t, uint32_t), MPAPI_1_F_)                                          \
    X(int32_t, MP_MPAPI_1_MoveHatch, (uint64_t), MPAPI_1_U_)                                                          \
    X(int32_t, MP_MPAPI_1_PreScan,                                                                                    \
      (uint64_t, MP_NS_ MorvaSoundBuf*, int32_t, int32_t, char*, char*, MP_NS_ ExternStruct*,                         \
       MP_NS_ sNativeShellInfo*),                                                                                     \
      MPAPI_1_F_)                                                                                                     \
    X(int32_t, MP_MPAPI_1_ProcessFunctionLock, (uint64_t, int32_t), MPAPI_1_F_)                                       \
    X(int32_t, MP_MPAPI_1_ProcessMidi, (uint64_t, MP_NS_ MPAPI_1MidiRecord*), MPAPI_1_F_)                             \
    X(int32_t, MP_MPAPI_1_ReadMetersReceive, (uint64_t), MPAPI_1_F_)                                                  \
    X(int32_t, MP_MPAPI_1_ReadMetersSend, (uint64_t, uint64_t*), MPAPI_1_F_)                                          \
    X(int32_t, MP_MPAPI_1_ReceiveMessage, (uint64_t), MPAPI_1_U_)                                                     \
    X(int32_t, MP_MPAPI_1_ReleaseTextures, (uint64_t), MPAPI_1_F_)                                                    \
    X(int32_t, MP_MPAPI_1_ResizeHatch, (uint64_t), MPAPI_1_U_)                                                        \
    X(int32_t, MP_MPAPI_1_RetrieveNSProcessCode, (uint64_t, MP_NS_ ProcessorType, MP_NS_ EOSType, char*), MPAPI_1_F_) \
    X(int32_t, MP_MPAPI_1_SaveCoefsToBuffer, (uint64_t), MPAPI_1_U_)                                                  \
    X(int32_t, MP_MPAPI_1_SaveStatesToBuffer, (uint64_t), MPAPI_1_U_)                                                 \
    X(int32_t, MP_MPAPI_1_SaveToBuffer, (uint64_t), MPAPI_1_U_)                                                       \
    X(int32_t, MP_MPAPI_1_SetActiveSetupType, (uint64_t, uint32_t), MPAPI_1_F_)                                       \
    X(int32_t, MP_MPAPI_1_SetAutomationRefCons, (uint64_t, int32_t, int64_t, int64_t), MPAPI_1_F_)                    \
    X(int32_t, MP_MPAPI_1_SetBypass, (uint64_t, bool), MPAPI_1_F_)                                                    \
    X(int32_t, MP_MPAPI_1_SetChainerInputsOffset, (uint64_t, int32_t, uint32_t), MPAPI_1_F_)                          \
    X(int32_t, MP_MPAPI_1_SetChainerOutputsOffset, (uint64_t, int32_t, uint32_t), MPAPI_1_F_)                         \
    X(int32_t, MP_MPAPI_1_SetChainerSideChainOffset, (uint64_t, int32_t, uint32_t), MPAPI_1_F_)                       \
    X(int32_t, MP_MPAPI_1_SetChunk, (uint64_t, uint32_t, const MP_NS_ MPAPI_1MemBlock*), MPAPI_1_F_)                  \
    X(int32_t, MP_MPAPI_1_SetControlHighlightInfo, (uint64_t, int32_t, bool, bool), MPAPI_1_F_)                       \
    X(int32_t, MP_MPAPI_1_SetControllerValue, (uint64_t, int32_t, double), MPAPI_1_F_)                                \
    X(int32_t, MP_MPAPI_1_SetControllerValueFromText, (uint64_t, int32_t, const char*, uint8_t*), MPAPI_1_F_)         \
    X(int32_t, MP_MPAPI_1_SetIOPortStatus, (uint64_t), MPAPI_1_U_)                                                    \
    X(int32_t, MP_MPAPI_1_SetMute, (uint64_t, bool), MPAPI_1_F_)                                                      \
    X(int32_t, MP_MPAPI_1_SetPluginInfo_bool, (uint64_t, uint32_t, bool, int64_t), MPAPI_1_F_)                        \
    X(int32_t, MP_MPAPI_1_SetPluginInfo_c_str, (uint64_t, uint32_t, const char*, int64_t), MPAPI_1_F_)                \
    X(int32_t, MP_MPAPI_1_SetPluginInfo_double, (uint64_t, uint32_t, double, int64_t), MPAPI_1_F_)                    \
    X(int32_t, MP_MPAPI_1_SetPluginInfo_int32_t, (uint64_t, uint32_t, int32_t, int64_t), MPAPI_1_F_)                  \
    X(int32_t, MP_MPAPI_1_SetPluginInfo_size_t, (uint64_t, uint32_t, size_t, int64_t), MPAPI_1_F_)                    \
    X(int32_t, MP_MPAPI_1_SetPluginInfo_struct, (uint64_t, uint32_t, void*, int64_t), MPAPI_1_F_)                     \
    X(int32_t, MP_MPAPI_1_SetPluginInfo_uint32_t, (uint64_t, uint32_t, uint32_t, int64_t), MPAPI_1_F_)                \
    X(int32_t, MP_MPAPI_1_SetPluginInfo, (uint64_t), MPAPI_1_U_)                                                      \
    X(int32_t, MP_MPAPI_1_SetProcessActive, (uint64_t, bool), MPAPI_1_F_)                                             \
    X(int32_t, MP_MPAPI_1_SetRefresh, (uint64_t), MPAPI_1_U_)                                                         \
    X(int32_t, MP_MPAPI_1_SetSkin, (uint64_t), MPAPI_1_U_)                                                            \
    X(int32_t, MP_MPAPI_1_SetWindow, (uint64_t), MPAPI_1_U_)                                                          \
    X(int32_t, MP_MPAPI_1_TextCommand, (uint64_t, const char*), MPAPI_1_F_)                                           \
    X(int32_t, MP_MPAPI_1_TextCommandWithReply, (uint64_t, const char*, MP_NS_ MPAPI_1MemBlock*), MPAPI_1_F_)         \
    X(int32_t, MP_MPAPI_1_TranslateController, (uint64_t, int32_t, double, char*, int32_t), MPAPI_1_F_)               \
    X(int32_t, MP_MPAPI_1_TransportChange, (uint64_t, bool, bool, int32_t, int32_t), MPAPI_1_F_)                      \
    X(int32_t, MP_MPAPI_1_Uninitialize, (uint64_t), MPAPI_1_U_)                                                       \
    X(int32_t, MP_MPAPI_1_UpdateAlg, (uint64_t), MPAPI_1_F_)                                                          \
    X(int32_t, MP_MPAPI_1_UpdateAlgBuf, (uint64_t, MP_NS_ MPAPI_PROCESS_MEMORY::BUFFER_HEADER**), MPAPI_1_F_)         \
    X(int32_t, MP_MPAPI_1_UpdatePar, (uint64_t, int32_t), MPAPI_1_F_)                                                 \
    X(int32_t, MP_MPAPI_1_GetPluginValueStr, (uint64_t, const char*, char*, uint32_t), MPAPI_1_F_)                    \
    X(int32_t, MP_MPAPI_1_SetPluginValueStr, (uint64_t, const char*, const char*), MPAPI_1_F_)                        \
    X(int32_t, MP_MPAPI_1_GetMPAPIValueStr, (const char*, char*, uint32_t), MPAPI_1_F_)                               \
    X(int32_t, MP_MPAPI_1_SetMPAPIValueStr, (const char*, const char*), MPAPI_1_F_)                                   \
    X(int32_t, MP_MPAPI_1_InitializeDLL, (), MPAPI_1_F_)                                                              \
    X(int32_t, MP_MPAPI_1_TerminateDLL, (), MPAPI_1_F_)                                                               \
    X(int32_t, MP_MPAPI_1_GetChildChunk, (uint64_t), MPAPI_1_U_)                                                      \
    X(int32_t, MP_MPAPI_1_SetChildChunk, (uint64_t), MPAPI_1_U_)                                                      \
    X(int32_t, MP_MPAPI_1_GetChildBypass, (uint64_t), MPAPI_1_U_)                                                     \
    X(int32_t, MP_MPAPI_1_SetChildBypass, (uint64_t), MPAPI_1_U_)                                                     \
    X(int32_t, MP_MPAPI_1_SelectChildControl, (uint64_t), MPAPI_1_U_)                                                 \
    X(int32_t, MP_MPAPI_1_SetChainerNumOfSideChains, (uint64_t), MPAPI_1_U_)                                          \
    X(int32_t, MP_MPAPI_1_SetChainerInternalChannelsOffset, (uint64_t), MPAPI_1_U_)                                   \
    X(int32_t, MP_MPAPI_1_GetChildInfo, (uint64_t), MPAPI_1_U_)                                                       \
    X(int32_t, MP_MPAPI_1_SetChildHotPlugin, (uint64_t), MPAPI_1_U_)                                                  \
    X(int32_t, MP_MPAPI_1_RemoveChildHotPlugin, (uint64_t), MPAPI_1_U_)                                               \
    X(int32_t, MP_MPAPI_1_SetChildRecallSafe, (uint64_t), MPAPI_1_U_)                                                 \
    X(int32_t, MP_MPAPI_1_RescanPlugins, (uint64_t), MPAPI_1_U_)                                                      \
    X(int32_t, MP_MPAPI_1_GetChainerOutputsOffsets, (uint64_t), MPAPI_1_U_)                                           \
    X(int32_t, MP_MPAPI_1_IsChainerRoutingAudio, (uint64_t), MPAPI_1_U_)                                              \
    X(int32_t, MP_MPAPI_1_GetChainerNumOutputs, (uint64_t), MPAPI_1_U_)                                               \
    X(int32_t, MP_MPAPI_1_SetChainerConfigData, (uint64_t), MPAPI_1_U_)                                               \
    X(int32_t, MP_MPAPI_1_SetAudioAssignmentSource, (uint64_t), MPAPI_1_U_)                                           \
    X(int32_t, MP_MPAPI_1_SetAudioAssignmentDestination, (uint64_t), MPAPI_1_U_)                                      \
    X(int32_t, MP_MPAPI_1_LoadPluginToChainerSlot, (uint64_t), MPAPI_1_U_)

// The operations with a JSON-RPC method of the same name that an older
// child may list; when it does not, the export serves them:
//   X(ret, method, params, args, export, exportArgs)
// args hands the parameters on to the method; exportArgs are the export's
// arguments after the instance handle.
#define MPAPI_1_API3_COUNTERPARTS(X)                                                                                   \
    X(int32_t, CallProcessSideAlloc, (), (), MP_MPAPI_1_CallProcessSideAlloc, ())                                      \
    X(int32_t, CopySetup, (), (), MP_MPAPI_1_CopySetup, ())                                                            \
    X(int32_t, InitAlg, (), (), MP_MPAPI_1_InitAlg, ())                                                                \
    X(int32_t, InitInstanceData, (), (), MP_MPAPI_1_InitInstanceData, ())                                              \
    X(int32_t, UpdateAlg, (), (), MP_MPAPI_1_UpdateAlg, ())                                                            \
    X(int32_t, GetChunkSize, (size_t * size, bool specific, uint32_t chunkType), (size, specific, chunkType),          \
      MP_MPAPI_1_GetChunkSize, (size, specific, chunkType))                                                            \
    X(int32_t, GetControlNameOfLength, (int32_t control, int32_t length, char** name), (control, length, name),        \
      MP_MPAPI_1_GetControlNameOfLength, (control, length, name))                                                      \
    X(int32_t, GetControlState, (int32_t control, double* state), (control, state), MP_MPAPI_1_GetControlState,        \
      (control, state))                                                                                                \
    X(int32_t, GetNumChunks, (uint32_t * count), (count), MP_MPAPI_1_GetNumChunks, (count))                            \
    X(int32_t, GetParamState, (uint32_t param, double* state), (param, state), MP_MPAPI_1_GetParamState,               \
      (param, state))                                                                                                  \
    X(int32_t, ChangeSampleRate, (uint32_t sampleRate), (sampleRate), MP_MPAPI_1_ChangeSampleRate, (sampleRate))       \
    X(int32_t, MetersResetClip, (uint32_t meter), (meter), MP_MPAPI_1_MetersResetClip, (meter))                        \
    X(int32_t, ProcessFunctionLock, (bool lock), (lock), MP_MPAPI_1_ProcessFunctionLock, (lock ? 1 : 0))               \
    X(int32_t, SetActiveSetupType, (uint32_t setup), (setup), MP_MPAPI_1_SetActiveSetupType, (setup))                  \
    X(int32_t, SetAutomationRefCons, (int32_t control, int64_t refCon1, int64_t refCon2), (control, refCon1, refCon2), \
      MP_MPAPI_1_SetAutomationRefCons, (control, refCon1, refCon2))                                                    \
    X(int32_t, SetBypass, (bool bypass), (bypass), MP_MPAPI_1_SetBypass, (bypass))                                     \
    X(int32_t, SetMute, (bool mute), (mute), MP_MPAPI_1_SetMute, (mute))                                               \
    X(int32_t, SetControlHighlightInfo, (int32_t control, bool hasPort, bool showAutoColors),                          \
      (control, hasPort, showAutoColors), MP_MPAPI_1_SetControlHighlightInfo, (control, hasPort, showAutoColors))      \
    X(int32_t, SetControllerValue, (int32_t control, double value), (control, value), MP_MPAPI_1_SetControllerValue,   \
      (control, value))                                                                                                \
    X(int32_t, SetProcessActive, (bool active), (active), MP_MPAPI_1_SetProcessActive, (active))                       \
    X(int32_t, SetTrackName, (const char* name), (name), MP_MPAPI_1_SetPluginValueStr, ("track_name", name))           \
    X(int32_t, TransportChange, (bool playing, bool recording, bool cycleActive, int32_t loopStart, int32_t loopEnd),  \
      (playing, recording, cycleActive, loopStart, loopEnd), MP_MPAPI_1_TransportChange,                               \
      (playing, cycleActive, loopStart, loopEnd))                                                                      \
    X(int32_t, LoadFactoryPresetByIndex, (uint64_t index), (index), MP_MPAPI_1_SetPluginInfo_size_t,                   \
      (MP_NS_ MCFourCC("lfpi").Code(), static_cast<size_t>(index), int64_t{0}))

// The operations the export alone serves, its result passed on as it is:
//   X(ret, operation, params, export, exportArgs)
#define MPAPI_1_EXPORT_FORWARDS(X)                                                                                    \
    X(int32_t, SetChainerOutputsOffset, (int32_t offset, uint32_t port), MP_MPAPI_1_SetChainerOutputsOffset,          \
      (offset, port))                                                                                                 \
    X(int32_t, SetChainerInputsOffset, (int32_t offset, uint32_t port), MP_MPAPI_1_SetChainerInputsOffset,            \
      (offset, port))                                                                                                 \
    X(int32_t, SetChainerSideChainOffset, (int32_t offset, uint32_t port), MP_MPAPI_1_SetChainerSideChainOffset,      \
      (offset, port))                                                                                                 \
    X(int32_t, MetersGetValue, (uint32_t meter, double* value, int32_t* clip), MP_MPAPI_1_MetersGetValue,             \
      (meter, value, clip))                                                                                           \
    X(int32_t, LocateDSP, (MP_NS_ MPAPI_1::LocateInfo * info, int32_t * a, int32_t * b), MP_MPAPI_1_LocateDSP,        \
      (info, a, b))                                                                                                   \
    X(int32_t, PreScan,                                                                                               \
      (MP_NS_ MorvaSoundBuf * buffers, int32_t a, int32_t b, char* c, char* d, MP_NS_ ExternStruct* e,                \
       MP_NS_ sNativeShellInfo* info),                                                                                \
      MP_MPAPI_1_PreScan, (buffers, a, b, c, d, e, info))                                                             \
    X(int32_t, RetrieveNSProcessCode, (MP_NS_ ProcessorType processor, MP_NS_ EOSType os, char* destination),         \
      MP_MPAPI_1_RetrieveNSProcessCode, (processor, os, destination))                                                 \
    X(int32_t, GetNSProcessSize, (MP_NS_ ProcessorType processor, MP_NS_ EOSType os, size_t * size),                  \
      MP_MPAPI_1_GetNSProcessSize, (processor, os, size))                                                             \
    X(int32_t, GetPluginInfo_uint32_t, (uint32_t key, uint32_t & value, int64_t extra),                               \
      MP_MPAPI_1_GetPluginInfo_uint32_t, (key, &value, extra))                                                        \
    X(int32_t, GetPluginInfo_size_t, (uint32_t key, size_t & value, int64_t extra), MP_MPAPI_1_GetPluginInfo_size_t,  \
      (key, &value, extra))                                                                                           \
    X(int32_t, GetPluginInfo_double, (uint32_t key, double& value, int64_t extra), MP_MPAPI_1_GetPluginInfo_double,   \
      (key, &value, extra))                                                                                           \
    X(int32_t, GetPluginInfo_bool, (uint32_t key, bool& value, int64_t extra), MP_MPAPI_1_GetPluginInfo_bool,         \
      (key, &value, extra))                                                                                           \
    X(int32_t, SetPluginInfo_uint32_t, (uint32_t key, uint32_t value, int64_t extra),                                 \
      MP_MPAPI_1_SetPluginInfo_uint32_t, (key, value, extra))                                                         \
    X(int32_t, SetPluginInfo_int32_t, (uint32_t key, int32_t value, int64_t extra), MP_MPAPI_1_SetPluginInfo_int32_t, \
      (key, value, extra))                                                                                            \
    X(int32_t, SetPluginInfo_c_str, (uint32_t key, const char* value, int64_t extra), MP_MPAPI_1_SetPluginInfo_c_str, \
      (key, value, extra))                                                                                            \
    X(int32_t, SetPluginInfo_bool, (uint32_t key, bool value, int64_t extra), MP_MPAPI_1_SetPluginInfo_bool,          \
      (key, value, extra))                                                                                            \
    X(int32_t, SetPluginValueStr, (const char* key, const char* text), MP_MPAPI_1_SetPluginValueStr, (key, text))

namespace mvMorvaV14_0_83_84::MPAPI_1Exports {

// Makes a function type, not a pointer: for SetMute the result is "using MP_MPAPI_1_SetMute_t =
// int32_t (uint64_t, bool);". A caller that holds an address looked up by name therefore casts it
// to MP_MPAPI_1_SetMute_t*, with the star. The parenthesised parameters are pasted in as they
// stand, so a row with "()" gives a function without arguments. The flags are ignored here, so the
// placeholder rows get an alias too, with the handle as its only parameter.
#define MPAPI_1_EXPORT_TYPE_(ret, name, params, flags) using name##_t = ret params;
// No semicolon follows because each expanded row brings its own. The pointer parameters compile
// against the forward declarations above, so including this header does not pull in those
// definitions. A name listed twice with different parameters fails here as a conflicting alias;
// listed twice with the same parameters it is accepted, since repeating an identical alias is
// legal, and only the count check further down notices it.
MPAPI_1_EXPORT_LIST(MPAPI_1_EXPORT_TYPE_)
#undef MPAPI_1_EXPORT_TYPE_

struct ExportName {
    // Points to a string literal made from the row's name, so it lives as long as the program and
    // must not be freed. The text is the whole name with its prefix, for example
    // "MP_MPAPI_1_SetMute". MPAPI_1_DECLARE_EXPORT gives the same spelling C linkage, so the
    // string can be used as it is to look the symbol up.
    const char* name;
    // Holds kMPAPI_1Fixed or kMPAPI_1Unused from the row. The table carries no signature, so code
    // that walks it by index has to read this field to tell a callable export from a placeholder,
    // and must name the matching _t type itself before it makes a call.
    uint32_t flags;
};

// Table order: entry i of an older shell's export table is kNames[i].
inline constexpr ExportName kNames[] = {
#define MPAPI_1_EXPORT_NAME_(ret, name, params, flags) {#name, flags},
    MPAPI_1_EXPORT_LIST(MPAPI_1_EXPORT_NAME_)
#undef MPAPI_1_EXPORT_NAME_
};

// Counts the rows at compile time, so it follows the list without being edited. Valid indices run
// from 0, MP_PluginAPI3, to kCount - 1, MP_MPAPI_1_LoadPluginToChainerSlot. The division is right
// only for the array itself; on a pointer to its first entry, sizeof would give the size of the
// pointer.
inline constexpr size_t kCount = sizeof(kNames) / sizeof(kNames[0]);
// Stops the build when a row is added, lost or doubled, in every source file that includes this
// header. It counts both kinds of row, so the last valid index is 142. It does not see the order:
// two rows swapped still make 143, although each name would then stand at the other's index.
// Whoever extends the table on purpose has to raise this number too. The two lists of operations
// are not covered by the check, as they only refer to exports and add none.
static_assert(kCount == 143);

}  // namespace mvMorvaV14_0_83_84::MPAPI_1Exports

// Declares one export with C linkage and default visibility:
//   MPAPI_1_EXPORT_LIST(MPAPI_1_DECLARE_EXPORT)
#define MPAPI_1_DECLARE_EXPORT(ret, name, params, flags) \
    extern "C" __attribute__((visibility("default"))) ret name params;
