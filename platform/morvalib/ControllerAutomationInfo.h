#pragma once
// ControllerAutomationInfoVer11: the framework's control-information record
// that a child fills under 'caui'. It crosses the module boundary, so it is
// 312 bytes read and written by offset (little-endian), never as a struct.
// The caller sets the record code, the index (or -1 and the parameter
// number) and the "before" values; the child overwrites what it knows.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mvMorvaV14_0_83_84 {

struct ControllerAutomationInfoVer11 {
    static constexpr size_t kSize = 312;
    static constexpr int32_t kRecordCode = 11;
    // Offsets of the fields.
    static constexpr size_t kCodeAt = 0;            // int32, always 11
    static constexpr size_t kIndexAt = 4;           // int32, control index; -1: named by parameter number
    static constexpr size_t kNumValuesAt = 8;       // int64
    static constexpr size_t kNumStatesAt = 16;      // int64, 0 for a continuous control
    static constexpr size_t kShortNameAt = 40;      // length byte, then 31 characters
    static constexpr size_t kPresentAt = 136;       // byte, non-zero when the control exists
    static constexpr size_t kDefaultStateAt = 144;  // double
    static constexpr size_t kStateAt = 152;         // double, -1.0 before the call
    static constexpr size_t kRealAt = 160;          // double, 0.0 before the call
    static constexpr size_t kParamNumberAt = 168;   // int64, -1 unless the caller names one
    static constexpr size_t kNameAt = 177;          // NUL-terminated, at most kNameSize bytes
    static constexpr size_t kNameSize = 128;

    uint8_t m_bytes[kSize] = {};

    // A record asking for control `index`, or for parameter number
    // `paramNumber` when index is -1.
    static ControllerAutomationInfoVer11 Request(int32_t index, int64_t paramNumber = -1) noexcept
    {
        ControllerAutomationInfoVer11 r;
        r.Put<int32_t>(kCodeAt, kRecordCode);
        r.Put<int32_t>(kIndexAt, index);
        r.Put<double>(kDefaultStateAt, -1.0);
        r.Put<double>(kStateAt, -1.0);
        r.Put<double>(kRealAt, 0.0);
        r.Put<int64_t>(kParamNumberAt, paramNumber);
        return r;
    }

    template <typename T>
    T Get(size_t at) const noexcept
    {
        T v;
        std::memcpy(&v, m_bytes + at, sizeof v);
        return v;
    }
    template <typename T>
    void Put(size_t at, T v) noexcept
    {
        std::memcpy(m_bytes + at, &v, sizeof v);
    }

    int32_t GetIndex() const noexcept { return Get<int32_t>(kIndexAt); }
    int64_t GetNumStates() const noexcept { return Get<int64_t>(kNumStatesAt); }
    double GetState() const noexcept { return Get<double>(kStateAt); }
    double GetReal() const noexcept { return Get<double>(kRealAt); }
    int64_t GetParamNumber() const noexcept { return Get<int64_t>(kParamNumberAt); }
    bool IsPresent() const noexcept { return m_bytes[kPresentAt] != 0; }
    // The name up to its NUL, never past the field.
    size_t GetName(char* out, size_t capacity) const noexcept
    {
        if (capacity == 0)
            return 0;
        size_t n = 0;
        while (n < kNameSize && n + 1 < capacity && m_bytes[kNameAt + n] != 0) {
            out[n] = static_cast<char>(m_bytes[kNameAt + n]);
            ++n;
        }
        out[n] = '\0';
        return n;
    }
    void SetName(const char* name) noexcept
    {
        std::memset(m_bytes + kNameAt, 0, kNameSize);
        const size_t n = std::min(std::strlen(name), kNameSize - 1);
        std::memcpy(m_bytes + kNameAt, name, n);
        const size_t s = std::min<size_t>(n, 31);
        m_bytes[kShortNameAt] = static_cast<uint8_t>(s);
        std::memset(m_bytes + kShortNameAt + 1, 0, 31);
        std::memcpy(m_bytes + kShortNameAt + 1, name, s);
    }
};
static_assert(sizeof(ControllerAutomationInfoVer11) == 312);
static_assert(ControllerAutomationInfoVer11::kNameAt + ControllerAutomationInfoVer11::kNameSize <=
              ControllerAutomationInfoVer11::kSize);

}  // namespace mvMorvaV14_0_83_84
