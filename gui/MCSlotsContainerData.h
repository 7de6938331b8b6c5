#pragma once
// The rack's data as the slot controls read it: one record per slot, and the
// actions that the controls ask of the rack. Main thread only.

#include <cstdint>
#include <vector>

// One slot's record in the rack data.
struct MCSlotsContainerItemData {
    uint32_t m_flags = 0;  // 1 error, 2 unavailable, 4 disabled, 8 bypassed, 16 automated,
                           // 32 recall safe, 64 hot plug-in, 128 side chain, 1024 selected
    uint32_t m_value = 0;
    uint32_t m_reserved = 0;
    uint32_t m_hot_plugin_number = 0;  // 0 to 11 when flag 64 is set
    uint8_t m_spare[2] = {0, 0};  // [0]: bypass popup on a first-button press; [1]: last release by the third button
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
