#pragma once
// CArtist2SlotControl: one slot of the editor's slot view drawn as a
// free-standing block: a background telling whether the slot is bypassed,
// its index, name and channel lists, a meter per output and the pins where
// wires start and end (inputs down the left edge, outputs down the right,
// side-chain inputs along the top). The block takes no mouse input; the
// slot view hit-tests its pins and moves it. Main thread only.

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include <pugixml.hpp>

#include "framework/MCPoint2D.h"
#include "framework/MURect.h"
#include "gui/CBaseSlotControl.h"
#include "gui/CSlotText.h"
#include "gui/CSlotVU.h"
#include "platform/morvalib/MCBaseImage.h"
#include "slots/cPluginSlot.h"

namespace mvMorvaV14_0_83_84::XML {
class CXMLElement;
}

// A place where a wire starts or ends: its centre and its rectangle.
struct Artist2Pin {
    mvMorvaV14_0_83_84::MCPoint2D<float> centre;
    mvMorvaV14_0_83_84::MURect<short> rect;

    bool Contains(float x, float y) const noexcept
    {
        return rect.Contains(static_cast<short>(x), static_cast<short>(y));
    }
    void Move(short dx, short dy) noexcept;
    // The pin at a rectangle, its centre in the middle (halves truncated).
    static Artist2Pin At(const mvMorvaV14_0_83_84::MURect<short>& rect) noexcept;
};

// The editor's slot template ("EditorSlotControl").
struct Artist2SlotTemplate {
    uint16_t m_idle_id = mvMorvaV14_0_83_84::MCBaseImage::kNoImage;
    uint16_t m_bypass_id = mvMorvaV14_0_83_84::MCBaseImage::kNoImage;
    uint16_t m_disabled_id = mvMorvaV14_0_83_84::MCBaseImage::kNoImage;
    mvMorvaV14_0_83_84::MURect<short> m_rect;  // "ControlRect"
    SlotTextLayout m_text;                     // "SlotText"
    SlotVULayout m_meter;                      // "SlotVU"
    uint16_t m_input_pin_id = mvMorvaV14_0_83_84::MCBaseImage::kNoImage;
    uint16_t m_output_pin_id = mvMorvaV14_0_83_84::MCBaseImage::kNoImage;
    uint16_t m_side_pin_id = mvMorvaV14_0_83_84::MCBaseImage::kNoImage;
    mvMorvaV14_0_83_84::MURect<short> m_pin_rect;  // "InOutNodesData" / "ControlRect", one pin in its row

    // Every matching child in order (a later one wins).
    void ReadFromSkinXML(const mvMorvaV14_0_83_84::XML::CXMLElement* element);
    // The first child of each name.
    void ReadFromSkinXML(const pugi::xml_node& element);
};

class CArtist2SlotControl : public CBaseSlotControl {
public:
    // Pins and meters a block gets at most per side: the counts come from
    // the slot's child.
    static constexpr uint32_t kMaxPins = 64;
    static constexpr uint32_t kClipHoldMs = 2000;

    // slot: the slot shown (not owned; null for none). The flags are the
    // rack's, which no block of this view sets.
    CArtist2SlotControl(mvMorvaV14_0_83_84::MTResContainerType* resources, uint32_t flags, cPluginSlot* slot);
    ~CArtist2SlotControl() override;

    // A linear level as the meters show it: decibels over a 30 dB range, 0 dB
    // at 1, nothing below the range.
    static double MeterDisplayValue(double level) noexcept;

    void InitSlotControl(const Artist2SlotTemplate& layout);
    int GetDrawInstructions(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer) override;
    double GetMeterValue(uint32_t position, uint32_t channel, bool& clip) const override;
    virtual int32_t GetSlotIndex() const;

    int32_t FindInputPinAtPoint(float x, float y) const;
    const mvMorvaV14_0_83_84::MURect<short>* FindInputPinRectAtPoint(float x, float y) const;
    int32_t FindOutputPinAtPoint(float x, float y) const;
    // Moves the block and its pins; texts and meters sit relative to the block.
    void MoveTo(short top, short left) override;
    void MoveTo(mvMorvaV14_0_83_84::MCPoint2D<short> topLeft) { MoveTo(topLeft.y, topLeft.x); }

    cPluginSlot* GetSlot() const noexcept { return m_slot; }
    const std::vector<Artist2Pin>& GetInputPins() const noexcept { return m_input_pins; }
    const std::vector<Artist2Pin>& GetOutputPins() const noexcept { return m_output_pins; }
    const std::vector<Artist2Pin>& GetSideChainPins() const noexcept { return m_side_pins; }
    // The pin that input j of the slot ends at: main inputs, then side chain.
    const Artist2Pin* GetInputOrSideChainPin(uint32_t input) const noexcept;
    std::vector<ArtistInput>& ArtistInputs() noexcept { return m_artist_inputs; }
    const CSlotText* GetIndexText() const noexcept { return m_index_text.get(); }
    const CSlotText* GetNameText() const noexcept { return m_name_text.get(); }
    const CSlotText* GetInputsText() const noexcept { return m_inputs_text.get(); }
    const CSlotText* GetOutputsText() const noexcept { return m_outputs_text.get(); }
    size_t GetNumMeters() const noexcept { return m_meters.size(); }

private:
    mvMorvaV14_0_83_84::MCBaseImage m_input_pin_image, m_output_pin_image, m_side_pin_image;
    mvMorvaV14_0_83_84::MCBaseImage m_idle_image, m_bypass_image, m_disabled_image;
    std::vector<Artist2Pin> m_input_pins;
    std::vector<Artist2Pin> m_output_pins;
    std::vector<Artist2Pin> m_side_pins;
    std::vector<ArtistInput> m_artist_inputs;
    cPluginSlot* m_slot;
    // Sub-controls keep rectangles relative to the block.
    std::unique_ptr<CSlotText> m_name_text, m_index_text, m_inputs_text, m_outputs_text;
    std::vector<std::unique_ptr<CSlotVU>> m_meters;
    // Clip hold per output channel: when the clip was last seen.
    mutable std::vector<std::chrono::steady_clock::time_point> m_clip_times;
};
