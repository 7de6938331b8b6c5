#pragma once
// CSlotText: a slot's one-line text (the plug-in's name, or its latency),
// fitted to the width of its rectangle: abbreviations first, then lower-case
// vowels dropped from the end, then further characters, then cut. The fitted
// text is computed at the first drawing after each change of the text.
// Main thread only.

#include <cstdint>
#include <string>

#include <pugixml.hpp>

#include "framework/MCFixedString.h"
#include "framework/MCRGBAColor.h"
#include "framework/MURect.h"
#include "gui/CControl.h"
#include "platform/morvalib/MCTextObject.h"

namespace mvMorvaV14_0_83_84::XML {
class CXMLElement;
}

// Skin record of one slot text ("SlotText", "SlotLatencyText").
struct SlotTextLayout {
    mvMorvaV14_0_83_84::MURect<short> m_rect;  // relative to the slot control
    bool m_bold = false;
    mvMorvaV14_0_83_84::MCRGBAColor m_color{0, 0, 0, 255};
    mvMorvaV14_0_83_84::MCFixedString<127> m_font_name;  // empty: the text object's font
    uint16_t m_font_size = 0;
    bool m_present = false;
};

class CSlotText : public CControl {
public:
    CSlotText(mvMorvaV14_0_83_84::MTResContainerType* resources, CBaseSlotControl* owner);
    ~CSlotText() override;

    // At most 127 bytes; null empties it. Clears the fitted flag.
    void SetSlotDisplayName(const char* text);
    const mvMorvaV14_0_83_84::MCFixedString<127>& GetSlotDisplayName() const noexcept { return m_name; }
    // The text as last fitted (empty before the first drawing).
    const std::string& GetDisplayText() const noexcept { return m_display_text; }
    bool IsFitted() const noexcept { return m_fitted; }

    void InitFromTemplate(const SlotTextLayout& layout);
    int GetDrawInstructions(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer) override;

    static void ReadFromSkinXML(const pugi::xml_node& element, SlotTextLayout& layout);
    static void ReadFromSkinXML(const mvMorvaV14_0_83_84::XML::CXMLElement* element, SlotTextLayout& layout);
    static void WriteToSkinXML(const SlotTextLayout& layout, pugi::xml_node element);
    static void WriteToSkinXML(const SlotTextLayout& layout, mvMorvaV14_0_83_84::XML::CXMLElement* element);

    void AbbreviateName(std::string& text) const;
    void FitTextToWidth(int16_t width, std::string& text) const;

    bool IsDroppableVowel(char c) const noexcept;
    bool IsDroppableCharacter(char c) const noexcept;
    bool IsUpperCaseLetter(char c) const noexcept;
    bool IsNonZeroDigit(char c) const noexcept;
    bool IsWhiteSpace(char c) const noexcept;
    bool IsDash(char c) const noexcept;
    bool TextFits(const std::string& text, int16_t width) const;

    const mvMorvaV14_0_83_84::PluginViewManager::MCTextObject& GetTextObject() const noexcept { return m_text; }

private:
    mvMorvaV14_0_83_84::MCFixedString<127> m_name;
    mvMorvaV14_0_83_84::PluginViewManager::MCTextObject m_text;
    bool m_fitted = false;
    std::string m_display_text;
};
