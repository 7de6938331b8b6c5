// Slot actions: adding, inserting, emptying, moving, enabling, bypassing and
// selecting the children of the rack, and the slot menu's commands. Main
// thread. Children taken out of a slot go to the pending list, never deleted
// here. Locks nest as everywhere in the chainer: slot, law, rack view.

#include <cstring>
#include <string>

#include "chainer/DynamicChainerBaseAlg.h"
#include "platform/morvalib/CStandardGUI_X.h"
#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/UndoAPI.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// The window that holds the undo record; the undo methods below do nothing when it is not open.
constexpr const char* kPrimaryGUI = "Primary";

}  // namespace

// Skips a listed name that has no window. RemoveChildPlugin, MoveChildPlugin and
// ToggleChildPluginEnabled call this last, once the rack has its new state.
void DynamicChainerBaseAlg::BroadcastPresetModified()
{
    for (const std::string& name : GetGUINames())
        if (CStandardGUI_X* gui = GetGUIPtr(name.c_str()))
            gui->MarkPresetModified(GetActiveSetup());
}

// ---- adding and inserting ----

int32_t DynamicChainerBaseAlg::AddChildPlugin(uint32_t index, const MCPluginUniqueID& identity,
                                              const ChunkDataStruct* chunk)
{
    // Refused input is told apart by code. An identity that FindPluginType does not know is
    // different: it loads nothing and still ends in 0, so a caller that must notice it looks the
    // type up first, as the add-child-plugin command does.
    if (identity.IsDefault())
        return kDefaultIdentity;
    if (!IsValidSlotIndex(index))
        return kBadSlot;
    if (CChainerElementType* type = FindPluginType(identity)) {
        // Three things must hold together: the option is set, the caller gave a chunk, and the
        // chunk has content. Otherwise the load gets a null chunk.
        const bool carryState = m_keep_state_on_replace != 0 && chunk != nullptr && !chunk->fChunk.IsEmpty();
        LoadPluginTypeIntoSlot(index, type, carryState ? chunk : nullptr, 0);
    }
    if ((m_rack_options & kRackOptionUndoReplace) && GetSlotsContainer() != nullptr &&
        GetSlotsContainer()->GetContainerData() != nullptr)
        SetUndoStepName("Replace Plug-in", 0);
    SyncSelectedSlot();
    return 0;
}

int32_t DynamicChainerBaseAlg::AddChildPluginOfType(uint32_t index, CChainerElementType* type)
{
    if (type == nullptr)
        return kDefaultIdentity;
    // Passes the identity, not the type, so AddChildPlugin looks the type up again. With the null
    // chunk no state is carried over, whatever m_keep_state_on_replace says.
    return AddChildPlugin(index, MCPluginUniqueID(type->GetComponentInfo()), nullptr);
}

// Inserts instead of replacing: MakeRoomAtSlot first brings a free slot to this index, then the
// load fills it. Free slots before the index do not count as room. There is no result, so a caller
// cannot tell a refused insert from a done one.
void DynamicChainerBaseAlg::InsertElementAt(uint32_t index, CChainerElementType* type)
{
    if (!IsValidSlotIndex(index) || type == nullptr)
        return;
    // A full rack has no room: loading anyway would replace the slot's child.
    if (MakeRoomAtSlot(index, GetLastSlotIndex()) != 0)
        return;
    LoadPluginTypeIntoSlot(index, type, nullptr, 0);
    SyncSelectedSlot();
}

int32_t DynamicChainerBaseAlg::InsertAfterFirstChildPlugin(uint32_t index, uint32_t command)
{
    // Must come before the subtraction below: the ids are unsigned, and a smaller one would wrap
    // to a huge position.
    if (command < kFirstPluginID) {
        MORVA_LOG(warning, "Insert Plugin: selectedCommandID >= kFirstPluginID");
        return kCommandOutOfRange;
    }
    CChainerElementType* type = nullptr;
    {
        // Held while the list is measured and read, so that both see the same list. The block ends
        // before the insert, which therefore runs without this lock.
        CatalogueReadLock discovery;
        const TypeList& list = GetChildPluginsTypeList();
        // The command is the first id plus a position: kFirstPluginID + 2 picks list[2], and with
        // two types known it is refused.
        if (command - kFirstPluginID >= list.size()) {
            MORVA_LOG(warning, "Insert Plugin: GetChildPluginsTypeList(): out of range access");
            return kCommandOutOfRange;
        }
        type = list[command - kFirstPluginID];
    }
    if (type == nullptr) {
        MORVA_LOG(warning, "Insert Plugin: CChainerElementType is null");
        return kDefaultIdentity;
    }
    InsertElementAt(index, type);
    return 0;
}

// Works like InsertAfterFirstChildPlugin on its own id range and on m_InternalPlugInTypeList,
// which is read here without the catalogue lock.
int32_t DynamicChainerBaseAlg::InsertAfterFirstInternalPlugin(uint32_t index, uint32_t command)
{
    if (command < kFirstInternalPlugin) {
        MORVA_LOG(warning, "Insert Plugin: selectedCommandID >= kFirstInternalPlugin");
        return kCommandOutOfRange;
    }
    if (command - kFirstInternalPlugin >= m_InternalPlugInTypeList.size()) {
        MORVA_LOG(warning, "Insert Plugin: m_InternalPlugInTypeList: out of range access");
        return kCommandOutOfRange;
    }
    CChainerElementType* type = m_InternalPlugInTypeList[command - kFirstInternalPlugin];
    if (type == nullptr) {
        MORVA_LOG(warning, "Insert Plugin: CChainerElementType is null");
        return kDefaultIdentity;
    }
    InsertElementAt(index, type);
    return 0;
}

// ---- emptying and removing ----

int32_t DynamicChainerBaseAlg::ClearSlot(uint32_t index, uint32_t keep)
{
    // The bits in keep go to Reset and say what the slot retains: removal passes 0, disabling
    // passes kKeepChunk and kKeepRecords so that the child can be loaded again.
    cPluginSlot* slot = GetSlot(index);
    if (slot == nullptr)
        return kBadSlot;
    if (slot->IsFree())
        return 0;
    // Has to happen while the child is still in the slot. The selection is a flag on the child,
    // and SetSlotSelected returns early for a slot without one, which would leave the old index in
    // the container data.
    if (GetSelectedSlotIndex() == index)
        SetSlotSelected(index, false);
    {
        // The laws must not look at the slot while it is reset. The law lock
        // comes before the rack-view lock, as in every nested taking.
        mvThread::ThreadMutexLocker slotLock(m_slot_lock);
        mvThread::ThreadMutexLocker lawLock(m_law_lock);
        mvThread::ThreadMutexLocker rackViewLock(m_rack_view_lock);
        // Withdraws the request to show the child's window; record 1 is the requested one.
        slot->SetFloatingWindowShowing(0, 1);
        // Reset gives the child up to the caller, and the pending list becomes its owner.
        AddPendingChild(std::unique_ptr<CElementInstance>(slot->Reset(keep, 0)));
    }
    SyncSelectedSlot();
    return 0;
}

int32_t DynamicChainerBaseAlg::RemoveChildPlugin(uint32_t index)
{
    cPluginSlot* slot = GetSlot(index);
    if (slot == nullptr)
        return kBadSlot;
    if (slot->IsFree())
        return 0;
    // Taken now because the slot has no child left to describe after ClearSlot, and the warning
    // below needs the text.
    const std::string child = DescribeChild(slot->GetElement());
    ClearSlot(index, 0);
    // Runs after the slot is emptied, so that the process side gets a chain without this child
    // before the child is queued for release.
    UpdateProcessBuffers();
    // The process thread did not come back from the chain: the child is out
    // of the rack, but stays loaded until the process thread has left it.
    const bool held = GetProcessBuffersAnswer() == kProcessThreadHeld;
    if (held)
        MORVA_LOG(warning,
                  "remove-child-plugin: the process thread has not come back from its chain (a child hangs in "
                  "its process function); kept loaded until it does: "
                      << child.c_str());
    NotifyHostSelector43();
    if (GetGUIPtr(kPrimaryGUI) != nullptr && GetSlotsContainer() != nullptr) {
        if (MISlotsContainerData* data = GetSlotsContainer()->GetContainerData()) {
            data->MarkChanged();
            if (m_rack_options & kRackOptionUndoDelete)
                SetUndoStepName("Delete Plug-in", 0);
        }
    }
    QueuePendingChildrenForRelease();
    BroadcastPresetModified();
    // kProcessThreadHeld is not a refusal: the slot is empty and the rack has changed, but the
    // child is still loaded.
    return held ? kProcessThreadHeld : 0;
}

// ---- moving ----

int32_t DynamicChainerBaseAlg::MoveChildPlugin(uint32_t from, uint32_t to)
{
    // The target is a gap, not a slot: the child lands before the slot that is at that index now.
    // The slot count itself is therefore valid and means the end of the rack.
    if (!IsValidSlotIndex(from) || to > GetNumSlots())
        return kBadSlot;
    // The gaps directly before and after the child leave it where it is.
    if (to == from || to == from + 1)
        return 0;
    if (from > to) {
        // Neighbour swaps keep the order of the others. From 3 to 1 swaps 2 with 3, then 1 with 2,
        // and the child ends in slot 1.
        for (uint32_t i = from; i > to; --i)
            SwapSlots(i - 1, i);
    } else {
        // Downwards the child itself leaves a hole, so it ends at the target minus one. From 1 to
        // 4 swaps 1 with 2, then 2 with 3, and the child ends in slot 3, just before the old slot
        // 4.
        for (uint32_t i = from; i + 2 <= to; ++i)
            SwapSlots(i + 1, i);
    }
    // Once for the whole move, since SwapSlots does not do it.
    UpdateProcessBuffers();
    if (GetSlotsContainer() != nullptr)
        if (MISlotsContainerData* data = GetSlotsContainer()->GetContainerData())
            data->MarkChanged();
    BroadcastPresetModified();
    return 0;
}

void DynamicChainerBaseAlg::MoveSlotUp(uint32_t index)
{
    if (index > 0 && IsValidSlotIndex(index))
        SwapSlotsAndUpdate(index, index - 1);
}

void DynamicChainerBaseAlg::MoveSlotDown(uint32_t index)
{
    // The count is tested first because an empty rack has no last slot to compare with.
    if (GetNumSlots() > 0 && index < GetLastSlotIndex())
        SwapSlotsAndUpdate(index, index + 1);
}

// Changes the order of the list and nothing in the process buffers; the caller updates those, as
// SwapSlotsAndUpdate does.
int32_t DynamicChainerBaseAlg::SwapSlots(uint32_t a, uint32_t b)
{
    if (!IsValidSlotIndex(a) || !IsValidSlotIndex(b))
        return kBadSlot;
    {
        // The process side never sees a half-swapped list, nor the slots'
        // index fields before they are right.
        mvThread::ThreadMutexLocker slotLock(m_slot_lock);
        m_rack.Swap(a, b);
        m_rack.At(a)->fSlotIndex = static_cast<int32_t>(a);
        m_rack.At(b)->fSlotIndex = static_cast<int32_t>(b);
    }
    // The selection flag travels with the child, so a swap can change the selected index.
    SyncSelectedSlot();
    return 0;
}

int32_t DynamicChainerBaseAlg::SwapSlotsAndUpdate(uint32_t a, uint32_t b)
{
    const int32_t rc = SwapSlots(a, b);
    if (rc != 0)
        return rc;
    UpdateProcessBuffers();
    QueuePendingChildrenForRelease();
    return 0;
}

int32_t DynamicChainerBaseAlg::MakeRoomAtSlot(uint32_t first, uint32_t last)
{
    if (first == kNoSlot || last == kNoSlot || first > last || !IsValidSlotIndex(first))
        return kBadSlot;
    if (last > GetLastSlotIndex())
        last = GetLastSlotIndex();
    // Takes the free slot nearest to first. If there is none up to last, nothing has been moved
    // yet when the method refuses.
    uint32_t free = kNoSlot;
    for (uint32_t i = first; i <= last; ++i) {
        if (GetSlot(i)->IsFree()) {
            free = i;
            break;
        }
    }
    if (free == kNoSlot)
        return kBadSlot;
    // Carries the free slot up to first while the children between move down by one. With first 1
    // and slot 3 free, the children of 1 and 2 end in 2 and 3, and slot 1 is free.
    for (uint32_t i = free; i > first; --i)
        SwapSlots(i - 1, i);
    return 0;
}

// ---- enabling and disabling ----

int32_t DynamicChainerBaseAlg::ToggleChildPluginEnabled(uint32_t index, uint8_t /*flag*/)
{
    cPluginSlot* slot = GetSlot(index);
    if (slot == nullptr)
        return kBadSlot;
    // A slot that shows a status text is left as it is, and that counts as success.
    if (slot->HasStatusText())
        return 0;
    int32_t rc = 0;
    if (slot->IsDisabled()) {
        DoEnableChildPlugin(index);
        FillSlotRackRecords();
    } else {
        rc = DoDisableChildPlugin(index);
        UpdateProcessBuffers();
        if (GetSlotsContainer() != nullptr)
            if (MISlotsContainerData* data = GetSlotsContainer()->GetContainerData())
                data->MarkChanged();
        NotifyHostSelector43();
        QueuePendingChildrenForRelease();
    }
    // While kRackOptionPasting is set, the toggle names no undo step of its own.
    if (!(m_rack_options & kRackOptionPasting) && (m_rack_options & kRackOptionUndoEnable) &&
        GetSlotsContainer() != nullptr && GetSlotsContainer()->GetContainerData() != nullptr)
        SetUndoStepName("Enable/Disable Plug-in", 0);
    BroadcastPresetModified();
    return rc;
}

int32_t DynamicChainerBaseAlg::DoDisableChildPlugin(uint32_t index)
{
    cPluginSlot* slot = GetSlot(index);
    // A free slot is disabled only when its stored chunk names a plug-in to
    // enable later: a child refused at creation for its rate leaves it so.
    if (slot == nullptr || (slot->IsFree() && slot->GetStoredChunk().fIdentity.IsDefault()))
        return 0;
    // Stores the live child's state in the slot's chunk. It must precede ClearSlot, which takes
    // the child away, and kKeepChunk then carries the chunk through the reset.
    slot->UpdatePresetChunkFromElement();
    ClearSlot(index, kKeepChunk | kKeepRecords);
    slot->SetDisabled(1);
    return 0;
}

int32_t DynamicChainerBaseAlg::DoEnableChildPlugin(uint32_t index)
{
    cPluginSlot* slot = GetSlot(index);
    if (slot == nullptr || !slot->IsDisabled())
        return 0;
    // The load gets a copy marked as enabled. If the type is not known, nothing is loaded and the
    // slot stays disabled with its chunk.
    ChunkDataStruct copy(slot->GetStoredChunk());
    copy.fDisabled = 0;
    if (CChainerElementType* type = FindPluginType(copy.fIdentity)) {
        LoadPluginTypeIntoSlot(index, type, &copy, 0);
        // A child refused for the rate has disabled the slot again: it stays so.
        if (cPluginSlot* now = GetSlot(index))
            if (std::strcmp(now->GetStatusText().c_str(), ChainerStatusText::kUnsupportedRate) != 0)
                now->SetDisabled(0);
    }
    return 0;
}

int32_t DynamicChainerBaseAlg::EnableChildPlugin(uint32_t index)
{
    cPluginSlot* slot = GetSlot(index);
    if (slot == nullptr)
        return kBadSlot;
    // Toggles only from the disabled state, so a repeated call does not turn the child off again.
    // DisableChildPlugin mirrors this.
    return slot->IsDisabled() ? ToggleChildPluginEnabled(index, 0) : 0;
}

int32_t DynamicChainerBaseAlg::DisableChildPlugin(uint32_t index)
{
    cPluginSlot* slot = GetSlot(index);
    if (slot == nullptr)
        return kBadSlot;
    return !slot->IsDisabled() ? ToggleChildPluginEnabled(index, 0) : 0;
}

void DynamicChainerBaseAlg::HideChildPlugin(uint32_t index)
{
    if (!IsValidSlotIndex(index))
        return;
    if (CElementInstance* element = GetSlot(index)->GetElement())
        element->DeactivateWindow();
}

// ---- bypass ----

void DynamicChainerBaseAlg::SetBypass(uint32_t index, bool bypass)
{
    cPluginSlot* slot = GetSlot(index);
    if (slot == nullptr)
        return;
    // Written even when the slot has no child: a disabled slot keeps the choice in its chunk, and
    // DoEnableChildPlugin loads from that chunk.
    slot->GetStoredChunk().fBypass = bypass ? 1 : 0;
    if (CElementInstance* element = slot->GetElement())
        if (element->SetBypass(bypass ? 1 : 0, IsRackBypassed() ? 1 : 0) == 0)
            element->UpdateAlg();
}

void DynamicChainerBaseAlg::ToggleBypass(uint32_t index)
{
    cPluginSlot* slot = GetSlot(index);
    if (slot == nullptr)
        return;
    // The new state is the opposite of the live child's, so a slot without a child is left alone.
    if (CElementInstance* element = slot->GetElement())
        SetBypass(index, element->GetBypass() == 0);
}

// For the slot menu. The text command calls ToggleBypass directly and so names no undo step.
void DynamicChainerBaseAlg::ToggleBypassWithUndo(uint32_t index)
{
    ToggleBypass(index);
    FillSlotRackRecords();
    SetUndoStepName("Bypass Plug-in", 0);
}

void DynamicChainerBaseAlg::BypassChangedSelf()
{
    // Sends each child its own bypass unchanged together with the rack's new one: an active child
    // in a bypassed rack gets 0 and 1.
    for (uint32_t i = 0; i < GetNumSlots(); ++i)
        if (CElementInstance* element = GetSlot(i)->GetElement())
            element->SetBypass(element->GetBypass(), IsRackBypassed() ? 1 : 0);
}

void DynamicChainerBaseAlg::ApplyRackBypassToChild(int64_t /*unused*/, CElementInstance* element)
{
    if (element != nullptr)
        element->SetBypass(element->GetBypass(), IsRackBypassedForChildren() ? 1 : 0);
}

// ---- selection ----

uint32_t DynamicChainerBaseAlg::GetSelectedSlotIndex() const
{
    // The children's flags are the source of the selection; m_selected_slot is a copy that can lag
    // until the next SyncSelectedSlot.
    for (uint32_t i = 0; i < GetNumSlots(); ++i) {
        const cPluginSlot* slot = GetSlot(i);
        if (slot != nullptr && slot->GetElement() != nullptr && slot->GetElement()->GetFlagC() != 0)
            return i;
    }
    return kNoSlot;
}

// Clears the flag on the other children while setting it on one, so at most one stays selected;
// kNoSlot clears them all.
void DynamicChainerBaseAlg::MarkSelectedSlot(uint32_t index)
{
    for (uint32_t i = 0; i < GetNumSlots(); ++i)
        if (CElementInstance* element = GetSlot(i)->GetElement())
            element->SetFlagC(i == index ? 1 : 0);
    SyncSelectedSlot();
}

void DynamicChainerBaseAlg::SetSlotSelected(uint32_t index, bool select)
{
    cPluginSlot* slot = GetSlot(index);
    if (slot == nullptr || !slot->HasElement())
        return;
    // Read before the flags change. Selecting the slot that is already selected then ends early,
    // without writing to the container data.
    const uint32_t previous = GetSelectedSlotIndex();
    if (select) {
        MarkSelectedSlot(index);
        if (previous == index)
            return;
    } else if (previous == index) {
        slot->GetElement()->SetFlagC(0);
    }
    SyncSelectedSlot();
    // The container holds 16-bit slot ids, so "none" is translated to kNoSlotId instead of being
    // cut down from kNoSlot.
    if (GetSlotsContainer() != nullptr)
        if (MISlotsContainerData* data = GetSlotsContainer()->GetContainerData())
            data->SetSelectedSlot(m_selected_slot == kNoSlot ? kNoSlotId : static_cast<uint16_t>(m_selected_slot));
}

void DynamicChainerBaseAlg::SelectSlotWithMode(uint32_t index, int32_t mode)
{
    if (index == kNoSlot)
        return;
    SetSlotSelected(index, mode == 1 || mode == 2);
}

void DynamicChainerBaseAlg::SelectSlot(uint32_t index, bool open)
{
    cPluginSlot* slot = GetSlot(index);
    if (slot == nullptr)
        return;
    // Both modes select: SelectSlotWithMode treats 1 and 2 alike, and other modes deselect.
    SelectSlotWithMode(index, open ? 2 : 1);
    slot->fSlotIndex = static_cast<int32_t>(index);
}

// ---- slot menu and undo ----

void DynamicChainerBaseAlg::HandleSlotMenuCommand(uint32_t index, uint32_t command)
{
    if (command == 0 || !IsValidSlotIndex(index))
        return;
    // Ids from kFirstPluginID up name a plug-in type and replace the child; the smaller ones are
    // the fixed commands below.
    if (command >= kFirstPluginID) {
        ReplaceChildPlugin(index, static_cast<int32_t>(command));
        return;
    }
    switch (command) {
    case 2: ToggleBypassWithUndo(index); break;
    case 3: ToggleChildPluginEnabled(index, 0); break;
    case 4: RemoveChildPlugin(index); break;
    case 5: CopyChildPlugin(index, MCFixedString<255>(kClipboardFileName)); break;
    case 6: PasteChildPluginFromClipboard(index); break;
    case 7: MoveSlotUp(index); break;
    case 8: MoveSlotDown(index); break;
    case 9: CopyChildPluginToClipboard(index); break;
    case 10: PasteChildPluginFromClipboardFile(index); break;
    default: break;
    }
}

void DynamicChainerBaseAlg::AddUndoEvent(const MCFixedString<63>& name)
{
    CStandardGUI_X* gui = GetGUIPtr(kPrimaryGUI);
    if (gui == nullptr)
        return;
    // Clearing first leaves the new name as the one event there.
    gui->GetUndoAPI().ClearUndoEvents();
    gui->GetUndoAPI().AddUndoEvent(name.c_str());
}

void DynamicChainerBaseAlg::SetUndoStepName(const MCFixedString<63>& name, int32_t code)
{
    AddUndoEvent(name);
    if (CStandardGUI_X* gui = GetGUIPtr(kPrimaryGUI))
        gui->RecordUndo(name.c_str(), code);
}
