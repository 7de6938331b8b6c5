// The exports that go to a GUI of the instance: window activation, events,
// drawing. "Primary" unless a ForGui export names another GUI. Main thread.

#include "entry/MPExportsCommon.h"
#include "platform/morvalib/CStandardGUI_X.h"

using namespace mvMorvaV14_0_83_84;
using namespace MPEntry;
using BUFFER_HEADER = MPAPI_PROCESS_MEMORY::BUFFER_HEADER;
using MCEventData = PluginViewManager::MCEventData;

namespace {

// Draw instructions are appended to the shell's block; the writer's first
// reservation is the framework's usual one.
constexpr size_t kDrawWriterReserve = 128;

// How a missing GUI is answered once the record has an algorithm: kFails gives kNoObject (-1),
// kAnswersZero gives 0, and kFallsBackToPrimary tries "Primary" next and gives -1 only when that
// is missing too. A record without an algorithm gives -1 under every policy.
enum class EMissingGUI { kFails, kAnswersZero, kFallsBackToPrimary };

// body(algorithm, GUI) for the GUI of that name; a null name is no GUI.
template <typename Body>
int32_t WithGUI(PluginInstance& instance, const char* name, EMissingGUI missing, Body&& body) noexcept
{
    // The lookup runs inside Guarded together with the body. This function is noexcept, so an
    // exception escaping here would end the process instead of becoming -2 or -3.
    return Guarded([&]() -> int32_t {
        cALGORITHM* alg = instance.m_algorithm;
        // This check stands before the policy is looked at, so even the activation exports, which
        // accept a missing GUI, return -1 here.
        if (alg == nullptr)
            return kNoObject;
        // A null name skips the lookup and then follows the same policy as an unknown name: -1, 0
        // or a second try with "Primary".
        CStandardGUI_X* gui = name != nullptr ? alg->GetGUIPtr(name) : nullptr;
        if (gui == nullptr && missing == EMissingGUI::kFallsBackToPrimary)
            gui = alg->GetGUIPtr(kPrimaryGUIName);
        if (gui == nullptr)
            return missing == EMissingGUI::kAnswersZero ? 0 : kNoObject;
        // Both pointers are known to be non-null here, so bodies take references and need no
        // checks of their own. The body's result goes back unchanged.
        return body(*alg, *gui);
    });
}

// For exports that exist only for the primary GUI. They get -1 when it has not been created or has
// been disposed of.
template <typename Body>
int32_t WithPrimary(PluginInstance& instance, Body&& body) noexcept
{
    return WithGUI(instance, kPrimaryGUIName, EMissingGUI::kFails, body);
}

// Event exports: a null event is refused.
template <typename Body>
int32_t WithEvent(PluginInstance& instance, const char* name, MCEventData* event, Body&& body) noexcept
{
    // Tested before the GUI is looked up, so the bodies below can hand the event on without a
    // check. The code is the same -1 as for a missing GUI; the caller cannot tell the two apart.
    if (event == nullptr)
        return kNoObject;
    return WithGUI(instance, name, EMissingGUI::kFails,
                   [&](cALGORITHM& alg, CStandardGUI_X& gui) { return body(alg, gui); });
}

// Activating a window for a GUI that does not exist counts as done: the answer is 0 and the view
// is not used. The view is passed on without a null check.
int32_t ActivateWindow(PluginInstance& instance, const char* name, MSPluginView* view) noexcept
{
    return WithGUI(instance, name, EMissingGUI::kAnswersZero, [&](cALGORITHM&, CStandardGUI_X& gui) {
        gui.ActivateWindow(view);
        return 0;
    });
}

// Uses the same policy as ActivateWindow, so deactivating after the GUI is gone gives 0 as long as
// the algorithm is still there.
int32_t DeactivateWindow(PluginInstance& instance, const char* name) noexcept
{
    return WithGUI(instance, name, EMissingGUI::kAnswersZero, [&](cALGORITHM&, CStandardGUI_X& gui) {
        gui.DeactivateWindow();
        return 0;
    });
}

// Unlike the activation helpers, this one reports a missing GUI as -1, and otherwise returns the
// GUI's own result.
int32_t ClearTouchEventsMap(PluginInstance& instance, const char* name) noexcept
{
    return WithGUI(instance, name, EMissingGUI::kFails,
                   [&](cALGORITHM&, CStandardGUI_X& gui) { return gui.ClearTouchEventsMap(); });
}

// handled is written only by the GUI. With a null event or no GUI it keeps the value the caller
// gave it, so the caller should set it before the call and look at the result first.
int32_t DoKeyDown(PluginInstance& instance, const char* name, MCEventData* event, bool& handled) noexcept
{
    return WithEvent(instance, name, event, [&](cALGORITHM&, CStandardGUI_X& gui) {
        gui.DoKey(event, handled);
        return 0;
    });
}

// Follows the same rules as DoKeyDown, including handled staying untouched on -1.
int32_t DoKeyUp(PluginInstance& instance, const char* name, MCEventData* event, bool& handled) noexcept
{
    return WithEvent(instance, name, event, [&](cALGORITHM&, CStandardGUI_X& gui) {
        gui.DoKeyUp(event, handled);
        return 0;
    });
}

// The GUI's own result is returned here, as for mouse up and mouse wheel; mouse move answers 0
// once its call has returned.
int32_t DoMouseDown(PluginInstance& instance, const char* name, MCEventData* event) noexcept
{
    return WithEvent(instance, name, event,
                     [&](cALGORITHM&, CStandardGUI_X& gui) { return gui.DoMouseDownBase(event); });
}

int32_t DoMouseMove(PluginInstance& instance, const char* name, MCEventData* event) noexcept
{
    return WithEvent(instance, name, event, [&](cALGORITHM&, CStandardGUI_X& gui) {
        gui.DoMouseMoveBase(event);
        return 0;
    });
}

int32_t DoMouseUp(PluginInstance& instance, const char* name, MCEventData* event) noexcept
{
    return WithEvent(instance, name, event, [&](cALGORITHM&, CStandardGUI_X& gui) { return gui.DoMouseUpBase(event); });
}

int32_t DoMouseWheel(PluginInstance& instance, const char* name, MCEventData* event) noexcept
{
    return WithEvent(instance, name, event,
                     [&](cALGORITHM&, CStandardGUI_X& gui) { return gui.DoMouseWheelBase(event); });
}

// The touch data comes by reference, so there is no null event to refuse and WithGUI is called
// directly.
int32_t DoTouch(PluginInstance& instance, const char* name, Utils::MCStMemObj& data, bool& handled) noexcept
{
    return WithGUI(instance, name, EMissingGUI::kFails, [&](cALGORITHM&, CStandardGUI_X& gui) {
        gui.DoTouch(data, handled);
        return 0;
    });
}

// The null test comes first because the GUI is to write through rect. On -1 the rectangle is left
// as it was.
int32_t GetViewRect(PluginInstance& instance, const char* name, MURect<short>* rect) noexcept
{
    if (rect == nullptr)
        return kNoObject;
    return WithGUI(instance, name, EMissingGUI::kFails, [&](cALGORITHM&, CStandardGUI_X& gui) {
        gui.GetViewRect(rect);
        return 0;
    });
}

// The policy is a parameter because the two exports differ: the plain one fails without a GUI, the
// ForGui one falls back to "Primary".
int32_t GetDrawInstructions(PluginInstance& instance, const char* name, EMissingGUI missing,
                            Utils::MCStMemObj& out) noexcept
{
    return WithGUI(instance, name, missing, [&](cALGORITHM&, CStandardGUI_X& gui) {
        // The writer is made only after a GUI has been found, so a -1 from the lookup leaves out
        // untouched. It is a local that must outlive the drawing call, and if its reservation
        // throws std::bad_alloc the export returns -2.
        MCStMemObjGraphicStreamWriter writer(out, kDrawWriterReserve);
        return gui.GetDrawInstructions(writer.Writer());
    });
}

}  // namespace

// --- window activation ---

int32_t MP_ActivateWindow(PluginInstance& instance, MSPluginView* view)
{
    return ActivateWindow(instance, kPrimaryGUIName, view);
}

// The name goes on as it is: a null or unknown one gives 0 when there is an algorithm, not the
// primary GUI.
int32_t MP_ActivateWindowForGui(PluginInstance& instance, const char* name, MSPluginView* view)
{
    return ActivateWindow(instance, name, view);
}

int32_t MP_DeactivateWindow(PluginInstance& instance) { return DeactivateWindow(instance, kPrimaryGUIName); }

int32_t MP_DeactivateWindowForGui(PluginInstance& instance, const char* name)
{
    return DeactivateWindow(instance, name);
}

// --- events ---

int32_t MP_ClearTouchEventsMap(PluginInstance& instance) { return ClearTouchEventsMap(instance, kPrimaryGUIName); }

// A null or unknown name gives -1, as for the ForGui exports of keys, mouse and touch below; none
// of these falls back to "Primary".
int32_t MP_ClearTouchEventsMapForGui(PluginInstance& instance, const char* name)
{
    return ClearTouchEventsMap(instance, name);
}

int32_t MP_DoKeyDown(PluginInstance& instance, MCEventData* event, bool& handled)
{
    return DoKeyDown(instance, kPrimaryGUIName, event, handled);
}

int32_t MP_DoKeyDownForGui(PluginInstance& instance, const char* name, MCEventData* event, bool& handled)
{
    return DoKeyDown(instance, name, event, handled);
}

int32_t MP_DoKeyUp(PluginInstance& instance, MCEventData* event, bool& handled)
{
    return DoKeyUp(instance, kPrimaryGUIName, event, handled);
}

int32_t MP_DoKeyUpForGui(PluginInstance& instance, const char* name, MCEventData* event, bool& handled)
{
    return DoKeyUp(instance, name, event, handled);
}

int32_t MP_DoMouseDown(PluginInstance& instance, MCEventData* event)
{
    return DoMouseDown(instance, kPrimaryGUIName, event);
}

int32_t MP_DoMouseDownForGui(PluginInstance& instance, const char* name, MCEventData* event)
{
    return DoMouseDown(instance, name, event);
}

int32_t MP_DoMouseMove(PluginInstance& instance, MCEventData* event)
{
    return DoMouseMove(instance, kPrimaryGUIName, event);
}

int32_t MP_DoMouseMoveForGui(PluginInstance& instance, const char* name, MCEventData* event)
{
    return DoMouseMove(instance, name, event);
}

int32_t MP_DoMouseUp(PluginInstance& instance, MCEventData* event)
{
    return DoMouseUp(instance, kPrimaryGUIName, event);
}

int32_t MP_DoMouseUpForGui(PluginInstance& instance, const char* name, MCEventData* event)
{
    return DoMouseUp(instance, name, event);
}

int32_t MP_DoMouseWheel(PluginInstance& instance, MCEventData* event)
{
    return DoMouseWheel(instance, kPrimaryGUIName, event);
}

int32_t MP_DoMouseWheelForGui(PluginInstance& instance, const char* name, MCEventData* event)
{
    return DoMouseWheel(instance, name, event);
}

int32_t MP_DoTouch(PluginInstance& instance, Utils::MCStMemObj& data, bool& handled)
{
    return DoTouch(instance, kPrimaryGUIName, data, handled);
}

int32_t MP_DoTouchForGui(PluginInstance& instance, const char* name, Utils::MCStMemObj& data, bool& handled)
{
    return DoTouch(instance, name, data, handled);
}

int32_t MP_GetViewRect(PluginInstance& instance, MURect<short>* rect)
{
    return GetViewRect(instance, kPrimaryGUIName, rect);
}

// A null name means "Primary" here, unlike in the event exports. Only null is replaced: a name
// that matches no GUI still gives -1.
int32_t MP_GetViewRectForGui(PluginInstance& instance, const char* name, MURect<short>* rect)
{
    return GetViewRect(instance, name != nullptr ? name : kPrimaryGUIName, rect);
}

int32_t MP_DragDropStart(PluginInstance& instance, MCEventData* event)
{
    return WithEvent(instance, kPrimaryGUIName, event, [&](cALGORITHM&, CStandardGUI_X& gui) {
        gui.DragDropStart(event);
        return 0;
    });
}

// The GUI handles the move first and returns a buffer chain, which is then given to the algorithm
// to send and free. The chain must not be used or freed again here.
int32_t MP_DragDropMove(PluginInstance& instance, MCEventData* event)
{
    return WithEvent(instance, kPrimaryGUIName, event, [&](cALGORITHM& alg, CStandardGUI_X& gui) {
        alg.SendAndFreeBuffers(gui.DragDropMove(event), 0, true);
        return 0;
    });
}

// Ends the drag with the same hand-over of buffers as MP_DragDropMove.
int32_t MP_DragDropStop(PluginInstance& instance, MCEventData* event)
{
    return WithEvent(instance, kPrimaryGUIName, event, [&](cALGORITHM& alg, CStandardGUI_X& gui) {
        alg.SendAndFreeBuffers(gui.DragDropStop(event), 0, true);
        return 0;
    });
}

// changed is written only after the GUI's call has returned; with no GUI or after an exception it
// keeps its old value.
int32_t MP_SetControllerValueFromText(PluginInstance& instance, unsigned control, const char* text, bool* changed)
{
    if (changed == nullptr)
        return kNoObject;
    return WithPrimary(instance, [&](cALGORITHM&, CStandardGUI_X& gui) {
        // A null text is treated as an empty one, so the GUI is still asked.
        const MCFixedString<127> value(text != nullptr ? text : "");
        // The caller's control number is not the index the GUI works with, so it is converted
        // before use.
        const int32_t index = gui.ConvertToAutomatedControlIndex(control);
        // Starts as no change, so *changed becomes false if the GUI leaves kind alone.
        ETranslateTextRetType kind = kTranslateTextNoChange;
        const int32_t rc = gui.SetControllerValueFromText(index, value, kind);
        *changed = kind == kTranslateTextChanged;
        // *changed has been set by now even if rc is an error, so the two have to be read
        // separately.
        return rc;
    });
}

// --- drawing ---

int32_t MP_GetDrawInstructions(PluginInstance& instance, Utils::MCStMemObj& out)
{
    return GetDrawInstructions(instance, kPrimaryGUIName, EMissingGUI::kFails, out);
}

// For an unknown name such as "Extra" the primary GUI is drawn into out. The caller gets that
// GUI's result and no sign that another GUI answered.
int32_t MP_GetDrawInstructionsForGui(PluginInstance& instance, const char* name, Utils::MCStMemObj& out)
{
    return GetDrawInstructions(instance, name, EMissingGUI::kFallsBackToPrimary, out);
}

// Draws one control of the primary GUI; the control number is passed on without a range check or
// conversion here.
int32_t MP_GetDrawInstructionsForControl(PluginInstance& instance, size_t control, Utils::MCStMemObj& out)
{
    return WithPrimary(instance, [&](cALGORITHM&, CStandardGUI_X& gui) {
        MCStMemObjGraphicStreamWriter writer(out, kDrawWriterReserve);
        return gui.GetDrawInstructionsForControl(control, writer.Writer());
    });
}

// The graph data comes from the algorithm, not from a GUI, so this works with no GUI created. That
// is why it uses Guarded directly and tests only the algorithm.
int32_t MP_GetGraphDataAsGraphicStream(PluginInstance& instance, Utils::MCStMemObj& out)
{
    return Guarded([&]() -> int32_t {
        cALGORITHM* alg = instance.m_algorithm;
        if (alg == nullptr)
            return kNoObject;
        MCStMemObjGraphicStreamWriter writer(out, kDrawWriterReserve);
        return alg->GetGraphDataAsGraphicStream(writer.Writer());
    });
}

// The same path for a single control, whose number the algorithm receives as given.
int32_t MP_GetGraphDataAsGraphicStreamForControl(PluginInstance& instance, size_t control, Utils::MCStMemObj& out)
{
    return Guarded([&]() -> int32_t {
        cALGORITHM* alg = instance.m_algorithm;
        if (alg == nullptr)
            return kNoObject;
        // As in GetDrawInstructions, the writer is made after the check, so -1 leaves out
        // untouched.
        MCStMemObjGraphicStreamWriter writer(out, kDrawWriterReserve);
        return alg->GetGraphDataAsGraphicStreamForControl(control, writer.Writer());
    });
}
