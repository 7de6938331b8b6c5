// The child chunk record through both XML back-ends, with real pugixml and
// the framework DOM parsing what was written as text.

#include <string>

#include <gtest/gtest.h>

#include "framework/CXMLElement.h"
#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/PugiXML.h"
#include "slots/ChunkDataStruct.h"

namespace mv = mvMorvaV14_0_83_84;
using mv::XML::CXMLElement;

namespace {

// Bytes that XML text cannot carry naively: a CDATA end, a NUL, bytes that
// are not UTF-8, line ends.
const std::string kNastyChunk = std::string("Gain=1]]>Mix=2\n") + std::string(1, '\0') + "\xff\xfe\xc3\xa9 end\n";
// Valid UTF-8 without a NUL, but it holds "]]>" three times, twice back to back. A writer that
// uses CDATA must split it there, and a reader must join the pieces again.
const std::string kCDataChunk = "<x>]]></x>]]>]]>tail\xe2\x82\xac\n";

// Sets the items to values that differ from one another, so an item that is lost or swapped on the
// way shows up. fPluginID is left alone on purpose: ExpectSame looks for the value the reader puts
// there.
ChunkDataStruct MakeRecord(const std::string& bytes)
{
    ChunkDataStruct r;
    // The length goes along with the pointer because the bytes may hold a NUL, which would cut a C
    // string short.
    r.fChunk.Assign(bytes.data(), bytes.size());
    r.fCurrentSetup = mv::MCFourCC("setB");
    r.fIdentity.setComponentSubType(mv::MCFourCC("CFul"));
    r.fIdentity.setVendorName("Acme Audio");
    mv::MC16BytesID id;
    // Sixteen different bytes, 0xA0 to 0xAF, so that a reordered byte changes the ID as surely as
    // a lost one.
    for (int i = 0; i < 16; ++i)
        id.bytes[i] = static_cast<uint8_t>(0xA0 + i);
    r.fIdentity.setUniqueID(id);
    r.fPluginName = "Child Full";
    r.fIdentity.setShortName("Child Full");  // the reader takes it from "plugin_name"
    r.fPresetName = "My Preset";
    r.fBypass = 1;
    r.fDisabled = 1;
    r.fSideChain = 1;
    r.fIgnoreLatency = 1;
    r.fRoles.insert(mv::MCFixedString<63>("Lead"));
    r.fRoles.insert(mv::MCFixedString<63>("Bus_2"));
    return r;
}

// Writes the record into "slot_data", serialises, parses, reads back.
ChunkDataStruct RoundTripDOM(ChunkDataStruct& in)
{
    // The caller names and owns the enclosing element; the record only adds children below it.
    CXMLElement root("slot_data");
    in.WriteToXML(&root);
    std::string text;
    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and so cannot
    // stand in a function that returns a record. After a failure the function runs on and hands
    // back whatever was read.
    EXPECT_EQ(root.ToText(text), 0);
    CXMLElement parsed;
    EXPECT_EQ(parsed.Parse(text), 0);
    ChunkDataStruct out;
    out.ReadFromXML(&parsed);
    return out;
}

ChunkDataStruct RoundTripPugi(ChunkDataStruct& in)
{
    pugi::xml_document doc;
    in.WriteToXML(doc.append_child("slot_data"));
    std::string text;
    // format_raw adds no indentation or line breaks, so the text holds just what the record wrote.
    EXPECT_EQ(mv::PugiXML::write_xml_to_string(doc.document_element(), text, "", pugi::format_raw), 0);
    pugi::xml_document back;
    // kParseExact belongs with this data: the chunk holds line ends and must come back byte for
    // byte.
    EXPECT_EQ(mv::PugiXML::read_xml_from_string(back, text, mv::PugiXML::kParseExact), 0);
    ChunkDataStruct out;
    out.ReadFromXML(back.document_element());
    return out;
}

// Takes the written record first and the one read back second. The ASSERT on the bytes leaves only
// this function: the checks below it are skipped, while the calling test goes on.
void ExpectSame(const ChunkDataStruct& a, const ChunkDataStruct& b)
{
    // Compares strings built from pointer and size. A C string comparison would stop at the NUL in
    // kNastyChunk and miss the bytes after it.
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(b.fChunk.Data()), b.fChunk.Size()),
              std::string(reinterpret_cast<const char*>(a.fChunk.Data()), a.fChunk.Size()));
    EXPECT_EQ(b.fCurrentSetup, a.fCurrentSetup);
    EXPECT_EQ(b.fIdentity, a.fIdentity);
    // Compared with a constant, as the written record has no fPluginID of its own to compare with.
    // "CFul" is the component subtype MakeRecord sets, so the reader has to fill this field from
    // what was written.
    EXPECT_EQ(b.fPluginID, mv::MCFourCC("CFul"));
    EXPECT_STREQ(b.fPluginName.c_str(), a.fPluginName.c_str());
    EXPECT_STREQ(b.fPresetName.c_str(), a.fPresetName.c_str());
    EXPECT_EQ(b.fBypass, a.fBypass);
    EXPECT_EQ(b.fDisabled, a.fDisabled);
    EXPECT_EQ(b.fSideChain, a.fSideChain);
    EXPECT_EQ(b.fIgnoreLatency, a.fIgnoreLatency);
    EXPECT_EQ(b.fRoles, a.fRoles);
}

// Gives the two round trips one signature, so the test body below does not depend on the XML
// library. Another back-end needs only one more value in the suite's list.
struct BackEnd {
    const char* name;
    ChunkDataStruct (*roundTrip)(ChunkDataStruct&);
};

class ChunkRoundTrip : public ::testing::TestWithParam<std::tuple<BackEnd, std::string>> {};

TEST_P(ChunkRoundTrip, KeepsEveryItemAndEveryByte)
{
    const auto& [backEnd, bytes] = GetParam();
    ChunkDataStruct in = MakeRecord(bytes);
    ChunkDataStruct out = backEnd.roundTrip(in);
    ExpectSame(in, out);
}

// Combine pairs each back-end with each chunk: 2 x 2 = 4 runs.
INSTANTIATE_TEST_SUITE_P(BothBackEnds, ChunkRoundTrip,
                         ::testing::Combine(::testing::Values(BackEnd{"dom", &RoundTripDOM},
                                                              BackEnd{"pugi", &RoundTripPugi}),
                                            ::testing::Values(kNastyChunk, kCDataChunk)));

// A round trip through one back-end would also pass if its writer and reader shared the same
// private form. Crossing them shows that the written text means the same to both.
TEST(ChunkRecord, EachBackEndReadsWhatTheOtherWrote)
{
    // The same record is written twice, so the second half also relies on the first write leaving
    // it unchanged.
    ChunkDataStruct in = MakeRecord(kNastyChunk);
    CXMLElement root("slot_data");
    in.WriteToXML(&root);
    std::string domText;
    ASSERT_EQ(root.ToText(domText), 0);
    pugi::xml_document doc;
    ASSERT_EQ(mv::PugiXML::read_xml_from_string(doc, domText, mv::PugiXML::kParseExact), 0);
    ChunkDataStruct viaPugi;
    viaPugi.ReadFromXML(doc.document_element());
    ExpectSame(in, viaPugi);

    pugi::xml_document out;
    in.WriteToXML(out.append_child("slot_data"));
    std::string pugiText;
    ASSERT_EQ(mv::PugiXML::write_xml_to_string(out.document_element(), pugiText, "", pugi::format_raw), 0);
    CXMLElement parsed;
    ASSERT_EQ(parsed.Parse(pugiText), 0);
    ChunkDataStruct viaDom;
    viaDom.ReadFromXML(&parsed);
    ExpectSame(in, viaDom);
}

TEST(ChunkRecord, PlainChunksKeepTheirWrittenForm)
{
    // Only a chunk with a NUL is encoded; an XML chunk stays readable text.
    ChunkDataStruct in = MakeRecord("Gain=1\nMix=0.5\n");
    pugi::xml_document doc;
    in.WriteToXML(doc.append_child("slot_data"));
    const pugi::xml_node preset = doc.document_element().child("plugin_preset");
    // An attribute that is not there converts to false in pugixml, so this says that the chunk was
    // stored without any encoding mark.
    EXPECT_FALSE(preset.attribute("Encoding"));
    EXPECT_STREQ(preset.first_child().value(), "Gain=1\nMix=0.5\n");

    // The explicit length 3 matters: built from the literal alone, the string would end at the NUL
    // and hold just "a", which needs no encoding.
    ChunkDataStruct withNul = MakeRecord(std::string("a\0b", 3));
    pugi::xml_document doc2;
    withNul.WriteToXML(doc2.append_child("slot_data"));
    EXPECT_STREQ(doc2.document_element().child("plugin_preset").attribute("Encoding").value(), "base64");
}

TEST(ChunkRecord, MissingVendorReadsMorvaAndEmptyChunkWritesNoPreset)
{
    pugi::xml_document doc;
    ASSERT_EQ(mv::PugiXML::read_xml_from_string(
                  doc, "<slot_data><plugin_name>X</plugin_name><plugin_id>CFul</plugin_id></slot_data>"),
              0);
    ChunkDataStruct r;
    // Four bytes put in before the read, so that a reader which cleared the chunk when
    // "plugin_preset" is absent would be caught by the size check.
    r.fChunk.AssignText("kept");
    r.ReadFromXML(doc.document_element());
    EXPECT_STREQ(r.fIdentity.getVendorName().c_str(), "Morva");
    EXPECT_STREQ(r.fIdentity.getShortName().c_str(), "X");
    EXPECT_EQ(r.fChunk.Size(), 4u);  // no "plugin_preset": the bytes stay

    CXMLElement dom;
    ASSERT_EQ(dom.Parse("<slot_data><plugin_name>X</plugin_name></slot_data>"), 0);
    ChunkDataStruct d;
    d.ReadFromXML(&dom);
    EXPECT_STREQ(d.fIdentity.getVendorName().c_str(), "Morva");

    // A record straight from its constructor. Both optional elements must be left out altogether
    // and not written empty.
    ChunkDataStruct empty;
    CXMLElement root("slot_data");
    empty.WriteToXML(&root);
    EXPECT_EQ(root.FindChild("plugin_preset"), nullptr);
    EXPECT_EQ(root.FindChild("plugin_vst_class_id"), nullptr);
}

TEST(ChunkRecord, RoleThatIsNoElementNameIsSkippedWithALogRecord)
{
    ChunkDataStruct in = MakeRecord("x");
    // An XML name can neither start with a digit nor hold a space, so this role cannot become an
    // element, while the two from MakeRecord can.
    in.fRoles.insert(mv::MCFixedString<63>("1st role"));
    // The capture has to exist before the first write, or the log records of the pugi back-end
    // would be missed.
    mv::MCLogCapture capture;
    pugi::xml_document doc;
    in.WriteToXML(doc.append_child("slot_data"));
    CXMLElement root("slot_data");
    in.WriteToXML(&root);
    // The forbidden name would weigh 100 and any other 1. Two good roles give 2; had the bad one
    // been written as well, the sum would be 102.
    size_t written = 0;
    for (pugi::xml_node role : doc.document_element().child("plugin_role").children())
        written += std::string(role.name()) == "1st role" ? 100 : 1;
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(root.FindChild("plugin_role")->GetNumChildren(), 2u);
    size_t logged = 0;
    for (const auto& rec : capture.Records())
        logged += std::string(rec.text.c_str()).find("1st role") != std::string::npos;
    // One log record from each of the two writers.
    EXPECT_EQ(logged, 2u);
}

TEST(ChunkRecord, ClearKeepsPluginIdAndCopyWithoutBytesDropsOnlyBytes)
{
    ChunkDataStruct r = MakeRecord("bytes");
    // Set to something other than the "CFul" subtype, so the check after Clear shows that the old
    // value was kept and not worked out anew.
    r.fPluginID = mv::MCFourCC("Prev");
    r.fWindowMode = 7;
    ChunkDataStruct c;
    c.CopyWithoutBytes(r);
    EXPECT_TRUE(c.fChunk.IsEmpty());
    EXPECT_EQ(c.fIdentity, r.fIdentity);
    EXPECT_EQ(c.fRoles, r.fRoles);
    EXPECT_EQ(c.fWindowMode, 0u);  // not carried by the copy operations

    // Cleared only after the comparisons above, which need the full source record.
    r.Clear();
    EXPECT_EQ(r.fPluginID, mv::MCFourCC("Prev"));
    EXPECT_EQ(r.fCurrentSetup, mv::MCFourCC::kUnknown);
    EXPECT_TRUE(r.fRoles.empty());
}

// A CDATA section cannot contain "]]>", so the end mark is split over two sections, with plain
// text after them. The pieces "ab]]", ">cd" and "ef" must join to "ab]]>cdef", 9 bytes; reading
// only the first node would give 4.
TEST(ChunkRecord, ItemsReaderJoinsEverySection)
{
    pugi::xml_document doc;
    ASSERT_EQ(mv::PugiXML::read_xml_from_string(
                  doc, "<d><plugin_preset Name=\"n\"><![CDATA[ab]]]]><![CDATA[>cd]]>ef</plugin_preset></d>",
                  mv::PugiXML::kParseExact),
              0);
    PluginPresetItems items;
    ReadPluginPresetItems(doc.document_element(), items);
    ASSERT_TRUE(items.fHasPreset);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(items.fChunk.Data()), items.fChunk.Size()), "ab]]>cdef");
    ChunkDataStruct r;
    // The same document through the whole record. Its root is "d" and not "slot_data", so the
    // reader goes by the children and not by the root's name.
    r.ReadFromXML(doc.document_element());
    EXPECT_EQ(r.fChunk.Size(), 9u);
}

}  // namespace
