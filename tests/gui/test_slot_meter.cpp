// The slot meter (bar geometry from the level, clip look, resetting clicks)
// and the push button.

#include <gtest/gtest.h>

#include <limits>

#include "framework/CXMLElement.h"
#include "gui/CPushButton.h"
#include "gui/CSlotVU.h"
#include "tests/gui/GuiTestSupport.h"

using namespace mvMorvaV14_0_83_84;
using namespace gui_test;

namespace {

// Draws a slot's level meter and a push button against a test slot and compares the recorded
// drawing instructions, as lines of text, with the expected ones. A layout built here goes in
// through InitFromTemplate(), the test slot supplies the level and clip state, and the ids 300 to
// 303 are the ones the expected meter lines name. Mouse events are passed in directly, and their
// effect is read from the calls logged by the slot's rack or by the listeners. The skin checks
// need no slot: they read XML into a layout and look at its fields.
SlotVULayout Layout(uint32_t direction, const MURect<short>& signal)
{
    SlotVULayout layout;
    layout.m_clip_on_id = 300;
    layout.m_clip_off_id = 301;
    layout.m_signal_id = 302;
    layout.m_background_id = 303;
    layout.m_clip_rect = MURect<short>(0, 0, 6, 6);
    layout.m_signal_rect = signal;
    layout.m_direction = direction;
    return layout;
}

class SlotMeterTest : public ::testing::Test {
protected:
    // Declared before the meter that points at it, so it is built first and destroyed last.
    TestSlot slot;
    CSlotVU meter{nullptr, &slot};

    // Sets the level for the channel the meter currently has, then draws into a fresh stream, so
    // the returned lines come from this one drawing.
    std::vector<std::string> Draw(double level, bool clip = false)
    {
        slot.SetMeter(meter.GetChannel(), level, clip);
        Stream s;
        EXPECT_EQ(meter.GetDrawInstructions(s.writer), 0);
        return s.Lines();
    }
};

TEST_F(SlotMeterTest, BarFollowsTheLevel)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        uint32_t direction;
        MURect<short> signal;
        double level;
        // Rectangles run top, left, bottom, right, but the point is x, y. A horizontal bar ends at
        // level times width: 0.5 of 100 gives 50, and huge values stop at the limits of short. A
        // vertical bar grows from the bottom: 0.25 of 80 puts its top at 80 - 20 = 60, which is
        // also the point's y, and a level of 2.0 stops at top 0.
        const char* bar;  // the signal image's point and clip
    } cases[] = {
        {SlotVULayout::kHorizontal, {10, 20, 16, 120}, 0.5, "at=0,0 clip=0,0,6,50"},
        {SlotVULayout::kHorizontal, {10, 20, 16, 120}, 1.5, "at=0,0 clip=0,0,6,150"},  // no upper limit
        {SlotVULayout::kHorizontal, {10, 20, 16, 120}, nan, "at=0,0 clip=0,0,6,0"},    // not a number: 0
        {SlotVULayout::kHorizontal, {10, 20, 16, 120}, 1e12, "at=0,0 clip=0,0,6,32767"},
        {SlotVULayout::kHorizontal, {10, 20, 16, 120}, -1e12, "at=0,0 clip=0,0,6,-32768"},
        {SlotVULayout::kVertical, {0, 0, 80, 6}, 0.25, "at=0,60 clip=60,0,80,6"},
        {SlotVULayout::kVertical, {0, 0, 80, 6}, 2.0, "at=0,0 clip=0,0,80,6"},
        {SlotVULayout::kVertical, {0, 0, 80, 6}, nan, "at=0,80 clip=80,0,80,6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        meter.InitFromTemplate(Layout(c.direction, c.signal));
        const auto lines = Draw(c.level);
        // Fatal on a mismatch, because the checks below index both lines.
        ASSERT_EQ(lines.size(), 2u);
        // The background is placed relative to the signal rectangle's own corner: {10, 20, 16,
        // 120} becomes 0,0,6,100.
        EXPECT_EQ(lines[0], "png-scaled id=303 rect=0,0," + std::to_string(c.signal.Height()) + "," +
                                std::to_string(c.signal.Width()) + " flags=0");
        EXPECT_EQ(lines[1], std::string("png-clipped id=302 ") + c.bar + " flags=0");
    }
}

TEST_F(SlotMeterTest, ClipShowsBackgroundAndClipOnOnlyAndEmptySlotNothing)
{
    meter.InitFromTemplate(Layout(SlotVULayout::kHorizontal, {0, 0, 6, 100}));
    EXPECT_EQ(Draw(0.7, true),
              (std::vector<std::string>{"png-scaled id=303 rect=0,0,6,100 flags=0", "png id=300 flags=0"}));
    // In this state not even the background is drawn.
    slot.SetState(4);
    EXPECT_TRUE(Draw(0.7).empty());
    // Without rack data the level is 0 and nothing clips.
    slot.SetState(0);
    slot.SetRackData(nullptr);
    // Draw() would call SetMeter() again, so the meter is drawn directly. The last level set was
    // 0.7, which would end the bar at 70 if it still counted.
    Stream s;
    meter.GetDrawInstructions(s.writer);
    EXPECT_EQ(s.Lines().at(1), "png-clipped id=302 at=0,0 clip=0,0,6,0 flags=0");
}

TEST_F(SlotMeterTest, AClickResetsBothMetersOfTheSlot)
{
    meter.InitFromTemplate(Layout(SlotVULayout::kVertical, {0, 0, 80, 6}));
    // The reset does not depend on the meter's own channel: with 5 set here, the calls still name
    // 0 and 1.
    meter.SetChannel(5);
    auto press = Event(2, 40);
    meter.MouseDown(press);
    meter.MouseUp(press);
    EXPECT_EQ(slot.rack.calls, (std::vector<std::string>{"ResetMeter 0 0", "ResetMeter 1 0"}));
    slot.rack.calls.clear();
    auto outside = Event(20, 40);
    // Pressed inside but released at x = 20, beyond the width of 6. Nothing is reset, so the reset
    // belongs to the release, yet the pressed state still ends.
    meter.MouseDown(press);
    meter.MouseUp(outside);
    EXPECT_TRUE(slot.rack.calls.empty());
    EXPECT_FALSE(meter.IsPressed());
}

TEST(SlotMeterSkin, ReadsBothBackEndsAndWritesWhatItRead)
{
    const char* xml = R"(<SlotVULeft><Image Type="SignalImage" ResID="302"/><Image Type="ClipOn" ResID="300"/>
        <SignalRect>0 0 6 100</SignalRect><Direction>vertical</Direction></SlotVULeft>)";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml));
    XML::CXMLElement dom;
    ASSERT_EQ(dom.Parse(xml), 0);
    SlotVULayout a, b;
    CSlotVU::ReadFromSkinXML(doc.document_element(), a);
    CSlotVU::ReadFromSkinXML(&dom, b);
    for (const SlotVULayout* l : {&a, &b}) {
        EXPECT_EQ(l->m_signal_id, 302);
        EXPECT_EQ(l->m_clip_on_id, 300);
        EXPECT_EQ(l->m_background_id, MCBaseImage::kNoImage);
        EXPECT_EQ(l->m_direction, SlotVULayout::kVertical);
        EXPECT_EQ(l->m_signal_rect, MURect<short>(0, 0, 6, 100));
    }
    pugi::xml_document out;
    CSlotVU::WriteToSkinXML(a, out.append_child("SlotVULeft"));
    SlotVULayout back;
    CSlotVU::ReadFromSkinXML(out.document_element(), back);
    EXPECT_EQ(back.m_signal_id, 302);
    EXPECT_EQ(back.m_direction, SlotVULayout::kVertical);
    // The XML gave no clip rectangle, so no element is written for it.
    EXPECT_FALSE(out.document_element().child("ClipRect"));
}

class Listener : public CPushButtonListener {
public:
    explicit Listener(std::vector<std::string>& log, const char* name) : m_log(log), m_name(name) {}
    void Notify(int32_t code) override { m_log.push_back(m_name + " " + std::to_string(code)); }

private:
    // Both listeners append to the same log, which is how the test sees the order between them.
    // The log must outlive them.
    std::vector<std::string>& m_log;
    std::string m_name;
};

TEST(PushButton, NotifiesOnPressInOrderAndDrawsItsLook)
{
    TestSlot slot;
    CPushButton button(nullptr, &slot);
    PushButtonLayout layout;
    layout.m_pushed_id = 600;
    layout.m_released_id = 601;
    layout.m_rect = MURect<short>(0, 0, 12, 12);
    button.InitFromTemplate(layout);
    std::vector<std::string> log;
    Listener first(log, "first"), second(log, "second");
    button.AddListener(&first);
    button.AddListener(&second);

    auto press = Event(3, 3, SlotEvent::kFirstButton, 0, 4);
    button.MouseDown(press);
    EXPECT_EQ(log, (std::vector<std::string>{"first 14", "second 14"}));
    // Drawn before the release, while the button still has its pushed look.
    Stream pushed;
    button.GetDrawInstructions(pushed.writer);
    EXPECT_EQ(pushed.Lines(), std::vector<std::string>{"png id=600 flags=0"});
    button.MouseUp(press);
    EXPECT_EQ(log.size(), 2u);  // nothing on release
    // Differs from the first press only in the last argument, 1 instead of 4, and the code passed
    // on is 0 instead of 14.
    auto once = Event(3, 3, SlotEvent::kFirstButton, 0, 1);
    button.MouseDown(once);
    EXPECT_EQ(log.back(), "second 0");
    // Reaches neither listener: the log keeps its four entries, two from each press.
    button.NotifyListeners(1, 7);
    EXPECT_EQ(log.size(), 4u);

    // A "SlotArrowButton" without a "Pushed" image: the slot has no arrow button.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(R"(<SlotArrowButton><Image Type="Released" ResID="601"/></SlotArrowButton>)"));
    PushButtonLayout read;
    CPushButton::ReadFromSkinXML(doc.document_element(), read);
    EXPECT_EQ(read.m_pushed_id, MCBaseImage::kNoImage);
    EXPECT_EQ(read.m_released_id, 601);
}

}  // namespace
