// The artist test module as a whole: discovery once per process, the factory
// presets of ArtistTest.res/Presets/1050 ("Initial Stereo": ChildFull reading
// the main inputs, ChildMinimal reading ChildFull; "Second Stereo":
// ChildAPI3Routed; "Audible Stereo": ChildFull at -6 dB into two summer
// slots), the rack state, the bus routing and latency of that rack, the
// native set of utility types, the 'UDSR' resamplers' "UpDown Active", and
// the operations by slot id.

#include <filesystem>
#include <fstream>
#include <sstream>

#include <pugixml.hpp>

#include "artist/ArtistChainerBaseAlg.h"
#include "platform/morvalib/MorvaFolders.h"
#include "platform/morvalib/PluginViewManager.h"
#include "tests/chainer/ChainerTestHost.h"

using namespace ChainerTest;
namespace PVM = mvMorvaV14_0_83_84::PluginViewManager;

namespace {

// The cast is unchecked. It holds because the test module's factory makes an ArtistTestAlg, which
// derives from ArtistChainerBaseAlg.
ArtistChainerBaseAlg& Artist(Instance& i) { return static_cast<ArtistChainerBaseAlg&>(i.Alg()); }

// A slot that does not exist and a slot without an element both give "", so a comparison with an
// expected name fails instead of following a null pointer.
std::string SlotChild(ArtistChainerBaseAlg& alg, uint32_t index)
{
    cPluginSlot* slot = alg.GetSlot(index);
    return slot != nullptr && slot->HasElement() ? slot->GetElement()->GetName().c_str() : "";
}

// The chunk of one factory preset, as the file holds it.
std::string FactoryChunk(const char* name)
{
    // A failed load is reported but does not stop the helper. Lookups on the empty document then
    // yield null nodes, which print nothing, and the result is an empty string.
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(FACTORY_PRESETS));
    std::ostringstream text;
    // The first child of the named Preset is the chunk element itself. The raw format adds no
    // indentation or line breaks to it.
    doc.child("Presets")
        .find_child_by_attribute("Preset", "Name", name)
        .first_child()
        .print(text, "", pugi::format_raw | pugi::format_no_declaration);
    return text.str();
}

// Wraps `state` as the rack state of setup 0, the active one, with setup 1 empty and no
// parameters. The text goes in unescaped, so the caller must pass well-formed XML.
std::string Chunk(const std::string& state)
{
    return "<MorvaAlgChunk version=\"1\" chunk_type=\"0\" specific=\"0\" active_setup=\"0\" num_params=\"0\">"
           "<setup index=\"0\"><param_states></param_states><alg_state>" +
           state +
           "</alg_state></setup><setup index=\"1\"><param_states></param_states><alg_state/></setup>"
           "</MorvaAlgChunk>";
}

// Calls the algorithm directly rather than the module's export. The size passed leaves out the
// terminating null.
int32_t SetChunk(Instance& i, const std::string& chunk)
{
    return i.Alg().SetChunk(0, mvMorvaV14_0_83_84::Utils::MCStConstMemObj(chunk.data(), chunk.size()));
}

// A slot whose plug-in no scan finds. A state that holds it is expected to be refused with
// kPluginsMissing.
const char* kMissingSlot =
    "<slot><slot_data><plugin_name>Gone</plugin_name><plugin_id>Gone</plugin_id><plugin_vendor>Morva</plugin_vendor>"
    "</slot_data></slot>";

}  // namespace

// The count goes from `before` to +1 with the first instance, stays there for the second, and
// reaches +2 with the third, which is created after the other two are gone.
TEST(ArtistDiscovery, ScansOncePerProcessWhileAnInstanceLives)
{
    // The count belongs to the process and other tests also create instances, so only differences
    // from this starting value are compared.
    const uint64_t before = mv::MSC::GetScanCount();
    {
        // The braces around this part matter: both instances are destroyed at its end, which is
        // what makes the third one scan again.
        Instance first;
        ASSERT_EQ(first.CreateResult(), 0);
        EXPECT_EQ(mv::MSC::GetScanCount(), before + 1);
        const std::vector<uint32_t> filter = Artist(first).GetScanComponentTypes();
        EXPECT_EQ(filter, (std::vector<uint32_t>{mv::MCFourCC("raPI").Code(), mv::MCFourCC("nsPI").Code()}));
        // An explicit discovery succeeds without scanning. The next count check covers this call
        // as well as the second instance's creation.
        EXPECT_EQ(Artist(first).DiscoverChildComponents(), 0);
        Instance second;
        ASSERT_EQ(second.CreateResult(), 0);
        EXPECT_EQ(mv::MSC::GetScanCount(), before + 1);
        // The second instance did no scan of its own, yet it can still create the children of its
        // preset.
        EXPECT_EQ(SlotChild(Artist(second), 0), "ChildFull");
    }
    Instance third;
    ASSERT_EQ(third.CreateResult(), 0);
    EXPECT_EQ(mv::MSC::GetScanCount(), before + 2);
}

// Each test gets its own instance, already holding the "Initial Stereo" rack: ChildFull in slot 0
// and ChildMinimal in slot 1. Many expectations below start from that rack.
class ArtistRack : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Alerts are kept outside the instance, so those of an earlier test would still be listed.
        // The missing-child test counts on finding exactly one.
        PVM::ClearAlerts();
        ASSERT_EQ(m_i.CreateResult(), 0);
    }
    ArtistChainerBaseAlg& Alg() { return Artist(m_i); }
    Instance m_i;
};

TEST_F(ArtistRack, FirstCreationLoadsTheInitialFlavorOfTheLayout)
{
    // The suffix begins with a space because it is appended to the flavor: "Initial" and " Stereo"
    // give the preset name "Initial Stereo".
    EXPECT_EQ(Alg().GetLayoutNameSuffix(), " Stereo");
    ASSERT_EQ(Alg().GetNumSlots(), 2u);
    EXPECT_EQ(SlotChild(Alg(), 0), "ChildFull");
    EXPECT_EQ(SlotChild(Alg(), 1), "ChildMinimal");
    EXPECT_STREQ(Alg().GetCurrentFlavor().c_str(), "Initial");
    EXPECT_TRUE(Alg().IsInitialPresetLoaded());

    // The state written holds the flavor only.
    mv::Utils::MCStMemObj out;
    // The text below is built with the object's explicit size, so it does not depend on a
    // terminating null in the buffer.
    ASSERT_EQ(Alg().GetChunk(0, out, false), 0);
    const std::string text(reinterpret_cast<const char*>(out.Data()), static_cast<size_t>(out.Size()));
    EXPECT_NE(text.find("<CurrentFlavor>Initial</CurrentFlavor>"), std::string::npos) << text;
    // "<slot" cannot match the chunk's own <setup> elements, so finding it would mean that the
    // rack's slots had been written out.
    EXPECT_EQ(text.find("<slot"), std::string::npos) << text;
}

TEST_F(ArtistRack, AStateOfOnlyAFlavorLoadsThatFlavorUnlessItIsCurrent)
{
    // The element's address serves as its identity. If it is unchanged after the state is read,
    // the rack was left alone rather than rebuilt with an equal child.
    CElementInstance* child = Alg().GetSlot(0)->GetElement();
    EXPECT_EQ(SetChunk(m_i, Chunk("<CurrentFlavor>Initial</CurrentFlavor>")), 0);
    EXPECT_EQ(Alg().GetSlot(0)->GetElement(), child);
    ASSERT_EQ(Alg().GetNumSlots(), 2u);

    // A flavor other than the current one does replace the rack: two slots become the single
    // ChildAPI3Routed of "Second Stereo".
    EXPECT_EQ(SetChunk(m_i, Chunk("<CurrentFlavor>Second</CurrentFlavor>")), 0);
    EXPECT_STREQ(Alg().GetCurrentFlavor().c_str(), "Second");
    ASSERT_EQ(Alg().GetNumSlots(), 1u);
    EXPECT_EQ(SlotChild(Alg(), 0), "ChildAPI3Routed");
}

TEST_F(ArtistRack, ReadingTheSameStateAgainReusesEveryChild)
{
    ChildModule full("ChildFull");
    // The count is taken while the rack already holds its ChildFull. An equal count afterwards
    // shows that no extra instance was created and left alive.
    const int32_t live = full.LiveInstances();
    CElementInstance* first = Alg().GetSlot(0)->GetElement();
    CElementInstance* second = Alg().GetSlot(1)->GetElement();
    ASSERT_EQ(SetChunk(m_i, FactoryChunk("Initial Stereo")), 0);
    ASSERT_EQ(Alg().GetNumSlots(), 2u);
    EXPECT_EQ(Alg().GetSlot(0)->GetElement(), first);
    EXPECT_EQ(Alg().GetSlot(1)->GetElement(), second);
    EXPECT_EQ(full.LiveInstances(), live);
    // Children set aside while the state is read must all have been taken up again, with none left
    // over.
    EXPECT_EQ(Alg().GetNumReusableChildren(), 0u);
}

TEST_F(ArtistRack, AMissingChildFailsTheWholeStateWithTheAlert)
{
    CElementInstance* child = Alg().GetSlot(0)->GetElement();
    // The second slot names a child that can be loaded. The state is still refused as a whole, so
    // one missing plug-in does not lead to a partial rack.
    const std::string chunk = Chunk(std::string(kMissingSlot) +
                                    "<slot><slot_data><plugin_name>ChildFull</plugin_name>"
                                    "<plugin_id>CFul</plugin_id><plugin_vendor>Morva"
                                    "</plugin_vendor></slot_data></slot>");
    EXPECT_EQ(SetChunk(m_i, chunk), mv::kPluginsMissing);
    const auto alerts = PVM::GetAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_STREQ(alerts[0].m_title.c_str(), "Error: Plugin/s missing");
    EXPECT_STREQ(alerts[0].m_message.c_str(),
                 "One or more of your artist DLLs is missing.\nPlease reinstall your plugins or contact Morva Tech "
                 "Support for further assistance.\n");
    // The old rack stays.
    ASSERT_EQ(Alg().GetNumSlots(), 2u);
    EXPECT_EQ(Alg().GetSlot(0)->GetElement(), child);

    // Through the export too, and silently with "suppress_alertbox".
    const std::filesystem::path suppress =
        std::string(mv::MorvaFolders::GetDiagnosticsFolder().c_str()) + "/suppress_alertbox";
    // The existence of this folder is enough to silence the alert; nothing is put into it.
    std::filesystem::create_directories(suppress);
    // The alert checked above is dropped first, so the empty list below speaks for the exported
    // call alone.
    PVM::ClearAlerts();
    EXPECT_EQ(m_i.E().MP_SetChunk(m_i.I(), 0, mv::Utils::MCStConstMemObj(chunk.data(), chunk.size())),
              mv::kPluginsMissing);
    EXPECT_TRUE(PVM::GetAlerts().empty());
    // The folder outlives the process, and leaving it would silence the alert in later runs. The
    // checks before this line are non-fatal, so the removal is reached even when one of them
    // fails.
    std::filesystem::remove_all(suppress);
}

TEST_F(ArtistRack, ConnectionsAndLawsNamingWhatTheStateLacksAreSkipped)
{
    // One slot reading channel 7 of itself and slot 9; laws on slot 0 and slot 5.
    const std::string chunk = Chunk(
        "<slot><SlotArtistInputs><ArtistInput>9,0</ArtistInput><ArtistInput>0,7</ArtistInput></SlotArtistInputs>"
        "<slot_data><plugin_name>ChildFull</plugin_name><plugin_id>CFul</plugin_id><plugin_vendor>Morva"
        "</plugin_vendor></slot_data></slot><link_laws_table>"
        "<link_law src_param='4' trg_slot_id='0' trg_cntrl_name='Gain' trg_lead_param='0'/>"
        "<link_law src_param='4' trg_slot_id='5' trg_cntrl_name='Gain' trg_lead_param='0'/></link_laws_table>"
        "<preset_laws_table><preset_law src_param='4' trg_slot_id='70000'/></preset_laws_table>");
    // Entries that name missing slots or channels do not make the state fail: the call returns 0
    // and the rest of the state is applied.
    ASSERT_EQ(SetChunk(m_i, chunk), 0);
    ASSERT_EQ(Alg().GetNumSlots(), 1u);
    // Of the two link laws only the one on slot 0 survives, since the rack has no slot 5.
    EXPECT_EQ(Alg().GetLinkLawTable().GetNumLaws(), 1u);
    EXPECT_EQ(Alg().GetLinkLawTable().GetLaw(0)->trg_slot_id, 0);
    // The target 70000 does not even fit a 16-bit slot id. The law is dropped, not attached to
    // some other slot.
    EXPECT_EQ(Alg().GetPresetsTable().GetNumLaws(), 0u);
    // As the last slot it is the bypass slot and reads the chainer's inputs;
    // its outputs have no reader.
    EXPECT_EQ(Alg().GetSlot(0)->GetOutputChannel(0), 5);
    // Moves control 4, the source of the surviving law. Nothing is compared afterwards; the update
    // only has to run to its end with the skipped entries absent.
    Alg().SendAndFreeBuffers(Alg().UpdateParamState(4, 500, false), 0, true);
}

TEST_F(ArtistRack, MarkedSlotsAreTheBypassAndDelaySlotsAndOnlyTheBypassSlotHearsTheRackBypass)
{
    // Slot 0 is marked Delay and slot 1 Bypass, while slot 2 has no mark. ChildFull sits in both
    // slot 1 and slot 2, which the journal counts below rely on.
    const std::string chunk = Chunk(
        "<slot><SlotArtistInputs><ArtistInput>-10,0</ArtistInput><ArtistInput>-10,1</ArtistInput></SlotArtistInputs>"
        "<slot_PrivateDataMap><Delay/></slot_PrivateDataMap><slot_data><plugin_name>ChildMinimal</plugin_name>"
        "<plugin_id>CMin</plugin_id><plugin_vendor>Morva</plugin_vendor></slot_data></slot>"
        "<slot><SlotArtistInputs><ArtistInput>0,0</ArtistInput><ArtistInput>0,1</ArtistInput></SlotArtistInputs>"
        "<slot_PrivateDataMap><Bypass/></slot_PrivateDataMap><slot_data><plugin_name>ChildFull</plugin_name>"
        "<plugin_id>CFul</plugin_id><plugin_vendor>Morva</plugin_vendor></slot_data></slot>"
        "<slot><slot_data><plugin_name>ChildFull</plugin_name><plugin_id>CFul</plugin_id><plugin_vendor>Morva"
        "</plugin_vendor></slot_data></slot>");
    ASSERT_EQ(SetChunk(m_i, chunk), 0);
    ASSERT_EQ(Alg().GetNumSlots(), 3u);
    // The marks decide here, not the position: the bypass slot is 1 although slot 2 is the last
    // one.
    EXPECT_EQ(Alg().GetDelaySlotIndex(), 0u);
    EXPECT_EQ(Alg().GetBypassSlotIndex(), 1u);
    EXPECT_TRUE(Alg().HasBypassControl(1));
    EXPECT_FALSE(Alg().HasBypassControl(2));

    ChildModule full("ChildFull");
    full.Clear();
    Alg().SendAndFreeBuffers(Alg().SetBypass(true), 0, true);
    // The journal belongs to the plug-in, not to one instance, and two slots hold ChildFull. A
    // count of 1 therefore means that the unmarked slot 2 did not hear the bypass.
    EXPECT_EQ(CountOf(full.Journal(), "MP_SetBypass"), 1u) << full.Journal();

    // The full update after it updates the bypass slot's child only; the next one all.
    ChildModule minimal("ChildMinimal");
    minimal.Clear();
    full.Clear();
    // This first update is the limited one that follows the bypass change. ChildFull's count of 1
    // again excludes slot 2.
    Alg().SendAndFreeBuffers(Alg().UpdateDSPCoefs(true), 0, true);
    EXPECT_EQ(CountOf(minimal.Journal(), "UpdateAlg"), 0u) << minimal.Journal();
    EXPECT_EQ(CountOf(full.Journal(), "UpdateAlg"), 1u) << full.Journal();
    // The journals are not cleared in between. ChildMinimal's count was still 0, so the 1 expected
    // below comes from this second update.
    Alg().SendAndFreeBuffers(Alg().UpdateDSPCoefs(true), 0, true);
    EXPECT_EQ(CountOf(minimal.Journal(), "UpdateAlg"), 1u) << minimal.Journal();
}

TEST_F(ArtistRack, SlotsReadTheBusChannelsTheirSourcesWrite)
{
    // 2 in, 2 out: 0-1 inputs, 2-3 outputs, 4 silence, 5 discard.
    cPluginSlot* full = Alg().GetSlot(0);
    cPluginSlot* minimal = Alg().GetSlot(1);
    EXPECT_EQ(full->GetInputChannel(0), 0);
    EXPECT_EQ(full->GetInputChannel(1), 1);
    // The fixed channels take 2 + 2 + 1 + 1 = 6 places, numbers 0 to 5, so the first channel that
    // a slot gets for itself is 6.
    EXPECT_EQ(full->GetOutputChannel(0), 6);
    EXPECT_EQ(full->GetOutputChannel(1), 7);
    // Six fixed channels and ChildFull's two make 8. ChildMinimal adds none, as no slot reads its
    // outputs.
    EXPECT_EQ(Alg().GetMatrixSize(), 8u);
    // No slot is marked "Bypass": the last one is the bypass slot, and as
    // the last slot it reads the chainer's inputs. None is the delay slot.
    EXPECT_EQ(Alg().GetBypassSlotIndex(), 1u);
    // The bypass slot's routing wins over the preset, which has ChildMinimal reading ChildFull.
    // Otherwise these inputs would be channels 6 and 7.
    EXPECT_EQ(minimal->GetInputChannel(0), 0);
    EXPECT_EQ(minimal->GetInputChannel(1), 1);
    EXPECT_EQ(Alg().GetDelaySlotIndex(), DynamicChainerBaseAlg::kNoSlot);
}

TEST_F(ArtistRack, ThroughDelayAddsUpAlongTheChainAndACycleEnds)
{
    // ChildFull contributes its 64 samples and ChildMinimal nothing, so the sum is 64 at both
    // slots.
    EXPECT_EQ(Alg().GetAccumulatedThroughDelay(0), 64);
    EXPECT_EQ(Alg().GetAccumulatedThroughDelay(1), 64);
    // ChildFull now also reads ChildMinimal: a cycle.
    Alg().GetSlot(0)->SetArtistInput(1, 0, 1);
    // The walk back through the sources must stop at a slot it is already visiting. It has to
    // return, and ChildFull's 64 may be counted only once.
    EXPECT_EQ(Alg().GetAccumulatedThroughDelay(0), 64);
    // Building the routing and evaluating the rates must also come to an end while the cycle is in
    // place.
    Alg().BuildIORouting();
    EXPECT_EQ(Alg().EvaluateUpDownSampling(), 1);
}

TEST_F(ArtistRack, TheLatencyIntoTheSlotFeedingAnOutputReachesTheHost)
{
    // ChildMinimal as the first summer slot: it feeds output 0 and reads ChildFull (64).
    cPluginSlot* minimal = Alg().GetSlot(1);
    // The flag and the name below make the slot pass for a hidden summer. Its element is still
    // ChildMinimal, so the delay into it stays the 64 samples of ChildFull.
    minimal->fHiddenUtility = 1;
    minimal->SetPluginName("MorvaSoundBuffSummer");
    // The slot was changed directly, so the routing has to be built again before its output
    // channel and the latency reflect that.
    Alg().BuildIORouting();
    EXPECT_EQ(minimal->GetOutputChannel(0), 2) << "output 0 of the chainer";
    EXPECT_EQ(Alg().GetLatency(), 64);
    // The value -1 stands for "never reported". The loop runs through all recorded calls and keeps
    // the last one, because creating the instance may already have reported a latency.
    int64_t reported = -1;
    for (const mv::MShellHostCall& call : m_i.Host().RecordedCalls())
        if (call.selector == mv::HostSelector::kNotifyHost43)
            reported = call.a1;
    EXPECT_EQ(reported, 64);
    EXPECT_EQ(Alg().EvaluateUpDownSampling(), 1);
    EXPECT_EQ(Alg().GetSlotRateLevel(0), 0);
    EXPECT_EQ(Alg().GetSlotRateLevel(1), 0);
}

TEST_F(ArtistRack, ARackOfMoreThan255SlotsIsDetachedWhole)
{
    // 300 slots are more than an 8-bit count can hold: cut to 8 bits, 300 becomes 44. Replacing
    // the rack must remove all of them, not just such a remainder.
    std::string slots;
    for (int i = 0; i < 300; ++i)
        slots +=
            "<slot><slot_data><plugin_name>ChildMinimal</plugin_name><plugin_id>CMin</plugin_id>"
            "<plugin_vendor>Morva</plugin_vendor></slot_data></slot>";
    ASSERT_EQ(SetChunk(m_i, Chunk(slots)), 0);
    ASSERT_EQ(Alg().GetNumSlots(), 300u);
    ASSERT_EQ(SetChunk(m_i, FactoryChunk("Initial Stereo")), 0);
    // Exactly the two preset slots remain, so nothing of the long rack is left behind them.
    ASSERT_EQ(Alg().GetNumSlots(), 2u);
    EXPECT_EQ(SlotChild(Alg(), 0), "ChildFull");
    EXPECT_EQ(SlotChild(Alg(), 1), "ChildMinimal");
}

TEST_F(ArtistRack, RatesFollowTheSlotsRateLevels)
{
    // Up/down sampling off: one rate for the whole chain.
    EXPECT_EQ(Alg().GetRateFactor(), 1);
    // Zero steps go with a rate factor of 1, as 2 to the power 0 is 1.
    EXPECT_EQ(Alg().GetOversamplingSteps(), 0);
    struct Case {
        int32_t level;
        uint32_t rate;
    };
    // The rate is 48000 times 2 to the level: -2 gives 12000 and 1 gives 96000. kNoRateLevel
    // counts as level 0. At -40 the result rounds down to 0; a plain 32-bit shift by 40 would be
    // undefined, so such levels need their own handling.
    for (const Case& c : {Case{-2, 12000}, Case{1, 96000}, Case{0, 48000},
                          Case{ArtistChainerBaseAlg::kNoRateLevel, 48000}, Case{-40, 0}}) {
        Alg().SetSlotRateLevel(0, c.level);
        EXPECT_EQ(Alg().GetSlotSampleRate(0), c.rate) << c.level;
    }
    // The rack has two slots. An index outside it gets the base rate instead of an error.
    EXPECT_EQ(Alg().GetSlotSampleRate(7), 48000u) << "no such slot";
}

TEST_F(ArtistRack, ANativeHostGetsTheMatrixUtilityTypesOnce)
{
    // 2 in, 2 out: every channel count of the set-up is at least 2.
    struct Case {
        const char* code;
        const char* name;
        int32_t inputs, outputs;  // -1: not checked here
    };
    const Case cases[] = {
        {"utGn", "MatrixGainV", 2, 2},
        {"sbSm", "MorvaSoundBuffSummer", 12, 1},
        {"utMx", "MatrixMixer", 12, 1},
        {"utMD", "MatrixMixerWithDelay", -1, 2},
        {"utCP", "MatrixCopy", 12, 12},
        {"sbCP", "MorvaSoundBufCopy", 12, 12},
        {"utVU", "MatrixVUs", 2, 0},
        {"utMp", "MatrixMuxWithSmoothedGainV", 4, 2},
        {"utSG", "MatrixSmoothGainV256", 2, 2},
        {"utSD", "MatrixSmoothDelay", 2, 2},
        {"utMS", "MatrixMixerDelaySmoothedGains", -1, 1},
        {"utFD", "MatrixFadeInOut", 2, 2},
    };
    // The shell is a native host: discovery set them up.
    ASSERT_TRUE(Alg().IsNative());
    std::vector<CChainerElementType*> types;
    // Only the subtype of the id is filled in, which is enough for the lookup to find a utility
    // type.
    for (const Case& c : cases) {
        mv::MCPluginUniqueID id;
        id.setComponentSubType(mv::MCFourCC(c.code));
        CChainerElementType* type = Alg().FindPluginType(id);
        // Each pointer is kept in the order of `cases`, so that the second pass can compare it
        // with a new lookup.
        types.push_back(type);
        ASSERT_NE(type, nullptr) << c.code;
        EXPECT_STREQ(type->GetName().c_str(), c.name) << c.code;
        // Converted to unsigned, the -1 marker would become a huge count, so it has to be filtered
        // out before the comparison.
        if (c.inputs >= 0) {
            EXPECT_EQ(type->GetNumInputs(), static_cast<uint32_t>(c.inputs)) << c.code;
        }
        EXPECT_EQ(type->GetNumOutputs(), static_cast<uint32_t>(c.outputs)) << c.code;
    }
    // Discovery already ran this once. Running it again must succeed and leave the registered
    // types as they are, which the loop below checks by address.
    EXPECT_EQ(Alg().InitNativeProcessing(), 0);
    for (size_t i = 0; i < types.size(); ++i) {
        mv::MCPluginUniqueID id;
        id.setComponentSubType(mv::MCFourCC(cases[i].code));
        EXPECT_EQ(Alg().FindPluginType(id), types[i]) << cases[i].code << " not made again";
    }
}

TEST_F(ArtistRack, TheMeterSlotReadsTheChainersOutputs)
{
    // Builds the state of a hidden summer slot that reads one channel of slot 0.
    auto summer = [](int channel) {
        return "<slot><HiddenUtilitySlot/><SlotArtistInputs><ArtistInput>0," + std::to_string(channel) +
               "</ArtistInput></SlotArtistInputs><slot_data><plugin_name>MorvaSoundBuffSummer</plugin_name>"
               "<plugin_id>sbSm</plugin_id></slot_data></slot>";
    };
    // ChildFull carries the Bypass mark so that the role does not fall to the last slot. That slot
    // is the meter here, and as the bypass slot it would read the chainer's inputs.
    const std::string chunk = Chunk(
        "<slot><SlotArtistInputs><ArtistInput>-10,0</ArtistInput><ArtistInput>-10,1</ArtistInput></SlotArtistInputs>"
        "<slot_PrivateDataMap><Bypass/></slot_PrivateDataMap><slot_data><plugin_name>ChildFull</plugin_name>"
        "<plugin_id>CFul</plugin_id><plugin_vendor>Morva</plugin_vendor></slot_data></slot>" +
        summer(0) + summer(1) +
        "<slot><slot_data><plugin_name>MatrixVUs</plugin_name><plugin_id>utVU</plugin_id></slot_data></slot>");
    ASSERT_EQ(SetChunk(m_i, chunk), 0);
    ASSERT_EQ(Alg().GetNumSlots(), 4u);
    // The meter slot is found by its element type: nothing in its state marks it, and it lists no
    // inputs either.
    EXPECT_EQ(Alg().GetMatrixVUsSlotIndex(), 3u);
    // Read again, the utility elements are reused like the children.
    std::vector<CElementInstance*> elements;
    for (uint32_t i = 0; i < 4; ++i)
        elements.push_back(Alg().GetSlot(i)->GetElement());
    ASSERT_EQ(SetChunk(m_i, chunk), 0);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(Alg().GetSlot(i)->GetElement(), elements[i]) << i;
    // Summer `o` writes bus channel 2 + o, the chainer's output `o`, and the meter reads that same
    // channel: 2 for the left one and 3 for the right one.
    for (uint32_t o = 0; o < 2; ++o) {
        EXPECT_EQ(Alg().GetSlot(1 + o)->GetOutputChannel(0), 2 + static_cast<int32_t>(o)) << "summer " << o;
        EXPECT_EQ(Alg().GetSlot(3)->GetInputChannel(o), 2 + static_cast<int32_t>(o)) << "meter input " << o;
    }
}

TEST(ArtistLayout, SuffixesNameTheChannelLayout)
{
    // This test uses a host of its own instead of the fixture, because the channel counts have to
    // be set before the instance is created.
    mv::MShellHost host;
    std::string error;
    ASSERT_TRUE(host.Load(CHAINER_TEST_MODULE, mv::MCFourCC("CTst"), error)) << error;
    struct Case {
        uint32_t in, out;
        const char* suffix;
    };
    // Equal counts give one name, as with 8 in and 8 out for " 7.1". Different counts join two
    // names, as with 6 and 2 for " 5.1 to Stereo". The pair 4 and 2 has no name and gives an empty
    // suffix.
    for (const Case& c : {Case{1, 1, " Mono"}, Case{1, 2, " Mono To Stereo"}, Case{6, 2, " 5.1 to Stereo"},
                          Case{8, 8, " 7.1"}, Case{12, 2, " 7.1.4 to Stereo"}, Case{4, 2, ""}}) {
        // A reference, so the assignments below change the host's own record, which
        // MP_CreateInstance then reads.
        mv::MorvaComponentInfo& info = host.Instance().m_component_info;
        info.m_type_code = mv::MCFourCC("raPI");
        info.m_proc_code_desc.m_num_inputs = c.in;
        info.m_proc_code_desc.m_num_outputs = c.out;
        ASSERT_EQ(host.Exports().MP_CreateInstance(host.Instance()), 0);
        auto& alg = *static_cast<ArtistChainerBaseAlg*>(host.Instance().m_algorithm);
        EXPECT_STREQ(alg.GetLayoutNameSuffix().c_str(), c.suffix) << c.in << "->" << c.out;
        // The instance goes before the next round changes the counts and creates another in the
        // same place. The suffix check is non-fatal, so this line is reached after a mismatch too.
        host.Exports().MP_DeleteInstance(host.Instance());
    }
}

TEST_F(ArtistRack, OperationsByIdCallTheirIndexForm)
{
    EXPECT_EQ(Alg().GetSlotById(DynamicChainerBaseAlg::kNoSlotId), nullptr);
    EXPECT_EQ(Alg().RemoveChildPluginById(DynamicChainerBaseAlg::kNoSlotId), DynamicChainerBaseAlg::kBadSlot);
    EXPECT_EQ(Alg().MoveChildPluginById(DynamicChainerBaseAlg::kNoSlotId, 0), DynamicChainerBaseAlg::kBadSlot);
    // The result is compared with that of the index form for kNoSlot, so the test fixes that both
    // agree and not which value they return.
    EXPECT_EQ(Alg().ToggleChildPluginEnabledById(DynamicChainerBaseAlg::kNoSlotId, 1),
              Alg().ToggleChildPluginEnabled(DynamicChainerBaseAlg::kNoSlot, 1));
    // Slot 1 is only ever passed by its own id: none of these reach it.
    const bool bypassed = Alg().GetSlot(1)->GetElement()->GetBypass() != 0;
    // An unknown id must change nothing: slot 1 keeps its bypass and no slot becomes selected.
    Alg().ToggleBypassById(DynamicChainerBaseAlg::kNoSlotId);
    Alg().SelectSlotById(DynamicChainerBaseAlg::kNoSlotId, false);
    EXPECT_EQ(Alg().GetSlot(1)->GetElement()->GetBypass() != 0, bypassed);
    EXPECT_EQ(Alg().GetSelectedSlotIndex(), DynamicChainerBaseAlg::kNoSlot);
    // The same two calls with a real id do take effect, which shows that the checks above did not
    // pass merely because the calls do nothing.
    Alg().ToggleBypassById(1);
    EXPECT_NE(Alg().GetSlot(1)->GetElement()->GetBypass() != 0, bypassed);
    Alg().SelectSlotById(1, false);
    EXPECT_EQ(Alg().GetSelectedSlotIndex(), 1u);
    ASSERT_EQ(Alg().GetNumSlots(), 2u);
    EXPECT_EQ(SlotChild(Alg(), 0), "ChildFull");

    // The menus by id: no slot for 65535, the slot's own menu otherwise.
    if (m_i.E().MP_CreateGUI(m_i.I()) == 0) {
        EXPECT_EQ(Alg().ShowSlotPopupMenuById(DynamicChainerBaseAlg::kNoSlotId), DynamicChainerBaseAlg::kBadSlot);
        EXPECT_EQ(Alg().ShowPasteMenuById(DynamicChainerBaseAlg::kNoSlotId), DynamicChainerBaseAlg::kBadSlot);
        EXPECT_EQ(Alg().ShowRoutingMenuById(DynamicChainerBaseAlg::kNoSlotId),
                  Alg().ShowRoutingMenu(DynamicChainerBaseAlg::kNoSlot));
        // Both forms are called and must return the same result for the slot's "Primary" menu.
        EXPECT_EQ(Alg().ShowSlotPopupMenuById(1), Alg().ShowSlotPopupMenu(1, "Primary"));
        m_i.E().MP_DisposeGUI(m_i.I());
    } else {
        ADD_FAILURE() << "no GUI for the menus";
    }

    // The first id names the slot that moves.
    ASSERT_EQ(Alg().MoveChildPluginById(0, 2), 0);
    // With two slots, the target 2 lies one past the end: ChildFull goes last and ChildMinimal
    // moves up to slot 0.
    EXPECT_EQ(SlotChild(Alg(), 0), "ChildMinimal");
    EXPECT_EQ(SlotChild(Alg(), 1), "ChildFull");
    // After the move, id 1 again finds the slot at index 1.
    EXPECT_EQ(Alg().GetSlotById(1), Alg().GetSlot(1));
}

TEST_F(ArtistRack, MovingByIdTakesTheFirstIdsChildBeforeTheSecond)
{
    // Six slots with some children repeated. The one that moves, ChildAPI3Routed, occurs once, so
    // its new place is unambiguous.
    const std::pair<const char*, const char*> children[] = {{"ChildFull", "CFul"},       {"ChildMinimal", "CMin"},
                                                            {"ChildAPI3Routed", "CRtd"}, {"UpDownResampler", "UDSR"},
                                                            {"ChildFull", "CFul"},       {"ChildMinimal", "CMin"}};
    std::string slots;
    for (const auto& [name, code] : children)
        slots += std::string("<slot><slot_data><plugin_name>") + name + "</plugin_name><plugin_id>" + code +
                 "</plugin_id><plugin_vendor>Morva</plugin_vendor></slot_data></slot>";
    ASSERT_EQ(SetChunk(m_i, Chunk(slots)), 0);
    ASSERT_EQ(Alg().GetNumSlots(), 6u);
    // Slot 2, ChildAPI3Routed, is taken out and put before the child that was in slot 5. That
    // child stays last at index 5, and the moved one lands at index 4 because the slots after its
    // old place close up.
    ASSERT_EQ(Alg().MoveChildPluginById(2, 5), 0);
    const char* expected[] = {"ChildFull", "ChildMinimal",    "UpDownResampler",
                              "ChildFull", "ChildAPI3Routed", "ChildMinimal"};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(SlotChild(Alg(), i), expected[i]) << i;
}

// Two 'UDSR' resamplers in a row, the first reading the main inputs.
std::string ResamplerRack(const char* active)
{
    // `active` becomes the stored value of "UpDown Active" in both slots. The source "-10" stands
    // for the main inputs and "0" for the first resampler.
    std::string slots;
    for (const char* source : {"-10", "0"})
        slots += std::string("<slot><SlotArtistInputs><ArtistInput>") + source + ",0</ArtistInput><ArtistInput>" +
                 source +
                 ",1</ArtistInput></SlotArtistInputs><slot_data><plugin_preset><![CDATA[UpDown Active=" + active +
                 "\n]]></plugin_preset><plugin_name>UpDownResampler</plugin_name><plugin_id>UDSR</plugin_id>"
                 "<plugin_vendor>Morva</plugin_vendor></slot_data></slot>";
    return Chunk(slots);
}

// Control 0 of a resampler is "UpDown Active", shown as "On" or "Off". The text is copied out
// because the buffer is local.
std::string ActiveText(ArtistChainerBaseAlg& alg, uint32_t slot)
{
    mv::MCFixedString<63> text;
    alg.GetSlot(slot)->GetElement()->GetParamValueString(0, text);
    return text.c_str();
}

// The resampler's state as a rack state hands it over: values out of range
// are held to the range, a text that does not parse changes nothing (the
// same child is reused, from a state of "4x" and 100 samples each time).
TEST_F(ArtistRack, AResamplersStateIsHeldToItsRanges)
{
    struct Case {
        const char* state;
        const char* factor;
        const char* latency;
    };
    // Factor is an index: 0 is 2x, 1 is 4x, 2 is 8x. So -7 is held to 0, and nan also ends at 0. A
    // latency of 1e308 is held to 256 and -1 to 0. In the fourth row "12abc" does not parse, and
    // the valid Factor=0 before it is dropped too: the text is applied as a whole or not at all.
    const Case cases[] = {
        {"Factor=2\nLatency=64", "8x", "64 smp"},
        {"Factor=-7\nLatency=1e308", "2x", "256 smp"},
        {"Factor=nan\nLatency=-1", "2x", "0 smp"},
        {"Factor=0\nLatency=12abc", "4x", "100 smp"},
        {"Latency=", "4x", "100 smp"},
        {"Unknown=3", "4x", "100 smp"},
    };
    auto rack = [](const char* state) {
        return Chunk(std::string("<slot><slot_data><plugin_preset><![CDATA[") + state +
                     "]]></plugin_preset><plugin_name>UpDownResampler</plugin_name><plugin_id>UDSR</plugin_id>"
                     "<plugin_vendor>Morva</plugin_vendor></slot_data></slot>");
    };
    for (const Case& c : cases) {
        // Puts the reused child back to 4x and 100 samples, so a rejected text shows as exactly
        // these values and not as leftovers of the previous case.
        ASSERT_EQ(SetChunk(m_i, rack("Factor=1\nLatency=100")), 0);
        CElementInstance* child = Alg().GetSlot(0)->GetElement();
        ASSERT_EQ(SetChunk(m_i, rack(c.state)), 0) << c.state;
        // Only if the same child was reused do unchanged values prove that the text was ignored.
        ASSERT_EQ(Alg().GetSlot(0)->GetElement(), child);
        mv::MCFixedString<63> factor, latency;
        child->GetParamValueString(1, factor);
        child->GetParamValueString(2, latency);
        EXPECT_STREQ(factor.c_str(), c.factor) << c.state;
        EXPECT_STREQ(latency.c_str(), c.latency) << c.state;
        // atoi stops at the space, so "64 smp" is read as 64: the stored latency is also the delay
        // the child reports.
        EXPECT_EQ(child->GetThroughDelay(), std::atoi(c.latency)) << c.state;
    }
}

TEST_F(ArtistRack, ResamplersAreActiveOnlyWithinTheStoredShifts)
{
    // `levels` are the rate levels given to the two slots, and `expected` the texts their "UpDown
    // Active" controls must show afterwards.
    struct Case {
        const char* name;
        int32_t state;
        int32_t levels[2];
        const char* expected[2];
    };
    // Up factor 4, stored up shift 1: -u is -1, so level -1 is not above it.
    const Case cases[] = {
        {"levels -1 and 0", 0, {-1, 0}, {"Off", "On"}},
        {"unvisited counts as 0", 0, {ArtistChainerBaseAlg::kNoRateLevel, -1}, {"On", "Off"}},
        {"inconsistent: all off", 2, {0, 0}, {"Off", "Off"}},
        {"one rate: nothing set", 1, {-1, -1}, {"On", "On"}},
    };
    for (const Case& c : cases) {
        // Both resamplers start each case as "On". The "one rate" case depends on it, since there
        // the setting must stay untouched.
        ASSERT_EQ(SetChunk(m_i, ResamplerRack("1")), 0) << c.name;
        ASSERT_EQ(Alg().GetNumSlots(), 2u);
        ASSERT_EQ(Alg().GetSlot(0)->GetElement()->GetAlgType(), mv::MCFourCC("UDSR"));
        // The factors, shifts and levels are set by hand after the state is read, so the outcome
        // depends on these values and not on what reading the rack worked out.
        Alg().SetUpDownFactors(4, 1);
        Alg().SetUpDownShifts(1, 0);
        for (uint32_t i = 0; i < 2; ++i)
            Alg().SetSlotRateLevel(i, c.levels[i]);
        Alg().SetUpDownActive(c.state);
        for (uint32_t i = 0; i < 2; ++i)
            EXPECT_EQ(ActiveText(Alg(), i), c.expected[i]) << c.name << ", slot " << i;
    }
    // The levels end clamped into [-u, d].
    Alg().SetSlotRateLevel(0, -3);
    // The shifts of the last case still apply, so the range is [-1, 0] and the level -3 ends at
    // -1.
    Alg().SetUpDownActive(0);
    EXPECT_EQ(Alg().GetSlotRateLevel(0), -1);
}

// ChildFull's controls: 0 "Gain" (continuous), 1 "Mix", 2 "Mode" (3 states).
class ArtistControlPath : public ArtistRack {
protected:
    void SetUp() override
    {
        // The override hides the base set-up, which has to run first: it checks the instance whose
        // rack loads ChildFull.
        ArtistRack::SetUp();
        m_child = std::make_unique<ChildModule>("ChildFull");
        // Drops what creating the rack wrote to the journal, so that the tests count only their
        // own calls.
        m_child->Clear();
    }
    // The behaviour is stored in the loaded plug-in, not in the instance, so a reply left set
    // could carry over into the next test.
    void TearDown() override { SetBehaviour("text_reply", nullptr); }
    MCArtistChainerLinkLawTable& Links() { return Alg().GetLinkLawTable(); }
    void SetBehaviour(const char* key, const char* value)
    {
        // RTLD_NOLOAD only finds a library that is already loaded. The setting therefore reaches
        // the copy the rack uses, and a null handle means that ChildFull is not loaded.
        void* handle = ::dlopen(PLUGINS_DIR "/ChildFull.so", RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr);
        auto set = reinterpret_cast<int32_t (*)(const char*, const char*)>(::dlsym(handle, "ChildTest_SetBehaviour"));
        set(key, value);
        ::dlclose(handle);
    }
    std::unique_ptr<ChildModule> m_child;
};

TEST_F(ArtistControlPath, ControlsAboveThreeRunTheirLawsAndTheFirstFourDoNot)
{
    // Controls 1 and 4 get the same kind of law on ChildFull's "Mode", so a difference in the
    // outcome can only come from the source control.
    for (int32_t source : {1, 4}) {
        ASSERT_EQ(Links().CreateLaw(source, 0, 2, "Mode", true, 0, 0, 0), 0);
        MCArtistChainerLinkLaw* law = Links().FindLawBySourceParam(source);
        // Pairs the source's states 0, 1 and 2 with the same states of the target.
        law->src_state_values = {0, 1, 2};
        law->trg_state_values = {0, 1, 2};
    }
    m_child->Clear();
    // Control 1 is among the first four, so its law stays idle and the child receives no value.
    Alg().SendAndFreeBuffers(Alg().UpdateParamState(1, 500, false), 0, true);
    EXPECT_EQ(CountOf(m_child->Journal(), "SetControllerValue"), 0u) << m_child->Journal();
    // State 2 of control 4 is passed on once through the law.
    Alg().SendAndFreeBuffers(Alg().UpdateParamState(4, 2, false), 0, true);
    EXPECT_EQ(CountOf(m_child->Journal(), "SetControllerValue"), 1u) << m_child->Journal();
}

TEST_F(ArtistControlPath, AMenuValueIsTheReplysFirstBytesAndNoMore)
{
    // An arbitrary value other than 0, so that "left untouched" can be told from "cleared".
    uint64_t out = 77;
    Alg().GetControlMenuItems(out, 4);
    EXPECT_EQ(out, 77u) << "no law: untouched";
    ASSERT_EQ(Links().CreateLaw(4, 0, 2, "Mode", true, 0, 0, 0), 0);

    Alg().GetControlMenuItems(out, 4);
    // The value holds eight bytes, so the reply is cut after "ok: {com" and nothing is written
    // beyond them.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&out), 8), "ok: {com");
    // The command carries parameter 2, the law's target in the child, and not the rack's control
    // 4.
    EXPECT_EQ(CountOf(m_child->Journal(), "{command: get-menu-by-param, param: 2}"), 1u) << m_child->Journal();

    SetBehaviour("text_reply", "ab");
    Alg().GetControlMenuItems(out, 4);
    // 'a' is 0x61 and 'b' is 0x62; with the first byte lowest they read as 0x6261. The six upper
    // bytes still held the previous reply, so they must have been cleared.
    EXPECT_EQ(out, uint64_t{0x6261}) << "two bytes, the rest 0";

    SetBehaviour("text_reply", nullptr);
    // The control is translated from 4 to the child's parameter 2, while the selection index 3 is
    // passed on unchanged.
    Alg().SetControlMenuSelection(4, 3);
    EXPECT_EQ(CountOf(m_child->Journal(), "{command: set-menu-selection-by-param, param: 2, selection-index: 3}"), 1u)
        << m_child->Journal();
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Environment);
    // The environment has to be registered before this call, which sets it up ahead of the first
    // test. GoogleTest owns the object and deletes it.
    return RUN_ALL_TESTS();
}
