// The GUI with sub-views: adding and removing them, making custom controls from the
// description, drawing, and handing mouse and touch gestures to the control under them.

#include "platform/morvalib/X_CStandardGUI_SubViews.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/cALGORITHM.h"

namespace mvMorvaV14_0_83_84 {

namespace {

// The framework's touch records: {int64 id, int16 x, int16 y, uint32 phase}.
constexpr size_t kTouchRecord = 16;
// The one phase told apart here; a record with any other value is a press or a move, depending on
// whether its id is already held by a control.
constexpr uint32_t kTouchEnded = 2;

// Dresses a touch as a mouse event, so controls need only the mouse methods to serve both.
PluginViewManager::MCEventData TouchEvent(int16_t x, int16_t y, bool held)
{
    PluginViewManager::MCEventData event;
    event.m_x = x;
    event.m_y = y;
    event.m_buttons[0] = held ? 1 : 0;
    return event;
}

}  // namespace

MCGUIControl::~MCGUIControl() = default;

// Reports success whatever ReadFromXML met. A control that can fail to read overrides this, as a
// non-zero result makes CreateCustomControl drop it.
int32_t MCGUIControl::ReadFromXMLWithAlg(const pugi::xml_node& node)
{
    ReadFromXML(node);
    return 0;
}

X_CStandardGUI_SubViews::X_CStandardGUI_SubViews(MTResContainerType* resources, const char* name)
    : CStandardGUI_X(resources, name)
{}

X_CStandardGUI_SubViews::~X_CStandardGUI_SubViews() = default;

int32_t X_CStandardGUI_SubViews::FinishCreate() { return CStandardGUI_X::FinishCreate(); }

CDrawable* X_CStandardGUI_SubViews::AddSubView(std::unique_ptr<CDrawable> view)
{
    if (!view)
        return nullptr;
    // The vector owns the drawable. Growing it moves the unique_ptrs but not the objects, so raw
    // pointers to sub-views held elsewhere stay good until RemoveSubView.
    m_sub_views.push_back(std::move(view));
    return m_sub_views.back().get();
}

bool X_CStandardGUI_SubViews::RemoveSubView(CDrawable* view)
{
    const auto it = std::find_if(m_sub_views.begin(), m_sub_views.end(),
                                 [view](const std::unique_ptr<CDrawable>& v) { return v.get() == view; });
    if (it == m_sub_views.end())
        return false;
    // The raw pointers go first and the owner last, so no list is left pointing at a destroyed
    // control. A gesture in progress just ends; the control gets no MouseUp.
    std::erase(m_custom_controls, view);
    if (m_mouse_control == view)
        m_mouse_control = nullptr;
    // Several fingers can hold the same control, so every id that maps to it is dropped.
    std::erase_if(m_touch_controls, [view](const auto& touch) { return touch.second == view; });
    m_sub_views.erase(it);
    return true;
}

CDrawable* X_CStandardGUI_SubViews::GetSubView(size_t index) const noexcept
{
    return index < m_sub_views.size() ? m_sub_views[index].get() : nullptr;
}

CDrawable* X_CStandardGUI_SubViews::GetCustomControl(size_t index) const noexcept
{
    return index < m_custom_controls.size() ? m_custom_controls[index] : nullptr;
}

bool X_CStandardGUI_SubViews::IsCustomControl(const CDrawable* view) const
{
    return std::find(m_custom_controls.begin(), m_custom_controls.end(), view) != m_custom_controls.end();
}

int32_t X_CStandardGUI_SubViews::ReadGuiXML(const pugi::xml_node& root, bool withImages)
{
    const int32_t r = CStandardGUI_X::ReadGuiXML(root, withImages);
    // A description read again replaces the controls of the one before.
    while (!m_custom_controls.empty())
        RemoveSubView(m_custom_controls.back());
    for (const pugi::xml_node& element : root.children(kCustomControlElement))
        CreateCustomControl(element);
    return r;
}

void X_CStandardGUI_SubViews::CreateCustomControl(const pugi::xml_node& element)
{
    cALGORITHM* algorithm = GetAlgorithm();
    // pugixml gives an empty string for a missing attribute, so an element without a class is
    // passed over silently.
    const char* type = element.attribute(kCustomControlClass).value();
    if (algorithm == nullptr || *type == '\0')
        return;
    // The algorithm's factory and the control's reader are the module's own
    // code: what they throw ends this control, not the GUI.
    try {
        std::unique_ptr<CDrawable> control = algorithm->CreateCustomControl(this, type);
        if (!control) {
            MORVA_LOG(warning, "GUI " << GetName() << ": no control of class " << type);
            return;
        }
        // Until it is added below, the control belongs to the local unique_ptr, so a failed read
        // or an exception destroys it and the remaining elements are still tried.
        if (auto* gesture = dynamic_cast<MCGUIControl*>(control.get())) {
            if (const int32_t r = gesture->ReadFromXMLWithAlg(element); r != 0) {
                MORVA_LOG(warning, "GUI " << GetName() << ": control of class " << type << " not read (" << r << ")");
                return;
            }
            gesture->FinishCreate();
        } else {
            control->ReadFromXML(element);
        }
        m_custom_controls.push_back(AddSubView(std::move(control)));
    } catch (const std::exception& e) {
        MORVA_LOG(error, "GUI " << GetName() << ": control of class " << type << " failed: " << e.what());
    } catch (...) {
        MORVA_LOG(error, "GUI " << GetName() << ": control of class " << type << " failed");
    }
}

// Two passes put custom controls on top: sub-views A, C, B with C custom are drawn A, B, C. A
// non-zero result from the base skips both passes.
int X_CStandardGUI_SubViews::GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer)
{
    int r = CStandardGUI_X::GetDrawInstructions(writer);
    for (const auto& view : m_sub_views) {
        if (r != 0)
            return r;
        if (view->IsDrawable() && !IsCustomControl(view.get()))
            r = view->GetDrawInstructions(writer);
    }
    for (CDrawable* control : m_custom_controls) {
        if (r != 0)
            break;
        if (!control->IsDrawable())
            continue;
        if (auto* gesture = dynamic_cast<MCGUIControl*>(control))
            gesture->UpdateFromParam();
        r = control->GetDrawInstructions(writer);
    }
    return r;
}

MCGUIControl* X_CStandardGUI_SubViews::GestureControlAt(int16_t x, int16_t y) const
{
    // Searched from the back, because the control drawn last lies on top. Drawables that are not
    // an MCGUIControl are skipped and do not shield a control beneath them.
    for (auto it = m_custom_controls.rbegin(); it != m_custom_controls.rend(); ++it)
        if (auto* gesture = dynamic_cast<MCGUIControl*>(*it);
            gesture != nullptr && gesture->IsDrawable() && gesture->IsPointInside(x, y))
            return gesture;
    return nullptr;
}

int32_t X_CStandardGUI_SubViews::MouseDownSelf(PluginViewManager::MCEventData& event)
{
    const int32_t r = CStandardGUI_X::MouseDownSelf(event);
    // Forgets a press whose release never arrived. Only the topmost control is asked; if it
    // declines, those beneath it are not tried and the event is not marked handled here.
    m_mouse_control = nullptr;
    if (MCGUIControl* control = GestureControlAt(event.m_x, event.m_y);
        control != nullptr && control->MouseDown(event)) {
        m_mouse_control = control;
        event.m_handled = 1;
    }
    return r;
}

int32_t X_CStandardGUI_SubViews::MouseMoveSelf(PluginViewManager::MCEventData& event)
{
    const int32_t r = CStandardGUI_X::MouseMoveSelf(event);
    // The position is not tested, so a drag goes on after the pointer has left the control's
    // rectangle.
    if (m_mouse_control != nullptr && event.m_buttons[0] != 0) {
        m_mouse_control->MouseDrag(event);
        event.m_handled = 1;
    }
    return r;
}

int32_t X_CStandardGUI_SubViews::MouseUpSelf(PluginViewManager::MCEventData& event)
{
    const int32_t r = CStandardGUI_X::MouseUpSelf(event);
    // Cleared before MouseUp runs, so the gesture is already over if the control triggers further
    // events or its own removal.
    if (MCGUIControl* control = std::exchange(m_mouse_control, nullptr)) {
        control->MouseUp(event);
        event.m_handled = 1;
    }
    return r;
}

int32_t X_CStandardGUI_SubViews::MouseWheelSelf(PluginViewManager::MCEventData& event)
{
    const int32_t r = CStandardGUI_X::MouseWheelSelf(event);
    // Goes by the pointer position alone, even while another control holds a press.
    if (MCGUIControl* control = GestureControlAt(event.m_x, event.m_y);
        control != nullptr && control->MouseWheel(event))
        event.m_handled = 1;
    return r;
}

int32_t X_CStandardGUI_SubViews::DoTouch(Utils::MCStMemObj& data, bool& handled)
{
    const int32_t r = CStandardGUI_X::DoTouch(data, handled);
    if (r != 0)
        return r;
    // Stops at the last full record: 40 bytes hold records at 0 and 16, and the 8 bytes left over
    // are ignored.
    for (size_t at = 0; at + kTouchRecord <= data.Size(); at += kTouchRecord) {
        int64_t id = 0;
        int16_t x = 0;
        int16_t y = 0;
        uint32_t phase = 0;
        // Copied with memcpy because the buffer need not be aligned for these types; the values
        // are taken in the machine's own byte order.
        std::memcpy(&id, data.Data() + at, 8);
        std::memcpy(&x, data.Data() + at + 8, 2);
        std::memcpy(&y, data.Data() + at + 10, 2);
        std::memcpy(&phase, data.Data() + at + 12, 4);
        const auto touch = m_touch_controls.find(id);
        if (touch != m_touch_controls.end()) {
            MCGUIControl* control = touch->second;
            if (phase == kTouchEnded) {
                // Erased before MouseUp: a control removed during that call has its touches erased
                // too, which would leave this iterator invalid.
                m_touch_controls.erase(touch);
                control->MouseUp(TouchEvent(x, y, false));
            } else {
                control->MouseDrag(TouchEvent(x, y, true));
            }
            handled = true;
        } else if (phase != kTouchEnded) {
            // An id that no control holds is offered as a press and recorded only if MouseDown
            // takes it. The end of such a touch does nothing.
            if (MCGUIControl* control = GestureControlAt(x, y);
                control != nullptr && control->MouseDown(TouchEvent(x, y, true))) {
                m_touch_controls[id] = control;
                handled = true;
            }
        }
    }
    return 0;
}

}  // namespace mvMorvaV14_0_83_84
