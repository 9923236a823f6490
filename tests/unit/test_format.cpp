// The bounded formatter against the platform's wsprintf rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "text/format.h"

namespace {

// Checks the formatter's conversions, its limit on what it writes and its all-or-nothing form by
// comparing real output with expected text. Each table row holds a function without captures, so a
// row can carry its own argument types through the variadic `Run`, and one loop compares the
// results. The other tests call the formatter directly with small buffers. All of them fill the
// buffer with 0x7E first, so that a missing NUL or a write too far shows up. That value is
// positive whether or not char is signed, so it compares equal without a cast.
struct FormatCase {
    const char* label;
    std::string (*run)();
    const char* expected;
};

// Requires the returned length to equal the length of the stored text. A cut result would break
// that, because the formatter returns the uncut length, so every table row has to fit in 255
// characters and a NUL.
std::string Run(const char* format, ...) {
    char buffer[256];
    std::memset(buffer, 0x7E, sizeof buffer);
    va_list args;
    va_start(args, format);
    size_t length = FormatTextV(buffer, sizeof buffer, format, args);
    va_end(args);
    EXPECT_EQ(length, std::strlen(buffer)) << format;
    return buffer;
}

// Rows with a second conversion show how many arguments the first one took: `%+d|%d` with 5 and 7
// gives `+d|5`, so the unknown conversion took none. `%I64u %d` shows that a 64-bit value is taken
// whole, since the 7 after it still comes out right.
const FormatCase kCases[] = {
    {"plain text", [] { return Run("abc"); }, "abc"},
    {"percent", [] { return Run("100%%"); }, "100%"},
    {"%s", [] { return Run("[%s]", "xy"); }, "[xy]"},
    {"%s NULL", [] { return Run("%s", static_cast<const char*>(nullptr)); }, "(null)"},
    {"%.2s NULL", [] { return Run("%.2s", static_cast<const char*>(nullptr)); }, "(n"},
    {"%lu max", [] { return Run("%lu", 4294967295u); }, "4294967295"},
    {"%u -1", [] { return Run("%u", -1); }, "4294967295"},
    {"%08lu", [] { return Run("%08lu", 123u); }, "00000123"},
    {"%010lu", [] { return Run("%010lu", 123u); }, "0000000123"},
    {"%08lu wider than 8", [] { return Run("%08lu", 1234567890u); }, "1234567890"},
    {"%010ld -1", [] { return Run("%010ld", -1); }, "-000000001"},
    {"%05d -12", [] { return Run("%05d", -12); }, "-0012"},
    {"%i -42", [] { return Run("%i", -42); }, "-42"},
    {"%d INT_MIN", [] { return Run("%d", INT32_MIN); }, "-2147483648"},
    {"%.5d", [] { return Run("%.5d", 42); }, "00042"},
    {"%5d", [] { return Run("%5d|", 42); }, "   42|"},
    {"%-5d", [] { return Run("%-5d|", 42); }, "42   |"},
    {"%-05d: minus wins over zero", [] { return Run("%-05d|", 42); }, "42   |"},
    {"%5c", [] { return Run("%5c", 'A'); }, "    A"},
    {"%-5c", [] { return Run("%-5c|", 'A'); }, "A    |"},
    {"%5.5s long", [] { return Run("%5.5s", "abcdefgh"); }, "abcde"},
    {"%5.5s short", [] { return Run("%5.5s", "ab"); }, "   ab"},
    {"%10.10s short", [] { return Run("%10.10s", "abc"); }, "       abc"},
    {"%10.10s long", [] { return Run("%10.10s", "abcdefghijklmnop"); }, "abcdefghij"},
    {"%-6s", [] { return Run("%-6s|", "ab"); }, "ab    |"},
    {"%06s: zero ignored", [] { return Run("%06s", "ab"); }, "    ab"},
    {"%#x %08X %lx", [] { return Run("%#x %08X %lx", 255, 255, 0xabcd); }, "0xff 000000FF abcd"},
    {"%X", [] { return Run("%X", 0xDEADBEEFu); }, "DEADBEEF"},
    {"%p", [] { return Run("%p", reinterpret_cast<void*>(0x1234abcd)); }, "1234ABCD"},
    {"%I64d", [] { return Run("%I64d", static_cast<long long>(-1234567890123LL)); }, "-1234567890123"},
    {"%I64u then %d", [] { return Run("%I64u %d", 18446744073709551615ULL, 7); }, "18446744073709551615 7"},
    {"%+d uses no argument", [] { return Run("%+d|%d", 5, 7); }, "+d|5"},
    {"% d", [] { return Run("% d|%d", 5); }, " d|5"},
    {"%*d", [] { return Run("%*d|%d", 5); }, "*d|5"},
    {"%f", [] { return Run("%f|%d", 5); }, "f|5"},
    {"trailing %", [] { return Run("ab%"); }, "ab"},
    // Measured with wvsprintfA under Wine: an unknown conversion still pads its
    // field; the prefix of %#x is outside the width; the precision counts the sign.
    {"%5+d pads", [] { return Run("%5+d", 3); }, "     +d"},
    {"%-5+d does not", [] { return Run("%-5+d|", 3); }, "+d|"},
    {"%5%d", [] { return Run("%5%d", 3); }, "     3"},
    {"%#6x", [] { return Run("%#6x", 255); }, "    0xff"},
    {"%#06x", [] { return Run("%#06x", 255); }, "0x0000ff"},
    {"%#x 0", [] { return Run("%#x", 0); }, "0x0"},
    {"%8.5d -42", [] { return Run("%8.5d", -42); }, "   -0042"},
    {"%-10p", [] { return Run("%-10p|", reinterpret_cast<void*>(0x12)); }, "12      |"},
    {"%hd is not cut", [] { return Run("%hd", 70000); }, "70000"},
    {"%lld: no long long", [] { return Run("%lld", 5); }, "ld"},
    {"%.0s is all", [] { return Run("%.0s", "abc"); }, "abc"},
    {"%C and %S: 16-bit", [] { return Run("%C%S", 'B', u"wx"); }, "Bwx"},
    {"file-name pattern", [] { return Run("%s\\%08lu.TIF", "C:\\B", 7u); }, "C:\\B\\00000007.TIF"},
    {"export argument", [] { return Run("PLOXA,%s,%d", "D:\\I.DAT", 2); }, "PLOXA,D:\\I.DAT,2"},
};

TEST(Format, TableOfConversions) {
    for (const FormatCase& c : kCases) EXPECT_EQ(c.run(), c.expected) << c.label;
}

// Every size from 0 to past the end: never a byte beyond size - 1, always a NUL,
// and the result is the whole length.
TEST(Format, BoundedAtEverySize) {
    // Fifteen characters, so the sizes run from 0 to 17: 16 is the first that holds the text and
    // its NUL, and 17 leaves a spare byte.
    const std::string whole = "x=-0042 [abc  ]";
    for (size_t size = 0; size <= whole.size() + 2; ++size) {
        char buffer[64];
        std::memset(buffer, 0x7E, sizeof buffer);
        // Size 0 goes with a null buffer, so the call may only measure; it still has to return 15.
        size_t length = FormatText(size ? buffer : nullptr, size, "x=%05d [%-5s]", -42, "abc");
        EXPECT_EQ(length, whole.size());
        if (size == 0) continue;
        // The NUL takes one byte of the size: size 5 keeps the four characters `x=-0`, while sizes
        // 16 and 17 both keep all fifteen.
        size_t kept = size - 1 < whole.size() ? size - 1 : whole.size();
        EXPECT_EQ(std::string(buffer, kept), whole.substr(0, kept)) << size;
        EXPECT_EQ(buffer[kept], '\0') << size;
        // Starts right after the NUL and not at `size`, so unused room inside the limit has to
        // stay untouched as well.
        for (size_t i = kept + 1; i < sizeof buffer; ++i)
            ASSERT_EQ(buffer[i], 0x7E) << "size " << size << " byte " << i;
    }
}

TEST(Format, WideFieldsAreCutNotOverrun) {
    char buffer[8];
    std::memset(buffer, 0x7E, sizeof buffer);
    // The padding alone is wider than the buffer: 20 is returned, but only four blanks and the NUL
    // are stored, and byte 5 is the first past the limit.
    EXPECT_EQ(FormatText(buffer, 5, "%20d", 1), 20u);
    EXPECT_STREQ(buffer, "    ");
    EXPECT_EQ(buffer[5], 0x7E);
}

TEST(Format, WholeOrNothing) {
    char buffer[8];
    std::memset(buffer, 0x7E, sizeof buffer);
    EXPECT_TRUE(FormatWhole(buffer, sizeof buffer, "%s", "1234567"));
    EXPECT_STREQ(buffer, "1234567");
    std::memset(buffer, 0x7E, sizeof buffer);
    // Seven characters and the NUL fill the eight bytes exactly; an eighth character makes the
    // call fail and leave an empty string, not a cut one.
    EXPECT_FALSE(FormatWhole(buffer, sizeof buffer, "%s", "12345678"));
    EXPECT_STREQ(buffer, "");
}

}  // namespace
