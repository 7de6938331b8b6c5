// Slots removed, replaced and moved while the editor's window (its blocks,
// which are the chainer's rack view) and the chainer's own window are open:
// after every edit both windows are drawn through the shell's PNG path, and
// the blocks show the slots left, in rack order. The dev build runs it under
// the address sanitizer, which catches a block that kept a freed slot.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "editor/CArtist2SlotsContainer.h"
#include "tests/editor/EditorShell.h"
#include "tests/editor/EditorTestSupport.h"

using namespace EditorTest;
namespace fs = std::filesystem;
using Window = Artist_Editor2SecondaryGUI;
using Rect = mv::MURect<short>;

namespace {

// The rack's own replace, as a derived chainer reaches it.
struct RackAccess : DynamicChainerBaseAlg {
    static int32_t Replace(DynamicChainerBaseAlg& alg, uint32_t index, std::unique_ptr<cPluginSlot> slot)
    {
        return (alg.*&RackAccess::ReplaceSlot)(index, std::move(slot));
    }
};

class RackEditsWithWindowsOpen : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/editor_rack_edits_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        ASSERT_EQ(Run("gui-create")["rc"], 0);
        ASSERT_NE(E().GetSecondaryGUI(), nullptr);
        ASSERT_NE(E().GetGUIPtr("Primary"), nullptr);
    }
    void TearDown() override
    {
        m_shell.Run("delete");
        fs::remove_all(m_dir);
    }

    nlohmann::json Run(const std::string& c) { return m_shell.Run(c); }
    Artist_Editor2Alg& E() { return m_shell.Editor(); }
    CArtist2SlotsContainer& Blocks() { return *E().GetSecondaryGUI()->GetSlotRack(); }
    CChainerElementType* Type(const char* code)
    {
        for (CChainerElementType* t : E().GetChildPluginsTypeList())
            if (t->GetComponentSubType() == static_cast<uint32_t>(mv::MCFourCC(code)))
                return t;
        return nullptr;
    }
    // Every slot gets a place of its own in the editor's view.
    void PlaceSlots()
    {
        for (uint32_t n = 0; n < E().GetNumSlots(); ++n) {
            const auto x = static_cast<short>(60 + 180 * n);
            E().GetSlot(n)->fSlotRect = Rect(80, x, 140, static_cast<short>(x + 160));
        }
        Blocks().SetNeedsUpdate();
    }
    // Both windows drawn to PNG files by the shell; the names on the editor's
    // blocks after the drawing, in rack order.
    std::vector<std::string> DrawWindows(const std::string& step)
    {
        for (const char* gui : {"Primary", Window::kGUIName}) {
            const std::string file = m_dir + "/" + step + "-" + gui + ".png";
            const nlohmann::json drawn = Run("gui-draw " + file + " gui=" + gui);
            EXPECT_EQ(drawn["rc"], 0) << step << " " << gui;
            EXPECT_TRUE(fs::exists(file)) << step << " " << gui;
        }
        std::vector<std::string> names;
        for (CArtist2SlotControl* block : Blocks().GetBlocks()) {
            if (block == nullptr || block->GetSlot() == nullptr)
                continue;
            // A block names a slot of the rack, never one that went.
            bool inRack = false;
            for (uint32_t n = 0; n < E().GetNumSlots(); ++n)
                inRack = inRack || E().GetSlot(n) == block->GetSlot();
            EXPECT_TRUE(inRack) << step;
            names.emplace_back(block->GetSlot()->GetPluginName().c_str());
        }
        return names;
    }
    std::vector<std::string> SlotNames()
    {
        std::vector<std::string> names;
        for (uint32_t n = 0; n < E().GetNumSlots(); ++n)
            names.emplace_back(E().GetSlot(n)->GetPluginName().c_str());
        return names;
    }

    EditorShell m_shell;
    std::string m_dir;
};

TEST_F(RackEditsWithWindowsOpen, EveryWindowDrawsTheSlotsLeftAfterEachEdit)
{
    using Names = std::vector<std::string>;
    std::ofstream(m_dir + "/rack.xml") << Chunk(Slot("ChildFull", "CFul") + Slot("ChildMinimal", "CMin") +
                                                Slot("ChildFull", "CFul"));
    ASSERT_EQ(Run("chunk-set " + m_dir + "/rack.xml")["rc"], 0);
    ASSERT_EQ(E().GetNumSlots(), 3u);
    const std::string full = E().GetSlot(0)->GetPluginName().c_str();
    const std::string minimal = E().GetSlot(1)->GetPluginName().c_str();
    ASSERT_NE(full, minimal);
    PlaceSlots();
    EXPECT_EQ(DrawWindows("loaded"), (Names{full, minimal, full}));

    // Removed: its block goes with it.
    ASSERT_EQ(E().RemoveChildPlugin(1), 0);
    ASSERT_EQ(SlotNames(), (Names{full, full}));
    EXPECT_EQ(DrawWindows("removed"), (Names{full, full}));

    // The first slot replaced by a fresh one, which then takes the other child.
    ASSERT_EQ(E().ClearSlot(0, 0), 0);
    E().QueuePendingChildrenForRelease();
    auto fresh = std::make_unique<cPluginSlot>();
    fresh->fSlotRect = Rect(80, 60, 140, 220);
    ASSERT_EQ(RackAccess::Replace(E(), 0, std::move(fresh)), 0);
    EXPECT_EQ(RackAccess::Replace(E(), 5, std::make_unique<cPluginSlot>()), DynamicChainerBaseAlg::kBadSlot);
    ASSERT_NE(Type("CMin"), nullptr);
    E().LoadPluginTypeIntoSlot(0, Type("CMin"), nullptr, 0);
    ASSERT_TRUE(E().GetSlot(0)->HasElement());
    E().GetSlot(0)->SetPluginName(minimal.c_str());
    ASSERT_EQ(SlotNames(), (Names{minimal, full}));
    EXPECT_EQ(DrawWindows("replaced"), (Names{minimal, full}));

    // Moved by the rack's gesture: the blocks follow the new order.
    ASSERT_EQ(E().MoveChildPlugin(1, 0), 0);
    ASSERT_EQ(SlotNames(), (Names{full, minimal}));
    EXPECT_EQ(DrawWindows("moved"), (Names{full, minimal}));

    // Moved by the sort: the first slot reads the second, so it goes after it.
    E().GetSlot(0)->SetArtistInput(1, 0, 0);
    E().GetSlot(0)->SetArtistInput(1, 1, 1);
    E().SortSlotsByInputs();
    ASSERT_EQ(SlotNames(), (Names{minimal, full}));
    EXPECT_EQ(DrawWindows("sorted"), (Names{minimal, full}));

    // Another rack state takes every slot, and every block, away before its
    // own slot comes in.
    std::ofstream(m_dir + "/other.xml") << Chunk(Slot("ChildFull", "CFul"));
    ASSERT_EQ(Run("chunk-set " + m_dir + "/other.xml")["rc"], 0);
    ASSERT_EQ(SlotNames(), (Names{full}));
    PlaceSlots();
    EXPECT_EQ(DrawWindows("restored"), (Names{full}));
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Environment);
    return RUN_ALL_TESTS();
}
