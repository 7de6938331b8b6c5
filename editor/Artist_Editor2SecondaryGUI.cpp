// The editor's window: reading its description, its list and groups of controls, the dynamic
// controls, the panels, scroll and connection lines, and drawing it all.

#include "editor/Artist_Editor2SecondaryGUI.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "editor/CArtist2SlotsContainer.h"
#include "editor/DrawLinkLawGraph.h"
#include "framework/MCFourCC.h"
#include "platform/morvalib/PluginViewManager.h"
#include "platform/morvalib/PugiXML.h"

using namespace mvMorvaV14_0_83_84;

namespace {

constexpr const char* kControlsElement = "EditorControls";
constexpr const char* kTemplatesElement = "EditorTemplates";
constexpr const char* kControlElement = "EditorControl";
constexpr const char* kRectElement = "ControlRect";
constexpr const char* kGraphSkinElement = "Graph";
constexpr const char* kPlaceholderName = "Dummy";
constexpr float kLineWidth = 2.0f;
// Alpha from 0 to 255 for lines that do not belong to the hovered control. 75 is about 29 %
// opaque, so they stay visible behind the full-strength ones.
constexpr uint8_t kDimmedLineAlpha = 75;
constexpr MCRGBAColor kWindowBackground{36, 38, 44, 255};
constexpr int kRepositionRow = 400;
constexpr int kRepositionLeft = 180;
constexpr int kRepositionTop = 330;

// Rectangles hold shorts. Clamping pins a sum that leaves their range at the edge, so 40000
// becomes 32767 where a plain cast would give -25536 and throw the control to the other side.
int16_t S(long v) { return static_cast<int16_t>(std::clamp<long>(v, -32768, 32767)); }

// The cases must stay in step with MakeDynamicControl(): this picks the template that is copied,
// that one the class that receives the copy. Type 1 and any unknown type fall to the text knob.
const char* TemplateNameOf(uint32_t type)
{
    switch (type) {
    case 0: return "Toggle Template";
    case 2: return "RotationKnob Template";
    case Artist_Editor2Alg::kMeterControl: return "Meter Template";
    default: return "TextKnob Template";
    }
}

// The new control starts as a copy of from, so its look and size come from the template. The
// caller still has to give it its own name, parameter and position.
std::unique_ptr<CEditorTemplateControl> MakeDynamicControl(uint32_t type, const CEditorTemplateControl& from)
{
    switch (type) {
    case 0: return std::make_unique<CEditorToggle_X>(from);
    case 2: return std::make_unique<CEditorRotationKnob>(from);
    case Artist_Editor2Alg::kMeterControl: return std::make_unique<CEditorRotationKnobMeter>(from);
    default: return std::make_unique<CEditorButton_X>(from);
    }
}

}  // namespace

// ---- the window ----

Artist_Editor2SecondaryGUI::Artist_Editor2SecondaryGUI(MTResContainerType* resources, const char* name)
    : MatrixChainerGUI(resources, name)
{}

// The lines go with their vectors; a line started and not finished goes
// with its holder. While the algorithm itself is being destroyed it is no
// editor any more, and holds nothing of this window.
Artist_Editor2SecondaryGUI::~Artist_Editor2SecondaryGUI()
{
    // Asks GetAlgorithm() afresh and does not use Editor(), which would hand back the cached
    // m_editor without checking what the algorithm still is.
    if (auto* editor = dynamic_cast<Artist_Editor2Alg*>(GetAlgorithm()))
        editor->ForgetSlotRack(m_slot_rack);
}

Artist_Editor2Alg* Artist_Editor2SecondaryGUI::Editor() const
{
    // Before FinishCreate() fills m_editor the cast is done on each call. The result is null when
    // the algorithm is no Artist_Editor2Alg, so callers test it.
    return m_editor != nullptr ? m_editor : dynamic_cast<Artist_Editor2Alg*>(GetAlgorithm());
}

int32_t Artist_Editor2SecondaryGUI::ReadGuiXML(const pugi::xml_node& root, bool withImages)
{
    // The base result is only passed on: both editor lists are read even when it reports an error.
    // A missing list element gives an empty pugixml node, and so no controls.
    const int32_t r = MatrixChainerGUI::ReadGuiXML(root, withImages);
    ReadControls(root.child(kControlsElement), m_controls, true);
    // With custom false no views are made for templates. They serve only as patterns for
    // AddDynamicControl() and are kept out of m_controls, so they are neither drawn nor hit.
    ReadControls(root.child(kTemplatesElement), m_templates, false);
    return r;
}

void Artist_Editor2SecondaryGUI::ReadControls(const pugi::xml_node& list,
                                              std::vector<std::unique_ptr<CEditorTemplateControl>>& into, bool custom)
{
    for (pugi::xml_node node : list.children(kControlElement)) {
        // The limit counts what is already in the list, since nothing is cleared here. Entries
        // past it are dropped without an error.
        if (into.size() >= kMaxDescribedControls)
            break;
        // A missing Name reads as an empty string and a missing ControlID as -1.
        auto control = std::make_unique<CEditorTemplateControl>(node.attribute("Name").as_string(),
                                                                node.attribute("ControlID").as_int(-1));
        control->SetName(MCFixedString<63>(node.attribute("Name").as_string()));
        control->SetClassName(node.attribute("Class").as_string());
        Rect rect;
        if (pugi::xml_node r = node.child(kRectElement))
            PugiXML::ReadFromXML_MURect(r, rect);
        control->SetDrawableRect(rect);
        // The stored rectangle is the place without scroll. OffsetControls() works from it, while
        // the drawable rectangle is the one that moves.
        control->SetStoredRect(rect);
        if (node.attribute("Hidden").as_bool(false))
            control->Hide();
        cALGORITHM* alg = GetAlgorithm();
        // Null for templates, without an algorithm, or when the algorithm makes no view for this
        // class. The control is then a plain one that draws itself.
        std::unique_ptr<CDrawable> view =
            custom && alg != nullptr ? alg->CreateCustomControl(this, control->GetClassName().c_str()) : nullptr;
        if (view != nullptr) {
            if (auto* rack = dynamic_cast<CArtist2SlotsContainer*>(view.get())) {
                rack->ReadFromXMLWithAlgSelf(node);
                rack->SetDrawableRect(rect);
                // The limit is in the rack's own coordinates, starting at 0, 0. Rect takes top,
                // left, bottom, right: a rack at top 100, left 20, bottom 300, right 620 gets the
                // limit 0, 0, 200, 600.
                rack->SetLimitingRect(Rect(0, 0, S(rect.bottom - rect.top), S(rect.right - rect.left)));
            } else if (auto* graph = dynamic_cast<CArtist2GraphControl*>(view.get())) {
                graph->SetDrawableRect(rect);
                if (DrawLinkLawGraph* data = graph->GraphData()) {
                    if (pugi::xml_node skin = node.child(kGraphSkinElement))
                        data->ReadFromXML(skin);
                    data->SetGraphColor(MCRGBAColor{255, 200, 60, 255});
                    data->TextObject().SetColor(MCRGBAColor{220, 220, 220, 255});
                    data->UpdateLayout();
                    // Copied last, once skin, colours and layout are done. A copy taken earlier
                    // would miss whatever those steps change in fPlotRect.
                    graph->SetPlotRect(data->fPlotRect);
                }
            } else {
                view->SetDrawableRect(rect);
            }
            // Ownership goes to the window's sub-views and the control keeps only the returned
            // pointer. GetDrawInstructions() skips controls with such a view because the sub-view
            // pass has drawn them already.
            control->SetCustomView(AddSubView(std::move(view)));
        }
        into.push_back(std::move(control));
    }
}

// Needs the description read first: the rack, the graph and the border between described and
// dynamic controls are all taken from m_controls.
int32_t Artist_Editor2SecondaryGUI::FinishCreate()
{
    m_editor = dynamic_cast<Artist_Editor2Alg*>(GetAlgorithm());
    // Every control described in the XML lies below this index, and AddNewControl() appends, so
    // what comes later lies at or above it. It must be set before the first dynamic control is
    // added, or ClearDynamicControls() would spare that control.
    m_first_dynamic = static_cast<int32_t>(m_controls.size());
    m_source_control = m_first_dynamic;
    // The chainer window makes the plug-in viewer.
    MatrixChainerGUI::FinishCreate();
    // The first control of each class that really has a view of the expected type wins. If the
    // cast gives null the pointer stays null and the next control of that class is tried.
    for (const auto& c : m_controls) {
        if (c->GetClassName() == kRackClass && m_slot_rack == nullptr)
            m_slot_rack = dynamic_cast<CArtist2SlotsContainer*>(c->GetCustomView());
        else if (c->GetClassName() == kGraphClass && m_graph == nullptr)
            m_graph = dynamic_cast<CArtist2GraphControl*>(c->GetCustomView());
    }
    if (m_slot_rack != nullptr) {
        // Kept as the fixed frame of the rack area: it clips the child's drawing, limits the moved
        // plug-in viewer and bounds the ends of the connection lines.
        m_rack_rect = m_slot_rack->GetDrawableRect();
        m_slot_rack->FinishCreateSelf();
    }
    if (m_editor != nullptr)
        m_editor->ApplySlotRackScroll();
    m_child_gui_shown = 0;
    UpdateViewPanels();
    HidePluginViewer();
    if (!GroupExists(kDynamicGroup))
        GroupAdd(kDynamicGroup);
    return 0;
}

// ---- the control list ----

CEditorTemplateControl* Artist_Editor2SecondaryGUI::GetControl(size_t index) const noexcept
{
    // An index past the end gives null. A negative index cast to size_t becomes huge and ends here
    // as well.
    return index < m_controls.size() ? m_controls[index].get() : nullptr;
}

int32_t Artist_Editor2SecondaryGUI::GetIndexOfControl(const CEditorTemplateControl* control) const noexcept
{
    // Compares addresses only and never follows the pointer.
    for (size_t i = 0; i < m_controls.size(); ++i)
        if (m_controls[i].get() == control)
            return static_cast<int32_t>(i);
    return -1;
}

CEditorTemplateControl* Artist_Editor2SecondaryGUI::GetControlPtrByName(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    // The comparison is case-sensitive, and with duplicate names the first in list order is found.
    for (const auto& c : m_controls)
        if (std::strcmp(c->GetName().c_str(), name) == 0)
            return c.get();
    return nullptr;
}

CEditorTemplateControl* Artist_Editor2SecondaryGUI::GetTemplateControlPtrByName(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const auto& c : m_templates)
        if (std::strcmp(c->GetName().c_str(), name) == 0)
            return c.get();
    return nullptr;
}

int32_t Artist_Editor2SecondaryGUI::InsideWhichControl(int16_t x, int16_t y)
{
    // The last control is drawn over the others: it is found first.
    for (size_t i = m_controls.size(); i-- > 0;) {
        const CEditorTemplateControl& c = *m_controls[i];
        if (c.IsHidden())
            continue;
        const CDrawable* view = c.GetCustomView();
        // UpdateViewPanels() hides the rack or the graph through the view and not through the
        // control. Without this test the hidden one would still catch the mouse over the other.
        // Disabled controls are still found.
        if (view != nullptr && !view->IsDrawable())
            continue;
        if (c.GetDrawableRect().Contains(x, y))
            return static_cast<int32_t>(i);
    }
    return -1;
}

bool Artist_Editor2SecondaryGUI::GroupExists(const char* group) const
{
    return group != nullptr && m_groups.count(group) != 0;
}

void Artist_Editor2SecondaryGUI::GroupAdd(const char* group)
{
    // An existing group keeps its members: try_emplace does nothing when the key is there.
    if (group != nullptr)
        m_groups.try_emplace(group);
}

// Makes the group if it is missing and takes each control once, so that GetGroupSize() counts it
// once. Groups hold plain pointers; the controls belong to m_controls.
void Artist_Editor2SecondaryGUI::GroupAddControl(const char* group, CEditorTemplateControl* control)
{
    if (group == nullptr || control == nullptr)
        return;
    auto& members = m_groups[group];
    if (std::find(members.begin(), members.end(), control) == members.end())
        members.push_back(control);
}

void Artist_Editor2SecondaryGUI::GroupRemoveControl(const char* group, const CEditorTemplateControl* control)
{
    const auto it = group != nullptr ? m_groups.find(group) : m_groups.end();
    if (it != m_groups.end())
        it->second.erase(std::remove(it->second.begin(), it->second.end(), control), it->second.end());
}

size_t Artist_Editor2SecondaryGUI::GetGroupSize(const char* group) const
{
    const auto it = group != nullptr ? m_groups.find(group) : m_groups.end();
    return it != m_groups.end() ? it->second.size() : 0;
}

// The offset is absolute, counted from the stored rectangle and not from the present place, so
// calls do not add up. A control stored at left 100 goes to 70 for x = -30, and a following call
// with x = -50 puts it at 50.
void Artist_Editor2SecondaryGUI::OffsetControls(const char* group, short x, short y)
{
    const auto it = group != nullptr ? m_groups.find(group) : m_groups.end();
    if (it == m_groups.end())
        return;
    for (CEditorTemplateControl* c : it->second) {
        const Rect& stored = c->GetStoredRect();
        c->Move(S(stored.left + x), S(stored.top + y));
    }
}

CEditorTemplateControl* Artist_Editor2SecondaryGUI::AddNewControl(std::unique_ptr<CEditorTemplateControl> control)
{
    if (control == nullptr)
        return nullptr;
    m_controls.push_back(std::move(control));
    // The pointer stays valid when the list grows, because the vector moves its unique_ptrs and
    // not the controls. It ends with DeleteControl().
    return m_controls.back().get();
}

// Clears the plain pointers to the control in m_hovered, the groups and the lines before the erase
// frees it. m_first_dynamic is not adjusted, so it stays right only while the deleted control is a
// dynamic one.
bool Artist_Editor2SecondaryGUI::DeleteControl(const CEditorTemplateControl* control)
{
    const auto it =
        std::find_if(m_controls.begin(), m_controls.end(), [control](const auto& c) { return c.get() == control; });
    if (it == m_controls.end())
        return false;
    if (m_hovered == control)
        m_hovered = nullptr;
    for (auto& [name, members] : m_groups)
        members.erase(std::remove(members.begin(), members.end(), control), members.end());
    for (ConnectionLine& line : m_lines)
        if (line.control == control)
            line.control = nullptr;
    const int32_t index = static_cast<int32_t>(it - m_controls.begin());
    m_controls.erase(it);
    // The pressed control is kept as an index and has to follow the shift: with 7 pressed,
    // deleting 5 makes it 6, deleting 7 makes it -1, and deleting 9 changes nothing.
    if (m_pressed_control == index)
        m_pressed_control = -1;
    else if (m_pressed_control > index)
        --m_pressed_control;
    return true;
}

// ---- dynamic controls ----

CEditorTemplateControl* Artist_Editor2SecondaryGUI::AddDynamicControl(DynamicControlData record, bool loading)
{
    Artist_Editor2Alg* editor = Editor();
    const CEditorTemplateControl* templ = GetTemplateControlPtrByName(TemplateNameOf(record.ControlType));
    // A description without templates still gets plain controls.
    const CEditorTemplateControl fallback(TemplateNameOf(record.ControlType), -1);
    if (editor == nullptr)
        return nullptr;
    std::unique_ptr<CEditorTemplateControl> control =
        MakeDynamicControl(record.ControlType, templ != nullptr ? *templ : fallback);
    control->SetTemplateName(TemplateNameOf(record.ControlType));
    if (templ == nullptr)
        control->SetDrawableRect(Rect(0, 0, 30, 120));
    if (!loading) {
        editor->MakeMeterParam(record.ParamID, record.ControlType);
        editor->NameTemplateParam(record.ParamID, record.ControlName.c_str());
    }
    control->SetName(record.ControlName);
    control->ChgRegister(record.ParamID);
    control->Move(TruncatedToShort(record.ControlPosition[0]), TruncatedToShort(record.ControlPosition[1]));
    // The control stands where the user pressed, scroll included, but the record keeps the place
    // without scroll. With a press at 250 and a scroll of -40, 290 is stored, and OffsetControls()
    // later gives 290 - 40 = 250 again. A loaded position is taken as it is.
    if (!loading)
        record.ControlPosition[0] -= static_cast<float>(editor->GetEditorScrollX());
    control->SetPosition(record.ControlPosition[0], record.ControlPosition[1]);
    const Rect& drawn = control->GetDrawableRect();
    // ControlPosition holds x, then y, while Rect begins with top, so the two are swapped here.
    // OffsetControls() reads only left and top of the stored rectangle.
    control->SetStoredRect(Rect(TruncatedToShort(record.ControlPosition[1]),
                                TruncatedToShort(record.ControlPosition[0]), drawn.bottom, drawn.right));
    CEditorTemplateControl* added = AddNewControl(std::move(control));
    GroupAddControl(kDynamicGroup, added);
    // The record needs the final address, since RemoveDynamicControl() finds the editor's record
    // by this pointer. The controller count is likewise taken after the control was added.
    record.Control = added;
    editor->RegisterDynamicControl(record, static_cast<int32_t>(GetNumGUIControllers()) - 1);
    return added;
}

// Runs in two passes. While the editor still has a record of the control, the removal is handed to
// it; when it calls back, the record is gone and the control itself is deleted below.
bool Artist_Editor2SecondaryGUI::RemoveDynamicControl(const CEditorTemplateControl* control)
{
    const int32_t index = GetIndexOfControl(control);
    if (!IsDynamic(index))
        return false;
    // Read now because the control no longer exists when the parameter's name is reset at the end.
    const int32_t param = control->GetLeadParamID();
    Artist_Editor2Alg* editor = Editor();
    // The editor's removal comes back here once its record is gone.
    if (editor != nullptr) {
        const auto& records = editor->GetDynamicControls();
        if (std::any_of(records.begin(), records.end(),
                        [control](const DynamicControlData& d) { return d.Control == control; })) {
            // After this call control may point to a deleted object, so nothing may touch it
            // before the return.
            editor->DeleteDynamicControl(const_cast<CEditorTemplateControl*>(control));
            return true;
        }
    }
    GroupRemoveControl(kDynamicGroup, control);
    DeleteControl(control);
    if (editor != nullptr)
        editor->ResetTemplateParamName(param);
    return true;
}

void Artist_Editor2SecondaryGUI::ClearDynamicControls()
{
    ClearGraphMarkers();
    // Deletes from the back until only the described controls are left, so no index below changes.
    // It does not go through RemoveDynamicControl(): the loop neither removes the editor's records
    // nor resets parameter names.
    while (m_controls.size() > static_cast<size_t>(m_first_dynamic)) {
        CEditorTemplateControl* c = m_controls.back().get();
        c->UnRegisterAll();
        GroupRemoveControl(kDynamicGroup, c);
        DeleteControl(c);
    }
}

void Artist_Editor2SecondaryGUI::AddNewDynamicControl(int32_t choice, const char* name)
{
    Artist_Editor2Alg* editor = Editor();
    if (editor == nullptr)
        return;
    DynamicControlData record;
    // Any choice other than meter, toggle or text knob makes a rotation knob, type 2.
    record.ControlType = choice == kMenuAddMeter      ? Artist_Editor2Alg::kMeterControl
                         : choice == kMenuAddToggle   ? Artist_Editor2Alg::kToggleControl
                         : choice == kMenuAddTextKnob ? 1u
                                                      : 2u;
    record.ControlPosition[0] = m_press[0];
    record.ControlPosition[1] = m_press[1];
    record.ControlName = name != nullptr ? name : "";
    record.ParamID = editor->FindFreeTemplateParam();
    // A value below 1 means no parameter can be had, and nothing is added. The test comes before
    // the toggle question, so the user is not asked in vain.
    if (record.ParamID < 1)
        return;
    // The parameter gets its values or scale before AddDynamicControl() ties a control to it.
    // Toggles take the list the user was asked for, the other types a linear scale from 0 to 100.
    if (record.ControlType == Artist_Editor2Alg::kToggleControl) {
        std::vector<std::string> states;
        AskToggleValues(states);
        editor->SetToggleValues(record.ParamID, states);
    } else if (sCONTROL_PARAM* p = editor->GetParam(static_cast<size_t>(record.ParamID))) {
        p->SetScaleLin(0.0, 100.0, 0.1);
    }
    AddDynamicControl(record, false);
}

void Artist_Editor2SecondaryGUI::RepositionDynamicControls()
{
    // Null when there are no dynamic controls. Otherwise the first one's size sets the grid for
    // all of them.
    const CEditorTemplateControl* first = GetControl(static_cast<size_t>(m_first_dynamic));
    if (first != nullptr) {
        const Rect& r = first->GetDrawableRect();
        const int h = static_cast<int16_t>(r.bottom - r.top);
        const int w = static_cast<int16_t>(r.right - r.left);
        for (size_t i = static_cast<size_t>(m_first_dynamic); i < m_controls.size(); ++i) {
            const int n = static_cast<int>(i) - m_first_dynamic;
            // Each control takes twice its width, and the row wraps at 400. With w = 30 and h =
            // 120, control 1 gets x = 60 + 180 = 240 and y = 660; control 7 gets x = 420 % 400 +
            // 180 = 200 and y = (1 * 120 + 330) * 2 = 900. The division by the row must come
            // before the multiplication by h, as it yields the whole row number.
            const int x = n * w * 2 % kRepositionRow + kRepositionLeft;
            const int y = (n * w * 2 / kRepositionRow * h + kRepositionTop) * 2;
            m_controls[i]->Move(static_cast<int16_t>(x), static_cast<int16_t>(y));
        }
    }
    RefreshConnectionLines();
}

// ---- panels, scroll, lines ----

void Artist_Editor2SecondaryGUI::UpdateViewPanels()
{
    Artist_Editor2Alg* editor = Editor();
    auto show = [](CDrawable* v, bool shown) {
        if (v == nullptr)
            return;
        if (shown)
            v->Show();
        else
            v->Hide();
    };
    const bool graphView = editor != nullptr &&
                           static_cast<int32_t>(editor->GetParamRealWorld(Artist_Editor2Alg::kViewModeControl)) == 2 &&
                           static_cast<int32_t>(editor->GetParamRealWorld(Artist_Editor2Alg::kGraphSourceControl)) !=
                               Artist_Editor2Alg::kDefaultGraphControl;
    if (graphView) {
        show(m_slot_rack, false);
        show(m_graph, true);
        HidePluginViewer();
        MarkGraphParameter();
    } else if (m_child_gui_shown == 0) {
        show(m_slot_rack, true);
        show(m_graph, false);
        HidePluginViewer();
    } else {
        if (editor != nullptr)
            editor->SetEditorOrigin(0.0f, 0.0f);
        show(m_slot_rack, true);
        show(m_graph, false);
        if (const cPluginViewer* viewer = GetPluginViewer())
            PlacePluginViewer(viewer->GetRect());
    }
}

void Artist_Editor2SecondaryGUI::MoveSlotRackView(float x, float y)
{
    // The rack is given the scroll position, which runs against the offset of its content, hence
    // the signs. The plug-in viewer below moves with the content and takes x and y as they are.
    if (m_slot_rack != nullptr)
        m_slot_rack->FollowScroll(CArtist2SlotsContainer::Point(-x, -y));
    RefreshConnectionLines();
    if (GetPluginViewer() == nullptr)
        return;
    // Always counted from the unscrolled area, so repeated moves do not add up. Right and bottom
    // stop at the rack's edge: an area from 20 to 620 moved by 50 in a rack ending at 620 becomes
    // 70 to 620. Left and top are free; DrawChildren() clips to the rack.
    const Rect& a = m_child_view_area;
    const int16_t dx = TruncatedToShort(x), dy = TruncatedToShort(y);
    Rect moved(S(a.top + dy), S(a.left + dx), S(a.bottom + dy), S(a.right + dx));
    moved.bottom = std::min(moved.bottom, m_rack_rect.bottom);
    moved.right = std::min(moved.right, m_rack_rect.right);
    // Noted before the viewer is placed, so that scrolling does not bring up a viewer that was
    // hidden.
    const bool shown = IsViewerShown();
    PlacePluginViewer(moved);
    if (!shown)
        HidePluginViewer();
}

void Artist_Editor2SecondaryGUI::OffsetDynamicControls(short x, short y)
{
    OffsetControls(kDynamicGroup, x, y);
    RefreshConnectionLines();
}

// Moves only the end points of the lines that lead to this slot, shifted by the editor's origin.
// Start, target and colour stay, and no rebuild is needed.
void Artist_Editor2SecondaryGUI::UpdateConnectionLinesOfSlot(uint32_t slot, float x, float y)
{
    Artist_Editor2Alg* editor = Editor();
    const auto o = editor != nullptr ? editor->GetEditorOrigin() : MCPoint2D<float>();
    for (ConnectionLine& line : m_lines)
        if (line.slot == slot) {
            line.end[0] = x + o.x;
            line.end[1] = y + o.y;
        }
}

void Artist_Editor2SecondaryGUI::ShowUpDownSamplingWarning(bool show)
{
    // Kept even when the description has no such control. Where there is one, disabled means not
    // drawn at all: GetDrawInstructions() leaves it out.
    m_up_down_warning_shown = show;
    if (CEditorTemplateControl* c = GetControlPtrByName(kUpDownSamplingWarning)) {
        if (show)
            c->ClearDisabled();
        else
            c->SetDisabled();
    }
}

void Artist_Editor2SecondaryGUI::RefreshConnectionLines()
{
    if (Artist_Editor2Alg* editor = Editor())
        editor->RebuildConnectionLines(m_lines);
}

// ---- drawing ----

int Artist_Editor2SecondaryGUI::GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer)
{
    // The dynamic controls follow the editor's horizontal scroll when it changed.
    if (Artist_Editor2Alg* editor = Editor(); editor != nullptr && editor->GetEditorScrollX() != m_applied_scroll) {
        // Remembered so that controls and lines are moved once per change and not on every
        // drawing. Frames that were skipped lose nothing, because the offset is absolute.
        m_applied_scroll = editor->GetEditorScrollX();
        OffsetDynamicControls(static_cast<short>(std::clamp(m_applied_scroll, -32768, 32767)), 0);
    }
    Rect view;
    CStandardGUI_X::GetViewRect(&view);
    // Order is depth here: background, sub-views, plain controls, the child's window, then the
    // connection lines on top. A non-zero result from the sub-views or a control ends the drawing
    // at once.
    writer.FillRect(view, kWindowBackground);
    // The framework's part: its sub-views (the rack and the graph), then its controls.
    int result = X_CStandardGUI_SubViews::GetDrawInstructions(writer);
    if (result != 0)
        return result;
    for (const auto& c : m_controls) {
        // Controls with a custom view were drawn in the sub-view pass. A placeholder only holds a
        // place in the list.
        if (c->IsHidden() || c->GetCustomView() != nullptr || c->GetName() == kPlaceholderName)
            continue;
        if (c->IsDisabled() && c->GetName() == kUpDownSamplingWarning)
            continue;
        result = c->GetDrawInstructions(writer);
        if (result != 0)
            return result;
    }
    // A result from the children does not stop the lines. It is returned at the end unless drawing
    // the lines gives a non-zero result of its own, which then takes its place.
    result = DrawChildren(writer);
    Artist_Editor2Alg* editor = Editor();
    if (editor != nullptr &&
        static_cast<int32_t>(editor->GetParamRealWorld(Artist_Editor2Alg::kViewModeControl)) == 1) {
        const int lines = DrawConnectionLines(writer);
        if (lines != 0)
            return lines;
    }
    return result;
}

namespace {
// The old-style drawing call of a child that offers no draw instructions.
int32_t DrawOldStylePluginCallback(void* context)
{
    (void)context;  // no element of this system draws that way
    return 0;
}
}  // namespace

int Artist_Editor2SecondaryGUI::DrawChildren(mvGS::MCGraphicStreamBinaryWriter& writer)
{
    Artist_Editor2Alg* editor = Editor();
    // The loop follows GetPluginViewer() without a test of its own and relies on this one.
    if (editor == nullptr || !IsViewerShown())
        return 0;
    int result = 0;
    for (uint32_t i = 0; i < editor->GetNumSlots(); ++i) {
        cPluginSlot* slot = editor->GetSlot(i);
        CElementInstance* child = slot != nullptr ? slot->GetElement() : nullptr;
        if (child == nullptr || child->GetNeedsRefresh() == 0 || !slot->IsElementWindowOpen())
            continue;
        child->MetersReadFromDSP();
        // The frames nest: the rack's with its clip outside, the viewer's inside. Being locals
        // they close in reverse order at the end of each pass, so the child's instructions have to
        // be appended within this scope.
        mvGS::MCStGSFrameStructWriter rack(writer, m_rack_rect);
        writer.ClipRect(m_rack_rect);
        mvGS::MCStGSFrameStructWriter frame(writer, GetPluginViewer()->GetRect());
        // The child writes to a stream of its own, so its answer is known before anything reaches
        // the window's writer. With kNoDrawInstructions the old-style call is made instead;
        // otherwise the bytes are appended, and a refused append is reported as out of memory.
        Utils::MCStMemObj stream;
        result = child->GetDrawInstructions(stream);
        if (result == kNoDrawInstructions) {
            result = writer.DrawOldStylePlugin(reinterpret_cast<const void*>(&DrawOldStylePluginCallback), child);
        } else if (stream.Data() != nullptr && stream.Size() > 0 &&
                   !writer.GetSink().Append(stream.Data(), stream.Size())) {
            result = mvGS::MCGraphicStreamBinaryWriter::kOutOfMemory;
        }
    }
    return result;
}

// Without the viewer every line runs from its start to its slot in the rack. With the viewer
// shown, only lines of the selected slot that have a target are drawn, and they end at that
// target.
int Artist_Editor2SecondaryGUI::DrawConnectionLines(mvGS::MCGraphicStreamBinaryWriter& writer)
{
    Artist_Editor2Alg* editor = Editor();
    m_line_arrays.Start(kLineWidth);
    const bool viewer = IsViewerShown();
    const uint32_t selected = editor != nullptr ? editor->GetSelectedSlotIndex() : DynamicChainerBaseAlg::kNoSlot;
    const float width = static_cast<float>(m_rack_rect.right - m_rack_rect.left);
    const float height = static_cast<float>(m_rack_rect.bottom - m_rack_rect.top);
    for (const ConnectionLine& line : m_lines) {
        const uint8_t alpha = m_hovered == nullptr || line.control == m_hovered ? 255 : kDimmedLineAlpha;
        float to[2] = {line.end[0], line.end[1]};
        if (viewer) {
            if (line.slot != selected ||
                (line.target[0] == ConnectionLine::kNoTarget && line.target[1] == ConnectionLine::kNoTarget))
                continue;
            to[0] = line.target[0];
            to[1] = line.target[1];
        } else {
            // Keeps the end within the rack's size, so a line to a slot scrolled out of view stops
            // at the edge: with a width of 600, an end at 640 is drawn at 600.
            to[0] = std::min(to[0], width);
            to[1] = std::min(to[1], height);
        }
        // Each line adds exactly two points and two colours. The draw step below walks in pairs
        // and takes the first colour of each, so a single extra point would join the wrong ends
        // from there on.
        for (const float* p : {line.start, static_cast<const float*>(to)}) {
            m_line_arrays.AddPoint_2Ds(TruncatedToShort(p[0]), TruncatedToShort(p[1]));
            m_line_arrays.AddColor_4ub(line.colour.r, line.colour.g, line.colour.b, alpha);
        }
    }
    auto draw = [&writer](const mvGS::MCGSArrays& arrays) {
        std::vector<mvGS::MCGSLine> lines;
        const auto& points = arrays.GetPoints();
        const auto& colours = arrays.GetColors();
        for (size_t i = 0; i + 1 < points.size() && i + 1 < colours.size(); i += 2)
            lines.push_back(mvGS::MCGSLine{points[i], points[i + 1], colours[i]});
        // With no lines the writer is not called, and the result counts as success.
        return lines.empty() ? 0 : writer.DrawLines(lines.data(), lines.size(), arrays.GetStrokeWidth());
    };
    int result = draw(m_line_arrays);
    // The line still being drawn goes last, on top, and in its own arrays so that it never mixes
    // with the finished ones. It keeps its own alpha and is not dimmed by hovering.
    if (result == 0 && m_pending_line != nullptr) {
        mvGS::MCGSArrays pending;
        pending.Start(kLineWidth);
        const ConnectionLine& p = *m_pending_line;
        for (const float* at : {p.start, p.target}) {
            pending.AddPoint_2Ds(TruncatedToShort(at[0]), TruncatedToShort(at[1]));
            pending.AddColor_4ub(p.colour.r, p.colour.g, p.colour.b, p.colour.a);
        }
        result = draw(pending);
    }
    return result;
}
