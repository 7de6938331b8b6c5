// The editor's slot block: pins from the slot's counts (held when a child
// answers absurd ones), its texts, moving, and the skin's slot template in
// both back-ends.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/CXMLElement.h"
#include "tests/editor/gui/gui_EditorTestSupport.h"

using namespace mvMorvaV14_0_83_84;
using namespace editor_gui_test;

namespace {

using Rect = MURect<short>;

// Builds slot blocks over a CountedSlot whose channel counts are set by hand, then reads back
// their pins, texts, meters and draw output. The order is the same in each block test: fill in the
// slot, hand it to CArtist2SlotControl, call InitSlotControl with the shared template, and only
// then move, query or draw. Rectangles are written top, left, bottom, right, while points are x,
// y, so a move to (200, 100) gives a block whose rectangle starts 100, 200. The last two tests
// need no block: one checks the meter scale, the other reads one skin fragment through pugixml and
// through CXMLElement.
TEST(SlotBlock, PinsDownTheSidesAndAlongTheTop)
{
    struct Case {
        // The input count includes the side-chain ones, so the pins down the left side number
        // inputs minus side: 4 and 2 leave two on the left and two on top.
        uint32_t inputs, side, outputs;
        std::vector<Rect> in, out, top;
        short bottom;  // of the block
    } cases[] = {
        // Two in, two out, no side chain: two pins on each side, none on top.
        {2, 0, 2, {{104, 200, 116, 212}, {120, 200, 132, 212}}, {{104, 348, 116, 360}, {120, 348, 132, 360}}, {}, 160},
        // Two side-chain inputs lie two and three pin widths left of the right edge.
        {4,
         2,
         1,
         {{104, 200, 116, 212}, {120, 200, 132, 212}},
         {{104, 348, 116, 360}},
         {{104, 336, 116, 348}, {104, 324, 116, 336}},
         160},
        // More inputs than the template's height: the block grows to n x pin height.
        {6,
         0,
         0,
         {{104, 200, 116, 212},
          {120, 200, 132, 212},
          {136, 200, 148, 212},
          {152, 200, 164, 212},
          {168, 200, 180, 212},
          {184, 200, 196, 212}},
         {},
         {},
         100 + 6 * 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inputs);
        CountedSlot slot(0, "Gain", Rect());
        slot.inputs = c.inputs;
        slot.sideChain = c.side;
        slot.outputs = c.outputs;
        CArtist2SlotControl block(nullptr, 0, &slot);
        block.InitSlotControl(SlotTemplate());
        // The template's pin 4, 0, 16, 12 lands at 104, 200, 116, 212 after this move, and further
        // pins follow 16 lower each. Output pins are set against the right edge instead: 200 + 160
        // = 360, less the pin width of 12, gives a left of 348.
        block.MoveTo(MCPoint2D<short>(200, 100));
        auto rects = [](const std::vector<Artist2Pin>& pins) {
            std::vector<Rect> r;
            for (const Artist2Pin& p : pins)
                r.push_back(p.rect);
            return r;
        };
        EXPECT_EQ(rects(block.GetInputPins()), c.in);
        EXPECT_EQ(rects(block.GetOutputPins()), c.out);
        EXPECT_EQ(rects(block.GetSideChainPins()), c.top);
        // The height is the larger of the template's 60 and 12 per input: two inputs need only 24
        // and keep 60, six need 72. The width stays 160 whatever the counts.
        EXPECT_EQ(block.GetDrawableRect(), Rect(100, 200, c.bottom, 360));
        EXPECT_EQ(block.GetNumMeters(), c.outputs);
        // Centres follow the move; hit tests are half open.
        if (!c.in.empty()) {
            EXPECT_EQ(block.GetInputPins()[0].centre.x, 206.0f);
            EXPECT_EQ(block.GetInputPins()[0].centre.y, 110.0f);
            // The left edge belongs to the pin and the right edge does not: x = 200 hits the pin
            // spanning 200 to 212, x = 212 misses it.
            EXPECT_EQ(block.FindInputPinAtPoint(200.0f, 104.9f), 0);
            EXPECT_EQ(block.FindInputPinAtPoint(212.0f, 104.0f), -1);
        }
        if (c.side != 0) {
            // x = 340 lies in the first side-chain pin, 336 to 348. With two inputs numbered 0 and
            // 1 on the left, it answers as 2.
            EXPECT_EQ(block.FindInputPinAtPoint(340.0f, 110.0f), 2);  // counted after the inputs
            ASSERT_NE(block.FindInputPinRectAtPoint(330.0f, 110.0f), nullptr);
            EXPECT_EQ(*block.FindInputPinRectAtPoint(330.0f, 110.0f), c.top[1]);
        }
        EXPECT_EQ(block.FindOutputPinAtPoint(359.0f, 115.0f), c.outputs > 0 ? 0 : -1);
    }
}

TEST(SlotBlock, AbsurdCountsFromTheChildAreHeldBeforeTheySizeAnything)
{
    struct Case {
        uint32_t inputs, side, outputs;
        // Expected sizes after holding. The side chain is limited to the input count before it is
        // subtracted, so 1 input with 3 side-chain ones gives one pin on top and 1 - 1 = 0 on the
        // left; an unsigned 1 - 3 would wrap round.
        size_t in, top, out;
    } cases[] = {
        {0xFFFFFFFFu, 0, 0xFFFFFFFFu, CArtist2SlotControl::kMaxPins, 0, CArtist2SlotControl::kMaxPins},
        // More side-chain inputs than inputs: no main inputs, not four billion.
        {1, 3, 2, 0, 1, 2},
        {70000, 70000, 1, 0, CArtist2SlotControl::kMaxPins, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inputs);
        CountedSlot slot(0, "Hostile", Rect());
        slot.inputs = c.inputs;
        slot.sideChain = c.side;
        slot.outputs = c.outputs;
        CArtist2SlotControl block(nullptr, 0, &slot);
        block.InitSlotControl(SlotTemplate());
        EXPECT_EQ(block.GetInputPins().size(), c.in);
        EXPECT_EQ(block.GetSideChainPins().size(), c.top);
        EXPECT_EQ(block.GetOutputPins().size(), c.out);
        EXPECT_LE(block.GetNumMeters(), CArtist2SlotControl::kMaxPins);
        EXPECT_LE(block.GetDrawableRect().Height(), CArtist2SlotControl::kMaxPins * 16);
        // Rectangles hold shorts, so a height computed from an unheld count could wrap to a
        // negative value; both bounds are needed to notice that.
        EXPECT_GE(block.GetDrawableRect().Height(), 0);
        Stream s;
        // Drawing must also succeed with the held counts, not just the layout.
        EXPECT_EQ(block.GetDrawInstructions(s.writer), 0);
    }
}

TEST(SlotBlock, TextsNameTheIndexTheSlotAndItsChannels)
{
    struct Case {
        int32_t index;
        // Null leaves the slot without a name of its own, and the text then shows the plain type
        // name with no empty brackets.
        const char* slotName;
        const char* indexText;
        const char* nameText;
    } cases[] = {
        {-3, nullptr, "Index: -3", "Gain"},
        {12, "Lead", "Index: 12", "Gain(Lead)"},
    };
    for (const Case& c : cases) {
        CountedSlot slot(c.index, "Gain", Rect());
        if (c.slotName != nullptr)
            slot.SetSlotName(c.slotName);
        CArtist2SlotControl block(nullptr, 0, &slot);
        block.InitSlotControl(SlotTemplate());
        EXPECT_STREQ(block.GetIndexText()->GetSlotDisplayName().c_str(), c.indexText);
        EXPECT_STREQ(block.GetNameText()->GetSlotDisplayName().c_str(), c.nameText);
        // The two texts are stacked: the name line starts 13 below the index line.
        EXPECT_EQ(block.GetNameText()->GetDrawableRect().top, block.GetIndexText()->GetDrawableRect().top + 13);
    }
    CountedSlot slot(0, "Gain", Rect());
    slot.ResizeInputChannels(2);
    slot.ResizeOutputChannels(2);
    // Channels are stored from 0 and shown from 1, so 4 and 5 read as 5 and 6 in the text.
    slot.SetInputChannel(0, 4);
    slot.SetInputChannel(1, 5);
    // Output channel 1 is left unset on purpose, to show how the text treats it.
    slot.SetOutputChannel(0, 0);
    CArtist2SlotControl block(nullptr, 0, &slot);
    block.InitSlotControl(SlotTemplate());
    EXPECT_STREQ(block.GetInputsText()->GetSlotDisplayName().c_str(), "Inputs: ( 5  6 )");
    // An unset channel reads as -1: plus one shows 0.
    EXPECT_STREQ(block.GetOutputsText()->GetSlotDisplayName().c_str(), "Outputs: ( 1  0 )");
}

TEST(SlotBlock, DrawsBackgroundPinsTextsAndMetersRelativeToItself)
{
    CountedSlot slot(1, "Gain", Rect());
    slot.outputs = 1;
    CArtist2SlotControl block(nullptr, 0, &slot);
    block.InitSlotControl(SlotTemplate());
    // Moved away from the origin so that the drawn rectangles below can prove they do not carry
    // the block's position.
    block.MoveTo(MCPoint2D<short>(50, 30));
    Stream s;
    ASSERT_EQ(block.GetDrawInstructions(s.writer), 0);
    const auto lines = s.Lines();
    ASSERT_GE(lines.size(), 4u);
    // The background starts at 0,0 although the block sits at (50, 30). Draw order matters too:
    // the background comes first, or it would cover the pins and texts.
    EXPECT_EQ(lines[0], "png-scaled id=101 rect=0,0,60,160 flags=0");
    EXPECT_EQ(lines[1], "png-scaled id=111 rect=4,0,16,12 flags=0");
    // The output pin comes after the input pins, at a left of 160 - 12 = 148.
    EXPECT_EQ(lines[3], "png-scaled id=113 rect=4,148,16,160 flags=0");
    EXPECT_EQ(lines[4], "frame rect=4,16,16,140");
    EXPECT_EQ(lines.back(), "end-frame");
    // The meter sits in a frame at its own rectangle; without an element it reads 0.
    bool clip = true;
    // The flag starts out true, so finding it false afterwards shows that the call wrote it and
    // did not merely leave it alone.
    EXPECT_EQ(block.GetMeterValue(0, 0, clip), 0.0);
    EXPECT_FALSE(clip);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "frame rect=50,20,56,60"), lines.end());
}

TEST(SlotBlock, MeterShowsThirtyDecibelsAboveNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double level, shown;
    } cases[] = {{0.0, 0.0}, {-1.0, 0.0}, {0.01, 0.0}, {std::pow(10.0, -0.75), 0.5}, {1.0, 1.0}, {nan, 0.0}};
    // The scale runs linearly in decibels from -30 to 0. A level of 10 to the power -0.75 is 20 x
    // -0.75 = -15 dB, half way up, so 0.5; 0.01 is -40 dB and is held at 0. Zero, negative and NaN
    // levels have no usable logarithm and show 0 as well.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(CArtist2SlotControl::MeterDisplayValue(c.level), c.shown) << c.level;
}

TEST(SlotTemplate, ReadsBothBackEnds)
{
    const char* xml = R"(<EditorSlotControl>
        <SlotImage><Image Type="SlotIdleImage" ResID="101"/><Image Type="SlotBypassImage" ResID="102"/></SlotImage>
        <ControlRect>0 0 60 160</ControlRect>
        <SlotText><ControlRect>4 16 16 140</ControlRect></SlotText>
        <InOutNodesData><Image Type="InConnectionImage" ResID="111"/><Image Type="OutConnectionImage"/>
          <ControlRect>4 0 16 12</ControlRect></InOutNodesData>
        <InOutNodesData><Image Type="SideConnectionImage" ResID="112"/></InOutNodesData>
      </EditorSlotControl>)";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml));
    XML::CXMLElement dom;
    ASSERT_EQ(dom.Parse(xml), 0);
    Artist2SlotTemplate a, b;
    a.ReadFromSkinXML(doc.document_element());
    b.ReadFromSkinXML(&dom);
    // These fields must agree whichever parser supplied them; the differences are checked one by
    // one after the loop.
    for (const Artist2SlotTemplate* t : {&a, &b}) {
        EXPECT_EQ(t->m_idle_id, 101);
        EXPECT_EQ(t->m_bypass_id, 102);
        EXPECT_EQ(t->m_rect, Rect(0, 0, 60, 160));
        EXPECT_EQ(t->m_input_pin_id, 111);
        EXPECT_EQ(t->m_pin_rect, Rect(4, 0, 16, 12));
    }
    // A missing "ResID": 0 in the DOM, -1 with pugixml; pugixml reads only
    // the first "InOutNodesData", the DOM every one.
    EXPECT_EQ(a.m_output_pin_id, 65535);
    // The pugixml value beside this one, 65535, is -1 seen as an unsigned 16-bit number.
    EXPECT_EQ(b.m_output_pin_id, 0);
    EXPECT_EQ(a.m_side_pin_id, MCBaseImage::kNoImage);
    EXPECT_EQ(b.m_side_pin_id, 112);
}

}  // namespace
