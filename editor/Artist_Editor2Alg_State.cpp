// The editor state in the rack state: the slots, the dynamic controls, the
// law in edit and the three law tables. The DOM forms carry the same content
// as the pugixml forms, through a copy of the tree.

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/Artist_Editor2Alg.h"
#include "editor/Artist_Editor2SecondaryGUI.h"
#include "framework/CXMLElement.h"
#include "platform/morvalib/PugiXML.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// Converts the editor state to XML and back. All the real work is done on pugixml nodes by
// WriteEditorState and ReadEditorState; the DOM entry points only copy a tree before or after.
// Reading runs in a fixed order: slots, current selection, dynamic controls, law tables, then the
// checks and connections that need all of these. Before it starts, the entry points count the
// control values carried for each setup in sCarriedStates, which ReadDynamicControl consults to
// choose between a restored value and a reset value.
constexpr const char* kSlotElement = "slot";
constexpr const char* kIndexAttribute = "index";
constexpr const char* kNameAttribute = "Name";
constexpr const char* kFlavorElement = "CurrentFlavor";
constexpr const char* kDynamicControlElement = "DynamicControlData";
constexpr const char* kControlNameAttribute = "ControlName";
constexpr const char* kCurrentSlotElement = "CurrentSlotInEdit";
constexpr const char* kCurrentControlElement = "CurrentControlInEdit";
// The DOM and pugixml copies of a state stop this deep; a state of ours is
// far shallower, and the readers below bound their own input.
constexpr int kMaxCopyDepth = 64;

// How many control states the chunk being read carried for each setup: a
// dynamic control past them starts at its reset value, one within keeps the
// restored value. Unknown (a reader called without its chunk): all carried.
// Main thread (state reading).
size_t sCarriedStates[2] = {SIZE_MAX, SIZE_MAX};

// Counts the comma-separated places, empty ones included: "0.5,,1" gives 3. Null, blank or
// comma-only text gives 0.
size_t CountStates(const char* text)
{
    size_t n = 0;
    bool any = false;
    for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
        if (*p == ',')
            ++n;
        else if (*p != ' ')
            any = true;
    }
    return any ? n + 1 : 0;
}

// Holds the counts for the length of one read. The constructor sets both to "all carried" and lets
// the callback lower them; the destructor restores that, so a later read never sees the counts of
// an earlier chunk.
struct CarriedStates {
    template <typename Setups>
    explicit CarriedStates(const Setups& setups)
    {
        sCarriedStates[0] = sCarriedStates[1] = SIZE_MAX;
        setups(sCarriedStates);
    }
    ~CarriedStates() { sCarriedStates[0] = sCarriedStates[1] = SIZE_MAX; }
};

// Decimal text as a 32-bit value: 0 for no number, clamped at the type's ends.
int32_t ToInt32(const char* text)
{
    if (text == nullptr)
        return 0;
    errno = 0;
    // strtoll itself saturates at the ends of long long, so even a number too long for that type
    // reaches the right clamp below.
    const long long v = std::strtoll(text, nullptr, 10);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

double ToDouble(const char* text)
{
    if (text == nullptr)
        return 0.0;
    const double v = std::strtod(text, nullptr);
    // strtod accepts "inf" and "nan" and overflows on text such as "1e999"; all of these become 0
    // so that they cannot reach a parameter.
    return std::isfinite(v) ? v : 0.0;
}

// Clamps instead of wrapping: 40000 becomes 32767.
int16_t ToInt16(int32_t v) { return static_cast<int16_t>(v < INT16_MIN ? INT16_MIN : (v > INT16_MAX ? INT16_MAX : v)); }

// Text is written ahead of the child elements, so its position between them is not kept. At the
// depth limit a node still gets its attributes and text, but its children are left out.
void CopyToPugi(const XML::CXMLElement& from, pugi::xml_node to, int depth)
{
    for (const auto& [name, value] : from.Attributes())
        to.append_attribute(name.c_str()) = value.c_str();
    if (from.GetTextLength() > 0) {
        if (from.IsCData())
            to.append_child(pugi::node_cdata).set_value(from.GetText());
        else
            to.append_child(pugi::node_pcdata).set_value(from.GetText());
    }
    if (depth >= kMaxCopyDepth)
        return;
    for (const auto& child : from.Children())
        CopyToPugi(*child, to.append_child(child->GetName().c_str()), depth + 1);
}

// The reverse copy. Separate pieces of text are joined into one, marked as CDATA if any piece was;
// other node kinds such as comments are skipped.
void CopyToDOM(const pugi::xml_node& from, XML::CXMLElement& to, int depth)
{
    for (pugi::xml_attribute a : from.attributes())
        to.SetAttribute(a.name(), a.value());
    std::string text;
    bool cdata = false;
    for (pugi::xml_node child : from.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += child.value();
            cdata = cdata || child.type() == pugi::node_cdata;
        } else if (child.type() == pugi::node_element && depth < kMaxCopyDepth) {
            CopyToDOM(child, *to.AddChild(child.name()), depth + 1);
        }
    }
    if (!text.empty()) {
        to.SetText(text.c_str());
        to.SetCData(cdata);
    }
}

}  // namespace

// ---- writing ----

int32_t Artist_Editor2Alg::WriteAlgStateToXMLNode(pugi::xml_node state)
{
    // With the window open, the editor state is written only when TakeEditorStateRequest says so,
    // and the base class writes its own form otherwise. Without a window the editor state is
    // always written.
    if (Artist_Editor2SecondaryGUI* window = GetSecondaryGUI(); window != nullptr && !window->TakeEditorStateRequest())
        return ArtistChainerBaseAlg::WriteAlgStateToXMLNode(state);
    return WriteEditorState(state);
}

int32_t Artist_Editor2Alg::WriteAlgStateToXML(XML::CXMLElement* state)
{
    if (state == nullptr)
        return 0;
    if (Artist_Editor2SecondaryGUI* window = GetSecondaryGUI(); window != nullptr && !window->TakeEditorStateRequest())
        return ArtistChainerBaseAlg::WriteAlgStateToXML(state);
    // The temporary root has the same name as the target, but only its child elements are copied
    // back; they are appended to whatever the target already holds.
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(state->GetName().c_str());
    const int32_t rc = WriteEditorState(root);
    for (pugi::xml_node child : root.children())
        CopyToDOM(child, *state->AddChild(child.name()), 1);
    return rc;
}

int32_t Artist_Editor2Alg::WriteEditorState(pugi::xml_node state)
{
    if (!state)
        return 0;
    (void)GetSecondaryGUI();  // a closed window's controls are not read
    for (uint32_t i = 0; i < GetNumSlots(); ++i) {
        cPluginSlot* slot = GetSlot(i);
        if (slot == nullptr)
            continue;
        if (slot->GetElement() != nullptr) {
            ChunkDataStruct refreshed;
            slot->GetPresetChunk(refreshed);
            slot->CommitFloatingWindowState();
        }
        // The index is the rack position, so null entries skipped above leave gaps in the
        // numbering.
        pugi::xml_node node = state.append_child(kSlotElement);
        node.append_attribute(kIndexAttribute) = i;
        MCFixedString<127> name;
        if (slot->GetSlotName(name))
            node.append_attribute(kNameAttribute) = name.c_str();
        slot->WriteToPugiXML(node, m_write_child_data != 0, true, true, true);
    }
    for (const DynamicControlData& record : DynamicControls)
        WriteDynamicControl(state, record);
    state.append_child(kCurrentSlotElement).text().set(static_cast<unsigned int>(CurrentSlotInEdit));
    state.append_child(kCurrentControlElement).text().set(CurrentControlInEdit.c_str());
    m_link_laws.WriteToXML(state);
    m_meter_laws.WriteToXML(state);
    m_preset_laws.WriteToXML(state);
    return 0;
}

void Artist_Editor2Alg::WriteDynamicControl(pugi::xml_node parent, const DynamicControlData& record)
{
    pugi::xml_node node = parent.append_child(kDynamicControlElement);
    node.append_attribute(kControlNameAttribute) = record.ControlName.c_str();
    node.append_child("ParamID").text().set(record.ParamID);
    node.append_child("ControlType").text().set(static_cast<int>(record.ControlType));
    pugi::xml_node flags = node.append_child("Flags");
    // Flags live in the control, not in the record, so without a window there are none to write.
    if (record.Control != nullptr)
        for (int i = 0; i < CEditorTemplateControl::kNumControlFlags; ++i)
            if (record.Control->GetControlFlag(i))
                flags.append_child(ControlFlag2String(i));
    // An empty element is removed, so the reader finds no Flags and does not call ReadFromXMLFlags
    // on the control.
    if (!flags.first_child())
        node.remove_child(flags);
    // The sign is tested before the cast, which would turn a negative ID into a huge index. A
    // record without a parameter is written with reset value 0 and range {0, 0}.
    const sCONTROL_PARAM* param = record.ParamID >= 0 ? GetParam(static_cast<size_t>(record.ParamID)) : nullptr;
    node.append_child("ParamResetValue").text().set(param != nullptr ? param->m_default_real : 0.0);
    std::vector<int32_t> range{0, 0};
    if (param != nullptr) {
        // A toggle with 3 states gives {0, 2}. Other scales give the real values at both ends of
        // the state range, with fractions cut off: -12.5 is written as -12.
        if (param->GetScale() == MCParam_Base::EScale::kToggle)
            range = {0, param->GetScaleToggle() - 1};
        else
            range = {static_cast<int32_t>(param->StateToRealWorld(0.0)),
                     static_cast<int32_t>(param->StateToRealWorld(MCParam_Base::kContinuousMaxState))};
    }
    PugiXML::WriteToXML_Int_Vector(node, "ControlRange", range);
    if (param != nullptr && param->GetScale() == MCParam_Base::EScale::kToggle) {
        pugi::xml_node values = node.append_child("ToggleParamValues");
        for (const std::string& name : param->m_state_names)
            values.append_child("ToggleParamValue").text().set(name.c_str());
    }
    // Positions are stored as whole numbers; the fraction is cut off.
    PugiXML::WriteToXML_Int_Vector(
        node, "ControlPosition",
        {static_cast<int32_t>(record.ControlPosition[0]), static_cast<int32_t>(record.ControlPosition[1])});
}

// ---- reading ----

int32_t Artist_Editor2Alg::ReadAlgStateFromXMLNode(pugi::xml_node state, pugi::xml_node root, uint32_t setup)
{
    // The object is named so that it lives until ReadEditorState has returned; a temporary would
    // reset the counts before they are used.
    const CarriedStates carried([&](size_t(&counts)[2]) {
        if (!root)
            return;
        for (pugi::xml_node s : root.children("setup")) {
            // The default of 2 makes a setup without an index fail the range test and be ignored.
            const uint32_t index = s.attribute(kIndexAttribute).as_uint(2);
            if (index < 2)
                counts[index] = CountStates(s.child("param_states").text().get());
        }
    });
    return ReadEditorState(state, false, setup);
}

int32_t Artist_Editor2Alg::ReadAlgStateFromXML(const XML::CXMLElement* state, const XML::CXMLElement* root,
                                               uint32_t setup)
{
    if (state == nullptr)
        return 0;
    const CarriedStates carried([&](size_t(&counts)[2]) {
        if (root == nullptr)
            return;
        for (const auto& s : root->Children()) {
            const char* index = s->IsName("setup") ? s->GetAttribute(kIndexAttribute) : nullptr;
            const XML::CXMLElement* states = s->FindChild("param_states");
            // Exactly "0" or "1" is accepted, so the digit can be turned into an array index
            // without further checks.
            if (index != nullptr && states != nullptr && (std::strcmp(index, "0") == 0 || std::strcmp(index, "1") == 0))
                counts[index[0] - '0'] = CountStates(states->GetText());
        }
    });
    // Owns the copied nodes and must stay alive while ReadEditorState walks them.
    pugi::xml_document doc;
    pugi::xml_node copy = doc.append_child(state->GetName().c_str());
    CopyToPugi(*state, copy, 1);
    return ReadEditorState(copy, false, setup);
}

int32_t Artist_Editor2Alg::ReadEditorState(pugi::xml_node state, bool legacyNumbers, uint32_t setup)
{
    // Only the active setup's state is applied; for another setup the call succeeds without
    // changing anything.
    if (setup != GetActiveSetup() || !state)
        return 0;
    const int32_t check = CreateSlotsFromPugi(state, false);
    // A state without slots may name a factory preset instead, which is then loaded. With or
    // without one, the result is 0 and the rest of the reader is skipped.
    if (check == kRackStateNoSlots) {
        if (pugi::xml_node flavor = state.child(kFlavorElement))
            SendAndFreeBuffers(LoadNamedFactoryPreset(flavor.text().get()), 0, true);
        return 0;
    }
    // Other errors go back to the caller before the locks are taken and the laws touched.
    if (check != 0)
        return check;
    {
        // The rack's changes take the slot lock: it comes first.
        mvThread::ThreadMutexLocker slotLock(GetSlotLock());
        mvThread::ThreadMutexLocker lawLock(GetLawLock());
        mvThread::ThreadMutexLocker viewLock(GetRackViewLock());
        RebuildSlotMap();
        // The copied law belongs to the tables that are about to be read anew, so the pointer must
        // not survive.
        CopiedLinkLaw = nullptr;
        for (pugi::xml_node node = state.child(kSlotElement); node; node = node.next_sibling(kSlotElement)) {
            ReadSlotPluginsFromPugi(node);
            if (GetNumSlots() == 0)
                continue;
            // The slot just read is taken to be the last one in the rack.
            cPluginSlot* slot = GetSlot(GetLastSlotIndex());
            // Until BuildIORouting runs at the end, inputs read silence and outputs go to the
            // discard channel, so no channel is left without a buffer.
            for (uint32_t i = 0; i < slot->GetNumInputChannels(); ++i)
                slot->SetInputChannel(i, GetSilentInputChannel());
            for (uint32_t i = 0; i < slot->GetNumOutputChannels(); ++i)
                slot->SetOutputChannel(i, GetDiscardChannel());
            slot->SetFloatingWindowScreen(Artist_Editor2SecondaryGUI::kGUIName, 1);
        }
        // The current control and slot keep their present values if the state does not mention
        // them.
        if (pugi::xml_node current = state.child(kCurrentControlElement))
            CurrentControlInEdit = MCFixedString<127>(current.text().get());
        if (pugi::xml_node current = state.child(kCurrentSlotElement))
            CurrentSlotInEdit = ToInt32(current.text().get());
        if (EditorEnabled)
            for (pugi::xml_node node = state.child(kDynamicControlElement); node;
                 node = node.next_sibling(kDynamicControlElement))
                ReadDynamicControl(node, legacyNumbers);
        // Each table names its own element, so the tables may come in any order among the
        // children, and elements with other names are passed over.
        for (pugi::xml_node child : state.children()) {
            if (std::strcmp(child.name(), m_link_laws.GetXMLElementName()) == 0)
                m_link_laws.ReadFromXML(child);
            else if (std::strcmp(child.name(), m_meter_laws.GetXMLElementName()) == 0)
                m_meter_laws.ReadFromXML(child);
            else if (std::strcmp(child.name(), m_preset_laws.GetXMLElementName()) == 0)
                m_preset_laws.ReadFromXML(child);
        }
        // Needs both the slots and the laws in place. Meters are registered only afterwards, for
        // the laws that remain.
        DropLawsWithoutTarget();
        RegisterLawMeters();
    }
    // Done with the locks released; the dynamic controls that the laws attach to were created
    // above.
    AttachLawsToControls();
    BuildIORouting();
    RefreshSecondaryGUI();
    QueuePendingChildrenForRelease();
    return 0;
}

void Artist_Editor2Alg::ReadDynamicControl(pugi::xml_node node, bool /*legacyNumbers*/)
{
    DynamicControlData record;
    record.ControlName = MCFixedString<63>(node.attribute(kControlNameAttribute).value());
    if (pugi::xml_node n = node.child("ControlType"))
        record.ControlType = static_cast<uint32_t>(ToInt32(n.text().get()));
    if (pugi::xml_node n = node.child("ParamID"))
        record.ParamID = ToInt32(n.text().get());
    // The sentinel tells a state without a reset value from one whose reset value is really 0.
    double reset = kNoResetValue;
    if (pugi::xml_node n = node.child("ParamResetValue"))
        reset = ToDouble(n.text().get());
    std::vector<int32_t> position;
    std::vector<int32_t> range;
    PugiXML::ReadFromXML_Int_Vector(node.child("ControlPosition"), position);
    PugiXML::ReadFromXML_Int_Vector(node.child("ControlRange"), range);
    std::vector<std::string> toggles;
    for (pugi::xml_node v : node.child("ToggleParamValues").children())
        toggles.emplace_back(MCFixedString<127>(v.text().get()).c_str());

    // A chunk is outside input: a control must sit on a template parameter
    // that no other dynamic control holds.
    DynamicControlData holder;
    // FindDynamicControlByParam returns 0 when a holder exists. IsTemplateParam comes first
    // because the ID is then cast to an unsigned index and the parameter is used without a null
    // check.
    if (!IsTemplateParam(record.ParamID) || FindDynamicControlByParam(record.ParamID, holder) == 0)
        return;
    sCONTROL_PARAM* param = GetParam(static_cast<size_t>(record.ParamID));
    // The scale is set before any value, since values are interpreted through it. A range with
    // fewer than two numbers leaves the scale as it was.
    if (record.ControlType == kToggleControl)
        SetToggleValues(record.ParamID, toggles);
    else if (range.size() >= 2)
        param->SetScaleLin(range[0], range[1], 0.1);
    // The framework has applied the state's control values before this
    // reader runs: they stay, their real values now in the new scale. The
    // reset value is the control's reset value, and its initial value where
    // the state carried none.
    if (reset != kNoResetValue)
        param->m_default_real = reset;
    // With ParamID 40, a setup that carried 30 values gets the reset value, while one that carried
    // 50 keeps its state, which is set again so that its real value follows the new scale. Without
    // a reset value the state is kept in both cases.
    for (uint32_t s = 0; s < kNumSetups; ++s) {
        if (reset != kNoResetValue && static_cast<size_t>(record.ParamID) >= sCarriedStates[s])
            param->SetRealWorldValueAt(s, reset);
        else
            param->SetStateAt(s, param->m_setups[s].m_state);
    }
    // A coordinate that is absent counts as 0, and one beyond 16 bits is clamped before it becomes
    // a float.
    record.ControlPosition[0] = position.size() >= 1 ? static_cast<float>(ToInt16(position[0])) : 0.0f;
    record.ControlPosition[1] = position.size() >= 2 ? static_cast<float>(ToInt16(position[1])) : 0.0f;
    Artist_Editor2SecondaryGUI* window = GetSecondaryGUI();
    // The parameter is already set up at this point; only the visible control needs the window.
    if (window == nullptr)
        return;
    CEditorTemplateControl* control = window->AddDynamicControl(record, true);
    // Flags can be applied only once the control exists, and AddDynamicControl may return null.
    if (pugi::xml_node flags = node.child("Flags"); flags && control != nullptr)
        control->ReadFromXMLFlags(flags);
}
