// The fixed-capacity string's assignment, appending, number reading, queries and edits.

#include "framework/MCFixedString.h"

#include <strings.h>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace mvMorvaV14_0_83_84 {

namespace {

// The <cctype> functions accept only EOF and values that fit an unsigned char, so a plain char
// above 127, negative where char is signed, must pass through here first.
inline unsigned char UC(char c) { return static_cast<unsigned char>(c); }
inline char LowerChar(char c) { return static_cast<char>(std::tolower(UC(c))); }

// A null set counts as empty, and NUL is never a member because it ends the set.
inline bool InSet(const char* set, char c)
{
    if (set == nullptr)
        return false;
    for (; *set != '\0'; ++set)
        if (*set == c)
            return true;
    return false;
}

// Whether the text, after leading white space, starts with a minus sign.
inline bool StartsNegative(const char* text)
{
    // Skips the same white space strtoul and strtoull skip, so the sign is found exactly where
    // they would find it.
    while (std::isspace(UC(*text)))
        ++text;
    return *text == '-';
}

// Swaps inwards from both ends of the half-open range. Each swap settles two characters, so n
// drops by 2 and an odd middle one stays: 5 characters take two swaps.
void ReverseRange(char* first, char* last)
{
    for (size_t n = static_cast<size_t>(last - first); n > 1; n -= 2) {
        const char t = *first;
        *first++ = *--last;
        *last = t;
    }
}

}  // namespace

// --- assignment ---

MCFixedStringBase& MCFixedStringBase::operator=(const MCFixedStringBase& other) noexcept
{
    if (&other == this)
        return *this;
    // Goes by the stored length, not by a search for NUL, and cuts at this string's own capacity,
    // which may be smaller than the other's.
    const size_t n = other.Length() < fCapacity ? other.Length() : static_cast<size_t>(fCapacity);
    std::memmove(fBegin, other.fBegin, n);
    fEnd = fBegin + n;
    *fEnd = '\0';
    return *this;
}

MCFixedStringBase& MCFixedStringBase::operator=(char c) noexcept
{
    Clear();
    AppendRaw(&c, 1);
    return *this;
}

MCFixedStringBase& MCFixedStringBase::Assign(const char* text) noexcept
{
    // The capacity serves as the count, so a longer text is not scanned past the part that can be
    // kept.
    return Assign(text, static_cast<size_t>(fCapacity));
}

// memmove so that a text taken from this very buffer survives.
MCFixedStringBase& MCFixedStringBase::Assign(const char* text, size_t count) noexcept
{
    if (text == nullptr) {
        Clear();
        return *this;
    }
    // count is only an upper limit: the copy also ends at the first NUL. Cutting it to the
    // capacity first leaves room for the terminator.
    if (count > fCapacity)
        count = static_cast<size_t>(fCapacity);
    const size_t n = strnlen(text, count);
    std::memmove(fBegin, text, n);
    fEnd = fBegin + n;
    *fEnd = '\0';
    return *this;
}

// Takes the half-open range [first, last). An empty or reversed range clears the string, and the
// check keeps the subtraction from turning into a huge count.
MCFixedStringBase& MCFixedStringBase::Assign(const char* first, const char* last) noexcept
{
    if (first == nullptr || last == nullptr || last <= first) {
        Clear();
        return *this;
    }
    return Assign(first, static_cast<size_t>(last - first));
}

// --- appending ---

void MCFixedStringBase::AppendRaw(const char* text, size_t count) noexcept
{
    // The room excludes the terminator's byte at the capacity, so the NUL written after the move
    // still lies inside the buffer even when the text was cut.
    const size_t room = Room();
    const size_t n = count < room ? count : room;
    std::memmove(fEnd, text, n);
    fEnd += n;
    *fEnd = '\0';
}

MCFixedStringBase& MCFixedStringBase::operator<<(const MCFixedStringBase& other) noexcept
{
    // Length first: appending a string to itself copies its old text once.
    AppendRaw(other.fBegin, other.Length());
    return *this;
}

MCFixedStringBase& MCFixedStringBase::operator<<(const char* text) noexcept
{
    if (text == nullptr) {
        *fEnd = '\0';
        return *this;
    }
    // Bounding the scan by the room avoids reading text that would be dropped anyway.
    AppendRaw(text, strnlen(text, Room()));
    return *this;
}

MCFixedStringBase& MCFixedStringBase::operator<<(char c) noexcept
{
    AppendRaw(&c, 1);
    return *this;
}

// Formats into a 32-byte buffer, so at most 31 characters reach the string. A longer result is
// appended cut and keeps its zeros, since its real end was lost.
MCFixedStringBase& MCFixedStringBase::AppendDouble(double value, int precision, bool stripZeros) noexcept
{
    char temp[32] = {};
    const int reported = precision != -1 ? std::snprintf(temp, sizeof temp, "%.*f", precision, value)
                                         : std::snprintf(temp, sizeof temp, "%.20g", value);
    // Without a decimal point the zeros are significant: "100" must not become "1".
    if (stripZeros && reported >= 2 && reported < static_cast<int>(sizeof temp) && std::strchr(temp, '.') != nullptr &&
        std::strpbrk(temp, "eE") == nullptr) {
        // Zeros of an exponent ("1.5e+20") are digits, not padding: such
        // texts are left alone.
        size_t len = static_cast<size_t>(reported);
        // With precision 5, 2.5 gives "2.50000" and ends as "2.5"; 3 gives "3.00000", stops at
        // "3." and then loses the point as well.
        while (len > 0 && temp[len - 1] == '0')
            temp[--len] = '\0';
        if (len > 0 && temp[len - 1] == '.')
            temp[--len] = '\0';
    }
    return *this << temp;
}

// Writes the digits backwards behind the existing text, then turns only that part round. 26 in
// base 16 yields 'A', then '1', and is reversed to "1A".
MCFixedStringBase& MCFixedStringBase::AppendUnsignedInBase(uint64_t value, int base) noexcept
{
    if (base < 2 || base > 36)
        base = 10;
    char* const start = fEnd;
    char* const limit = fBegin + fCapacity;
    const uint64_t b = static_cast<uint64_t>(base);
    // The test comes last so that 0 still yields one digit. When the room runs out the division
    // goes on without storing: 1234 with room for two characters appends "34".
    do {
        const unsigned digit = static_cast<unsigned>(value % b);
        value /= b;
        if (fEnd < limit)
            *fEnd++ = static_cast<char>(digit < 10 ? '0' + digit : 'A' + (digit - 10));
    } while (value != 0);
    *fEnd = '\0';
    // Least significant digits came first; a cut number keeps those.
    ReverseRange(start, fEnd);
    return *this;
}

MCFixedStringBase& MCFixedStringBase::AppendHexBytes(const void* data, size_t count) noexcept
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (data != nullptr) {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        // i runs one above the index, so the unsigned counter can end at 0. The bytes 34 12 (hex)
        // come out as "1234". With room for one character, AppendRaw keeps only the high digit of
        // the pair.
        for (size_t i = count; i > 0 && Room() > 0; --i) {
            const char pair[2] = {kDigits[bytes[i - 1] >> 4], kDigits[bytes[i - 1] & 0x0F]};
            AppendRaw(pair, 2);
        }
    }
    *fEnd = '\0';
    return *this;
}

MCFixedStringBase& MCFixedStringBase::AppendRandomAlphanumeric(size_t count) noexcept
{
    static constexpr char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // The 62 matches the number of characters in kChars. The sequence comes from the C library's
    // shared rand() state, so the same seed repeats the same text.
    for (size_t i = 0; i < count && Room() > 0; ++i)
        *fEnd++ = kChars[std::rand() % 62];
    *fEnd = '\0';
    return *this;
}

// --- reading ---

const MCFixedStringBase& MCFixedStringBase::operator>>(int& out) const noexcept
{
    // strtol saturates at the range of long, and the next line narrows that to int. Text that
    // doesn't start with a number gives 0.
    const long v = std::strtol(fBegin, nullptr, 10);
    out = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
    return *this;
}

// The C library negates a negative text into a huge unsigned value; here it
// clamps to 0 like every other value outside the range.
const MCFixedStringBase& MCFixedStringBase::operator>>(unsigned int& out) const noexcept
{
    // Without this test "-5" would wrap round to a huge value and end up as UINT_MAX instead of 0.
    if (StartsNegative(fBegin)) {
        out = 0;
        return *this;
    }
    const unsigned long v = std::strtoul(fBegin, nullptr, 10);
    out = v > UINT_MAX ? UINT_MAX : static_cast<unsigned int>(v);
    return *this;
}

const MCFixedStringBase& MCFixedStringBase::operator>>(long long& out) const noexcept
{
    out = std::strtoll(fBegin, nullptr, 10);  // saturates at the range ends
    return *this;
}

const MCFixedStringBase& MCFixedStringBase::operator>>(unsigned long long& out) const noexcept
{
    out = StartsNegative(fBegin) ? 0ULL : std::strtoull(fBegin, nullptr, 10);
    return *this;
}

const MCFixedStringBase& MCFixedStringBase::operator>>(float& out) const noexcept
{
    // The decimal point is the one of the C library's current locale. Text that doesn't start with
    // a number gives 0.
    out = std::strtof(fBegin, nullptr);
    return *this;
}

const MCFixedStringBase& MCFixedStringBase::operator>>(double& out) const noexcept
{
    out = std::strtod(fBegin, nullptr);
    return *this;
}

const MCFixedStringBase& MCFixedStringBase::operator>>(bool& out) const noexcept
{
    static constexpr const char* kPairs[3][2] = {{"yes", "no"}, {"true", "false"}, {"1", "0"}};
    // The whole text has to match, so " yes" with its leading blank leaves out as it was.
    for (const auto& pair : kPairs) {
        if (CompareNoCase(pair[0]) == 0)
            out = true;
        else if (CompareNoCase(pair[1]) == 0)
            out = false;
    }
    return *this;
}

// --- queries ---

char& MCFixedStringBase::WritableCharAt(size_t i) noexcept
{
    if (i < Length())
        return fBegin[i];
    // Reads see the real byte; writes land here and are lost.
    thread_local char scratch;
    // One scratch byte serves all strings of a thread. It is refilled on each call that lands
    // here, so a reference to it must not be kept.
    scratch = CharAt(i);
    return scratch;
}

int MCFixedStringBase::Compare(const char* text) const noexcept
{
    if (text == nullptr)
        return 1;
    const int r = std::strcmp(fBegin, text);  // compares as unsigned char
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int MCFixedStringBase::CompareNoCase(const char* text) const noexcept
{
    if (text == nullptr)
        return 1;
    // Callers may rely on the sign only; unlike Compare, the result isn't reduced to -1, 0 or 1.
    return strcasecmp(fBegin, text);
}

bool MCFixedStringBase::StartsWith(const char* text) const noexcept
{
    // Needed because Find answers npos for an empty needle, whereas an empty text counts as a
    // prefix of everything.
    if (text == nullptr || *text == '\0')
        return true;
    return Find(text, 0) == 0;
}

bool MCFixedStringBase::EndsWith(const char* text) const noexcept
{
    if (text == nullptr || *text == '\0')
        return true;
    const size_t n = std::strlen(text);
    // The length test comes first so that the subtraction can't wrap. For "a.wav.wav" and ".wav"
    // the last match is at 5, which equals 9 - 4.
    return n <= Length() && FindLast(text) == Length() - n;
}

void MCFixedStringBase::CopyToBuffer(size_t size, char* dest) const noexcept
{
    if (size == 0 || dest == nullptr)
        return;
    // size includes the terminator: "hello" into 4 bytes becomes "hel". The destination must not
    // overlap this string, as memcpy is used.
    const size_t n = Length() < size - 1 ? Length() : size - 1;
    std::memcpy(dest, fBegin, n);
    dest[n] = '\0';
}

// A negative len leaves that many characters off the end: "abcdef" with pos 1 and len -2 has 5
// remaining, takes 3 and gives "bcd". A pos past the end gives an empty text, and the result type
// cuts at 127.
MCFixedString<127> MCFixedStringBase::Substring(size_t pos, ptrdiff_t len) const noexcept
{
    MCFixedString<127> result;
    const size_t length = Length();
    const size_t start = pos < length ? pos : length;
    const size_t remain = length - start;
    size_t take;
    if (len >= 0) {
        take = static_cast<size_t>(len) < remain ? static_cast<size_t>(len) : remain;
    } else {
        const size_t drop = static_cast<size_t>(-(len + 1)) + 1;  // -len without overflow
        take = drop < remain ? remain - drop : 0;
    }
    result.Assign(fBegin + start, take);
    return result;
}

// --- searching ---

namespace {

// Shared by Find and FindNoCase, which differ only in eq. The early test of from against length
// keeps length - from from wrapping.
template <typename Eq>
size_t FindForward(const char* hay, size_t length, const char* needle, size_t from, Eq eq)
{
    if (needle == nullptr || *needle == '\0' || from >= length)
        return MCFixedStringBase::npos;
    const size_t n = std::strlen(needle);
    if (n > length - from)
        return MCFixedStringBase::npos;
    for (size_t p = from; p + n <= length; ++p) {
        size_t k = 0;
        while (k < n && eq(hay[p + k], needle[k]))
            ++k;
        if (k == n)
            return p;
    }
    return MCFixedStringBase::npos;
}

}  // namespace

size_t MCFixedStringBase::Find(const char* needle, size_t from) const noexcept
{
    return FindForward(fBegin, Length(), needle, from, [](char a, char b) { return a == b; });
}

size_t MCFixedStringBase::FindNoCase(const char* needle, size_t from) const noexcept
{
    return FindForward(fBegin, Length(), needle, from, [](char a, char b) { return LowerChar(a) == LowerChar(b); });
}

size_t MCFixedStringBase::FindLast(const char* needle) const noexcept
{
    if (needle == nullptr || *needle == '\0')
        return npos;
    const size_t n = std::strlen(needle);
    const size_t length = Length();
    if (n > length)
        return npos;
    // Tries the positions length - n down to 0. The test uses p before the decrement, so position
    // 0 is still visited and the loop then ends.
    for (size_t p = length - n + 1; p-- > 0;)
        if (std::memcmp(fBegin + p, needle, n) == 0)
            return p;
    return npos;
}

size_t MCFixedStringBase::FindChar(char c) const noexcept
{
    const size_t length = Length();
    for (size_t p = 0; p < length; ++p)
        if (fBegin[p] == c)
            return p;
    return npos;
}

size_t MCFixedStringBase::FindLastChar(char c) const noexcept
{
    for (size_t p = Length(); p-- > 0;)
        if (fBegin[p] == c)
            return p;
    return npos;
}

size_t MCFixedStringBase::FindFirstOf(const char* set, size_t from) const noexcept
{
    for (size_t p = from; p < Length(); ++p)
        if (InSet(set, fBegin[p]))
            return p;
    return npos;
}

size_t MCFixedStringBase::FindFirstNotOf(const char* set, size_t from) const noexcept
{
    // With a null or empty set no character is a member, so this returns from itself if it lies
    // before the end.
    for (size_t p = from; p < Length(); ++p)
        if (!InSet(set, fBegin[p]))
            return p;
    return npos;
}

size_t MCFixedStringBase::FindLastOf(const char* set, size_t from) const noexcept
{
    // from is the lowest position examined, not the starting point: the search runs from the last
    // character down to it.
    for (size_t p = Length(); p-- > from;)
        if (InSet(set, fBegin[p]))
            return p;
    return npos;
}

size_t MCFixedStringBase::FindLastNotOf(const char* set, size_t from) const noexcept
{
    // For "abc  " and a set holding a blank this gives 2, the last character that would survive
    // trimming at the right.
    for (size_t p = Length(); p-- > from;)
        if (!InSet(set, fBegin[p]))
            return p;
    return npos;
}

// --- editing ---

void MCFixedStringBase::Clear() noexcept
{
    fEnd = fBegin;
    *fEnd = '\0';
}

size_t MCFixedStringBase::SetLength(size_t n) noexcept
{
    // May also lengthen the text, which then takes in whatever bytes the buffer already holds
    // there; meant to follow direct writes through Buffer().
    fEnd = fBegin + (n < fCapacity ? n : fCapacity);
    *fEnd = '\0';
    return Length();
}

void MCFixedStringBase::ResyncLength() noexcept
{
    // The byte at the capacity counts: a text that fills the string ends there.
    const void* nul = std::memchr(fBegin, '\0', static_cast<size_t>(fCapacity) + 1);
    // If no NUL turns up within capacity + 1 bytes, the previous length stands and the text is cut
    // there.
    if (nul != nullptr)
        fEnd = static_cast<char*>(const_cast<void*>(nul));
    *fEnd = '\0';  // a direct write may have covered the old terminator
    fBegin[fCapacity] = '\0';
}

void MCFixedStringBase::Erase(ptrdiff_t pos, size_t count) noexcept
{
    const ptrdiff_t length = static_cast<ptrdiff_t>(Length());
    // Negative positions count from the end: Erase(-2, 1) on "abcdef" becomes position 4 and
    // leaves "abcdf".
    if (pos < 0)
        pos += length;
    if (pos < 0 || pos >= length || count == 0)
        return;
    const size_t remain = static_cast<size_t>(length - pos);
    const size_t n = count < remain ? count : remain;
    std::memmove(fBegin + pos, fBegin + pos + n, remain - n);
    fEnd -= n;
    *fEnd = '\0';
}

void MCFixedStringBase::InsertChar(char c, ptrdiff_t pos) noexcept
{
    const ptrdiff_t length = static_cast<ptrdiff_t>(Length());
    if (pos < 0)
        pos += length;
    // pos equal to the length is allowed and appends. A full string stays unchanged rather than
    // losing its last character.
    if (Room() == 0 || pos < 0 || pos > length)
        return;
    // The tail moves up one byte before c is stored, or its first character would be overwritten.
    // InsertChar('x', -1) on "abc" gives "abxc".
    std::memmove(fBegin + pos + 1, fBegin + pos, static_cast<size_t>(length - pos));
    fBegin[pos] = c;
    ++fEnd;
    *fEnd = '\0';
}

size_t MCFixedStringBase::ReplaceChar(char from, char to) noexcept
{
    size_t count = 0;
    for (char* p = fBegin; p < fEnd; ++p)
        if (*p == from) {
            *p = to;
            ++count;
        }
    return count;
}

size_t MCFixedStringBase::ReplaceAnyOf(const char* set, char to) noexcept
{
    size_t count = 0;
    for (char* p = fBegin; p < fEnd; ++p)
        if (InSet(set, *p)) {
            *p = to;
            ++count;
        }
    return count;
}

// Rebuilds the string from a copy, since the replacement may be longer than one character and
// would overwrite text not yet read. "a/b/c" with "::" for '/' gives "a::b::c" and returns 2. A
// null text just removes the character.
size_t MCFixedStringBase::ReplaceCharWithString(char c, const char* text) noexcept
{
    const size_t length = Length();
    char* copy = new (std::nothrow) char[fCapacity + 1];
    // When the allocation fails the string is left untouched, and the 0 looks the same as no
    // match.
    if (copy == nullptr)
        return 0;
    std::memcpy(copy, fBegin, length + 1);
    Clear();
    size_t found = 0;
    for (size_t i = 0; i < length; ++i) {
        if (copy[i] == c) {
            // Counts matches in the old text, including those whose replacement was cut at the
            // capacity.
            ++found;
            *this << text;
        } else {
            AppendRaw(&copy[i], 1);
        }
    }
    delete[] copy;
    return found;
}

void MCFixedStringBase::RemoveChars(const char* set) noexcept
{
    // Compacts in place: out never gets ahead of p, so no character is overwritten before it has
    // been read.
    char* out = fBegin;
    for (const char* p = fBegin; p < fEnd; ++p)
        if (!InSet(set, *p))
            *out++ = *p;
    fEnd = out;
    *fEnd = '\0';
}

// The counterpart of RemoveChars; a null or empty set therefore empties the string, where
// RemoveChars would keep it whole.
void MCFixedStringBase::KeepOnlyChars(const char* set) noexcept
{
    char* out = fBegin;
    for (const char* p = fBegin; p < fEnd; ++p)
        if (InSet(set, *p))
            *out++ = *p;
    fEnd = out;
    *fEnd = '\0';
}

// Reverses bytes, so a multi-byte UTF-8 character doesn't survive it.
void MCFixedStringBase::Reverse() noexcept { ReverseRange(fBegin, fEnd); }

// Converts byte by byte under the C library's current locale; the length never changes.
void MCFixedStringBase::ToLower() noexcept
{
    for (char* p = fBegin; p < fEnd; ++p)
        *p = static_cast<char>(std::tolower(UC(*p)));
}

void MCFixedStringBase::ToUpper() noexcept
{
    for (char* p = fBegin; p < fEnd; ++p)
        *p = static_cast<char>(std::toupper(UC(*p)));
}

}  // namespace mvMorvaV14_0_83_84
