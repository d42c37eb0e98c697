/*
 * Checks the text helpers with literal inputs and expected results that can be worked out by hand.
 * Larger tests hold a table of rows and loop over it, tagging failures with the row's text, so a
 * new edge case usually needs just one more row. Results of type core::string go through WordText
 * before they are compared with standard strings. Tests share no state, and each builds its own
 * buffers and strings. Several expectations pin down behaviour at a limit, such as cut lengths,
 * wrapped integers and the number of replacement characters, so changing a limit in the helpers
 * means changing the numbers here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Core/Containers/StringBuilder.h"
#include "Runtime/Utilities/TextUtil.h"
#include "Runtime/Utilities/UTF8.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    // Uses the stored size instead of searching for the terminating zero, so a wrong size or an
    // embedded zero shows up as a difference.
    std::string WordText(const core::string& s)
    {
        return std::string(s.c_str(), s.size());
    }
}

// Covers prefix, suffix, ordering and bounded search together, since they share the rule that
// bytes outside ASCII are compared as they are.
TEST(WordTests, ComparisonFoldsOnlyASCIILetters)
{
    EXPECT_TRUE(BeginsWith("prefix.rest", "prefix"));
    // An empty prefix leaves nothing to compare and therefore matches any text.
    EXPECT_TRUE(BeginsWith("x", ""));
    EXPECT_FALSE(BeginsWith("pre", "prefix"));
    EXPECT_TRUE(BeginsWithCaseInsensitive("PreFix", "prefix"));
    EXPECT_TRUE(EndsWith("file.txt", 8, ".txt", 4));
    // The suffix is longer than the text, which has to be refused before any bytes are compared.
    EXPECT_FALSE(EndsWith("txt", 3, ".txt", 4));
    EXPECT_TRUE(EndsWithCaseInsensitive("FILE.TXT", 8, ".txt", 4));
    EXPECT_EQ(StrCmp("abc", "abc"), 0);
    // 0xE0 counts as 224 against 97 for 'a'. Compared as signed characters it would be -32 and the
    // order would flip.
    EXPECT_GT(StrCmp("\xE0", "a"), 0);  // unsigned byte difference
    // At the third position the terminating zero meets 'c', so the shorter text sorts first.
    EXPECT_LT(StrCmp("ab", "abc"), 0);
    EXPECT_EQ(StrICmp("HeLLo", "hello"), 0);
    // The two bytes differ by 0x20, exactly as ASCII upper and lower case do, so folding without a
    // range check would make them equal.
    EXPECT_NE(StrICmp("\xC4", "\xE4"), 0);  // non-ASCII bytes are not folded
    // The count of 3 stops the comparison before 'd' meets 'X'; the next line goes one further and
    // sees the difference.
    EXPECT_EQ(StrNICmp("ABCdef", "abcXYZ", 3), 0);
    EXPECT_NE(StrNICmp("ABCdef", "abcXYZ", 4), 0);

    const char* text = "hello world";
    // The match covers offsets 6 to 10, so 11 is the smallest prefix length that contains it.
    EXPECT_EQ(FindInPrefix(text, "world", 11), text + 6);
    EXPECT_EQ(FindInPrefix(text, "world", 10), nullptr);  // not completely inside the prefix
    // An empty pattern is found at the start even when the prefix length is 0.
    EXPECT_EQ(FindInPrefix(text, "", 0), text);
    EXPECT_EQ(FindInPrefix(text, "hello", 3), nullptr);
    const char* shortText = "ab";
    EXPECT_EQ(FindInPrefix(shortText, "b", 100), shortText + 1);  // the terminating zero ends the search
    EXPECT_EQ(FindInPrefix(shortText, "bc", 100), nullptr);
}

// Runs each text through the four integer parsers. A negative number gives 0 in the unsigned
// columns instead of a wrapped value.
TEST(WordTests, IntegerParsingTable)
{
    struct Case
    {
        const char* text;
        int32_t i32;
        uint32_t u32;
        int64_t s64;
        uint64_t u64;
    };
    // 4294967297 is 2^32 + 1, so its low 32 bits are 1; 18446744073709551617 is 2^64 + 1 and
    // leaves 1 even in 64 bits. In "--3" one sign is accepted, the second is no digit, and parsing
    // ends with 0.
    const Case cases[] = {
        {"", 0, 0, 0, 0},
        {"  -12x", -12, 0, -12, 0},
        {"   ", 0, 0, 0, 0},
        {"-5", -5, 0, -5, 0},
        {"+7", 7, 7, 7, 7},
        {"\t\n\v\f\r 42", 42, 42, 42, 42},
        {"4294967297", 1, 1, 4294967297LL, 4294967297ULL},  // wraps to 32 bits
        {"18446744073709551617", 1, 1, 1, 1},               // wraps in 64 bits
        {"--3", 0, 0, 0, 0},
        {"12 34", 12, 12, 12, 12},
    };
    for (const Case& c : cases)
    {
        // Names the row in a failure message, as the expectations below would otherwise look the
        // same for each row.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StringToInt(c.text), c.i32);
        EXPECT_EQ(StringToUInt32(c.text), c.u32);
        EXPECT_EQ(StringToSInt64(c.text), c.s64);
        EXPECT_EQ(StringToUInt64(c.text), c.u64);
    }
    // A reference is not read past its length.
    EXPECT_EQ(StringToInt(std::string_view("123456", 3)), 123);
}

// Prints the extreme values of each integer type, which give the longest texts the printing
// buffers must hold.
TEST(WordTests, NumberPrinting)
{
    // The minimum is written as a subtraction because 2147483648 does not fit an int, and the
    // minus sign is applied after the literal gets its type. The 64-bit case below does the same.
    EXPECT_EQ(WordText(IntToString(-2147483647 - 1)), "-2147483648");
    EXPECT_EQ(WordText(UIntToString(4294967295u)), "4294967295");
    EXPECT_EQ(WordText(Int64ToString(-9223372036854775807LL - 1)), "-9223372036854775808");
    EXPECT_EQ(WordText(UInt64ToString(18446744073709551615ULL)), "18446744073709551615");
    EXPECT_EQ(WordText(FloatToString(1.5f)), "1.500000");
    core::string huge = FloatToString(3.0e38f);
    EXPECT_EQ(huge.size(), 46u);  // 39 digits, the point and six decimals
    // The 39 integer digits are left unchecked because they spell the float's exact binary value,
    // which is not a 3 followed by zeros.
    EXPECT_EQ(WordText(huge).substr(39), ".000000");
}

// Checks the value together with the number of characters read, which is what tells "abc" apart
// from a real zero.
TEST(WordTests, ParseSimpleFloat)
{
    struct Case
    {
        const char* text;
        float value;
        int consumed;
    };
    // In "-3.25e5" the sign, three digits and the point make 5 characters; the exponent is not
    // read, so the value stays -3.25. A point without digits after it still counts, which gives 2
    // for "7.".
    const Case cases[] = {
        {"-3.25e5", -3.25f, 5},
        {"42", 42.0f, 2},
        {"+0.5x", 0.5f, 4},
        {".25", 0.25f, 3},
        {"abc", 0.0f, 0},
        {"7.", 7.0f, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // No parse can give -1, so a count that was never stored fails the comparison.
        int consumed = -1;
        EXPECT_FLOAT_EQ(ParseSimpleFloat(c.text, &consumed), c.value);
        EXPECT_EQ(consumed, c.consumed);
    }
    // The count is optional.
    EXPECT_FLOAT_EQ(ParseSimpleFloat("1.25"), 1.25f);
}

// Contrasts the two ways a cut shows up: the buffer version returns the buffer size, the string
// version returns a shorter string.
TEST(WordTests, PrintfFormatting)
{
    char buffer[8];
    EXPECT_EQ(FormatToBuffer(buffer, sizeof(buffer), "%d", 1234), 4);
    EXPECT_STREQ(buffer, "1234");
    // The full text has 10 characters and the buffer 8 bytes. The result is 8 although just 7
    // characters and the terminating zero are stored.
    EXPECT_EQ(FormatToBuffer(buffer, sizeof(buffer), "%s", "0123456789"), 8);  // the smaller of size and length
    EXPECT_STREQ(buffer, "0123456");

    EXPECT_EQ(WordText(FormatString("%s-%d", "a", 5)), "a-5");
    std::string big(20000, 'x');
    core::string cut = FormatString("%s", big.c_str());
    // The formatting buffer has 10240 bytes and one of them goes to the terminating zero.
    EXPECT_EQ(cut.size(), 10239u);
}

// The temporary variant keeps one character more than FormatString, and the memory label of its
// result depends on whether there is any text.
TEST(WordTests, FormatStringTempCutsAt10240BytesAndLabelsByLength)
{
    std::string big(20000, 'x');
    core::string cut = FormatStringTemp("%s", big.c_str());
    EXPECT_EQ(cut.size(), 10240u);
    // Text that is not empty carries the temporary label.
    EXPECT_EQ(cut.get_memory_label().identifier, kMemTempAlloc.identifier);
    EXPECT_EQ(WordText(FormatStringTemp("%s=%d", "k", -7)), "k=-7");
    // Exactly 10240 characters is the longest text that passes through without being cut.
    EXPECT_EQ(FormatStringTemp("%s", std::string(10240, 'y').c_str()).size(), 10240u);

    const char* none = "";
    // Formatting to nothing takes the early return, which makes the string under the ordinary
    // string label.
    core::string empty = FormatStringTemp("%s", none);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.get_memory_label().identifier, kMemString.identifier);
}

// The argument list ends with a null pointer, so each call here passes one after its texts.
TEST(WordTests, FormatWithPlaceholdersTable)
{
    // There is no third text, so the placeholder stays in the result as written.
    EXPECT_EQ(WordText(FormatWithPlaceholders("{0}-{1}-{2}", "a", "b", nullptr)), "a-b-{2}");
    EXPECT_EQ(WordText(FormatWithPlaceholders("{{x}}", "a", nullptr)), "{x}");
    // A placeholder that does not start with a digit is dropped together with its braces.
    EXPECT_EQ(WordText(FormatWithPlaceholders("a{name}b", "t", nullptr)), "ab");
    EXPECT_EQ(WordText(FormatWithPlaceholders("{1}{0}", "x", "y", nullptr)), "yx");
    // The lone closing brace is ordinary text. The opening one has no partner and no digit, so
    // everything from it to the end is dropped.
    EXPECT_EQ(WordText(FormatWithPlaceholders("}a{", "t", nullptr)), "}a");
    EXPECT_EQ(WordText(FormatWithPlaceholders("{5", "t", nullptr)), "{5}");  // copied with its closing brace
    EXPECT_EQ(WordText(FormatWithPlaceholders("{0}{{", nullptr)), "{0}{{");  // no texts: unchanged
    // Results of 2,000 bytes and more take a heap block.
    std::string longText(3000, 'z');
    // The result has 3002 characters, beyond the 2000-byte stack buffer.
    EXPECT_EQ(WordText(FormatWithPlaceholders("<{0}>", longText.c_str(), nullptr)), "<" + longText + ">");
}

// Rows sit on both sides of each unit change, which happens at half of the next unit: 512 bytes,
// 512 KB and 512 MB.
TEST(WordTests, FormatBytesTable)
{
    struct Case
    {
        int64_t bytes;
        const char* text;
    };
    // 524287 / 1024 is 511.999, which rounds to "512.0" while the unit is still KB; one byte more
    // gives 524288 / 1024 / 1024 = 0.5 MB. The same step appears between 536870911 and 536870912.
    const Case cases[] = {
        {-1, "Unknown"},
        {0, "0 B"},
        {511, "511 B"},
        {512, "0.5 KB"},
        {524287, "512.0 KB"},
        {524288, "0.5 MB"},
        {1048576, "1.0 MB"},
        {536870911, "512.0 MB"},
        {536870912, "0.50 GB"},
        {3LL << 30, "3.00 GB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WordText(FormatBytes(c.bytes)), c.text) << c.bytes;
}

// Covers concatenation, joining and trimming, mainly what happens when a piece, a list or a
// character set is empty.
TEST(WordTests, BuildingTexts)
{
    EXPECT_EQ(WordText(ConcatStrings("ab", "cd")), "abcd");
    EXPECT_EQ(WordText(ConcatStrings(core::string("ab"), "cd")), "abcd");
    // The separator appears just where there is text on both sides of it.
    EXPECT_EQ(WordText(JoinNonEmpty(core::string(""), core::string("/"), core::string("b"))), "b");
    EXPECT_EQ(WordText(JoinNonEmpty(core::string("a"), core::string("/"), core::string("b"))), "a/b");
    EXPECT_EQ(WordText(JoinNonEmpty(core::string("a"), core::string("/"), core::string(""))), "a");
    dynamic_array<core::string> parts;
    // Joining no parts gives an empty string.
    EXPECT_EQ(WordText(Join(parts, core::string(","))), "");
    parts.emplace_back(core::string("x"));
    parts.emplace_back(core::string("y"));
    EXPECT_EQ(WordText(Join(parts, core::string(", "))), "x, y");

    EXPECT_EQ(WordText(Trim(core::string("xxabcxx"), "x")), "abc");
    // Text made up entirely of trimmed characters becomes empty.
    EXPECT_EQ(WordText(Trim(core::string("xxx"), "x")), "");
    // An empty character set trims nothing, not even spaces.
    EXPECT_EQ(WordText(Trim(core::string(" a "), "")), " a ");
    std::string_view source = "--mid--";
    std::string_view trimmed = Trim(source, "-");
    EXPECT_EQ(trimmed, "mid");
    EXPECT_EQ(trimmed.data(), source.data() + 2);  // a view into the same text
}

// Runs both overloads on the same rows, because the copying and the viewing version must cut at
// the same places.
TEST(WordTests, SplitTable)
{
    struct Case
    {
        const char* text;
        size_t maxParts;
        std::vector<std::string> parts;
    };
    // A limit of 0 means no limit. Empty pieces are skipped and do not use up the limit, and the
    // last permitted part takes the rest unsplit: with a limit of 2, "a,,b,c" gives "a" and then
    // ",b,c", including the second comma.
    const Case cases[] = {
        {"a,,b,c", 0, {"a", "b", "c"}},
        {"a,,b,c", 2, {"a", ",b,c"}},
        {"a,b,c,d", 3, {"a", "b", "c,d"}},
        {",a,", 0, {"a"}},
        {"", 0, {}},
        {",,,", 0, {}},
        {"a,b", 1, {"a,b"}},
        {"", 1, {}},
        {"abc", 0, {"abc"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.text << " max " << c.maxParts);
        dynamic_array<core::string> copies;
        Split(c.text, ',', copies, c.maxParts);
        dynamic_array<std::string_view> views;
        Split(c.text, ',', views, c.maxParts);
        // The sizes are asserted, not just expected, because the loop below indexes both arrays by
        // the expected count.
        ASSERT_EQ(copies.size(), c.parts.size());
        ASSERT_EQ(views.size(), c.parts.size());
        for (size_t i = 0; i < c.parts.size(); ++i)
        {
            EXPECT_EQ(WordText(copies[i]), c.parts[i]);
            EXPECT_EQ(std::string(views[i]), c.parts[i]);
        }
    }
}

// Covers the in-place path for equal lengths and the rebuilding path for different ones.
TEST(WordTests, ReplaceTable)
{
    struct Case
    {
        const char* text;
        const char* search;
        const char* replacement;
        size_t start;
        const char* result;
    };
    // Occurrences do not overlap: in "aaa" the match at 0 uses two characters and the search goes
    // on at 2, which leaves "ba". A start position leaves earlier matches alone, so starting "one
    // two one" at 1 changes just the second "one".
    const Case cases[] = {
        {"a.b.c", ".", "/", 0, "a/b/c"},  // one byte, in place
        {"a.b.c", ".", "/", 2, "a.b/c"},
        {"aaaa", "aa", "bb", 0, "bbbb"},  // same length, continues behind each occurrence
        {"aaa", "aa", "b", 0, "ba"},      // different lengths
        {"one two one", "one", "1", 0, "1 two 1"}, {"one two one", "one", "three", 1, "one two three"},
        {"abc", "", "x", 0, "abc"},                                                             // empty search: nothing
        {"abc", "x", "yy", 0, "abc"}, {"abc", "b", "", 0, "ac"}, {"abc", "c", "d", 10, "abc"},  // start past the end
    };
    for (const Case& c : cases)
    {
        // Replace edits its argument, so each row starts from a fresh string.
        core::string s(c.text);
        Replace(s, c.search, c.replacement, c.start);
        EXPECT_EQ(WordText(s), c.result) << c.text << " " << c.search << " -> " << c.replacement;
    }
}

TEST(WordTests, SmallTextHelpers)
{
    EXPECT_TRUE(IsUrlWithScheme("http://x"));
    EXPECT_TRUE(IsUrlWithScheme("file:///tmp"));
    // A drive letter looks like a scheme up to the colon, but just one slash follows.
    EXPECT_FALSE(IsUrlWithScheme("C:/dir"));
    EXPECT_FALSE(IsUrlWithScheme(""));
    EXPECT_FALSE(IsUrlWithScheme("://x"));
    // Schemes consist of letters here, so the digit ends the scan before the colon is reached.
    EXPECT_FALSE(IsUrlWithScheme("h1://x"));

    char small[4];
    // Four bytes hold three characters and the terminating zero.
    CopyStringTruncated(small, "abcdef", sizeof(small), 6);
    EXPECT_STREQ(small, "abc");
    // The source length limits the copy as well, even though the source goes on.
    CopyStringTruncated(small, "abcdef", sizeof(small), 2);
    EXPECT_STREQ(small, "ab");

    char fixed[17];
    // The filler shows that the zeros found later were written by the copy, and the extra 17th
    // byte shows whether the copy stays inside its 16.
    std::memset(fixed, 'Q', sizeof(fixed));
    CopyToFixedBuffer16(fixed, "abc", 3);
    EXPECT_STREQ(fixed, "abc");
    for (int i = 3; i < 16; ++i)
        EXPECT_EQ(fixed[i], 0);
    // Sixteen or more characters fill the field completely, so it is compared by bytes and not as
    // a terminated string.
    CopyToFixedBuffer16(fixed, "0123456789abcdefXYZ", 19);
    EXPECT_EQ(std::memcmp(fixed, "0123456789abcdef", 16), 0);
    EXPECT_EQ(fixed[16], 'Q');  // no terminating zero past the field

    const uint8_t bytes[] = {0x00, 0x7f, 0xAB, 0xff};
    EXPECT_EQ(WordText(BytesToHexString(bytes, 4)), "007fabff");
    uint8_t back[4];
    // The count is in bytes, so 4 reads eight characters. Upper and lower case digits are mixed on
    // purpose.
    HexStringToBytes("007fABff", 4, back);
    EXPECT_EQ(std::memcmp(back, bytes, 4), 0);
}

// Puts each row through the three ways of calling the decoder: estimating, counting and decoding.
TEST(WordTests, Base64DecodeTable)
{
    struct Case
    {
        const char* text;
        const char* decoded;
        size_t length;
    };
    // Four characters give three bytes; a tail of three gives two and a tail of two gives one,
    // with or without padding.
    const Case cases[] = {
        {"", "", 0}, {"TWFu", "Man", 3}, {"TWE=", "Ma", 2}, {"TQ==", "M", 1},
        {"TW Fu\nTW E=", "ManMa", 5},                                    // white space is skipped
        {"aGVsbG8gd29ybGQ=", "hello world", 11}, {"TWFuTQ", "ManM", 4},  // unpadded tail
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        size_t length = std::strlen(c.text);
        // A null buffer asks for an upper estimate: 4 characters give 4 * 3 / 4 + 3 = 6 although
        // "TWFu" decodes to 3 bytes.
        EXPECT_EQ(Base64Decode(c.text, length, nullptr, 0), length * 3 / 4 + 3);
        // A size of 0 with a non-null pointer asks for the exact length. Nothing is written
        // through the pointer, so a string literal will do.
        EXPECT_EQ(Base64Decode(c.text, length, reinterpret_cast<uint8_t*>(const_cast<char*>("")), 0), c.length);
        uint8_t out[64];
        ASSERT_EQ(Base64Decode(c.text, length, out, sizeof(out)), c.length);
        EXPECT_EQ(std::memcmp(out, c.decoded, c.length), 0);
        // A buffer below the estimate but large enough for the exact length still decodes.
        uint8_t exact[16];
        // The empty row passes 1, because a size of 0 would switch to counting.
        EXPECT_EQ(Base64Decode(c.text, length, exact, c.length ? c.length : 1), c.length);
    }
    uint8_t out[16];
    EXPECT_EQ(Base64Decode("TW!u", 4, out, sizeof(out)), 0u);  // invalid byte
    // Eight characters decode to 6 bytes, one more than the size given.
    EXPECT_EQ(Base64Decode("TWFuTWFu", 8, out, 5), 0u);        // too small for the exact length
    EXPECT_EQ(Base64Decode("TWFu", 4, out, 0), 3u);
}

// Decodes rows to UTF-16 under the default rule for bad sequences, then encodes a mixed array
// back.
TEST(WordTests, UTF8ToUTF16AndBack)
{
    struct Case
    {
        const char* utf8;
        std::vector<uint16_t> units;
    };
    // The four-byte row is U+1F600. Less 0x10000 it is 0xF600, whose upper ten bits 0x3D give
    // 0xD83D and lower ten bits 0x200 give 0xDE00. In the last row the literal is split because
    // 'A' would otherwise be read as part of the hex escape.
    const Case cases[] = {
        {"A", {0x41}}, {"\xC3\xA9", {0xE9}}, {"\xE2\x82\xAC", {0x20AC}}, {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {"\x80", {0xFFFD}},          // stray continuation byte
        {"\xE2\x82", {0xFFFD}},      // cut sequence
        {"\xC0\xAF", {0xFFFD}},      // overlong
        {"\xED\xA0\x80", {0xFFFD}},  // encoded surrogate
        {"\xE2\x82"
         "A",
            {0xFFFD, 0x41}},  // a cut sequence does not swallow the next character
    };
    for (const Case& c : cases)
    {
        size_t length = std::strlen(c.utf8);
        // One unit for each byte is enough, since no sequence gives more units than it has bytes.
        std::vector<uint16_t> out(length + 1);
        size_t count = 0;
        EXPECT_TRUE(ConvertUTF8ToUTF16(c.utf8, length, out.data(), &count));
        out.resize(count);
        EXPECT_EQ(out, c.units) << c.utf8;
    }
    // The pair 0xD83D, 0xDE00 becomes one four-byte sequence, while the final 0xD800 has no
    // partner and becomes U+FFFD, the bytes EF BF BD.
    const uint16_t units[] = {0x48, 0xE9, 0x20AC, 0xD83D, 0xDE00, 0xD800};
    core::string back;
    ConvertUTF16ToUTF8(units, 6, back);
    EXPECT_EQ(WordText(back), "H\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

// By maximal subparts (the wire's rule) a bad run gives one U+FFFD for each piece that could have begun
// a character; by whole sequences (the default) one for the lead and its continuation bytes.
TEST(WordTests, BadUTF8SequencesEndByTheCallersRule)
{
    struct Case
    {
        const char* utf8;
        size_t whole;
        size_t subparts;
    };
    // F4 90 80 80 would be 0x110000. As a whole it is one bad sequence; by subparts F4 cannot be
    // followed by 0x90, so it stands alone and the three continuation bytes are stray, which makes
    // 4. E2 82 could begin a character and counts once either way.
    const Case cases[] = {
        {"\xC0\xAF", 1, 2},
        {"\xE0\x80\x80", 1, 3},
        {"\xED\xA0\x80", 1, 3},
        {"\xF4\x90\x80\x80", 1, 4},
        {"\xF5\x80", 1, 2},
        {"\xE2\x82", 1, 1},
        {"\x80\x80", 2, 2},
    };
    for (const Case& c : cases)
    {
        const size_t length = std::strlen(c.utf8);
        std::vector<uint16_t> whole, subparts;
        AppendUTF8AsUTF16(c.utf8, length, whole);
        AppendUTF8AsUTF16(c.utf8, length, subparts, UTF8BadSequence::MaximalSubpart);
        // Comparing with a vector of that many U+FFFD checks the count and the contents at once.
        EXPECT_EQ(std::vector<uint16_t>(c.whole, 0xFFFD), whole) << c.utf8;
        EXPECT_EQ(std::vector<uint16_t>(c.subparts, 0xFFFD), subparts) << c.utf8;
        // The rule changes how many replacements appear, not whether the text is valid.
        EXPECT_FALSE(IsValidUTF8(c.utf8, length)) << c.utf8;
    }
    // Holds one sequence of each length from one to four bytes.
    const char* good = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    EXPECT_TRUE(IsValidUTF8(good, std::strlen(good)));
}

// Follows one object through allocated, copied and borrowed text, checking the ownership flag that
// decides whether the buffer is freed.
TEST(WordTests, UTF16StringOwnsOrBorrows)
{
    UTF16String empty("");
    // Empty input allocates nothing.
    EXPECT_EQ(empty.text, nullptr);
    EXPECT_EQ(empty.length, 0);
    EXPECT_FALSE(empty.owns);

    UTF16String s("h\xC3\xA9llo", kMemString);
    // The six bytes hold five characters, because the accented letter takes two bytes but one code
    // unit.
    ASSERT_EQ(s.length, 5);
    EXPECT_TRUE(s.owns);
    EXPECT_EQ(s.text[1], 0xE9);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s.text) % 16, 0u);

    UTF16String copy(s, kMemTempAlloc);
    EXPECT_NE(copy.text, s.text);
    // Five units of two bytes each.
    EXPECT_EQ(std::memcmp(copy.text, s.text, 10), 0);
    copy.CopyString("ab", 2);
    EXPECT_EQ(copy.length, 2);
    // Assignment has to replace the two units left from the step before.
    copy = s;
    EXPECT_EQ(copy.length, 5);
    const uint16_t units[] = {0x61, 0x62};
    // The object now points at an array on the stack, so freeing it later would be an error; the
    // cleared flag prevents that.
    copy.BorrowString(units, 2);
    EXPECT_EQ(copy.text, units);
    EXPECT_EQ(copy.length, 2);
    EXPECT_FALSE(copy.owns);
    copy.BorrowString(nullptr, 0);
    EXPECT_EQ(copy.text, nullptr);
    EXPECT_FALSE(copy.owns);
}

// Appends 3, 7, 1 and 3 characters, 14 in total, to a builder constructed with 4, so that the text
// outgrows that number.
TEST(WordTests, StringBuilderSpansChunks)
{
    StringBuilder builder(kMemString, 4);
    builder.Append("abc");
    builder.Append("defghij", 7);
    builder.Append('k');
    AppendIntToStringBuilder(builder, -42);
    EXPECT_EQ(builder.GetLength(), 14u);
    EXPECT_EQ(WordText(builder.ToString()), "abcdefghijk-42");
    builder.Clear();
    EXPECT_EQ(WordText(builder.ToString()), "");
}
