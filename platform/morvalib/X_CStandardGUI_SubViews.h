#pragma once
// X_CStandardGUI_SubViews: the framework GUI with sub-views, drawables
// placed inside the window and drawn in the order they were added. The
// chainer GUIs derive from it.
//
// Custom controls: every element "CustomControl" directly under the root of
// the GUI description names a control class in its attribute "Class". The
// GUI asks its algorithm's CreateCustomControl for one of that class; a
// control it makes reads the element (an MCGUIControl through
// ReadFromXMLWithAlg and then FinishCreate, any other drawable through
// ReadFromXML) and becomes a sub-view. Custom controls are drawn after all
// other sub-views, in the order of the description; an MCGUIControl is
// brought up to date with UpdateFromParam just before it is drawn and
// receives the gestures that begin on it (see MCGUIControl).
//
// Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/morvalib/CStandardGUI_X.h"

namespace mvMorvaV14_0_83_84 {

// A control of a GUI description that takes part in the window's gestures.
// Event locations are the window's. Mouse: a press inside the control (the
// topmost drawable one) is offered to MouseDown; a control that takes it
// gets the moves while the first button is held (MouseDrag) and the release
// (MouseUp). The wheel goes to the topmost drawable control under the
// pointer. A touch is a press at its first record, moves at the following
// ones and a release at its end, with the first button marked held.
class MCGUIControl : public CDrawable {
public:
    using MCEventData = PluginViewManager::MCEventData;

    MCGUIControl() = default;
    MCGUIControl(const MCGUIControl&) = default;
    MCGUIControl& operator=(const MCGUIControl&) = delete;
    ~MCGUIControl() override;

    // Reads the control's element of the GUI description; 0 when it can be shown.
    virtual int32_t ReadFromXMLWithAlg(const pugi::xml_node& node);
    // Once, after the element was read; 0.
    virtual int32_t FinishCreate() { return 0; }
    // Picks up what the control shows from its algorithm; before each drawing.
    virtual void UpdateFromParam() {}

    // True when the control takes the press (and with it the gesture).
    virtual bool MouseDown(const MCEventData& /*event*/) { return false; }
    virtual void MouseDrag(const MCEventData& /*event*/) {}
    virtual void MouseUp(const MCEventData& /*event*/) {}
    // True when the control took the wheel event.
    virtual bool MouseWheel(const MCEventData& /*event*/) { return false; }
    // The half-open test on the drawable rectangle.
    virtual bool IsPointInside(int16_t x, int16_t y) const { return fDrawableRect.Contains(x, y); }
};

class X_CStandardGUI_SubViews : public CStandardGUI_X {
public:
    static constexpr const char* kCustomControlElement = "CustomControl";
    static constexpr const char* kCustomControlClass = "Class";

    X_CStandardGUI_SubViews(MTResContainerType* resources, const char* name);
    ~X_CStandardGUI_SubViews() override;

    // Nothing to add to the base; 0.
    int32_t FinishCreate() override;

    // Takes the sub-view; returns it (null for null).
    CDrawable* AddSubView(std::unique_ptr<CDrawable> view);
    // Destroys it; false when it is not a sub-view of this GUI.
    bool RemoveSubView(CDrawable* view);
    size_t GetNumSubViews() const noexcept { return m_sub_views.size(); }
    CDrawable* GetSubView(size_t index) const noexcept;
    // The custom controls made from the description, in its order.
    size_t GetNumCustomControls() const noexcept { return m_custom_controls.size(); }
    CDrawable* GetCustomControl(size_t index) const noexcept;

    // Every sub-view that can be drawn, custom controls last; the first
    // failure ends it.
    int GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer) override;
    // Touches reach the controls they begin on, after the base's bookkeeping.
    int32_t DoTouch(Utils::MCStMemObj& data, bool& handled) override;

protected:
    int32_t MouseDownSelf(PluginViewManager::MCEventData& event) override;
    int32_t MouseMoveSelf(PluginViewManager::MCEventData& event) override;
    int32_t MouseUpSelf(PluginViewManager::MCEventData& event) override;
    int32_t MouseWheelSelf(PluginViewManager::MCEventData& event) override;
    // Makes the custom controls of the description.
    int32_t ReadGuiXML(const pugi::xml_node& root, bool withImages) override;

private:
    void CreateCustomControl(const pugi::xml_node& element);
    bool IsCustomControl(const CDrawable* view) const;
    // The topmost drawable gesture control under the point, or null.
    MCGUIControl* GestureControlAt(int16_t x, int16_t y) const;

    std::vector<std::unique_ptr<CDrawable>> m_sub_views;
    std::vector<CDrawable*> m_custom_controls;  // owned as sub-views
    MCGUIControl* m_mouse_control = nullptr;    // the one taking the held press
    std::map<int64_t, MCGUIControl*> m_touch_controls;
};

}  // namespace mvMorvaV14_0_83_84
