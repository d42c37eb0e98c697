/*
 * Pins the text that core::Format and core::FormatTo produce for positional and named
 * placeholders, alignment, and the X, D, F, E and G specifiers. Placeholders that cannot be
 * resolved stay in the output as written, so a bad format string shows up as text.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Utilities/Format.h"

namespace
{
    // Builds from pointer and size, so an embedded zero byte would not cut the comparison short.
    std::string S(const core::string& s)
    {
        return std::string(s.c_str(), s.size());
    }
}

TEST(FormatTests, PlaceholdersTable)
{
    EXPECT_EQ(S(core::Format("{0}.{1} {2}", "Job", "Worker", 3)), "Job.Worker 3");
    EXPECT_EQ(S(core::Format("{{0}}", 1)), "{0}");
    EXPECT_EQ(S(core::Format("{5}", 1, 2, 3)), "{5}");
    EXPECT_EQ(S(core::Format("a{0", 1)), "a{0");
    EXPECT_EQ(S(core::Format("x}y", 1)), "x}y");
    EXPECT_EQ(S(core::Format("x}}y", 1)), "x}y");
    // A positive width pads on the left, a negative one on the right, and text longer than the
    // width is kept whole.
    EXPECT_EQ(S(core::Format("{0,5}", 42)), "   42");
    EXPECT_EQ(S(core::Format("{0,-5}|", 42)), "42   |");
    EXPECT_EQ(S(core::Format("{0,2}", 12345)), "12345");
    EXPECT_EQ(S(core::Format("{0,6:X}", 255)), "    FF");
    EXPECT_EQ(S(core::Format("{1}{0}", "a", "b")), "ba");
    EXPECT_EQ(S(core::Format("{name}", 1)), "{name}");  // no named arguments
    // A named argument also holds a position, so {0} finds the same value as {who}.
    EXPECT_EQ(S(core::Format("<{who}:{0}>", core::NamedArg("who", "me"))), "<me:me>");
    EXPECT_EQ(S(core::Format("{count:D3}", core::NamedArg("count", 7))), "007");
    EXPECT_EQ(S(core::Format("{other}", core::NamedArg("who", "me"))), "{other}");

    std::string_view view = "view";
    core::string engine("engine");
    EXPECT_EQ(S(core::Format("{0} {1} {2:X}", view, engine, "text")), "view engine text");

    core::string out("prefix:");
    core::FormatTo(out, "{0}", 1u);
    EXPECT_EQ(S(out), "prefix:1");
}

TEST(FormatTests, IntegerSpecifiersTable)
{
    struct Case
    {
        const char* format;
        int32_t value;
        const char* text;
    };
    // Hex without a precision prints whole bytes, hence "00" for 0, and negatives appear as 32-bit
    // two's complement. Rounding can carry into the exponent: 9999 with E1 is 9.999E+003, which
    // becomes 1.0E+004. E writes three exponent digits, G two.
    const Case cases[] = {
        {"{0:X}", 255, "FF"},
        {"{0:x4}", 255, "00ff"},
        {"{0:X}", 4096, "1000"},
        {"{0:X}", 0, "00"},
        {"{0:X}", -1, "FFFFFFFF"},
        {"{0:x10}", -2, "00fffffffe"},
        {"{0:D3}", 7, "007"},
        {"{0:D}", -7, "-7"},
        {"{0:d3}", -7, "-007"},
        {"{0:F}", 12, "12.00"},
        {"{0:F0}", -12, "-12"},
        {"{0:F3}", 5, "5.000"},
        {"{0:E1}", 9999, "1.0E+004"},
        {"{0:E2}", 1234567, "1.23E+006"},
        {"{0:e}", 5, "5.000000e+000"},
        {"{0:E0}", 15, "2E+001"},
        {"{0:E3}", -120, "-1.200E+002"},
        {"{0:G}", 2000000000, "2.0000000000E+09"},
        {"{0:G}", 123, "123"},
        {"{0:g2}", 150, "1.50e+02"},
        {"{0:G}", -5, "-5"},
        {"{0}", -2147483647 - 1, "-2147483648"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(core::Format(c.format, c.value)), c.text) << c.format << " " << c.value;
    // A huge precision is capped at 512 digits rather than allocated.
    EXPECT_EQ(S(core::Format("{0:D2000000000}", 7)), std::string(511, '0') + "7");
}

TEST(FormatTests, UnsignedAndWideIntegers)
{
    EXPECT_EQ(S(core::Format("{0}", 18446744073709551615ULL)), "18446744073709551615");
    // Nine hex digits are an odd number, so a leading zero completes the fifth byte.
    EXPECT_EQ(S(core::Format("{0:X}", 0x123456789ULL)), "0123456789");
    // 10^20 wraps to 1,661,992,960 in 32 bits: larger values use the exponential form.
    EXPECT_EQ(S(core::Format("{0:G}", uint64_t(1661992960))), "1661992960");
    EXPECT_EQ(S(core::Format("{0:G}", uint64_t(1661992961))), "1.66199296100000000000E+09");
    EXPECT_EQ(S(core::Format("{0}", int64_t(-5))), "-5");
}
