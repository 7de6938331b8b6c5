// The editor's window, its child discovery and the overrides of routing,
// sample-rate change and slot removal that keep the editor state whole.
// Main thread.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "editor/Artist_Editor2Alg.h"
#include "editor/Artist_Editor2SecondaryGUI.h"
#include "framework/MCHostSelectors.h"
#include "platform/morvalib/RM.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// Builds and tracks the secondary window, merges the two process-wide lists of child types into
// the types this instance offers, and takes a slot out of the rack. The window pointer is checked
// against the GUI map at each use through GetSecondaryGUI, so a closed window is noticed late but
// before it is touched. Discovery fills the shared list first and BuildAvailableTypes then derives
// AvailableTypes from it. Slot removal first corrects laws and inputs by slot number, then changes
// the rack, then rebuilds order and routing.
constexpr const char* kPrimaryGUIName = "Primary";
constexpr const char* kGUIXMLType = "GUIXML";

// Shared by every editing instance of the process.
struct OlderInterfaceDiscovery {
    // Guards the two lists below; the instance counter is atomic and is changed without it.
    std::mutex lock;
    std::atomic<int32_t> instances{0};
    std::vector<std::unique_ptr<CChainerElementType>> olderTypes;
    std::vector<CChainerElementType*> newerTypes;  // the catalogue's; not owned
};

OlderInterfaceDiscovery& Discovery()
{
    // A function-local static is constructed on first use, so no start-up order between source
    // files matters.
    static OlderInterfaceDiscovery discovery;
    return discovery;
}

}  // namespace

// ---- window ----

CStandardGUI_X* Artist_Editor2Alg::CreateGUI(MTResContainerType* guiResources, const char* name)
{
    if (name != nullptr && std::strcmp(name, Artist_Editor2SecondaryGUI::kGUIName) == 0) {
        auto* gui = new Artist_Editor2SecondaryGUI(guiResources, name);
        // Controls and laws may still refer to an earlier window's controls, so those references
        // go before the new window is recorded.
        ForgetWindowControls();
        SecondaryGUI = gui;
        return gui;
    }
    return ArtistChainerBaseAlg::CreateGUI(guiResources, name);
}

void Artist_Editor2Alg::CreateSecondaryGUI()
{
    CStandardGUI_X* primary = GetGUIPtr(kPrimaryGUIName);
    // The window borrows the primary GUI's resources, so without a primary there is nothing to
    // build from; an existing window is kept.
    if (primary == nullptr || GetGUIPtr(Artist_Editor2SecondaryGUI::kGUIName) != nullptr)
        return;
    const int32_t rc = CreateGuiAndAddToMap(primary->GetGUIResources(), Artist_Editor2SecondaryGUI::kGUIName,
                                            kGUIXMLType, kSecondaryGUIXMLId);
    // A window that failed to build is gone from the map; so is our pointer.
    Artist_Editor2SecondaryGUI* window = GetSecondaryGUI();
    if (window == nullptr)
        return;
    (void)rc;
    RefreshSecondaryGUI();
    window->ShowUpDownSamplingWarning(UpDownSamplingState == 2);
}

int32_t Artist_Editor2Alg::OpenSecondaryGUI()
{
    const char* name = Artist_Editor2SecondaryGUI::kGUIName;
    // The first dimension sits in the low 16 bits and the second in the high 16: 800 and 600 give
    // 800 + 600 * 65536 = 39322400.
    uint32_t size = static_cast<uint32_t>(SecondaryGUISize[0]) | static_cast<uint32_t>(SecondaryGUISize[1]) << 16;
    const int32_t rc =
        CallHost(HostSelector::kOpenGUIWindow, reinterpret_cast<intptr_t>(name), static_cast<intptr_t>(size));
    char pluginName[256] = {};
    GetCD().GetPluginName(pluginName, sizeof pluginName);
    m_window_title = (std::string(kWindowTitlePrefix) + " - " + pluginName).c_str();
    CallHost(HostSelector::kSetGUIWindowTitle, reinterpret_cast<intptr_t>(name),
             reinterpret_cast<intptr_t>(m_window_title.c_str()));
    return rc;
}

Artist_Editor2SecondaryGUI* Artist_Editor2Alg::GetSecondaryGUI()
{
    // Only the pointer values are compared; a stale window is never dereferenced. Callers must use
    // this method rather than the SecondaryGUI field, because the field can outlive the window.
    if (SecondaryGUI != nullptr && GetGUIPtr(Artist_Editor2SecondaryGUI::kGUIName) != SecondaryGUI) {
        SecondaryGUI = nullptr;
        ForgetWindowControls();
    }
    return SecondaryGUI;
}

// Drops the references to window controls but keeps the records and laws themselves, so a later
// window can be filled from them.
void Artist_Editor2Alg::ForgetWindowControls()
{
    for (DynamicControlData& d : DynamicControls)
        d.Control = nullptr;
    for (size_t i = 0; i < m_link_laws.GetNumLaws(); ++i)
        m_link_laws.GetLaw(i)->m_user_value = 0;
    for (size_t i = 0; i < m_meter_laws.GetNumLaws(); ++i)
        m_meter_laws.GetLaw(i)->m_user_value = 0;
    for (size_t i = 0; i < m_preset_laws.GetNumLaws(); ++i)
        m_preset_laws.GetLaw(i)->m_user_value = 0;
}

// ---- routing and sample rate ----

int32_t Artist_Editor2Alg::ChangeSampleRateSelf()
{
    UpDownSamplingState = RefreshUpDownSampling();
    if (Artist_Editor2SecondaryGUI* window = GetSecondaryGUI())
        window->ShowUpDownSamplingWarning(UpDownSamplingState == 2);
    return ArtistChainerBaseAlg::ChangeSampleRateSelf();
}

void Artist_Editor2Alg::BuildIORouting()
{
    ArtistChainerBaseAlg::BuildIORouting();
    // The slots or their channels changed: the slot views show them anew.
    MarkSlotViewsForUpdate();
    // Routing can change what RefreshUpDownSampling finds, so the sampling state and its warning
    // are worked out again, after the base class has built the new routing.
    if (EditorEnabled)
        (void)ChangeSampleRateSelf();
}

// ---- discovery ----

int32_t Artist_Editor2Alg::DiscoverChildComponents()
{
    if (EditorEnabled) {
        const int32_t older = DiscoverOlderInterfaceChildren();
        if (older != 0)
            return older;
    }
    const int32_t rc = ArtistChainerBaseAlg::DiscoverChildComponents();
    if (rc != 0)
        return rc;
    bool empty = false;
    {
        // The catalogue lock is taken before the discovery lock and covers the copy of the type
        // pointers.
        CatalogueReadLock catalogue;
        std::lock_guard<std::mutex> lock(Discovery().lock);
        Discovery().newerTypes = GetChildPluginsTypeList();
        empty = Discovery().newerTypes.empty();
    }
    if (!empty) {
        ScanMode = 0;
    } else {
        ScanMode = 1;
        if (sCONTROL_PARAM* p = GetParam(kScanModeControl)) {
            p->SetRealWorldValueAt(GetActiveSetup(), 1.0);
            RefreshAllParams();
        }
    }
    // BuildAvailableTypes takes the discovery lock itself, and std::mutex is not recursive, so the
    // block above must have released it by now.
    BuildAvailableTypes(ScanMode);
    return 0;
}

// The older interface's children are offered by the chainer's own catalogue
// here; the editor keeps its share of the process-wide list.
int32_t Artist_Editor2Alg::DiscoverOlderInterfaceChildren()
{
    // Discovery may run again for the same instance; the flag keeps it from being counted twice.
    if (CountedInOlderDiscovery != 0)
        return 0;
    CountedInOlderDiscovery = 1;
    Discovery().instances.fetch_add(1);
    return 0;
}

void Artist_Editor2Alg::LeaveOlderInterfaceDiscovery()
{
    // fetch_sub returns the value before the subtraction, so 1 marks the last instance. With two
    // instances the first to leave sees 2 and the shared list stays.
    if (Discovery().instances.fetch_sub(1) != 1)
        return;
    std::lock_guard<std::mutex> lock(Discovery().lock);
    Discovery().olderTypes.clear();
}

// Types of the preferred generation go in first, older for mode 1 and newer otherwise; a type of
// the other generation is added only if its subtype code is not there yet. Sorting comes last, so
// precedence decides which generation is kept, not where it is listed.
void Artist_Editor2Alg::BuildAvailableTypes(uint32_t mode)
{
    std::lock_guard<std::mutex> lock(Discovery().lock);
    std::vector<CChainerElementType*> older;
    for (const auto& t : Discovery().olderTypes)
        older.push_back(t.get());
    const std::vector<CChainerElementType*>& newer = Discovery().newerTypes;
    const std::vector<CChainerElementType*>& first = mode == 1 ? older : newer;
    const std::vector<CChainerElementType*>& other = mode == 1 ? newer : older;
    AvailableTypes.clear();
    for (CChainerElementType* t : first)
        if (t != nullptr)
            AvailableTypes.push_back(t);
    auto present = [this](uint32_t code) {
        return std::any_of(AvailableTypes.begin(), AvailableTypes.end(),
                           [code](const CChainerElementType* t) { return t->GetComponentSubType() == code; });
    };
    for (CChainerElementType* t : other)
        if (t != nullptr && !present(t->GetComponentSubType()))
            AvailableTypes.push_back(t);
    std::sort(AvailableTypes.begin(), AvailableTypes.end(), ElementTypeLess);
}

// ---- slot removal ----

int32_t Artist_Editor2Alg::CountHiddenSlots()
{
    int32_t n = 0;
    for (uint32_t i = 0; i < GetNumSlots(); ++i)
        if (cPluginSlot* slot = GetSlot(i); slot != nullptr && slot->fHiddenUtility != 0)
            ++n;
    return n;
}

int32_t Artist_Editor2Alg::RemoveChildPlugin(uint32_t index)
{
    if (!IsValidSlotIndex(index))
        return 0;
    const auto removed = static_cast<int32_t>(index);
    {
        // The law lock covers all renumbering and is released before the rack changes, since those
        // take the slot lock, which elsewhere comes before the law lock.
        mvThread::ThreadMutexLocker lawLock(GetLawLock());
        if (CopiedLinkLaw != nullptr && CopiedLinkLaw->trg_slot_id == removed)
            CopiedLinkLaw = nullptr;
        m_meter_laws.RemoveLawsOfSlot(removed);
        m_link_laws.RemoveLawsOfSlot(removed);
        // Preset laws of the slot go too: they would load their presets into
        // whichever child moves into the slot's place.
        for (size_t i = m_preset_laws.GetNumLaws(); i-- > 0;)
            if (const MCArtistChainerPresetLaw* law = m_preset_laws.GetLaw(i);
                law != nullptr && law->trg_slot_id == removed)
                m_preset_laws.RemoveLawBySlotAndSourceParam(law->trg_slot_id, law->src_param);
        // Inputs store slot numbers. When slot 1 goes, an input reading slot 1 is cleared, one
        // reading slot 3 now reads 2, and negative sources match neither test and stay.
        for (uint32_t s = 0; s < GetNumSlots(); ++s) {
            cPluginSlot* slot = GetSlot(s);
            if (slot == nullptr)
                continue;
            std::vector<ArtistInput>& inputs = slot->GetArtistInputs();
            for (uint32_t i = 0; i < inputs.size(); ++i) {
                if (inputs[i].fSource == removed)
                    slot->ClearArtistInput(i);
                else if (inputs[i].fSource > removed)
                    slot->SetArtistInput(inputs[i].fSource - 1, inputs[i].fChannel, i);
            }
        }
        // Old slot number to new, -1 for the removed one: removing slot 1 of 4 gives {0, -1, 1,
        // 2}.
        std::vector<int32_t> map;
        for (int32_t s = 0; s < static_cast<int32_t>(GetNumSlots()); ++s)
            map.push_back(s < removed ? s : (s == removed ? -1 : s - 1));
        m_link_laws.RemapSlotIds(map);
        m_meter_laws.RemapSlotIds(map);
        m_preset_laws.RemapSlotIds(map);
    }
    // The child goes to the chainer's release queue; the slot leaves the
    // rack, whose views let go of it first.
    ClearSlot(index, 0);
    RemoveSlot(index);
    QueuePendingChildrenForRelease();
    // -1 means not counted yet. The count is taken after the slot has left the rack.
    if (HiddenSlotCount == -1)
        HiddenSlotCount = CountHiddenSlots();
    const auto count = static_cast<int32_t>(GetNumSlots());
    // True when at most one slot that is not hidden remains: with two hidden slots, a count of 3
    // or 2.
    if (count == HiddenSlotCount + 1 || count == HiddenSlotCount) {
        WireFirstSlot();
        WireOutputsThrough();
    }
    SortSlotsByInputs();
    BuildIORouting();
    RefreshSecondaryGUI();
    return 0;
}
