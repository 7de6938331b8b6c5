// Discovering the older shells of the plug-ins folder and adding their components to the catalogue.

#include "slots/MPAPI_1ShellDiscovery.h"

#include "slots/MPAPI_1ShellComponents.h"

namespace mv = mvMorvaV14_0_83_84;

void DiscoverMPAPI_1Shells(const std::vector<mv::MorvaComponentInfo>& shells, const mv::MorvaComponentInfo& chainerInfo,
                           mv::ExecCallBackType callback, int64_t refcon, std::vector<CChainerElementType*>& catalogue,
                           MPAPI_1ShellTables& tables)
{
    for (const mv::MorvaComponentInfo& shell : shells) {
        char path[4 * mv::MorvaComponentInfo::kPathUnits] = {};
        shell.GetFilePath(path, sizeof path);
        auto table = std::make_unique<mv::MCMPAPI_1FuncPtrs>(path);
        // A shell that fails to load drops its table here, before any type could point to it.
        if (table->GetNativeDLLRef() == nullptr)
            continue;
        MPAPI_1ShellComponentRecord record;
        MPAPI_1ShellComponentRecordInit(record, table.get(), &chainerInfo);
        record.scan_flag = 1;
        // The result is not used: types made before a failure still join the catalogue.
        EnumerateMPAPI_1ShellComponents(record, refcon, callback);
        record.scan_flag = 0;
        // Each type took its own copy of the flag when it was created, so clearing the record's
        // flag does not reach them.
        for (auto& type : record.types)
            type->SetFirstFlagByte(0);
        MPAPI_1ShellTypeListAppend(record, catalogue, true);
        // Only the pointer moves; the table keeps its address, so types already in the catalogue
        // still reach it when the vector grows.
        tables.push_back(std::move(table));
    }
}
