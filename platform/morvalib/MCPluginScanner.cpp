// The plug-ins folder scan, the VST3 folders and bundles it adds, and the component record list it fills.

#include "platform/morvalib/MCPluginScanner.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "platform/morvalib/CMorvaInfo.h"
#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/MorvaFolders.h"
#include "platform/morvalib/RM.h"

namespace mvMorvaV14_0_83_84 {

namespace {
std::atomic<uint64_t> gScanCount{0};
// Null until SetVST3BundleScanner installs a function; while it is null, AddVST3Bundles does not
// search any folder.
std::atomic<MSC::VST3BundleScanFunc> gVST3BundleScanner{nullptr};
// The component type 'VST3' of a record: its bytes in spelled order.
constexpr uint32_t kVST3ComponentType = 0x33545356;
}  // namespace

const MorvaComponentInfo* MCMorvaComponentInfoList::GetMorvaComponentInfo(size_t index) const noexcept
{
    // The pointer leads into the list itself, so removing a component at or before this index
    // makes it stale.
    return index < m_components.size() ? &m_components[index] : nullptr;
}

MorvaComponentInfo* MCMorvaComponentInfoList::GetMorvaComponentInfo(size_t index) noexcept
{
    return index < m_components.size() ? &m_components[index] : nullptr;
}

bool MCMorvaComponentInfoList::RemoveMorvaComponentInfo(size_t index)
{
    if (index >= m_components.size())
        return false;
    // Later components move down by one, so a loop that removes while it walks must look at the
    // same index again.
    m_components.erase(m_components.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

namespace MSC {

MCMorvaPluginFolderScanner::MCMorvaPluginFolderScanner(const char* modulePath)
    : m_folder(MorvaFolders::GetPluginsFolder(modulePath ? modulePath : ""))
{}

MCPluginScannerWithScanView::MCPluginScannerWithScanView(MTResContainerType*, MCMorvaPluginFolderScanner& scanner,
                                                         int16_t)
    : m_scanner(scanner)
{}

VST3BundleScanFunc SetVST3BundleScanner(VST3BundleScanFunc scanner) noexcept
{
    // Hands back the former function so that a caller can restore it later.
    return gVST3BundleScanner.exchange(scanner);
}

std::vector<std::string> GetVST3Folders()
{
    std::vector<std::string> folders;
    const char* list = std::getenv("MORVA_VST3_PATH");
    // A non-empty variable replaces the default folders altogether; it does not add to them.
    if (list != nullptr && *list != '\0') {
        std::string all(list);
        size_t from = 0;
        while (from <= all.size()) {
            // A missing colon counts as one at the end of the text. With "/a::/b", from goes 0, 3,
            // 4: that adds "/a", skips the empty part and adds "/b"; then from is 7, past the size
            // of 6, and the loop ends.
            const size_t colon = std::min(all.find(':', from), all.size());
            if (colon > from)
                folders.push_back(all.substr(from, colon - from));
            from = colon + 1;
        }
        return folders;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        folders.push_back(std::string(home) + "/.vst3");
    folders.push_back("/usr/lib/vst3");
    folders.push_back("/usr/local/lib/vst3");
    return folders;
}

namespace {

namespace fs = std::filesystem;

// How deep below a VST3 folder bundles are looked for (~/.vst3/Vendor/Plugin.vst3 is 2).
constexpr int kMaxVST3FolderDepth = 8;

// The ".vst3" bundles in `folder` and, recursively, in its sub-folders (not
// inside a bundle), each in name order. A folder reached again, through a
// link that leads back up, is not searched twice.
void FindVST3Bundles(const fs::path& folder, int depth, std::set<fs::path>& searched, std::vector<fs::path>& bundles)
{
    std::error_code ec;
    // The canonical path makes different links to one folder compare equal. It fails for a folder
    // that does not exist, which is then passed over silently.
    const fs::path real = fs::canonical(folder, ec);
    if (ec || !searched.insert(real).second)
        return;
    std::vector<fs::path> entries;
    // An error while opening or advancing ends the loop, and the entries gathered so far are still
    // used.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code dirError;
        // Follows links and keeps directories only, so a plain file named x.vst3 is not taken for
        // a bundle.
        if (it->is_directory(dirError))
            entries.push_back(it->path());
    }
    std::sort(entries.begin(), entries.end());
    for (const fs::path& entry : entries) {
        if (entry.extension() == ".vst3")
            bundles.push_back(entry);
        else if (depth < kMaxVST3FolderDepth)
            FindVST3Bundles(entry, depth + 1, searched, bundles);
    }
}

}  // namespace

void MCPluginScannerWithScanView::AddVST3Bundles(MCPluginDiskScannerResults& results) const
{
    // Loaded once, so the null test and all calls below use the same function even if another
    // thread exchanges it.
    const VST3BundleScanFunc scan = gVST3BundleScanner.load();
    // The filter is asked before any folder is read, so a scan that does not want VST3 skips the
    // whole search.
    if (scan == nullptr || !m_filter.Accepts(kVST3ComponentType))
        return;
    // Shared by all the folders, so one that is listed twice, or lies inside another, is searched
    // once.
    std::set<fs::path> searched;
    for (const std::string& folder : GetVST3Folders()) {
        std::vector<fs::path> bundles;
        FindVST3Bundles(folder, 0, searched, bundles);
        for (const fs::path& bundle : bundles)
            scan(bundle.c_str(), results.Components());
    }
}

// Returns 0, or kScanFolderUnreadable with an empty list. A single module that cannot be read is
// skipped and does not fail the scan.
int32_t MCPluginScannerWithScanView::ScanForComponents(MCPluginDiskScannerResults& results)
{
    namespace fs = std::filesystem;
    // Counted before anything can fail, so unsuccessful scans are included in GetScanCount.
    gScanCount.fetch_add(1, std::memory_order_relaxed);
    // Results of an earlier scan are dropped first, whatever this one returns.
    results.Components() = MCMorvaComponentInfoList();
    // No plug-ins folder: nothing to find, not a failure.
    std::error_code ec;
    if (m_scanner.GetFolder().IsEmpty() || !fs::is_directory(m_scanner.GetFolder().c_str(), ec)) {
        AddVST3Bundles(results);
        return 0;
    }
    std::vector<fs::path> modules;
    for (fs::directory_iterator it(m_scanner.GetFolder().c_str(), ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec, which the loop condition tests: a failed check of one file must not
        // end the walk or look like an unreadable folder.
        std::error_code fileError;
        if (it->path().extension() == ".so" && it->is_regular_file(fileError))
            modules.push_back(it->path());
    }
    // Set when the folder could not be opened or the walk broke off. Modules already gathered are
    // discarded and VST3 bundles are not looked for.
    if (ec) {
        MORVA_LOG(warning, "plug-ins folder not readable: " << m_scanner.GetFolder().c_str());
        return kScanFolderUnreadable;
    }
    // Directory iteration has no defined order; sorting gives the records the same order on each
    // scan of the same files.
    std::sort(modules.begin(), modules.end());
    for (const fs::path& module : modules) {
        // Declared before info, which is built on its reference, so that it is destroyed after it.
        RM::MCStResContainer container(module.c_str());
        if (!container.IsValid())
            continue;
        CMorvaInfo info(container.GetResContainerRef());
        // The type code is tested only once the resource has been read with result 0; the order of
        // the two conditions matters.
        if (info.ReadFromResource(MCFixedString<31>("InfoXML"), 1000) != 0 || !m_filter.Accepts(info.GetTypeCode()))
            continue;
        MorvaComponentInfo component;
        component.m_kind = 1;
        component.SetFilePath(module.c_str());
        info.FillComponentInfo(component);
        results.Components().AddMorvaComponentInfo(component);
    }
    // VST3 components come after those of the plug-ins folder.
    AddVST3Bundles(results);
    return 0;
}

uint64_t GetScanCount() noexcept { return gScanCount.load(std::memory_order_relaxed); }

}  // namespace MSC
}  // namespace mvMorvaV14_0_83_84
