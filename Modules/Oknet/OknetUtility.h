// Small shared pieces of the transport: its 32-bit millisecond clock (replaceable by tests), wrap-around
// time comparison, big- and little-endian byte access, and its two kinds of diagnostics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"

namespace Oknet
{
    // Seconds since engine start × 1000, truncated to 32 bits.
    uint32_t GetTime();
    // Tests replace the clock (null puts the engine clock back).
    typedef uint32_t (*TimeSource)();
    void SetTimeSource(TimeSource source);

    // a is later than b when a − b, as a signed 32-bit number, is positive.
    inline bool IsLater(uint32_t a, uint32_t b)
    {
        return int32_t(a - b) > 0;
    }

    inline uint16_t ReadU16BE(const uint8_t* p)
    {
        return uint16_t((p[0] << 8) | p[1]);
    }
    inline uint32_t ReadU32BE(const uint8_t* p)
    {
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    }
    inline uint16_t ReadU16LE(const uint8_t* p)
    {
        return uint16_t(p[0] | (p[1] << 8));
    }
    inline uint32_t ReadU32LE(const uint8_t* p)
    {
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
    inline uint64_t ReadU64LE(const uint8_t* p)
    {
        return uint64_t(ReadU32LE(p)) | (uint64_t(ReadU32LE(p + 4)) << 32);
    }
    inline void WriteU16BE(uint8_t* p, uint16_t v)
    {
        p[0] = uint8_t(v >> 8);
        p[1] = uint8_t(v);
    }
    inline void WriteU32BE(uint8_t* p, uint32_t v)
    {
        p[0] = uint8_t(v >> 24);
        p[1] = uint8_t(v >> 16);
        p[2] = uint8_t(v >> 8);
        p[3] = uint8_t(v);
    }
    inline void WriteU16LE(uint8_t* p, uint16_t v)
    {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
    }
    inline void WriteU32LE(uint8_t* p, uint32_t v)
    {
        WriteU16LE(p, uint16_t(v));
        WriteU16LE(p + 2, uint16_t(v >> 16));
    }
    inline void WriteU64LE(uint8_t* p, uint64_t v)
    {
        WriteU32LE(p, uint32_t(v));
        WriteU32LE(p + 4, uint32_t(v >> 32));
    }
    inline uint32_t ByteSwap32(uint32_t v)
    {
        return __builtin_bswap32(v);
    }

    // memcpy for the message bytes every send and receive copies: up to 64 bytes in two overlapping moves of
    // a fixed size, inline (no call, so the caller's fields need not be reloaded after it). No overlap.
    inline void CopyBytes(uint8_t* out, const uint8_t* in, size_t length)
    {
        if (length >= 16 && length <= 32)
        {
            std::memcpy(out, in, 16);
            std::memcpy(out + length - 16, in + length - 16, 16);
        }
        else if (length > 32 && length <= 64)
        {
            std::memcpy(out, in, 32);
            std::memcpy(out + length - 32, in + length - 32, 32);
        }
        else
            std::memcpy(out, in, length);
    }
}

// An engine log entry (error, warning or log) with the transport's source path, for instance
// "Modules/Oknet/OknetConfiguration".
#define OKNET_LOG_ERROR(source, ...) ::LogFormattedWithMode(kLogModeError, (source), __LINE__, 0, __VA_ARGS__)
#define OKNET_LOG_WARNING(source, ...) \
    ::LogFormattedWithMode(kLogModeScriptingWarning, (source), __LINE__, 0, __VA_ARGS__)
#define OKNET_LOG(source, ...) ::LogFormattedWithMode(kLogModeLog, (source), __LINE__, 0, __VA_ARGS__)
// A console line ("Warning: ...\n", "Log: ...\n", "Error: ...\n", "io: ...\n").
#define OKNET_CONSOLE(...) ::ConsolePrintf(__VA_ARGS__)

#define OKNET_SOURCE_CONFIGURATION "Modules/Oknet/OknetConfiguration"
#define OKNET_SOURCE_HOST "Modules/Oknet/OknetHost"
#define OKNET_SOURCE_LIBRARY "Modules/Oknet/OknetNetLibraryManager"
#define OKNET_SOURCE_MANAGER "Modules/Oknet/OknetManager"
