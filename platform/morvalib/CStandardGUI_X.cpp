// The framework's GUI base: loading its description, the default answers to
// the shell's events, its view rectangle, and the marks of a modified preset.

#include "platform/morvalib/CStandardGUI_X.h"

#include <cmath>
#include <cstring>

#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/PugiXML.h"
#include "platform/morvalib/cALGORITHM.h"

namespace mvMorvaV14_0_83_84 {

bool MCStMemObjByteSink::Append(const void* data, size_t count) { return m_mem.Append(data, count); }

// count is what is still to come, so the bytes already held are added. A failed reservation is
// ignored here, because Append reports its own result.
void MCStMemObjByteSink::Reserve(size_t count) { (void)m_mem.Reserve(m_mem.Size() + count); }

CStandardGUI_X::CStandardGUI_X(MTResContainerType* resources, const char* name)
    : m_name(name != nullptr ? name : ""), m_gui_resources(resources)
{}

CStandardGUI_X::~CStandardGUI_X() = default;

int32_t CStandardGUI_X::InitGui(cALGORITHM* algorithm, const MCResKey& key) { return LoadGui(algorithm, key, true); }

int32_t CStandardGUI_X::InitGuiWithoutImages(cALGORITHM* algorithm, const MCResKey& key)
{
    return LoadGui(algorithm, key, false);
}

// Both InitGui variants end here. The steps run from resource to bytes to XML to the derived
// reader, and the first failure returns its code. The loaded flags are set only once the XML has
// parsed.
int32_t CStandardGUI_X::LoadGui(cALGORITHM* algorithm, const MCResKey& key, bool withImages)
{
    m_algorithm = algorithm;
    Utils::MCStMemObj bytes;
    const RM::MCStRes res(m_gui_resources, key);
    int32_t r = res.GetErrorCode();
    if (r == 0)
        r = res.CopyResourceToMCStMemObj(bytes);
    if (r != 0) {
        MORVA_LOG(warning,
                  "GUI " << m_name << ": resource " << key.m_type << " " << int{key.m_id} << " not read (" << r << ")");
        return r;
    }
    pugi::xml_document doc;
    // Parsing goes into a local document, so a description that is not XML leaves the one in
    // m_gui_xml as it was.
    if (PugiXML::read_xml_from_mem_obj(doc, bytes) != PugiXML::kXMLOk) {
        MORVA_LOG(warning, "GUI " << m_name << ": resource " << key.m_type << " " << int{key.m_id} << " is not XML");
        return kGuiNotXML;
    }
    m_gui_xml.reset(doc);
    // The root is taken from the member copy, because doc ends with this function and nodes a
    // derived reader kept from it would dangle.
    const pugi::xml_node root = m_gui_xml.document_element();
    const int width = root.attribute("Width").as_int(0);
    const int height = root.attribute("Height").as_int(0);
    // The view rectangle holds shorts, hence the limit of 32767. A width of 800 and a height of
    // 600 give (0, 0, 600, 800). If either attribute is missing, not positive or too large, the
    // rectangle stays as it was.
    if (width > 0 && height > 0 && width <= 32767 && height <= 32767)
        m_view_rect = MURect<short>(0, 0, static_cast<short>(height), static_cast<short>(width));
    // Both flags are set before ReadGuiXML, so the derived reader can already query them; they
    // stay set even when it returns an error.
    m_gui_loaded = true;
    m_images_loaded = withImages;
    return ReadGuiXML(root, withImages);
}

int32_t CStandardGUI_X::DoMouseDownBase(PluginViewManager::MCEventData* event)
{
    if (event == nullptr)
        return kGuiBadArgument;
    // The copy is made before the hook runs, so GetCurrentEvent already shows this event inside
    // MouseDownSelf. The hook itself works on the caller's event, and what it changes there does
    // not reach the copy.
    m_last_event = *event;
    m_mouse_captured = true;
    return MouseDownSelf(*event);
}

int32_t CStandardGUI_X::DoMouseMoveBase(PluginViewManager::MCEventData* event)
{
    if (event == nullptr)
        return kGuiBadArgument;
    m_last_event = *event;
    return MouseMoveSelf(*event);
}

int32_t CStandardGUI_X::DoMouseUpBase(PluginViewManager::MCEventData* event)
{
    if (event == nullptr)
        return kGuiBadArgument;
    m_last_event = *event;
    // Capture ends before the hook, so MouseUpSelf already sees IsMouseCaptured() as false.
    m_mouse_captured = false;
    return MouseUpSelf(*event);
}

int32_t CStandardGUI_X::DoMouseWheelBase(PluginViewManager::MCEventData* event)
{
    if (event == nullptr)
        return kGuiBadArgument;
    m_last_event = *event;
    return MouseWheelSelf(*event);
}

int32_t CStandardGUI_X::ClearTouchEventsMap()
{
    m_touch_events.clear();
    return 0;
}

void CStandardGUI_X::ActivateWindow(MSPluginView* view)
{
    m_plugin_view = view;
    m_window_activated = true;
}

void CStandardGUI_X::DeactivateWindow()
{
    m_window_activated = false;
    // A window that is deactivated in the middle of a press may not get the matching mouse up, so
    // the capture is dropped here. m_plugin_view is kept.
    m_mouse_captured = false;
}

int32_t CStandardGUI_X::DoKey(PluginViewManager::MCEventData* event, bool& handled)
{
    handled = false;
    if (event == nullptr)
        return kGuiBadArgument;
    m_last_event = *event;
    return 0;
}

// DoKey is virtual, so a derived GUI that overrides only DoKey receives key releases through it as
// well.
int32_t CStandardGUI_X::DoKeyUp(PluginViewManager::MCEventData* event, bool& handled) { return DoKey(event, handled); }

int32_t CStandardGUI_X::DoTouch(Utils::MCStMemObj& data, bool& handled)
{
    handled = false;
    constexpr size_t kRecord = 16;
    // The size is checked before any record is applied, so a bad buffer changes nothing: 40 bytes
    // are refused, 32 are two records. An empty buffer is accepted and does nothing.
    if (data.Size() % kRecord != 0)
        return kGuiBadArgument;
    for (size_t at = 0; at + kRecord <= data.Size(); at += kRecord) {
        int64_t id = 0;
        TouchPoint p;
        uint32_t phase = 0;
        // The fields are copied out with memcpy because a position in a byte buffer need not be
        // aligned for an int64_t.
        std::memcpy(&id, data.Data() + at, 8);
        std::memcpy(&p.m_x, data.Data() + at + 8, 2);
        std::memcpy(&p.m_y, data.Data() + at + 10, 2);
        std::memcpy(&phase, data.Data() + at + 12, 4);
        // Ending an unknown id does no harm. Every other phase adds the touch or overwrites its
        // position, so an id has at most one entry.
        if (phase == 2)
            m_touch_events.erase(id);
        else
            m_touch_events[id] = p;
    }
    return 0;
}

int32_t CStandardGUI_X::GetViewRect(MURect<short>* rect)
{
    if (rect == nullptr)
        return kGuiBadArgument;
    *rect = m_view_rect;
    return 0;
}

int32_t CStandardGUI_X::SetViewRect(const MURect<short>& rect)
{
    // Equal edges pass, so an empty rectangle is allowed; only a reversed one is refused, and then
    // the old one stays.
    if (rect.bottom < rect.top || rect.right < rect.left)
        return kGuiBadArgument;
    m_view_rect = rect;
    return 0;
}

int32_t CStandardGUI_X::DragDropStart(PluginViewManager::MCEventData* event)
{
    if (event == nullptr)
        return kGuiBadArgument;
    m_last_event = *event;
    return 0;
}

CStandardGUI_X::BUFFER_HEADER* CStandardGUI_X::DragDropMove(PluginViewManager::MCEventData* event)
{
    // With a chain as the return type there is no error code to give, so a null event is just not
    // recorded. The base answers with no chain.
    if (event != nullptr)
        m_last_event = *event;
    return nullptr;
}

CStandardGUI_X::BUFFER_HEADER* CStandardGUI_X::DragDropStop(PluginViewManager::MCEventData* event)
{
    if (event != nullptr)
        m_last_event = *event;
    return nullptr;
}

int32_t CStandardGUI_X::UpdateDPIScalingFactor(float factor)
{
    // The finite test is needed beside the comparison, since NaN <= 0 is false and would pass.
    if (!std::isfinite(factor) || factor <= 0.0f)
        return kGuiBadArgument;
    m_scaling_factor = factor;
    return 0;
}

int32_t CStandardGUI_X::SetControllerValueFromText(int32_t control, const MCFixedStringBase& text,
                                                   ETranslateTextRetType& kind)
{
    // Set first, so each error return below reports no change.
    kind = kTranslateTextNoChange;
    if (m_algorithm == nullptr)
        return kGuiBadArgument;
    double state = -1.0;
    const int32_t r = m_algorithm->TranslateTextToControlState(control, text.c_str(), state, m_name.c_str());
    if (r != 0)
        return r;
    const double before = m_algorithm->GetParamState(static_cast<size_t>(control));
    const int32_t s = m_algorithm->SetControllerValue(static_cast<uint32_t>(control), state);
    // The state is read back and compared, not assumed from the text. Text that translates to the
    // state the control already has returns 0 with kind still at no change.
    if (s == 0 && m_algorithm->GetParamState(static_cast<size_t>(control)) != before)
        kind = kTranslateTextChanged;
    return s;
}

int32_t CStandardGUI_X::SelectControl(uint32_t control)
{
    // Without an algorithm there is no count to check against, so the index is taken as given. A
    // refused index leaves the earlier selection in place.
    if (m_algorithm != nullptr && control >= m_algorithm->GetNumParams())
        return cALGORITHM::kParamOutOfRange;
    m_selected_control = static_cast<int32_t>(control);
    return 0;
}

int CStandardGUI_X::GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer)
{
    return CDrawable::GetDrawInstructions(writer);
}

int32_t CStandardGUI_X::GetDrawInstructionsForControl(size_t control, mvGS::MCGraphicStreamBinaryWriter& /*writer*/)
{
    if (m_algorithm != nullptr && control >= m_algorithm->GetNumParams())
        return cALGORITHM::kParamOutOfRange;
    return 0;
}

int32_t CStandardGUI_X::RecordUndo(const char* name, int32_t /*code*/)
{
    // A null name is kept as an empty one, so the list still has one entry for each recorded step.
    m_undo_names.emplace_back(name != nullptr ? name : "");
    return 0;
}

void CStandardGUI_X::PresetModifiedReset(int32_t setup)
{
    // Any negative setup clears both marks, and a setup of 2 or more is ignored, which keeps the
    // index inside the array of two.
    if (setup < 0) {
        m_preset_modified[0] = m_preset_modified[1] = false;
    } else if (setup < 2) {
        m_preset_modified[setup] = false;
    }
}

void CStandardGUI_X::MarkPresetModified(uint32_t setup) noexcept
{
    if (setup < 2)
        m_preset_modified[setup] = true;
}

int32_t CStandardGUI_X::System_ExecuteSwitch()
{
    if (m_algorithm == nullptr)
        return kGuiBadArgument;
    // The passive setup is asked for at each call, so no A/B state is kept here. m_shown_setup is
    // not touched either; it changes through SetupChanged.
    return m_algorithm->ChangeActiveSetup(static_cast<int32_t>(m_algorithm->GetPassiveSetup()));
}

int32_t CStandardGUI_X::System_ExecuteNextPrevPreset(bool) { return kNotOffered; }

}  // namespace mvMorvaV14_0_83_84
