#pragma once
// pugixml documents read from and written to memory objects, strings and
// files, and value helpers that use the same text forms as the DOM helpers
// of framework/CXMLElement.h (so either back-end reads what the other wrote).
//
// Result codes: 0 success, kXMLParseError (not well-formed or no root
// element), kXMLFileError (cannot open, read or write), kXMLOutOfMemory,
// kXMLBadArgument (a null path or node).

#include <cstdint>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "framework/MCFourCC.h"
#include "framework/MURect.h"
#include "platform/morvalib/MCStMemObj.h"

namespace mvMorvaV14_0_83_84::PugiXML {

enum : int32_t {
    kXMLOk = 0,
    kXMLParseError = -1,
    kXMLFileError = -2,
    kXMLOutOfMemory = -3,
    kXMLBadArgument = -4,
};

// Parse options that keep every text exactly: no end-of-line folding and no
// whitespace conversion in attributes.
inline constexpr unsigned kParseExact = pugi::parse_cdata | pugi::parse_escapes;

// Elements nested deeper than this (the root element is at depth 1) make a
// document a parse error, as they do for the DOM reader.
inline constexpr size_t kMaxXMLDepth = 512;

// Each reader replaces the document; it reads exactly the bytes given (a NUL
// inside them is a parse error, not an end). A document refused leaves doc empty.
int32_t read_xml_from_mem_obj(pugi::xml_document& doc, const Utils::MCStMemObj& mem,
                              unsigned options = pugi::parse_default) noexcept;
int32_t read_xml_from_mem_obj(pugi::xml_document& doc, const Utils::MCStConstMemObj& mem,
                              unsigned options = pugi::parse_default) noexcept;
// Parses inside mem's own bytes: the document points into mem, which must
// outlive it and must not be changed meanwhile.
int32_t read_xml_from_mem_obj_inplace(pugi::xml_document& doc, Utils::MCStMemObj& mem,
                                      unsigned options = pugi::parse_default) noexcept;
int32_t read_xml_from_buffer(pugi::xml_document& doc, const void* data, size_t size,
                             unsigned options = pugi::parse_default) noexcept;
int32_t read_xml_from_string(pugi::xml_document& doc, const std::string& text,
                             unsigned options = pugi::parse_default) noexcept;
int32_t read_xml_from_file(pugi::xml_document& doc, const char* path, unsigned options = pugi::parse_default) noexcept;

// Writers: UTF-8 bytes as stored (no re-encoding); indent is used only with
// pugi::format_indent in flags.
int32_t write_xml_to_string(const pugi::xml_node& node, std::string& out, const char* indent = "\t",
                            unsigned flags = pugi::format_default) noexcept;
// The text without a terminating NUL replaces mem's bytes.
int32_t write_xml_to_mem_obj(const pugi::xml_node& node, Utils::MCStMemObj& mem, const char* indent = "\t",
                             unsigned flags = pugi::format_default) noexcept;
int32_t write_xml_to_file(const pugi::xml_node& node, const char* path, unsigned flags = pugi::format_default,
                          const char* indent = "\t") noexcept;

// Value helpers: writers append a child named `name` to parent and return it
// (an empty node when parent is empty); readers read the text of node and
// return false (value unchanged) when it is empty or unreadable.
// The whole text of an element: pugixml splits a text holding "]]>" into
// several CDATA sections on writing, so every text and CDATA child is joined.
bool ReadFromXML_Text(const pugi::xml_node& node, std::string& text);
bool ReadFromXML_Bool(const pugi::xml_node& node, bool& value);
bool ReadFromXML_Int(const pugi::xml_node& node, int32_t& value);
bool ReadFromXML_Int(const pugi::xml_node& node, int64_t& value);
pugi::xml_node WriteToXML_MCFourCC(pugi::xml_node parent, const char* name, MCFourCC code);
bool ReadFromXML_MCFourCC(const pugi::xml_node& node, MCFourCC& code);
pugi::xml_node WriteToXML_Int_Vector(pugi::xml_node parent, const char* name, const std::vector<int32_t>& values);
bool ReadFromXML_Int_Vector(const pugi::xml_node& node, std::vector<int32_t>& values);
pugi::xml_node WriteToXML_Float_Vector(pugi::xml_node parent, const char* name, const std::vector<double>& values,
                                       int precision = 10);
bool ReadFromXML_Float_Vector(const pugi::xml_node& node, std::vector<double>& values);
pugi::xml_node WriteToXML_WURect(pugi::xml_node parent, const char* name, const MURect<short>& rect);
bool ReadFromXML_MURect(const pugi::xml_node& node, MURect<short>& rect);

}  // namespace mvMorvaV14_0_83_84::PugiXML
