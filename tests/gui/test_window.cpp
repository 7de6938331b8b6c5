// The chainer window with an embedded child: WindowTest.so (a matrix chainer
// whose window is this build's MatrixChainerGUI) hosts ChildFull, whose view
// is a "Mix" bar that a press or a drag sets. Every gesture goes through the
// shell's own gui-event command and the module's exports; the child's journal
// shows what reached it and in which coordinates, and gui-draw shows the
// result as a picture compared with a golden one.
//
// The skin's child-view area is top 100, left 20, bottom 200, right 300; the
// child's view is 60 by 120, so the viewer covers x 20..139, y 100..159.

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "chainer/DynamicChainerBaseAlg.h"
#include "gui/MCDynamicChainerGUI.h"
#include "platform/morvalib/PluginViewManager.h"
#include "platform/morvalib/mvThread.h"
#include "platform/shell/MShellCommands.h"
#include "platform/shell/MShellHost.h"
#include "tests/ShellLines.h"
#include "tests/gui/PictureSupport.h"

namespace {

namespace mv = mvMorvaV14_0_83_84;
namespace fs = std::filesystem;
namespace pvm = mv::PluginViewManager;
using nlohmann::json;

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/gui_window_XXXXXX";
        m_root = ::mkdtemp(pattern);
        ::setenv("MORVA_HOME", (m_root + "/home").c_str(), 1);
        ::setenv("MORVA_CACHE", (m_root + "/cache").c_str(), 1);
        ::setenv("MORVA_PLUGINS", PLUGINS_DIR, 1);
        mv::mvThread::SetMainThread();
    }
    void TearDown() override { fs::remove_all(m_root); }
    static std::string Root() { return fs::path(std::getenv("MORVA_HOME")).parent_path().string(); }

private:
    std::string m_root;
};

// ChildFull as the chainer loaded it: its journal and behaviour switches.
class Child {
public:
    Child() : m_handle(::dlopen((std::string(PLUGINS_DIR) + "/ChildFull.so").c_str(), RTLD_NOW | RTLD_NOLOAD)) {}
    ~Child()
    {
        if (m_handle)
            ::dlclose(m_handle);
    }
    std::string Journal() const
    {
        auto get = reinterpret_cast<size_t (*)(char*, size_t)>(::dlsym(m_handle, "ChildTest_GetJournal"));
        std::string text(get(nullptr, 0) + 1, '\0');
        get(text.data(), text.size());
        return text;
    }
    void Clear() const { reinterpret_cast<void (*)()>(::dlsym(m_handle, "ChildTest_Clear"))(); }
    void Set(const char* key, const char* value) const
    {
        reinterpret_cast<int32_t (*)(const char*, const char*)>(::dlsym(m_handle, "ChildTest_SetBehaviour"))(key,
                                                                                                             value);
    }
    bool IsLoaded() const { return m_handle != nullptr; }

private:
    void* m_handle;
};

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// Few enough pixels off by more than a small tolerance; MORVA_UPDATE_GOLDENS=1 writes the golden.
void ExpectPictureMatchesGolden(const std::string& drawn, const std::string& name)
{
    const std::string golden = std::string(GUI_GOLDEN_DIR) + "/" + name;
    if (std::getenv("MORVA_UPDATE_GOLDENS") != nullptr) {
        fs::copy_file(drawn, golden, fs::copy_options::overwrite_existing);
        return;
    }
    Surface a(cairo_image_surface_create_from_png(drawn.c_str()), &cairo_surface_destroy);
    Surface e(cairo_image_surface_create_from_png(golden.c_str()), &cairo_surface_destroy);
    ASSERT_EQ(cairo_surface_status(a.get()), CAIRO_STATUS_SUCCESS) << drawn;
    ASSERT_EQ(cairo_surface_status(e.get()), CAIRO_STATUS_SUCCESS) << "no golden " << golden;
    const int w = cairo_image_surface_get_width(a.get()), h = cairo_image_surface_get_height(a.get());
    ASSERT_EQ(cairo_image_surface_get_width(e.get()), w);
    ASSERT_EQ(cairo_image_surface_get_height(e.get()), h);
    const unsigned char* pa = cairo_image_surface_get_data(a.get());
    const unsigned char* pe = cairo_image_surface_get_data(e.get());
    const int sa = cairo_image_surface_get_stride(a.get()), se = cairo_image_surface_get_stride(e.get());
    int differing = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                if (std::abs(pa[y * sa + x * 4 + c] - pe[y * se + x * 4 + c]) > 40) {
                    ++differing;
                    break;
                }
    EXPECT_LE(differing, w * h / 100) << name << " differs; the picture drawn is " << drawn;
}

// The chainer with ChildFull in slot 0, selected, its view embedded and
// shown in the activated window.
class ChainerWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_host.Load(WINDOW_TEST_MODULE, mv::MCFourCC("WTst"), error)) << error;
        mv::MorvaComponentInfo& info = m_host.Instance().m_component_info;
        info.m_type_code = mv::MCFourCC("raPI");
        info.m_proc_code_desc.m_num_inputs = 2;
        info.m_proc_code_desc.m_num_outputs = 2;
        for (const char* c : {"create", "init", "text {command: add-child-plugin, slot: 0, subcomp: CFul}",
                              "text {command: select-child-plugin, slot: 0}", "gui-create", "gui-event activate"})
            ASSERT_EQ(Run(c)["rc"], 0) << c;
        Alg().ShowSlotGUI(0, true);
        Run("idle 2");
        m_child_module = std::make_unique<Child>();
        ASSERT_TRUE(m_child_ref().IsLoaded());
        m_child_ref().Clear();
    }
    json Run(const std::string& command) { return m_commands.Run(command); }
    DynamicChainerBaseAlg& Alg() { return *static_cast<DynamicChainerBaseAlg*>(m_host.Instance().m_algorithm); }
    MCDynamicChainerGUI& Window() { return *static_cast<MCDynamicChainerGUI*>(Alg().GetGUIPtr("Primary")); }
    std::string Picture(const std::string& name)
    {
        const std::string path = Environment::Root() + "/" + name;
        EXPECT_EQ(Run("gui-draw " + path)["rc"], 0);
        return path;
    }

    mv::MShellHost m_host;
    mv::MShellCommands m_commands{m_host};
    std::unique_ptr<Child> m_child_module;  // once the chainer has loaded it
    Child& m_child_ref() { return *m_child_module; }
};

TEST_F(ChainerWindow, TheSkinPlacesTheViewerAndAPressOnItReachesTheChildInItsOwnCoordinates)
{
    const auto viewer = Window().GetPluginViewer()->GetRect();
    EXPECT_EQ(viewer, (mv::MURect<short>(100, 20, 160, 140)));
    EXPECT_NE(Window().GetPluginViewerRect(), (mv::MURect<short>()));

    EXPECT_EQ(Run("gui-event down x=80 y=130")["rc"], 0);
    EXPECT_EQ(Run("gui-event up x=80 y=130")["rc"], 0);
    const std::string journal = m_child_ref().Journal();
    EXPECT_TRUE(Has(journal, "MP_DoMouseDown 60,30")) << journal;
    EXPECT_TRUE(Has(journal, "MP_DoMouseUp")) << journal;
    EXPECT_FALSE(Has(journal, "MP_SetPluginInfo_bool")) << journal;  // no 'ghom'
}

TEST_F(ChainerWindow, APressInTheAreaOutsideTheViewerOnlyTellsTheChildToLetGo)
{
    Run("gui-event down x=250 y=150");
    Run("gui-event up x=250 y=150");
    const std::string journal = m_child_ref().Journal();
    EXPECT_TRUE(Has(journal, "MP_SetPluginInfo_bool")) << journal;  // 'ghom'
    EXPECT_FALSE(Has(journal, "MP_DoMouseDown")) << journal;
    EXPECT_FALSE(Has(journal, "MP_DoMouseUp")) << journal;
}

TEST_F(ChainerWindow, ADragStartedInTheViewKeepsReachingTheChildOutsideIt)
{
    Run("gui-event down x=30 y=130");
    Run("gui-event move x=290 y=190");
    Run("gui-event up x=290 y=190");
    const std::string journal = m_child_ref().Journal();
    // Shifted by the viewer's corner, not clipped to it.
    EXPECT_TRUE(Has(journal, "MP_DoMouseMove 270,90")) << journal;
    EXPECT_TRUE(Has(journal, "MP_DoMouseUp")) << journal;
    // Without a held button a move outside the viewer goes nowhere near the child.
    m_child_ref().Clear();
    Run("gui-event move x=290 y=190");
    EXPECT_FALSE(Has(m_child_ref().Journal(), "MP_DoMouseMove")) << m_child_ref().Journal();
}

TEST_F(ChainerWindow, TheWheelNeverReachesTheChildOfAMatrixChainerWindow)
{
    EXPECT_EQ(Run("gui-event wheel x=80 y=130 dy=3")["rc"], 0);
    EXPECT_FALSE(Has(m_child_ref().Journal(), "MP_DoMouseWheel")) << m_child_ref().Journal();
}

TEST_F(ChainerWindow, KeysReachTheChildOnlyWhileItHasSelectedControls)
{
    struct Case {
        const char* selected;
        bool reaches;
    } const cases[] = {{"", false}, {"1", true}};
    for (const Case& c : cases) {
        m_child_ref().Clear();
        m_child_ref().Set("count:selc", c.selected);
        Run("gui-event key-down key=65");
        Run("gui-event key-up key=65");
        const std::string journal = m_child_ref().Journal();
        EXPECT_EQ(Has(journal, "MP_DoKeyDown"), c.reaches) << c.selected << journal;
        EXPECT_EQ(Has(journal, "MP_DoKeyUp"), c.reaches) << c.selected << journal;
    }
}

TEST_F(ChainerWindow, GesturesNamingAWindowThatIsGoneChangeNothing)
{
    for (const char* c : {"gui-event down gui=Gone x=80 y=130", "gui-event touch gui=Gone x=80 y=130",
                          "gui-event key-down gui=Gone key=65"})
        EXPECT_NE(Run(c)["rc"], 0) << c;
    const std::string journal = m_child_ref().Journal();
    EXPECT_FALSE(Has(journal, "MP_DoMouseDown")) << journal;
    EXPECT_FALSE(Has(journal, "MP_DoTouch")) << journal;
}

TEST_F(ChainerWindow, ATouchListClaimingMoreRecordsThanItHoldsIsReadAsFarAsItGoes)
{
    // The sanitizer catches a read past the one record the list holds.
    for (const char* count : {"1", "1000", "4294967295", "0"}) {
        m_child_ref().Clear();
        const json r = Run(std::string("gui-event touch x=80 y=130 count=") + count);
        EXPECT_EQ(r["rc"], 0) << count;
        EXPECT_TRUE(Has(m_child_ref().Journal(), "MP_DoTouch")) << count;
    }
}

TEST_F(ChainerWindow, AChildWithoutDrawInstructionsIsDrawnThroughAnOldStyleRecord)
{
    m_child_ref().Set("fail:MP_GetDrawInstructionsForGui", "-25");
    const std::string listing = Environment::Root() + "/old_style.txt";
    const json r = Run("gui-draw " + listing);
    EXPECT_EQ(r["rc"], 0) << r.dump();
    std::ifstream in(listing);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(Has(text, "old-style-plugin")) << text;
}

TEST_F(ChainerWindow, ThePictureShowsTheChildsBarWhereAGestureSetIt)
{
    ExpectPictureMatchesGolden(Picture("window_start.png"), "window_child_mix_full.png");
    // A press a quarter of the way across sets "Mix" to a quarter.
    Run("gui-event down x=50 y=130");
    Run("gui-event up x=50 y=130");
    ExpectPictureMatchesGolden(Picture("window_pressed.png"), "window_child_mix_quarter.png");
}

TEST_F(ChainerWindow, HidingTheViewerStopsEventsAndDrawingOfTheChild)
{
    Alg().ShowPluginViewer(false);
    EXPECT_TRUE(Window().GetPluginViewer()->IsHidden());
    EXPECT_EQ(Window().GetPluginViewerRect(), (mv::MURect<short>()));
    Run("gui-event down x=80 y=130");
    Run("gui-event up x=80 y=130");
    Run("gui-draw " + Environment::Root() + "/hidden.txt");
    const std::string journal = m_child_ref().Journal();
    EXPECT_FALSE(Has(journal, "MP_DoMouseDown")) << journal;
    EXPECT_FALSE(Has(journal, "MP_GetDrawInstructions")) << journal;
}

// The same module with four children and no view shown: the skin's rack
// (a column of 8 slots, 12 by 80 each, from the window's top left) is what
// the window shows and what its gestures reach.
class RackWindow : public ChainerWindow {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_host.Load(WINDOW_TEST_MODULE, mv::MCFourCC("WTst"), error)) << error;
        mv::MorvaComponentInfo& info = m_host.Instance().m_component_info;
        info.m_type_code = mv::MCFourCC("raPI");
        info.m_proc_code_desc.m_num_inputs = 2;
        info.m_proc_code_desc.m_num_outputs = 2;
        // Slot 0 holds a child of another kind, so that the rack state tells it apart.
        for (const char* c :
             {"create", "init", "text {command: add-child-plugin, slot: 0, subcomp: CDpA}",
              "text {command: add-child-plugin, slot: 1, subcomp: CFul}",
              "text {command: add-child-plugin, slot: 2, subcomp: CFul}",
              "text {command: add-child-plugin, slot: 3, subcomp: CFul}", "gui-create", "gui-event activate"})
            ASSERT_EQ(Run(c)["rc"], 0) << c;
        Run("idle 2");
        ASSERT_NE(Window().GetSlotsRack(), nullptr);
        ASSERT_EQ(Alg().GetSlotsContainer(), static_cast<MISlotsContainer*>(Window().GetSlotsRack()));
        for (uint32_t k = 0; k < 4; ++k)
            m_children.push_back(Alg().GetSlot(k)->GetElement());
        Redraw();
        ASSERT_EQ(Window().GetSlotsRack()->GetNumSlotControls(), 4u);
        m_child_module = std::make_unique<Child>();
        ASSERT_TRUE(m_child_ref().IsLoaded());
    }
    static int Y(uint32_t k) { return static_cast<int>(k) * 12 + 6; }
    // Draws until the rack asks for no further drawing (a drop animates for half a second).
    void Redraw()
    {
        const std::string listing = Environment::Root() + "/rack.txt";
        for (int i = 0; i < 40; ++i) {
            ASSERT_EQ(Run("gui-draw " + listing)["rc"], 0);
            if (!Window().IsRackRedrawRequested())
                return;
            ::usleep(50 * 1000);
        }
        FAIL() << "the rack kept asking for drawings";
    }
    // Which slots of the saved rack state name the kind of slot 0's child.
    std::vector<std::string> StateSlots()
    {
        pugi::xml_document state;
        Alg().WriteAlgStateToXMLNode(state.append_child("state"));
        const std::string kind = m_children[0]->GetName().c_str();
        std::vector<std::string> slots;
        for (const pugi::xml_node slot : state.document_element().children("slot")) {
            std::ostringstream text;
            slot.print(text);
            slots.push_back(slot.attribute("index").value() +
                            std::string(text.str().find(kind) != std::string::npos ? " first" : ""));
        }
        return slots;
    }

    std::vector<CElementInstance*> m_children;
};

TEST_F(RackWindow, ADragFromSlot0PastSlot3MovesTheChildThere)
{
    EXPECT_TRUE(Window().IsMouseOverSlot(40, static_cast<int16_t>(Y(3))));
    EXPECT_FALSE(Window().IsMouseOverSlot(40, static_cast<int16_t>(Y(4)))) << "no slot control below the children";
    EXPECT_EQ(StateSlots(), (std::vector<std::string>{"0 first", "1", "2", "3"}));
    // "ChildDepA" reaches further right than "ChildFull".
    const auto nameEnds = [](const std::string& path) {
        Surface picture(cairo_image_surface_create_from_png(path.c_str()), &cairo_surface_destroy);
        std::vector<int> ends;
        for (int k = 0; k < 4; ++k)
            ends.push_back(gui_test::InkRight(picture.get(), 12 * k, 12 * k + 12));
        return ends;
    };
    const std::vector<int> before = nameEnds(Picture("rack_before.png"));
    EXPECT_GT(before[0], before[3]);
    ASSERT_EQ(Run("gui-event down x=40 y=" + std::to_string(Y(0)))["rc"], 0);
    for (int y = Y(0) + 4; y <= Y(4); y += 4)
        ASSERT_EQ(Run("gui-event move x=40 y=" + std::to_string(y))["rc"], 0);
    ASSERT_EQ(Run("gui-event up x=40 y=" + std::to_string(Y(4)))["rc"], 0);
    EXPECT_TRUE(Window().GetSlotsRack()->IsAnimating());
    EXPECT_EQ(Alg().GetSlot(0)->GetElement(), m_children[0]) << "moved before the drop was drawn";
    Redraw();
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(Alg().GetSlot(k)->GetElement(), m_children[(k + 1) % 4]) << k;
    EXPECT_EQ(StateSlots(), (std::vector<std::string>{"0", "1", "2", "3 first"}));
    // The names follow their children.
    const std::string moved = Picture("rack_moved.png");
    ExpectPictureMatchesGolden(moved, "window_rack_moved.png");
    const std::vector<int> after = nameEnds(moved);
    EXPECT_EQ(after[3], before[0]);
    EXPECT_EQ(after[0], before[1]);
}

TEST_F(RackWindow, AGestureOnNoSlotOrOnAWindowThatIsGoneMovesNothing)
{
    // A drag below the children, and one aimed at a window that is gone.
    for (const char* gui : {"", " gui=Gone"}) {
        const int from = *gui == 0 ? Y(5) : Y(0);
        Run("gui-event down x=40 y=" + std::to_string(from) + gui);
        for (int y = from; y <= from + 40; y += 4)
            Run("gui-event move x=40 y=" + std::to_string(y) + gui);
        Run("gui-event up x=40 y=" + std::to_string(from + 40) + gui);
        Redraw();
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(Alg().GetSlot(k)->GetElement(), m_children[k]) << gui << k;
    }
}

TEST_F(RackWindow, ADoubleClickOnASlotSelectsItAndEmbedsItsChildsViewWhichThenTakesTheGestures)
{
    Run("gui-event down x=40 y=" + std::to_string(Y(2)));
    Run("gui-event up clicks=2 x=40 y=" + std::to_string(Y(2)));
    EXPECT_EQ(Alg().GetSelectedSlotIndex(), 2u);
    Run("idle 2");
    ASSERT_FALSE(Window().GetPluginViewer()->IsHidden()) << "the child's view is embedded";
    m_child_ref().Clear();
    Run("gui-event down x=80 y=130");
    Run("gui-event up x=80 y=130");
    const std::string journal = m_child_ref().Journal();
    EXPECT_TRUE(Has(journal, "MP_DoMouseDown 60,30")) << journal;
    EXPECT_TRUE(Has(journal, "MP_DoMouseUp")) << journal;
}

// The rack as its slots are: every slot holding a child where it is, an
// empty one before it shown empty.
TEST_F(RackWindow, EverySlotHoldingAChildIsShownWhereItIs)
{
    for (const char* c :
         {"text {command: remove-child-plugin, slot: 1}", "text {command: remove-child-plugin, slot: 2}"})
        ASSERT_EQ(Run(c)["rc"], 0) << c;
    Redraw();
    CSlotsContainer& rack = *Window().GetSlotsRack();
    ASSERT_EQ(rack.GetNumSlotControls(), 4u);
    EXPECT_TRUE(Window().IsMouseOverSlot(40, static_cast<int16_t>(Y(3))));
    const std::string listing = Environment::Root() + "/sparse.txt";
    ASSERT_EQ(Run("gui-draw " + listing)["rc"], 0);
    std::ifstream in(listing);
    const std::string drawn((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t names = 0;
    for (size_t at = drawn.find("text \"Child"); at != std::string::npos; at = drawn.find("text \"Child", at + 1))
        ++names;
    EXPECT_EQ(names, 2u) << "two names: slots 0 and 3\n" << drawn;
    // Slot 3's child answers a gesture on its own row.
    ASSERT_EQ(Run("menu-answer 4")["rc"], 0);
    Run("gui-event down x=40 y=" + std::to_string(Y(3)) + " button=1");
    Run("gui-event up x=40 y=" + std::to_string(Y(3)) + " button=1");
    EXPECT_FALSE(Alg().GetSlot(3)->HasElement());
    EXPECT_TRUE(Alg().GetSlot(0)->HasElement());
}

// A press that comes before the next drawing after a rack change finds the
// new rack, and the rack stays drawn.
TEST_F(RackWindow, APressBeforeTheNextDrawingKeepsTheRackUpToDate)
{
    ASSERT_EQ(Run("text {command: add-child-plugin, slot: 4, subcomp: CFul}")["rc"], 0);
    Run("gui-event down x=40 y=" + std::to_string(Y(4)));
    Run("gui-event up x=40 y=" + std::to_string(Y(4)));
    Redraw();
    EXPECT_EQ(Window().GetSlotsRack()->GetNumSlotControls(), 5u);
    EXPECT_TRUE(Window().IsMouseOverSlot(40, static_cast<int16_t>(Y(4))));
}

// A disabled plug-in keeps its slot menu, whose "Remove Plug-in" removes it.
TEST_F(RackWindow, ADisabledSlotOpensItsMenuAndItsPlugInIsRemoved)
{
    ASSERT_EQ(Run("text {command: disable-child-plugin, slot: 1}")["rc"], 0);
    Redraw();
    ASSERT_TRUE(Alg().GetSlot(1)->IsDisabled());
    ASSERT_EQ(Run("menu-answer 4")["rc"], 0);
    Run("gui-event down x=40 y=" + std::to_string(Y(1)) + " button=1");
    Run("gui-event up x=40 y=" + std::to_string(Y(1)) + " button=1");
    EXPECT_EQ(pvm::GetPendingAnswerCount(), 0u) << "the menu was shown";
    EXPECT_FALSE(Alg().GetSlot(1)->IsDisabled());
    EXPECT_FALSE(Alg().GetSlot(1)->HasElement());
}

// The insert menu's "Paste 'X'" pastes the clipboard it takes its name from.
TEST_F(RackWindow, TheInsertMenusPasteEntryPastesThePlugInItNames)
{
    const std::string first = m_children[0]->GetName().c_str();
    ASSERT_EQ(Run("menu-answer 5")["rc"], 0);  // "Copy Plug-in" of slot 0
    Run("gui-event down x=40 y=" + std::to_string(Y(0)) + " button=1");
    Run("gui-event up x=40 y=" + std::to_string(Y(0)) + " button=1");
    ASSERT_EQ(Run("text {command: remove-child-plugin, slot: 1}")["rc"], 0);
    Redraw();
    ASSERT_EQ(Run("menu-answer 1")["rc"], 0);  // the insert menu's first entry, "Paste '...'"
    Run("gui-event down x=40 y=" + std::to_string(Y(1)) + " button=1");
    Run("gui-event up x=40 y=" + std::to_string(Y(1)) + " button=1");
    ASSERT_TRUE(Alg().GetSlot(1)->HasElement());
    EXPECT_EQ(Alg().GetSlot(1)->GetElement()->GetName().c_str(), first);
}

TEST_F(RackWindow, TheChainerLetsGoOfTheRackWhenTheWindowGoes)
{
    ASSERT_EQ(Run("gui-dispose")["rc"], 0);
    EXPECT_EQ(Alg().GetSlotsContainer(), nullptr);
    // Slot changes that refresh the rack now reach none (the sanitizer sees a freed one).
    EXPECT_EQ(Run("text {command: add-child-plugin, slot: 4, subcomp: CFul}")["rc"], 0);
    Alg().UpdateSlotsContainerState();
    EXPECT_EQ(Alg().MoveChildPlugin(0, 3), 0);
}

// The real mp-shell over the product: the command's own refusals, and a
// window that is gone, each one line with its code, and the script goes on.
TEST(GuiEventCommand, TheShellRefusesBadGesturesLineByLine)
{
    const std::string root = Environment::Root();
    const std::string line = "MORVA_HOME=" + root + "/home MORVA_CACHE=" + root +
                             "/cache " MP_SHELL_PATH " --module " PRODUCT_MODULE
                             " -c 'create; init; gui-event down x=1 y=1; gui-create; "
                             "gui-event fling; gui-event down speed=3; gui-event down x=40000; gui-event down x=a; "
                             "gui-event down gui=Gone x=1 y=1; gui-event touch count=4294967295 x=5 y=5; "
                             "gui-event activate; gui-event down x=5 y=5 button=1; gui-event up x=5 y=5 button=1; "
                             "gui-event key-down key=0 modifiers=1; gui-event deactivate' 2>/dev/null";
    const shell_lines::Printed printed = shell_lines::RunLine(line);
    EXPECT_EQ(printed.exitCode, 0) << printed.text;
    const std::vector<json>& lines = printed.lines;
    const std::string& text = printed.text;
    const std::vector<int> expected = {0, 0, -1, 0, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(lines.size(), expected.size()) << text;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(lines[i]["rc"], expected[i]) << i << ": " << lines[i].dump();
        if (expected[i] != 0 && i != 8) {
            EXPECT_TRUE(lines[i].contains("error")) << lines[i].dump();
        }
    }
}

// A copy of the window module beside a skin of its own, driven by the real
// mp-shell: rack elements that make no sense still give a window that takes
// gestures and draws, and the script runs to its end.
TEST(HostileRackSkin, AWindowWithANonsenseRackStillDrawsAndTakesGestures)
{
    std::string nested;
    for (int i = 0; i < 100000; ++i)
        nested += "<SlotControl>";
    const std::string rack = "<SlotsContainer><ControlRect>0 0 96 160</ControlRect>";
    const std::vector<std::string> skins = {
        "<SlotsContainer><ControlRect>-32768 -32768 32767 32767</ControlRect><Direction>sideways</Direction>"
        "<SlotControl><ControlRect>0 0 0 0</ControlRect><SlotText><ControlRect>0 0 -5 -5</ControlRect></SlotText>"
        "</SlotControl></SlotsContainer>",
        rack + "<SlotControl><ControlRect>0 0 40000 -40000</ControlRect></SlotControl></SlotsContainer>",
        rack + nested + "</SlotsContainer>",
        "<SlotsContainer/><SlotsContainer><ControlRect>a b c</ControlRect></SlotsContainer>",
    };
    for (size_t k = 0; k < skins.size(); ++k) {
        const fs::path dir = fs::path(Environment::Root()) / ("skin" + std::to_string(k));
        fs::create_directories(dir / "W.res" / "GUIXML");
        fs::copy_file(WINDOW_TEST_MODULE, dir / "W.so");
        std::ofstream(dir / "W.res" / "GUIXML" / "1000")
            << "<GUI Name=\"Primary\" Width=\"320\" Height=\"200\">" << skins[k] << "</GUI>";
        // A chainer of the family's children, so that the rack holds ChildFull.
        fs::create_directories(dir / "W.res" / "InfoXML");
        std::ofstream(dir / "W.res" / "InfoXML" / "1000")
            << "<MorvaInfo><Component ManufacturerCode=\"Morv\" TypeCode=\"raPI\" ComponentCode=\"WTst\" Name=\"W\" "
               "ManufacturerName=\"Morva\"/></MorvaInfo>";
        const std::string line = "MORVA_HOME=" + (dir / "home").string() + " MORVA_CACHE=" + (dir / "cache").string() +
                                 " " MP_SHELL_PATH " --module " + (dir / "W.so").string() +
                                 " --component WTst --plugins " PLUGINS_DIR
                                 " -c 'create; init; text {command: add-child-plugin, slot: 0, subcomp: CFul}; "
                                 "gui-create; gui-event activate; gui-draw " +
                                 (dir / "a.png").string() +
                                 "; gui-event down x=5 y=5; gui-event move x=5 y=40; gui-event up x=5 y=40; "
                                 "gui-draw " +
                                 (dir / "b.txt").string() + "' 2>/dev/null";
        const shell_lines::Printed printed = shell_lines::RunLine(line);
        EXPECT_EQ(printed.exitCode, 0) << k;
        for (const json& l : printed.lines)
            EXPECT_EQ(l["rc"], 0) << k << ": " << l.dump();
        EXPECT_EQ(printed.lines.size(), 10u) << k << printed.text;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Environment);
    return RUN_ALL_TESTS();
}
