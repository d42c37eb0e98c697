/*
 * Computes a non-cryptographic 128-bit hash of a byte range, from which the 64-bit and 32-bit
 * results are taken. Messages under 192 bytes go through Short, which works on four 64-bit words;
 * longer ones are mixed in 96-byte blocks into twelve words. Both paths start from two seeds
 * passed by pointer and overwrite them with the result. No state is kept between calls.
 */
#include "Runtime/Utilities/SpookyV2.h"

#include <cstring>

namespace
{
    const size_t kNumVars = 12;
    // Twelve words of 8 bytes make a 96-byte block, and two blocks make the 192 bytes at which
    // Hash128 leaves the short path.
    const size_t kBlockSize = kNumVars * 8;
    const size_t kBufSize = 2 * kBlockSize;
    // Fills the state words that take no seed. Changing it changes the hashes, so stored ones
    // would no longer match.
    const uint64_t kConst = 0xdeadbeefdeadbeefULL;

    inline uint64_t Rot64(uint64_t x, int k)
    {
        // k must be 1..63, since a shift by 64 is undefined; the calls here pass 5 to 63.
        return (x << k) | (x >> (64 - k));
    }

    // Little-endian loads through memcpy: no alignment requirement on the message.
    inline uint64_t Load64(const uint8_t* p)
    {
        uint64_t v;
        memcpy(&v, p, 8);
        return v;
    }

    inline uint32_t Load32(const uint8_t* p)
    {
        uint32_t v;
        memcpy(&v, p, 4);
        return v;
    }

    // Takes in one block. Five steps repeat for each word i, with indices wrapping at 12: add
    // data[i] to s[i], xor s[i+10] into s[i+2], xor s[i] into s[i+11], rotate s[i], add s[i+1] to
    // s[i+11]. Later rows use the results of earlier ones, so the order is part of the hash. Each
    // step can be undone for a given block, so two different states stay different.
    inline void Mix(const uint64_t* data, uint64_t* s)
    {
        s[0] += data[0];
        s[2] ^= s[10];
        s[11] ^= s[0];
        s[0] = Rot64(s[0], 11);
        s[11] += s[1];
        s[1] += data[1];
        s[3] ^= s[11];
        s[0] ^= s[1];
        s[1] = Rot64(s[1], 32);
        s[0] += s[2];
        s[2] += data[2];
        s[4] ^= s[0];
        s[1] ^= s[2];
        s[2] = Rot64(s[2], 43);
        s[1] += s[3];
        s[3] += data[3];
        s[5] ^= s[1];
        s[2] ^= s[3];
        s[3] = Rot64(s[3], 31);
        s[2] += s[4];
        s[4] += data[4];
        s[6] ^= s[2];
        s[3] ^= s[4];
        s[4] = Rot64(s[4], 17);
        s[3] += s[5];
        s[5] += data[5];
        s[7] ^= s[3];
        s[4] ^= s[5];
        s[5] = Rot64(s[5], 28);
        s[4] += s[6];
        s[6] += data[6];
        s[8] ^= s[4];
        s[5] ^= s[6];
        s[6] = Rot64(s[6], 39);
        s[5] += s[7];
        s[7] += data[7];
        s[9] ^= s[5];
        s[6] ^= s[7];
        s[7] = Rot64(s[7], 57);
        s[6] += s[8];
        s[8] += data[8];
        s[10] ^= s[6];
        s[7] ^= s[8];
        s[8] = Rot64(s[8], 55);
        s[7] += s[9];
        s[9] += data[9];
        s[11] ^= s[7];
        s[8] ^= s[9];
        s[9] = Rot64(s[9], 54);
        s[8] += s[10];
        s[10] += data[10];
        s[0] ^= s[8];
        s[9] ^= s[10];
        s[10] = Rot64(s[10], 22);
        s[9] += s[11];
        s[11] += data[11];
        s[1] ^= s[9];
        s[10] ^= s[11];
        s[11] = Rot64(s[11], 46);
        s[10] += s[0];
    }

    // Stirs the state without message data, by an add, an xor and a rotation for each of the
    // twelve words.
    inline void EndPartial(uint64_t* h)
    {
        h[11] += h[1];
        h[2] ^= h[11];
        h[1] = Rot64(h[1], 44);
        h[0] += h[2];
        h[3] ^= h[0];
        h[2] = Rot64(h[2], 15);
        h[1] += h[3];
        h[4] ^= h[1];
        h[3] = Rot64(h[3], 34);
        h[2] += h[4];
        h[5] ^= h[2];
        h[4] = Rot64(h[4], 21);
        h[3] += h[5];
        h[6] ^= h[3];
        h[5] = Rot64(h[5], 38);
        h[4] += h[6];
        h[7] ^= h[4];
        h[6] = Rot64(h[6], 33);
        h[5] += h[7];
        h[8] ^= h[5];
        h[7] = Rot64(h[7], 10);
        h[6] += h[8];
        h[9] ^= h[6];
        h[8] = Rot64(h[8], 13);
        h[7] += h[9];
        h[10] ^= h[7];
        h[9] = Rot64(h[9], 38);
        h[8] += h[10];
        h[11] ^= h[8];
        h[10] = Rot64(h[10], 53);
        h[9] += h[11];
        h[0] ^= h[9];
        h[11] = Rot64(h[11], 42);
        h[10] += h[0];
        h[1] ^= h[10];
        h[0] = Rot64(h[0], 54);
    }

    inline void End(const uint64_t* data, uint64_t* h)
    {
        for (size_t i = 0; i < kNumVars; ++i)
            h[i] += data[i];
        // Hash128 returns only h[0] and h[1], so the repeated passes are what carry the last
        // block's other words into the result.
        EndPartial(h);
        EndPartial(h);
        EndPartial(h);
    }

    // Twelve rounds of rotate, add and xor, going round the four words three times. The references
    // change the caller's words in place, and each step can be undone, so no state is lost between
    // groups of 32 bytes.
    inline void ShortMix(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
    {
        h2 = Rot64(h2, 50);
        h2 += h3;
        h0 ^= h2;
        h3 = Rot64(h3, 52);
        h3 += h0;
        h1 ^= h3;
        h0 = Rot64(h0, 30);
        h0 += h1;
        h2 ^= h0;
        h1 = Rot64(h1, 41);
        h1 += h2;
        h3 ^= h1;
        h2 = Rot64(h2, 54);
        h2 += h3;
        h0 ^= h2;
        h3 = Rot64(h3, 48);
        h3 += h0;
        h1 ^= h3;
        h0 = Rot64(h0, 38);
        h0 += h1;
        h2 ^= h0;
        h1 = Rot64(h1, 37);
        h1 += h2;
        h3 ^= h1;
        h2 = Rot64(h2, 62);
        h2 += h3;
        h0 ^= h2;
        h3 = Rot64(h3, 34);
        h3 += h0;
        h1 ^= h3;
        h0 = Rot64(h0, 5);
        h0 += h1;
        h2 ^= h0;
        h1 = Rot64(h1, 36);
        h1 += h2;
        h3 ^= h1;
    }

    // Eleven rounds of xor, rotate and add. They finish on h0 and h1, the two words that Short
    // hands back.
    inline void ShortEnd(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
    {
        h3 ^= h2;
        h2 = Rot64(h2, 15);
        h3 += h2;
        h0 ^= h3;
        h3 = Rot64(h3, 52);
        h0 += h3;
        h1 ^= h0;
        h0 = Rot64(h0, 26);
        h1 += h0;
        h2 ^= h1;
        h1 = Rot64(h1, 51);
        h2 += h1;
        h3 ^= h2;
        h2 = Rot64(h2, 28);
        h3 += h2;
        h0 ^= h3;
        h3 = Rot64(h3, 9);
        h0 += h3;
        h1 ^= h0;
        h0 = Rot64(h0, 47);
        h1 += h0;
        h2 ^= h1;
        h1 = Rot64(h1, 54);
        h2 += h1;
        h3 ^= h2;
        h2 = Rot64(h2, 32);
        h3 += h2;
        h0 ^= h3;
        h3 = Rot64(h3, 25);
        h0 += h3;
        h1 ^= h0;
        h0 = Rot64(h0, 63);
        h1 += h0;
    }
}

void SpookyHash::Short(const void* message, size_t length, uint64_t* seed1, uint64_t* seed2)
{
    const uint8_t* p = static_cast<const uint8_t*>(message);
    size_t remainder = length % 32;
    uint64_t a = *seed1;
    uint64_t b = *seed2;
    uint64_t c = kConst;
    uint64_t d = kConst;

    if (length > 15)
    {
        // Whole 32-byte groups go first, then 16 more bytes if there are that many, leaving at
        // most 15. For 55 bytes: one group, one 16-byte step, and 7 bytes for the switch.
        const uint8_t* end = p + (length / 32) * 32;
        for (; p < end; p += 32)
        {
            // Half of each group enters c and d before the mix and the other half enters a and b
            // after it, so the words just added are mixed by the next step or by ShortEnd.
            c += Load64(p);
            d += Load64(p + 8);
            ShortMix(a, b, c, d);
            a += Load64(p + 16);
            b += Load64(p + 24);
        }
        if (remainder >= 16)
        {
            c += Load64(p);
            d += Load64(p + 8);
            ShortMix(a, b, c, d);
            p += 16;
            remainder -= 16;
        }
    }

    // The last 0..15 bytes and the length.
    d += static_cast<uint64_t>(length) << 56;
    // The cases fall through, adding bytes 0..7 to c and 8..14 to d at their little-endian
    // positions. With 10 left, p[9] is shifted by 8, p[8] by 0, and the first eight load whole.
    // The tail fills at most the low 56 bits of its addend to d, leaving the top byte to the
    // length.
    switch (remainder)
    {
        case 15: d += static_cast<uint64_t>(p[14]) << 48; [[fallthrough]];
        case 14: d += static_cast<uint64_t>(p[13]) << 40; [[fallthrough]];
        case 13: d += static_cast<uint64_t>(p[12]) << 32; [[fallthrough]];
        case 12:
            // Bytes 8..11 load as one word here, so the break must skip the cases that would add
            // them singly.
            d += Load32(p + 8);
            c += Load64(p);
            break;
        case 11: d += static_cast<uint64_t>(p[10]) << 16; [[fallthrough]];
        case 10: d += static_cast<uint64_t>(p[9]) << 8; [[fallthrough]];
        case 9: d += static_cast<uint64_t>(p[8]); [[fallthrough]];
        case 8: c += Load64(p); break;
        case 7: c += static_cast<uint64_t>(p[6]) << 48; [[fallthrough]];
        case 6: c += static_cast<uint64_t>(p[5]) << 40; [[fallthrough]];
        case 5: c += static_cast<uint64_t>(p[4]) << 32; [[fallthrough]];
        case 4: c += Load32(p); break;
        case 3: c += static_cast<uint64_t>(p[2]) << 16; [[fallthrough]];
        case 2: c += static_cast<uint64_t>(p[1]) << 8; [[fallthrough]];
        case 1: c += static_cast<uint64_t>(p[0]); break;
        case 0:
            // Nothing is read through p here, so an empty message touches no memory and its hash
            // comes from the seeds and constants alone.
            c += kConst;
            d += kConst;
            break;
    }
    ShortEnd(a, b, c, d);
    *seed1 = a;
    *seed2 = b;
}

void SpookyHash::Hash128(const void* message, size_t length, uint64_t* seed1, uint64_t* seed2)
{
    if (length < kBufSize)
    {
        Short(message, length, seed1, seed2);
        return;
    }

    uint64_t h[kNumVars];
    // The two seeds and the constant repeat every three words, so each fills four of the twelve.
    h[0] = h[3] = h[6] = h[9] = *seed1;
    h[1] = h[4] = h[7] = h[10] = *seed2;
    h[2] = h[5] = h[8] = h[11] = kConst;

    const uint8_t* p = static_cast<const uint8_t*>(message);
    // Only whole blocks are mixed in the loop: 200 bytes give two blocks, 192 bytes, and leave 8.
    const uint8_t* end = p + (length / kBlockSize) * kBlockSize;
    uint64_t block[kNumVars];
    for (; p < end; p += kBlockSize)
    {
        // The copy gives Mix aligned words wherever the message starts.
        memcpy(block, p, kBlockSize);
        Mix(block, h);
    }

    // The last partial block, zero padded, with its length in the final byte.
    size_t remainder = length - static_cast<size_t>(end - static_cast<const uint8_t*>(message));
    uint8_t* bytes = reinterpret_cast<uint8_t*>(block);
    memcpy(bytes, end, remainder);
    memset(bytes + remainder, 0, kBlockSize - remainder);
    // The remainder is at most 95, so this byte is free. For 200 bytes the block holds 8 message
    // bytes, then zeros, and an 8 at index 95. The count tells real trailing zeros from padding,
    // and a length that is a multiple of 96 still ends with a block of zeros.
    bytes[kBlockSize - 1] = static_cast<uint8_t>(remainder);

    End(block, h);
    *seed1 = h[0];
    *seed2 = h[1];
}

uint64_t SpookyHash::Hash64(const void* message, size_t length, uint64_t seed)
{
    uint64_t hash1 = seed;
    // seed is this function's own copy, so it can serve as the second seed and then receive the
    // half that is not returned.
    Hash128(message, length, &hash1, &seed);
    return hash1;
}

uint32_t SpookyHash::Hash32(const void* message, size_t length, uint32_t seed)
{
    uint64_t hash1 = seed;
    uint64_t hash2 = seed;
    Hash128(message, length, &hash1, &hash2);
    // Both seeds are the same value, as in Hash64, so this is the low half of what Hash64 gives
    // for that seed.
    return static_cast<uint32_t>(hash1);
}
