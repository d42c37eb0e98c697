/*
 * Tests the header line reader with tables of lines, an exact byte limit and mutated fuzz seeds.
 * The block carries status, headers and byte count from line to line, so tests of several lines
 * pass the same block in order. The mutation test applies the fuzz target's own checks in an
 * ordinary test run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "PlatformDependent/iPhonePlayer/WebRequest/Fuzz/URLSessionHeaderLineFuzzDriver.h"
#include "PlatformDependent/iPhonePlayer/WebRequest/URLSessionHeaderLine.h"
#include "Testing/FuzzSupport.h"

namespace
{
    // Measures with strlen, so a line holding a zero byte cannot be tested through this helper.
    URLSessionHeaderLineResult ReadLine(URLSessionHeaderBlock& block, const char* line, size_t maxBytes = 1024)
    {
        return ReadURLSessionHeaderLine(block, line, std::strlen(line), maxBytes);
    }
}

TEST(URLSessionHeaderLine, StatusLinesKeepThreeDigitsOnly)
{
    struct Case
    {
        const char* line;
        // Malformed codes give 0, not an error: "2000" has a fourth digit, "-5 " starts with a
        // sign, "20x" ends in a letter. "HTTP/1.1 204" shows that neither a reason nor a line
        // break is required.
        int32_t status;
    } cases[] = {{"HTTP/1.1 200 OK\r\n", 200}, {"HTTP/2 404 \r\n", 404}, {"HTTP/1.1  301  Moved\n", 301},
        {"HTTP/1.1 204", 204}, {"HTTP/1.0 2000 Big\r\n", 0}, {"HTTP/1.1 99999999999999999999\r\n", 0},
        {"HTTP/1.1 -5 Odd\r\n", 0}, {"HTTP/1.1 20x\r\n", 0}, {"HTTP/1.1\r\n", 0}, {"HTTP/1.1 \r\n", 0}};
    for (const Case& c : cases)
    {
        URLSessionHeaderBlock block;
        // A leftover header shows that a status line clears the list even when its code is
        // unusable.
        block.headers.push_back({"Stale", "x"});
        EXPECT_EQ(URLSessionHeaderLineResult::kRead, ReadLine(block, c.line)) << c.line;
        EXPECT_EQ(c.status, block.status) << c.line;
        EXPECT_TRUE(block.headers.empty()) << c.line;
    }
}

TEST(URLSessionHeaderLine, HeadersSplitAtTheFirstColonAndInterimBlocksAreDropped)
{
    URLSessionHeaderBlock block;
    // The first blank line ends a 100 block, so X-Interim is dropped and reading goes on. Of the
    // lines after 302, the one without a colon adds nothing, while ":" adds a header with an empty
    // name, which makes three.
    for (const char* line : {"HTTP/1.1 100 Continue\r\n", "X-Interim: 1\r\n", "\r\n", "HTTP/1.1 302 Found\r\n",
             "Location: \t http://h/a:b \r\n", "no colon here\r\n", ":\r\n", "Empty:\r\n"})
        EXPECT_EQ(URLSessionHeaderLineResult::kRead, ReadLine(block, line)) << line;
    EXPECT_EQ(302, block.status);
    ASSERT_EQ(3u, block.headers.size());
    EXPECT_EQ("Location", block.headers[0].name);
    // White space before the value goes, but the trailing space and the later colons stay.
    EXPECT_EQ("http://h/a:b ", block.headers[0].value);
    EXPECT_EQ("", block.headers[1].name);
    EXPECT_EQ("Empty", block.headers[2].name);
    EXPECT_EQ("", block.headers[2].value);
    EXPECT_EQ(URLSessionHeaderLineResult::kComplete, ReadLine(block, "\r\n"));
}

TEST(URLSessionHeaderLine, LinesPastTheLimitAreRefused)
{
    URLSessionHeaderBlock block;
    const std::string status = "HTTP/1.1 200 OK\r\n";
    const std::string header = "A: 0123456789\r\n";
    // 17 and 15 bytes make 32. Reaching the limit exactly is allowed; the blank line brings the
    // count to 34 and is refused.
    const size_t limit = status.size() + header.size();
    EXPECT_EQ(URLSessionHeaderLineResult::kRead, ReadLine(block, status.c_str(), limit));
    EXPECT_EQ(URLSessionHeaderLineResult::kRead, ReadLine(block, header.c_str(), limit));
    EXPECT_EQ(limit, block.bytes);
    EXPECT_EQ(URLSessionHeaderLineResult::kTooLarge, ReadLine(block, "\r\n", limit));
}

// Damaged header blocks: the reader's counts, statuses and splits hold for every mutation.
TEST(URLSessionHeaderLine, MutatedBlocksAreReadSoundly)
{
    // The fixed seed gives the same number sequence on each run, so a failure can be repeated.
    std::mt19937 random(4417);
    for (const std::vector<uint8_t>& seed : url_session_header_line_fuzz::Seeds())
    {
        // The untouched seed has to pass first, so that a failure in the rounds points to a
        // mutation.
        EXPECT_EQ(nullptr, url_session_header_line_fuzz::Run(seed.data(), seed.size()));
        for (int round = 0; round < 400; ++round)
        {
            // Each round starts from a fresh copy, so mutations do not pile up.
            std::vector<uint8_t> bytes = seed;
            fuzz_support::Mutate(bytes, random);
            const char* failure = url_session_header_line_fuzz::Run(bytes.data(), bytes.size());
            EXPECT_EQ(nullptr, failure) << failure;
        }
    }
}
