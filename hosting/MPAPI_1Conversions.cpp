// The conversions between the older interface's records and the framework's: components, windows,
// events, touches, automation information, resource requests, process memory, meters and MIDI.

#include "hosting/MPAPI_1Conversions.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/morvalib/cALGORITHM.h"

namespace mvMorvaV14_0_83_84 {

namespace {

// Reads a T at a byte offset. The copy through memcpy is needed because the offset need not suit
// the alignment of T, and a cast pointer would also break the aliasing rules.
template <class T>
T At(const uint8_t* bytes, size_t offset) noexcept
{
    T v;
    std::memcpy(&v, bytes + offset, sizeof v);
    return v;
}

// The writing counterpart of At, with the same freedom from alignment. The caller answers for the
// offset plus the size of T staying inside the buffer.
template <class T>
void Put(uint8_t* bytes, size_t offset, T v) noexcept
{
    std::memcpy(bytes + offset, &v, sizeof v);
}

// Exact for the whole int16_t range, since a float holds integers up to 2^24 without loss.
float Float(int16_t v) noexcept { return static_cast<float>(v); }

// The guards of the event record: versions above 10 carry version 1 only.
bool EventCarries(int32_t recordVersion, int32_t structVersion, int32_t n) noexcept
{
    // Both sides must know version n. With record version 3 and structure version 2, the fields of
    // version 2 are carried and those of version 3 are not; record version 11 fails for every n.
    return recordVersion >= n && recordVersion <= 10 && structVersion >= n;
}

// Unlike EventCarries this has no upper limit, so it can be asked about version 11.
bool Carries(int32_t recordVersion, int32_t structVersion, int32_t n) noexcept
{
    return recordVersion >= n && structVersion >= n;
}

// Where the fields of the framework's automation information sit in its
// 312 bytes; the leading 32-bit field (its record code) is not carried.
constexpr size_t kAutoFieldsAt = 4;
constexpr size_t kAutoFirst64At = 24;
constexpr size_t kAutoSecond64At = 32;
constexpr size_t kAutoBlock96At = 40;
constexpr size_t kAutoBytesAt = 136;
constexpr size_t kAutoFour64At = 144;
constexpr size_t kAutoByte11At = 176;
constexpr size_t kAutoBlock128At = 177;
// The last block ends at 177 + 128 = 305, which must stay within the framework's byte array.
// Moving an offset or growing a block needs this check to follow.
static_assert(kAutoBlock128At + 128 <= ControllerAutomationInfoVer11::kSize);

}  // namespace

// Rounds to the nearest integer, halves away from zero, and wraps into 16 bits instead of
// clamping. 12.5 gives 13, -1.5 gives -2, and 40000 gives -25536.
int16_t MPAPI_1Coordinate(double value) noexcept
{
    // Infinity and NaN have no integer value; fmod would give NaN for them, and converting NaN to
    // int32_t is undefined.
    if (!std::isfinite(value))
        return 0;
    // fmod is exact: the low 16 bits of the rounded value, however large.
    const double low = std::fmod(std::round(value), 65536.0);
    // The remainder lies strictly between -65536 and 65536, so it fits int32_t. The step through
    // uint16_t keeps its low 16 bits: 70000 leaves 4464, and -2 becomes 65534 and then -2 again.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<int32_t>(low)));
}

// The field may come without a NUL, so its length is bounded by the field size and by 63
// characters. A full 64-byte field therefore yields its first 63 bytes.
void CopyMPAPI_1Text(const char* field, size_t fieldSize, MCFixedStringBase& out) noexcept
{
    out.Clear();
    out.Assign(field, strnlen(field, std::min<size_t>(fieldSize, 63)));
}

namespace {

// Cuts the text to the field and always ends it with a NUL. The field size must be at least 1,
// because 0 would wrap in the subtraction. Bytes after the NUL keep their old content.
void WriteText(char* field, size_t fieldSize, const char* text) noexcept
{
    const size_t n = strnlen(text, fieldSize - 1);
    std::memcpy(field, text, n);
    field[n] = '\0';
}

}  // namespace

// --- components ---

namespace {

// Spreads a packed version over the record: 0x00020A05 becomes 2, 10, 5, and the fourth number is
// 0.
void VersionNumbers(uint32_t version, MPAPI_1VersionRecord& record) noexcept
{
    record.m_numbers[0] = (version >> 16) & 0xFFFFu;
    record.m_numbers[1] = (version >> 8) & 0xFFu;
    record.m_numbers[2] = version & 0xFFu;
    record.m_numbers[3] = 0;
}

// The inverse of VersionNumbers. Each number is masked to its own bits so that a large one cannot
// spill into its neighbour: 300 in the second place is kept as 44. The fourth number is dropped.
uint32_t PackedVersion(const MPAPI_1VersionRecord& record) noexcept
{
    return ((record.m_numbers[0] & 0xFFFFu) << 16) | ((record.m_numbers[1] & 0xFFu) << 8) |
           (record.m_numbers[2] & 0xFFu);
}

// An older text field as UTF-16: at most 63 characters (the path: the field
// less its NUL), never past the field.
void TextToUtf16(const char* field, size_t fieldSize, size_t maxChars, char16_t* out, size_t units) noexcept
{
    // A local copy is needed because Utf8ToUtf16 gets no length for its input, while the field may
    // have no NUL. There is room for 1024 bytes and the NUL, and the minimum below includes that
    // limit.
    char text[1025];
    const size_t n = strnlen(field, std::min({fieldSize, maxChars, sizeof text - 1}));
    std::memcpy(text, field, n);
    text[n] = '\0';
    Utf8ToUtf16(text, out, units);
}

}  // namespace

void ProcCodeDescToMPAPI_1(const CProcCodeDesc& desc, MPAPI_1ProcCodeDescRecord& record) noexcept
{
    record.m_first = desc.m_flags;
    record.m_short1 = desc.m_short1;
    WriteText(record.m_name, sizeof record.m_name, desc.m_name);
    // Slots 0 to 3 take the leading values in order; slots 4 to 7 take the sample rate and the
    // channel counts. MPAPI_1ToProcCodeDesc reads the same layout, so the two must change
    // together.
    for (int i = 0; i < 4; ++i)
        record.m_values[i] = desc.m_leading_values[i];
    record.m_values[4] = desc.m_max_sample_rate;
    record.m_values[5] = desc.m_num_inputs;
    record.m_values[6] = desc.m_num_side_chain_inputs;
    record.m_values[7] = desc.m_num_outputs;
    // The description supplies no buffers or words here, so counts and pointers are cleared
    // together and a reader finds no stale pointer behind a count.
    record.m_num_buffers = 0;
    record.m_buffers = nullptr;
    record.m_num_words = 0;
    record.m_words = nullptr;
    record.m_short2 = desc.m_short2;
    record.m_following = desc.m_following;
    record.m_flag = desc.m_flag != 0 ? 1 : 0;
}

// Reads back what ProcCodeDescToMPAPI_1 writes, apart from the buffer and word lists, which are
// ignored.
void MPAPI_1ToProcCodeDesc(const MPAPI_1ProcCodeDescRecord& record, CProcCodeDesc& desc) noexcept
{
    desc.m_flags = record.m_first;
    desc.m_short1 = static_cast<int16_t>(record.m_short1);
    // The name may fill its field without a NUL. The length is at most kNameChars, so the NUL
    // below lands at that index or earlier.
    const size_t n = strnlen(record.m_name, std::min<size_t>(sizeof record.m_name, CProcCodeDesc::kNameChars));
    std::memcpy(desc.m_name, record.m_name, n);
    desc.m_name[n] = '\0';
    for (int i = 0; i < 4; ++i)
        desc.m_leading_values[i] = record.m_values[i];
    desc.m_max_sample_rate = record.m_values[4];
    desc.m_num_inputs = record.m_values[5];
    desc.m_num_side_chain_inputs = record.m_values[6];
    desc.m_num_outputs = record.m_values[7];
    desc.m_short2 = static_cast<int16_t>(record.m_short2);
    desc.m_following = record.m_following;
    desc.m_flag = record.m_flag != 0 ? 1 : 0;
}

void ComponentInfoToMPAPI_1(const MorvaComponentInfo& info, MPAPI_1ComponentRecord& record) noexcept
{
    // Starts from a fresh record, so nothing from an earlier use survives in a field that is not
    // assigned below.
    record = MPAPI_1ComponentRecord{};
    // Only kind 1 sets the flag. All other kinds become 0, so a kind of 2 does not survive a trip
    // through the record and back.
    record.m_kind_flag = info.m_kind == 1 ? 1 : 0;
    info.GetFilePath(record.m_module_path, sizeof record.m_module_path);
    record.m_type_code = info.m_type_code;
    record.m_sub_code = info.m_component_code;
    record.m_third_code = info.m_manufacturer_code;
    info.GetPluginName(record.m_plugin_name, sizeof record.m_plugin_name);
    // The byte count comes from the framework's array, here and in the reverse conversion, so the
    // record's numbers must be at least as large in total.
    std::memcpy(record.m_first_version.m_numbers, info.m_first_version, sizeof info.m_first_version);
    std::memcpy(record.m_second_version.m_numbers, info.m_second_version, sizeof info.m_second_version);
    VersionNumbers(info.m_version, record.m_plugin_version);
    record.m_creation_value = info.m_creation_value;
    ProcCodeDescToMPAPI_1(info.m_proc_code_desc, record.m_proc_code_desc);
    Utf16ToUtf8(info.m_plugin_id, MorvaComponentInfo::kTextUnits, record.m_identity, sizeof record.m_identity);
    info.GetManufacturerName(record.m_second_text, 64);
    record.m_flag_word = info.m_flags;
    // A component that never had a display name of its own shows its plug-in name.
    if (info.m_display_name[0] != '\0')
        WriteText(record.m_display_name, sizeof record.m_display_name, info.m_display_name);
    else
        info.GetPluginName(record.m_display_name, sizeof record.m_display_name);
}

// Fills an existing info from the child's record. Each text is read with a bound, since the fields
// may lack a NUL; names stop at 63 bytes, and the path may use its whole field less one.
void MPAPI_1ToComponentInfo(const MPAPI_1ComponentRecord& record, MorvaComponentInfo& info) noexcept
{
    info.m_kind = static_cast<uint32_t>(record.m_kind_flag);
    TextToUtf16(record.m_module_path, sizeof record.m_module_path, sizeof record.m_module_path - 1, info.m_file_path,
                MorvaComponentInfo::kPathUnits);
    info.m_type_code = record.m_type_code;
    info.m_component_code = record.m_sub_code;
    info.m_manufacturer_code = record.m_third_code;
    TextToUtf16(record.m_plugin_name, sizeof record.m_plugin_name, 63, info.m_plugin_name,
                MorvaComponentInfo::kTextUnits);
    std::memcpy(info.m_first_version, record.m_first_version.m_numbers, sizeof info.m_first_version);
    std::memcpy(info.m_second_version, record.m_second_version.m_numbers, sizeof info.m_second_version);
    info.m_version = PackedVersion(record.m_plugin_version);
    info.m_creation_value = record.m_creation_value;
    MPAPI_1ToProcCodeDesc(record.m_proc_code_desc, info.m_proc_code_desc);
    TextToUtf16(record.m_identity, sizeof record.m_identity, 63, info.m_plugin_id, MorvaComponentInfo::kTextUnits);
    TextToUtf16(record.m_second_text, sizeof record.m_second_text, 63, info.m_manufacturer_name,
                MorvaComponentInfo::kTextUnits);
    // ComponentInfoToMPAPI_1 puts the plug-in name here when there is no display name. After a
    // round trip such a component therefore has that name as its display name.
    const size_t n = strnlen(record.m_display_name, 63);
    std::memcpy(info.m_display_name, record.m_display_name, n);
    info.m_display_name[n] = '\0';
    info.m_flags = static_cast<uint32_t>(record.m_flag_word);
}

// --- windows ---

void FillMPAPI_1ViewRecord(void* window, MPAPI_1WindowRecord& record) noexcept
{
    record.m_window = window;
    record.m_zero24 = 0;
    record.m_zero48 = 0;
    // Headless: a window has no device context of its own, and no bounds
    // until the caller sets them.
    record.m_device_context = nullptr;
    record.m_top = record.m_left = record.m_bottom = record.m_right = 0;
    // The kernel's id of the calling thread, so the record names whichever thread makes this call.
    record.m_thread_id = static_cast<uint32_t>(::syscall(SYS_gettid));
}

void ViewBoundsToMPAPI_1(const SMPAPI_1NativeViewBounds& view, MPAPI_1WindowRecord& record) noexcept
{
    // Only the window and the four edges are written; the thread id, device context and zero
    // fields stay as the caller left them.
    record.m_window = view.m_window;
    record.m_top = MPAPI_1Coordinate(view.m_y);
    record.m_left = MPAPI_1Coordinate(view.m_x);
    // The sum is made in double and rounded once. With y = 10.4 and height = 20.4 the bottom is
    // 31, where rounding each part first would give 30.
    record.m_bottom = MPAPI_1Coordinate(static_cast<double>(view.m_y) + view.m_height);
    record.m_right = MPAPI_1Coordinate(static_cast<double>(view.m_x) + view.m_width);
}

// --- events ---

void EventDataToMPAPI_1(const MCEventData& e, MPAPI_1EventRecord& r, int32_t structVersion) noexcept
{
    // The record's header version must be set before the call, because it decides below which
    // later fields are written.
    std::memcpy(r.m_block_a, e.m_block_a, sizeof r.m_block_a);
    r.m_pair_b_second = e.m_pair_b[1];
    r.m_pair_b_first = e.m_pair_b[0];
    for (int i = 0; i < 2; ++i) {
        // Fractions are lost in these points: 12.6 arrives as 13, and the reverse conversion gives
        // 13.0. The mouse position below is assigned without rounding.
        r.m_mouse_down[i] = MPAPI_1Coordinate(e.m_mouse_down[i]);
        r.m_previous[i] = MPAPI_1Coordinate(e.m_previous[i]);
        r.m_point_c[i] = MPAPI_1Coordinate(e.m_point_c[i]);
        r.m_delta[i] = MPAPI_1Coordinate(e.m_delta[i]);
    }
    r.m_mouse[0] = e.m_x;
    r.m_mouse[1] = e.m_y;
    r.m_wheel_axis = e.m_wheel_axis;
    r.m_wheel_delta = e.m_wheel_delta;
    for (int i = 0; i < 3; ++i)
        r.m_buttons[i] = e.m_buttons[i] != 0 ? 1 : 0;
    // The low four modifier bits become one byte each, bit 0 first: 0x5 gives 1, 0, 1, 0. Higher
    // bits are not passed on.
    for (int i = 0; i < 4; ++i)
        r.m_modifiers[i] = ((e.m_modifiers >> i) & 1u) != 0 ? 1 : 0;
    // The record has room for one byte, so only the low eight bits survive: 0x20AC becomes 0xAC.
    r.m_key_char = static_cast<char>(e.m_char_code & 0xFFu);
    r.m_key_code = e.m_key_code;
    r.m_click_count = static_cast<int32_t>(e.m_click_count);
    r.m_byte_e = e.m_byte_e;
    r.m_menu_ref = reinterpret_cast<void*>(static_cast<uintptr_t>(e.m_menu_ref));
    // When either side is too old, these fields are left untouched rather than cleared.
    if (EventCarries(r.m_header.m_version, structVersion, 2)) {
        r.m_point_d[0] = MPAPI_1Coordinate(e.m_point_d[0]);
        r.m_point_d[1] = MPAPI_1Coordinate(e.m_point_d[1]);
        r.m_quad_f01[0] = e.m_quad_f[0];
        r.m_quad_f01[1] = e.m_quad_f[1];
        // The last two of the four values are rounded to 16 bits, while the first two are passed
        // through as they are.
        r.m_quad_f23[0] = MPAPI_1Coordinate(e.m_quad_f[2]);
        r.m_quad_f23[1] = MPAPI_1Coordinate(e.m_quad_f[3]);
    }
    if (EventCarries(r.m_header.m_version, structVersion, 3))
        r.m_value_g = e.m_timestamp_us;
}

// Takes over the fields that every version carries. The event's later fields keep their values;
// MPAPI_1EventToEventDataVersioned calls this first and then adds them where the versions allow.
void MPAPI_1EventToEventData(const MPAPI_1EventRecord& r, MCEventData& e) noexcept
{
    std::memcpy(e.m_block_a, r.m_block_a, sizeof e.m_block_a);
    e.m_pair_b[1] = r.m_pair_b_second;
    e.m_pair_b[0] = r.m_pair_b_first;
    for (int i = 0; i < 2; ++i) {
        e.m_mouse_down[i] = Float(r.m_mouse_down[i]);
        e.m_previous[i] = Float(r.m_previous[i]);
        e.m_point_c[i] = Float(r.m_point_c[i]);
        e.m_delta[i] = Float(r.m_delta[i]);
    }
    e.m_x = r.m_mouse[0];
    e.m_y = r.m_mouse[1];
    e.m_wheel_axis = r.m_wheel_axis;
    e.m_wheel_delta = r.m_wheel_delta;
    for (int i = 0; i < 3; ++i)
        e.m_buttons[i] = r.m_buttons[i] != 0 ? 1 : 0;
    // Only the four modifiers known to the record are replaced. If the event has 0x15 and the
    // record sets just the second modifier, 0x10 is kept and the result is 0x12.
    uint32_t modifiers = e.m_modifiers & ~0xFu;
    for (uint32_t i = 0; i < 4; ++i)
        if (r.m_modifiers[i] != 0)
            modifiers |= 1u << i;
    e.m_modifiers = modifiers;
    // The step through uint8_t stops sign extension: a char with the bits 0xE9 becomes 233 and not
    // a huge code.
    e.m_char_code = static_cast<uint8_t>(r.m_key_char);
    e.m_key_code = r.m_key_code;
    e.m_click_count = static_cast<uint32_t>(r.m_click_count);
    e.m_byte_e = r.m_byte_e;
    e.m_menu_ref = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(r.m_menu_ref));
}

void MPAPI_1EventToEventDataVersioned(const MPAPI_1EventRecord& r, MCEventData& e, int32_t structVersion) noexcept
{
    MPAPI_1EventToEventData(r, e);
    // The same guard as in EventDataToMPAPI_1, so a child's record is read only for fields that
    // its version carries.
    if (EventCarries(r.m_header.m_version, structVersion, 2)) {
        e.m_point_d[0] = Float(r.m_point_d[0]);
        e.m_point_d[1] = Float(r.m_point_d[1]);
        e.m_quad_f[0] = r.m_quad_f01[0];
        e.m_quad_f[1] = r.m_quad_f01[1];
        e.m_quad_f[2] = Float(r.m_quad_f23[0]);
        e.m_quad_f[3] = Float(r.m_quad_f23[1]);
    }
    if (EventCarries(r.m_header.m_version, structVersion, 3))
        e.m_timestamp_us = r.m_value_g;
}

// --- touches ---

bool MemObjToMPAPI_1Records(const Utils::MCStMemObj& touches, Utils::MCStMemObj& list, int32_t structVersion) noexcept
{
    // Whole records only; a shorter remainder at the end is ignored. The check below keeps the
    // size computation from wrapping and the count within the header's 32 bits, and it fails
    // before the list is touched.
    const uint64_t count = touches.Size() / kFrameworkTouchRecordSize;
    // A memory object never holds more than the address space.
    if (count > (UINT64_MAX - sizeof(MPAPI_1TouchList)) / sizeof(MPAPI_1TouchEntry) || count > UINT32_MAX)
        return false;
    // One header followed by the entries without a gap. With no touches the list still gets a
    // header, with a count of 0, and the call succeeds.
    if (!list.Resize(sizeof(MPAPI_1TouchList) + count * sizeof(MPAPI_1TouchEntry)))
        return false;
    std::memset(list.Data(), 0, list.Size());
    MPAPI_1TouchList head;
    head.m_count = static_cast<uint32_t>(count);
    std::memcpy(list.Data(), &head, sizeof head);
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* t = touches.Data() + i * kFrameworkTouchRecordSize;
        // Built as a local object and copied in as bytes, because the position inside the list
        // need not be aligned for the entry type.
        MPAPI_1TouchEntry entry;
        entry.m_value64 = At<uint64_t>(t, 48);
        entry.m_value32 = At<uint32_t>(t, 4);
        entry.m_location[0] = MPAPI_1Coordinate(At<float>(t, 8));
        entry.m_location[1] = MPAPI_1Coordinate(At<float>(t, 12));
        entry.m_second_location[0] = MPAPI_1Coordinate(At<float>(t, 16));
        entry.m_second_location[1] = MPAPI_1Coordinate(At<float>(t, 20));
        // Only the low five bits of the record's first byte are passed on: 0x3F becomes 0x1F.
        entry.m_flags = t[0] & 0x1Fu;
        entry.m_byte = t[40];
        // The second 64-bit value is filled from structure version 2 on.
        if (structVersion >= 2)
            entry.m_second_value64 = At<uint64_t>(t, 64);
        std::memcpy(list.Data() + sizeof head + i * sizeof entry, &entry, sizeof entry);
    }
    return true;
}

// --- automation information ---

void AutomationInfoToMPAPI_1(const ControllerAutomationInfoVer11& info, MPAPI_1AutomationInfoRecord& r,
                             int32_t structVersion) noexcept
{
    // The record's header version has to be set by the caller, since it is read below to decide on
    // the fields of version 11.
    const uint8_t* b = info.m_bytes;
    std::memcpy(r.m_fields, b + kAutoFieldsAt, sizeof r.m_fields);
    r.m_first64 = At<uint64_t>(b, kAutoFirst64At);
    r.m_second64 = At<uint64_t>(b, kAutoSecond64At);
    std::memcpy(r.m_block96, b + kAutoBlock96At, sizeof r.m_block96);
    std::memcpy(r.m_bytes, b + kAutoBytesAt, sizeof r.m_bytes);
    std::memcpy(r.m_four64, b + kAutoFour64At, sizeof r.m_four64);
    // Both versions must be at least 11. Otherwise the byte and the 128-byte block in the record
    // stay as they were.
    if (Carries(r.m_header.m_version, structVersion, 11)) {
        r.m_byte11 = b[kAutoByte11At];
        std::memcpy(r.m_block128, b + kAutoBlock128At, sizeof r.m_block128);
    }
}

void MPAPI_1ToAutomationInfo(const MPAPI_1AutomationInfoRecord& r, ControllerAutomationInfoVer11& info,
                             int32_t structVersion) noexcept
{
    // Writes into the existing bytes, so whatever the record does not carry, the leading 32-bit
    // field included, keeps its value. Offsets and sizes mirror AutomationInfoToMPAPI_1 and must
    // change with it.
    uint8_t* b = info.m_bytes;
    std::memcpy(b + kAutoFieldsAt, r.m_fields, sizeof r.m_fields);
    Put<uint64_t>(b, kAutoFirst64At, r.m_first64);
    Put<uint64_t>(b, kAutoSecond64At, r.m_second64);
    std::memcpy(b + kAutoBlock96At, r.m_block96, sizeof r.m_block96);
    std::memcpy(b + kAutoBytesAt, r.m_bytes, sizeof r.m_bytes);
    std::memcpy(b + kAutoFour64At, r.m_four64, sizeof r.m_four64);
    if (Carries(r.m_header.m_version, structVersion, 11)) {
        b[kAutoByte11At] = r.m_byte11;
        std::memcpy(b + kAutoBlock128At, r.m_block128, sizeof r.m_block128);
    }
}

// --- DSP resource requests and process memory ---

void CopyExternalBufferDesc(const ProcessMemory::SExternBuffDesc& d, MPAPI_1ExternalBuffer& b) noexcept
{
    // The memory space travels as its plain integer code; ExternalBufferDescFromMPAPI_1 wraps it
    // in MCFourCC again.
    b.MemSpace = d.MemSpace.Code();
    b.Count = d.Count;
    b.Flags = d.Flags;
    b.Offset = d.Offset;
    b.refCon = d.refCon;
    b.localOfs = d.localOfs;
    b.lNumAccessesPerSample = d.lNumAccessesPerSample;
    b.lNumWaitStates = d.lNumWaitStates;
    b.memAlign = d.memAlign;
}

void ExternalBufferDescFromMPAPI_1(const MPAPI_1ExternalBuffer& b, ProcessMemory::SExternBuffDesc& d) noexcept
{
    d.MemSpace = MCFourCC(b.MemSpace);
    d.Count = b.Count;
    d.Flags = b.Flags;
    d.Offset = b.Offset;
    d.refCon = b.refCon;
    d.localOfs = b.localOfs;
    d.lNumAccessesPerSample = b.lNumAccessesPerSample;
    d.lNumWaitStates = b.lNumWaitStates;
    d.memAlign = b.memAlign;
}

// Answers in up to two rounds. A caller without buffers, or with the wrong number, gets the needed
// count; a caller that returns with exactly that many entries gets them filled.
void DSPReqResToMPAPI_1(const ProcessMemory::SDSPReqRes& q, MPAPI_1DSPReqResRecord& r) noexcept
{
    r.DSPReqResFlags = q.DSPReqResFlags;
    r.internalX = q.internalX;
    r.internalY = q.internalY;
    r.internalP = q.internalP;
    r.MaxSampleRate = q.MaxSampleRate;
    r.NumInputs = q.NumInputs;
    r.NumSideChainInputs = q.NumSideChainInputs;
    r.NumOutputs = q.NumOutputs;
    r.FirstSideChainChannel = q.FirstSideChainChannel;
    r.cycleCount = q.cycleCount;
    r.resID = q.resID;
    r.procSpecFamily = q.procSpec.family;
    r.procSpecSpecific = q.procSpec.specific;
    r.idleCodeResID = q.idleCodeResID;
    r.idleInternalP = q.idleInternalP;
    // The caller's count must match exactly. With 3 buffers to report, room for 2 or for 4 copies
    // nothing.
    const uint32_t n = q.NumExternBuffers();
    if (r.externalBuffers != nullptr && r.externalBuffersNum == n) {
        for (uint32_t i = 0; i < n; ++i)
            CopyExternalBufferDesc(q.externalBuffers[i], r.externalBuffers[i]);
    }
    // Written last, because the comparison above still needs the caller's own count.
    r.externalBuffersNum = n;
}

void MPAPI_1ToDSPReqRes(const MPAPI_1DSPReqResRecord& r, ProcessMemory::SDSPReqRes& q) noexcept
{
    q.DSPReqResFlags = r.DSPReqResFlags;
    q.internalX = r.internalX;
    q.internalY = r.internalY;
    q.internalP = r.internalP;
    q.MaxSampleRate = r.MaxSampleRate;
    q.NumInputs = r.NumInputs;
    q.NumSideChainInputs = r.NumSideChainInputs;
    q.NumOutputs = r.NumOutputs;
    q.FirstSideChainChannel = r.FirstSideChainChannel;
    q.cycleCount = r.cycleCount;
    q.resID = r.resID;
    q.procSpec.family = r.procSpecFamily;
    q.procSpec.specific = r.procSpecSpecific;
    q.idleCodeResID = r.idleCodeResID;
    q.idleInternalP = r.idleInternalP;
    // Without a buffer array the framework's list and its count stay as they are, whatever count
    // the record gives.
    if (r.externalBuffers == nullptr)
        return;
    // The framework's list holds at most kMaxExternBuffers, whatever the child claims.
    const uint32_t count =
        static_cast<uint32_t>(std::min<uint64_t>(r.externalBuffersNum, ProcessMemory::SDSPReqRes::kMaxExternBuffers));
    // Slots that newly come into use are reset first. If the list holds 2 and the child gives 5,
    // slots 2 to 4 are blanked and then all five are filled.
    for (uint32_t i = q.NumExternBuffers(); i < count; ++i)
        q.externalBuffers[i] = ProcessMemory::SExternBuffDesc{};
    // The list grows but never shrinks here: with 3 held and 1 given, the count stays 3 and only
    // the first entry is overwritten.
    q.externalBuffersNum = std::max(q.NumExternBuffers(), count);
    for (uint32_t i = 0; i < count; ++i)
        ExternalBufferDescFromMPAPI_1(r.externalBuffers[i], q.externalBuffers[i]);
}

// Not noexcept, unlike the other conversions here, because resizing the vector can throw.
void MPAPI_1InfoToHost(const MPAPI_1PmRqRecord& r, ProcessMemory::SProcessMemoryInfo& info)
{
    info.Value1 = r.m_value1;
    info.Value2 = r.m_value2;
    // Emptied first, so a record without a buffer array leaves no entries from an earlier use.
    info.ExternBuffers.clear();
    if (r.m_buffers != nullptr) {
        // The child's count is capped before it sizes the vector, so it cannot ask for an
        // arbitrary amount of memory.
        const uint64_t count = std::min(r.m_num_buffers, kMaxMPAPI_1ExternalBuffers);
        info.ExternBuffers.resize(static_cast<size_t>(count));
        for (uint64_t i = 0; i < count; ++i)
            ExternalBufferDescFromMPAPI_1(r.m_buffers[i], info.ExternBuffers[i]);
    }
    CopyMPAPI_1Text(r.m_name, sizeof r.m_name, info.Name);
    info.Value3 = r.m_value3;
}

void HostReplyToMPAPI_1(const ProcessMemory::SProcessMemoryReply& reply, MPAPI_1HostReplyRecord& r) noexcept
{
    std::memcpy(r.m_words, reply.Words, sizeof r.m_words);
    // An empty name in the reply leaves the record's own name in place.
    if (!reply.Name.IsEmpty())
        WriteText(r.m_name, sizeof r.m_name, reply.Name.c_str());
    r.m_value = reply.Value;
    const uint64_t n = reply.ExternBuffers.size();
    // The same rule as in DSPReqResToMPAPI_1: entries are copied only into an array of exactly the
    // right length, and otherwise the caller learns just the count.
    if (n != 0 && r.m_buffers != nullptr && r.m_num_buffers == n) {
        for (uint64_t i = 0; i < n; ++i)
            CopyExternalBufferDesc(reply.ExternBuffers[i], r.m_buffers[i]);
    }
    // Set after the comparison, which reads the caller's count, and also when the reply has no
    // buffers, so the caller then sees 0.
    r.m_num_buffers = n;
}

// --- meters and MIDI ---

void CopyMPAPI_1Name(const MPAPI_1MeterInfoRecord& r, MorvaMeterInfo& info) noexcept
{
    // The framework's meter record has three of the six values.
    info.m_channel = r.MeterRef;
    info.m_kind = static_cast<uint32_t>(r.MeterType);
    // Only bit 0 follows HasClip. Flags of 0x6 become 0x7 with it, and 0x7 becomes 0x6 without it.
    info.m_flags = (info.m_flags & ~1u) | (r.HasClip != 0 ? 1u : 0u);
    // A child may fill all 64 bytes: the name is cut to fit with its NUL.
    static_assert(sizeof info.m_name == sizeof r.m_name);
    const size_t n = strnlen(r.m_name, sizeof r.m_name - 1);
    std::memcpy(info.m_name, r.m_name, n);
    info.m_name[n] = '\0';
}

void MidiEventToMPAPI_1(const mvMIDI::MorvaMidiEvent& e, MPAPI_1MidiRecord& r) noexcept
{
    uint32_t bytes;
    // The first four bytes are taken in memory order, so the number depends on the machine: on a
    // little-endian one, 90 3C 64 00 reads as 0x00643C90.
    std::memcpy(&bytes, e.m_bytes, sizeof bytes);
    r.m_members[0] = e.m_struct_size;
    // A negative offset keeps its bit pattern in the unsigned member: -1 becomes 0xFFFFFFFF.
    r.m_members[1] = static_cast<uint32_t>(e.m_sample_offset);
    r.m_members[2] = bytes;
    r.m_members[3] = e.m_length;
    // The same four bytes as in the third member, so the two places agree.
    r.m_data = bytes;
}

}  // namespace mvMorvaV14_0_83_84
