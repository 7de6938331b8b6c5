// The defaults of the XML-persistent bases: read nothing, write nothing, hand back what they were given.

#include "framework/CXMLable.h"

namespace mvMorvaV14_0_83_84 {

CXMLable::~CXMLable() = default;

void CXMLable::ReadFromXML(const XML::CXMLElement* /*element*/) {}

void CXMLable::ReadFromXML(const pugi::xml_node& /*node*/) {}

XML::CXMLElement* CXMLable::WriteToXML(XML::CXMLElement* element) { return element; }

pugi::xml_node CXMLable::WriteToXML(pugi::xml_node node) { return node; }

namespace XML {

MCXMLable::~MCXMLable() = default;

int MCXMLable::Serialize(CXMLElement* element, bool writing) { return SerializeXML(element, writing); }

int MCXMLable::SerializeXML(CXMLElement* /*element*/, bool /*writing*/) { return 0; }

int MCXMLable::ReadFromXML(const CXMLElement* /*element*/) { return 0; }

int MCXMLable::ReadFromXML(const pugi::xml_node& /*node*/) { return 0; }

CXMLElement* MCXMLable::WriteToXML(CXMLElement* element) { return element; }

pugi::xml_node MCXMLable::WriteToXML(pugi::xml_node node) { return node; }

}  // namespace XML

}  // namespace mvMorvaV14_0_83_84
