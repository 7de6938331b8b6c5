// Children in slots: type selection texts, reuse of a removed child, the
// sample-rate pass, release on the main thread only, and the process records.

#include <cstring>
#include <functional>
#include <thread>

#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/X_CStandardGUI_SubViews.h"
#include "tests/chainer/ChainerTestHost.h"

using namespace ChainerTest;
using EEvent = mv::MPAPI_PROCESS_MEMORY::MSBufferJournalEntry::EEvent;

namespace {

// Loads children into a live chainer's slots and checks what is left behind: the slot's element,
// status text and flags, the child's own journal and live count, and the record buffers sent. A
// child taken from a slot by ClearSlot first waits in the pending list, moves to the release
// queue, and is deleted by a release pass on the main thread. The chainer is a fixture member, so
// each test starts with a new one and it outlives the test body. Child modules are opened without
// loading them, so a ChildModule must be made after the chainer has loaded that child. Live counts
// are compared with a baseline taken inside the test.
class ChainerChildren : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(m_chainer.CreateResult(), 0); }
    DynamicChainerBaseAlg& Alg() { return m_chainer.Alg(); }
    cPluginSlot& Slot(uint32_t index) { return *Alg().GetSlot(index); }
    // Expects an empty status text, so a test that wants a refusal calls LoadPluginTypeIntoSlot
    // itself. A failed ASSERT here leaves only this helper and the test goes on.
    void Load(uint32_t index, const char* code)
    {
        CChainerElementType* type = m_chainer.Type(code);
        ASSERT_NE(type, nullptr) << code;
        Alg().LoadPluginTypeIntoSlot(index, type, nullptr, 0);
        EXPECT_STREQ(Slot(index).GetStatusText().c_str(), "") << code;
    }
    // The record buffers sent so far (kind 100), as sent.
    std::vector<std::vector<uint8_t>> SentRecordBuffers()
    {
        std::vector<std::vector<uint8_t>> out;
        // The journal accumulates over the instance's life, so back() of the result is the latest
        // buffer and a growing size means that something new was sent.
        for (const auto& e : Alg().GetBufferJournal().Entries())
            if (e.m_event == EEvent::kSent && e.m_kind == 100)
                out.push_back(e.m_bytes);
        return out;
    }
    static bool IsEmptyRecord(const std::vector<uint8_t>& b, size_t record)
    {
        // A record is 68 bytes. There is no bounds check, so the caller makes sure first that the
        // buffer holds the record.
        for (size_t i = 0; i < 68; ++i)
            if (b[record * 68 + i] != 0)
                return false;
        return true;
    }
    static uint32_t Field(const std::vector<uint8_t>& b, size_t record, size_t offset)
    {
        uint32_t v = 0;
        // Copying avoids an unaligned or wrongly typed read of the byte buffer. Record 1 at offset
        // 48 reads bytes 116 to 119.
        std::memcpy(&v, b.data() + record * 68 + offset, 4);
        return v;
    }
    void SetRecordCapacity(uint32_t records)
    {
        // Sizes are given in units of 4 bytes, 17 to a record: 5 records are 85 units, which the
        // journal shows as 340 bytes. Both buffers get the same size.
        Alg().SetExternalBufferSize(1, records * 17);
        Alg().SetExternalBufferSize(2, records * 17);
    }

    Instance m_chainer;
};

}  // namespace

TEST_F(ChainerChildren, LayoutThatNoChildOffersNamesTheMissingComponent)
{
    CChainerElementType* full = m_chainer.Type("CFul");
    ASSERT_NE(full, nullptr);
    // With kNoSlot as the output count, the outputs are left out of the message and only the
    // inputs are named.
    struct Case {
        uint32_t inputs, outputs;
        const char* text;
    } cases[] = {
        {2, 6, "No component is available with 2 inputs and 6 outputs"},
        {2, DynamicChainerBaseAlg::kNoSlot, "No component is available with 2 inputs"},
        {1, 1, "No component is available with 1 inputs and 1 outputs"},
    };
    for (const Case& c : cases) {
        // The text set beforehand shows that a failed selection replaces the status and does not
        // append to it.
        mv::MCFixedString<255> status("old text");
        EXPECT_EQ(Alg().SelectTypeOfInfoForChannels(full->GetComponentInfo(), c.inputs, c.outputs, status), nullptr);
        EXPECT_STREQ(status.c_str(), c.text);
    }
    mv::MCFixedString<255> status;
    EXPECT_EQ(Alg().SelectTypeOfInfoForChannels(full->GetComponentInfo(), 2, 2, status), full)
        << "a type that has the counts is its own answer";
    // A component code that is not in the catalogue gets the missing plug-in text, even with
    // counts that another type could serve.
    mv::MorvaComponentInfo unknown;
    unknown.m_component_code = mv::MCFourCC("Nope");
    EXPECT_EQ(Alg().SelectTypeOfInfoForChannels(unknown, 2, 2, status), nullptr);
    EXPECT_STREQ(status.c_str(), cPluginSlot::kMissingPluginText);
}

TEST_F(ChainerChildren, RemovedChildComesBackFromThePendingList)
{
    Load(0, "CFul");
    ChildModule child("ChildFull");
    CElementInstance* first = Slot(0).GetElement();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(child.IsLoaded());
    const int32_t live = child.LiveInstances();

    // Clearing parks the child in the pending list, still alive, so that a later load of the same
    // type can take it.
    Alg().ClearSlot(0, 0);
    EXPECT_EQ(Slot(0).GetElement(), nullptr);
    EXPECT_EQ(Alg().GetNumPendingChildren(), 1u);

    Load(0, "CFul");
    // The live count alone would also match if one child were deleted and another created. The
    // same pointer together with the emptied pending list shows the reuse.
    EXPECT_EQ(Slot(0).GetElement(), first) << "taken back, not created anew";
    EXPECT_EQ(Alg().GetNumPendingChildren(), 0u);
    EXPECT_EQ(child.LiveInstances(), live);
}

TEST_F(ChainerChildren, UnsupportedRateReleasesTheChildAndTheRateBackRecreatesIt)
{
    Load(0, "CFul");
    ChildModule child("ChildFull");
    ASSERT_TRUE(child.IsLoaded());
    ASSERT_NE(Slot(0).GetElement(), nullptr);
    // A state the child does not start with, so that its return shows.
    ASSERT_EQ(Slot(0).GetElement()->SetControllerValue(0, 700.0), 0);
    const int32_t live = child.LiveInstances();

    // This rate is above the child's maximum of 96000, so the slot gives up its child but keeps
    // the state for a later return.
    ASSERT_EQ(m_chainer.E().MP_ChangeSampleRate(m_chainer.I(), 192000), 0);
    EXPECT_STREQ(Slot(0).GetStatusText().c_str(), "could not be loaded due to unsupported sample rate");
    EXPECT_TRUE(Slot(0).IsDisabled());
    EXPECT_EQ(Slot(0).GetElement(), nullptr);
    const mv::Utils::MCStMemObj stored = Slot(0).GetStoredChunk().fChunk;
    EXPECT_FALSE(stored.IsEmpty()) << "the child's state stays in the slot";

    // The idle call works through the release queue on the main thread, and the live count then
    // drops by one.
    ASSERT_EQ(m_chainer.E().MP_DoIdleAlg(m_chainer.I()), 0);
    EXPECT_EQ(Alg().GetNumChildrenToRelease(), 0u);
    EXPECT_EQ(child.LiveInstances(), live - 1) << "released by the idle pass";

    ASSERT_EQ(m_chainer.E().MP_ChangeSampleRate(m_chainer.I(), 48000), 0);
    EXPECT_STREQ(Slot(0).GetStatusText().c_str(), "");
    EXPECT_TRUE(Slot(0).IsDisabled()) << "the rate alone does not enable it";

    // Emptying the journal first makes the count below cover the recreation only: one MP_SetChunk,
    // the kept state handed over once.
    child.Clear();
    // The slot is disabled at this point, so the toggle enables it and creates the child again.
    Alg().ToggleChildPluginEnabled(0, 0);
    ASSERT_NE(Slot(0).GetElement(), nullptr);
    EXPECT_EQ(child.LiveInstances(), live);
    EXPECT_EQ(CountOf(child.Journal(), "MP_SetChunk"), 1u) << child.Journal();
}

TEST_F(ChainerChildren, ReleaseOffTheMainThreadWaitsForTheMainThread)
{
    Load(0, "CFul");
    Load(1, "CFul");
    ChildModule child("ChildFull");
    ASSERT_TRUE(child.IsLoaded());
    const int32_t live = child.LiveInstances();
    Alg().ClearSlot(0, 0);
    Alg().ClearSlot(1, 0);
    // Moves both parked children from the pending list to the release queue, which is what
    // ReleasePendingElements works on.
    Alg().QueuePendingChildrenForRelease();
    ASSERT_EQ(Alg().GetNumChildrenToRelease(), 2u);

    {
        mv::MCLogCapture log;
        // Joining at once means the checks below run after the call has ended. Off the main thread
        // it must leave the queue and both children as they are and log a message.
        std::thread([&] { Alg().ReleasePendingElements(); }).join();
        EXPECT_EQ(Alg().GetNumChildrenToRelease(), 2u);
        EXPECT_EQ(child.LiveInstances(), live);
        // Other records may be captured too, so it is enough that one of them has this text.
        bool logged = false;
        for (const auto& r : log.Records())
            logged = logged || std::strcmp(r.text.c_str(), "This Function need to call on Main Thread") == 0;
        EXPECT_TRUE(logged);
    }
    ASSERT_EQ(m_chainer.E().MP_DoIdleAlg(m_chainer.I()), 0);
    EXPECT_EQ(Alg().GetNumChildrenToRelease(), 0u);
    EXPECT_EQ(child.LiveInstances(), live - 2);
}

TEST_F(ChainerChildren, RecordsOfTwoChildrenArePaddedToTheBufferCapacity)
{
    // Set before loading, so that the buffers sent by the loads already have this capacity.
    SetRecordCapacity(5);
    Load(0, "CFul");
    // Slot 3 leaves a gap on purpose: its child still gets record 1, as records are packed by
    // child and not placed by slot index.
    Load(3, "CMin");
    const auto buffers = SentRecordBuffers();
    ASSERT_FALSE(buffers.empty());
    const std::vector<uint8_t>& last = buffers.back();
    ASSERT_EQ(last.size(), 5u * 68);
    for (size_t r : {0u, 1u}) {
        EXPECT_EQ(Field(last, r, 48), 2u) << "inputs of record " << r;
        EXPECT_EQ(Field(last, r, 60), 2u) << "outputs of record " << r;
    }
    for (size_t r : {2u, 3u, 4u})
        EXPECT_TRUE(IsEmptyRecord(last, r)) << r;
}

TEST_F(ChainerChildren, ChildThatDoesNotFitIsRefusedWhole)
{
    SetRecordCapacity(2);
    Load(0, "CFul");
    Load(1, "CMin");
    ASSERT_NE(m_chainer.Type("CRtd"), nullptr);
    // Two records are already taken, so a third child has no place. It must be turned away without
    // disturbing the two that are loaded.
    Alg().LoadPluginTypeIntoSlot(2, m_chainer.Type("CRtd"), nullptr, 0);
    EXPECT_NE(Slot(0).GetElement(), nullptr);
    EXPECT_NE(Slot(1).GetElement(), nullptr);
    EXPECT_EQ(Slot(2).GetElement(), nullptr);
    EXPECT_STREQ(Slot(2).GetStatusText().c_str(), "doesn't fit in DSP memory");
    for (const auto& b : SentRecordBuffers())
        ASSERT_EQ(b.size(), 2u * 68) << "never more records than the buffer holds";

    // With no room at all nothing is sent.
    const size_t sent = SentRecordBuffers().size();
    // Two children still hold slots and need 136 bytes, while one record gives 68. The update must
    // send nothing, not a buffer with one child cut off.
    SetRecordCapacity(1);
    Alg().UpdateProcessBuffers();
    EXPECT_EQ(SentRecordBuffers().size(), sent);
}

TEST_F(ChainerChildren, PlacementLeavesEveryUsedSlotWithoutChildAndTheRecordsWithout)
{
    // Slot 1 stays free between the two, which shows that placement marks only slots in use.
    Load(0, "CFul");
    Load(2, "CFul");
    ChildModule child("ChildFull");
    ASSERT_TRUE(child.IsLoaded());
    const int32_t live = child.LiveInstances();
    int a = 0, b = 0;
    // No idle call follows, so the drop of two in the live count shows that placement itself
    // releases the children.
    EXPECT_EQ(m_chainer.E().MP_LocateDSP(m_chainer.I(), nullptr, &a, &b), 0);
    for (uint32_t i : {0u, 2u}) {
        EXPECT_EQ(Slot(i).GetElement(), nullptr);
        EXPECT_STREQ(Slot(i).GetStatusText().c_str(), "doesn't fit in DSP memory");
        // The state is stored in the slot before the child goes, so it is not lost with it.
        EXPECT_FALSE(Slot(i).GetStoredChunk().fChunk.IsEmpty());
    }
    EXPECT_TRUE(Slot(1).IsFree());
    EXPECT_EQ(child.LiveInstances(), live - 2);
    const auto buffers = SentRecordBuffers();
    ASSERT_FALSE(buffers.empty());
    EXPECT_TRUE(IsEmptyRecord(buffers.back(), 0)) << "sent without the children before they went";
}

// The GUI's slot rack, as far as the chainer drives it.
class Rack : public MISlotsContainer, public MISlotsContainerData {
public:
    // One item for each slot, sized once. The chainer writes into these items through the
    // reference that GetItems returns.
    explicit Rack(size_t slots) : m_items(slots) {}
    MISlotsContainerData* GetContainerData() override { return this; }
    void MarkChanged() override {}
    int32_t SetSelectedSlot(uint16_t) override { return 0; }
    std::vector<MCSlotsContainerItemData>& GetItems() override { return m_items; }

private:
    std::vector<MCSlotsContainerItemData> m_items;
};

// The GUI hands the chainer its rack through the protected setter.
struct RackAccess : DynamicChainerBaseAlg {
    // A protected member may be named only through the derived class, but the resulting pointer
    // has the base's type and so works on any chainer. No RackAccess object is ever created.
    static void Set(DynamicChainerBaseAlg& alg, MISlotsContainer* rack) { (alg.*&RackAccess::SetSlotsContainer)(rack); }
};

TEST_F(ChainerChildren, RackRecordsShowNoFailureThatHasGone)
{
    using Item = MCSlotsContainerItemData;
    constexpr uint16_t kStale = Item::kResourceFailure | Item::kLoadFailure | Item::kDisabled;
    Alg().SetGUIPointer("Primary", new mv::X_CStandardGUI_SubViews(nullptr, "Primary"));
    Rack rack(Alg().GetNumSlots());
    RackAccess::Set(Alg(), &rack);
    Load(0, "CFul");
    Load(1, "CFul");
    Alg().ToggleChildPluginEnabled(1, 0);
    ASSERT_TRUE(Slot(1).IsDisabled());
    // Slot 2 is made by hand to look like one whose plug-in was not found: a stored name and a
    // status text, but no child.
    Slot(2).GetStoredChunk().fPluginName = "Gone";
    Slot(2).SetStatusText(cPluginSlot::kMissingPluginText);
    const std::string full = m_chainer.Type("CFul")->GetName().c_str();

    // The disabled slot 1 has no child either, yet it counts as holding a plug-in and shows its
    // name. The free slot 3 must lose every flag and its text.
    struct Case {
        uint32_t slot;
        uint16_t flags;  // of the kinds below
        std::string text;
    } cases[] = {
        {0, Item::kHoldsPlugin, full},
        {1, Item::kHoldsPlugin | Item::kDisabled, full},
        {2, Item::kHoldsPlugin | Item::kLoadFailure, "Gone"},
        {3, 0, ""},
    };
    // Each record starts with all four flags set, so one that the fill forgets to clear shows up
    // as a wrong value.
    for (const Case& c : cases)
        rack.GetItems()[c.slot].fFlags = kStale | Item::kHoldsPlugin;
    Alg().FillSlotRackRecords();
    for (const Case& c : cases) {
        // The mask leaves out other flags the chainer may set in the record.
        EXPECT_EQ(rack.GetItems()[c.slot].fFlags & (kStale | Item::kHoldsPlugin), c.flags) << "slot " << c.slot;
        EXPECT_STREQ(rack.GetItems()[c.slot].fText.c_str(), c.text.c_str()) << "slot " << c.slot;
    }
    // The rack is a local and the chainer outlives it, so it must be detached before the test
    // returns.
    RackAccess::Set(Alg(), nullptr);
}

// A child whose type cannot run at the chainer's rate, whether added or read
// from a saved rack, is disabled with its state kept, and can be enabled
// once the rate is one it supports.
TEST_F(ChainerChildren, ChildRefusedForItsRateAtCreationIsDisabledAndComesBack)
{
    using Item = MCSlotsContainerItemData;
    constexpr uint32_t kChunkType = 0x58507374u;  // 'XPst'
    Alg().SetGUIPointer("Primary", new mv::X_CStandardGUI_SubViews(nullptr, "Primary"));
    Rack rack(Alg().GetNumSlots());
    RackAccess::Set(Alg(), &rack);
    CChainerElementType* type = m_chainer.Type("CFul");
    ASSERT_NE(type, nullptr);
    // The test rests on this limit: 192000 has to be refused and 48000 accepted.
    ASSERT_EQ(type->GetMaxSampleRate(), 96000u);
    const std::string name = type->GetName().c_str();

    // A saved rack with the child in slot 0 and a state of its own.
    Load(0, "CFul");
    ASSERT_EQ(Slot(0).GetElement()->SetControllerValue(0, 700.0), 0);
    mv::Utils::MCStMemObj saved, savedDisabled;
    // The order matters: this chunk is taken while the child is enabled, the next one after it is
    // disabled. The slot is then emptied so that the first case starts from a free one.
    ASSERT_EQ(m_chainer.E().MP_GetChunk(m_chainer.I(), kChunkType, saved, false), 0);
    ASSERT_EQ(Alg().DisableChildPlugin(0), 0);
    ASSERT_EQ(m_chainer.E().MP_GetChunk(m_chainer.I(), kChunkType, savedDisabled, false), 0);
    Alg().RemoveChildPlugin(0);
    ASSERT_TRUE(Slot(0).IsFree());

    auto restore = [&](const mv::Utils::MCStMemObj& chunk) {
        EXPECT_EQ(m_chainer.E().MP_SetChunk(m_chainer.I(), kChunkType,
                                            mv::Utils::MCStConstMemObj(chunk.Data(), chunk.Size())),
                  0);
    };
    // A child that is only added has no saved state, so its later creation must not be handed a
    // chunk. Both restored ones must get theirs once.
    struct Case {
        const char* how;
        std::function<void()> put;
        bool withState;
    } cases[] = {
        {"added", [&] { Alg().AddChildPluginOfType(0, type); }, false},
        {"restored", [&] { restore(saved); }, true},
        {"restored disabled, then enabled",
         [&] {
             restore(savedDisabled);
             // A failed ASSERT here leaves only the lambda.
             ASSERT_TRUE(Slot(0).IsDisabled());
             Alg().EnableChildPlugin(0);
         },
         true},
    };
    // This handle keeps the module loaded through the loop, so its journal and counters last while
    // children come and go.
    ChildModule child("ChildFull");
    ASSERT_TRUE(child.IsLoaded());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // The slot is free when the rate changes, so the refusal comes from creating the child and
        // not from the rate pass over loaded children.
        ASSERT_EQ(m_chainer.E().MP_ChangeSampleRate(m_chainer.I(), 192000), 0);
        c.put();
        EXPECT_EQ(Slot(0).GetElement(), nullptr);
        EXPECT_TRUE(Slot(0).IsDisabled());
        EXPECT_STREQ(Slot(0).GetStatusText().c_str(), ChainerStatusText::kUnsupportedRate);
        // Enabling returns 0 although no child is created, so the result alone does not tell
        // whether the slot is running.
        EXPECT_EQ(Alg().EnableChildPlugin(0), 0);
        EXPECT_EQ(Slot(0).GetElement(), nullptr) << "not at this rate";
        Alg().FillSlotRackRecords();
        EXPECT_EQ(rack.GetItems()[0].fFlags & (Item::kHoldsPlugin | Item::kLoadFailure),
                  Item::kHoldsPlugin | Item::kLoadFailure);
        EXPECT_STREQ(rack.GetItems()[0].fText.c_str(), name.c_str());

        // The rack item is checked below without another FillSlotRackRecords call, so the rate
        // change has to refresh it by itself.
        ASSERT_EQ(m_chainer.E().MP_ChangeSampleRate(m_chainer.I(), 48000), 0);
        EXPECT_STREQ(Slot(0).GetStatusText().c_str(), "");
        EXPECT_TRUE(Slot(0).IsDisabled());
        EXPECT_TRUE(rack.GetItems()[0].fFlags & Item::kDisabled);
        EXPECT_STREQ(rack.GetItems()[0].fText.c_str(), name.c_str());

        child.Clear();
        EXPECT_EQ(Alg().EnableChildPlugin(0), 0);
        ASSERT_NE(Slot(0).GetElement(), nullptr);
        EXPECT_FALSE(Slot(0).IsDisabled());
        EXPECT_EQ(CountOf(child.Journal(), "MP_SetChunk"), c.withState ? 1u : 0u) << child.Journal();
        // With the rate supported again, a plain off and on must work as for any other child.
        Alg().ToggleChildPluginEnabled(0, 0);
        EXPECT_EQ(Slot(0).GetElement(), nullptr);
        Alg().ToggleChildPluginEnabled(0, 0);
        EXPECT_NE(Slot(0).GetElement(), nullptr);
        // Leaves the slot free, as the next case needs.
        Alg().RemoveChildPlugin(0);
        ASSERT_TRUE(Slot(0).IsFree());
    }
    RackAccess::Set(Alg(), nullptr);
}

TEST_F(ChainerChildren, SetupSwitchTurnsEveryChildToItsOtherSetupAndShowsTheControlsAgain)
{
    Load(0, "CFul");
    Load(1, "CFul");
    Load(2, "CFul");
    struct Case {
        uint32_t slot;
        mv::MCFourCC before, after;
    } cases[] = {
        {0, mv::kSetupCodeA, mv::kSetupCodeB},
        {1, mv::kSetupCodeB, mv::kSetupCodeA},
        {2, mv::MCFourCC("A___"), mv::kSetupCodeA},  // neither: to A
    };
    // Each child is put in its own starting setup, so the switch has to go by the child's current
    // code and not by the chainer's active setup.
    for (const Case& c : cases)
        ASSERT_EQ(Slot(c.slot).GetElement()->SetActiveSetupType(c.before), 0);
    mv::sCONTROL_PARAM gain;
    gain.m_name = "Gain";
    gain.SetScaleLin(-60.0, 12.0, 0.5);
    const size_t control = Alg().AddParam(gain);
    ASSERT_EQ(Alg().ChangeActiveSetup(mv::kSetupB), 0);
    // Changing the setup may itself mark the control, so the mark is cleared and the one found at
    // the end comes from ApplyActiveSetupToChildren.
    Alg().ClearParamChanged(control, mv::kSetupB);

    Alg().ApplyActiveSetupToChildren();
    for (const Case& c : cases) {
        // Starts as unknown, so a call that returns 0 without writing the code would fail the
        // comparison.
        mv::MCFourCC now(mv::MCFourCC::kUnknown);
        ASSERT_EQ(Slot(c.slot).GetElement()->GetActiveSetupType(&now), 0);
        EXPECT_EQ(now, c.after) << "slot " << c.slot;
    }
    EXPECT_TRUE(Alg().IsParamChanged(control, mv::kSetupB)) << "the active setup's controls are shown again";
}

TEST_F(ChainerChildren, SlotChangeTellsEveryGUITheActiveSetup)
{
    auto* primary = new mv::X_CStandardGUI_SubViews(nullptr, "Primary");
    auto* second = new mv::X_CStandardGUI_SubViews(nullptr, "Second");
    Alg().SetGUIPointer("Primary", primary);
    Alg().SetGUIPointer("Second", second);
    ASSERT_EQ(Alg().ChangeActiveSetup(mv::kSetupB), 0);
    // Changing the active setup alone does not reach the GUIs. They still show A here, which makes
    // the switch to B after the load visible.
    ASSERT_EQ(primary->GetShownSetup(), mv::kSetupA);
    // No slot rack: every step but the rack's marking.
    ASSERT_EQ(Alg().GetSlotsContainer(), nullptr);
    Load(0, "CFul");
    EXPECT_EQ(primary->GetShownSetup(), mv::kSetupB);
    EXPECT_EQ(second->GetShownSetup(), mv::kSetupB);

    ASSERT_EQ(Alg().ChangeActiveSetup(mv::kSetupA), 0);
    // Called without a slot, the update still has to pass on the active setup.
    Alg().UpdateAfterSlotChange(DynamicChainerBaseAlg::kNoSlot);
    EXPECT_EQ(primary->GetShownSetup(), mv::kSetupA);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Environment);
    // Environment's SetUp runs before the first test, so the root folders and the main thread are
    // set before any chainer is created. The test framework owns and deletes the environment
    // object.
    return RUN_ALL_TESTS();
}
