#pragma once
// CControl: the base of the rack's drawable controls, and the rack data its
// sub-controls read. Main thread only.

#include <cstdint>
#include <vector>

#include "framework/CDrawable.h"
#include "platform/morvalib/MCEventData.h"
#include "platform/morvalib/RM.h"

namespace mvMorvaV14_0_83_84::mvGS {
class MCGraphicStreamBinaryWriter;
}

// How the framework's event names the buttons and modifier keys that the
// controls speak of as first, second, third and fourth.
namespace SlotEvent {
using mvMorvaV14_0_83_84::PluginViewManager::MCEventData;
inline constexpr uint32_t kFirstButton = 0;   // left
inline constexpr uint32_t kThirdButton = 1;   // right
inline constexpr uint32_t kFirstModifier = MCEventData::kControl;
inline constexpr uint32_t kSecondModifier = MCEventData::kAlt;
inline constexpr uint32_t kThirdModifier = MCEventData::kShift;
inline constexpr uint32_t kFourthModifier = MCEventData::kCommand;
inline bool Has(const MCEventData& e, uint32_t modifier) noexcept { return (e.m_modifiers & modifier) != 0; }
}  // namespace SlotEvent

// One slot's record in the rack data.
struct MCSlotsContainerItemData {
    uint32_t m_flags = 0;  // 1 error, 2 unavailable, 4 disabled, 8 bypassed, 16 automated,
                           // 32 recall safe, 64 hot plug-in, 128 side chain, 1024 selected
    uint32_t m_value = 0;
    uint32_t m_reserved = 0;
    uint32_t m_hot_plugin_number = 0;  // 0 to 11 when flag 64 is set
    uint8_t m_spare[2] = {0, 0};       // [0]: bypass popup on a first-button press; [1]: last release by the third button
};

// The rack's data and the actions that its controls ask for. The actions do
// nothing here; the rack and its host override them.
class MCSlotsContainerData {
public:
    virtual ~MCSlotsContainerData() = default;

    std::vector<MCSlotsContainerItemData>& Records() noexcept { return m_records; }
    size_t GetNumRecords() const noexcept { return m_records.size(); }
    // Null for a position without a record.
    MCSlotsContainerItemData* GetRecord(uint32_t position) noexcept
    {
        return position < m_records.size() ? &m_records[position] : nullptr;
    }

    virtual int32_t GetSelectedSlot() const { return -1; }
    virtual double GetSlotValue(uint32_t /*position*/) const { return 0.0; }
    // The level of one channel of the slot's plug-in and its clip flag.
    virtual double GetMeterValue(uint32_t /*position*/, uint32_t /*channel*/, bool& clip) const
    {
        clip = false;
        return 0.0;
    }
    virtual void SelectSlot(uint32_t /*position*/, bool /*open*/, bool /*flag*/) {}
    virtual void OpenSlotMenu(uint32_t /*position*/) {}
    virtual void OpenMenuAtPoint(int16_t /*x*/, int16_t /*y*/) {}
    virtual void SlotModifiedClick(uint32_t /*position*/) {}
    virtual void SlotAltAction(uint32_t /*position*/) {}
    virtual void ToggleBypassWithUndo(uint32_t /*position*/) {}
    virtual void BypassPressed(uint32_t /*position*/) {}
    virtual void BypassReleased(uint32_t /*position*/) {}
    virtual void ResetMeter(uint32_t /*value*/, uint32_t /*position*/) {}
    // The host's popup of the bypass button.
    virtual void ShowBypassPopup(uint32_t /*position*/) {}

private:
    std::vector<MCSlotsContainerItemData> m_records;
};

// The slot control as its sub-controls see it: its state bits, its position
// in the rack and the rack data (not owned; null while it has none).
class CBaseSlotControl : public mvMorvaV14_0_83_84::CDrawable {
public:
    // State bits: 1 the picture of a copy, 2 the picture of a move, 4 empty,
    // 8 drop zone, 16 source of a move, 32 being dragged.
    uint32_t GetState() const noexcept { return m_state; }
    void SetState(uint32_t state) noexcept { m_state = state; }
    uint32_t GetPosition() const noexcept { return m_position; }
    void SetPosition(uint32_t position) noexcept { m_position = position; }
    MCSlotsContainerData* GetRackData() const noexcept { return m_data; }
    void SetRackData(MCSlotsContainerData* data) noexcept { m_data = data; }

    // Level 0 and no clip without rack data.
    virtual double GetMeterValue(uint32_t position, uint32_t channel, bool& clip) const;
    // Whether the slot can be used (its plug-in is there).
    virtual bool GetSlotStatus() const { return true; }

private:
    uint32_t m_state = 0;
    uint32_t m_position = 65535;
    MCSlotsContainerData* m_data = nullptr;
};

// The full slot control of the chainer rack.
class CSlotControl : public CBaseSlotControl {};

class CControl : public mvMorvaV14_0_83_84::CDrawable {
public:
    using MCEventData = mvMorvaV14_0_83_84::PluginViewManager::MCEventData;

    // owner: the slot control that made it (not owned).
    CControl(mvMorvaV14_0_83_84::MTResContainerType* resources, CBaseSlotControl* owner) noexcept
        : m_resources(resources), m_owner(owner)
    {
    }
    ~CControl() override;

    // Draws nothing; 0.
    int GetDrawInstructions(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer) override;
    // The event may be marked handled.
    // The event may be marked handled.
    virtual void MouseDrag(MCEventData& /*event*/) {}
    virtual void MouseUp(MCEventData& /*event*/) {}
    virtual void MouseDown(MCEventData& /*event*/) {}
    // Left and top inclusive, right and bottom exclusive.
    virtual bool IsPointInside(int16_t x, int16_t y) const { return fDrawableRect.Contains(x, y); }
    virtual void SetSelected(bool /*selected*/) {}

    CBaseSlotControl* GetOwner() const noexcept { return m_owner; }
    mvMorvaV14_0_83_84::MTResContainerType* GetResources() const noexcept { return m_resources; }

protected:
    mvMorvaV14_0_83_84::MTResContainerType* m_resources;
    CBaseSlotControl* m_owner;
};

// A skin's "Image" elements and their "ResID": 0 when missing, 65535 (none)
// when it is not a number of 0 to 65535.
uint16_t ReadSkinResID(const char* text) noexcept;
