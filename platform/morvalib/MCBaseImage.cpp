// Reading a skin's image resource id, reading and writing "Image" elements, and the image list.

#include "platform/morvalib/MCBaseImage.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "framework/CXMLElement.h"

namespace mvMorvaV14_0_83_84 {

uint16_t ParseResID(const char* text) noexcept
{
    if (text == nullptr || *text == '\0')
        return 0;
    // strtoll sets errno on overflow but never resets it, so a stale ERANGE would reject a good
    // number.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    // strtoll skips leading blanks itself; trailing ones are skipped here, so "12 " still gives
    // 12.
    while (end != nullptr && (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r'))
        ++end;
    // "12x", "-1" and "65536" all give kNoImage. "65535" passes the range check but is the same
    // value as kNoImage.
    if (end == text || *end != '\0' || errno == ERANGE || v < 0 || v > 65535)
        return MCBaseImage::kNoImage;
    return static_cast<uint16_t>(v);
}

bool MCBaseImage::ReadFromXML(const pugi::xml_node& node)
{
    if (node.type() != pugi::node_element)
        return false;
    // pugixml returns an empty text for a missing attribute, so an element without ResID gets id
    // 0, not kNoImage. A node that is no element leaves the old id in place.
    m_res_id = ParseResID(node.attribute("ResID").value());
    return true;
}

bool MCBaseImage::ReadFromXML(const XML::CXMLElement* element)
{
    if (element == nullptr)
        return false;
    m_res_id = ParseResID(element->GetAttribute("ResID"));
    return true;
}

pugi::xml_node WriteImageToXML(pugi::xml_node parent, const char* type, uint16_t id)
{
    pugi::xml_node image = parent.append_child("Image");
    if (type != nullptr && *type != '\0')
        image.append_attribute("Type") = type;
    image.append_attribute("ResID") = std::to_string(id).c_str();
    return image;
}

XML::CXMLElement* WriteImageToXML(XML::CXMLElement* parent, const char* type, uint16_t id)
{
    if (parent == nullptr)
        return nullptr;
    XML::CXMLElement* image = parent->AddChild("Image");
    if (image == nullptr)
        return nullptr;
    if (type != nullptr && *type != '\0')
        image->SetAttribute("Type", type);
    image->SetAttribute("ResID", std::to_string(id).c_str());
    return image;
}

MCBaseImage* MCBaseImageVector::Append(std::unique_ptr<MCBaseImage> image)
{
    if (!image)
        return nullptr;
    // The vector owns each image through a pointer, so the returned address stays good when the
    // vector grows, until Clear or the vector's end.
    m_images.push_back(std::move(image));
    return m_images.back().get();
}

MCBaseImage* MCBaseImageVector::GetByIndex(size_t index) const noexcept
{
    return index < m_images.size() ? m_images[index].get() : nullptr;
}

}  // namespace mvMorvaV14_0_83_84
