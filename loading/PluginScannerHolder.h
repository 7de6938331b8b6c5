#pragma once
// Which scanner the scan of older shells runs: the GUI scanner when the
// system folder holds the marker file "ForceUseGUIScanner.txt" (only its
// existence counts; it is never read), else the scan-view scanner. The holder
// owns its scanner. Main thread.

#include <cstdint>
#include <memory>

#include "platform/morvalib/MCPluginScanner.h"

struct PluginScannerHolder {
    std::unique_ptr<mvMorvaV14_0_83_84::MSC::MCPluginScanner> scanner;
    int16_t scanner_value = 0;
};

inline constexpr const char* kForceGUIScannerMarker = "ForceUseGUIScanner.txt";

// A failing scanner constructor's exception passes; the holder then stays empty.
void CreatePluginScanner(PluginScannerHolder& holder, mvMorvaV14_0_83_84::MTResContainerType* resources,
                         mvMorvaV14_0_83_84::MSC::MCMorvaPluginFolderScanner& folderScanner, int16_t value);
// -7 without a scanner, else the scan's result.
int32_t RunPluginScanner(PluginScannerHolder& holder, mvMorvaV14_0_83_84::MSC::MCPluginDiskScannerResults& results);
void ReleasePluginScanner(PluginScannerHolder& holder) noexcept;
