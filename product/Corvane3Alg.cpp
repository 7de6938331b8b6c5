/*
 * Runs a chainer of child plug-ins whose channel layout, monitor presets and latency depend on the
 * component's sub type. The constructor sets the layout and creates the controls from a resource.
 * Link laws then tie a control to a child: each gives a target slot, and several methods look one
 * up before they address, save or restore that child. Choosing a monitor loads a factory preset,
 * after which the latency is compared with m_latency and the host is told of a change. The pugixml
 * and DOM state readers meet in ReadProductState, and idle calls drive a limited run of tracker
 * text updates.
 */
#include "product/Corvane3Alg.h"

#include <cmath>
#include <cstring>
#include <string>

#include "editor/Artist_Editor2SecondaryGUI.h"
#include "framework/CXMLElement.h"
#include "framework/MCHostSelectors.h"
#include "gui/CRotationKnobStudio.h"
#include "platform/morvalib/CPresetsManager.h"
#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/MCStPath.h"
#include "platform/morvalib/MorvaFolders.h"
#include "platform/morvalib/PluginViewManager.h"
#include "platform/morvalib/PugiXML.h"
#include "platform/morvalib/RM.h"
#include "product/CCorvane3GUI.h"
#include "slots/cPluginSlot.h"

using namespace mvMorvaV14_0_83_84;

namespace {

constexpr uint32_t kBusSize = 64;
constexpr int32_t kRateFactorLimit = 2;
constexpr int32_t kScaledBufferIndex = 7;
// Rates above this count as high: 48000 does not, 88200 and 96000 do. GetRateFactor,
// GetSlotSampleRate and GetUpdateAllBufs share the limit, so that the rate factor, the children's
// rates and "UpDown Active" switch together.
constexpr uint32_t kHalfRateAbove = 50000;
constexpr const char* kSlotElement = "slot";
constexpr const char* kIndexAttribute = "index";
// The law of this control names the one slot that both state writers store.
constexpr int32_t kSlotLawControl = 43;

// Compares as many characters as the prefix has, so "slot", "slot2" and "slots" all match "slot".
bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// A NaN fails both comparisons and comes back unchanged.
double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

Corvane3Alg::Corvane3Alg(const MorvaComponentInfo& info, MTResContainerType*& resources)
    : Artist_Editor2Alg(info, resources)
{
    m_matrix_size = kBusSize;
    SetRateFactorLimit(kRateFactorLimit);
    m_resampling_buffer_index = kScaledBufferIndex;
    Corvane3::Layout layout{};
    // A sub type that FindLayout does not know keeps the channel counts and formats set by the
    // base class.
    if (Corvane3::FindLayout(SubType(), layout)) {
        SetNumInputs(layout.inputs);
        SetNumOutputs(layout.outputs);
        m_input_format = layout.input_format;
        m_output_format = layout.output_format;
    }
    // Null for a sub type without monitors; GetInitialPresetName and SelectMonitor test for that.
    m_monitors = Corvane3::FindMonitorGroup(SubType());
    ReadParamDescription();
    RegisterDisplayCallbacks();
    // Lets OnTimerTick work from the first idle call on; it clears the flag itself when its ticks
    // are used up.
    m_timer_running = true;
}

Corvane3Alg::~Corvane3Alg() = default;

CStandardGUI_X* Corvane3Alg::CreateGUI(MTResContainerType* guiResources, const char* name)
{
    // The null test protects strcmp; a null name takes the second return.
    if (name != nullptr && std::strcmp(name, Artist_Editor2SecondaryGUI::kGUIName) == 0)
        return Artist_Editor2Alg::CreateGUI(guiResources, name);
    return new CCorvane3GUI(guiResources, name);
}

std::unique_ptr<CDrawable> Corvane3Alg::CreateCustomControl(CStandardGUI_X* parent, const char* type)
{
    // The knob is built on its parent, so without one the request goes to the base class, as do
    // all other types.
    if (parent != nullptr && type != nullptr && std::strcmp(type, "RotationKnobStudio") == 0)
        return std::make_unique<CRotationKnobStudio>(parent);
    return Artist_Editor2Alg::CreateCustomControl(parent, type);
}

int32_t Corvane3Alg::OnGUICreated(CStandardGUI_X* gui)
{
    // Windows other than "Primary" end here, without the base call, so the set-up below runs for
    // the main window alone.
    if (gui == nullptr || std::strcmp(gui->GetName().c_str(), "Primary") != 0)
        return 0;
    if (IsEditorEnabled())
        CreateSecondaryGUI();
    Artist_Editor2Alg::OnGUICreated(gui);
    // Applies the monitor-dependent enabling of controls as soon as this component's main window
    // exists.
    if (SubType() == MCFourCC("QKLE").Code())
        EnableMonitorControls();
    return 0;
}

// The controls come from the resource "ParamXML" 1000; an index the
// description leaves out (or a description that cannot be read) still gets a
// plain control, so that every role's index exists.
void Corvane3Alg::ReadParamDescription()
{
    pugi::xml_document doc;
    RM::MCStRes res(GetResContainer(), MCResKey("ParamXML", 1000));
    Utils::MCStMemObj bytes;
    pugi::xml_node params;
    // The tests run left to right, so the parser gets bytes only after a successful copy. If one
    // fails, params stays an empty node; its children form an empty range, and the loop below
    // changes nothing.
    if (res.IsValid() && res.CopyResourceToMCStMemObj(bytes) == 0 && PugiXML::read_xml_from_mem_obj(doc, bytes) == 0)
        params = doc.child("Params");
    else
        MORVA_LOG(warning, "the parameter description is missing; plain controls are used");
    // Starts with a plain entry for each index, named "Control 0", "Control 1" and so on, which
    // the description then overwrites.
    std::vector<sCONTROL_PARAM> described(kNumControls);
    for (uint32_t i = 0; i < kNumControls; ++i) {
        described[i].m_name = "Control ";
        described[i].m_name << i;
    }
    for (pugi::xml_node p : params.children("Param")) {
        // A missing Index reads as kNumControls and is skipped by the range test. If two entries
        // share an index, the later one replaces the values of the earlier.
        const uint32_t index = p.attribute("Index").as_uint(kNumControls);
        if (index >= kNumControls)
            continue;
        sCONTROL_PARAM& param = described[index];
        param.m_name = p.attribute("Name").as_string();
        param.m_units = p.attribute("Units").as_string();
        if (pugi::xml_attribute display = p.attribute("Display"))
            param.m_display_function = display.as_string();
        // "toggle" without Steps gets two steps; any other scale, or none, is linear, from 0 to 1
        // unless Min and Max say otherwise.
        if (std::strcmp(p.attribute("Scale").as_string(), "toggle") == 0)
            param.SetScaleToggle(p.attribute("Steps").as_int(2));
        else
            param.SetScaleLin(p.attribute("Min").as_double(0.0), p.attribute("Max").as_double(1.0));
        // Must follow the scale call, because the bounds are read back from the control. With
        // bounds of 0 and 10, a Default of 12 becomes 10.
        param.m_default_real =
            Clamp(p.attribute("Default").as_double(0.0), param.GetMinRealWorld(), param.GetMaxRealWorld());
        if (index == kLevel)
            m_level_offset = p.attribute("LevelOffset").as_double(0.0);
    }
    // Added in index order, so that the position in the vector is also the order in which the
    // controls are created.
    for (const sCONTROL_PARAM& param : described)
        AddParam(param);
}

// --- layout ---

int32_t Corvane3Alg::LatencyForRate(uint32_t rate) const
{
    int32_t samples = 0;
    // A latency listed for this sub type and rate wins; without one the oversampling steps are the
    // latency.
    return Corvane3::TableLatency(SubType(), rate, samples) ? samples : GetOversamplingSteps();
}

MCFixedString<31> Corvane3Alg::GetLayoutNameSuffix()
{
    // Side-chain inputs do not count towards the name: ten inputs of which two are side chain
    // leave eight, which gives " 7.1" with two outputs. Other output counts and widths get the
    // base's suffix.
    const uint32_t mainInputs = GetNumInputs() - GetNumSideChainInputs();
    if (GetNumOutputs() == 2) {
        switch (mainInputs) {
        case 6: return " 5.1";
        case 8: return " 7.1";
        case 10: return " 7.1.2";
        case 12: return " 7.1.4";
        default: break;
        }
    }
    return Artist_Editor2Alg::GetLayoutNameSuffix();
}

MCFixedString<31> Corvane3Alg::GetInitialPresetName()
{
    // Without a monitor group the name is empty; otherwise the component variant picks the entry.
    if (m_monitors == nullptr)
        return MCFixedString<31>();
    return MCFixedString<31>((*m_monitors)[GetComponentVariant()]);
}

// At 50000 Hz or below the factor is 1, whatever m_rate_factor holds.
int32_t Corvane3Alg::GetRateFactor() const { return GetSampleRate() > kHalfRateAbove ? m_rate_factor : 1; }

// Children with one of the three codes below run at half rate once the rate is high: at 96000 they
// get 48000 and the others 96000. At 48000 all get 48000, and so does an index without a slot.
uint32_t Corvane3Alg::GetSlotSampleRate(uint32_t index)
{
    const uint32_t rate = GetSampleRate();
    cPluginSlot* slot = GetSlotIfValid(index);
    if (slot == nullptr || rate <= kHalfRateAbove)
        return rate;
    const uint32_t code = slot->GetComponentCode();
    if (code == MCFourCC("GNDM").Code() || code == MCFourCC("QLBL").Code() || code == MCFourCC("CVQY").Code())
        return rate / 2;
    return rate;
}

// Pads the chain up to the latency from the table: with 512 listed and 128 oversampling steps, the
// delay child gets 384. A rate that is not listed gives a delay of 0, since LatencyForRate then
// returns the steps themselves. The return value is the base's figure, without the added delay.
int32_t Corvane3Alg::UpdateChainLatency()
{
    const int32_t steps = Artist_Editor2Alg::UpdateChainLatency();
    if (!Corvane3::HasDelayCompensation(SubType()))
        return steps;
    // The index is checked against the slot count before GetDelaySlot is asked for the slot.
    if (GetDelaySlotIndex() < GetNumSlots())
        if (cPluginSlot* slot = GetDelaySlot(); slot != nullptr && slot->GetElement() != nullptr)
            slot->GetElement()->SetControllerValueByName(MCFixedString<127>("Delay"),
                                                         LatencyForRate(GetSampleRate()) - GetOversamplingSteps());
    return steps;
}

int32_t Corvane3Alg::ChangeSampleRateSelf()
{
    // Stored before the base call, so that code run by it finds the latency of the new rate.
    // ReportLatencyIfChanged later compares with this value and stays silent if nothing else has
    // changed.
    m_latency = LatencyForRate(GetSampleRate());
    Artist_Editor2Alg::ChangeSampleRateSelf();
    return 0;
}

// Finds the child that a control is linked to. The law is handed out even when the result is null
// because its slot is negative or empty, so callers test the returned child before using either.
CElementInstance* Corvane3Alg::LawChild(int32_t source, const MCArtistChainerLinkLaw*& law)
{
    law = GetLinkLawTable().FindLawBySourceParam(source);
    if (law == nullptr || law->trg_slot_id < 0)
        return nullptr;
    cPluginSlot* slot = GetSlotIfValid(static_cast<uint32_t>(law->trg_slot_id));
    return slot != nullptr ? slot->GetElement() : nullptr;
}

int32_t Corvane3Alg::GetTrackerSlotId()
{
    // Gives -1 when control 57 has no law; a law's own negative slot id is passed on as it is.
    const MCArtistChainerLinkLaw* law = GetLinkLawTable().FindLawBySourceParam(57);
    return law != nullptr ? law->trg_slot_id : -1;
}

// --- presets, state, timer ---

int32_t Corvane3Alg::InitChildComponents()
{
    // The base prepares the children before the reset preset is loaded into the plug-in.
    Artist_Editor2Alg::InitChildComponents();
    int32_t result = 0;
    // The stand-in presets manager keeps no current preset name, so no user
    // default preset is ever loading here: "Full Reset" always follows.
    if (Preset::CPresetsManager* presets = GetPresetsManager()) {
        result = presets->LoadFactoryPresetToPluginByName(this, GetFullResetPresetName().c_str(), false);
        // The rack is no longer the variant's monitor: choosing that monitor
        // must load it again.
        if (result == 0)
            m_current_flavor = GetFullResetPresetName().c_str();
    }
    // A missing data folder brings up the alert but leaves the result of the preset load as it
    // was.
    const MCFixedString<1023> data = MorvaFolders::GetDataFolder();
    if (data.IsEmpty() || !FM::MCStPath(data.c_str()).IsFolder()) {
        PluginViewManager::MCGetUserTextCreateOpts alert;
        alert.fTitle = "Alert";
        alert.fMessage =
            "Morva 'Corvane3' is missing some files. \nPlease re-install the plug-in or contact Morva Tech "
            "Support";
        PluginViewManager::AlertBox(alert);
    }
    return result;
}

Corvane3Alg::BUFFER_HEADER* Corvane3Alg::LoadNamedFactoryPreset(const char* flavor)
{
    // The flag is up just for the length of the base call, so that code run inside it can tell a
    // load by name from other loads.
    m_named_preset_load = true;
    BUFFER_HEADER* buffers = Artist_Editor2Alg::LoadNamedFactoryPreset(flavor);
    m_named_preset_load = false;
    return buffers;
}

int32_t Corvane3Alg::MarkStateChanged()
{
    m_initial_preset_loaded = true;
    return 0;
}

void Corvane3Alg::SelectMonitor(int32_t index)
{
    // Ignores the request when there is no group, when the index is outside 0 to 2 or when that
    // place in the group has an empty name.
    if (m_monitors == nullptr || index < 0 || index > 2 || (*m_monitors)[index][0] == '\0')
        return;
    // The toolbar name is held still while the preset goes in, and its updates are switched on
    // again straight after.
    SetPluginValue_bool("UpdateToolbarName", false);
    SendAndFreeBuffers(LoadNamedFactoryPreset((*m_monitors)[index]), 0, true);
    SetPluginValue_bool("UpdateToolbarName", true);
    if (SubType() == MCFourCC("QKLE").Code())
        EnableMonitorControls();
    // Comes last, because the newly loaded preset may have changed the oversampling steps that
    // LatencyForRate falls back on.
    ReportLatencyIfChanged();
}

// Tells the host just of real changes: going from 64 to 96 sends 96 once, and a second call at 96
// sends nothing. The new value is stored before the host is called, so a call back into the
// plug-in sees it.
void Corvane3Alg::ReportLatencyIfChanged()
{
    const int32_t latency = LatencyForRate(GetSampleRate());
    if (latency == m_latency)
        return;
    m_latency = latency;
    CallHost(HostSelector::kNotifyHost43, latency, 0, 0);
}

void Corvane3Alg::EnableMonitorControls()
{
    // At exactly 1.0, controls 93 to 100 get true as their disabled mode and 101 to 108 get false;
    // any other value swaps the two groups. Each control is also marked as changed.
    const bool second = GetParamState(kMonitor) == 1.0;
    for (uint32_t c = 93; c <= 108; ++c)
        if (sCONTROL_PARAM* p = GetParam(c)) {
            p->UpdateDisabledMode(GetActiveSetup(), c <= 100 ? second : !second);
            p->m_setups[GetActiveSetup()].m_changed = true;
        }
}

// Takes the children in document order and tells them apart by the start of the element name, with
// "slot" tested first. Elements that match nothing are skipped.
int32_t Corvane3Alg::ReadProductState(pugi::xml_node state)
{
    int32_t result = 0;
    for (pugi::xml_node child : state.children()) {
        if (StartsWith(child.name(), kSlotElement)) {
            // An element without an index counts as slot 0; an index without a slot is ignored.
            const auto index = static_cast<uint16_t>(child.attribute(kIndexAttribute).as_int(0));
            if (cPluginSlot* slot = GetSlotIfValid(index)) {
                // The slot's content has to be read before RestorePresetChunk can apply it. The
                // rack's bypass state goes along as the first argument.
                slot->ReadFromPugiXML(child, false);
                result = slot->RestorePresetChunk(IsRackBypassed() ? 1 : 0, 0);
            }
        } else if (StartsWith(child.name(), GetLinkLawTable().GetXMLElementName())) {
            GetLinkLawTable().ReadFromXML(child);
        } else if (StartsWith(child.name(), GetMeterTable().GetXMLElementName())) {
            GetMeterTable().ReadFromXML(child);
        } else if (StartsWith(child.name(), GetPresetsTable().GetXMLElementName())) {
            GetPresetsTable().ReadFromXML(child);
        }
    }
    return result;
}

int32_t Corvane3Alg::ReadAlgStateFromXMLNode(pugi::xml_node state, pugi::xml_node root, uint32_t setup)
{
    // A setup number out of range means the active one. Until the initial preset is loaded the
    // base reads the state; afterwards a state for the inactive setup is accepted with 0 but not
    // applied.
    if (setup >= kNumSetups)
        setup = GetActiveSetup();
    if (!IsInitialPresetLoaded())
        return Artist_Editor2Alg::ReadAlgStateFromXMLNode(state, root, setup);
    if (setup != GetActiveSetup())
        return 0;
    return ReadProductState(state);
}

// The DOM reader reads the same state as the pugixml one: the text of the
// element goes through pugixml, so that a state written by either back-end
// reads back through the other.
int32_t Corvane3Alg::ReadAlgStateFromXML(const XML::CXMLElement* state, const XML::CXMLElement* root, uint32_t setup)
{
    if (setup >= kNumSetups)
        setup = GetActiveSetup();
    // A null element also goes to the base class, so the conversion to text below can rely on
    // having one.
    if (!IsInitialPresetLoaded() || state == nullptr)
        return Artist_Editor2Alg::ReadAlgStateFromXML(state, root, setup);
    if (setup != GetActiveSetup())
        return 0;
    std::string text;
    pugi::xml_document doc;
    // Failing to write the text or to parse it gives kBadArgument before any slot or table has
    // been touched.
    if (state->ToText(text) != 0 || PugiXML::read_xml_from_string(doc, text) != 0)
        return kBadArgument;
    // The parsed document wraps the state element, so its first child is the node that the pugixml
    // path receives directly.
    return ReadProductState(doc.first_child());
}

int32_t Corvane3Alg::WriteAlgStateToXMLNode(pugi::xml_node state)
{
    if (!state)
        return 0;
    // Without a usable law nothing is written and the call still succeeds.
    const MCArtistChainerLinkLaw* law = GetLinkLawTable().FindLawBySourceParam(kSlotLawControl);
    if (law == nullptr || law->trg_slot_id < 0)
        return 0;
    if (cPluginSlot* slot = GetSlotIfValid(static_cast<uint32_t>(law->trg_slot_id))) {
        pugi::xml_node node = state.append_child(kSlotElement);
        // ReadProductState finds the slot again by this attribute, so a child stored from slot 3
        // returns to slot 3.
        node.append_attribute(kIndexAttribute) = law->trg_slot_id;
        slot->WriteToPugiXML(node, true, false, false, false);
    }
    return 0;
}

int32_t Corvane3Alg::WriteAlgStateToXML(XML::CXMLElement* state)
{
    if (state == nullptr)
        return 0;
    // Follows the same steps as WriteAlgStateToXMLNode. Element name, attribute and flags must
    // stay alike in both, because states from either one are read by the same code.
    const MCArtistChainerLinkLaw* law = GetLinkLawTable().FindLawBySourceParam(kSlotLawControl);
    if (law == nullptr || law->trg_slot_id < 0)
        return 0;
    if (cPluginSlot* slot = GetSlotIfValid(static_cast<uint32_t>(law->trg_slot_id))) {
        XML::CXMLElement* node = state->AddChild(kSlotElement);
        node->SetAttribute(kIndexAttribute, law->trg_slot_id);
        slot->WriteToXML(node, true, false, false, false);
    }
    return 0;
}

int32_t Corvane3Alg::HandleAlgEvent(int32_t event, int32_t value)
{
    if (event != 43)
        return 0;
    const MCArtistChainerLinkLaw* law = nullptr;
    // The law gives both the child and, in trg_lead_param, the child's parameter whose menu is to
    // be set.
    CElementInstance* child = LawChild(kChildMenu, law);
    if (child == nullptr)
        return 0;
    // With lead parameter 12 and value 3 the text is "{command: set-menu-selection-by-param,
    // param: 12, selection-index: 3}".
    std::string command = "{command: set-menu-selection-by-param, param: " + std::to_string(law->trg_lead_param) +
                          ", selection-index: " + std::to_string(value) + "}";
    // The call takes a buffer for the reply, but its content is not looked at.
    Utils::MCStMemObj reply;
    child->TextCommandWithReply(command.c_str(), &reply);
    return 0;
}

void Corvane3Alg::BypassChangedSelf()
{
    // Mirrors the bypass state on a control of its own before the base reacts. The latency check
    // follows the base call, so it sees whatever that call changed.
    SetControl(kBypassDisplay, GetBypass() ? 1.0 : 0.0);
    Artist_Editor2Alg::BypassChangedSelf();
    ReportLatencyIfChanged();
}

int32_t Corvane3Alg::ChangeActiveSetup(int32_t setup)
{
    // As an unsigned number a negative setup becomes very large (-1 gives 4294967295), so the
    // single comparison below catches it too.
    const uint32_t target = static_cast<uint32_t>(setup);
    if (target >= kNumSetups)
        return Artist_Editor2Alg::ChangeActiveSetup(setup);
    const sCONTROL_PARAM* monitor = GetParam(kMonitor);
    // Compared before the switch, because afterwards GetActiveSetup would name the target and the
    // two states would be the same one.
    const bool differs =
        monitor != nullptr && monitor->m_setups[target].m_state != monitor->m_setups[GetActiveSetup()].m_state;
    const int32_t result = Artist_Editor2Alg::ChangeActiveSetup(setup);
    // Loads the other monitor's preset only after a successful switch. The state is cut to a whole
    // number, so 1.0 selects entry 1.
    if (result == 0 && differs)
        SelectMonitor(static_cast<int32_t>(std::trunc(monitor->m_setups[target].m_state)));
    return result;
}

Corvane3Alg::BUFFER_HEADER* Corvane3Alg::GetUpdateAllBufs(int64_t a, int64_t b, int64_t c)
{
    if (!IsKFamilyComponent())
        UpdateLevelFromPercent();
    // Set before the base gathers the buffers, so that they can carry the current bypass state.
    SetControl(kBypassDisplay, GetBypass() ? 1.0 : 0.0);
    BUFFER_HEADER* buffers = Artist_Editor2Alg::GetUpdateAllBufs(a, b, c);
    // Gives 1.0 at 96000 and 0.0 at 48000; each child of type "UDSR" receives it below, after the
    // buffers are made.
    const double active = GetSampleRate() > kHalfRateAbove ? 1.0 : 0.0;
    for (uint32_t i = 0; i < GetNumSlots(); ++i)
        if (cPluginSlot* slot = GetSlot(i); slot != nullptr && slot->GetElement() != nullptr)
            if (slot->GetElement()->GetAlgType() == MCFourCC("UDSR"))
                slot->GetElement()->SetControllerValueByName(MCFixedString<127>("UpDown Active"), active);
    return buffers;
}

void Corvane3Alg::OnTimerTick()
{
    if (!m_timer_running)
        return;
    MCFixedString<127> current;
    // While the tracker is active the new text is compared with this fixed phrase, otherwise with
    // the text the control shows now.
    if (std::trunc(Real(kTrackerActive)) != 0.0)
        current = "tracking device";
    else
        GetParamValueString(kTrackerText, current);
    MCFixedString<127> fresh;
    // Writes the control when the lookup succeeded and the text differs, which spares the control
    // an update on ticks that bring nothing new.
    if (GetTrackerValueText(kTrackerText, fresh, false) == 0 && !(fresh == current))
        if (sCONTROL_PARAM* p = GetParam(kTrackerText))
            p->SetValueString(GetActiveSetup(), fresh.c_str());
    // Counts the ticks that did work. When kTrackerTicks is reached the flag drops, and later idle
    // calls return at the top.
    if (++m_ticks >= kTrackerTicks)
        m_timer_running = false;
}

// The shell's idle calls stand for the framework timer: one tick each.
int32_t Corvane3Alg::DoIdle(int16_t argument)
{
    // The tick comes first, so the base's idle work already sees the new tracker text.
    OnTimerTick();
    return Artist_Editor2Alg::DoIdle(argument);
}
