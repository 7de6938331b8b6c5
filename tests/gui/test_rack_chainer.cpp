// The rack over a real chainer (the plain matrix chainer test module with
// the family's children of the plug-ins folder): drags, copies and bypass
// clicks become the chainer's slot actions and undo steps, and a gesture
// whose slot lost its child on the way changes nothing.

#include <gtest/gtest.h>

#include <sstream>

#include "gui/CChainerSlotsContainerHost.h"
#include "platform/morvalib/X_CStandardGUI_SubViews.h"
#include "tests/chainer/ChainerTestHost.h"
#include "tests/gui/RackTestSupport.h"

using namespace ChainerTest;
using namespace gui_test;

namespace {

// The GUI hands the chainer its rack through the protected setter.
struct RackAccess : DynamicChainerBaseAlg {
    static void Set(DynamicChainerBaseAlg& alg, MISlotsContainer* rack) { (alg.*&RackAccess::SetSlotsContainer)(rack); }
};

constexpr int kH = 52;
int Y(uint32_t k) { return static_cast<int>(k) * kH + 26; }

class RackOverChainer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_chainer.CreateResult(), 0);
        Alg().SetGUIPointer("Primary", new mv::X_CStandardGUI_SubViews(nullptr, "Primary"));
        // Slot 0 holds a child of another kind, so that the rack state tells it apart.
        CChainerElementType* type = m_chainer.Type("CFul");
        CChainerElementType* other = m_chainer.Type("CDpA");
        ASSERT_NE(type, nullptr);
        ASSERT_NE(other, nullptr);
        ASSERT_GE(Alg().GetNumSlots(), 6u);
        for (uint32_t k = 0; k < 4; ++k) {
            Alg().LoadPluginTypeIntoSlot(k, k == 0 ? other : type, nullptr, 0);
            ASSERT_TRUE(Alg().GetSlot(k)->HasElement());
            m_children.push_back(Alg().GetSlot(k)->GetElement());
        }
        LoadRack(m_rack, RackSkin("0 0 416 180", "vertical"));
        Data().SetHost(std::make_unique<CChainerSlotsContainerHost>(Alg()));
        Data().SetMaxSlotCount(static_cast<uint32_t>(Alg().GetNumSlots()));
        RackAccess::Set(Alg(), &m_rack);
        Alg().UpdateSlotsContainerState();
        m_rack.FinishCreateSelf();
        ASSERT_EQ(m_rack.GetNumSlotControls(), 4u);
    }
    void TearDown() override { RackAccess::Set(Alg(), nullptr); }

    DynamicChainerBaseAlg& Alg() { return m_chainer.Alg(); }
    MCSlotsContainerData& Data() { return *m_rack.GetContainerData(); }
    CElementInstance* ChildIn(uint32_t k) { return Alg().GetSlot(k)->GetElement(); }
    const std::vector<std::string>& UndoNames() { return Alg().GetGUIPtr("Primary")->GetRecordedUndoNames(); }
    void Draw()
    {
        Stream s;
        m_rack.GetDrawInstructions(s.writer);
    }
    void FinishAnimation()
    {
        for (int i = 0; i < 7; ++i) {
            Draw();
            m_rack.Advance(100);
        }
        ASSERT_FALSE(m_rack.IsAnimating());
    }

    Instance m_chainer;
    ClockedRack<> m_rack;
    std::vector<CElementInstance*> m_children;
};

TEST_F(RackOverChainer, DragFromSlot0PastSlot3MovesTheChildThere)
{
    Drag(m_rack, 90, Y(0), 90, Y(4));  // the insertion point after the last slot
    EXPECT_EQ(ChildIn(0), m_children[0]) << "moved before the animation ended";
    FinishAnimation();
    EXPECT_EQ(ChildIn(0), m_children[1]);
    EXPECT_EQ(ChildIn(1), m_children[2]);
    EXPECT_EQ(ChildIn(2), m_children[3]);
    EXPECT_EQ(ChildIn(3), m_children[0]);
    ASSERT_FALSE(UndoNames().empty());
    EXPECT_EQ(UndoNames().back(), "Move Plug-in");
    EXPECT_FALSE(Data().IsChanged()) << "the chainer's mark rebuilt the rack at the next drawing";

    // The rack state names the moved child's kind in slot 3.
    pugi::xml_document state;
    Alg().WriteAlgStateToXMLNode(state.append_child("state"));
    const std::string moved = m_children[0]->GetName().c_str();
    std::vector<std::string> slots;
    for (const pugi::xml_node slot : state.document_element().children("slot")) {
        std::ostringstream text;
        slot.print(text);
        slots.push_back(slot.attribute("index").value() +
                        std::string(text.str().find(moved) != std::string::npos ? " moved" : ""));
    }
    EXPECT_EQ(slots, (std::vector<std::string>{"0", "1", "2", "3 moved"}));
}

TEST_F(RackOverChainer, GestureWhoseSlotLostItsChildChangesNothing)
{
    auto down = At(90, Y(2));
    m_rack.MouseDown(down);
    auto move = At(90, Y(2) - 20);
    m_rack.MouseDrag(move);
    ASSERT_TRUE(m_rack.IsDragging());
    Alg().RemoveChildPlugin(2);  // the child goes while the slot is dragged
    const size_t undos = UndoNames().size();
    auto up = At(90, Y(0));
    m_rack.MouseUp(up);
    FinishAnimation();
    EXPECT_EQ(ChildIn(0), m_children[0]);
    EXPECT_EQ(ChildIn(1), m_children[1]);
    EXPECT_EQ(ChildIn(2), nullptr);
    EXPECT_EQ(ChildIn(3), m_children[3]);
    EXPECT_EQ(UndoNames().size(), undos) << "no move was named";

    // The same for a copy, and a bypass, aimed at a position past the slots or at the empty one.
    const MCSlotsDropRecord empty{0, 2}, past{0, 60000};
    Data().DuplicatePlugin(empty, MCSlotsDropRecord{0, 0});
    EXPECT_EQ(Data().MovePlugin(MCSlotsDropRecord{0, 0}, past), DynamicChainerBaseAlg::kBadSlot);
    CChainerSlotsContainerHost host(Alg());
    host.ToggleBypass(2);
    host.ToggleBypass(60000);
    EXPECT_EQ(ChildIn(0), m_children[0]);
    EXPECT_EQ(ChildIn(2), nullptr);
    for (uint32_t k : {0u, 1u, 3u})
        EXPECT_FALSE(ChildIn(k)->GetBypass()) << k;
}

TEST_F(RackOverChainer, BypassClickTogglesTheChildWithItsUndoStep)
{
    ASSERT_FALSE(ChildIn(1)->GetBypass());
    auto click = At(155, Y(1) - 8);  // the bypass button of slot 1
    m_rack.MouseDown(click);
    m_rack.MouseUp(click);
    EXPECT_TRUE(ChildIn(1)->GetBypass());
    EXPECT_FALSE(ChildIn(0)->GetBypass());
    ASSERT_FALSE(UndoNames().empty());
    EXPECT_EQ(UndoNames().back(), "Bypass Plug-in");
}

TEST_F(RackOverChainer, CopyWithTheFourthModifierPutsASecondChildInTheRack)
{
    ASSERT_FALSE(Alg().GetSlot(4)->HasElement());
    Drag(m_rack, 90, Y(1), 90, Y(4), SlotEvent::kFourthModifier);
    FinishAnimation();
    ASSERT_TRUE(Alg().GetSlot(4)->HasElement());
    EXPECT_EQ(ChildIn(4)->GetComponentSubType(), m_children[1]->GetComponentSubType());
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(ChildIn(k), m_children[k]) << k;
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Environment);
    return RUN_ALL_TESTS();
}
