#pragma once
// Fixed-capacity string: characters live inside the object, nothing allocates
// (ReplaceCharWithString excepted), every write stops silently at the capacity
// and the text always stays NUL-terminated. All operations live on the base so
// strings of different capacities mix freely.

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>

namespace mvMorvaV14_0_83_84 {

template <size_t N>
class MCFixedString;

class MCFixedStringBase {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    MCFixedStringBase(const MCFixedStringBase&) = delete;

    // --- assignment: empties, then fills up to the capacity ---
    MCFixedStringBase& operator=(const MCFixedStringBase& other) noexcept;
    MCFixedStringBase& operator=(const char* text) noexcept { return Assign(text); }
    MCFixedStringBase& operator=(char c) noexcept;
    MCFixedStringBase& Assign(const char* text) noexcept;
    MCFixedStringBase& Assign(const char* text, size_t count) noexcept;
    MCFixedStringBase& Assign(const char* first, const char* last) noexcept;

    // --- appending ---
    MCFixedStringBase& operator<<(const MCFixedStringBase& other) noexcept;
    MCFixedStringBase& operator<<(const char* text) noexcept;
    MCFixedStringBase& operator<<(char c) noexcept;
    MCFixedStringBase& operator<<(short value) noexcept { return AppendSigned(value); }
    MCFixedStringBase& operator<<(int value) noexcept { return AppendSigned(value); }
    MCFixedStringBase& operator<<(long value) noexcept { return AppendSigned(value); }
    MCFixedStringBase& operator<<(long long value) noexcept { return AppendSigned(value); }
    MCFixedStringBase& operator<<(unsigned int value) noexcept { return AppendUnsignedInBase(value, 10); }
    MCFixedStringBase& operator<<(unsigned long value) noexcept { return AppendUnsignedInBase(value, 10); }
    MCFixedStringBase& operator<<(unsigned long long value) noexcept { return AppendUnsignedInBase(value, 10); }
    MCFixedStringBase& operator<<(float value) noexcept { return AppendDouble(value, 5, false); }
    MCFixedStringBase& operator<<(double value) noexcept { return AppendDouble(value, 10, false); }
    MCFixedStringBase& operator<<(bool value) noexcept { return *this << (value ? "true" : "false"); }

    // precision -1 formats with "%.20g"; stripZeros drops trailing fraction zeros.
    MCFixedStringBase& AppendDouble(double value, int precision, bool stripZeros) noexcept;
    // Bases outside 2..36 are taken as 10.
    MCFixedStringBase& AppendUnsignedInBase(uint64_t value, int base) noexcept;
    // Bytes from the last to the first, so a little-endian integer reads most
    // significant byte first.
    MCFixedStringBase& AppendHexBytes(const void* data, size_t count) noexcept;
    MCFixedStringBase& AppendRandomAlphanumeric(size_t count) noexcept;

    // --- reading: parses the whole text from its start; values that do not
    // fit the target are clamped to its range ---
    const MCFixedStringBase& operator>>(int& out) const noexcept;
    const MCFixedStringBase& operator>>(unsigned int& out) const noexcept;
    const MCFixedStringBase& operator>>(long long& out) const noexcept;
    const MCFixedStringBase& operator>>(unsigned long long& out) const noexcept;
    const MCFixedStringBase& operator>>(float& out) const noexcept;
    const MCFixedStringBase& operator>>(double& out) const noexcept;
    // yes/no, true/false, 1/0 (any case); anything else leaves out unchanged.
    const MCFixedStringBase& operator>>(bool& out) const noexcept;

    // --- queries ---
    size_t Length() const noexcept { return static_cast<size_t>(fEnd - fBegin); }
    bool IsEmpty() const noexcept { return fBegin == fEnd; }
    size_t Capacity() const noexcept { return static_cast<size_t>(fCapacity); }
    operator const char*() const noexcept { return fBegin; }
    const char* c_str() const noexcept { return fBegin; }

    // For writing characters directly; room for Capacity() characters. Call
    // SetLength or ResyncLength afterwards.
    char* Buffer() noexcept { return fBegin; }

    // Indexes beyond the capacity address the byte at the capacity. The
    // writable form reaches only the characters before the end: at or after
    // the end it hands out a scratch byte, so the terminator cannot be lost.
    template <std::integral I>
    char operator[](I i) const noexcept
    {
        return CharAt(static_cast<size_t>(i));
    }
    template <std::integral I>
    char& operator[](I i) noexcept
    {
        return WritableCharAt(static_cast<size_t>(i));
    }

    // -1, 0 or 1, unsigned bytes; a null text compares as 1.
    int Compare(const MCFixedStringBase& other) const noexcept { return Compare(other.fBegin); }
    int Compare(const char* text) const noexcept;
    // Sign of the C library's case-insensitive comparison; null text gives 1.
    int CompareNoCase(const MCFixedStringBase& other) const noexcept { return CompareNoCase(other.fBegin); }
    int CompareNoCase(const char* text) const noexcept;
    bool StartsWith(const char* text) const noexcept;
    bool EndsWith(const char* text) const noexcept;
    void CopyToBuffer(size_t size, char* dest) const noexcept;
    MCFixedString<127> Substring(size_t pos, ptrdiff_t len) const noexcept;

    // --- searching: npos (-1) when not found ---
    size_t Find(const char* needle, size_t from = 0) const noexcept;
    size_t FindNoCase(const char* needle, size_t from = 0) const noexcept;
    size_t FindLast(const char* needle) const noexcept;
    size_t FindChar(char c) const noexcept;
    size_t FindLastChar(char c) const noexcept;
    size_t FindFirstOf(const char* set, size_t from = 0) const noexcept;
    size_t FindFirstNotOf(const char* set, size_t from = 0) const noexcept;
    size_t FindLastOf(const char* set, size_t from = 0) const noexcept;
    size_t FindLastNotOf(const char* set, size_t from = 0) const noexcept;

    // --- editing in place ---
    void Clear() noexcept;
    size_t SetLength(size_t n) noexcept;
    void ResyncLength() noexcept;
    void Erase(ptrdiff_t pos, size_t count) noexcept;
    void InsertChar(char c, ptrdiff_t pos) noexcept;
    size_t ReplaceChar(char from, char to) noexcept;
    size_t ReplaceAnyOf(const char* set, char to) noexcept;
    // Allocates one temporary of capacity + 1 bytes.
    size_t ReplaceCharWithString(char c, const char* text) noexcept;
    void RemoveChars(const char* set) noexcept;
    void KeepOnlyChars(const char* set) noexcept;
    void Reverse() noexcept;
    void ToLower() noexcept;
    void ToUpper() noexcept;

    // Guards against the pointer comparison the conversion to const char*
    // would otherwise give.
    friend bool operator==(const MCFixedStringBase& a, const MCFixedStringBase& b) noexcept
    {
        return a.Compare(b) == 0;
    }
    friend bool operator==(const MCFixedStringBase& a, const char* b) noexcept { return a.Compare(b) == 0; }
    friend std::strong_ordering operator<=>(const MCFixedStringBase& a, const MCFixedStringBase& b) noexcept
    {
        return a.Compare(b) <=> 0;
    }
    friend std::strong_ordering operator<=>(const MCFixedStringBase& a, const char* b) noexcept
    {
        return a.Compare(b) <=> 0;
    }
    // Spelled out so that std::less<> orders by text: without a declared
    // operator<, it would fall back to comparing the converted pointers.
    friend bool operator<(const MCFixedStringBase& a, const MCFixedStringBase& b) noexcept { return a.Compare(b) < 0; }
    friend bool operator<(const MCFixedStringBase& a, const char* b) noexcept { return a.Compare(b) < 0; }
    friend bool operator<(const char* a, const MCFixedStringBase& b) noexcept { return b.Compare(a) > 0; }

protected:
    constexpr MCFixedStringBase(char* buffer, uint64_t capacity) noexcept
        : fBegin(buffer), fCapacity(capacity), fEnd(buffer)
    {}
    ~MCFixedStringBase() = default;

    // Loop form usable in constant initialisation (the start-up constants).
    constexpr void AppendConstexpr(const char* text) noexcept
    {
        if (text == nullptr)
            return;
        char* limit = fBegin + fCapacity;
        while (fEnd < limit && *text != '\0')
            *fEnd++ = *text++;
        *fEnd = '\0';
    }

private:
    template <typename S>
    MCFixedStringBase& AppendSigned(S value) noexcept
    {
        const long long v = value;
        if (v < 0) {
            AppendRaw("-", 1);
            return AppendUnsignedInBase(0ULL - static_cast<unsigned long long>(v), 10);
        }
        return AppendUnsignedInBase(static_cast<unsigned long long>(v), 10);
    }

    // Appends up to count characters (stops at the capacity, not at NUL).
    void AppendRaw(const char* text, size_t count) noexcept;
    size_t Room() const noexcept { return static_cast<size_t>(fBegin + fCapacity - fEnd); }
    char CharAt(size_t i) const noexcept { return fBegin[i < fCapacity ? i : fCapacity]; }
    char& WritableCharAt(size_t i) noexcept;

    char* fBegin;
    uint64_t fCapacity;
    char* fEnd;
};

template <size_t N>
class MCFixedString : public MCFixedStringBase {
public:
    constexpr MCFixedString() noexcept : MCFixedStringBase(fBuffer, N) {}

    constexpr MCFixedString(const char* text, const char* suffix = nullptr) noexcept : MCFixedStringBase(fBuffer, N)
    {
        AppendConstexpr(text);
        AppendConstexpr(suffix);
    }

    MCFixedString(const MCFixedStringBase& other, const char* suffix = nullptr) noexcept : MCFixedStringBase(fBuffer, N)
    {
        *this << other;
        if (suffix != nullptr)
            *this << suffix;
    }

    MCFixedString(const MCFixedString& other) noexcept
        : MCFixedString(static_cast<const MCFixedStringBase&>(other), nullptr)
    {}

    MCFixedString& operator=(const MCFixedString& other) noexcept
    {
        MCFixedStringBase::operator=(other);
        return *this;
    }
    MCFixedString& operator=(const MCFixedStringBase& other) noexcept
    {
        MCFixedStringBase::operator=(other);
        return *this;
    }
    MCFixedString& operator=(const char* text) noexcept
    {
        MCFixedStringBase::operator=(text);
        return *this;
    }
    MCFixedString& operator=(char c) noexcept
    {
        MCFixedStringBase::operator=(c);
        return *this;
    }

private:
    char fBuffer[N + 1] = {};
};

}  // namespace mvMorvaV14_0_83_84
