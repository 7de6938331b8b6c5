#pragma once
// CSlotVU: a level meter of one channel of the plug-in in a slot: the
// background scaled into its rectangle, the signal image uncovered as far as
// the level reaches, or the clip image while the channel clips. A click
// resets the slot's meters. Main thread only.

#include <cstdint>

#include <pugixml.hpp>

#include "framework/MURect.h"
#include "gui/CControl.h"
#include "platform/morvalib/MCBaseImage.h"

namespace mvMorvaV14_0_83_84::XML {
class CXMLElement;
}

// Skin records "SlotVULeft", "SlotVURight", "SlotVUChannel" and "SlotVU".
struct SlotVULayout {
    enum EDirection : uint32_t { kVertical = 1, kHorizontal = 2 };

    uint16_t m_clip_on_id = mvMorvaV14_0_83_84::MCBaseImage::kNoImage;
    uint16_t m_clip_off_id = mvMorvaV14_0_83_84::MCBaseImage::kNoImage;
    uint16_t m_signal_id = mvMorvaV14_0_83_84::MCBaseImage::kNoImage;
    uint16_t m_background_id = mvMorvaV14_0_83_84::MCBaseImage::kNoImage;
    mvMorvaV14_0_83_84::MURect<short> m_clip_rect;
    mvMorvaV14_0_83_84::MURect<short> m_signal_rect;
    uint32_t m_direction = kHorizontal;
};

class CSlotVU : public CControl {
public:
    CSlotVU(mvMorvaV14_0_83_84::MTResContainerType* resources, CBaseSlotControl* owner);
    ~CSlotVU() override;

    void InitFromTemplate(const SlotVULayout& layout);
    void SetChannel(uint32_t channel) noexcept { m_channel = channel; }
    uint32_t GetChannel() const noexcept { return m_channel; }
    bool IsPressed() const noexcept { return m_pressed; }

    int GetDrawInstructions(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer) override;
    void MouseUp(MCEventData& event) override;
    void MouseDown(MCEventData& event) override;

    static void ReadFromSkinXML(const pugi::xml_node& element, SlotVULayout& layout);
    static void ReadFromSkinXML(const mvMorvaV14_0_83_84::XML::CXMLElement* element, SlotVULayout& layout);
    static void WriteToSkinXML(const SlotVULayout& layout, pugi::xml_node element);
    static void WriteToSkinXML(const SlotVULayout& layout, mvMorvaV14_0_83_84::XML::CXMLElement* element);

    // The bar rectangle for a level (inside the signal size).
    mvMorvaV14_0_83_84::MURect<short> BarRect(double level) const noexcept;

private:
    mvMorvaV14_0_83_84::MCBaseImage m_clip_on, m_clip_off, m_signal, m_background;
    mvMorvaV14_0_83_84::MURect<short> m_clip_size;
    mvMorvaV14_0_83_84::MURect<short> m_signal_size;
    uint32_t m_direction = SlotVULayout::kHorizontal;
    bool m_pressed = false;
    uint32_t m_channel = 0;
};
