#include "platform/morvalib/CRotationKnob.h"

#include <memory>

#include "framework/CXMLElement.h"
#include "framework/MCGraphicStreamBinaryWriter.h"
#include "platform/morvalib/CStandardGUI_X.h"
#include "platform/morvalib/PugiXML.h"
#include "platform/morvalib/cALGORITHM.h"

namespace mvMorvaV14_0_83_84 {

double MCParamRegistrationData::GetValue() const noexcept
{
    if (m_algorithm == nullptr || m_control < 0 || static_cast<size_t>(m_control) >= m_algorithm->GetNumParams())
        return 0.0;
    return m_algorithm->GetParamState(static_cast<size_t>(m_control));
}

CRotationKnob::CRotationKnob(CStandardGUI_X* gui) : CDrawable(nullptr), m_gui(gui) {}

// The image lists are the knob's own; a clone builds its own from its XML.
CRotationKnob::CRotationKnob(const CRotationKnob& other)
    : CDrawable(other),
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
    m_control_id = node.attribute("ControlID").as_int(-1);
    MURect<short> rect;
    if (PugiXML::ReadFromXML_MURect(node.child("ControlRect"), rect))
        SetDrawableRect(rect);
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

int CRotationKnob::GetDrawInstructionsSelectionBitmap(mvGS::MCGraphicStreamBinaryWriter& writer)
{
    const MURect<short> area(0, 0, fDrawableRect.Height(), fDrawableRect.Width());
    return writer.DrawSelectionBitmap(area, m_selected);
}

}  // namespace mvMorvaV14_0_83_84
