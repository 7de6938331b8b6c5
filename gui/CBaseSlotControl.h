#pragma once
// The slot controls of the rack: the abstract slot, the full slot of the
// chainer rack with its sub-controls, the insertion slot at the end of a
// rack, and the picture that follows the mouse while a slot is dragged; and
// the layout template they are built from. Main thread only.

#include <array>
#include <cstdint>
#include <memory>

#include <pugixml.hpp>

#include "framework/MURect.h"
#include "gui/CControl.h"
#include "gui/CPushButton.h"
#include "gui/CSlotBypass.h"
#include "gui/CSlotImage.h"
#include "gui/CSlotText.h"
#include "gui/CSlotVU.h"
#include "gui/MCSlotsContainerData.h"

namespace mvMorvaV14_0_83_84::XML {
class CXMLElement;
}

class CBaseSlotsContainer;

// Skin element "SlotControl": one per rack. Rectangles are relative to the
// slot's top-left; a member not given keeps rectangle values of -1 (the
// arrow: a pushed id of 65535).
struct SlotControlLayout {
    static constexpr size_t kNumChannels = 12;

    SlotImageLayout m_image;
    SlotBypassLayout m_bypass;
    SlotVULayout m_vu_right;
    SlotVULayout m_vu_left;
    std::array<SlotVULayout, kNumChannels> m_vu_channels;
    PushButtonLayout m_arrow;
    SlotTextLayout m_name;
    SlotTextLayout m_latency;
    mvMorvaV14_0_83_84::MURect<short> m_control_rect;

    SlotControlLayout();
    bool HasArrow() const noexcept { return m_arrow.m_pushed_id != mvMorvaV14_0_83_84::MCBaseImage::kNoImage; }

    void ReadFromSkinXML(const pugi::xml_node& element);
    void ReadFromSkinXML(const mvMorvaV14_0_83_84::XML::CXMLElement* element);
};

class CBaseSlotControl : public CControl {
public:
    // State bits, set by the rack.
    enum : uint16_t {
        kCopyPicture = 1,
        kMovePicture = 2,
        kEmpty = 4,
        kDropHighlight = 8,
        kMoveSource = 16,
        kCopySource = 32,
    };
    static constexpr uint32_t kNoPosition = 65535;

    // owner: the rack (not owned; may be null).
    CBaseSlotControl(mvMorvaV14_0_83_84::MTResContainerType* resources, CBaseSlotsContainer* owner) noexcept;
    ~CBaseSlotControl() override;

    uint16_t GetState() const noexcept { return m_state; }
    void SetState(uint16_t state) noexcept { m_state = state; }
    void AddState(uint16_t bits) noexcept { m_state = static_cast<uint16_t>(m_state | bits); }
    void ClearState(uint16_t bits) noexcept { m_state = static_cast<uint16_t>(m_state & ~bits); }
    uint16_t GetPosition() const noexcept { return m_position; }
    void SetPosition(uint32_t position) noexcept { m_position = static_cast<uint16_t>(position); }
    CBaseSlotsContainer* GetRack() const noexcept { return m_rack; }
    // The data of the rack, for the sub-controls.
    MCSlotsContainerData* GetRackData() const { return GetContainerData(); }

    virtual bool CanBeDragged() const { return true; }
    virtual bool GetSlotStatus() const { return true; }
    virtual double GetMeterValue(uint32_t position, uint32_t channel, bool& clip) const = 0;
    virtual MCSlotsContainerData* GetContainerData() const { return nullptr; }
    virtual std::unique_ptr<CSlotImage> CreateSlotImage();
    virtual std::unique_ptr<CSlotVU> CreateSlotVU();
    // Moves the control and every sub-control so that its top-left lies there.
    virtual void MoveTo(short top, short left);

    CSlotVU* GetLeftMeter() const noexcept { return m_left_meter.get(); }
    CSlotVU* GetRightMeter() const noexcept { return m_right_meter.get(); }
    CSlotVU* GetChannelMeter(size_t channel) const noexcept
    {
        return channel < m_channel_meters.size() ? m_channel_meters[channel].get() : nullptr;
    }

protected:
    // Draws the sub-control in a frame at its rectangle relative to the slot.
    int DrawInFrame(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer, CControl& control);
    void MoveControl(CControl* control, int dx, int dy);

    CBaseSlotsContainer* m_rack;
    uint16_t m_state = 0;
    uint16_t m_position = kNoPosition;
    std::unique_ptr<CSlotVU> m_left_meter;
    std::unique_ptr<CSlotVU> m_right_meter;
    std::array<std::unique_ptr<CSlotVU>, SlotControlLayout::kNumChannels> m_channel_meters;
};

// The full slot of the chainer rack.
class CSlotControl : public CBaseSlotControl {
public:
    // Answers its arrow button by asking the data (not owned by the button).
    class CSlotArrowButtonListener : public CPushButtonListener {
    public:
        explicit CSlotArrowButtonListener(CSlotControl& slot) noexcept : m_slot(slot) {}
        void Notify(int32_t code) override;

    private:
        CSlotControl& m_slot;
    };

    // data: the rack's (not owned; null for the dragged picture).
    CSlotControl(mvMorvaV14_0_83_84::MTResContainerType* resources, CBaseSlotsContainer* owner,
                 MCSlotsContainerData* data) noexcept;
    ~CSlotControl() override;

    int GetDrawInstructions(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer) override;
    void MouseDrag(MCEventData& event) override;
    void MouseUp(MCEventData& event) override;
    void MouseDown(MCEventData& event) override;
    void SetSelected(bool selected) override;
    bool CanBeDragged() const override { return (m_state & kEmpty) == 0; }
    bool GetSlotStatus() const override;
    double GetMeterValue(uint32_t position, uint32_t channel, bool& clip) const override;
    MCSlotsContainerData* GetContainerData() const override { return m_data; }
    void MoveTo(short top, short left) override;

    virtual void InitSlotControl(uint32_t position, const SlotControlLayout& layout);
    virtual void SetPluginIcon(MISlotPluginIcon* icon);
    virtual MISlotPluginIcon* GetPluginIcon() const;

    void SetImageMode(uint8_t mode) noexcept { m_image_mode = mode; }
    void SetRackData(MCSlotsContainerData* data) noexcept { m_data = data; }
    CSlotImage* GetImage() const noexcept { return m_image.get(); }
    CSlotBypass* GetBypass() const noexcept { return m_bypass.get(); }
    CSlotText* GetNameText() const noexcept { return m_name.get(); }
    CSlotText* GetLatencyText() const noexcept { return m_latency.get(); }
    CPushButton* GetArrowButton() const noexcept { return m_arrow.get(); }
    bool HasArrowListener() const noexcept { return m_arrow_listener != nullptr; }
    bool ShowsLatency() const noexcept { return m_show_latency; }
    // Written only for what the slot has, in the skin's order.
    void WriteLayoutToSkinXML(const SlotControlLayout& layout, pugi::xml_node element) const;
    void WriteLayoutToSkinXML(const SlotControlLayout& layout, mvMorvaV14_0_83_84::XML::CXMLElement* element) const;

protected:
    // Steps shared by the subclasses' builds.
    void BuildFrame(uint32_t position, const SlotControlLayout& layout);
    void BuildArrow(const SlotControlLayout& layout);
    void BuildImage(const SlotControlLayout& layout);
    void BuildName(const SlotControlLayout& layout, bool withText);

    std::unique_ptr<CSlotArrowButtonListener> m_arrow_listener;
    std::unique_ptr<CPushButton> m_arrow;
    std::unique_ptr<CSlotBypass> m_bypass;
    std::unique_ptr<CSlotImage> m_image;
    std::unique_ptr<CSlotText> m_name;
    std::unique_ptr<CSlotText> m_latency;
    bool m_show_latency = false;
    CControl* m_captured = nullptr;
    uint8_t m_image_mode = 0;
    MCSlotsContainerData* m_data;
};

// The insertion point at the end of a rack: image and arrow only.
class CLastSlotControl : public CSlotControl {
public:
    using CSlotControl::CSlotControl;

    int GetDrawInstructions(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer) override;
    void MouseDrag(MCEventData&) override {}
    void MouseUp(MCEventData& event) override;
    void MouseDown(MCEventData& event) override;
    bool CanBeDragged() const override { return false; }
    bool GetSlotStatus() const override { return false; }
    void InitSlotControl(uint32_t position, const SlotControlLayout& layout) override;
    void SetArrowOff(bool off) noexcept { m_arrow_off = off; }

private:
    bool m_arrow_off = false;
};

// The picture of a dragged slot: image and name.
class CDraggedSlotControl : public CSlotControl {
public:
    using CSlotControl::CSlotControl;

    int GetDrawInstructions(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer) override;
    bool CanBeDragged() const override { return false; }
    bool GetSlotStatus() const override { return false; }
    void InitSlotControl(uint32_t position, const SlotControlLayout& layout) override;
    void MoveTo(short top, short left) override;
};
