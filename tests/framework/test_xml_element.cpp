/*
 * Builds element trees, writes them as text and parses them back, expecting names, text,
 * attributes and child order to survive. The value helpers are tested on top of that: lists,
 * rectangles, codes, booleans and integers are written as child elements, sent through the text
 * form and read into typed variables. Failed parses, writes and reads must leave their target
 * untouched, so those tests fill the target with a known value first. Booleans are also compared
 * with pugixml, since documents pass between the two.
 */
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <string>
#include <vector>

#include "framework/CXMLElement.h"

using namespace mvMorvaV14_0_83_84;
using XML::CXMLElement;

namespace {

// Serialises and parses back; fails the test on any error.
CXMLElement RoundTrip(const CXMLElement& in, bool indent = false)
{
    std::string text;
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns an element.
    EXPECT_EQ(in.ToText(text, indent), CXMLElement::kOk);
    CXMLElement out;
    EXPECT_EQ(out.Parse(text), CXMLElement::kOk) << text;
    return out;
}

// Compares node by node and recurses over the children in order. A differing child count ends only
// the current call, which keeps GetChild within both trees while the callers go on with the
// remaining siblings.
void ExpectSameTree(const CXMLElement& a, const CXMLElement& b)
{
    EXPECT_EQ(a.GetName(), b.GetName());
    EXPECT_EQ(a.Text(), b.Text()) << "in " << a.GetName();
    EXPECT_EQ(a.Attributes(), b.Attributes()) << "in " << a.GetName();
    ASSERT_EQ(a.GetNumChildren(), b.GetNumChildren()) << "in " << a.GetName();
    for (size_t i = 0; i < a.GetNumChildren(); ++i)
        ExpectSameTree(*a.GetChild(i), *b.GetChild(i));
}

struct TextCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* label;
    std::string text;
};

// GoogleTest finds this overload by argument type and prints the label in place of the text, which
// may hold control bytes or broken UTF-8.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.label; }

class XMLTextRoundTrip : public ::testing::TestWithParam<TextCase> {};

TEST_P(XMLTextRoundTrip, TextAndAttributeComeBackByteForByte)
{
    const std::string& t = GetParam().text;
    for (bool asBytes : {false, true}) {
        CXMLElement root("root");
        // The first form passes an explicit length, the second a zero-terminated string. Both must
        // give the same text, which works for these cases because none contains a zero byte.
        CXMLElement* child = asBytes ? root.AddChild(CXMLElement("plugin_preset", t.data(), t.size()))
                                     : root.AddChild(CXMLElement("text", t.c_str()));
        // Attribute values need their own escaping: an XML parser turns a raw tab or line end
        // inside one into a space.
        child->SetAttribute("Name", t.c_str());
        // A sibling behind the text shows that a text such as "]]>" neither ends its element early
        // nor swallows what follows.
        root.AddChild("after")->SetText("tail");

        CXMLElement back = RoundTrip(root);
        ASSERT_EQ(back.GetNumChildren(), 2u);
        EXPECT_EQ(back.GetChild(0)->Text(), t) << (asBytes ? "bytes" : "text");
        EXPECT_EQ(back.GetChild(0)->GetTextLength(), t.size());
        EXPECT_STREQ(back.GetChild(0)->GetAttribute("Name"), t.c_str());
        EXPECT_EQ(back.GetChild(1)->Text(), "tail");
    }
}

// Each case is something a plain write would lose: "]]>" closes a CDATA section, a parser turns
// "\r\n" into "\n", blank-only text is often dropped, and bytes such as 0x01 or 0xFF are not
// allowed in XML 1.0 as UTF-8 text.
INSTANTIATE_TEST_SUITE_P(
    Texts, XMLTextRoundTrip,
    ::testing::Values(TextCase{"cdata_end", "a]]>b"}, TextCase{"only_cdata_end", "]]>"},
                      TextCase{"cdata_end_twice", "]]]]>>]]>"},
                      TextCase{"utf8", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5"},
                      TextCase{"not_utf8", "\xFF\xFE\x80 \xC3"}, TextCase{"markup", "<a href=\"x\">&amp;</a> ' \""},
                      TextCase{"line_ends", "one\r\ntwo\rthree\n"}, TextCase{"spaces_only", " \t\n "},
                      TextCase{"edge_spaces", "  padded  "}, TextCase{"controls", "\x01\x02\x1F"},
                      TextCase{"nested_xml", "<?xml version=\"1.0\"?><Preset><![CDATA[x]]></Preset>"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(XMLElement, NestedTreeKeepsOrderAttributesAndDuplicates)
{
    CXMLElement root("rack");
    root.SetAttribute("version", 2);
    root.SetAttribute("index", -1);
    for (int i = 0; i < 3; ++i) {
        CXMLElement* slot = root.AddChild("slot");
        slot->SetAttribute("index", i);
        slot->AddChild(CXMLElement("plugin_bypass", i == 1));
        slot->AddChild("slot_data")->AddChild("plugin_preset")->SetText("deep");
    }
    root.AddChild("selected_slot");
    // Text set after the children must not replace them; the root still has its three slots and
    // selected_slot, four children in all.
    root.SetText("mixed");

    for (bool indent : {false, true}) {
        CXMLElement back = RoundTrip(root, indent);
        if (!indent) {
            ExpectSameTree(root, back);
            continue;
        }
        // Indented output is for people; structure and attribute values survive.
        ASSERT_EQ(back.GetNumChildren(), 4u);
        EXPECT_STREQ(back.GetChild(2)->GetAttribute("index"), "2");
        EXPECT_EQ(back.GetChild(1)->FindChild("slot_data")->FindChild("plugin_preset")->Text(), "deep");
    }

    // Of three children named slot the first is returned, as a pointer into the tree and not as a
    // copy.
    EXPECT_EQ(root.FindChild("slot"), root.GetChild(0));
    EXPECT_EQ(root.FindChild("missing"), nullptr);
    EXPECT_EQ(root.GetChild(99), nullptr);
    EXPECT_STREQ(root.GetChild(1)->FindChild("plugin_bypass")->GetText(), "true");

    root.SetAttribute("index", "7");  // replaces, keeps position
    ASSERT_EQ(root.Attributes().size(), 2u);
    EXPECT_EQ(root.Attributes()[1].first, "index");
    EXPECT_STREQ(root.GetAttribute("index"), "7");
    EXPECT_EQ(root.GetAttribute("absent"), nullptr);
}

TEST(XMLElement, CopyIsDeep)
{
    CXMLElement a("a");
    a.AddChild("b")->SetText("one");
    CXMLElement b(a);
    b.GetChild(0)->SetText("two");
    b.AddChild("c");
    EXPECT_EQ(a.GetChild(0)->Text(), "one");
    EXPECT_EQ(a.GetNumChildren(), 1u);
    // Assignment drops the old children of a and clones those of b, so the texts match while the
    // child addresses differ.
    a = b;
    EXPECT_EQ(a.GetChild(0)->Text(), "two");
    EXPECT_NE(a.GetChild(0), b.GetChild(0));
}

TEST(XMLElement, ParseFailuresLeaveTheElementAsItWas)
{
    const std::string deep = [] {
        std::string s;
        // Counting up to and including the limit nests kMaxDepth + 1 elements, the smallest depth
        // that must be refused.
        for (size_t i = 0; i <= CXMLElement::kMaxDepth; ++i)
            s += "<d>";
        for (size_t i = 0; i <= CXMLElement::kMaxDepth; ++i)
            s += "</d>";
        return s;
    }();
    // In turn: nothing at all, no markup, mismatched tags, no root element, an unquoted attribute
    // value, and nesting that is too deep.
    for (const std::string& bad : {std::string(), std::string("not xml"), std::string("<a><b></a>"),
                                   std::string("<!-- only a comment -->"), std::string("<a x=1/>"), deep}) {
        CXMLElement el("keep");
        el.SetText("text");
        EXPECT_NE(el.Parse(bad), CXMLElement::kOk) << bad.substr(0, 40);
        EXPECT_EQ(el.GetName(), "keep");
        EXPECT_EQ(el.Text(), "text");
    }
    EXPECT_EQ(CXMLElement().Parse(nullptr, 5), CXMLElement::kParseError);

    // One level less than the limit is fine.
    std::string ok;
    // This loop nests exactly kMaxDepth elements, the deepest tree the test requires Parse to
    // accept.
    for (size_t i = 0; i < CXMLElement::kMaxDepth; ++i)
        ok += "<d>";
    for (size_t i = 0; i < CXMLElement::kMaxDepth; ++i)
        ok += "</d>";
    EXPECT_EQ(CXMLElement().Parse(ok), CXMLElement::kOk);
}

TEST(XMLElement, ParseSkipsCommentsAndDoesNotExpandDeclaredEntities)
{
    CXMLElement el;
    const char* text =
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e \"EXPANDED\">]><!-- c --><r a=\"&lt;&#65;\">x&e;<!-- in "
        "-->y</r>";
    ASSERT_EQ(el.Parse(text), CXMLElement::kOk);
    EXPECT_EQ(el.GetName(), "r");
    // The declared entity stays as the literal characters "&e;", and the text on both sides of the
    // inner comment is joined. Predefined and numeric references are decoded, as the attribute
    // below shows.
    EXPECT_EQ(el.Text(), "x&e;y");
    EXPECT_STREQ(el.GetAttribute("a"), "<A");
    EXPECT_EQ(el.GetNumChildren(), 0u);
}

TEST(XMLElement, UnnamedElementIsNotWritten)
{
    CXMLElement root("root");
    // A default-constructed element has no name. Though it sits below a named root, it fails the
    // whole write, and the output string keeps its earlier content.
    root.AddChild(std::make_unique<CXMLElement>());
    std::string text = "before";
    EXPECT_EQ(root.ToText(text), CXMLElement::kUnnamed);
    EXPECT_EQ(text, "before");
    EXPECT_EQ(root.AddChild(std::unique_ptr<CXMLElement>()), nullptr);
}

// Everything the value writers put out must come back through the text form.
TEST(XMLValueHelpers, WritersAndReadersAgreeThroughText)
{
    const std::vector<int32_t> ints{0, -1, 42, INT32_MIN, INT32_MAX};
    // With a precision of 10 these come back within 1e-10; with -1 they must come back exactly
    // equal.
    const std::vector<double> doubles{0.0, -100.0, 0.1234567891, 20000.5, -1e-10};
    // The codes include zero, bytes that are not printable, trailing blanks and markup characters,
    // so the text form has to carry any of these without trimming or loss.
    const std::vector<MCFourCC> codes{MCFourCC("Morv"),      MCFourCC("????"),      MCFourCC("ab  "), MCFourCC(0u),
                                      MCFourCC(0x01020304u), MCFourCC(0xFFFFFFFFu), MCFourCC("a<&\"")};
    const MURect<short> rect(-5, 10, 32767, -32768);

    CXMLElement root("root");
    XML::WriteToXML_Int_Vector(&root, "ints", ints);
    // An empty list still writes its element; reading it succeeds and clears the target, which is
    // different from a refused read.
    XML::WriteToXML_Int_Vector(&root, "no_ints", {});
    XML::WriteToXML_Float_Vector(&root, "doubles", doubles, 10);
    XML::WriteToXML_Float_Vector(&root, "exact", doubles, -1);
    XML::WriteToXML_WURect(&root, "rect", rect);
    for (MCFourCC c : codes)
        XML::WriteToXML_MCFourCC(&root, "code", c);
    root.AddChild(CXMLElement("yes", true));
    root.AddChild(CXMLElement("no", false));
    root.AddChild("int")->SetText("-2147483648");
    root.AddChild("big")->SetText(" 9000000000 ");

    const CXMLElement back = RoundTrip(root);

    // The stale 9 must be gone afterwards: a successful read replaces the vector and does not
    // append.
    std::vector<int32_t> readInts{9};
    ASSERT_TRUE(XML::ReadFromXML_Int_Vector(back.FindChild("ints"), readInts));
    EXPECT_EQ(readInts, ints);
    ASSERT_TRUE(XML::ReadFromXML_Int_Vector(back.FindChild("no_ints"), readInts));
    EXPECT_TRUE(readInts.empty());

    std::vector<double> readDoubles;
    ASSERT_TRUE(XML::ReadFromXML_Float_Vector(back.FindChild("doubles"), readDoubles));
    ASSERT_EQ(readDoubles.size(), doubles.size());
    for (size_t i = 0; i < doubles.size(); ++i)
        EXPECT_NEAR(readDoubles[i], doubles[i], 1e-10) << i;
    ASSERT_TRUE(XML::ReadFromXML_Float_Vector(back.FindChild("exact"), readDoubles));
    EXPECT_EQ(readDoubles, doubles);

    MURect<short> readRect;
    ASSERT_TRUE(XML::ReadFromXML_MURect(back.FindChild("rect"), readRect));
    EXPECT_EQ(readRect, rect);

    std::vector<MCFourCC> readCodes;
    // All codes share one element name and FindChild would give only the first, so the children
    // are walked in order.
    for (const auto& child : back.Children()) {
        if (!child->IsName("code"))
            continue;
        MCFourCC c;
        EXPECT_TRUE(XML::ReadFromXML_MCFourCC(child.get(), c)) << child->Text();
        readCodes.push_back(c);
    }
    EXPECT_EQ(readCodes, codes);

    bool b = false;
    ASSERT_TRUE(XML::ReadFromXML_Bool(back.FindChild("yes"), b));
    EXPECT_TRUE(b);
    ASSERT_TRUE(XML::ReadFromXML_Bool(back.FindChild("no"), b));
    EXPECT_FALSE(b);

    int32_t i32 = 0;
    ASSERT_TRUE(XML::ReadFromXML_Int(back.FindChild("int"), i32));
    EXPECT_EQ(i32, INT32_MIN);
    i32 = 5;
    // The target's type sets the range: 9000000000 is above 2147483647 and refused here, yet the
    // 64-bit read below takes it, blanks included.
    EXPECT_FALSE(XML::ReadFromXML_Int(back.FindChild("big"), i32));  // does not fit 32 bits
    EXPECT_EQ(i32, 5);
    int64_t i64 = 0;
    ASSERT_TRUE(XML::ReadFromXML_Int(back.FindChild("big"), i64));
    EXPECT_EQ(i64, 9000000000LL);
}

TEST(XMLValueHelpers, BooleansAndNumbersMatchWhatPugixmlReads)
{
    // The two back-ends read each other's documents.
    CXMLElement root("root");
    root.AddChild(CXMLElement("t", true));
    root.AddChild(CXMLElement("f", false));
    std::string text;
    ASSERT_EQ(root.ToText(text), CXMLElement::kOk);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(text.c_str()));
    // The default is the opposite of the expected value, so a missing or empty node cannot pass by
    // accident.
    EXPECT_TRUE(doc.child("root").child("t").text().as_bool(false));
    EXPECT_FALSE(doc.child("root").child("f").text().as_bool(true));

    for (const char* pugiText : {"true", "1", "yes", "True"}) {
        pugi::xml_document d;
        d.append_child("b").text() = pugiText;
        CXMLElement el("b", d.child("b").text().get());
        bool v = false;
        ASSERT_TRUE(XML::ReadFromXML_Bool(&el, v));
        // pugixml decides by the first character alone, so "True" and "yes" count as true there
        // and must do so here.
        EXPECT_EQ(v, d.child("b").text().as_bool()) << pugiText;
    }
    pugi::xml_document d;
    d.append_child("b").text() = false;
    CXMLElement el("b", d.child("b").text().get());
    bool v = true;
    ASSERT_TRUE(XML::ReadFromXML_Bool(&el, v));
    EXPECT_FALSE(v);
}

class XMLUnreadableValue : public ::testing::TestWithParam<const char*> {};

// One text goes to five readers, and each has to refuse it and keep the value set beforehand. For
// "1,2,x" the first two items are good, so a list may reach the caller's vector only once its last
// item has been read.
TEST_P(XMLUnreadableValue, ReadersLeaveTheirValue)
{
    CXMLElement el("v", GetParam());
    std::vector<int32_t> ints{7};
    std::vector<double> doubles{7.5};
    MURect<short> rect(1, 2, 3, 4);
    MCFourCC code("keep");
    int32_t i = 7;
    EXPECT_FALSE(XML::ReadFromXML_Int_Vector(&el, ints));
    EXPECT_FALSE(XML::ReadFromXML_Float_Vector(&el, doubles));
    EXPECT_FALSE(XML::ReadFromXML_MURect(&el, rect));
    EXPECT_FALSE(XML::ReadFromXML_MCFourCC(&el, code));
    EXPECT_FALSE(XML::ReadFromXML_Int(&el, i));
    EXPECT_EQ(ints, std::vector<int32_t>{7});
    EXPECT_EQ(doubles, std::vector<double>{7.5});
    EXPECT_EQ(rect, MURect<short>(1, 2, 3, 4));
    EXPECT_EQ(code, MCFourCC("keep"));
    EXPECT_EQ(i, 7);
}

INSTANTIATE_TEST_SUITE_P(Texts, XMLUnreadableValue,
                         ::testing::Values("1,2,x", "1,,2,3", "1,2,3,", "abc", "1;2;3", "1.5.5, 2"));

TEST(XMLValueHelpers, RectNeedsFourSixteenBitValuesAndNullsAreRefused)
{
    MURect<short> rect(1, 2, 3, 4);
    CXMLElement three("r", "1,2,3");
    // 40000 is above the 16-bit maximum of 32767; a plain cast would turn it into -25536 and let
    // the rectangle pass.
    CXMLElement wide("r", "0,0,0,40000");
    CXMLElement spaced("r", " 5 , 6  7,8 ");
    EXPECT_FALSE(XML::ReadFromXML_MURect(&three, rect));
    EXPECT_FALSE(XML::ReadFromXML_MURect(&wide, rect));
    EXPECT_EQ(rect, MURect<short>(1, 2, 3, 4));
    std::vector<int32_t> ints{1};
    // One item out of range spoils the whole list, even though the 1 after it is readable.
    CXMLElement overflow("v", "99999999999,1");
    EXPECT_FALSE(XML::ReadFromXML_Int_Vector(&overflow, ints));
    EXPECT_EQ(ints, std::vector<int32_t>{1});
    EXPECT_TRUE(XML::ReadFromXML_MURect(&spaced, rect));
    EXPECT_EQ(rect, MURect<short>(5, 6, 7, 8));

    bool b = true;
    EXPECT_FALSE(XML::ReadFromXML_Bool(nullptr, b));
    CXMLElement empty("e");
    // An element without text is no boolean: the read is refused and does not count as false.
    EXPECT_FALSE(XML::ReadFromXML_Bool(&empty, b));
    EXPECT_TRUE(b);
    // Without a parent there is nothing to attach the new element to, and the writers return null.
    EXPECT_EQ(XML::WriteToXML_Int_Vector(nullptr, "x", {1}), nullptr);
    EXPECT_EQ(XML::WriteToXML_MCFourCC(nullptr, "x", MCFourCC("Morv")), nullptr);
}

}  // namespace
