#pragma once
// CControl: the base of the rack's drawable controls. Main thread only.

#include <cstdint>

#include "framework/CDrawable.h"
#include "platform/morvalib/MCEventData.h"
#include "platform/morvalib/RM.h"

namespace mvMorvaV14_0_83_84::mvGS {
class MCGraphicStreamBinaryWriter;
}

class CBaseSlotControl;

// How the framework's event names the buttons and modifier keys that the
// controls speak of as first, second, third and fourth.
namespace SlotEvent {
using mvMorvaV14_0_83_84::PluginViewManager::MCEventData;
inline constexpr uint32_t kFirstButton = 0;  // left
inline constexpr uint32_t kThirdButton = 1;  // right
inline constexpr uint32_t kFirstModifier = MCEventData::kControl;
inline constexpr uint32_t kSecondModifier = MCEventData::kAlt;
inline constexpr uint32_t kThirdModifier = MCEventData::kShift;
inline constexpr uint32_t kFourthModifier = MCEventData::kCommand;
inline bool Has(const MCEventData& e, uint32_t modifier) noexcept { return (e.m_modifiers & modifier) != 0; }
}  // namespace SlotEvent

class CControl : public mvMorvaV14_0_83_84::CDrawable {
public:
    using MCEventData = mvMorvaV14_0_83_84::PluginViewManager::MCEventData;

    // owner: the slot control that made it (not owned).
    CControl(mvMorvaV14_0_83_84::MTResContainerType* resources, CBaseSlotControl* owner) noexcept
        : m_resources(resources), m_owner(owner)
    {}
    ~CControl() override;

    // Draws nothing; 0.
    int GetDrawInstructions(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer) override;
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
