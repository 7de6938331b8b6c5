#pragma once
// Control-surface page tables: for each page type (a four-character code) a
// child lists pages, each naming one control per position. The table reads the
// child's page-table XML on the first request for a key (component code,
// plug-in id, page type), keeps the pages it found and copies them out on
// request. A key for which nothing was found is read again next time.
//
// Threads: no lock; used by whichever thread drives the slot's child element.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <pugixml.hpp>

#include "framework/CXMLable.h"
#include "framework/MCFixedString.h"
#include "framework/MCFourCC.h"

class MCPluginInstanceProxy;

struct PageEntry {
    mvMorvaV14_0_83_84::MCFixedString<31> name;
    std::map<int32_t, mvMorvaV14_0_83_84::MCFixedString<15>> variations;  // by "sz"
    int32_t kind = 2;
};

class MCPage : public mvMorvaV14_0_83_84::XML::MCXMLable {
public:
    using MCFourCC = mvMorvaV14_0_83_84::MCFourCC;

    explicit MCPage(int32_t entryCount);
    ~MCPage() override;
    MCPage(const MCPage&) = delete;
    MCPage& operator=(const MCPage&) = delete;

    virtual int32_t GetEntryKind(uint32_t position) const = 0;
    virtual MCFourCC GetPageType() const = 0;

    int32_t GetEntryCount() const noexcept { return m_count; }
    PageEntry& GetEntry(int32_t position) { return m_entries[static_cast<size_t>(position)]; }
    const PageEntry& GetEntry(int32_t position) const { return m_entries[static_cast<size_t>(position)]; }

private:
    int32_t m_count;
    std::unique_ptr<PageEntry[]> m_entries;
};

#define MC_PAGE_CLASS_(Class)                                   \
    class Class : public MCPage {                               \
    public:                                                     \
        Class();                                                \
        ~Class() override;                                      \
        int32_t GetEntryKind(uint32_t position) const override; \
        MCFourCC GetPageType() const override;                  \
    };
MC_PAGE_CLASS_(MCPcTLPage)
MC_PAGE_CLASS_(MCDgEQPage)
MC_PAGE_CLASS_(MCDgCPPage)
MC_PAGE_CLASS_(MCDgGTPage)
MC_PAGE_CLASS_(MCMKTLPage)
#undef MC_PAGE_CLASS_

// A page of the class of type, every entry at its initial values; null for a
// type without a class.
std::unique_ptr<MCPage> CreatePageOfType(mvMorvaV14_0_83_84::MCFourCC type);
// Fills page from one "Page" element: each child node is one position; a
// name's variations come from root's "ControlNamesVariations".
void ReadPageEntries(MCPage& page, const pugi::xml_node& pageNode, const pugi::xml_node& root);

class MCPageTable {
public:
    using MCFourCC = mvMorvaV14_0_83_84::MCFourCC;
    // The layout a child has no "Plugin" entry for.
    static constexpr const char* kDefaultLayout = "PageTable 1";

    MCPageTable();
    MCPageTable(const MCPageTable&) = delete;
    MCPageTable& operator=(const MCPageTable&) = delete;
    virtual ~MCPageTable();

    // Copies stored page number index of page's type into page: 0, the
    // document's failure, -6004 (a supported type without pages), -1 (another
    // type without pages) or -19 (index out of range; page untouched).
    virtual int32_t GetPage(int32_t index, MCPage& page);
    // 0 on any failure.
    virtual uint32_t GetPageCount(const MCPage& page);
    virtual int32_t LoadPages(MCFourCC pageType);
    virtual MCFourCC GetComponentCode();
    virtual const mvMorvaV14_0_83_84::MCFixedString<31>& GetPluginId() const { return m_plugin_id; }
    // -3000 here: a table of its own has no document.
    virtual int32_t GetPageTableXML(pugi::xml_document& doc);

protected:
    mvMorvaV14_0_83_84::MCFixedString<31> m_plugin_id;

private:
    using Key = std::tuple<uint32_t, std::string, uint32_t>;
    Key MakeKey(MCFourCC pageType);

    std::map<Key, std::vector<std::unique_ptr<MCPage>>> m_pages;
    std::vector<MCFourCC> m_supported_types;
};

// The table of one slot, reading the document of the child in the slot. The
// proxy is the slot element's; never deleted here.
class MCPageTableForPluginProxy : public MCPageTable {
public:
    ~MCPageTableForPluginProxy() override;
    MCFourCC GetComponentCode() override;
    // The child's "PageTable" resource 3950, else its "XPGT" 3950.
    int32_t GetPageTableXML(pugi::xml_document& doc) override;
    // Keeps proxy and takes its plug-in id (cut at 31 characters).
    void SetPluginProxy(MCPluginInstanceProxy* proxy);

private:
    MCPluginInstanceProxy* m_proxy = nullptr;
};
