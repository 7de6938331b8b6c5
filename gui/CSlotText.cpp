// The slot's one-line text: fitting it to its width by abbreviating
// and dropping characters, drawing it, and its skin record.

#include "gui/CSlotText.h"

#include "gui/CBaseSlotControl.h"

#include <cstring>
#include <vector>

#include "framework/CXMLElement.h"
#include "framework/MCFourCC.h"
#include "platform/morvalib/PugiXML.h"

using namespace mvMorvaV14_0_83_84;

namespace {

struct Abbreviation {
    const char* longForm;
    const char* shortForm;
};

// Rows run from top to bottom, each on the text left by the rows before it. Matching is
// case-sensitive, so "microphone" stays as it is.
constexpr Abbreviation kAbbreviations[] = {
    {"Microphone", "Mic"},
    {"Stomp", "Stmp"},
    {"Frequency", "Frq"},
    {"SideChain", "SC"},
};

// Replaces name, size, colour and bold together, so the defaults set by StartReading survive only
// in a record that has no Font element.
void TakeFont(const MCFontDescription& font, SlotTextLayout& layout)
{
    layout.m_font_name = font.m_name.c_str();
    layout.m_font_size = font.m_size;
    layout.m_color = font.m_color;
    layout.m_bold = font.m_bold;
}

// Runs before any child is read. Name, size and rectangle are not reset here, so they keep what
// the caller's layout held unless the record supplies them.
void StartReading(SlotTextLayout& layout)
{
    layout.m_present = true;
    layout.m_bold = false;
    layout.m_color = MCRGBAColor{24, 24, 24, 255};
}

// A rectangle equal to a default-built one counts as unset, and the writers leave it out.
bool IsZero(const MURect<short>& r) { return r == MURect<short>(); }

// The order red, green, blue, alpha is the order of the numbers in the written Color element.
std::vector<int32_t> ColorValues(const MCRGBAColor& c) { return {c.r, c.g, c.b, c.a}; }

}  // namespace

CSlotText::CSlotText(MTResContainerType* resources, CBaseSlotControl* owner) : CControl(resources, owner) {}

CSlotText::~CSlotText() = default;

// Clearing the flag makes the next GetDrawInstructions fit the new name; until then GetDisplayText
// still returns the old fitted text.
void CSlotText::SetSlotDisplayName(const char* text)
{
    m_name = text != nullptr ? text : "";
    m_fitted = false;
}

// Call this before the first drawing: fitting measures with this font and this rectangle's width,
// and the result is kept until the next SetSlotDisplayName.
void CSlotText::InitFromTemplate(const SlotTextLayout& layout)
{
    SetDrawableRect(layout.m_rect);
    // Without a font name the record's size is passed over too; bold and colour below are applied
    // either way.
    if (!layout.m_font_name.IsEmpty()) {
        MCFontDescription font;
        font.m_name = layout.m_font_name.c_str();  // cut to 31 bytes
        font.m_size = layout.m_font_size;
        m_text.SetFontDescription(font);
    }
    m_text.SetBold(layout.m_bold);
    m_text.SetColor(layout.m_color);
}

int CSlotText::GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer)
{
    if (!m_fitted) {
        m_fitted = true;
        // Each fit starts again from the full name, not from the text shortened last time.
        m_display_text.assign(m_name.c_str(), m_name.Length());
        FitTextToWidth(static_cast<int16_t>(fDrawableRect.right - fDrawableRect.left), m_display_text);
    }
    m_text.SetText(m_display_text);
    m_text.SetAlignment(MCFourCC("hlft"));
    // Drawn in the frame that the slot control opens at this rectangle.
    m_text.SetRect(MURect<short>(0, 0, fDrawableRect.Height(), fDrawableRect.Width()));
    return m_text.GetDrawInstructions(writer);
}

void CSlotText::AbbreviateName(std::string& text) const
{
    // A row changes just its first match: "Stomp Stomp" becomes "Stmp Stomp", while "SideChain
    // Frequency" becomes "SC Frq" through two rows.
    for (const Abbreviation& row : kAbbreviations) {
        const size_t at = text.find(row.longForm);
        if (at != std::string::npos)
            text.replace(at, std::strlen(row.longForm), row.shortForm);
    }
}

// Shortens in stages and stops at the first result that fits. The abbreviations come before the
// first measurement, so they apply even to a name that would have fitted in full.
void CSlotText::FitTextToWidth(int16_t width, std::string& text) const
{
    AbbreviateName(text);
    if (TextFits(text, width))
        return;

    bool fits = false;
    // Going from the end keeps the start of the name readable, and an erase moves only characters
    // already visited, so i stays valid. If nothing fits earlier, "Compressor" goes through
    // "Compressr" and "Comprssr" to "Cmprssr".
    for (ptrdiff_t i = static_cast<ptrdiff_t>(text.size()) - 1; i >= 0 && !fits; --i) {
        if (IsDroppableVowel(text[static_cast<size_t>(i)]))
            text.erase(static_cast<size_t>(i), 1);
        fits = TextFits(text, width);
    }
    if (fits)
        return;

    // The length is taken once, before this pass erases anything, so the step of two counts
    // positions of the text as it was. "Cmprssr" (n = 7) is visited at 6, 4, 2 and 0: it becomes
    // "Cmprss", "Cmprs", "Cmrs", and the capital C stays.
    const ptrdiff_t n = static_cast<ptrdiff_t>(text.size());
    for (ptrdiff_t i = n - 1; i >= 0 && !fits; i -= 2) {
        const auto at = static_cast<size_t>(i);
        if (i == n - 1) {
            if (!text.empty() && IsDroppableCharacter(text.back()))
                text.pop_back();
        } else if (i < static_cast<ptrdiff_t>(text.size()) - 1 && IsDroppableCharacter(text[at])) {
            text.erase(at, 1);
        }
        fits = TextFits(text, width);
    }
    if (fits)
        return;

    // Last resort, which cuts any character, capitals and digits included. The first step shortens
    // before measuring because the whole text is already known not to fit; if no length fits, the
    // text ends up empty.
    for (ptrdiff_t i = static_cast<ptrdiff_t>(text.size()) - 1; i >= 0; --i) {
        text.resize(static_cast<size_t>(i));
        if (TextFits(text, width))
            break;
    }
}

// The digit 0 is dropped along with the vowels; capital vowels are kept.
bool CSlotText::IsDroppableVowel(char c) const noexcept
{
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == '0';
}

// Defined by what must stay, so lower-case consonants, punctuation and 0 all count as droppable.
bool CSlotText::IsDroppableCharacter(char c) const noexcept
{
    return !(IsUpperCaseLetter(c) || IsNonZeroDigit(c) || IsWhiteSpace(c) || IsDash(c));
}

bool CSlotText::IsUpperCaseLetter(char c) const noexcept { return c >= 'A' && c <= 'Z'; }

bool CSlotText::IsNonZeroDigit(char c) const noexcept { return c >= '1' && c <= '9'; }

bool CSlotText::IsWhiteSpace(char c) const noexcept { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

bool CSlotText::IsDash(char c) const noexcept { return c == '-'; }

// Measures with the font m_text has now; a width exactly equal to the limit fits.
bool CSlotText::TextFits(const std::string& text, int16_t width) const
{
    return static_cast<int32_t>(m_text.GetTextWidth(text)) <= static_cast<int32_t>(width);
}

void CSlotText::ReadFromSkinXML(const pugi::xml_node& element, SlotTextLayout& layout)
{
    StartReading(layout);
    PugiXML::ReadFromXML_MURect(element.child("ControlRect"), layout.m_rect);
    if (const pugi::xml_node fontNode = element.child("Font")) {
        MCFontDescription font;
        font.ReadFromXML(fontNode);
        TakeFont(font, layout);
    }
}

void CSlotText::ReadFromSkinXML(const XML::CXMLElement* element, SlotTextLayout& layout)
{
    StartReading(layout);
    // Checked after StartReading, so a null element still gives a record marked present with the
    // default colour.
    if (element == nullptr)
        return;
    // Repeated children are applied in turn, so a later Font replaces an earlier one; the pugixml
    // reader takes the first.
    for (const auto& child : element->Children()) {
        if (child->IsName("ControlRect")) {
            XML::ReadFromXML_MURect(child.get(), layout.m_rect);
        } else if (child->IsName("Font")) {
            MCFontDescription font;
            font.ReadFromXML(child.get());
            TakeFont(font, layout);
        }
    }
}

void CSlotText::WriteToSkinXML(const SlotTextLayout& layout, pugi::xml_node element)
{
    if (!element)
        return;
    if (!IsZero(layout.m_rect))
        PugiXML::WriteToXML_WURect(element, "ControlRect", layout.m_rect);
    // Written even when the font name is empty, because colour and bold have no other place in the
    // record.
    pugi::xml_node font = element.append_child("Font");
    font.append_child("Name").text().set(layout.m_font_name.c_str());
    font.append_child("Size").text().set(static_cast<unsigned>(layout.m_font_size));
    PugiXML::WriteToXML_Int_Vector(font, "Color", ColorValues(layout.m_color));
    if (layout.m_bold)
        font.append_child("Bold");
}

void CSlotText::WriteToSkinXML(const SlotTextLayout& layout, XML::CXMLElement* element)
{
    if (element == nullptr)
        return;
    if (!IsZero(layout.m_rect))
        XML::WriteToXML_WURect(element, "ControlRect", layout.m_rect);
    XML::CXMLElement* font = element->AddChild("Font");
    if (font == nullptr)
        return;
    if (XML::CXMLElement* name = font->AddChild("Name"))
        name->SetText(layout.m_font_name.c_str());
    if (XML::CXMLElement* size = font->AddChild("Size"))
        size->SetText(std::to_string(layout.m_font_size).c_str());
    XML::WriteToXML_Int_Vector(font, "Color", ColorValues(layout.m_color));
    // Bold has no value: the element is there when set and absent otherwise.
    if (layout.m_bold)
        font->AddChild("Bold");
}
