#pragma once
// The rack's data: one record per slot, and the host through which the
// rack's gestures become actions on the chain, each with the name of its
// undo step. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "chainer/DynamicChainerBaseAlg.h"
#include "framework/MURect.h"
#include "platform/morvalib/MCEventData.h"

class cPluginSlot;
class MCSlotsContainerData;
struct SlotControlLayout;

// Where a dragged slot comes from or lands: a rack and a position in it.
struct MCSlotsDropRecord {
    static constexpr int64_t kNoRack = -1;
    static constexpr uint16_t kNoPosition = 65535;

    int64_t m_rack_id = kNoRack;
    uint16_t m_position = kNoPosition;
};

// Whoever owns the rack. The data owns its host. Every operation has a
// neutral answer here, so that a host overrides only what it acts on.
class MISlotsContainerHost {
public:
    using MCEventData = mvMorvaV14_0_83_84::PluginViewManager::MCEventData;

    virtual ~MISlotsContainerHost() = default;
    virtual void ToggleBypass(uint32_t /*position*/) {}
    virtual void BypassReleased(uint32_t /*position*/) {}
    virtual bool BypassPressed(uint32_t /*position*/) { return false; }
    virtual void ContentChanged() {}
    virtual int32_t GetHostState() { return 0; }
    virtual int32_t RefreshMeters() { return 0; }
    virtual void SlotReleased(uint32_t /*position*/) {}
    virtual void OpenSlotMenu(uint32_t /*position*/) {}
    virtual void ShowBypassPopup(uint32_t /*position*/) {}
    virtual void SlotAltAction(uint32_t /*position*/) {}
    virtual void SelectSlot(uint32_t /*position*/, bool /*open*/, bool /*undo*/) {}
    virtual void ArrowPressed(uint32_t /*position*/, int32_t /*code*/) {}
    // The chain slot shown at the position, or null; the rack sets its rectangle.
    virtual cPluginSlot* GetSlotRecord(uint32_t /*position*/) { return nullptr; }
    // The slot's own copy of the template, before the slot is built from it.
    virtual void PrepareSlotTemplate(uint32_t /*position*/, SlotControlLayout& /*layout*/) {}
    virtual void SlotModifiedClick(uint32_t /*position*/, int32_t /*value*/) {}
    // 0 when the plug-in moved.
    virtual int32_t MovePlugin(const MCSlotsDropRecord& /*source*/, const MCSlotsDropRecord& /*target*/) { return -1; }
    virtual void EndGesture() {}
    virtual void BeginGesture() {}
    virtual void DuplicatePlugin(const MCSlotsDropRecord& /*source*/, const MCSlotsDropRecord& /*target*/) {}
    virtual void OpenMenuAtPoint(int16_t /*x*/, int16_t /*y*/) {}
    virtual void SetUndoStepName(const char* /*name*/) {}
    virtual void AddUndoStep(int32_t /*value*/, int32_t /*code*/) {}
    virtual bool ShouldRecordUndo(int32_t /*code*/) { return true; }
    virtual void ResetMeter(uint32_t /*value*/, uint32_t /*position*/) {}
    virtual bool CanStartDrag(const MCEventData& /*event*/) { return true; }
    virtual int64_t GetRackId() { return 0; }
    // The rack (and the position) under the dragged picture's rectangle.
    virtual void GetDropTarget(MCSlotsDropRecord& /*out*/, const mvMorvaV14_0_83_84::MURect<short>& /*picture*/) {}
    virtual bool IsDropHandledByHost() { return false; }
    // A host for the copy of the data (null: the copy has none).
    virtual std::unique_ptr<MISlotsContainerHost> Clone(MCSlotsContainerData& /*data*/) { return nullptr; }
    virtual uint32_t GetSlotValue(std::vector<uint8_t>& /*scratch*/, uint32_t /*position*/, int32_t /*kind*/)
    {
        return 0;
    }
};

// What the rack shows for each slot and the actions its controls ask for.
// Positions are 16-bit; 65535 means none.
class MCSlotsContainerData : public MISlotsContainerData {
public:
    using Item = MCSlotsContainerItemData;
    static constexpr uint32_t kNone = 65535;
    static constexpr uint16_t kChanged = 0x0001;
    static constexpr uint16_t kNotUsable = Item::kResourceFailure | Item::kLoadFailure | Item::kDisabled;
    // A record carries meter values for this many channels.
    static constexpr uint32_t kMeterChannels = 8;
    static constexpr int32_t kBadPosition = -19;
    static constexpr int32_t kUndoCode = 7;

    MCSlotsContainerData() = default;
    // A fresh record per source record with only its flags, and a clone of
    // the source's host.
    MCSlotsContainerData(const MCSlotsContainerData& source);
    MCSlotsContainerData& operator=(const MCSlotsContainerData&) = delete;
    virtual ~MCSlotsContainerData();

    // Takes the host; -1 when it is null (the old one is gone either way).
    virtual int32_t SetHost(std::unique_ptr<MISlotsContainerHost> host);
    MISlotsContainerHost* GetHost() const noexcept { return m_host.get(); }
    // The arrow button's notification; code 14 reaches nobody.
    virtual void ArrowButtonPressed(uint32_t position, int32_t code);

    // --- MISlotsContainerData: what the chainer drives ---
    void MarkChanged() override;
    int32_t SetSelectedSlot(uint16_t position) override;
    std::vector<Item>& GetItems() override { return m_items; }

    const std::vector<Item>& GetItems() const noexcept { return m_items; }
    size_t GetNumRecords() const noexcept { return m_items.size(); }
    // Null for a position without a record.
    Item* GetRecord(uint32_t position) noexcept { return position < m_items.size() ? &m_items[position] : nullptr; }
    const Item* GetRecord(uint32_t position) const noexcept
    {
        return position < m_items.size() ? &m_items[position] : nullptr;
    }
    uint32_t GetSelectedSlot() const noexcept;
    bool IsSlotUsable(uint32_t position) const noexcept;
    // The record's level of a channel; 0 and no clip past the records or the
    // channels a record carries.
    double GetMeterValue(uint32_t position, uint32_t channel, bool& clip) const noexcept;

    uint16_t GetFlags() const noexcept { return m_flags; }
    bool IsChanged() const noexcept { return (m_flags & kChanged) != 0; }
    void ClearChanged() noexcept { m_flags = static_cast<uint16_t>(m_flags & ~kChanged); }
    void SetChangedFlag() noexcept { m_flags = static_cast<uint16_t>(m_flags | kChanged); }
    int32_t GetValue(size_t which) const noexcept { return which < 3 ? m_values[which] : 0; }
    void SetValue(size_t which, int32_t value) noexcept
    {
        if (which < 3)
            m_values[which] = value;
    }
    uint32_t GetMaxSlotCount() const noexcept { return static_cast<uint32_t>(m_values[2]); }
    void SetMaxSlotCount(uint32_t count) noexcept { m_values[2] = static_cast<int32_t>(count); }
    void SetSuppressInsertNames(bool suppress) noexcept { m_suppress_insert_names = suppress ? 1 : 0; }

    // --- forwarded to the host ---
    bool CanStartDrag(const MISlotsContainerHost::MCEventData& event) const;
    void SlotReleased(uint32_t position);
    int32_t DuplicatePlugin(const MCSlotsDropRecord& source, const MCSlotsDropRecord& target);
    void GetDropTarget(MCSlotsDropRecord& out, const mvMorvaV14_0_83_84::MURect<short>& picture);
    uint32_t GetSlotValue(uint32_t position);
    bool IsDropHandledByHost() const;
    int64_t GetRackId() const;
    void SlotModifiedClick(uint32_t position);
    // Names "Move Plug-in" when the host moved it and wants the undo step.
    int32_t MovePlugin(const MCSlotsDropRecord& source, const MCSlotsDropRecord& target);
    int32_t ResetMeter(uint32_t value, uint32_t position);
    void EndGesture();
    void BeginGesture();
    void SetSlotRect(uint32_t position, const mvMorvaV14_0_83_84::MURect<short>& rect);
    void SlotAltAction(uint32_t position);
    void OpenMenuAtPoint(int16_t x, int16_t y);
    void OpenSlotMenu(uint32_t position);
    void ShowBypassPopup(uint32_t position);
    void ToggleBypassWithUndo(uint32_t position);
    void BypassReleased(uint32_t position);
    bool BypassPressed(uint32_t position);
    void OnPluginDeleted();
    void OnPluginInserted();
    void OnPresetPasted();
    void OnPluginReplaced();
    int32_t GetHostState();
    void SelectSlot(uint32_t position, bool open, bool undo);
    void OnSideChainToggled();
    void OnPluginEnabledChanged();
    bool ShouldRecordUndo(int32_t code) const;
    void PrepareSlotTemplate(uint32_t position, SlotControlLayout& layout);

private:
    void AddUndoStep(const char* name);

    std::vector<Item> m_items;
    int32_t m_values[3] = {0, -1, 0};  // the third: the rack's maximum slot count
    uint16_t m_flags = 0;
    std::unique_ptr<MISlotsContainerHost> m_host;
    uint8_t m_suppress_insert_names = 0;
    std::vector<uint8_t> m_scratch;
};
