// The UTF-8 and UTF-16 conversions of a component's texts, and comparing component records.

#include "platform/morvalib/MorvaComponentInfo.h"

#include <cstring>

namespace mvMorvaV14_0_83_84 {

// Converts text between UTF-8 and fixed UTF-16 fields, and tells whether two component records
// match. The setters pass the caller's text through Utf8ToUtf16 into a field, and the getters
// bring it back through Utf16ToUtf8 into a buffer of the caller's size. A sequence with a missing
// byte, or an unpaired surrogate on the way back, becomes U+FFFD and the conversion goes on. The
// equality operator compares whole buffers, so it depends on the zero tail that Utf8ToUtf16 leaves
// behind a text.
void Utf8ToUtf16(const char* in, char16_t* out, size_t units)
{
    if (!out || units == 0)
        return;
    size_t n = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(in ? in : "");
    while (*s) {
        uint32_t cp;
        int extra;
        if (*s < 0x80) {
            cp = *s;
            extra = 0;
        } else if ((*s & 0xE0) == 0xC0) {
            cp = *s & 0x1F;
            extra = 1;
        } else if ((*s & 0xF0) == 0xE0) {
            cp = *s & 0x0F;
            extra = 2;
        } else if ((*s & 0xF8) == 0xF0) {
            cp = *s & 0x07;
            extra = 3;
        } else {
            cp = 0xFFFD;
            extra = 0;
        }
        ++s;
        for (int i = 0; i < extra; ++i) {
            // The failing byte is not consumed, so the next round decodes it as a start of its
            // own. The terminating NUL fails here too, which keeps a truncated sequence from being
            // read past the end.
            if ((*s & 0xC0) != 0x80) {
                cp = 0xFFFD;
                break;
            }
            // For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (*s++ & 0x3F);
        }
        if (cp > 0x10FFFF)
            cp = 0xFFFD;
        size_t need = cp >= 0x10000 ? 2 : 1;
        // One unit stays free for the NUL: with 64 units and n at 62, a surrogate pair is left out
        // whole.
        if (n + need >= units)
            break;
        if (need == 2) {
            // U+1F600 leaves 0xF600 here, which gives 0xD83D and 0xDE00.
            cp -= 0x10000;
            out[n++] = char16_t(0xD800 + (cp >> 10));
            out[n++] = char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out[n++] = char16_t(cp);
        }
    }
    // Clears the whole tail, not just one unit, so nothing of a longer earlier text remains to
    // upset operator==.
    std::memset(out + n, 0, (units - n) * sizeof(char16_t));
}

void Utf16ToUtf8(const char16_t* in, size_t units, char* out, size_t size)
{
    if (!out || size == 0)
        return;
    size_t n = 0;
    // The unit count bounds the loop as well as the NUL, so a completely filled field is still
    // read within its bounds.
    for (size_t i = 0; i < units && in[i]; ++i) {
        uint32_t cp = in[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units && in[i + 1] >= 0xDC00 && in[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        char buf[4];
        size_t len;
        if (cp < 0x80) {
            buf[0] = char(cp);
            len = 1;
        } else if (cp < 0x800) {
            buf[0] = char(0xC0 | (cp >> 6));
            buf[1] = char(0x80 | (cp & 0x3F));
            len = 2;
        } else if (cp < 0x10000) {
            buf[0] = char(0xE0 | (cp >> 12));
            buf[1] = char(0x80 | ((cp >> 6) & 0x3F));
            buf[2] = char(0x80 | (cp & 0x3F));
            len = 3;
        } else {
            buf[0] = char(0xF0 | (cp >> 18));
            buf[1] = char(0x80 | ((cp >> 12) & 0x3F));
            buf[2] = char(0x80 | ((cp >> 6) & 0x3F));
            buf[3] = char(0x80 | (cp & 0x3F));
            len = 4;
        }
        // Stops before a character that would leave no byte for the NUL; a three-byte character
        // needs size 4 in an empty buffer.
        if (n + len >= size)
            break;
        std::memcpy(out + n, buf, len);
        n += len;
    }
    out[n] = 0;
}

void MorvaComponentInfo::SetFilePath(const char* utf8) { Utf8ToUtf16(utf8, m_file_path, kPathUnits); }
void MorvaComponentInfo::GetFilePath(char* out, size_t size) const { Utf16ToUtf8(m_file_path, kPathUnits, out, size); }
void MorvaComponentInfo::SetPluginName(const char* utf8) { Utf8ToUtf16(utf8, m_plugin_name, kTextUnits); }
void MorvaComponentInfo::GetPluginName(char* out, size_t size) const
{
    Utf16ToUtf8(m_plugin_name, kTextUnits, out, size);
}
void MorvaComponentInfo::SetManufacturerName(const char* utf8) { Utf8ToUtf16(utf8, m_manufacturer_name, kTextUnits); }
void MorvaComponentInfo::GetManufacturerName(char* out, size_t size) const
{
    Utf16ToUtf8(m_manufacturer_name, kTextUnits, out, size);
}
void MorvaComponentInfo::SetCategory(const char* utf8) { Utf8ToUtf16(utf8, m_category, kTextUnits); }
void MorvaComponentInfo::GetCategory(char* out, size_t size) const { Utf16ToUtf8(m_category, kTextUnits, out, size); }

bool MorvaComponentInfo::operator==(const MorvaComponentInfo& o) const
{
    // Units behind the NUL count as well, so whoever fills a text field must zero its rest.
    auto same = [](const char16_t* a, const char16_t* b, size_t n) {
        return std::memcmp(a, b, n * sizeof(char16_t)) == 0;
    };
    // The category and the process-code description take no part: records that differ only there
    // are equal.
    return m_kind == o.m_kind && m_manufacturer_code == o.m_manufacturer_code && m_type_code == o.m_type_code &&
           m_component_code == o.m_component_code && m_version == o.m_version && m_flags == o.m_flags &&
           std::memcmp(&m_id, &o.m_id, sizeof(m_id)) == 0 && same(m_file_path, o.m_file_path, kPathUnits) &&
           same(m_plugin_name, o.m_plugin_name, kTextUnits) && same(m_plugin_id, o.m_plugin_id, kTextUnits) &&
           same(m_manufacturer_name, o.m_manufacturer_name, kTextUnits);
}

}  // namespace mvMorvaV14_0_83_84
