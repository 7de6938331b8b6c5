#include "editor/Artist_Editor2SecondaryGUI.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "editor/CArtist2SlotsContainer.h"
#include "editor/DrawLinkLawGraph.h"
#include "framework/MCFourCC.h"
#include "platform/morvalib/ControllerAutomationInfo.h"
#include "platform/morvalib/PluginViewManager.h"
#include "platform/morvalib/PugiXML.h"

using namespace mvMorvaV14_0_83_84;
namespace PVM = PluginViewManager;

namespace {

constexpr const char* kControlsElement = "EditorControls";
constexpr const char* kTemplatesElement = "EditorTemplates";
constexpr const char* kControlElement = "EditorControl";
constexpr const char* kRectElement = "ControlRect";
constexpr const char* kGraphSkinElement = "Graph";
constexpr int kLabelRoom = 40;  // pixels right of the graph for its last X label
constexpr const char* kFaceFont = "DejaVu Sans";
constexpr const char* kToggleSeparator = ",";
constexpr const char* kPlaceholderName = "Dummy";
constexpr uint32_t kMenuKind = 14;
constexpr float kLineWidth = 2.0f;
constexpr uint8_t kDimmedLineAlpha = 75;
constexpr MCRGBAColor kPendingLineColour{255, 0, 255, 255};
constexpr MCRGBAColor kWindowBackground{36, 38, 44, 255};
constexpr MCRGBAColor kFaceColour{58, 62, 72, 255};
constexpr MCRGBAColor kFaceFrame{140, 146, 160, 255};
constexpr MCRGBAColor kFaceText{230, 230, 230, 255};
constexpr MCRGBAColor kDisabledText{110, 110, 110, 255};
constexpr int kRepositionRow = 400;
constexpr int kRepositionLeft = 180;
constexpr int kRepositionTop = 330;
// A child tells its control count: only this many names are asked for.
constexpr uint32_t kMaxChildControls = 4096;

int16_t S(long v) { return static_cast<int16_t>(std::clamp<long>(v, -32768, 32767)); }

const std::array<std::string, CEditorTemplateControl::kNumControlFlags>& FlagNames()
{
    static const auto names = [] {
        std::array<std::string, CEditorTemplateControl::kNumControlFlags> n;
        for (int i = 0; i < CEditorTemplateControl::kNumControlFlags; ++i)
            n[static_cast<size_t>(i)] = "ControlFlag" + std::to_string(i);
        return n;
    }();
    return names;
}

const char* TemplateNameOf(uint32_t type)
{
    switch (type) {
    case 0: return "Toggle Template";
    case 2: return "RotationKnob Template";
    case Artist_Editor2Alg::kMeterControl: return "Meter Template";
    default: return "TextKnob Template";
    }
}

std::unique_ptr<CEditorTemplateControl> MakeDynamicControl(uint32_t type, const CEditorTemplateControl& from)
{
    switch (type) {
    case 0: return std::make_unique<CEditorToggle_X>(from);
    case 2: return std::make_unique<CEditorRotationKnob>(from);
    case Artist_Editor2Alg::kMeterControl: return std::make_unique<CEditorRotationKnobMeter>(from);
    default: return std::make_unique<CEditorButton_X>(from);
    }
}

std::string Trimmed(const std::string& s)
{
    const char* blank = " \t\r\n";
    const size_t first = s.find_first_not_of(blank);
    if (first == std::string::npos)
        return std::string();
    return s.substr(first, s.find_last_not_of(blank) - first + 1);
}

// One menu, disposed with its owner.
class PopupMenu {
public:
    PopupMenu()
    {
        PVM::MCMenuCreationOptions options;
        options.m_options = kMenuKind;
        if (PVM::CreatePopupMenu(&m_menu, options) != 0)
            m_menu = nullptr;
    }
    ~PopupMenu()
    {
        if (m_menu != nullptr)
            PVM::DisposeMenu(m_menu);
    }
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;
    PVM::MCPopupMenu* Get() const noexcept { return m_menu; }
    void Add(const char* text, int32_t id, uint32_t flags = 0)
    {
        PVM::MCMenuItemInfo item;
        item.m_text = text;
        item.m_user_data = static_cast<uint64_t>(static_cast<int64_t>(id));
        item.m_flags = flags;
        PVM::AddMenuItem(m_menu, item);
    }
    void Heading(const char* text) { Add(text, -1, PVM::kMenuItemTitle); }

private:
    PVM::MCPopupMenu* m_menu = nullptr;
};

}  // namespace

// ---- controls ----

const char* ControlFlag2String(int index) noexcept
{
    if (index < 0 || index >= CEditorTemplateControl::kNumControlFlags)
        return nullptr;
    return FlagNames()[static_cast<size_t>(index)].c_str();
}

int ControlFlagFromString(const char* name) noexcept
{
    if (name == nullptr)
        return -1;
    for (int i = 0; i < CEditorTemplateControl::kNumControlFlags; ++i)
        if (std::strcmp(FlagNames()[static_cast<size_t>(i)].c_str(), name) == 0)
            return i;
    return -1;
}

void CEditorTemplateControl::SetControlFlag(int index, bool set) noexcept
{
    if (index < 0 || index >= kNumControlFlags)
        return;
    const uint64_t bit = uint64_t{1} << index;
    m_flags = set ? (m_flags | bit) : (m_flags & ~bit);
}

void CEditorTemplateControl::ReadFromXMLFlags(const pugi::xml_node& flags)
{
    for (pugi::xml_node flag = flags.first_child(); flag; flag = flag.next_sibling())
        SetControlFlag(ControlFlagFromString(flag.name()), true);
}

void CEditorTemplateControl::Move(short x, short y) noexcept
{
    const long w = m_rect.right - m_rect.left;
    const long h = m_rect.bottom - m_rect.top;
    m_rect = Rect(y, x, S(y + h), S(x + w));
}

int CEditorTemplateControl::GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer) const
{
    writer.FillRect(m_rect, kFaceColour);
    writer.DrawWireRect(m_rect, 1.0f, 65535, kFaceFrame);
    const std::string text = GetName().c_str();
    const Rect inner(S(m_rect.top + 2), S(m_rect.left + 4), S(m_rect.bottom - 2), S(m_rect.right - 4));
    return writer.DrawText(inner, m_disabled ? kDisabledText : kFaceText, 11, false, 0, kFaceFont, text.c_str(),
                           text.size());
}

// ---- the graph control ----

CArtist2GraphControl::~CArtist2GraphControl() = default;

void CArtist2GraphControl::SetDrawableRect(const MURect<short>& rect)
{
    CDrawable::SetDrawableRect(rect);
    SetRect(rect);
    if (DrawLinkLawGraph* data = GraphData())
        SetPlotRect(data->fPlotRect);
}

void CArtist2GraphControl::Hide()
{
    CArtist2Graph::Hide();
    CDrawable::Hide();
}

void CArtist2GraphControl::Show()
{
    CArtist2Graph::Show();
    CDrawable::Show();
}

DrawLinkLawGraph* CArtist2GraphControl::GraphData() const
{
    cALGORITHM* alg = GetAlgorithm();
    auto* data = alg != nullptr ? dynamic_cast<DrawLinkLawGraph*>(alg->GetParamGraphData(GetParameter())) : nullptr;
    if (data != nullptr && !(data->GetDrawableRect() == fDrawableRect)) {
        data->SetDrawableRect(fDrawableRect);
        data->UpdateLayout();
    }
    return data;
}

int CArtist2GraphControl::GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer)
{
    DrawLinkLawGraph* data = GraphData();
    if (data == nullptr || CArtist2Graph::IsHidden())
        return 0;
    int result = 0;
    {
        // The last label of the X axis is centred on the plot's right edge and
        // the top label of the Y axis on its top edge: the frame leaves them
        // room beyond the control's rectangle (half a text and the frame line
        // above it).
        MURect<short> frameRect = fDrawableRect;
        frameRect.right = static_cast<short>(std::min<int>(frameRect.right + kLabelRoom, 32767));
        frameRect.top = static_cast<short>(std::max<int>(frameRect.top - (data->TextHeight() / 2 + 2), -32768));
        data->fRoomAbove = static_cast<short>(fDrawableRect.top - frameRect.top);
        mvGS::MCStGSFrameStructWriter frame(writer, frameRect);
        result = data->GetDrawInstructions(writer);
    }
    if (result != 0 || data->fMode == DrawLinkLawGraph::kPresetStates)
        return result;
    // The vertices of the law as handles the mouse takes, the hovered one lit.
    RefreshMarkers();
    for (size_t i = 0; i < Markers().size() && result == 0; ++i) {
        const bool lit = static_cast<int32_t>(i) == fHoveredMarker || static_cast<int32_t>(i) == GetDraggedMarker();
        const MURect<short> handle = MarkerRect(i);
        result = writer.FillRect(handle, lit ? MCRGBAColor{255, 255, 255, 255} : MCRGBAColor{255, 200, 60, 255});
        if (result == 0)
            result = writer.DrawWireRect(handle, 1.0f, 65535, MCRGBAColor{30, 30, 30, 255});
    }
    return result;
}

// ---- the window ----

Artist_Editor2SecondaryGUI::Artist_Editor2SecondaryGUI(MTResContainerType* resources, const char* name)
    : MatrixChainerGUI(resources, name)
{}

// The lines go with their vectors; a line started and not finished goes
// with its holder. While the algorithm itself is being destroyed it is no
// editor any more, and holds nothing of this window.
Artist_Editor2SecondaryGUI::~Artist_Editor2SecondaryGUI()
{
    if (auto* editor = dynamic_cast<Artist_Editor2Alg*>(GetAlgorithm()))
        editor->ForgetSlotRack(m_slot_rack);
}

Artist_Editor2Alg* Artist_Editor2SecondaryGUI::Editor() const
{
    return m_editor != nullptr ? m_editor : dynamic_cast<Artist_Editor2Alg*>(GetAlgorithm());
}

int32_t Artist_Editor2SecondaryGUI::ReadGuiXML(const pugi::xml_node& root, bool withImages)
{
    const int32_t r = MatrixChainerGUI::ReadGuiXML(root, withImages);
    ReadControls(root.child(kControlsElement), m_controls, true);
    ReadControls(root.child(kTemplatesElement), m_templates, false);
    return r;
}

void Artist_Editor2SecondaryGUI::ReadControls(const pugi::xml_node& list,
                                              std::vector<std::unique_ptr<CEditorTemplateControl>>& into, bool custom)
{
    for (pugi::xml_node node : list.children(kControlElement)) {
        if (into.size() >= kMaxDescribedControls)
            break;
        auto control = std::make_unique<CEditorTemplateControl>(node.attribute("Name").as_string(),
                                                                node.attribute("ControlID").as_int(-1));
        control->SetName(MCFixedString<63>(node.attribute("Name").as_string()));
        control->SetClassName(node.attribute("Class").as_string());
        Rect rect;
        if (pugi::xml_node r = node.child(kRectElement))
            PugiXML::ReadFromXML_MURect(r, rect);
        control->SetDrawableRect(rect);
        control->SetStoredRect(rect);
        if (node.attribute("Hidden").as_bool(false))
            control->Hide();
        cALGORITHM* alg = GetAlgorithm();
        std::unique_ptr<CDrawable> view =
            custom && alg != nullptr ? alg->CreateCustomControl(this, control->GetClassName().c_str()) : nullptr;
        if (view != nullptr) {
            if (auto* rack = dynamic_cast<CArtist2SlotsContainer*>(view.get())) {
                rack->ReadFromXMLWithAlgSelf(node);
                rack->SetDrawableRect(rect);
                rack->SetLimitingRect(Rect(0, 0, S(rect.bottom - rect.top), S(rect.right - rect.left)));
            } else if (auto* graph = dynamic_cast<CArtist2GraphControl*>(view.get())) {
                graph->SetDrawableRect(rect);
                if (DrawLinkLawGraph* data = graph->GraphData()) {
                    if (pugi::xml_node skin = node.child(kGraphSkinElement))
                        data->ReadFromXML(skin);
                    data->SetGraphColor(MCRGBAColor{255, 200, 60, 255});
                    data->TextObject().SetColor(MCRGBAColor{220, 220, 220, 255});
                    data->UpdateLayout();
                    graph->SetPlotRect(data->fPlotRect);
                }
            } else {
                view->SetDrawableRect(rect);
            }
            control->SetCustomView(AddSubView(std::move(view)));
        }
        into.push_back(std::move(control));
    }
}

int32_t Artist_Editor2SecondaryGUI::FinishCreate()
{
    m_editor = dynamic_cast<Artist_Editor2Alg*>(GetAlgorithm());
    m_first_dynamic = static_cast<int32_t>(m_controls.size());
    m_source_control = m_first_dynamic;
    // The chainer window makes the plug-in viewer.
    MatrixChainerGUI::FinishCreate();
    for (const auto& c : m_controls) {
        if (c->GetClassName() == kRackClass && m_slot_rack == nullptr)
            m_slot_rack = dynamic_cast<CArtist2SlotsContainer*>(c->GetCustomView());
        else if (c->GetClassName() == kGraphClass && m_graph == nullptr)
            m_graph = dynamic_cast<CArtist2GraphControl*>(c->GetCustomView());
    }
    if (m_slot_rack != nullptr) {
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
    return index < m_controls.size() ? m_controls[index].get() : nullptr;
}

int32_t Artist_Editor2SecondaryGUI::GetIndexOfControl(const CEditorTemplateControl* control) const noexcept
{
    for (size_t i = 0; i < m_controls.size(); ++i)
        if (m_controls[i].get() == control)
            return static_cast<int32_t>(i);
    return -1;
}

CEditorTemplateControl* Artist_Editor2SecondaryGUI::GetControlPtrByName(const char* name) const
{
    if (name == nullptr)
        return nullptr;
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
    if (group != nullptr)
        m_groups.try_emplace(group);
}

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
    return m_controls.back().get();
}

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
    if (!loading)
        record.ControlPosition[0] -= static_cast<float>(editor->GetEditorScrollX());
    control->SetPosition(record.ControlPosition[0], record.ControlPosition[1]);
    const Rect& drawn = control->GetDrawableRect();
    control->SetStoredRect(Rect(TruncatedToShort(record.ControlPosition[1]),
                                TruncatedToShort(record.ControlPosition[0]), drawn.bottom, drawn.right));
    CEditorTemplateControl* added = AddNewControl(std::move(control));
    GroupAddControl(kDynamicGroup, added);
    record.Control = added;
    editor->RegisterDynamicControl(record, static_cast<int32_t>(GetNumGUIControllers()) - 1);
    return added;
}

bool Artist_Editor2SecondaryGUI::RemoveDynamicControl(const CEditorTemplateControl* control)
{
    const int32_t index = GetIndexOfControl(control);
    if (!IsDynamic(index))
        return false;
    const int32_t param = control->GetLeadParamID();
    Artist_Editor2Alg* editor = Editor();
    // The editor's removal comes back here once its record is gone.
    if (editor != nullptr) {
        const auto& records = editor->GetDynamicControls();
        if (std::any_of(records.begin(), records.end(),
                        [control](const DynamicControlData& d) { return d.Control == control; })) {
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
    record.ControlType = choice == kMenuAddMeter      ? Artist_Editor2Alg::kMeterControl
                         : choice == kMenuAddToggle   ? Artist_Editor2Alg::kToggleControl
                         : choice == kMenuAddTextKnob ? 1u
                                                      : 2u;
    record.ControlPosition[0] = m_press[0];
    record.ControlPosition[1] = m_press[1];
    record.ControlName = name != nullptr ? name : "";
    record.ParamID = editor->FindFreeTemplateParam();
    if (record.ParamID < 1)
        return;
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
    const CEditorTemplateControl* first = GetControl(static_cast<size_t>(m_first_dynamic));
    if (first != nullptr) {
        const Rect& r = first->GetDrawableRect();
        const int h = static_cast<int16_t>(r.bottom - r.top);
        const int w = static_cast<int16_t>(r.right - r.left);
        for (size_t i = static_cast<size_t>(m_first_dynamic); i < m_controls.size(); ++i) {
            const int n = static_cast<int>(i) - m_first_dynamic;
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
    if (m_slot_rack != nullptr)
        m_slot_rack->FollowScroll(CArtist2SlotsContainer::Point(-x, -y));
    RefreshConnectionLines();
    if (GetPluginViewer() == nullptr)
        return;
    const Rect& a = m_child_view_area;
    const int16_t dx = TruncatedToShort(x), dy = TruncatedToShort(y);
    Rect moved(S(a.top + dy), S(a.left + dx), S(a.bottom + dy), S(a.right + dx));
    moved.bottom = std::min(moved.bottom, m_rack_rect.bottom);
    moved.right = std::min(moved.right, m_rack_rect.right);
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

// ---- dialogs ----

int32_t Artist_Editor2SecondaryGUI::RunTextDialog(const char* message, const char* accepted, uint32_t limit,
                                                  MCFixedString<255>& text)
{
    PVM::MCGetUserTextCreateOpts options;
    options.fView = GetPluginView();
    options.fMessage = message;
    options.fAllowedChars = accepted;
    options.fMaxLength = limit;
    options.fFlag1 = 1;
    options.fFlag2 = 1;
    options.fText = text;
    const int32_t r = PVM::ActivateWindowDialog(GetGUIResources(), options);
    text = options.fText;
    return r;
}

int32_t Artist_Editor2SecondaryGUI::AskControlName(MCFixedString<63>& name)
{
    MCFixedString<255> text(name);
    // Any result but a confirmation is a cancel, so that the loop ends when
    // nothing answers; an empty confirmation asks again, a bounded number of times.
    for (int attempt = 0; attempt < PVM::kMaxDialogAttempts; ++attempt) {
        if (RunTextDialog("New Control Name:", kNameCharacters, kMaxControlName, text) != PVM::kDialogAccepted)
            return kDialogCancelled;
        if (!text.IsEmpty()) {
            name = text;
            return 0;
        }
    }
    return kDialogCancelled;
}

int32_t Artist_Editor2SecondaryGUI::AskToggleValues(std::vector<std::string>& names)
{
    std::string initial;
    for (size_t i = 0; i < names.size(); ++i)
        initial += (i > 0 ? kToggleSeparator : "") + names[i];
    if (names.empty())
        initial = "Off, On";
    MCFixedString<255> text(initial.c_str());
    const std::string accepted = std::string(kToggleSeparator) + kNameCharacters;
    for (int attempt = 0; attempt < PVM::kMaxDialogAttempts; ++attempt) {
        if (RunTextDialog("Insert Toggle values (at least two), comma separated", accepted.c_str(), 0, text) !=
            PVM::kDialogAccepted)
            return kDialogCancelled;
        const std::string typed = text.c_str();
        // One value only: the dialog is shown again.
        if (typed.find(',') == std::string::npos)
            continue;
        std::vector<std::string> out;
        for (size_t at = 0; at <= typed.size();) {
            const size_t comma = std::min(typed.find(',', at), typed.size());
            out.push_back(MCFixedString<127>(Trimmed(typed.substr(at, comma - at)).c_str()).c_str());
            at = comma + 1;
        }
        names = std::move(out);
        return 0;
    }
    return kDialogCancelled;
}

// ---- menus ----

int32_t Artist_Editor2SecondaryGUI::RunMenu(PVM::MCPopupMenu* menu, bool keepText)
{
    if (menu == nullptr)
        return -1;
    PVM::MCMenuItemInfo chosen;
    const auto id = static_cast<int64_t>(
        PVM::ActivatePopup(menu, GetPluginView(), TruncatedToShort(m_press[0]), TruncatedToShort(m_press[1]), &chosen));
    // The stand-in answers 0 for no choice; no entry of these menus has id 0.
    if (id <= 0)
        return -1;
    if (keepText)
        m_menu_item_text = chosen.m_text;
    return static_cast<int32_t>(id);
}

int32_t Artist_Editor2SecondaryGUI::ShowAddControlMenu()
{
    PopupMenu menu;
    Artist_Editor2Alg* editor = Editor();
    menu.Heading("Add New Control");
    if (editor != nullptr)
        editor->AddMenuSeparator(menu.Get(), 65535);
    menu.Add("Continuous Control (TextKnob)", kMenuAddTextKnob);
    menu.Add("Continuous Control (RotationKnob)", kMenuAddRotationKnob);
    menu.Add("Toggle Control", kMenuAddToggle);
    menu.Add("Meter (RotationKnobMeter)", kMenuAddMeter);
    if (editor != nullptr)
        editor->AddMenuSeparator(menu.Get(), 65535);
    menu.Add("Automatic Reposition", kMenuReposition);
    return RunMenu(menu.Get(), false);
}

int32_t Artist_Editor2SecondaryGUI::ShowControlMenu(const CEditorTemplateControl& control)
{
    PopupMenu menu;
    Artist_Editor2Alg* editor = Editor();
    if (editor == nullptr)
        return -1;
    menu.Heading((std::string("Control Menu: ") + control.GetClassName().c_str()).c_str());
    editor->AddMenuSeparator(menu.Get(), 65535);
    menu.Add("Move Control", kMenuMove);
    menu.Add("Rename Control", kMenuRename);
    menu.Add("Delete Control", kMenuDelete);
    editor->AddMenuSeparator(menu.Get(), 65535);
    menu.Add("Set Reset Value", kMenuResetValue);
    if (control.GetClassName() == kToggleClass)
        menu.Add("Set Toggle Values", kMenuAddToggle);
    menu.Add(control.GetControlFlag(CEditorTemplateControl::kAutomatableFlag) ? "Remove Automatable Flag"
                                                                              : "Set Automatable Flag",
             kMenuAutomatable);
    if (static_cast<int32_t>(editor->GetParamRealWorld(Artist_Editor2Alg::kViewModeControl)) == 1) {
        menu.Add("Create New LinkLaw", kMenuNewLinkLaw);
        if (!IsViewerShown()) {
            menu.Add("Create New Bypass LinkLaw", kMenuNewBypassLaw);
            menu.Add("Create New Presets LinkLaw", kMenuNewPresetLaw);
        }
    }
    editor->BuildLinkLawMenu(&control, menu.Get());
    return RunMenu(menu.Get(), true);
}

int32_t Artist_Editor2SecondaryGUI::ShowMeterConnectionMenu(const CEditorTemplateControl& control, bool dynamic)
{
    PopupMenu menu;
    Artist_Editor2Alg* editor = Editor();
    if (editor == nullptr)
        return -1;
    std::string heading = "Meter Connection Menu";
    if (const MCArtistChainerMeterLaw* law =
            editor->GetMeterTable().FindMeterLawBySourceParam(control.GetLeadParamID()))
        heading = "Slot " + std::to_string(law->trg_slot_id) + " - " + law->trg_cntrl_name.c_str();
    menu.Heading(heading.c_str());
    editor->AddMenuSeparator(menu.Get(), 65535);
    if (dynamic) {
        menu.Add("Move Meter", kMenuMove);
        menu.Add("Rename Meter", kMenuRename);
        menu.Add("Delete Meter", kMenuDelete);
        editor->AddMenuSeparator(menu.Get(), 65535);
    }
    menu.Add("Create Meter LinkLaw", kMenuMeterLaw);
    menu.Add("Create Output Meter LinkLaw (Left/Mono)", kMenuOutputMeterLeft);
    menu.Add("Create Output Meter LinkLaw (Right)", kMenuOutputMeterRight);
    menu.Add("Delete Meter LinkLaw", kMenuDeleteMeterLaw);
    return RunMenu(menu.Get(), true);
}

int32_t Artist_Editor2SecondaryGUI::ShowSensitivityLedMenu()
{
    PopupMenu menu;
    Artist_Editor2Alg* editor = Editor();
    if (editor == nullptr)
        return -1;
    menu.Heading("Sensitivity Led Menu");
    editor->AddMenuSeparator(menu.Get(), 65535);
    if (editor->GetMeterTable().FindMeterLawBySourceParam(Artist_Editor2Alg::kSensitivityLedControl) == nullptr) {
        menu.Add("Create Sensitivity LinkLaw", kMenuSensitivityLaw);
    } else {
        menu.Add("Add/Replace Stereo Meter to LinkLaw", kMenuSensitivityStereo);
        menu.Add("Delete Stereo Meter from LinkLaw", kMenuDeleteSensitivityStereo);
        editor->AddMenuSeparator(menu.Get(), 65535);
        menu.Add("Edit Sensitivity LinkLaw", kMenuEditSensitivity);
        menu.Add("Delete Sensitivity LinkLaw", kMenuDeleteSensitivity);
    }
    return RunMenu(menu.Get(), true);
}

int32_t Artist_Editor2SecondaryGUI::ChooseFromList(const std::vector<std::string>& names)
{
    PopupMenu menu;
    for (size_t i = 0; i < names.size(); ++i)
        menu.Add(MCFixedString<255>(names[i].c_str()).c_str(), static_cast<int32_t>(i + 1));
    return RunMenu(menu.Get(), false);
}

// ---- mouse ----

void Artist_Editor2SecondaryGUI::ClearGraphMarkers()
{
    if (m_graph != nullptr)
        m_graph->Markers().clear();
}

void Artist_Editor2SecondaryGUI::MarkGraphParameter()
{
    Artist_Editor2Alg* editor = Editor();
    if (sCONTROL_PARAM* p = editor != nullptr ? editor->GetParam(Artist_Editor2Alg::kCurveResetControl) : nullptr)
        p->m_setups[editor->GetActiveSetup()].m_changed = true;
}

void Artist_Editor2SecondaryGUI::StartLine(int32_t mode)
{
    m_pending_line = std::make_unique<ConnectionLine>();
    m_pending_line->slot = static_cast<uint32_t>(-1);
    m_pending_line->start[0] = m_pending_line->target[0] = m_press[0];
    m_pending_line->start[1] = m_pending_line->target[1] = m_press[1];
    m_pending_line->colour = kPendingLineColour;
    m_source_control = m_pressed_control;
    m_drag_mode = mode;
}

int32_t Artist_Editor2SecondaryGUI::SlotUnderPoint(float x, float y) const
{
    if (m_slot_rack == nullptr || !m_slot_rack->IsDrawable())
        return -1;
    Artist_Editor2Alg* editor = Editor();
    const auto o = editor != nullptr ? editor->GetEditorOrigin() : MCPoint2D<float>();
    const Rect& v = m_slot_rack->GetDrawableRect();
    const int16_t cx = TruncatedToShort(x - v.left - o.x), cy = TruncatedToShort(y - v.top - o.y);
    // The rack keeps one place per slot index, whatever index the slot holds.
    const std::vector<CArtist2SlotControl*> blocks = m_slot_rack->GetBlocks();
    for (size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i] != nullptr && blocks[i]->GetDrawableRect().Contains(cx, cy))
            return static_cast<int32_t>(i);
    return -1;
}

void Artist_Editor2SecondaryGUI::StartMove(const CEditorTemplateControl& control)
{
    const Rect b = control.GetBounds();
    m_drag_offset[0] = m_press[0] - b.left;
    m_drag_offset[1] = m_press[1] - b.top;
    m_drag_mode = kDragMoveControl;
}

void Artist_Editor2SecondaryGUI::Rename(CEditorTemplateControl& control)
{
    MCFixedString<63> name(control.GetName());
    if (AskControlName(name) != 0)
        return;
    control.SetName(name);
    if (Artist_Editor2Alg* editor = Editor())
        editor->SetDynamicControlName(&control);
}

int32_t Artist_Editor2SecondaryGUI::MouseDownSelf(MCEventData& event)
{
    m_press[0] = event.m_x;
    m_press[1] = event.m_y;
    m_pressed_control = InsideWhichControl(event.m_x, event.m_y);
    if (event.m_button == 1) {
        const int32_t r = RightPress();
        if (r != 1) {
            event.m_handled = 1;
            MarkCurrentEventHandled();
            return 0;
        }
        // A named control of the window: the chainer window's press.
        const int32_t result = MatrixChainerGUI::MouseDownSelf(event);
        ForwardToRackAndGraph(event, 0);
        return result;
    }
    if (m_drag_mode >= kDragLinkLaw && m_drag_mode <= kDragSensitivityRightMeter)
        return FinishLine();
    if (!IsDynamic(m_pressed_control))
        m_drag_mode = kDragNone;
    m_editor_state_mark = true;
    const int32_t result = MatrixChainerGUI::MouseDownSelf(event);
    ForwardToRackAndGraph(event, 0);
    return result;
}

// 1 when the press goes on to the chainer window, else 0.
int32_t Artist_Editor2SecondaryGUI::RightPress()
{
    Artist_Editor2Alg* editor = Editor();
    if (editor == nullptr)
        return 1;
    CEditorTemplateControl* control = GetControl(static_cast<size_t>(std::max(m_pressed_control, 0)));
    if (m_pressed_control < 0) {
        const int32_t choice = ShowAddControlMenu();
        if (choice == kMenuReposition) {
            RepositionDynamicControls();
        } else if (choice >= kMenuAddMeter && choice <= kMenuAddRotationKnob) {
            MCFixedString<63> name;
            if (AskControlName(name) == 0)
                AddNewDynamicControl(choice, name.c_str());
        }
        return 0;
    }
    if (control->GetName() == kSensitivityLed) {
        HandleSensitivityChoice(ShowSensitivityLedMenu());
        return 0;
    }
    if (control->GetClassName() == kMeterClass) {
        HandleMeterChoice(ShowMeterConnectionMenu(*control, IsDynamic(m_pressed_control)), *control);
        return 0;
    }
    if (!IsDynamic(m_pressed_control))
        return 1;
    HandleControlChoice(ShowControlMenu(*control), *control);
    return 0;
}

void Artist_Editor2SecondaryGUI::HandleSensitivityChoice(int32_t choice)
{
    Artist_Editor2Alg* editor = Editor();
    switch (choice) {
    case kMenuSensitivityLaw:
    case kMenuSensitivityStereo:
        if (IsViewerShown())
            StartLine(choice == kMenuSensitivityLaw ? kDragSensitivityLaw : kDragSensitivityRightMeter);
        break;
    case kMenuEditSensitivity: {
        MarkGraphParameter();
        MCFixedString<127> text(m_menu_item_text);
        editor->ShowLawInGraph(Artist_Editor2Alg::kSensitivitySource, 0, text);
        editor->SetViewMode(2);
        break;
    }
    case kMenuDeleteSensitivity:
        ClearGraphMarkers();
        editor->RemoveSensitivityLaw(true);
        break;
    case kMenuDeleteSensitivityStereo: editor->RemoveSensitivityLaw(false); break;
    default: break;
    }
}

void Artist_Editor2SecondaryGUI::HandleMeterChoice(int32_t choice, CEditorTemplateControl& control)
{
    Artist_Editor2Alg* editor = Editor();
    const int32_t param = control.GetLeadParamID();
    switch (choice) {
    case kMenuMove: StartMove(control); break;
    case kMenuRename: Rename(control); break;
    case kMenuDelete: RemoveDynamicControl(&control); break;
    case kMenuMeterLaw:
        if (!IsViewerShown())
            StartLine(kDragMeterLaw);
        break;
    case kMenuOutputMeterLeft:
    case kMenuOutputMeterRight: {
        const bool left = choice == kMenuOutputMeterLeft;
        editor->AddMeterLaw(param, static_cast<int32_t>(editor->GetMatrixVUsSlotIndex()), param, left ? 0 : 1,
                            left ? "Meter Left" : "Meter Right");
        TieMeterLawToControl(control);
        break;
    }
    case kMenuDeleteMeterLaw: editor->RemoveMeterLawsOfControl(&control); break;
    default: break;
    }
}

// The editor finds the controls of its laws among the dynamic controls; a
// meter of the window itself is tied to its law here, so that its line shows.
void Artist_Editor2SecondaryGUI::TieMeterLawToControl(CEditorTemplateControl& control)
{
    Artist_Editor2Alg* editor = Editor();
    MCArtistChainerMeterLaw* law =
        editor != nullptr ? editor->GetMeterTable().FindMeterLawBySourceParam(control.GetLeadParamID()) : nullptr;
    if (law == nullptr || law->m_user_value != 0)
        return;
    law->m_user_value = reinterpret_cast<uint64_t>(&control);
    RefreshConnectionLines();
}

void Artist_Editor2SecondaryGUI::HandleControlChoice(int32_t choice, CEditorTemplateControl& control)
{
    Artist_Editor2Alg* editor = Editor();
    const int32_t param = control.GetLeadParamID();
    if (choice <= 0)
        return;
    switch (choice) {
    case kMenuMove: StartMove(control); return;
    case kMenuRename: Rename(control); return;
    case kMenuDelete: RemoveDynamicControl(&control); return;
    case kMenuResetValue: editor->AskResetValue(param); return;
    case kMenuAddToggle: {
        std::vector<std::string> states;
        if (const sCONTROL_PARAM* p = editor->GetParam(static_cast<size_t>(std::max(param, 0))))
            states = p->m_state_names;
        AskToggleValues(states);
        editor->SetToggleValues(param, states);
        return;
    }
    case kMenuAutomatable:
        control.SetControlFlag(CEditorTemplateControl::kAutomatableFlag,
                               !control.GetControlFlag(CEditorTemplateControl::kAutomatableFlag));
        return;
    case kMenuNewLinkLaw: StartLine(kDragLinkLaw); return;
    case kMenuNewBypassLaw: StartLine(kDragBypassLaw); return;
    case kMenuNewPresetLaw: StartLine(kDragPresetLaw); return;
    default: break;
    }
    if (choice <= Artist_Editor2Alg::kMenuEditLinkLaw)
        return;
    // The law is the one the entry's id names by its index in its table.
    if (choice <= Artist_Editor2Alg::kMenuCopyLinkLaw) {
        ClearGraphMarkers();
        MarkGraphParameter();
        editor->HandleLinkLawMenuChoice(choice);
        editor->SetViewMode(2);
    } else if (choice > Artist_Editor2Alg::kMenuLinkByRealValue && choice <= Artist_Editor2Alg::kMenuEditPresetLaw) {
        ClearGraphMarkers();
        editor->HandleLinkLawMenuChoice(choice);
    } else if (choice > Artist_Editor2Alg::kMenuEditPresetLaw && choice <= Artist_Editor2Alg::kMenuDeletePresetLaw) {
        ClearGraphMarkers();
        editor->HandleLinkLawMenuChoice(choice);
        MarkGraphParameter();
        editor->SetViewMode(2);
    } else {
        editor->HandleLinkLawMenuChoice(choice);
    }
}

void Artist_Editor2SecondaryGUI::LinkLawToChildControl(int32_t source, int32_t slot)
{
    Artist_Editor2Alg* editor = Editor();
    cPluginSlot* s = editor->GetSlotIfValid(static_cast<uint32_t>(slot));
    CElementInstance* child = s != nullptr ? s->GetElement() : nullptr;
    uint32_t count = 0;
    // Only a child plug-in offers its controls here; the chainer's own
    // utility elements do not. (This system's children all carry an
    // algorithm type code, so the code itself tells nothing.)
    if (child == nullptr || child->IsUtilityElement() || child->GetNumControls(&count) != 0 || count == 0)
        return;
    std::vector<std::string> names;
    for (uint32_t i = 0; i < std::min(count, kMaxChildControls); ++i) {
        auto record = ControllerAutomationInfoVer11::Request(static_cast<int32_t>(i));
        std::string name;
        if (child->GetChildInfoCaui(record.m_bytes, sizeof record.m_bytes) == 0) {
            char text[ControllerAutomationInfoVer11::kNameSize + 1] = {};
            std::memcpy(text, record.m_bytes + ControllerAutomationInfoVer11::kNameAt,
                        ControllerAutomationInfoVer11::kNameSize);
            name = text;
        }
        names.push_back(name);
    }
    const int32_t j = ChooseFromList(names);
    if (j < 1 || static_cast<size_t>(j) > names.size())
        return;
    editor->CreateLinkLaw(source, j - 1, 0.0f, 0.0f, slot);
    editor->SetLinkMode(slot, MCFixedString<31>(names[static_cast<size_t>(j - 1)].c_str()).c_str(), 2);
}

int32_t Artist_Editor2SecondaryGUI::FinishLine()
{
    Artist_Editor2Alg* editor = Editor();
    const CEditorTemplateControl* source = GetControl(static_cast<size_t>(std::max(m_source_control, 0)));
    const int32_t param = source != nullptr && m_source_control >= 0 ? source->GetLeadParamID() : -1;
    const int32_t slot = SlotUnderPoint(m_press[0], m_press[1]);
    if (editor != nullptr && param >= 0) {
        switch (m_drag_mode) {
        case kDragLinkLaw:
        case kDragBypassLaw:
            if (IsViewerShown()) {
                const int32_t u = editor->GetChildControlAtPoint(m_press[0], m_press[1]);
                if (u >= 0)
                    editor->CreateLinkLaw(param, u, m_press[0], m_press[1], -1);
            } else if (slot >= 0) {
                if (m_drag_mode == kDragBypassLaw)
                    editor->CreateLinkLaw(param, Artist_Editor2Alg::kBypassTarget, 0.0f, 0.0f, slot);
                else
                    LinkLawToChildControl(param, slot);
            }
            break;
        case kDragPresetLaw:
            if (slot >= 0)
                editor->CreatePresetLaw(param, slot);
            break;
        case kDragMeterLaw:
            if (slot >= 0) {
                editor->ChooseMeterForControl(param, param, slot);
                TieMeterLawToControl(*GetControl(static_cast<size_t>(m_source_control)));
            }
            break;
        default: {
            const int32_t u = editor->GetChildControlAtPoint(m_press[0], m_press[1]);
            if (u >= 0)
                editor->CreateSensitivityLaw(m_source_control, u, m_press[0], m_press[1],
                                             m_drag_mode == kDragSensitivityLaw);
            break;
        }
        }
    }
    m_pending_line.reset();
    m_drag_mode = kDragNone;
    return 0;
}

// kind 0 press, 1 move, 2 release.
void Artist_Editor2SecondaryGUI::ForwardToRackAndGraph(MCEventData& event, int kind)
{
    if (m_slot_rack != nullptr && m_slot_rack->IsDrawable() &&
        (kind != 0 || m_slot_rack->GetDrawableRect().Contains(event.m_x, event.m_y))) {
        if (kind == 0)
            m_slot_rack->MouseDown(event);
        else if (kind == 2)
            m_slot_rack->MouseUp(event);
        else if (event.m_buttons[0] != 0)
            m_slot_rack->MouseDrag(event);
        else
            m_slot_rack->MouseOver(event);
    }
    if (m_graph == nullptr || !m_graph->IsDrawable())
        return;
    // A vertex in the hand follows the mouse wherever it goes, and lets go
    // at the release.
    if (m_graph->GetDraggedMarker() >= 0 && kind != 0) {
        if (kind == 2)
            m_graph->MouseUpSelf(event);
        else if (event.m_buttons[0] != 0)
            m_graph->MouseDragSelf(event);
        return;
    }
    if (m_graph->IsPointInsideSelf(static_cast<float>(event.m_x), static_cast<float>(event.m_y), event)) {
        if (kind == 0)
            m_graph->MouseDownSelf(event);
        else if (kind == 1)
            m_graph->MouseOverSelf(event);
        else
            m_graph->MouseUpSelf(event);
    }
}

int32_t Artist_Editor2SecondaryGUI::MouseMoveSelf(MCEventData& event)
{
    for (size_t i = static_cast<size_t>(m_first_dynamic); i < m_controls.size(); ++i)
        m_controls[i]->MouseOverSelf(*this, m_controls[i]->GetDrawableRect().Contains(event.m_x, event.m_y));
    if (m_drag_mode == kDragMoveControl && IsDynamic(m_pressed_control) && event.m_buttons[0] != 0) {
        CEditorTemplateControl& control = *m_controls[static_cast<size_t>(m_pressed_control)];
        Artist_Editor2Alg* editor = Editor();
        const int16_t x = TruncatedToShort(event.m_x - m_drag_offset[0]);
        const int16_t y = TruncatedToShort(event.m_y - m_drag_offset[1]);
        control.Move(x, y);
        const int32_t scroll = editor != nullptr ? editor->GetEditorScrollX() : 0;
        const Rect& drawn = control.GetDrawableRect();
        control.SetStoredRect(Rect(y, S(x - scroll), drawn.bottom, drawn.right));
        if (editor != nullptr)
            editor->SetDynamicControlPosition(&control, static_cast<float>(x - scroll), y);
        for (ConnectionLine& line : m_lines)
            if (line.control == &control) {
                line.start[0] = static_cast<float>(S((drawn.left + drawn.right) / 2));
                line.start[1] = static_cast<float>(S((drawn.top + drawn.bottom) / 2));
            }
        return 0;
    }
    if (m_drag_mode >= kDragLinkLaw && m_drag_mode <= kDragSensitivityRightMeter) {
        if (m_pending_line != nullptr) {
            m_pending_line->target[0] = event.m_x;
            m_pending_line->target[1] = event.m_y;
        }
        return 0;
    }
    const int32_t result = MatrixChainerGUI::MouseMoveSelf(event);
    ForwardToRackAndGraph(event, 1);
    return result;
}

int32_t Artist_Editor2SecondaryGUI::MouseUpSelf(MCEventData& event)
{
    const int32_t result = MatrixChainerGUI::MouseUpSelf(event);
    ForwardToRackAndGraph(event, 2);
    return result;
}

// ---- drawing ----

int Artist_Editor2SecondaryGUI::GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer)
{
    // The dynamic controls follow the editor's horizontal scroll when it changed.
    if (Artist_Editor2Alg* editor = Editor(); editor != nullptr && editor->GetEditorScrollX() != m_applied_scroll) {
        m_applied_scroll = editor->GetEditorScrollX();
        OffsetDynamicControls(static_cast<short>(std::clamp(m_applied_scroll, -32768, 32767)), 0);
    }
    Rect view;
    CStandardGUI_X::GetViewRect(&view);
    writer.FillRect(view, kWindowBackground);
    // The framework's part: its sub-views (the rack and the graph), then its controls.
    int result = X_CStandardGUI_SubViews::GetDrawInstructions(writer);
    if (result != 0)
        return result;
    for (const auto& c : m_controls) {
        if (c->IsHidden() || c->GetCustomView() != nullptr || c->GetName() == kPlaceholderName)
            continue;
        if (c->IsDisabled() && c->GetName() == kUpDownSamplingWarning)
            continue;
        result = c->GetDrawInstructions(writer);
        if (result != 0)
            return result;
    }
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
    if (editor == nullptr || !IsViewerShown())
        return 0;
    int result = 0;
    for (uint32_t i = 0; i < editor->GetNumSlots(); ++i) {
        cPluginSlot* slot = editor->GetSlot(i);
        CElementInstance* child = slot != nullptr ? slot->GetElement() : nullptr;
        if (child == nullptr || child->GetNeedsRefresh() == 0 || !slot->IsElementWindowOpen())
            continue;
        child->MetersReadFromDSP();
        mvGS::MCStGSFrameStructWriter rack(writer, m_rack_rect);
        writer.ClipRect(m_rack_rect);
        mvGS::MCStGSFrameStructWriter frame(writer, GetPluginViewer()->GetRect());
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
            to[0] = std::min(to[0], width);
            to[1] = std::min(to[1], height);
        }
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
        return lines.empty() ? 0 : writer.DrawLines(lines.data(), lines.size(), arrays.GetStrokeWidth());
    };
    int result = draw(m_line_arrays);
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
