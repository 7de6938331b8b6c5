// The rack state inside the preset chunk, in both XML back-ends: a rack
// saved and read into a fresh instance comes back with its children and
// their chunks; a child that matches its stored identity is kept; "slot"
// elements that name no slot are skipped.

#include "tests/chainer/cmds_test_support.h"

using namespace cmds_test;

namespace {

// Replaces each match from left to right and resumes behind the inserted text, so a replacement
// that contains the pattern is not replaced again. The pattern must not be empty, since it would
// match everywhere and the loop would not end. Text without a match comes back unchanged.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The text without its "slot" elements (they do not nest).
std::string WithoutSlots(std::string text)
{
    for (size_t at; (at = text.find("<slot index=")) != std::string::npos;) {
        const size_t end = text.find("</slot>", at);
        // An element that is never closed would be found again on each pass, so the loop has to
        // stop here.
        if (end == std::string::npos)
            break;
        // 7 is the length of "</slot>", so the closing tag goes too.
        text.erase(at, end + 7 - at);
    }
    return text;
}

// Each test runs once per XML back-end. The back-end is set on the rack instance, so a test that
// replaces m_rack has to set it again before it loads a chunk.
class RackState : public RackTest, public ::testing::WithParamInterface<mv::cALGORITHM::EChunkXMLBackEnd> {
protected:
    void SetUp() override
    {
        RackTest::SetUp();
        R().Alg().SetChunkXMLBackEnd(GetParam());
    }
};

TEST_P(RackState, ARackComesBackInAFreshInstanceWithItsChildrenAndTheirChunks)
{
    ASSERT_EQ(R().Add(0, "CFul"), 0);
    R().SetChildGain(0, 123);
    // Slots 0, 5 and 3 are filled out of order and with gaps, so children restored by their
    // position in the chunk instead of by index would end up in the wrong slots.
    ASSERT_EQ(R().Add(5, "CMin"), 0);
    ASSERT_EQ(R().Add(3, "CFul"), 0);
    R().SetChildGain(3, 456);
    ASSERT_EQ(R().Alg().DisableChildPlugin(3), 0);
    const std::string chunk = R().Chunk();
    ASSERT_FALSE(chunk.empty());
    EXPECT_NE(chunk.find("<slot_data>"), std::string::npos);
    EXPECT_NE(chunk.find("<plugin_preset"), std::string::npos);

    // The old rack is destroyed before the new one is built; assigning alone would let both exist
    // for a moment.
    m_rack.reset();
    m_rack = std::make_unique<Rack>();
    ASSERT_EQ(R().CreateResult(), 0);
    R().Alg().SetChunkXMLBackEnd(GetParam());
    ASSERT_EQ(R().SetChunk(chunk), 0);
    EXPECT_EQ(R().Code(0), "CFul");
    EXPECT_NE(R().ChildChunk(0).find("Gain=123"), std::string::npos) << R().ChildChunk(0);
    EXPECT_EQ(R().Code(5), "CMin");
    EXPECT_FALSE(R().Slot(3).HasElement());
    EXPECT_TRUE(R().Slot(3).IsDisabled());
    EXPECT_NE(R().ChildChunk(3).find("Gain=456"), std::string::npos) << "the disabled child keeps its state";
    // The disabled slot 3 has no element but still counts as used, beside 0 and 5.
    EXPECT_EQ(R().Alg().CountUsedSlots(), 3u);

    // Enabling has to bring the child back from the state the slot kept: the gain of 456 was set
    // before the save, in the earlier instance.
    ASSERT_EQ(R().Alg().EnableChildPlugin(3), 0);
    EXPECT_EQ(R().Code(3), "CFul");
    EXPECT_NE(R().ChildChunk(3).find("Gain=456"), std::string::npos) << R().ChildChunk(3);
}

TEST_P(RackState, AChildOfTheStoredIdentityIsKeptAndGetsItsChunkOnce)
{
    ASSERT_EQ(R().Add(2, "CFul"), 0);
    R().SetChildGain(2, 77);
    ASSERT_EQ(R().Add(4, "CMin"), 0);
    R().Alg().SelectSlot(4, true);
    const std::string chunk = R().Chunk();
    CElementInstance* kept = R().Element(2);
    // Changed after the save, so the 77 expected below can only come from the chunk.
    R().SetChildGain(2, 5);
    ASSERT_EQ(R().Text("{command: remove-child-plugin, slot: 4}"), 0);
    R().Alg().SelectSlot(2, true);

    ChildModule child("ChildFull");
    ASSERT_TRUE(child.IsLoaded());
    // Clears the journal just before the load, so the count below leaves out the calls made while
    // the rack was set up.
    child.Clear();
    ASSERT_EQ(R().SetChunk(chunk), 0);
    // Comparing pointers shows that the same instance stayed in the slot; an equal code alone
    // would also fit a newly created child.
    EXPECT_EQ(R().Element(2), kept);
    EXPECT_EQ(SetChunkCalls(child.Journal()), 1u) << child.Journal();
    EXPECT_NE(R().ChildChunk(2).find("Gain=77"), std::string::npos);
    EXPECT_EQ(R().Code(4), "CMin");
    // The chunk was saved with slot 4 selected, while slot 2 is selected when it is loaded.
    EXPECT_EQ(R().Alg().GetSelectedSlotIndex(), 2u) << "\"selected_slot\" does not change the selection";

    // A state without "slot" elements empties the rack.
    const std::string empty = WithoutSlots(chunk);
    // The blank after "<slot" keeps "<slot_data>" from matching.
    ASSERT_EQ(empty.find("<slot "), std::string::npos);
    ASSERT_EQ(R().SetChunk(empty), 0);
    EXPECT_EQ(R().Alg().CountUsedSlots(), 0u);
}

TEST_P(RackState, AMissingPluginKeepsItsSlotAndStoredChunk)
{
    ASSERT_EQ(R().Add(1, "CFul"), 0);
    std::string chunk = R().Chunk();
    chunk = ReplaceAll(chunk, "<plugin_id>CFul</plugin_id>", "<plugin_id>Miss</plugin_id>");
    // A child that cannot be found does not fail the load; the slot reports it through its status
    // text instead.
    ASSERT_EQ(R().SetChunk(chunk), 0);
    EXPECT_FALSE(R().Slot(1).HasElement());
    EXPECT_EQ(std::string(R().Slot(1).GetStatusText().c_str()), cPluginSlot::kMissingPluginText);
    const std::string again = R().Chunk();
    EXPECT_NE(again.find("<plugin_id>Miss</plugin_id>"), std::string::npos) << "written again, so nothing is lost";
    // A missing child is not saved as a disabled one, although neither has an element.
    EXPECT_NE(again.find("<plugin_disabled>false</plugin_disabled>"), std::string::npos);
}

TEST_P(RackState, SlotElementsThatNameNoSlotAreSkipped)
{
    ASSERT_EQ(R().Add(0, "CFul"), 0);
    const std::string chunk = R().Chunk();
    const std::string pugiIndex = "<slot index=\"0\">";
    const bool dom = GetParam() == mv::cALGORITHM::EChunkXMLBackEnd::kDOM;
    // 4294967295 is -1 read as an unsigned 32-bit number; the last two entries are not numbers at
    // all.
    for (const char* index : {"-1", "88", "70000", "-65536", "4294967295", "abc", ""}) {
        const std::string bad = ReplaceAll(chunk, pugiIndex, std::string("<slot index=\"") + index + "\">");
        ASSERT_EQ(R().SetChunk(bad), 0) << index;
        // 70000 cut to 16 bits is 4464 and -65536 is 0 in the DOM form, where the index is cut first.
        const bool readAsZero = dom && std::string(index) == "-65536";
        EXPECT_EQ(R().Slot(0).HasElement(), readAsZero) << index;
        EXPECT_EQ(R().Alg().CountUsedSlots(), readAsZero ? 1u : 0u) << index;
        // Fills slot 0 again, so that the next index is tried on a rack whose child has to
        // disappear.
        ASSERT_EQ(R().SetChunk(chunk), 0);
        ASSERT_EQ(R().Code(0), "CFul");
    }
    const std::string noIndex = ReplaceAll(chunk, pugiIndex, "<slot>");
    ASSERT_EQ(R().SetChunk(noIndex), 0);
    EXPECT_EQ(R().Alg().CountUsedSlots(), 0u) << "a \"slot\" without \"index\" is not slot 0";
}

TEST_P(RackState, TheChunkWithoutChildDataLeavesOutEveryChildChunk)
{
    ASSERT_EQ(R().Add(0, "CFul"), 0);
    mv::Utils::MCStMemObj mem;
    ASSERT_EQ(R().Alg().GetChunkWithoutChildData(kChunkType, mem), 0);
    const std::string without(reinterpret_cast<const char*>(mem.Data()), static_cast<size_t>(mem.Size()));
    EXPECT_NE(without.find("<slot index=\"0\">"), std::string::npos);
    // Searched without angle brackets, so an opening, closing or empty tag would all be found.
    EXPECT_EQ(without.find("slot_data"), std::string::npos);
    EXPECT_NE(R().Chunk().find("slot_data"), std::string::npos) << "the next chunk has them again";
    const bool dom = GetParam() == mv::cALGORITHM::EChunkXMLBackEnd::kDOM;
    // No selection is the same 32-bit value in both forms, written signed by the DOM back-end and
    // unsigned by the other.
    EXPECT_NE(without.find(dom ? "<selected_slot index=\"-1\"" : "<selected_slot index=\"4294967295\""),
              std::string::npos)
        << without;
}

// The matrix chainer's routing lists come back into a fresh instance; table
// entries whose "index" names no slot, and values past a slot's list, are
// left out.
TEST_P(RackState, RoutingListsComeBackAndEntriesThatNameNoSlotAreSkipped)
{
    EXPECT_NE(R().Chunk().find("<io_routing_table/>"), std::string::npos) << "no child, no entry";
    ASSERT_EQ(R().Add(0, "CFul"), 0);
    ASSERT_EQ(R().Add(2, "CFul"), 0);
    R().Slot(2).SetInputChannel(0, 7);
    R().Slot(2).SetInputChannel(1, 8);
    R().Slot(2).SetOutputChannel(0, 43);
    // As an unsigned value this is 4294967295; it has to read back as -1 after the round trip.
    R().Slot(2).SetOutputChannel(1, static_cast<uint32_t>(-1));
    std::string chunk = R().Chunk();
    const size_t table = chunk.find("<io_routing_table>");
    ASSERT_NE(table, std::string::npos) << chunk;
    std::string hostile;
    // 4294967296 is 2^32, which becomes 0 when cut to 32 bits, and "2x" starts with a valid index.
    for (const char* index : {"abc", "-1", "88", "4294967296", "2x", ""})
        hostile += std::string("<io_plugin_routing_table index=\"") + index +
                   "\"><inputs_routing>30,31</inputs_routing></io_plugin_routing_table>";
    // The bad entries go directly behind the opening tag, so the reader meets them first and must
    // carry on to the genuine ones.
    chunk.insert(table + std::string("<io_routing_table>").size(), hostile);
    // Last, so that it overrides slot 0's own entry.
    chunk.insert(chunk.find("</io_routing_table>"),
                 "<io_plugin_routing_table index=\"0\"><outputs_routing>9,10,11,12</outputs_routing>"
                 "</io_plugin_routing_table>");

    m_rack.reset();
    m_rack = std::make_unique<Rack>();
    ASSERT_EQ(R().CreateResult(), 0);
    R().Alg().SetChunkXMLBackEnd(GetParam());
    ASSERT_EQ(R().SetChunk(chunk), 0);
    EXPECT_EQ(R().Slot(2).GetInputChannel(0), 7);
    EXPECT_EQ(R().Slot(2).GetInputChannel(1), 8);
    EXPECT_EQ(R().Slot(2).GetOutputChannel(0), 43);
    EXPECT_EQ(R().Slot(2).GetOutputChannel(1), -1);
    // The added entry gives four outputs for a list of two: 9 and 10 are taken, 11 and 12 dropped.
    ASSERT_EQ(R().Slot(0).GetOutputChannelList().size(), 2u) << "a slot with a child keeps its list's length";
    EXPECT_EQ(R().Slot(0).GetOutputChannel(0), 9);
    EXPECT_EQ(R().Slot(0).GetOutputChannel(1), 10);
    // In this test only the bad entries name channel 30, so finding it in a slot would mean that
    // one of them was applied.
    for (uint32_t slot = 0; slot < R().Alg().GetNumSlots(); ++slot)
        for (uint32_t k = 0; k < R().Slot(slot).GetInputChannelList().size(); ++k)
            EXPECT_NE(R().Slot(slot).GetInputChannel(k), 30) << slot;
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, RackState,
                         ::testing::Values(mv::cALGORITHM::EChunkXMLBackEnd::kDOM,
                                           mv::cALGORITHM::EChunkXMLBackEnd::kPugiXML),
                         [](const auto& info) {
                             // The returned text becomes part of the test's name, so it must be
                             // unique and hold only letters, digits or underscores.
                             return info.param == mv::cALGORITHM::EChunkXMLBackEnd::kDOM ? "DOM" : "pugixml";
                         });

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
