// Release of child instances: pending children, the release list and the
// release of everything at the end of the chainer's life.

#include "chainer/DynamicChainerBaseAlg.h"
#include "loading/MCComponentDetails.h"
#include "platform/morvalib/MCLogger.h"
#include "slots/CPlugInInstanceInfo.h"

using namespace mvMorvaV14_0_83_84;

// Takes ownership of a child already detached from its slot. It stays alive in m_pending_children
// until QueuePendingChildrenForRelease moves it on.
void DynamicChainerBaseAlg::AddPendingChild(std::unique_ptr<CElementInstance> element)
{
    if (element == nullptr)
        return;
    element->ReservedOp14();
    m_pending_children.push_back(std::move(element));
}

void DynamicChainerBaseAlg::QueuePendingChildrenForRelease()
{
    bool moved = false;
    // The index advances only past entries that stay. After an erase the next child has moved into
    // place i: with A kept and B, C to go, both B and C are taken at i = 1.
    for (size_t i = 0; i < m_pending_children.size();) {
        CElementInstance* element = m_pending_children[i].get();
        if (element == nullptr || KeepPendingChild(element)) {
            ++i;
            continue;
        }
        // The release list is shared with ReleasePendingElements, so it is changed only under this
        // lock.
        m_pending_release_lock.obtain();
        m_release_list.push_back(std::move(m_pending_children[i]));
        m_pending_children.erase(m_pending_children.begin() + static_cast<std::ptrdiff_t>(i));
        m_pending_release_lock.release();
        moved = true;
    }
    // One event for the whole batch, sent after the lock was released.
    if (moved)
        NotifyWindowEvent(37, -1, -1, -1, -1, -1, 0, 0, nullptr);
    OnPendingChildrenQueued();
}

// Main thread only: the elements unload their children's modules.
void DynamicChainerBaseAlg::ReleasePendingElements()
{
    ElementList taken;
    m_pending_release_lock.obtain();
    // Tested before the swap, so a call from another thread leaves the list complete for the next
    // call on the main thread.
    if (!IsCurThreadMainThread()) {
        m_pending_release_lock.release();
        MORVA_LOG(warning, "This Function need to call on Main Thread");
        return;
    }
    // Taking the whole list in one swap keeps the lock short; sending and destroying happen
    // without it.
    taken.swap(m_release_list);
    m_pending_release_lock.release();
    if (taken.empty())
        return;
    // No lock is taken inside the pending-release lock: the records are
    // re-sent after it, so the process side holds none of these children.
    SendProcessBuffers(0);
    if (GetProcessBuffersAnswer() == kProcessThreadHeld) {
        // The process thread is still inside an older chain that may run
        // them: they wait for a later release.
        m_pending_release_lock.obtain();
        // They go behind whatever was queued in the meantime. The moved-from entries in the local
        // list are null and free nothing.
        for (std::unique_ptr<CElementInstance>& element : taken)
            m_release_list.push_back(std::move(element));
        m_pending_release_lock.release();
        return;
    }
    // The process side has let go of the old chain here, so unloading cannot pull code away from
    // under it.
    DestroyElements(taken, true);
}

// Gives up ownership without destroying, because unloading a module whose code is still running
// would crash. The list is empty afterwards, so a following DestroyElements on it does nothing.
void DynamicChainerBaseAlg::AbandonElements(ElementList& elements)
{
    for (std::unique_ptr<CElementInstance>& element : elements) {
        if (element == nullptr)
            continue;
        MORVA_LOG(warning, "the process thread never came back from its chain; child left loaded: "
                               << DescribeChild(element.get()).c_str());
        (void)element.release();  // deliberately never freed
    }
    elements.clear();
}

std::string DynamicChainerBaseAlg::DescribeChild(const CElementInstance* element)
{
    if (element == nullptr)
        return "(none)";
    // The text is only for the log, so a failure to read it must not stop the release.
    try {
        const MorvaComponentInfo& info = element->GetComponentInfo();
        // Zeroed, so the path reads as an empty string if nothing is written to it.
        char path[4 * MorvaComponentInfo::kPathUnits] = {};
        info.GetFilePath(path, sizeof path);
        return std::string(CreateDescriptForTraceScan(info).c_str()) + " " + path;
    } catch (const std::exception& e) {
        MORVA_LOG(warning, "a child's name could not be read: " << e.what());
        return "(unnamed child)";
    }
}

void DynamicChainerBaseAlg::DestroyElements(ElementList& elements, bool closeWindows)
{
    for (std::unique_ptr<CElementInstance>& element : elements) {
        if (element == nullptr)
            continue;
        // The window goes first, while the child behind it is still complete; then the instance is
        // released, and last it is destroyed.
        if (closeWindows && element->IsWindowOpen())
            element->DeactivateWindow();
        ReleaseElementInstance(element.get());
        element.reset();  // unloads the child
    }
    elements.clear();
}

int32_t DynamicChainerBaseAlg::ReleaseElementInstance(CElementInstance* element)
{
    if (element == nullptr)
        return 0;
    // Must happen while the instance is alive, or the reporter would be left with an entry for a
    // destroyed child.
    if (auto* hosted = dynamic_cast<CPlugInInstanceInfo*>(element); hosted != nullptr && GetReporter() != nullptr)
        hosted->UnregisterFromReporter(GetReporter());
    element->ReservedOp1();
    return element->DisposeGUIForGui(nullptr);
}

uint64_t DynamicChainerBaseAlg::ReleaseAllChildren()
{
    ElementList removed;
    for (uint32_t i = 0; i < GetNumSlots(); ++i) {
        cPluginSlot* slot = GetSlot(i);
        // Called while the child is still in its slot. OnSlotCleared below runs for empty slots
        // too.
        if (slot->GetElement() != nullptr)
            OnSlotReleasing(i);
        OnSlotCleared(i);
        // The lock covers only the detaching. SendProcessBuffers takes it again after the loop.
        m_slot_lock.obtain();
        std::unique_ptr<CElementInstance> element(slot->SetElement(nullptr));
        m_slot_lock.release();
        if (element != nullptr)
            removed.push_back(std::move(element));
        slot->SetComponentInfo(nullptr);
    }
    // The slots are empty by now, so this sends a chain without children. The answer tested next
    // tells whether the process thread has left the older one.
    if (!removed.empty())
        SendProcessBuffers(0);
    if (GetProcessBuffersAnswer() == kProcessThreadHeld)
        AbandonElements(removed);
    DestroyElements(removed, false);
    return GetNumSlots();
}

void DynamicChainerBaseAlg::ReleaseChildInstances()
{
    ReleaseAllChildren();
    // Read once after ReleaseAllChildren and used for both lists below: children detached earlier
    // may belong to the same chain the thread is still in.
    const bool held = GetProcessBuffersAnswer() == kProcessThreadHeld;
    if (held)
        AbandonElements(m_pending_children);
    DestroyElements(m_pending_children, true);
    ElementList waiting;
    m_pending_release_lock.obtain();
    // Swapped out under the lock, so destroying runs without it.
    waiting.swap(m_release_list);
    m_pending_release_lock.release();
    if (held)
        AbandonElements(waiting);
    DestroyElements(waiting, true);
    // Last, because ReleaseAllChildren still walks the slots.
    DeleteAllSlots();
}
