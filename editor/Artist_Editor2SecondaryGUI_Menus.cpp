// The editor window's dialogs and menus, and the mouse gestures they start and finish: moves,
// renames, and the lines from a control to the slot or law it drives.

#include "editor/Artist_Editor2SecondaryGUI.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "editor/CArtist2SlotsContainer.h"
#include "platform/morvalib/ControllerAutomationInfo.h"
#include "platform/morvalib/PluginViewManager.h"

using namespace mvMorvaV14_0_83_84;
namespace PVM = PluginViewManager;

namespace {

// AskToggleValues joins with this string and also adds it to the accepted characters, but splits
// on a literal ','. The two must stay the same character.
constexpr const char* kToggleSeparator = ",";
constexpr uint32_t kMenuKind = 14;
constexpr MCRGBAColor kPendingLineColour{255, 0, 255, 255};
// A child tells its control count: only this many names are asked for.
constexpr uint32_t kMaxChildControls = 4096;

// Out-of-range values are held at the 16-bit limits instead of wrapping: 40000 becomes 32767.
int16_t S(long v) { return static_cast<int16_t>(std::clamp<long>(v, -32768, 32767)); }

// Inner blanks stay, so " Half On " gives "Half On". Text of blanks alone gives an empty string.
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
    // A failed creation leaves the pointer null, which RunMenu answers with -1 and the destructor
    // skips.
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
    // A copy would hold the same pointer, and the menu would then be disposed twice.
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;
    PVM::MCPopupMenu* Get() const noexcept { return m_menu; }
    void Add(const char* text, int32_t id, uint32_t flags = 0)
    {
        PVM::MCMenuItemInfo item;
        item.m_text = text;
        // The id is widened with its sign, so a heading's -1 comes back as -1 when RunMenu casts
        // the data to a signed number, and counts as no choice.
        item.m_user_data = static_cast<uint64_t>(static_cast<int64_t>(id));
        item.m_flags = flags;
        PVM::AddMenuItem(m_menu, item);
    }
    void Heading(const char* text) { Add(text, -1, PVM::kMenuItemTitle); }

private:
    PVM::MCPopupMenu* m_menu = nullptr;
};

}  // namespace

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
    // The text is copied back whatever the result, so callers look at the result before they use
    // it. On a repeated attempt the dialog opens with what was last typed.
    text = options.fText;
    return r;
}

// Returns 0 with a non-empty name, or kDialogCancelled with the caller's name untouched. Callers
// act on 0 alone.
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

// The names are both input and output: the current states fill the dialog, and a confirmed text
// with a comma replaces them. On a cancel, or when the attempts run out, they stay as they were.
int32_t Artist_Editor2SecondaryGUI::AskToggleValues(std::vector<std::string>& names)
{
    std::string initial;
    // States "A" and "B" give "A,B". Without states the suggestion below is used.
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
        // For "Off, On" the first comma is at 3, giving "Off"; the rest runs to the end at 7 and
        // is trimmed to "On"; then 8 ends the loop. The test is <= so that text ending in a comma
        // still yields its last, empty entry: "A," gives "A" and "".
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
    // The menu is null when its creation failed.
    if (menu == nullptr)
        return -1;
    PVM::MCMenuItemInfo chosen;
    // The menu opens at the stored press position, so MouseDownSelf must have set m_press before a
    // menu is run.
    const auto id = static_cast<int64_t>(
        PVM::ActivatePopup(menu, GetPluginView(), TruncatedToShort(m_press[0]), TruncatedToShort(m_press[1]), &chosen));
    // The stand-in answers 0 for no choice; no entry of these menus has id 0.
    if (id <= 0)
        return -1;
    // The text is kept for handlers that need it after the menu is gone, as
    // HandleSensitivityChoice does. It changes on a real choice alone; a dismissed menu leaves the
    // earlier text.
    if (keepText)
        m_menu_item_text = chosen.m_text;
    return static_cast<int32_t>(id);
}

// Returns the chosen id or -1. Without an editor the menu still works, just without its
// separators.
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

// The entries follow the control's class, its flags and the editor's view mode. The answer, or -1,
// is meant for HandleControlChoice.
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
    // The id is the one the add menu uses for a new toggle. They don't clash because RightPress
    // reads the add menu's answer itself, while this menu's goes to HandleControlChoice.
    if (control.GetClassName() == kToggleClass)
        menu.Add("Set Toggle Values", kMenuAddToggle);
    // The label names what the choice will do, the reverse of the present state, since the handler
    // flips the flag.
    menu.Add(control.GetControlFlag(CEditorTemplateControl::kAutomatableFlag) ? "Remove Automatable Flag"
                                                                              : "Set Automatable Flag",
             kMenuAutomatable);
    // New laws can be started in view mode 1 alone.
    if (static_cast<int32_t>(editor->GetParamRealWorld(Artist_Editor2Alg::kViewModeControl)) == 1) {
        menu.Add("Create New LinkLaw", kMenuNewLinkLaw);
        // With the viewer shown, FinishLine looks for a child control and would turn a bypass drag
        // into a plain link law, so these two entries need the viewer hidden and the slot rack as
        // target.
        if (!IsViewerShown()) {
            menu.Add("Create New Bypass LinkLaw", kMenuNewBypassLaw);
            menu.Add("Create New Presets LinkLaw", kMenuNewPresetLaw);
        }
    }
    // The editor appends its own entries. Ids that HandleControlChoice does not treat itself go
    // back to the editor through HandleLinkLawMenuChoice.
    editor->BuildLinkLawMenu(&control, menu.Get());
    return RunMenu(menu.Get(), true);
}

// With dynamic false the move, rename and delete entries are left out, so a meter belonging to the
// window itself can be linked but not changed.
int32_t Artist_Editor2SecondaryGUI::ShowMeterConnectionMenu(const CEditorTemplateControl& control, bool dynamic)
{
    PopupMenu menu;
    Artist_Editor2Alg* editor = Editor();
    if (editor == nullptr)
        return -1;
    std::string heading = "Meter Connection Menu";
    // A meter that already has a law shows its target as the heading: slot 3 and control "Gain"
    // give "Slot 3 - Gain".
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
    // Without a law, creating one is the sole choice; the stereo, edit and delete entries all work
    // on an existing law.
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

// Returns the 1-based position of the choice, or -1. Positions start at 1 because RunMenu reads 0
// as no choice, so the caller subtracts 1 to get the index.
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

// Flags the parameter as changed in the active setup without touching its value. Does nothing when
// there is no editor or no such parameter.
void Artist_Editor2SecondaryGUI::MarkGraphParameter()
{
    Artist_Editor2Alg* editor = Editor();
    if (sCONTROL_PARAM* p = editor != nullptr ? editor->GetParam(Artist_Editor2Alg::kCurveResetControl) : nullptr)
        p->m_setups[editor->GetActiveSetup()].m_changed = true;
}

// Begins a gesture of two clicks: the menu choice starts the line, MouseMoveSelf lets its end
// follow the mouse with no button held, and the next press that is not a right press ends it in
// FinishLine. Start and target are equal at first, so the line has no length until the mouse
// moves.
void Artist_Editor2SecondaryGUI::StartLine(int32_t mode)
{
    m_pending_line = std::make_unique<ConnectionLine>();
    m_pending_line->slot = static_cast<uint32_t>(-1);
    m_pending_line->start[0] = m_pending_line->target[0] = m_press[0];
    m_pending_line->start[1] = m_pending_line->target[1] = m_press[1];
    m_pending_line->colour = kPendingLineColour;
    // The press that ends the line overwrites m_pressed_control, so the source has to be
    // remembered separately.
    m_source_control = m_pressed_control;
    m_drag_mode = mode;
}

// Returns the place of the first block under the point, or -1 when the rack is not drawable or no
// block is hit.
int32_t Artist_Editor2SecondaryGUI::SlotUnderPoint(float x, float y) const
{
    if (m_slot_rack == nullptr || !m_slot_rack->IsDrawable())
        return -1;
    Artist_Editor2Alg* editor = Editor();
    const auto o = editor != nullptr ? editor->GetEditorOrigin() : MCPoint2D<float>();
    const Rect& v = m_slot_rack->GetDrawableRect();
    // Block rectangles are relative to the rack and the editor's origin, so both are taken off: x
    // 120 with the rack at 20 and the origin at 10 is tested as 90.
    const int16_t cx = TruncatedToShort(x - v.left - o.x), cy = TruncatedToShort(y - v.top - o.y);
    // The rack keeps one place per slot index, whatever index the slot holds.
    const std::vector<CArtist2SlotControl*> blocks = m_slot_rack->GetBlocks();
    for (size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i] != nullptr && blocks[i]->GetDrawableRect().Contains(cx, cy))
            return static_cast<int32_t>(i);
    return -1;
}

// Remembers where inside the control the press fell, so that the control does not jump to the
// mouse: a press at 110 on a control at 100 keeps 10, and a mouse at 150 later puts it at 140. The
// move itself happens in MouseMoveSelf while a button is held.
void Artist_Editor2SecondaryGUI::StartMove(const CEditorTemplateControl& control)
{
    const Rect b = control.GetBounds();
    m_drag_offset[0] = m_press[0] - b.left;
    m_drag_offset[1] = m_press[1] - b.top;
    m_drag_mode = kDragMoveControl;
}

void Artist_Editor2SecondaryGUI::Rename(CEditorTemplateControl& control)
{
    // The present name is what the dialog opens with.
    MCFixedString<63> name(control.GetName());
    if (AskControlName(name) != 0)
        return;
    control.SetName(name);
    // The editor is told as well, or its name for the control would differ from the one shown.
    if (Artist_Editor2Alg* editor = Editor())
        editor->SetDynamicControlName(&control);
}

// Stores the press, then sends it one way: to a menu for a right press, to FinishLine when a line
// is pending, else to the chainer window and on to the rack and graph. The later steps read
// m_press and m_pressed_control, so these are set first.
int32_t Artist_Editor2SecondaryGUI::MouseDownSelf(MCEventData& event)
{
    m_press[0] = event.m_x;
    m_press[1] = event.m_y;
    m_pressed_control = InsideWhichControl(event.m_x, event.m_y);
    if (event.m_button == 1) {
        const int32_t r = RightPress();
        // The press was used up by a menu: it is marked handled and reaches neither the chainer
        // window nor the rack and graph.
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
    // A pending line takes the press before anything else sees it, so clicking a target doesn't
    // also operate what lies there. The test relies on the line modes being consecutive, from
    // kDragLinkLaw to kDragSensitivityRightMeter.
    if (m_drag_mode >= kDragLinkLaw && m_drag_mode <= kDragSensitivityRightMeter)
        return FinishLine();
    // A move chosen from the menu stays armed while presses land on dynamic controls; a press
    // anywhere else ends it.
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
    // An index of -1 cast to size_t would be huge, so it is raised to 0 here. The control fetched
    // that way isn't used, as the branch for negative indices returns first.
    CEditorTemplateControl* control = GetControl(static_cast<size_t>(std::max(m_pressed_control, 0)));
    if (m_pressed_control < 0) {
        const int32_t choice = ShowAddControlMenu();
        if (choice == kMenuReposition) {
            // The ids of the addable kinds must form one run from kMenuAddMeter to
            // kMenuAddRotationKnob; a kind with an id outside it would be ignored.
            RepositionDynamicControls();
        } else if (choice >= kMenuAddMeter && choice <= kMenuAddRotationKnob) {
            MCFixedString<63> name;
            // Nothing is added when the name dialog is cancelled.
            if (AskControlName(name) == 0)
                AddNewDynamicControl(choice, name.c_str());
        }
        return 0;
    }
    // The order of the tests matters: the led is known by its name, then meters by class, whether
    // dynamic or not, and the test for dynamic controls comes last because it turns away the
    // window's own controls.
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

// The editor is used without a test, so this may be called only after RightPress has found one. A
// dismissed menu's -1 falls to the default and does nothing.
void Artist_Editor2SecondaryGUI::HandleSensitivityChoice(int32_t choice)
{
    Artist_Editor2Alg* editor = Editor();
    switch (choice) {
    case kMenuSensitivityLaw:
    case kMenuSensitivityStereo:
        // Both lines end on a control of the child plug-in, which FinishLine looks up at the press
        // point, so they start only while the viewer is shown.
        if (IsViewerShown())
            StartLine(choice == kMenuSensitivityLaw ? kDragSensitivityLaw : kDragSensitivityRightMeter);
        break;
    case kMenuEditSensitivity: {
        MarkGraphParameter();
        // The text of the chosen entry, kept by RunMenu, is passed on with the law.
        MCFixedString<127> text(m_menu_item_text);
        editor->ShowLawInGraph(Artist_Editor2Alg::kSensitivitySource, 0, text);
        editor->SetViewMode(2);
        break;
    }
    case kMenuDeleteSensitivity:
        ClearGraphMarkers();
        // True removes the law as a whole, false below just its stereo meter. The graph's markers
        // are cleared for the whole law alone.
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
        // This line ends on a slot of the rack, the opposite of the sensitivity lines, so the
        // viewer must be hidden.
        if (!IsViewerShown())
            StartLine(kDragMeterLaw);
        break;
    case kMenuOutputMeterLeft:
    case kMenuOutputMeterRight: {
        const bool left = choice == kMenuOutputMeterLeft;
        // No line is drawn here, because the target is already known: the slot given by
        // GetMatrixVUsSlotIndex, with 0 for left or mono and 1 for right.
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
    // A law that already has a control keeps it. Finding no law is normal too, when the choice of
    // a meter came to nothing.
    if (law == nullptr || law->m_user_value != 0)
        return;
    // The control's own address is stored as a number, so it means something only as long as that
    // control exists.
    law->m_user_value = reinterpret_cast<uint64_t>(&control);
    RefreshConnectionLines();
}

// Ids with a fixed meaning are handled in the switch. Larger ones belong to the editor's law
// entries and are sorted by range after it; a dismissed menu leaves at once.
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
        // The result needs no test: after a cancel the list is unchanged, and the names just read
        // are handed back.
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
    // Ids up to and including this one that the switch did not know are ignored. In the ranges
    // below, the lower bound is excluded and the upper included, so kMenuEditPresetLaw itself
    // still belongs to the range that ends with it.
    if (choice <= Artist_Editor2Alg::kMenuEditLinkLaw)
        return;
    // The law is the one the entry's id names by its index in its table.
    if (choice <= Artist_Editor2Alg::kMenuCopyLinkLaw) {
        // The markers are dropped before the editor acts, so that none from an earlier law stay in
        // the graph when the view changes.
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
        // Ids above kMenuCopyLinkLaw up to kMenuLinkByRealValue, and those past
        // kMenuDeletePresetLaw, leave the markers and the view mode alone.
        editor->HandleLinkLawMenuChoice(choice);
    }
}

// Ends a link line dropped on a slot: the slot's element is asked for its control names, the user
// picks one from a menu, and the law is made for it. An invalid or empty slot, or a dismissed
// menu, makes no law.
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
        // A control that gives no name still gets an empty entry. Skipping it would shift the
        // list, and position no longer equals control index plus one.
        if (child->GetChildInfoCaui(record.m_bytes, sizeof record.m_bytes) == 0) {
            // One byte longer than the name field and zeroed, so the text is terminated even when
            // the name fills the field.
            char text[ControllerAutomationInfoVer11::kNameSize + 1] = {};
            std::memcpy(text, record.m_bytes + ControllerAutomationInfoVer11::kNameAt,
                        ControllerAutomationInfoVer11::kNameSize);
            name = text;
        }
        names.push_back(name);
    }
    const int32_t j = ChooseFromList(names);
    // Covers the -1 of a dismissed menu before it is used as an index.
    if (j < 1 || static_cast<size_t>(j) > names.size())
        return;
    // The third entry, j = 3, stands for control 2. The coordinates are zero because no point in
    // the viewer was clicked.
    editor->CreateLinkLaw(source, j - 1, 0.0f, 0.0f, slot);
    editor->SetLinkMode(slot, MCFixedString<31>(names[static_cast<size_t>(j - 1)].c_str()).c_str(), 2);
}

// Ends the pending line at the stored press. Whatever the outcome, the line is removed and the
// mode reset, so a click on an empty place simply cancels.
int32_t Artist_Editor2SecondaryGUI::FinishLine()
{
    Artist_Editor2Alg* editor = Editor();
    const CEditorTemplateControl* source = GetControl(static_cast<size_t>(std::max(m_source_control, 0)));
    // The source may be missing; -1 then skips the law and leaves just the cleanup.
    const int32_t param = source != nullptr && m_source_control >= 0 ? source->GetLeadParamID() : -1;
    const int32_t slot = SlotUnderPoint(m_press[0], m_press[1]);
    if (editor != nullptr && param >= 0) {
        switch (m_drag_mode) {
        case kDragLinkLaw:
        case kDragBypassLaw:
            // With the viewer shown the target is the child control under the press, and -1 is
            // passed for the slot. With it hidden the target is a slot block.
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
                // Without this a meter of the window itself would have no control in its law and
                // its line would not show.
                TieMeterLawToControl(*GetControl(static_cast<size_t>(m_source_control)));
            }
            break;
        // MouseDownSelf lets in line modes alone, so what remains are the two sensitivity modes.
        // The last argument is true for the law itself and false for the right meter.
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
    // A press must fall inside the rack, but moves and releases reach it from anywhere, so a drag
    // that leaves the rack can still continue and end.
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
    // Without a held vertex the graph gets the event only when the point is inside. This test also
    // clears the graph's hovered marker before MouseOverSelf finds it anew.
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
    // Hovering is updated before the drag modes are looked at, so it also follows the mouse during
    // a move or a pending line.
    for (size_t i = static_cast<size_t>(m_first_dynamic); i < m_controls.size(); ++i)
        m_controls[i]->MouseOverSelf(*this, m_controls[i]->GetDrawableRect().Contains(event.m_x, event.m_y));
    // The move needs a held button, so the control rests between choosing the entry and dragging
    // it.
    if (m_drag_mode == kDragMoveControl && IsDynamic(m_pressed_control) && event.m_buttons[0] != 0) {
        CEditorTemplateControl& control = *m_controls[static_cast<size_t>(m_pressed_control)];
        Artist_Editor2Alg* editor = Editor();
        const int16_t x = TruncatedToShort(event.m_x - m_drag_offset[0]);
        const int16_t y = TruncatedToShort(event.m_y - m_drag_offset[1]);
        control.Move(x, y);
        const int32_t scroll = editor != nullptr ? editor->GetEditorScrollX() : 0;
        const Rect& drawn = control.GetDrawableRect();
        control.SetStoredRect(Rect(y, S(x - scroll), drawn.bottom, drawn.right));
        // The editor is given x with the scroll taken off: a control drawn at 300 with a scroll of
        // 120 is passed as 180.
        if (editor != nullptr)
            editor->SetDynamicControlPosition(&control, static_cast<float>(x - scroll), y);
        for (ConnectionLine& line : m_lines)
            if (line.control == &control) {
                // Connection lines begin at the middle of the control: edges at 100 and 140 put
                // the start at 120. The lines are moved here so that they stay attached during the
                // drag.
                line.start[0] = static_cast<float>(S((drawn.left + drawn.right) / 2));
                line.start[1] = static_cast<float>(S((drawn.top + drawn.bottom) / 2));
            }
        return 0;
    }
    if (m_drag_mode >= kDragLinkLaw && m_drag_mode <= kDragSensitivityRightMeter) {
        // While a line is pending, moves just pull its end. The chainer window, rack and graph
        // don't see them.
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
    // A release ends neither an armed move nor a pending line; the next press decides about those.
    const int32_t result = MatrixChainerGUI::MouseUpSelf(event);
    ForwardToRackAndGraph(event, 2);
    return result;
}
