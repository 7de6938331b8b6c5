#pragma once
// The stored chunk of one child: identity, names, setup, flags, roles,
// preset name and the chunk bytes, with its XML items ("plugin_preset" and
// its siblings) in both back-ends. Main thread.
//
// Chunk bytes in XML: the text of "plugin_preset", in CDATA. XML cannot
// carry a NUL byte, so a chunk that holds one is written as base64 with the
// attribute Encoding="base64"; every other chunk is written as before, byte
// for byte. A reader that does not know the attribute hands the base64 text
// to the child, which refuses it as a chunk instead of getting a cut one.

#include <cstdint>
#include <set>
#include <string>

#include <pugixml.hpp>

#include "framework/CXMLable.h"
#include "framework/MCFixedString.h"
#include "framework/MCFourCC.h"
#include "platform/morvalib/MCPluginUniqueID.h"
#include "platform/morvalib/MCStMemObj.h"

namespace mvMorvaV14_0_83_84::XML {
class CXMLElement;
}

using ChunkRoleSet = std::set<mvMorvaV14_0_83_84::MCFixedString<63>>;

// The items of a "plugin_preset" group as read, each with a presence mark.
struct PluginPresetItems {
    mvMorvaV14_0_83_84::Utils::MCStMemObj fChunk;
    mvMorvaV14_0_83_84::MCFixedString<127> fPresetName;
    mvMorvaV14_0_83_84::MCFixedString<63> fPluginName;
    mvMorvaV14_0_83_84::MCFourCC fPluginID{mvMorvaV14_0_83_84::MCFourCC::kUnknown};
    mvMorvaV14_0_83_84::MCFixedString<63> fVendor;
    std::string fVSTClassID;
    uint8_t fDisabled = 0;
    uint8_t fBypass = 0;
    uint8_t fSideChain = 0;
    uint8_t fIgnoreLatency = 0;
    mvMorvaV14_0_83_84::MCFourCC fCurrentSetup{mvMorvaV14_0_83_84::MCFourCC::kUnknown};
    ChunkRoleSet fRoles;
    uint8_t fHasPreset = 0;
    uint8_t fHasName = 0;
    uint8_t fHasID = 0;
    uint8_t fHasVendor = 0;
    uint8_t fHasDisabled = 0;
    uint8_t fHasCurrentSetup = 0;
    uint8_t fHasBypass = 0;
    uint8_t fHasSideChain = 0;
    uint8_t fHasRole = 0;
    uint8_t fHasIgnoreLatency = 0;
    uint8_t fHasVSTClassID = 0;
};

int32_t ReadPluginPresetItems(const mvMorvaV14_0_83_84::XML::CXMLElement* element, PluginPresetItems& items);
int32_t ReadPluginPresetItems(const pugi::xml_node& node, PluginPresetItems& items);

class ChunkDataStruct : public mvMorvaV14_0_83_84::CXMLable {
public:
    using MCFourCC = mvMorvaV14_0_83_84::MCFourCC;
    using MCStMemObj = mvMorvaV14_0_83_84::Utils::MCStMemObj;
    using MCPluginUniqueID = mvMorvaV14_0_83_84::MCPluginUniqueID;

    static constexpr const char* kDefaultVendor = "Morva";

    ChunkDataStruct();
    // Field by field, window words and chunk bytes included.
    ChunkDataStruct(const ChunkDataStruct& other) = default;
    ChunkDataStruct& operator=(const ChunkDataStruct& other) = default;
    ~ChunkDataStruct() override;

    // The items are children of the element or node the caller names.
    void ReadFromXML(const mvMorvaV14_0_83_84::XML::CXMLElement* element) override;
    void ReadFromXML(const pugi::xml_node& node) override;
    mvMorvaV14_0_83_84::XML::CXMLElement* WriteToXML(mvMorvaV14_0_83_84::XML::CXMLElement* element) override;
    pugi::xml_node WriteToXML(pugi::xml_node node) override;

    // Leaves the plug-in id field and the two window words as they are.
    void Clear();
    void Assign(const ChunkDataStruct& other);
    void CopyWithoutBytes(const ChunkDataStruct& other);

    void FillPresetItems(PluginPresetItems& items) const;
    int32_t ApplyPresetItems(const PluginPresetItems& items);

    // Role names are XML element names; a name that cannot be one is refused.
    static bool IsValidRoleName(const char* name) noexcept;

    MCStMemObj fChunk;
    MCFourCC fCurrentSetup{MCFourCC("setA")};
    MCPluginUniqueID fIdentity;
    MCFourCC fPluginID{MCFourCC::kUnknown};
    mvMorvaV14_0_83_84::MCFixedString<63> fPluginName;
    uint8_t fBypass = 0;
    uint8_t fDisabled = 0;
    uint8_t fSideChain = 0;
    ChunkRoleSet fRoles;
    uint8_t fIgnoreLatency = 0;
    uint32_t fWindowMode = 0;
    uint32_t fWindowPosition = 0;
    mvMorvaV14_0_83_84::MCFixedString<127> fPresetName;

private:
    void ResetIdentityDefaults();
};

// Chunk bytes <-> the text of "plugin_preset" (see the file comment).
namespace ChunkText {
// True when the bytes need the base64 form.
bool NeedsEncoding(const mvMorvaV14_0_83_84::Utils::MCStMemObj& bytes) noexcept;
inline constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
std::string EncodeBase64(const uint8_t* data, size_t size);
// The value of a base64 digit; -1 for any other character.
int Base64Value(char c) noexcept;
// False (out untouched) for text that is not base64.
bool DecodeBase64(const char* text, size_t length, mvMorvaV14_0_83_84::Utils::MCStMemObj& out);
inline constexpr const char* kEncodingAttribute = "Encoding";
inline constexpr const char* kBase64 = "base64";
}  // namespace ChunkText
