/*
 * Reads a response's header lines one per call into a block the caller keeps. Each line is counted
 * against the limit, stripped of its line break, then taken as a status line, a blank line, a
 * header or nothing. Callers pass lines in order and stop at kComplete or kTooLarge.
 */
#include "PlatformDependent/iPhonePlayer/WebRequest/URLSessionHeaderLine.h"

#include <string_view>

namespace
{
    bool IsDigit(char c)
    {
        return c >= '0' && c <= '9';
    }

    // "HTTP/<version> <three digits>[ <reason>]": the three digits, else 0.
    int32_t StatusOfLine(std::string_view line)
    {
        size_t at = line.find(' ');
        if (at == std::string_view::npos)
            return 0;
        while (at < line.size() && line[at] == ' ')
            ++at;
        // The length is tested first, which keeps the three index reads in range.
        if (line.size() - at < 3 || !IsDigit(line[at]) || !IsDigit(line[at + 1]) || !IsDigit(line[at + 2]))
            return 0;
        // A fourth digit refuses the code, so "2000" gives 0 and not 200.
        if (line.size() - at > 3 && IsDigit(line[at + 3]))
            return 0;
        return int32_t(line[at] - '0') * 100 + int32_t(line[at + 1] - '0') * 10 + int32_t(line[at + 2] - '0');
    }
}

URLSessionHeaderLineResult ReadURLSessionHeaderLine(URLSessionHeaderBlock& block, const char* data, size_t length,
    size_t maxBytes)
{
    // Counted before the check and never reset here, so line breaks, ignored lines and dropped
    // interim blocks all use up the limit.
    block.bytes += length;
    if (block.bytes > maxBytes)
        return URLSessionHeaderLineResult::kTooLarge;
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    // Tested before the colon search, so a reason containing a colon does not become a header.
    if (line.substr(0, 5) == "HTTP/")
    {
        block.status = StatusOfLine(line);
        block.headers.clear();
        return URLSessionHeaderLineResult::kRead;
    }
    if (line.empty())
    {
        // A blank line after 100 to 199 ends an interim block only; the final status line is still
        // to come. With any other status, 0 included, it completes the block.
        if (block.status >= 100 && block.status < 200)
        {
            block.headers.clear();
            return URLSessionHeaderLineResult::kRead;
        }
        return URLSessionHeaderLineResult::kComplete;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return URLSessionHeaderLineResult::kRead;
    // For "A:" this equals the line's size, and substr then gives an empty value.
    size_t valueStart = colon + 1;
    while (valueStart < line.size() && (line[valueStart] == ' ' || line[valueStart] == '\t'))
        ++valueStart;
    block.headers.push_back(
        URLSessionHeaderBlock::Header{std::string(line.substr(0, colon)), std::string(line.substr(valueStart))});
    return URLSessionHeaderLineResult::kRead;
}
