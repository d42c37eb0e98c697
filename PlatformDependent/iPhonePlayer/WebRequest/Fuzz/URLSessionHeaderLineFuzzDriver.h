// Arbitrary bytes as the response header lines of one transfer, read as the session reads them: the
// first byte sets the limit of header bytes (16 to 16,336), the rest is cut after each line feed and
// handed over line by line until the block is complete or refused. The reader keeps its count of
// bytes, refuses exactly what passes the limit, keeps a status of three digits, and splits each
// header line at its first colon. Shared by the fuzz target and the mutation test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "PlatformDependent/iPhonePlayer/WebRequest/URLSessionHeaderLine.h"
#include "Testing/FuzzSupport.h"

namespace url_session_header_line_fuzz
{
    // What is wrong with the block after a line, or null; lineLength is the line's length when it
    // added a header, else 0.
    inline const char* CheckBlock(const URLSessionHeaderBlock& block, size_t fed, size_t lineLength)
    {
        if (block.bytes != fed)
            return "the count of header bytes differs from the bytes read";
        if (block.status < 0 || block.status > 999)
            return "a status outside three digits";
        if (lineLength == 0)
            return nullptr;
        const URLSessionHeaderBlock::Header& last = block.headers.back();
        if (last.name.find(':') != std::string::npos)
            return "a header name holds a colon";
        if (!last.value.empty() && (last.value[0] == ' ' || last.value[0] == '\t'))
            return "a header value begins with white space";
        if (!last.value.empty() && (last.value.back() == '\r' || last.value.back() == '\n'))
            return "a header value keeps its line break";
        if (last.name.size() + 1 + last.value.size() > lineLength)
            return "a header is longer than its line";
        return nullptr;
    }

    // Null when every line was read as it should be, else what went wrong.
    inline const char* Run(const uint8_t* data, size_t size)
    {
        if (size == 0)
            return nullptr;
        const size_t maxBytes = 16 + size_t(data[0]) * 64;
        const char* text = reinterpret_cast<const char*>(data + 1);
        const size_t length = size - 1;
        URLSessionHeaderBlock block;
        size_t fed = 0;
        for (size_t at = 0; at < length;)
        {
            const void* feed = std::memchr(text + at, '\n', length - at);
            const size_t end = feed != nullptr ? size_t(static_cast<const char*>(feed) - text) + 1 : length;
            const size_t headersBefore = block.headers.size();
            const URLSessionHeaderLineResult result = ReadURLSessionHeaderLine(block, text + at, end - at, maxBytes);
            fed += end - at;
            if (result == URLSessionHeaderLineResult::kTooLarge)
                return fed > maxBytes ? nullptr : "a block within the limit was refused";
            if (fed > maxBytes)
                return "a block past the limit was read";
            if (const char* failure = CheckBlock(block, fed, block.headers.size() > headersBefore ? end - at : 0))
                return failure;
            if (result == URLSessionHeaderLineResult::kComplete)
                return block.status >= 100 && block.status < 200 ? "an interim block was taken as final" : nullptr;
            at = end;
        }
        return nullptr;
    }

    inline fuzz_support::Seeds Seeds()
    {
        auto seed = [](uint8_t limit, const char* lines) {
            return fuzz_support::Prefixed(limit, fuzz_support::Bytes(lines));
        };
        return {seed(16, "HTTP/1.1 200 OK\r\nContent-Length: 1024\r\nContent-Type: text/plain\r\n\r\n"),
            seed(16, "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 302 Found\r\nLocation: /next\r\n\r\n"),
            seed(4, "HTTP/2 404 \r\nx-a:\t b \r\n:no-name\r\nno colon\r\n\r\n"),
            seed(0, "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\n\r\n"),
            seed(255, "HTTP/1.0 2000 Big\nHTTP/1.1  301  Moved\nLocation:http://h/\n\n")};
    }
}
