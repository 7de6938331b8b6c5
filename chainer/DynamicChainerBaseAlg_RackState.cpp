// Rack state in the preset chunk: one "slot" element per used slot, with the
// slot's XML (its child's chunk inside "slot_data"), in both XML back-ends.
// Main thread (preset loading); the readers take the slot lock only for the
// step that detaches children, each creation takes it by itself.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "chainer/DynamicChainerBaseAlg.h"
#include "framework/CPresetInfo.h"
#include "framework/CXMLElement.h"
#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/PugiXML.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// Writers and readers of both back-ends share these names. Changing one makes racks in existing
// presets unreadable.
constexpr const char* kSlotElement = "slot";
constexpr const char* kSelectedSlotElement = "selected_slot";
constexpr const char* kIndexAttribute = "index";

// The slot reader gives the stored identity the plug-in name as its short
// name. Only a VST3 identity (one with a class id) has a short name; the
// family's own children have none, and their types would never match.
void KeepShortNameForVST3Only(ChunkDataStruct& chunk)
{
    MCPluginUniqueID& id = chunk.fIdentity;
    // The name is dropped only if it equals the plug-in name, which marks it as the reader's copy.
    // A different short name is kept.
    if (id.getUniqueID().IsDefault() && !id.getShortName().IsEmpty() && id.getShortName() == chunk.fPluginName)
        id.setShortName("");
}

// A decimal "index"; false for an empty text or one that is not a number.
bool ParseIndex(const char* text, int64_t& index)
{
    if (text == nullptr || *text == '\0')
        return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not reset it on success, so an older ERANGE would
    // otherwise reject a good number.
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    // The whole text must be used up: "3" passes, "3x" and "3 " fail. On failure the caller's
    // index is not touched, so the -1 both readers start with remains.
    if (end == text || *end != '\0' || errno == ERANGE)
        return false;
    index = v;
    return true;
}

}  // namespace

// ---- writers ----

int32_t DynamicChainerBaseAlg::WriteAlgStateToXML(XML::CXMLElement* state)
{
    if (state == nullptr)
        return 0;
    XML::CXMLElement* selected = state->AddChild(kSelectedSlotElement);
    selected->SetAttribute(kIndexAttribute, static_cast<int32_t>(GetSelectedSlotIndex()));
    for (uint32_t i = 0; i < GetNumSlots(); ++i) {
        cPluginSlot* slot = GetSlot(i);
        // Free slots are left out, so the index attribute alone carries the position: with slots 0
        // and 3 in use, two elements with indexes 0 and 3 are written.
        if (slot == nullptr || slot->IsFree())
            continue;
        XML::CXMLElement* element = state->AddChild(kSlotElement);
        element->SetAttribute(kIndexAttribute, i);
        // The second argument decides whether the child's data goes along;
        // GetChunkWithoutChildData switches it off for one call.
        slot->WriteToXML(element, m_write_child_data != 0, false, true, true);
    }
    return 0;
}

int32_t DynamicChainerBaseAlg::WriteAlgStateToXMLNode(pugi::xml_node state)
{
    if (!state)
        return 0;
    // Written as unsigned, while the CXMLElement writer uses a signed value: an index with all 32
    // bits set reads 4294967295 here and -1 there. The readers below do not use it.
    state.append_child(kSelectedSlotElement).append_attribute(kIndexAttribute) =
        static_cast<unsigned int>(GetSelectedSlotIndex());
    for (uint32_t i = 0; i < GetNumSlots(); ++i) {
        cPluginSlot* slot = GetSlot(i);
        if (slot == nullptr || slot->IsFree())
            continue;
        pugi::xml_node node = state.append_child(kSlotElement);
        node.append_attribute(kIndexAttribute) = static_cast<unsigned int>(i);
        slot->WriteToPugiXML(node, m_write_child_data != 0, false, true, true);
    }
    return 0;
}

// ---- readers ----

void DynamicChainerBaseAlg::ClearStoredRackState()
{
    for (uint32_t i = 0; i < GetNumSlots(); ++i) {
        cPluginSlot* slot = GetSlot(i);
        if (slot == nullptr)
            continue;
        // Only the stored data goes; the child stays in its slot so that
        // RebuildRackFromStoredChunks can compare it with the new state and perhaps keep it.
        slot->ClearPresetChunk();
        // An old text must go too, because the rebuild neither keeps nor creates a child in a slot
        // that has one.
        slot->SetStatusText("");
    }
}

bool DynamicChainerBaseAlg::IsStateSlotIndex(int64_t index) const
{
    // Valid indexes run from 0 to GetNumSlots() - 1; with no slots, none is valid.
    return index >= 0 && static_cast<uint64_t>(index) < GetNumSlots();
}

int32_t DynamicChainerBaseAlg::ReadAlgStateFromXML(const XML::CXMLElement* state, const XML::CXMLElement* /*root*/,
                                                   uint32_t setup)
{
    // State for a setup other than the active one is ignored and the present rack stays as it is.
    // The result is 0, as after a successful read.
    if (setup != GetActiveSetup() || state == nullptr)
        return 0;
    // Must come before the loop: a slot the state does not mention then has no stored plug-in, and
    // the rebuild leaves it empty instead of bringing back its former one.
    ClearStoredRackState();
    for (const auto& child : state->Children()) {
        const char* text = child->GetAttribute(kIndexAttribute);
        if (child->IsName(kSlotElement)) {
            // The index is cut to 16 bits, so a large one may come out negative.
            int64_t parsed = -1;
            const bool number = ParseIndex(text, parsed);
            const auto index = static_cast<int16_t>(parsed);
            if (!number || !IsStateSlotIndex(index)) {
                MORVA_LOG(warning, "rack state: \"slot\" index " << (text != nullptr ? text : "(none)")
                                                                 << " names no slot; skipped");
                continue;
            }
            cPluginSlot* slot = GetSlot(static_cast<uint32_t>(index));
            // Only fills the slot's stored chunk and fields. Children are changed in one go by the
            // rebuild after the loop.
            slot->ReadFromXML(child.get(), false);
            KeepShortNameForVST3Only(slot->GetStoredChunk());
        }
        // "selected_slot" is read but does not change the selection.
    }
    RebuildRackFromStoredChunks();
    return 0;
}

int32_t DynamicChainerBaseAlg::ReadAlgStateFromXMLNode(pugi::xml_node state, pugi::xml_node /*root*/, uint32_t setup)
{
    if (setup != GetActiveSetup() || !state)
        return 0;
    ClearStoredRackState();
    // Visits "slot" elements only, so "selected_slot" never gets here.
    for (pugi::xml_node node = state.child(kSlotElement); node; node = node.next_sibling(kSlotElement)) {
        const pugi::xml_attribute attribute = node.attribute(kIndexAttribute);
        int64_t index = -1;
        // A missing attribute yields an empty string, which ParseIndex refuses. The index is
        // checked at full width here: 65537 is compared as such, where the other reader has cut it
        // to 1 by then.
        if (!ParseIndex(attribute.value(), index) || !IsStateSlotIndex(index)) {
            MORVA_LOG(warning, "rack state: \"slot\" index " << (attribute ? attribute.value() : "(none)")
                                                             << " names no slot; skipped");
            continue;
        }
        cPluginSlot* slot = GetSlot(static_cast<uint32_t>(index));
        slot->ReadFromPugiXML(node, false);
        KeepShortNameForVST3Only(slot->GetStoredChunk());
    }
    RebuildRackFromStoredChunks();
    return 0;
}

void DynamicChainerBaseAlg::RebuildRackFromStoredChunks()
{
    // One flag per slot, set in the first pass under the lock and read in the second without it.
    std::vector<uint8_t> kept(GetNumSlots(), 0);
    {
        mvThread::ThreadMutexLocker slotLock(m_slot_lock);
        for (uint32_t i = 0; i < GetNumSlots(); ++i) {
            cPluginSlot* slot = GetSlot(i);
            CElementInstance* element = slot != nullptr ? slot->GetElement() : nullptr;
            if (element == nullptr)
                continue;
            const MCPluginUniqueID current(element->GetComponentInfo());
            // A child of the same plug-in is reused and only gets the new state, which saves
            // unloading and loading it. A disabled slot or one with a status text loses its child
            // even if the identity matches.
            if (current == slot->GetStoredChunk().fIdentity && !slot->IsDisabled() && !slot->HasStatusText()) {
                kept[i] = 1;
                continue;
            }
            // The slot gives up ownership here. The child is not destroyed yet, since the process
            // side may still be running it; it waits in the pending list.
            AddPendingChild(std::unique_ptr<CElementInstance>(slot->SetElement(nullptr)));
        }
    }
    for (uint32_t i = 0; i < GetNumSlots(); ++i) {
        cPluginSlot* slot = GetSlot(i);
        if (slot == nullptr)
            continue;
        if (kept[i]) {
            slot->RestorePresetChunk(IsRackBypassed() ? 1 : 0, 0);
            continue;
        }
        // A default identity means the state named no plug-in for this slot. Disabled slots and
        // those with a status text stay without a child but keep their stored chunk.
        if (slot->HasElement() || slot->HasStatusText() || slot->IsDisabled() ||
            slot->GetStoredChunk().fIdentity.IsDefault())
            continue;
        const ChunkDataStruct& stored = slot->GetStoredChunk();
        CChainerElementType* type = FindPluginType(stored.fIdentity);
        // The name is only a second try, for a plug-in whose stored identity finds no type.
        if (type == nullptr)
            type = FindListedPluginTypeByName(stored.fIdentity, stored.fPluginName.c_str());
        if (type != nullptr)
            InstantiateSlotChild(i, type);
        else
            slot->SetStatusText(cPluginSlot::kMissingPluginText);
    }
    // The order matters: the process side gets the new chain, without the detached children,
    // before those children are queued for release.
    SyncSelectedSlot();
    UpdateProcessBuffers();
    QueuePendingChildrenForRelease();
}

// ---- the smaller services around the stored child state ----

int32_t DynamicChainerBaseAlg::GetChunkWithoutChildData(uint32_t chunkId, MCStMemObj& out)
{
    // Sets the flag back when the function is left, also by an exception from GetChunk; otherwise
    // later saves would lose the children's data. It sets 1, not the value found on entry.
    struct Restore {
        uint8_t& flag;
        ~Restore() { flag = 1; }
    } restore{m_write_child_data};
    m_write_child_data = 0;
    return GetChunk(chunkId, out, true);
}

int32_t DynamicChainerBaseAlg::GetChildChunk()
{
    MORVA_LOG(info, "Should be overridden");
    return 0;
}

int32_t DynamicChainerBaseAlg::GetChildXMLTree(uint32_t index, XML::CXMLElement* root)
{
    cPluginSlot* slot = index != kNoSlot ? GetSlot(index) : nullptr;
    // Nothing to read counts as 0, the same value as a mapping fetched without error, so the
    // result alone does not tell whether the tree was filled.
    if (slot == nullptr || root == nullptr || !slot->HasPluginName() || !slot->HasElement())
        return 0;
    MCStMemObj mapping;
    const int32_t rc = slot->GetElement()->GetControlMappingResourceByIndex(1, mapping);
    if (rc != 0)
        return rc;
    return root->Parse(reinterpret_cast<const char*>(mapping.Data()), static_cast<size_t>(mapping.Size()));
}

int32_t DynamicChainerBaseAlg::GetChildXMLDocument(uint32_t index, pugi::xml_document& document)
{
    cPluginSlot* slot = index != kNoSlot ? GetSlot(index) : nullptr;
    if (slot == nullptr || !slot->HasPluginName() || !slot->HasElement())
        return 0;
    MCStMemObj mapping;
    const int32_t rc = slot->GetElement()->GetControlMappingResourceByIndex(1, mapping);
    // An empty mapping leaves the document as it was and still returns 0.
    if (rc == 0 && !mapping.IsEmpty())
        PugiXML::read_xml_from_mem_obj(document, mapping);
    return rc;
}

void DynamicChainerBaseAlg::GetChildPluginState(uint32_t index, CChainerElementType* type, ChunkDataStruct& out)
{
    cPluginSlot* slot = GetSlot(index);
    if (slot == nullptr || type == nullptr)
        return;
    ChunkDataStruct stored;
    slot->GetPresetChunk(stored);
    // The stored identity is resolved to a known type first. If none is found, the output is left
    // untouched.
    CChainerElementType* found = FindPluginType(stored.fIdentity);
    if (found == nullptr)
        return;
    const MorvaComponentInfo& a = found->GetComponentInfo();
    const MorvaComponentInfo& b = type->GetComponentInfo();
    // The state is handed out only if both types agree in component type, algorithm type, module
    // path and plug-in id, so a plug-in never receives another one's chunk. The ids are compared
    // up to their terminating zero; what follows in the arrays does not count. Only fChunk is
    // copied.
    if (found->GetComponentType() == type->GetComponentType() && found->GetAlgType() == type->GetAlgType() &&
        std::strcmp(found->GetModulePath().c_str(), type->GetModulePath().c_str()) == 0 &&
        std::u16string_view(a.m_plugin_id, std::char_traits<char16_t>::length(a.m_plugin_id)) ==
            std::u16string_view(b.m_plugin_id, std::char_traits<char16_t>::length(b.m_plugin_id)))
        out.fChunk = stored.fChunk;
}

void DynamicChainerBaseAlg::SetSlotPluginWithChunk(uint32_t index, CChainerElementType* type,
                                                   const ChunkDataStruct* chunk, uint8_t keepDisabled)
{
    cPluginSlot* slot = GetSlot(index);
    if (type == nullptr || slot == nullptr)
        return;
    // The old child is cleared before the new chunk is stored, so the chunk is in place when the
    // new child is created. InstantiateSlotChild is passed only the index and the type.
    if (slot->HasElement())
        ClearSlot(index, kKeepWindow);
    if (chunk != nullptr)
        slot->GetStoredChunk().Assign(*chunk);
    // With keepDisabled set, a disabled slot just remembers the chunk and gets no child. In the
    // other three combinations the child is created.
    if (!(keepDisabled && slot->IsDisabled()))
        InstantiateSlotChild(index, type);
    // Without reserved inputs there is nothing to feed a side chain, so it is switched off. This
    // is also checked when no child was created.
    if (slot->GetReservedInputCount() == 0)
        slot->SetSideChainEnabled(0);
}

void DynamicChainerBaseAlg::SetPresetLoadSource(const Preset::CPresetInfo& info)
{
    // The flag wins over the host test: an info with 0x20 set that was also loaded from the host
    // gives 2, not 1.
    if (info.fFlags & 0x20u)
        m_preset_load_source = 2;
    else if (info.IsLoadedFromHost())
        m_preset_load_source = 1;
    else
        m_preset_load_source = 3;
    // The host may answer another source through the value's address.
    uint32_t value = m_preset_load_source;
    CallHost(HostSelector::kGetHostValueByID, static_cast<intptr_t>(kHostValuePresetLoadSource), 0,
             reinterpret_cast<intptr_t>(&value));
    // The variable starts with the source chosen above, so a host that does not answer changes
    // nothing; an answer of 0 is ignored.
    if (value != 0)
        m_preset_load_source = value;
}
