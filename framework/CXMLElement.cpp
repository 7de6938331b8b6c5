// The XML DOM element: its names, texts, attributes and children, parsing and
// writing through pugixml, and the readers and writers of its value forms.

#include "framework/CXMLElement.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include <pugixml.hpp>

namespace mvMorvaV14_0_83_84::XML {

namespace {

// Line ends are kept as they are, so that CR survives a round trip.
constexpr unsigned kParseFlags = pugi::parse_default & ~pugi::parse_eol;

// These four characters are the whole of XML's white space, tested directly so that the answer
// does not depend on the C locale as isspace does.
bool IsXMLSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// True for an empty string as well. ToText asks only about non-empty text.
bool IsAllSpace(const std::string& s) noexcept
{
    for (char c : s)
        if (!IsXMLSpace(c))
            return false;
    return true;
}

// The result is a view into the caller's characters, not a copy, so it lives only as long as they
// do. All-space input gives an empty view.
std::string_view Trim(std::string_view s) noexcept
{
    while (!s.empty() && IsXMLSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsXMLSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Reads one number that must fill the whole trimmed text: " 12 " gives 12, while "12px" and "1 2"
// fail. A value out of range for T fails too, and out is written only on success.
template <typename T>
bool ParseNumber(std::string_view s, T& out) noexcept
{
    s = Trim(s);
    // std::from_chars takes a minus sign but no plus sign, so a leading plus is dropped first.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return false;
    T v{};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Without the test of end, "12px" would pass as 12, because from_chars stops quietly at the
    // first character it cannot use.
    if (ec != std::errc() || end != s.data() + s.size())
        return false;
    out = v;
    return true;
}

// Splits at commas and spaces; empty pieces between two commas are refused.
template <typename T>
bool ParseList(std::string_view s, std::vector<T>& out)
{
    // Values are collected aside so that a bad piece late in the list leaves out untouched. Empty
    // or blank text skips the loop and gives an empty list, which counts as success.
    std::vector<T> values;
    s = Trim(s);
    while (!s.empty()) {
        size_t end = 0;
        // A piece runs up to the next comma or space. "1, 2 3" gives 1, 2 and 3. In "1,,2" the
        // second piece starts at a comma, has length 0, and ParseNumber refuses it.
        while (end < s.size() && s[end] != ',' && !IsXMLSpace(s[end]))
            ++end;
        T v{};
        if (!ParseNumber(s.substr(0, end), v))
            return false;
        values.push_back(v);
        s.remove_prefix(end);
        s = Trim(s);
        // At most one comma is taken between two values; a second one is left for the next round,
        // which fails on it.
        if (!s.empty() && s.front() == ',') {
            s.remove_prefix(1);
            s = Trim(s);
            if (s.empty())
                return false;  // trailing comma
        }
    }
    out = std::move(values);
    return true;
}

// Collects what pugixml writes, which may come in several chunks, hence the append. It holds only
// a reference, so the string must outlive the writer.
struct StringWriter final : pugi::xml_writer {
    std::string& out;
    explicit StringWriter(std::string& o) : out(o) {}
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// Shared last step of the WriteToXML functions below. The returned child belongs to parent, so
// callers must not delete it.
CXMLElement* AddTextChild(CXMLElement* parent, const char* name, const std::string& text)
{
    if (parent == nullptr)
        return nullptr;
    CXMLElement* child = parent->AddChild(name);
    child->SetText(text.data(), text.size());
    child->SetCData(false);
    return child;
}

}  // namespace

CXMLElement::CXMLElement(const char* name) : fName(name != nullptr ? name : "") {}

CXMLElement::CXMLElement(const char* name, const char* text) : CXMLElement(name) { SetText(text); }

// The length is explicit, so NUL bytes are kept in memory. The CDATA flag is set even for zero
// bytes, though ToText writes no text node for an empty text.
CXMLElement::CXMLElement(const char* name, const void* bytes, size_t count) : CXMLElement(name)
{
    SetText(bytes, count);
    fCData = true;
}

CXMLElement::CXMLElement(const char* name, bool value) : CXMLElement(name, value ? "true" : "false") {}

// Each child is copied through this same constructor, so the copy recurses once per nesting level
// and shares no node with the original.
CXMLElement::CXMLElement(const CXMLElement& other)
    : fName(other.fName), fText(other.fText), fCData(other.fCData), fAttributes(other.fAttributes)
{
    fChildren.reserve(other.fChildren.size());
    for (const auto& child : other.fChildren)
        fChildren.push_back(std::make_unique<CXMLElement>(*child));
}

CXMLElement& CXMLElement::operator=(const CXMLElement& other)
{
    if (this != &other) {
        // The full copy is made before anything here changes. If it throws, this element stays as
        // it was, and assigning an element from one of its own descendants works, since the source
        // is read before the old children are freed.
        CXMLElement copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CXMLElement::~CXMLElement() = default;

void CXMLElement::SetName(const char* name) { fName = name != nullptr ? name : ""; }

// Null matches nothing, not even an element whose name is empty.
bool CXMLElement::IsName(const char* name) const noexcept { return name != nullptr && fName == name; }

void CXMLElement::SetText(const char* text) { fText = text != nullptr ? text : ""; }

void CXMLElement::SetText(const void* bytes, size_t count)
{
    if (bytes == nullptr || count == 0)
        fText.clear();
    else
        fText.assign(static_cast<const char*>(bytes), count);
}

// A linear search that answers the first match. The pointer holds only until the attributes next
// change.
const std::string* CXMLElement::FindAttribute(const char* name) const noexcept
{
    if (name == nullptr)
        return nullptr;
    for (const auto& [key, value] : fAttributes)
        if (key == name)
            return &value;
    return nullptr;
}

const char* CXMLElement::GetAttribute(const char* name) const noexcept
{
    const std::string* value = FindAttribute(name);
    return value != nullptr ? value->c_str() : nullptr;
}

void CXMLElement::SetAttribute(const char* name, const char* value)
{
    if (name == nullptr || *name == '\0')
        return;
    const char* v = value != nullptr ? value : "";
    // An existing attribute keeps its place in the order and only its value changes. Parse appends
    // without this search, so uniqueness of names is kept here, not there.
    for (auto& [key, existing] : fAttributes) {
        if (key == name) {
            existing = v;
            return;
        }
    }
    fAttributes.emplace_back(name, v);
}

CXMLElement* CXMLElement::GetChild(size_t index) noexcept
{
    return index < fChildren.size() ? fChildren[index].get() : nullptr;
}

const CXMLElement* CXMLElement::GetChild(size_t index) const noexcept
{
    return index < fChildren.size() ? fChildren[index].get() : nullptr;
}

// Looks at direct children only, not deeper ones.
CXMLElement* CXMLElement::FindChild(const char* name) noexcept
{
    for (auto& child : fChildren)
        if (child->IsName(name))
            return child.get();
    return nullptr;
}

const CXMLElement* CXMLElement::FindChild(const char* name) const noexcept
{
    for (const auto& child : fChildren)
        if (child->IsName(name))
            return child.get();
    return nullptr;
}

CXMLElement* CXMLElement::AddChild(const char* name) { return AddChild(std::make_unique<CXMLElement>(name)); }

// Children are held by unique_ptr, so the returned pointer stays good when later siblings make the
// vector grow. It dies with the child, for example when this element is assigned or parsed anew.
CXMLElement* CXMLElement::AddChild(std::unique_ptr<CXMLElement> child)
{
    if (!child)
        return nullptr;
    fChildren.push_back(std::move(child));
    return fChildren.back().get();
}

CXMLElement* CXMLElement::AddChild(CXMLElement&& child)
{
    return AddChild(std::make_unique<CXMLElement>(std::move(child)));
}

// pugixml parses its own copy of the text, the tree is built in a local element, and this element
// is replaced last. The text may therefore even be this element's own.
int CXMLElement::Parse(const char* text, size_t length) noexcept
{
    if (text == nullptr || length == 0)
        return kParseError;
    try {
        pugi::xml_document doc;
        if (!doc.load_buffer(text, length, kParseFlags, pugi::encoding_utf8))
            return kParseError;
        pugi::xml_node root = doc.document_element();
        if (!root)
            return kParseError;

        CXMLElement result;
        struct Pending {
            pugi::xml_node node;
            CXMLElement* element;
            size_t depth;
        };
        // An explicit stack replaces recursion, so deep input does not use up the call stack. The
        // root counts as depth 1.
        std::vector<Pending> stack{{root, &result, 1}};
        while (!stack.empty()) {
            // Taken by value because the push_back below can move the vector's storage.
            Pending p = stack.back();
            stack.pop_back();
            // An element at depth 512 is still accepted; one at 513 fails the whole parse.
            if (p.depth > kMaxDepth)
                return kParseError;
            CXMLElement& el = *p.element;
            el.fName = p.node.name();
            for (pugi::xml_attribute a : p.node.attributes())
                el.fAttributes.emplace_back(a.name(), a.value());
            // Text pieces are joined and their position among the children is lost: <a>x<b/>y</a>
            // becomes the text "xy" and one child b.
            for (pugi::xml_node child : p.node.children()) {
                switch (child.type()) {
                // A single CDATA section marks the whole joined text, so ToText later writes all
                // of it as CDATA.
                case pugi::node_cdata: el.fCData = true; [[fallthrough]];
                case pugi::node_pcdata: el.fText += child.value(); break;
                case pugi::node_element:
                    // The child is attached here, in document order. Popping the stack last-first
                    // therefore changes only the order of filling, not the order of children.
                    el.fChildren.push_back(std::make_unique<CXMLElement>());
                    stack.push_back({child, el.fChildren.back().get(), p.depth + 1});
                    break;
                default: break;
                }
            }
        }
        *this = std::move(result);
        return kOk;
    } catch (const std::bad_alloc&) {
        // framework/ sits below the logger: the result is the whole report.
        return kOutOfMemory;
    } catch (...) {
        return kParseError;
    }
}

// Mirrors the tree into a pugixml document, then saves that. out is assigned only at the end, so a
// failure leaves it unchanged.
int CXMLElement::ToText(std::string& out, bool indent) const noexcept
{
    try {
        pugi::xml_document doc;
        struct Pending {
            const CXMLElement* element;
            pugi::xml_node parent;
        };
        std::vector<Pending> stack{{this, doc}};
        while (!stack.empty()) {
            Pending p = stack.back();
            stack.pop_back();
            const CXMLElement& el = *p.element;
            // Tested for each element reached, so one unnamed descendant fails the whole write.
            if (el.fName.empty())
                return kUnnamed;
            pugi::xml_node node = p.parent.append_child(el.fName.c_str());
            if (!node)
                return kOutOfMemory;
            for (const auto& [key, value] : el.fAttributes)
                node.append_attribute(key.c_str()).set_value(value.c_str());
            if (!el.fText.empty()) {
                // Whitespace-only text would be dropped as formatting by a
                // reader, so it goes into CDATA too.
                const bool cdata = el.fCData || IsAllSpace(el.fText);
                // The text goes before the child elements, whatever the order in a parsed source.
                // pugixml splits CDATA at "]]>" into two sections, and Parse joins them again.
                node.append_child(cdata ? pugi::node_cdata : pugi::node_pcdata).set_value(el.fText.c_str());
            }
            // Reverse push keeps sibling order when popped.
            for (auto it = el.fChildren.rbegin(); it != el.fChildren.rend(); ++it)
                stack.push_back({it->get(), node});
        }
        std::string text;
        StringWriter writer(text);
        const unsigned flags = pugi::format_no_declaration | (indent ? pugi::format_indent : pugi::format_raw);
        doc.save(writer, indent ? " " : "", flags, pugi::encoding_utf8);
        out = std::move(text);
        return kOk;
    } catch (const std::bad_alloc&) {
        // framework/ sits below the logger: the result is the whole report.
        return kOutOfMemory;
    } catch (...) {
        return kOutOfMemory;
    }
}

// --- value readers and writers ---

bool ReadFromXML_Bool(const CXMLElement* element, bool& value)
{
    if (element == nullptr)
        return false;
    std::string_view s = Trim(element->Text());
    if (s.empty())
        return false;
    // Only the first character decides: "yes" and "True" read as true, "0", "false" and "on" as
    // false. Empty or blank text is the only text refused.
    const char c = s.front();
    value = c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
    return true;
}

bool ReadFromXML_Int(const CXMLElement* element, int64_t& value)
{
    return element != nullptr && ParseNumber(element->Text(), value);
}

bool ReadFromXML_Int(const CXMLElement* element, int32_t& value)
{
    int64_t v = 0;
    // The int64_t variable selects the other overload, so this is no recursion. The range test
    // then refuses 3000000000 instead of letting the cast wrap it.
    if (!ReadFromXML_Int(element, v) || v < std::numeric_limits<int32_t>::min() ||
        v > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

CXMLElement* WriteToXML_MCFourCC(CXMLElement* parent, const char* name, MCFourCC code)
{
    const uint32_t v = code.Code();
    // Room for the longer form: "0x", eight digits and the closing NUL make 11.
    char text[11];
    bool printable = true;
    for (int i = 0; i < 4; ++i) {
        // Takes the bytes from the top down, with shifts of 24, 16, 8 and 0: 0x41424344 becomes
        // "ABCD". A code of 1 has unprintable bytes and is written as "0x00000001".
        const auto c = static_cast<unsigned char>(v >> (24 - 8 * i));
        printable = printable && c >= 0x20 && c <= 0x7E;
        text[i] = static_cast<char>(c);
    }
    if (printable)
        text[4] = '\0';
    else
        std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(v));
    return AddTextChild(parent, name, text);
}

bool ReadFromXML_MCFourCC(const CXMLElement* element, MCFourCC& code)
{
    if (element == nullptr)
        return false;
    const std::string& s = element->Text();
    // The length tells the two forms apart. The text is not trimmed, because a space is printable
    // and can be part of a code.
    if (s.size() == 4) {
        code = MCFourCC(s.c_str());
        return code.Code() != MCFourCC::kUnknown || s == "????";
    }
    if (s.size() == 10 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        uint32_t v = 0;
        // from_chars does not accept a "0x" prefix in base 16, so reading starts after it. Eight
        // hex digits cannot overflow 32 bits; the test below refuses any other character among
        // them.
        auto [end, ec] = std::from_chars(s.data() + 2, s.data() + s.size(), v, 16);
        if (ec != std::errc() || end != s.data() + s.size())
            return false;
        code = MCFourCC(v);
        return true;
    }
    return false;
}

// No values give an empty text, which the reader turns back into an empty vector.
CXMLElement* WriteToXML_Int_Vector(CXMLElement* parent, const char* name, const std::vector<int32_t>& values)
{
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += ',';
        text += std::to_string(values[i]);
    }
    return AddTextChild(parent, name, text);
}

bool ReadFromXML_Int_Vector(const CXMLElement* element, std::vector<int32_t>& values)
{
    return element != nullptr && ParseList(element->Text(), values);
}

CXMLElement* WriteToXML_Float_Vector(CXMLElement* parent, const char* name, const std::vector<double>& values,
                                     int precision)
{
    std::string text;
    // One buffer serves all values and keeps any growth.
    std::vector<char> buffer(64);
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += ',';
        for (;;) {
            // Seventeen significant digits are enough to read the same double back; a fixed
            // precision may round.
            const int n = precision < 0 ? std::snprintf(buffer.data(), buffer.size(), "%.17g", values[i])
                                        : std::snprintf(buffer.data(), buffer.size(), "%.*f", precision, values[i]);
            if (n < 0)
                break;
            if (static_cast<size_t>(n) < buffer.size()) {
                text.append(buffer.data(), static_cast<size_t>(n));
                break;
            }
            // snprintf returned the length it needs without the NUL, so the next round fits. With
            // precision 10, 1e300 takes 301 + 1 + 10 = 312 characters, and the buffer grows to
            // 313.
            buffer.resize(static_cast<size_t>(n) + 1);
        }
    }
    return AddTextChild(parent, name, text);
}

bool ReadFromXML_Float_Vector(const CXMLElement* element, std::vector<double>& values)
{
    return element != nullptr && ParseList(element->Text(), values);
}

CXMLElement* WriteToXML_WURect(CXMLElement* parent, const char* name, const MURect<short>& rect)
{
    // This order must match the one in ReadFromXML_MURect, which assigns by position.
    return WriteToXML_Int_Vector(parent, name, {rect.top, rect.left, rect.bottom, rect.right});
}

bool ReadFromXML_MURect(const CXMLElement* element, MURect<short>& rect)
{
    std::vector<int32_t> v;
    if (!ReadFromXML_Int_Vector(element, v) || v.size() != 4)
        return false;
    // Values are read as 32-bit and tested before narrowing: "0,0,40000,10" is refused, as 40000
    // exceeds 32767. rect is written only once all four have passed.
    for (int32_t x : v)
        if (x < std::numeric_limits<short>::min() || x > std::numeric_limits<short>::max())
            return false;
    rect = MURect<short>(static_cast<short>(v[0]), static_cast<short>(v[1]), static_cast<short>(v[2]),
                         static_cast<short>(v[3]));
    return true;
}

}  // namespace mvMorvaV14_0_83_84::XML
