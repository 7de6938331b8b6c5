// The rack's data: the slot records' selection, meters and state,
// and the gestures handed to the host with their undo steps.

#include "gui/MCSlotsContainerData.h"

#include "slots/cPluginSlot.h"

using namespace mvMorvaV14_0_83_84;

// Clone receives this object while it is still being built. Members are initialised in declaration
// order, so m_items exists but is empty, and m_suppress_insert_names and m_scratch are not
// initialised yet. A host's Clone may keep the reference but must not read records through it.
MCSlotsContainerData::MCSlotsContainerData(const MCSlotsContainerData& source)
    : m_host(source.m_host != nullptr ? source.m_host->Clone(*this) : nullptr)
{
    // The maximum slot count, the changed flag and the other values are not carried over, so the
    // copy starts with count 0 and unchanged.
    m_items.reserve(source.m_items.size());
    for (const Item& item : source.m_items) {
        Item& fresh = m_items.emplace_back();
        fresh.fFlags = item.fFlags;
    }
}

// Members go in reverse order of declaration: the host is destroyed while m_items still exists,
// but after m_scratch is gone.
MCSlotsContainerData::~MCSlotsContainerData() = default;

int32_t MCSlotsContainerData::SetHost(std::unique_ptr<MISlotsContainerHost> host)
{
    // The assignment destroys the previous host, so a pointer obtained earlier from GetHost
    // dangles from here on.
    m_host = std::move(host);
    return m_host != nullptr ? 0 : -1;
}

void MCSlotsContainerData::ArrowButtonPressed(uint32_t position, int32_t code)
{
    if (code != 14 && m_host != nullptr)
        m_host->ArrowPressed(position, code);
}

void MCSlotsContainerData::MarkChanged()
{
    if (m_host != nullptr)
        m_host->ContentChanged();
    // Set after the host call and also without a host, so the data ends up marked as changed even
    // if ContentChanged clears the flag.
    SetChangedFlag();
}

int32_t MCSlotsContainerData::SetSelectedSlot(uint16_t position)
{
    // With no records every position is accepted and forgotten: position 3 gives 0 here, but
    // kBadPosition when there are two records.
    if (m_items.empty())
        return 0;
    // Checked before anything is cleared, so a bad position leaves the current selection as it
    // was.
    if (position != kNone && position >= m_items.size())
        return kBadPosition;
    // Stopping at the first hit relies on at most one record carrying kSelected, which this method
    // keeps true by clearing before it sets. Passing kNone only clears.
    for (Item& item : m_items)
        if ((item.fFlags & Item::kSelected) != 0) {
            item.fFlags = static_cast<uint16_t>(item.fFlags & ~Item::kSelected);
            break;
        }
    if (position != kNone)
        m_items[position].fFlags |= Item::kSelected;
    return 0;
}

uint32_t MCSlotsContainerData::GetSelectedSlot() const noexcept
{
    // Should several records carry the flag, the lowest position wins.
    for (size_t k = 0; k < m_items.size(); ++k)
        if ((m_items[k].fFlags & Item::kSelected) != 0)
            return static_cast<uint32_t>(k);
    return kNone;
}

bool MCSlotsContainerData::IsSlotUsable(uint32_t position) const noexcept
{
    if (position == kNone || position >= m_items.size())
        return false;
    // Any one of the three kNotUsable bits is enough to rule the slot out.
    return (m_items[position].fFlags & kNotUsable) == 0;
}

double MCSlotsContainerData::GetMeterValue(uint32_t position, uint32_t channel, bool& clip) const noexcept
{
    // Written first so that the caller's variable is defined on the early return too.
    clip = false;
    const Item* item = GetRecord(position);
    // A slot has room for more meters than a record has values.
    if (item == nullptr || channel >= kMeterChannels)
        return 0.0;
    clip = item->fClips[channel] != 0;
    return item->fMeters[channel];
}

bool MCSlotsContainerData::CanStartDrag(const MISlotsContainerHost::MCEventData& event) const
{
    return m_host != nullptr && m_host->CanStartDrag(event);
}

void MCSlotsContainerData::SlotReleased(uint32_t position)
{
    if (m_host != nullptr)
        m_host->SlotReleased(position);
}

int32_t MCSlotsContainerData::DuplicatePlugin(const MCSlotsDropRecord& source, const MCSlotsDropRecord& target)
{
    if (source.m_position == MCSlotsDropRecord::kNoPosition || target.m_position == MCSlotsDropRecord::kNoPosition)
        return -1;
    if (m_host != nullptr)
        m_host->DuplicatePlugin(source, target);
    // 0 only says that both positions were given; it is returned without a host as well, unlike
    // MovePlugin, which answers -1 then.
    return 0;
}

void MCSlotsContainerData::GetDropTarget(MCSlotsDropRecord& out, const MURect<short>& picture)
{
    // Without a host the record stays as the caller filled it. A default one keeps position 65535,
    // which MovePlugin and DuplicatePlugin reject.
    if (m_host != nullptr)
        m_host->GetDropTarget(out, picture);
}

uint32_t MCSlotsContainerData::GetSlotValue(uint32_t position)
{
    // All calls lend the host the same buffer, which is why this method is not const.
    return m_host != nullptr ? m_host->GetSlotValue(m_scratch, position, 1) : 0;
}

bool MCSlotsContainerData::IsDropHandledByHost() const { return m_host != nullptr && m_host->IsDropHandledByHost(); }

int64_t MCSlotsContainerData::GetRackId() const
{
    // Without a host the answer is kNoRack (-1), distinct from the 0 of a host that doesn't
    // override GetRackId.
    return m_host != nullptr ? m_host->GetRackId() : MCSlotsDropRecord::kNoRack;
}

void MCSlotsContainerData::SlotModifiedClick(uint32_t position)
{
    if (m_host != nullptr)
        m_host->SlotModifiedClick(position, 1);
}

int32_t MCSlotsContainerData::MovePlugin(const MCSlotsDropRecord& source, const MCSlotsDropRecord& target)
{
    if (source.m_position == MCSlotsDropRecord::kNoPosition || target.m_position == MCSlotsDropRecord::kNoPosition ||
        m_host == nullptr)
        return -1;
    const int32_t result = m_host->MovePlugin(source, target);
    // The host is asked about code 11 only after a successful move. A non-zero result goes back to
    // the caller unchanged and leaves no undo step.
    if (result == 0 && m_host->ShouldRecordUndo(11))
        AddUndoStep("Move Plug-in");
    return result;
}

int32_t MCSlotsContainerData::ResetMeter(uint32_t value, uint32_t position)
{
    if (!IsSlotUsable(position) || m_host == nullptr)
        return 0;
    // The reset comes before the refresh, whose result is returned. The 0 for an unusable slot
    // therefore can't be told from a refresh that returns 0.
    m_host->ResetMeter(value, position);
    return m_host->RefreshMeters();
}

void MCSlotsContainerData::EndGesture()
{
    if (m_host != nullptr)
        m_host->EndGesture();
}

void MCSlotsContainerData::BeginGesture()
{
    if (m_host != nullptr)
        m_host->BeginGesture();
}

void MCSlotsContainerData::SetSlotRect(uint32_t position, const MURect<short>& rect)
{
    // The rectangle is stored in the host's own slot object, not in the record here; a position
    // for which the host returns null is skipped.
    if (m_host != nullptr)
        if (cPluginSlot* slot = m_host->GetSlotRecord(position))
            slot->fSlotRect = rect;
}

void MCSlotsContainerData::SlotAltAction(uint32_t position)
{
    if (m_host != nullptr)
        m_host->SlotAltAction(position);
}

void MCSlotsContainerData::OpenMenuAtPoint(int16_t x, int16_t y)
{
    if (m_host != nullptr)
        m_host->OpenMenuAtPoint(x, y);
}

void MCSlotsContainerData::OpenSlotMenu(uint32_t position)
{
    // kNone is stopped here, whereas ShowBypassPopup and SlotAltAction hand any position to the
    // host.
    if (position != kNone && m_host != nullptr)
        m_host->OpenSlotMenu(position);
}

void MCSlotsContainerData::ShowBypassPopup(uint32_t position)
{
    if (m_host != nullptr)
        m_host->ShowBypassPopup(position);
}

void MCSlotsContainerData::ToggleBypassWithUndo(uint32_t position)
{
    if (!IsSlotUsable(position) || m_host == nullptr)
        return;
    // The step is added once the bypass has been toggled; an unusable slot gets neither the toggle
    // nor a step.
    m_host->ToggleBypass(position);
    m_host->GetHostState();
    AddUndoStep("Bypass Plug-in");
}

void MCSlotsContainerData::BypassReleased(uint32_t position)
{
    if (IsSlotUsable(position) && m_host != nullptr)
        m_host->BypassReleased(position);
}

bool MCSlotsContainerData::BypassPressed(uint32_t position)
{
    // False covers an unusable slot, no host and a host that declines, and the host is not called
    // in the first two cases.
    return IsSlotUsable(position) && m_host != nullptr && m_host->BypassPressed(position);
}

void MCSlotsContainerData::OnPluginDeleted()
{
    if (m_host != nullptr)
        AddUndoStep("Delete Plug-in");
}

void MCSlotsContainerData::OnPluginInserted()
{
    // While SetSuppressInsertNames(true) is in force, inserting and pasting a preset add no step;
    // replacing, deleting and moving still do.
    if (m_suppress_insert_names == 0)
        AddUndoStep("Insert Plug-in");
}

void MCSlotsContainerData::OnPresetPasted()
{
    if (m_suppress_insert_names == 0)
        AddUndoStep("Paste Preset");
}

void MCSlotsContainerData::OnPluginReplaced() { AddUndoStep("Replace Plug-in"); }

int32_t MCSlotsContainerData::GetHostState() { return m_host != nullptr ? m_host->GetHostState() : 0; }

void MCSlotsContainerData::SelectSlot(uint32_t position, bool open, bool undo)
{
    if (m_host == nullptr)
        return;
    // The selection is left to the host; the kSelected flags change only through SetSelectedSlot.
    m_host->SelectSlot(position, open, undo);
    if (undo)
        AddUndoStep("Slot Select Changed");
}

void MCSlotsContainerData::OnSideChainToggled() { AddUndoStep("Enable/Disable Side Chain"); }

void MCSlotsContainerData::OnPluginEnabledChanged() { AddUndoStep("Enable/Disable Plug-in"); }

bool MCSlotsContainerData::ShouldRecordUndo(int32_t code) const
{
    // No host means no undo, although a host that doesn't override the question answers true.
    return m_host != nullptr && m_host->ShouldRecordUndo(code);
}

void MCSlotsContainerData::PrepareSlotTemplate(uint32_t position, SlotControlLayout& layout)
{
    if (m_host != nullptr)
        m_host->PrepareSlotTemplate(position, layout);
}

void MCSlotsContainerData::AddUndoStep(const char* name)
{
    if (m_host == nullptr)
        return;
    // The name must come first, because the host's AddUndoStep takes only numbers and has no other
    // way to learn it from this call.
    m_host->SetUndoStepName(name);
    m_host->AddUndoStep(0, kUndoCode);
}
