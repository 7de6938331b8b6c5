#include "platform/morvalib/MCPluginScanner.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/morvalib/CMorvaInfo.h"
#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/MorvaFolders.h"
#include "platform/morvalib/RM.h"

namespace mvMorvaV14_0_83_84 {

namespace {
std::atomic<uint64_t> gScanCount{0};
}

const MorvaComponentInfo* MCMorvaComponentInfoList::GetMorvaComponentInfo(size_t index) const noexcept
{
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

int32_t MCPluginScannerWithScanView::ScanForComponents(MCPluginDiskScannerResults& results)
{
    namespace fs = std::filesystem;
    gScanCount.fetch_add(1, std::memory_order_relaxed);
    results.Components() = MCMorvaComponentInfoList();
    // No plug-ins folder: nothing to find, not a failure.
    std::error_code ec;
    if (m_scanner.GetFolder().IsEmpty() || !fs::is_directory(m_scanner.GetFolder().c_str(), ec))
        return 0;
    std::vector<fs::path> modules;
    for (fs::directory_iterator it(m_scanner.GetFolder().c_str(), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fileError;
        if (it->path().extension() == ".so" && it->is_regular_file(fileError))
            modules.push_back(it->path());
    }
    if (ec) {
        MORVA_LOG(warning, "plug-ins folder not readable: " << m_scanner.GetFolder().c_str());
        return kScanFolderUnreadable;
    }
    std::sort(modules.begin(), modules.end());
    for (const fs::path& module : modules) {
        RM::MCStResContainer container(module.c_str());
        if (!container.IsValid())
            continue;
        CMorvaInfo info(container.GetResContainerRef());
        if (info.ReadFromResource(MCFixedString<31>("InfoXML"), 1000) != 0 || !m_filter.Accepts(info.GetTypeCode()))
            continue;
        MorvaComponentInfo component;
        component.m_kind = 1;
        component.SetFilePath(module.c_str());
        info.FillComponentInfo(component);
        results.Components().AddMorvaComponentInfo(component);
    }
    return 0;
}

uint64_t GetScanCount() noexcept { return gScanCount.load(std::memory_order_relaxed); }

}  // namespace MSC
}  // namespace mvMorvaV14_0_83_84
