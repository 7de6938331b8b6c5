// Reading a module's information record from its "InfoXML" resource and filling a component's information from it.

#include "platform/morvalib/CMorvaInfo.h"

#include <cstdlib>
#include <cstring>

#include <pugixml.hpp>

#include "framework/MCFourCC.h"
#include "platform/morvalib/PugiXML.h"
#include "platform/morvalib/RM.h"
#include "platform/morvalib/MCLogger.h"

namespace mvMorvaV14_0_83_84 {

namespace {

// Reads a module's identity and its dependency library from an XML resource, and copies the
// identity into a component record. Reading resets the object, fetches the resource bytes, parses
// them and fills the fields, packing four-character codes and dotted versions into 32-bit numbers.
// Missing elements or attributes do not fail the read; their fields become zero or empty. The
// record counts as read once the last field is set.
uint32_t CodeAttribute(const pugi::xml_node& node, const char* name)
{
    const char* text = node.attribute(name).value();
    if (std::strlen(text) != 4)
        return 0;
    // The first character lands in the top byte: "Morv" gives 0x4D6F7276. The uint8_t casts keep a
    // byte above 0x7F from sign-extending over its neighbours.
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) | (uint32_t(uint8_t(text[2])) << 8) |
           uint32_t(uint8_t(text[3]));
}

// "major.minor.build", each part cut to its field.
uint32_t ParseVersion(const char* text)
{
    // "1.2.3" gives 0x00010203 and "2" gives 0x00020000, as absent parts stay 0. A part too large
    // for its field loses its high bits: minor 256 becomes 0.
    uint32_t parts[3] = {0, 0, 0};
    for (int i = 0; i < 3 && *text; ++i) {
        char* end = nullptr;
        unsigned long v = std::strtoul(text, &end, 10);
        if (end == text)
            break;
        parts[i] = static_cast<uint32_t>(v);
        text = *end == '.' ? end + 1 : end;
    }
    return ((parts[0] & 0xFFFF) << 16) | ((parts[1] & 0xFF) << 8) | (parts[2] & 0xFF);
}

}  // namespace

int32_t CMorvaInfo::ReadFromResource(const MCFixedString<31>& type, uint16_t id) noexcept
{
    *this = CMorvaInfo(m_container);
    // The method is noexcept, so an exception that left it would end the process; the handler
    // turns it into an error code.
    try {
        RM::MCStRes res(m_container, MCResKey(type, id));
        Utils::MCStMemObj bytes;
        int32_t rc = res.GetErrorCode();
        if (rc == 0)
            rc = res.CopyResourceToMCStMemObj(bytes);
        if (rc != 0) {
            SetErrorCode(rc);
            return rc;
        }
        pugi::xml_document doc;
        pugi::xml_node root;
        // Text that does not parse and a document with another root both leave root empty and
        // share the one result code below.
        if (PugiXML::read_xml_from_mem_obj(doc, bytes) == 0)
            root = doc.child("MorvaInfo");
        if (!root) {
            SetErrorCode(kInfoNotXML);
            return kInfoNotXML;
        }
        // pugixml returns an empty node for a missing child, and its attributes read as "", so no
        // null checks are needed.
        pugi::xml_node component = root.child("Component");
        m_manufacturer_code = CodeAttribute(component, "ManufacturerCode");
        m_type_code = CodeAttribute(component, "TypeCode");
        m_component_code = CodeAttribute(component, "ComponentCode");
        m_version = ParseVersion(component.attribute("Version").value());
        m_name = component.attribute("Name").value();
        m_manufacturer_name = component.attribute("ManufacturerName").value();
        m_category = component.attribute("Category").value();
        pugi::xml_node dependency = root.child("DependencyLibrary");
        m_dependency_library = dependency.attribute("Name").value();
        m_dependency_parent_steps = dependency.attribute("ParentSteps").as_uint(0);
        // Set last, so an exception while the fields are filled leaves the record invalid.
        m_read = true;
        return 0;
    } catch (...) {
        MORVA_LOG(error, "component info not read: unknown exception");
        SetErrorCode(RM::kResNoMemory);
        return RM::kResNoMemory;
    }
}

// Does not check that a record was read: without one, the codes and the version in info are
// overwritten with zero.
void CMorvaInfo::FillComponentInfo(MorvaComponentInfo& info) const
{
    info.m_manufacturer_code = m_manufacturer_code;
    info.m_type_code = m_type_code;
    info.m_component_code = m_component_code;
    info.m_version = m_version;
    info.SetPluginName(m_name.c_str());
    info.SetManufacturerName(m_manufacturer_name.c_str());
    info.SetCategory(m_category.c_str());
}

}  // namespace mvMorvaV14_0_83_84
