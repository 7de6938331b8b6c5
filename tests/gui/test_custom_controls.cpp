// Custom controls of a GUI description read from a real resource folder:
// which elements make controls, what a failing factory leaves, the order
// they are drawn in, the value they show after a change, and the mouse,
// wheel and touch gestures that turn a knob.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui/CRotationKnobStudio.h"
#include "platform/morvalib/RM.h"
#include "platform/morvalib/X_CStandardGUI_SubViews.h"
#include "platform/morvalib/cALGORITHM.h"
#include "tests/gui/GuiTestSupport.h"

using namespace mvMorvaV14_0_83_84;
using namespace gui_test;
namespace fs = std::filesystem;

namespace {

// Runs a whole GUI against a small algorithm and checks it from both ends: the draw stream it
// writes and the parameter states it changes. The fixture writes the description to a temporary
// folder, opens it through a resource container and lets InitGui ask ControlsAlg for each control.
// Tests then send events to the GUI, never to a knob directly, and read the result back from the
// algorithm. The two constants are parameter indexes; they must agree with the AddParam order and
// with ControlID in the description.
constexpr int kLevel = 0;
constexpr int kMonitor = 1;

// Draws a filled rectangle, and keeps the "Tag" of the element it read.
class PlainControl : public CDrawable {
public:
    // Proves that the control was handed its own element, not just created.
    std::string tag;
    void ReadFromXML(const pugi::xml_node& node) override { tag = node.attribute("Tag").value(); }
    int GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer) override
    {
        writer.FillRect(MURect<short>(0, 0, 4, 4), MCRGBAColor{1, 2, 3, 255});
        return writer.GetResult();
    }
};

class ControlsAlg : public cALGORITHM {
public:
    ControlsAlg() : cALGORITHM(MorvaComponentInfo{}, nullptr)
    {
        // Added first, so it gets index 0. With a range of -24 to 12, 0 dB lies at 24/36 of it,
        // which is 2000/3 on the 0 to 1000 scale of the controller values.
        sCONTROL_PARAM level;
        level.m_name = "Level";
        level.SetScaleLin(-24.0, 12.0);
        AddParam(level);
        sCONTROL_PARAM monitor;
        monitor.m_name = "Monitor";
        // Three states, which the tests set and read as 0, 1 and 2 rather than on the 0 to 1000
        // scale.
        monitor.SetScaleToggle(3);
        AddParam(monitor);
    }
    // Plays the possible outcomes of a factory: a knob tied to the GUI, a control that ignores its
    // parent, an exception, and null for a name it does not know. The last two must leave no
    // control behind and must not make InitGui fail.
    std::unique_ptr<CDrawable> CreateCustomControl(CStandardGUI_X* parent, const char* type) override
    {
        const std::string name = type;
        if (name == "RotationKnobStudio")
            return std::make_unique<CRotationKnobStudio>(parent);
        if (name == "Plain")
            return std::make_unique<PlainControl>();
        if (name == "Throws")
            throw std::runtime_error("no control today");
        return nullptr;
    }

protected:
    BUFFER_HEADER* ControlChangedSelf(size_t) override { return nullptr; }
};

// Level and monitor knobs 56 pixels wide side by side from x 100, a plain
// control, and elements that make nothing.
constexpr const char* kDescription = R"(<GUI Width="400" Height="200">
  <CustomControl Class="RotationKnobStudio" ControlID="0">
    <ControlRect>10 100 66 156</ControlRect><Image ResID="1100" SequenceSteps="64"/></CustomControl>
  <CustomControl Class="Unknown" ControlID="0"><ControlRect>10 100 66 156</ControlRect></CustomControl>
  <CustomControl ControlID="0"/>
  <CustomControl Class="" ControlID="0"/>
  <CustomControl Class="Throws"/>
  <CustomControl Class="Plain" Tag="read"/>
  <Group><CustomControl Class="RotationKnobStudio" ControlID="0"/></Group>
  <CustomControl Class="RotationKnobStudio" ControlID="1">
    <ControlRect>10 200 66 256</ControlRect><Image ResID="1100" SequenceSteps="64"/></CustomControl>
  <CustomControl Class="RotationKnobStudio" ControlID="9999">
    <ControlRect>100 100 156 156</ControlRect><Image ResID="1100" SequenceSteps="64"/></CustomControl>
</GUI>)";

// The GUI is given a pointer to alg and a reference from resources, so it is declared after both
// and destroyed before them.
class CustomControls : public ::testing::Test {
protected:
    std::string root;
    ControlsAlg alg;
    std::unique_ptr<RM::MCStResContainer> resources;
    std::unique_ptr<X_CStandardGUI_SubViews> gui;

    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a literal.
        char pattern[] = "/tmp/gui_custom_XXXXXX";
        root = ::mkdtemp(pattern);
        fs::create_directories(root + "/Knobs.res/GUIXML");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // InitGui reads it. Folder and file name match the key GUIXML, 1000 used below.
        std::ofstream(root + "/Knobs.res/GUIXML/1000") << kDescription;
        // Knobs.so itself is never created; only the Knobs.res folder beside it exists.
        resources = std::make_unique<RM::MCStResContainer>((root + "/Knobs.so").c_str());
        gui = std::make_unique<X_CStandardGUI_SubViews>(resources->GetResContainerRef(), "Primary");
        // A fatal failure in SetUp keeps the test body from running, so the tests can use gui
        // without checking it.
        ASSERT_EQ(gui->InitGui(&alg, MCResKey("GUIXML", 1000)), 0);
        ASSERT_EQ(gui->FinishCreate(), 0);
    }
    void TearDown() override
    {
        gui.reset();
        fs::remove_all(root);
    }

    // The step images and the plain controls' fills, in the order drawn.
    std::vector<std::string> Drawn()
    {
        Stream s;
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_EQ(gui->GetDrawInstructions(s.writer), 0);
        std::vector<std::string> drawn;
        // Cuts each line at its second space, so only the kind and the id or rectangle are
        // compared.
        for (const std::string& line : s.Lines())
            if (line.rfind("png id=", 0) == 0 || line.rfind("fill", 0) == 0)
                drawn.push_back(line.substr(0, line.find(' ', line.find(' ') + 1)));
        return drawn;
    }
    double State(int control) { return alg.GetParamState(static_cast<size_t>(control)); }
};

TEST_F(CustomControls, TheDescriptionNamesTheControlsTheAlgorithmMakes)
{
    // The four are the two knobs with real parameters, the plain control and the knob with
    // ControlID 9999. The knob inside Group is not counted, as it is no direct child of the root.
    ASSERT_EQ(gui->GetNumCustomControls(), 4u);
    auto* level = dynamic_cast<CRotationKnobStudio*>(gui->GetCustomControl(0));
    auto* plain = dynamic_cast<PlainControl*>(gui->GetCustomControl(1));
    ASSERT_NE(level, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(level->GetControlID(), kLevel);
    // Rectangles are top, left, bottom, right: this knob covers x 100 to 156 and y 10 to 66, which
    // the gesture points below rely on.
    EXPECT_EQ(level->GetDrawableRect(), MURect<short>(10, 100, 66, 156));
    EXPECT_EQ(level->GetSequenceSteps(0), 64u);
    EXPECT_EQ(plain->tag, "read");
    EXPECT_EQ(gui->GetNumSubViews(), 4u);

    // A sub-view added later is still drawn before the custom controls.
    gui->AddSubView(std::make_unique<PlainControl>());
    // Level's default 0 dB is two thirds of its range: step 42 of 64.
    const std::vector<std::string> atRest = {"fill rect=0,0,4,4", "png id=1142", "fill rect=0,0,4,4", "png id=1100",
                                             "png id=1100"};
    // The leading fill is the added sub-view. The last knob has no parameter behind its ControlID
    // and shows its first step, 1100.
    EXPECT_EQ(Drawn(), atRest);
    // Values set from elsewhere show at the next drawing: the toggle's
    // middle state sits at the middle of the strip.
    ASSERT_EQ(alg.SetControllerValue(kLevel, 1000.0), 0);
    ASSERT_EQ(alg.SetControllerValue(kMonitor, 1.0), 0);
    // The full range gives step 63; state 1 of 0 to 2 gives 31.5, which is drawn as step 32.
    const std::vector<std::string> turned = {"fill rect=0,0,4,4", "png id=1163", "fill rect=0,0,4,4", "png id=1132",
                                             "png id=1100"};
    EXPECT_EQ(Drawn(), turned);

    // Read again, the description replaces its controls instead of adding to them.
    ASSERT_EQ(gui->InitGui(&alg, MCResKey("GUIXML", 1000)), 0);
    EXPECT_EQ(gui->GetNumCustomControls(), 4u);
    // Four new controls plus the sub-view added by hand, which the second reading must leave in
    // place.
    EXPECT_EQ(gui->GetNumSubViews(), 5u);
}

TEST_F(CustomControls, GesturesTurnTheKnobTheyBeginOn)
{
    enum Kind { kDown, kMove, kUp, kWheel, kTouch };
    struct Gesture {
        Kind kind;
        int16_t x, y;
        float amount = 0.0f;  // wheel delta; touch phase
        uint32_t button = 0;
    };
    struct Case {
        const char* name;
        std::vector<Gesture> gestures;
        double level, monitor;
        bool handled;  // the last event was taken
    };
    constexpr double kAtRest = 2000.0 / 3.0;  // 0 dB
    // Dragging is worth 5 units a pixel and only the height counts: "drag up" rises 40 pixels for
    // +200, while the move to x 300 leaves the knob without ending the gesture. A wheel delta of 1
    // is worth 10 units on Level, so 3 gives +30, but one whole state on the toggle. Touch phases
    // are 0 for begin, 1 for move and 2 for end.
    const Case cases[] = {
        {"drag up", {{kDown, 128, 40}, {kMove, 128, 20}, {kMove, 300, 0}, {kUp, 300, 0}}, kAtRest + 200, 0, true},
        {"drag down to the end", {{kDown, 128, 40}, {kMove, 128, 3000}, {kUp, 128, 3000}}, 0, 0, true},
        {"moves after the release", {{kDown, 128, 40}, {kUp, 128, 40}, {kMove, 128, 0}}, kAtRest, 0, false},
        {"right button", {{kDown, 128, 40, 0, 1}, {kMove, 128, 0, 0, 1}, {kUp, 128, 0, 0, 1}}, kAtRest, 0, false},
        {"press beside the knob", {{kDown, 99, 40}, {kMove, 128, 0}, {kUp, 128, 0}}, kAtRest, 0, false},
        {"press on a knob of no control", {{kDown, 120, 120}, {kMove, 128, 0}}, kAtRest, 0, false},
        {"wheel", {{kWheel, 128, 40, 3.0f}, {kWheel, 228, 40, 1.0f}}, kAtRest + 30, 1, true},
        {"wheel down past the end", {{kWheel, 228, 40, -1e6f}}, kAtRest, 0, true},
        {"wheel without delta", {{kWheel, 128, 40, NAN}, {kWheel, 128, 40, 0.0f}}, kAtRest, 0, false},
        {"wheel beside the knobs", {{kWheel, 170, 40, 3.0f}}, kAtRest, 0, false},
        {"touch", {{kTouch, 228, 40, 0}, {kTouch, 228, -160, 1}, {kTouch, 228, -160, 2}}, kAtRest, 2, true},
        {"touch ending at once", {{kTouch, 128, 40, 2}}, kAtRest, 0, false},
        {"touch after its end", {{kTouch, 128, 40, 0}, {kTouch, 128, 40, 2}, {kTouch, 170, 0, 1}}, kAtRest, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both values are set again for each case, since all cases share one GUI and algorithm.
        ASSERT_EQ(alg.SetControllerValue(kLevel, kAtRest), 0);
        ASSERT_EQ(alg.SetControllerValue(kMonitor, 0.0), 0);
        bool handled = false;
        for (const Gesture& g : c.gestures) {
            MCEventData e = Event(g.x, g.y, g.button);
            if (g.kind == kTouch) {
                // One framework touch record: id 7, the point, the phase.
                uint8_t record[16] = {};
                const int64_t id = 7;
                const uint32_t phase = static_cast<uint32_t>(g.amount);
                // Fields are copied bytewise to offsets 0, 8, 10 and 12, which fills the 16 bytes
                // exactly.
                std::memcpy(record, &id, 8);
                std::memcpy(record + 8, &g.x, 2);
                std::memcpy(record + 10, &g.y, 2);
                std::memcpy(record + 12, &phase, 4);
                Utils::MCStMemObj list;
                ASSERT_TRUE(list.Append(record, sizeof record));
                ASSERT_EQ(gui->DoTouch(list, handled), 0);
                continue;
            }
            // The button counts as held during a press and a move, and as up for a release or the
            // wheel.
            e.m_buttons[g.button] = g.kind == kDown || g.kind == kMove ? 1 : 0;
            e.m_wheel_dy = g.amount;
            switch (g.kind) {
            case kDown: gui->DoMouseDownBase(&e); break;
            case kMove: gui->DoMouseMoveBase(&e); break;
            case kUp: gui->DoMouseUpBase(&e); break;
            default: gui->DoMouseWheelBase(&e); break;
            }
            // Overwritten by each event, so the comparison below sees the last one only.
            handled = e.m_handled != 0;
        }
        // 2000/3 has no exact double, so Level is compared with a tolerance; the toggle's whole
        // states are compared exactly.
        EXPECT_NEAR(State(kLevel), c.level, 1e-9);
        EXPECT_EQ(State(kMonitor), c.monitor);
        EXPECT_EQ(handled, c.handled);
        // Whatever the gesture, it is over.
        MCEventData up = Event(0, 0);
        // One case ends without a release of its own; this keeps its press from reaching into the
        // next case.
        gui->DoMouseUpBase(&up);
    }
}

// Holds Level by mouse and touch at once, then removes it; neither gesture may change the value
// afterwards.
TEST_F(CustomControls, AControlRemovedDuringItsGesturesHearsNoMore)
{
    MCEventData press = Event(128, 40);
    press.m_buttons[0] = 1;
    gui->DoMouseDownBase(&press);
    // All zero apart from the point, so this is touch id 0 in phase 0, a beginning touch.
    uint8_t touch[16] = {};
    std::memcpy(touch + 8, &press.m_x, 2);
    std::memcpy(touch + 10, &press.m_y, 2);
    Utils::MCStMemObj list;
    ASSERT_TRUE(list.Append(touch, sizeof touch));
    bool handled = false;
    ASSERT_EQ(gui->DoTouch(list, handled), 0);
    ASSERT_TRUE(handled);

    ASSERT_TRUE(gui->RemoveSubView(gui->GetCustomControl(0)));
    EXPECT_EQ(gui->GetNumCustomControls(), 3u);
    MCEventData drag = Event(128, 0);
    drag.m_buttons[0] = 1;
    // With the knob still in place, these 40 pixels upwards would have added 200.
    gui->DoMouseMoveBase(&drag);
    gui->DoMouseUpBase(&drag);
    const int16_t up = 0;
    std::memcpy(touch + 10, &up, 2);
    list.Clear();
    ASSERT_TRUE(list.Append(touch, sizeof touch));
    ASSERT_EQ(gui->DoTouch(list, handled), 0);
    // handled was true from the first touch, so DoTouch has to clear it.
    EXPECT_FALSE(handled);
    EXPECT_NEAR(State(kLevel), 2000.0 / 3.0, 1e-9);
}

}  // namespace
