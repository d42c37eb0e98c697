// The web request module's byte codecs and text encodings: URL and Q encoding, percent decoding with
// its bad escapes, the printable test, URL unescaping, the encodings by name, a content type's
// character set, and mutated inputs of the fuzz target (also read as URLs).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Managed/LudexEngine.LudexWebRequestModule/WebTranscoder.h"
#include "Modules/LudexWebRequest/Tests/WebRequestScriptingTestSupport.h"
#include "Modules/LudexWebRequest/Tests/WebTextFuzzInput.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Testing/FuzzSupport.h"

using namespace WebScriptTests;
using LudexEngine::WebTranscoder;
using System::Text::Encoding;

namespace
{
    // Fixture for codec tests that work on managed arrays and strings directly: inputs are built
    // with ArrayOf or Str, results are read back with Bytes or Text, and exceptions with Raised.
    // The web module itself is not started here, only the managed runtime.
    class WebTranscoderTest : public ::testing::Test
    {
    protected:
        // Runs once before the suite's first test, since every case allocates managed objects.
        static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }

        // Takes a std::string so that zero bytes survive; a bare literal passed here ends at its
        // first zero. Empty input gives a zero-length array, not null, and the tests rely on that
        // difference.
        static ostrel::Array<uint8_t>* ArrayOf(const std::string& bytes)
        {
            ostrel::Array<uint8_t>* array = ostrel::Array<uint8_t>::New(intptr_t(bytes.size()));
            if (!bytes.empty())
                std::memcpy(array->Data(), bytes.data(), bytes.size());
            return array;
        }
    };
}

TEST_F(WebTranscoderTest, EncodingEscapesSpacesForbiddenAndNonPrintableBytes)
{
    struct Case
    {
        // A std::string because one input holds a zero byte and needs its explicit length of 2.
        // The expected output is plain ASCII, so a C string is enough there.
        std::string in;
        const char* url;
    } cases[] = {{"", ""}, {"abc-_.*XYZ09", "abc-_.*XYZ09"}, {"a b", "a%20b"}, {"a&b=c/d", "a%26b%3Dc%2Fd"},
        {"\xc8", "%C8"}, {std::string("\x00\x7f", 2), "%00%7F"}, {"100%", "100%25"}};
    // An escaped byte becomes '%' and two uppercase hex digits: 0xC8 is 12 * 16 + 8, hence "%C8".
    for (const Case& c : cases)
        EXPECT_EQ(c.url, Bytes(WebTranscoder::URLEncode(ArrayOf(c.in)))) << c.in;
    // Escaping works on the encoded bytes, not on characters: the accented letter is C3 A9 in
    // UTF-8 and so yields two escapes. A space becomes an underscore.
    EXPECT_EQ("caf=C3=A9_au_lait=3F", Text(WebTranscoder::QPEncode(Str("caf\xc3\xa9 au lait?"), Encoding::get_UTF8())));
    EXPECT_TRUE(WebTranscoder::SevenBitClean(ArrayOf("")));
    // Covers both ends of the accepted range, space (0x20) and tilde (0x7E); the tab below is
    // 0x09.
    EXPECT_TRUE(WebTranscoder::SevenBitClean(ArrayOf(" ~plain text~ ")));
    EXPECT_FALSE(WebTranscoder::SevenBitClean(ArrayOf("tab\there")));
    EXPECT_FALSE(WebTranscoder::SevenBitClean(Str("caf\xc3\xa9"), Encoding::get_UTF8()));
}

TEST_F(WebTranscoderTest, DecodingKeepsShortEscapesAndTurnsBadDigitsIntoQuestionMarks)
{
    // An escape with fewer than two bytes after it is copied unchanged, while one with bad digits
    // is consumed whole. In "%%41" the first '%' takes "%4" as its digits, which gives '?', and
    // the '1' is left over.
    struct Case
    {
        const char* in;
        std::string out;
    } cases[] = {{"a+b%41", "a bA"}, {"%4", "%4"}, {"x%4", "x%4"}, {"%zz", "?"}, {"%4g!", "?!"}, {"%e9", "\xe9"},
        {"+", " "}, {"100%", "100%"}, {"%%41", "?1"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.out, Bytes(WebTranscoder::URLDecode(ArrayOf(c.in)))) << c.in;
    // Only encoding and then decoding restores the input. The reverse need not: '+' decodes to a
    // space, which encodes as "%20".
    const std::string all = "any \x01\xff bytes & more";
    EXPECT_EQ(all, Bytes(WebTranscoder::URLDecode(WebTranscoder::URLEncode(ArrayOf(all)))));
}

TEST_F(WebTranscoderTest, CodecsGivenMissingOrShortTablesRaiseAndAnEmptySpaceMatchesNothing)
{
    // Holds both a space and a byte that must be escaped, so the space and digit-table arguments
    // are really used. With the four-entry table, 0xC8 asks for digit 12 and runs past the end.
    ostrel::Array<uint8_t>* text = ArrayOf("a b\xc8");
    ostrel::Array<uint8_t>* digits = ArrayOf("0123456789ABCDEF");
    ostrel::Array<uint8_t>* none = ArrayOf("");
    struct Case
    {
        const char* what;
        std::function<void()> action;
        const char* raised;
    } cases[] = {
        {"null space", [&] { WebTranscoder::Encode(text, '%', nullptr, none, digits); }, "NullReferenceException"},
        {"null forbidden set", [&] { WebTranscoder::Encode(text, '%', none, nullptr, digits); },
            "ArgumentNullException"},
        {"null table", [&] { WebTranscoder::Encode(text, '%', none, none, nullptr); }, "NullReferenceException"},
        {"short table", [&] { WebTranscoder::Encode(text, '%', none, none, ArrayOf("0123")); },
            "IndexOutOfRangeException"},
        {"null decode space", [&] { WebTranscoder::Decode(text, '%', nullptr); }, "NullReferenceException"},
        {"null hex table", [&] { WebTranscoder::Byte2Hex(0xC8, nullptr); }, "NullReferenceException"},
        {"null hex bytes", [&] { WebTranscoder::Hex2Byte(nullptr, 0); }, "NullReferenceException"},
        {"negative hex offset", [&] { WebTranscoder::Hex2Byte(digits, -1); }, "IndexOutOfRangeException"},
        {"negative sub-array index", [&] { WebTranscoder::ByteSubArrayEquals(digits, -1, digits); },
            "IndexOutOfRangeException"},
    };
    // Finding the name at position 0 pins the exception class and leaves the message free.
    for (const Case& c : cases)
        EXPECT_EQ(0u, Raised(c.action).find(c.raised)) << c.what << ": " << Raised(c.action);
    // With no bytes to decode the null space is never touched, unlike the "null decode space" case
    // above.
    EXPECT_EQ("", Bytes(WebTranscoder::Decode(none, '%', nullptr)));
    // With an empty space sequence '+' stays a plus, and escapes are still decoded, once: "%25"
    // gives '%'.
    EXPECT_EQ("a bA", Bytes(WebTranscoder::Decode(ArrayOf("a b%41"), '%', none)));
    EXPECT_EQ("a+b%", Bytes(WebTranscoder::Decode(ArrayOf("a+b%25"), '%', none)));
}

TEST_F(WebTranscoderTest, UnEscapeURLDecodesInItsEncodingAndLeavesPlainTextAsItIs)
{
    namespace Net = LudexEngine::LudexWebRequestModule::Networking;
    EXPECT_EQ("a bA", Text(Net::LudexWebRequest::UnEscapeURL(Str("a+b%41"))));
    System::String* plain = Str("nothing-to-do");
    // Compares pointers: text with nothing to decode comes back as the same object, not as an
    // equal copy.
    EXPECT_EQ(plain, Net::LudexWebRequest::UnEscapeURL(plain));
    EXPECT_EQ(nullptr, Net::LudexWebRequest::UnEscapeURL(nullptr));
    System::String* cafe = Net::LudexWebRequest::UnEscapeURL(Str("caf%C3%A9"));
    // The two escaped bytes form one UTF-16 unit, so the length is 4. The assertion also guards
    // the index below.
    ASSERT_EQ(4, cafe->length);
    EXPECT_EQ(char16_t(0xE9), cafe->get_Chars(3));
    // The single byte E9 is the same letter in this encoding, though alone it is not valid UTF-8.
    System::String* latin = Net::LudexWebRequest::UnEscapeURL(Str("caf%E9"), Encoding::GetEncoding(Str("ISO-8859-1")));
    ASSERT_EQ(4, latin->length);
    EXPECT_EQ(char16_t(0xE9), latin->get_Chars(3));
    // The text holds an escape, so decoding gets as far as using the null encoding.
    EXPECT_EQ(0u, Raised([&] {
        Net::LudexWebRequest::UnEscapeURL(Str("%41"), nullptr);
    }).find("NullReferenceException"));
}

TEST_F(WebTranscoderTest, EncodingsAreFoundByNameAndReplaceWhatTheyCannotHold)
{
    // Pointer equality again: the lookup by name returns the shared instance.
    EXPECT_EQ(Encoding::get_UTF8(), Encoding::GetEncoding(Str("UTF-8")));
    EXPECT_EQ(Encoding::get_ASCII(), Encoding::GetEncoding(Str("us-ascii")));
    EXPECT_EQ(0u, Raised([] { Encoding::GetEncoding(Str("x-klingon")); }).find("ArgumentException: 'x-klingon'"));
    EXPECT_EQ("caf?", Bytes(Encoding::get_ASCII()->GetBytes(Str("caf\xc3\xa9"))));
    // Text prints any unit from 0x80 up as '?', so this holds for a '?' and for a non-ASCII
    // replacement character alike.
    EXPECT_EQ("caf?", Text(Encoding::get_ASCII()->GetString(ArrayOf("caf\xe9"))));
    EXPECT_EQ("caf\xe9", Bytes(Encoding::GetEncoding(Str("latin1"))->GetBytes(Str("caf\xc3\xa9"))));
    // This character is a surrogate pair in UTF-16; the two halves must be joined to give one
    // four-byte sequence.
    EXPECT_EQ("\xf0\x9f\x98\x80", Bytes(Encoding::get_UTF8()->GetBytes(Str("\xf0\x9f\x98\x80"))));
    // The class name, colon and space are 23 characters, so the message after them is not
    // compared.
    EXPECT_EQ("ArgumentNullException: ", Raised([] { Encoding::get_UTF8()->GetBytes(nullptr); }).substr(0, 23));
}

TEST_F(WebTranscoderTest, TheCharacterSetOfAContentType)
{
    using LudexEngine::LudexWebRequestModule::WebContentTypeCharset;
    // The parameter name matches in any case, spaces around '=' are allowed, and single or double
    // quotes are dropped. A name without '=' counts as no parameter.
    struct Case
    {
        const char* contentType;
        const char* charset;
    } cases[] = {{"", nullptr}, {"text/plain", nullptr}, {"text/plain; charset=utf-8", "utf-8"},
        {"text/plain;CHARSET = \"ISO-8859-1\" ", "ISO-8859-1"}, {"text/plain; charset='utf-8'; format=flowed", "utf-8"},
        {"text/plain; charset", nullptr}, {"text/plain; charset=", ""}, {"text/plain; charset=''", ""}};
    // nullptr: no character-set parameter at all; "": one whose value is empty.
    for (const Case& c : cases)
    {
        const std::optional<std::string> found = WebContentTypeCharset(c.contentType);
        // Must be an assertion, as the value is dereferenced below; a mismatch ends the test at
        // that case.
        ASSERT_EQ(c.charset != nullptr, found.has_value()) << c.contentType;
        if (c.charset != nullptr)
        {
            EXPECT_EQ(c.charset, *found) << c.contentType;
        }
    }
}

TEST_F(WebTranscoderTest, MutatedTextsNeverCrash)
{
    // A fixed seed repeats the same number sequence on each run, so a failure can be reproduced.
    std::mt19937 random(172);
    // The newline splits content type from body. The first three bodies exercise escapes, the last
    // three URL parsing: user info, port, dot segments, a broken escape, an IPv6 host and a file
    // path.
    const std::string seeds[] = {"text/plain; charset='ISO-8859-1'; format=flowed\ncaf%E9+au+lait",
        "application/json\n%7B%22a%22%3A1%7D", "charset=\n%4%zz%",
        "text/plain\nHTTP://user@H.test:080/a/./b/../c%2?q=1 2#f#g", "\n//[::1]:8080/x", "\nfile:x/../../y"};
    for (const std::string& seed : seeds)
        for (int round = 0; round < 400; ++round)
        {
            // Each round mutates a fresh copy of the seed, so changes do not pile up over the 400
            // rounds.
            std::vector<uint8_t> bytes(seed.begin(), seed.end());
            fuzz_support::Mutate(bytes, random);
            // False means a broken rule, such as decoding that grew the data or a lossy round
            // trip. A managed exception the target does not expect escapes it and fails the test
            // too.
            EXPECT_TRUE(WebTextFuzz::RunWebTextFuzzInput(bytes.data(), bytes.size()));
        }
}
