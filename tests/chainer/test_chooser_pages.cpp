// The plug-in chooser over a plug-ins folder of its own: 45 copies of a
// child under other sub-types fill one category's pages of 20, and a child
// named "Stomp" is listed under GTR alone.

#include <filesystem>
#include <fstream>

#include "chainer/MatrixChainerALG.h"
#include "platform/morvalib/PluginViewManager.h"
#include "tests/chainer/ChainerTestHost.h"

namespace {

using namespace ChainerTest;
namespace fs = std::filesystem;
namespace pvm = mv::PluginViewManager;

// Installs one more component by copying the same module under a new file name and writing its own
// description beside it. Code "P007" gives CP007.so and CP007.res/InfoXML/1000. The category is
// Effect for each of them, so the copies differ in their code and name alone.
void InstallChild(const fs::path& folder, const std::string& code, const std::string& name)
{
    const fs::path res = folder / ("C" + code + ".res") / "InfoXML";
    // This also creates the plug-ins folder itself on the first call, which the copy below needs.
    fs::create_directories(res);
    fs::copy_file(fs::path(PLUGINS_DIR) / "ChildFull.so", folder / ("C" + code + ".so"));
    // The stream is a temporary, so the file is flushed and closed at the end of the statement.
    std::ofstream(res / "1000") << "<MorvaInfo><Component ManufacturerCode=\"Morv\" TypeCode=\"raPI\" ComponentCode=\""
                                << code << "\" Name=\"" << name
                                << "\" ManufacturerName=\"Morva\" Category=\"Effect\" Version=\"1.0.0\"/></MorvaInfo>";
}

class PagesEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/chainer_pages_XXXXXX";
        m_root = ::mkdtemp(pattern);
        const fs::path plugins = m_root / "Plugins";
        // 45 children make two full pages of 20 and a rest of 5.
        for (int i = 0; i < 45; ++i) {
            // "P%03d" yields four characters, P000 to P044, plus the terminator.
            char code[8];
            std::snprintf(code, sizeof code, "P%03d", i);
            InstallChild(plugins, code, std::string("Child ") + code);
        }
        // Declared with the category Effect like the others, so its place under GTR cannot come
        // from its description's category.
        InstallChild(plugins, "Stmp", "Stomp Box");
        ::setenv("MORVA_HOME", (m_root / "home").c_str(), 1);
        ::setenv("MORVA_CACHE", (m_root / "cache").c_str(), 1);
        ::setenv("MORVA_PLUGINS", plugins.c_str(), 1);
        mv::mvThread::SetMainThread();
    }
    void TearDown() override { fs::remove_all(m_root); }

private:
    fs::path m_root;
};

// One top-level entry of the chooser: its title, the size of its submenu and the texts listed
// there, in menu order.
struct Page {
    std::string title;
    size_t items;
    std::vector<std::string> names;
};

// Builds the menu for a slot and copies it into plain values, so that the result outlives the
// menu, which is disposed of before returning.
std::vector<Page> Pages(DynamicChainerBaseAlg& alg, uint32_t slot)
{
    pvm::MCPopupMenu* menu = nullptr;
    EXPECT_EQ(pvm::CreatePopupMenu(&menu), 0);
    alg.BuildPluginChooserMenu(slot, false, menu, 0);
    std::vector<Page> pages;
    for (size_t i = 0; i < pvm::GetMenuItemCount(menu); ++i) {
        pvm::MCMenuItemInfo info;
        const pvm::MCPopupMenu* sub = nullptr;
        pvm::GetMenuItem(menu, i, info, &sub);
        Page page{info.m_text.c_str(), pvm::GetMenuItemCount(sub), {}};
        // page.items was read from the submenu just before, so names ends up with exactly that
        // many texts.
        for (size_t k = 0; k < page.items; ++k) {
            pvm::MCMenuItemInfo item;
            pvm::GetMenuItem(sub, k, item);
            page.names.push_back(item.m_text.c_str());
        }
        pages.push_back(page);
    }
    pvm::DisposeMenu(menu);
    return pages;
}

TEST(ChooserPages, FortyFiveChildrenOfOneCategoryFillThreePagesAndStompGoesToGTR)
{
    Instance rack;
    ASSERT_EQ(rack.CreateResult(), 0);
    const std::vector<Page> pages = Pages(rack.Alg(), 0);
    ASSERT_EQ(pages.size(), 4u);
    // GTR comes before Effect in the walk of the categories.
    EXPECT_EQ(pages[0].title, "GTR") << "a category of one: its plain name";
    ASSERT_EQ(pages[0].names.size(), 1u);
    EXPECT_EQ(pages[0].names[0], "Stomp Box");
    // Indexed by p - 1, because page 0 is GTR and the Effect pages start at 1.
    const size_t sizes[] = {20, 20, 5};
    for (size_t p = 1; p < 4; ++p) {
        EXPECT_EQ(pages[p].title, "Effect " + std::to_string(p));
        EXPECT_EQ(pages[p].items, sizes[p - 1]);
        // Together with the single entry on page 0 this shows that the child was moved to GTR and
        // not listed twice.
        for (const std::string& name : pages[p].names)
            EXPECT_EQ(name.find("Stomp"), std::string::npos);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new PagesEnvironment());
    return RUN_ALL_TESTS();
}
