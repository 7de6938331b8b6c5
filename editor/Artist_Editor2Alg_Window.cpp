// What the editor does for its window: the window's custom controls (the
// slot rack and the link-law graph), the child view inside it, the view
// mode and the rack's scroll, names, positions and reset values of dynamic
// controls, the connection lines and the meter and sensitivity laws made
// from the window. Main thread (the GUI's).

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/Artist_Editor2Alg.h"
#include "editor/Artist_Editor2SecondaryGUI.h"
#include "editor/CArtist2SlotsContainer.h"
#include "editor/DrawLinkLawGraph.h"
#include "platform/morvalib/ControllerAutomationInfo.h"
#include "platform/morvalib/MeterManager.h"
#include "platform/morvalib/PluginViewManager.h"
#include "slots/CMatrixLevelElements.h"

using namespace mvMorvaV14_0_83_84;
namespace PVM = PluginViewManager;

namespace {

// Connects the editor to its window's slot rack and law lines. The rack reaches slots, wiring and
// scroll through one host object that forwards to the editor, which also keeps raw pointers to the
// racks it creates until they are forgotten. The scroll controls feed EditorOrigin, and that
// shared offset then shifts the rack, the child view and the slot ends of the lines. Laws carry
// their source control as an integer in m_user_value, and the line builder turns it back into a
// pointer. A rebuild of the slots drops the dynamic control records and what hangs on them.
constexpr const char* kSlotsContainerClass = "SlotsContainer";
constexpr const char* kArtistGraphClass = "ArtistGraph";
constexpr const char* kGraphFactoryName = "DrawLinkLawGraph";
constexpr uint32_t kMeterCountCode = 0x4D657472;   // 'Metr'
constexpr uint32_t kBypassMeterCode = 0x62797073;  // 'byps'
constexpr uint32_t kMenuKind = 14;
// A child tells how many meters it has: no more entries than this are made.
constexpr uint32_t kMaxChildMeters = 1024;

// The sum is made in int, so two large shorts cannot overflow. The division drops the fraction
// toward zero: 10 and 21 give 15, -3 and 0 give -1.
int16_t Centre(short a, short b) { return static_cast<int16_t>((static_cast<int>(a) + b) / 2); }

// The slots, their wiring and the editor's state as the slot rack asks for them.
class EditorWiringHost final : public Artist2WiringEditor {
public:
    explicit EditorWiringHost(Artist_Editor2Alg& editor) noexcept : m_editor(editor) {}

    uint32_t GetNumSlots() const override { return m_editor.GetNumSlots(); }
    cPluginSlot* GetSlot(uint32_t index) const override { return m_editor.GetSlotIfValid(index); }
    int32_t GetSlotIndexRelativeToSummer(uint32_t output) const override
    {
        // The editor answers with an unsigned index, and one outside the slots means none. The
        // rack gets -1 for that: with 4 slots, 3 stays 3, while 4 or UINT32_MAX becomes -1.
        const uint32_t slot = m_editor.GetSlotIndexRelativeToSummer(static_cast<int32_t>(output));
        return slot < m_editor.GetNumSlots() ? static_cast<int32_t>(slot) : -1;
    }
    // The side-chain inputs are counted within the editor's inputs, so 6 inputs with 2 side chains
    // leave 4. The side-chain count must not exceed the total, because the result is unsigned.
    uint32_t GetNumChainerInputs() const override { return m_editor.GetNumInputs() - m_editor.GetNumSideChainInputs(); }
    uint32_t GetNumChainerOutputs() const override { return m_editor.GetNumOutputs(); }
    uint32_t GetNumChainerSideChainInputs() const override { return m_editor.GetNumSideChainInputs(); }
    int32_t GetSelectedSlotIndex() const override
    {
        const uint32_t index = m_editor.GetSelectedSlotIndex();
        return index < m_editor.GetNumSlots() ? static_cast<int32_t>(index) : -1;
    }
    void SetSlotSelected(uint32_t index, bool select) override { m_editor.SetSlotSelected(index, select); }
    void ShowSlotGUI(uint32_t index, bool show) override { m_editor.ShowSlotGUI(index, show); }
    void ShowSlotPopupMenu(uint32_t index) override
    {
        m_editor.ShowSlotPopupMenu(index, Artist_Editor2SecondaryGUI::kGUIName);
    }
    void ShowPasteMenu() override
    {
        // The slot count serves as the index here: it is one past the last slot, so the menu is
        // opened for no existing slot.
        m_editor.ShowPasteMenu(m_editor.GetNumSlots(), Artist_Editor2SecondaryGUI::kGUIName);
    }
    int32_t ConnectSlotPins(int32_t source, int32_t channel, int32_t target, int32_t input, bool pairing) override
    {
        return m_editor.ConnectSlotPins(source, channel, target, input, pairing);
    }
    // The answer is 0 whatever the editor did, so a caller cannot tell from it whether there was a
    // connection to remove.
    int32_t DisconnectSlotInput(int32_t target, int32_t input, int32_t output) override
    {
        m_editor.DisconnectSlotInput(target, input, output);
        return 0;
    }
    int32_t InsertSlotIntoConnections(int32_t existing, int32_t inserted, bool before) override
    {
        return m_editor.InsertSlotIntoConnections(existing, inserted, before);
    }
    bool GetSummerInput(uint32_t output, uint32_t input, int32_t& source, int32_t& channel) const override
    {
        // The result goes into a local first, so source and channel keep the caller's values when
        // the editor has no such input.
        ArtistInput in;
        if (!m_editor.GetSummerInput(output, input, in))
            return false;
        source = in.fSource;
        channel = in.fChannel;
        return true;
    }
    MCPoint2D<float> GetEditorOrigin() const override { return m_editor.GetEditorOrigin(); }
    void SetEditorOrigin(const MCPoint2D<float>& origin) override { m_editor.SetEditorOrigin(origin.x, origin.y); }
    int32_t GetGraphMode() const override
    {
        return static_cast<int32_t>(m_editor.GetParamRealWorld(Artist_Editor2Alg::kViewModeControl));
    }
    double GetPairingControlValue() const override
    {
        // The parameter count is checked first, as this can be asked before the pairing control
        // exists. The value is 1.0 then.
        return m_editor.GetNumParams() > static_cast<size_t>(Artist_Editor2Alg::kPairingControl)
                   ? m_editor.GetParamRealWorld(Artist_Editor2Alg::kPairingControl)
                   : 1.0;
    }
    bool IsShowingSlotView() const override
    {
        Artist_Editor2SecondaryGUI* window = m_editor.GetSecondaryGUI();
        return window != nullptr && window->GetChildGUIShown() != 0;
    }
    MURect<short> GetEmbeddedViewRect() const override
    {
        Artist_Editor2SecondaryGUI* window = m_editor.GetSecondaryGUI();
        return window != nullptr ? window->GetChildViewArea() : MURect<short>();
    }
    void SlotBlockMoved(uint32_t index, const MCPoint2D<float>& centre) override
    {
        // Just the lines of the moved slot are passed on to the window, with the new centre of its
        // block. Without a secondary window there are no lines to move.
        if (Artist_Editor2SecondaryGUI* window = m_editor.GetSecondaryGUI())
            window->UpdateConnectionLinesOfSlot(index, centre.x, centre.y);
    }

private:
    Artist_Editor2Alg& m_editor;
};

}  // namespace

Artist2WiringEditor* Artist_Editor2Alg::GetWiringEditor()
{
    // The host is made on the first request and kept, so each rack gets the same one. The editor
    // owns it and callers must not delete the pointer.
    if (m_wiring_editor == nullptr)
        m_wiring_editor = std::make_unique<EditorWiringHost>(*this);
    return m_wiring_editor.get();
}

// ---- custom controls and the child view ----

std::unique_ptr<CDrawable> Artist_Editor2Alg::CreateCustomControl(CStandardGUI_X* parent, const char* type)
{
    if (parent == nullptr || type == nullptr)
        return nullptr;
    if (std::strcmp(type, kSlotsContainerClass) == 0) {
        // The caller receives ownership of the rack, while the editor keeps plain pointers to it
        // in several places. ForgetSlotRack has to run before the rack is destroyed, or those
        // pointers dangle. The newest rack becomes EditorSlotsView; earlier ones stay in
        // m_slot_views and still get updates.
        auto rack = std::make_unique<CArtist2SlotsContainer>(parent, GetWiringEditor());
        EditorSlotsView = rack.get();
        m_slot_views.push_back(rack.get());
        AddSlotRackView(rack.get());
        SetSlotsContainer(rack.get());
        return rack;
    }
    if (std::strcmp(type, kArtistGraphClass) == 0)
        return std::make_unique<CArtist2GraphControl>(parent);
    // Null tells the caller that the type is none of the editor's own controls.
    return nullptr;
}

void Artist_Editor2Alg::ForgetSlotRack(const CArtist2SlotsContainer* rack)
{
    if (rack == nullptr)
        return;
    // The rack leaves the list of views whether or not it is the current one, since
    // MarkSlotViewsForUpdate calls through each pointer kept there.
    m_slot_views.erase(std::remove(m_slot_views.begin(), m_slot_views.end(), rack), m_slot_views.end());
    RemoveSlotRackView(rack);
    // When an older rack goes, the current one stays in use, so the two pointers below are left
    // alone.
    if (rack != EditorSlotsView)
        return;
    EditorSlotsView = nullptr;
    // Another container may have been set since this rack was created. It is cleared just when it
    // is still this rack.
    if (GetSlotsContainer() == static_cast<const MISlotsContainer*>(rack))
        SetSlotsContainer(nullptr);
}

void Artist_Editor2Alg::PlaceEditorSlotView(uint32_t index)
{
    cPluginSlot* slot = GetSlotIfValid(index);
    CElementInstance* child = slot != nullptr ? slot->GetElement() : nullptr;
    Artist_Editor2SecondaryGUI* window = GetSecondaryGUI();
    if (child == nullptr || window == nullptr)
        return;
    MURect<short> bounds;
    child->GetViewRect(&bounds);
    // The area starts at 0, 0 and keeps the child's size, in the order top, left, bottom, right. A
    // child from top 10, left 20 to bottom 110, right 220 gives 0, 0, 100, 200.
    window->SetChildViewArea(MURect<short>(0, 0, static_cast<short>(bounds.bottom - bounds.top),
                                           static_cast<short>(bounds.right - bounds.left)));
    // EditorOrigin holds the horizontal offset first and the vertical one second, so rows take [1]
    // and columns take [0]. With an origin of -30, 5 the child above moves to top 15, left -10,
    // bottom 115, right 190.
    MURect<short> moved(TruncatedToShort(bounds.top + EditorOrigin[1]), TruncatedToShort(bounds.left + EditorOrigin[0]),
                        TruncatedToShort(bounds.bottom + EditorOrigin[1]),
                        TruncatedToShort(bounds.right + EditorOrigin[0]));
    MURect<short> view;
    window->GetViewRect(&view);
    // The bottom and right edges are cut at the window's height and width. Top and left are not
    // touched, so a view scrolled past the left edge keeps its negative position.
    moved.bottom = std::min<short>(moved.bottom, static_cast<short>(view.bottom - view.top));
    moved.right = std::min<short>(moved.right, static_cast<short>(view.right - view.left));
    window->ShowPluginViewer(moved);
    // The child's view now belongs to this window, so the primary one gives up its own. A missing
    // primary window, or one that is no chainer viewer, turns into null in the cast and is passed
    // over.
    if (auto* primary = dynamic_cast<MIChainerViewerWindow*>(GetGUIPtr("Primary")))
        primary->HidePluginViewer();
}

void Artist_Editor2Alg::RegisterGraphDrawCallbacks(std::map<std::string, GraphDrawFactory>& callbacks)
{
    callbacks[kGraphFactoryName] = &DrawLinkLawGraph::Create;
}

// ---- dynamic controls ----

void Artist_Editor2Alg::SetDynamicControlName(CEditorTemplateControl* control)
{
    // The search compares pointers and does not follow them, so it can run before the null test.
    // That test is still needed, because a record without a control would match a null argument.
    auto it = std::find_if(DynamicControls.begin(), DynamicControls.end(),
                           [control](const DynamicControlData& d) { return d.Control == control; });
    if (control == nullptr || it == DynamicControls.end())
        return;
    // The record's fixed-size copy is the one handed to the parameter and to the automation
    // control, so all of them carry the same text, even where a long name does not fit.
    it->ControlName = MCFixedString<63>(control->GetName());
    NameTemplateParam(it->ParamID, it->ControlName.c_str());
    if (it->AutomationControl != nullptr)
        it->AutomationControl->SetName(it->ControlName);
}

void Artist_Editor2Alg::SetDynamicControlPosition(CEditorTemplateControl* control, float x, float y)
{
    auto it = std::find_if(DynamicControls.begin(), DynamicControls.end(),
                           [control](const DynamicControlData& d) { return d.Control == control; });
    if (control == nullptr || it == DynamicControls.end())
        return;
    // The place is kept twice: in the record, and in the control, whose GetX and GetY the control
    // lists use for the written rectangle. Both must change together.
    it->ControlPosition[0] = x;
    it->ControlPosition[1] = y;
    control->SetPosition(x, y);
}

void Artist_Editor2Alg::AskResetValue(int32_t param)
{
    // A negative number is turned away before the cast, which would make it a huge index.
    sCONTROL_PARAM* p = param >= 0 ? GetParam(static_cast<size_t>(param)) : nullptr;
    Artist_Editor2SecondaryGUI* window = GetSecondaryGUI();
    if (p == nullptr)
        return;
    PVM::MCGetUserTextCreateOpts options;
    options.fView = window != nullptr ? window->GetPluginView() : nullptr;
    options.fMessage = "New Reset Value:";
    options.fAllowedChars = "-0123456789.";
    options.fMaxLength = 10;
    options.fFlag1 = 1;
    options.fFlag2 = 1;
    // The same field carries the proposed text in and the typed text out, so confirming the dialog
    // untouched gives a reset value of 0.
    options.fText = "0";
    // Only a confirmation with a text sets the value; anything else is a cancel.
    for (int attempt = 0; attempt < PVM::kMaxDialogAttempts; ++attempt) {
        // A confirmed but empty text opens the dialog again, up to kMaxDialogAttempts times. Any
        // answer other than accepted leaves at once with the parameter unchanged.
        if (PVM::ActivateWindowDialog(GetResContainer(), options) != PVM::kDialogAccepted)
            return;
        if (!options.fText.IsEmpty())
            break;
    }
    if (options.fText.IsEmpty())
        return;
    // The allowed characters can still form text that is no number. atof reads as far as it can:
    // "-" gives 0 and "1.2.3" gives 1.2.
    const double value = std::atof(options.fText.c_str());
    p->m_default_real = value;
    // The new default is also written as the present value of every setup, not just of the active
    // one.
    for (uint32_t s = 0; s < kNumSetups; ++s)
        p->SetRealWorldValueAt(s, value);
}

void Artist_Editor2Alg::SetViewMode(int32_t mode)
{
    sCONTROL_PARAM* p = GetParam(kViewModeControl);
    if (p == nullptr)
        return;
    // The value must be in place before the change is announced below, so that whoever reacts to
    // it reads the new mode. The other setups keep theirs.
    p->SetRealWorldValueAt(GetActiveSetup(), mode);
    SendAndFreeBuffers(ControlChangedSelf(kViewModeControl), 0, true);
}

void Artist_Editor2Alg::ApplySlotRackScroll()
{
    // Both reads below rest on this one test, so the X control must not be numbered above the Y
    // control. With fewer parameters the last origin stays and is applied again.
    if (GetNumParams() > static_cast<size_t>(kRackScrollYControl)) {
        // The horizontal control counts the other way round: a value of 120 puts the rack at -120.
        // The vertical value is used with its own sign.
        EditorOrigin[0] = TruncatedToShort(-GetParamRealWorld(kRackScrollXControl));
        EditorOrigin[1] = TruncatedToShort(GetParamRealWorld(kRackScrollYControl));
    }
    // During its creation the window is not in the map yet: it asks with itself.
    Artist_Editor2SecondaryGUI* window = SecondaryGUI;
    if (window != nullptr)
        window->MoveSlotRackView(EditorOrigin[0], EditorOrigin[1]);
}

// ---- slots and lines ----

void Artist_Editor2Alg::MarkSlotViewsForUpdate()
{
    // Each rack still registered is marked, not just the current one.
    for (CArtist2SlotsContainer* view : m_slot_views)
        view->SetNeedsUpdate();
}

void Artist_Editor2Alg::RebuildSlotMap()
{
    // The views let go of their blocks as the rack frees the slots.
    ArtistChainerBaseAlg::RebuildSlotMap();
    // The records point to controls and automation objects of the old slots, so they are emptied
    // here and the window drops its own dynamic controls afterwards.
    DynamicControls.clear();
    // The automation controls belong to the records that just went.
    m_automation_controls.clear();
    CopiedLinkLaw = nullptr;
    if (Artist_Editor2SecondaryGUI* window = GetSecondaryGUI())
        window->ClearDynamicControls();
    TargetRangeMin = 0.0;
    TargetRangeMax = 0.0;
}

void Artist_Editor2Alg::RebuildConnectionLines(std::vector<ConnectionLine>& lines)
{
    // The caller's vector is emptied first, so the result depends on the present laws alone. A law
    // whose slot is missing or hidden, or that has no control, gives no line.
    lines.clear();
    auto centre = [](const MURect<short>& r, float out[2]) {
        out[0] = Centre(r.left, r.right);
        out[1] = Centre(r.top, r.bottom);
    };
    auto add = [&](const MCArtistChainerLinkLaw& law, float tx, float ty, const MCRGBAColor& colour) {
        cPluginSlot* slot = law.trg_slot_id >= 0 ? GetSlot(static_cast<uint32_t>(law.trg_slot_id)) : nullptr;
        // CreateSensitivityLaw stores the control's address in this integer. A value of 0 comes
        // back as a null pointer and means that no control is attached, so the control must
        // outlive its law or the law must be dropped first.
        auto* control = reinterpret_cast<CEditorTemplateControl*>(law.m_user_value);
        if (slot == nullptr || slot->fHiddenUtility != 0 || control == nullptr)
            return;
        ConnectionLine line;
        line.slot = static_cast<uint32_t>(law.trg_slot_id);
        centre(control->GetDrawableRect(), line.start);
        line.target[0] = tx;
        line.target[1] = ty;
        centre(slot->fSlotRect, line.end);
        // Slot rectangles do not contain the scroll, while the control's drawn rectangle is used
        // as it is. A slot from 100 to 160 has its centre at 130; with a horizontal origin of -120
        // the line ends at 10.
        line.end[0] += EditorOrigin[0];
        line.end[1] += EditorOrigin[1];
        line.control = control;
        line.colour = colour;
        lines.push_back(line);
    };
    for (size_t i = 0; i < m_meter_laws.GetNumLaws(); ++i) {
        const auto* law = static_cast<const MCArtistChainerMeterLaw*>(m_meter_laws.GetLaw(i));
        if (law == nullptr)
            continue;
        // One meter law can give two lines, since each side has its own meter and position. A
        // negative index marks a side that is not in use.
        if (law->left_meter_index >= 0)
            add(*law, law->m_position_x, law->m_position_y, kMeterLineColour);
        if (law->right_meter_index >= 0)
            add(*law, law->m_position2_x, law->m_position2_y, kMeterLineColour);
    }
    for (size_t i = 0; i < m_link_laws.GetNumLaws(); ++i)
        if (const MCArtistChainerLinkLaw* law = m_link_laws.GetLaw(i))
            add(*law, law->m_position_x, law->m_position_y, kLawLineColour);
    for (size_t i = 0; i < m_preset_laws.GetNumLaws(); ++i) {
        const MCArtistChainerPresetLaw* law = m_preset_laws.GetLaw(i);
        if (law == nullptr)
            continue;
        // Preset laws are of another type and have no position here. A temporary link law carries
        // the two fields that the helper reads, and the target point is set to 0, 0.
        MCArtistChainerLinkLaw as;
        as.trg_slot_id = law->trg_slot_id;
        as.m_user_value = law->m_user_value;
        add(as, 0.0f, 0.0f, kLawLineColour);
    }
}

int32_t Artist_Editor2Alg::CreateSensitivityLaw(int32_t source, int32_t childControl, float x, float y, bool create)
{
    const uint32_t selected = GetSelectedSlotIndex();
    cPluginSlot* slot = GetSlotIfValid(selected);
    CElementInstance* child = slot != nullptr ? slot->GetElement() : nullptr;
    Artist_Editor2SecondaryGUI* window = GetSecondaryGUI();
    if (child == nullptr)
        return 0;
    CEditorTemplateControl* control =
        window != nullptr && source >= 0 ? window->GetControl(static_cast<size_t>(source)) : nullptr;
    // Without a control for the source number, the law belongs to the sensitivity LED itself. That
    // is the law the other branch and RemoveSensitivityLaw look for.
    const int32_t sourceParam = control != nullptr ? control->GetLeadParamID() : kSensitivityLedControl;
    auto record = ControllerAutomationInfoVer11::Request(childControl);
    const int32_t result = child->GetChildInfoCaui(record.m_bytes, sizeof record.m_bytes);
    // The buffer is one byte longer than the field and starts as zeros, so the name ends properly
    // even when the child fills the whole field.
    char name[ControllerAutomationInfoVer11::kNameSize + 1] = {};
    std::memcpy(name, record.m_bytes + ControllerAutomationInfoVer11::kNameAt,
                ControllerAutomationInfoVer11::kNameSize);
    const auto targetParam = static_cast<int32_t>(record.Get<int64_t>(ControllerAutomationInfoVer11::kParamNumberAt));
    uint32_t meter = 0;
    int32_t m = -1;
    // The child is asked for the meter just when its control record was read. A failed answer or
    // UINT32_MAX leaves m at -1, which stands for no meter.
    if (result == 0 && child->GetPluginInfoUInt32ByCode(kBypassMeterCode, meter, targetParam) == 0 &&
        meter != UINT32_MAX)
        m = static_cast<int32_t>(meter);
    if (create && m != -1) {
        auto law = std::make_unique<MCArtistChainerMeterLaw>();
        law->trg_slot_id = static_cast<int32_t>(selected);
        law->m_position_x = x;
        law->m_position_y = y;
        law->left_meter_index = m;
        law->trg_cntrl_name = name;
        law->src_param = sourceParam;
        law->trg_lead_param = targetParam;
        law->m_user_value = reinterpret_cast<uint64_t>(control);
        const std::string target = name;
        {
            // The lock covers the law from its first points until it is in the list, so others who
            // take the lock do not meet it half made. The reference is used before the move, and
            // the graph texts follow after the lock is released.
            mvThread::ThreadMutexLocker lawLock(GetLawLock());
            MCArtistChainerMeterLaw& kept = *law;
            m_meter_laws.ResetLawPoints(kept, false, 0);
            m_meter_laws.UpdateRealValuesFromStateValues(kept);
            m_meter_laws.AddMeterLaw(std::move(law));
        }
        UpdateGraphTitle(kSensitivitySource, static_cast<int32_t>(selected), target.c_str());
        UpdateGraphAxes(kSensitivitySource, static_cast<int32_t>(selected), target.c_str());
    } else if (MCArtistChainerMeterLaw* law = m_meter_laws.FindMeterLawBySourceParam(kSensitivityLedControl)) {
        mvThread::ThreadMutexLocker lawLock(GetLawLock());
        // The second meter joins the existing law as its right side, with a position of its own.
        // RebuildConnectionLines then draws a second line for it, unless the index is -1.
        law->right_meter_index = m;
        law->m_position2_x = x;
        law->m_position2_y = y;
    }
    RefreshSecondaryGUI();
    return result;
}

void Artist_Editor2Alg::RemoveSensitivityLaw(bool whole)
{
    MCArtistChainerMeterLaw* law = m_meter_laws.FindMeterLawBySourceParam(kSensitivityLedControl);
    if (law == nullptr)
        return;
    if (whole) {
        // If the view is showing this very law, it goes back to mode 0 first, before the law
        // disappears. SetViewMode sends its change before the law lock is taken.
        if (CurrentControlInEdit == "Sensitivity Led" && static_cast<int32_t>(GetParamRealWorld(kViewModeControl)) == 2)
            SetViewMode(0);
        mvThread::ThreadMutexLocker lawLock(GetLawLock());
        m_meter_laws.RemoveMeterLawsOfSourceParam(kSensitivityLedControl);
    } else {
        mvThread::ThreadMutexLocker lawLock(GetLawLock());
        // Just the right meter is detached; the law stays with its left one. The -1 makes
        // RebuildConnectionLines skip the right line.
        law->right_meter_index = -1;
        law->m_right_param = -1;
    }
    RefreshSecondaryGUI();
}

int32_t Artist_Editor2Alg::ChooseMeterForControl(int32_t source, int32_t param, int32_t slot)
{
    cPluginSlot* s = slot >= 0 ? GetSlotIfValid(static_cast<uint32_t>(slot)) : nullptr;
    CElementInstance* child = s != nullptr ? s->GetElement() : nullptr;
    if (child == nullptr)
        return 0;
    std::vector<std::string> names;
    // A matrix VU gives a count but its names are made up here: 0 is "Meter Left", 1 is "Meter
    // Right", and 2 becomes "Meter 2". The place in the list is the meter's index in both
    // branches.
    if (dynamic_cast<CMatrixVUInstance*>(child) != nullptr) {
        uint32_t count = 0;
        child->GetNumMeters(&count);
        for (uint32_t i = 0; i < std::min(count, kMaxChildMeters); ++i)
            names.push_back(i == 0 ? "Meter Left" : i == 1 ? "Meter Right" : "Meter " + std::to_string(i));
    } else {
        uint32_t count = 0;
        const int32_t rc = child->GetPluginInfoUInt32ByCode(kMeterCountCode, count, 0);
        // A child that cannot tell its meter count ends the call with its own error code. The
        // other ways out return 0, a cancelled menu included.
        if (rc != 0)
            return rc;
        for (uint32_t i = 0; i < std::min(count, kMaxChildMeters); ++i) {
            MorvaMeterInfo info;
            child->MetersGetInfo(i, info);
            // The child fills a fixed array that may lack an end. The last byte is set to zero
            // before the text is read as a string.
            info.m_name[sizeof info.m_name - 1] = '\0';
            names.emplace_back(info.m_name);
        }
    }
    PVM::MCMenuCreationOptions options;
    options.m_options = kMenuKind;
    PVM::MCPopupMenu* menu = nullptr;
    if (PVM::CreatePopupMenu(&menu, options) != 0 || menu == nullptr)
        return 0;
    PVM::MCMenuItemInfo heading;
    heading.m_text = "Choose Meter:";
    heading.m_flags = PVM::kMenuItemTitle;
    // The cast gives the largest 64-bit value, which fails the range test at the end, so choosing
    // the heading adds no law.
    heading.m_user_data = static_cast<uint64_t>(-1);
    PVM::AddMenuItem(menu, heading);
    AddMenuSeparator(menu, 65535);
    for (size_t i = 0; i < names.size(); ++i) {
        PVM::MCMenuItemInfo item;
        item.m_text = names[i].c_str();
        item.m_user_data = i;
        PVM::AddMenuItem(menu, item);
    }
    Artist_Editor2SecondaryGUI* window = GetSecondaryGUI();
    PVM::MCMenuItemInfo chosen;
    // Entry 0 answers 0 as no choice does: the chosen item tells them apart.
    // The popup opens where the window's pointer is.
    void* view = window != nullptr ? window->GetPluginView() : nullptr;
    const int16_t x = window != nullptr ? window->GetCurrentEvent().m_x : 0;
    const int16_t y = window != nullptr ? window->GetCurrentEvent().m_y : 0;
    // Choosing the first entry may answer 0 but leaves its text, such as "Meter Left", in the
    // chosen item. A dismissed menu answers 0 with an empty text and does not count.
    const bool picked = PVM::ActivatePopup(menu, view, x, y, &chosen) != 0 || !chosen.m_text.IsEmpty();
    const uint64_t i = chosen.m_user_data;
    PVM::DisposeMenu(menu);
    if (picked && i < names.size())
        AddMeterLaw(source, slot, param, static_cast<int32_t>(i), names[static_cast<size_t>(i)].c_str());
    return 0;
}
