#pragma once
// CSlotImage: a slot's picture. One state image chosen from the states of
// the slot control and of its rack record, the plug-in's icon with its
// overlays, the drop-zone highlight; clicks become rack actions.
// Main thread only.

#include <array>
#include <cstdint>
#include <string>

#include <pugixml.hpp>

#include "framework/MURect.h"
#include "gui/CControl.h"
#include "platform/morvalib/MCBaseImage.h"

namespace mvMorvaV14_0_83_84::XML {
class CXMLElement;
}

class MCSlotsContainerData;

// Skin record "SlotImage".
struct SlotImageLayout {
    static constexpr size_t kNumImages = 75;
    // Indexes into the image ids.
    enum : size_t {
        kSelected = 0,
        kIdle = 1,
        kBypass = 2,
        kHoveringForDuplication = 3,
        kHoveringForMove = 4,
        kHoveringForMoveBypass = 5,
        kUnavailable = 6,
        kError = 7,
        kDisabled = 8,
        kDropZone = 10,
        kRecallSafe = 11,
        kRecallSafeSelected = 12,
        kSideChain = 13,
        kSideChainSelected = 14,
        kHotPlugin = 14,  // + n, n from 1 to 12; then the disabled, selected, recall safe and
                          // recall safe selected twelve follow at 26, 38, 50 and 62 + n
    };
    enum EOpenPluginGui : uint32_t { kAlways = 0, kToggle = 1, kNever = 2 };

    std::array<uint16_t, kNumImages> m_image_ids;
    mvMorvaV14_0_83_84::MURect<short> m_rect;
    mvMorvaV14_0_83_84::MURect<short> m_icon_rect;
    bool m_show_icon = true;
    bool m_menu_when_empty = false;
    bool m_allow_shift_press = false;
    uint32_t m_open_gui_mode = kAlways;

    SlotImageLayout() { m_image_ids.fill(mvMorvaV14_0_83_84::MCBaseImage::kNoImage); }
};

// The plug-in's icon, the host's object; the image reads its picture name.
class MISlotPluginIcon {
public:
    virtual ~MISlotPluginIcon() = default;
    // At most 1023 bytes are read.
    virtual const char* GetPictureName() const = 0;
};

class CSlotImage : public CControl {
public:
    static constexpr size_t kNumHotPluginImages = 60;
    static constexpr uint32_t kNumHotPlugins = 12;

    CSlotImage(mvMorvaV14_0_83_84::MTResContainerType* resources, CBaseSlotControl* owner);
    ~CSlotImage() override;

    void InitFromTemplate(const SlotImageLayout& layout);
    void SetPluginIcon(MISlotPluginIcon* icon) noexcept { m_icon = icon; }
    MISlotPluginIcon* GetPluginIcon() const noexcept { return m_icon; }
    mvMorvaV14_0_83_84::MURect<short> GetPluginIconRect() const noexcept;
    void SetClickCount(uint32_t count) noexcept { m_click_count = count; }
    bool IsPressedLook() const noexcept { return m_pressed_look; }
    bool IsTracking() const noexcept { return m_tracking; }

    int GetDrawInstructions(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer) override;
    void MouseDown(MCEventData& event) override;
    void MouseDrag(MCEventData& event) override;
    void MouseUp(MCEventData& event) override;

    static void ReadFromSkinXML(const pugi::xml_node& element, SlotImageLayout& layout);
    static void ReadFromSkinXML(const mvMorvaV14_0_83_84::XML::CXMLElement* element, SlotImageLayout& layout);
    static void WriteToSkinXML(const SlotImageLayout& layout, pugi::xml_node element);
    static void WriteToSkinXML(const SlotImageLayout& layout, mvMorvaV14_0_83_84::XML::CXMLElement* element);
    // The index of an image type with its number ("SlotHotPluginImage3": 17);
    // -1 for a type not in the table or a hot plug-in number outside 1 to 12.
    static int ImageIndexOfType(const char* type);

private:
    int DrawImage(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer,
                  const mvMorvaV14_0_83_84::MCBaseImage& image);
    // With the control's rectangle as its rectangle.
    int DrawOverlay(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer,
                    mvMorvaV14_0_83_84::MCBaseImage* image);
    int DrawRecallSafeAndHotPlugin(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer, uint32_t flags,
                                   uint32_t hotPlugin, bool selected);
    int DrawSideChain(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer, uint32_t flags, bool selected);
    int DrawIcon(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer);
    void OpenEmptySlotMenu(MCSlotsContainerData& data, const MCEventData& event);
    CBaseSlotControl* SlotControl() const noexcept { return m_owner; }

    mvMorvaV14_0_83_84::MCBaseImage m_selected, m_idle, m_hovering_move, m_hovering_move_bypass, m_hovering_duplication,
        m_error, m_unavailable, m_disabled, m_drop_zone, m_recall_safe, m_recall_safe_selected, m_side_chain,
        m_side_chain_selected;
    MISlotPluginIcon* m_icon = nullptr;
    mvMorvaV14_0_83_84::MCBaseImageVector m_hot_plugin_images;
    mvMorvaV14_0_83_84::MURect<short> m_icon_rect;
    bool m_pressed_look = false;
    bool m_tracking = false;
    uint32_t m_click_count = 2;
    uint32_t m_open_gui_mode = SlotImageLayout::kAlways;
    bool m_show_icon = true;
    bool m_menu_when_empty = false;
    bool m_allow_shift_press = false;
};
