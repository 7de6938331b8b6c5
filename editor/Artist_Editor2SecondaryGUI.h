#pragma once
// Artist_Editor2SecondaryGUI: the editor's own window, the GUI named
// "Artist_Editor2SecondaryGUI" beside the product's "Primary". It owns the
// GUI controls of the dynamic controls. Main thread only.

#include <memory>
#include <pugixml.hpp>
#include <vector>

#include "framework/MCAutomationControl.h"
#include "gui/MatrixChainerGUI.h"

struct DynamicControlData;

// The GUI control of one dynamic control: a template control of the window
// ("Toggle Template", "TextKnob Template", "RotationKnob Template", "Meter
// Template") bound to one parameter, with its position and its flags.
class CEditorTemplateControl : public mvMorvaV14_0_83_84::MCBaseControl {
public:
    static constexpr int kNumControlFlags = 48;

    CEditorTemplateControl(const char* templateName, int32_t param) : m_template(templateName), m_param(param) {}

    const mvMorvaV14_0_83_84::MCFixedStringBase& GetTemplateName() const noexcept { return m_template; }
    int32_t GetParamIndex() const noexcept { return m_param; }
    bool GetControlFlag(int index) const noexcept
    {
        return index >= 0 && index < kNumControlFlags && (m_flags >> index & 1u) != 0;
    }
    void SetControlFlag(int index, bool set) noexcept;
    // Sets the flags named by the node's child elements; unknown names are skipped.
    void ReadFromXMLFlags(const pugi::xml_node& flags);
    void SetPosition(float x, float y) noexcept
    {
        m_x = x;
        m_y = y;
    }
    float GetX() const noexcept { return m_x; }
    float GetY() const noexcept { return m_y; }

private:
    mvMorvaV14_0_83_84::MCFixedString<63> m_template;
    int32_t m_param;
    uint64_t m_flags = 0;
    float m_x = 0.0f;
    float m_y = 0.0f;
};

// The element name of a control flag; null for an index out of range.
const char* ControlFlag2String(int index) noexcept;
// -1 for a name that is no flag's.
int ControlFlagFromString(const char* name) noexcept;

class Artist_Editor2SecondaryGUI : public MatrixChainerGUI {
public:
    static constexpr const char* kGUIName = "Artist_Editor2SecondaryGUI";
    static constexpr const char* kUpDownSamplingWarning = "UpDownSampling Warning";

    Artist_Editor2SecondaryGUI(mvMorvaV14_0_83_84::MTResContainerType* resources, const char* name);
    ~Artist_Editor2SecondaryGUI() override;

    // Creates the GUI control of a record and registers it with the editor,
    // which appends the record. When not loading, the parameter first becomes
    // a meter (type 100) and is named after the control. Null without an editor.
    virtual CEditorTemplateControl* AddDynamicControl(DynamicControlData record, bool loading);
    // Destroys the control; false when the window does not hold it.
    virtual bool RemoveDynamicControl(const CEditorTemplateControl* control);
    size_t GetNumDynamicControls() const noexcept { return m_dynamic_controls.size(); }
    // A dynamic control by its name; null for none.
    virtual CEditorTemplateControl* GetControlPtrByName(const char* name) const;

    // The window rebuilds its list of law connections from the law tables.
    virtual void RefreshLawConnections() { ++m_refresh_count; }
    uint32_t GetRefreshCount() const noexcept { return m_refresh_count; }
    // The one-shot mark that asks the state writer for the editor state.
    void MarkEditorStateRequested() noexcept { m_editor_state_requested = true; }
    bool TakeEditorStateRequest() noexcept
    {
        const bool was = m_editor_state_requested;
        m_editor_state_requested = false;
        return was;
    }
    bool IsEditorStateRequested() const noexcept { return m_editor_state_requested; }
    void ShowUpDownSamplingWarning(bool show) noexcept { m_up_down_warning_shown = show; }
    bool IsUpDownSamplingWarningShown() const noexcept { return m_up_down_warning_shown; }

private:
    std::vector<std::unique_ptr<CEditorTemplateControl>> m_dynamic_controls;
    uint32_t m_refresh_count = 0;
    bool m_editor_state_requested = false;
    bool m_up_down_warning_shown = false;
};
