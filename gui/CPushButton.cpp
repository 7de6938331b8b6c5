// The two-image push button: its listeners, drawing, presses, and its skin record read and written.

#include "gui/CPushButton.h"

#include "gui/CBaseSlotControl.h"

#include <cstring>

#include "framework/CXMLElement.h"
#include "framework/MCGraphicStreamBinaryWriter.h"
#include "platform/morvalib/PugiXML.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// Type names match by exact case, and an unknown type leaves the layout as it was. When a type is
// repeated, the last element wins.
void ReadImage(const char* type, const char* resId, PushButtonLayout& layout)
{
    if (type == nullptr)
        return;
    if (std::strcmp(type, "Pushed") == 0)
        layout.m_pushed_id = ReadSkinResID(resId);
    else if (std::strcmp(type, "Released") == 0)
        layout.m_released_id = ReadSkinResID(resId);
}

// One id is enough here, whereas SlotControlLayout::HasArrow looks at the pushed id alone.
bool HasImages(const PushButtonLayout& layout)
{
    return layout.m_pushed_id != MCBaseImage::kNoImage || layout.m_released_id != MCBaseImage::kNoImage;
}

}  // namespace

CPushButton::CPushButton(MTResContainerType* resources, CBaseSlotControl* owner)
    : CControl(resources, owner), m_pushed_image(resources), m_released_image(resources)
{}

CPushButton::~CPushButton() = default;

// The button keeps the bare pointer, so a listener must stay alive as long as it can be notified.
// Adding one twice makes it notified twice.
void CPushButton::AddListener(CPushButtonListener* listener)
{
    if (listener != nullptr)
        m_listeners.push_back(listener);
}

void CPushButton::InitFromTemplate(const PushButtonLayout& layout)
{
    // Taken unchanged, so the hit area stays relative to the slot's top-left until the button is
    // moved.
    SetDrawableRect(layout.m_rect);
    m_pushed_image.SetResID(layout.m_pushed_id);
    m_released_image.SetResID(layout.m_released_id);
}

void CPushButton::NotifyListeners(int32_t flag, int32_t code)
{
    if (flag != 0)
        return;
    // A listener must not add another from Notify, as growing the list may invalidate this loop.
    for (CPushButtonListener* listener : m_listeners)
        listener->Notify(code);
}

int CPushButton::GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer)
{
    writer.DrawPNG(m_pushed ? m_pushed_image.GetResID() : m_released_image.GetResID(), 0);
    return 0;
}

void CPushButton::MouseDown(MCEventData& event)
{
    // A click count of 4 gives kClickCount4Code; 1, 2, 3 or 5 give 0.
    const int32_t code = event.m_click_count == 4 ? kClickCount4Code : 0;
    if (!IsPointInside(event.m_x, event.m_y))
        return;
    // Set before the listeners run, so a draw made during Notify already shows the pushed image.
    m_pushed = true;
    for (CPushButtonListener* listener : m_listeners)
        listener->Notify(code);
}

// Releases wherever the mouse is and notifies nobody: listeners act on the press.
void CPushButton::MouseUp(MCEventData& /*event*/) { m_pushed = false; }

// What the element lacks keeps its value in the layout, so the caller passes one holding the
// defaults.
void CPushButton::ReadFromSkinXML(const pugi::xml_node& element, PushButtonLayout& layout)
{
    for (const pugi::xml_node image : element.children("Image"))
        ReadImage(image.attribute("Type").value(), image.attribute("ResID").value(), layout);
    PugiXML::ReadFromXML_MURect(element.child("ControlRect"), layout.m_rect);
}

void CPushButton::ReadFromSkinXML(const XML::CXMLElement* element, PushButtonLayout& layout)
{
    if (element == nullptr)
        return;
    // With several ControlRect children each is read in turn, while the pugi overload reads just
    // the first.
    for (const auto& child : element->Children()) {
        if (child->IsName("Image"))
            ReadImage(child->GetAttribute("Type"), child->GetAttribute("ResID"), layout);
        else if (child->IsName("ControlRect"))
            XML::ReadFromXML_MURect(child.get(), layout.m_rect);
    }
}

void CPushButton::WriteToSkinXML(const PushButtonLayout& layout, pugi::xml_node element)
{
    // Without either image the rectangle is left out too.
    if (!element || !HasImages(layout))
        return;
    WriteImageToXML(element, "Pushed", layout.m_pushed_id);
    WriteImageToXML(element, "Released", layout.m_released_id);
    PugiXML::WriteToXML_WURect(element, "ControlRect", layout.m_rect);
}

void CPushButton::WriteToSkinXML(const PushButtonLayout& layout, XML::CXMLElement* element)
{
    if (element == nullptr || !HasImages(layout))
        return;
    WriteImageToXML(element, "Pushed", layout.m_pushed_id);
    WriteImageToXML(element, "Released", layout.m_released_id);
    XML::WriteToXML_WURect(element, "ControlRect", layout.m_rect);
}
