// Child instances: type selection, creation in a slot and reuse; sample-rate
// changes, load-failure reporting and DSP placement.

#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "chainer/DynamicChainerBaseAlg.h"
#include "hosting/MCCallbackNativeDynamicChainerCommon.h"
#include "platform/morvalib/CStandardGUI_X.h"
#include "platform/morvalib/MCPluginRedisReporter.h"
#include "slots/CPlugInInstanceInfo.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// Finds the plug-in type that fits a channel layout, turns it into a working child in a slot, and
// carries children through changes of sample rate and DSP placement. LoadPluginTypeIntoSlot first
// lets ReuseSlotChild keep the present child or take a matching one from m_pending_children, and
// asks for a new one only if the slot is still empty. InstantiateSlotChild puts what
// CreateChildInSlot built into the slot and moves the displaced child to the pending list. The
// type list is read under CatalogueReadLock, and slot elements are swapped under m_slot_lock.
// Failures are left as the slot's status text, from which FillSlotRackRecords derives the flags
// shown.
std::string PathOf(const MorvaComponentInfo& info)
{
    char path[4 * MorvaComponentInfo::kPathUnits] = {};
    info.GetFilePath(path, sizeof path);
    return path;
}

// kNoSlot as the output count means that it does not matter, and the second half is left out.
// Inputs 1 and outputs 2 append "1 inputs and 2 outputs" to the fixed text.
void WriteNoComponentText(MCFixedStringBase& status, uint32_t inputs, uint32_t outputs)
{
    status.Clear();
    status << ChainerStatusText::kNoComponent << inputs << " inputs";
    if (outputs != DynamicChainerBaseAlg::kNoSlot)
        status << " and " << outputs << " outputs";
}

}  // namespace

// Called with the shared discovery lock held (SelectTypeForComponent,
// SelectTypeForChannels).
CChainerElementType* DynamicChainerBaseAlg::SelectComponentForChannels(const MorvaComponentInfo& info, uint32_t algType,
                                                                       uint32_t relation, uint32_t inputs,
                                                                       uint32_t outputs, MCFixedStringBase& status)
{
    // Cleared first, so a match returns with an empty status and any earlier text in it is lost.
    status.Clear();
    bool moduleHasInputs = false;
    const std::string path = PathOf(info);
    for (CChainerElementType* t : GetChildPluginsTypeList()) {
        const bool sameModule = std::strcmp(t->GetModulePath().c_str(), path.c_str()) == 0;
        // Looks at every type from the same file, whichever plug-in it is. It serves the message
        // alone: it tells a known file without the wanted layout from a plug-in that is not there.
        if (sameModule && t->GetNumInputs() > 0)
            moduleHasInputs = true;
        const MorvaComponentInfo& ti = t->GetComponentInfo();
        // All the conditions must hold, since one file can contain several plug-ins and one
        // plug-in several layouts. The id comparison covers all kTextUnits units and does not stop
        // at a terminator, so the whole buffers must agree.
        const bool samePlugin =
            t->GetComponentType() == info.m_type_code && static_cast<uint32_t>(t->GetAlgType()) == algType &&
            sameModule && t->GetRelation() == relation &&
            std::char_traits<char16_t>::compare(ti.m_plugin_id, info.m_plugin_id, MorvaComponentInfo::kTextUnits) == 0;
        // Side-chain inputs are taken off before comparing: a type with 3 inputs, 1 of them side
        // chain, fits a request for 2.
        if (samePlugin && t->GetNumInputs() - t->GetNumSideChainInputs() == inputs && t->GetNumOutputs() == outputs)
            return t;
    }
    if (moduleHasInputs)
        WriteNoComponentText(status, inputs, outputs);
    else
        status = cPluginSlot::kMissingPluginText;
    return nullptr;
}

CChainerElementType* DynamicChainerBaseAlg::SelectTypeForComponent(const MorvaComponentInfo& info, uint32_t algType,
                                                                   uint32_t relation, uint32_t inputs, uint32_t outputs,
                                                                   MCFixedStringBase& status)
{
    // SelectComponentForChannels takes no lock itself. SelectTypeForChannels calls it directly,
    // not through here, because it already holds this lock.
    CatalogueReadLock hold;
    return SelectComponentForChannels(info, algType, relation, inputs, outputs, status);
}

CChainerElementType* DynamicChainerBaseAlg::SelectTypeForChannels(CChainerElementType* type, uint32_t inputs,
                                                                  uint32_t outputs, MCFixedStringBase& status)
{
    if (type == nullptr) {
        status = cPluginSlot::kMissingPluginText;
        return nullptr;
    }
    CatalogueReadLock hold;
    // A type that already fits is returned without a scan, and status is then not written; a scan
    // always clears or sets it. Callers should not read the text after a success.
    if (type->GetNumMainInputs() == inputs && type->GetNumOutputs() == outputs)
        return type;
    return SelectComponentForChannels(type->GetComponentInfo(), static_cast<uint32_t>(type->GetAlgType()),
                                      type->GetRelation(), inputs, outputs, status);
}

CChainerElementType* DynamicChainerBaseAlg::SelectTypeForInstance(CElementInstance* instance, uint32_t inputs,
                                                                  uint32_t outputs, MCFixedStringBase& status)
{
    if (instance == nullptr) {
        status = cPluginSlot::kMissingPluginText;
        return nullptr;
    }
    // Works from the child's own component info, so the type it was created from need not be
    // known.
    return SelectTypeForComponent(instance->GetComponentInfo(), static_cast<uint32_t>(instance->GetAlgType()),
                                  instance->GetRelation(), inputs, outputs, status);
}

CChainerElementType* DynamicChainerBaseAlg::SelectMonoType(CChainerElementType* type, MCFixedStringBase& status)
{
    // The counts are main channels, so a type with one main input plus a side chain still
    // qualifies as mono.
    return SelectTypeForChannels(type, 1, 1, status);
}

CChainerElementType* DynamicChainerBaseAlg::SelectStereoType(CChainerElementType* type, MCFixedStringBase& status)
{
    return SelectTypeForChannels(type, 2, 2, status);
}

CChainerElementType* DynamicChainerBaseAlg::SelectMonoTypeForInstance(CElementInstance* instance,
                                                                      MCFixedStringBase& status)
{
    return SelectTypeForInstance(instance, 1, 1, status);
}

CChainerElementType* DynamicChainerBaseAlg::SelectStereoTypeForInstance(CElementInstance* instance,
                                                                        MCFixedStringBase& status)
{
    return SelectTypeForInstance(instance, 2, 2, status);
}

CChainerElementType* DynamicChainerBaseAlg::SelectTypeOfInfoForChannels(const MorvaComponentInfo& info, uint32_t inputs,
                                                                        uint32_t outputs, MCFixedStringBase& status)
{
    if (CChainerElementType* type = FindPluginTypeOfInfo(info))
        return SelectTypeForChannels(type, inputs, outputs, status);
    status = cPluginSlot::kMissingPluginText;
    return nullptr;
}

// Returns a child that is fully set up but not yet in the slot; the caller owns it and must place
// or release it. Null means failure, with the reason in the slot's status text, except when the
// type or the slot itself is missing.
CElementInstance* DynamicChainerBaseAlg::CreateChildInSlot(CChainerElementType* type, uint32_t index)
{
    cPluginSlot* slot = GetSlot(index);
    if (type == nullptr || slot == nullptr)
        return nullptr;
    ObtainModuleComponentDetails(type);
    // Name and identity are stored before anything can fail, so a slot without a child can still
    // show which plug-in it was meant to hold. The stored chunk bytes are left alone and are used
    // further down.
    ChunkDataStruct& stored = slot->GetStoredChunk();
    stored.fPluginName = type->GetName().c_str();
    stored.fIdentity = MCPluginUniqueID(type->GetComponentInfo());
    // Compared as signed 64-bit values, so a maximum above the int32 range keeps its value instead
    // of turning negative.
    if (static_cast<int64_t>(static_cast<int32_t>(GetSampleRate())) > static_cast<int64_t>(type->GetMaxSampleRate())) {
        SetUnsupportedRateStatus(index);
        return nullptr;
    }
    std::unique_ptr<CElementInstance> element(
        type->CreateInstance(reinterpret_cast<intptr_t>(GetExecCallBack()), reinterpret_cast<intptr_t>(this)));
    bool created = element != nullptr && element->IsInstanceCreated();
    if (created) {
        // An element of another kind gives null here and is just not registered; that is no
        // failure.
        auto* hosted = dynamic_cast<CPlugInInstanceInfo*>(element.get());
        if (hosted != nullptr && GetReporter() != nullptr)
            hosted->RegisterWithReporter(GetReporter());
        // The callback carries the element's own address as its context, which ties its calls to
        // this child. It is attached before the child is initialised.
        element->SetMemoryObject(CreateChildCallback(reinterpret_cast<int64_t>(element.get())));
        element->InitAlgToHardware(GetExecCallBack(), GetExecRefCon(), static_cast<int32_t>(GetSlotSampleRate(index)),
                                   this);
        // The order matters: process memory is requested only when reading the flags returned 0.
        created = element->ReadChildFlags() == 0 && element->AllocateProcessMemory() == 0;
    }
    if (!created) {
        // The unique_ptr still owns the element and deletes it on return, so
        // ReleaseElementInstance must undo the setup without deleting it.
        if (element != nullptr)
            ReleaseElementInstance(element.get());
        slot->SetStatusText(cPluginSlot::kMissingPluginText);
        return nullptr;
    }
    element->SetInstanceIndex(GetInstanceIndex());
    element->RefreshExternalBuffers();
    element->SetChildInfoMusp(&GetHostInfo());
    element->SetProcessActive(true);
    element->SetChildInfoDskn(m_chainer_label);
    const int32_t latency = element->GetThroughDelay();
    // The measured delay is recorded on the type for the current rate, so it is known per type and
    // not just for this instance.
    type->SetLatency(static_cast<int32_t>(GetSampleRate()), latency);
    element->SetFirstIndex(static_cast<uint32_t>(latency));
    element->SetPluginValueBool("GUI_resize_supported", m_child_gui_resize_supported != 0);
    element->CreateGUI();
    element->InitGUI(nullptr);
    element->InitInstanceData();
    element->SetProcessingReady(true);
    // A stored chunk wins over the initial preset. With neither a chunk nor LoadsInitialPreset,
    // the child keeps the state it was created with.
    if (!stored.fChunk.IsEmpty())
        element->SetPresetChunk(stored, IsRackBypassed() ? 1 : 0);
    else if (LoadsInitialPreset())
        element->LoadInitialPreset();
    // Read after the preset step, so a bypass state brought by the preset is the one combined with
    // the rack's bypass.
    element->SetBypass(element->GetBypass(), IsRackBypassed() ? 1 : 0);
    element->InitAlg();
    element->UpdateAlg();
    if (element->HasLinkGroups())
        element->SetChildInfoNlpc(IsLinkGroupsEnabled());
    element->DeallocProcessMemory(0, 0, 0);
    element->AllocProcessMemory(0, 0, 0);
    CallHost(HostSelector::kNotifyHost35);
    if (const CStandardGUI_X* primary = GetGUIPtr("Primary"))
        element->SetChildInfoStxt(primary->IsShowingText());
    // The framework's values under 'tfms' and 'utfm' go to the child as they
    // are (none kept: zeros and false).
    uint8_t transforms[16] = {};
    GetPluginInfo_struct(MCFourCC("tfms").Code(), transforms, 0);
    element->SetPluginInfoStructGeneric(MCFourCC("tfms").Code(), transforms, 0);
    bool useTransforms = false;
    GetPluginInfo_bool(MCFourCC("utfm").Code(), useTransforms, 0);
    element->SetPluginInfoBool(MCFourCC("utfm").Code(), useTransforms, 0);
    element->SetPluginValueBool("GUI_screen_oversize_supported",
                                GetPluginValue_bool("GUI_screen_oversize_supported", false));
    slot->SetStatusText("");
    // Ownership leaves the unique_ptr only here; any earlier return destroys the element.
    return element.release();
}

bool DynamicChainerBaseAlg::HasRecordRoomForChild(const CElementInstance* element)
{
    if (!IsNative() && !IsNetShell())
        return true;  // no records are built for such a host
    // The child in question is skipped in the loop and added once afterwards, so the sum is right
    // whether or not it is already in the rack. With a record size of 16, a present child of 48
    // and a new one of 32 need 3 + 2 = 5 records.
    int64_t records = 0;
    for (const cPluginSlot* slot : m_rack)
        if (slot != nullptr && slot->HasElement() && slot->GetElement() != element)
            records += slot->GetElement()->GetInstanceKind() / GetProcessRecordSize();
    records += element->GetInstanceKind() / GetProcessRecordSize();
    // The index is mirrored around 1: index 0 looks at buffer 2 and index 2 at buffer 0. A sum
    // equal to the capacity still fits.
    return records <= GetExternalBuffer(2 - m_external_buffer_index).m_capacity;
}

void DynamicChainerBaseAlg::InstantiateSlotChild(uint32_t index, CChainerElementType* type)
{
    // Held from creation to the swap, so the rack that HasRecordRoomForChild counts is the one the
    // child goes into.
    mvThread::ThreadMutexLocker hold(m_slot_lock);
    cPluginSlot* slot = GetSlot(index);
    if (slot == nullptr)
        return;
    // When creation fails or the child is refused, the slot ends up empty: a null element is set
    // and the previous child still moves to the pending list.
    std::unique_ptr<CElementInstance> element(CreateChildInSlot(type, index));
    if (element != nullptr && !HasRecordRoomForChild(element.get())) {
        // Refused whole: a child the process side cannot be told about stays out.
        ReleaseElementInstance(element.get());
        element.reset();
        // Has to follow CreateChildInSlot, which clears the status text when it succeeds.
        slot->SetStatusText(ChainerStatusText::kNoDSPMemory);
    }
    // A child the slot held before waits in the pending list like any other.
    AddPendingChild(std::unique_ptr<CElementInstance>(slot->SetElement(element.release())));
}

void DynamicChainerBaseAlg::LoadPluginTypeIntoSlot(uint32_t index, CChainerElementType* type,
                                                   const ChunkDataStruct* chunk, uint8_t keepDisabled)
{
    // A null type changes nothing: the slot is not cleared and no update runs.
    if (type == nullptr)
        return;
    // If this leaves a child in the slot, the chunk has already been applied to it, and the
    // creation step below must not run as well.
    ReuseSlotChild(index, MCPluginUniqueID(type->GetComponentInfo()), chunk);
    cPluginSlot* slot = GetSlot(index);
    if (slot != nullptr && !slot->HasElement())
        SetSlotPluginWithChunk(index, type, chunk, keepDisabled);
    UpdateAfterSlotChange(index);
}

int32_t DynamicChainerBaseAlg::ReuseSlotChild(uint32_t index, const MCPluginUniqueID& identity,
                                              const ChunkDataStruct* chunk)
{
    // The result is 0 on every path and does not tell whether a child was found.
    // LoadPluginTypeIntoSlot therefore checks HasElement afterwards.
    cPluginSlot* slot = GetSlot(index);
    if (slot == nullptr)
        return 0;
    // The child's own identity is made as a type's is (manufacturer, not
    // the component-id text), so the same plug-in keeps its element and the
    // slot its record.
    if (slot->HasElement() && !(slot->GetElement()->GetPluginUniqueID() == identity))
        ClearSlot(index, 0);
    bool fromPending = false;
    if (!slot->HasElement()) {
        std::unique_ptr<CElementInstance> pending = TakePendingChildById(identity);
        fromPending = pending != nullptr;
        {
            // The slot is empty in this branch, so SetElement replaces no child and its result can
            // be dropped. Without a match in the pending list a null is set, which leaves the slot
            // empty.
            mvThread::ThreadMutexLocker hold(m_slot_lock);
            slot->SetElement(pending.release());
        }
        // Set even when no pending child matched.
        slot->fNewChild = 1;
    }
    CElementInstance* element = slot->GetElement();
    if (element == nullptr)
        return 0;
    // A null chunk stands for the slot's stored one. A child from the pending list thus takes on
    // this slot's settings, not those it had when it was put aside.
    element->SetPresetChunk(chunk != nullptr ? *chunk : slot->GetStoredChunk(), IsRackBypassed() ? 1 : 0);
    element->SetBypass(element->GetBypass(), IsRackBypassed() ? 1 : 0);
    element->UpdateAlg();
    (void)fromPending;  // the slot hook and the reporter registration do nothing here
    return 0;
}

// Hands ownership to the caller. If several pending children share the identity, the first one is
// taken and the rest stay.
std::unique_ptr<CElementInstance> DynamicChainerBaseAlg::TakePendingChildById(const MCPluginUniqueID& identity)
{
    for (auto it = m_pending_children.begin(); it != m_pending_children.end(); ++it) {
        if (*it != nullptr && (*it)->GetPluginUniqueID() == identity) {
            std::unique_ptr<CElementInstance> element = std::move(*it);
            // Erasing invalidates the iterator, so the element is moved out beforehand and the
            // function returns straight after.
            m_pending_children.erase(it);
            return element;
        }
    }
    return nullptr;
}

void DynamicChainerBaseAlg::ReplaceChildPlugin(uint32_t index, int32_t menuValue)
{
    CChainerElementType* type = nullptr;
    {
        // The lock covers the lookup alone and is gone before the slot work below starts.
        CatalogueReadLock hold;
        const TypeList& types = GetChildPluginsTypeList();
        // Menu values start at 100: 103 is the type at position 3, while 99 gives -1 and is
        // refused. The 64-bit subtraction cannot overflow for a very low menu value.
        const int64_t position = int64_t{menuValue} - 100;
        if (position >= 0 && position < static_cast<int64_t>(types.size()))
            type = types[static_cast<size_t>(position)];
    }
    if (type == nullptr)
        return;
    // An empty chunk is not the same as none: ReuseSlotChild takes null to mean the slot's stored
    // chunk.
    ChunkDataStruct empty;
    cPluginSlot* slot = GetSlot(index);
    // Clears what a slot without a child may still keep; a slot with a child is left for
    // AddChildPlugin to deal with.
    if (slot != nullptr && !slot->HasElement())
        ClearSlot(index, 0);
    AddChildPlugin(index, MCPluginUniqueID(type->GetComponentInfo()), &empty);
}

MCCallBackCommon* DynamicChainerBaseAlg::CreateChildCallback(int64_t context)
{
    // A plain pointer is returned, so the receiver has to take charge of it; CreateChildInSlot
    // passes it to SetMemoryObject.
    auto* callback = new MCCallbackNativeDynamicChainerCommon();
    callback->SetChainerAlg(this);
    callback->SetChainerContext(context);
    callback->SetHostCallback(GetExecCallBack(), GetExecRefCon());
    return callback;
}

// --- sample rate, load failures, placement ---

int32_t DynamicChainerBaseAlg::ChangeSampleRateSelf()
{
    // Held to the end, so no other holder of this lock can swap a child between the two buffer
    // exchanges that enclose the change.
    mvThread::ThreadMutexLocker hold(m_slot_lock);
    SendAndFreeBuffers(SendProcessBuffers(1), 0, true);
    // One failing child does not stop the others, and the last nonzero code wins: 0, 5, 0, 7
    // returns 7.
    int32_t result = 0;
    std::vector<CElementInstance*> changed;
    for (uint32_t i = 0; i < GetNumSlots(); ++i) {
        cPluginSlot* slot = GetSlot(i);
        const uint32_t rate = GetSlotSampleRate(i);
        if (CElementInstance* element = slot->GetElement()) {
            // A child that cannot run at the new rate gets its slot switched off with the reason
            // shown, and takes no part in the steps below.
            if (element->GetMaxSampleRate() < rate) {
                SetUnsupportedRateStatus(i);
                continue;
            }
            ClearUnsupportedRateStatus(i);
            // Clearing the status can toggle the slot and so change its child. The old pointer
            // must not be used unless the slot still holds it.
            if (slot->GetElement() != element)
                continue;
            const int32_t r = element->ChangeSampleRate(static_cast<int32_t>(rate));
            if (r != 0)
                result = r;
            // Added even when the change returned an error, so such a child still gets the setup
            // below and its process memory.
            changed.push_back(element);
            ApplyRackBypassToChild(0, element);
            element->InitAlg();
            element->UpdateAlg();
            element->SyncProcessMemory();
            if (CChainerElementType* type = FindPluginType(slot->GetStoredChunk().fIdentity))
                type->SetLatency(static_cast<int32_t>(rate), element->GetThroughDelay());
            continue;
        }
        // From here the slot has no child. An enabled empty slot has no rate message to maintain.
        if (!slot->IsDisabled())
            continue;
        const bool unsupportedText =
            std::strcmp(slot->GetStatusText().c_str(), ChainerStatusText::kUnsupportedRate) == 0;
        // A text other than the rate message names a different failure and has to stay. What
        // passes is a slot with the rate message or with no text.
        if (!unsupportedText && slot->HasStatusText())
            continue;
        CChainerElementType* type = nullptr;
        {
            CatalogueReadLock read;
            for (CChainerElementType* t : GetChildPluginsTypeList())
                if (t->GetComponentSubType() == slot->GetComponentCode()) {
                    type = t;
                    break;
                }
        }
        if (type == nullptr)
            continue;
        // Brings the message into line with the new rate; the slot stays disabled either way. With
        // a maximum of 48000, a change to 96000 sets the text and a return to 48000 clears it,
        // since an equal rate is supported.
        if (unsupportedText && type->GetMaxSampleRate() >= rate)
            slot->SetStatusText("");
        else if (!unsupportedText && type->GetMaxSampleRate() < rate)
            slot->SetStatusText(ChainerStatusText::kUnsupportedRate);
    }
    SendAndFreeBuffers(SendProcessBuffers(0), 0, true);
    // Memory is allocated only after the second exchange of process buffers, and just for the
    // children that went through the change.
    for (CElementInstance* element : changed)
        element->AllocProcessMemory(0, 0, 0);
    FillSlotRackRecords();
    return result;
}

void DynamicChainerBaseAlg::SetUnsupportedRateStatus(uint32_t index)
{
    if (!IsValidSlotIndex(index))
        return;
    cPluginSlot* slot = GetSlot(index);
    // The call is a toggle, so the state is tested first; toggling a slot that is already disabled
    // would enable it.
    if (!slot->IsDisabled())
        ToggleChildPluginEnabled(index, 0);
    // Written after the toggle, so that text set while disabling cannot replace the reason.
    slot->SetStatusText(ChainerStatusText::kUnsupportedRate);
}

void DynamicChainerBaseAlg::ClearUnsupportedRateStatus(uint32_t index)
{
    if (!IsValidSlotIndex(index))
        return;
    cPluginSlot* slot = GetSlot(index);
    // Another text means the slot is off for some other reason, and the rate becoming acceptable
    // must not switch it on.
    if (std::strcmp(slot->GetStatusText().c_str(), ChainerStatusText::kUnsupportedRate) != 0)
        return;
    // Cleared before enabling, the reverse of SetUnsupportedRateStatus, so a failure text written
    // while enabling survives.
    slot->SetStatusText("");
    if (slot->IsDisabled())
        ToggleChildPluginEnabled(index, 0);
}

void DynamicChainerBaseAlg::FillSlotRackRecords()
{
    if (GetGUIPtr("Primary") == nullptr || GetSlotsContainer() == nullptr)
        return;
    MISlotsContainerData* data = GetSlotsContainer()->GetContainerData();
    if (data == nullptr)
        return;
    data->SetSelectedSlot(m_selected_slot == kNoSlot ? kNoSlotId : static_cast<uint16_t>(m_selected_slot));
    std::vector<MCSlotsContainerItemData>& items = data->GetItems();
    for (size_t k = 0; k < items.size(); ++k) {
        // The items are ordered by slot id, not by position in the rack, so the id has to be
        // converted before the slot is fetched.
        cPluginSlot* slot = GetSlot(SlotIdToIndex(static_cast<uint16_t>(k)));
        if (slot == nullptr)
            continue;
        MCSlotsContainerItemData& item = items[k];
        // A failure or a disabled state that has gone must not stay shown.
        item.fFlags &=
            static_cast<uint16_t>(~(MCSlotsContainerItemData::kResourceFailure |
                                    MCSlotsContainerItemData::kLoadFailure | MCSlotsContainerItemData::kDisabled));
        // Assumed for all slots at first; only the last branch, for a slot with nothing in it,
        // takes it back.
        item.fFlags |= MCSlotsContainerItemData::kHoldsPlugin;
        // The order of the cases sets the priority: child, status text, disabled, empty. A
        // disabled slot with a status text is thus shown as failed. Without a child, failed and
        // disabled slots keep their last channel counts and bypass flags.
        if (CElementInstance* element = slot->GetElement()) {
            item.fText = element->GetName().c_str();
            item.fFlags &=
                static_cast<uint16_t>(~(MCSlotsContainerItemData::kBypassed | MCSlotsContainerItemData::kSecondState));
            if (element->GetBypass())
                item.fFlags |= MCSlotsContainerItemData::kBypassed;
            if (element->GetFlagC())
                item.fFlags |= MCSlotsContainerItemData::kSecondState;
            item.fMainInputs = element->GetNumMainInputs();
            item.fOutputs = element->GetNumOutputs();
            item.fSideChainInputs = element->GetNumSideChainInputs();
        } else if (slot->HasStatusText()) {
            // Without a child the slot's own name is empty: the stored chunk keeps it.
            item.fText = slot->GetStoredChunk().fPluginName.c_str();
            const char* text = slot->GetStatusText().c_str();
            // Only these two texts count as a shortage of resources. Others, including the DSP
            // memory text that Locate sets and the rate message, are shown as a load failure.
            const bool resource = std::strcmp(text, ChainerStatusText::kInsufficientMemory) == 0 ||
                                  std::strcmp(text, ChainerStatusText::kCPUOverload) == 0;
            item.fFlags |=
                resource ? MCSlotsContainerItemData::kResourceFailure : MCSlotsContainerItemData::kLoadFailure;
        } else if (slot->IsDisabled()) {
            item.fText = slot->GetStoredChunk().fPluginName.c_str();
            item.fFlags |= MCSlotsContainerItemData::kDisabled;
        } else {
            slot->SetPluginName("");
            item.fFlags &=
                static_cast<uint16_t>(~(MCSlotsContainerItemData::kHoldsPlugin |
                                        MCSlotsContainerItemData::kSecondState | MCSlotsContainerItemData::kBypassed));
            // An empty slot shows the chainer's own channel layout.
            item.fMainInputs = GetChainerMainInputsCount();
            item.fOutputs = GetChainerNumOutputs();
            item.fSideChainInputs = GetNumSideChainInputs();
        }
    }
}

int32_t DynamicChainerBaseAlg::Locate(MPAPI_1::LocateInfo* info, int32_t* a, int32_t* b)
{
    cALGORITHM::Locate(info, a, b);
    ElementList removed;
    // Counts down with an unsigned index: with 3 slots it visits 2, 1, 0, and with none the body
    // does not run.
    for (uint32_t i = static_cast<uint32_t>(GetNumSlots()); i-- > 0;) {
        cPluginSlot* slot = GetSlot(i);
        if (slot->GetElement() == nullptr)
            continue;
        // The child's current settings are saved into the slot while it still exists; afterwards
        // the slot's chunk is all that is left of them.
        slot->UpdatePresetChunkFromElement();
        // Both hooks run while the element is still in the slot, so they can still reach it there.
        OnSlotReleasing(i);
        OnSlotCleared(i);
        std::unique_ptr<CElementInstance> element;
        {
            mvThread::ThreadMutexLocker hold(m_slot_lock);
            element.reset(slot->SetElement(nullptr));
        }
        slot->SetStatusText(ChainerStatusText::kNoDSPMemory);
        // A copy on the heap, because the element that owns the original is destroyed at the end
        // of this method.
        slot->SetComponentInfo(new MorvaComponentInfo(element->GetComponentInfo()));
        removed.push_back(std::move(element));
    }
    // The process side drops its records of these children before they go.
    if (!removed.empty())
        SendAndFreeBuffers(SendProcessBuffers(0), 0, true);
    DestroyElements(removed, false);
    return 0;
}

int32_t DynamicChainerBaseAlg::ReportRuntimeDetails()
{
    // The stand-in reporter keeps no run-time details: nothing to report.
    return 0;
}
