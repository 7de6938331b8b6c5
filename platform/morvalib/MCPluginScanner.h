#pragma once
// The framework's plug-in folder scan: the modules of the plug-ins folder
// (MorvaFolders::GetPluginsFolder of a module path) whose "InfoXML" names a
// component type that the filter accepts become component records. Only the
// folder itself is read, in name order; a module is a regular file ending in
// ".so" with a readable "<Stem>.res/InfoXML/1000". Main thread.
//
// Result codes: 0 (also when there is no plug-ins folder: nothing is found);
// kScanFolderUnreadable when the folder exists but cannot be read.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "framework/MCFixedString.h"
#include "framework/MCResultCodes.h"
#include "platform/morvalib/MorvaComponentInfo.h"

namespace mvMorvaV14_0_83_84 {

struct MTResContainerType;

// The components of one scan, in the order found.
class MCMorvaComponentInfoList {
public:
    size_t GetNumComponents() const noexcept { return m_components.size(); }
    // Null for an index out of range.
    const MorvaComponentInfo* GetMorvaComponentInfo(size_t index) const noexcept;
    MorvaComponentInfo* GetMorvaComponentInfo(size_t index) noexcept;
    // False (nothing changes) for an index out of range.
    bool RemoveMorvaComponentInfo(size_t index);
    void AddMorvaComponentInfo(const MorvaComponentInfo& info) { m_components.push_back(info); }

private:
    std::vector<MorvaComponentInfo> m_components;
};

namespace MSC {

inline constexpr int32_t kScanFolderUnreadable = mvMorvaV14_0_83_84::kScanFolderUnreadable;

class MCMorvaPluginFolderScanner {
public:
    // modulePath: the scanning module, whose "Plugins" folder is scanned
    // unless MORVA_PLUGINS names another.
    explicit MCMorvaPluginFolderScanner(const char* modulePath);
    const MCFixedString<1023>& GetFolder() const noexcept { return m_folder; }

private:
    MCFixedString<1023> m_folder;
};

class MCScanFilter {
public:
    void AddComponentType(uint32_t code) { m_types.insert(code); }
    bool Accepts(uint32_t code) const { return m_types.count(code) != 0; }

private:
    std::set<uint32_t> m_types;
};

class MCPluginDiskScannerResults {
public:
    // Copies the components found; the list is replaced.
    void GetComponentInfoList(MCMorvaComponentInfoList& out) const { out = m_components; }
    MCMorvaComponentInfoList& Components() noexcept { return m_components; }

private:
    MCMorvaComponentInfoList m_components;
};

// What every scanner offers; destroyed through its virtual destructor.
class MCPluginScanner {
public:
    virtual ~MCPluginScanner() = default;
    virtual MCScanFilter& GetPluginScanFilter() noexcept = 0;
    // 0 on success.
    virtual int32_t ScanForComponents(MCPluginDiskScannerResults& results) = 0;
};

// How a VST3 bundle becomes component records: set by the VST3 host kit when
// a module links it; without one, VST3 bundles are not listed. Returns the
// previous function.
using VST3BundleScanFunc = void (*)(const char* bundlePath, MCMorvaComponentInfoList& list);
VST3BundleScanFunc SetVST3BundleScanner(VST3BundleScanFunc scanner) noexcept;
// The folders whose ".vst3" bundles the scan lists, with those of their
// sub-folders (at most eight deep, a folder reached again not twice): MORVA_VST3_PATH
// (colon-separated) when set, else ~/.vst3, /usr/lib/vst3, /usr/local/lib/vst3.
std::vector<std::string> GetVST3Folders();

class MCPluginScannerWithScanView : public MCPluginScanner {
public:
    // resources: the scanning algorithm's (not used headless); viewId: the
    // scan view's resource id (no view is shown headless).
    MCPluginScannerWithScanView(MTResContainerType* resources, MCMorvaPluginFolderScanner& scanner, int16_t viewId);
    MCScanFilter& GetPluginScanFilter() noexcept override { return m_filter; }
    // Each component found: kind 1, its path, the identity from its InfoXML;
    // then, when the filter takes 'VST3', the records of the VST3 bundles.
    int32_t ScanForComponents(MCPluginDiskScannerResults& results) override;

private:
    void AddVST3Bundles(MCPluginDiskScannerResults& results) const;

    MCMorvaPluginFolderScanner& m_scanner;
    MCScanFilter m_filter;
};

// The scanner that shows a scanning window (none headless); it scans as the
// scan-view scanner does.
class MCMorvaPluginScannerWithGUI : public MCPluginScannerWithScanView {
public:
    using MCPluginScannerWithScanView::MCPluginScannerWithScanView;
    void SetForceGUI(bool force) noexcept { m_force_gui = force; }
    bool IsForceGUI() const noexcept { return m_force_gui; }

private:
    bool m_force_gui = false;
};

// Scans run in this process so far (diagnostics: tests read it).
uint64_t GetScanCount() noexcept;

}  // namespace MSC
}  // namespace mvMorvaV14_0_83_84
