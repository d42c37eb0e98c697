// The response header lines of one transfer, as libcurl hands them to the session one at a time (each
// line whole, with its line break): a status line, header lines and the blank line that ends a block.
// An interim block (status 1xx) is dropped at its end; a final block is complete at its blank line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct URLSessionHeaderBlock
{
    struct Header
    {
        std::string name;
        std::string value;
    };

    // The status of the last status line: 0 before one, or for one without a status of three digits.
    int32_t status = 0;
    // Bytes of every line read so far, interim blocks included.
    size_t bytes = 0;
    // The header lines of the current block in their order.
    std::vector<Header> headers;
};

enum class URLSessionHeaderLineResult
{
    // A status or header line, a line that is neither (skipped), or the end of an interim block.
    kRead,
    // The blank line that ends the block of a final status: status and headers are complete.
    kComplete,
    // The lines passed the limit of bytes: the response is refused.
    kTooLarge,
};

// Reads one line into the block; lines past the limit (maxBytes in all) are refused.
URLSessionHeaderLineResult ReadURLSessionHeaderLine(URLSessionHeaderBlock& block, const char* data, size_t length,
    size_t maxBytes);
