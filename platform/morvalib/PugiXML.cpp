// Reading and writing pugixml documents with bounded depth, and the value helpers in the DOM's text forms.

#include "platform/morvalib/PugiXML.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "framework/CXMLElement.h"
#include "platform/morvalib/MCLogger.h"

namespace mvMorvaV14_0_83_84::PugiXML {

// Loads XML into a caller's pugixml document, prints nodes back out and converts single values.
// Each load starts by emptying the document, and its parse result passes through Bounded, which
// turns pugixml's status into a kXML code and refuses deep nesting. The writers to a memory object
// and to a file first build the whole text with write_xml_to_string. Value helpers other than the
// plain text one go through a temporary CXMLElement, so the conversions themselves stay in the XML
// namespace.
static_assert(kMaxXMLDepth == XML::CXMLElement::kMaxDepth, "both readers refuse the same depth");

namespace {

int32_t FromParseResult(const pugi::xml_parse_result& r) noexcept
{
    switch (r.status) {
    case pugi::status_ok: return kXMLOk;
    case pugi::status_file_not_found:
    case pugi::status_io_error: return kXMLFileError;
    case pugi::status_out_of_memory: return kXMLOutOfMemory;
    default: return kXMLParseError;
    }
}

// A NUL inside the bytes ends nothing: pugixml would stop a text there, so
// such input is refused as not well-formed.
bool HasNul(const void* data, size_t size) noexcept { return size > 0 && std::memchr(data, 0, size) != nullptr; }

// pugixml parses a deep document without recursion, but whoever walks it
// afterwards may recurse: elements deeper than the DOM reader takes are
// refused here too. Counted without recursion.
bool NestsWithin(const pugi::xml_document& doc, size_t limit) noexcept
{
    size_t level = 1;  // of node below the document; only elements have children
    for (pugi::xml_node node = doc.first_child(); node;) {
        // The limit counts elements, so text inside the deepest allowed element passes although it
        // sits one level further down. With limit 2, a > b > c is refused when c is reached at
        // level 3, while a > b > text is accepted.
        if (level > limit && node.type() == pugi::node_element)
            return false;
        if (pugi::xml_node child = node.first_child()) {
            node = child;
            ++level;
            continue;
        }
        // Climbs until some ancestor has a next sibling. Level drops with each step up, so
        // reaching 0 means the walk is back at the document itself and every node has been
        // visited.
        while (!node.next_sibling()) {
            node = node.parent();
            if (--level == 0)
                return true;
        }
        node = node.next_sibling();
    }
    // Reached only when the document has no nodes, since the loop never starts then.
    return true;
}

// The parse result, with a document nested too deep refused and emptied.
int32_t Bounded(pugi::xml_document& doc, const pugi::xml_parse_result& r) noexcept
{
    const int32_t code = FromParseResult(r);
    // The depth is walked only after a successful parse; any other code goes back unchanged.
    if (code != kXMLOk || NestsWithin(doc, kMaxXMLDepth))
        return code;
    // Emptied so that a caller who overlooks the error code finds no deep tree to recurse into.
    doc.reset();
    return kXMLParseError;
}

// pugixml hands over its output in pieces that carry a size and no terminator, so each one is
// appended by length. The string is held by reference and must outlive the writer.
class StringWriter final : public pugi::xml_writer {
public:
    explicit StringWriter(std::string& out) : m_out(out) {}
    void write(const void* data, size_t size) override { m_out.append(static_cast<const char*>(data), size); }

private:
    std::string& m_out;
};

// The DOM helpers own the text forms; these adapters only move the text.
XML::CXMLElement TextElement(const pugi::xml_node& node) { return XML::CXMLElement("v", node.text().get()); }

template <typename WriteFn>
pugi::xml_node WriteThroughDOM(pugi::xml_node parent, const char* name, WriteFn write)
{
    if (!parent || name == nullptr)
        return pugi::xml_node();
    XML::CXMLElement holder("holder");
    const XML::CXMLElement* child = write(&holder);
    pugi::xml_node node = parent.append_child(name);
    if (node && child != nullptr)
        node.text().set(child->GetText());
    return node;
}

}  // namespace

int32_t read_xml_from_buffer(pugi::xml_document& doc, const void* data, size_t size, unsigned options) noexcept
{
    // Reset before the checks, so that refused input leaves an empty document and not the content
    // of an earlier load.
    doc.reset();
    if (data == nullptr || size == 0)
        return kXMLParseError;
    if (HasNul(data, size))
        return kXMLParseError;
    return Bounded(doc, doc.load_buffer(data, size, options, pugi::encoding_utf8));
}

int32_t read_xml_from_mem_obj(pugi::xml_document& doc, const Utils::MCStMemObj& mem, unsigned options) noexcept
{
    return read_xml_from_buffer(doc, mem.Data(), static_cast<size_t>(mem.Size()), options);
}

int32_t read_xml_from_mem_obj(pugi::xml_document& doc, const Utils::MCStConstMemObj& mem, unsigned options) noexcept
{
    return read_xml_from_buffer(doc, mem.Data(), static_cast<size_t>(mem.Size()), options);
}

// Parses inside mem's own bytes instead of a copy: pugixml rewrites them and the document's
// strings point into them. The caller must keep mem alive and unchanged for as long as doc is
// used.
int32_t read_xml_from_mem_obj_inplace(pugi::xml_document& doc, Utils::MCStMemObj& mem, unsigned options) noexcept
{
    doc.reset();
    if (mem.Data() == nullptr || mem.Size() == 0 || HasNul(mem.Data(), static_cast<size_t>(mem.Size())))
        return kXMLParseError;
    return Bounded(doc,
                   doc.load_buffer_inplace(mem.Data(), static_cast<size_t>(mem.Size()), options, pugi::encoding_utf8));
}

int32_t read_xml_from_string(pugi::xml_document& doc, const std::string& text, unsigned options) noexcept
{
    return read_xml_from_buffer(doc, text.data(), text.size(), options);
}

int32_t read_xml_from_file(pugi::xml_document& doc, const char* path, unsigned options) noexcept
{
    doc.reset();
    if (path == nullptr)
        return kXMLBadArgument;
    return Bounded(doc, doc.load_file(path, options, pugi::encoding_utf8));
}

int32_t write_xml_to_string(const pugi::xml_node& node, std::string& out, const char* indent, unsigned flags) noexcept
{
    try {
        std::string text;
        StringWriter writer(text);
        node.print(writer, indent != nullptr ? indent : "", flags, pugi::encoding_utf8);
        // out is replaced only once printing has finished, so it keeps its old content when memory
        // runs out.
        out = std::move(text);
        return kXMLOk;
    } catch (const std::bad_alloc& e) {
        MORVA_LOG(error, "XML not written to text: " << e.what());
        return kXMLOutOfMemory;
    }
}

int32_t write_xml_to_mem_obj(const pugi::xml_node& node, Utils::MCStMemObj& mem, const char* indent,
                             unsigned flags) noexcept
{
    std::string text;
    const int32_t r = write_xml_to_string(node, text, indent, flags);
    if (r != kXMLOk)
        return r;
    return mem.Assign(text.data(), text.size()) ? kXMLOk : kXMLOutOfMemory;
}

int32_t write_xml_to_file(const pugi::xml_node& node, const char* path, unsigned flags, const char* indent) noexcept
{
    if (path == nullptr)
        return kXMLBadArgument;
    // The text is complete before the file is opened, because opening with "wb" truncates; a
    // failure to build it leaves an existing file untouched.
    std::string text;
    const int32_t r = write_xml_to_string(node, text, indent, flags);
    if (r != kXMLOk)
        return r;
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr)
        return kXMLFileError;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose stands first in the condition so that the file is closed even after a short write.
    // Its result counts too, as buffered bytes may fail to reach the disk only then.
    return (std::fclose(f) == 0 && ok) ? kXMLOk : kXMLFileError;
}

bool ReadFromXML_Text(const pugi::xml_node& node, std::string& text)
{
    if (!node)
        return false;
    std::string joined;
    // Joins the direct text and CDATA children and skips child elements with their content:
    // a<b>x</b>c gives "ac". An element without text succeeds with an empty string.
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            joined += child.value();
    text = std::move(joined);
    return true;
}

bool ReadFromXML_Bool(const pugi::xml_node& node, bool& value)
{
    if (!node)
        return false;
    // TextElement takes pugixml's text(), which is the first text or CDATA child alone, unlike the
    // joining in ReadFromXML_Text. A missing node has already returned false with value untouched.
    const XML::CXMLElement e = TextElement(node);
    return XML::ReadFromXML_Bool(&e, value);
}

bool ReadFromXML_Int(const pugi::xml_node& node, int32_t& value)
{
    if (!node)
        return false;
    const XML::CXMLElement e = TextElement(node);
    return XML::ReadFromXML_Int(&e, value);
}

// The type of value selects the DOM overload, so numbers beyond 2147483647 are not forced through
// int32_t here.
bool ReadFromXML_Int(const pugi::xml_node& node, int64_t& value)
{
    if (!node)
        return false;
    const XML::CXMLElement e = TextElement(node);
    return XML::ReadFromXML_Int(&e, value);
}

pugi::xml_node WriteToXML_MCFourCC(pugi::xml_node parent, const char* name, MCFourCC code)
{
    // The lambda may capture by reference because WriteThroughDOM runs it before returning. It is
    // not run at all for an empty parent or a null name.
    return WriteThroughDOM(parent, name, [&](XML::CXMLElement* h) { return XML::WriteToXML_MCFourCC(h, name, code); });
}

bool ReadFromXML_MCFourCC(const pugi::xml_node& node, MCFourCC& code)
{
    if (!node)
        return false;
    const XML::CXMLElement e = TextElement(node);
    return XML::ReadFromXML_MCFourCC(&e, code);
}

pugi::xml_node WriteToXML_Int_Vector(pugi::xml_node parent, const char* name, const std::vector<int32_t>& values)
{
    // Only the text of the DOM element is carried over. The new node is appended after the
    // parent's existing children, so a second call with the same name adds a second node.
    return WriteThroughDOM(parent, name,
                           [&](XML::CXMLElement* h) { return XML::WriteToXML_Int_Vector(h, name, values); });
}

bool ReadFromXML_Int_Vector(const pugi::xml_node& node, std::vector<int32_t>& values)
{
    if (!node)
        return false;
    const XML::CXMLElement e = TextElement(node);
    return XML::ReadFromXML_Int_Vector(&e, values);
}

pugi::xml_node WriteToXML_Float_Vector(pugi::xml_node parent, const char* name, const std::vector<double>& values,
                                       int precision)
{
    return WriteThroughDOM(
        parent, name, [&](XML::CXMLElement* h) { return XML::WriteToXML_Float_Vector(h, name, values, precision); });
}

bool ReadFromXML_Float_Vector(const pugi::xml_node& node, std::vector<double>& values)
{
    if (!node)
        return false;
    const XML::CXMLElement e = TextElement(node);
    return XML::ReadFromXML_Float_Vector(&e, values);
}

pugi::xml_node WriteToXML_WURect(pugi::xml_node parent, const char* name, const MURect<short>& rect)
{
    // ReadFromXML_MURect is the reading counterpart, despite the different name; both work on
    // MURect<short>.
    return WriteThroughDOM(parent, name, [&](XML::CXMLElement* h) { return XML::WriteToXML_WURect(h, name, rect); });
}

bool ReadFromXML_MURect(const pugi::xml_node& node, MURect<short>& rect)
{
    if (!node)
        return false;
    const XML::CXMLElement e = TextElement(node);
    return XML::ReadFromXML_MURect(&e, rect);
}

}  // namespace mvMorvaV14_0_83_84::PugiXML
