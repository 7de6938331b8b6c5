#pragma once
// Artist_Editor2SecondaryGUI: the editor's own window, the GUI named
// "Artist_Editor2SecondaryGUI" beside the product's "Primary". It shows the
// editor's slot rack, the link-law graph, the product controls the developer
// adds (dynamic controls) and the lines from those controls to the slots
// their laws drive; right presses open the editor's menus and left presses
// finish the connection gestures the menus start. The window keeps its own
// list of named controls, read from its GUI description; the rack and the
// graph are made by the algorithm and drawn as sub-views. Main thread only.
//
// GUI description, below the root:
//   <EditorControls><EditorControl Name=".." Class=".." ControlID="n">
//       <ControlRect>top left bottom right</ControlRect> ..skin..
//   </EditorControl>..</EditorControls>
//   <EditorTemplates><EditorControl ..>..</EditorControl>..</EditorTemplates>

#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "editor/Artist_Editor2Alg.h"
#include "editor/CArtist2Graph.h"
#include "framework/MCAutomationControl.h"
#include "framework/MCGSArrays.h"
#include "gui/MatrixChainerGUI.h"

class Artist_Editor2SecondaryGUI;
class CArtist2GraphControl;

// A control of the editor's window: a named control of its description, a
// template, or a dynamic control copied from a template and bound to one
// parameter, with its rectangle, its flags and its visibility.
class CEditorTemplateControl : public mvMorvaV14_0_83_84::MCBaseControl {
public:
    using Rect = mvMorvaV14_0_83_84::MURect<short>;
    static constexpr int kNumControlFlags = 48;
    static constexpr int kAutomatableFlag = 1;

    CEditorTemplateControl(const char* templateName, int32_t param) : m_template(templateName), m_param(param) {}
    CEditorTemplateControl(const CEditorTemplateControl&) = default;
    CEditorTemplateControl& operator=(const CEditorTemplateControl&) = delete;
    ~CEditorTemplateControl() override = default;
    CEditorTemplateControl* Clone() const override { return new CEditorTemplateControl(*this); }

    const mvMorvaV14_0_83_84::MCFixedStringBase& GetTemplateName() const noexcept { return m_template; }
    void SetTemplateName(const char* name) { m_template = name != nullptr ? name : ""; }
    const mvMorvaV14_0_83_84::MCFixedStringBase& GetClassName() const noexcept { return m_class; }
    void SetClassName(const char* name) { m_class = name != nullptr ? name : ""; }
    // The parameter the control is registered on; -1 for none.
    int32_t GetParamIndex() const noexcept { return m_param; }
    int32_t GetLeadParamID() const noexcept { return m_param; }
    void ChgRegister(int32_t param) noexcept { m_param = param; }
    void UnRegisterAll() noexcept { m_param = -1; }

    bool GetControlFlag(int index) const noexcept
    {
        return index >= 0 && index < kNumControlFlags && (m_flags >> index & 1u) != 0;
    }
    void SetControlFlag(int index, bool set) noexcept;
    // Sets the flags named by the node's child elements; unknown names are skipped.
    void ReadFromXMLFlags(const pugi::xml_node& flags);

    // The position kept for the control's record (without the scroll).
    void SetPosition(float x, float y) noexcept
    {
        m_x = x;
        m_y = y;
    }
    float GetX() const noexcept { return m_x; }
    float GetY() const noexcept { return m_y; }

    const Rect& GetDrawableRect() const noexcept { return m_rect; }
    void SetDrawableRect(const Rect& rect) noexcept { m_rect = rect; }
    Rect GetBounds() const noexcept { return m_rect; }
    // The top-left corner goes to (x, y); the size stays.
    void Move(short x, short y) noexcept;
    const Rect& GetStoredRect() const noexcept { return m_stored_rect; }
    void SetStoredRect(const Rect& rect) noexcept { m_stored_rect = rect; }
    bool IsHidden() const noexcept { return m_hidden; }
    void Hide() noexcept { m_hidden = true; }
    void Show() noexcept { m_hidden = false; }
    bool IsDisabled() const noexcept { return m_disabled; }
    void SetDisabled() noexcept { m_disabled = true; }
    void ClearDisabled() noexcept { m_disabled = false; }
    // The drawable the algorithm made for the control's class (the rack, the
    // graph); a sub-view of the window, not owned here.
    mvMorvaV14_0_83_84::CDrawable* GetCustomView() const noexcept { return m_custom; }
    void SetCustomView(mvMorvaV14_0_83_84::CDrawable* view) noexcept { m_custom = view; }

    // The pointer moved; inside tells whether it is over the control.
    virtual void MouseOverSelf(Artist_Editor2SecondaryGUI& /*window*/, bool /*inside*/) {}
    // A plain face: the frame and the name.
    virtual int GetDrawInstructions(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer) const;

private:
    mvMorvaV14_0_83_84::MCFixedString<63> m_template;
    mvMorvaV14_0_83_84::MCFixedString<63> m_class;
    int32_t m_param;
    uint64_t m_flags = 0;
    float m_x = 0.0f;
    float m_y = 0.0f;
    Rect m_rect;
    Rect m_stored_rect;
    bool m_hidden = false;
    bool m_disabled = false;
    mvMorvaV14_0_83_84::CDrawable* m_custom = nullptr;
};

// The four classes of dynamic controls: each makes itself the window's
// hovered control while the pointer is over it.
template <int Tag>
class CEditorDynamicControl : public CEditorTemplateControl {
public:
    using CEditorTemplateControl::CEditorTemplateControl;
    explicit CEditorDynamicControl(const CEditorTemplateControl& from) : CEditorTemplateControl(from) {}
    CEditorDynamicControl* Clone() const override { return new CEditorDynamicControl(*this); }
    void MouseOverSelf(Artist_Editor2SecondaryGUI& window, bool inside) override;
};
using CEditorToggle_X = CEditorDynamicControl<0>;
using CEditorButton_X = CEditorDynamicControl<1>;
using CEditorRotationKnob = CEditorDynamicControl<2>;
using CEditorRotationKnobMeter = CEditorDynamicControl<100>;

// The window's control of class "ArtistGraph": the link-law graph as a
// drawable of the window. It draws the graph data of its parameter inside
// its rectangle and hands presses and moves inside it to the graph.
class CArtist2GraphControl final : public mvMorvaV14_0_83_84::CDrawable, public CArtist2Graph {
public:
    explicit CArtist2GraphControl(mvMorvaV14_0_83_84::CStandardGUI_X* gui) noexcept : CArtist2Graph(gui) {}
    ~CArtist2GraphControl() override;

    void SetDrawableRect(const mvMorvaV14_0_83_84::MURect<short>& rect) override;
    void Hide() override;
    void Show() override;
    bool IsDrawable() const override { return !CArtist2Graph::IsHidden(); }
    int GetDrawInstructions(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer) override;
    // The graph data of the parameter, laid out for this rectangle; null for none.
    DrawLinkLawGraph* GraphData() const;
};

// The element name of a control flag; null for an index out of range.
const char* ControlFlag2String(int index) noexcept;
// -1 for a name that is no flag's.
int ControlFlagFromString(const char* name) noexcept;

class Artist_Editor2SecondaryGUI : public MatrixChainerGUI {
public:
    using Rect = mvMorvaV14_0_83_84::MURect<short>;

    static constexpr const char* kGUIName = "Artist_Editor2SecondaryGUI";
    static constexpr const char* kUpDownSamplingWarning = "UpDownSampling Warning";
    static constexpr const char* kSensitivityLed = "Sensitivity Led";
    static constexpr const char* kDynamicGroup = "Dynamic";
    static constexpr const char* kMeterClass = "RotationKnobMeter";
    static constexpr const char* kToggleClass = "Toggle";
    static constexpr const char* kRackClass = "SlotsContainer";
    static constexpr const char* kGraphClass = "ArtistGraph";
    static constexpr const char* kNameCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _";
    static constexpr size_t kMaxControlName = 63;
    // Bounds on what the description may hold: it is a resource, and a
    // damaged one must not make the window unbounded.
    static constexpr size_t kMaxDescribedControls = 1024;

    enum EDragMode : int32_t {
        kDragNone = 0,
        kDragMoveControl = 1,
        kDragLinkLaw = 2,
        kDragBypassLaw = 3,
        kDragPresetLaw = 4,
        kDragMeterLaw = 5,
        kDragSensitivityLaw = 6,
        kDragSensitivityRightMeter = 7,
    };
    // Menu entry ids.
    enum : int32_t {
        kMenuMove = 1,
        kMenuRename = 2,
        kMenuDelete = 3,
        kMenuResetValue = 4,
        kMenuAutomatable = 5,
        kMenuNewLinkLaw = 6,
        kMenuNewBypassLaw = 7,
        kMenuNewPresetLaw = 8,
        kMenuMeterLaw = 9,
        kMenuDeleteMeterLaw = 10,
        kMenuOutputMeterLeft = 11,
        kMenuOutputMeterRight = 12,
        kMenuSensitivityLaw = 13,
        kMenuSensitivityStereo = 14,
        kMenuEditSensitivity = 15,
        kMenuDeleteSensitivity = 16,
        kMenuDeleteSensitivityStereo = 17,
        kMenuAddMeter = 18,
        kMenuAddToggle = 19,  // also "Set Toggle Values"
        kMenuAddTextKnob = 20,
        kMenuAddRotationKnob = 21,
        kMenuReposition = 22,
    };
    static constexpr int32_t kDialogCancelled = -2;

    Artist_Editor2SecondaryGUI(mvMorvaV14_0_83_84::MTResContainerType* resources, const char* name);
    ~Artist_Editor2SecondaryGUI() override;

    int32_t FinishCreate() override;
    int GetDrawInstructions(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer) override;
    int32_t InsideWhichControl(int16_t x, int16_t y) override;

    // --- the window's controls ---
    size_t GetNumGUIControllers() const noexcept { return m_controls.size(); }
    CEditorTemplateControl* GetControl(size_t index) const noexcept;
    int32_t GetIndexOfControl(const CEditorTemplateControl* control) const noexcept;
    int32_t GetFirstDynamicControl() const noexcept { return m_first_dynamic; }
    // A control of the window by its name (the first); null for none.
    virtual CEditorTemplateControl* GetControlPtrByName(const char* name) const;
    CEditorTemplateControl* GetTemplateControlPtrByName(const char* name) const;
    bool GroupExists(const char* group) const;
    void GroupAdd(const char* group);
    void GroupAddControl(const char* group, CEditorTemplateControl* control);
    void GroupRemoveControl(const char* group, const CEditorTemplateControl* control);
    size_t GetGroupSize(const char* group) const;
    void OffsetControls(const char* group, short x, short y);
    CEditorTemplateControl* AddNewControl(std::unique_ptr<CEditorTemplateControl> control);
    bool DeleteControl(const CEditorTemplateControl* control);

    // --- dynamic controls ---
    // Creates the control of the record as a copy of its type's template,
    // places and registers it; the editor appends the record. When not
    // loading, the parameter first becomes a meter (type 100) and is named
    // after the control. Null without an editor or a template.
    virtual CEditorTemplateControl* AddDynamicControl(DynamicControlData record, bool loading);
    // False when the window does not hold the control as a dynamic one.
    virtual bool RemoveDynamicControl(const CEditorTemplateControl* control);
    virtual void ClearDynamicControls();
    size_t GetNumDynamicControls() const noexcept
    {
        return m_controls.size() > static_cast<size_t>(m_first_dynamic) ? m_controls.size() - m_first_dynamic : 0;
    }
    // A choice of the add-control menu (18 to 21) with the name typed.
    virtual void AddNewDynamicControl(int32_t choice, const char* name);
    // Rows of 400 pixels from x = 180, two control widths apart.
    virtual void RepositionDynamicControls();

    // --- panels, scroll, lines ---
    virtual void UpdateViewPanels();
    virtual void MoveSlotRackView(float x, float y);
    virtual void OffsetDynamicControls(short x, short y);
    virtual void UpdateConnectionLinesOfSlot(uint32_t slot, float x, float y);
    virtual void ShowUpDownSamplingWarning(bool show);
    bool IsUpDownSamplingWarningShown() const noexcept { return m_up_down_warning_shown; }
    virtual void RefreshConnectionLines();
    // The editor's name for it after a law change.
    void RefreshLawConnections() { RefreshConnectionLines(); }
    const std::vector<ConnectionLine>& GetConnectionLines() const noexcept { return m_lines; }
    const ConnectionLine* GetPendingLine() const noexcept { return m_pending_line.get(); }
    int32_t GetDragMode() const noexcept { return m_drag_mode; }

    // --- the one-shot mark that asks the state writer for the editor state ---
    void MarkEditorStateRequested() noexcept { m_editor_state_mark = true; }
    void SetEditorStateMark(bool mark) noexcept { m_editor_state_mark = mark; }
    bool TakeEditorStateRequest() noexcept
    {
        const bool was = m_editor_state_mark;
        m_editor_state_mark = false;
        return was;
    }
    bool IsEditorStateRequested() const noexcept { return m_editor_state_mark; }

    // --- what the editor and the rack read and set ---
    CArtist2SlotsContainer* GetSlotRack() const noexcept { return m_slot_rack; }
    CArtist2GraphControl* GetGraphControl() const noexcept { return m_graph; }
    uint32_t GetChildGUIShown() const noexcept { return m_child_gui_shown; }
    void SetChildGUIShown(uint32_t shown) noexcept { m_child_gui_shown = shown; }
    const Rect& GetChildViewArea() const noexcept { return m_child_view_area; }
    void SetChildViewArea(const Rect& area) noexcept { m_child_view_area = area; }
    const Rect& GetRackRect() const noexcept { return m_rack_rect; }
    const CEditorTemplateControl* GetHoveredControl() const noexcept { return m_hovered; }
    void SetHoveredControl(const CEditorTemplateControl* control) noexcept { m_hovered = control; }
    bool IsPluginViewerShown() const { return IsViewerShown(); }
    void ShowPluginViewer(const Rect& rect) { PlacePluginViewer(rect); }

    // --- dialogs and menus (answered from the stand-in's queue) ---
    // 0, or kDialogCancelled with the name unchanged.
    int32_t AskControlName(mvMorvaV14_0_83_84::MCFixedString<63>& name);
    // 0, or kDialogCancelled with the list unchanged.
    int32_t AskToggleValues(std::vector<std::string>& names);
    int32_t ChooseFromList(const std::vector<std::string>& names);
    int32_t ShowAddControlMenu();
    int32_t ShowControlMenu(const CEditorTemplateControl& control);
    int32_t ShowMeterConnectionMenu(const CEditorTemplateControl& control, bool dynamic);
    int32_t ShowSensitivityLedMenu();

protected:
    int32_t MouseDownSelf(MCEventData& event) override;
    int32_t MouseMoveSelf(MCEventData& event) override;
    int32_t MouseUpSelf(MCEventData& event) override;
    int32_t ReadGuiXML(const pugi::xml_node& root, bool withImages) override;

private:
    Artist_Editor2Alg* Editor() const;
    bool IsDynamic(int32_t index) const noexcept
    {
        return index >= m_first_dynamic && index < static_cast<int32_t>(m_controls.size());
    }
    void ReadControls(const pugi::xml_node& list, std::vector<std::unique_ptr<CEditorTemplateControl>>& into,
                      bool custom);
    void StartLine(int32_t mode);
    // The slot of the rack's block under a window point; -1 for none.
    int32_t SlotUnderPoint(float x, float y) const;
    int32_t RightPress();
    int32_t FinishLine();
    void HandleSensitivityChoice(int32_t choice);
    void HandleMeterChoice(int32_t choice, CEditorTemplateControl& control);
    void HandleControlChoice(int32_t choice, CEditorTemplateControl& control);
    void StartMove(const CEditorTemplateControl& control);
    void TieMeterLawToControl(CEditorTemplateControl& control);
    void Rename(CEditorTemplateControl& control);
    void ClearGraphMarkers();
    void MarkGraphParameter();
    void LinkLawToChildControl(int32_t source, int32_t slot);
    int32_t RunMenu(mvMorvaV14_0_83_84::PluginViewManager::MCPopupMenu* menu, bool keepText);
    int32_t RunTextDialog(const char* message, const char* accepted, uint32_t limit,
                          mvMorvaV14_0_83_84::MCFixedString<255>& text);
    void ForwardToRackAndGraph(MCEventData& event, int kind);
    int DrawConnectionLines(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer);
    int DrawChildren(mvMorvaV14_0_83_84::mvGS::MCGraphicStreamBinaryWriter& writer);

    std::vector<std::unique_ptr<CEditorTemplateControl>> m_controls;
    std::vector<std::unique_ptr<CEditorTemplateControl>> m_templates;
    std::map<std::string, std::vector<CEditorTemplateControl*>> m_groups;
    Rect m_rack_rect;
    Rect m_child_view_area;
    int32_t m_source_control = 0;
    int32_t m_pressed_control = -1;
    float m_drag_offset[2] = {0.0f, 0.0f};
    float m_press[2] = {0.0f, 0.0f};
    mvMorvaV14_0_83_84::mvGS::MCGSArrays m_line_arrays;
    uint32_t m_child_gui_shown = 0;
    int32_t m_drag_mode = kDragNone;
    int32_t m_first_dynamic = 0;
    mvMorvaV14_0_83_84::MCFixedString<127> m_menu_item_text;
    std::vector<ConnectionLine> m_lines;
    // A line started from a control and not finished; freed with the window.
    std::unique_ptr<ConnectionLine> m_pending_line;
    Artist_Editor2Alg* m_editor = nullptr;
    CArtist2GraphControl* m_graph = nullptr;        // a sub-view
    CArtist2SlotsContainer* m_slot_rack = nullptr;  // a sub-view
    bool m_editor_state_mark = false;
    const CEditorTemplateControl* m_hovered = nullptr;
    bool m_up_down_warning_shown = false;
    // The horizontal scroll the dynamic controls were last offset by.
    int32_t m_applied_scroll = 0;
};

template <int Tag>
void CEditorDynamicControl<Tag>::MouseOverSelf(Artist_Editor2SecondaryGUI& window, bool inside)
{
    if (inside)
        window.SetHoveredControl(this);
    else if (window.GetHoveredControl() == this)
        window.SetHoveredControl(nullptr);
}
