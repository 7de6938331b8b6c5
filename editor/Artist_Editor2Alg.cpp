// Construction, destruction and the dynamic controls on template parameters.

#include "editor/Artist_Editor2Alg.h"

#include <algorithm>
#include <cstring>

#include "editor/Artist_Editor2SecondaryGUI.h"

using namespace mvMorvaV14_0_83_84;

namespace {
constexpr uint32_t kEditorMatrixSize = 256;
constexpr int32_t kEditorUpDownFactor = 2;
}  // namespace

Artist_Editor2Alg::Artist_Editor2Alg(const MorvaComponentInfo& info, MTResContainerType* resources, bool editorEnabled)
    : ArtistChainerBaseAlg(info, resources), EditorEnabled(editorEnabled)
{
    m_matrix_size = kEditorMatrixSize;
    SetUpDownFactors(kEditorUpDownFactor, kEditorUpDownFactor);
}

Artist_Editor2Alg::~Artist_Editor2Alg()
{
    // Only an instance that was counted leaves the discovery, and the mark is cleared first so
    // that it leaves once.
    if (CountedInOlderDiscovery != 0) {
        CountedInOlderDiscovery = 0;
        LeaveOlderInterfaceDiscovery();
    }
    AvailableTypes.clear();
    DynamicControls.clear();
}

// The name decides: a parameter counts as a template while its name starts with the prefix, so
// renaming it takes it out. Negative indexes are refused before the cast would turn them into huge
// ones.
bool Artist_Editor2Alg::IsTemplateParam(int32_t param) const
{
    if (param < 0)
        return false;
    const sCONTROL_PARAM* p = GetParam(static_cast<size_t>(param));
    return p != nullptr && std::strncmp(p->m_name.c_str(), kTemplateParamPrefix, kTemplatePrefixLength) == 0;
}

// Returns the lowest template parameter without a record, or -1 when none is left. Nothing is
// reserved here: until RegisterDynamicControl adds a record, a second call gives the same answer.
int32_t Artist_Editor2Alg::FindFreeTemplateParam()
{
    for (int32_t i = kFirstTemplateParam; i <= kLastTemplateParam; ++i) {
        if (!IsTemplateParam(i))
            continue;
        // The name alone is not enough, since a parameter in use can still carry its template
        // name.
        const bool taken = std::any_of(DynamicControls.begin(), DynamicControls.end(),
                                       [i](const DynamicControlData& d) { return d.ParamID == i; });
        if (!taken)
            return i;
    }
    return -1;
}

// m_automation_controls owns the new automation control, while the record only borrows its
// address. The caller's record is filled in as well.
void Artist_Editor2Alg::RegisterDynamicControl(DynamicControlData& record, int32_t automationIndex)
{
    auto automation = std::make_unique<MCAutomationControl>();
    automation->SetName(record.ControlName);
    automation->SetValue(0, record.ParamID);
    record.AutomationControl = automation.get();
    // Clamped to the list: with three controls, -1 inserts at 0 and 9 appends at 3.
    const size_t at = std::min(static_cast<size_t>(std::max(automationIndex, 0)), m_automation_controls.size());
    m_automation_controls.insert(m_automation_controls.begin() + static_cast<std::ptrdiff_t>(at),
                                 std::move(automation));
    // The list keeps a copy, so AutomationControl has to be set before this; DeleteDynamicControl
    // finds the automation control by it.
    DynamicControls.push_back(record);
}

void Artist_Editor2Alg::MakeMeterParam(int32_t param, uint32_t controlType)
{
    if (controlType != kMeterControl || param < 0 || m_meter_params.count(param) != 0)
        return;
    sCONTROL_PARAM* p = GetParam(static_cast<size_t>(param));
    const sCONTROL_PARAM* first = GetParam(0);
    if (p == nullptr || first == nullptr)
        return;
    // Parameter 0 is the model for a meter's range and step; if its scale is not linear, the meter
    // parameter keeps its own scale.
    if (first->GetScale() == MCParam_Base::EScale::kLinear)
        p->SetScaleLin(first->GetMinRealWorld(), first->GetMaxRealWorld(), first->GetStep());
    // This entry stops a second call from adding another meter. DeleteDynamicControl erases it, so
    // the parameter can become a meter again.
    m_meter_params[param] = GetMeterManager().AddMeter(p->m_name.c_str());
}

int32_t Artist_Editor2Alg::GetEditorScrollX()
{
    // The cast drops the fraction before the sign is turned: 12.7 gives -12.
    return -static_cast<int32_t>(GetParamRealWorld(kEditorScrollXControl));
}

void Artist_Editor2Alg::MakeToggleDisplayFunction(int32_t param)
{
    if (sCONTROL_PARAM* p = param >= 0 ? GetParam(static_cast<size_t>(param)) : nullptr)
        p->m_display_function = "DisplayRealWorldString";
}

// Without names the toggle gets the two states Off and On. Graph size, scale and state names must
// agree in number: three names give a graph and a scale of 3.
void Artist_Editor2Alg::SetToggleValues(int32_t param, const std::vector<std::string>& names)
{
    sCONTROL_PARAM* p = param >= 0 ? GetParam(static_cast<size_t>(param)) : nullptr;
    if (p == nullptr)
        return;
    std::vector<std::string> states = names.empty() ? std::vector<std::string>{"Off", "On"} : names;
    p->ResizeGraph(static_cast<unsigned>(states.size()));
    p->SetScaleToggle(static_cast<int32_t>(states.size()));
    // The move empties the local list, so both sizes are taken from it beforehand.
    p->m_state_names = std::move(states);
    MakeToggleDisplayFunction(param);
    p->m_setups[GetActiveSetup()].m_changed = true;
    UpdateGraphAxes(param, CurrentSlotInEdit, CurrentControlInEdit.c_str());
}

void Artist_Editor2Alg::ResetGraphToDefault()
{
    // The graph mode is reset only if that parameter exists yet.
    if (GetNumParams() > static_cast<size_t>(kGraphModeControl))
        SendAndFreeBuffers(UpdateParamRealWorld(kGraphModeControl, 0.0), 0, true);
    CurrentControlInEdit = kNoControl;
    ShowControlInGraph(kDefaultGraphControl, 0);
}

// Removes everything tied to the control's parameter: laws, meter entry, graph display, automation
// control, record and finally the window's control.
void Artist_Editor2Alg::DeleteDynamicControl(CEditorTemplateControl* control)
{
    // Searches from the newest record back. The iterator is used again for the erase near the end,
    // so the steps between must not change DynamicControls.
    auto it = std::find_if(DynamicControls.rbegin(), DynamicControls.rend(),
                           [control](const DynamicControlData& d) { return d.Control == control; });
    // The null test matters because records may have no control, and a null argument would match
    // one of them.
    if (control == nullptr || it == DynamicControls.rend())
        return;
    const DynamicControlData record = *it;
    {
        // The lock covers the copied law and all three law lists, and is released before the
        // window and graph are updated.
        mvThread::ThreadMutexLocker lawLock(GetLawLock());
        if (CopiedLinkLaw != nullptr && CopiedLinkLaw->src_param == record.ParamID)
            CopiedLinkLaw = nullptr;
        m_link_laws.RemoveLawsOfSourceParam(record.ParamID);
        m_meter_laws.RemoveLawsOfSourceParam(record.ParamID);
        // Preset laws of the parameter go with it: a later control on the
        // same template parameter would otherwise load presets it never had.
        for (size_t i = m_preset_laws.GetNumLaws(); i-- > 0;) {
            // Counting down keeps the indexes still to be visited in place when a law is removed.
            const MCArtistChainerPresetLaw* law = m_preset_laws.GetLaw(i);
            if (law != nullptr && law->src_param == record.ParamID)
                m_preset_laws.RemoveLawBySlotAndSourceParam(law->trg_slot_id, law->src_param);
        }
    }
    if (record.ControlType == kMeterControl)
        m_meter_params.erase(record.ParamID);
    RefreshSecondaryGUI();
    // If the graph shows the deleted parameter as its source, it goes back to slot 0 and the
    // default control.
    if (static_cast<int32_t>(GetParamRealWorld(kGraphSourceControl)) == record.ParamID) {
        CurrentSlotInEdit = 0;
        ResetGraphToDefault();
    }
    // Erasing the owning pointer destroys the automation control, so the record's borrowed address
    // is dead from here on.
    m_automation_controls.erase(
        std::remove_if(m_automation_controls.begin(), m_automation_controls.end(),
                       [&record](const auto& a) { return a.get() == record.AutomationControl; }),
        m_automation_controls.end());
    // base() of a reverse iterator points one element past it, so stepping on once first gives the
    // record itself.
    DynamicControls.erase(std::next(it).base());
    // The record is already gone, so FindControlOfParam can no longer return this control through
    // it.
    if (Artist_Editor2SecondaryGUI* window = GetSecondaryGUI())
        window->RemoveDynamicControl(control);
}

void Artist_Editor2Alg::RefreshSecondaryGUI()
{
    if (Artist_Editor2SecondaryGUI* window = GetSecondaryGUI())
        window->RefreshLawConnections();
}

void Artist_Editor2Alg::ShowEditorAlert(const char* title, const char* message)
{
    // Without an open window there is no view to attach the alert to, and the message is dropped.
    Artist_Editor2SecondaryGUI* window = GetSecondaryGUI();
    if (window == nullptr)
        return;
    PluginViewManager::MCGetUserTextCreateOpts alert;
    alert.fView = window->GetPluginView();
    alert.fTitle = title;
    alert.fMessage = message;
    PluginViewManager::AlertBox(alert);
}

// Returns null while the secondary window is closed, even if a record holds the control.
CEditorTemplateControl* Artist_Editor2Alg::FindControlOfParam(int32_t param)
{
    Artist_Editor2SecondaryGUI* window = GetSecondaryGUI();
    if (window == nullptr || param < 0)
        return nullptr;
    // A parameter read from a state keeps its template name: its control is
    // found through its record first.
    for (const DynamicControlData& d : DynamicControls)
        if (d.ParamID == param && d.Control != nullptr)
            return d.Control;
    const sCONTROL_PARAM* p = GetParam(static_cast<size_t>(param));
    return p != nullptr ? window->GetControlPtrByName(p->m_name.c_str()) : nullptr;
}

bool Artist_Editor2Alg::IsToggleParam(int32_t param) const
{
    const sCONTROL_PARAM* p = param >= 0 ? GetParam(static_cast<size_t>(param)) : nullptr;
    return p != nullptr && p->GetScale() == MCParam_Base::EScale::kToggle;
}

// Copies the first matching record and returns 0; otherwise out stays untouched. The copy's
// pointers are borrowed and do not outlive DeleteDynamicControl.
int32_t Artist_Editor2Alg::FindDynamicControlByParam(int32_t param, DynamicControlData& out) const
{
    for (const DynamicControlData& d : DynamicControls)
        if (d.ParamID == param) {
            out = d;
            return 0;
        }
    return kNoDynamicControl;
}
