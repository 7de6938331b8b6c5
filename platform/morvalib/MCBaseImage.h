#pragma once
// Images that skins name: an "Image" element with "Type" and "ResID" names a
// PNG resource ("PNG", id) of the resource container. Resource id 65535 is no
// image. Main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "framework/MURect.h"
#include "platform/morvalib/RM.h"

namespace mvMorvaV14_0_83_84 {

namespace XML {
class CXMLElement;
}

// The value of a "ResID" text: 0 for a missing text, 65535 (none) for one
// that is not a number of 0 to 65535.
uint16_t ParseResID(const char* text) noexcept;

class MCBaseImage {
public:
    static constexpr uint16_t kNoImage = 65535;

    explicit MCBaseImage(MTResContainerType* resources = nullptr) noexcept : m_resources(resources) {}

    uint16_t GetResID() const noexcept { return m_res_id; }
    void SetResID(uint16_t id) noexcept { m_res_id = id; }
    const MURect<short>& GetRect() const noexcept { return m_rect; }
    void SetRect(const MURect<short>& rect) noexcept { m_rect = rect; }
    MTResContainerType* GetResContainer() const noexcept { return m_resources; }

    // "ResID" of an "Image" element (ParseResID); false when it is no element.
    bool ReadFromXML(const pugi::xml_node& node);
    bool ReadFromXML(const XML::CXMLElement* element);

private:
    MTResContainerType* m_resources;
    uint16_t m_res_id = kNoImage;
    MURect<short> m_rect;
};

// Writes an "Image" element: "Type" (left out when empty) and "ResID".
pugi::xml_node WriteImageToXML(pugi::xml_node parent, const char* type, uint16_t id);
XML::CXMLElement* WriteImageToXML(XML::CXMLElement* parent, const char* type, uint16_t id);

class MCBaseImageVector {
public:
    // Takes the image.
    MCBaseImage* Append(std::unique_ptr<MCBaseImage> image);
    // Null past the end.
    MCBaseImage* GetByIndex(size_t index) const noexcept;
    size_t GetCount() const noexcept { return m_images.size(); }
    void Clear() noexcept { m_images.clear(); }

private:
    std::vector<std::unique_ptr<MCBaseImage>> m_images;
};

}  // namespace mvMorvaV14_0_83_84
