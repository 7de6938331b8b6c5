#pragma once
// The information record of a module: its resource "InfoXML" (id 1000), read
// before the module itself is loaded. The form is
//
//   <MorvaInfo>
//     <Component ManufacturerCode="Morv" TypeCode="raPI" ComponentCode="CFul"
//                Name="..." ManufacturerName="..." Category="..." Version="1.2.3"/>
//     <DependencyLibrary Name="libX.so" ParentSteps="0"/>
//   </MorvaInfo>
//
// Every element and attribute may be missing; other elements are the
// module's own business and are passed over. The dependency library is a
// file name; ParentSteps counts the folders to go up from the module's
// folder before it.
//
// Result codes: 0, the resource's own codes (RM::kRes*), kInfoNotXML.

#include <cstdint>

#include "framework/MCFixedString.h"
#include "framework/MCResultCodes.h"
#include "framework/MUValidatable.h"
#include "platform/morvalib/MorvaComponentInfo.h"

namespace mvMorvaV14_0_83_84 {

struct MTResContainerType;

class CMorvaInfo : public MUValidatable {
public:
    static constexpr int32_t kInfoNotXML = mvMorvaV14_0_83_84::kInfoNotXML;  // not well-formed, or no "MorvaInfo" root

    explicit CMorvaInfo(const MTResContainerType* container) noexcept : m_container(container) {}

    // Replaces what was read before; valid once a record was read.
    int32_t ReadFromResource(const MCFixedString<31>& type, uint16_t id) noexcept;
    bool IsValidSelf() const override { return m_read; }

    uint32_t GetManufacturerCode() const noexcept { return m_manufacturer_code; }
    uint32_t GetTypeCode() const noexcept { return m_type_code; }
    uint32_t GetComponentCode() const noexcept { return m_component_code; }
    uint32_t GetVersion() const noexcept { return m_version; }
    const MCFixedString<63>& GetName() const noexcept { return m_name; }
    const MCFixedString<63>& GetManufacturerName() const noexcept { return m_manufacturer_name; }
    const MCFixedString<63>& GetCategory() const noexcept { return m_category; }
    const MCFixedString<255>& GetDependencyLibrary() const noexcept { return m_dependency_library; }
    uint32_t GetDependencyParentSteps() const noexcept { return m_dependency_parent_steps; }

    // The identity fields into a component record (kind, path and id are left alone).
    void FillComponentInfo(MorvaComponentInfo& info) const;

private:
    const MTResContainerType* m_container = nullptr;
    bool m_read = false;
    uint32_t m_manufacturer_code = 0;
    uint32_t m_type_code = 0;
    uint32_t m_component_code = 0;
    uint32_t m_version = 0;
    MCFixedString<63> m_name;
    MCFixedString<63> m_manufacturer_name;
    MCFixedString<63> m_category;
    MCFixedString<255> m_dependency_library;
    uint32_t m_dependency_parent_steps = 0;
};

}  // namespace mvMorvaV14_0_83_84
