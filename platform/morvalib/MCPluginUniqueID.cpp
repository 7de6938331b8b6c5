// Making a child's identity from its parts or its component information, and comparing identities.

#include "platform/morvalib/MCPluginUniqueID.h"

#include "platform/morvalib/MorvaComponentInfo.h"

namespace mvMorvaV14_0_83_84 {

// Builds an identity from four parts, given directly or taken from a component record, and
// compares identities part by part. Equality and ordering read the same four parts, so a part
// added to one comparison must be added to the other, or map lookups and equality tests would
// disagree.
MCPluginUniqueID::MCPluginUniqueID(MCFourCC subType, const MCFixedStringBase& vendorName, const MC16BytesID& id,
                                   const MCFixedStringBase& shortName) noexcept
    : m_sub_type(subType), m_vendor_name(vendorName), m_id(id), m_short_name(shortName)
{}

// A null name becomes the empty text, so it compares equal to an identity made with "".
MCPluginUniqueID::MCPluginUniqueID(MCFourCC subType, const char* vendorName, const MC16BytesID& id,
                                   const char* shortName) noexcept
    : m_sub_type(subType),
      m_vendor_name(vendorName ? vendorName : ""),
      m_id(id),
      m_short_name(shortName ? shortName : "")
{}

MCPluginUniqueID::MCPluginUniqueID(const MorvaComponentInfo& info) noexcept
    : m_sub_type(info.m_component_code), m_id(info.m_id)
{
    // The text is written straight into the string's own buffer, the extra byte being room for the
    // ending NUL. ResyncLength must follow each conversion, because the write does not go through
    // the string's own assignment.
    Utf16ToUtf8(info.m_manufacturer_name, MorvaComponentInfo::kTextUnits, m_vendor_name.Buffer(),
                m_vendor_name.Capacity() + 1);
    m_vendor_name.ResyncLength();
    Utf16ToUtf8(info.m_plugin_id, MorvaComponentInfo::kTextUnits, m_short_name.Buffer(), m_short_name.Capacity() + 1);
    m_short_name.ResyncLength();
}

bool MCPluginUniqueID::operator==(const MCPluginUniqueID& o) const noexcept
{
    return m_sub_type.Code() == o.m_sub_type.Code() && m_vendor_name == o.m_vendor_name && m_id == o.m_id &&
           m_short_name == o.m_short_name;
}

std::strong_ordering MCPluginUniqueID::operator<=>(const MCPluginUniqueID& o) const noexcept
{
    // The first part that differs decides: with equal codes and vendors "A" and "B", the ids are
    // not looked at.
    if (auto c = m_sub_type.Code() <=> o.m_sub_type.Code(); c != 0)
        return c;
    if (auto c = m_vendor_name <=> o.m_vendor_name; c != 0)
        return c;
    if (auto c = m_id <=> o.m_id; c != 0)
        return c;
    return m_short_name <=> o.m_short_name;
}

}  // namespace mvMorvaV14_0_83_84
