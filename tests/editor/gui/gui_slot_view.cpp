// The editor's slot view: wires made, moved and removed by mouse over real
// slots, the menus, dragged blocks and their limits, dropping a block beside
// another, hovering, the read-only mode, and wiring that names pins that do
// not exist.

#include <gtest/gtest.h>

#include <cmath>

#include "editor/CArtist2SlotsContainer.h"
#include "framework/CXMLElement.h"
#include "platform/morvalib/CStandardGUI_X.h"
#include "platform/morvalib/PluginViewManager.h"
#include "tests/editor/gui/gui_EditorTestSupport.h"

using namespace mvMorvaV14_0_83_84;
using namespace editor_gui_test;

namespace {

using Rect = MURect<short>;
namespace PVM = PluginViewManager;
// Drives a CArtist2SlotsContainer with made-up mouse events over a TestEditor and checks two
// things: the calls the editor recorded and the blocks, pins and wires the view then holds. The
// fixture fills the editor with slots, builds the view from a skin and draws it once. A test that
// changes slots or wiring directly must call SetNeedsUpdate and Draw before looking at the view
// again. Gestures go through Press and Over, which take points, usually a pin's centre from Out or
// In. In wiring, -10 as a source means the chainer's inputs and 9002 as a target its outputs.
constexpr uint32_t kRight = CArtist2SlotsContainer::kThirdButton;
constexpr uint32_t kFourth = CArtist2SlotsContainer::kFourthModifier;

// Three slots: 0 and 1 side by side, 2 below 0; the view 700 x 400 at the
// window's corner; chainer outputs summed by slots 3 and 4.
class SlotViewTest : public ::testing::Test {
protected:
    // The view is built with pointers to the editor and the GUI, so it is declared after both:
    // members are destroyed in reverse order and the view goes first.
    TestEditor editor;
    CStandardGUI_X gui{nullptr, "Artist_Editor2SecondaryGUI"};
    std::unique_ptr<CArtist2SlotsContainer> view;

    void SetUp() override
    {
        // Queued menu answers are shared by the whole program, not held by the fixture, so one
        // left over from another test would answer the wrong menu.
        PVM::ClearAnswers();
        editor.Add("Gain", Rect(40, 40, 100, 200));
        editor.Add("Delay", Rect(40, 300, 100, 460));
        editor.Add("Width", Rect(150, 40, 210, 200));
        // The summers come after the three visible slots, which gives them the indices 3 and 4
        // that the tests rely on.
        editor.AddSummers();
        Make();
    }
    void TearDown() override { PVM::ClearAnswers(); }

    // Also called from a test body to replace the view after the editor's counts have changed. The
    // slots must be in the editor beforehand.
    void Make()
    {
        view = std::make_unique<CArtist2SlotsContainer>(&gui, &editor);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(kViewSkin));
        ASSERT_EQ(view->ReadFromXMLWithAlgSelf(doc.document_element()), 0);
        // Top, left, bottom, right: 400 high and 700 wide. The size has to be set before
        // FinishCreateSelf, as the chainer's pins are placed from it.
        view->SetDrawableRect(Rect(0, 0, 400, 700));
        view->FinishCreateSelf();
        Draw();
    }
    std::vector<std::string> Draw()
    {
        Stream s;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this method
        // has to return the lines.
        EXPECT_EQ(view->GetDrawInstructions(s.writer), 0);
        return s.Lines();
    }
    // Sends the mouse-down alone, which is enough for wiring: a wire is made by two presses, not
    // by a drag. Coordinates are cut to whole pixels.
    MCEventData Press(MCPoint2D<float> at, uint32_t button = 0, uint32_t modifiers = 0, uint32_t clicks = 1)
    {
        auto e = Event(static_cast<short>(at.x), static_cast<short>(at.y), button, modifiers, clicks);
        view->MouseDownSelf(e);
        return e;
    }
    void Over(MCPoint2D<float> at)
    {
        auto e = Event(static_cast<short>(at.x), static_cast<short>(at.y));
        view->MouseOverSelf(e);
    }
    // Reads the pin's present position, so it follows a moved block. The slot must have a block:
    // indices 3 and 4 hold null.
    MCPoint2D<float> Out(uint32_t slot, size_t pin) const
    {
        return view->GetBlocks()[slot]->GetOutputPins()[pin].centre;
    }
    MCPoint2D<float> In(uint32_t slot, size_t pin) const { return view->GetBlocks()[slot]->GetInputPins()[pin].centre; }
    // Finds the first wire between two ends, ignoring which pins it joins, or null. The pointer
    // leads into the view's own list, so ask again after a Draw instead of keeping it.
    const Artist2Connection* Wire(int32_t source, int32_t target) const
    {
        for (const Artist2Connection& c : view->GetConnections())
            if (c.source == source && c.target == target)
                return &c;
        return nullptr;
    }
};

TEST_F(SlotViewTest, OutputThenInputOfAnotherBlockConnectsThem)
{
    ASSERT_EQ(view->GetBlocks().size(), 5u);
    EXPECT_EQ(view->GetBlocks()[3], nullptr);  // hidden utility slots have no block
    Press(Out(0, 1));
    ASSERT_NE(view->GetPendingConnection(), nullptr);
    EXPECT_EQ(view->GetPendingConnection()->colour, CArtist2SlotsContainer::kNewWireColour);
    // With a wire pending, moving the mouse drags its loose end along.
    Over(MCPoint2D<float>(250, 300));
    EXPECT_EQ(view->GetPendingConnection()->end, (MCPoint2D<float>(250, 300)));
    Press(In(1, 0));
    EXPECT_EQ(editor.calls, std::vector<std::string>{"Connect 0,1 -> 1,0 paired"});
    EXPECT_EQ(view->GetPendingConnection(), nullptr);
    // The press only tells the editor; the finished wire is looked up after a draw.
    Draw();
    const Artist2Connection* wire = Wire(0, 1);
    ASSERT_NE(wire, nullptr);
    EXPECT_EQ(wire->start, Out(0, 1));
    EXPECT_EQ(wire->end, In(1, 0));
    EXPECT_EQ(wire->colour, (MCRGBAColor{255, 0, 0, 255}));  // channel 1

    // Pressing anywhere else in between cancels the wire.
    editor.calls.clear();
    Press(Out(2, 0));
    // (600, 300) is used throughout as an empty spot: right of every block and left of the
    // chainer's outputs.
    Press(MCPoint2D<float>(600, 300));
    EXPECT_EQ(view->GetPendingConnection(), nullptr);
    // An input press with no wire pending must not make a connection, which shows that the
    // cancelled wire is really gone.
    Press(In(1, 1));
    EXPECT_TRUE(editor.calls.empty());
}

TEST_F(SlotViewTest, APickedUpWireDroppedOnAnotherInputMovesThere)
{
    // Slot 1's second input takes output 0 of slot 0: the index in brackets is the target's input,
    // the pair is source slot and source output.
    editor.slots[1]->GetArtistInputs()[1] = {0, 0};
    view->SetNeedsUpdate();
    Draw();
    ASSERT_NE(Wire(0, 1), nullptr);
    // With nothing pending, a press on a connected input picks up the wire that ends there.
    Press(In(1, 1));
    ASSERT_NE(view->GetPendingConnection(), nullptr);
    EXPECT_EQ(view->GetPendingConnection()->target, 1);
    Press(In(2, 0));
    // The old end is disconnected before the new one is made, and the source, slot 0 output 0,
    // carries over.
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"Disconnect 1,1,0", "Connect 0,0 -> 2,0"}));
    Draw();
    EXPECT_EQ(Wire(0, 1), nullptr);
    EXPECT_NE(Wire(0, 2), nullptr);

    // A picked-up wire dropped nowhere goes back to where it was.
    Press(In(2, 0));
    Press(MCPoint2D<float>(600, 300));
    // No Draw comes before this check: the view itself puts the wire back when the drop fails.
    ASSERT_NE(Wire(0, 2), nullptr);
    EXPECT_EQ(Wire(0, 2)->end, In(2, 0));
}

TEST_F(SlotViewTest, ChainerPinsWireToTheOutputsAndTheirMenusUnwire)
{
    const auto& ins = view->GetChainerInputPins();
    const auto& outs = view->GetChainerOutputPins();
    ASSERT_EQ(ins.size(), 2u);
    ASSERT_EQ(outs.size(), 2u);
    // A quarter of the height 400 is 100, where pin 0 starts. Two pin heights of 12 further down
    // give 124.
    EXPECT_EQ(ins[1].rect, Rect(124, 10, 136, 22));     // a quarter down, every second row
    EXPECT_EQ(outs[0].rect, Rect(100, 678, 112, 690));  // 10 from the right edge

    Press(ins[1].centre);
    Press(outs[1].centre);
    Draw();
    ASSERT_NE(Wire(-10, 9002), nullptr);
    EXPECT_EQ(Wire(-10, 9002)->end, outs[1].centre);
    EXPECT_EQ(editor.calls.back(), "Connect -10,1 -> 9002,1 paired");

    // The output's menu lists its wire; choosing it disconnects.
    PVM::PushAnswerValue(1);
    Press(outs[1].centre, kRight);
    EXPECT_EQ(editor.calls.back(), "Disconnect 9002,0,1");
    Draw();
    EXPECT_EQ(Wire(-10, 9002), nullptr);

    // An unconnected input offers no entry; a block elsewhere its slot menu;
    // an empty spot the paste menu.
    editor.calls.clear();
    PVM::PushAnswerValue(1);
    Press(In(0, 0), kRight);
    EXPECT_TRUE(editor.calls.empty());
    // The answer was used up, so the menu did appear; it just had no entry that 1 could choose.
    EXPECT_EQ(PVM::GetPendingAnswerCount(), 0u);
    Press(MCPoint2D<float>(100, 70), kRight);
    Press(MCPoint2D<float>(600, 300), kRight);
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"ShowSlotPopupMenu 0", "ShowPasteMenu"}));
}

TEST_F(SlotViewTest, PairingFollowsTheControlAndTheFourthModifier)
{
    struct Case {
        double control;
        bool fromChainer;
        uint32_t modifiers;
        bool paired;
    } cases[] = {
        {0.0, false, kFourth, true}, {0.0, false, 0, false}, {1.0, false, kFourth, false},
        {1.0, false, 0, true},       {0.0, true, 0, true},   {0.0, true, kFourth, false},
    };
    // Pairing is on by default when the control is 1 or the wire starts at the chainer, and the
    // fourth modifier turns that default round. With the control at 0, a block's output pairs only
    // with the modifier, a chainer input only without it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        editor.pairingControl = c.control;
        Press(c.fromChainer ? view->GetChainerInputPins()[0].centre : Out(0, 0), 0, c.modifiers);
        ASSERT_NE(view->GetPendingConnection(), nullptr);
        EXPECT_EQ(view->GetPendingConnection()->pairing, c.paired ? 1 : 0);
        // Drops the wire, so that the next case starts a new one instead of finishing this one.
        Press(MCPoint2D<float>(600, 300));
    }
}

TEST_F(SlotViewTest, ADraggedBlockStopsAtTheLimits)
{
    struct Case {
        float dx, dy;  // dy counts upwards
        Rect end;
    } cases[] = {
        {-1000, 0, {40, 0, 100, 160}},   {1000, 0, {40, 540, 100, 700}}, {0, 1000, {0, 40, 60, 200}},
        {0, -1000, {340, 40, 400, 200}}, {15, -5, {45, 55, 105, 215}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        // Each case starts from the same place; without the reset and redraw the block would still
        // be where the last case left it.
        editor.slots[0]->fSlotRect = Rect(40, 40, 100, 200);
        view->SetNeedsUpdate();
        Draw();
        Press(MCPoint2D<float>(100, 70));
        auto e = Event(0, 0);
        // The movement comes from dx and dy alone; the event's own point stays at 0, 0. The block
        // is 60 high and 160 wide in a view of 400 by 700, so its top can reach 340 and its left
        // 540. For 15, -5 the left goes from 40 to 55 and the top from 40 to 45.
        view->MouseDragSelf(e, c.dx, c.dy);
        view->MouseUpSelf(e);
        EXPECT_EQ(editor.slots[0]->fSlotRect, c.end);
        // The pins have to travel with the block, or wires would end beside it.
        EXPECT_EQ(view->GetBlocks()[0]->GetInputPins()[0].rect.left, c.end.left);
    }
}

TEST_F(SlotViewTest, ABlockDroppedJustLeftOfAnotherIsInsertedBeforeIt)
{
    struct Case {
        short gap;  // between the dropped block's right and slot 1's left
        // How far the dropped block's top lies below slot 1's top. Insertion needs a gap of 1 to
        // 19 and, in these cases, a distance below 20: 19 and 19 inserts, while a gap of 0 or 20,
        // or a distance of 20, does not.
        short rise;
        const char* call;
    } cases[] = {{1, 0, "Insert 0 before 1"},
                 {19, 19, "Insert 0 before 1"},
                 {0, 0, nullptr},
                 {20, 0, nullptr},
                 {5, 20, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        editor.calls.clear();
        editor.slots[0]->fSlotRect = Rect(200, 40, 260, 200);
        view->SetNeedsUpdate();
        Draw();
        // Slot 0 overlaps slot 2 between 200 and 210 here, so the press is made lower, at 230,
        // where only slot 0 lies.
        Press(MCPoint2D<float>(100, 230));
        auto e = Event(0, 0);
        // To 160 wide, right = 300 - gap, top = 40 + rise.
        view->MouseDragSelf(e, static_cast<float>(300 - c.gap - 200), static_cast<float>(200 - 40 - c.rise));
        view->MouseUpSelf(e);
        if (c.call != nullptr) {
            EXPECT_EQ(editor.calls, std::vector<std::string>{c.call});
        } else {
            EXPECT_TRUE(editor.calls.empty());
        }
    }
    // A block with wires is left where it is dropped.
    editor.calls.clear();
    editor.slots[2]->GetArtistInputs()[0] = {0, 0};
    // Right edge 299 against slot 1's left of 300, tops level: the same place as the first case
    // above, which did insert. Only the wire from slot 0 to slot 2 makes the difference.
    editor.slots[0]->fSlotRect = Rect(40, 139, 100, 299);
    view->SetNeedsUpdate();
    Draw();
    Press(MCPoint2D<float>(200, 70));
    auto e = Event(0, 0);
    view->MouseUpSelf(e);
    EXPECT_TRUE(editor.calls.empty());
}

// The window drives the view as any slot rack: window points, dy downwards.
TEST_F(SlotViewTest, TheRacksOwnMouseEntryPointsDragABlockWithThePointer)
{
    CBaseSlotsContainer& rack = *view;
    ASSERT_EQ(rack.GetNumSlotControls(), 5u);
    EXPECT_EQ(rack.GetSlotControl(3), nullptr);
    EXPECT_EQ(rack.GetSlotControl(0), view->GetBlocks()[0]);
    EXPECT_TRUE(rack.IsPointOverSlot(int16_t{100}, int16_t{70}));
    // x = 250 falls between slot 0, which ends at 200, and slot 1, which starts at 300.
    EXPECT_FALSE(rack.IsPointOverSlot(int16_t{250}, int16_t{70}));

    auto down = Event(100, 70);
    rack.MouseDown(down);
    auto drag = Event(130, 90);
    // The rack works out the movement from the two events: 30 right and 20 down. MouseDragSelf
    // counts dy upwards, so the sign has to be turned on the way; otherwise the top would end at
    // 20 instead of 60.
    rack.MouseDrag(drag);
    const Rect moved = view->GetBlocks()[0]->GetDrawableRect();
    EXPECT_EQ(moved.left, 70);
    EXPECT_EQ(moved.top, 60);
    rack.MouseUp(drag);
}

TEST_F(SlotViewTest, HoveringABlockDimsTheWiresElsewhere)
{
    editor.slots[1]->GetArtistInputs()[0] = {0, 0};
    editor.slots[2]->GetArtistInputs()[0] = {-10, 0};
    view->SetNeedsUpdate();
    Draw();
    Over(MCPoint2D<float>(380, 70));  // over slot 1
    EXPECT_EQ(view->GetHoveredSlot(), 1);
    // This wire ends at the hovered slot and keeps its full alpha; the other touches slot 1 at
    // neither end.
    EXPECT_EQ(Wire(0, 1)->colour.a, 255);
    EXPECT_EQ(Wire(-10, 2)->colour.a, CArtist2SlotsContainer::kDimmedAlpha);
    Over(MCPoint2D<float>(600, 300));
    EXPECT_EQ(Wire(-10, 2)->colour.a, 255);
}

TEST_F(SlotViewTest, ReadOnlyModeDrawsTheBackgroundAndTakesNoMouse)
{
    editor.graphMode = 2;
    EXPECT_FALSE(view->IsPointInsideSelf(100, 70));
    // Mode 2 leaves just the frame and the background image, with no blocks, pins or wires.
    EXPECT_EQ(Draw(), (std::vector<std::string>{"frame rect=0,0,400,700", "png id=303 flags=0", "end-frame"}));
    Press(Out(0, 0));
    Press(MCPoint2D<float>(100, 70), 0, 0, 2);
    EXPECT_EQ(view->GetPendingConnection(), nullptr);
    EXPECT_TRUE(editor.calls.empty());
    // Mode 1: blocks but no wires and no wiring.
    editor.graphMode = 1;
    editor.slots[1]->GetArtistInputs()[0] = {0, 0};
    // The new wire must reach the view first, or finding no lines below would prove nothing.
    view->SetNeedsUpdate();
    const auto lines = Draw();
    EXPECT_TRUE(
        std::none_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("lines", 0) == 0; }));
    Press(Out(0, 0));
    EXPECT_EQ(view->GetPendingConnection(), nullptr);
    // A double-click opens the slot's view.
    Press(MCPoint2D<float>(100, 70), 0, 0, 2);
    // Selecting comes before opening, and the order is part of the check.
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"SetSlotSelected 0 1", "ShowSlotGUI 0 1"}));
}

TEST_F(SlotViewTest, WiringNamingMissingPinsDrawsNothingAndAbsurdCountsAreHeld)
{
    editor.slots[1]->GetArtistInputs()[0] = {99, 0};   // no such slot
    editor.slots[1]->GetArtistInputs()[1] = {0, 70};   // no such output
    editor.slots[2]->GetArtistInputs()[0] = {-11, 0};  // the chainer has no side chain
    editor.summers[0]->GetArtistInputs()[0] = {1, 5};
    view->SetNeedsUpdate();
    Draw();
    // One missing end is enough to leave a wire out, whether the slot, its output or the chainer's
    // side chain does not exist.
    EXPECT_TRUE(view->GetConnections().empty());

    editor.chainerInputs = 0xFFFFFFFFu;
    editor.chainerOutputs = 0xFFFFFFFFu;
    editor.chainerSide = 0xFFFFFFFFu;
    editor.slots[0]->outputs = 0xFFFFFFFFu;
    editor.slots[0]->inputs = 0xFFFFFFFFu;
    // Called after the input count is raised and before the view is rebuilt.
    editor.slots[0]->SyncInputs();
    Make();
    EXPECT_EQ(view->GetChainerOutputPins().size(), CArtist2SlotControl::kMaxPins);
    EXPECT_EQ(view->GetBlocks()[0]->GetOutputPins().size(), CArtist2SlotControl::kMaxPins);
    // A pin well past the usual two still wires under its own number.
    Press(Out(0, 10));
    Press(In(1, 0));
    EXPECT_EQ(editor.calls.back(), "Connect 0,10 -> 1,0 paired");
}

TEST_F(SlotViewTest, APendingWireScrollsTheViewNearAnEdgeWithinTheLimits)
{
    // 40 wider than the view, which leaves room to scroll sideways.
    view->SetLimitingRect(Rect(0, 0, 400, 740));
    Press(Out(0, 0));
    Over(MCPoint2D<float>(695, 200));
    Draw();
    EXPECT_EQ(editor.origin, (MCPoint2D<float>(-20, 0)));
    // The view moved by 20, so the wire's end moves from 695 to 715 and stays under the resting
    // pointer.
    EXPECT_EQ(view->GetPendingConnection()->end, (MCPoint2D<float>(715, 200)));
    // Scrolling stops once 700 - 740 lies past the origin.
    for (int i = 0; i < 4; ++i) {
        Over(MCPoint2D<float>(695, 200));
        Draw();
    }
    EXPECT_EQ(editor.origin, (MCPoint2D<float>(-60, 0)));
    Press(MCPoint2D<float>(300, 300));
    editor.origin = MCPoint2D<float>();
    Over(MCPoint2D<float>(695, 200));
    Draw();
    EXPECT_EQ(editor.origin, (MCPoint2D<float>()));  // nothing pending, no scrolling

    // The window's scroll moves the chainer's outputs and the wires ending there.
    editor.summers[0]->GetArtistInputs()[0] = {0, 0};
    view->SetNeedsUpdate();
    Draw();
    const float before = view->GetChainerOutputPins()[0].centre.x;
    view->FollowScroll(MCPoint2D<float>(40, 40));
    EXPECT_EQ(view->GetChainerOutputPins()[0].centre.x, before + 40);
    ASSERT_NE(Wire(0, 9002), nullptr);
    EXPECT_EQ(Wire(0, 9002)->end.x, before + 40);
    // The other end belongs to a block and must stay where it was.
    EXPECT_EQ(Wire(0, 9002)->start, Out(0, 0));
}

// Random gestures over wiring that names missing pins, with random menu
// answers: nothing crashes, and every wire drawn joins two pins.
TEST_F(SlotViewTest, RandomGesturesKeepTheDiagramWhole)
{
    editor.slots[1]->GetArtistInputs()[0] = {99, 0};
    editor.slots[2]->GetArtistInputs()[1] = {0, 70};
    editor.summers[0]->GetArtistInputs()[0] = {-11, 3};
    view->SetNeedsUpdate();
    // A fixed seed, so that a failing run can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        // The lowest bits of such a generator repeat after very few steps, so they are shifted out
        // first. The argument must not be 0.
        return (seed >> 8) % n;
    };
    for (int i = 0; i < 3000; ++i) {
        // Points reach up to 30 outside the view on every side. The cast comes before the
        // subtraction because an unsigned value would wrap below 0.
        auto e = Event(static_cast<short>(next(760)) - 30, static_cast<short>(next(460)) - 30, next(3),
                       next(2) != 0 ? kFourth : 0u, 1 + next(2));
        // Mostly full mode, so that wiring gets far enough to be tested, with a brief change to
        // any of the three modes now and then.
        editor.graphMode = next(10) == 0 ? static_cast<int32_t>(next(3)) : 0;
        editor.pairingControl = next(2);
        if (next(4) == 0)
            PVM::PushAnswerValue(static_cast<int64_t>(next(4)));
        switch (next(5)) {
        case 0: view->MouseDownSelf(e); break;
        case 1: view->MouseOverSelf(e); break;
        case 2: view->MouseDragSelf(e, static_cast<float>(next(200)) - 100, static_cast<float>(next(200)) - 100); break;
        case 3: view->MouseUpSelf(e); break;
        default: Draw(); break;
        }
    }
    PVM::ClearAnswers();
    // Back to full mode, as the other modes show no wires for the loop below to check.
    editor.graphMode = 0;
    view->SetNeedsUpdate();
    Draw();
    for (const Artist2Connection& c : view->GetConnections()) {
        // A target is either the chainer's outputs or the index of a slot; the input naming slot
        // 99 must not leave a wire behind.
        EXPECT_TRUE(c.target == Artist2WiringEditor::kChainerOutputs ||
                    (c.target >= 0 && static_cast<size_t>(c.target) < view->GetBlocks().size()));
        EXPECT_TRUE(std::isfinite(c.start.x) && std::isfinite(c.end.y));
    }
}

TEST_F(SlotViewTest, ACloneKeepsItsOwnWires)
{
    editor.slots[1]->GetArtistInputs()[0] = {0, 0};
    view->SetNeedsUpdate();
    Draw();
    Press(Out(2, 0));
    // Cloned while a wire is pending, so the copy has to take over that wire as well as the
    // finished one. The caller owns the clone.
    std::unique_ptr<CArtist2SlotsContainer> copy(view->Clone());
    ASSERT_NE(copy, nullptr);
    Press(MCPoint2D<float>(600, 300));  // cancels the original's wire only
    ASSERT_NE(copy->GetPendingConnection(), nullptr);
    EXPECT_EQ(copy->GetPendingConnection()->source, 2);
    EXPECT_EQ(copy->GetConnections().size(), 1u);
    Stream s;
    EXPECT_EQ(copy->GetDrawInstructions(s.writer), 0);
    ASSERT_EQ(copy->GetBlocks().size(), 5u);
    // The copy has blocks of its own; shared ones would tie the two views' lifetimes together.
    EXPECT_NE(copy->GetBlocks()[0], view->GetBlocks()[0]);
}

TEST(SlotViewSkin, BothBackEndsReadTheSameSkin)
{
    TestEditor editor;
    editor.Add("Gain", Rect());
    XML::CXMLElement dom;
    ASSERT_EQ(dom.Parse(kViewSkin), 0);
    CArtist2SlotsContainer a(nullptr, &editor), b(nullptr, &editor);
    pugi::xml_document doc;
    // The views read the same text, once through pugixml and once through the DOM, and have to end
    // up alike.
    ASSERT_TRUE(doc.load_string(kViewSkin));
    ASSERT_EQ(a.ReadFromXMLWithAlgSelf(doc.document_element()), 0);
    ASSERT_EQ(b.ReadFromXMLWithAlgSelf(&dom), 0);
    for (CArtist2SlotsContainer* v : {&a, &b}) {
        EXPECT_EQ(v->GetSlotTemplate().m_rect, Rect(0, 0, 60, 160));
        EXPECT_EQ(v->GetSlotTemplate().m_output_pin_id, 113);
        EXPECT_EQ(v->GetSlotTemplate().m_meter.m_signal_rect, Rect(50, 20, 56, 60));
        v->SetDrawableRect(Rect(0, 0, 400, 700));
        v->FinishCreateSelf();
        // Checks the layout too: 400 / 4 = 100 for the top, and 10 in from the left edge.
        EXPECT_EQ(v->GetChainerInputPins()[0].rect, Rect(100, 10, 112, 22));
    }
}

}  // namespace
