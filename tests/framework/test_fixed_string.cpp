/*
 * Exercises a string with a fixed capacity: how writes are cut, how numbers are written and read,
 * searching, editing, copying, ordering and heap use. The tests are largely tables whose rows pair
 * an operation with its expected text; a loop runs each row on a fresh string, and Text and
 * ExpectSound inspect the result. Heap use is measured by replacing the program's global operator
 * new, which counts while AllocationsDuring has the counter switched on. That replacement affects
 * the whole test program, so the counter stays off outside the measured call.
 */
#include "framework/MCFixedString.h"

#include <gtest/gtest.h>
#include <map>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

// Counting replacements of the global allocator: an operation is measured
// by switching the counter on around it. They pair malloc with free, which
// GCC cannot see through once it inlines them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
// Read on each allocation in the program. AllocationsDuring sets it, and allocations from any
// thread count while it is on.
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
}  // namespace

// Replaces the global allocator, so it must keep the standard contract: a unique non-null pointer
// even for size 0, where malloc may return null, hence the request for 1 byte, and bad_alloc when
// memory runs out. It must not allocate through new itself, or it would recurse.
void* operator new(std::size_t size)
{
    if (gCounting.load())
        ++gAllocations;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
// Forwarding to the single-object form counts an array allocation exactly once.
void* operator new[](std::size_t size) { return ::operator new(size); }
// Goes through the throwing form so that these requests are counted too, and turns the exception
// into the null pointer that nothrow callers expect.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return ::operator new(size, std::nothrow); }
// Memory comes from malloc above, so each form of delete has to hand it to free; leaving one to
// the library could mix two allocators.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace mvMorvaV14_0_83_84;

namespace {

constexpr size_t npos = MCFixedStringBase::npos;

// Takes the length from the string instead of stopping at the first NUL, so a stored length that
// disagrees with the characters makes the comparison fail.
std::string Text(const MCFixedStringBase& s) { return std::string(s.c_str(), s.Length()); }

// The invariant every operation must keep: terminator at the end, end inside
// the capacity.
void ExpectSound(const MCFixedStringBase& s)
{
    // This is an ASSERT because the next line reads at index Length(), which lies inside the
    // buffer only if the length is within the capacity. It leaves this helper, not the calling
    // test.
    ASSERT_LE(s.Length(), s.Capacity());
    EXPECT_EQ(s.c_str()[s.Length()], '\0');
}

// --- capacity cuts -------------------------------------------------------

struct CutCase {
    const char* name;
    std::function<void(MCFixedString<15>&)> op;
    // Null where the text is random; the loop then checks only that the string is full, at 15
    // characters.
    const char* expected;
};

TEST(FixedStringCapacity, WritesStopAtTheCapacity)
{
    // The rows do not all cut at the same end. Text, doubles and hex bytes keep their beginning,
    // while an integer keeps its lowest digits, as the 12345 row shows.
    const std::vector<CutCase> cases = {
        {"assign 20 chars", [](auto& s) { s = "ABCDEFGHIJKLMNOPQRST"; }, "ABCDEFGHIJKLMNO"},
        {"append to full",
         [](auto& s) {
             s = "ABCDEFGHIJKLMNO";
             s << "abc";
         },
         "ABCDEFGHIJKLMNO"},
        {"append char to full",
         [](auto& s) {
             s = "ABCDEFGHIJKLMNO";
             s << 'x';
         },
         "ABCDEFGHIJKLMNO"},
        {"-5 with one free",
         [](auto& s) {
             // One place is left, and the minus sign takes it: the digit 5 is dropped.
             s = "ABCDEFGHIJKLMN";
             s << -5;
         },
         "ABCDEFGHIJKLMN-"},
        {"12345 with two free",
         [](auto& s) {
             // With 13 characters present, two places are left, and they receive 45, the last two
             // digits, not 12.
             s = "ABCDEFGHIJKLM";
             s << 12345;
         },
         "ABCDEFGHIJKLM45"},
        {"double cut",
         [](auto& s) {
             // 1.5 is written with ten decimals as 1.5000000000; the five free places take the
             // first five characters, 1.500.
             s = "ABCDEFGHIJ";
             s << 1.5;
         },
         "ABCDEFGHIJ1.500"},
        {"hex bytes cut",
         [](auto& s) {
             // On a little-endian machine the bytes lie in memory as 78 56 34 12. Writing starts
             // with the last one, so the two free places receive 12.
             const uint32_t v = 0x12345678;
             s = "ABCDEFGHIJKLM";
             s.AppendHexBytes(&v, 4);
         },
         "ABCDEFGHIJKLM12"},
        {"random stops when full",
         [](auto& s) {
             s = "ABCDEFGHIJKLM";
             s.AppendRandomAlphanumeric(40);
         },
         nullptr},
        {"Assign count", [](auto& s) { s.Assign("ABCDEFGHIJKLMNOPQRST", 40); }, "ABCDEFGHIJKLMNO"},
        {"insert into full",
         [](auto& s) {
             // A full string refuses the insertion; it does not push its last character out to
             // make room.
             s = "ABCDEFGHIJKLMNO";
             s.InsertChar('x', 0);
         },
         "ABCDEFGHIJKLMNO"},
        {"replace with string cut",
         [](auto& s) {
             // Five slashes become five double colons, so 11 characters would grow to 16. The
             // capacity of 15 cuts off the final f.
             s = "a/b/c/d/e/f";
             s.ReplaceCharWithString('/', "::");
         },
         "a::b::c::d::e::"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MCFixedString<15> s;
        c.op(s);
        ExpectSound(s);
        if (c.expected != nullptr)
            EXPECT_EQ(Text(s), c.expected);
        else
            EXPECT_EQ(s.Length(), 15u);
    }
}

TEST(FixedStringCapacity, ConstructorsCutTextAndSuffix)
{
    // The suffix gets what the first text leaves free: abc takes three of five places, so de fits.
    // In the next case the wider source already fills all five, and the suffix is lost.
    const MCFixedString<5> a("abc", "defgh");
    EXPECT_EQ(Text(a), "abcde");
    const MCFixedString<5> b(MCFixedString<31>("0123456789"), "x");
    EXPECT_EQ(Text(b), "01234");
    const MCFixedString<31> c(nullptr, nullptr);
    EXPECT_TRUE(c.IsEmpty());
    // Capacity 0 still needs a terminator, so each kind of write must leave an empty but sound
    // string.
    MCFixedString<0> zero;
    zero = 'x';
    zero << "abc" << 7;
    EXPECT_TRUE(zero.IsEmpty());
    ExpectSound(zero);
}

// --- appending -----------------------------------------------------------

TEST(FixedStringAppend, AppendDouble)
{
    struct Case {
        double value;
        int precision;
        bool strip;
        std::string expected;
    };
    // Room for the full text of 1e300: 301 digits, the point and two decimals make 304 characters.
    // The table expects the first 31 of them.
    char big[512];
    std::snprintf(big, sizeof big, "%.2f", 1e300);
    // The exact digits of 1e-10 come from snprintf, so the row tests the handling of the exponent:
    // its final 0 must survive the stripping of padding zeros.
    char tiny[64];
    std::snprintf(tiny, sizeof tiny, "%.20g", 1e-10);
    // A precision of -1 gives the shortest form of up to 20 significant digits, as 0.1 shows.
    // Stripping removes zeros after a decimal point and a bare point, so 2.000 becomes 2, while
    // 100 without a point keeps its zeros.
    const std::vector<Case> cases = {
        {2.0, 3, true, "2"},
        {2.5, 3, true, "2.5"},
        {100.0, 0, true, "100"},
        {0.0, 3, true, "0"},
        {-0.5, 3, true, "-0.5"},
        {2.5, 3, false, "2.500"},
        {2.5, -1, false, "2.5"},
        {0.1, -1, false, "0.10000000000000000555"},
        // exponent digits are not padding
        {1.5e20, -1, true, "1.5e+20"},
        {1e-10, -1, true, tiny},
        // longer than 31 characters: cut and not stripped
        {1e300, 2, true, std::string(big, 31)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        MCFixedString<63> s;
        s.AppendDouble(c.value, c.precision, c.strip);
        EXPECT_EQ(Text(s), c.expected);
    }
    MCFixedString<63> s;
    // The two overloads differ in their fixed number of decimals: ten for double, five for float.
    s << 1.5 << ' ' << 0.25f;
    EXPECT_EQ(Text(s), "1.5000000000 0.25000");
}

TEST(FixedStringAppend, AppendUnsignedInBase)
{
    struct Case {
        uint64_t value;
        int base;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {0, 10, "0"},  {255, 16, "FF"}, {35, 36, "Z"}, {5, 2, "101"}, {UINT64_MAX, 10, "18446744073709551615"},
        {42, 0, "42"},  // bases outside 2..36 count as 10
        {42, 1, "42"}, {42, 99, "42"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // The leading x proves that the digits are appended and do not replace the text.
        MCFixedString<63> s("x");
        s.AppendUnsignedInBase(c.value, c.base);
        EXPECT_EQ(Text(s), "x" + c.expected);
    }
    MCFixedString<4> cut("ab");
    cut.AppendUnsignedInBase(987654321, 10);  // keeps the least significant digits
    EXPECT_EQ(Text(cut), "ab21");
    MCFixedString<2> full("ab");
    full.AppendUnsignedInBase(9, 10);
    EXPECT_EQ(Text(full), "ab");
}

TEST(FixedStringAppend, IntegersAtTheRangeEnds)
{
    struct Case {
        std::function<void(MCFixedStringBase&)> op;
        const char* expected;
    };
    // The magnitude of a signed minimum does not fit its own type, so plain negation would
    // overflow; these rows guard that case. The LONG_MIN row assumes a 64-bit long.
    const std::vector<Case> cases = {
        {[](auto& s) { s << static_cast<short>(SHRT_MIN); }, "-32768"},
        {[](auto& s) { s << INT_MIN; }, "-2147483648"},
        {[](auto& s) { s << LLONG_MIN; }, "-9223372036854775808"},
        {[](auto& s) { s << LONG_MIN; }, "-9223372036854775808"},
        {[](auto& s) { s << LLONG_MAX; }, "9223372036854775807"},
        {[](auto& s) { s << UINT_MAX; }, "4294967295"},
        {[](auto& s) { s << ULLONG_MAX; }, "18446744073709551615"},
        {[](auto& s) { s << size_t{7}; }, "7"},
        {[](auto& s) { s << 0; }, "0"},
        {[](auto& s) { s << true << false; }, "truefalse"},
        {[](auto& s) { s << "gain " << 3 << " at " << 'x'; }, "gain 3 at x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        MCFixedString<63> s;
        c.op(s);
        EXPECT_EQ(Text(s), c.expected);
    }
}

TEST(FixedStringAppend, HexBytesLastByteFirst)
{
    // bytes[1] is written first, giving 12 and then 34. A count of 0 or a null pointer adds
    // nothing.
    const unsigned char bytes[] = {0x34, 0x12};
    MCFixedString<15> s;
    s.AppendHexBytes(bytes, 2);
    EXPECT_EQ(Text(s), "1234");
    s.AppendHexBytes(bytes, 0);
    s.AppendHexBytes(nullptr, 3);
    EXPECT_EQ(Text(s), "1234");
    // Reversing the bytes makes a little-endian integer read as it is written in source: the bytes
    // D4 C3 B2 A1 come out as A1B2C3D4.
    const uint32_t code = 0xA1B2C3D4;
    s.Clear();
    s.AppendHexBytes(&code, sizeof code);
    EXPECT_EQ(Text(s), "A1B2C3D4");
}

TEST(FixedStringAppend, RandomAlphanumericUsesOnlyItsAlphabet)
{
    MCFixedString<63> s;
    s.AppendRandomAlphanumeric(40);
    ASSERT_EQ(s.Length(), 40u);
    EXPECT_EQ(s.FindFirstNotOf("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"), npos);
}

// --- reading -------------------------------------------------------------

TEST(FixedStringRead, NumbersClampToTheTargetRange)
{
    // The helpers start from a value that no case expects, so a read that leaves its target alone
    // is noticed: text without a number has to store 0.
    auto asInt = [](const char* t) {
        int v = -123;
        MCFixedString<63>(t) >> v;
        return v;
    };
    auto asUInt = [](const char* t) {
        unsigned v = 123;
        MCFixedString<63>(t) >> v;
        return v;
    };
    auto asLL = [](const char* t) {
        long long v = -123;
        MCFixedString<63>(t) >> v;
        return v;
    };
    auto asULL = [](const char* t) {
        unsigned long long v = 123;
        MCFixedString<63>(t) >> v;
        return v;
    };

    EXPECT_EQ(asInt("42"), 42);
    // Leading blanks are skipped and reading ends at the first character that is not a digit, so
    // the unit after the number does no harm.
    EXPECT_EQ(asInt("  -7dB"), -7);
    EXPECT_EQ(asInt("abc"), 0);
    EXPECT_EQ(asInt(""), 0);
    EXPECT_EQ(asInt("99999999999"), INT_MAX);
    EXPECT_EQ(asInt("-99999999999"), INT_MIN);
    // This value is too large even for 64 bits, so clamping has to work when the wider parse
    // overflows as well, not just when its result exceeds int.
    EXPECT_EQ(asInt("999999999999999999999999"), INT_MAX);

    EXPECT_EQ(asUInt(" 12"), 12u);
    EXPECT_EQ(asUInt("4294967295"), UINT_MAX);
    EXPECT_EQ(asUInt("4294967296"), UINT_MAX);
    // A negative text clamps to 0 for unsigned targets; it does not wrap round to the maximum.
    EXPECT_EQ(asUInt("-1"), 0u);
    EXPECT_EQ(asUInt("  -0"), 0u);

    // LLONG_MIN itself is in range and must be read exactly, while the two lines after it go past
    // the ends and clamp.
    EXPECT_EQ(asLL("-9223372036854775808"), LLONG_MIN);
    EXPECT_EQ(asLL("99999999999999999999"), LLONG_MAX);
    EXPECT_EQ(asLL("-99999999999999999999"), LLONG_MIN);

    EXPECT_EQ(asULL("18446744073709551615"), ULLONG_MAX);
    EXPECT_EQ(asULL("99999999999999999999"), ULLONG_MAX);
    EXPECT_EQ(asULL("-5"), 0u);

    float f = 0;
    double d = 0;
    MCFixedString<15>("0.25x") >> f;
    MCFixedString<15>(" 1e3") >> d;
    EXPECT_EQ(f, 0.25f);
    EXPECT_EQ(d, 1000.0);
    // d still holds 1000 here, so the 0 shows that a text without a number overwrites the target.
    MCFixedString<15>("none") >> d;
    EXPECT_EQ(d, 0.0);
}

TEST(FixedStringRead, Bool)
{
    struct Case {
        const char* text;
        int fromFalse;  // result starting from false, as 0/1
        int fromTrue;
    };
    // Yes, true and 1 give true, no, false and 0 give false, without regard to letter case. Any
    // other text here, even one with a trailing blank, leaves the target as it was, which shows as
    // 0 from false and 1 from true.
    const std::vector<Case> cases = {
        {"Yes", 1, 1}, {"NO", 0, 0},    {"TrUe", 1, 1}, {"false", 0, 0}, {"1", 1, 1},
        {"0", 0, 0},   {"maybe", 0, 1}, {"", 0, 1},     {"yes ", 0, 1},  {"10", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        bool a = false, b = true;
        MCFixedString<15>(c.text) >> a;
        MCFixedString<15>(c.text) >> b;
        EXPECT_EQ(a, c.fromFalse != 0);
        EXPECT_EQ(b, c.fromTrue != 0);
    }
}

// --- queries and searching -----------------------------------------------

TEST(FixedStringQuery, Search)
{
    // Positions for the table: a 0, b 1, c 2, a 3, b 4, c 5, X 6, Y 7, Z 8, length 9.
    const MCFixedString<31> s("abcabcXYZ");
    struct Case {
        const char* name;
        size_t got;
        size_t expected;
    };
    // The second argument is the first position considered, also in the FindLast... forms, where
    // it is a lower bound and not the place to search back from: the last a is at 3, so
    // FindLastOf("a", 4) finds nothing. A null set counts as empty, so FindFirstNotOf stops at its
    // starting position. Starts beyond the end give npos.
    const std::vector<Case> cases = {
        {"Find", s.Find("bc"), 1},
        {"Find from", s.Find("bc", 2), 4},
        {"Find at last possible start", s.Find("XYZ", 6), 6},
        {"Find empty needle", s.Find(""), npos},
        {"Find null needle", s.Find(nullptr), npos},
        {"Find longer than string", s.Find("abcabcXYZabc"), npos},
        {"Find from the end", s.Find("a", 9), npos},
        {"Find from beyond end", s.Find("a", 1000), npos},
        {"Find too few remain", s.Find("XYZ", 7), npos},
        {"FindNoCase", s.FindNoCase("xyz"), 6},
        {"FindNoCase from", s.FindNoCase("ABC", 1), 3},
        {"FindLast", s.FindLast("abc"), 3},
        {"FindLast whole", s.FindLast("abcabcXYZ"), 0},
        {"FindLast empty", s.FindLast(""), npos},
        {"FindLast missing", s.FindLast("q"), npos},
        {"FindChar", s.FindChar('c'), 2},
        {"FindChar missing", s.FindChar('q'), npos},
        {"FindLastChar", s.FindLastChar('c'), 5},
        {"FindFirstOf", s.FindFirstOf("ZY", 0), 7},
        {"FindFirstOf from", s.FindFirstOf("a", 1), 3},
        {"FindFirstOf beyond", s.FindFirstOf("a", 9), npos},
        {"FindFirstNotOf", s.FindFirstNotOf("abc", 0), 6},
        {"FindFirstNotOf null set", s.FindFirstNotOf(nullptr, 2), 2},
        {"FindLastOf", s.FindLastOf("ab", 0), 4},
        {"FindLastOf before from", s.FindLastOf("a", 4), npos},
        {"FindLastOf beyond", s.FindLastOf("Z", 50), npos},
        {"FindLastNotOf", s.FindLastNotOf("XYZ", 0), 5},
        {"FindLastNotOf all in set", s.FindLastNotOf("abcXYZ", 0), npos},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
    const MCFixedString<31> empty;
    EXPECT_EQ(empty.Find("a"), npos);
    EXPECT_EQ(empty.FindFirstOf("a", 0), npos);
}

TEST(FixedStringQuery, StartsAndEndsWith)
{
    const MCFixedString<31> s("abcdef");
    // An empty or null prefix matches, unlike in Find, where an empty or null needle is not found.
    EXPECT_TRUE(s.StartsWith(""));
    EXPECT_TRUE(s.EndsWith(""));
    EXPECT_TRUE(s.StartsWith(nullptr));
    EXPECT_TRUE(s.StartsWith("abc"));
    EXPECT_FALSE(s.StartsWith("bc"));
    EXPECT_TRUE(s.EndsWith("def"));
    EXPECT_TRUE(s.EndsWith("abcdef"));
    EXPECT_FALSE(s.EndsWith("de"));
    // The suffix is longer than the string, so its start would lie before the first character; the
    // length has to be checked first.
    EXPECT_FALSE(s.EndsWith("xabcdef"));
    // The suffix also occurs at position 0, so a check built on the first match would wrongly say
    // no.
    EXPECT_TRUE(MCFixedString<15>("abab").EndsWith("ab"));
}

TEST(FixedStringQuery, CompareUsesUnsignedBytes)
{
    const MCFixedString<15> s("abc");
    EXPECT_EQ(s.Compare("abc"), 0);
    // Compare returns exactly -1, 0 or 1, and a null argument sorts below the text. For
    // CompareNoCase the two unequal texts are checked by sign alone.
    EXPECT_EQ(s.Compare("abd"), -1);
    EXPECT_EQ(s.Compare("ab"), 1);
    EXPECT_EQ(s.Compare(nullptr), 1);
    EXPECT_EQ(s.Compare("\x80"), -1);  // 0x80 sorts above 'a'
    EXPECT_EQ(s.Compare(MCFixedString<63>("abc")), 0);
    EXPECT_EQ(s.CompareNoCase("ABC"), 0);
    EXPECT_LT(s.CompareNoCase("ABD"), 0);
    EXPECT_GT(s.CompareNoCase("AB"), 0);
    EXPECT_EQ(s.CompareNoCase(nullptr), 1);
    EXPECT_TRUE(s == "abc");
    EXPECT_TRUE(s == MCFixedString<63>("abc"));
    EXPECT_TRUE(s != "abd");
    EXPECT_TRUE(s < "abd");
}

TEST(FixedStringQuery, CopyToBuffer)
{
    const MCFixedString<15> s("abcdef");
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    // The size is that of the whole buffer, terminator included. Size 0 must not write even the
    // terminator, and size 3 leaves room for two characters, ab.
    s.CopyToBuffer(0, buf);
    EXPECT_EQ(buf[0], 'x');
    s.CopyToBuffer(3, buf);
    EXPECT_STREQ(buf, "ab");
    s.CopyToBuffer(sizeof buf, buf);
    EXPECT_STREQ(buf, "abcdef");
    s.CopyToBuffer(4, nullptr);
}

TEST(FixedStringQuery, IndexClampsAndWritableIndexKeepsTheTerminator)
{
    MCFixedString<7> s("abc");
    // Indexing through a const reference picks the read-only operator, while s[...] picks the
    // writable one.
    const MCFixedStringBase& cs = s;
    EXPECT_EQ(cs[1], 'b');
    EXPECT_EQ(cs[3], '\0');
    EXPECT_EQ(cs[1000], '\0');  // clamped to the capacity
    s[1] = 'X';
    EXPECT_EQ(Text(s), "aXc");
    // Writes at the terminator, behind it, far beyond the capacity and at a negative index must
    // all leave the text unchanged.
    s[3] = 'Z';  // the terminator
    s[5] = 'Z';
    s[1000] = 'Z';
    s[-1] = 'Z';
    EXPECT_EQ(Text(s), "aXc");
    EXPECT_EQ(std::strlen(s), 3u);
    // Looks at the stored bytes up to the capacity, since a stray Z behind the terminator would
    // not show in the text but would surface after a later SetLength or ResyncLength.
    for (size_t i = 3; i <= 7; ++i)
        EXPECT_EQ(cs[i], '\0') << i;
    s = "abcdefg";  // full: index beyond addresses the terminator
    EXPECT_EQ(s[100], '\0');
    // In a full string the terminator is the last byte of the buffer; losing it would let readers
    // of c_str() run past the object.
    s[100] = 'q';
    EXPECT_EQ(cs[7], '\0');
    ExpectSound(s);
}

// --- editing -------------------------------------------------------------

TEST(FixedStringEdit, EditOperations)
{
    struct Case {
        const char* name;
        const char* start;
        std::function<void(MCFixedStringBase&)> op;
        const char* expected;
    };
    // Negative positions count from the end: on abcdef, Erase(-2, 5) starts at 4 and removes the
    // two characters left there. A position still negative after that is ignored, even
    // PTRDIFF_MIN, where careless arithmetic would overflow. InsertChar accepts the length itself
    // as a position, which appends, but nothing beyond it. Case conversion changes ASCII letters
    // and leaves bytes from 0x80 up alone.
    const std::vector<Case> cases = {
        {"Erase negative pos", "abcdef", [](auto& s) { s.Erase(-2, 5); }, "abcd"},
        {"Erase middle", "abcdef", [](auto& s) { s.Erase(1, 2); }, "adef"},
        {"Erase count 0", "abcdef", [](auto& s) { s.Erase(1, 0); }, "abcdef"},
        {"Erase at end", "abcdef", [](auto& s) { s.Erase(6, 1); }, "abcdef"},
        {"Erase before start", "abcdef", [](auto& s) { s.Erase(-7, 1); }, "abcdef"},
        {"Erase most negative", "abcdef", [](auto& s) { s.Erase(PTRDIFF_MIN, 1); }, "abcdef"},
        {"InsertChar front", "abc", [](auto& s) { s.InsertChar('x', 0); }, "xabc"},
        {"InsertChar negative", "abc", [](auto& s) { s.InsertChar('x', -1); }, "abxc"},
        {"InsertChar append", "abc", [](auto& s) { s.InsertChar('x', 3); }, "abcx"},
        {"InsertChar beyond", "abc", [](auto& s) { s.InsertChar('x', 4); }, "abc"},
        {"InsertChar still negative", "abc", [](auto& s) { s.InsertChar('x', -4); }, "abc"},
        {"ReplaceChar", "a.b.c", [](auto& s) { EXPECT_EQ(s.ReplaceChar('.', '_'), 2u); }, "a_b_c"},
        {"ReplaceAnyOf", "a.b,c", [](auto& s) { EXPECT_EQ(s.ReplaceAnyOf(".,", ' '), 2u); }, "a b c"},
        {"ReplaceCharWithString", "a/b/c", [](auto& s) { EXPECT_EQ(s.ReplaceCharWithString('/', "::"), 2u); },
         "a::b::c"},
        {"ReplaceCharWithString null", "a/b/c", [](auto& s) { EXPECT_EQ(s.ReplaceCharWithString('/', nullptr), 2u); },
         "abc"},
        {"ReplaceCharWithString none", "abc", [](auto& s) { EXPECT_EQ(s.ReplaceCharWithString('/', "x"), 0u); }, "abc"},
        {"RemoveChars", "a-b_c-", [](auto& s) { s.RemoveChars("-_"); }, "abc"},
        {"KeepOnlyChars", "a1b2c3", [](auto& s) { s.KeepOnlyChars("0123456789"); }, "123"},
        {"KeepOnlyChars null", "abc", [](auto& s) { s.KeepOnlyChars(nullptr); }, ""},
        {"Reverse", "abcde", [](auto& s) { s.Reverse(); }, "edcba"},
        {"Reverse empty", "", [](auto& s) { s.Reverse(); }, ""},
        {"ToUpper", "aBc\xE9\xFF", [](auto& s) { s.ToUpper(); }, "ABC\xE9\xFF"},
        {"ToLower", "AbC\x80\xC9", [](auto& s) { s.ToLower(); }, "abc\x80\xC9"},
        {"SetLength", "abcdef", [](auto& s) { EXPECT_EQ(s.SetLength(2), 2u); }, "ab"},
        {"Clear", "abc", [](auto& s) { s.Clear(); }, ""},
        {"Assign first last", "abc",
         [](auto& s) {
             // The range is half open: it covers x and y, and z at the end pointer is left out.
             const char* t = "wxyz";
             s.Assign(t + 1, t + 3);
         },
         "xy"},
        {"Assign last before first", "abc",
         [](auto& s) {
             // A reversed range counts as empty and clears the string; a negative distance must
             // not turn into a huge length.
             const char* t = "wxyz";
             s.Assign(t + 3, t + 1);
         },
         ""},
        {"Assign stops at NUL", "abc", [](auto& s) { s.Assign("ab\0cd", 5); }, "ab"},
        {"Assign null", "abc", [](auto& s) { s = static_cast<const char*>(nullptr); }, ""},
        {"Assign char", "abc", [](auto& s) { s = 'q'; }, "q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MCFixedString<15> s(c.start);
        c.op(s);
        ExpectSound(s);
        EXPECT_EQ(Text(s), c.expected);
    }
}

TEST(FixedStringEdit, FindNoCaseWithHighBytes)
{
    // The byte 0xC9 is negative where char is signed. It has to match itself unchanged while Y and
    // y match by case folding.
    const MCFixedString<15> s("x\xC9Y");
    EXPECT_EQ(s.FindNoCase("\xC9y"), 1u);
}

TEST(FixedStringEdit, Substring)
{
    const MCFixedString<15> s("abcdef");
    struct Case {
        size_t pos;
        ptrdiff_t len;
        const char* expected;
    };
    // A negative length leaves that many characters off the end: from 2 on, abcdef has four
    // characters, and -1 reduces them to cde. If nothing remains, or the start lies at or past the
    // end, the result is empty.
    const std::vector<Case> cases = {
        {2, -1, "cde"}, {10, 3, ""},          {1, 2, "bc"}, {4, 100, "ef"}, {0, -6, ""},
        {0, -10, ""},   {0, PTRDIFF_MIN, ""}, {6, 1, ""},   {0, 0, ""},     {3, -1, "de"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const MCFixedString<127> sub = s.Substring(c.pos, c.len);
        EXPECT_EQ(Text(sub), c.expected);
    }
    // Substring returns a string of capacity 127 whatever the source holds, so a request for 200
    // characters is cut there.
    MCFixedString<255> longText;
    for (int i = 0; i < 200; ++i)
        longText << char('a' + i % 26);
    EXPECT_EQ(longText.Substring(0, 200).Length(), 127u);
}

TEST(FixedStringEdit, DirectWritesAndResync)
{
    MCFixedString<7> s;
    // Three bytes arrive without a terminator, and the string still believes it is empty;
    // SetLength records the new length and ends the text. A request beyond the capacity is reduced
    // to 7.
    std::memcpy(s.Buffer(), "abc", 3);
    EXPECT_EQ(s.SetLength(3), 3u);
    EXPECT_EQ(Text(s), "abc");
    EXPECT_EQ(s.SetLength(100), 7u);
    ExpectSound(s);
    // ResyncLength takes the length from the first NUL in the buffer, so the NUL copied here ends
    // the text after xy, whatever older bytes follow.
    std::memcpy(s.Buffer(), "xy\0", 3);
    s.ResyncLength();
    EXPECT_EQ(Text(s), "xy");
    std::memcpy(s.Buffer(), "1234567", 7);  // fills the string: the terminator at the capacity ends it
    s.ResyncLength();
    EXPECT_EQ(Text(s), "1234567");
    ExpectSound(s);
}

// Texts one short of the capacity, at it and one past it, through every road
// a text takes into a fixed string: the whole text up to the capacity arrives.
template <size_t N>
void ExpectTextsAroundTheCapacity()
{
    for (const size_t length : {N - 1, N, N + 1}) {
        const std::string text(length, 'q');
        const std::string expected = text.substr(0, N);
        SCOPED_TRACE("capacity " + std::to_string(N) + ", text of " + std::to_string(length));
        struct Road {
            const char* name;
            std::function<void(MCFixedString<N>&)> fill;
        };
        // Wide enough for the longest text used, 256 characters, so cutting happens in the copy
        // into the narrower string and not here.
        const MCFixedString<1023> wide(text.c_str());
        const Road roads[] = {
            {"assigned", [&](auto& s) { s.Assign(text.c_str()); }},
            {"appended", [&](auto& s) { s << text.c_str(); }},
            {"appended char by char",
             [&](auto& s) {
                 for (char c : text)
                     s << c;
             }},
            {"copied from a wider string", [&](auto& s) { s = wide; }},
            {"written directly, then resynchronised",
             [&](auto& s) {
                 // With at most N characters copied, the terminator written at index n still falls
                 // inside the buffer of N + 1 bytes.
                 const size_t n = std::min(length, N);  // the buffer has room for N characters
                 std::memcpy(s.Buffer(), text.data(), n);
                 s.Buffer()[n] = '\0';
                 s.ResyncLength();
             }},
            {"written directly over a shorter text",
             [&](auto& s) {
                 // No terminator is written on this road. For a text of N - 1 characters the
                 // length comes out right only because the byte behind it is still zero: the
                 // string is new and has held nothing longer than ab.
                 s = "ab";
                 const size_t n = std::min(length, N);
                 std::memcpy(s.Buffer(), text.data(), n);
                 s.ResyncLength();
             }},
        };
        for (const Road& road : roads) {
            SCOPED_TRACE(road.name);
            MCFixedString<N> s;
            road.fill(s);
            ExpectSound(s);
            EXPECT_EQ(Text(s), expected);
            // One byte more than the longest text and its terminator need, so CopyToBuffer does no
            // cutting of its own.
            char out[N + 2];
            s.CopyToBuffer(sizeof out, out);
            EXPECT_EQ(std::string(out), expected);
        }
        // The constructors need checks of their own, because a fill operation works on a string
        // that already exists.
        const MCFixedString<N> built(text.c_str());
        EXPECT_EQ(Text(built), expected);
        const MCFixedString<N> copied(wide);
        EXPECT_EQ(Text(copied), expected);
    }
}

TEST(FixedStringCapacity, TextsAroundTheCapacityArriveWholeUpToIt)
{
    ExpectTextsAroundTheCapacity<4>();
    ExpectTextsAroundTheCapacity<15>();
    ExpectTextsAroundTheCapacity<63>();
    ExpectTextsAroundTheCapacity<255>();
}

// --- copies --------------------------------------------------------------

bool PointsInto(const MCFixedStringBase& s, const void* object, size_t size)
{
    // Tests whether the text pointer lies within the object's own storage, from its first byte up
    // to but not including the byte past its end.
    const char* p = s.c_str();
    const char* o = static_cast<const char*>(object);
    return p >= o && p < o + size;
}

TEST(FixedStringCopy, CopiesPointAtTheirOwnBuffer)
{
    // A fixed string holds pointers into its own buffer, so copying its members one by one would
    // leave the copy reading the original. The copies are therefore checked by address here, and
    // by changing the original further down.
    MCFixedString<31> original("gain");
    MCFixedString<31> copy(original);
    MCFixedString<31> assigned;
    assigned = original;
    MCFixedString<15> other(original);
    EXPECT_TRUE(PointsInto(copy, &copy, sizeof copy));
    EXPECT_TRUE(PointsInto(assigned, &assigned, sizeof assigned));
    EXPECT_TRUE(PointsInto(other, &other, sizeof other));
    // begin, capacity, end, then the buffer
    EXPECT_EQ(copy.c_str() - reinterpret_cast<const char*>(&copy), 24);
    // Fixes the layout on a 64-bit platform: three 8-byte pointers make 24, then N + 1 bytes
    // rounded up to a multiple of 8, so capacity 31 takes 32 and capacity 4 takes 8.
    static_assert(sizeof(MCFixedString<31>) == 24 + 32);
    static_assert(sizeof(MCFixedString<4>) == 24 + 8);
    original = "changed";
    EXPECT_EQ(Text(copy), "gain");
    EXPECT_EQ(Text(assigned), "gain");

    std::vector<MCFixedString<15>> list(3, MCFixedString<15>("x"));
    // Growing the vector can relocate its elements, and each one must then point into its new
    // place.
    list.push_back(MCFixedString<15>("y"));
    for (const auto& item : list)
        EXPECT_TRUE(PointsInto(item, &item, sizeof item));
}

TEST(FixedStringCopy, SelfAssignmentAndOwnText)
{
    MCFixedString<15> s("abcdef");
    // Assigning through the base reference uses the base class operator, which needs the same care
    // with itself as the derived one.
    MCFixedStringBase& base = s;
    s = s;
    base = base;
    EXPECT_EQ(Text(s), "abcdef");
    s = s.c_str();
    EXPECT_EQ(Text(s), "abcdef");
    // Source and target overlap by all but two characters, so the assignment must neither clear
    // the text first nor overwrite what it has yet to read.
    s = s.c_str() + 2;
    EXPECT_EQ(Text(s), "cdef");
    // The source grows while it is being appended, so the amount to copy must be settled
    // beforehand. The second time, 8 + 8 characters meet a capacity of 15 and the last f is lost.
    s << s;
    EXPECT_EQ(Text(s), "cdefcdef");
    s << s;
    EXPECT_EQ(Text(s), "cdefcdefcdefcde");
}

TEST(FixedStringCopy, FourCharacterCodeAsText)
{
    MCFixedString<4> code;
    const uint32_t value = 0x4D6F7276;  // 'Morv'
    // Takes the highest byte first: 0x4D is M, then 0x6F, 0x72 and 0x76 give o, r and v. The
    // string is then full, so the added x is dropped.
    for (int shift = 24; shift >= 0; shift -= 8)
        code << static_cast<char>((value >> shift) & 0xFF);
    code << 'x';
    EXPECT_EQ(Text(code), "Morv");
    ExpectSound(code);
}

// --- allocation ----------------------------------------------------------

long AllocationsDuring(const std::function<void()>& op)
{
    // The callable is already built when counting starts, so storage that std::function needed for
    // its captures is not included. The count is reset before the switch goes on, and calls must
    // not be nested, since both variables are shared.
    gAllocations = 0;
    gCounting = true;
    op();
    gCounting = false;
    return gAllocations.load();
}

TEST(FixedStringAllocation, OnlyReplaceCharWithStringAllocates)
{
    MCFixedString<255> s("alpha/beta/gamma");
    MCFixedString<31> t("beta");
    struct Op {
        const char* name;
        std::function<void()> op;
    };
    int i = 0;
    unsigned u = 0;
    long long ll = 0;
    unsigned long long ull = 0;
    float f = 0;
    double d = 0;
    bool b = false;
    char buf[16];
    // The operations are grouped so that a failure names its group. They share s and t, so none of
    // them may change the text of s, which the last check of this test still needs.
    const std::vector<Op> ops = {
        {"construct",
         [&] {
             // A large capacity shows that the buffer is part of the object even at this size.
             MCFixedString<2047> a("x", "y");
             MCFixedString<63> c(s, "z");
             MCFixedString<63> e(c);
         }},
        {"assign",
         [&] {
             MCFixedString<63> a;
             a = s;
             a = "x";
             a = 'c';
             a.Assign("abc");
             a.Assign("abc", 2);
             a.Assign(s.c_str(), s.c_str() + 3);
             a = a;
         }},
        {"append",
         [&] {
             MCFixedString<255> a;
             a << t << "x" << 'c' << short(1) << 2 << 3LL << 4u << 5ULL << 6L << 1.5f << 2.5 << true;
             a.AppendDouble(1.5e20, -1, true);
             a.AppendUnsignedInBase(99, 16);
             a.AppendHexBytes(&i, sizeof i);
             a.AppendRandomAlphanumeric(5);
         }},
        {"read", [&] { MCFixedString<15>("12") >> i >> u >> ll >> ull >> f >> d >> b; }},
        {"query",
         [&] {
             (void)s.Length();
             (void)s.IsEmpty();
             (void)s[3];
             // Position 3 of alpha is already h, so this exercises the writable index without
             // changing the shared text.
             s[3] = 'h';
             (void)s.Compare(t);
             (void)s.CompareNoCase("x");
             (void)s.StartsWith("al");
             (void)s.EndsWith("ma");
             s.CopyToBuffer(sizeof buf, buf);
             (void)s.Substring(2, -1);
             (void)(s == t);
         }},
        {"search",
         [&] {
             (void)s.Find("beta", 1);
             (void)s.FindNoCase("BETA");
             (void)s.FindLast("a");
             (void)s.FindChar('a');
             (void)s.FindLastChar('a');
             (void)s.FindFirstOf("/", 0);
             (void)s.FindFirstNotOf("a", 0);
             (void)s.FindLastOf("/", 0);
             (void)s.FindLastNotOf("a", 0);
         }},
        {"edit",
         [&] {
             // Edits a copy, which keeps the slashes in s for the final check.
             MCFixedString<63> a(s);
             a.Erase(-2, 1);
             a.InsertChar('x', 1);
             a.ReplaceChar('a', 'b');
             a.ReplaceAnyOf("b", 'c');
             a.RemoveChars("c");
             a.KeepOnlyChars("lph/");
             a.Reverse();
             a.ToLower();
             a.ToUpper();
             a.SetLength(2);
             a.ResyncLength();
             a.Clear();
         }},
    };
    for (const auto& op : ops) {
        SCOPED_TRACE(op.name);
        EXPECT_EQ(AllocationsDuring(op.op), 0);
    }
    // This operation needs one temporary allocation, not one for each of the two slashes. It
    // changes s, so it has to come last.
    EXPECT_EQ(AllocationsDuring([&] { s.ReplaceCharWithString('/', "::"); }), 1);
}

}  // namespace

// A map keyed by fixed strings with the transparent comparator must order by
// text, never by the address of each string's buffer.
TEST(FixedStringOrdering, TransparentLessOrdersByText)
{
    // std::less<> applies the < operator to its arguments as they are. Without a suitable operator
    // for fixed strings, their conversion to const char* would silently compare addresses.
    std::map<MCFixedString<15>, int, std::less<>> byName;
    // beta goes in first, so the value 1 at the front has to come from sorting and not from the
    // order of insertion.
    byName.emplace(MCFixedString<15>("beta", nullptr), 2);
    byName.emplace(MCFixedString<15>("alpha", nullptr), 1);
    EXPECT_EQ(byName.begin()->second, 1);
    // A separate object with equal text: it is found only if the comparison looks at the
    // characters.
    const MCFixedString<15> key("beta", nullptr);
    ASSERT_NE(byName.find(key), byName.end());
    EXPECT_EQ(byName.find(key)->second, 2);
    // With the transparent comparator the literal is compared directly, without building a key
    // from it first.
    EXPECT_NE(byName.find("alpha"), byName.end());
    EXPECT_TRUE(std::less<>{}(MCFixedString<15>("a", nullptr), MCFixedString<15>("b", nullptr)));
}
