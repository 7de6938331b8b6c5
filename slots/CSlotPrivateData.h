#pragma once
// Per-slot objects that the chainer keeps beside a child ("Bypass" and
// "Delay" mark the rack's bypass and delay slots). Each object is the
// content of one child element of "slot_PrivateDataMap", named by its key:
// attributes, text and child elements are kept as read and written back as
// they were, in either back-end. Main thread.

#include <memory>

#include <pugixml.hpp>

#include "framework/MCFixedString.h"

namespace mvMorvaV14_0_83_84::XML {
class CXMLElement;
}

class CSlotPrivateData {
public:
    // The larger of the key capacities in use.
    using Key = mvMorvaV14_0_83_84::MCFixedString<63>;

    CSlotPrivateData();
    CSlotPrivateData(const CSlotPrivateData&) = delete;
    CSlotPrivateData& operator=(const CSlotPrivateData&) = delete;
    virtual ~CSlotPrivateData();

    // Replace the object's content with the element's (its name is the key,
    // kept by the map, not here).
    virtual void ReadFromXML(const mvMorvaV14_0_83_84::XML::CXMLElement* element);
    virtual void ReadFromXML(const pugi::xml_node& node);
    // Write the content into the element or node that the caller named.
    virtual void WriteToXML(mvMorvaV14_0_83_84::XML::CXMLElement* element) const;
    virtual void WriteToXML(pugi::xml_node node) const;
    virtual std::unique_ptr<CSlotPrivateData> Clone() const;

    bool IsEmpty() const;

private:
    pugi::xml_document m_content;  // one element "content" holding what was read
};

class CSlotPrivateDataFactory {
public:
    virtual ~CSlotPrivateDataFactory() = default;
    // Null: the entry is skipped.
    virtual std::unique_ptr<CSlotPrivateData> Create(const mvMorvaV14_0_83_84::XML::CXMLElement* element) const;
    virtual std::unique_ptr<CSlotPrivateData> Create(const pugi::xml_node& node) const;

    // The factory every slot starts with.
    static const CSlotPrivateDataFactory& Default();
};
