#pragma once
// CArtist2SlotsContainer: the editor's slot view, the chain as a free-form
// wiring diagram. Every slot that holds a child is a block at the position
// stored in the slot; the chainer's main inputs, side-chain inputs and
// outputs are pins at the view's left, top and right edges; every connected
// input is a line from its source pin to its target pin. Gestures wire and
// unwire pins, move wires, drag blocks and open a slot's own view; the
// wiring itself is the editor's. Main thread only.
//
// Coordinates: the view's rectangle is in window coordinates; blocks, pins
// and wires are in the view's content, whose top-left corner sits at the
// view's top-left corner plus the editor origin.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <pugixml.hpp>

#include "chainer/CSlotRack.h"
#include "editor/Artist2EditorViewHost.h"
#include "editor/CArtist2SlotControl.h"
#include "framework/CDrawable.h"
#include "framework/MCPoint2D.h"
#include "framework/MCRGBAColor.h"
#include "framework/MURect.h"
#include "gui/CControl.h"
#include "gui/CSlotsContainer.h"
#include "platform/morvalib/MCBaseImage.h"
#include "platform/morvalib/MCEventData.h"

namespace mvMorvaV14_0_83_84 {
class CStandardGUI_X;
namespace XML {
class CXMLElement;
}
}  // namespace mvMorvaV14_0_83_84

// One wire of the diagram.
struct Artist2Connection {
    using Point = mvMorvaV14_0_83_84::MCPoint2D<float>;
    static constexpr int32_t kNotPlaced = 65535;

    uint8_t pairing = 0;
    int32_t source = kNotPlaced;
    int32_t sourceChannel = -1;
    int32_t target = kNotPlaced;
    int32_t targetInput = -1;  // for the chainer outputs: the output
    int32_t summerEntry = -1;  // for the chainer outputs: the summer's input carrying the wire
    Point start;
    Point end;
    Point savedEnd;
    mvMorvaV14_0_83_84::MCRGBAColor colour{0, 0, 0, 255};

    bool HasTarget() const noexcept { return target != kNotPlaced; }
    // The colour of a wire from a source channel.
    static mvMorvaV14_0_83_84::MCRGBAColor ColourOfChannel(int32_t channel) noexcept;
};

class CArtist2SlotsContainer : public CBaseSlotsContainer, public MISlotRackView {
public:
    using MCEventData = mvMorvaV14_0_83_84::PluginViewManager::MCEventData;
    using Rect = mvMorvaV14_0_83_84::MURect<short>;
    using Point = mvMorvaV14_0_83_84::MCPoint2D<float>;

    static constexpr uint32_t kThirdButton = SlotEvent::kThirdButton;
    static constexpr uint32_t kFourthModifier = SlotEvent::kFourthModifier;
    static constexpr float kEdgeScrollStep = 20.0f;
    static constexpr float kEdgeDistance = 10.0f;
    static constexpr uint8_t kDimmedAlpha = 75;
    static constexpr mvMorvaV14_0_83_84::MCRGBAColor kNewWireColour{255, 255, 0, 255};

    // gui: the secondary window (not owned); editor: the editor algorithm
    // (not owned). The chainer pins are sized here.
    CArtist2SlotsContainer(mvMorvaV14_0_83_84::CStandardGUI_X* gui, Artist2WiringEditor* editor);
    ~CArtist2SlotsContainer() override;

    // A copy with its own wires; its blocks are made anew at its first
    // drawing. The caller owns it; null when memory runs out.
    virtual CArtist2SlotsContainer* Clone() const;

    void FinishCreateSelf();
    int32_t ReadFromXMLWithAlgSelf(const pugi::xml_node& node);
    int32_t ReadFromXMLWithAlgSelf(const mvMorvaV14_0_83_84::XML::CXMLElement* element);
    bool IsPointInsideSelf(float x, float y) const;
    int32_t MouseDownSelf(MCEventData& event) override;
    // dy counts upwards.
    int32_t MouseDragSelf(MCEventData& event, float dx, float dy);
    // The rack's drag, in window steps (dy downwards).
    int32_t MouseDragSelf(MCEventData& event, int dx, int dy) override;
    int32_t MouseUpSelf(MCEventData& event) override;
    int32_t MouseOverSelf(MCEventData& event) override;
    bool IsPointOverSlot(float x, float y) const;
    bool IsPointOverSlot(int16_t x, int16_t y) const override;
    void BuildSlotControls() override;
    void DeleteSlotControls() override;
    int GetDrawInstructions(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer) override;

    virtual void SetNeedsUpdate() { m_needs_rebuild = true; }
    // The algorithm is about to release slots: every block (each keeps its
    // slot) goes now, and the view is made anew from the slots left at its
    // next drawing or gesture.
    void ReleaseSlotBlocks();
    // MISlotRackView: a slot going takes every block with it; moved slots
    // have their blocks made anew.
    void OnSlotLeaving(const cPluginSlot& /*slot*/) override { ReleaseSlotBlocks(); }
    void OnSlotsMoved() override { SetNeedsUpdate(); }
    virtual void FollowScroll(Point point);
    virtual std::unique_ptr<CArtist2SlotControl> CreateArtistSlotControl(
        mvMorvaV14_0_83_84::MTResContainerType* resources, uint32_t flags, uint32_t slot);
    virtual void ConnectToAdjacentSlot(uint32_t slot);

    // The view's limits for dragged blocks and edge scrolling (content
    // coordinates); the view's own size until set.
    void SetLimitingRect(const Rect& rect) noexcept { m_limits = rect; }
    Rect GetLimitingRect() const noexcept;

    const std::vector<Artist2Connection>& GetConnections() const noexcept { return m_connections; }
    const Artist2Connection* GetPendingConnection() const noexcept;
    // One place per slot index; null for a slot without a block. The blocks
    // are the rack's slot controls.
    std::vector<CArtist2SlotControl*> GetBlocks() const;
    const std::vector<Artist2Pin>& GetChainerInputPins() const noexcept { return m_chainer_inputs; }
    const std::vector<Artist2Pin>& GetChainerOutputPins() const noexcept { return m_chainer_outputs; }
    const std::vector<Artist2Pin>& GetChainerSideChainPins() const noexcept { return m_chainer_side; }
    int32_t GetHoveredSlot() const noexcept { return m_hovered_slot; }
    const Artist2SlotTemplate& GetSlotTemplate() const noexcept { return m_template; }

protected:
    CArtist2SlotsContainer(const CArtist2SlotsContainer& other);

private:
    void RebuildConnections();
    void CancelPendingConnection();
    Artist2Connection* Pending() noexcept;
    // The pin a source code and channel name, or null.
    const Artist2Pin* SourcePin(int32_t source, int32_t channel) const;
    CArtist2SlotControl* BlockAt(Point p) const;
    // The block of a slot index, null for none.
    CArtist2SlotControl* Block(size_t slot) const noexcept;
    // Content coordinates of a window point.
    Point ToContent(float x, float y) const;
    bool ConnectPending(int32_t target, int32_t input);
    void ShowDisconnectMenu(int32_t target, int32_t index);
    void ShowDisconnectAllMenu(int32_t target, int32_t index);
    void ShowMoveMenu(uint32_t output);
    std::string SourceName(int32_t source, bool withIndex) const;
    void ReadChainerPins(const pugi::xml_node& node);

    mvMorvaV14_0_83_84::CStandardGUI_X* m_gui;
    Artist2WiringEditor* m_editor;
    int32_t m_hovered_slot = -1;
    mvMorvaV14_0_83_84::MCBaseImage m_background;
    mvMorvaV14_0_83_84::MCBaseImage m_side_pin_image, m_output_pin_image, m_input_pin_image;
    bool m_slot_drag = false;
    bool m_edge_right = false, m_edge_bottom = false, m_edge_left = false, m_edge_top = false;
    bool m_needs_rebuild = true;
    std::unique_ptr<Artist2Connection> m_new_wire;  // a wire started from a pin
    std::optional<size_t> m_picked_wire;            // a wire of the list picked up
    Point m_mouse_point;
    Point m_scroll_point;
    CArtist2SlotControl* m_block_under_mouse = nullptr;
    std::vector<Artist2Connection> m_connections;
    std::vector<Artist2Pin> m_chainer_inputs, m_chainer_outputs, m_chainer_side;
    std::vector<std::vector<ArtistInput>> m_summer_inputs;
    Rect m_chainer_pin_rect;
    Artist2SlotTemplate m_template;
    std::optional<Rect> m_limits;
};
