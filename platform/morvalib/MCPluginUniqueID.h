#pragma once
// Identity of a child plug-in: sub-type code, vendor name, 16-byte id and
// second (short) name. The key of slot, type, cache and law lookups.

#include <compare>

#include "framework/MC16BytesID.h"
#include "framework/MCFixedString.h"
#include "framework/MCFourCC.h"

namespace mvMorvaV14_0_83_84 {

struct MorvaComponentInfo;

class MCPluginUniqueID {
public:
    // The default identity: code '????', empty texts, default id.
    MCPluginUniqueID() = default;
    MCPluginUniqueID(MCFourCC subType, const MCFixedStringBase& vendorName, const MC16BytesID& id,
                     const MCFixedStringBase& shortName) noexcept;
    MCPluginUniqueID(MCFourCC subType, const char* vendorName, const MC16BytesID& id, const char* shortName) noexcept;
    // From a component: its sub-type code, manufacturer name, 16-byte id and
    // id text (empty for the family's own children, the short name of a VST3).
    explicit MCPluginUniqueID(const MorvaComponentInfo& info) noexcept;

    MCFourCC getComponentSubType() const noexcept { return m_sub_type; }
    const MCFixedString<63>& getVendorName() const noexcept { return m_vendor_name; }
    const MC16BytesID& getUniqueID() const noexcept { return m_id; }
    const MCFixedString<63>& getShortName() const noexcept { return m_short_name; }

    void setComponentSubType(MCFourCC code) noexcept { m_sub_type = code; }
    void setVendorName(const char* name) noexcept { m_vendor_name = name ? name : ""; }
    void setUniqueID(const MC16BytesID& id) noexcept { m_id = id; }
    void setShortName(const char* name) noexcept { m_short_name = name ? name : ""; }

    void clear() noexcept { *this = MCPluginUniqueID(); }
    bool IsDefault() const noexcept { return *this == MCPluginUniqueID(); }

    bool operator==(const MCPluginUniqueID& other) const noexcept;
    // Code, then vendor, id and short name: a strict weak order for map keys.
    std::strong_ordering operator<=>(const MCPluginUniqueID& other) const noexcept;

private:
    MCFourCC m_sub_type{MCFourCC::kUnknown};
    MCFixedString<63> m_vendor_name;
    MC16BytesID m_id;
    MCFixedString<63> m_short_name;
};

}  // namespace mvMorvaV14_0_83_84
