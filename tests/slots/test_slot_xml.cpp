// The slot's XML through both back-ends, and the slot's ownership rules.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/CXMLElement.h"
#include "loading/CChainerElementType.h"
#include "platform/morvalib/PugiXML.h"
#include "slots/cPluginSlot.h"

namespace mv = mvMorvaV14_0_83_84;
using mv::XML::CXMLElement;

namespace {

// A small element type and instance: enough of a child for the slot (a name,
// two inputs and two outputs, a chunk it hands out).
class TestType : public CMemoryManagedElementType {
public:
    TestType()
    {
        m_info.SetPluginName("Test Element");
        m_req.NumInputs = 2;
        m_req.NumOutputs = 2;
    }
    void SetDisplayName(const mv::MCFixedStringBase&) override {}
    uint64_t SetFlag(uint32_t, bool) override { return 0; }
    uint16_t GetRelation() const override { return 0; }
    MCFourCC GetAlgType() const override { return MCFourCC::kUnknown; }
    const CategoryList& GetCategories() const override { return m_categories; }
    const MorvaComponentInfo& GetComponentInfo() const override { return m_info; }
    const SDSPReqRes& GetDSPResourcesReq() const override { return m_req; }
    SDSPReqRes& GetDSPResourcesReqForUpdate() override { return m_req; }
    // Defined below TestElement, because the template call needs that class complete.
    CElementInstance* CreateInstance(intptr_t a1, intptr_t a2) override;

    MorvaComponentInfo m_info;
    SDSPReqRes m_req;
    CategoryList m_categories;
};

class TestElement : public CMemoryManagedElementInstance {
public:
    void* LoadProcessFunction() override { return nullptr; }
    int32_t UpdateAlgBuf(BUFFER_HEADER**) override { return 0; }
    int32_t GetDrawInstructions(MCStMemObj&) override { return 0; }
    int32_t GetDrawInstructionsForControl(MCStMemObj&, size_t) override { return 0; }
    // The text and name given here are what the slot tests later look for, so a change must be
    // repeated in ExpectRestored and in the CopyFrom test.
    int32_t GetPresetChunk(ChunkDataStruct& r) override
    {
        r.fChunk.AssignText("Gain=0.25\n");
        r.fPluginName = "Test Element";
        return 0;
    }
};

CElementInstance* TestType::CreateInstance(intptr_t a1, intptr_t a2)
{
    return CreateElementInstance<TestElement>(this, a1, a2);
}

// A type whose instance throws a result code while it initialises.
struct ThrowingElement : TestElement {
    // The throw happens inside CreateElementInstance, which must turn it into a null pointer for
    // the caller.
    int32_t Init(CChainerElementType*, intptr_t, intptr_t) override { throw int(-42); }
};
struct ThrowingType : TestType {
    CElementInstance* CreateInstance(intptr_t a1, intptr_t a2) override
    {
        return CreateElementInstance<ThrowingElement>(this, a1, a2);
    }
};

// One key carries an attribute and a nested element, the other plain text only, so both shapes of
// content have to survive.
const char* kPrivateData =
    "<slot><slot_PrivateDataMap><Bypass Mode=\"1\"><Level>3</Level></Bypass><Delay>128</Delay>"
    "</slot_PrivateDataMap></slot>";

// A slot with a child, two quick keys (one with a control id above 32767),
// a window record, artist inputs and the private data of the artist chainer.
void Populate(cPluginSlot& slot, CElementInstance* element)
{
    // A failing ASSERT here leaves only Populate, not the calling test, which then goes on with a
    // half-filled slot.
    pugi::xml_document seed;
    ASSERT_EQ(mv::PugiXML::read_xml_from_string(seed, kPrivateData), 0);
    // The private data comes in through the reader, from a document that holds nothing else;
    // everything after it is set by calls.
    slot.ReadFromPugiXML(seed.document_element(), false);
    ASSERT_NE(slot.FindPrivateData("Bypass"), nullptr);
    slot.SetElement(element);
    // Three keys are made but only 0 and 2 are filled, so a writer or reader that closed the gap
    // would put "Mix" on key 1.
    slot.SetNumQuickKeys(3);
    slot.AddQuickKey(0, 40000, 0.1, 0.9, 0.0, 1.0, 0, 0, "Gain");
    // With -1.0 for both values of the first pair, the curve is expected to end at 20.0, the upper
    // value of the second pair. The "Gain" key above gives real values and its curve runs from 0.1
    // to 0.9.
    slot.AddQuickKey(2, 7, -1.0, -1.0, 10.0, 20.0, 0, 0, "Mix");
    slot.SetArtistInput(-10, 1, 0);
    slot.SetArtistInput(3, 0, 1);
    slot.SetFloatingWindowShowing(1, 0);
    // The position packs two 16-bit halves: -20 becomes 0xFFEC in the upper half and 300 is 0x012C
    // in the lower, giving 0xFFEC012C. Going through uint16_t first keeps the sign bits out of the
    // shift.
    slot.SetFloatingWindowPosition((uint32_t(uint16_t(-20)) << 16) | 300u, 0);
    slot.SetFloatingWindowAlwaysOnTop(1, 0);
    slot.SetFloatingWindowMode(1, 1);
    slot.GetStoredChunk().fIdentity.setComponentSubType(mv::MCFourCC("TEST"));
}

// Both back-end tests end here, so they are held to the same result. The values mirror Populate
// and must change with it. The ASSERT lines guard the indexing and dereferencing that follow them.
void ExpectRestored(cPluginSlot& back)
{
    // The string is built from pointer and size, so the final newline counts and no terminating
    // zero is needed.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.GetStoredChunk().fChunk.Data()),
                          back.GetStoredChunk().fChunk.Size()),
              "Gain=0.25\n");
    ASSERT_EQ(back.GetQuickKeys().size(), 3u);
    ASSERT_EQ(back.GetQuickKeys()[0].size(), 1u);
    const QuickKeyControl& gain = back.GetQuickKeys()[0][0];
    EXPECT_EQ(gain.fControlID, 40000u);
    EXPECT_STREQ(gain.fControlName.c_str(), "Gain");
    EXPECT_DOUBLE_EQ(gain.fCurve[0], 0.1);
    EXPECT_DOUBLE_EQ(gain.fCurve[1000], 0.9);
    // The curve has 1001 points, 0 to 1000. Point 500 lies halfway, 0.1 + 0.8 * 0.5 = 0.5, and
    // gets a tolerance because it is calculated, while the two ends are compared more tightly.
    EXPECT_NEAR(gain.fCurve[500], 0.5, 1e-9);
    ASSERT_EQ(back.GetQuickKeys()[2].size(), 1u);
    EXPECT_DOUBLE_EQ(back.GetQuickKeys()[2][0].fCurve[1000], 20.0);
    EXPECT_TRUE(back.GetQuickKeys()[1].empty());
    ASSERT_EQ(back.GetArtistInputs().size(), 2u);
    EXPECT_EQ(back.GetArtistInputs()[0], (ArtistInput{-10, 1}));
    EXPECT_EQ(back.GetArtistInputs()[1], (ArtistInput{3, 0}));
    EXPECT_EQ(back.IsFloatingWindowShowing(1), 1);
    EXPECT_EQ(back.GetFloatingWindowPosition(1), (uint32_t(uint16_t(-20)) << 16) | 300u);
    EXPECT_EQ(back.WindowRecord(1).fAlwaysOnTop, 1);
    EXPECT_EQ(back.GetFloatingWindowMode(1), 1);
    // Private data: both keys with their content.
    ASSERT_NE(back.FindPrivateData("Bypass"), nullptr);
    ASSERT_NE(back.FindPrivateData("Delay"), nullptr);
    pugi::xml_document doc;
    // The content is inspected by writing it into an empty document, which works alike whichever
    // back-end read it.
    back.FindPrivateData("Bypass")->WriteToXML(doc.append_child("Bypass"));
    EXPECT_STREQ(doc.document_element().attribute("Mode").value(), "1");
    EXPECT_STREQ(doc.document_element().child("Level").text().get(), "3");
    pugi::xml_document delay;
    back.FindPrivateData("Delay")->WriteToXML(delay.append_child("Delay"));
    EXPECT_STREQ(delay.document_element().text().get(), "128");
}

TEST(SlotXML, SlotSurvivesWriteAndReadInDOM)
{
    TestType type;
    // Declared after the type and before the slot, so that on leaving the test the slot goes
    // first, then the element, then the type it was made from.
    std::unique_ptr<CElementInstance> element(type.CreateInstance(0, 0));
    cPluginSlot slot;
    Populate(slot, element.get());
    CXMLElement root("slot");
    slot.WriteToXML(&root, true, false, true, true);
    std::string text;
    // The tree is turned into text and parsed again instead of being read directly, so escaping
    // and number formatting are tested too.
    ASSERT_EQ(root.ToText(text), 0);
    CXMLElement parsed;
    ASSERT_EQ(parsed.Parse(text), 0);
    cPluginSlot back;
    // The receiving slot has its three keys before it reads, as in each test here that expects
    // quick keys back.
    back.SetNumQuickKeys(3);
    back.ReadFromXML(&parsed, false);
    ExpectRestored(back);
    // The slot lets go of the element while it still exists; the unique_ptr is what deletes it.
    slot.SetElement(nullptr);
}

TEST(SlotXML, SlotSurvivesWriteAndReadInPugiXML)
{
    TestType type;
    std::unique_ptr<CElementInstance> element(type.CreateInstance(0, 0));
    cPluginSlot slot;
    Populate(slot, element.get());
    pugi::xml_document doc;
    slot.WriteToPugiXML(doc.append_child("slot"), true, false, true, true);
    std::string text;
    ASSERT_EQ(mv::PugiXML::write_xml_to_string(doc.document_element(), text), 0);
    pugi::xml_document back_doc;
    // The chunk text ends in a newline and is compared to the last byte, so this read asks for
    // kParseExact, unlike the reads of hand-written XML.
    ASSERT_EQ(mv::PugiXML::read_xml_from_string(back_doc, text, mv::PugiXML::kParseExact), 0);
    cPluginSlot back;
    back.SetNumQuickKeys(3);
    back.ReadFromPugiXML(back_doc.document_element(), false);
    ExpectRestored(back);
    slot.SetElement(nullptr);
}

// This slot has neither an element nor a status text, and both back-ends must then leave out
// slot_data. A missing pugi child is an empty node that tests false, whereas the DOM returns a
// null pointer.
TEST(SlotXML, FreeSlotWritesNoSlotDataButItsInputsAndWindow)
{
    cPluginSlot slot;
    pugi::xml_document doc;
    slot.WriteToPugiXML(doc.append_child("slot"), true, false, true, true);
    const pugi::xml_node n = doc.document_element();
    EXPECT_FALSE(n.child("slot_data"));
    EXPECT_TRUE(n.child("SlotArtistInputs"));
    EXPECT_TRUE(n.child("slot_floating_window"));
    CXMLElement root("slot");
    slot.WriteToXML(&root, true, false, true, true);
    EXPECT_EQ(root.FindChild("slot_data"), nullptr);
}

TEST(SlotXML, MissingChildIsWrittenEnabled)
{
    cPluginSlot slot;
    slot.SetDisabled(1);
    // The status text makes a slot without an element write slot_data at all; without it the
    // lookup below would find nothing.
    slot.SetStatusText(cPluginSlot::kMissingPluginText);
    pugi::xml_document doc;
    slot.WriteToPugiXML(doc.append_child("slot"), true, false, false, false);
    EXPECT_STREQ(doc.document_element().child("slot_data").child("plugin_disabled").text().get(), "false");
    // Only the written value is "false". The slot's own disabled state must be left as it was.
    EXPECT_EQ(slot.IsDisabled(), 1);
}

// Hand-written slots as older or foreign writers may have left them.
struct ReadCase {
    const char* xml;
    std::vector<ArtistInput> inputs;
    // Summed over all keys of the slot, not counted for one key.
    size_t quickKeyControls;
    // Looked at only when controls are expected, so cases without any leave it at 0.
    uint32_t firstControlID;
};

class SlotReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SlotReading, BothBackEndsAgree)
{
    const ReadCase& c = GetParam();
    cPluginSlot a;
    // Two keys give the slot indices 0 and 1, enough for the highest index used in the cases.
    a.SetNumQuickKeys(2);
    pugi::xml_document doc;
    ASSERT_EQ(mv::PugiXML::read_xml_from_string(doc, c.xml), 0);
    a.ReadFromPugiXML(doc.document_element(), false);
    cPluginSlot b;
    b.SetNumQuickKeys(2);
    CXMLElement dom;
    ASSERT_EQ(dom.Parse(c.xml), 0);
    b.ReadFromXML(&dom, false);
    // Each slot is held against the same expectation, not against the other, so two back-ends that
    // are wrong in the same way still fail.
    for (cPluginSlot* s : {&a, &b}) {
        EXPECT_EQ(s->GetArtistInputs(), c.inputs);
        size_t controls = 0;
        for (const auto& key : s->GetQuickKeys())
            controls += key.size();
        EXPECT_EQ(controls, c.quickKeyControls);
        if (c.quickKeyControls > 0) {
            // The lookup is fixed to the first control of key 1, so a new case that expects
            // controls must put one there.
            EXPECT_EQ(s->GetQuickKeys()[1][0].fControlID, c.firstControlID);
        }
    }
}

// Entries that cannot be parsed keep their place: three ArtistInput elements give three pairs. The
// id 70000 needs more than 16 bits and would come back as 4464 if it were cut to them.
INSTANTIATE_TEST_SUITE_P(
    Cases, SlotReading,
    ::testing::Values(
        // An "ArtistInput" with one integer or none reads as (-1, -1).
        ReadCase{"<slot><SlotArtistInputs><ArtistInput>4</ArtistInput><ArtistInput/>"
                 "<ArtistInput>-11,1</ArtistInput></SlotArtistInputs></slot>",
                 {{-1, -1}, {-1, -1}, {-11, 1}},
                 0,
                 0},
        // A control id of 32768 and above is read whole.
        ReadCase{"<slot><QuickKeysList><QuickKey Index=\"1\"><ControlId Index=\"70000\">"
                 "<minRange>0.0</minRange><maxRange>1.0</maxRange></ControlId></QuickKey></QuickKeysList></slot>",
                 {},
                 1,
                 70000},
        // A negative quick-key number is ignored.
        ReadCase{"<slot><QuickKeysList><QuickKey Index=\"-1\"><ControlId Index=\"3\"/></QuickKey>"
                 "</QuickKeysList></slot>",
                 {},
                 0,
                 0}));

TEST(SlotXML, QuickKeyRangeDoesNotDriftOverSaves)
{
    // 0.3 is no float: read in single precision it would come back changed.
    const double value = 0.3;
    cPluginSlot slot;
    slot.SetNumQuickKeys(1);
    slot.AddQuickKey(0, 5, value, 0.7, 0.0, 1.0, 0, 0, "X");
    // Each round saves the keys the previous round read, so a small loss would add up. The
    // comparison is always with the first value: 0.3 passed through a float is off by about
    // 1.2e-8, far more than EXPECT_DOUBLE_EQ allows.
    for (int round = 0; round < 3; ++round) {
        pugi::xml_document doc;
        slot.SetStatusText("x");  // makes the slot write its chunk part
        slot.WriteToPugiXML(doc.append_child("slot"), true, false, false, true);
        cPluginSlot next;
        next.SetNumQuickKeys(1);
        next.ReadFromPugiXML(doc.document_element(), false);
        ASSERT_EQ(next.GetQuickKeys()[0].size(), 1u);
        EXPECT_DOUBLE_EQ(next.GetQuickKeys()[0][0].fCurve[0], value);
        // Only the quick keys are carried back; the rest of the slot stays the same through the
        // rounds.
        slot.GetQuickKeys() = next.GetQuickKeys();
    }
}

// CopyFrom acts as an exchange of elements: b takes the first, and a receives the second in
// return. Each element's link to its slot must follow, or it would ask the wrong slot for its
// channels.
TEST(SlotOwnership, CopyFromHandsTheElementOverAndNeverShares)
{
    TestType type;
    std::unique_ptr<CElementInstance> first(type.CreateInstance(0, 0));
    std::unique_ptr<CElementInstance> second(type.CreateInstance(0, 0));
    cPluginSlot a;
    cPluginSlot b;
    a.SetElement(first.get());
    b.SetElement(second.get());
    b.CopyFrom(a);
    EXPECT_EQ(b.GetElement(), first.get());
    EXPECT_EQ(a.GetElement(), second.get());  // the element b held is not lost
    EXPECT_EQ(first->GetSlot(), &b);
    EXPECT_EQ(second->GetSlot(), &a);
    EXPECT_STREQ(b.GetPluginName().c_str(), "Test Element");
    // Slots never delete elements: the owners here are the unique_ptrs.
    EXPECT_EQ(a.Reset(0, 0), second.get());
    // Reset returns the element the slot held, which after the exchange is the other one for each
    // slot.
    EXPECT_EQ(b.Reset(0, 0), first.get());
}

TEST(SlotOwnership, ElementSeesItsSlotChannels)
{
    TestType type;
    std::unique_ptr<CElementInstance> element(type.CreateInstance(0, 0));
    EXPECT_EQ(element->GetInputChannel(0), -1);  // no slot yet
    cPluginSlot slot;
    slot.SetElement(element.get());
    slot.SetInputChannel(0, 5);
    EXPECT_EQ(element->GetInputChannel(0), 5);
    // Starts at 7 so that the 0 written by GetIOSummary can be told from a value left untouched.
    int32_t out = 7;
    const SElementIOSummary* summary = element->GetIOSummary(&out);
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(summary->FirstInputChannel, 5u);
    EXPECT_EQ(summary->FirstOutputChannel, 0u);  // output 0 has channel -1
    // Enabling the side-chain is not enough to count as connected; the slot must also have
    // channels for it.
    slot.SetSideChainEnabled(1);
    EXPECT_FALSE(element->IsSideChainConnected());  // the slot offers no side-chain channels
    slot.SetElement(nullptr);
}

TEST(ElementType, CreateInstanceThatThrowsAnIntegerGivesNull)
{
    ThrowingType type;
    EXPECT_EQ(type.CreateInstance(0, 0), nullptr);
    TestType plain;
    // TestType sets no sample rate, so this is the value that comes from the base class.
    EXPECT_EQ(plain.GetMaxSampleRate(), 196000u);
}

// Compared by character code, "Mixer" would come before "gain", since M is 77 and g is 103. The
// reverse call checks that the order is strict, and equal names are decided by the component code,
// AAAA before BBBB.
TEST(ElementType, CatalogueOrderIgnoresCase)
{
    TestType gain;
    gain.m_info.SetPluginName("gain");
    TestType mixer;
    mixer.m_info.SetPluginName("Mixer");
    TestType mixerB;
    mixerB.m_info.SetPluginName("Mixer");
    mixer.m_info.m_component_code = mv::MCFourCC("AAAA");
    mixerB.m_info.m_component_code = mv::MCFourCC("BBBB");
    EXPECT_TRUE(ElementTypeLess(&gain, &mixer));
    EXPECT_FALSE(ElementTypeLess(&mixer, &gain));
    EXPECT_TRUE(ElementTypeLess(&mixer, &mixerB));
}

}  // namespace
