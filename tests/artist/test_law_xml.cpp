// The three law tables written and read in both XML back-ends, without a rack.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "artist/MCArtistChainerLinkLaw.h"
#include "artist/MCArtistChainerMeterLaw.h"
#include "artist/MCArtistChainerPresetLaw.h"
#include "framework/CXMLElement.h"
#include "platform/morvalib/PugiXML.h"

namespace {

namespace mv = mvMorvaV14_0_83_84;
using V = std::vector<double>;
using Law = MCArtistChainerLinkLaw;

// Saves link, meter and preset law tables as XML text and loads them again through two back-ends,
// a DOM element class and pugixml, in every pairing of writer and reader for the round trips.
// Write puts a table under a state element and returns the text, Read parses such text and hands
// the table its own element, and Attributes and Children inspect the first law in the text. Other
// tests fix what absent, older, excess and malformed input turns into. The tables have no chainer
// behind them, so nothing can convert between states and real values here.
enum class BackEnd { kDOM, kPugi };
constexpr BackEnd kBackEnds[] = {BackEnd::kDOM, BackEnd::kPugi};
const char* Name(BackEnd b) { return b == BackEnd::kDOM ? "DOM" : "pugixml"; }

// The table written under a "state" element, as text.
template <typename Table>
std::string Write(Table& table, BackEnd b)
{
    std::string text;
    if (b == BackEnd::kDOM) {
        mv::XML::CXMLElement state("state");
        table.WriteToXML(&state);
        // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_EQ(state.ToText(text), 0);
    } else {
        pugi::xml_document doc;
        table.WriteToXML(doc.append_child("state"));
        // The text starts at the state element, not at the document, so both back-ends give the
        // same shape.
        EXPECT_EQ(mv::PugiXML::write_xml_to_string(doc.first_child(), text), 0);
    }
    return text;
}

// A failed ASSERT leaves only this function and the calling test goes on with the table as it was,
// so callers check the number of laws before they use one.
template <typename Table>
void Read(Table& table, const std::string& text, BackEnd b)
{
    if (b == BackEnd::kDOM) {
        mv::XML::CXMLElement state;
        ASSERT_EQ(state.Parse(text), 0) << text;
        // After Parse the element is the root itself, so the table is its direct child. In pugixml
        // the document sits above the root, which is why the other branch takes one step more.
        table.ReadFromXML(state.FindChild(table.GetXMLElementName()));
    } else {
        pugi::xml_document doc;
        ASSERT_EQ(mv::PugiXML::read_xml_from_string(doc, text), 0) << text;
        table.ReadFromXML(doc.first_child().child(table.GetXMLElementName()));
    }
}

// The names of the first law element's attributes and children, in order.
std::vector<std::string> Attributes(const std::string& text)
{
    pugi::xml_document doc;
    doc.load_string(text.c_str());
    std::vector<std::string> out;
    // The three steps lead from the document to the state, the table and the first law. In pugixml
    // a missing node gives an empty node, so text without a law yields an empty list rather than a
    // crash.
    for (pugi::xml_attribute a : doc.first_child().first_child().first_child().attributes())
        out.push_back(a.name());
    return out;
}
std::vector<std::string> Children(const std::string& text)
{
    pugi::xml_document doc;
    doc.load_string(text.c_str());
    std::vector<std::string> out;
    for (pugi::xml_node c : doc.first_child().first_child().first_child().children())
        out.push_back(c.name());
    return out;
}

// Order counts, since the vectors are compared whole. A law with both flags set writes all of
// these; with both flags clear, target_read_only and read_target_on_preset_load are left out, as
// in the shorter list below.
const std::vector<std::string> kAllAttributes = {"src_param",         "trg_slot_id",      "trg_cntrl_name",
                                                 "link_by_realworld", "target_read_only", "read_target_on_preset_load",
                                                 "trg_lead_param"};
const std::vector<std::string> kPlainAttributes = {"src_param", "trg_slot_id", "trg_cntrl_name", "link_by_realworld",
                                                   "trg_lead_param"};

TEST(LawXML, LinkLawsRoundTripInBothBackEnds)
{
    struct Case {
        const char* what;
        Law law;
        std::vector<std::string> attributes;
        std::vector<std::string> children;
    };
    // Mind the order of the lists: target real values come before source real values. All five are
    // plain vectors, so a swap would compile.
    auto law = [](int32_t mode, bool flags, V ss, V ts, V tr, V sr, V scale) {
        Law l;
        l.src_param = 5;
        l.trg_slot_id = 3;
        l.trg_lead_param = -1;  // no refresh through a child before writing
        // The ampersand and the quotes have to be escaped inside an attribute, so a writer that
        // copied the name raw would give text that does not read back.
        l.trg_cntrl_name = "Gain & \"Drive\"";
        l.link_by_realworld = mode;
        l.target_read_only = flags;
        l.read_target_on_preset_load = false;
        // The fraction is there to be lost: positions are written as whole numbers and 12.7 reads
        // back as 12, not 13.
        l.m_position_x = 12.7f;
        l.m_position_y = -100.0f;
        l.src_state_values = ss;
        l.trg_state_values = ts;
        l.trg_real_values = tr;
        l.src_real_values = sr;
        l.trg_real_scale = scale;
        return l;
    };
    // A bypass law is known by its special parameter number and name, which replace the helper's
    // values. The negative source id checks that the sign survives the trip.
    Law bypass = law(0, false, {0, 1000}, {0, 1}, {}, {}, {});
    bypass.trg_lead_param = Law::kBypassParam;
    bypass.trg_cntrl_name = Law::kBypassName;
    bypass.src_param = -7;
    bypass.trg_slot_id = 0;
    const std::vector<std::string> position = {"trg_cntrl_position"};
    // The mode decides which lists are written. Mode 0 writes the source states and one target
    // list, the real one if it has values, and writes the state lists even when empty. Mode 2
    // writes each list that is not empty. Other modes write the position alone, whatever lists the
    // law holds.
    Case cases[] = {
        {"mode 0 with empty curves",
         law(0, false, {}, {}, {}, {}, {}),
         kPlainAttributes,
         {"src_state_values", "trg_state_values", "trg_cntrl_position"}},
        {"mode 0 with flags and a state curve",
         law(0, true, {0, 333.125, 1000}, {0, 1, 2}, {}, {9}, {4}),
         kAllAttributes,
         {"src_state_values", "trg_state_values", "trg_cntrl_position"}},
        {"mode 0 with both target lists keeps the real one",
         law(0, false, {0, 1000}, {0, 2}, {-24, 12}, {}, {}),
         kPlainAttributes,
         {"src_state_values", "trg_real_values", "trg_cntrl_position"}},
        {"mode 1 writes no list", law(1, true, {1}, {2}, {3}, {4}, {5}), kAllAttributes, position},
        {"mode 2 writes every list it has",
         law(2, false, {0, 1000}, {0, 500}, {-60, 0}, {-24, 12}, {1, 2, 3}),
         kPlainAttributes,
         {"src_state_values", "src_real_values", "trg_state_values", "trg_real_values", "trg_real_scale",
          "trg_cntrl_position"}},
        {"mode 2 leaves out empty lists",
         law(2, false, {}, {}, {-60, 0}, {-24, 12}, {}),
         kPlainAttributes,
         {"src_real_values", "trg_real_values", "trg_cntrl_position"}},
        {"any other mode writes no list", law(7, false, {1}, {2}, {}, {}, {}), kPlainAttributes, position},
        {"a bypass law", bypass, kPlainAttributes, {"src_state_values", "trg_state_values", "trg_cntrl_position"}},
    };
    // The helper always clears this flag, so it is set here by index for the two cases that expect
    // all attributes. Keep the indices in step when cases are added or moved.
    cases[1].law.read_target_on_preset_load = true;
    cases[3].law.read_target_on_preset_load = true;
    for (const Case& c : cases) {
        for (BackEnd writer : kBackEnds) {
            MCArtistChainerLinkLawTable table;
            // The values given here do not matter; the call only makes room for a law, which the
            // next line overwrites as a whole.
            table.CreateLaw(0, 0, -1, "x", false, 0, 0, 0);
            *table.GetLaw(0) = c.law;
            const std::string text = Write(table, writer);
            SCOPED_TRACE(std::string(c.what) + ", written by " + Name(writer) + ": " + text);
            EXPECT_EQ(Attributes(text), c.attributes);
            EXPECT_EQ(Children(text), c.children);
            // Text from one back-end must read the same in both, so each case is read four times
            // in all.
            for (BackEnd reader : kBackEnds) {
                SCOPED_TRACE(std::string("read by ") + Name(reader));
                MCArtistChainerLinkLawTable back;
                Read(back, text, reader);
                // ASSERT, because the next line dereferences the first law.
                ASSERT_EQ(back.GetNumLaws(), 1u);
                const Law& got = *back.GetLaw(0);
                EXPECT_EQ(got.src_param, c.law.src_param);
                EXPECT_EQ(got.trg_slot_id, c.law.trg_slot_id);
                EXPECT_EQ(got.trg_lead_param, c.law.trg_lead_param);
                EXPECT_STREQ(got.trg_cntrl_name.c_str(), c.law.trg_cntrl_name.c_str());
                EXPECT_EQ(got.link_by_realworld, c.law.link_by_realworld);
                EXPECT_EQ(got.target_read_only, c.law.target_read_only);
                EXPECT_EQ(got.read_target_on_preset_load, c.law.read_target_on_preset_load);
                EXPECT_EQ(got.m_position_x, 12.0f);
                EXPECT_EQ(got.m_position_y, -100.0f);
                // A list that was not written must come back empty, so the expected value of each
                // list follows from the children expected in the text.
                auto written = [&](const char* name) {
                    return std::find(c.children.begin(), c.children.end(), name) != c.children.end();
                };
                EXPECT_EQ(got.src_state_values, written("src_state_values") ? c.law.src_state_values : V{});
                EXPECT_EQ(got.trg_state_values, written("trg_state_values") ? c.law.trg_state_values : V{});
                EXPECT_EQ(got.trg_real_values, written("trg_real_values") ? c.law.trg_real_values : V{});
                EXPECT_EQ(got.src_real_values, written("src_real_values") ? c.law.src_real_values : V{});
                EXPECT_EQ(got.trg_real_scale, written("trg_real_scale") ? c.law.trg_real_scale : V{});
            }
        }
    }
}

TEST(LawXML, AbsentAttributesReadAsEachBackEndSays)
{
    const std::string text = "<state><link_laws_table><link_law/></link_laws_table></state>";
    MCArtistChainerLinkLawTable dom;
    Read(dom, text, BackEnd::kDOM);
    ASSERT_EQ(dom.GetNumLaws(), 1u);
    EXPECT_EQ(dom.GetLaw(0)->trg_slot_id, -1) << "the DOM reader leaves absent fields";
    EXPECT_EQ(dom.GetLaw(0)->trg_lead_param, -1);
    EXPECT_EQ(dom.GetLaw(0)->link_by_realworld, 0);
    // The same text gives a different target here: slot 0 and parameter 0, where the DOM reader
    // keeps -1 for both. Code that relies on absent attributes has to allow for either.
    MCArtistChainerLinkLawTable pugi;
    Read(pugi, text, BackEnd::kPugi);
    ASSERT_EQ(pugi.GetNumLaws(), 1u);
    EXPECT_EQ(pugi.GetLaw(0)->trg_slot_id, 0) << "the pugixml reader sets absent numbers to 0";
    EXPECT_EQ(pugi.GetLaw(0)->trg_lead_param, 0);
    EXPECT_EQ(pugi.GetLaw(0)->link_by_realworld, 0);
}

// Real values are refreshed from the states before writing; when the child
// cannot convert them (here: no rack at all), the states are written.
TEST(LawXML, UnconvertedRealValuesAreWrittenAsStates)
{
    for (BackEnd b : kBackEnds) {
        MCArtistChainerLinkLawTable table;
        // The lead parameter is 1 here. With -1, as in the round trip above, no refresh would be
        // tried and the real values would be written as they stand.
        table.CreateLaw(0, 0, 1, "Mix", false, 0, 0, 0);
        Law& law = *table.GetLaw(0);
        law.trg_state_values = {0, 250, 1000};
        // Stale on purpose: none of these may reach the text, or the states would be lost when the
        // table is loaded again.
        law.trg_real_values = {-5, -6, -7};
        const std::string text = Write(table, b);
        EXPECT_EQ(Children(text),
                  (std::vector<std::string>{"src_state_values", "trg_state_values", "trg_cntrl_position"}))
            << Name(b) << ": " << text;
        MCArtistChainerLinkLawTable back;
        Read(back, text, b);
        // The states survive the save although the real values could not be renewed.
        EXPECT_EQ(back.GetLaw(0)->trg_state_values, (V{0, 250, 1000}));
    }
}

TEST(LawXML, ReadingMarksTheOtherLawsOfAControlThatReadsItsTarget)
{
    const std::string text =
        "<state><link_laws_table>"
        "<link_law src_param='1' trg_slot_id='0' trg_cntrl_name='A' read_target_on_preset_load='1'/>"
        "<link_law src_param='1' trg_slot_id='0' trg_cntrl_name='B'/>"
        "<link_law src_param='2' trg_slot_id='0' trg_cntrl_name='C' read_target_on_preset_load='1'/>"
        "<link_law src_param='2' trg_slot_id='1' trg_cntrl_name='D' read_target_on_preset_load='7'/>"
        "<link_law src_param='3' trg_slot_id='0' trg_cntrl_name='E' read_target_on_preset_load='0'/>"
        "</link_laws_table></state>";
    for (BackEnd b : kBackEnds) {
        MCArtistChainerLinkLawTable table;
        Read(table, text, b);
        ASSERT_EQ(table.GetNumLaws(), 5u);
        // Laws A and B share source 1: A reads its target, so B is marked to be skipped. C and D
        // share source 2 and both carry a flag other than 0; neither keeps it and neither is
        // skipped. E has a flag of 0 and stays plain.
        const bool reads[] = {true, false, false, false, false};
        const bool skips[] = {false, true, false, false, false};
        // The laws are checked by index, so reading must also keep the order of the document.
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(table.GetLaw(i)->read_target_on_preset_load, reads[i]) << Name(b) << " law " << i;
            EXPECT_EQ(table.GetLaw(i)->m_skip_in_full_pass, skips[i]) << Name(b) << " law " << i;
        }
    }
}

TEST(LawXML, MeterLawsRoundTripAndReadTheOlderForm)
{
    auto meter = std::make_unique<MCArtistChainerMeterLaw>();
    meter->src_param = 9;
    meter->trg_slot_id = 2;
    meter->trg_lead_param = 4;
    meter->trg_cntrl_name = "Out L";
    meter->left_meter_index = 0;
    meter->right_meter_index = 1;
    meter->src_real_values = {-60, -6};
    meter->trg_real_values = {-60, 0};
    meter->m_position_x = 10.9f;
    meter->m_position_y = 20;
    meter->m_position2_x = -30.5f;
    meter->m_position2_y = 40;
    for (BackEnd writer : kBackEnds) {
        MCArtistChainerMeterTable table;
        // The table takes ownership, so it gets a copy; the original is needed for the next writer
        // and for the comparisons below.
        table.AddMeterLaw(std::make_unique<MCArtistChainerMeterLaw>(*meter));
        const std::string text = Write(table, writer);
        EXPECT_EQ(Attributes(text),
                  (std::vector<std::string>{"src_param", "trg_slot_id", "trg_lead_param", "left_meter_index",
                                            "right_meter_index", "trg_cntrl_name"}));
        // A meter law fills only its real value lists, yet they travel under the names of the
        // state lists and are read back into the real lists.
        EXPECT_EQ(Children(text),
                  (std::vector<std::string>{"src_state_values", "trg_state_values", "trg_cntrl_position"}));
        for (BackEnd reader : kBackEnds) {
            MCArtistChainerMeterTable back;
            Read(back, text, reader);
            const MCArtistChainerMeterLaw* got = back.FindMeterLawBySourceParam(9);
            // Later lines use the pointer, so a law that is not found has to end the test here.
            ASSERT_NE(got, nullptr) << text;
            EXPECT_EQ(got->trg_slot_id, 2);
            EXPECT_EQ(got->trg_lead_param, 4);
            EXPECT_EQ(got->left_meter_index, 0);
            EXPECT_EQ(got->right_meter_index, 1);
            EXPECT_EQ(got->src_real_values, meter->src_real_values);
            EXPECT_EQ(got->trg_real_values, meter->trg_real_values);
            EXPECT_EQ(got->m_position_x, 10.0f);
            // The fraction is cut towards zero: -30.5 becomes -30, where rounding down would give
            // -31.
            EXPECT_EQ(got->m_position2_x, -30.0f);
            EXPECT_EQ(got->m_position2_y, 40.0f);
        }
    }
    // In this form the law names left and right parameters instead of meter indices, and its
    // position has two numbers where a meter law now keeps two points.
    const std::string older =
        "<state><meter_laws_table><link_law src_param='3' trg_slot_id='1' left_prm='4' right_prm='5'>"
        "<trg_cntrl_position>1,2</trg_cntrl_position></link_law></meter_laws_table></state>";
    for (BackEnd reader : kBackEnds) {
        MCArtistChainerMeterTable table;
        Read(table, older, reader);
        MCArtistChainerMeterLaw* got = table.FindMeterLawBySourceParam(3);
        ASSERT_NE(got, nullptr);
        // With both readers the absent meter indices stay -1, unlike the numbers of a link law,
        // which the pugixml reader sets to 0. An index of 0 would name a real meter.
        EXPECT_EQ(got->left_meter_index, -1);
        EXPECT_EQ(got->right_meter_index, -1);
        // The left parameter becomes the lead parameter, while the right one has a field of its
        // own.
        EXPECT_EQ(got->trg_lead_param, 4);
        EXPECT_EQ(got->m_right_param, 5);
        EXPECT_EQ(got->m_position_x, MCArtistChainerLinkLaw::kNoPosition) << "a position list of the wrong length";
        // Writing moves the law to the present form: the lead parameter appears under its present
        // name, and the old attribute for the right parameter is gone from the text.
        const std::string again = Write(table, reader);
        EXPECT_NE(again.find("trg_lead_param=\"4\""), std::string::npos) << again;
        EXPECT_EQ(again.find("right_prm"), std::string::npos) << again;
    }
}

TEST(LawXML, PresetLawsRoundTripTheirChunks)
{
    for (BackEnd writer : kBackEnds) {
        MCArtistChainerPresetsTable table;
        table.CreateLaw(2, 1, 0);
        MCArtistChainerPresetLaw& law = *table.GetLaw(0);
        // There is no source control to tell the number of states, so the chunk list is sized by
        // hand.
        table.ResetLawStates(law, 3);
        // Chunk 1 stays empty between two filled ones. It must still be written, or the chunk of
        // state 2 would come back as that of state 1.
        law.m_chunks[0].fChunk.AssignText("Gain=100\n");
        law.m_chunks[0].fPluginName = "ChildFull";
        // The sequence ]]> ends a CDATA section and may not stand in plain XML text, so a writer
        // has to treat it specially. The line break inside the chunk has to survive as well.
        law.m_chunks[2].fChunk.AssignText("Mix=0\n]]>");
        law.m_chunks[2].fPresetName = "Dry";
        const std::string text = Write(table, writer);
        for (BackEnd reader : kBackEnds) {
            SCOPED_TRACE(std::string(Name(writer)) + " to " + Name(reader) + ": " + text);
            MCArtistChainerPresetsTable back;
            Read(back, text, reader);
            ASSERT_EQ(back.GetNumLaws(), 1u);
            const MCArtistChainerPresetLaw& got = *back.GetLaw(0);
            EXPECT_EQ(got.src_param, 2);
            EXPECT_EQ(got.trg_slot_id, 1);
            ASSERT_EQ(got.m_chunks.size(), 3u);
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(got.m_chunks[i].fChunk.Size(), law.m_chunks[i].fChunk.Size()) << i;
                EXPECT_STREQ(got.m_chunks[i].fPluginName.c_str(), law.m_chunks[i].fPluginName.c_str()) << i;
                EXPECT_STREQ(got.m_chunks[i].fPresetName.c_str(), law.m_chunks[i].fPresetName.c_str()) << i;
            }
            // The chunk is bytes with a length, so the string is built from both and not from a
            // terminator.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.m_chunks[2].fChunk.Data()),
                                  got.m_chunks[2].fChunk.Size()),
                      "Mix=0\n]]>");
        }
    }
}

TEST(LawXML, APresetLawReadsAtMostItsLimitOfStates)
{
    std::string text = "<state><preset_laws_table><preset_law src_param='2' trg_slot_id='0'>";
    // Together with the one added after the loop this makes six states more than the limit. The
    // surplus is dropped and the law itself is kept.
    for (size_t i = 0; i < MCArtistChainerPresetLaw::kMaxChunks + 5; ++i)
        text += "<control_state/>";
    text += "<control_state/></preset_law></preset_laws_table></state>";
    for (BackEnd reader : kBackEnds) {
        MCArtistChainerPresetsTable table;
        Read(table, text, reader);
        ASSERT_EQ(table.GetNumLaws(), 1u);
        EXPECT_EQ(table.GetLaw(0)->m_chunks.size(), MCArtistChainerPresetLaw::kMaxChunks) << Name(reader);
    }
}

TEST(LawXML, HostileDocumentsGiveLawsWithoutHarm)
{
    // The first text mixes numbers too large for their type, words, the smallest 32-bit integer,
    // values that are not finite, a gap in a list, an unknown element and a law inside a law. The
    // second has a control name far longer than the 63 characters the field holds.
    const char* texts[] = {
        "<state><link_laws_table><link_law src_param='99999999999' trg_slot_id='x' trg_lead_param='-2147483648'"
        " link_by_realworld='1e9'><src_state_values>nan,inf,-inf,1e308</src_state_values>"
        "<trg_state_values>1,,2</trg_state_values><trg_cntrl_position>1e20,3</trg_cntrl_position>"
        "</link_law><other/><link_law><link_law/></link_law></link_laws_table></state>",
        "<state><link_laws_table><link_law trg_cntrl_name='"
        "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789'/>"
        "</link_laws_table></state>",
    };
    for (const char* text : texts)
        for (BackEnd reader : kBackEnds) {
            MCArtistChainerLinkLawTable table;
            Read(table, text, reader);
            // Only the first law is counted on; how many laws the odd elements give is left open.
            ASSERT_GE(table.GetNumLaws(), 1u);
            EXPECT_LE(table.GetLaw(0)->trg_cntrl_name.Length(), 63u);
            // Applying and writing have no expected result here. They run the table's code over
            // whatever values were read, so a crash or a sanitizer report is what would fail the
            // test.
            table.ApplyAllLaws(nullptr);
            table.ApplyLawsOfControl(0);
            Write(table, reader);
        }
}

}  // namespace
