// The slot rack: its layout in columns or rows of 8, the press, drag and
// drop state machine with its animated drop, the hideable rack's drop at
// once, and its skin XML.

#include <gtest/gtest.h>

#include "framework/CXMLElement.h"
#include "tests/gui/RackTestSupport.h"

using namespace mvMorvaV14_0_83_84;
using namespace gui_test;

namespace {

// Drives a slot rack with mouse and touch events at fixed points and checks where its slots lie,
// which drops reach the host and when. RackFixture loads a rack from a skin, gives it records and
// a logging host and builds its controls; the gesture tests then act on the rack and read the log.
// Drawing is part of the control flow here: a drawing reports a click, takes over changed data and
// completes an animated drop. Tests therefore draw, and for an animation also advance the rack's
// clock, before they expect such a result. The coordinates build on slots 180 wide and 52 high.
constexpr int kW = 180, kH = 52;

// A rack of two columns of 8 slots at the window's origin.
template <typename Base = CSlotsContainer>
class RackFixture {
public:
    ClockedRack<Base> rack;
    std::vector<std::string> log;
    // Points at the host that the container data owns, so that a test can change the host's
    // answers after construction.
    RackHost* host = nullptr;

    // The default rectangle, 416 high and 360 wide, holds exactly 8 rows of 52 and 2 columns of
    // 180.
    explicit RackFixture(uint32_t records, const std::string& extra = "", const char* direction = "vertical",
                         const char* rect = "0 0 416 360")
    {
        LoadRack(rack, RackSkin(rect, direction, extra));
        auto h = std::make_unique<RackHost>(log);
        // Taken before the move below, which leaves h empty.
        host = h.get();
        Data().SetHost(std::move(h));
        // The records go in before FinishCreateSelf(), so the slot controls exist as soon as the
        // constructor returns, without a drawing.
        FillRecords(Data(), records);
        // The copy test relies on this limit: with 8 records the rack is full.
        Data().SetMaxSlotCount(8);
        rack.FinishCreateSelf();
    }
    MCSlotsContainerData& Data() { return *rack.GetContainerData(); }
    // The centre of slot k in a column rack.
    static int X(uint32_t k) { return static_cast<int>(k / 8) * kW + 90; }
    // Slot 3 gives 3 * 52 + 26 = 182; slot 8 starts the next column and is back at 26.
    static int Y(uint32_t k) { return static_cast<int>(k % 8) * kH + 26; }
    // The instructions are thrown away; callers want what the drawing does to the rack's state.
    void Draw()
    {
        Stream s;
        rack.GetDrawInstructions(s.writer);
    }
    // Draws until the drop animation has run its 500 ms.
    void FinishAnimation()
    {
        Draw();
        // Six steps of 100 ms go one past the 500 ms needed, and the bound keeps an animation that
        // never ends from hanging the test. Without an animation only the drawing above takes
        // place.
        for (int i = 0; i < 6 && rack.IsAnimating(); ++i) {
            rack.Advance(100);
            Draw();
        }
        // A failure here returns from this helper only; the calling test goes on.
        ASSERT_FALSE(rack.IsAnimating());
    }
};

TEST(SlotRack, SlotsRunInColumnsOrRowsOf8)
{
    struct Case {
        const char* direction;
        uint32_t position;
        MURect<short> rect;
    } cases[] = {
        {"vertical", 9, {kH, kW, 2 * kH, 2 * kW}},  // second column, second row
        {"vertical", 10, {2 * kH, kW, 3 * kH, 2 * kW}},
        {"horizontal", 10, {kH, 2 * kW, 2 * kH, 3 * kW}},
        {"horizontal", 0, {0, 0, kH, kW}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.direction) + " " + std::to_string(c.position));
        RackFixture<> f(12, "", c.direction);
        EXPECT_EQ(f.rack.GetSlotRect(c.position), c.rect);
        ASSERT_GT(f.rack.GetNumSlotControls(), c.position);
        EXPECT_EQ(f.rack.GetSlotControl(c.position)->GetDrawableRect(), c.rect);  // placed there when built
        const CSlotsContainer::Point centre{static_cast<int16_t>(c.rect.left + 90),
                                            static_cast<int16_t>(c.rect.top + 26)};
        // Rows outside the rack's rectangle give the count.
        const bool inRack = c.rect.right <= 360 && c.rect.bottom <= 416;
        // Horizontal position 10 ends at x = 540, past the rack's width of 360, so a drop there
        // gives 12, the end of the list. Vertical position 10 ends at x = 360 and y = 156, still
        // inside, and gives 10.
        EXPECT_EQ(f.rack.GetDropIndexAtPoint(centre), inRack ? c.position : 12u);
    }
    RackFixture<> f(12);
    EXPECT_EQ(f.rack.GetDropIndexAtPoint({5000, 5}), 12u);
    EXPECT_EQ(f.rack.GetDropIndexAtPoint({200, 400}), 12u);  // column 1, row 7 is past the 12
    EXPECT_TRUE(f.rack.IsPointOverSlot(10, 10));
    EXPECT_FALSE(f.rack.IsPointOverSlot(200, 300));  // column 1, row 5: no slot 13
}

TEST(SlotRack, WithToleranceADragStartsAfter10Pixels)
{
    RackFixture<> f(4);
    f.rack.SetDragTolerance(true);
    auto down = At(90, 26);
    f.rack.MouseDown(down);
    // The moves end 4, 8 and 9 pixels from the press in both axes.
    for (int x : {94, 98, 99}) {
        auto move = At(x, 26 + (x - 90));
        f.rack.MouseDrag(move);
    }
    EXPECT_FALSE(f.rack.IsDragging()) << "9 pixels in both axes";
    // Only 2 and 1 pixels from the previous move, but 11 and 10 from the press: the distance is
    // measured from where the button went down.
    auto move = At(101, 36);
    f.rack.MouseDrag(move);
    EXPECT_TRUE(f.rack.IsDragging());
    EXPECT_TRUE(f.rack.IsMoving());
    // The state is a set of bits, so the mark is masked out before it is compared.
    EXPECT_EQ(f.rack.GetSlotControl(0)->GetState() & CBaseSlotControl::kMoveSource, CBaseSlotControl::kMoveSource);

    // Without tolerance the first move of more than a pixel starts it; one of a pixel does not.
    RackFixture<> g(4);
    g.rack.MouseDown(down);
    auto one = At(91, 26);
    g.rack.MouseDrag(one);
    EXPECT_FALSE(g.rack.IsDragging());
    auto two = At(93, 26);
    g.rack.MouseDrag(two);
    EXPECT_TRUE(g.rack.IsDragging());
}

TEST(SlotRack, MoveDropsAfterTheAnimationAndNotOnItsOwnPlace)
{
    struct Case {
        const char* what;
        int toY;
        std::vector<std::string> log;
    } cases[] = {
        {"on its own slot", RackFixture<>::Y(1) + 4, {}},
        {"right after itself", RackFixture<>::Y(2), {}},
        {"before slot 3", RackFixture<>::Y(3), {"move 1 3", "undo Move Plug-in", "step 0 7"}},
        {"before slot 0", RackFixture<>::Y(0), {"move 1 0", "undo Move Plug-in", "step 0 7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RackFixture<> f(4);
        // The release point picks the slot to insert before. Dragging slot 1 to slot 2 would
        // insert it where it already is, so that case expects no move, just like a drop on slot 1
        // itself.
        Drag(f.rack, 90, RackFixture<>::Y(1), 90, c.toY);
        EXPECT_FALSE(f.rack.IsDragging());
        // A drop that changes nothing is not animated either.
        EXPECT_EQ(f.rack.IsAnimating(), !c.log.empty());
        EXPECT_TRUE(f.log.empty()) << "nothing before the animation ends";
        // Run for the cases without an animation too, so that a late entry in the log would still
        // be caught.
        f.FinishAnimation();
        EXPECT_EQ(f.log, c.log);
        EXPECT_EQ(f.rack.GetSlotControl(1)->GetState() & CBaseSlotControl::kMoveSource, 0);
    }
}

TEST(SlotRack, CopyOntoAFullRackIsAbandoned)
{
    // Eight records reach the fixture's maximum and leave no room for a copy; four do not.
    for (uint32_t records : {8u, 4u}) {
        SCOPED_TRACE(records);
        RackFixture<> f(records);
        // The modifier turns the same drag from a move into a copy.
        Drag(f.rack, 90, RackFixture<>::Y(0), 90, RackFixture<>::Y(3), SlotEvent::kFourthModifier);
        f.FinishAnimation();
        EXPECT_FALSE(f.rack.IsCopying());
        EXPECT_EQ(f.log, records == 8 ? std::vector<std::string>{} : std::vector<std::string>{"copy 0 3"});
        EXPECT_EQ(f.rack.GetSlotControl(0)->GetState() & CBaseSlotControl::kCopySource, 0);
    }
}

TEST(SlotRack, AReleaseAtNoPositionEndsNoDrag)
{
    RackFixture<> f(4);
    auto down = At(90, 26);
    f.rack.MouseDown(down);
    auto move = At(90, 60);
    f.rack.MouseDrag(move);
    ASSERT_TRUE(f.rack.IsDragging());
    // Discards what the press and the drag asked for, so the check after the release sees only the
    // request made by the release.
    f.rack.TakeRedrawRequest();
    auto nowhere = At(32767, 32767);
    f.rack.MouseUp(nowhere);
    EXPECT_TRUE(f.rack.IsDragging());
    EXPECT_EQ(f.rack.TakeRedrawRequest(), 2);
    // The drag is still alive, so a second release at a real position completes it as usual.
    auto up = At(90, RackFixture<>::Y(3));
    f.rack.MouseUp(up);
    EXPECT_FALSE(f.rack.IsDragging());
    f.FinishAnimation();
    EXPECT_EQ(f.log.front(), "move 0 3");
}

TEST(SlotRack, OutsideIsThePicturesPlaceOrTheMousesByMethod)
{
    // The mouse leaves the rack on the right; the picture, grabbed at its
    // right end, still overlaps it.
    for (const char* method : {"SlotPosition", "MousePosition"}) {
        SCOPED_TRACE(method);
        RackFixture<> f(4, std::string("<MethodForSlotInside Value=\"") + method + "\"/>");
        // The mouse moves 195 pixels, from 170 to 365, and ends past the rack's right edge at 360.
        // The picture then spans 195 to 375 and still overlaps the rack, so the two methods
        // disagree: one moves the slot, the other treats the drop as outside.
        Drag(f.rack, 170, RackFixture<>::Y(0), 365, RackFixture<>::Y(2));
        f.FinishAnimation();
        if (method[0] == 'S')
            EXPECT_EQ(f.log.front(), "move 0 4");  // the mouse is past every slot: the end
        else
            EXPECT_EQ(f.log, std::vector<std::string>{"released 0"});
    }
    // A picture half outside with the mouse inside drops inside either way.
    RackFixture<> f(4, "<MethodForSlotInside Value=\"MousePosition\"/>");
    // Grabbed at 10 and released at 350, the picture spans 340 to 520, but the mouse is still left
    // of 360. The point lies in the second column, past the four slots, so the move goes to the
    // end, 4.
    Drag(f.rack, 10, RackFixture<>::Y(0), 350, RackFixture<>::Y(2));
    f.FinishAnimation();
    ASSERT_FALSE(f.log.empty());
    EXPECT_EQ(f.log.front(), "move 0 4");
}

TEST(SlotRack, AHostThatTakesTheDropActsAtOnce)
{
    RackFixture<> f(4);
    f.host->dropHandled = true;
    f.host->rackId = 1;
    f.host->dropTarget = {7, 2};  // another rack's position 2
    // The mouse is released over position 3, but the host's own target wins and the log names 2.
    // The entries are there without any drawing.
    Drag(f.rack, 90, RackFixture<>::Y(0), 90, RackFixture<>::Y(3));
    EXPECT_FALSE(f.rack.IsAnimating());
    EXPECT_EQ(f.log, (std::vector<std::string>{"move 0 2", "undo Move Plug-in", "step 0 7"}));
}

TEST(SlotRack, AClickWithoutDragIsReleasedAtTheNextDrawing)
{
    RackFixture<> f(4);
    auto down = At(90, RackFixture<>::Y(2));
    f.rack.MouseDown(down);
    f.rack.MouseUp(down);
    // The release only notes the click; the host hears of it from the drawing below, and a second
    // drawing must not report it again.
    EXPECT_TRUE(f.log.empty());
    f.Draw();
    EXPECT_EQ(f.log, std::vector<std::string>{"released 2"});
    f.Draw();
    EXPECT_EQ(f.log.size(), 1u);
    // A press of the third button is no click of the slot; a long touch is a press.
    auto right = Event(90, static_cast<int16_t>(RackFixture<>::Y(1)), SlotEvent::kThirdButton);
    f.rack.MouseDown(right);
    f.rack.MouseUp(right);
    f.Draw();
    EXPECT_EQ(f.log.size(), 1u);
    auto touch = At(90, RackFixture<>::Y(3));
    f.rack.TouchLongDown(touch);
    f.rack.TouchUp(touch);
    f.Draw();
    EXPECT_EQ(f.log.back(), "released 3");
}

TEST(SlotRack, ChangedDataRebuildsOnlyWhenNoGestureRuns)
{
    RackFixture<> f(4);
    auto down = At(90, 26);
    f.rack.MouseDown(down);
    auto move = At(90, 40);
    f.rack.MouseDrag(move);
    FillRecords(f.Data(), 6);
    f.Data().MarkChanged();
    f.Draw();
    EXPECT_EQ(f.rack.GetNumSlotControls(), 4u) << "rebuilt under a drag";
    // Released over slot 0, where the drag began, so the gesture ends without a move and the
    // waiting rebuild can go ahead.
    auto up = At(90, 40);
    f.rack.MouseUp(up);
    f.FinishAnimation();
    f.Draw();
    EXPECT_EQ(f.rack.GetNumSlotControls(), 6u);
    // The rebuild clears the mark, so later drawings do not build the controls again.
    EXPECT_FALSE(f.Data().IsChanged());
    // A record without a plug-in builds an empty slot that cannot be dragged.
    f.Data().GetItems()[5].fFlags = 0;
    f.Data().MarkChanged();
    f.Draw();
    EXPECT_FALSE(f.rack.GetSlotControl(5)->CanBeDragged());
    EXPECT_EQ(f.rack.FindSlotByBypassId(1003), 3u);
    int32_t id = 0;
    // The bypass area spans x 148 to 164 and y 10 to 26 within a slot. Slot 1 starts at y = 52, so
    // the point (150, 68) falls inside it.
    ASSERT_TRUE(f.rack.GetBypassIdAtPoint(150, RackFixture<>::Y(1) - 10, id));
    EXPECT_EQ(id, 1001);
}

TEST(SlotRack, HideableRackDropsAtOnceAndIgnoresTheMouseWhileHidden)
{
    // One row of 8 slots is 8 * 180 = 1440 wide, and two rows are 104 high.
    RackFixture<CSlotsContainerHideable> f(4, "", "horizontal", "0 0 104 1440");
    // Rows of 8: slot k at x = 180 k.
    Drag(f.rack, 90, 26, 3 * kW + 10, 26);
    EXPECT_FALSE(f.rack.IsAnimating());
    EXPECT_EQ(f.log, (std::vector<std::string>{"move 0 3", "undo Move Plug-in", "step 0 7"}));
    f.log.clear();
    // Released at x = 190, in position 1, which means inserting slot 0 where it already is.
    Drag(f.rack, 90, 26, kW + 10, 26);  // onto the slot right after it
    EXPECT_TRUE(f.log.empty());
    f.rack.Hide();
    Drag(f.rack, 90, 26, 3 * kW + 10, 26);
    EXPECT_FALSE(f.rack.IsDragging());
    EXPECT_TRUE(f.log.empty());
}

TEST(SlotRackSkin, ReadsBothBackEndsAndWritesItsOwnElements)
{
    const std::string extra = R"(<SlotsOffsets X="4" Y="6"/><SlotsGap X="2" Y="2"/>
        <MethodForSlotInside Value="Elsewhere"/><Image Type="BackgroundImage" ResID="108"/>
        <Image Type="Other" ResID="107"/><PrivateSlotControl/>)";
    const std::string skin = RackSkin("10 20 426 380", "vertical", extra);
    ClockedRack<> p, d;
    LoadRack(p, skin);
    XML::CXMLElement dom;
    ASSERT_EQ(dom.Parse(skin.c_str()), 0);
    d.ReadFromXML(&dom);
    // Both racks were read from the same text, one through each back end, and must agree on every
    // value below.
    for (ClockedRack<>* r : {&p, &d}) {
        FillRecords(*r->GetContainerData(), 2);
        r->FinishCreateSelf();
        EXPECT_EQ(r->GetSlotsOffset().x, 4);
        EXPECT_EQ(r->GetSlotsOffset().y, 6);
        EXPECT_EQ(r->GetMethodForSlotInside(), CSlotsContainer::kSlotPosition);  // an unknown value: unchanged
        EXPECT_EQ(r->GetClippingArea(), MURect<short>(10, 20, 426, 380));        // none given: the rack's own
        // Top is 10 for the rack, 6 for the offset and 52 for slot 0, which makes 68. The gap of 2
        // given in the skin does not enter into it.
        EXPECT_EQ(r->GetSlotRect(1), MURect<short>(10 + 6 + kH, 20 + 4, 10 + 6 + 2 * kH, 20 + 4 + kW));
        EXPECT_EQ(r->GetLayout().m_bypass.m_rect, MURect<short>(10, 148, 26, 164));
    }
    pugi::xml_document out;
    p.WriteToXML(out.append_child("SlotsContainer"));
    std::vector<std::string> names;
    for (const pugi::xml_node n : out.document_element().children())
        names.push_back(n.name());
    // The written list has no "SlotsGap" and a single "Image", although the skin held two; the
    // check below shows that it is the background's.
    EXPECT_EQ(names, (std::vector<std::string>{"SlotsOffsets", "MethodForSlotInside", "Image", "SlotControl",
                                               "PrivateSlotControl"}));
    EXPECT_STREQ(out.document_element().child("Image").attribute("ResID").value(), "108");
    // The skin's "Elsewhere" was not taken over, so the method already in force is what gets
    // written.
    EXPECT_STREQ(out.document_element().child("MethodForSlotInside").attribute("Value").value(), "SlotPosition");
    EXPECT_TRUE(
        out.document_element().child("PrivateSlotControl").child("WriteToXML_PrivateSlotControlData_not_implemented"));
    ClockedRack<> back;
    back.ReadFromXML(out.document_element());
    // Compares a rectangle nested inside the slot control, so the round trip covers more than the
    // rack's own elements.
    EXPECT_EQ(back.GetLayout().m_vu_left.m_signal_rect, p.GetLayout().m_vu_left.m_signal_rect);

    // A clone has the data's records and no controls.
    const auto clone = p.Clone();
    EXPECT_EQ(clone->GetNumSlotControls(), 0u);
    EXPECT_EQ(clone->GetContainerData()->GetNumRecords(), 2u);
}

}  // namespace
