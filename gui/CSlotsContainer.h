/*
 * Splits a slot rack into a base that owns the slot controls, layout, direction and redraw
 * request, and a working rack that adds the slot data, the press and drag state and the drop
 * animation. Mouse events enter through the base's non-virtual methods and reach a rack through
 * its protected Self hooks, so a derived rack changes its behaviour there. The window then polls
 * the rack: it takes the redraw request after drawing, and it looks at the dragging, animating and
 * pressed state before it reads the slot records again.
 */
#pragma once
// The slot racks: the abstract rack, the chainer rack that lays its slots out
// in rows or columns of 8, draws them with a drop highlight and an animated
// drop and turns presses and drags into moves and copies, and the rack that
// ignores the mouse while hidden and drops at once. Main thread only.
//
// A window creates a rack with its resources, reads the rack's skin element
// (ReadFromXML), gives the data a host (GetContainerData()->SetHost) and
// calls FinishCreateSelf. It hands the rack its mouse events in window
// coordinates and opens a frame at the rack's rectangle before asking for
// its drawing.

#include <cstdint>
#include <memory>
#include <vector>

#include <pugixml.hpp>

#include "framework/CDrawable.h"
#include "framework/MURect.h"
#include "gui/CBaseSlotControl.h"
#include "gui/MCSlotsContainerData.h"
#include "platform/morvalib/MCBaseImage.h"
#include "platform/morvalib/MCEventData.h"
#include "platform/morvalib/RM.h"

namespace mvMorvaV14_0_83_84::XML {
class CXMLElement;
}

// A rack has two bases, so a pointer to one base has to be converted before it is compared with or
// used as the other. The chainer holds a rack as MISlotsContainer, while the window treats it as a
// CDrawable sub view.
class CBaseSlotsContainer : public mvMorvaV14_0_83_84::CDrawable, public MISlotsContainer {
public:
    using MCEventData = mvMorvaV14_0_83_84::PluginViewManager::MCEventData;
    using Rect = mvMorvaV14_0_83_84::MURect<short>;
    // Slots run down in columns of 8, or across in rows of 8.
    enum EDirection : uint32_t { kColumns = 1, kRows = 2 };

    explicit CBaseSlotsContainer(mvMorvaV14_0_83_84::MTResContainerType* resources) noexcept;
    ~CBaseSlotsContainer() override;

    // The window asks this to tell a press on a slot from a click beside the slots. Being pure, it
    // also keeps this class abstract.
    virtual bool IsPointOverSlot(int16_t x, int16_t y) const = 0;
    virtual void SetSelectedSlot(uint32_t /*position*/) {}
    virtual std::unique_ptr<CBaseSlotControl> CreateSlotControl(mvMorvaV14_0_83_84::MTResContainerType* resources,
                                                                CBaseSlotsContainer* owner, MCSlotsContainerData* data);
    virtual void DeleteSlotControls();
    virtual void BuildSlotControls() {}
    virtual void SetDragTolerance(bool /*tolerance*/) {}
    // Null here, because the base rack has no data. Code that holds only a base pointer has to
    // allow for that.
    MCSlotsContainerData* GetContainerData() override { return nullptr; }

    // What the framework's control does with an event, then the Self hooks.
    int32_t MouseDown(MCEventData& event);
    int32_t MouseDrag(MCEventData& event);
    int32_t MouseUp(MCEventData& event);
    int32_t MouseOver(MCEventData& event);
    virtual int32_t TouchDown(MCEventData& event);
    virtual int32_t TouchUp(MCEventData& event);
    virtual int32_t TouchLongDown(MCEventData& /*event*/) { return 0; }
    virtual bool IsDragging() const { return false; }

    uint32_t GetDirection() const noexcept { return m_direction; }
    void SetDirection(uint32_t direction) noexcept { m_direction = direction; }
    void SetClipping(bool clip) noexcept { m_clipping = clip; }
    // The window's redraw request: 2 once asked, until the window takes it.
    int32_t TakeRedrawRequest() noexcept
    {
        // Reading also clears, so one request is seen once: after a 2 the next call returns 0
        // until RequestRedraw runs again. That leaves room for one consumer, which is the window's
        // drawing.
        const int32_t r = m_redraw_request;
        m_redraw_request = 0;
        return r;
    }

    size_t GetNumSlotControls() const noexcept { return m_controls.size(); }
    // An index past the end gives null, and so does a negative value, which wraps to a huge
    // size_t. The pointer stays owned by m_controls and dies with its entry.
    CBaseSlotControl* GetSlotControl(size_t k) const noexcept
    {
        return k < m_controls.size() ? m_controls[k].get() : nullptr;
    }
    const SlotControlLayout& GetLayout() const noexcept { return m_layout; }
    SlotControlLayout& GetLayout() noexcept { return m_layout; }

protected:
    // The hooks do nothing by default, so a rack overrides just the events it cares about.
    virtual int32_t MouseDownSelf(MCEventData& /*event*/) { return 0; }
    virtual int32_t MouseDragSelf(MCEventData& /*event*/, int dx, int dy)
    {
        (void)dx;
        (void)dy;
        return 0;
    }
    virtual int32_t MouseUpSelf(MCEventData& /*event*/) { return 0; }
    virtual int32_t MouseOverSelf(MCEventData& /*event*/) { return 0; }
    // Sets a value instead of counting, so several requests before the next drawing merge into
    // one.
    void RequestRedraw() noexcept { m_redraw_request = 2; }

    // The sole owner of the controls. Plain pointers handed out or kept elsewhere dangle once an
    // entry is erased or replaced.
    std::vector<std::unique_ptr<CBaseSlotControl>> m_controls;
    SlotControlLayout m_layout;
    bool m_rebuild_blocked = false;
    uint8_t m_image_mode = 0;
    // A plain pointer that the member itself does not free, so the resources must stay alive for
    // as long as the rack uses them.
    mvMorvaV14_0_83_84::MTResContainerType* m_resources;
    uint32_t m_direction = kRows;
    bool m_clipping = false;
    bool m_touch_down_flag = true;
    bool m_touch_up_flag = true;
    int32_t m_redraw_request = 0;
    int16_t m_last_x = 0;
    int16_t m_last_y = 0;
};

// Adds to the base everything a press needs to become a move or a copy. The dragged picture, the
// data and the controls are owned here, while the pressed control is merely pointed at.
class CSlotsContainer : public CBaseSlotsContainer {
public:
    struct Point {
        int16_t x = 0;
        int16_t y = 0;
    };
    enum EMethod : uint32_t { kMousePosition = 0, kSlotPosition = 1 };
    static constexpr uint32_t kPerLine = 8;
    // Milliseconds, whereas NowMicroseconds counts in microseconds. The 500.0 here equals 500000
    // on that clock, so a comparison has to convert one of the two.
    static constexpr double kAnimationMs = 500.0;

    explicit CSlotsContainer(mvMorvaV14_0_83_84::MTResContainerType* resources);
    ~CSlotsContainer() override;

    // A copy with a copy of the data and no slot controls.
    virtual std::unique_ptr<CSlotsContainer> Clone() const;
    // The window calls this from its own FinishCreate, by which time the skin has been read, the
    // host set and the slot limit given.
    virtual void FinishCreateSelf();

    // The skin element of the rack ("ControlRect", "Direction" and the
    // rack's own elements).
    void ReadFromXML(const pugi::xml_node& element) override;
    void ReadFromXML(const mvMorvaV14_0_83_84::XML::CXMLElement* element) override;
    pugi::xml_node WriteToXML(pugi::xml_node element) override;
    mvMorvaV14_0_83_84::XML::CXMLElement* WriteToXML(mvMorvaV14_0_83_84::XML::CXMLElement* element) override;

    int GetDrawInstructions(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer) override;
    // While this is true the window does not read the records again, so the data under a running
    // drag is not replaced from there.
    bool IsDragging() const override { return m_dragging; }
    int32_t TouchLongDown(MCEventData& event) override;

    bool IsPointOverSlot(int16_t x, int16_t y) const override;
    void SetSelectedSlot(uint32_t position) override;
    std::unique_ptr<CBaseSlotControl> CreateSlotControl(mvMorvaV14_0_83_84::MTResContainerType* resources,
                                                        CBaseSlotsContainer* owner,
                                                        MCSlotsContainerData* data) override;
    void DeleteSlotControls() override;
    void BuildSlotControls() override;
    void SetDragTolerance(bool tolerance) override { m_drag_tolerance = tolerance; }
    // The window uses the result without a null check as soon as ReadFromXML is done, so the data
    // has to exist by then. The rack keeps ownership.
    MCSlotsContainerData* GetContainerData() override { return m_data.get(); }
    virtual void ReadPrivateSlotControlData(const mvMorvaV14_0_83_84::XML::CXMLElement* /*dom*/,
                                            const pugi::xml_node* /*node*/)
    {}
    virtual void WriteToXML_PrivateSlotControlData(mvMorvaV14_0_83_84::XML::CXMLElement* dom,
                                                   pugi::xml_node* node) const;
    virtual bool GetBypassIdAtPoint(int16_t x, int16_t y, int32_t& id) const;
    virtual uint32_t FindSlotByBypassId(int32_t id) const;
    virtual void RebuildIfNeeded();
    virtual void RefreshIfIdle();
    // Answers from the pointer and not from m_pressing, since what matters to the window is
    // whether a control is still being pointed at.
    virtual bool HasPressedSlot() const { return m_pressed != nullptr; }
    virtual uint32_t GetDropIndexAtPoint(Point point) const;
    virtual Rect GetSlotRect(uint32_t position) const;
    virtual bool KeepsMoveMarkOutside() const { return true; }
    virtual bool IsRectOutside(const Rect& rect) const;
    virtual bool FindSlotTextAtPoint(int16_t x, int16_t y, CSlotText*& text) const;
    virtual void UpdateSlotAnimation(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer);
    virtual void DrawAnimatedSlot(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer, uint32_t position,
                                  bool shift, int direction, double progress, CBaseSlotControl& control);
    virtual bool IsRackFull() const;
    virtual int GetSlotOffsetY(uint32_t position) const;
    virtual int GetSlotOffsetX(uint32_t position) const;
    virtual void PlaceSlotControl(CBaseSlotControl& control, uint32_t position);
    virtual bool IsValidSlotIndex(uint32_t position) const;

    bool IsAnimating() const noexcept { return m_animating; }
    bool IsCopying() const noexcept { return m_copy; }
    bool IsMoving() const noexcept { return m_move; }
    bool GetPressFlag() const noexcept { return m_press_flag; }
    // The picture belongs to the rack, and the result is null when there is none. Do not keep it
    // beyond the current call.
    CDraggedSlotControl* GetDraggedPicture() const noexcept { return m_dragged.get(); }
    const MCSlotsDropRecord& GetTargetRecord() const noexcept { return m_target; }
    uint32_t GetMethodForSlotInside() const noexcept { return m_method; }
    Point GetSlotsOffset() const noexcept { return m_offset; }
    const Rect& GetClippingArea() const noexcept { return m_clip_area; }

protected:
    int32_t MouseDownSelf(MCEventData& event) override;
    int32_t MouseDragSelf(MCEventData& event, int dx, int dy) override;
    int32_t MouseUpSelf(MCEventData& event) override;
    int32_t MouseOverSelf(MCEventData& event) override;
    // Steady clock; a test may run its own.
    virtual uint64_t NowMicroseconds() const;

    // The point must be in the same coordinates as the rack's own rectangle, which are the
    // window's, not relative to the rack's corner.
    bool ContainsPoint(int16_t x, int16_t y) const noexcept { return fDrawableRect.Contains(x, y); }
    Rect PictureRect(Point at) const noexcept;
    // Whether the dragged picture at the point would drop outside the rack.
    bool IsDropOutside(Point mouse, const Rect& picture);
    int SlotWidth() const noexcept;
    int SlotHeight() const noexcept;
    void DrawSlot(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer, CBaseSlotControl& control);
    void DrawBackground(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer, const Rect& clip);
    void ReportPendingRelease();
    void PerformDrop();
    bool IsHighlighted(size_t k, uint32_t target, bool inside) const;
    void ReadChild(const char* name, const pugi::xml_node* node, const mvMorvaV14_0_83_84::XML::CXMLElement* dom);

    mvMorvaV14_0_83_84::MCBaseImage m_background;
    bool m_press_flag = false;
    bool m_copy = false;
    bool m_move = false;
    // The window holds back a reread of the records while this flag, m_animating or m_pressed is
    // set. A new state that relies on unchanged records has to be reported to it as well.
    bool m_dragging = false;
    bool m_animating = false;
    bool m_animation_start_pending = false;
    bool m_pressing = false;
    uint64_t m_press_time = 0;
    uint64_t m_animation_start = 0;
    // Points into m_controls without owning. It must be reset before the control is destroyed, or
    // HasPressedSlot goes on reporting a control that is gone.
    CBaseSlotControl* m_pressed = nullptr;
    std::unique_ptr<CDraggedSlotControl> m_dragged;
    std::unique_ptr<MCSlotsContainerData> m_data;
    MCSlotsDropRecord m_target;
    MCSlotsDropRecord m_source;
    uint16_t m_released = 65535;
    Point m_press_point, m_current_point, m_drop_point;
    Point m_grab_offset;
    // Starts as kSlotPosition, so kMousePosition applies only after something has chosen it.
    uint32_t m_method = kSlotPosition;
    double m_phase = 0.0;
    Point m_offset;
    Point m_gap;
    bool m_drag_tolerance = false;
    Rect m_clip_area;
    bool m_private_slot_control = false;
};

// Replaces the hooks and the two position queries but keeps the data and drag state of the rack
// above. The public mouse methods are not virtual, so the base's own handling of an event stays in
// place around these hooks.
class CSlotsContainerHideable : public CSlotsContainer {
public:
    using CSlotsContainer::CSlotsContainer;

    int GetDrawInstructions(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer) override;
    uint32_t GetDropIndexAtPoint(Point point) const override;
    Rect GetSlotRect(uint32_t position) const override;

protected:
    int32_t MouseDownSelf(MCEventData& event) override;
    int32_t MouseDragSelf(MCEventData& event, int dx, int dy) override;
    int32_t MouseUpSelf(MCEventData& event) override;
    int32_t MouseOverSelf(MCEventData& event) override;
};
