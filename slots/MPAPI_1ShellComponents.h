#pragma once
// The components of one loaded older shell become element types, which then
// join the list of known types. Runs during the discovery of older shells,
// under the discovery's lock; takes no lock of its own.

#include <cstdint>
#include <memory>
#include <vector>

#include "hosting/MCMPAPI_1FuncPtrs.h"
#include "loading/CChainerElementType.h"

struct MPAPI_1ShellComponentRecord {
    mvMorvaV14_0_83_84::MCMPAPI_1FuncPtrs* table = nullptr;  // not owned; outlives the types
    // In creation order; whoever takes a type from here owns it.
    std::vector<std::unique_ptr<CChainerElementType>> types;
    // Each created type's first flag byte: 1 while the shell is enumerated,
    // so that a type then reads only its categories.
    uint8_t scan_flag = 0;
    const mvMorvaV14_0_83_84::MorvaComponentInfo* chainer_info = nullptr;  // not owned
};

// A shell claiming more components is read for this many only.
inline constexpr uint32_t kMaxShellComponents = 4096;
// The host callback's progress text (selector 51) carries this code.
inline constexpr intptr_t kShellScanProgressText = 25;
// The text of an "MPAPIDrawsIndependently" answer that sets a type's third flag byte.
inline constexpr const char* kDrawsIndependentlyKey = "MPAPIDrawsIndependently";

MPAPI_1ShellComponentRecord& MPAPI_1ShellComponentRecordInit(MPAPI_1ShellComponentRecord& record,
                                                             mvMorvaV14_0_83_84::MCMPAPI_1FuncPtrs* table,
                                                             const mvMorvaV14_0_83_84::MorvaComponentInfo* chainerInfo);

// One element type per component of a kind the chainer hosts ('mxNS', 'mxNT',
// 'nsPI', 'raPI', 'rmGI'); others are skipped, and so is a component whose
// record the shell sent back with another size. The result is that of the
// last type initialisation, or of the component count when none ran.
int32_t EnumerateMPAPI_1ShellComponents(MPAPI_1ShellComponentRecord& record, int64_t refcon,
                                        mvMorvaV14_0_83_84::ExecCallBackType callback);

// Moves the record's types into list (which owns its entries): a type with the
// codes and identity text of a listed one replaces it when it is newer (or
// preferNewer is false and flag 4 decides); a replaced type and a type not
// taken are deleted. The record's vector is empty afterwards.
void MPAPI_1ShellTypeListAppend(MPAPI_1ShellComponentRecord& record, std::vector<CChainerElementType*>& list,
                                bool preferNewer);
