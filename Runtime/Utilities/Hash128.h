// A 128-bit hash value, its text form and its fold to 64 bits.
#pragma once

#include <cstdint>
#include <cstring>

#include "Runtime/Core/Containers/String.h"

struct Hash128
{
    union
    {
        uint8_t bytes[16];
        uint32_t u32[4];
        uint64_t u64[2];
    };

    Hash128() : u64{0, 0} {}
    Hash128(uint64_t a, uint64_t b) : u64{a, b} {}
    bool IsValid() const { return u64[0] != 0 || u64[1] != 0; }
    friend bool operator==(const Hash128& a, const Hash128& b) { return a.u64[0] == b.u64[0] && a.u64[1] == b.u64[1]; }
    friend bool operator!=(const Hash128& a, const Hash128& b) { return !(a == b); }
    friend bool operator<(const Hash128& a, const Hash128& b) { return std::memcmp(a.bytes, b.bytes, 16) < 0; }
};

// 32 lower-case hexadecimal digits, the bytes in order.
core::string Hash128ToString(const Hash128& hash);
// The XOR of the two 64-bit words.
inline uint64_t Hash128Fold(const Hash128& value)
{
    return value.u64[0] ^ value.u64[1];
}
