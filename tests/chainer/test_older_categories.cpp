// The categories of the older shell of children/ in the chainer's chooser
// menu, before and after a child of the shell was created (which probes every
// component of the shell through its instances).

#include <filesystem>
#include <map>

#include "chainer/MatrixChainerALG.h"
#include "platform/morvalib/PluginViewManager.h"
#include "tests/chainer/ChainerTestHost.h"

namespace {

using namespace ChainerTest;
namespace fs = std::filesystem;
namespace pvm = mv::PluginViewManager;

// The plug-ins folder holds the older shell alone, so what the chooser lists comes from it.
class OlderShellEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/chainer_older_categories_XXXXXX";
        m_root = ::mkdtemp(pattern);
        // Goes two levels up from PLUGINS_DIR and then into children: /b/tests/Plugins would give
        // /b/children.
        const fs::path children = fs::path(PLUGINS_DIR).parent_path().parent_path() / "children";
        const fs::path plugins = m_root / "Plugins";
        fs::create_directories(plugins);
        fs::copy_file(children / "OlderShell.so", plugins / "OlderShell.so");
        // The resource folder goes along with the module under the same stem.
        fs::copy(children / "OlderShell.res", plugins / "OlderShell.res", fs::copy_options::recursive);
        ::setenv("MORVA_HOME", (m_root / "home").c_str(), 1);
        ::setenv("MORVA_CACHE", (m_root / "cache").c_str(), 1);
        ::setenv("MORVA_PLUGINS", plugins.c_str(), 1);
        mv::mvThread::SetMainThread();
    }
    void TearDown() override { fs::remove_all(m_root); }

private:
    fs::path m_root;
};

// The chooser's category titles and the names listed under each.
std::map<std::string, std::vector<std::string>> Chooser(DynamicChainerBaseAlg& alg)
{
    pvm::MCPopupMenu* menu = nullptr;
    EXPECT_EQ(pvm::CreatePopupMenu(&menu), 0);
    alg.BuildPluginChooserMenu(0, false, menu, 0);
    // A title gets its key when the first name is stored under it, so a title that is present has
    // at least one name. Entries with equal titles would be merged into one list.
    std::map<std::string, std::vector<std::string>> out;
    for (size_t i = 0; i < pvm::GetMenuItemCount(menu); ++i) {
        pvm::MCMenuItemInfo info;
        const pvm::MCPopupMenu* sub = nullptr;
        pvm::GetMenuItem(menu, i, info, &sub);
        // An entry without a submenu has a null sub; it is passed over and leaves no key in the
        // map.
        for (size_t k = 0; sub != nullptr && k < pvm::GetMenuItemCount(sub); ++k) {
            pvm::MCMenuItemInfo item;
            pvm::GetMenuItem(sub, k, item);
            out[info.m_text.c_str()].push_back(item.m_text.c_str());
        }
    }
    // The texts were copied into strings above, so the result does not depend on the menu.
    pvm::DisposeMenu(menu);
    return out;
}

// Matches a part of the text, so it does not matter what else the menu item says around the name.
bool Lists(const std::vector<std::string>& names, const std::string& part)
{
    for (const std::string& n : names)
        if (n.find(part) != std::string::npos)
            return true;
    return false;
}

TEST(OlderShellCategories, TheShellsChildIsListedUnderDynamicsAndDelayBeforeAndAfterItsProbe)
{
    Instance rack;
    ASSERT_EQ(rack.CreateResult(), 0);
    // The same type object is examined before and after the child is created, so the probe has to
    // keep the categories on this object for the second check to pass.
    CChainerElementType* type = rack.Type("OldB");
    ASSERT_NE(type, nullptr);
    // The same check is run twice, and the trace tells which pass failed. A failed ASSERT inside
    // leaves only the lambda.
    const auto expectListed = [&](const char* when) {
        SCOPED_TRACE(when);
        std::vector<int32_t> codes;
        for (const auto& c : type->GetCategories())
            codes.push_back(c.Code());
        // The order counts as well as the values: 2 first, then 5, with nothing besides.
        EXPECT_EQ(codes, (std::vector<int32_t>{2, 5}));
        const auto chooser = Chooser(rack.Alg());
        for (const char* title : {"Dynamics", "Delay"}) {
            ASSERT_EQ(chooser.count(title), 1u) << title;
            EXPECT_TRUE(Lists(chooser.at(title), "Older B")) << title;
        }
        // The category may be missing or hold other components. The count is tested first because
        // at() throws for a title that is not there.
        EXPECT_TRUE(chooser.count("Other") == 0 || !Lists(chooser.at("Other"), "Older B"));
    };
    expectListed("scanned");
    // Creating the child is what triggers the probe; the next line makes sure that it succeeded,
    // as the second pass would otherwise repeat the first one's conditions.
    ASSERT_EQ(rack.E().MP_TextCommand(rack.I(), "{command: add-child-plugin, slot: 0, subcomp: OldB}"), 0);
    ASSERT_TRUE(type->IsDetailsOK()) << "the child's creation probed its type";
    expectListed("probed");
}

}  // namespace

// The environment has to be registered before the run starts, so that the folders and variables
// exist when the rack is created.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new OlderShellEnvironment());
    return RUN_ALL_TESTS();
}
