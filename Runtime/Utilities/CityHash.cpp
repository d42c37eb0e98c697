/*
 * Hashes a byte range to 64 bits by one of four routes, chosen by length: up to 16, 17 to 32, 33
 * to 64, and longer. The short routes load words from both ends and let them overlap, so no byte
 * is missed and none outside the range is read. The long route seeds its state from the last 64
 * bytes and then walks blocks from the front. Changing a constant, a rotation or the order of the
 * steps changes the results, and keys computed earlier no longer match.
 */
#include "Runtime/Utilities/CityHash.h"

#include <cstring>
#include <utility>

namespace
{
    const uint64_t k0 = 0xc3a5c85c97cb3127ULL;
    const uint64_t k1 = 0xb492b66fbe98f273ULL;
    const uint64_t k2 = 0x9ae16a3b2f90404fULL;

    // Loads are little-endian, as on every target of the engine.
    inline uint64_t Fetch64(const char* p)
    {
        // memcpy makes the load valid at any alignment, which the overlapping tail reads need.
        uint64_t v;
        memcpy(&v, p, sizeof(v));
        return v;
    }

    inline uint32_t Fetch32(const char* p)
    {
        uint32_t v;
        memcpy(&v, p, sizeof(v));
        return v;
    }

    inline uint64_t Rotate(uint64_t v, int shift)
    {
        // Shifting a 64-bit value by 64 is undefined, so a rotation by 0 is handled apart.
        return shift == 0 ? v : ((v >> shift) | (v << (64 - shift)));
    }

    inline uint64_t ShiftMix(uint64_t v)
    {
        // Folds the top 17 bits into the lowest ones, which a multiplication alone never feeds
        // from above.
        return v ^ (v >> 47);
    }

    inline uint64_t HashLen16(uint64_t u, uint64_t v, uint64_t mul)
    {
        uint64_t a = (u ^ v) * mul;
        a ^= a >> 47;
        uint64_t b = (v ^ a) * mul;
        b ^= b >> 47;
        b *= mul;
        return b;
    }

    inline uint64_t HashLen16(uint64_t u, uint64_t v)
    {
        return HashLen16(u, v, 0x9ddfea08eb382d69ULL);
    }

    uint64_t HashLen17to32(const char* s, size_t len)
    {
        uint64_t mul = k2 + len * 2;
        uint64_t a = Fetch64(s) * k1;
        uint64_t b = Fetch64(s + 8);
        // The tail words start at len - 16 and len - 8. For 17 bytes they overlap the head by 15
        // bytes; for 32 they just meet it.
        uint64_t c = Fetch64(s + len - 8) * mul;
        uint64_t d = Fetch64(s + len - 16) * k2;
        return HashLen16(Rotate(a + b, 43) + Rotate(c, 30) + d, a + Rotate(b + k2, 18) + c, mul);
    }

    uint64_t HashLen33to64(const char* s, size_t len)
    {
        uint64_t mul = k2 + len * 2;
        uint64_t a = Fetch64(s) * k2;
        uint64_t b = Fetch64(s + 8);
        uint64_t c = Fetch64(s + len - 24);
        uint64_t d = Fetch64(s + len - 32);
        uint64_t e = Fetch64(s + 16) * k2;
        uint64_t f = Fetch64(s + 24) * 9;
        uint64_t g = Fetch64(s + len - 8);
        uint64_t h = Fetch64(s + len - 16) * mul;
        uint64_t u = Rotate(a + g, 43) + (Rotate(b, 30) + c) * 9;
        uint64_t v = ((a + g) ^ d) + f + 1;
        // Carries in a multiplication only move upwards, so the high bytes are the best mixed; the
        // byte swap brings them down for the next multiplication.
        uint64_t w = __builtin_bswap64((u + v) * mul) + h;
        uint64_t x = Rotate(e + f, 42) + c;
        uint64_t y = (__builtin_bswap64((v + w) * mul) + g) * mul;
        uint64_t z = e + f + c;
        a = __builtin_bswap64((x + z) * mul + y) + b;
        b = ShiftMix((z + a) * mul + d + h) * mul;
        return b + x;
    }

    std::pair<uint64_t, uint64_t> WeakHashLen32WithSeeds(uint64_t w, uint64_t x, uint64_t y, uint64_t z, uint64_t a,
        uint64_t b)
    {
        // Uses only additions and rotations, to keep the block loop cheap; the callers multiply
        // the state between rounds.
        a += w;
        b = Rotate(b + a + z, 21);
        uint64_t c = a;
        a += x;
        a += y;
        b += Rotate(a, 44);
        return {a + z, b + c};
    }

    std::pair<uint64_t, uint64_t> WeakHashLen32WithSeeds(const char* s, uint64_t a, uint64_t b)
    {
        return WeakHashLen32WithSeeds(Fetch64(s), Fetch64(s + 8), Fetch64(s + 16), Fetch64(s + 24), a, b);
    }
}

uint64_t HashLen0to16(const char* s, size_t len)
{
    if (len >= 8)
    {
        uint64_t mul = k2 + len * 2;
        uint64_t a = Fetch64(s) + k2;
        uint64_t b = Fetch64(s + len - 8);
        uint64_t c = Rotate(b, 37) * mul + a;
        uint64_t d = (Rotate(a, 25) + b) * mul;
        return HashLen16(c, d, mul);
    }
    if (len >= 4)
    {
        // The length is 4 to 7 here and fits in the three bits freed by the shift. The word is
        // widened to 64 bits first, so the shift loses nothing.
        uint64_t mul = k2 + len * 2;
        uint64_t a = Fetch32(s);
        return HashLen16(len + (a << 3), Fetch32(s + len - 4), mul);
    }
    if (len > 0)
    {
        // One to three bytes: first, middle and last cover them all. A length of 1 reads the same
        // byte three times, and the length added to z tells such inputs apart.
        uint8_t a = static_cast<uint8_t>(s[0]);
        uint8_t b = static_cast<uint8_t>(s[len >> 1]);
        uint8_t c = static_cast<uint8_t>(s[len - 1]);
        uint32_t y = static_cast<uint32_t>(a) + (static_cast<uint32_t>(b) << 8);
        uint32_t z = static_cast<uint32_t>(len) + (static_cast<uint32_t>(c) << 2);
        return ShiftMix(y * k2 ^ z * k0) * k2;
    }
    // Empty input hashes to this constant, and s is not read.
    return k2;
}

uint64_t CityHash64(const char* s, size_t len)
{
    if (len <= 16)
        return HashLen0to16(s, len);
    if (len <= 32)
        return HashLen17to32(s, len);
    if (len <= 64)
        return HashLen33to64(s, len);

    // Longer inputs: hash the tail first, then walk 64-byte blocks keeping 56 bytes of state.
    uint64_t x = Fetch64(s + len - 40);
    uint64_t y = Fetch64(s + len - 16) + Fetch64(s + len - 56);
    uint64_t z = HashLen16(Fetch64(s + len - 48) + len, Fetch64(s + len - 24));
    std::pair<uint64_t, uint64_t> v = WeakHashLen32WithSeeds(s + len - 64, len, z);
    std::pair<uint64_t, uint64_t> w = WeakHashLen32WithSeeds(s + len - 32, y + k1, x);
    x = x * k1 + Fetch64(s);

    // Rounds down to whole blocks, leaving out the final 1 to 64 bytes, which the tail reads above
    // have covered. 65 and 128 both give 64 (one block) and 129 gives 128 (two). The result is
    // never 0 here, as the do loop requires.
    len = (len - 1) & ~static_cast<size_t>(63);
    do
    {
        x = Rotate(x + y + v.first + Fetch64(s + 8), 37) * k1;
        y = Rotate(y + v.second + Fetch64(s + 48), 42) * k1;
        x ^= w.second;
        y += v.first + Fetch64(s + 40);
        z = Rotate(z + w.first, 33) * k1;
        v = WeakHashLen32WithSeeds(s, v.second * k1, x + w.first);
        w = WeakHashLen32WithSeeds(s + 32, z + w.second, y + Fetch64(s + 16));
        std::swap(z, x);
        s += 64;
        len -= 64;
    } while (len != 0);
    return HashLen16(HashLen16(v.first, w.first) + ShiftMix(y) * k1 + z, HashLen16(v.second, w.second) + x);
}

// The seeds are mixed in after the bytes are hashed, so several seeds could share one CityHash64
// result.
uint64_t CityHash64WithSeeds(const char* s, size_t len, uint64_t seed0, uint64_t seed1)
{
    return HashLen16(CityHash64(s, len) - seed0, seed1);
}

uint64_t CityHash64WithSeed(const char* s, size_t len, uint64_t seed)
{
    return CityHash64WithSeeds(s, len, k2, seed);
}
