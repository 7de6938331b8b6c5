#pragma once
// A text drawn in one line: font, weight, colour, alignment and the text
// itself, written into a graphic stream as one text record. Its width
// measurement is the renderer's (MCFontMeasure.h). Main thread.

#include <cstdint>
#include <string>

#include <pugixml.hpp>

#include "framework/MCFixedString.h"
#include "framework/MCRGBAColor.h"
#include "framework/MURect.h"

namespace mvMorvaV14_0_83_84 {

namespace mvGS {
class MCGraphicStreamBinaryWriter;
}
namespace XML {
class CXMLElement;
}

// A font as skins name it: children "Name", "Size", "Color" (four numbers
// red green blue alpha; alpha may be left out) and "Bold" (present: bold).
struct MCFontDescription {
    MCFixedString<31> m_name;
    uint16_t m_size = 0;
    MCRGBAColor m_color{0, 0, 0, 255};
    bool m_bold = false;

    // What the element lacks keeps its value; a malformed child too.
    void ReadFromXML(const pugi::xml_node& node);
    void ReadFromXML(const XML::CXMLElement* element);
};

namespace PluginViewManager {

class MCTextObject {
public:
    static constexpr uint16_t kDefaultFontSize = 12;

    // Changes the font family and size; a size of 0 keeps the size.
    void SetFontDescription(const MCFontDescription& font);
    const MCFixedString<31>& GetFontName() const noexcept { return m_font_name; }
    uint16_t GetFontSize() const noexcept { return m_font_size; }
    void SetBold(bool bold) noexcept { m_bold = bold; }
    bool IsBold() const noexcept { return m_bold; }
    void SetColor(const MCRGBAColor& color) noexcept { m_color = color; }
    const MCRGBAColor& GetColor() const noexcept { return m_color; }
    // A four-character code: 'hlft' left, 'hcnt' centred, 'hrgt' right.
    void SetAlignment(uint32_t code) noexcept { m_alignment = code; }
    uint32_t GetAlignment() const noexcept { return m_alignment; }
    void SetText(const std::string& text) { m_text = text; }
    const std::string& GetText() const noexcept { return m_text; }
    // Where the text is drawn, relative to the frame it is drawn in.
    void SetRect(const MURect<short>& rect) noexcept { m_rect = rect; }
    const MURect<short>& GetRect() const noexcept { return m_rect; }

    // The width the renderer gives the text in this object's font.
    uint16_t GetTextWidth(const std::string& text) const;

    // One text record; the writer's result.
    int GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer) const;

private:
    MCFixedString<31> m_font_name{"DejaVu Sans"};
    uint16_t m_font_size = kDefaultFontSize;
    bool m_bold = false;
    MCRGBAColor m_color{0, 0, 0, 255};
    uint32_t m_alignment = 0x686C6674;  // 'hlft'
    std::string m_text;
    MURect<short> m_rect;
};

}  // namespace PluginViewManager
}  // namespace mvMorvaV14_0_83_84
