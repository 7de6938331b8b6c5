// The records of the older interface, their conversions, and the older
// callback dispatcher with a recording host that copies what it is handed.

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosting/MCCallBack_MPAPI_1.h"
#include "hosting/MPAPI_1Conversions.h"
#include "platform/morvalib/MCStMemObj.h"

using namespace mvMorvaV14_0_83_84;
using PluginViewManager::MCEventData;
using ProcessMemory::SDSPReqRes;
using ProcessMemory::SExternBuffDesc;
using ProcessMemory::SProcessMemoryInfo;
using ProcessMemory::SProcessMemoryReply;

namespace {

// Writes the object representation of v at a byte offset. Going through memcpy keeps this valid at
// offsets that are not aligned for T and avoids aliasing trouble; T must be trivially copyable. T
// also fixes the width written, so callers name it: a bare 7 would be stored as a four-byte int
// even where an eight-byte field is meant. There is no bounds check, so the caller has to keep at
// + sizeof(T) inside the buffer.
template <class T>
void PutAt(uint8_t* bytes, size_t at, T v)
{
    std::memcpy(bytes + at, &v, sizeof v);
}

// The reading counterpart of PutAt, with the same conditions on the offset. T cannot be deduced
// from the arguments, so each call spells out the width and signedness it expects, which lets the
// tests pin the binary layout independently of the struct's member names.
template <class T>
T GetAt(const void* bytes, size_t at)
{
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(bytes) + at, sizeof v);
    return v;
}

TEST(OlderRecords, CoordinatesRoundHalfAwayAndKeepTheLow16BitsOfAnyValue)
{
    // The expected values follow from rounding first and then keeping 16 bits as a signed number.
    // 40000 becomes 40000 - 65536 = -25536; 32767.5 rounds to 32768, which wraps to -32768;
    // 65535.5 rounds to 65536, whose low 16 bits are 0. 3e9 is 0xB2D05E00, so 0x5E00 = 24064
    // remains, while 1e30 is a multiple of 65536 and leaves 0. NaN and the infinities must give 0.
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double in;
        int16_t out;
    } cases[] = {
        {10.5, 11}, {-10.5, -11}, {0.49, 0},    {40000.0, -25536}, {32767.5, -32768}, {-32768.4, -32768}, {65535.5, 0},
        {1e30, 0},  {-1e30, 0},   {3e9, 24064}, {std::nan(""), 0}, {inf, 0},          {-inf, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MPAPI_1Coordinate(c.in), c.out) << c.in;
}

TEST(OlderRecords, NewRecordsHoldTheirDefaults)
{
    MPAPI_1ComponentRecord r;
    // The defaults are read as raw bytes at fixed offsets, so moving or resizing an earlier member
    // makes this test fail even if the member names still match.
    const auto* b = reinterpret_cast<const uint8_t*>(&r);
    // Three four-byte codes lie side by side from 1044, and the comparison as text also fixes the
    // order of the bytes within each code.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 1044), 12), "0???0???Trnq");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 1208), 4), "0???");
    EXPECT_EQ(GetAt<uint64_t>(b, 8), 1608u);
    // The process code description is a record nested at offset 1192 with its own size at the same
    // relative offset 8 as the outer record. Its code at 1208 is therefore 16 bytes into it.
    EXPECT_EQ(GetAt<uint64_t>(b, 1192 + 8), 168u);
    MPAPI_1ExternalBuffer e;
    // 0x3F is the character '?', so an unset memory space reads as four question marks.
    EXPECT_EQ(e.MemSpace, 0x3F3F3F3Fu);
}

TEST(OlderRecords, ComponentRoundTripKeepsWhatTheFrameworkHolds)
{
    for (const uint32_t kind : {1u, 2u}) {
        MorvaComponentInfo in;
        in.m_kind = kind;
        in.SetFilePath("/plugins/Older Shell.so");
        in.m_type_code = MCFourCC("raPI");
        in.m_component_code = MCFourCC("OldA");
        in.m_manufacturer_code = MCFourCC("Morv");
        in.m_flags = 2;
        // The version is packed with the major number above bit 16, so 3, 4, 5 is 0x030405, and
        // the record must unpack it with 3 as its first number.
        in.m_version = (3u << 16) | (4u << 8) | 5u;
        in.SetPluginName("Older A");
        in.SetManufacturerName("Morva");
        Utf8ToUtf16("older-a-id", in.m_plugin_id, MorvaComponentInfo::kTextUnits);
        in.m_proc_code_desc = {2, 6, 1, 0x40};

        MPAPI_1ComponentRecord r;
        ComponentInfoToMPAPI_1(in, r);
        const auto* b = reinterpret_cast<const uint8_t*>(&r);
        EXPECT_EQ(r.m_kind_flag, kind == 1 ? 1 : 0);  // only a first field of 1 is flagged
        EXPECT_EQ(GetAt<uint32_t>(b, 1044), in.m_type_code);
        EXPECT_EQ(GetAt<uint32_t>(b, 1048), in.m_component_code);
        EXPECT_EQ(GetAt<uint32_t>(b, 1052), in.m_manufacturer_code);
        EXPECT_EQ(GetAt<uint32_t>(b, 1208), 0x40u);
        EXPECT_STREQ(r.m_module_path, "/plugins/Older Shell.so");
        EXPECT_EQ(r.m_plugin_version.m_numbers[0], 3u);
        // The record has pointer members for which the framework's form supplies no storage, so
        // the conversion has to leave them null for whoever receives the record.
        EXPECT_EQ(r.m_proc_code_desc.m_buffers, nullptr);

        r.m_kind_flag = 2;  // read back as it is
        MorvaComponentInfo out;
        MPAPI_1ToComponentInfo(r, out);
        EXPECT_EQ(out.m_kind, 2u);
        // The record keeps only a flag for the kind, and it was just overwritten with 2, so the
        // kind cannot survive the trip. Restoring it here lets the equality below judge the
        // remaining fields.
        out.m_kind = in.m_kind;
        EXPECT_TRUE(out == in);
        EXPECT_EQ(out.m_flags, 2u);
        EXPECT_EQ(out.m_proc_code_desc.m_num_outputs, 6u);
        EXPECT_EQ(out.m_proc_code_desc.m_flags, 0x40u);
        char id[64];
        Utf16ToUtf8(out.m_plugin_id, MorvaComponentInfo::kTextUnits, id, sizeof id);
        EXPECT_STREQ(id, "older-a-id");
    }
}

// Fills the record by raw offset, converts it to the framework's form and back, and compares the
// bytes. Checking the named fields in between matters: two conversions that mixed up the same pair
// of fields would cancel out in a plain round trip.
TEST(OlderRecords, ComponentRecordCarriesTheDescriptionVersionsCreationValueAndDisplayName)
{
    MPAPI_1ComponentRecord r;
    auto* b = reinterpret_cast<uint8_t*>(&r);
    const std::string name63(63, 'd');
    PutAt<uint32_t>(b, 1184, 7);  // creation value
    // Each version record takes 32 bytes, with its four numbers after the first 16: 1120 + 32 =
    // 1152 is the second one, and 1152 + 32 = 1184 is where the creation value starts. The two
    // series start at 10 and 20, so swapped versions are noticed.
    for (uint32_t i = 0; i < 4; ++i) {
        PutAt<uint32_t>(b, 1120 + 16 + 4 * i, 10 + i);
        PutAt<uint32_t>(b, 1152 + 16 + 4 * i, 20 + i);
    }
    // 63 characters is the longest text that still leaves room for a NUL in the 64-byte field, so
    // this name must pass uncut.
    std::memcpy(b + 1192 + 24, name63.data(), 63);  // the description's name
    // Eight consecutive values, 100 to 107, so every misplaced field shows up as a specific wrong
    // number.
    for (uint32_t i = 0; i < 8; ++i)
        PutAt<uint32_t>(b, 1192 + 88 + 4 * i, 100 + i);
    PutAt<int32_t>(b, 1192 + 20, -3);
    PutAt<int32_t>(b, 1192 + 152, -4);
    PutAt<uint32_t>(b, 1192 + 156, 77);
    PutAt<uint32_t>(b, 1192 + 160, 5);  // any non-zero flag is true
    std::memcpy(b + 1512, "Shown Name", 11);

    MorvaComponentInfo info;
    MPAPI_1ToComponentInfo(r, info);
    EXPECT_EQ(info.m_creation_value, 7u);
    EXPECT_EQ(std::vector<uint32_t>(info.m_first_version, info.m_first_version + 4),
              (std::vector<uint32_t>{10, 11, 12, 13}));
    EXPECT_EQ(std::vector<uint32_t>(info.m_second_version, info.m_second_version + 4),
              (std::vector<uint32_t>{20, 21, 22, 23}));
    const CProcCodeDesc& d = info.m_proc_code_desc;
    EXPECT_EQ(std::string(d.m_name), name63);
    EXPECT_EQ(std::vector<uint32_t>(d.m_leading_values, d.m_leading_values + 4),
              (std::vector<uint32_t>{100, 101, 102, 103}));
    // The fifth to eighth values: the highest rate, inputs, side-chain inputs, outputs.
    EXPECT_EQ(d.m_max_sample_rate, 104u);
    EXPECT_EQ(d.m_num_inputs, 105u);
    EXPECT_EQ(d.m_num_side_chain_inputs, 106u);
    EXPECT_EQ(d.m_num_outputs, 107u);
    EXPECT_EQ(d.m_short1, -3);
    EXPECT_EQ(d.m_short2, -4);
    EXPECT_EQ(d.m_following, 77u);
    EXPECT_EQ(d.m_flag, 1u);
    EXPECT_STREQ(info.m_display_name, "Shown Name");

    MPAPI_1ComponentRecord back;
    ComponentInfoToMPAPI_1(info, back);
    const auto* o = reinterpret_cast<const uint8_t*>(&back);
    // Offset and size pairs that must come back byte for byte. The flag at 1192 + 160 is left out
    // because it is normalised on the way in: 5 was written, the framework's form holds 1, and 1
    // is written back. It gets its own check after the loop.
    const std::pair<size_t, size_t> fields[] = {{1120 + 16, 16}, {1152 + 16, 16}, {1184, 4},
                                                {1192 + 16, 4},  {1192 + 20, 4},  {1192 + 24, 64},
                                                {1192 + 88, 32}, {1192 + 152, 8}, {1512, 64}};
    for (const auto& [at, size] : fields) {
        SCOPED_TRACE(at);
        EXPECT_EQ(std::memcmp(o + at, b + at, size), 0);
    }
    EXPECT_EQ(GetAt<uint32_t>(o, 1192 + 160), 1u);
    EXPECT_EQ(back.m_proc_code_desc.m_buffers, nullptr);
    EXPECT_EQ(back.m_proc_code_desc.m_words, nullptr);

    // Texts that fill their fields without a NUL come back cut at 63.
    std::memset(b + 1192 + 24, 'x', 64);
    std::memset(b + 1512, 'y', 64);
    MPAPI_1ToComponentInfo(r, info);
    EXPECT_EQ(std::string(info.m_proc_code_desc.m_name), std::string(63, 'x'));
    EXPECT_EQ(std::string(info.m_display_name), std::string(63, 'y'));
}

TEST(OlderRecords, ComponentTextsFromAChildAreCutInsideTheirFields)
{
    MPAPI_1ComponentRecord r;
    // Filling by sizeof leaves no NUL anywhere in the three texts, as a record from another
    // process might arrive. The conversion must take its limits from the field sizes.
    std::memset(r.m_module_path, 'p', sizeof r.m_module_path);
    std::memset(r.m_plugin_name, 'n', sizeof r.m_plugin_name);
    std::memset(r.m_second_text, 's', sizeof r.m_second_text);
    MorvaComponentInfo out;
    MPAPI_1ToComponentInfo(r, out);
    // Larger than the longest expected result, so the lengths measured below come from the
    // conversion and not from this buffer.
    char text[2048];
    out.GetPluginName(text, sizeof text);
    EXPECT_EQ(std::strlen(text), 63u);
    out.GetManufacturerName(text, sizeof text);
    EXPECT_EQ(std::strlen(text), 63u);
    out.GetFilePath(text, sizeof text);
    // Two limits apply to the path, the record's field and the framework's own buffer, each less
    // one for the NUL; the smaller one decides.
    EXPECT_EQ(std::strlen(text), std::min<size_t>(1023, MorvaComponentInfo::kPathUnits - 1));
}

// --- events ---

MCEventData FilledEvent()
{
    // Gives the fields mostly distinct values so that crossed fields are noticed. The mouse-down
    // pair has halves of both signs to show the rounding, the timestamp uses its full 64 bits so a
    // narrowing would show, and the last two values of the quad are whole because they are
    // compared after passing through the record's separate second pair.
    MCEventData e;
    e.m_x = 12;
    e.m_y = -13;
    e.m_modifiers = 0b1010;
    e.m_char_code = 'q';
    e.m_key_code = 81;
    e.m_click_count = 1;
    e.m_timestamp_us = 0x1122334455667788ull;
    const int16_t a[4] = {1, 2, 3, 4};
    std::memcpy(e.m_block_a, a, sizeof a);
    e.m_pair_b[0] = 5;
    e.m_pair_b[1] = 6;
    e.m_mouse_down[0] = 10.5f;
    e.m_mouse_down[1] = -10.5f;
    e.m_previous[0] = 7;
    e.m_previous[1] = 8;
    e.m_point_c[0] = 9;
    e.m_point_c[1] = 10;
    e.m_delta[0] = -1;
    e.m_delta[1] = 2;
    e.m_wheel_axis = 1;
    e.m_wheel_delta = -3;
    e.m_buttons[1] = 1;
    e.m_byte_e = 0xEE;
    e.m_menu_ref = 0xABCDEF;
    e.m_point_d[0] = 20;
    e.m_point_d[1] = 21;
    e.m_quad_f[0] = 0.25f;
    e.m_quad_f[1] = 0.75f;
    e.m_quad_f[2] = 30;
    e.m_quad_f[3] = 31;
    return e;
}

// Checks what has to survive at any combination of versions. It is tied to FilledEvent: the
// mouse-down values are compared with fixed results, because 10.5 and -10.5 come back as 11 and
// -11 and not as they went in. The timestamp, second point and quad depend on the version and are
// left to the caller.
void ExpectVersion1Fields(const MCEventData& in, const MCEventData& out)
{
    EXPECT_EQ(out.m_x, in.m_x);
    EXPECT_EQ(out.m_y, in.m_y);
    // Only the low four modifier bits are promised across the conversion, so higher bits are
    // masked off on both sides.
    EXPECT_EQ(out.m_modifiers & 0xFu, in.m_modifiers & 0xFu);
    EXPECT_EQ(out.m_char_code, in.m_char_code);
    EXPECT_EQ(out.m_key_code, in.m_key_code);
    EXPECT_EQ(out.m_click_count, in.m_click_count);
    EXPECT_EQ(0, std::memcmp(out.m_block_a, in.m_block_a, sizeof in.m_block_a));
    EXPECT_EQ(out.m_pair_b[0], in.m_pair_b[0]);
    EXPECT_EQ(out.m_pair_b[1], in.m_pair_b[1]);
    EXPECT_EQ(out.m_mouse_down[0], 11.0f);  // rounded half away from zero
    EXPECT_EQ(out.m_mouse_down[1], -11.0f);
    EXPECT_EQ(out.m_previous[1], in.m_previous[1]);
    EXPECT_EQ(out.m_point_c[0], in.m_point_c[0]);
    EXPECT_EQ(out.m_delta[0], in.m_delta[0]);
    EXPECT_EQ(out.m_wheel_axis, in.m_wheel_axis);
    EXPECT_EQ(out.m_wheel_delta, in.m_wheel_delta);
    EXPECT_EQ(out.m_buttons[1], 1);
    EXPECT_EQ(out.m_byte_e, in.m_byte_e);
    EXPECT_EQ(out.m_menu_ref, in.m_menu_ref);
}

TEST(OlderRecords, EventRoundTripCarriesWhatBothVersionsHold)
{
    // Later fields are carried only when both the record's version and the struct version allow
    // it: 3 with 2 and 2 with 3 both stop at the version 2 fields. A record version of 11 is not
    // taken as newer than 3; it gets the version 1 fields alone, as do struct versions 1 and -1.
    const struct {
        int32_t record_version;
        int32_t struct_version;
        bool v2;
        bool v3;
    } cases[] = {
        {3, 3, true, true},     {3, 2, true, false},  {2, 3, true, false},   {1, 3, false, false},
        {11, 11, false, false}, {3, 1, false, false}, {3, -1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "record " << c.record_version << " struct " << c.struct_version);
        const MCEventData in = FilledEvent();
        MPAPI_1EventRecord r;
        // The version has to be in the header before the conversion, which reads it to decide
        // which fields to fill.
        r.m_header.m_version = c.record_version;
        EventDataToMPAPI_1(in, r, c.struct_version);
        EXPECT_EQ(r.m_point_d[0], c.v2 ? 20 : 0);
        EXPECT_EQ(r.m_quad_f01[1], c.v2 ? 0.75f : 0.0f);
        EXPECT_EQ(r.m_quad_f23[1], c.v2 ? 31 : 0);
        EXPECT_EQ(r.m_value_g, c.v3 ? in.m_timestamp_us : 0u);

        // A new event for each case, so a field that is not carried shows its default of 0 and not
        // a value left from an earlier case.
        MCEventData out;
        MPAPI_1EventToEventDataVersioned(r, out, c.struct_version);
        ExpectVersion1Fields(in, out);
        EXPECT_EQ(out.m_point_d[1], c.v2 ? 21.0f : 0.0f);
        EXPECT_EQ(out.m_quad_f[0], c.v2 ? 0.25f : 0.0f);
        EXPECT_EQ(out.m_quad_f[3], c.v2 ? 31.0f : 0.0f);
        EXPECT_EQ(out.m_timestamp_us, c.v3 ? in.m_timestamp_us : 0u);
    }
}

// --- touches ---

std::vector<uint8_t> TouchRecord(uint8_t flags, float x, float y, uint64_t first, uint64_t second)
{
    // Builds one touch record in the framework's layout. Passing x and also -x makes one argument
    // test rounding in both directions, and the fixed 40000 tests the wrap to 16 bits. Bytes that
    // are not set stay zero.
    std::vector<uint8_t> t(kFrameworkTouchRecordSize, 0);
    t[0] = flags;
    PutAt<uint32_t>(t.data(), 4, 0x77);
    PutAt<float>(t.data(), 8, x);
    PutAt<float>(t.data(), 12, y);
    PutAt<float>(t.data(), 16, -x);
    PutAt<float>(t.data(), 20, 40000.0f);
    t[40] = 0x5A;
    PutAt<uint64_t>(t.data(), 48, first);
    PutAt<uint64_t>(t.data(), 64, second);
    return t;
}

TEST(OlderRecords, TouchListsTakeWholeRecordsAndTheSecondValueFromVersion2)
{
    for (const int32_t structVersion : {1, 2}) {
        // Six trailing bytes are less than a whole record, so they must be ignored: the list keeps
        // two entries and the same size either way.
        for (const size_t extra : {size_t{0}, size_t{6}}) {
            SCOPED_TRACE(testing::Message() << "struct " << structVersion << " extra " << extra);
            Utils::MCStMemObj touches;
            const auto a = TouchRecord(0xFF, 10.5f, 1.0f, 1, 2);
            const auto b = TouchRecord(0x03, -2.5f, std::nanf(""), 3, 4);
            touches.Append(a.data(), a.size());
            touches.Append(b.data(), b.size());
            const std::vector<uint8_t> tail(extra, 0xCC);
            touches.Append(tail.data(), tail.size());

            Utils::MCStMemObj list;
            ASSERT_TRUE(MemObjToMPAPI_1Records(touches, list, structVersion));
            // The size is 24 bytes of header plus two entries of 40, which is 104. It is asserted,
            // not just expected, because the reads below use fixed offsets up to the last entry.
            ASSERT_EQ(list.Size(), 104u);
            EXPECT_EQ(GetAt<uint64_t>(list.Data(), 0), 2u);
            EXPECT_EQ(GetAt<uint64_t>(list.Data(), 8), 64u);
            EXPECT_EQ(GetAt<uint32_t>(list.Data(), 16), 2u);
            const uint8_t* e0 = list.Data() + 24;
            // The second entry starts 40 bytes after the first, at 24 + 40 = 64.
            const uint8_t* e1 = list.Data() + 64;
            EXPECT_EQ(GetAt<uint64_t>(e0, 0), 1u);
            EXPECT_EQ(GetAt<uint32_t>(e0, 8), 0x77u);
            // 10.5 rounds away from zero to 11 and its negation to -11. 40000 does not fit in 16
            // signed bits and wraps to -25536, the same rule as MPAPI_1Coordinate.
            EXPECT_EQ(GetAt<int16_t>(e0, 12), 11);
            EXPECT_EQ(GetAt<int16_t>(e0, 16), -11);
            EXPECT_EQ(GetAt<int16_t>(e0, 18), -25536);
            EXPECT_EQ(GetAt<uint32_t>(e0, 20), 0x1Fu);  // bits 0 to 4 only
            EXPECT_EQ(e0[24], 0x5A);
            EXPECT_EQ(GetAt<int16_t>(e1, 12), -3);
            EXPECT_EQ(GetAt<int16_t>(e1, 14), 0);  // NaN
            // The entry keeps room for the second value at either version, so its size does not
            // change; below version 2 the place holds 0.
            EXPECT_EQ(GetAt<uint64_t>(e0, 32), structVersion >= 2 ? 2u : 0u);
            EXPECT_EQ(GetAt<uint64_t>(e1, 32), structVersion >= 2 ? 4u : 0u);
        }
    }
}

// --- automation information ---

TEST(OlderRecords, AutomationInfoRoundTripCarriesVersion11FieldsOnlyAtVersion11)
{
    for (const int32_t structVersion : {11, 10}) {
        SCOPED_TRACE(structVersion);
        ControllerAutomationInfoVer11 in = ControllerAutomationInfoVer11::Request(2);
        // Starts at 4 to keep the leading field that Request set. The factor 7 is odd, so the
        // pattern repeats only after 256 bytes, and a block copied from a nearby wrong offset does
        // not match.
        for (size_t i = 4; i < ControllerAutomationInfoVer11::kSize; ++i)
            in.m_bytes[i] = static_cast<uint8_t>(i * 7 + 1);
        MPAPI_1AutomationInfoRecord r;
        // Marks the version 11 fields with a value the pattern does not have at the places
        // checked, so an untouched field can be told from a copied one.
        std::memset(r.m_block128, 0xAB, sizeof r.m_block128);
        r.m_byte11 = 0xAB;
        AutomationInfoToMPAPI_1(in, r, structVersion);
        const auto* rb = reinterpret_cast<const uint8_t*>(&r);
        // The record's leading number is 11 even when the struct version is 10; the struct version
        // only decides whether the later fields are copied.
        EXPECT_EQ(GetAt<int32_t>(rb, 0), 11);
        // The blocks sit at different offsets in the two forms: bytes 4 to 23 go to 16, bytes 24
        // to 138 go to 40, and bytes 144 to 175 go to 160. Bytes 139 to 143 belong to none of
        // these ranges, so nothing is expected of them.
        EXPECT_EQ(0, std::memcmp(rb + 16, in.m_bytes + 4, 20));
        EXPECT_EQ(0, std::memcmp(rb + 40, in.m_bytes + 24, 16 + 96 + 3));
        EXPECT_EQ(0, std::memcmp(rb + 160, in.m_bytes + 144, 32));
        EXPECT_EQ(r.m_byte11, structVersion >= 11 ? in.m_bytes[176] : 0xAB);
        // The 128-byte block begins at byte 177, right after the single byte at 176, so its
        // element 5 is byte 182.
        EXPECT_EQ(r.m_block128[5], structVersion >= 11 ? in.m_bytes[182] : 0xAB);

        ControllerAutomationInfoVer11 out;
        std::memset(out.m_bytes, 0xCD, sizeof out.m_bytes);
        MPAPI_1ToAutomationInfo(r, out, structVersion);
        EXPECT_EQ(out.m_bytes[0], 0xCD);  // the leading field is not carried
        // 135 bytes are the first two blocks together, 20 + 115, which are adjacent in this form
        // though not in the record.
        EXPECT_EQ(0, std::memcmp(out.m_bytes + 4, in.m_bytes + 4, 135));
        EXPECT_EQ(0, std::memcmp(out.m_bytes + 144, in.m_bytes + 144, 32));
        // At version 11 the last 129 bytes are the single byte and the block of 128. At version 10
        // the 0xCD fill must remain, which shows that the record's 0xAB bytes were not read
        // either.
        if (structVersion >= 11)
            EXPECT_EQ(0, std::memcmp(out.m_bytes + 176, in.m_bytes + 176, 129));
        else
            EXPECT_EQ(out.m_bytes[180], 0xCD);
    }
}

// --- DSP resource requests, process memory, meters ---

SDSPReqRes FilledRequest(uint32_t buffers)
{
    // The buffers argument must not exceed SDSPReqRes::kMaxExternBuffers, since the entries are
    // written straight into the request's list. Counts start at 1 and the refCon values go
    // negative, so the sign and the order of entries are tested as well.
    SDSPReqRes q;
    q.DSPReqResFlags = 3;
    q.internalX = 4;
    q.internalY = 5;
    q.internalP = 6;
    q.MaxSampleRate = 96000;
    q.NumInputs = 2;
    q.NumSideChainInputs = 1;
    q.NumOutputs = 6;
    q.FirstSideChainChannel = 2;
    q.cycleCount = 100;
    q.resID = 7;
    q.procSpec = {3, 2};
    q.idleCodeResID = 8;
    q.idleInternalP = 9;
    for (uint32_t i = 0; i < buffers; ++i) {
        q.externalBuffers[i].MemSpace = MCFourCC("XMem");
        q.externalBuffers[i].Count = static_cast<int32_t>(i + 1);
        q.externalBuffers[i].refCon = -static_cast<int64_t>(i);
        q.externalBuffers[i].memAlign = 16;
    }
    q.externalBuffersNum = buffers;
    return q;
}

TEST(OlderRecords, DSPRequestRoundTripKeepsEveryCarriedField)
{
    const SDSPReqRes in = FilledRequest(3);
    MPAPI_1DSPReqResRecord r;
    // The conversion does not allocate. The caller supplies the array and states its size before
    // the call, and the array has to outlive both conversions because the record only points to
    // it.
    std::vector<MPAPI_1ExternalBuffer> array(3);
    r.externalBuffers = array.data();
    r.externalBuffersNum = 3;
    DSPReqResToMPAPI_1(in, r);
    SDSPReqRes out;
    MPAPI_1ToDSPReqRes(r, out);
    EXPECT_TRUE(out == in);
    EXPECT_EQ(out.procSpec, in.procSpec);
    EXPECT_EQ(out.cycleCount, 100);
}

TEST(OlderRecords, DSPRequestListsFollowTheRecordsArray)
{
    const SDSPReqRes filled = FilledRequest(2);
    {
        // A new record has no array: nothing copied, the count still set.
        MPAPI_1DSPReqResRecord r;
        DSPReqResToMPAPI_1(filled, r);
        EXPECT_EQ(r.externalBuffersNum, 2u);
        EXPECT_EQ(r.externalBuffers, nullptr);
        // Starts from a filled request to show that a null array leaves the existing entries
        // alone; entry 1 still has its count of 2.
        SDSPReqRes q = filled;
        MPAPI_1ToDSPReqRes(r, q);
        EXPECT_EQ(q.externalBuffersNum, 2u);
        EXPECT_EQ(q.externalBuffers[1].Count, 2);
    }
    {
        MPAPI_1DSPReqResRecord r;
        std::vector<MPAPI_1ExternalBuffer> array(3);
        for (int i = 0; i < 3; ++i)
            array[i].Count = 50 + i;
        r.externalBuffers = array.data();
        r.externalBuffersNum = 3;
        SDSPReqRes q;
        MPAPI_1ToDSPReqRes(r, q);
        ASSERT_EQ(q.externalBuffersNum, 3u);
        EXPECT_EQ(q.externalBuffers[2].Count, 52);
        EXPECT_EQ(q.externalBuffers[2].MemSpace.Code(), MCFourCC::kUnknown);
    }
    {
        // A child's count beyond the framework's list fills the list only.
        MPAPI_1DSPReqResRecord r;
        // The array has just as many entries as the framework's list can hold while the count
        // claims a billion, so a loop that trusted the count would read past the end of the array.
        std::vector<MPAPI_1ExternalBuffer> array(SDSPReqRes::kMaxExternBuffers);
        r.externalBuffers = array.data();
        r.externalBuffersNum = 1000000000;
        SDSPReqRes q;
        MPAPI_1ToDSPReqRes(r, q);
        EXPECT_EQ(q.externalBuffersNum, SDSPReqRes::kMaxExternBuffers);
    }
}

TEST(OlderRecords, ProcessMemoryRequestAndReplyRoundTrip)
{
    MPAPI_1PmRqRecord request;
    MPAPI_1ExternalBuffer buffers[2];
    buffers[0].Count = 5;
    buffers[1].Count = 6;
    buffers[1].lNumWaitStates = 3;
    request.m_value1 = 1;
    request.m_value2 = 2;
    request.m_value3 = 3;
    request.m_num_buffers = 2;
    request.m_buffers = buffers;
    std::memset(request.m_name, 'n', sizeof request.m_name);  // 64 characters, no NUL
    SProcessMemoryInfo info;
    // Begins with more entries than the request has, so the conversion must shrink the list to 2
    // and not merely overwrite its start.
    info.ExternBuffers.resize(7);
    MPAPI_1InfoToHost(request, info);
    EXPECT_EQ(info.Value1, 1u);
    EXPECT_EQ(info.Value2, 2u);
    EXPECT_EQ(info.Value3, 3u);
    ASSERT_EQ(info.ExternBuffers.size(), 2u);
    EXPECT_EQ(info.ExternBuffers[1].lNumWaitStates, 3);
    EXPECT_EQ(info.Name.Length(), 63u);

    // Three entries offered for three are copied. With room for only two, entry 2 stays untouched,
    // yet the record's count still becomes 3, so the child can learn how many the host returned.
    // An empty list sets the count to 0.
    const struct {
        uint64_t record_count;
        size_t list;
        bool copied;
    } cases[] = {{3, 3, true}, {2, 3, false}, {0, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.record_count << " vs " << c.list);
        SProcessMemoryReply reply;
        for (int i = 0; i < 10; ++i)
            reply.Words[i] = 100 + i;
        reply.Name = "coefs";
        reply.Value = 42;
        reply.ExternBuffers.resize(c.list);
        for (size_t i = 0; i < c.list; ++i)
            reply.ExternBuffers[i].Offset = static_cast<int32_t>(10 * i + 1);
        MPAPI_1HostReplyRecord answer;
        // Always three entries, whatever count the record states, so that entry 2 can be inspected
        // in every case. When copied, its offset is 10 * 2 + 1 = 21.
        std::vector<MPAPI_1ExternalBuffer> array(3);
        answer.m_buffers = array.data();
        answer.m_num_buffers = c.record_count;
        HostReplyToMPAPI_1(reply, answer);
        EXPECT_EQ(answer.m_words[9], 109u);
        EXPECT_STREQ(answer.m_name, "coefs");
        EXPECT_EQ(answer.m_value, 42u);
        EXPECT_EQ(answer.m_num_buffers, c.list);
        EXPECT_EQ(array[2].Offset, c.copied ? 21 : 0);
    }
    // An empty name leaves the child's name as it was.
    MPAPI_1HostReplyRecord answer;
    std::strcpy(answer.m_name, "mine");
    HostReplyToMPAPI_1(SProcessMemoryReply{}, answer);
    EXPECT_STREQ(answer.m_name, "mine");
}

TEST(OlderRecords, MeterNamesAreCutAt63AndTerminated)
{
    // A short name, the longest that fits with a NUL, and one that fills 64 bytes with no
    // terminator and so must lose its last character.
    for (const size_t length : {size_t{5}, size_t{63}, size_t{64}}) {
        MPAPI_1MeterInfoRecord r;
        r.MeterRef = 3;
        r.MeterType = 1;
        r.HasClip = 1;
        std::memset(r.m_name, 'A', length);
        MorvaMeterInfo info;
        // The target is filled with non-zero bytes so that the right length can only come from a
        // terminator the conversion writes itself.
        std::memset(info.m_name, 'Z', sizeof info.m_name);
        CopyMPAPI_1Name(r, info);
        EXPECT_EQ(std::strlen(info.m_name), std::min<size_t>(length, 63));
        EXPECT_EQ(info.m_channel, 3u);
        EXPECT_EQ(info.m_kind, 1u);
        EXPECT_EQ(info.m_flags & 1u, 1u);
    }
}

// --- the callback dispatcher ---

struct HostSaw {
    // What the host saw in its latest call, held by value: the objects behind the arguments may
    // exist only during that call, while the checks run after it has returned. The raw arguments
    // are kept too, but only pointers the test itself owns may be followed later.
    int32_t selector = -1;
    int64_t refcon = 0;
    intptr_t a1 = 0, a2 = 0, a3 = 0;
    std::string block;           // 29: the memory object's bytes
    SProcessMemoryInfo request;  // 38
    MCEventData event;           // 80
};

HostSaw g_saw;
// The host's answer to whichever selector it gets. A test sets it before dispatching.
int32_t g_answer = 0;

int32_t CopyingHost(int32_t selector, int64_t refcon, intptr_t a1, intptr_t a2, intptr_t a3)
{
    // Starts from a blank record so nothing copied in an earlier call can satisfy a later check.
    g_saw = HostSaw{};
    g_saw.selector = selector;
    g_saw.refcon = refcon;
    g_saw.a1 = a1;
    g_saw.a2 = a2;
    g_saw.a3 = a3;
    // The pointer casts below hold only for the framework's forms, so this host has to be reached
    // through the dispatcher for these selectors and never handed the older records directly. Null
    // arguments are accepted and leave the copies at their defaults.
    if (selector == 29 && a1) {
        const auto* m = reinterpret_cast<const Utils::MCStMemObj*>(a1);
        g_saw.block.assign(reinterpret_cast<const char*>(m->Data()), m->Size());
    }
    if (selector == 38 && a1 && a3) {
        g_saw.request = *reinterpret_cast<const SProcessMemoryInfo*>(a1);
        auto* reply = reinterpret_cast<SProcessMemoryReply*>(a3);
        reply->Words[0] = 0xAA;
        reply->Name = "granted";
        reply->Value = 0xBB;
        // Two entries match the two that the test's answer record offers, which is the condition
        // for their being copied back.
        reply->ExternBuffers.resize(2);
        reply->ExternBuffers[1].Count = 77;
    }
    if (selector == 80 && a2)
        g_saw.event = *reinterpret_cast<const MCEventData*>(a2);
    return g_answer;
}

TEST(OlderCallback, ConvertingSelectorsReachTheHostInTheFrameworksForms)
{
    MCCallBack_MPAPI_1 cb;
    cb.SetHostCallback(&CopyingHost, 0x5150);
    // The dispatcher finds its callback object through this number, so cb must stay alive during
    // each dispatch. The host receives the other value, 0x5150, given to SetHostCallback.
    const int64_t refcon = reinterpret_cast<intptr_t>(&cb);
    g_answer = 9;  // what the host answers; the converting selectors still answer 0

    char code[] = "process code";
    // The 12 counts the characters without the NUL, so the length must come from the block and not
    // from a search for a terminator.
    MPAPI_1MemBlock block{code, 12};
    MPAPI_1MemBlock empty{};
    int64_t functionRef = 0;
    MPAPI_1PmRqRecord request;
    MPAPI_1ExternalBuffer requestBuffers[3];
    requestBuffers[2].Count = 33;
    request.m_value1 = 7;
    request.m_num_buffers = 3;
    request.m_buffers = requestBuffers;
    std::strcpy(request.m_name, "states");
    MPAPI_1HostReplyRecord answer;
    MPAPI_1ExternalBuffer answerBuffers[2];
    answer.m_num_buffers = 2;
    answer.m_buffers = answerBuffers;
    MPAPI_1EventRecord event;
    event.m_mouse[0] = 123;
    event.m_mouse_down[1] = -7;
    event.m_key_code = 65;
    event.m_value_g = 99;  // version 3: not a field the callback takes
    bool docked = false;

    // The checks run right after their own dispatch and capture the locals by reference, so they
    // can look at both what the host received and what was written back into the caller's records.
    const struct {
        const char* what;
        int32_t selector;
        intptr_t a1, a2, a3;
        std::function<void()> check;
    } cases[] = {
        {"29 block", 29, reinterpret_cast<intptr_t>(&block), reinterpret_cast<intptr_t>("fn"),
         reinterpret_cast<intptr_t>(&functionRef),
         [&] {
             EXPECT_EQ(g_saw.block, "process code");
             EXPECT_NE(g_saw.a1, reinterpret_cast<intptr_t>(&block));  // a copy, in a memory object
             EXPECT_STREQ(reinterpret_cast<const char*>(g_saw.a2), "fn");
             EXPECT_EQ(g_saw.a3, reinterpret_cast<intptr_t>(&functionRef));
         }},
        {"29 empty block", 29, reinterpret_cast<intptr_t>(&empty), 0, 0, [&] { EXPECT_EQ(g_saw.block, ""); }},
        {"29 no block", 29, 0, 0, 0, [&] { EXPECT_EQ(g_saw.selector, 29); }},
        {"38", 38, reinterpret_cast<intptr_t>(&request), 0, reinterpret_cast<intptr_t>(&answer),
         [&] {
             // The request is checked as the host copied it, and the answer as the caller's own
             // record holds it after the return, so both directions of the conversion are covered
             // by one call.
             EXPECT_EQ(g_saw.a2, 0);
             EXPECT_EQ(g_saw.request.Value1, 7u);
             ASSERT_EQ(g_saw.request.ExternBuffers.size(), 3u);
             EXPECT_EQ(g_saw.request.ExternBuffers[2].Count, 33);
             EXPECT_STREQ(g_saw.request.Name.c_str(), "states");
             EXPECT_EQ(answer.m_words[0], 0xAAu);
             EXPECT_STREQ(answer.m_name, "granted");
             EXPECT_EQ(answer.m_value, 0xBBu);
             EXPECT_EQ(answer.m_num_buffers, 2u);
             EXPECT_EQ(answerBuffers[1].Count, 77);
         }},
        {"38 no records", 38, 0, 0, 0, [&] { EXPECT_EQ(g_saw.selector, 38); }},
        {"80", 80, -2, reinterpret_cast<intptr_t>(&event), 0x33,
         [&] {
             // A negative first argument is passed along with its sign; the comparison is made on
             // 32 bits.
             EXPECT_EQ(static_cast<int32_t>(g_saw.a1), -2);
             EXPECT_EQ(g_saw.a3, 0x33);
             EXPECT_EQ(g_saw.event.m_x, 123);
             EXPECT_EQ(g_saw.event.m_mouse_down[1], -7.0f);
             EXPECT_EQ(g_saw.event.m_key_code, 65);
             EXPECT_EQ(g_saw.event.m_timestamp_us, 0u);
         }},
        {"86", 86, 0x11, 0x22, reinterpret_cast<intptr_t>(&docked),
         [&] {
             // For this selector the first two arguments are replaced by 0, whatever the caller
             // passed, and only the pointer in the third goes through.
             EXPECT_EQ(g_saw.a1, 0);
             EXPECT_EQ(g_saw.a2, 0);
             EXPECT_EQ(g_saw.a3, reinterpret_cast<intptr_t>(&docked));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DispatchMPAPI_1Selector(c.selector, refcon, c.a1, c.a2, c.a3), 0);
        EXPECT_EQ(g_saw.selector, c.selector);
        EXPECT_EQ(g_saw.refcon, 0x5150);
        c.check();
    }
}

TEST(OlderCallback, OtherSelectorsPassThroughWithTheHostsAnswer)
{
    MCCallBack_MPAPI_1 cb;
    const int64_t refcon = reinterpret_cast<intptr_t>(&cb);
    // Without a host the dispatcher must answer 0 and not call through an empty function pointer.
    EXPECT_EQ(DispatchMPAPI_1Selector(5, refcon, 1, 2, 3), 0);  // no host yet
    cb.SetHostCallback(&CopyingHost, 0x77);
    // Includes zero, a negative number and values on both sides of the converting selectors.
    // Adding 1000 makes each answer non-zero and different, so -3 must return 997; a fixed 0, as
    // the converting selectors give, would fail.
    for (const int32_t selector : {5, 0, 28, 100, 114, 115, -3}) {
        g_answer = selector + 1000;
        EXPECT_EQ(DispatchMPAPI_1Selector(selector, refcon, 0x10, 0x20, 0x30), selector + 1000);
        EXPECT_EQ(g_saw.selector, selector);
        EXPECT_EQ(g_saw.refcon, 0x77);
        EXPECT_EQ(g_saw.a1, 0x10);
        EXPECT_EQ(g_saw.a2, 0x20);
        EXPECT_EQ(g_saw.a3, 0x30);
    }
    // A zero refcon stands for no callback object, so there is nothing to forward to and the
    // answer is 0 even though a host is set on cb.
    EXPECT_EQ(DispatchMPAPI_1Selector(5, 0, 1, 2, 3), 0);  // no callback object
}

}  // namespace
