// The product window's head-tracker entry against the real key/value store
// under the user data folder: the check mark follows what the store holds,
// picking the entry stores the other value, hostile store files leave the
// entry unchecked, and the preference outlives the module (a second shell
// host loads it afresh and reads it from disk).

#include <stdlib.h>
#include <unistd.h>
#include <algorithm>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/morvalib/PluginViewManager.h"
#include "platform/morvalib/mvThread.h"
#include "platform/shell/MShellCommands.h"
#include "platform/shell/MShellHost.h"
#include "product/CCorvane3GUI.h"
#include "tests/artist/RenderSupport.h"
#include "tests/gui/PictureSupport.h"

namespace {

namespace mv = mvMorvaV14_0_83_84;
namespace pvm = mv::PluginViewManager;
namespace fs = std::filesystem;
using nlohmann::json;

std::string& Root()
{
    static std::string root;
    return root;
}

fs::path StoreFile() { return fs::path(Root()) / "home" / "Data" / "LocalServices" / "KeyValue.json"; }

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/gui_product_XXXXXX";
        Root() = ::mkdtemp(pattern);
        ::setenv("MORVA_HOME", (Root() + "/home").c_str(), 1);
        ::setenv("MORVA_CACHE", (Root() + "/cache").c_str(), 1);
        ::setenv("MORVA_PLUGINS", PLUGINS_DIR, 1);
        mv::mvThread::SetMainThread();
    }
    void TearDown() override { fs::remove_all(Root()); }
};

void WriteStore(const std::string& text)
{
    fs::create_directories(StoreFile().parent_path());
    std::ofstream(StoreFile(), std::ios::binary | std::ios::trunc) << text;
}

std::optional<json> StoredPreference()
{
    std::ifstream in(StoreFile());
    if (!in)
        return std::nullopt;
    const json store = json::parse(in, nullptr, false);
    if (!store.is_object() || !store.contains(CCorvane3GUI::kTrackerKey))
        return std::nullopt;
    return store[CCorvane3GUI::kTrackerKey];
}

// The product instance with its window, driven by the shell's own commands.
class ProductWindow {
public:
    explicit ProductWindow(const char* component = "QHLS")
    {
        std::string error;
        EXPECT_TRUE(m_host.Load(PRODUCT_MODULE, mv::MCFourCC(component), error)) << error;
        for (const char* c : {"create", "init", "gui-create"})
            EXPECT_EQ(m_commands.Run(c)["rc"], 0) << c;
    }
    CCorvane3GUI& Window() { return *static_cast<CCorvane3GUI*>(m_host.Instance().m_algorithm->GetGUIPtr("Primary")); }
    // The plug-in menu's items as the window adds them: text and flags.
    std::vector<std::pair<std::string, uint32_t>> MenuItems()
    {
        pvm::MCPopupMenu* menu = nullptr;
        EXPECT_EQ(pvm::CreatePopupMenu(&menu), 0);
        Window().AddPluginSpecificMenuItems(menu);
        std::vector<std::pair<std::string, uint32_t>> items;
        for (size_t i = 0; i < pvm::GetMenuItemCount(menu); ++i) {
            pvm::MCMenuItemInfo info;
            EXPECT_EQ(pvm::GetMenuItem(menu, i, info, nullptr), 0);
            items.emplace_back(info.m_text.c_str(), info.m_flags);
            if (info.m_text == CCorvane3GUI::kTrackerMenuText) {
                EXPECT_EQ(info.GetUserData(), 14u);
            }
        }
        pvm::DisposeMenu(menu);
        return items;
    }
    bool TrackerChecked()
    {
        const auto items = MenuItems();
        EXPECT_EQ(items.size(), 2u);
        EXPECT_EQ(items.at(0), (std::pair<std::string, uint32_t>("Separator", pvm::kMenuItemSeparator)));
        EXPECT_EQ(items.at(1).first, CCorvane3GUI::kTrackerMenuText);
        return (items.at(1).second & pvm::kMenuItemChecked) != 0;
    }
    void Pick() { EXPECT_EQ(Window().HandlePluginSpecificMenuItem(CCorvane3GUI::kTrackerCommandId), 0); }
    json Run(const std::string& command) { return m_commands.Run(command); }
    DynamicChainerBaseAlg& Alg() { return *static_cast<DynamicChainerBaseAlg*>(m_host.Instance().m_algorithm); }

private:
    mv::MShellHost m_host;
    mv::MShellCommands m_commands{m_host};
};

class TrackerPreference : public ::testing::Test {
protected:
    void SetUp() override { fs::remove_all(StoreFile().parent_path()); }
};

TEST_F(TrackerPreference, TheCheckMarkFollowsTheStoreAndPickingTheEntryStoresTheOtherValue)
{
    struct Case {
        const char* store;  // the store file's text, null for none
        bool checked;
        const char* stored;
    } const cases[] = {
        {R"({"mv:prefs:headtracker_launch":"ON"})", true, "OFF"},
        {R"({"mv:prefs:headtracker_launch":"OFF"})", false, "ON"},
        {R"({"mv:prefs:headtracker_launch":"on"})", false, "ON"},
        {R"({"mv:prefs:headtracker_launch":"ON "})", false, "ON"},
        {R"({"mv:prefs:headtracker_launch":"%s%n; rm -rf /"})", false, "ON"},
        {R"({"mv:prefs:headtracker_launch":["ON"]})", false, "ON"},
        {R"({"mv:prefs:headtracker_launch":1})", false, "ON"},
        {R"({"other":"ON"})", false, "ON"},
        {"not json at all", false, "ON"},
        {R"(["ON"])", false, "ON"},
        {nullptr, false, "ON"},
    };
    ProductWindow product;
    for (const Case& c : cases) {
        fs::remove_all(StoreFile().parent_path());
        if (c.store != nullptr)
            WriteStore(c.store);
        EXPECT_EQ(product.TrackerChecked(), c.checked) << (c.store ? c.store : "(no store)");
        product.Pick();
        EXPECT_EQ(StoredPreference(), json(c.stored)) << (c.store ? c.store : "(no store)");
    }
}

TEST_F(TrackerPreference, HostileStoreFilesLeaveTheEntryUnchecked)
{
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string huge = R"({"mv:prefs:headtracker_launch":"ON","pad":")" + std::string(2u << 20, 'x') + "\"}";
    ProductWindow product;
    for (const std::string& text : {deep, huge}) {
        WriteStore(text);
        EXPECT_FALSE(product.TrackerChecked()) << text.size();
    }
}

TEST_F(TrackerPreference, WithoutTheServiceTheEntryIsUncheckedAndNothingIsStored)
{
    ProductWindow product;
    WriteStore(R"({"mv:prefs:headtracker_launch":"ON"})");
    const std::string home = std::getenv("MORVA_HOME");
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* userHome = std::getenv("HOME");
    const std::string savedXdg = xdg ? xdg : "", savedHome = userHome ? userHome : "";
    ::setenv("MORVA_HOME", "", 1);
    ::setenv("XDG_DATA_HOME", "", 1);
    ::setenv("HOME", "", 1);
    EXPECT_FALSE(product.TrackerChecked());
    product.Pick();
    ::setenv("MORVA_HOME", home.c_str(), 1);
    xdg ? ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
    userHome ? ::setenv("HOME", savedHome.c_str(), 1) : ::unsetenv("HOME");
    EXPECT_EQ(StoredPreference(), json("ON"));  // untouched
}

TEST_F(TrackerPreference, ThePreferenceOutlivesTheModule)
{
    {
        ProductWindow first;
        EXPECT_FALSE(first.TrackerChecked());
        first.Pick();
    }
    ProductWindow second;
    EXPECT_TRUE(second.TrackerChecked());
    second.Pick();
    EXPECT_EQ(StoredPreference(), json("OFF"));
}

TEST_F(TrackerPreference, OtherCommandIdsLeaveThePreferenceAlone)
{
    ProductWindow product;
    for (int32_t id : {13, 15, 1000, -1})
        EXPECT_EQ(product.Window().HandlePluginSpecificMenuItem(id), 0) << id;
    EXPECT_FALSE(fs::exists(StoreFile()));
}

// The 7.1 product as it opens, on its "Mid 7.1" preset: the window's rack
// holds the preset's children, drawn with their names, and its monitor,
// level and ambience knobs show their controls' values.
TEST(ProductPicture, TheWindowOfTheSevenOneLayoutShowsItsRackAndKnobs)
{
    ProductWindow product("QKB8");
    for (const char* c : {"gui-event activate", "idle 2"})
        ASSERT_EQ(product.Run(c)["rc"], 0) << c;
    CSlotsContainer* rack = product.Window().GetSlotsRack();
    ASSERT_NE(rack, nullptr);
    EXPECT_EQ(product.Alg().GetSlotsContainer(), static_cast<MISlotsContainer*>(rack));
    const std::string path = Root() + "/product_qkb8.png";
    const json drawn = product.Run("gui-draw " + path);
    ASSERT_EQ(drawn["rc"], 0) << drawn.dump();
    size_t filled = 0;
    for (uint32_t k = 0; k < product.Alg().GetNumSlots(); ++k)
        filled += product.Alg().GetSlot(k) != nullptr && product.Alg().GetSlot(k)->HasElement() ? 1 : 0;
    EXPECT_GT(filled, 0u);
    EXPECT_EQ(rack->GetNumSlotControls(), filled);
    gui_test::Surface picture(cairo_image_surface_create_from_png(path.c_str()), &cairo_surface_destroy);
    ASSERT_EQ(cairo_surface_status(picture.get()), CAIRO_STATUS_SUCCESS);
    gui_test::ExpectMatchesGolden(picture.get(), "product_qkb8_mid71.png");
    // Every slot of the rack lies whole inside it (two columns of 8), none
    // over another, and the listing names each child once per slot.
    const auto area = rack->GetDrawableRect();
    for (size_t k = 0; k < rack->GetNumSlotControls(); ++k) {
        const auto r = rack->GetSlotControl(k)->GetDrawableRect();
        EXPECT_TRUE(r.top >= area.top && r.left >= area.left && r.bottom <= area.bottom && r.right <= area.right) << k;
        for (size_t j = 0; j < k; ++j) {
            const auto o = rack->GetSlotControl(j)->GetDrawableRect();
            EXPECT_TRUE(r.left >= o.right || o.left >= r.right || r.top >= o.bottom || o.top >= r.bottom) << k << j;
        }
    }
    const std::string listing = Root() + "/product_qkb8.txt";
    ASSERT_EQ(product.Run("gui-draw " + listing)["rc"], 0);
    std::ifstream in(listing);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (uint32_t k = 0; k < product.Alg().GetNumSlots(); ++k) {
        const cPluginSlot* slot = product.Alg().GetSlot(k);
        if (slot == nullptr || !slot->HasElement())
            continue;
        const std::string name = "text \"" + std::string(slot->GetElement()->GetName().c_str()) + "\"";
        EXPECT_NE(text.find(name), std::string::npos) << k;
    }
    // Each knob with its name and its value text.
    for (const char* label : {"\"Monitor\"", "\"Level\"", "\"Ambience\"", "\"0.0 dB\"", "\"100 %\""})
        EXPECT_NE(text.find(std::string("text ") + label), std::string::npos) << label;
}

// The step images of the level, ambience and monitor knobs as the window
// draws them now.
std::vector<int> KnobImages(ProductWindow& product)
{
    const std::string path = Root() + "/knobs.txt";
    EXPECT_EQ(product.Run("gui-draw " + path)["rc"], 0);
    std::ifstream in(path);
    std::vector<int> ids;
    for (std::string line; std::getline(in, line);)
        if (const size_t at = line.find("png id=11"); at != std::string::npos)
            ids.push_back(std::stoi(line.substr(at + 7)));
    return ids;
}

double State(ProductWindow& product, int control)
{
    const json got = product.Run("get " + std::to_string(control));
    EXPECT_EQ(got["rc"], 0) << got.dump();
    return got.value("state", -1.0);
}

// Gestures from the shell on the knobs change their controls, which the
// window draws at once; what lands beside them changes nothing.
TEST(ProductKnobs, ShellGesturesTurnTheKnobsAndTheWindowDrawsThem)
{
    constexpr int kLevel = 129, kAmbience = 39, kMonitor = 56;
    ProductWindow product("QKB8");
    for (const char* c : {"gui-event activate", "idle 2"})
        ASSERT_EQ(product.Run(c)["rc"], 0) << c;
    // 0 dB is two thirds up Level's range (step 42), Ambience's 100 % the middle.
    EXPECT_EQ(KnobImages(product), (std::vector<int>{1142, 1132, 1100}));
    const double level = State(product, kLevel);

    // Level: a press and a drag 20 pixels up, held on past the knob's edge.
    for (const char* c : {"gui-event down x=628 y=468", "gui-event move x=628 y=448", "gui-event move x=700 y=448",
                          "gui-event up x=700 y=448", "gui-event move x=628 y=300"})
        ASSERT_EQ(product.Run(c)["rc"], 0) << c;
    EXPECT_DOUBLE_EQ(State(product, kLevel), level + 100.0);
    EXPECT_EQ(product.Run("get 129")["text"], "3.6 dB");
    // Ambience: five wheel steps down, then a touch 20 pixels up.
    for (const char* c : {"gui-event wheel x=708 y=468 dy=-5", "gui-event touch x=708 y=470 id=3",
                          "gui-event touch x=708 y=450 id=3 phase=1", "gui-event touch x=708 y=450 id=3 phase=2"})
        ASSERT_EQ(product.Run(c)["rc"], 0) << c;
    EXPECT_DOUBLE_EQ(State(product, kAmbience), 550.0);
    // Monitor: one wheel step to its middle choice.
    ASSERT_EQ(product.Run("gui-event wheel x=548 y=468 dy=1")["rc"], 0);
    EXPECT_EQ(product.Run("get 56")["text"], "Mid");
    EXPECT_EQ(KnobImages(product), (std::vector<int>{1148, 1135, 1132}));

    // Beside the knobs, and with the right button, nothing turns.
    for (const char* c : {"gui-event wheel x=590 y=468 dy=5", "gui-event down x=628 y=468 button=1",
                          "gui-event move x=628 y=400", "gui-event up x=628 y=400 button=1",
                          "gui-event down x=628 y=500", "gui-event move x=628 y=400", "gui-event up x=628 y=400"})
        ASSERT_EQ(product.Run(c)["rc"], 0) << c;
    EXPECT_DOUBLE_EQ(State(product, kLevel), level + 100.0);
    EXPECT_EQ(State(product, kMonitor), 1.0);
    EXPECT_EQ(KnobImages(product), (std::vector<int>{1148, 1135, 1132}));
}

// The product's laws and routing name the children by slot: a drag in the
// window's rack from slot 0 to slot 3 leaves the level knob heard at its
// ends as before.
TEST(ProductRack, ADragInTheRackLeavesTheLevelKnobHeard)
{
    ProductWindow product("QKB8");
    for (const char* c : {"gui-event activate", "idle 2"})
        ASSERT_EQ(product.Run(c)["rc"], 0) << c;
    const std::string in = Root() + "/tone.wav", out = Root() + "/rack.wav";
    const std::vector<float> tone = render_support::Sine(1000.0, 9600, 0.25f);
    render_support::WriteWav(in, tone, tone);
    auto levels = [&] {
        std::vector<double> rms;
        for (const char* level : {"set 129 0", "set 129 1000"}) {
            EXPECT_EQ(product.Run(level)["rc"], 0);
            EXPECT_EQ(product.Run("process " + in + " " + out)["rc"], 0);
            rms.push_back(render_support::Rms(render_support::Interleaved(out)));
        }
        return rms;
    };
    const std::vector<double> before = levels();
    ASSERT_GT(20.0 * std::log10(before[1] / before[0]), 30.0) << "-24 dB against +12 dB";
    std::vector<std::string> children;
    for (uint32_t k = 0; k < product.Alg().GetNumSlots(); ++k)
        children.push_back(product.Alg().GetSlot(k)->GetPluginName().c_str());
    // Slot 0 is the rack's top row (40 high from y 20), slot 3 the fourth.
    for (const char* c : {"gui-event down x=110 y=40", "gui-event move x=110 y=100", "gui-event move x=110 y=160",
                          "gui-event up x=110 y=160", "idle 2"})
        ASSERT_EQ(product.Run(c)["rc"], 0) << c;
    // A drop completes over the drawings of its half-second animation.
    for (int frame = 0; frame < 20; ++frame) {
        ASSERT_EQ(product.Run("gui-draw " + Root() + "/frame.bin")["rc"], 0);
        ::usleep(50000);
    }
    for (uint32_t k = 0; k < product.Alg().GetNumSlots(); ++k)
        EXPECT_EQ(children[k], product.Alg().GetSlot(k)->GetPluginName().c_str()) << k;
    const std::vector<double> after = levels();
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(after[i], before[i], before[i] * 1e-3) << i;
}

// The README's example: a double-click on the rack's first slot selects it
// and embeds its child's own view beside the rack.
TEST(ProductRack, ADoubleClickOnASlotShowsItsChildsView)
{
    ProductWindow product("QKB8");
    for (const char* c : {"gui-event activate", "idle 2"})
        ASSERT_EQ(product.Run(c)["rc"], 0) << c;
    for (const char* c : {"gui-event down x=30 y=40 clicks=2", "gui-event up x=30 y=40 clicks=2"})
        ASSERT_EQ(product.Run(c)["rc"], 0) << c;
    // The child's window opens at the chainer's next pass.
    product.Run("idle 2");
    EXPECT_EQ(product.Alg().GetSelectedSlotIndex(), 0u);
    const cPluginViewer* viewer = product.Window().GetPluginViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_FALSE(viewer->IsHidden());
    const std::string path = Root() + "/selected.txt";
    ASSERT_EQ(product.Run("gui-draw " + path)["rc"], 0);
    std::ifstream in(path);
    const std::string drawn((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto r = viewer->GetRect();
    EXPECT_NE(drawn.find("frame rect=" + std::to_string(r.top) + "," + std::to_string(r.left)), std::string::npos)
        << drawn;
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Environment);
    return RUN_ALL_TESTS();
}
