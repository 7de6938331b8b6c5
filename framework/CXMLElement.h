#pragma once
// The framework's XML DOM: an element with a name, attributes (in insertion
// order), text and ordered children, each child owned by its parent. Parsing
// and serialising go through pugixml.
//
// Text forms shared with the pugixml back-end (both must read what either
// writes):
//   boolean             "true" / "false"; read true when the text starts
//                       with 1, t, T, y or Y (as pugixml's as_bool)
//   integer             decimal, "-" for negative numbers
//   four-character code the four characters, first one most significant,
//                       when all four are printable ASCII (0x20..0x7E);
//                       otherwise "0x" and eight upper-case hex digits
//   integer vector      decimal values separated by ","; empty for none
//   float vector        values printed "%.*f" with the writer's precision
//                       (a negative precision prints "%.17g"), separated by ","
//   rectangle           "top,left,bottom,right" in decimal
// Vector and rectangle readers also accept spaces around and between values.
//
// Text round-trips byte for byte ("]]>", CR, control characters and bytes
// that are not UTF-8 included) up to its first NUL byte: XML cannot carry a
// NUL, so a text is cut there when serialised.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/MCFourCC.h"
#include "framework/MURect.h"

namespace mvMorvaV14_0_83_84::XML {

class CXMLElement {
public:
    // Result codes of Parse and ToText.
    static constexpr int kOk = 0;
    static constexpr int kParseError = -1;  // not well-formed, no root, or nested too deep
    static constexpr int kOutOfMemory = -2;
    static constexpr int kUnnamed = -3;       // an element without a name cannot be written
    static constexpr size_t kMaxDepth = 512;  // deeper documents are refused by Parse

    CXMLElement() = default;
    explicit CXMLElement(const char* name);
    CXMLElement(const char* name, const char* text);
    // Text made of count bytes, written as CDATA.
    CXMLElement(const char* name, const void* bytes, size_t count);
    CXMLElement(const char* name, bool value);

    CXMLElement(const CXMLElement& other);  // deep copy
    CXMLElement& operator=(const CXMLElement& other);
    CXMLElement(CXMLElement&&) noexcept = default;
    CXMLElement& operator=(CXMLElement&&) noexcept = default;
    ~CXMLElement();

    // --- name ---
    const std::string& GetName() const noexcept { return fName; }
    void SetName(const char* name);
    bool IsName(const char* name) const noexcept;

    // --- text ---
    const char* GetText() const noexcept { return fText.c_str(); }
    size_t GetTextLength() const noexcept { return fText.size(); }
    const std::string& Text() const noexcept { return fText; }
    void SetText(const char* text);
    void SetText(const void* bytes, size_t count);
    // CDATA is a writing choice only; reading gives the same text either way.
    bool IsCData() const noexcept { return fCData; }
    void SetCData(bool cdata) noexcept { fCData = cdata; }

    // --- attributes ---
    bool HasAttribute(const char* name) const noexcept { return FindAttribute(name) != nullptr; }
    // Null when absent.
    const char* GetAttribute(const char* name) const noexcept;
    // Adds the attribute, or replaces its value where it exists.
    void SetAttribute(const char* name, const char* value);
    template <std::integral I>
    void SetAttribute(const char* name, I value)
    {
        if constexpr (std::same_as<I, bool>)
            SetAttribute(name, value ? "1" : "0");
        else
            SetAttribute(name, std::to_string(value).c_str());
    }
    const std::vector<std::pair<std::string, std::string>>& Attributes() const noexcept { return fAttributes; }

    // --- children, in document order ---
    size_t GetNumChildren() const noexcept { return fChildren.size(); }
    CXMLElement* GetChild(size_t index) noexcept;
    const CXMLElement* GetChild(size_t index) const noexcept;
    // First child of that name, or null.
    CXMLElement* FindChild(const char* name) noexcept;
    const CXMLElement* FindChild(const char* name) const noexcept;
    // Each returns the child, now owned by this element (null for a null child).
    CXMLElement* AddChild(const char* name);
    CXMLElement* AddChild(std::unique_ptr<CXMLElement> child);
    CXMLElement* AddChild(CXMLElement&& child);
    const std::vector<std::unique_ptr<CXMLElement>>& Children() const noexcept { return fChildren; }

    // --- text form ---
    // Replaces this element with the root element of the document. On failure
    // the element is left as it was. Comments, processing instructions and
    // the document type are skipped; no entity other than the five XML ones
    // and character references is expanded.
    int Parse(const char* text, size_t length) noexcept;
    int Parse(std::string_view text) noexcept { return Parse(text.data(), text.size()); }
    // The element as a document, UTF-8, without declaration. Compact unless
    // indent is set; only the compact form keeps every text exactly.
    int ToText(std::string& out, bool indent = false) const noexcept;

private:
    const std::string* FindAttribute(const char* name) const noexcept;

    std::string fName;
    std::string fText;
    bool fCData = false;
    std::vector<std::pair<std::string, std::string>> fAttributes;
    std::vector<std::unique_ptr<CXMLElement>> fChildren;
};

// --- readers and writers of values held in an element's text ---
// Writers append a child named `name` to `parent` and return it (null when
// parent is null). Readers read the text of `element`; on a null element or a
// text they cannot read they return false and leave the value as it was.

bool ReadFromXML_Bool(const CXMLElement* element, bool& value);
bool ReadFromXML_Int(const CXMLElement* element, int32_t& value);
bool ReadFromXML_Int(const CXMLElement* element, int64_t& value);

CXMLElement* WriteToXML_MCFourCC(CXMLElement* parent, const char* name, MCFourCC code);
bool ReadFromXML_MCFourCC(const CXMLElement* element, MCFourCC& code);

CXMLElement* WriteToXML_Int_Vector(CXMLElement* parent, const char* name, const std::vector<int32_t>& values);
bool ReadFromXML_Int_Vector(const CXMLElement* element, std::vector<int32_t>& values);

CXMLElement* WriteToXML_Float_Vector(CXMLElement* parent, const char* name, const std::vector<double>& values,
                                     int precision = 10);
bool ReadFromXML_Float_Vector(const CXMLElement* element, std::vector<double>& values);

CXMLElement* WriteToXML_WURect(CXMLElement* parent, const char* name, const MURect<short>& rect);
bool ReadFromXML_MURect(const CXMLElement* element, MURect<short>& rect);

}  // namespace mvMorvaV14_0_83_84::XML
