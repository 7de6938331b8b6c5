// A child's stored chunk: the chunk text and its base64 form,
// the "plugin_preset" items, and the record's XML in both back-ends.

#include "slots/ChunkDataStruct.h"

#include <cstring>
#include <memory>

#include "framework/CXMLElement.h"
#include "platform/morvalib/MCLogger.h"
#include "platform/morvalib/PugiXML.h"

namespace mv = mvMorvaV14_0_83_84;
using mv::XML::CXMLElement;

// ---- chunk text ----

namespace ChunkText {

// Looks for a NUL byte anywhere in the chunk. The size test comes first so that an empty chunk
// answers false without its data pointer reaching memchr. Both WriteToXML overloads choose between
// plain and base64 text by this answer.
bool NeedsEncoding(const mv::Utils::MCStMemObj& bytes) noexcept
{
    return bytes.Size() > 0 && std::memchr(bytes.Data(), 0, bytes.Size()) != nullptr;
}

// Packs three bytes into a 24-bit value and emits it as four 6-bit digits, highest first. For the
// two bytes of "Ma" (0x4D 0x61), v is 0x4D6100, the digits are 19, 22 and 4, and the result is
// "TWE=".
std::string EncodeBase64(const uint8_t* data, size_t size)
{
    std::string out;
    // Rounds up to whole groups of three: 4 bytes reserve (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((size + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap round for a size of 0 or 1, and the loop
    // would read past the data.
    for (; i + 2 < size; i += 3) {
        const uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
        out += kBase64Digits[(v >> 18) & 63];
        out += kBase64Digits[(v >> 12) & 63];
        out += kBase64Digits[(v >> 6) & 63];
        out += kBase64Digits[v & 63];
    }
    // One or two bytes are left over. One byte gives two digits and "==", two bytes give three
    // digits and "=", so the length stays a multiple of four.
    if (i < size) {
        uint32_t v = uint32_t{data[i]} << 16;
        if (i + 1 < size)
            v |= uint32_t{data[i + 1]} << 8;
        out += kBase64Digits[(v >> 18) & 63];
        out += kBase64Digits[(v >> 12) & 63];
        out += i + 1 < size ? kBase64Digits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

int Base64Value(char c) noexcept
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    // '=' ends up here too, which is why DecodeBase64 tests for padding before it asks for a
    // digit's value.
    return -1;
}

// Collects 6 bits per digit and emits a byte whenever 8 are there. For "TWE=", digits 19 and 22
// make 1238, and 1238 >> 4 is 77, 'M'. Digit 4 then completes 'a', and the last 2 bits are
// dropped. Bytes gather in a local string so that malformed text leaves the caller's object alone.
bool DecodeBase64(const char* text, size_t length, mv::Utils::MCStMemObj& out)
{
    std::string bytes;
    bytes.reserve(length / 4 * 3);
    uint32_t acc = 0;
    int bits = 0;
    size_t padding = 0;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        // Whitespace counts neither as a digit nor as an error, so base64 text broken over lines
        // or indented decodes the same.
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
            continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int v = Base64Value(c);
        // Once a '=' has been seen no digit may follow, so two base64 texts run together, such as
        // "TQ==TQ==", are refused.
        if (v < 0 || padding > 0)
            return false;
        // acc is never cleared. Old bits move out at the top, which is well defined for an
        // unsigned type, and at most the low 12 bits still matter after a digit is added.
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    // Padding is limited but not demanded: "TQ" and "TQ==" both give the single byte 'M'.
    if (padding > 2)
        return false;
    return out.Assign(bytes.data(), bytes.size());
}

}  // namespace ChunkText

// ---- helpers ----

namespace {

// The match is exact, case included. A missing attribute is null from CXMLElement and an empty
// string from pugixml; both mean plain text.
bool IsBase64(const char* encoding) noexcept
{
    return encoding != nullptr && std::strcmp(encoding, ChunkText::kBase64) == 0;
}

// The chunk bytes of a "plugin_preset" text, decoded when it says so. A
// base64 text that does not decode is kept as it stands.
void ChunkFromText(const char* text, size_t length, const char* encoding, mv::Utils::MCStMemObj& chunk)
{
    if (IsBase64(encoding)) {
        if (ChunkText::DecodeBase64(text, length, chunk))
            return;
        MORVA_LOG(warning, "plugin_preset: base64 text that does not decode; kept as text");
    }
    chunk.Assign(text, length);
}

// Every text and CDATA child, in document order: a chunk holding "]]>" is
// written as several CDATA sections.
std::string JoinedText(const pugi::xml_node& node)
{
    std::string text;
    // pugixml's text() gives the first text or CDATA child alone, which would cut a chunk that is
    // spread over several sections.
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
    return text;
}

// A role is the name of a child element; the child's own text is not looked at. The set merges
// repeated names, and roles already in it stay.
void InsertRoles(ChunkRoleSet& roles, const CXMLElement* element)
{
    for (const auto& child : element->Children())
        roles.insert(mv::MCFixedString<63>(child->GetName().c_str()));
}

void InsertRoles(ChunkRoleSet& roles, const pugi::xml_node& node)
{
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element)
            roles.insert(mv::MCFixedString<63>(child.name()));
}

// The reader's result is not checked, so v starts as false to have a defined value whatever the
// element holds.
bool ReadBool(const CXMLElement* e)
{
    bool v = false;
    mv::XML::ReadFromXML_Bool(e, v);
    return v;
}

mv::MCFourCC ReadCode(const CXMLElement* e)
{
    mv::MCFourCC code{mv::MCFourCC::kUnknown};
    // The code is set back on failure, so a value half written by the reader cannot get out;
    // callers see kUnknown for bad text.
    if (!mv::XML::ReadFromXML_MCFourCC(e, code))
        code = mv::MCFourCC::kUnknown;
    return code;
}

mv::MCFourCC ReadCode(const pugi::xml_node& n)
{
    mv::MCFourCC code{mv::MCFourCC::kUnknown};
    if (!mv::PugiXML::ReadFromXML_MCFourCC(n, code))
        code = mv::MCFourCC::kUnknown;
    return code;
}

}  // namespace

// ---- the items record ----

int32_t ReadPluginPresetItems(const CXMLElement* element, PluginPresetItems& items)
{
    if (element == nullptr)
        return 0;
    // One pass in document order. A repeated element overwrites the value read before, while the
    // roles of repeated "plugin_role" elements add up, because InsertRoles does not clear the set.
    for (const auto& childPtr : element->Children()) {
        const CXMLElement* child = childPtr.get();
        const std::string& name = child->GetName();
        if (name == "plugin_preset") {
            items.fHasPreset = 1;
            ChunkFromText(child->GetText(), child->GetTextLength(), child->GetAttribute(ChunkText::kEncodingAttribute),
                          items.fChunk);
            const char* preset = child->GetAttribute("Name");
            items.fPresetName = preset != nullptr ? preset : "";
        } else if (name == "plugin_name") {
            items.fHasName = 1;
            items.fPluginName = child->GetText();
        } else if (name == "plugin_id") {
            items.fHasID = 1;
            items.fPluginID = ReadCode(child);
        } else if (name == "plugin_vendor") {
            // An empty vendor leaves the mark unset. ApplyPresetItems then keeps the default
            // vendor instead of replacing it with an empty name.
            if (child->GetTextLength() > 0) {
                items.fHasVendor = 1;
                items.fVendor = child->GetText();
            }
        } else if (name == "plugin_disabled") {
            items.fHasDisabled = 1;
            items.fDisabled = ReadBool(child);
        } else if (name == "plugin_bypass") {
            items.fHasBypass = 1;
            items.fBypass = ReadBool(child);
        } else if (name == "plugin_side_chain") {
            items.fHasSideChain = 1;
            items.fSideChain = ReadBool(child);
        } else if (name == "plugin_ignore_latency") {
            items.fHasIgnoreLatency = 1;
            items.fIgnoreLatency = ReadBool(child);
        } else if (name == "plugin_current_setup") {
            items.fHasCurrentSetup = 1;
            items.fCurrentSetup = ReadCode(child);
        } else if (name == "plugin_role") {
            items.fHasRole = 1;
            InsertRoles(items.fRoles, child);
        } else if (name == "plugin_vst_class_id") {
            // As with the vendor, an empty class id counts as absent, so the default id set by
            // ResetIdentityDefaults stays.
            if (child->GetTextLength() > 0) {
                items.fHasVSTClassID = 1;
                items.fVSTClassID = child->GetText();
            }
        }
    }
    return 0;
}

// Looks each item up by name, and child() returns the first match. With duplicates the first one
// therefore wins here, whereas the CXMLElement overload lets the last one win.
int32_t ReadPluginPresetItems(const pugi::xml_node& node, PluginPresetItems& items)
{
    if (!node)
        return 0;
    if (pugi::xml_node n = node.child("plugin_preset")) {
        items.fHasPreset = 1;
        const std::string text = JoinedText(n);
        ChunkFromText(text.data(), text.size(), n.attribute(ChunkText::kEncodingAttribute).value(), items.fChunk);
        // A missing attribute gives an empty name. The pugixml ReadFromXML checks for that case
        // itself and puts the held name back.
        items.fPresetName = n.attribute("Name").value();
    }
    if (pugi::xml_node n = node.child("plugin_name")) {
        items.fHasName = 1;
        items.fPluginName = n.text().get();
    }
    if (pugi::xml_node n = node.child("plugin_id")) {
        items.fHasID = 1;
        items.fPluginID = ReadCode(n);
    }
    if (pugi::xml_node n = node.child("plugin_vendor"); n && *n.text().get() != '\0') {
        items.fHasVendor = 1;
        items.fVendor = n.text().get();
    }
    if (pugi::xml_node n = node.child("plugin_disabled")) {
        items.fHasDisabled = 1;
        // as_bool goes by the first character: 1, t, T, y or Y is true. The false passed in
        // applies to an element without text.
        items.fDisabled = n.text().as_bool(false);
    }
    if (pugi::xml_node n = node.child("plugin_current_setup")) {
        items.fHasCurrentSetup = 1;
        items.fCurrentSetup = ReadCode(n);
    }
    if (pugi::xml_node n = node.child("plugin_bypass")) {
        items.fHasBypass = 1;
        items.fBypass = n.text().as_bool(false);
    }
    if (pugi::xml_node n = node.child("plugin_side_chain")) {
        items.fHasSideChain = 1;
        items.fSideChain = n.text().as_bool(false);
    }
    if (pugi::xml_node n = node.child("plugin_role")) {
        items.fHasRole = 1;
        InsertRoles(items.fRoles, n);
    }
    if (pugi::xml_node n = node.child("plugin_ignore_latency")) {
        items.fHasIgnoreLatency = 1;
        items.fIgnoreLatency = n.text().as_bool(false);
    }
    if (pugi::xml_node n = node.child("plugin_vst_class_id"); n && *n.text().get() != '\0') {
        items.fHasVSTClassID = 1;
        items.fVSTClassID = n.text().get();
    }
    return 0;
}

// ---- the record ----

ChunkDataStruct::ChunkDataStruct() = default;
ChunkDataStruct::~ChunkDataStruct() = default;

// The setup becomes kUnknown here, not the "setA" that a newly made record starts with, so a
// cleared record differs from a new one.
void ChunkDataStruct::Clear()
{
    fChunk.Free();
    fCurrentSetup = MCFourCC::kUnknown;
    fIdentity.clear();
    fPluginName.Clear();
    fPresetName.Clear();
    fBypass = 0;
    fDisabled = 0;
    fSideChain = 0;
    fIgnoreLatency = 0;
    fRoles.clear();
}

// Takes over the other record's fields apart from the chunk bytes and the two window words. The
// window words keep this record's values, unlike with the copy constructor or operator=.
void ChunkDataStruct::CopyWithoutBytes(const ChunkDataStruct& other)
{
    // Copying from itself means just dropping the bytes. Without this branch, Clear would wipe the
    // source before its fields were read.
    if (&other == this) {
        fChunk.Free();
        return;
    }
    Clear();
    fCurrentSetup = other.fCurrentSetup;
    fIdentity = other.fIdentity;
    fPluginID = other.fPluginID;
    fPluginName = other.fPluginName;
    fBypass = other.fBypass;
    fDisabled = other.fDisabled;
    fSideChain = other.fSideChain;
    fIgnoreLatency = other.fIgnoreLatency;
    fRoles = other.fRoles;
    fPresetName = other.fPresetName;
}

// CopyWithoutBytes does the fields and the bytes follow. The self test is needed, since
// CopyWithoutBytes on the same object would free the chunk that is copied next.
void ChunkDataStruct::Assign(const ChunkDataStruct& other)
{
    if (&other == this)
        return;
    CopyWithoutBytes(other);
    fChunk = other.fChunk;
}

// Checks the first character more strictly than the rest: "_bus-2" passes, while "2nd" and "my
// role" are refused. Colons are refused as well. Bytes from 0x80 up are accepted unexamined, so
// names with UTF-8 letters pass.
bool ChunkDataStruct::IsValidRoleName(const char* name) noexcept
{
    if (name == nullptr || *name == '\0')
        return false;
    // The parameter is unsigned because plain char may be signed, and then c >= 0x80 could not be
    // true for UTF-8 bytes.
    auto isStart = [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
    };
    auto isName = [&](unsigned char c) { return isStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; };
    if (!isStart(static_cast<unsigned char>(name[0])))
        return false;
    for (const char* p = name + 1; *p != '\0'; ++p)
        if (!isName(static_cast<unsigned char>(*p)))
            return false;
    return true;
}

// Sets what a record without vendor, class id or name should show. The component subtype is not
// touched, so it survives a group that has no "plugin_id".
void ChunkDataStruct::ResetIdentityDefaults()
{
    fIdentity.setVendorName(mv::MCFixedString<63>(kDefaultVendor));
    fIdentity.setUniqueID(mv::MC16BytesID{});
    fIdentity.setShortName("");
}

// Counterpart of ApplyPresetItems. It sets presence marks but clears none, so pass a fresh
// PluginPresetItems; marks from an earlier use would stay.
void ChunkDataStruct::FillPresetItems(PluginPresetItems& items) const
{
    // The preset name travels with the chunk: when the chunk is empty, neither is handed over.
    if (!fChunk.IsEmpty()) {
        items.fHasPreset = 1;
        items.fChunk = fChunk;
        items.fPresetName = fPresetName;
    }
    items.fHasCurrentSetup = 1;
    items.fCurrentSetup = fCurrentSetup;
    items.fHasName = 1;
    items.fPluginName = fPluginName;
    items.fHasID = 1;
    // The id comes from the identity, not from fPluginID, and WriteToXML does the same. Code that
    // changes the id must therefore set it in the identity.
    items.fPluginID = fIdentity.getComponentSubType();
    items.fHasBypass = 1;
    items.fBypass = fBypass;
    items.fHasDisabled = 1;
    items.fDisabled = fDisabled;
    items.fHasSideChain = 1;
    items.fSideChain = fSideChain;
    items.fHasIgnoreLatency = 1;
    items.fIgnoreLatency = fIgnoreLatency;
    if (!fIdentity.getVendorName().IsEmpty()) {
        items.fHasVendor = 1;
        items.fVendor = fIdentity.getVendorName();
    }
    if (!fRoles.empty()) {
        items.fHasRole = 1;
        items.fRoles = fRoles;
    }
    if (!fIdentity.getUniqueID().IsDefault()) {
        // One byte more than the encoded text, zero-filled, so the text ends in a NUL.
        char text[mv::MC16BytesID::kTextLength + 1] = {};
        fIdentity.getUniqueID().Encode(text, sizeof(text));
        items.fHasVSTClassID = 1;
        items.fVSTClassID = text;
    }
}

// An item without its mark leaves the field as it is. Vendor, unique id and short name are the
// exception: they are reset first, so a group without "plugin_vendor" turns any earlier vendor
// into "Morva".
int32_t ChunkDataStruct::ApplyPresetItems(const PluginPresetItems& items)
{
    ResetIdentityDefaults();
    if (items.fHasPreset) {
        fChunk = items.fChunk;
        fPresetName = items.fPresetName;
    }
    if (items.fHasName) {
        fPluginName = items.fPluginName;
        fIdentity.setShortName(fPluginName);
    }
    if (items.fHasID) {
        // The id is held twice, in the identity and in fPluginID; both are set together so that
        // they agree.
        fIdentity.setComponentSubType(items.fPluginID);
        fPluginID = items.fPluginID;
    }
    if (items.fHasVendor)
        fIdentity.setVendorName(items.fVendor);
    if (items.fHasDisabled)
        fDisabled = items.fDisabled;
    if (items.fHasCurrentSetup)
        fCurrentSetup = items.fCurrentSetup;
    if (items.fHasBypass)
        fBypass = items.fBypass;
    if (items.fHasSideChain)
        fSideChain = items.fSideChain;
    // Replaces the held roles. The ReadFromXML overloads want a union instead and build it around
    // this call.
    if (items.fHasRole)
        fRoles = items.fRoles;
    if (items.fHasIgnoreLatency)
        fIgnoreLatency = items.fIgnoreLatency;
    if (items.fHasVSTClassID) {
        mv::MC16BytesID id;
        id.Decode(items.fVSTClassID.c_str());
        fIdentity.setUniqueID(id);
    }
    return 0;
}

void ChunkDataStruct::ReadFromXML(const CXMLElement* element)
{
    // Comes before the null test, so reading from a null element still resets vendor, unique id
    // and short name while the other fields stay.
    ResetIdentityDefaults();
    if (element == nullptr)
        return;
    // Later duplicates override earlier ones: the items are read in order.
    PluginPresetItems items;
    ReadPluginPresetItems(element, items);
    // The copy must be taken before ApplyPresetItems, which overwrites fRoles. If the record holds
    // "a" and the XML brings "b", the result is both.
    ChunkRoleSet keptRoles = fRoles;
    ApplyPresetItems(items);
    if (items.fHasRole) {
        // Roles read are added to those the record holds.
        keptRoles.insert(items.fRoles.begin(), items.fRoles.end());
        fRoles = std::move(keptRoles);
    }
}

void ChunkDataStruct::ReadFromXML(const pugi::xml_node& node)
{
    ResetIdentityDefaults();
    if (!node)
        return;
    PluginPresetItems items;
    ReadPluginPresetItems(node, items);
    // ApplyPresetItems copies the preset name whenever a preset is present, so the held name is
    // put into the items first and gets written back unchanged.
    if (items.fHasPreset && !node.child("plugin_preset").attribute("Name"))
        items.fPresetName = fPresetName;  // pugixml: the name only when the attribute exists
    ChunkRoleSet keptRoles = fRoles;
    ApplyPresetItems(items);
    if (items.fHasRole) {
        keptRoles.insert(items.fRoles.begin(), items.fRoles.end());
        fRoles = std::move(keptRoles);
    }
}

CXMLElement* ChunkDataStruct::WriteToXML(CXMLElement* parent)
{
    if (parent == nullptr)
        return parent;
    if (!fChunk.IsEmpty()) {
        std::unique_ptr<CXMLElement> preset;
        // The bytes decide the form, and the attribute goes with base64 alone; ChunkFromText
        // relies on it to know when to decode.
        if (ChunkText::NeedsEncoding(fChunk)) {
            const std::string text = ChunkText::EncodeBase64(fChunk.Data(), fChunk.Size());
            preset = std::make_unique<CXMLElement>("plugin_preset", text.data(), text.size());
            preset->SetAttribute("Name", fPresetName.c_str());
            preset->SetAttribute(ChunkText::kEncodingAttribute, ChunkText::kBase64);
        } else {
            preset = std::make_unique<CXMLElement>("plugin_preset", fChunk.Data(), fChunk.Size());
            preset->SetAttribute("Name", fPresetName.c_str());
        }
        parent->AddChild(std::move(preset));
    }
    mv::XML::WriteToXML_MCFourCC(parent, "plugin_current_setup", fCurrentSetup);
    parent->AddChild(CXMLElement("plugin_name", fPluginName.c_str()));
    mv::XML::WriteToXML_MCFourCC(parent, "plugin_id", fIdentity.getComponentSubType());
    if (!fIdentity.getVendorName().IsEmpty())
        parent->AddChild(CXMLElement("plugin_vendor", fIdentity.getVendorName().c_str()));
    parent->AddChild(CXMLElement("plugin_bypass", fBypass != 0));
    parent->AddChild(CXMLElement("plugin_disabled", fDisabled != 0));
    parent->AddChild(CXMLElement("plugin_side_chain", fSideChain != 0));
    if (!fRoles.empty()) {
        CXMLElement* roles = parent->AddChild("plugin_role");
        for (const auto& role : fRoles) {
            // A name that is not an XML name would make the document malformed. That role is
            // skipped with a warning and the rest are still written.
            if (!IsValidRoleName(role.c_str())) {
                MORVA_LOG(warning, "role \"" << role << "\" is not an XML element name; not written");
                continue;
            }
            roles->AddChild(CXMLElement(role.c_str(), true));
        }
    }
    parent->AddChild(CXMLElement("plugin_ignore_latency", fIgnoreLatency != 0));
    if (!fIdentity.getUniqueID().IsDefault()) {
        char text[mv::MC16BytesID::kTextLength + 1] = {};
        fIdentity.getUniqueID().Encode(text, sizeof(text));
        parent->AddChild(CXMLElement("plugin_vst_class_id", text));
    }
    return parent;
}

pugi::xml_node ChunkDataStruct::WriteToXML(pugi::xml_node parent)
{
    if (!parent)
        return parent;
    if (!fChunk.IsEmpty()) {
        pugi::xml_node preset = parent.append_child("plugin_preset");
        // An empty name is left out here, while the CXMLElement overload writes the attribute even
        // when it is empty.
        if (!fPresetName.IsEmpty())
            preset.append_attribute("Name") = fPresetName.c_str();
        if (ChunkText::NeedsEncoding(fChunk)) {
            preset.append_attribute(ChunkText::kEncodingAttribute) = ChunkText::kBase64;
            // set_value takes a C string and stops at a NUL, which base64 text cannot contain.
            // pugixml copies the string, so the temporary may go at the end of the statement.
            preset.append_child(pugi::node_cdata)
                .set_value(ChunkText::EncodeBase64(fChunk.Data(), fChunk.Size()).c_str());
        } else {
            // No NUL inside: the text is every byte.
            const std::string text(reinterpret_cast<const char*>(fChunk.Data()), fChunk.Size());
            preset.append_child(pugi::node_cdata).set_value(text.c_str());
        }
    }
    mv::PugiXML::WriteToXML_MCFourCC(parent, "plugin_current_setup", fCurrentSetup);
    parent.append_child("plugin_name").text() = fPluginName.c_str();
    mv::PugiXML::WriteToXML_MCFourCC(parent, "plugin_id", fIdentity.getComponentSubType());
    if (!fIdentity.getVendorName().IsEmpty())
        parent.append_child("plugin_vendor").text() = fIdentity.getVendorName().c_str();
    parent.append_child("plugin_bypass").text() = fBypass != 0;
    parent.append_child("plugin_disabled").text() = fDisabled != 0;
    parent.append_child("plugin_side_chain").text() = fSideChain != 0;
    if (!fRoles.empty()) {
        pugi::xml_node roles = parent.append_child("plugin_role");
        for (const auto& role : fRoles) {
            if (!IsValidRoleName(role.c_str())) {
                MORVA_LOG(warning, "role \"" << role << "\" is not an XML element name; not written");
                continue;
            }
            // The element name carries the role; InsertRoles ignores the value when the record is
            // read back.
            roles.append_child(role.c_str()).text() = true;
        }
    }
    parent.append_child("plugin_ignore_latency").text() = fIgnoreLatency != 0;
    if (!fIdentity.getUniqueID().IsDefault()) {
        char text[mv::MC16BytesID::kTextLength + 1] = {};
        fIdentity.getUniqueID().Encode(text, sizeof(text));
        parent.append_child("plugin_vst_class_id").text() = text;
    }
    return parent;
}
