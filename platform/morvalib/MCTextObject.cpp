// Reading a font description from a skin, and the text object's width and drawing.

#include "platform/morvalib/MCTextObject.h"

#include <cstdlib>
#include <vector>

#include "framework/CXMLElement.h"
#include "framework/MCGraphicStreamBinaryWriter.h"
#include "platform/morvalib/MCFontMeasure.h"
#include "platform/morvalib/PugiXML.h"

namespace mvMorvaV14_0_83_84 {

namespace {

// Reads font settings from either of two XML trees and gives a text object its font, width and
// draw instruction. Both readers pass numbers through the same range checks and change only the
// fields whose elements are present and valid, so a description can be read on top of defaults or
// an earlier one.
void ApplyColor(const std::vector<int32_t>& v, MCRGBAColor& color)
{
    if (v.size() != 3 && v.size() != 4)
        return;
    // All values are tested before the first is stored, so 10, 300, 20 changes nothing rather than
    // only the red.
    for (int32_t x : v)
        if (x < 0 || x > 255)
            return;
    color.r = static_cast<uint8_t>(v[0]);
    color.g = static_cast<uint8_t>(v[1]);
    color.b = static_cast<uint8_t>(v[2]);
    if (v.size() == 4)
        color.a = static_cast<uint8_t>(v[3]);
}

void ApplySize(int64_t size, uint16_t& out)
{
    // Zero is let through: SetFontDescription takes it as no size given.
    if (size >= 0 && size <= 1024)
        out = static_cast<uint16_t>(size);
}

}  // namespace

void MCFontDescription::ReadFromXML(const pugi::xml_node& node)
{
    if (!node)
        return;
    if (const pugi::xml_node name = node.child("Name"))
        m_name = name.text().get();
    if (const pugi::xml_node size = node.child("Size")) {
        int64_t v = 0;
        if (PugiXML::ReadFromXML_Int(size, v))
            ApplySize(v, m_size);
    }
    if (const pugi::xml_node color = node.child("Color")) {
        std::vector<int32_t> v;
        if (PugiXML::ReadFromXML_Int_Vector(color, v))
            ApplyColor(v, m_color);
    }
    // The element's presence is what counts, not its text. Its absence leaves the flag alone, so a
    // later read cannot turn bold off.
    if (node.child("Bold"))
        m_bold = true;
}

// Follows the same rules as the pugi reader for the framework's own XML elements. A change to one
// must be made in the other, or the same skin would give different fonts.
void MCFontDescription::ReadFromXML(const XML::CXMLElement* element)
{
    if (element == nullptr)
        return;
    if (const XML::CXMLElement* name = element->FindChild("Name"))
        m_name = name->GetText();
    if (const XML::CXMLElement* size = element->FindChild("Size")) {
        int64_t v = 0;
        if (XML::ReadFromXML_Int(size, v))
            ApplySize(v, m_size);
    }
    if (const XML::CXMLElement* color = element->FindChild("Color")) {
        std::vector<int32_t> v;
        if (XML::ReadFromXML_Int_Vector(color, v))
            ApplyColor(v, m_color);
    }
    if (element->FindChild("Bold") != nullptr)
        m_bold = true;
}

namespace PluginViewManager {

void MCTextObject::SetFontDescription(const MCFontDescription& font)
{
    m_font_name = font.m_name;
    // A description of size 0 keeps the object's present size, while size 14 replaces it.
    if (font.m_size != 0)
        m_font_size = font.m_size;
}

uint16_t MCTextObject::GetTextWidth(const std::string& text) const
{
    // Uses the same text, weight and size as the drawing below, so the two must stay in step for
    // the width to fit what is drawn. The font name takes no part in the measure.
    return MeasureTextWidth(text.data(), text.size(), m_bold, m_font_size);
}

int MCTextObject::GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer) const
{
    // The length is passed along with the text, so it is not left to be found from an ending NUL.
    return writer.DrawText(m_rect, m_color, m_font_size, m_bold, m_alignment, m_font_name.c_str(), m_text.data(),
                           m_text.size());
}

}  // namespace PluginViewManager
}  // namespace mvMorvaV14_0_83_84
