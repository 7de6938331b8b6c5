// Factory presets, flavors and the artist chainer's rack state. Main thread
// (preset loading). The readers hold the law lock and then the rack-view
// lock while the slots and law tables are replaced.

#include <cstring>
#include <string>

#include "artist/ArtistChainerBaseAlg.h"
#include "framework/CXMLElement.h"
#include "hosting/MCCallBackCommon.h"
#include "platform/morvalib/CPresetsManager.h"
#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/MorvaFolders.h"
#include "platform/morvalib/PluginViewManager.h"
#include "platform/morvalib/RM.h"
#include "slots/CSlotPrivateData.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// The state writers below use the same flavor name that the readers look for, so a changed
// spelling on one side alone would lose the saved flavor.
constexpr const char* kSlotElement = "slot";
constexpr const char* kFlavorElement = "CurrentFlavor";
constexpr const char* kNameAttribute = "Name";

// As the chainer core reads a slot: only a VST3 identity keeps a short name.
void KeepShortNameForVST3Only(ChunkDataStruct& chunk)
{
    MCPluginUniqueID& id = chunk.fIdentity;
    // A short name that differs from the plug-in name is kept even when there is no unique ID.
    if (id.getUniqueID().IsDefault() && !id.getShortName().IsEmpty() && id.getShortName() == chunk.fPluginName)
        id.setShortName("");
}

}  // namespace

// Discovery has to succeed first, because the slots of a preset are matched to child types through
// FindSlotChildType. If it fails, its code is returned and no preset is loaded.
int32_t ArtistChainerBaseAlg::InitChildComponents()
{
    const int32_t r = DiscoverChildComponents();
    if (r != 0)
        return r;
    return LoadFactoryPresets();
}

// The full identity is tried first. Only an identity with a known sub type and a default unique ID
// may fall back to a match by code, so a child with a real unique ID is not replaced by a utility
// element that shares its code. Null tells the callers that the child is missing.
CChainerElementType* ArtistChainerBaseAlg::FindSlotChildType(const MCPluginUniqueID& identity)
{
    if (CChainerElementType* type = FindPluginType(identity))
        return type;
    // A utility element of the native set has no vendor name, and a slot
    // read without one gets the default vendor: its code names it alone.
    if (identity.getComponentSubType() == MCFourCC::kUnknown || !identity.getUniqueID().IsDefault())
        return nullptr;
    for (CChainerElementType* type : m_InternalPlugInTypeList)
        if (type->GetComponentSubType() == identity.getComponentSubType().Code() &&
            type->GetComponentIdText().IsEmpty())
            return type;
    return nullptr;
}

int32_t ArtistChainerBaseAlg::InitIOStreams()
{
    const int32_t r = MatrixChainerALG::InitIOStreams();
    RecreateChildrenWithoutHost();
    return r;
}

// Each child is judged by the host callback it holds. One that holds another callback, or none, is
// built again in its slot and its state is carried over. Without a host callback there is nothing
// to compare with, so the call returns early.
void ArtistChainerBaseAlg::RecreateChildrenWithoutHost()
{
    const ExecCallBackType host = GetExecCallBack();
    if (host == nullptr)
        return;
    // A child without a callback object leaves known at null. Null cannot equal host, which was
    // tested above, so such a child counts as one to replace.
    auto knowsHost = [host](CElementInstance* child) {
        MCCallBackCommon* callback = child->GetMemoryObject();
        ExecCallBackType known = nullptr;
        if (callback != nullptr)
            callback->GetHostCallback(&known, nullptr);
        return known == host;
    };
    // A waiting child of an earlier rack would bring the old callback back.
    for (auto it = m_reuse_map.begin(); it != m_reuse_map.end();) {
        if (knowsHost(it->second)) {
            ++it;
            continue;
        }
        // The unique_ptr takes the child over from the map's raw pointer, so the entry has to be
        // erased before anything else can use it.
        AddPendingChild(std::unique_ptr<CElementInstance>(it->second));
        it = m_reuse_map.erase(it);
    }
    bool recreated = false;
    for (uint32_t i = 0; i < GetNumSlots(); ++i) {
        cPluginSlot* slot = GetSlot(i);
        CElementInstance* child = slot != nullptr ? slot->GetElement() : nullptr;
        if (child == nullptr || knowsHost(child))
            continue;
        // The child's state so far goes with the slot to its successor.
        ChunkDataStruct current;
        // This must come before the new child is made: the type lookup below reads the identity
        // from the stored chunk.
        slot->GetPresetChunk(current);
        slot->GetStoredChunk() = current;
        CChainerElementType* type = FindSlotChildType(slot->GetStoredChunk().fIdentity);
        if (type == nullptr)
            continue;
        InstantiateSlotChild(i, type);
        if (slot->HasElement())
            slot->SetPluginName(slot->GetElement()->GetName().c_str());
        recreated = true;
    }
    if (recreated)
        BuildIORouting();
    QueuePendingChildrenForRelease();
}

int32_t ArtistChainerBaseAlg::CreateSlotObjects()
{
    // The rack comes from the factory preset; it starts empty.
    DeleteAllSlots();
    return 0;
}

// A preset file that cannot be read or a preset that cannot be loaded is logged and does not stop
// the start. The return value is that of MarkStateChanged alone, and m_initial_preset_loaded is
// set only when it is 0.
int32_t ArtistChainerBaseAlg::LoadFactoryPresets()
{
    Preset::CPresetsManager* presets = GetPresetsManager();
    MCFixedString<1023> path;
    if (presets != nullptr && RM::GetPathToActualFile(GetResContainer(), MCResKey("Presets", 1050), path) == 0) {
        const int32_t r = presets->ReadFactoryPresetFromFile(this, path.c_str(), true, true);
        if (r != 0)
            MORVA_LOG(warning, "factory presets not read (" << r << ")");
    }
    const MCFixedString<31> initial = GetInitialPresetName();
    MCFixedString<255> name(initial);
    // The preset is looked up by flavor plus layout: with 6 main inputs and 2 outputs the initial
    // name is followed by " 5.1 to Stereo".
    name << GetLayoutNameSuffix();
    if (presets != nullptr) {
        Preset::CPresetInfo loading;
        loading.SetName(MCFixedString<127>(name.c_str()));
        SetPresetLoadSource(loading);
        const int32_t r = presets->LoadFactoryPresetToPluginByName(this, name.c_str(), true);
        if (r != 0)
            MORVA_LOG(warning, "factory preset \"" << name.c_str() << "\" not loaded (" << r << ")");
    }
    // The flavor is kept without the layout suffix, the form in which LoadNamedFactoryPreset
    // compares it.
    m_current_flavor = initial;
    const int32_t marked = MarkStateChanged();
    CopySetup();
    if (marked == 0)
        m_initial_preset_loaded = true;
    return marked;
}

// Returns buffers for the caller to send. Null means there are none: either the flavor is already
// the current one, or the rack is bypassed and BypassChangedSelf was called instead. A null flavor
// is treated as an empty name.
ArtistChainerBaseAlg::BUFFER_HEADER* ArtistChainerBaseAlg::LoadNamedFactoryPreset(const char* flavor)
{
    const char* wanted = flavor != nullptr ? flavor : "";
    if (std::strcmp(wanted, m_current_flavor.c_str()) == 0)
        return nullptr;
    MCFixedString<255> name(wanted);
    name << GetLayoutNameSuffix();
    if (Preset::CPresetsManager* presets = GetPresetsManager()) {
        Preset::CPresetInfo loading;
        loading.SetName(MCFixedString<127>(name.c_str()));
        SetPresetLoadSource(loading);
        const int32_t r = presets->LoadFactoryPresetToPluginByName(this, name.c_str(), true);
        if (r != 0)
            MORVA_LOG(warning, "factory preset \"" << name.c_str() << "\" not loaded (" << r << ")");
    }
    m_current_flavor = wanted;
    if (!GetBypass())
        return UpdateDSPCoefs(true);
    BypassChangedSelf();
    return nullptr;
}

// Only int codes become a return value here; other exceptions pass on to the caller. The
// rack-state readers throw before they detach a slot or clear a law, so a refused state leaves
// both in place.
int32_t ArtistChainerBaseAlg::SetChunk(uint32_t chunkType, const Utils::MCStConstMemObj& in)
{
    // A rack-state reader raises the code of a state it refuses whole.
    try {
        return MatrixChainerALG::SetChunk(chunkType, in);
    } catch (int code) {
        MORVA_LOG(warning, "rack state refused: code " << code);
        return code;
    }
}

// Turns the result of a dry run into a code: 0 when there are slots and each child is known,
// kRackStateNoSlots when there are no slots, kPluginsMissing otherwise. The last case also writes
// the log and may show an alert.
int32_t ArtistChainerBaseAlg::ReportMissingPlugins(int32_t slots, const std::string& missing, bool showList)
{
    if (missing.empty())
        return slots > 0 ? 0 : kRackStateNoSlots;
    // The alert keeps its text; the log says which children and where they
    // were looked for.
    char module[4 * MorvaComponentInfo::kPathUnits] = {};
    GetCD().GetFilePath(module, sizeof module);
    std::string names = missing;
    // Each missing name ends with a line break. The final break is dropped and the others become a
    // comma and a space, so the two lines A and B are logged as "A, B".
    for (size_t at = names.find('\n'); at != std::string::npos; at = names.find('\n', at))
        names.replace(at, 1, at + 1 == names.size() ? "" : ", ");
    MORVA_LOG(error, "children missing from the plug-ins folder " << MorvaFolders::GetPluginsFolder(module).c_str()
                                                                  << ": " << names.c_str());
    PluginViewManager::MCGetUserTextCreateOpts alert;
    alert.fTitle = "Error: Plugin/s missing";
    if (showList) {
        alert.fMessage = "The following plugins are missing:\n\n";
        alert.fMessage << missing.c_str();
    } else {
        alert.fMessage =
            "One or more of your artist DLLs is missing.\nPlease reinstall your plugins or contact Morva "
            "Tech Support for further assistance.";
        alert.fMessage << "\n";
    }
    if (!IsExistSpecificDiagnosticsFolder("suppress_alertbox"))
        PluginViewManager::AlertBox(alert);
    return kPluginsMissing;
}

// A dry run: each slot element is read into a temporary slot that is then thrown away, so the rack
// does not change. It uses the same short-name rule and type lookup as AttachSlotChild. If the two
// differed, a state could pass here and later leave a slot without its child.
int32_t ArtistChainerBaseAlg::CreateSlotsFromPugi(pugi::xml_node state, bool showList)
{
    std::string missing;
    int32_t slots = 0;
    for (pugi::xml_node node = state.child(kSlotElement); node; node = node.next_sibling(kSlotElement)) {
        ++slots;
        cPluginSlot probe;
        probe.ReadFromPugiXML(node, true);
        KeepShortNameForVST3Only(probe.GetStoredChunk());
        if (FindSlotChildType(probe.GetStoredChunk().fIdentity) == nullptr)
            missing.append(probe.GetStoredChunk().fPluginName.c_str()).append("\n");
    }
    return ReportMissingPlugins(slots, missing, showList);
}

int32_t ArtistChainerBaseAlg::CreateSlotsFromXML(const XML::CXMLElement* state, bool showList)
{
    std::string missing;
    int32_t slots = 0;
    for (const auto& child : state->Children()) {
        if (!child->IsName(kSlotElement))
            continue;
        ++slots;
        cPluginSlot probe;
        probe.ReadFromXML(child.get(), true);
        KeepShortNameForVST3Only(probe.GetStoredChunk());
        if (FindSlotChildType(probe.GetStoredChunk().fIdentity) == nullptr)
            missing.append(probe.GetStoredChunk().fPluginName.c_str()).append("\n");
    }
    return ReportMissingPlugins(slots, missing, showList);
}

// Appends a slot that was already read from XML and gives it a child: a waiting one with the same
// identity if the reuse map has it, otherwise a new one. The slot joins the rack first because
// InstantiateSlotChild addresses it by index.
void ArtistChainerBaseAlg::AttachSlotChild(std::unique_ptr<cPluginSlot> owned)
{
    const uint32_t index = static_cast<uint32_t>(GetNumSlots());
    cPluginSlot* slot = InsertSlot(index, std::move(owned));
    KeepShortNameForVST3Only(slot->GetStoredChunk());
    const MCPluginUniqueID identity = slot->GetStoredChunk().fIdentity;
    CChainerElementType* type = FindSlotChildType(identity);
    // A utility element waits under its type's own identity (no vendor).
    const MCPluginUniqueID key =
        type != nullptr && FindPluginType(identity) == nullptr ? MCPluginUniqueID(type->GetComponentInfo()) : identity;
    if (auto it = m_reuse_map.find(key); it != m_reuse_map.end()) {
        CElementInstance* child = it->second;
        // The entry goes as the child moves into the slot, so a second slot with the same identity
        // cannot receive the same child.
        m_reuse_map.erase(it);
        slot->SetPluginName(child->GetName().c_str());
        slot->SetElement(child);
        slot->RestorePresetChunk(IsRackBypassed() ? 1 : 0, 0);
        return;
    }
    if (type != nullptr)
        InstantiateSlotChild(index, type);
    if (slot->HasElement())
        slot->SetPluginName(slot->GetElement()->GetName().c_str());
}

void ArtistChainerBaseAlg::ReadSlotPluginsFromPugi(pugi::xml_node node)
{
    auto slot = std::make_unique<cPluginSlot>();
    // Its "Bypass" and "Delay" marks are read with the slot.
    slot->SetPrivateDataFactory(&CSlotPrivateDataFactory::Default());
    if (pugi::xml_attribute name = node.attribute(kNameAttribute))
        slot->SetSlotName(MCFixedString<127>(name.value()).c_str());
    slot->ReadFromPugiXML(node, true);
    AttachSlotChild(std::move(slot));
}

void ArtistChainerBaseAlg::ReadSlotPluginsFromXML(const XML::CXMLElement* element)
{
    auto slot = std::make_unique<cPluginSlot>();
    // The factory has to be set before the read, as in the pugi reader, or the slot would lack the
    // "Delay" mark that GetDelaySlotIndex looks for.
    slot->SetPrivateDataFactory(&CSlotPrivateDataFactory::Default());
    if (const char* name = element->GetAttribute(kNameAttribute))
        slot->SetSlotName(MCFixedString<127>(name).c_str());
    slot->ReadFromXML(element, true);
    AttachSlotChild(std::move(slot));
}

// Runs after the whole state is read, because a law table may stand before the slots it names and
// only then is the slot count final. A negative target is not a slot index and its law is kept.
void ArtistChainerBaseAlg::DropLawsWithoutTarget()
{
    const uint64_t slots = GetNumSlots();
    auto missing = [slots](int32_t slot) { return slot >= 0 && static_cast<uint64_t>(slot) >= slots; };
    auto dropFrom = [&](MCArtistChainerLinkLawTable& table, const char* what) {
        // The walk goes down because one removal can take several laws. With 3 slots and laws for
        // slots 5, 1 and 5, the visit to index 2 can remove both laws of slot 5. Index 1 may then
        // no longer exist, hence the null test, and index 0 holds the law for slot 1.
        for (size_t i = table.GetNumLaws(); i-- > 0;) {
            const MCArtistChainerLinkLaw* law = table.GetLaw(i);
            if (law == nullptr || !missing(law->trg_slot_id))
                continue;
            MORVA_LOG(warning, "rack state: " << what << " of control " << law->src_param << " names slot "
                                              << law->trg_slot_id << " of " << slots << "; skipped");
            table.RemoveLawsOfSlot(law->trg_slot_id);
        }
    };
    dropFrom(m_link_laws, "link law");
    dropFrom(m_meter_laws, "meter law");
    for (size_t i = m_preset_laws.GetNumLaws(); i-- > 0;) {
        const MCArtistChainerPresetLaw* law = m_preset_laws.GetLaw(i);
        if (law == nullptr || !missing(law->trg_slot_id))
            continue;
        MORVA_LOG(warning, "rack state: preset law of control " << law->src_param << " names slot " << law->trg_slot_id
                                                                << " of " << slots << "; skipped");
        m_preset_laws.RemoveLawBySlotAndSourceParam(law->trg_slot_id, law->src_param);
    }
}

// Works in two passes: the dry run decides whether the state can be used, and only then is the
// rack taken apart and filled again under the three locks. A state for another setup, an empty
// node or a call before discovery is registered returns 0 without any effect.
int32_t ArtistChainerBaseAlg::ReadAlgStateFromXMLNode(pugi::xml_node state, pugi::xml_node, uint32_t setup)
{
    if (setup != GetActiveSetup() || !m_discovery_registered || !state)
        return 0;
    const int32_t check = CreateSlotsFromPugi(state, false);
    if (check == kRackStateNoSlots) {
        if (pugi::xml_node flavor = state.child(kFlavorElement))
            SendAndFreeBuffers(LoadNamedFactoryPreset(flavor.text().get()), 0, true);
        return 0;
    }
    if (check != 0)
        throw check;
    {
        // The rack's changes take the slot lock: it comes first.
        mvThread::ThreadMutexLocker slotLock(m_slot_lock);
        mvThread::ThreadMutexLocker lawLock(m_law_lock);
        mvThread::ThreadMutexLocker viewLock(m_rack_view_lock);
        // This must precede the loop: it parks the present children in the reuse map, where
        // AttachSlotChild looks for them, and clears the slots and laws that the loop adds again.
        RebuildSlotMap();
        for (pugi::xml_node child : state.children()) {
            if (std::strcmp(child.name(), kSlotElement) == 0)
                ReadSlotPluginsFromPugi(child);
            else if (std::strcmp(child.name(), m_link_laws.GetXMLElementName()) == 0)
                m_link_laws.ReadFromXML(child);
            else if (std::strcmp(child.name(), m_meter_laws.GetXMLElementName()) == 0)
                m_meter_laws.ReadFromXML(child);
            else if (std::strcmp(child.name(), m_preset_laws.GetXMLElementName()) == 0)
                m_preset_laws.ReadFromXML(child);
        }
        DropLawsWithoutTarget();
        BuildIORouting();
        RegisterLawMeters();
    }
    QueuePendingChildrenForRelease();
    return 0;
}

// Follows the same steps and lock order as ReadAlgStateFromXMLNode. A change to the sequence
// belongs in both, or a state would load differently depending on the XML back-end.
int32_t ArtistChainerBaseAlg::ReadAlgStateFromXML(const XML::CXMLElement* state, const XML::CXMLElement*,
                                                  uint32_t setup)
{
    if (setup != GetActiveSetup() || !m_discovery_registered || state == nullptr)
        return 0;
    const int32_t check = CreateSlotsFromXML(state, false);
    if (check == kRackStateNoSlots) {
        for (const auto& child : state->Children())
            if (child->IsName(kFlavorElement))
                SendAndFreeBuffers(LoadNamedFactoryPreset(child->GetText()), 0, true);
        return 0;
    }
    if (check != 0)
        throw check;
    {
        // The rack's changes take the slot lock: it comes first.
        mvThread::ThreadMutexLocker slotLock(m_slot_lock);
        mvThread::ThreadMutexLocker lawLock(m_law_lock);
        mvThread::ThreadMutexLocker viewLock(m_rack_view_lock);
        RebuildSlotMap();
        for (const auto& child : state->Children()) {
            if (child->IsName(kSlotElement))
                ReadSlotPluginsFromXML(child.get());
            else if (child->IsName(m_link_laws.GetXMLElementName()))
                m_link_laws.ReadFromXML(child.get());
            else if (child->IsName(m_meter_laws.GetXMLElementName()))
                m_meter_laws.ReadFromXML(child.get());
            else if (child->IsName(m_preset_laws.GetXMLElementName()))
                m_preset_laws.ReadFromXML(child.get());
        }
        DropLawsWithoutTarget();
        BuildIORouting();
        RegisterLawMeters();
    }
    QueuePendingChildrenForRelease();
    return 0;
}

int32_t ArtistChainerBaseAlg::WriteAlgStateToXML(XML::CXMLElement* state)
{
    // The flavor is saved without a layout suffix, so a chainer with another layout adds its own
    // suffix when it reads the name.
    if (state != nullptr)
        state->AddChild(XML::CXMLElement(kFlavorElement, m_current_flavor.c_str()));
    return 0;
}

int32_t ArtistChainerBaseAlg::WriteAlgStateToXMLNode(pugi::xml_node state)
{
    if (state)
        state.append_child(kFlavorElement).text().set(m_current_flavor.c_str());
    return 0;
}
