// Choosing, running and releasing the scanner of older shells.

#include "loading/PluginScannerHolder.h"

#include <string>

#include "framework/MCResultCodes.h"
#include "platform/morvalib/MCStPath.h"
#include "platform/morvalib/MorvaFolders.h"

namespace mv = mvMorvaV14_0_83_84;

// Picks one of two scanners by testing for a marker file, keeps it in the holder and runs it on
// request. Creation has to come before a run: an empty or released holder yields kNoPluginScanner
// instead of a scan. Creating again replaces the scanner held so far.
void CreatePluginScanner(PluginScannerHolder& holder, mv::MTResContainerType* resources,
                         mv::MSC::MCMorvaPluginFolderScanner& folderScanner, int16_t value)
{
    // Dropped before the new one is built, so a constructor that throws cannot leave the former
    // scanner behind under the new value.
    holder.scanner.reset();
    holder.scanner_value = value;
    const std::string marker = std::string(mv::MorvaFolders::GetSystemFolder().c_str()) + "/" + kForceGUIScannerMarker;
    if (mv::FM::MCStPath(marker.c_str()).IsExist()) {
        auto gui = std::make_unique<mv::MSC::MCMorvaPluginScannerWithGUI>(resources, folderScanner, value);
        gui->SetForceGUI(true);
        holder.scanner = std::move(gui);
    } else {
        holder.scanner = std::make_unique<mv::MSC::MCPluginScannerWithScanView>(resources, folderScanner, value);
    }
}

int32_t RunPluginScanner(PluginScannerHolder& holder, mv::MSC::MCPluginDiskScannerResults& results)
{
    if (!holder.scanner)
        return mv::kNoPluginScanner;
    return holder.scanner->ScanForComponents(results);
}

void ReleasePluginScanner(PluginScannerHolder& holder) noexcept { holder.scanner.reset(); }
