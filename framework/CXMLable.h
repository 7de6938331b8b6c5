#pragma once
// Bases of the classes that read and write themselves as XML, in both
// back-ends: the framework DOM (XML::CXMLElement) and pugixml. The defaults
// read nothing and write nothing; writers hand back what they were given.

#include <pugixml.hpp>

namespace mvMorvaV14_0_83_84 {

namespace XML {
class CXMLElement;
}

class CXMLable {
public:
    CXMLable() = default;
    CXMLable(const CXMLable&) = default;
    CXMLable& operator=(const CXMLable&) = default;
    virtual ~CXMLable();

    // Hooks around the XML operations; nothing by default.
    virtual void BeforeXML() {}
    virtual void AfterXML() {}

    virtual void ReadFromXML(const XML::CXMLElement* element);
    virtual void ReadFromXML(const pugi::xml_node& node);
    // Return the element or node they were given.
    virtual XML::CXMLElement* WriteToXML(XML::CXMLElement* element);
    virtual pugi::xml_node WriteToXML(pugi::xml_node node);
};

namespace XML {

// DOM-only persistence that funnels through one Serialize call.
class MCXMLable {
public:
    MCXMLable() = default;
    MCXMLable(const MCXMLable&) = default;
    MCXMLable& operator=(const MCXMLable&) = default;
    virtual ~MCXMLable();

    // Forwards to SerializeXML with the same arguments.
    virtual int Serialize(CXMLElement* element, bool writing);
    // Nothing by default; 0.
    virtual int SerializeXML(CXMLElement* element, bool writing);

    // Defaults: readers do nothing and answer 0; writers return what they
    // were given.
    virtual int ReadFromXML(const CXMLElement* element);
    virtual int ReadFromXML(const pugi::xml_node& node);
    virtual CXMLElement* WriteToXML(CXMLElement* element);
    virtual pugi::xml_node WriteToXML(pugi::xml_node node);
};

}  // namespace XML

}  // namespace mvMorvaV14_0_83_84
