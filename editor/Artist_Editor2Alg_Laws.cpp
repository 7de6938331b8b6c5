// The editor's law commands: the law sub-menus of a control's menu, creating,
// copying, pasting, switching, marking and deleting laws, and tying laws to
// the GUI controls of their sources. Main thread (the GUI's).

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "editor/Artist_Editor2Alg.h"
#include "editor/Artist_Editor2SecondaryGUI.h"
#include "platform/morvalib/ControllerAutomationInfo.h"

using namespace mvMorvaV14_0_83_84;
using PluginViewManager::MCMenuItemInfo;
using PluginViewManager::MCPopupMenu;

namespace {

// Put into an entry's m_flags to show that its law has read_target_on_preset_load switched on.
constexpr uint32_t kCheckMarkFlag = 8;

// One row for each link-law sub-menu. An entry's id is base + law index + 1, so base itself is
// never the id of an entry. title is a borrowed pointer, and the string behind it must outlive the
// row.
struct LinkLawMenu {
    const char* title;
    int32_t base;
    int32_t onlyMode;  // -1: every link law
};

}  // namespace

// The child's name in the law's slot, then " (Slot n)"; the link-law entry
// adds ": " and the target control name.
static std::string LawEntryText(ArtistChainerBaseAlg& alg, int32_t slot)
{
    std::string text;
    // The sign is tested before the cast because GetSlot takes an unsigned index, and -1 would
    // turn into a huge one. Without a child the name part stays empty, so slot 3 gives " (Slot
    // 3)".
    if (cPluginSlot* s = slot >= 0 ? alg.GetSlot(static_cast<uint32_t>(slot)) : nullptr)
        if (CElementInstance* child = s->GetElement())
            text = child->GetName().c_str();
    return text + " (Slot " + std::to_string(slot) + ")";
}

// Adds up to nine sub-menus to the menu, seven for link laws and two for preset laws, listing only
// laws whose src_param is the control's parameter. HandleLinkLawMenuChoice turns the ids back into
// table positions, so the law tables must keep their order between building the menu and handling
// the choice.
void Artist_Editor2Alg::BuildLinkLawMenu(const CEditorTemplateControl* control, MCPopupMenu* menu)
{
    if (menu == nullptr)
        return;
    // Stays -1 for a control that is not in DynamicControls. If a control is listed more than
    // once, the last entry decides.
    int32_t source = -1;
    for (const DynamicControlData& d : DynamicControls)
        if (d.Control == control)
            source = d.ParamID;
    // The paste title names the child and the copied law's target.
    std::string pasteTitle;
    // CopiedLinkLaw points at a law in the table and is read here each time the menu is built.
    // DeleteLinkLaw therefore has to clear it when that law goes.
    if (CopiedLinkLaw != nullptr) {
        std::string child;
        if (cPluginSlot* s = GetSlot(static_cast<uint32_t>(CopiedLinkLaw->trg_slot_id)))
            if (CElementInstance* e = s->GetElement())
                child = e->GetName().c_str();
        // For a child "Comp" and a target control "Gain" the title reads: Paste "Comp: Gain" To.
        pasteTitle = "Paste \"" + child + ": " + CopiedLinkLaw->trg_cntrl_name.c_str() + "\" To";
    }
    // The two switch rows filter on the mode the law has now, not the one it will get: "Link by
    // Real Value" lists laws in mode 0, "Link by State Value" those in mode 1. The paste row
    // borrows pasteTitle's buffer, so that string must not change while the table is in use.
    const LinkLawMenu linkMenus[] = {
        {"Switch to Link by Real Value", kMenuLinkByRealValue, 0},
        {"Switch to Link by State Value", kMenuLinkByStateValue, 1},
        {"Edit Link Law Curve", kMenuEditLinkLaw, -1},
        {"Copy Link Law Curve From", kMenuCopyLinkLaw, -1},
        {pasteTitle.c_str(), kMenuPasteLinkLaw, -1},
        {"Read Target on Preset Load", kMenuReadTargetOnPresetLoad, -1},
        {"Delete Link Law", kMenuDeleteLinkLaw, -1},
    };
    // Attaches a filled sub-menu or disposes of an empty one. The separator is added only after
    // the emptiness test, so a sub-menu without entries leaves no stray line in the parent menu.
    // Both loops below end each pass here.
    auto addSubMenu = [&](const char* title, MCPopupMenu* sub, size_t entries) {
        if (entries == 0) {
            PluginViewManager::DisposeMenu(sub);
            return;
        }
        AddMenuSeparator(menu, 0);
        MCMenuItemInfo item;
        item.m_text = title;
        PluginViewManager::AddSubMenu(menu, item, sub);
    };
    for (const LinkLawMenu& m : linkMenus) {
        if (m.base == kMenuPasteLinkLaw && CopiedLinkLaw == nullptr)
            continue;
        MCPopupMenu* sub = nullptr;
        // If creating one sub-menu fails, only that one is left out and the loop goes on with the
        // next row.
        if (PluginViewManager::CreatePopupMenu(&sub, GetMenuCustomization()) != 0 || sub == nullptr)
            continue;
        size_t entries = 0;
        for (size_t i = 0; i < m_link_laws.GetNumLaws(); ++i) {
            const MCArtistChainerLinkLaw* law = m_link_laws.GetLaw(i);
            // Filtered laws are passed over without renumbering: i remains the position in the law
            // table, which the id depends on.
            if (law == nullptr || law->src_param != source || (m.onlyMode >= 0 && law->link_by_realworld != m.onlyMode))
                continue;
            MCMenuItemInfo item;
            item.m_text = (LawEntryText(*this, law->trg_slot_id) + ": " + law->trg_cntrl_name.c_str()).c_str();
            // The law at index 2 gets base + 3, and the handler computes id - base - 1 to get 2
            // back.
            item.m_user_data = static_cast<uint64_t>(m.base + static_cast<int32_t>(i) + 1);
            if (m.base == kMenuReadTargetOnPresetLoad && law->read_target_on_preset_load)
                item.m_flags |= kCheckMarkFlag;
            PluginViewManager::AddMenuItem(sub, item);
            ++entries;
        }
        addSubMenu(m.title, sub, entries);
    }
    // Same scheme for the preset laws. A preset law is identified by source and slot, not by a
    // target control, so its entry shows just the child and the slot.
    for (const auto& [title, base] :
         {std::pair{"Edit Preset Law", kMenuEditPresetLaw}, std::pair{"Delete Preset Law", kMenuDeletePresetLaw}}) {
        MCPopupMenu* sub = nullptr;
        if (PluginViewManager::CreatePopupMenu(&sub, GetMenuCustomization()) != 0 || sub == nullptr)
            continue;
        size_t entries = 0;
        for (size_t i = 0; i < m_preset_laws.GetNumLaws(); ++i) {
            const MCArtistChainerPresetLaw* law = m_preset_laws.GetLaw(i);
            if (law == nullptr || law->src_param != source)
                continue;
            MCMenuItemInfo item;
            item.m_text = LawEntryText(*this, law->trg_slot_id).c_str();
            item.m_user_data = static_cast<uint64_t>(base + static_cast<int32_t>(i) + 1);
            PluginViewManager::AddMenuItem(sub, item);
            ++entries;
        }
        addSubMenu(title, sub, entries);
    }
}

// The entry's id carries the law's index in its table; the law is never
// looked up from the entry's text, which a child's name could make ambiguous.
void Artist_Editor2Alg::HandleLinkLawMenuChoice(int32_t id)
{
    // The id ranges are told apart by taking the greatest base below the id, so the comparisons
    // must run from the highest base down. This relies on the bases keeping their relative order
    // and on each range being wide enough for its table's indexes; a law index running past the
    // next base would be taken for another command.
    if (id > kMenuEditPresetLaw) {
        const int32_t base = id > kMenuReadTargetOnPresetLoad ? kMenuReadTargetOnPresetLoad
                             : id > kMenuDeletePresetLaw      ? kMenuDeletePresetLaw
                                                              : kMenuEditPresetLaw;
        if (base == kMenuReadTargetOnPresetLoad) {
            // The table is chosen by the base: this range indexes link laws although it lies above
            // the preset-law ranges, whose ids index m_preset_laws.
            const MCArtistChainerLinkLaw* law = m_link_laws.GetLaw(static_cast<size_t>(id - base - 1));
            if (law != nullptr)
                ToggleReadTargetOnPresetLoad(law->trg_slot_id, std::string(law->trg_cntrl_name.c_str()).c_str());
            return;
        }
        const MCArtistChainerPresetLaw* law = m_preset_laws.GetLaw(static_cast<size_t>(id - base - 1));
        if (law == nullptr)
            return;
        // The source and slot are passed by value, so the deletion does not depend on the law
        // object once the call has begun.
        if (base == kMenuDeletePresetLaw)
            DeletePresetLaw(law->src_param, law->trg_slot_id);
        else
            ShowControlInGraph(law->src_param, law->trg_slot_id);
        return;
    }
    // The same highest-first search for the link-law commands. An id at or below kMenuEditLinkLaw
    // matches no range, gives -1 and is ignored.
    const int32_t base = id > kMenuLinkByStateValue  ? kMenuLinkByStateValue
                         : id > kMenuLinkByRealValue ? kMenuLinkByRealValue
                         : id > kMenuDeleteLinkLaw   ? kMenuDeleteLinkLaw
                         : id > kMenuPasteLinkLaw    ? kMenuPasteLinkLaw
                         : id > kMenuCopyLinkLaw     ? kMenuCopyLinkLaw
                         : id > kMenuEditLinkLaw     ? kMenuEditLinkLaw
                                                     : -1;
    if (base < 0)
        return;
    const MCArtistChainerLinkLaw* law = m_link_laws.GetLaw(static_cast<size_t>(id - base - 1));
    if (law == nullptr)
        return;
    // The law may go while the command runs: keep its identity.
    const int32_t slot = law->trg_slot_id;
    const std::string name = law->trg_cntrl_name.c_str();
    switch (base) {
    case kMenuEditLinkLaw:
        // The name is recorded before the graph is shown. GetLawPoint and ResetLawCurveInEdit
        // later find the law in edit by this name together with CurrentSlotInEdit.
        CurrentControlInEdit = name.c_str();
        ShowControlInGraph(law->src_param, slot);
        break;
    case kMenuCopyLinkLaw: CopyLinkLaw(slot, name.c_str()); break;
    case kMenuPasteLinkLaw: PasteLinkLawCurve(slot, name.c_str()); break;
    case kMenuDeleteLinkLaw: DeleteLinkLaw(slot, name.c_str()); break;
    // Real value is mode 1. The default case can only be kMenuLinkByStateValue, mode 0, since the
    // other five bases have their own cases.
    case kMenuLinkByRealValue: SetLinkMode(slot, name.c_str(), 1); break;
    default: SetLinkMode(slot, name.c_str(), 0); break;
    }
}

// Ties a source parameter to a control of a slot's child, or to the slot's bypass. Refusals, such
// as no selected slot, no GUI control for the source, an empty slot or an existing law, return 0;
// otherwise the result is CreateLaw's.
int32_t Artist_Editor2Alg::CreateLinkLaw(int32_t source, int32_t targetControl, float x, float y, int32_t slot)
{
    // -1 stands for the selected slot. Other negative numbers end up with a null target and are
    // refused below.
    if (slot == -1) {
        const uint32_t selected = GetSelectedSlotIndex();
        if (selected == kNoSlot)
            return 0;
        slot = static_cast<int32_t>(selected);
    }
    CEditorTemplateControl* control = FindControlOfParam(source);
    cPluginSlot* target = slot >= 0 ? GetSlot(static_cast<uint32_t>(slot)) : nullptr;
    if (control == nullptr || target == nullptr)
        return 0;
    MCFixedString<31> name;
    int32_t lead = kBypassTarget;
    // A bypass law uses a fixed name and needs no child in the slot, and its x and y are used as
    // passed. Any other target needs the child, which supplies the control's name.
    if (targetControl == kBypassTarget) {
        name = kBypassTargetName;
    } else {
        CElementInstance* child = target->GetElement();
        if (child == nullptr)
            return 0;
        auto record = ControllerAutomationInfoVer11::Request(targetControl);
        if (child->GetChildInfoCaui(record.m_bytes, sizeof record.m_bytes) != 0)
            return 0;
        // One byte longer than the name field and zeroed, so a name that fills all kNameSize bytes
        // still ends in a null.
        char text[ControllerAutomationInfoVer11::kNameSize + 1] = {};
        std::memcpy(text, record.m_bytes + ControllerAutomationInfoVer11::kNameAt,
                    ControllerAutomationInfoVer11::kNameSize);
        name = text;
        lead = targetControl;
        // Moves the point from the editor's coordinates to the child's: x = 150 with an origin of
        // 40 becomes 110.
        x -= EditorOrigin[0];
        y -= EditorOrigin[1];
    }
    // Keeps the pair of slot and control name unique among link laws. Copying, pasting, deleting
    // and switching modes all look a law up by that pair, so a second law with the same pair could
    // not be addressed reliably. The bypass falls under the rule too, through its fixed name.
    if (m_link_laws.FindLawBySlotAndControlName(slot, name.c_str()) != nullptr) {
        const std::string message = std::string("Only one link law can be connected to child plugin's control.\n\n") +
                                    "Control \"" + name.c_str() + "\" already connected.";
        ShowEditorAlert("Unable to create link law", message.c_str());
        return 0;
    }
    int32_t rc = 0;
    {
        // The lock covers just the table change and is released before the GUI refresh. The
        // control's address goes in as an integer, the form in which AttachLawsToControls writes
        // m_user_value.
        mvThread::ThreadMutexLocker lawLock(GetLawLock());
        rc = m_link_laws.CreateLaw(source, slot, lead, name.c_str(), IsToggleParam(source), x, y,
                                   reinterpret_cast<uint64_t>(control));
    }
    RefreshSecondaryGUI();
    return rc;
}

// Only toggle sources are accepted, since a preset law holds one stored chunk for each state of
// its source, as StorePresetLawState shows. A refusal returns 0; otherwise the result is that of
// the table's CreateLaw.
int32_t Artist_Editor2Alg::CreatePresetLaw(int32_t source, int32_t slot)
{
    CEditorTemplateControl* control = FindControlOfParam(source);
    if (control == nullptr)
        return 0;
    if (!IsToggleParam(source)) {
        ShowEditorAlert("Unable to create preset law", "Preset law can only be created on toggle control.\n");
        return 0;
    }
    int32_t rc = 0;
    {
        mvThread::ThreadMutexLocker lawLock(GetLawLock());
        rc = m_preset_laws.CreateLaw(source, slot, reinterpret_cast<uint64_t>(control));
    }
    RefreshSecondaryGUI();
    return rc;
}

void Artist_Editor2Alg::CopyLinkLaw(int32_t slot, const char* name)
{
    // Keeps a pointer to the law, not a copy of its curve, so edits made to that law before
    // pasting are pasted too. A name that matches no law clears what was copied before.
    CopiedLinkLaw = m_link_laws.FindLawBySlotAndControlName(slot, name);
}

// Copies the curve of CopiedLinkLaw onto an existing law, then shows that law in the graph. Does
// nothing if either law is absent.
void Artist_Editor2Alg::PasteLinkLawCurve(int32_t slot, const char* name)
{
    MCArtistChainerLinkLaw* target = m_link_laws.FindLawBySlotAndControlName(slot, name);
    if (target == nullptr || CopiedLinkLaw == nullptr)
        return;
    uint32_t targetType = 1;
    uint32_t copiedType = 1;
    DynamicControlData found;
    if (FindDynamicControlByParam(target->src_param, found) == 0)
        targetType = found.ControlType;
    // The copied law's type falls back to the target's when its source is not a dynamic control,
    // so an unknown type never blocks the paste.
    copiedType = targetType;
    if (FindDynamicControlByParam(CopiedLinkLaw->src_param, found) == 0)
        copiedType = found.ControlType;
    // Only the split between toggle and everything else counts. Two different non-toggle types are
    // allowed to exchange curves.
    if ((targetType == kToggleControl) != (copiedType == kToggleControl)) {
        ShowEditorAlert("Can't paste Link Law curve", "Control types do not match (Toggle vs Continuous)");
        return;
    }
    {
        mvThread::ThreadMutexLocker lawLock(GetLawLock());
        m_link_laws.CopyLawCurve(*CopiedLinkLaw, *target);
    }
    CurrentControlInEdit = target->trg_cntrl_name;
    ShowControlInGraph(target->src_param, target->trg_slot_id);
    // One copy serves one paste: with the pointer cleared, BuildLinkLawMenu no longer offers the
    // paste sub-menu. A refused paste returns earlier and keeps the copied law.
    CopiedLinkLaw = nullptr;
}

// Clears what still refers to the law, first the graph and then the copied pointer, and only then
// removes it from the table. The order matters because law must not be used after the removal.
void Artist_Editor2Alg::DeleteLinkLaw(int32_t slot, const char* name)
{
    MCArtistChainerLinkLaw* law = m_link_laws.FindLawBySlotAndControlName(slot, name);
    if (law == nullptr)
        return;
    // The graph is reset only while its mode control stands at 2 and the name in edit is this
    // law's control name.
    if (std::strcmp(law->trg_cntrl_name.c_str(), CurrentControlInEdit.c_str()) == 0 && law->trg_slot_id == slot &&
        static_cast<int32_t>(GetParamRealWorld(kGraphModeControl)) == 2)
        ResetGraphToDefault();
    // Otherwise BuildLinkLawMenu and PasteLinkLawCurve would go on reading a law that has left the
    // table.
    if (CopiedLinkLaw == law)
        CopiedLinkLaw = nullptr;
    {
        mvThread::ThreadMutexLocker lawLock(GetLawLock());
        m_link_laws.RemoveLawBySlotAndControlName(slot, name);
    }
    RefreshSecondaryGUI();
}

// Accepts modes 0 to 2 and ignores others. The menu sends only 0 and 1. Every accepted change also
// resets the law's points, even if the mode was already set.
void Artist_Editor2Alg::SetLinkMode(int32_t slot, const char* name, int32_t mode)
{
    MCArtistChainerLinkLaw* law = m_link_laws.FindLawBySlotAndControlName(slot, name);
    if (law == nullptr || mode < 0 || mode > 2)
        return;
    {
        mvThread::ThreadMutexLocker lawLock(GetLawLock());
        law->link_by_realworld = mode;
        // For mode 2 the real values are taken from the state values the law holds now, so this
        // has to come before ResetLawPoints.
        if (mode == 2)
            m_link_laws.UpdateRealValuesFromStateValues(*law);
        const sCONTROL_PARAM* p = GetParam(static_cast<size_t>(law->src_param));
        m_link_laws.ResetLawPoints(*law, IsToggleParam(law->src_param), p != nullptr ? p->GetScaleToggle() : 0);
    }
    // Redraws only if the graph's source is this law's source; a graph showing another source is
    // left alone. The lock has been released by then.
    if (static_cast<int32_t>(GetParamRealWorld(kGraphSourceControl)) == law->src_param)
        ShowControlInGraph(law->src_param, law->trg_slot_id);
}

// Flips the flag on one law and adjusts the others with the same source. With laws A, B and C on
// one source, switching A on makes B and C skip the full pass while A takes part; switching A off
// lets all three take part again.
void Artist_Editor2Alg::ToggleReadTargetOnPresetLoad(int32_t slot, const char* name)
{
    MCArtistChainerLinkLaw* law = m_link_laws.FindLawBySlotAndControlName(slot, name);
    if (law == nullptr)
        return;
    // Held to the end of the method, so another holder of the lock cannot see the flag changed
    // while the laws sharing the source still have their old skip values.
    mvThread::ThreadMutexLocker lawLock(GetLawLock());
    law->read_target_on_preset_load = !law->read_target_on_preset_load;
    law->m_skip_in_full_pass = false;
    for (size_t i = 0; i < m_link_laws.GetNumLaws(); ++i) {
        MCArtistChainerLinkLaw* other = m_link_laws.GetLaw(i);
        if (other != nullptr && other != law && other->src_param == law->src_param)
            other->m_skip_in_full_pass = law->read_target_on_preset_load;
    }
}

// Finds the law by slot and source, the pair that identifies a preset law, and resets the graph
// before the removal if it is showing that source in mode 2.
void Artist_Editor2Alg::DeletePresetLaw(int32_t source, int32_t slot)
{
    MCArtistChainerPresetLaw* law = m_preset_laws.FindLawBySlotAndSourceParam(slot, source);
    if (law == nullptr)
        return;
    if (law->trg_slot_id == slot && static_cast<int32_t>(GetParamRealWorld(kGraphSourceControl)) == source &&
        static_cast<int32_t>(GetParamRealWorld(kGraphModeControl)) == 2)
        ResetGraphToDefault();
    {
        mvThread::ThreadMutexLocker lawLock(GetLawLock());
        m_preset_laws.RemoveLawBySlotAndSourceParam(slot, source);
    }
    RefreshSecondaryGUI();
}

// The law is filled in before the lock is taken, and only handing it to the table happens under
// it. The table owns it from then on. The return value is 0 in all cases.
int32_t Artist_Editor2Alg::AddMeterLaw(int32_t control, int32_t slot, int32_t meter, int32_t childMeter,
                                       const char* name)
{
    auto law = std::make_unique<MCArtistChainerMeterLaw>();
    law->trg_slot_id = slot;
    // src_param receives the meter, not the control. The control argument serves only to find the
    // GUI control whose address goes into m_user_value.
    law->src_param = meter;
    law->left_meter_index = childMeter;
    law->trg_cntrl_name = name != nullptr ? name : "";
    law->m_user_value = reinterpret_cast<uint64_t>(FindControlOfParam(control));
    {
        mvThread::ThreadMutexLocker lawLock(GetLawLock());
        m_meter_laws.AddMeterLaw(std::move(law));
    }
    RefreshSecondaryGUI();
    return 0;
}

// Laws are chosen by the control's parameter index, not by the address held in m_user_value.
void Artist_Editor2Alg::RemoveMeterLawsOfControl(const CEditorTemplateControl* control)
{
    if (control == nullptr)
        return;
    {
        mvThread::ThreadMutexLocker lawLock(GetLawLock());
        m_meter_laws.RemoveMeterLawsOfSourceParam(control->GetParamIndex());
    }
    RefreshSecondaryGUI();
}

// Writes the current control addresses into the laws' m_user_value, looked up by source parameter.
// These are raw addresses, so this has to run again whenever the controls are created anew. A law
// whose control is not found keeps its old value, and nothing happens while the editor is
// disabled.
void Artist_Editor2Alg::AttachLawsToControls()
{
    if (!EditorEnabled)
        return;
    // Returns 0 if the parameter has no dynamic control, which the loops below take as "leave the
    // law as it is".
    auto controlOf = [this](int32_t source) -> uint64_t {
        DynamicControlData d;
        return FindDynamicControlByParam(source, d) == 0 ? reinterpret_cast<uint64_t>(d.Control) : 0;
    };
    for (size_t i = 0; i < m_link_laws.GetNumLaws(); ++i)
        if (MCArtistChainerLinkLaw* law = m_link_laws.GetLaw(i); law != nullptr)
            if (const uint64_t c = controlOf(law->src_param))
                law->m_user_value = c;
    for (size_t i = 0; i < m_preset_laws.GetNumLaws(); ++i)
        if (MCArtistChainerPresetLaw* law = m_preset_laws.GetLaw(i); law != nullptr)
            if (const uint64_t c = controlOf(law->src_param))
                law->m_user_value = c;
    static const char* const kFixedMeters[] = {"Input VU Left", "Input VU Right", "Output VU Left", "Output VU Right"};
    for (size_t i = 0; i < m_meter_laws.GetNumLaws(); ++i) {
        MCArtistChainerLinkLaw* law = m_meter_laws.GetLaw(i);
        if (law == nullptr)
            continue;
        // A dynamic control takes precedence; the fixed meters are tried only if there is none.
        if (const uint64_t c = controlOf(law->src_param)) {
            law->m_user_value = c;
            continue;
        }
        // The order of kFixedMeters is tied to the parameter numbers 0 to 3: a source of 2 gives
        // "Output VU Left". Other sources except 15 have no fixed control and yield null.
        const char* fixed = law->src_param >= 0 && law->src_param < 4 ? kFixedMeters[law->src_param]
                            : law->src_param == 15                    ? "Sensitivity Led"
                                                                      : nullptr;
        if (fixed != nullptr && SecondaryGUI != nullptr)
            if (CEditorTemplateControl* c = SecondaryGUI->GetControlPtrByName(fixed))
                law->m_user_value = reinterpret_cast<uint64_t>(c);
    }
}

// Asks the child in the selected slot which of its controls lies at an editor point. Returns -1 if
// there is no valid slot or no child in it.
int32_t Artist_Editor2Alg::GetChildControlAtPoint(float x, float y)
{
    cPluginSlot* slot = GetSlotIfValid(GetSelectedSlotIndex());
    CElementInstance* child = slot != nullptr ? slot->GetElement() : nullptr;
    if (child == nullptr)
        return -1;
    // Drops the fraction and limits the value before the cast, because converting a float outside
    // the int16_t range is undefined. -3.7 becomes -3 and 40000 becomes 32767.
    auto clamp16 = [](float v) {
        const float t = std::trunc(v);
        return static_cast<int16_t>(t < -32768.0f ? -32768.0f : (t > 32767.0f ? 32767.0f : t));
    };
    CElementInstance::Point point;
    point.x = clamp16(x - EditorOrigin[0]);
    point.y = clamp16(y - EditorOrigin[1]);
    return child->InsideWhichControl(point);
}

// Stores the present preset of the slot in edit as the chunk for one state of the preset law shown
// in the graph.
void Artist_Editor2Alg::StorePresetLawState(int32_t state)
{
    const auto source = static_cast<int32_t>(GetParamRealWorld(kGraphSourceControl));
    MCArtistChainerPresetLaw* law = m_preset_laws.FindLawBySlotAndSourceParam(CurrentSlotInEdit, source);
    cPluginSlot* slot = CurrentSlotInEdit >= 0 ? GetSlotIfValid(static_cast<uint32_t>(CurrentSlotInEdit)) : nullptr;
    // Only the states the law has: the state comes from a window's control.
    if (law == nullptr || slot == nullptr || state < 0 || static_cast<size_t>(state) >= law->m_chunks.size())
        return;
    // The chunk is fetched from the slot before the lock is taken, so the lock is held only for
    // the assignment.
    ChunkDataStruct chunk;
    slot->GetPresetChunk(chunk);
    mvThread::ThreadMutexLocker lawLock(GetLawLock());
    law->m_chunks[static_cast<size_t>(state)] = chunk;
}

// Converts a pair of real values to the state values of the law in edit, source first. Without
// such a law the result is {0, 0}, which a caller cannot tell from a true point at the origin.
std::pair<double, double> Artist_Editor2Alg::GetLawPoint(double sourceReal, double targetReal)
{
    MCArtistChainerLinkLaw* law =
        m_link_laws.FindLawBySlotAndControlName(CurrentSlotInEdit, CurrentControlInEdit.c_str());
    if (law == nullptr)
        return {0.0, 0.0};
    // A negative source parameter is raised to 0, since the cast would otherwise make it a huge
    // index.
    return {RealWorldToState(static_cast<size_t>(std::max(law->src_param, 0)), sourceReal),
            m_link_laws.TargetRealToState(*law, targetReal)};
}

// Resets the points of the law in edit and redraws the graph once the lock is released. Without a
// law in edit it returns at once and does not mark the reset control as changed.
void Artist_Editor2Alg::ResetLawCurveInEdit()
{
    MCArtistChainerLinkLaw* law =
        m_link_laws.FindLawBySlotAndControlName(CurrentSlotInEdit, CurrentControlInEdit.c_str());
    if (law == nullptr)
        return;
    DynamicControlData d;
    const bool toggle = FindDynamicControlByParam(law->src_param, d) == 0 && d.ControlType == kToggleControl;
    {
        mvThread::ThreadMutexLocker lawLock(GetLawLock());
        m_link_laws.ResetLawPoints(*law, toggle, -1);
    }
    ShowControlInGraph(static_cast<int32_t>(GetParamRealWorld(kGraphSourceControl)), CurrentSlotInEdit);
    if (sCONTROL_PARAM* p = GetParam(kCurveResetControl))
        p->m_setups[GetActiveSetup()].m_changed = true;
}

// Pairs source and target values by index and stops at the shorter list: five source values and
// four target values give four points.
std::vector<std::pair<double, double>> Artist_Editor2Alg::GetLawPoints(const MCArtistChainerLinkLaw& law) const
{
    std::vector<std::pair<double, double>> points;
    const size_t n = std::min(law.src_state_values.size(), law.trg_state_values.size());
    for (size_t i = 0; i < n; ++i)
        points.emplace_back(law.src_state_values[i], law.trg_state_values[i]);
    return points;
}
