// The plug-in chooser over an empty plug-ins folder: one greyed entry.

#include <filesystem>

#include "platform/morvalib/PluginViewManager.h"
#include "tests/chainer/ChainerTestHost.h"

namespace {

using namespace ChainerTest;
namespace fs = std::filesystem;
namespace pvm = mv::PluginViewManager;

// Gives the chainer a plug-ins folder that exists but holds nothing, with home and cache under the
// same new root, so that nothing installed on the machine can appear in the menu.
class EmptyEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/chainer_empty_XXXXXX";
        m_root = ::mkdtemp(pattern);
        // Only the plug-ins folder is created here; home and cache are merely named in the
        // variables.
        fs::create_directories(m_root / "Plugins");
        ::setenv("MORVA_HOME", (m_root / "home").c_str(), 1);
        ::setenv("MORVA_CACHE", (m_root / "cache").c_str(), 1);
        ::setenv("MORVA_PLUGINS", (m_root / "Plugins").c_str(), 1);
        mv::mvThread::SetMainThread();
    }
    void TearDown() override { fs::remove_all(m_root); }

private:
    fs::path m_root;
};

TEST(ChooserEmpty, WithNoChildTheChooserSaysNoPluginsAvailable)
{
    Instance rack;
    ASSERT_EQ(rack.CreateResult(), 0);
    pvm::MCPopupMenu* menu = nullptr;
    ASSERT_EQ(pvm::CreatePopupMenu(&menu), 0);
    rack.Alg().BuildPluginChooserMenu(0, true, menu, 0);
    // Fatal on a mismatch, because the lines below read entry 0.
    ASSERT_EQ(pvm::GetMenuItemCount(menu), 1u);
    pvm::MCMenuItemInfo item;
    const pvm::MCPopupMenu* sub = nullptr;
    ASSERT_EQ(pvm::GetMenuItem(menu, 0, item, &sub), 0);
    EXPECT_STREQ(item.m_text.c_str(), "No Plugins Available");
    // Compared for equality and not bit by bit, so a further flag on the entry would also fail.
    EXPECT_EQ(item.m_flags, pvm::kMenuItemTitle | pvm::kMenuItemGreyed);
    EXPECT_EQ(item.m_command_id, 1);
    // The entry stands alone, with no submenu behind it.
    EXPECT_EQ(sub, nullptr);
    pvm::DisposeMenu(menu);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new EmptyEnvironment());
    return RUN_ALL_TESTS();
}
