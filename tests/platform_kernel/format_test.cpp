// wsprintfA and its kin: the conversions, sizes and the bounds of the buffer.
#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <string>
#include <utility>
#include <vector>

#include "kdx/win32.h"

namespace {

// Runs the platform's formatter over rows of produced and expected text. Fmt and Bounded collect
// their variable arguments for FormatInto, which formats between two fences, checks the fences and
// the answered length, and returns the text; Check then compares the pairs. A row therefore tests
// the bounds along with the conversion, and a fence failure is reported while the rows are still
// being built, by format rather than by case number. Calls that don't suit this path, with a null
// buffer or no capacity argument, are made directly.
constexpr char kGuard = '#';
constexpr size_t kGuardBytes = 16;
constexpr size_t kPlatformLimit = 1024;

// Formats into a buffer of `capacity` bytes fenced by guard bytes, checks the
// fences and that the answer is the length stored.
std::string FormatInto(size_t capacity, const char* format, va_list args) {
    // With capacity 5 the front fence is bytes 0 to 15, the buffer 16 to 20, and the back fence
    // starts at 21.
    std::string storage(capacity + 2 * kGuardBytes, kGuard);
    char* buffer = storage.data() + kGuardBytes;
    const int length = win32::wvsnprintfA(buffer, capacity, format, args);
    for (size_t i = 0; i < kGuardBytes; ++i) {
        EXPECT_EQ(storage[i], kGuard) << "written before the buffer: " << format;
        EXPECT_EQ(storage[kGuardBytes + capacity + i], kGuard)
            << "written past the buffer: " << format;
    }
    // Without room for a terminator the buffer can't be read as a string: the read would run on
    // into the back fence.
    if (capacity == 0) {
        EXPECT_EQ(length, 0);
        return {};
    }
    const std::string text(buffer);
    // The answer is the length stored, not the length the full text would have had as with
    // snprintf: ten letters into capacity 5 answer 4.
    EXPECT_EQ(static_cast<size_t>(length), text.size()) << format;
    EXPECT_LT(text.size(), capacity);
    return text;
}

// The attribute has the compiler check the arguments against the format; 2 and 3 are the positions
// of the format and the first variable argument.
__attribute__((format(printf, 2, 3))) std::string Bounded(size_t capacity, const char* format,
                                                          ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatInto(capacity, format, args);
    va_end(args);
    return text;
}

__attribute__((format(printf, 1, 2))) std::string Fmt(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatInto(256, format, args);
    va_end(args);
    return text;
}

// A format the compiler cannot read, for what its format check would refuse.
const char* Unchecked(const char* format) {
    // The volatile read keeps the compiler from tracing the pointer back to its literal.
    const char* volatile hidden = format;
    return hidden;
}

using Case = std::pair<std::string, std::string>;  // produced, expected

void Check(const std::vector<Case>& cases) {
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].first, cases[i].second) << "case " << i;
    }
}

TEST(Format, Integers) {
    // A zero takes no 0x prefix even with '#', and with precision 0 it prints nothing at all.
    Check({
        {Fmt("%d", 0), "0"},
        {Fmt("%d", -123), "-123"},
        {Fmt("%d", INT_MIN), "-2147483648"},
        {Fmt("%i", 42), "42"},
        {Fmt("%u", 4294967295u), "4294967295"},
        {Fmt("%x", 0xbeefu), "beef"},
        {Fmt("%X", 0xbeefu), "BEEF"},
        {Fmt("%#x", 255u), "0xff"},
        {Fmt("%#X", 255u), "0XFF"},
        {Fmt("%#x", 0u), "0"},
        {Fmt("%o", 8u), "10"},
        {Fmt("%+d %+d", 5, -5), "+5 -5"},
        {Fmt("% d", 5), " 5"},
        {Fmt("%.3d", 7), "007"},
        {Fmt("%.0d", 0), ""},
    });
}

TEST(Format, WidthAndFlags) {
    // Minus overrides zero padding, a negative '*' width means left-justified, and the 0x prefix
    // counts towards the width. A width never cuts: 12345 in width 2 stays whole.
    Check({
        {Fmt("%5d|", 42), "   42|"},
        {Fmt("%-5d|", 42), "42   |"},
        {Fmt("%05d", 42), "00042"},
        {Fmt("%05d", -42), "-0042"},
        {Fmt(Unchecked("%-05d|"), 42), "42   |"},
        {Fmt("%#06x", 0x1fu), "0x001f"},
        {Fmt("%*d", 4, 7), "   7"},
        {Fmt("%-*d|", 4, 7), "7   |"},
        {Fmt("%*d|", -4, 7), "7   |"},
        {Fmt("%2d", 12345), "12345"},
        {Fmt("%3c|%-3c|", 'x', 'y'), "  x|y  |"},
    });
}

// 'l' values are the platform's 32-bit longs; 'h' values are 16 bits. The 'h'
// rows pass wider values on purpose, to show the cut to 16 and 8 bits.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
TEST(Format, SizePrefixes) {
    // 0x100000005 keeps its low 32 bits, 5; 70000 less 65536 leaves 4464; 0x1FF cut to 8 bits is
    // 0xFF, or -1. The ll and z rows keep values beyond 32 bits.
    Check({
        {Fmt("%08lX", 0xDEADBEEFul), "DEADBEEF"},
        {Fmt("%lx", -1l), "ffffffff"},
        {Fmt("%ld", -5l), "-5"},
        {Fmt("%ld", 0x100000005l), "5"},
        {Fmt("%lu", 0x1FFFFFFFFul), "4294967295"},
        {Fmt("%ld %d", 0x7FFFFFFFl, 3), "2147483647 3"},
        {Fmt("%hd", 70000), "4464"},
        {Fmt("%hd", 0xFFFF), "-1"},
        {Fmt("%hu", 65537), "1"},
        {Fmt("%hx", -1), "ffff"},
        {Fmt("%hhd", 0x1FF), "-1"},
        {Fmt("%lld", 1ll << 40), "1099511627776"},
        {Fmt("%llx", ~0ull), "ffffffffffffffff"},
        {Fmt("%zu", static_cast<size_t>(1) << 33), "8589934592"},
    });
}
#pragma GCC diagnostic pop

TEST(Format, CharactersAndStrings) {
    // No terminator follows these three characters, so "%.3s" must stop reading at its precision.
    const char unterminated[3] = {'x', 'y', 'z'};
    const char* none = nullptr;
    Check({
        {Fmt("%c", 'A'), "A"},
        {Fmt("%s", "abc"), "abc"},
        {Fmt(Unchecked("%s"), none), "(null)"},
        {Fmt("%.2s", "abcdef"), "ab"},
        {Fmt("%.3s", unterminated), "xyz"},
        {Fmt("%-6s|", "ab"), "ab    |"},
        {Fmt("%6s|", "ab"), "    ab|"},
        {Fmt("%6.1s|", "ab"), "     a|"},
        {Fmt("%ls", L"wide"), "wide"},
        {Fmt("%%"), "%"},
        {Fmt("100%%"), "100%"},
        {Fmt("tavo(release): %s %d\r\n", "batch", 3), "tavo(release): batch 3\r\n"},
        {Fmt("KDX_LIB: %s is an old version!", "KDX_HW.DLL"),
         "KDX_LIB: KDX_HW.DLL is an old version!"},
    });
}

TEST(Format, OtherConversionsKeepTheArgumentsInStep) {
    // A floating-point value must be consumed for the %d after it to find its own argument. The
    // unknown %y prints its letter and takes no argument, so %d still gets 5. 1.25 is exact in
    // binary and its tie rounds to even, giving 1.2.
    Check({
        {Fmt("%f %d", 2.25, 9), "2.250000 9"},
        {Fmt("%.1f|%5.2e|%s", 1.25, 100.0, "s"), "1.2|1.00e+02|s"},
        {Fmt("%p", static_cast<void*>(nullptr)), std::string(sizeof(void*) * 2, '0')},
        {Fmt(Unchecked("%y|%d"), 5), "y|5"},
        {Fmt(Unchecked("%d%"), 5), "5"},
    });
}

TEST(Format, OutputIsCutToTheCapacity) {
    // Padding counts as output: "%10d" begins with nine spaces, of which four fit. The huge widths
    // and precisions must respect the capacity too.
    Check({
        {Bounded(5, "abcdefghij"), "abcd"},
        {Bounded(5, "%s", "abcdefghij"), "abcd"},
        {Bounded(5, "%d", 123456), "1234"},
        {Bounded(5, "%10d", 1), "    "},
        {Bounded(5, "%-10d", 1), "1   "},
        {Bounded(1, "%s", "abc"), ""},
        {Bounded(0, "%s", "abc"), ""},
        {Bounded(16, "%2000000000d", 1), std::string(15, ' ')},
        {Bounded(16, "%.2000000000s", "abc"), "abc"},
    });
    EXPECT_EQ(win32::wsnprintfA(nullptr, 10, "%d", 1), 0);
}

TEST(Format, PlatformBufferHoldsAKilobyte) {
    const std::string longText(5000, 'z');
    std::string storage(kPlatformLimit + 2 * kGuardBytes, kGuard);
    char* buffer = storage.data() + kGuardBytes;
    // wsprintfA is given no capacity, so a caller must allow for its 1024-byte limit: 5000 letters
    // are cut to 1023 and a terminator.
    EXPECT_EQ(win32::wsprintfA(buffer, "%s", longText.c_str()),
              static_cast<int>(kPlatformLimit - 1));
    EXPECT_EQ(std::string(buffer), longText.substr(0, kPlatformLimit - 1));
    EXPECT_EQ(storage.substr(0, kGuardBytes), std::string(kGuardBytes, kGuard));
    EXPECT_EQ(storage.substr(kGuardBytes + kPlatformLimit), std::string(kGuardBytes, kGuard));

    char small[64];
    // A smaller buffer works only because the output is short; "n=4" needs four bytes, and the
    // call cannot know there are 64.
    EXPECT_EQ(win32::wsprintfA(small, "%s=%d", "n", 4), 3);
    EXPECT_STREQ(small, "n=4");
}

}  // namespace
