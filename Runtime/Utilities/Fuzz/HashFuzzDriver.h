// Reference forms of the engine's two hashes, written a second time from the algorithm's
// description and kept deliberately plain (byte-by-byte loads, the mixes as loops over rotation
// tables, no unrolling), and a differential check of the engine's hashes against them. Shared by
// the hash tests (as the golden source), the fuzz target and the mutation test.
//
// Input layout of Run: byte 0 picks the seeds' and floats' source, the rest is the message.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "Runtime/Utilities/CityHash.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/SpookyV2.h"

namespace hash_reference
{
    // Builds the value from the highest byte down, so the result does not depend on the host's
    // byte order or on alignment: bytes 01 02 with count 2 give 0x0201. A count of 0 gives 0
    // without reading p, which the tail code may rely on. Counts above 8 would shift out the bytes
    // read first.
    inline uint64_t LittleEndian(const uint8_t* p, int count)
    {
        uint64_t v = 0;
        for (int i = count - 1; i >= 0; --i)
            v = (v << 8) | p[i];
        return v;
    }

    // k must be 1 to 63, since k = 0 would shift right by 64, which is undefined. The rotation
    // tables below stay in that range.
    inline uint64_t RotateLeft(uint64_t v, int k)
    {
        return (v << k) | (v >> (64 - k));
    }

    inline uint64_t RotateRight(uint64_t v, int k)
    {
        return k == 0 ? v : (v >> k) | (v << (64 - k));
    }

    const uint64_t kSpookyConstant = 0xdeadbeefdeadbeefULL;

    // Short mix: twelve steps over (a, b, c, d); step k works on word j = (k + 2) mod 4.
    inline void SpookyShortMix(uint64_t h[4])
    {
        static const int kRotations[12] = {50, 52, 30, 41, 54, 48, 38, 37, 62, 34, 5, 36};
        for (int k = 0; k < 12; ++k)
        {
            const int j = (k + 2) % 4;
            // At k = 0, j is 2: c is rotated by 50, d is added to it, and a is xored with the
            // result.
            h[j] = RotateLeft(h[j], kRotations[k]);
            h[j] += h[(j + 1) % 4];
            h[(j + 2) % 4] ^= h[j];
        }
    }

    // Final mix of the short form, after the tail and the length have been added. It takes no
    // message data.
    inline void SpookyShortEnd(uint64_t h[4])
    {
        static const int kRotations[11] = {15, 52, 26, 51, 28, 9, 47, 54, 32, 25, 63};
        for (int k = 0; k < 11; ++k)
        {
            const int j = (k + 2) % 4;
            const int t = (j + 1) % 4;
            // At k = 0, j is 2 and t is 3: d is xored with c, c is rotated by 15, then d adds the
            // rotated c. The xor must see c before the rotation and the addition must see it
            // after.
            h[t] ^= h[j];
            h[j] = RotateLeft(h[j], kRotations[k]);
            h[t] += h[j];
        }
    }

    // Folds one block of 96 bytes into the twelve state words, one data word per step, with
    // neighbours found modulo 12. At i = 0, data[0] goes into s[0], s[2] is xored with s[10],
    // s[11] with s[0], s[0] is rotated by 11, and s[11] adds s[1].
    inline void SpookyBlockMix(const uint64_t data[12], uint64_t s[12])
    {
        static const int kRotations[12] = {11, 32, 43, 31, 17, 28, 39, 57, 55, 54, 22, 46};
        for (int i = 0; i < 12; ++i)
        {
            s[i] += data[i];
            s[(i + 2) % 12] ^= s[(i + 10) % 12];
            s[(i + 11) % 12] ^= s[i];
            s[i] = RotateLeft(s[i], kRotations[i]);
            s[(i + 11) % 12] += s[(i + 1) % 12];
        }
    }

    // One pass of the long form's final mix; Spooky runs it three times. At i = 0 it works on
    // words 11, 1 and 2.
    inline void SpookyEndPartial(uint64_t h[12])
    {
        static const int kRotations[12] = {44, 15, 34, 21, 38, 33, 10, 13, 38, 53, 42, 54};
        for (int i = 0; i < 12; ++i)
        {
            h[(i + 11) % 12] += h[(i + 1) % 12];
            h[(i + 2) % 12] ^= h[(i + 11) % 12];
            h[(i + 1) % 12] = RotateLeft(h[(i + 1) % 12], kRotations[i]);
        }
    }

    // Path for messages under 192 bytes, with four words of state instead of twelve. The seeds are
    // input and output: they start h[0] and h[1] and receive those words at the end, so a result
    // can seed the next call.
    inline void SpookyShort(const uint8_t* p, size_t length, uint64_t& seed1, uint64_t& seed2)
    {
        uint64_t h[4] = {seed1, seed2, kSpookyConstant, kSpookyConstant};
        size_t offset = 0;
        size_t remainder = length % 32;
        if (length > 15)
        {
            for (; offset + 32 <= length; offset += 32)
            {
                h[2] += LittleEndian(p + offset, 8);
                h[3] += LittleEndian(p + offset + 8, 8);
                SpookyShortMix(h);
                h[0] += LittleEndian(p + offset + 16, 8);
                h[1] += LittleEndian(p + offset + 24, 8);
            }
            // Leaves 0 to 15 bytes for the tail. A length of 60 takes one round of 32 bytes, then
            // this half round at offset 32, and leaves 12 bytes at offset 48.
            if (remainder >= 16)
            {
                h[2] += LittleEndian(p + offset, 8);
                h[3] += LittleEndian(p + offset + 8, 8);
                SpookyShortMix(h);
                offset += 16;
                remainder -= 16;
            }
        }
        // The shift keeps only the low byte of the length, which is enough below 192. It lands in
        // the top byte of h[3], clear of the tail, which puts at most 7 bytes there.
        h[3] += uint64_t(length) << 56;
        if (remainder == 0)
        {
            // An empty tail adds the constant to both words in place of message bytes.
            h[2] += kSpookyConstant;
            h[3] += kSpookyConstant;
        }
        else
        {
            // A tail of 12 bytes puts 8 into h[2] and 4 into h[3]; one of 5 bytes goes into h[2]
            // alone.
            h[2] += LittleEndian(p + offset, remainder < 8 ? int(remainder) : 8);
            if (remainder > 8)
                h[3] += LittleEndian(p + offset + 8, int(remainder - 8));
        }
        SpookyShortEnd(h);
        seed1 = h[0];
        seed2 = h[1];
    }

    inline void Spooky(const uint8_t* p, size_t length, uint64_t& seed1, uint64_t& seed2)
    {
        if (length < 192)
        {
            SpookyShort(p, length, seed1, seed2);
            return;
        }
        uint64_t h[12];
        for (int i = 0; i < 12; ++i)
            h[i] = i % 3 == 0 ? seed1 : i % 3 == 1 ? seed2 : kSpookyConstant;
        uint64_t block[12];
        size_t offset = 0;
        for (; offset + 96 <= length; offset += 96)
        {
            for (int i = 0; i < 12; ++i)
                block[i] = LittleEndian(p + offset + 8 * i, 8);
            SpookyBlockMix(block, h);
        }
        // The zero-padded last block is added even when the length is a multiple of 96. The
        // remainder is at most 95, so byte 95 is free to hold it: 200 bytes make two full blocks
        // and a tail of 8, with 8 in last[95].
        uint8_t last[96] = {};
        const size_t remainder = length - offset;
        for (size_t i = 0; i < remainder; ++i)
            last[i] = p[offset + i];
        last[95] = uint8_t(remainder);
        // The last block is added straight to the state without SpookyBlockMix; the three passes
        // below do its mixing.
        for (int i = 0; i < 12; ++i)
            h[i] += LittleEndian(last + 8 * i, 8);
        SpookyEndPartial(h);
        SpookyEndPartial(h);
        SpookyEndPartial(h);
        seed1 = h[0];
        seed2 = h[1];
    }

    const uint64_t kCity0 = 0xc3a5c85c97cb3127ULL;
    const uint64_t kCity1 = 0xb492b66fbe98f273ULL;
    const uint64_t kCity2 = 0x9ae16a3b2f90404fULL;
    const uint64_t kCityMul = 0x9ddfea08eb382d69ULL;

    // Moves byte i to position 7 - i, so 0x01 becomes 0x0100000000000000.
    inline uint64_t ByteSwap(uint64_t v)
    {
        uint64_t out = 0;
        for (int i = 0; i < 8; ++i)
            out |= ((v >> (8 * i)) & 0xFF) << (8 * (7 - i));
        return out;
    }

    // Multiplication carries only upwards, so this shift is what lets the high bits reach the low
    // ones.
    inline uint64_t ShiftMix(uint64_t v)
    {
        return v ^ (v >> 47);
    }

    // Reduces two words to one. CityShort and CityMedium pass a multiplier that depends on the
    // length; City and CityWithSeed use the default.
    inline uint64_t Len16(uint64_t u, uint64_t v, uint64_t mul = kCityMul)
    {
        uint64_t a = (u ^ v) * mul;
        a ^= a >> 47;
        uint64_t b = (v ^ a) * mul;
        b ^= b >> 47;
        return b * mul;
    }

    // Mixes the 32 bytes at p into the pair (a, b) and returns the new pair.
    inline std::pair<uint64_t, uint64_t> WeakLen32(const uint8_t* p, uint64_t a, uint64_t b)
    {
        const uint64_t w0 = LittleEndian(p, 8), w1 = LittleEndian(p + 8, 8);
        const uint64_t w2 = LittleEndian(p + 16, 8), w3 = LittleEndian(p + 24, 8);
        a += w0;
        b = RotateRight(b + a + w3, 21);
        // Keeps a as it is after the first word alone; the second result needs that value, not the
        // one with w1 and w2 added.
        const uint64_t c = a;
        a += w1 + w2;
        b += RotateRight(a, 44);
        return {a + w3, b + c};
    }

    // Handles 0 to 16 bytes. From 4 bytes up it reads from both ends and lets the reads overlap,
    // so no tail loop is needed: with 11 bytes, a comes from bytes 0 to 7 and b from bytes 3 to
    // 10.
    inline uint64_t CityShort(const uint8_t* s, size_t len)
    {
        const uint64_t mul = kCity2 + 2 * uint64_t(len);
        if (len >= 8)
        {
            const uint64_t a = LittleEndian(s, 8) + kCity2;
            const uint64_t b = LittleEndian(s + len - 8, 8);
            return Len16(RotateRight(b, 37) * mul + a, (RotateRight(a, 25) + b) * mul, mul);
        }
        if (len >= 4)
            return Len16(len + (LittleEndian(s, 4) << 3), LittleEndian(s + len - 4, 4), mul);
        if (len > 0)
        {
            // For 1 to 3 bytes the first, middle and last byte are used, and they may coincide:
            // one byte gives s[0] three times, two bytes give s[0], s[1], s[1].
            const uint64_t y = uint64_t(s[0]) + (uint64_t(s[len / 2]) << 8);
            const uint64_t z = uint64_t(len) + (uint64_t(s[len - 1]) << 2);
            return ShiftMix(y * kCity2 ^ z * kCity0) * kCity2;
        }
        return kCity2;
    }

    // Handles 17 to 64 bytes; with fewer than 16 the reads counted back from the end would start
    // before s. Up to 32 bytes it reads the first and last 16, above that the first and last 32.
    // At 40 bytes those two spans share bytes 8 to 31.
    inline uint64_t CityMedium(const uint8_t* s, size_t len)
    {
        const uint64_t mul = kCity2 + 2 * uint64_t(len);
        if (len <= 32)
        {
            const uint64_t a = LittleEndian(s, 8) * kCity1;
            const uint64_t b = LittleEndian(s + 8, 8);
            const uint64_t c = LittleEndian(s + len - 8, 8) * mul;
            const uint64_t d = LittleEndian(s + len - 16, 8) * kCity2;
            return Len16(RotateRight(a + b, 43) + RotateRight(c, 30) + d, a + RotateRight(b + kCity2, 18) + c, mul);
        }
        uint64_t a = LittleEndian(s, 8) * kCity2;
        uint64_t b = LittleEndian(s + 8, 8);
        const uint64_t c = LittleEndian(s + len - 24, 8);
        const uint64_t d = LittleEndian(s + len - 32, 8);
        const uint64_t e = LittleEndian(s + 16, 8) * kCity2;
        const uint64_t f = LittleEndian(s + 24, 8) * 9;
        const uint64_t g = LittleEndian(s + len - 8, 8);
        const uint64_t h = LittleEndian(s + len - 16, 8) * mul;
        const uint64_t u = RotateRight(a + g, 43) + (RotateRight(b, 30) + c) * 9;
        const uint64_t v = ((a + g) ^ d) + f + 1;
        const uint64_t w = ByteSwap((u + v) * mul) + h;
        const uint64_t x = RotateRight(e + f, 42) + c;
        const uint64_t y = (ByteSwap((v + w) * mul) + g) * mul;
        const uint64_t z = e + f + c;
        // The new a needs the old b, and the new b needs the new a, so these two lines cannot
        // change places.
        a = ByteSwap((x + z) * mul + y) + b;
        b = ShiftMix((z + a) * mul + d + h) * mul;
        return b + x;
    }

    inline uint64_t City(const uint8_t* s, size_t len)
    {
        if (len <= 16)
            return CityShort(s, len);
        if (len <= 64)
            return CityMedium(s, len);
        // The state starts from the last 64 bytes, so the loop below needs no tail step. This is
        // also why shorter inputs must have left by the branches above: s + len - 64 would lie
        // before the message.
        uint64_t x = LittleEndian(s + len - 40, 8);
        uint64_t y = LittleEndian(s + len - 16, 8) + LittleEndian(s + len - 56, 8);
        uint64_t z = Len16(LittleEndian(s + len - 48, 8) + len, LittleEndian(s + len - 24, 8));
        std::pair<uint64_t, uint64_t> v = WeakLen32(s + len - 64, len, z);
        std::pair<uint64_t, uint64_t> w = WeakLen32(s + len - 32, y + kCity1, x);
        x = x * kCity1 + LittleEndian(s, 8);
        // Counts the blocks of 64 before the last 1 to 64 bytes, which the state already holds:
        // 128 bytes give 1 chunk, 129 give 2.
        const size_t chunks = ((len - 1) & ~size_t(63)) / 64;
        for (size_t i = 0; i < chunks; ++i)
        {
            const uint8_t* p = s + 64 * i;
            x = RotateRight(x + y + v.first + LittleEndian(p + 8, 8), 37) * kCity1;
            y = RotateRight(y + v.second + LittleEndian(p + 48, 8), 42) * kCity1;
            x ^= w.second;
            y += v.first + LittleEndian(p + 40, 8);
            z = RotateRight(z + w.first, 33) * kCity1;
            // v is replaced before w because it needs the old w.first, while w takes the z and y
            // updated in this round. Reordering these steps changes the hash.
            v = WeakLen32(p, v.second * kCity1, x + w.first);
            w = WeakLen32(p + 32, z + w.second, y + LittleEndian(p + 16, 8));
            // The exchange also takes effect after the last round, so the return below sees z and
            // x swapped.
            std::swap(z, x);
        }
        return Len16(Len16(v.first, w.first) + ShiftMix(y) * kCity1 + z, Len16(v.second, w.second) + x);
    }

    // The seed is mixed in after the plain hash is complete, unlike in Spooky, where the seeds are
    // part of the starting state.
    inline uint64_t CityWithSeed(const uint8_t* s, size_t len, uint64_t seed)
    {
        return Len16(City(s, len) - kCity2, seed);
    }

    // The quantisation of the hash wrappers, with the saturation the engine applies.
    inline int32_t Quantize(float value)
    {
        // The product and sum use float operands and are widened afterwards; doing them in double
        // would round differently and give other integers near a boundary.
        const double scaled = double(value * 1000.0f + 0.5f);
        // NaN must be caught first: it fails both range tests below and would reach the integer
        // cast, which is undefined for it.
        if (std::isnan(scaled))
            return 0;
        if (scaled >= 2147483647.0)
            return INT32_MAX;
        if (scaled <= -2147483648.0)
            return INT32_MIN;
        // Adding 0.5 and cutting toward zero is not symmetric: 0.0016 becomes 2.1 and gives 2,
        // while -0.0016 becomes -1.1 and gives -1.
        return int32_t(std::trunc(scaled));
    }
}

namespace hash_fuzz
{
    // Reads eight bytes with the first as the highest. Positions past the end count as 0x5A, so a
    // short input still gives a full word.
    inline uint64_t Word(const uint8_t* data, size_t size, size_t at)
    {
        uint64_t v = 0;
        for (size_t i = 0; i < 8; ++i)
            v = (v << 8) | (at + i < size ? data[at + i] : 0x5A);
        return v;
    }

    // Null when the engine's hashes agree with the reference forms, else what differed.
    inline const char* Run(const uint8_t* data, size_t size)
    {
        if (size == 0)
            return nullptr;
        const uint8_t selector = data[0];
        // The message is copied to its own block, so the sanitizer sees every read beyond it.
        const std::vector<uint8_t> message(data + 1, data + size);
        const uint8_t* bytes = message.data();
        const size_t length = message.size();
        // Bit 0 of the selector turns seed1 on and bit 1 seed2; otherwise the seed is 0. Their
        // bytes are not set aside: they are also message bytes 0 to 7 and 8 to 15.
        const uint64_t seed1 = selector & 1 ? Word(data, size, 1) : 0;
        const uint64_t seed2 = selector & 2 ? Word(data, size, 9) : 0;

        // Both hashes overwrite the seeds they are given, so each gets its own copy.
        uint64_t h1 = seed1, h2 = seed2, r1 = seed1, r2 = seed2;
        SpookyHash::Hash128(bytes, length, &h1, &h2);
        hash_reference::Spooky(bytes, length, r1, r2);
        if (h1 != r1 || h2 != r2)
            return "SpookyHash::Hash128";

        const char* chars = reinterpret_cast<const char*>(bytes);
        if (CityHash64(chars, length) != hash_reference::City(bytes, length))
            return "CityHash64";
        if (CityHash64WithSeed(chars, length, seed1) != hash_reference::CityWithSeed(bytes, length, seed1))
            return "CityHash64WithSeed";
        // City sends lengths up to 16 to CityShort, so the same reference value serves here.
        if (length <= 16 && HashLen0to16(chars, length) != hash_reference::City(bytes, length))
            return "HashLen0to16";

        // The wrappers over values taken from the message: any float, NaN and infinities included.
        float floats[16] = {};
        // An empty vector may have a null data pointer, which memcpy must not get even for zero
        // bytes. Floats beyond the message stay 0 and quantize to 0.
        if (length > 0)
            std::memcpy(floats, bytes, length < sizeof(floats) ? length : sizeof(floats));
        int32_t quantized[16];
        for (int i = 0; i < 16; ++i)
        {
            quantized[i] = hash_reference::Quantize(floats[i]);
            if (QuantizeForHash128(floats[i]) != quantized[i])
                return "QuantizeForHash128";
        }
        const Hash128 matrix = Hash128FromQuantizedMatrix4x4(floats);
        uint64_t m1 = 0, m2 = 0;
        // Sixteen int32_t make the 64 bytes hashed for the matrix; the vector check below uses the
        // first three, 12 bytes. Both start from zero seeds.
        hash_reference::Spooky(reinterpret_cast<const uint8_t*>(quantized), 64, m1, m2);
        if (matrix != Hash128(m1, m2))
            return "Hash128FromQuantizedMatrix4x4";
        const Hash128 vector = Hash128FromQuantizedVector3(floats);
        m1 = m2 = 0;
        hash_reference::Spooky(reinterpret_cast<const uint8_t*>(quantized), 12, m1, m2);
        if (vector != Hash128(m1, m2))
            return "Hash128FromQuantizedVector3";

        Hash128 parts[3];
        if (length > 0)
            std::memcpy(parts, bytes, length < sizeof(parts) ? length : sizeof(parts));
        const Hash128 combined = CombineHash128(&parts[0], &parts[1], &parts[2]);
        // The combination is a chain: parts[0] seeds the hash of parts[1], and that result seeds
        // the hash of parts[2]. The order of the parts therefore matters.
        uint64_t c1 = parts[0].u64[0], c2 = parts[0].u64[1];
        hash_reference::Spooky(parts[1].bytes, 16, c1, c2);
        hash_reference::Spooky(parts[2].bytes, 16, c1, c2);
        if (combined != Hash128(c1, c2))
            return "CombineHash128";
        return nullptr;
    }
}
