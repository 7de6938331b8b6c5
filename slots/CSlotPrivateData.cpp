// A slot's private data object: its content kept as read, its XML in both back-ends, and its factory.

#include "slots/CSlotPrivateData.h"

#include <string>

#include "framework/CXMLElement.h"
#include "platform/morvalib/PugiXML.h"

namespace mv = mvMorvaV14_0_83_84;
using mv::XML::CXMLElement;

namespace {

// Holds one element's content in a document of its own and copies it in and out, directly for
// pugixml nodes and by way of XML text for CXMLElement. The constructor and both readers leave
// exactly one "content" element, which the other methods take as the first child.
void CopyContent(const pugi::xml_node& from, pugi::xml_node to)
{
    for (pugi::xml_attribute a : from.attributes())
        to.append_attribute(a.name()) = a.value();
    for (pugi::xml_node c : from.children())
        to.append_copy(c);
}

}  // namespace

CSlotPrivateData::CSlotPrivateData() { m_content.append_child("content"); }

CSlotPrivateData::~CSlotPrivateData() = default;

// Text counts as a child, so an element holding only text is not empty.
bool CSlotPrivateData::IsEmpty() const
{
    const pugi::xml_node c = m_content.first_child();
    return !c.first_attribute() && !c.first_child();
}

void CSlotPrivateData::ReadFromXML(const pugi::xml_node& node)
{
    // Destroys the old content first; a null node therefore leaves the object empty.
    m_content.reset();
    pugi::xml_node content = m_content.append_child("content");
    if (node)
        CopyContent(node, content);
}

void CSlotPrivateData::ReadFromXML(const CXMLElement* element)
{
    m_content.reset();
    pugi::xml_node content = m_content.append_child("content");
    if (element == nullptr)
        return;
    std::string text;
    // A failure here or in the parse leaves the object empty, as the old content is already gone.
    if (element->ToText(text) != CXMLElement::kOk)
        return;
    pugi::xml_document doc;
    if (mv::PugiXML::read_xml_from_string(doc, text, mv::PugiXML::kParseExact) != 0)
        return;
    CopyContent(doc.document_element(), content);
}

void CSlotPrivateData::WriteToXML(pugi::xml_node node) const
{
    // Attributes are appended without a lookup, so a node that already has one of the same name
    // would carry it twice.
    if (node)
        CopyContent(m_content.first_child(), node);
}

void CSlotPrivateData::WriteToXML(CXMLElement* element) const
{
    if (element == nullptr)
        return;
    std::string text;
    // Raw format adds no indentation that could be read back as text.
    if (mv::PugiXML::write_xml_to_string(m_content.first_child(), text, "", pugi::format_raw) != 0)
        return;
    CXMLElement parsed;
    if (parsed.Parse(text) != CXMLElement::kOk)
        return;
    for (const auto& [name, value] : parsed.Attributes())
        element->SetAttribute(name.c_str(), value.c_str());
    if (parsed.GetTextLength() > 0) {
        element->SetText(parsed.GetText(), parsed.GetTextLength());
        element->SetCData(parsed.IsCData());
    }
    for (const auto& child : parsed.Children())
        element->AddChild(CXMLElement(*child));
}

// Makes a plain CSlotPrivateData, so a derived class needs its own override.
std::unique_ptr<CSlotPrivateData> CSlotPrivateData::Clone() const
{
    auto copy = std::make_unique<CSlotPrivateData>();
    copy->ReadFromXML(m_content.first_child());
    return copy;
}

std::unique_ptr<CSlotPrivateData> CSlotPrivateDataFactory::Create(const CXMLElement* element) const
{
    if (element == nullptr)
        return nullptr;
    // The element is only tested for null; the caller still has to read the content in.
    return std::make_unique<CSlotPrivateData>();
}

std::unique_ptr<CSlotPrivateData> CSlotPrivateDataFactory::Create(const pugi::xml_node& node) const
{
    if (!node)
        return nullptr;
    return std::make_unique<CSlotPrivateData>();
}

const CSlotPrivateDataFactory& CSlotPrivateDataFactory::Default()
{
    static const CSlotPrivateDataFactory factory;
    return factory;
}
