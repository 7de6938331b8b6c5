// The slot text: name fitting through the real font measurement (the one the
// renderer draws with), the fitted flag, and the skin XML in both back-ends.

#include <gtest/gtest.h>

#include "framework/CXMLElement.h"
#include "gui/CSlotText.h"
#include "tests/gui/GuiTestSupport.h"

using namespace mvMorvaV14_0_83_84;
using namespace gui_test;

namespace {

// The text as drawn: the text record's quoted text.
std::string DrawnText(CSlotText& text)
{
    Stream s;
    EXPECT_EQ(text.GetDrawInstructions(s.writer), 0);
    const auto lines = s.Lines();
    EXPECT_EQ(lines.size(), 1u);
    if (lines.empty())
        return "<none>";
    const std::string& l = lines[0];
    const size_t open = l.find('"');
    const size_t close = l.find('"', open + 1);
    return l.substr(open + 1, close - open - 1);
}

uint16_t Width(const char* text)
{
    PluginViewManager::MCTextObject measure;
    return measure.GetTextWidth(text);
}

class SlotTextTest : public ::testing::Test {
protected:
    TestSlot slot;
    CSlotText text{nullptr, &slot};

    std::string Fit(const char* name, int width)
    {
        text.SetDrawableRect(MURect<short>(0, 0, 20, static_cast<short>(width)));
        text.SetSlotDisplayName(name);
        return DrawnText(text);
    }
};

TEST_F(SlotTextTest, NamesAreFittedThroughTheFontMeasurement)
{
    // The widths come from the same measurement that fitting uses, so each
    // case holds on any machine with the font.
    ASSERT_GT(Width("Delay"), Width("Dely"));
    ASSERT_GT(Width("Mix 1"), Width("Mx 1"));
    struct Case {
        const char* name;
        int width;
        const char* shown;
    } cases[] = {
        {"Microphone Stomp", 1000, "Mic Stmp"},          // abbreviated even where it fits
        {"Frequency Frequency", 1000, "Frq Frequency"},  // first occurrence only
        {"microphone", 1000, "microphone"},              // case-sensitive
        {"Delay", Width("Dely"), "Dely"},                // y kept, a dropped, stop
        {"Mix 10", Width("Mx 1"), "Mx 1"},               // 0 dropped as a vowel, 1 never
        {"ABC-123", Width("ABC-12"), "ABC-12"},          // capitals, digits and '-' go only by the cut
        {"", 100, ""},                                   // an empty name draws an empty text
        {"Reverb", 1, ""},                               // narrower than any character
        {"Reverb", 0, ""},
        {"Reverb", -5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.width));
        EXPECT_EQ(Fit(c.name, c.width), c.shown);
        EXPECT_LE(static_cast<int>(Width(text.GetDisplayText().c_str())), std::max(c.width, 0));
    }
}

TEST_F(SlotTextTest, FittingRunsOnceAfterEachChangeOfTheText)
{
    EXPECT_EQ(Fit("Compressor", 1000), "Compressor");
    EXPECT_TRUE(text.IsFitted());
    // A narrower rectangle alone does not refit ...
    text.SetDrawableRect(MURect<short>(0, 0, 20, static_cast<short>(Width("Cmprssr"))));
    EXPECT_EQ(DrawnText(text), "Compressor");
    // ... setting the same text again does.
    text.SetSlotDisplayName("Compressor");
    EXPECT_FALSE(text.IsFitted());
    EXPECT_EQ(DrawnText(text), "Cmprssr");
    text.SetSlotDisplayName(nullptr);
    EXPECT_EQ(DrawnText(text), "");
}

TEST_F(SlotTextTest, DrawsInTheLayoutsFontAndColour)
{
    SlotTextLayout layout;
    layout.m_rect = MURect<short>(4, 10, 24, 150);
    layout.m_font_name = "Helvetica Neue Condensed Extra Bold Long Name";
    layout.m_font_size = 11;
    layout.m_bold = true;
    layout.m_color = MCRGBAColor{200, 100, 50, 255};
    text.InitFromTemplate(layout);
    text.SetSlotDisplayName("EQ");
    Stream s;
    text.GetDrawInstructions(s.writer);
    EXPECT_EQ(s.Lines().at(0),
              "text \"EQ\" rect=0,0,20,140 font=\"Helvetica Neue Condensed Extra \" size=11 bold=1 "
              "color=200,100,50,255 align=hlft");
}

TEST(SlotTextSkin, ReadsDefaultsAndWritesFontAlwaysInBothBackEnds)
{
    const char* xml = "<SlotText><ControlRect>1 2 3 4</ControlRect></SlotText>";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml));
    XML::CXMLElement dom;
    ASSERT_EQ(dom.Parse(xml), 0);
    SlotTextLayout fromPugi, fromDom, untouched;
    CSlotText::ReadFromSkinXML(doc.document_element(), fromPugi);
    CSlotText::ReadFromSkinXML(&dom, fromDom);
    for (const SlotTextLayout* l : {&fromPugi, &fromDom}) {
        EXPECT_TRUE(l->m_present);
        EXPECT_FALSE(l->m_bold);
        EXPECT_EQ(l->m_color, (MCRGBAColor{24, 24, 24, 255}));
        EXPECT_EQ(l->m_rect, MURect<short>(1, 2, 3, 4));
        EXPECT_TRUE(l->m_font_name.IsEmpty());
    }
    EXPECT_EQ(untouched.m_color, (MCRGBAColor{0, 0, 0, 255}));
    EXPECT_FALSE(untouched.m_present);

    // An all-zero rectangle is not written; "Font" always is.
    pugi::xml_document out;
    CSlotText::WriteToSkinXML(untouched, out.append_child("SlotText"));
    const pugi::xml_node e = out.child("SlotText");
    EXPECT_FALSE(e.child("ControlRect"));
    EXPECT_STREQ(e.child("Font").child("Name").text().get(), "");
    EXPECT_STREQ(e.child("Font").child("Size").text().get(), "0");
    EXPECT_FALSE(e.child("Font").child("Bold"));

    // What one back-end writes, the other reads back.
    SlotTextLayout full;
    full.m_rect = MURect<short>(0, 5, 18, 120);
    full.m_font_name = "DejaVu Sans";
    full.m_font_size = 13;
    full.m_bold = true;
    full.m_color = MCRGBAColor{10, 20, 30, 40};
    XML::CXMLElement written("SlotText");
    CSlotText::WriteToSkinXML(full, &written);
    std::string text;
    ASSERT_EQ(written.ToText(text), 0);
    pugi::xml_document again;
    ASSERT_TRUE(again.load_string(text.c_str()));
    SlotTextLayout back;
    CSlotText::ReadFromSkinXML(again.document_element(), back);
    EXPECT_EQ(back.m_rect, full.m_rect);
    EXPECT_STREQ(back.m_font_name.c_str(), "DejaVu Sans");
    EXPECT_EQ(back.m_font_size, 13);
    EXPECT_TRUE(back.m_bold);
    EXPECT_EQ(back.m_color, full.m_color);
}

}  // namespace
