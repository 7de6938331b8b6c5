// Link, meter and preset laws driving ChildFull in slot 0 of the artist test
// module. ChildFull's controls: 0 "Gain" (-24 .. 12 dB, continuous), 1 "Mix"
// (0 .. 100 %, continuous, 100 at start), 2 "Mode" (3 states); two meters.

#include <atomic>
#include <cmath>
#include <thread>

#include <pugixml.hpp>

#include "artist/ArtistChainerBaseAlg.h"
#include "platform/morvalib/ControllerAutomationInfo.h"
#include "tests/chainer/ChainerTestHost.h"

using namespace ChainerTest;
using V = std::vector<double>;
using Law = MCArtistChainerLinkLaw;

namespace {

// Moves a control of the chainer, applies the laws tied to it and reads the child's own state
// back, so a test covers the whole way from source to child and, for read-back, the way home. The
// fixture loads the child afresh for each test and opens its module beside it; the module's
// journal records the calls that arrive, which is how tests show that nothing was sent. Setting a
// control does not apply its laws, so tests call the table afterwards. Where journal entries are
// counted, the journal must be cleared before the step in question. Meters take another path: they
// are read on demand through their laws.
enum : int32_t { kLevel = 0, kTrim = 1, kPreset = 2, kSteps = 3 };
// Control numbers of the child, used as a law's lead parameter. They overlap with the source ids
// above (kGain and kLevel are both 0), so swapped arguments compile and may even seem to work.
enum : int32_t { kGain = 0, kMix = 1, kMode = 2 };

class LawsInSlots : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_chainer.CreateResult(), 0);
        CChainerElementType* type = m_chainer.Type("CFul");
        ASSERT_NE(type, nullptr);
        // The child has to be in the slot before its module is opened below and before any law can
        // be applied to it.
        Alg().LoadPluginTypeIntoSlot(0, type, nullptr, 0);
        ASSERT_NE(Child(), nullptr);
        m_module = std::make_unique<ChildModule>("ChildFull");
        ASSERT_TRUE(m_module->IsLoaded());
        // Loading the child may leave entries in the journal; clearing it lets tests count from
        // zero.
        m_module->Clear();
    }
    // The cast is unchecked and holds only because this test module's algorithm derives from the
    // artist base class.
    ArtistChainerBaseAlg& Alg() { return static_cast<ArtistChainerBaseAlg&>(m_chainer.Alg()); }
    MCArtistChainerLinkLawTable& Links() { return Alg().GetLinkLawTable(); }
    CElementInstance* Child() { return Alg().GetSlot(0)->GetElement(); }

    void SetState(int32_t control, double state)
    {
        // The update only builds the buffers; sending them makes the new state take effect, and
        // the same call frees them.
        Alg().SendAndFreeBuffers(Alg().UpdateParamState(static_cast<size_t>(control), state, false), 0, true);
    }
    void SetReal(int32_t control, double real)
    {
        Alg().SendAndFreeBuffers(Alg().UpdateParamRealWorld(static_cast<size_t>(control), real), 0, true);
    }
    // The child's state of a control, read back through its proxy.
    double ChildState(int32_t control)
    {
        // The record is both question and answer: it goes in with the control's number and the
        // child fills in the state in the same bytes.
        auto record = mvMorvaV14_0_83_84::ControllerAutomationInfoVer11::Request(control);
        EXPECT_EQ(Child()->GetChildInfoCaui(record.m_bytes, sizeof record.m_bytes), 0);
        return record.GetState();
    }
    // CreateLaw also fills in default points, and several tests rely on them, such as the source
    // points {0, 1000} of a continuous control. The law is looked up by name, so a second call
    // with the same name returns the replacement.
    Law& AddLaw(int32_t source, int32_t leadParam, const char* name, bool stepped = false)
    {
        EXPECT_EQ(Links().CreateLaw(source, 0, leadParam, name, stepped, 0, 0, 0), 0);
        return *Links().FindLawBySlotAndControlName(0, name);
    }
    size_t Sent() { return CountOf(m_module->Journal(), "SetControllerValue"); }
    void SetBehaviour(const char* key, const char* value)
    {
        // RTLD_NOLOAD gives a handle only if the library is already in the process. The setting
        // therefore reaches the very copy the chainer loaded, and a missing child shows as null
        // instead of a second load. The dlclose below gives back the extra reference.
        void* handle = ::dlopen((std::string(PLUGINS_DIR) + "/ChildFull.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr);
        // The symbol comes back untyped, so this signature must match the function the child
        // exports.
        auto set = reinterpret_cast<int32_t (*)(const char*, const char*)>(::dlsym(handle, "ChildTest_SetBehaviour"));
        ASSERT_NE(set, nullptr);
        set(key, value);
        ::dlclose(handle);
    }
    // Unlike the texts of the XML tests, the root here is the table's own element, without a state
    // element around it.
    template <typename Table>
    void ReadTable(Table& table, const char* xml)
    {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(xml));
        table.ReadFromXML(doc.first_child());
    }

    // Members are destroyed in reverse order, so the module goes before the chainer that loaded
    // the child.
    Instance m_chainer;
    std::unique_ptr<ChildModule> m_module;
};

TEST_F(LawsInSlots, AStateCurveDrivesTheChildAndReadsItBack)
{
    Law& law = AddLaw(kLevel, kGain, "Gain");
    // With the default source points {0, 1000} this halves the source: 250 gives 125.
    law.trg_state_values = {0, 500};
    SetState(kLevel, 250);
    Links().ApplyLawsOfControl(kLevel);
    EXPECT_DOUBLE_EQ(ChildState(kGain), 125);

    // Backward: the child's real value, its state, then the curve inverted.
    ASSERT_EQ(Links().SetTargetStateByIndex(400, 0), 0);
    EXPECT_EQ(Links().UpdateSourceFromTarget(law), 0);
    // The inverse of the curve: 400 on a target range of 0 to 500 is 800 on the source's 0 to
    // 1000.
    EXPECT_NEAR(Alg().GetParamState(kLevel), 800, 1e-9);
    // The child's range spans 36 dB from -24, so state 400 of 1000 is -24 + 14.4 = -9.6 dB.
    EXPECT_NEAR(Links().GetTargetRealValue(law), -24 + 36 * 0.4, 1e-9);
    EXPECT_DOUBLE_EQ(Links().GetTargetStateValue(law), 400);
}

TEST_F(LawsInSlots, ARealWorldLawConvertsThroughTheChild)
{
    Law& law = AddLaw(kTrim, kGain, "Gain");
    // In this mode the real value itself is handed over and the child turns it into a state, so
    // the law's points play no part.
    law.link_by_realworld = Law::kModeRealWorld;
    SetReal(kTrim, 0.0);
    Links().ApplyLawsOfControl(kTrim);
    EXPECT_NEAR(ChildState(kGain), 1000.0 * 24 / 36, 1e-9) << "0 dB of -24 .. 12 as the child's state";
    EXPECT_NEAR(Links().TargetStateToReal(law, 250), -15, 1e-9);

    ASSERT_EQ(Links().SetTargetStateByIndex(250, 0), 0);
    EXPECT_EQ(Links().UpdateSourceFromTarget(law), 0);
    // State 250 is a quarter of 36 dB above -24, which is -15, and the source takes that real
    // value unchanged.
    EXPECT_NEAR(Alg().GetParamRealWorld(kTrim), -15, 1e-9);
}

TEST_F(LawsInSlots, AReadOnlyLawIsNeverSentButReadBack)
{
    Law& law = AddLaw(kLevel, kMix, "Mix");
    law.target_read_only = true;
    // The child's Mix starts at 1000, so if this 0 got through, the state checked below would
    // change.
    SetState(kLevel, 0);
    Links().ApplyLawsOfControl(kLevel);
    Links().ApplyAllLaws(nullptr);
    // Setting the target by its index reports success although the law is read-only and nothing is
    // sent.
    EXPECT_EQ(Links().SetTargetStateByIndex(10, 0), 0);
    EXPECT_EQ(Sent(), 0u) << m_module->Journal();
    EXPECT_DOUBLE_EQ(ChildState(kMix), 1000);
    // Reading back still works for a read-only law: the source moves from 0 to the child's 1000.
    EXPECT_EQ(Links().ReadTargetsOfSlot(0), 0);
    EXPECT_DOUBLE_EQ(Alg().GetParamState(kLevel), 1000);
}

TEST_F(LawsInSlots, CurvesWithoutPointPairsSendNothing)
{
    Law& law = AddLaw(kLevel, kGain, "Gain");
    // Empty curves must send nothing at all. The bare lookup gives the value back when it has no
    // points, and here that would have sent 250.
    law.src_state_values.clear();
    law.trg_state_values.clear();
    SetState(kLevel, 250);
    Links().ApplyLawsOfControl(kLevel);
    EXPECT_EQ(Sent(), 0u);
    law.src_state_values = {0, 1000, 2000};
    // Two target points against three source points: only the pairs (0, 0) and (1000, 500) count,
    // so 250 gives 125.
    law.trg_state_values = {0, 500};
    Links().ApplyLawsOfControl(kLevel);
    EXPECT_DOUBLE_EQ(ChildState(kGain), 125) << "the shorter list's points";
}

TEST_F(LawsInSlots, ABypassLawBypassesAboveOneHalf)
{
    Law& law = AddLaw(kLevel, Law::kBypassParam, Law::kBypassName);
    EXPECT_EQ(law.trg_state_values, (V{0, 1}));
    struct Case {
        double state;
        // The curve maps 0 to 1000 onto 0 to 1, and the child is bypassed only strictly above one
        // half: 500 gives 0.5 and leaves it on, 500.1 gives 0.5001 and bypasses it.
        bool bypassed;
    } cases[] = {{500, false}, {500.1, true}, {0, false}, {1000, true}};
    for (const Case& c : cases) {
        SetState(kLevel, c.state);
        Links().ApplyLawsOfControl(kLevel);
        EXPECT_EQ(Child()->GetBypass() != 0, c.bypassed) << c.state;
    }
}

TEST_F(LawsInSlots, DefaultPointsFollowTheStatesOnBothSides)
{
    struct Case {
        const char* what;
        int32_t source, lead;
        const char* name;
        bool stepped;
        // The number of source states: -1 leaves it to the source control, and 1 forces a source
        // with a single state.
        int32_t n;
        V src, trg;
    } cases[] = {
        {"continuous source, 3-state target", kLevel, kMode, "Mode", false, -1, {0, 500, 1000}, {0, 1, 2}},
        {"continuous source and target", kLevel, kMix, "Mix", false, -1, {0, 1000}, {0, 1000}},
        {"4-state source, 2-state target",
         kSteps,
         Law::kBypassParam,
         Law::kBypassName,
         true,
         -1,
         {0, 1, 2, 3},
         {0, 1, 1, 1}},
        {"4-state source, continuous target",
         kSteps,
         kMix,
         "Mix",
         true,
         -1,
         {0, 1, 2, 3},
         {0, 1000.0 / 3, 2000.0 / 3, 1000}},
        {"one source state takes the point", kSteps, kMix, "Mix", true, 1, {0}, {0}},
        {"one source state, 3-state target", kSteps, kMode, "Mode", true, 1, {0}, {0}},
    };
    for (const Case& c : cases) {
        Law& law = AddLaw(c.source, c.lead, c.name);
        // The points are reset explicitly so that the case's own count is used, whatever points
        // AddLaw gave the law.
        Links().ResetLawPoints(law, c.stepped, c.n);
        EXPECT_EQ(law.src_state_values, c.src) << c.what;
        // On a stepped target the source's state number is carried over and stops at the last
        // target state, so 4 states onto 2 give 0, 1, 1, 1. On a continuous target the states are
        // spread evenly from 0 to 1000, here 1000/3 apart.
        EXPECT_EQ(law.trg_state_values, c.trg) << c.what;
    }
    Law& law = AddLaw(kLevel, kGain, "Gain");
    law.link_by_realworld = Law::kModeRealWorld;
    // Real-world mode hands values over directly, so a reset leaves both lists empty instead of
    // filling in a diagonal.
    Links().ResetLawPoints(law, false, -1);
    EXPECT_TRUE(law.src_state_values.empty() && law.trg_state_values.empty()) << "mode 1 has no points";
}

// What the child claims of its states: one, or more than any control has.
TEST_F(LawsInSlots, DefaultPointsOfClaimedStateCounts)
{
    Law& law = AddLaw(kSteps, kMix, "Mix");
    // From here on the child reports this count instead of its own, and each reset below asks it
    // again.
    SetBehaviour("caui_states", "1");
    Links().ResetLawPoints(law, false, -1);
    EXPECT_EQ(law.src_state_values, (V{0, 1000})) << "the single state takes the whole source";
    EXPECT_EQ(law.trg_state_values, (V{0, 0}));
    SetBehaviour("caui_states", "1000000000000");
    // A count beyond the 32-bit range is held at its upper end instead of wrapping round.
    EXPECT_EQ(Links().GetTargetNumStates(law), INT32_MAX);
    Links().ResetLawPoints(law, false, -1);
    // One point per claimed state would make a list of enormous size, so the number of default
    // points has a ceiling of its own.
    EXPECT_EQ(law.src_state_values.size(), size_t{MCArtistChainerLinkLawTable::kMaxDefaultPoints});
    Links().ResetLawPoints(law, true, -1);
    // With a stepped source its own 4 states set the number of points. The target claims far more
    // states, so none of the four is held back.
    EXPECT_EQ(law.trg_state_values, (V{0, 1, 2, 3})) << "the source's 4 states";
    SetBehaviour("caui_states", "-5");
    // A negative count reads as no states.
    EXPECT_EQ(Links().GetTargetNumStates(law), 0);
    SetBehaviour("caui_states", "");
}

TEST_F(LawsInSlots, LostControlNamesAreRepairedByParameterNumber)
{
    // The number is right and only the name is wrong, so the repair can take the name from the
    // child: control 0 is "Gain".
    AddLaw(kLevel, kGain, "Volume");
    AddLaw(kLevel, kMix, "Wet").link_by_realworld = Law::kModeRealCurve;
    // The child's controls end at number 2, so there is nothing to take a name from. The law is
    // reported as not found.
    AddLaw(kLevel, 9, "Nothing");
    AddLaw(kLevel, kMode, "Mode");
    MCArtistChainerLinkLawTable::Report report;
    EXPECT_EQ(Links().RepairTargetControlNames(report), 0);
    // The heading uses the child's reported name, so the expected text does not depend on how that
    // name is spelled.
    const std::string slot = std::string("Slot 0: ") + Child()->GetName().c_str() + "\n";
    // Two lines for four laws: the law whose name is already right and the law in mode 2 add
    // nothing to the report.
    ASSERT_EQ(report.size(), 2u);
    EXPECT_EQ(std::string(report[0].c_str()), slot + "Volume ---> Gain");
    EXPECT_EQ(std::string(report[1].c_str()), slot + "Nothing - NOT FOUND");
    EXPECT_NE(Links().FindLawBySlotAndControlName(0, "Gain"), nullptr);
    EXPECT_NE(Links().FindLawBySlotAndControlName(0, "Wet"), nullptr) << "a mode 2 law keeps its name";
}

TEST_F(LawsInSlots, TheFullPassReadsTargetsOnPresetLoad)
{
    // The laws come from XML because reading is the step that marks the other laws of a source as
    // skipped in the full pass; setting the flag on a law by hand would not mark its neighbour.
    ReadTable(Links(),
              "<link_laws_table>"
              "<link_law src_param='0' trg_slot_id='0' trg_cntrl_name='Mix' trg_lead_param='1'"
              " read_target_on_preset_load='1'><src_state_values>0,1000</src_state_values>"
              "<trg_state_values>0,1000</trg_state_values></link_law>"
              "<link_law src_param='0' trg_slot_id='0' trg_cntrl_name='Gain' trg_lead_param='0'>"
              "<src_state_values>0,1000</src_state_values><trg_state_values>0,1000</trg_state_values></link_law>"
              "</link_laws_table>");
    ASSERT_EQ(Links().GetNumLaws(), 2u);
    // A value unlike the child's 1000, so the change can only come from reading the target.
    SetState(kLevel, 10);
    Links().ApplyAllLaws(nullptr);
    EXPECT_DOUBLE_EQ(Alg().GetParamState(kLevel), 1000) << "the child's Mix became the source";
    EXPECT_EQ(Sent(), 0u) << "the other law of that source is left out";
    // The list limits the full pass to slots whose child has one of these codes, and this code is
    // not the child's.
    const std::vector<uint32_t> others{mvMorvaV14_0_83_84::MCFourCC("Othr").Code()};
    SetState(kLevel, 10);
    Links().ApplyAllLaws(&others);
    EXPECT_DOUBLE_EQ(Alg().GetParamState(kLevel), 10) << "a code list without the slot's code";
    Links().ApplyLawsOfControl(kLevel);
    // The mark holds for the full pass only. When the control itself is applied, the Gain law
    // sends as usual.
    EXPECT_DOUBLE_EQ(ChildState(kGain), 10);
}

// The rack state writes the link laws with their real values; the child
// converts them both ways.
TEST_F(LawsInSlots, LinkLawsTravelThroughXMLAsTheChildsRealValues)
{
    Law& law = AddLaw(kLevel, kGain, "Gain");
    law.trg_state_values = {0, 500, 1000};
    pugi::xml_document doc;
    Links().WriteToXML(doc.append_child("state"));
    pugi::xml_node written = doc.first_child().first_child().first_child();
    // The states 0, 500 and 1000 on a range of 36 dB from -24 give -24, -6 and 12. In mode 0 the
    // real list takes the place of the state list.
    EXPECT_STREQ(written.child("trg_real_values").text().get(), "-24.0000000000,-6.0000000000,12.0000000000");
    EXPECT_FALSE(written.child("trg_state_values"));
    MCArtistChainerLinkLawTable& table = Links();
    table.ReadFromXML(doc.first_child().first_child());
    ASSERT_EQ(table.GetNumLaws(), 1u);
    // The text held only dB values, so these states show that the child converted them back while
    // reading.
    EXPECT_EQ(table.GetLaw(0)->trg_state_values, (V{0, 500, 1000}));
}

// A law on a stepped target keeps its points over saves and loads: the
// child reads a state asked about a step's middle as that step.
TEST_F(LawsInSlots, ASteppedTargetsLawKeepsItsPointsOverSavesAndLoads)
{
    Law& law = AddLaw(kSteps, kMode, "Mode", true);
    // Four source states meet three target states, so the last one is repeated. Equal neighbours
    // are the points a wrong conversion would move first.
    ASSERT_EQ(law.trg_state_values, (V{0, 1, 2, 2}));
    // Kept as a copy, since reading fills the table anew; inside the loop the law is asked from
    // the table each time and the old reference is left alone.
    const V source = law.src_state_values;
    // One round could hide a small shift that adds up with each save, so the result must stay the
    // same three times.
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        pugi::xml_document doc;
        Links().WriteToXML(doc.append_child("state"));
        EXPECT_STREQ(doc.first_child().first_child().first_child().child("trg_real_values").text().get(),
                     "0.0000000000,1.0000000000,2.0000000000,2.0000000000");
        Links().ReadFromXML(doc.first_child().first_child());
        ASSERT_EQ(Links().GetNumLaws(), 1u);
        EXPECT_EQ(Links().GetLaw(0)->trg_state_values, (V{0, 1, 2, 2}));
        EXPECT_EQ(Links().GetLaw(0)->src_state_values, source);
    }
}

// Numbers of a law that do not read are logged and left out: no NaN or
// infinity reaches a curve, and the law keeps what it had.
TEST_F(LawsInSlots, MalformedNumbersOfALawAreLeftOut)
{
    // The good law comes first, so the test also shows that a bad neighbour does not disturb it.
    ReadTable(Links(),
              "<link_laws_table>"
              "<link_law src_param='0' trg_slot_id='0' trg_cntrl_name='Gain' trg_lead_param='0'>"
              "<src_state_values>0,1000</src_state_values><trg_state_values>0,1000</trg_state_values></link_law>"
              "<link_law src_param='abc' trg_slot_id='1e3' trg_cntrl_name='Mix' trg_lead_param='1'>"
              "<src_state_values>0,zz,2</src_state_values><trg_state_values>0,nan</trg_state_values>"
              "<trg_real_scale>inf,1</trg_real_scale></link_law>"
              "</link_laws_table>");
    ASSERT_EQ(Links().GetNumLaws(), 2u);
    EXPECT_EQ(Links().GetLaw(0)->trg_state_values, (V{0, 1000})) << "a good law reads whole";
    const Law* bad = Links().GetLaw(1);
    EXPECT_EQ(bad->src_param, 0) << "\"abc\" is no number";
    EXPECT_EQ(bad->trg_slot_id, 0) << "\"1e3\" is no whole number";
    // One bad entry drops the whole list. Keeping just 0 and 2 would pair the remaining values
    // with the wrong target points.
    EXPECT_TRUE(bad->src_state_values.empty());
    EXPECT_TRUE(bad->trg_state_values.empty());
    EXPECT_TRUE(bad->trg_real_scale.empty());
    SetState(kLevel, 250);
    // The full pass runs over both laws. The good one sends 250, and the broken one must not put a
    // NaN into the child's Mix.
    Links().ApplyAllLaws(nullptr);
    EXPECT_DOUBLE_EQ(ChildState(kGain), 250);
    EXPECT_TRUE(std::isfinite(ChildState(kMix)));
}

TEST_F(LawsInSlots, MeterLawsFollowTheChildsMeters)
{
    // Meter values are linear: 10 to the power of -30/20 is about 0.0316.
    SetBehaviour("meter:0", "0.031622776601683794");  // -30 dB
    SetBehaviour("meter:1", "0.5");
    ReadTable(Alg().GetMeterTable(),
              "<meter_laws_table>"
              "<link_law src_param='7' trg_slot_id='0' trg_lead_param='0' left_meter_index='0'>"
              "<src_state_values>-60,-6</src_state_values><trg_state_values>-60,0</trg_state_values></link_law>"
              "<link_law src_param='8' trg_slot_id='0' left_meter_index='-1' right_meter_index='-1'/>"
              "<link_law src_param='9' trg_slot_id='0' left_meter_index='0' right_meter_index='1'/>"
              "<link_law src_param='10' trg_slot_id='5' left_meter_index='0'/>"
              "</meter_laws_table>");
    double out = -1;
    EXPECT_EQ(Alg().ReadMeterByID(7, 0, out), 0);
    // The lookup runs from the target list to the source list: -30 dB is halfway through -60 to 0,
    // and halfway through -60 to -6 is -33 dB. The result is given as a linear value again.
    EXPECT_NEAR(out, std::pow(10.0, -33.0 / 20), 1e-12);
    EXPECT_NEAR(out, 0.02239, 1e-5);
    EXPECT_EQ(Alg().ReadMeterByID(8, 0, out), 0);
    EXPECT_EQ(out, 0.0) << "no meter index, no meter";
    // 4294967295 is -1 seen as an unsigned 32-bit number. An unset index must be caught before it
    // is handed to the child in that form.
    EXPECT_EQ(CountOf(m_module->Journal(), "MP_MetersGetValue 4294967295"), 0u);
    EXPECT_EQ(Alg().ReadMeterByID(9, 0, out), 0);
    EXPECT_DOUBLE_EQ(out, 0.5) << "a level meter takes the larger of two";
    struct Kind {
        const char* kind;
        double value;
    } kinds[] = {{"1", 0.5}, {"2", 0.031622776601683794}, {"3", 0.031622776601683794}, {"4", 0.031622776601683794},
                 {"5", 0.5}, {"6", 0.031622776601683794}};
    // The kind the child reports decides how the two sides are joined: kinds 1 and 5 give the
    // larger value, and the other four listed here give the smaller.
    for (const Kind& k : kinds) {
        SetBehaviour("meter_kind", k.kind);
        EXPECT_EQ(Alg().ReadMeterByID(9, 0, out), 0);
        EXPECT_DOUBLE_EQ(out, k.value) << "meter kind " << k.kind;
    }
    EXPECT_EQ(Alg().ReadMeterByID(10, 0, out), 0);
    EXPECT_EQ(out, 0.0) << "an empty slot";
    // A value no meter gives, so an untouched output can be told from one set to 0. The call
    // returns 0 in both cases.
    out = -1;
    EXPECT_EQ(Alg().ReadMeterByID(11, 0, out), 0);
    EXPECT_EQ(out, -1) << "a meter without a law is left alone";
}

// Meters past the count the slot's element tells are never read: the law
// naming one reads 0 and the larger of a pair is the one that exists. (The
// element may add meters of its own to the child's, so the count is asked.)
TEST_F(LawsInSlots, MetersPastTheChildsMeterCountReadNothing)
{
    CElementInstance* element = Alg().GetSlot(0)->GetElement();
    ASSERT_NE(element, nullptr);
    // The count is also the first index that does not exist, because meters are numbered from 0.
    uint32_t count = 0;
    ASSERT_EQ(element->GetPluginInfoUInt32ByCode(mvMorvaV14_0_83_84::MCFourCC("Metr").Code(), count, 0), 0);
    ASSERT_GT(count, 0u);
    SetBehaviour("meter:0", "0.25");
    // The meter past the end is set louder than meter 0. If it were read, the pair below would
    // give 0.5 instead of 0.25.
    SetBehaviour(("meter:" + std::to_string(count)).c_str(), "0.5");
    const std::string past = std::to_string(count);
    ReadTable(Alg().GetMeterTable(), ("<meter_laws_table>"
                                      "<link_law src_param='7' trg_slot_id='0' left_meter_index='" +
                                      past +
                                      "'/>"
                                      "<link_law src_param='8' trg_slot_id='0' left_meter_index='0' "
                                      "right_meter_index='" +
                                      past + "'/></meter_laws_table>")
                                         .c_str());
    // Cleared so that the counts at the end cover only the two reads below.
    m_module->Clear();
    SetBehaviour("meter:0", "0.25");
    SetBehaviour(("meter:" + past).c_str(), "0.5");
    double out = -1;
    EXPECT_EQ(Alg().ReadMeterByID(7, 0, out), 0);
    EXPECT_EQ(out, 0.0);
    EXPECT_EQ(Alg().ReadMeterByID(8, 0, out), 0);
    EXPECT_DOUBLE_EQ(out, 0.25) << "the right meter is not there to be the larger";
    EXPECT_EQ(CountOf(m_module->Journal(), "MP_MetersGetValue " + past), 0u) << m_module->Journal();
    // The index may not be used to ask for the meter's description either, so both calls are
    // counted.
    EXPECT_EQ(CountOf(m_module->Journal(), "MP_MetersGetInfo " + past), 0u) << m_module->Journal();
}

TEST_F(LawsInSlots, AMeterReadNeverWaitsForTheLawLock)
{
    // Orders the two threads: 1 means the lock is held, 2 allows its release. Being atomic, it
    // needs no lock of its own.
    std::atomic<int> stage{0};
    std::thread holder([&] {
        Alg().GetLawLock().obtain();
        stage = 1;
        while (stage != 2)
            std::this_thread::yield();
        Alg().GetLawLock().release();
    });
    // Without this wait the read could run before the other thread has the lock and would not meet
    // it busy.
    while (stage != 1)
        std::this_thread::yield();
    double out = 42;
    // The read gives up at once and leaves the output alone. EXPECT is used on purpose: leaving
    // the test here would destroy a thread that was not joined, which ends the program.
    EXPECT_EQ(Alg().ReadMeterByID(7, 0, out), ArtistChainerBaseAlg::kLawLockBusy);
    EXPECT_EQ(out, 42);
    stage = 2;
    holder.join();
    // With the lock free again the same read returns 0, so the busy result came from the lock and
    // not from source 7 having no law.
    EXPECT_EQ(Alg().ReadMeterByID(7, 0, out), 0);
}

// The curve of a meter law is in dB: writing and reading it with a child and
// a chainer control under its ids leaves it as it was.
TEST_F(LawsInSlots, MeterCurvesSurviveTheRackState)
{
    MCArtistChainerMeterTable& meters = Alg().GetMeterTable();
    ReadTable(meters,
              "<meter_laws_table><link_law src_param='0' trg_slot_id='0' trg_lead_param='0' left_meter_index='0'>"
              "<src_state_values>-60,-6</src_state_values><trg_state_values>-60,0</trg_state_values>"
              "</link_law></meter_laws_table>");
    pugi::xml_document doc;
    meters.WriteToXML(doc.append_child("state"));
    // An empty table is read in between, so that the law checked below is the one built from the
    // saved document.
    ReadTable(meters, "<meter_laws_table/>");
    meters.ReadFromXML(doc.first_child().first_child());
    // Every law of a meter table is a meter law.
    ASSERT_EQ(meters.GetNumLaws(), 1u);
    const auto* law = static_cast<const MCArtistChainerMeterLaw*>(meters.GetLaw(0));
    EXPECT_EQ(law->src_real_values, (V{-60, -6}));
    EXPECT_EQ(law->trg_real_values, (V{-60, 0}));
}

TEST_F(LawsInSlots, APresetLawLoadsTheChunkOfTheStateOnce)
{
    MCArtistChainerPresetsTable& presets = Alg().GetPresetsTable();
    ASSERT_EQ(presets.CreateLaw(kPreset, 0, 0), 0);
    MCArtistChainerPresetLaw& law = *presets.GetLaw(0);
    ASSERT_EQ(law.m_chunks.size(), 3u) << "one chunk per state of the source";
    law.m_chunks[1].fChunk.AssignText("Gain=100\nMix=0\nMode=2\n");
    // A second filled chunk with other values: loading the chunk of the wrong state would show as
    // Gain 900 and Mode 0.
    law.m_chunks[2].fChunk.AssignText("Gain=900\nMix=0\nMode=0\n");
    // The full pass after the chunk sets the linked Mix again.
    AddLaw(kLevel, kMix, "Mix");
    SetState(kLevel, 700);
    // Setting up the link law and moving its source may have reached the child, so counting starts
    // after them.
    m_module->Clear();
    SetState(kPreset, 1);
    presets.ApplyLawsOfControl(kPreset);
    const std::string journal = m_module->Journal();
    EXPECT_EQ(CountOf(journal, "MP_SetChunk"), 1u) << journal;
    EXPECT_DOUBLE_EQ(ChildState(kGain), 100);
    EXPECT_DOUBLE_EQ(ChildState(kMode), 2);
    // The chunk sets Mix to 0, and the link law then sends 700 from kLevel. In the opposite order
    // the chunk would win and Mix would be 0.
    EXPECT_DOUBLE_EQ(ChildState(kMix), 700);
    // Slot 0 becomes slot 5, which holds no child, so the law now points at an empty slot.
    presets.RemapSlotIds({5});
    m_module->Clear();
    presets.ApplyAllLaws(nullptr);
    EXPECT_EQ(CountOf(m_module->Journal(), "MP_SetChunk"), 0u) << "an empty slot loads nothing";
}

}  // namespace

// The tests bring their own main because the shared environment has to be registered before the
// run starts. GoogleTest takes ownership of it, so it is not deleted here.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Environment);
    return RUN_ALL_TESTS();
}
