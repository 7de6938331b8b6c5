// The control-surface pages of each type, reading them from a
// child's page-table XML, and the table a slot's proxy reads.

#include "hosting/MCPageTable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "framework/MCResultCodes.h"
#include "framework/StartupConstants.h"
#include "hosting/MCPluginInstanceProxy.h"
#include "platform/morvalib/MCStMemObj.h"
#include "platform/morvalib/PugiXML.h"

namespace mv = mvMorvaV14_0_83_84;
using mv::MCFourCC;

namespace {

constexpr uint16_t kPageTableResourceId = 3950;

// Names from the child are bound as variables, never spliced into a query.
pugi::xml_node SelectFirst(const pugi::xml_node& root, const char* xpath, pugi::xpath_variable_set& vars)
{
    // No match gives an empty node, whose text is "" and whose children are empty too, so
    // LoadPages can use the result without a check.
    const pugi::xpath_query query(xpath, &vars);
    return query.evaluate_node(root).node();
}

// The text of one position: an element's text, or the node's own for text.
const char* NodeText(const pugi::xml_node& node)
{
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
        return node.value();
    return node.child_value();
}

// Reads the leading number and ignores what follows it, so "4x" gives 4. Text without a number,
// such as that of a missing attribute, gives 0, and so does a value outside the int32_t range.
int32_t ParseSize(const char* text)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || v < INT32_MIN || v > INT32_MAX)
        return 0;
    return static_cast<int32_t>(v);
}

}  // namespace

// ---- pages ----

MCPage::MCPage(int32_t entryCount)
    : m_count(entryCount > 0 ? entryCount : 0), m_entries(std::make_unique<PageEntry[]>(static_cast<size_t>(m_count)))
{}

MCPage::~MCPage() = default;

// The kind rule is an expression over the entry index i; ((void)i, 0) gives kind 0 throughout
// without an unused-parameter warning. The kind 2 of the PcTL and MkTL rules applies only from
// index 16 and 8 on, which is past their entry counts.
#define MC_PAGE_DEFINE_(Class, code, count, kindRule)                  \
    Class::Class() : MCPage(count) {}                                  \
    Class::~Class() = default;                                         \
    int32_t Class::GetEntryKind(uint32_t i) const { return kindRule; } \
    MCFourCC Class::GetPageType() const { return MCFourCC(code); }
MC_PAGE_DEFINE_(MCPcTLPage, "PcTL", 16, i < 8 ? 0 : (i < 16 ? 1 : 2))
MC_PAGE_DEFINE_(MCDgEQPage, "DgEQ", 43, ((void)i, 0))
MC_PAGE_DEFINE_(MCDgCPPage, "DgCP", 19, ((void)i, 0))
MC_PAGE_DEFINE_(MCDgGTPage, "DgGT", 20, ((void)i, 0))
MC_PAGE_DEFINE_(MCMKTLPage, "MkTL", 8, i < 4 ? 1 : (i < 8 ? 0 : 2))
#undef MC_PAGE_DEFINE_

std::unique_ptr<MCPage> CreatePageOfType(MCFourCC type)
{
    if (type == MCFourCC("PcTL"))
        return std::make_unique<MCPcTLPage>();
    if (type == MCFourCC("DgEQ"))
        return std::make_unique<MCDgEQPage>();
    if (type == MCFourCC("DgCP"))
        return std::make_unique<MCDgCPPage>();
    if (type == MCFourCC("DgGT"))
        return std::make_unique<MCDgGTPage>();
    if (type == MCFourCC("MkTL"))
        return std::make_unique<MCMKTLPage>();
    // A type without a page class ends the loop in LoadPages at its first page, so nothing is
    // stored for it.
    return nullptr;
}

// Fills the page by position: the n-th child node of the page element goes to entry n-1, and an
// empty element still takes its position. Entries without a node keep what they had. The root is
// needed because the name variations stand outside the page element.
void ReadPageEntries(MCPage& page, const pugi::xml_node& pageNode, const pugi::xml_node& root)
{
    pugi::xpath_variable_set vars;
    // The variable has to be declared before the query is compiled, since pugixml resolves $id at
    // that point. Its value is read at each evaluation, so one compiled query serves all entries.
    vars.add("id", pugi::xpath_type_string);
    const pugi::xpath_query variations("ControlNamesVariations/Ctrl[@ID = $id]/name", &vars);
    int32_t i = 0;
    for (pugi::xml_node node = pageNode.first_child(); node; node = node.next_sibling(), ++i) {
        PageEntry entry;
        entry.name = NodeText(node);
        // Size 1 starts as the name itself; a listed variation with sz 1 replaces it below. When a
        // size is listed twice, the one visited last stays.
        entry.variations[1] = mv::MCFixedString<15>(entry.name.c_str());
        if (entry.name.c_str()[0] != '\0') {
            vars.set("id", entry.name.c_str());
            for (const pugi::xpath_node& v : variations.evaluate_node_set(root))
                entry.variations[ParseSize(v.node().attribute("sz").value())] =
                    mv::MCFixedString<15>(v.node().child_value());
        }
        entry.kind = page.GetEntryKind(static_cast<uint32_t>(i));
        // This check comes before the search for duplicates, so a surplus node can't blank an
        // entry that is kept. On a DgCP page with 19 entries, the twentieth node has i = 19 and is
        // dropped here.
        if (i >= page.GetEntryCount())
            continue;  // read and ignored
        if (entry.name.c_str()[0] != '\0') {
            // A name stays on the page once, at its last position: A, B, A becomes empty, B, A.
            // Stopping at the first match is enough, because each earlier repeat was blanked when
            // its successor was read. The blanked entry keeps its kind.
            for (int32_t j = 0; j < i; ++j) {
                PageEntry& earlier = page.GetEntry(j);
                if (std::strcmp(earlier.name.c_str(), entry.name.c_str()) == 0) {
                    earlier.name = "";
                    earlier.variations.clear();
                    break;
                }
            }
        }
        PageEntry& slot = page.GetEntry(i);
        slot.name = entry.name;
        slot.variations = std::move(entry.variations);
        slot.kind = entry.kind;
    }
}

// ---- the table ----

MCPageTable::MCPageTable() : m_supported_types{MCFourCC("DgEQ"), MCFourCC("DgCP"), MCFourCC("DgGT")} {}

MCPageTable::~MCPageTable() = default;

MCFourCC MCPageTable::GetComponentCode() { return MCFourCC(MCFourCC::kUnknown); }

// The base table has no source of XML, so LoadPages ends here with kNoPageTable.
int32_t MCPageTable::GetPageTableXML(pugi::xml_document&) { return mv::kNoPageTable; }

MCPageTable::Key MCPageTable::MakeKey(MCFourCC pageType)
{
    // The component code and plug-in id are part of the key, so pages loaded for one plug-in
    // aren't returned for another after the table's proxy changes.
    return Key(GetComponentCode().Code(), std::string(GetPluginId().c_str()), pageType.Code());
}

// Result 0 means that the XML was obtained or the pages were already stored, not that pages exist;
// callers must still look the key up.
int32_t MCPageTable::LoadPages(MCFourCC pageType)
{
    const Key key = MakeKey(pageType);
    if (m_pages.count(key) != 0)
        return 0;
    pugi::xml_document doc;
    const int32_t rc = GetPageTableXML(doc);
    if (rc != 0)
        return rc;
    const pugi::xml_node root = doc.document_element();

    pugi::xpath_variable_set vars;
    vars.add("code", pugi::xpath_type_string);
    vars.add("layout", pugi::xpath_type_string);
    vars.add("type", pugi::xpath_type_string);
    // The layout list is searched by the component code offset by 2, not by the code itself.
    const MCFourCC layoutCode(OffsetOSTypeAlphanumerically(GetComponentCode().Code(), 2));
    vars.set("code", mv::FourCCToText(layoutCode.Code()).c_str());
    mv::MCFixedString<127> layout(
        SelectFirst(root, "PageTableLayouts/Plugin[@plugID = $code]/Layout", vars).child_value());
    // A plug-in that is not listed, or has an empty layout name, uses the default layout.
    if (layout.c_str()[0] == '\0')
        layout = kDefaultLayout;
    vars.set("layout", layout.c_str());
    vars.set("type", mv::FourCCToText(pageType.Code()).c_str());
    const pugi::xml_node table =
        SelectFirst(root, "PageTableLayouts/PTLayout[@name = $layout]/PageTable[@type = $type]", vars);

    // Pages are collected locally and stored only when complete, so an exception while reading
    // leaves no partial list under the key.
    std::vector<std::unique_ptr<MCPage>> pages;
    for (pugi::xml_node p = table.child("Page"); p; p = p.next_sibling("Page")) {
        std::unique_ptr<MCPage> page = CreatePageOfType(pageType);
        if (!page)
            break;
        ReadPageEntries(*page, p, root);
        pages.push_back(std::move(page));
    }
    // An empty result isn't stored: GetPage takes a missing key to mean no pages, and the next
    // request reads the XML again.
    if (!pages.empty())
        m_pages[key] = std::move(pages);
    return 0;
}

int32_t MCPageTable::GetPage(int32_t index, MCPage& page)
{
    const MCFourCC type = page.GetPageType();
    // Loading must come before the lookup, as it is what puts the pages into m_pages.
    const int32_t rc = LoadPages(type);
    if (rc != 0)
        return rc;
    const auto found = m_pages.find(MakeKey(type));
    if (found == m_pages.end()) {
        // The code depends on the type: with the list set by the constructor, missing DgEQ pages
        // give kNoPagesOfType, missing PcTL pages kNoPagesOfOtherType.
        for (MCFourCC t : m_supported_types)
            if (t == type)
                return mv::kNoPagesOfType;
        return mv::kNoPagesOfOtherType;
    }
    if (index < 0 || static_cast<size_t>(index) >= found->second.size())
        return mv::kPageIndexOutOfRange;
    const MCPage& stored = *found->second[static_cast<size_t>(index)];
    // The caller's page may have a different size from the stored one; the smaller count keeps
    // both within bounds, and further entries of the caller's page stay as they were.
    const int32_t n = std::min(stored.GetEntryCount(), page.GetEntryCount());
    for (int32_t i = 0; i < n; ++i) {
        PageEntry& target = page.GetEntry(i);
        const PageEntry& source = stored.GetEntry(i);
        target.name = source.name;
        target.variations = source.variations;
        target.kind = source.kind;
    }
    return 0;
}

// Only the type of the page is used. A load error also counts as 0, so a caller that needs the
// reason has to use GetPage.
uint32_t MCPageTable::GetPageCount(const MCPage& page)
{
    const MCFourCC type = page.GetPageType();
    if (LoadPages(type) != 0)
        return 0;
    const auto found = m_pages.find(MakeKey(type));
    return found == m_pages.end() ? 0 : static_cast<uint32_t>(found->second.size());
}

// ---- the slot's table ----

MCPageTableForPluginProxy::~MCPageTableForPluginProxy() = default;

void MCPageTableForPluginProxy::SetPluginProxy(MCPluginInstanceProxy* proxy)
{
    // The proxy is not owned and has to stay alive until it is replaced or set to null. The
    // plug-in id is copied now, so a later change in the proxy isn't seen until this is called
    // again.
    m_proxy = proxy;
    m_plugin_id = proxy != nullptr ? mv::MCFixedString<31>(proxy->GetPluginID().c_str()) : mv::MCFixedString<31>();
}

MCFourCC MCPageTableForPluginProxy::GetComponentCode()
{
    // The code stays kUnknown when there is no proxy or the proxy doesn't write one; its result
    // code is not looked at.
    MCFourCC code(MCFourCC::kUnknown);
    if (m_proxy != nullptr)
        m_proxy->GetSubComponentCode(&code);
    return code;
}

int32_t MCPageTableForPluginProxy::GetPageTableXML(pugi::xml_document& doc)
{
    if (m_proxy == nullptr)
        return mv::kNoPageTable;
    mv::Utils::MCStMemObj xml;
    // The child's own page-table call is tried first, and its error is dropped in favour of the
    // resource. Only when the resource fails too does LoadPages get an error, the one from the
    // resource.
    if (m_proxy->GetPageTableXML(xml) != 0) {
        const int32_t rc =
            m_proxy->GetPluginResource(MCFourCC(mv::kPageTableResourceType.c_str()), kPageTableResourceId, xml);
        if (rc != 0)
            return rc;
    }
    // Bytes that are no XML leave an empty document: no pages, not an error.
    mv::PugiXML::read_xml_from_mem_obj(doc, xml);
    return 0;
}
