// Slot controls built from the skin's layout template over the rack data,
// and the rack data's operations with their undo names.

#include <gtest/gtest.h>

#include <functional>

#include "framework/CXMLElement.h"
#include "tests/gui/RackTestSupport.h"

using namespace mvMorvaV14_0_83_84;
using namespace gui_test;

namespace {

// Reads the test skin through pugixml, the same way in each test that needs a layout. The check is
// an EXPECT because gtest's ASSERT macros return without a value and cannot be used in a function
// that returns one.
SlotControlLayout SkinLayout()
{
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(SlotControlSkin().c_str()));
    SlotControlLayout layout;
    layout.ReadFromSkinXML(doc.document_element());
    return layout;
}

// A slot control over a rack with one record, and the log of what reached the host. The order of
// the members matters: the slot uses data, and data owns the host, which writes to log. They are
// destroyed in reverse, so each goes before what it uses.
struct Built {
    std::vector<std::string> log;
    MCSlotsContainerData data;
    CSlotControl slot{nullptr, nullptr, &data};

    explicit Built(uint32_t outputs, const SlotControlLayout& layout = SkinLayout())
    {
        data.SetHost(std::make_unique<RackHost>(log));
        FillRecords(data, 1);
        // The output count must be set before InitSlotControl, which creates the meters from it.
        data.GetItems()[0].fOutputs = outputs;
        SlotControlLayout moved = layout;
        // The rectangle is top, left, bottom, right: 52 high and 180 wide. An origin away from
        // zero makes a mix-up of slot and rack coordinates visible.
        moved.m_control_rect = MURect<short>(100, 200, 152, 380);  // the slot sits at (200, 100)
        slot.InitSlotControl(0, moved);
    }
};

// The right meter appears from two outputs on, the left one even with none. Channel meters follow
// the output count up to 12, and a count such as 4000000000 must be limited, not used as a size.
TEST(SlotControl, ChannelMetersFollowTheChildsCountWithinTheRoomOf12)
{
    struct Case {
        uint32_t outputs;
        bool right;
        size_t channels;
        int shift;  // of the channel meters, beyond the slot's left
    } cases[] = {
        {0, false, 0, 0},  {1, false, 1, 20}, {2, true, 2, 20},           {3, true, 3, 16},
        {12, true, 12, 0}, {13, true, 12, 0}, {4000000000u, true, 12, 0},  // a child's count past the room
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outputs);
        Built b(c.outputs);
        ASSERT_NE(b.slot.GetLeftMeter(), nullptr);
        // In rack coordinates: the slot's origin, top 100 and left 200, is already added, so
        // within the slot the meter is at top 37, left 20. It does not move with the output count.
        EXPECT_EQ(b.slot.GetLeftMeter()->GetDrawableRect(), MURect<short>(137, 220, 143, 320));
        EXPECT_EQ(b.slot.GetRightMeter() != nullptr, c.right);
        size_t channels = 0;
        for (size_t k = 0; k < SlotControlLayout::kNumChannels; ++k)
            if (CSlotVU* m = b.slot.GetChannelMeter(k)) {
                ++channels;
                EXPECT_EQ(m->GetChannel(), k);
                // Channel meters stand four pixels apart, and the shift depends on how many there
                // are. With three outputs, channel 2 is at 200 + 124 + 8 + 16 = 348.
                EXPECT_EQ(m->GetDrawableRect().left, 200 + 124 + 4 * static_cast<int>(k) + c.shift);
            }
        EXPECT_EQ(channels, c.channels);
    }
    // Meter values exist for 8 channels: a ninth reads level 0 without clip.
    Built b(12);
    b.data.GetItems()[0].fMeters[7] = 0.5;
    b.data.GetItems()[0].fClips[7] = 1;
    bool clip = false;
    EXPECT_EQ(b.slot.GetMeterValue(0, 7, clip), 0.5);
    EXPECT_TRUE(clip);
    // The clip flag is still true from the call before, so this also shows that GetMeterValue
    // resets it for a channel without a value and does not leave the caller's variable as it was.
    EXPECT_EQ(b.slot.GetMeterValue(0, 8, clip), 0.0);
    EXPECT_FALSE(clip);
    EXPECT_EQ(b.slot.GetMeterValue(1, 0, clip), 0.0);  // no record
}

TEST(SlotControl, WithoutArrowThePressGoesToTheBypassBelow)
{
    SlotControlLayout layout = SkinLayout();
    // One point now hits both buttons, so the log tells which of them took the press.
    layout.m_arrow.m_rect = layout.m_bypass.m_rect;  // the arrow's place is the bypass's
    {
        Built b(2, layout);
        ASSERT_NE(b.slot.GetArrowButton(), nullptr);
        auto press = At(200 + 150, 100 + 12);
        b.slot.MouseDown(press);
        // The arrow takes the press alone: no bypass entry follows it.
        EXPECT_EQ(b.log, std::vector<std::string>{"arrow 0 0"});
    }
    // Without a pushed picture the slot creates no arrow button, although the arrow's rectangle is
    // still in the layout.
    layout.m_arrow.m_pushed_id = MCBaseImage::kNoImage;
    Built b(2, layout);
    EXPECT_EQ(b.slot.GetArrowButton(), nullptr);
    EXPECT_FALSE(b.slot.HasArrowListener());
    auto press = At(200 + 150, 100 + 12);
    b.slot.MouseDown(press);
    auto release = At(200 + 150, 100 + 12);
    b.slot.MouseUp(release);
    // The press alone toggles nothing: the bypass needs the release over the button as well. The
    // host is then asked to bypass, and the undo step is named and recorded after it.
    EXPECT_EQ(b.log, (std::vector<std::string>{"bypass 0", "undo Bypass Plug-in", "step 0 7"}));
}

TEST(SlotControl, ArrowCode14ReachesNoHostOperation)
{
    Built b(2);
    // The point is 5, 15 inside the slot, on the arrow. A press with four clicks there must not
    // reach the host, whereas ArrowButtonPressed below passes its code 3 straight on.
    auto fourClicks = Event(205, 115, SlotEvent::kFirstButton, 0, 4);
    b.slot.MouseDown(fourClicks);
    EXPECT_TRUE(b.log.empty());
    b.data.ArrowButtonPressed(0, 3);
    EXPECT_EQ(b.log, std::vector<std::string>{"arrow 0 3"});
}

// The sub-controls a slot draws, by the first image id in each frame.
std::vector<std::string> DrawnIds(CSlotControl& slot)
{
    Stream s;
    slot.GetDrawInstructions(s.writer);
    std::vector<std::string> ids;
    // Takes the id of every picture line, in drawing order. From "png-clipped id=9 at=3,-4" it
    // keeps "9": the text after "id=" up to the next space. Pictures drawn by name have no id and
    // are left out, as is text.
    for (const std::string& line : s.Lines()) {
        const size_t at = line.find("id=");
        if (line.rfind("png", 0) == 0 && at != std::string::npos)
            ids.push_back(line.substr(at + 3, line.find(' ', at) - at - 3));
    }
    return ids;
}

TEST(SlotControl, WhatASlotDrawsInEachState)
{
    // With two outputs the slot has four meters: left, right and two channels. Each draws two
    // pictures, which makes these eight ids.
    const std::vector<std::string> bars = {"303", "302", "303", "302", "305", "304", "305", "304"};
    auto full = std::vector<std::string>{"101", "601", "201"};
    full.insert(full.end(), bars.begin(), bars.end());
    struct Case {
        const char* what;
        uint16_t state;
        uint16_t flags;
        std::vector<std::string> ids;
    } cases[] = {
        {"idle", 0, MCSlotsContainerItemData::kHoldsPlugin, full},
        {"source of a move: the arrow only", 16, MCSlotsContainerItemData::kHoldsPlugin, {"601"}},
        {"source of a copy keeps everything", 16 | 32, MCSlotsContainerItemData::kHoldsPlugin, {"601", "201"}},
        {"not usable: no bypass, no meters, no name",
         0,
         MCSlotsContainerItemData::kHoldsPlugin | MCSlotsContainerItemData::kLoadFailure,
         {"106", "601"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Built b(2);
        // The flags are changed after the slot was built, so drawing must read them from the
        // record each time and not keep what it saw at the start.
        b.data.GetItems()[0].fFlags = c.flags;
        b.slot.SetState(c.state);
        auto ids = DrawnIds(b.slot);
        // For a copy the meters' ids follow the arrow and the bypass; only the first two are
        // compared, after checking that there are that many.
        if (c.state == (16 | 32)) {
            // The image is left out for any move source; bypass and meters stay.
            ASSERT_GE(ids.size(), 2u);
            ids.resize(2);
        }
        EXPECT_EQ(ids, c.ids);
        // The name is text and so never among the ids, which is why it is checked on its own. A
        // load failure hides it; being the source of a move does not.
        EXPECT_EQ(b.slot.GetNameText()->IsDrawable(), (c.flags & MCSlotsContainerItemData::kLoadFailure) == 0);
    }
}

TEST(SlotControl, BypassSecondPictureStaysPutOverRedrawsAndMoves)
{
    Built b(2);
    b.slot.GetBypass()->SetShowSecondary(true);
    // Collects only the lines that open a frame, which hold the positions of the sub-controls.
    const auto frames = [&] {
        Stream s;
        b.slot.GetDrawInstructions(s.writer);
        std::vector<std::string> out;
        for (const std::string& line : s.Lines())
            if (line.rfind("frame", 0) == 0)
                out.push_back(line);
        return out;
    };
    const auto first = frames();
    // If drawing added an offset to a stored rectangle, the frames would wander a little further
    // with each redraw.
    EXPECT_EQ(frames(), first);
    EXPECT_EQ(frames(), first);
    b.slot.MoveTo(300, 20);
    EXPECT_EQ(frames(), first);  // every frame is relative to the slot
}

TEST(SlotControl, LayoutTemplateReadsBothBackEndsAndWritesWhatTheSlotHas)
{
    // The same text goes through both readers. pugixml takes a channel's number from the ID
    // attribute and the DOM reader from the digits of the element's name, so each finds one
    // channel that the other passes over. Channels run from 0 to 11; 12 and -1 must be dropped.
    const char* xml = R"(<SlotControl><ControlRect>0 0 52 180</ControlRect>
        <SlotVUChannel ID="3"><SignalRect>1 2 3 4</SignalRect></SlotVUChannel>
        <SlotVUChannel ID="12"><SignalRect>9 9 9 9</SignalRect></SlotVUChannel>
        <SlotVUChannel ID="-1"><SignalRect>9 9 9 9</SignalRect></SlotVUChannel>
        <SlotVUChannel5><SignalRect>5 6 7 8</SignalRect></SlotVUChannel5>
        <SlotVUChannel12><SignalRect>9 9 9 9</SignalRect></SlotVUChannel12>
        <SlotLatencyText><ControlRect>30 0 40 50</ControlRect></SlotLatencyText></SlotControl>)";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml));
    XML::CXMLElement dom;
    ASSERT_EQ(dom.Parse(xml), 0);
    SlotControlLayout p, d;
    p.ReadFromSkinXML(doc.document_element());
    d.ReadFromSkinXML(&dom);
    const MURect<short> notGiven(-1, -1, -1, -1);
    EXPECT_EQ(p.m_vu_channels[3].m_signal_rect, MURect<short>(1, 2, 3, 4));  // pugixml: "ID"
    EXPECT_EQ(p.m_vu_channels[5].m_signal_rect, notGiven);
    EXPECT_EQ(d.m_vu_channels[5].m_signal_rect, MURect<short>(5, 6, 7, 8));  // DOM: the name's digits
    EXPECT_EQ(d.m_vu_channels[3].m_signal_rect, notGiven);
    for (const SlotControlLayout* l : {&p, &d}) {
        // The ten channels that neither reader should set. A number out of range that was wrapped
        // or limited instead of dropped would show up in one of them.
        for (size_t c : {0u, 1u, 2u, 4u, 6u, 7u, 8u, 9u, 10u, 11u})
            EXPECT_EQ(l->m_vu_channels[c].m_signal_rect, notGiven) << c;
        // Being present means that the element was in the skin: this text has a latency element,
        // but no name and no arrow.
        EXPECT_TRUE(l->m_latency.m_present);
        EXPECT_FALSE(l->m_name.m_present);
        EXPECT_FALSE(l->HasArrow());
        EXPECT_EQ(l->m_image.m_rect, notGiven);
    }

    // A slot with one channel meter writes it and none of the others.
    SlotControlLayout layout = SkinLayout();
    // With one output there is one channel meter and no right meter, so the list below has neither
    // SlotVURight nor a second channel, though the layout has places for them.
    Built b(1, layout);
    pugi::xml_document out;
    b.slot.WriteLayoutToSkinXML(layout, out.append_child("SlotControl"));
    std::vector<std::string> names;
    // Name and ID are joined, so a channel's number shows in the list whether it was written as an
    // attribute or as part of the name.
    for (const pugi::xml_node n : out.document_element().children())
        names.push_back(n.name() + std::string(n.attribute("ID") ? n.attribute("ID").value() : ""));
    EXPECT_EQ(names, (std::vector<std::string>{"ControlRect", "SlotArrowButton", "SlotImage", "SlotText",
                                               "SlotLatencyText", "SlotBypass", "SlotVULeft", "SlotVUChannel0"}));
    XML::CXMLElement domOut("SlotControl");
    b.slot.WriteLayoutToSkinXML(layout, &domOut);
    // The DOM writer puts the number into the element's name, which is where the DOM reader looks
    // for it.
    EXPECT_TRUE(domOut.Children().back()->IsName("SlotVUChannel0"));
    SlotControlLayout back;
    back.ReadFromSkinXML(out.document_element());
    EXPECT_EQ(back.m_vu_channels[0].m_signal_rect, layout.m_vu_channels[0].m_signal_rect);
    EXPECT_EQ(back.m_bypass.m_rect, layout.m_bypass.m_rect);
}

TEST(SlotControl, InsertionSlotHasImageAndArrowAndItsArrowCanBeSwitchedOff)
{
    std::vector<std::string> log;
    MCSlotsContainerData data;
    data.SetHost(std::make_unique<RackHost>(log));
    FillRecords(data, 1);
    // The insertion slot takes the same layout as a normal slot, but creates no bypass and no
    // meters from it and cannot be dragged.
    CLastSlotControl last(nullptr, nullptr, &data);
    last.InitSlotControl(0, SkinLayout());
    EXPECT_EQ(last.GetBypass(), nullptr);
    EXPECT_EQ(last.GetLeftMeter(), nullptr);
    EXPECT_FALSE(last.CanBeDragged());
    EXPECT_EQ(DrawnIds(last), (std::vector<std::string>{"101", "601"}));
    auto press = At(5, 15);
    last.MouseDown(press);
    EXPECT_EQ(log, std::vector<std::string>{"arrow 0 0"});
    // Switching the arrow off hides it and also stops its presses: the log keeps the single entry
    // from the first press.
    last.SetArrowOff(true);
    EXPECT_EQ(DrawnIds(last), std::vector<std::string>{"101"});
    last.MouseDown(press);
    EXPECT_EQ(log.size(), 1u);
}

// Three records, at positions 0 to 2, behind a host that logs what it is asked. log is declared
// before data because the host, which data owns, writes to it.
class RackDataTest : public ::testing::Test {
protected:
    std::vector<std::string> log;
    MCSlotsContainerData data;
    RackHost* host = nullptr;

    void SetUp() override
    {
        auto h = std::make_unique<RackHost>(log);
        // The pointer has to be taken before the host is moved into data. It stays valid only
        // while data keeps this host.
        host = h.get();
        ASSERT_EQ(data.SetHost(std::move(h)), 0);
        FillRecords(data, 3);
    }
};

TEST_F(RackDataTest, SelectedSlotMovesAndPositionsPastTheRecordsFail)
{
    // 65535 stands for no selection, both as a result here and as an argument further down.
    EXPECT_EQ(data.GetSelectedSlot(), 65535u);
    EXPECT_EQ(data.SetSelectedSlot(1), 0);
    EXPECT_EQ(data.GetSelectedSlot(), 1u);
    EXPECT_EQ(data.SetSelectedSlot(2), 0);
    EXPECT_EQ(data.GetSelectedSlot(), 2u);
    // Selecting another slot clears the flag of the former one, so that at most one record carries
    // it.
    EXPECT_EQ(data.GetItems()[1].fFlags & MCSlotsContainerItemData::kSelected, 0);
    // Position 3 is one past the three records. The call fails and the earlier selection stays.
    EXPECT_EQ(data.SetSelectedSlot(3), -19);
    EXPECT_EQ(data.GetSelectedSlot(), 2u);
    EXPECT_EQ(data.SetSelectedSlot(65535), 0);
    EXPECT_EQ(data.GetSelectedSlot(), 65535u);
    MCSlotsContainerData empty;
    // A rack without records accepts any position, whereas the filled rack refused 3 with -19.
    EXPECT_EQ(empty.SetSelectedSlot(7), 0);
}

TEST_F(RackDataTest, ActionsReachTheHostWithTheirUndoSteps)
{
    // A default drop record points nowhere. In the other two the second number is the slot's
    // position, so first and third give "move 0 2".
    const MCSlotsDropRecord none, first{0, 0}, third{0, 2};
    // The cases run in order on one rack, so changes stay from one to the next; only the log is
    // cleared between them. A refused action must leave it empty. A copy records no undo step
    // here, while a move does.
    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> log;
    } cases[] = {
        {"move", [&] { EXPECT_EQ(data.MovePlugin(first, third), 0); }, {"move 0 2", "undo Move Plug-in", "step 0 7"}},
        {"move from nowhere", [&] { EXPECT_EQ(data.MovePlugin(none, third), -1); }, {}},
        {"copy to nowhere", [&] { EXPECT_EQ(data.DuplicatePlugin(first, none), -1); }, {}},
        {"copy", [&] { EXPECT_EQ(data.DuplicatePlugin(first, third), 0); }, {"copy 0 2"}},
        {"bypass", [&] { data.ToggleBypassWithUndo(1); }, {"bypass 1", "undo Bypass Plug-in", "step 0 7"}},
        {"bypass past the records", [&] { data.ToggleBypassWithUndo(3); }, {}},
        {"select with undo",
         [&] { data.SelectSlot(2, true, true); },
         {"select 2", "undo Slot Select Changed", "step 0 7"}},
        {"select", [&] { data.SelectSlot(2, true, false); }, {"select 2"}},
        {"deleted", [&] { data.OnPluginDeleted(); }, {"undo Delete Plug-in", "step 0 7"}},
        {"inserted", [&] { data.OnPluginInserted(); }, {"undo Insert Plug-in", "step 0 7"}},
        {"replaced", [&] { data.OnPluginReplaced(); }, {"undo Replace Plug-in", "step 0 7"}},
        {"side chain", [&] { data.OnSideChainToggled(); }, {"undo Enable/Disable Side Chain", "step 0 7"}},
        {"enabled", [&] { data.OnPluginEnabledChanged(); }, {"undo Enable/Disable Plug-in", "step 0 7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        c.act();
        EXPECT_EQ(log, c.log);
    }
    // A disabled slot is not usable; a host that records no undo gets none.
    data.GetItems()[1].fFlags |= MCSlotsContainerItemData::kDisabled;
    log.clear();
    data.ToggleBypassWithUndo(1);
    EXPECT_FALSE(data.BypassPressed(1));
    // The host still carries out the move but is given no undo name and no step. The log was
    // cleared before the disabled slot was tried, so "move 0 2" is the only entry from there to
    // the end.
    host->recordUndo = false;
    data.MovePlugin(first, third);
    data.SetSuppressInsertNames(true);
    data.OnPluginInserted();
    data.OnPresetPasted();
    EXPECT_EQ(log, std::vector<std::string>{"move 0 2"});
}

TEST_F(RackDataTest, CopyKeepsOnlyTheFlagsAndClonesTheHost)
{
    data.GetItems()[1].fFlags = MCSlotsContainerItemData::kSelected;
    data.GetItems()[1].fMeters[0] = 0.7;
    // The copy takes over the number of records and their flags, while texts and meter values
    // start empty. It gets its own host, which writes to the same log as the first one.
    MCSlotsContainerData copy(data);
    ASSERT_EQ(copy.GetNumRecords(), 3u);
    EXPECT_EQ(copy.GetItems()[1].fFlags, MCSlotsContainerItemData::kSelected);
    EXPECT_STREQ(copy.GetItems()[0].fText.c_str(), "");
    EXPECT_EQ(copy.GetItems()[1].fMeters[0], 0.0);
    ASSERT_NE(copy.GetHost(), nullptr);
    EXPECT_NE(copy.GetHost(), data.GetHost());
    copy.OnPluginReplaced();
    EXPECT_EQ(log, (std::vector<std::string>{"undo Replace Plug-in", "step 0 7"}));
    // Null is refused as a host with -1, and the copy can still be marked as changed after that.
    EXPECT_EQ(copy.SetHost(nullptr), -1);
    copy.MarkChanged();
    EXPECT_TRUE(copy.IsChanged());
}

}  // namespace
