#pragma once
// The records that the chainer and the children of the older interface
// exchange. A wire format: little-endian, x86-64 natural alignment, every
// offset fixed (an older child reads exactly these bytes). A record with a
// header starts with MPAPI_1Header; a later version appends fields behind the
// fields of the earlier ones.
//
// Texts are NUL-terminated char arrays of a fixed size.

#include <cstddef>
#include <cstdint>

namespace mvMorvaV14_0_83_84 {

struct MPAPI_1Header {
    int32_t m_version = 0;
    uint32_t m_reserved = 0;
    uint64_t m_size = 0;
};

// Variable-size data that an older function hands over: the child fills it and
// gets it back through MP_MPAPI_1_FreeMemObject.
struct MPAPI_1MemBlock {
    void* m_data = nullptr;
    uint64_t m_size = 0;
};

struct MPAPI_1VersionRecord {
    MPAPI_1Header m_header{1, 0, 32};
    uint32_t m_numbers[4] = {};
};

// The layout of ProcessMemory::SExternBuffDesc; no header.
struct MPAPI_1ExternalBuffer {
    uint32_t MemSpace = 0x3F3F3F3Fu;  // '????'
    int32_t Count = 0;
    int32_t Flags = 0;
    int32_t Offset = 0;
    int64_t refCon = 0;
    int64_t localOfs = 0;
    int32_t lNumAccessesPerSample = 0;
    int32_t lNumWaitStates = 0;
    int32_t memAlign = 0;
    uint32_t m_not_copied = 0;
};

// One external-buffer description of a process-code description.
struct MPAPI_1ExternBuffEntry {
    uint32_t m_values[5] = {};
};

struct MPAPI_1ProcCodeDescRecord {
    MPAPI_1Header m_header{1, 0, 168};
    uint32_t m_first = 0x3F3F3F30u;  // "0???" in memory order
    int32_t m_short1 = 0;            // only the low 16 bits are read back
    char m_name[64] = {};
    uint32_t m_values[8] = {};
    uint32_t m_num_buffers = 0;
    uint32_t m_pad124 = 0;
    MPAPI_1ExternBuffEntry* m_buffers = nullptr;  // m_num_buffers entries
    uint32_t m_num_words = 0;
    uint32_t m_pad140 = 0;
    uint32_t* m_words = nullptr;  // m_num_words entries
    int32_t m_short2 = 0;         // only the low 16 bits are read back
    uint32_t m_following = 0;
    uint32_t m_flag = 0;
    uint32_t m_pad164 = 0;
};

struct MPAPI_1ComponentRecord {
    MPAPI_1Header m_header{1, 0, 1608};
    int32_t m_kind_flag = 0;
    char m_module_path[1024] = {};
    uint32_t m_type_code = 0x3F3F3F30u;   // "0???"
    uint32_t m_sub_code = 0x3F3F3F30u;    // "0???"
    uint32_t m_third_code = 0x716E7254u;  // "Trnq"
    char m_plugin_name[64] = {};
    MPAPI_1VersionRecord m_first_version;
    MPAPI_1VersionRecord m_second_version;
    uint32_t m_creation_value = 0;
    uint32_t m_pad1188 = 0;
    MPAPI_1ProcCodeDescRecord m_proc_code_desc;
    char m_identity[64] = {};
    char m_second_text[80] = {};
    uint64_t m_flag_word = 0;
    char m_display_name[64] = {};
    MPAPI_1VersionRecord m_plugin_version;
};

struct MPAPI_1WindowRecord {
    MPAPI_1Header m_header{2, 0, 72};
    void* m_window = nullptr;
    uint64_t m_zero24 = 0;
    int16_t m_top = 0;
    int16_t m_left = 0;
    int16_t m_bottom = 0;
    int16_t m_right = 0;
    void* m_device_context = nullptr;
    uint64_t m_zero48 = 0;
    uint32_t m_zero56 = 0;
    uint32_t m_thread_id = 0;
    uint8_t m_zero64[2] = {};
    uint8_t m_flags[3] = {};
    uint8_t m_zero69[3] = {};
};

struct MPAPI_1EventRecord {
    MPAPI_1Header m_header{3, 0, 120};
    int16_t m_block_a[4] = {};
    int16_t m_pair_b_second = 0;
    int16_t m_pair_b_first = 0;
    int16_t m_mouse_down[2] = {};
    int16_t m_mouse[2] = {};
    int16_t m_previous[2] = {};
    int16_t m_point_c[2] = {};
    int16_t m_delta[2] = {};
    int32_t m_wheel_axis = 0;
    int32_t m_wheel_delta = 0;
    uint8_t m_buttons[3] = {};
    uint8_t m_modifiers[4] = {};
    char m_key_char = 0;
    int32_t m_key_code = 0;
    int32_t m_click_count = 0;
    uint8_t m_zero72[8] = {};
    uint8_t m_byte_e = 0;
    uint8_t m_pad81[7] = {};
    void* m_menu_ref = nullptr;
    // version 2
    int16_t m_point_d[2] = {};
    float m_quad_f01[2] = {};
    int16_t m_quad_f23[2] = {};
    // version 3
    uint64_t m_value_g = 0;
};

// A touch list: this head, then m_count entries of MPAPI_1TouchEntry, in one
// block of memory.
struct MPAPI_1TouchList {
    uint64_t m_version = 2;
    uint64_t m_size = 64;  // head and one entry, whatever the count
    uint32_t m_count = 0;
    uint32_t m_zero20 = 0;
};

struct MPAPI_1TouchEntry {
    uint64_t m_value64 = 0;
    uint32_t m_value32 = 0;
    int16_t m_location[2] = {};
    int16_t m_second_location[2] = {};
    uint32_t m_flags = 0;
    uint8_t m_byte = 0;
    uint8_t m_zero25[7] = {};
    uint64_t m_second_value64 = 0;  // version 2
};

// The size word is not settled by anyone; the chainer writes the version only.
struct MPAPI_1AutomationInfoRecord {
    MPAPI_1Header m_header{11, 0, 0};
    uint32_t m_fields[5] = {};
    uint32_t m_pad36 = 0;
    uint64_t m_first64 = 0;
    uint64_t m_second64 = 0;
    uint8_t m_block96[96] = {};
    uint8_t m_bytes[3] = {};
    uint8_t m_pad155[5] = {};
    uint64_t m_four64[4] = {};
    // version 11
    uint8_t m_byte11 = 0;
    uint8_t m_block128[128] = {};
    uint8_t m_pad321[7] = {};
};

struct MPAPI_1DSPReqResRecord {
    MPAPI_1Header m_header{1, 0, 96};
    uint32_t DSPReqResFlags = 0;
    int32_t internalX = 0;
    int32_t internalY = 0;
    int32_t internalP = 0;
    int32_t MaxSampleRate = 0;
    int32_t NumInputs = 0;
    int32_t NumSideChainInputs = 0;
    int32_t NumOutputs = 0;
    int32_t FirstSideChainChannel = 0;
    uint32_t m_zero52 = 0;
    uint64_t externalBuffersNum = 0;
    MPAPI_1ExternalBuffer* externalBuffers = nullptr;
    int32_t cycleCount = 0;
    int32_t resID = 0;
    int32_t procSpecFamily = 0;
    int32_t procSpecSpecific = 0;
    int32_t idleCodeResID = 0;
    int32_t idleInternalP = 0;
};

struct MPAPI_1PmRqRecord {
    MPAPI_1Header m_header{1, 0, 120};
    uint64_t m_value1 = 0;
    uint64_t m_value2 = 0;
    uint64_t m_num_buffers = 0;
    MPAPI_1ExternalBuffer* m_buffers = nullptr;
    char m_name[64] = {};
    uint64_t m_value3 = 0;
};

// The child allocates it and writes its header.
struct MPAPI_1HostReplyRecord {
    MPAPI_1Header m_header{};
    uint64_t m_words[10] = {};
    char m_name[64] = {};
    uint64_t m_value = 0;
    uint64_t m_num_buffers = 0;
    MPAPI_1ExternalBuffer* m_buffers = nullptr;  // the child's
};

// Bytes 0 to 15 are the child's; the chainer neither writes nor reads them.
struct MPAPI_1MeterInfoRecord {
    uint8_t m_child_bytes[16] = {};
    uint32_t MeterRef = 0;
    int32_t MeterType = 0;
    int32_t MeterOrientation = 0;
    int32_t HasClip = 0;
    int32_t DisplayInControlSurface = 0;
    uint32_t OrderInControlSurface = 0;
    char m_name[64] = {};
};

struct MPAPI_1MidiRecord {
    uint32_t m_members[4] = {};
    uint32_t m_data = 0;
};

// --- the layout, byte for byte ---
static_assert(sizeof(MPAPI_1Header) == 16 && offsetof(MPAPI_1Header, m_size) == 8);
static_assert(sizeof(MPAPI_1MemBlock) == 16);
static_assert(sizeof(MPAPI_1VersionRecord) == 32 && offsetof(MPAPI_1VersionRecord, m_numbers) == 16);
static_assert(sizeof(MPAPI_1ExternalBuffer) == 48);
static_assert(offsetof(MPAPI_1ExternalBuffer, Count) == 4 && offsetof(MPAPI_1ExternalBuffer, Flags) == 8);
static_assert(offsetof(MPAPI_1ExternalBuffer, Offset) == 12 && offsetof(MPAPI_1ExternalBuffer, refCon) == 16);
static_assert(offsetof(MPAPI_1ExternalBuffer, localOfs) == 24);
static_assert(offsetof(MPAPI_1ExternalBuffer, lNumAccessesPerSample) == 32);
static_assert(offsetof(MPAPI_1ExternalBuffer, lNumWaitStates) == 36);
static_assert(offsetof(MPAPI_1ExternalBuffer, memAlign) == 40);
static_assert(sizeof(MPAPI_1ExternBuffEntry) == 20);

static_assert(sizeof(MPAPI_1ProcCodeDescRecord) == 168);
static_assert(offsetof(MPAPI_1ProcCodeDescRecord, m_first) == 16);
static_assert(offsetof(MPAPI_1ProcCodeDescRecord, m_short1) == 20);
static_assert(offsetof(MPAPI_1ProcCodeDescRecord, m_name) == 24);
static_assert(offsetof(MPAPI_1ProcCodeDescRecord, m_values) == 88);
static_assert(offsetof(MPAPI_1ProcCodeDescRecord, m_num_buffers) == 120);
static_assert(offsetof(MPAPI_1ProcCodeDescRecord, m_buffers) == 128);
static_assert(offsetof(MPAPI_1ProcCodeDescRecord, m_num_words) == 136);
static_assert(offsetof(MPAPI_1ProcCodeDescRecord, m_words) == 144);
static_assert(offsetof(MPAPI_1ProcCodeDescRecord, m_short2) == 152);
static_assert(offsetof(MPAPI_1ProcCodeDescRecord, m_following) == 156);
static_assert(offsetof(MPAPI_1ProcCodeDescRecord, m_flag) == 160);

static_assert(sizeof(MPAPI_1ComponentRecord) == 1608);
static_assert(offsetof(MPAPI_1ComponentRecord, m_kind_flag) == 16);
static_assert(offsetof(MPAPI_1ComponentRecord, m_module_path) == 20);
static_assert(offsetof(MPAPI_1ComponentRecord, m_type_code) == 1044);
static_assert(offsetof(MPAPI_1ComponentRecord, m_sub_code) == 1048);
static_assert(offsetof(MPAPI_1ComponentRecord, m_third_code) == 1052);
static_assert(offsetof(MPAPI_1ComponentRecord, m_plugin_name) == 1056);
static_assert(offsetof(MPAPI_1ComponentRecord, m_first_version) == 1120);
static_assert(offsetof(MPAPI_1ComponentRecord, m_second_version) == 1152);
static_assert(offsetof(MPAPI_1ComponentRecord, m_creation_value) == 1184);
static_assert(offsetof(MPAPI_1ComponentRecord, m_proc_code_desc) == 1192);
static_assert(offsetof(MPAPI_1ComponentRecord, m_identity) == 1360);
static_assert(offsetof(MPAPI_1ComponentRecord, m_second_text) == 1424);
static_assert(offsetof(MPAPI_1ComponentRecord, m_flag_word) == 1504);
static_assert(offsetof(MPAPI_1ComponentRecord, m_display_name) == 1512);
static_assert(offsetof(MPAPI_1ComponentRecord, m_plugin_version) == 1576);

static_assert(sizeof(MPAPI_1WindowRecord) == 72);
static_assert(offsetof(MPAPI_1WindowRecord, m_window) == 16);
static_assert(offsetof(MPAPI_1WindowRecord, m_top) == 32 && offsetof(MPAPI_1WindowRecord, m_right) == 38);
static_assert(offsetof(MPAPI_1WindowRecord, m_device_context) == 40);
static_assert(offsetof(MPAPI_1WindowRecord, m_thread_id) == 60);
static_assert(offsetof(MPAPI_1WindowRecord, m_flags) == 66);

static_assert(sizeof(MPAPI_1EventRecord) == 120);
static_assert(offsetof(MPAPI_1EventRecord, m_block_a) == 16);
static_assert(offsetof(MPAPI_1EventRecord, m_pair_b_second) == 24);
static_assert(offsetof(MPAPI_1EventRecord, m_pair_b_first) == 26);
static_assert(offsetof(MPAPI_1EventRecord, m_mouse_down) == 28);
static_assert(offsetof(MPAPI_1EventRecord, m_mouse) == 32);
static_assert(offsetof(MPAPI_1EventRecord, m_previous) == 36);
static_assert(offsetof(MPAPI_1EventRecord, m_point_c) == 40);
static_assert(offsetof(MPAPI_1EventRecord, m_delta) == 44);
static_assert(offsetof(MPAPI_1EventRecord, m_wheel_axis) == 48);
static_assert(offsetof(MPAPI_1EventRecord, m_wheel_delta) == 52);
static_assert(offsetof(MPAPI_1EventRecord, m_buttons) == 56);
static_assert(offsetof(MPAPI_1EventRecord, m_modifiers) == 59);
static_assert(offsetof(MPAPI_1EventRecord, m_key_char) == 63);
static_assert(offsetof(MPAPI_1EventRecord, m_key_code) == 64);
static_assert(offsetof(MPAPI_1EventRecord, m_click_count) == 68);
static_assert(offsetof(MPAPI_1EventRecord, m_byte_e) == 80);
static_assert(offsetof(MPAPI_1EventRecord, m_menu_ref) == 88);
static_assert(offsetof(MPAPI_1EventRecord, m_point_d) == 96);
static_assert(offsetof(MPAPI_1EventRecord, m_quad_f01) == 100);
static_assert(offsetof(MPAPI_1EventRecord, m_quad_f23) == 108);
static_assert(offsetof(MPAPI_1EventRecord, m_value_g) == 112);

static_assert(sizeof(MPAPI_1TouchList) == 24 && offsetof(MPAPI_1TouchList, m_count) == 16);
static_assert(sizeof(MPAPI_1TouchEntry) == 40);
static_assert(offsetof(MPAPI_1TouchEntry, m_value32) == 8 && offsetof(MPAPI_1TouchEntry, m_location) == 12);
static_assert(offsetof(MPAPI_1TouchEntry, m_second_location) == 16 && offsetof(MPAPI_1TouchEntry, m_flags) == 20);
static_assert(offsetof(MPAPI_1TouchEntry, m_byte) == 24 && offsetof(MPAPI_1TouchEntry, m_second_value64) == 32);

static_assert(offsetof(MPAPI_1AutomationInfoRecord, m_fields) == 16);
static_assert(offsetof(MPAPI_1AutomationInfoRecord, m_first64) == 40);
static_assert(offsetof(MPAPI_1AutomationInfoRecord, m_second64) == 48);
static_assert(offsetof(MPAPI_1AutomationInfoRecord, m_block96) == 56);
static_assert(offsetof(MPAPI_1AutomationInfoRecord, m_bytes) == 152);
static_assert(offsetof(MPAPI_1AutomationInfoRecord, m_four64) == 160);
static_assert(offsetof(MPAPI_1AutomationInfoRecord, m_byte11) == 192);
static_assert(offsetof(MPAPI_1AutomationInfoRecord, m_block128) == 193);
static_assert(sizeof(MPAPI_1AutomationInfoRecord) == 328);

static_assert(sizeof(MPAPI_1DSPReqResRecord) == 96);
static_assert(offsetof(MPAPI_1DSPReqResRecord, DSPReqResFlags) == 16);
static_assert(offsetof(MPAPI_1DSPReqResRecord, FirstSideChainChannel) == 48);
static_assert(offsetof(MPAPI_1DSPReqResRecord, externalBuffersNum) == 56);
static_assert(offsetof(MPAPI_1DSPReqResRecord, externalBuffers) == 64);
static_assert(offsetof(MPAPI_1DSPReqResRecord, cycleCount) == 72);
static_assert(offsetof(MPAPI_1DSPReqResRecord, idleInternalP) == 92);

static_assert(sizeof(MPAPI_1PmRqRecord) == 120);
static_assert(offsetof(MPAPI_1PmRqRecord, m_num_buffers) == 32 && offsetof(MPAPI_1PmRqRecord, m_buffers) == 40);
static_assert(offsetof(MPAPI_1PmRqRecord, m_name) == 48 && offsetof(MPAPI_1PmRqRecord, m_value3) == 112);

static_assert(sizeof(MPAPI_1HostReplyRecord) == 184);
static_assert(offsetof(MPAPI_1HostReplyRecord, m_words) == 16 && offsetof(MPAPI_1HostReplyRecord, m_name) == 96);
static_assert(offsetof(MPAPI_1HostReplyRecord, m_value) == 160);
static_assert(offsetof(MPAPI_1HostReplyRecord, m_num_buffers) == 168);
static_assert(offsetof(MPAPI_1HostReplyRecord, m_buffers) == 176);

static_assert(sizeof(MPAPI_1MeterInfoRecord) == 104);
static_assert(offsetof(MPAPI_1MeterInfoRecord, MeterRef) == 16);
static_assert(offsetof(MPAPI_1MeterInfoRecord, OrderInControlSurface) == 36);
static_assert(offsetof(MPAPI_1MeterInfoRecord, m_name) == 40);

static_assert(sizeof(MPAPI_1MidiRecord) == 20 && offsetof(MPAPI_1MidiRecord, m_data) == 16);

}  // namespace mvMorvaV14_0_83_84
