#pragma once
// Discovery of the older shells of the plug-ins folder: a module whose
// "InfoXML" names the component type 'MPA1' is an older shell; each is loaded
// into its export table and its components join the catalogue as element
// types. The tables are the caller's and must outlive every type made from
// them. Main thread, under the discovery lock.

#include <cstdint>
#include <memory>
#include <vector>

#include "hosting/MCMPAPI_1FuncPtrs.h"
#include "loading/CChainerElementType.h"

inline constexpr uint32_t kOlderShellInfoType = 0x4D504131u;  // 'MPA1'

using MPAPI_1ShellTables = std::vector<std::unique_ptr<mvMorvaV14_0_83_84::MCMPAPI_1FuncPtrs>>;

// shells: what the plug-ins folder scan found of type 'MPA1'. catalogue owns
// its entries; types replaced or not taken are deleted. A shell that does not
// load is skipped.
void DiscoverMPAPI_1Shells(const std::vector<mvMorvaV14_0_83_84::MorvaComponentInfo>& shells,
                           const mvMorvaV14_0_83_84::MorvaComponentInfo& chainerInfo,
                           mvMorvaV14_0_83_84::ExecCallBackType callback, int64_t refcon,
                           std::vector<CChainerElementType*>& catalogue, MPAPI_1ShellTables& tables);
