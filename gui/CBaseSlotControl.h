#pragma once
// The slot controls of the rack as their sub-controls see them. Main thread
// only.

#include <cstdint>

#include "framework/CDrawable.h"
#include "gui/MCSlotsContainerData.h"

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
