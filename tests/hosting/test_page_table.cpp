// Control-surface page tables read from the page-table XML resource of a real
// child of children/ (copied into a temporary folder with its own resources).

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "framework/MCResultCodes.h"
#include "hosting/MCPageTable.h"
#include "hosting_test_support.h"

namespace fs = std::filesystem;
using namespace mvMorvaV14_0_83_84;

namespace {

// The child's sub-code 'Chl0' lists its layout under 'Chl2'.
const char* const kDocument = R"(<Root>
  <PageTableLayouts>
    <Plugin plugID="Chl2"><Layout>Custom</Layout></Plugin>
    <PTLayout name="Custom">
      <PageTable type="MkTL">
        <Page><C>Gain</C><C>Drive</C><C>Gain</C><C></C><C>q'u"o[t]e</C></Page>
        <Page><C>Mix</C></Page>
        <Page><C>Tone</C></Page>
      </PageTable>
      <PageTable type="DgCP">
        <Page><C>Gain</C></Page>
      </PageTable>
    </PTLayout>
    <PTLayout name="PageTable 1">
      <PageTable type="MkTL"><Page><C>Default</C></Page></PageTable>
    </PTLayout>
  </PageTableLayouts>
  <ControlNamesVariations>
    <Ctrl ID="Drive"><name sz="4">Drv</name><name sz="1">D</name></Ctrl>
    <Ctrl ID="q'u&quot;o[t]e"><name sz="6">quote</name></Ctrl>
    <Ctrl ID="Mix']|//*[@ID='Drive"><name sz="2">XX</name></Ctrl>
  </ControlNamesVariations>
</Root>)";

// Gives each test its own temporary copy of a real child module, and a proxy and page table that
// read from it. A test normally writes its document first, then calls Open with a sub-code, then
// asks m_table for pages.
class PageTableOfChild : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/morva-pages-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        fs::copy(fs::path(CHILDREN_DIR) / "ChildFull.res", m_root / "Child.res", fs::copy_options::recursive);
        fs::copy_file(fs::path(CHILDREN_DIR) / "ChildFull.so", m_root / "Child.so");
        // An ofstream does not create folders, so without this one WriteDocument would fail
        // silently and write nothing.
        fs::create_directories(m_root / "Child.res" / "PageTable");
    }
    void TearDown() override
    {
        // The module and its resources lie under m_root, so the proxy lets go of them before the
        // folder is deleted.
        m_proxy.UnloadPlugin();
        fs::remove_all(m_root);
    }

    // The temporary stream is closed at the end of the statement, so the text is on disk on
    // return. A second call replaces the whole document.
    void WriteDocument(const std::string& text) { std::ofstream(m_root / "Child.res" / "PageTable" / "3950") << text; }
    // Loads the copied module under the given sub-code and attaches the table to it. A failed
    // ASSERT in here leaves only this helper, not the test that called it, and m_table then has no
    // proxy.
    void Open(uint32_t subCode)
    {
        MorvaComponentInfo info = hosting_test::InfoFor((m_root / "Child.so").string());
        // The same module serves every test; only this code decides which layout is picked,
        // "Custom" for 'Chl0' and "PageTable 1" for 'Zzz0'.
        info.m_component_code = subCode;
        m_proxy.SetComponentInfo(info);
        ASSERT_EQ(m_proxy.LoadPlugin(), 0);
        m_table.SetPluginProxy(&m_proxy);
    }

    fs::path m_root;
    MCPluginInstanceProxy m_proxy;
    // Declared after m_proxy, whose address it is given, so it is destroyed first.
    MCPageTableForPluginProxy m_table;
};

TEST_F(PageTableOfChild, PagesOfTheChildsLayoutAreReadOnceAndCopiedOut)
{
    WriteDocument(kDocument);
    Open(MCFourCC("Chl0"));
    MCMKTLPage page;
    // The page argument tells the table which type to count: "Custom" has three MkTL pages and one
    // DgCP page.
    EXPECT_EQ(m_table.GetPageCount(page), 3u);
    ASSERT_EQ(m_table.GetPage(0, page), 0);
    // The same name twice: the earlier position is cleared.
    EXPECT_STREQ(page.GetEntry(0).name.c_str(), "");
    // Clearing a position drops its variations along with its name, even the default one that a
    // named position gets.
    EXPECT_TRUE(page.GetEntry(0).variations.empty());
    EXPECT_STREQ(page.GetEntry(2).name.c_str(), "Gain");
    // Variations: "sz" 1 replaces the default.
    EXPECT_STREQ(page.GetEntry(1).variations.at(1).c_str(), "D");
    EXPECT_STREQ(page.GetEntry(1).variations.at(4).c_str(), "Drv");
    // Positions read take the page's kinds; those without a node keep kind 2.
    const int32_t kinds[] = {1, 1, 1, 1, 0, 2, 2, 2};
    // The first page has five "C" nodes, so positions 0 to 4 take the MkTL kinds 1, 1, 1, 1, 0.
    // The empty node at position 3 counts as read; positions 5 to 7 have no node.
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(page.GetEntry(i).kind, kinds[i]) << i;

    // The document is not read again for the same key.
    fs::remove(m_root / "Child.res" / "PageTable" / "3950");
    MCMKTLPage third;
    // Page 2 was not asked for before the file went, so the first request must have stored all
    // pages of the type.
    ASSERT_EQ(m_table.GetPage(2, third), 0);
    EXPECT_STREQ(third.GetEntry(0).name.c_str(), "Tone");
    MCMKTLPage untouched;
    untouched.GetEntry(0).name = "kept";
    // With three pages the valid indexes are 0 to 2. An index outside them must leave the caller's
    // page as it was.
    EXPECT_EQ(m_table.GetPage(3, untouched), kPageIndexOutOfRange);
    EXPECT_EQ(m_table.GetPage(-1, untouched), kPageIndexOutOfRange);
    EXPECT_STREQ(untouched.GetEntry(0).name.c_str(), "kept");
}

// Quotes and brackets in a name from the child select exactly its own "Ctrl";
// a name built to break out of a string-built query selects nothing else.
TEST_F(PageTableOfChild, ANameHoldingQuotesAndBracketsSelectsExactlyItsOwnVariations)
{
    WriteDocument(kDocument);
    Open(MCFourCC("Chl0"));
    MCMKTLPage page;
    ASSERT_EQ(m_table.GetPage(0, page), 0);
    const PageEntry& quoted = page.GetEntry(4);
    EXPECT_STREQ(quoted.name.c_str(), "q'u\"o[t]e");
    // One is the default variation, the other the "sz" 6 from the "Ctrl" whose ID equals the name
    // once the XML entity is decoded.
    ASSERT_EQ(quoted.variations.size(), 2u);
    EXPECT_STREQ(quoted.variations.at(6).c_str(), "quote");
    MCMKTLPage second;
    // The last "Ctrl" has an ID that merely begins with "Mix". Anything looser than a comparison
    // of the whole ID would add its "sz" 2 and make two variations.
    ASSERT_EQ(m_table.GetPage(1, second), 0);
    EXPECT_EQ(second.GetEntry(0).variations.size(), 1u);  // "Mix" alone, not the crafted "Ctrl"
}

TEST_F(PageTableOfChild, AChildWithoutAPluginEntryGetsTheDefaultLayout)
{
    WriteDocument(kDocument);
    Open(MCFourCC("Zzz0"));
    MCMKTLPage page;
    ASSERT_EQ(m_table.GetPage(0, page), 0);
    EXPECT_STREQ(page.GetEntry(0).name.c_str(), "Default");
    // "Custom" would give 3 here, so the count also shows which layout was read.
    EXPECT_EQ(m_table.GetPageCount(page), 1u);
}

TEST_F(PageTableOfChild, MissingPagesAnswerByWhetherTheTypeIsSupported)
{
    WriteDocument(kDocument);
    Open(MCFourCC("Zzz0"));
    MCDgEQPage eq;
    // "PageTable 1" holds MkTL pages only, so both requests find nothing and differ just in the
    // result code.
    EXPECT_EQ(m_table.GetPage(0, eq), kNoPagesOfType);
    MCPcTLPage pc;
    EXPECT_EQ(m_table.GetPage(0, pc), kNoPagesOfOtherType);
    EXPECT_EQ(m_table.GetPageCount(pc), 0u);
    // Nothing was stored: a document that now has the pages is read.
    WriteDocument(
        "<R><PageTableLayouts><PTLayout name=\"PageTable 1\"><PageTable type=\"DgEQ\">"
        "<Page><C>EQ</C></Page></PageTable></PTLayout></PageTableLayouts></R>");
    // The root element is named "R" this time, so the lookup cannot depend on the root's name.
    ASSERT_EQ(m_table.GetPage(0, eq), 0);
    EXPECT_STREQ(eq.GetEntry(0).name.c_str(), "EQ");
}

TEST_F(PageTableOfChild, NoDocumentGivesTheResourceFailureAndBytesThatAreNoXMLNoPages)
{
    Open(MCFourCC("Chl0"));
    MCDgCPPage page;
    // The exact code belongs to the resource lookup and is not pinned; it only has to be a failure
    // that differs from "document read, no such pages".
    const int32_t missing = m_table.GetPage(0, page);
    EXPECT_NE(missing, 0);
    EXPECT_NE(missing, kNoPagesOfType);
    EXPECT_EQ(m_table.GetPageCount(page), 0u);
    WriteDocument("<no xml");
    // The file exists now but does not parse, which counts as a document without pages. The
    // failure before it was not kept, or this call would still return it.
    EXPECT_EQ(m_table.GetPage(0, page), kNoPagesOfType);

    // A table that was never given a proxy has its own result code, and its page count is 0 and
    // not an error.
    MCPageTable bare;
    EXPECT_EQ(bare.GetPage(0, page), kNoPageTable);
    EXPECT_EQ(bare.GetPageCount(page), 0u);
}

TEST(PageKinds, EachPageTypeGivesItsPositionsTheirKinds)
{
    struct Case {
        const char* type;
        int32_t count;
        std::vector<int32_t> kinds;  // positions 0.. count+1
    };
    const Case cases[] = {
        {"MkTL", 8, {1, 1, 1, 1, 0, 0, 0, 0, 2}},  {"PcTL", 16, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2}},
        {"DgEQ", 43, std::vector<int32_t>(44, 0)}, {"DgCP", 19, std::vector<int32_t>(20, 0)},
        {"DgGT", 20, std::vector<int32_t>(21, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto page = CreatePageOfType(MCFourCC(c.type));
        // Stops the test before the null page would be dereferenced below.
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetEntryCount(), c.count);
        EXPECT_EQ(page->GetPageType(), MCFourCC(c.type));
        // Each list is one longer than the page, so the last step asks past the end: position 8 of
        // the 8 MkTL positions answers kind 2, position 43 of the 43 DgEQ positions answers 0.
        for (size_t i = 0; i < c.kinds.size(); ++i)
            EXPECT_EQ(page->GetEntryKind(static_cast<uint32_t>(i)), c.kinds[i]) << i;
    }
    // An unknown type gives null, so callers have to check the result before using it.
    EXPECT_EQ(CreatePageOfType(MCFourCC("Xxxx")), nullptr);
}

}  // namespace
