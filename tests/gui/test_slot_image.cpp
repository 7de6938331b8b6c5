// The slot image and the bypass button: which pictures each state draws,
// what clicks ask of the rack, and the skin XML that names the pictures.

#include <gtest/gtest.h>

#include "framework/CXMLElement.h"
#include "gui/CSlotBypass.h"
#include "gui/CSlotImage.h"
#include "tests/gui/GuiTestSupport.h"

using namespace mvMorvaV14_0_83_84;
using namespace gui_test;

namespace {

// Gives the image a picture name and nothing else. When it is set, the listing shows a png-named
// line in the icon's rectangle.
class Icon : public MISlotPluginIcon {
public:
    const char* GetPictureName() const override { return "icon.png"; }
};

// Every image id is its layout index + 100 (the test skin's numbering).
SlotImageLayout NumberedLayout()
{
    SlotImageLayout layout;
    for (size_t i = 0; i < SlotImageLayout::kNumImages; ++i)
        layout.m_image_ids[i] = static_cast<uint16_t>(100 + i);
    // One index without a picture. No state tested here is expected to draw id 109.
    layout.m_image_ids[9] = MCBaseImage::kNoImage;
    // Top, left, bottom, right: the image begins at x 10, which leaves a strip at the slot's left
    // that does not belong to it. The click test uses that strip.
    layout.m_rect = MURect<short>(0, 10, 32, 170);
    layout.m_icon_rect = MURect<short>(4, 4, 28, 28);
    return layout;
}

// An image on a test slot that records what the rack is asked to do. The slot is declared first
// because the image is given its address.
class SlotImageTest : public ::testing::Test {
protected:
    TestSlot slot;
    CSlotImage image{nullptr, &slot};
    Icon icon;

    void SetUp() override { image.InitFromTemplate(NumberedLayout()); }

    std::vector<std::string> Draw()
    {
        Stream s;
        EXPECT_EQ(image.GetDrawInstructions(s.writer), 0);
        return s.Lines();
    }
};

// The picture depends on the slot's state, the record's flags and the icon together. An error (1)
// wins over selected (1024), giving 107 and not 100. An empty slot (4) ignores both flags and
// icon, and draws only its drop zone, if any. For the source of a move the icon takes the place of
// the picture.
TEST_F(SlotImageTest, StateImageFollowsRecordAndSlotState)
{
    struct Case {
        const char* what;
        uint32_t state;
        uint32_t flags;
        bool withIcon;
        std::vector<std::string> lines;
    } cases[] = {
        {"idle", 0, 0, false, {"png id=101 flags=0"}},
        {"selected by the record", 0, 1024, false, {"png id=100 flags=0"}},
        {"error wins over selected", 0, 1 | 1024, false, {"png id=107 flags=0"}},
        {"unavailable", 0, 2, false, {"png id=106 flags=0"}},
        {"disabled", 0, 4, false, {"png id=108 flags=0"}},
        {"empty, drop zone", 4 | 8, 1, true, {"png id=110 flags=0"}},
        {"empty", 4, 1024, true, {}},
        {"source of a move", 16, 0, false, {"png id=104 flags=0"}},
        {"source of a move, released look", 16, 256, false, {"png id=105 flags=0"}},
        {"source of a move with an icon", 16, 0, true, {"png-named \"icon.png\" rect=4,4,28,28"}},
        {"icon with side chain",
         0,
         128,
         true,
         {"png id=101 flags=0", "png id=113 flags=0", "png-named \"icon.png\" rect=4,4,28,28"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // State, flags and icon are all set for every case, with null taking the icon away, so
        // nothing remains from the case before.
        slot.SetState(c.state);
        slot.Record().fFlags = c.flags;
        image.SetPluginIcon(c.withIcon ? &icon : nullptr);
        EXPECT_EQ(Draw(), c.lines);
    }
}

// The overlay's index is 15 plus the number plus the start of its group; each group has twelve
// pictures. Selected with number 2 gives 15 + 2 + 24 = 41, drawn as id 141. Number 11 is the last
// of a group. Number 12 would land on the first picture of the next one, so it must draw nothing.
TEST_F(SlotImageTest, HotPluginOverlayPicksItsGroupAndIgnoresNumbersPastTwelve)
{
    image.SetPluginIcon(&icon);
    struct Case {
        uint32_t flags;
        uint32_t number;
        int overlay;  // -1: none
    } cases[] = {
        {64, 2, 100 + 15 + 2 + 24},                    // selected
        {64 | 4, 2, 100 + 15 + 2 + 12},                // disabled
        {64 | 32, 0, 100 + 15 + 48},                   // recall safe and selected
        {64, 11, 100 + 15 + 11 + 24},   {64, 12, -1},  // one past the twelve: nothing, not the next group
        {64, 4000000000u, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // Every case is also selected, so the second shows that disabled goes before selected when
        // the group is chosen.
        slot.Record().fFlags = static_cast<uint16_t>(c.flags | 1024);  // the selected slot
        slot.Record().fHotPlugin = c.number;
        const auto lines = Draw();
        // The idle or selected picture comes first and the icon last; the overlay, if there is
        // one, lies between them.
        ASSERT_EQ(lines.size(), c.overlay < 0 ? 2u : 3u);
        if (c.overlay >= 0) {
            EXPECT_EQ(lines[1], "png id=" + std::to_string(c.overlay) + " flags=0");
        }
    }
}

TEST_F(SlotImageTest, ClicksBecomeRackActions)
{
    // First and fourth modifier: bypass with undo, no pressed look.
    auto down = Event(20, 5, SlotEvent::kFirstButton, SlotEvent::kFirstModifier | SlotEvent::kFourthModifier);
    // With both modifiers the press itself toggles the bypass, without waiting for a release.
    image.MouseDown(down);
    EXPECT_EQ(slot.rack.calls, std::vector<std::string>{"ToggleBypass 0"});
    EXPECT_FALSE(image.IsPressedLook());

    // The number of clicks on the release decides. Two select the slot, with its window open or
    // closed as the mode says, and three ask for nothing. With four in Toggle mode the slot's
    // value decides: it is 0 here, so the window is opened.
    struct Case {
        const char* mode;
        uint32_t clicks;
        std::vector<std::string> calls;
    } cases[] = {
        {"Always", 2, {"SelectSlot 0 open"}},
        {"Never", 2, {"SelectSlot 0 closed"}},
        {"Always", 3, {}},
        {"Toggle", 4, {"SelectSlot 0 open"}},  // the slot's value is 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.clicks));
        SlotImageLayout layout = NumberedLayout();
        // Turns the mode's first letter into the layout's number: 0 for Always, 1 for Toggle and 2
        // for Never.
        layout.m_open_gui_mode = c.mode[0] == 'A' ? 0u : c.mode[0] == 'T' ? 1u : 2u;
        image.InitFromTemplate(layout);
        slot.rack.calls.clear();
        auto press = Event(20, 5);
        image.MouseDown(press);
        EXPECT_TRUE(image.IsPressedLook());
        // The press before had the default click count. The release carries the count under test
        // and also ends the tracking.
        auto release = Event(20, 5, SlotEvent::kFirstButton, 0, c.clicks);
        image.MouseUp(release);
        EXPECT_EQ(slot.rack.calls, c.calls);
        EXPECT_FALSE(image.IsTracking());
    }

    // Outside the rectangle nothing happens; an empty slot opens the menu at the point.
    slot.rack.calls.clear();
    // x 5 lies left of the image, which begins at 10.
    auto outside = Event(5, 5);
    image.MouseDown(outside);
    EXPECT_TRUE(slot.rack.calls.empty());
    slot.SetState(4);
    auto onEmpty = Event(30, 6);
    // State 4 is an empty slot: the press opens the menu at once, at the event's own point, and
    // marks the event as handled.
    image.MouseDown(onEmpty);
    EXPECT_EQ(slot.rack.calls, std::vector<std::string>{"OpenMenuAtPoint 30,6"});
    EXPECT_EQ(onEmpty.m_handled, 1u);
}

TEST(SlotImageSkin, ImageTypesWithNumbersAndCheckedIds)
{
    const char* xml = R"(<SlotImage>
        <Image Type="SlotHotPluginImage3" ResID="700"/>
        <Image Type="SlotHotPluginImage0" ResID="701"/>
        <Image Type="SlotHotPluginImage13" ResID="702"/>
        <Image Type="SlotHotPluginImage99999999999999999999" ResID="703"/>
        <Image Type="SlotIdleImage7" ResID="704"/>
        <Image Type="SlotErrorImage" ResID="70000"/>
        <Image Type="SlotDisabledImage"/>
        <Image Type="NoSuchImage" ResID="5"/>
        <PluginIconRect>1 2 3 4</PluginIconRect>
        <OpenPluginGui>Never</OpenPluginGui>
        <Anything>5 6 7 8</Anything>
    </SlotImage>)";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml));
    XML::CXMLElement dom;
    ASSERT_EQ(dom.Parse(xml), 0);
    SlotImageLayout pugiLayout, domLayout;
    CSlotImage::ReadFromSkinXML(doc.document_element(), pugiLayout);
    CSlotImage::ReadFromSkinXML(&dom, domLayout);
    for (const SlotImageLayout* l : {&pugiLayout, &domLayout}) {
        // Numbers in the skin begin at 1 and the pictures at index 15, so SlotHotPluginImage3 goes
        // to 15 + 3 - 1 = 17.
        EXPECT_EQ(l->m_image_ids[17], 700);
        // The idle picture has no numbered variants, so the 7 after its name makes no difference.
        EXPECT_EQ(l->m_image_ids[SlotImageLayout::kIdle], 704);
        EXPECT_EQ(l->m_image_ids[SlotImageLayout::kError], MCBaseImage::kNoImage);  // out of 16 bits: none
        EXPECT_EQ(l->m_image_ids[SlotImageLayout::kDisabled], 0);                   // "ResID" missing
        EXPECT_EQ(l->m_open_gui_mode, 2u);
        // Counts the ids that differ from kNoImage. A missing ResID was stored as 0, which is an
        // id, so disabled counts as set while the error picture does not.
        size_t set = 0;
        for (uint16_t id : l->m_image_ids)
            set += id != MCBaseImage::kNoImage;
        EXPECT_EQ(set, 3u);  // 17, idle and disabled; numbers 0, 13 and the huge one are ignored
    }
    // The DOM reader takes any other child as the icon rectangle, pugixml reads "PluginIconRect".
    EXPECT_EQ(pugiLayout.m_icon_rect, MURect<short>(1, 2, 3, 4));
    // The later element replaces the 1 2 3 4 that the DOM reader had taken from PluginIconRect, so
    // the order of the children matters to that reader.
    EXPECT_EQ(domLayout.m_icon_rect, MURect<short>(5, 6, 7, 8));

    // What was written must read back the same, including the entries without a picture and the id
    // 0.
    pugi::xml_document out;
    CSlotImage::WriteToSkinXML(pugiLayout, out.append_child("SlotImage"));
    SlotImageLayout back;
    CSlotImage::ReadFromSkinXML(out.document_element(), back);
    EXPECT_EQ(back.m_image_ids, pugiLayout.m_image_ids);
    EXPECT_EQ(back.m_icon_rect, pugiLayout.m_icon_rect);
    EXPECT_EQ(back.m_open_gui_mode, 2u);
}

class SlotBypassTest : public ::testing::Test {
protected:
    TestSlot slot;
    CSlotBypass bypass{nullptr, &slot};

    void SetUp() override
    {
        SlotBypassLayout layout;
        for (size_t i = 0; i < SlotBypassLayout::kNumImages; ++i)
            layout.m_image_ids[i] = static_cast<uint16_t>(200 + i);
        // The button covers x 150 to 166 and y 10 to 26. The second rectangle counts from the
        // button's corner, so on the slot it covers x 170 to 186.
        layout.m_rect = MURect<short>(10, 150, 26, 166);
        layout.m_secondary_rect = MURect<short>(0, 20, 16, 36);
        bypass.InitFromTemplate(layout);
    }
};

// Flag 256 picks 201, or 203 together with 128, while 8 alone changes nothing. Flag 16 adds 202 on
// top of the button's picture.
TEST_F(SlotBypassTest, LooksAndTheSecondaryPictureOnlyWhenShown)
{
    struct Case {
        uint32_t flags;
        std::vector<std::string> lines;
    } cases[] = {
        {0, {"png id=200 flags=0"}},
        {8, {"png id=200 flags=0"}},
        {256, {"png id=201 flags=0"}},
        {128 | 256, {"png id=203 flags=0"}},
        {256 | 16, {"png id=201 flags=0", "png id=202 flags=0"}},
    };
    for (const Case& c : cases) {
        slot.Record().fFlags = c.flags;
        Stream s;
        bypass.GetDrawInstructions(s.writer);
        EXPECT_EQ(s.Lines(), c.lines);
    }
    // x 175 is outside the button but inside the second picture, so the same point belongs to the
    // bypass only while that picture is shown.
    EXPECT_FALSE(bypass.IsPointInside(175, 12));
    bypass.SetShowSecondary(true);
    EXPECT_TRUE(bypass.IsPointInside(175, 12));
    slot.Record().fFlags = 256;
    Stream s;
    bypass.GetDrawInstructions(s.writer);
    // The second picture is drawn in a frame of its own, placed relative to the button.
    EXPECT_EQ(s.Lines(), (std::vector<std::string>{"png id=201 flags=0", "frame rect=0,20,16,36", "png id=205 flags=0",
                                                   "end-frame"}));
}

TEST_F(SlotBypassTest, ReleaseOutsideAfterAPressReleasesWithoutToggling)
{
    auto press = Event(155, 15);
    bypass.MouseDown(press);
    auto away = Event(100, 15);
    bypass.MouseDrag(away);
    // Leaving the button while it is held turns its light off, before the release.
    EXPECT_FALSE(bypass.IsLit());
    bypass.MouseUp(away);
    // The rack is told of the release even outside the button, so each BypassPressed has its
    // BypassReleased. Only a release inside toggles, and ToggleBypass then comes between the two.
    EXPECT_EQ(slot.rack.calls, (std::vector<std::string>{"BypassPressed 0", "BypassReleased 0"}));

    slot.rack.calls.clear();
    bypass.MouseDown(press);
    bypass.MouseUp(press);
    EXPECT_EQ(slot.rack.calls, (std::vector<std::string>{"BypassPressed 0", "ToggleBypass 0", "BypassReleased 0"}));
}

}  // namespace
