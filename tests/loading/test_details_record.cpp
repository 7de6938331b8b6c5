// The component-details record and its chainer extension as XML, in both
// back-ends, without a child.

#include <string>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "framework/CXMLElement.h"
#include "loading/MCComponentDetailsChainer.h"
#include "platform/morvalib/PugiXML.h"

namespace {

namespace PX = mvMorvaV14_0_83_84::PugiXML;
using mvMorvaV14_0_83_84::XML::CXMLElement;

// Every element of complete chainer details, in the order they are written.
const char* const kFullDetails =
    "<ComponentDetails>"
    "<MorvaComponentInfo><Kind>0</Kind><FilePath>/opt/m\xC3\xA9/Child.so</FilePath>"
    "<ManufacturerCode>Morv</ManufacturerCode><TypeCode>raPI</TypeCode><ComponentCode>CFul</ComponentCode>"
    "<Flags>6</Flags><Version>65536</Version><PluginName>Child</PluginName><PluginID/>"
    "<ManufacturerName>Morva</ManufacturerName><Category>Effect</Category><NumInputs>2</NumInputs>"
    "<NumOutputs>2</NumOutputs><NumSideChainInputs>0</NumSideChainInputs><ProcCodeFlags>0</ProcCodeFlags>"
    "<ID>000102030405060708090A0B0C0D0E0F</ID></MorvaComponentInfo>"
    "<ComponentLastCreationTime>4000000000</ComponentLastCreationTime>"
    "<GetDetailsOK>true</GetDetailsOK>"
    "<DSPResourcesReq><DSPReqResStructVersion>1</DSPReqResStructVersion><DSPReqResFlags>3</DSPReqResFlags>"
    "<internalX>10</internalX><internalY>11</internalY><internalP>12</internalP><MaxSampleRate>192000</MaxSampleRate>"
    "<NumInputs>2</NumInputs><NumSideChainInputs>1</NumSideChainInputs><NumOutputs>2</NumOutputs>"
    "<FirstSideChainChannel>2</FirstSideChainChannel><externalBuffersNum>1</externalBuffersNum>"
    "<sEXT_BUFF><MemSpace>MEMX</MemSpace><Count>256</Count><Flags>5</Flags><Offset>0</Offset><refCon>7</refCon>"
    "<localOfs>-8</localOfs><lNumAccessesPerSample>2</lNumAccessesPerSample><lNumWaitStates>0</lNumWaitStates>"
    "<memAlign>64</memAlign></sEXT_BUFF>"
    "<cycleCount>900</cycleCount><resID>3</resID><procSpec><family>x86</family><specific>Pentium</specific></procSpec>"
    "<idleCodeResID>0</idleCodeResID><idleInternalP>0</idleInternalP></DSPResourcesReq>"
    "<AlgType>FmCh</AlgType>"
    "<processCodeManager><Entry name=\"main\"/></processCodeManager>"
    "<HasPreScan>false</HasPreScan><IsTempoListener>true</IsTempoListener><IsMidiListener>false</IsMidiListener>"
    "<IsMidiBroadcaster>false</IsMidiBroadcaster><ConstraintAlwaysProcess>true</ConstraintAlwaysProcess>"
    "<IsMidiRealtime>false</IsMidiRealtime><IsTrackInfoListener>false</IsTrackInfoListener>"
    "<AAX_ApplyDefaultSettings>false</AAX_ApplyDefaultSettings><IsNotBypassable>true</IsNotBypassable>"
    "<Relation>513</Relation>"
    "<MeterInfos><MeterInfo><MeterRef>4294967295</MeterRef><MeterType>5</MeterType><MeterOrientation>1</"
    "MeterOrientation>"
    "<HasClip>1</HasClip><DisplayInControlSurface>1</DisplayInControlSurface>"
    "<OrderInControlSurface>2</OrderInControlSurface></MeterInfo></MeterInfos>"
    "<SampleRate>44100</SampleRate>"
    "<Categories><Category>14</Category><Category>-1</Category></Categories>"
    "<OptimalRefreshRate>80</OptimalRefreshRate>"
    "<MaxSampleRate SampleRate=\"96000\"/>"
    "<Latencies><Latency SampleRate=\"44100\" Latency=\"64\"/><Latency SampleRate=\"96000\" "
    "Latency=\"128\"/></Latencies>"
    "<PluginMemory><Memory SampleRate=\"48000\" Memory=\"4096\"/></PluginMemory>"
    "</ComponentDetails>";

// With raw format and an empty indent pugixml adds no whitespace or line breaks between elements,
// so the result can be compared byte for byte with kFullDetails.
std::string Compact(const pugi::xml_node& node)
{
    std::string text;
    PX::write_xml_to_string(node, text, "", pugi::format_raw);
    return text;
}

// The returned node is a handle into doc, so doc must outlive each use of it. The read is checked
// with EXPECT because an ASSERT can't return from a function that has a result.
pugi::xml_node Parse(pugi::xml_document& doc, const std::string& text)
{
    EXPECT_EQ(PX::read_xml_from_string(doc, text), 0);
    return doc.document_element();
}

// WriteToXML fills an element that exists already, so the root is made here under the name that
// kFullDetails uses.
std::string WritePugi(MCComponentDetailsChainer& details)
{
    pugi::xml_document doc;
    details.WriteToXML(doc.append_child("ComponentDetails"));
    return Compact(doc.document_element());
}

// Reads the same text through pugixml and through CXMLElement, writes each record back with the
// back-end that read it, and then compares the two records with each other. A difference in either
// reader or writer shows up in one of these three steps.
TEST(ComponentDetailsXML, CompleteDetailsRoundTripInBothBackEnds)
{
    pugi::xml_document in;
    MCComponentDetailsChainer fromPugi;
    fromPugi.ReadFromXML(Parse(in, kFullDetails));
    // Comparing the whole text also fixes the order of the elements and the written forms: the
    // empty PluginID stays self-closed, the two UTF-8 bytes in the path stay raw, and the category
    // -1 keeps its sign.
    EXPECT_EQ(WritePugi(fromPugi), kFullDetails);

    CXMLElement dom;
    // The read below works on this tree, so a failed parse ends the test here.
    ASSERT_EQ(dom.Parse(kFullDetails), CXMLElement::kOk);
    MCComponentDetailsChainer fromDom;
    fromDom.ReadFromXML(&dom);
    CXMLElement out("ComponentDetails");
    fromDom.WriteToXML(&out);
    std::string text;
    ASSERT_EQ(out.ToText(text), CXMLElement::kOk);
    EXPECT_EQ(text, kFullDetails);

    EXPECT_TRUE(fromPugi.IsEqual(fromDom));
    // IsEqual passes over differences in the component info, as the equality test below shows, so
    // the identity has to be compared on its own.
    EXPECT_EQ(fromPugi.GetComponentInfo(), fromDom.GetComponentInfo());
    // 4000000000 is above 2147483647, the largest signed 32-bit value, so this fails if the time
    // passes through a signed type on the way.
    EXPECT_EQ(fromDom.GetComponentLastCreationTime(), 4000000000u);
    // The names "x86" and "Pentium" in procSpec are turned into the numbers 3 and 3.
    EXPECT_EQ(fromDom.GetDSPResourcesReq().procSpec, SProcessorSpec(3, 3));
    EXPECT_EQ(fromDom.GetRelation(), 513);
    EXPECT_EQ(fromDom.GetLatency(96000), 128);
    // The value comes from the SampleRate attribute of the outer MaxSampleRate element. The
    // element of the same name inside DSPResourcesReq holds 192000 and must not be mixed up with
    // it.
    EXPECT_EQ(fromDom.GetMaxSampleRate(), 96000u);
}

// GetDetailsOK decides how much is exchanged in both directions: while it is false, the writer
// stops after three elements and the reader takes nothing that follows the flag.
TEST(ComponentDetailsXML, IncompleteDetailsWriteThreeElementsAndReadNothingElse)
{
    MCComponentDetailsChainer details;
    details.SetLatency(44100, 64);  // not written: the details are not complete
    pugi::xml_document doc;
    pugi::xml_node root = Parse(doc, WritePugi(details));
    std::string names;
    // Collects the child names in document order with a space after each, so that one comparison
    // covers their number, order and spelling.
    for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling())
        names += std::string(n.name()) + " ";
    EXPECT_EQ(names, "MorvaComponentInfo ComponentLastCreationTime GetDetailsOK ");

    // A document that says false is read no further than that.
    std::string full = kFullDetails;
    // The 18 is the length of the searched text: 14 characters for the tag and 4 for "true". The
    // rest of the complete document stays in place, which gives the reader plenty that it has to
    // ignore.
    full.replace(full.find("<GetDetailsOK>true"), 18, "<GetDetailsOK>false");
    pugi::xml_document d2;
    MCComponentDetailsChainer back;
    back.ReadFromXML(Parse(d2, full));
    EXPECT_FALSE(back.IsDetailsOK());
    // The creation time is kept even though the flag is false. The fields checked below it keep
    // their defaults, although the document holds a value for each of them.
    EXPECT_EQ(back.GetComponentLastCreationTime(), 4000000000u);
    EXPECT_EQ(back.GetAlgType(), mvMorvaV14_0_83_84::MCFourCC::kUnknown);
    EXPECT_TRUE(back.GetCategoryCodes().empty());
    EXPECT_TRUE(back.GetLatencies().empty());
    EXPECT_EQ(back.GetMaxSampleRate(), 0u);
}

// A maximum rate is kept only if it is positive as a signed 32-bit number. 4293967296 is 2^32 -
// 1000000, so it would wrap to -1000000 and gives 0 like the plain negative case, while 2147483647
// is the largest value that still passes.
TEST(ComponentDetailsXML, ARateThatWrapsAndANegativeLatencyAreNotKept)
{
    struct Case {
        const char* rate;
        uint32_t kept;
    };
    const Case cases[] = {{"96000", 96000}, {"4293967296", 0}, {"-1000000", 0}, {"0", 0}, {"2147483647", 2147483647}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        std::string text = kFullDetails;
        // The closing "/>" matters: the Latency entry for 96000 has another attribute after its
        // rate, so this pattern matches only the MaxSampleRate element. That is why
        // GetLatency(96000) still gives 128 below.
        const std::string rate = "SampleRate=\"96000\"/>";
        text.replace(text.find(rate), rate.size(), std::string("SampleRate=\"") + c.rate + "\"/>");
        // The pattern is 12 characters long and matches the entry for 44100, the only one with the
        // latency 64.
        text.replace(text.find("Latency=\"64\""), 12, "Latency=\"-64\"");
        pugi::xml_document doc;
        MCComponentDetailsChainer fromPugi;
        fromPugi.ReadFromXML(Parse(doc, text));
        CXMLElement dom;
        ASSERT_EQ(dom.Parse(text), CXMLElement::kOk);
        MCComponentDetailsChainer fromDom;
        fromDom.ReadFromXML(&dom);
        // Both back-ends must apply the same limits, so the same checks run on both records.
        for (const MCComponentDetailsChainer* d : {&fromPugi, &fromDom}) {
            EXPECT_EQ(d->GetMaxSampleRate(), c.kept);
            // The negative latency reads as 0, the same answer as for a rate that has no entry.
            EXPECT_EQ(d->GetLatency(44100), 0);
            EXPECT_EQ(d->GetLatency(96000), 128);
        }
    }
}

// Reads a sparse document in which each gap has its own rule: a missing element leaves the field
// at its default, an empty list element still counts as an entry, and list entries are added to
// those already held.
TEST(ComponentDetailsXML, ReadersKeepWhatIsMissingAndAppendLists)
{
    pugi::xml_document doc;
    MCComponentDetailsChainer details;
    details.ReadFromXML(Parse(doc,
                              "<ComponentDetails><GetDetailsOK>true</GetDetailsOK>"
                              "<Categories><Category>3</Category><Category/></Categories>"
                              "<Latencies><Latency SampleRate=\"48000\"/></Latencies>"
                              "<Latencies><Latency SampleRate=\"88200\" Latency=\"9\"/></Latencies>"
                              "</ComponentDetails>"));
    ASSERT_EQ(details.GetCategoryCodes().size(), 2u);
    // The empty Category element is not skipped; it makes a second entry with the value 0.
    EXPECT_EQ(details.GetCategoryCodes()[1].value, 0u);
    EXPECT_EQ(details.GetLatency(48000), 0);  // attribute missing
    EXPECT_EQ(details.GetLatency(88200), 9);  // every "Latencies" counts
    // There is no DSPResourcesReq in the document, so this is the value a new record starts with.
    EXPECT_EQ(details.GetDSPResourcesReq().procSpec, SProcessorSpec(1, 1));
    EXPECT_EQ(details.GetAlgType(), mvMorvaV14_0_83_84::MCFourCC::kUnknown);
    EXPECT_FALSE(details.IsNotBypassable());
    // Lists grow on a second read.
    details.ReadFromXML(doc.document_element());
    // The second read adds its two categories to the two from the first. A caller that wants only
    // the new lists needs a new record.
    EXPECT_EQ(details.GetCategoryCodes().size(), 4u);
}

// Records a difference between the back-ends: with a repeated element pugixml finds the first one,
// while the CXMLElement reader ends with the last. Documents with duplicates therefore depend on
// which back-end reads them.
TEST(ComponentDetailsXML, DomReaderLetsALaterElementWinAndPugiTheFirst)
{
    const char* text =
        "<ComponentDetails><GetDetailsOK>true</GetDetailsOK><Relation>1</Relation><Relation>2</Relation>"
        "</ComponentDetails>";
    pugi::xml_document doc;
    MCComponentDetailsChainer pugiRead;
    pugiRead.ReadFromXML(Parse(doc, text));
    CXMLElement dom;
    ASSERT_EQ(dom.Parse(text), CXMLElement::kOk);
    MCComponentDetailsChainer domRead;
    domRead.ReadFromXML(&dom);
    EXPECT_EQ(pugiRead.GetRelation(), 1);
    EXPECT_EQ(domRead.GetRelation(), 2);
}

// Neither the claimed count of 4000000000 nor the 40 elements present may take the list past
// kMaxExternBuffers.
TEST(ComponentDetailsXML, ExternalBufferListIsCappedWhateverTheFileClaims)
{
    std::string text =
        "<ComponentDetails><GetDetailsOK>true</GetDetailsOK><DSPResourcesReq>"
        "<externalBuffersNum>4000000000</externalBuffersNum>";
    // Each buffer carries its own position as Count, so the checks below can tell which of the 40
    // were kept.
    for (int i = 0; i < 40; ++i)
        text += "<sEXT_BUFF><Count>" + std::to_string(i) + "</Count></sEXT_BUFF>";
    text += "</DSPResourcesReq></ComponentDetails>";
    pugi::xml_document doc;
    MCComponentDetailsChainer details;
    details.ReadFromXML(Parse(doc, text));
    const auto& req = details.GetDSPResourcesReq();
    ASSERT_EQ(req.NumExternBuffers(), mvMorvaV14_0_83_84::ProcessMemory::SDSPReqRes::kMaxExternBuffers);
    // Entry 15 holds 15, so buffers are stored from the start of the document in order and the
    // surplus at the end is dropped.
    EXPECT_EQ(req.externalBuffers[15].Count, 15);
    // The elements contain only a Count, so MemSpace stays at its default.
    EXPECT_EQ(req.externalBuffers[0].MemSpace, mvMorvaV14_0_83_84::MCFourCC::kUnknown);
}

// Two records that differ only in the plug-in name, a category and the refresh rate compare equal.
// Code that needs to notice those changes can't rely on IsEqual.
TEST(ComponentDetailsXML, EqualityIgnoresIdentityCategoriesAndRefreshRate)
{
    pugi::xml_document d1, d2;
    MCComponentDetailsChainer a, b;
    a.ReadFromXML(Parse(d1, kFullDetails));
    std::string other = kFullDetails;
    // The value 14 is part of the pattern because the component info has a Category element too,
    // holding "Effect", and that one comes first in the text.
    other.replace(other.find("<Category>14</Category>"), 23, "<Category>2</Category>");
    other.replace(other.find("<OptimalRefreshRate>80"), 22, "<OptimalRefreshRate>30");
    other.replace(other.find("<PluginName>Child<"), 18, "<PluginName>Other<");
    b.ReadFromXML(Parse(d2, other));
    EXPECT_TRUE(a.IsEqual(b));
    // Changes the relation from 513 to 7, a field that IsEqual does look at, so the equality above
    // is not just a constant answer.
    b.SetRelation(7);
    EXPECT_FALSE(a.IsEqual(b));
}

// The two lookups treat an unknown rate differently. Both answer 0, but GetLatency leaves its list
// empty while GetPluginMemory adds an entry of 0 for the rate it was asked about.
TEST(ChainerDetails, LatencyAndMemoryLookups)
{
    MCComponentDetailsChainer details;
    EXPECT_EQ(details.GetLatency(48000), 0);
    EXPECT_TRUE(details.GetLatencies().empty());
    EXPECT_EQ(details.GetPluginMemory(48000), 0);
    ASSERT_EQ(details.GetPluginMemories().size(), 1u);
    EXPECT_EQ(details.GetPluginMemories().at(48000), 0);
    details.SetLatency(48000, 10);
    // A second value for the same rate replaces the first.
    details.SetLatency(48000, 12);
    EXPECT_EQ(details.GetLatency(48000), 12);
}

TEST(ComponentDetails, FlagsAndDisplayName)
{
    MCComponentDetailsChainer details;
    // SetFlag takes a bit number and returns the whole flag word after the change, so bit 1 gives
    // 2.
    EXPECT_EQ(details.SetFlag(1, true), 2u);
    EXPECT_EQ(details.SetFlag(65, true), 2u);  // low six bits: bit 1 again
    EXPECT_EQ(details.SetFlag(1, false), 0u);
    // All 200 characters fit into the 255 of the argument, and the buffer below is larger still,
    // so the cut to 63 can only happen in the record.
    details.SetDisplayName(mvMorvaV14_0_83_84::MCFixedString<255>(std::string(200, 'n').c_str()));
    char name[256];
    details.GetComponentInfo().GetPluginName(name, sizeof name);
    EXPECT_EQ(std::string(name), std::string(63, 'n'));  // cut at the record's capacity
}

}  // namespace
