// The framework's rotation knob: its XML, the control it shows,
// the press, drag and wheel that turn it, and its drawing.

#include "platform/morvalib/CRotationKnob.h"

#include <cmath>
#include <memory>

#include "framework/CXMLElement.h"
#include "framework/MCGraphicStreamBinaryWriter.h"
#include "platform/morvalib/CStandardGUI_X.h"
#include "platform/morvalib/PugiXML.h"
#include "platform/morvalib/cALGORITHM.h"

namespace mvMorvaV14_0_83_84 {

double MCParamRegistrationData::GetValue() const noexcept
{
    // The algorithm is tested before GetNumParams is called through it, and a negative id is
    // refused before the cast to size_t. With these bounds held, the reads below get an index the
    // algorithm has.
    if (m_algorithm == nullptr || m_control < 0 || static_cast<size_t>(m_control) >= m_algorithm->GetNumParams())
        return 0.0;
    const double state = m_algorithm->GetParamState(static_cast<size_t>(m_control));
    const sCONTROL_PARAM* param = m_algorithm->GetParam(static_cast<size_t>(m_control));
    if (param == nullptr || param->GetScaleToggle() == 0)
        return state;
    const double max = param->GetMaxState();
    // A toggle whose highest state is 4 gives 1 / 4 of the full scale at state 1, that is 250. A
    // highest state of 0 gives 0 instead of a division by zero.
    return max > 0.0 ? state / max * MCParam_Base::kContinuousMaxState : 0.0;
}

CRotationKnob::CRotationKnob(CStandardGUI_X* gui) : m_gui(gui) {}

// The image lists are the knob's own; a clone builds its own from its XML.
CRotationKnob::CRotationKnob(const CRotationKnob& other)
    : MCGUIControl(other),
      m_gui(other.m_gui),
      m_control_id(other.m_control_id),
      m_image_flags(other.m_image_flags),
      m_step_count(other.m_step_count),
      m_flag_word(other.m_flag_word)
{}

CRotationKnob::~CRotationKnob() = default;

MCParamRegistrationData CRotationKnob::GetRegistrationData() const noexcept
{
    return MCParamRegistrationData(m_gui != nullptr ? m_gui->GetAlgorithm() : nullptr, m_control_id);
}

int32_t CRotationKnob::ReadFromXMLWithAlg(const pugi::xml_node& node)
{
    if (!node)
        return 0;
    // A missing attribute leaves -1, for which Param() is null, so the knob then takes no press,
    // drag or wheel.
    m_control_id = node.attribute("ControlID").as_int(-1);
    MURect<short> rect;
    if (PugiXML::ReadFromXML_MURect(node.child("ControlRect"), rect))
        SetDrawableRect(rect);
    // The derived knob reads last, so its part can rely on the control id and the rectangle
    // already being set.
    return ReadFromXMLWithAlgSelf(node);
}

int32_t CRotationKnob::ReadFromXMLWithAlg(const XML::CXMLElement* element)
{
    if (element == nullptr)
        return 0;
    int32_t id = -1;
    if (const char* text = element->GetAttribute("ControlID"); text != nullptr && *text != '\0')
        id = static_cast<int32_t>(std::strtol(text, nullptr, 10));
    m_control_id = id;
    MURect<short> rect;
    if (XML::ReadFromXML_MURect(element->FindChild("ControlRect"), rect))
        SetDrawableRect(rect);
    return ReadFromXMLWithAlgSelf(element);
}

int32_t CRotationKnob::WriteToXMLWithAlg(pugi::xml_node node) { return WriteToXMLWithAlgSelf(node); }

int32_t CRotationKnob::WriteToXMLWithAlg(XML::CXMLElement* element) { return WriteToXMLWithAlgSelf(element); }

int32_t CRotationKnob::WriteToXMLWithAlgSelf(pugi::xml_node node)
{
    if (!node)
        return 0;
    // append_attribute adds and does not replace, so the node should not carry a ControlID yet.
    node.append_attribute("ControlID") = m_control_id;
    PugiXML::WriteToXML_WURect(node, "ControlRect", fDrawableRect);
    return 0;
}

int32_t CRotationKnob::WriteToXMLWithAlgSelf(XML::CXMLElement* element)
{
    if (element == nullptr)
        return 0;
    element->SetAttribute("ControlID", m_control_id);
    XML::WriteToXML_WURect(element, "ControlRect", fDrawableRect);
    return 0;
}

// A non-null result also proves that m_gui and its algorithm are set. The mouse handlers rely on
// this when they use m_gui without a test of their own.
const sCONTROL_PARAM* CRotationKnob::Param() const noexcept
{
    cALGORITHM* algorithm = m_gui != nullptr ? m_gui->GetAlgorithm() : nullptr;
    if (algorithm == nullptr || m_control_id < 0)
        return nullptr;
    return algorithm->GetParam(static_cast<size_t>(m_control_id));
}

// Call it only after Param() returned a control, since m_gui and the algorithm are used unchecked.
// A NaN or infinite state is dropped before it reaches the algorithm, and the pointer moves only
// when the algorithm accepted the value with 0.
void CRotationKnob::TurnTo(double state)
{
    if (!std::isfinite(state))
        return;
    // The algorithm holds the state in the control's range.
    if (m_gui->GetAlgorithm()->SetControllerValue(static_cast<uint32_t>(m_control_id), state) == 0)
        UpdatePointer();
}

bool CRotationKnob::MouseDown(const MCEventData& event)
{
    const sCONTROL_PARAM* param = Param();
    if (param == nullptr || event.m_button != 0)
        return false;
    m_tracking = true;
    m_press_y = event.m_y;
    // The drag measures from this stored state, not from the state of the last move, so bringing
    // the mouse back to the press height asks for the starting state again.
    m_press_state = m_gui->GetAlgorithm()->GetParamState(static_cast<size_t>(m_control_id));
    return true;
}

void CRotationKnob::MouseDrag(const MCEventData& event)
{
    const sCONTROL_PARAM* param = Param();
    if (!m_tracking || param == nullptr)
        return;
    // y grows downwards, so moving up gives a positive distance. With a range of 1000, a press at
    // y 120 and state 400 dragged to y 70 is 50 pixels, a quarter of the range, and asks for state
    // 650.
    const double pixels = static_cast<double>(m_press_y) - static_cast<double>(event.m_y);
    TurnTo(m_press_state + pixels * param->GetMaxState() / kDragPixelsForRange);
}

void CRotationKnob::MouseUp(const MCEventData& /*event*/) { m_tracking = false; }

bool CRotationKnob::MouseWheel(const MCEventData& event)
{
    const sCONTROL_PARAM* param = Param();
    if (param == nullptr || !std::isfinite(event.m_wheel_dy) || event.m_wheel_dy == 0.0f)
        return false;
    // A range of 1000 gives 10 per wheel unit. A toggle moves by whole states instead, as a
    // hundredth of its small range would fall between two states.
    const double step = param->GetScaleToggle() != 0 ? 1.0 : param->GetMaxState() / kWheelStepsForRange;
    const double state = m_gui->GetAlgorithm()->GetParamState(static_cast<size_t>(m_control_id));
    // The wheel starts from the present state and leaves m_press_state alone, so a drag still
    // going on continues from its own press state.
    TurnTo(state + static_cast<double>(event.m_wheel_dy) * step);
    return true;
}

int CRotationKnob::GetDrawInstructionsSelectionBitmap(mvGS::MCGraphicStreamBinaryWriter& writer)
{
    // MURect takes top, left, bottom, right, so the height comes before the width.
    const MURect<short> area(0, 0, fDrawableRect.Height(), fDrawableRect.Width());
    return writer.DrawSelectionBitmap(area, m_selected);
}

}  // namespace mvMorvaV14_0_83_84
