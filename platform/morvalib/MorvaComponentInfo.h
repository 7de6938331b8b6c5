#pragma once
// Identity and capabilities of one component. It crosses module boundaries (it
// opens every PluginInstance), so it holds fixed-width fields only; 16-bit texts
// are char16_t. The layout is ours; its size is fixed by PluginInstance.

#include <cstddef>
#include <cstdint>

#include "framework/MC16BytesID.h"

namespace mvMorvaV14_0_83_84 {

// What the process code of a component needs to know about its channels, and
// the rest of the description an older shell gives its components: the name
// of its process code, its eight values (the last four are the highest rate
// and the channel counts) and its trailing fields.
struct CProcCodeDesc {
    static constexpr uint32_t kNameChars = 63;

    uint32_t m_num_inputs = 0;             // sixth of the eight values
    uint32_t m_num_outputs = 0;            // eighth
    uint32_t m_num_side_chain_inputs = 0;  // seventh
    uint32_t m_flags = 0;                  // the description's first field
    uint32_t m_max_sample_rate = 0;        // fifth
    uint32_t m_leading_values[4] = {};     // first to fourth
    int16_t m_short1 = 0;
    int16_t m_short2 = 0;
    uint32_t m_following = 0;
    uint32_t m_flag = 0;               // 0 or 1
    char m_name[kNameChars + 1] = {};  // UTF-8, terminated
};
static_assert(sizeof(CProcCodeDesc) == 112);

struct MorvaComponentInfo {
    static constexpr uint32_t kPathUnits = 512;  // UTF-16 units, NUL included
    static constexpr uint32_t kTextUnits = 64;

    uint32_t m_struct_size = sizeof(MorvaComponentInfo);
    uint32_t m_kind = 0;                    // 1 a plug-in of the family, 2 VST3
    char16_t m_file_path[kPathUnits] = {};  // the module's path
    uint32_t m_manufacturer_code = 0;       // 'Morv'
    uint32_t m_type_code = 0;               // component type, e.g. 'raPI'
    uint32_t m_component_code = 0;          // sub-type; chooses the product's layout
    uint32_t m_flags = 0;
    uint32_t m_version = 0;  // major << 16 | minor << 8 | build
    uint32_t m_reserved0 = 0;
    char16_t m_plugin_name[kTextUnits] = {};
    char16_t m_plugin_id[kTextUnits] = {};
    char16_t m_manufacturer_name[kTextUnits] = {};
    char16_t m_category[kTextUnits] = {};
    CProcCodeDesc m_proc_code_desc;
    MC16BytesID m_id;
    // Of an older shell's component: its first two versions (four numbers
    // each, m_version is the third), the value it creates an instance with (0
    // asks for the first-creation flag) and its display name (UTF-8).
    uint32_t m_first_version[4] = {};
    uint32_t m_second_version[4] = {};
    uint32_t m_creation_value = 0;
    char m_display_name[kTextUnits] = {};
    uint8_t m_reserved[1848 - 1796] = {};

    // UTF-8 <-> the UTF-16 fields; a text that does not fit is cut at a
    // character boundary. Getters write at most `size` bytes, NUL included.
    void SetFilePath(const char* utf8);
    void GetFilePath(char* out, size_t size) const;
    void SetPluginName(const char* utf8);
    void GetPluginName(char* out, size_t size) const;
    void SetManufacturerName(const char* utf8);
    void GetManufacturerName(char* out, size_t size) const;
    void SetCategory(const char* utf8);
    void GetCategory(char* out, size_t size) const;

    // Identity equality: codes, version, kind, names, id and the module path.
    bool operator==(const MorvaComponentInfo& other) const;
};

static_assert(sizeof(MorvaComponentInfo) == 1848);
static_assert(offsetof(MorvaComponentInfo, m_reserved) == 1796);

// UTF-8 to UTF-16 into a fixed buffer of `units` (NUL included), and back.
void Utf8ToUtf16(const char* in, char16_t* out, size_t units);
void Utf16ToUtf8(const char16_t* in, size_t units, char* out, size_t size);

}  // namespace mvMorvaV14_0_83_84
