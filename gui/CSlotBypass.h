/*
 * Shows a slot's bypass state as a button and turns presses on it into rack actions. A layout is
 * filled from the skin by ReadFromSkinXML, and InitFromTemplate copies it into the control before
 * it can draw its images. MouseDown starts a press, MouseDrag follows the pointer and MouseUp ends
 * the press, passing state between them in the pressed, lit and popup flags. Drawing combines
 * these flags with those of the rack record.
 */
#pragma once
// CSlotBypass: a slot's bypass button with four looks (pushed, released,
// automated, has side chain), an optional second picture and an optional
// popup on press. Main thread only.

#include <array>
#include <cstdint>

#include <pugixml.hpp>

#include "framework/MURect.h"
#include "gui/CControl.h"
#include "platform/morvalib/MCBaseImage.h"

namespace mvMorvaV14_0_83_84::XML {
class CXMLElement;
}

// Skin record "SlotBypass".
struct SlotBypassLayout {
    // kSecondary equals kNumLooks, so adding it to a look gives its second picture. A new look
    // must go before kNumLooks and needs two new names in kTypes.
    enum : size_t { kPushed, kReleased, kAutomated, kHasSideChain, kNumLooks, kSecondary = kNumLooks };
    static constexpr size_t kNumImages = 2 * kNumLooks;

    std::array<uint16_t, kNumImages> m_image_ids;
    mvMorvaV14_0_83_84::MURect<short> m_rect;
    mvMorvaV14_0_83_84::MURect<short> m_secondary_rect;
    bool m_popup_display = false;

    // Zero is not the mark for a missing image, so the ids must be filled with kNoImage.
    SlotBypassLayout() { m_image_ids.fill(mvMorvaV14_0_83_84::MCBaseImage::kNoImage); }
};

class CSlotBypass : public CControl {
public:
    CSlotBypass(mvMorvaV14_0_83_84::MTResContainerType* resources, CBaseSlotControl* owner);
    ~CSlotBypass() override;

    void InitFromTemplate(const SlotBypassLayout& layout);
    // Moves only the second picture and its hit area; the main picture stays where it is.
    void SetDrawOffset(int16_t dx, int16_t dy) noexcept { m_offset_x = dx, m_offset_y = dy; }
    void SetShowSecondary(bool show) noexcept { m_show_secondary = show; }
    void SetID(int32_t id) noexcept { m_id = id; }
    int32_t GetID() const noexcept { return m_id; }
    bool IsLit() const noexcept { return m_lit; }
    bool IsPressed() const noexcept { return m_pressed; }

    int GetDrawInstructions(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer) override;
    void MouseDrag(MCEventData& event) override;
    void MouseUp(MCEventData& event) override;
    void MouseDown(MCEventData& event) override;
    bool IsPointInside(int16_t x, int16_t y) const override;

    static void ReadFromSkinXML(const pugi::xml_node& element, SlotBypassLayout& layout);
    static void ReadFromSkinXML(const mvMorvaV14_0_83_84::XML::CXMLElement* element, SlotBypassLayout& layout);
    static void WriteToSkinXML(const SlotBypassLayout& layout, pugi::xml_node element);
    static void WriteToSkinXML(const SlotBypassLayout& layout, mvMorvaV14_0_83_84::XML::CXMLElement* element);

private:
    mvMorvaV14_0_83_84::MURect<short> SecondaryArea() const noexcept;
    int DrawLook(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer, size_t look);

    std::array<mvMorvaV14_0_83_84::MCBaseImage, SlotBypassLayout::kNumImages> m_images;
    mvMorvaV14_0_83_84::MURect<short> m_secondary_rect;
    int16_t m_offset_x = 0;
    int16_t m_offset_y = 0;
    bool m_show_secondary = false;
    // During a drag this tells whether the pointer is inside; after a release it repeats flag 8 of
    // the record.
    bool m_lit = false;
    bool m_popup_shown = false;
    bool m_pressed = false;
    bool m_popup_display = false;
    int32_t m_id = -1;
};
