// A 128-bit hash value, its text form and its fold to 64 bits, and the small helpers that hash
// pairs of hashes and quantised values into one.
//
// The engine extends a hash by hashing each value as its own message seeded with the hash so far:
//   Hash128 h;                                          // zero, the usual start
//   SpookyHash::Hash128(&value, sizeof(value), &h.u64[0], &h.u64[1]);
// Appending is order-sensitive and differs from one call over the concatenated values.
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
    // Word 0 first, then word 1, both unsigned.
    friend bool operator<(const Hash128& a, const Hash128& b)
    {
        return a.u64[0] != b.u64[0] ? a.u64[0] < b.u64[0] : a.u64[1] < b.u64[1];
    }
};

static_assert(sizeof(Hash128) == 16, "Hash128 is two 64-bit words");

// 32 lower-case hexadecimal digits, the bytes in order.
core::string Hash128ToString(const Hash128& hash);
// The XOR of the two 64-bit words.
inline uint64_t Hash128Fold(const Hash128& value)
{
    return value.u64[0] ^ value.u64[1];
}

// The 16 bytes of b hashed with the hash of the 16 bytes of a, which is hashed with the seed.
Hash128 CombineHash128(const Hash128* seed, const Hash128* a, const Hash128* b);
// Each float becomes int32(value * 1000 + 0.5), truncated toward zero (NaN gives 0, values out
// of range the nearest int32), and the integers are hashed with zero seeds.
Hash128 Hash128FromQuantizedMatrix4x4(const float* values16);
Hash128 Hash128FromQuantizedVector3(const float* values3);
// The quantisation step of the two above.
int32_t QuantizeForHash128(float value);
