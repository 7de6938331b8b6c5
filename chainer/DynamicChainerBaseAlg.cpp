// The chainer object, its slot list and the answers to its children's callbacks.

#include "chainer/DynamicChainerBaseAlg.h"

#include <algorithm>

#include "platform/morvalib/CStandardGUI_X.h"
#include "slots/CPlugInInstanceInfo.h"

using namespace mvMorvaV14_0_83_84;

DynamicChainerBaseAlg::DynamicChainerBaseAlg(const MorvaComponentInfo& info, MTResContainerType* resources)
    : cALGORITHM(info, resources)
{
    RegisterHostedChildElement();
    ChangeActiveSetup(static_cast<int32_t>(kSetupA));
    // The view is declared after m_rack and therefore destroyed before it. The rack keeps the
    // pointer until then, which works because its destructor tells no view.
    m_rack.AddView(&m_slots_container_view);
    m_scan_component_types.insert(info.m_type_code);
    m_listed_component_types.insert(info.m_type_code);
}

DynamicChainerBaseAlg::~DynamicChainerBaseAlg()
{
    for (CChainerElementType* type : m_InternalPlugInTypeList)
        delete type;
    m_InternalPlugInTypeList.clear();
    // Whatever still waits for release goes now, so that neither the children
    // nor their modules outlive the chainer (their types are deleted below).
    ElementList waiting;
    m_pending_release_lock.obtain();
    // Only the swap happens under the lock. The elements are destroyed after its release, since no
    // other lock may be taken inside it.
    waiting.swap(m_release_list);
    m_pending_release_lock.release();
    for (std::unique_ptr<CElementInstance>& element : m_pending_children)
        waiting.push_back(std::move(element));
    m_pending_children.clear();
    DestroyElements(waiting, true);
    UnregisterFromDiscovery();
    // The slots go with the rack, untold: the views went with the windows.
}

int32_t DynamicChainerBaseAlg::SetChainerInputsOffset(int32_t, uint32_t) { return 0; }
int32_t DynamicChainerBaseAlg::SetChainerOutputsOffset(int32_t, uint32_t) { return 0; }
int32_t DynamicChainerBaseAlg::SetChainerSideChainOffset(int32_t, uint32_t) { return 0; }

// --- slot list ---

cPluginSlot* DynamicChainerBaseAlg::GetSlot(const uint32_t& index) const { return m_rack.At(index); }

// The rack reports a missing slot as its size, which grows and shrinks with the list; here that
// becomes the fixed kNoSlot.
uint32_t DynamicChainerBaseAlg::IndexOfSlot(const cPluginSlot* slot) const
{
    const size_t index = m_rack.IndexOf(slot);
    return index < m_rack.Size() ? static_cast<uint32_t>(index) : kNoSlot;
}

uint32_t DynamicChainerBaseAlg::SlotIndexToId(uint32_t, uint32_t index) const { return index; }

// The id 65535 turns into kNoSlot, which lies beyond the list, so the answer is null.
cPluginSlot* DynamicChainerBaseAlg::GetSlotById(const uint16_t& id) const
{
    const uint32_t index = SlotIdToIndex(id);
    return GetSlot(index);
}

// A null element is not refused: it matches the first slot whose GetElement returns null.
cPluginSlot* DynamicChainerBaseAlg::FindSlotByPlugin(const CElementInstance* element) const
{
    for (cPluginSlot* slot : m_rack)
        if (slot != nullptr && slot->GetElement() == element)
            return slot;
    return nullptr;
}

uint32_t DynamicChainerBaseAlg::GetSlotIndexOfPlugin(const CElementInstance* element) const
{
    for (size_t i = 0; i < m_rack.Size(); ++i)
        if (m_rack.At(i)->GetElement() == element)
            return static_cast<uint32_t>(i);
    return kNoSlot;
}

uint32_t DynamicChainerBaseAlg::GetSlotIndexByWindow(uint64_t window) const
{
    for (size_t i = 0; i < m_rack.Size(); ++i)
        if (m_rack.At(i)->GetFloatingWindowHandle(0) == window)
            return static_cast<uint32_t>(i);
    return kNoSlot;
}

// Counts slots that are not free, whether or not a child exists in them; CountInstantiatedSlots
// asks for the element instead, so the two can differ. IsRackFull relies on this one.
uint32_t DynamicChainerBaseAlg::CountUsedSlots() const
{
    uint32_t n = 0;
    for (const cPluginSlot* slot : m_rack)
        n += slot != nullptr && !slot->IsFree() ? 1 : 0;
    return n;
}

uint32_t DynamicChainerBaseAlg::CountInstantiatedSlots() const
{
    uint32_t n = 0;
    for (const cPluginSlot* slot : m_rack)
        n += slot != nullptr && slot->HasElement() ? 1 : 0;
    return n;
}

bool DynamicChainerBaseAlg::IsSlotPluginActive(uint32_t index) const
{
    const cPluginSlot* slot = GetSlot(index);
    return slot != nullptr && slot->IsOccupiedAndVisible();
}

// One pass with two positions: i looks for used slots and target is where the next one belongs.
// The slots from target up to i are free, so each swap sends a free slot back and keeps the used
// ones in order. For A, free, B, free, C the swaps are (2, 1) and (4, 2), leaving A, B, C, free,
// free.
uint32_t DynamicChainerBaseAlg::CompactSlots(uint32_t first, uint32_t last)
{
    if (first == kNoSlot || last == kNoSlot)
        return kNoSlot;
    // Tested before the validity of first: in a rack of 8, bounds 9 and 3 give 0, while 9 and 12
    // give kNoSlot.
    if (first > last)
        return 0;
    if (!IsValidSlotIndex(first))
        return kNoSlot;
    // An empty rack has already been turned away by the check on first; otherwise the last index
    // would wrap around from 0 - 1.
    last = std::min(last, GetLastSlotIndex());
    uint32_t target = first;
    for (uint32_t i = first; i <= last; ++i) {
        if (GetSlot(i)->IsFree())
            continue;
        // Goes through the virtual SwapSlots and not straight to the rack, so a derived chainer's
        // override takes part.
        if (i != target)
            SwapSlots(i, target);
        ++target;
    }
    return 0;
}

// Slots already retired are not touched; those wait for DeletePendingSlots.
uint64_t DynamicChainerBaseAlg::DeleteAllSlots()
{
    m_rack.RemoveAll();
    return 0;
}

void DynamicChainerBaseAlg::DeletePendingSlots() { m_rack.FreeRetired(); }

cPluginSlot* DynamicChainerBaseAlg::InsertSlot(uint32_t position, std::unique_ptr<cPluginSlot> slot)
{
    return m_rack.Insert(position, std::move(slot));
}

int32_t DynamicChainerBaseAlg::MoveSlot(uint32_t from, uint32_t to) { return m_rack.Move(from, to) ? 0 : kBadSlot; }

// The new slot is consumed in either case: on kBadSlot it has been freed, and the caller cannot
// try again with it.
int32_t DynamicChainerBaseAlg::ReplaceSlot(uint32_t index, std::unique_ptr<cPluginSlot> slot)
{
    return m_rack.Replace(index, std::move(slot)) ? 0 : kBadSlot;
}

int32_t DynamicChainerBaseAlg::RemoveSlot(uint32_t index) { return m_rack.Remove(index) ? 0 : kBadSlot; }

// The slot is still in the rack at this moment, but the records are only marked here and rebuilt
// later, so nothing needs to be read from it.
void DynamicChainerBaseAlg::SlotsContainerView::OnSlotLeaving(const cPluginSlot& /*slot*/) { OnSlotsMoved(); }

void DynamicChainerBaseAlg::SlotsContainerView::OnSlotsMoved()
{
    // The records are made anew from the slots left at the rack's next pass.
    if (MISlotsContainer* rack = m_chainer.GetSlotsContainer())
        if (MISlotsContainerData* data = rack->GetContainerData())
            data->MarkChanged();
}

// Only OnSlotChanged looks at index; the remaining steps refresh the whole rack, whichever slot
// changed.
void DynamicChainerBaseAlg::UpdateAfterSlotChange(uint32_t index)
{
    OnSlotChanged(index);
    UpdateProcessBuffers();
    if (MISlotsContainer* rack = GetSlotsContainer())
        if (MISlotsContainerData* data = rack->GetContainerData())
            data->MarkChanged();
    UpdateFloatingWindowRects(nullptr);
    NotifyHostSelector43();
    // Comes after UpdateProcessBuffers, so the process side is offered the new chain before
    // children taken out of the slots move towards release.
    QueuePendingChildrenForRelease();
    BroadcastSetupChanged();
}

void DynamicChainerBaseAlg::BroadcastSetupChanged()
{
    // GUIs are looked up again by name, and a name without a living GUI is skipped.
    for (const std::string& name : GetGUINames())
        if (CStandardGUI_X* gui = GetGUIPtr(name.c_str()))
            gui->SetupChanged(GetActiveSetup());
}

// --- the children's callbacks ---

int32_t DynamicChainerBaseAlg::HandleChildHostCall(int64_t id, int64_t argument, CElementInstance*, int32_t* answer)
{
    // This one value is answered from the chainer's own field and never reaches the host. All
    // other ids are passed on, with the answer pointer carried as an integer for the host to write
    // through.
    if (id == kHostValuePresetLoadSource) {
        if (answer != nullptr)
            *answer = static_cast<int32_t>(m_preset_load_source);
        // A null answer pointer gives kBadArgument, with nothing written.
        return static_cast<int32_t>(reinterpret_cast<intptr_t>(answer) != 0 ? 0 : kBadArgument);
    }
    return CallHost(HostSelector::kGetHostValueByID, static_cast<intptr_t>(id), static_cast<intptr_t>(argument),
                    reinterpret_cast<intptr_t>(answer));
}

int32_t DynamicChainerBaseAlg::CallHostSelector37(bool value, int64_t)
{
    return CallHost(HostSelector::kNotifyHost37, value ? 1 : 0, 0, 0);
}

void DynamicChainerBaseAlg::RefreshFloatingWindows(int64_t, int64_t, MCCallBackCommon*)
{
    // The base NotifyWindowEvent is empty, so this has an effect only in a chainer that overrides
    // it.
    NotifyWindowEvent(37, -1, -1, -1, -1, -1, 0, 0, nullptr);
}

void DynamicChainerBaseAlg::SetSlotPluginsFromList(const std::vector<SlotPluginEntry>& list)
{
    // Entries left at their defaults, with slot -1 or no type, are skipped without an error, so a
    // list may have gaps.
    for (const SlotPluginEntry& entry : list)
        if (entry.fType != nullptr && entry.fSlotIndex != -1)
            SetSlotPluginWithChunk(static_cast<uint32_t>(entry.fSlotIndex), entry.fType, entry.fChunk, 0);
    // Called once after the loop, with kNoSlot standing for all slots, so this refresh does not
    // run again for each entry. It runs for an empty list too.
    UpdateAfterSlotChange(kNoSlot);
}
