/*
 * Checks the engine's CityHash64 and SpookyHash against known results and against the plain forms
 * in hash_reference, then the Hash128 type and wrappers built on them. Known vectors tie both
 * implementations to fixed values, and the sweeps over consecutive lengths then compare the two
 * directly, so a mismatch points at one side. Spooky calls take their seeds and return their
 * results through the same two words, which is why tests set those words before each call and
 * chain calls by leaving them alone.
 */
#include "Runtime/Utilities/CityHash.h"
#include "Runtime/Utilities/Fuzz/HashFuzzDriver.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/SpookyV2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    // The published CityHash test data: 1 MiB from a fixed generator; row i of the table hashes
    // the i bytes starting at offset i * i.
    const std::vector<char>& CityTestData()
    {
        // The lambda runs once, on the first call; later calls share the same buffer.
        static std::vector<char> data = [] {
            const uint64_t k0 = 0xc3a5c85c97cb3127ULL;
            std::vector<char> d(1 << 20);
            uint64_t a = 9, b = 777;
            for (size_t i = 0; i < d.size(); ++i)
            {
                a += b;
                b += a;
                // Each step uses the values just updated, so reordering these lines changes the
                // whole data set and breaks every row of the table.
                a = (a ^ (a >> 41)) * k0;
                b = (b ^ (b >> 41)) * k0 + i;
                d[i] = static_cast<char>(static_cast<uint8_t>(b >> 37));
            }
            return d;
        }();
        return data;
    }
}

TEST(CityHash64, PublishedVectors)
{
    const std::vector<char>& data = CityTestData();
    struct Case
    {
        size_t row;
        uint64_t hash;
    };
    // One row or more per code path: 0, 1-3, 4-7, 8-16, 17-32, 33-64 and the 64-byte block loop.
    const Case cases[] = {
        {0, 0x9ae16a3b2f90404fULL},
        {1, 0x541150e87f415e96ULL},
        {2, 0x0f3786a4b25827c1ULL},
        {3, 0xef923a7a1af78eabULL},
        {4, 0x11df592596f41d88ULL},
        {7, 0x1b5a063fb4c7f9f1ULL},
        {8, 0xa0f10149a0e538d6ULL},
        {15, 0x44473e03be306c88ULL},
        {16, 0x03ead5f21d344056ULL},
        {17, 0x6abbfde37ee03b5bULL},
        {31, 0x55bdb0e71e3edebdULL},
        {32, 0x0782fa1b08b475e7ULL},
        {33, 0xc5dc19b876d37a80ULL},
        {63, 0x12807833c463737cULL},
        {64, 0xe88419922b87176fULL},
        {65, 0x105191e0ec8f7f60ULL},
        {127, 0xcbaa3cb8f64f54e0ULL},
        {128, 0xb2e23e8116c2ba9fULL},
        {129, 0x8aa77f52d7868eb9ULL},
        {298, 0x74c0b8a6821faafeULL},
    };
    for (const Case& c : cases)
    {
        // Row 3 hashes bytes 9 to 11. The highest row used, 298, ends at byte 298 * 298 + 298 =
        // 89102, well inside the 1 MiB buffer.
        EXPECT_EQ(CityHash64(data.data() + c.row * c.row, c.row), c.hash) << "row " << c.row;
        const uint8_t* row = reinterpret_cast<const uint8_t*>(data.data()) + c.row * c.row;
        EXPECT_EQ(hash_reference::City(row, c.row), c.hash) << "reference, row " << c.row;
    }
    EXPECT_EQ(CityHash64(data.data(), data.size()), 0x5fb5e48ac7b7fa4fULL);
}

TEST(SpookyHashV2, PublishedShortVectors)
{
    // The published 32-bit results for messages buf[i] = i + 128 of length 0..23, seed 0.
    const uint32_t expected[24] = {
        0x6bf50919,
        0x70de1d26,
        0xa2b37298,
        0x35bc5fbf,
        0x8223b279,
        0x5bcb315e,
        0x53fe88a1,
        0xf9f1a233,
        0xee193982,
        0x54f86f29,
        0xc8772d36,
        0x9ed60886,
        0x5f23d1da,
        0x1ed9f474,
        0xf2ef0c89,
        0x83ec01f9,
        0xf274736c,
        0x7e9ac0df,
        0xc7aed250,
        0xb1015811,
        0xe23470f5,
        0x48ac20c4,
        0xe2ab3cd5,
        0x608f8363,
    };
    uint8_t buf[512];
    for (int i = 0; i < 512; ++i)
        buf[i] = static_cast<uint8_t>(i + 128);
    for (size_t len = 0; len < 24; ++len)
    {
        EXPECT_EQ(SpookyHash::Hash32(buf, len, 0), expected[len]) << "length " << len;
        uint64_t a = 0, b = 0;
        hash_reference::Spooky(buf, len, a, b);
        // The 32-bit result is the low half of the first 64-bit word, so the reference is narrowed
        // before comparing.
        EXPECT_EQ(uint32_t(a), expected[len]) << "reference, length " << len;
    }
}

TEST(SpookyHashV2, Hash128SeedsInAndResultOut)
{
    uint8_t buf[600];
    for (int i = 0; i < 600; ++i)
        buf[i] = static_cast<uint8_t>(i * 7 + 3);

    // The lengths sit on both sides of the places where the code path changes: 31 and 32, 191 to
    // 193 around the switch to the long form, and 287 and 288 around a multiple of 96.
    for (size_t len : {0u, 5u, 31u, 32u, 191u, 192u, 193u, 287u, 288u, 600u})
    {
        uint64_t a = 0, b = 0;
        SpookyHash::Hash128(buf, len, &a, &b);
        // With both seed words zero, the 32-bit and 64-bit forms must equal the start of the
        // 128-bit result.
        EXPECT_EQ(static_cast<uint32_t>(a), SpookyHash::Hash32(buf, len, 0)) << len;
        EXPECT_EQ(a, SpookyHash::Hash64(buf, len, 0)) << len;

        // Unaligned messages hash the same bytes the same way.
        std::vector<uint8_t> shifted(len + 3);
        // Starting 3 bytes into the vector's storage puts the message off any 4- or 8-byte
        // boundary, so word reads cannot rely on alignment.
        if (len)
            memcpy(shifted.data() + 3, buf, len);
        uint64_t c = 0, d = 0;
        SpookyHash::Hash128(shifted.data() + 3, len, &c, &d);
        EXPECT_EQ(a, c) << len;
        EXPECT_EQ(b, d) << len;

        // Seeds and every byte matter, on both the short and the long form.
        uint64_t e = 1, f = 0;
        // Only the first seed differs from the earlier call, by a single bit.
        SpookyHash::Hash128(buf, len, &e, &f);
        EXPECT_NE(a, e) << len;
        if (len)
        {
            uint8_t copy[600];
            memcpy(copy, buf, len);
            // Flips one bit in the last byte, the one a wrong tail length would leave out. An
            // empty message has no such byte, hence the check on len.
            copy[len - 1] ^= 1;
            uint64_t g = 0, h = 0;
            SpookyHash::Hash128(copy, len, &g, &h);
            EXPECT_NE(a, g) << len;
        }
    }
}

namespace
{
    // The SMHasher verification code: hash the keys {}, {0}, {0, 1}, ... {0..254} with seed 256 - length,
    // hash the concatenated results with seed 0 and read the first four bytes little-endian.
    template<class HashFn>
    uint32_t VerificationCode(size_t hashBytes, HashFn hash)
    {
        uint8_t key[256] = {};
        // One slot of hashBytes for each of the 256 keys; key i writes at i * hashBytes, so the
        // second pass sees the results in key order without gaps.
        std::vector<uint8_t> hashes(hashBytes * 256);
        for (int i = 0; i < 256; ++i)
        {
            // The byte stored here is not part of this round's key, which covers bytes 0 to i - 1.
            // It first counts in the next round, so round 0 hashes an empty key with seed 256.
            key[i] = static_cast<uint8_t>(i);
            hash(key, static_cast<size_t>(i), static_cast<uint32_t>(256 - i), &hashes[i * hashBytes]);
        }
        // Sixteen bytes hold the widest result tested; narrower hashes fill only the front, and
        // the code needs just the first four.
        uint8_t final[16] = {};
        hash(hashes.data(), hashes.size(), 0u, final);
        return static_cast<uint32_t>(final[0]) | (static_cast<uint32_t>(final[1]) << 8) |
            (static_cast<uint32_t>(final[2]) << 16) | (static_cast<uint32_t>(final[3]) << 24);
    }
}

TEST(SpookyHashV2, PublishedVerificationCodes)
{
    // Covers the long form: the last keys are 192..255 bytes and the final message 4096 bytes.
    EXPECT_EQ(
        VerificationCode(4,
            [](const void* k, size_t n, uint32_t seed, uint8_t* out) {
                // The result is copied bytewise because out points into a byte array, with no
                // promise of alignment for a wider integer.
                const uint32_t h = SpookyHash::Hash32(k, n, seed);
                memcpy(out, &h, 4);
            }),
        0xA48BE265u);
    EXPECT_EQ(
        VerificationCode(8,
            [](const void* k, size_t n, uint32_t seed, uint8_t* out) {
                const uint64_t h = SpookyHash::Hash64(k, n, seed);
                memcpy(out, &h, 8);
            }),
        0x972C4BDCu);
    EXPECT_EQ(
        VerificationCode(16,
            [](const void* k, size_t n, uint32_t seed, uint8_t* out) {
                // The 32-bit seed goes into both words, which the call then overwrites with the
                // result.
                uint64_t h[2] = {seed, seed};
                SpookyHash::Hash128(k, n, &h[0], &h[1]);
                memcpy(out, h, 16);
            }),
        0x893CFCBEu);
}

namespace
{
    // Refills the static buffer with the same bytes on each call, so pointers from earlier calls
    // stay valid and see the same message. Values wrap at 256: index 36 gives 255 and index 37
    // gives 6.
    const uint8_t* GoldenMessage()
    {
        static uint8_t buf[600];
        for (int i = 0; i < 600; ++i)
            buf[i] = uint8_t(i * 7 + 3);
        return buf;
    }
}

// The goldens were produced by the plain reference forms (HashFuzzDriver.h), which reproduce the
// published vectors above; the engine's hashes must equal both at every branch boundary.
TEST(CityHash64, GoldenValuesAtEveryBranchBoundary)
{
    const uint8_t* bytes = GoldenMessage();
    const char* chars = reinterpret_cast<const char*>(bytes);
    struct Case
    {
        size_t length;
        uint64_t hash;
    };
    // Pairs such as 16 and 17, 32 and 33, 64 and 65 or 128 and 129 catch a comparison that is off
    // by one, since neighbours take different branches or block counts.
    const Case cases[] = {
        {0, 0x9ae16a3b2f90404fULL},
        {1, 0xbec09cc447469d8bULL},
        {4, 0xf3c7ee05197a7b92ULL},
        {8, 0x0c97ecbc1e9d2626ULL},
        {16, 0x7eda0ed8c837a168ULL},
        {17, 0xc9518fe63ebf6127ULL},
        {32, 0xa53f806f23a314e8ULL},
        {33, 0x0d861240f8a6c64bULL},
        {64, 0x1ccefea99389ae75ULL},
        {65, 0xacf6a69f1f078342ULL},
        {128, 0x899e1a09acbba491ULL},
        {129, 0x511fb0cf56a6e561ULL},
        {300, 0x04954d84a69f0ea2ULL},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CityHash64(chars, c.length), c.hash) << c.length;
        EXPECT_EQ(hash_reference::City(bytes, c.length), c.hash) << c.length;
        // HashLen0to16 handles only messages of up to 16 bytes, so longer cases must not reach it;
        // for short ones it has to equal the full hash.
        if (c.length <= 16)
        {
            EXPECT_EQ(HashLen0to16(chars, c.length), c.hash) << c.length;
        }
    }
    // Every length up to 300 against the reference, so no branch edge is missed.
    for (size_t length = 0; length <= 300; ++length)
        ASSERT_EQ(CityHash64(chars, length), hash_reference::City(bytes, length)) << length;

    const uint64_t seed = 0x0123456789abcdefULL;
    EXPECT_EQ(CityHash64WithSeed(chars, 0, seed), 0x9f48347ecc763bbaULL);
    // The seeded form subtracts a constant from the plain hash before mixing in the seed. For an
    // empty message the plain hash is that constant, which leaves 0 as the first input.
    EXPECT_EQ(CityHash64WithSeed(chars, 0, seed), hash_reference::Len16(0, seed));
    EXPECT_EQ(CityHash64WithSeed(chars, 8, seed), 0x7a0857bed5b32d45ULL);
    EXPECT_EQ(CityHash64WithSeed(chars, 65, seed), 0xc602708af6011579ULL);
    // A null pointer is allowed with length 0, so the empty case must return before reading the
    // message.
    EXPECT_EQ(CityHash64(nullptr, 0), 0x9ae16a3b2f90404fULL);
}

TEST(SpookyHashV2, GoldenValuesAtEveryPathBoundary)
{
    const uint8_t* bytes = GoldenMessage();
    struct Case
    {
        size_t length;
        uint64_t hash1, hash2;
    };
    // Seeds (0x1111, 0x2222). 0-191: the short path (multiples of 32 add the constant); 192 and
    // up: the long path (multiples of 96 end with an all-zero final block).
    const Case cases[] = {
        {0, 0xafc701597a83269dULL, 0xf061b708a776d4ffULL},
        {15, 0xd5b455a6dd563663ULL, 0xecc18961a03efac5ULL},
        {16, 0x846285ffbb66f0fbULL, 0xa327acc017b55005ULL},
        {31, 0x371afbc0f45cb7e6ULL, 0xaf6711b190ce72b0ULL},
        {32, 0xc5fb53eb7ed11dc0ULL, 0x77d72be01dc4cdffULL},
        {64, 0xc6e387b1999338f9ULL, 0x4a9bfecf00ac4485ULL},
        {96, 0x9003a8fce3998330ULL, 0xef393b01d01d8c28ULL},
        {191, 0xefc169e57636afd4ULL, 0xbbe87ba625f0e4ceULL},
        {192, 0x06bac78ed2767c7cULL, 0xb2b22f53aafc2518ULL},
        {288, 0xfc7fb27e40beee1dULL, 0x9d4e0868edc2a0d3ULL},
        {383, 0xc7f7e5a884a41df3ULL, 0xe01c71c317c2aa9bULL},
        {384, 0x98106972f4b8a602ULL, 0x9df30abfed4a7a1fULL},
        {576, 0x84805618c20b34e3ULL, 0xdbe1d582534d8ee7ULL},
    };
    for (const Case& c : cases)
    {
        // Two different seeds make a swap of the words visible, which equal seeds could hide.
        uint64_t a = 0x1111, b = 0x2222;
        SpookyHash::Hash128(bytes, c.length, &a, &b);
        EXPECT_EQ(a, c.hash1) << c.length;
        EXPECT_EQ(b, c.hash2) << c.length;
    }
    for (size_t length = 0; length <= 600; ++length)
    {
        // The seeds change with the length, and each implementation gets its own pair because the
        // call overwrites them. At length 0 they are 0 and all ones.
        uint64_t a = length, b = ~length, r1 = length, r2 = ~length;
        SpookyHash::Hash128(bytes, length, &a, &b);
        hash_reference::Spooky(bytes, length, r1, r2);
        ASSERT_EQ(a, r1) << length;
        ASSERT_EQ(b, r2) << length;
    }
}

TEST(Hash128, OrdersByUnsignedWordsAndListsByteZeroFirst)
{
    // Unsigned: a top bit set orders last; word 0 decides before word 1.
    EXPECT_LT(Hash128(1, 0), Hash128(0x8000000000000000ULL, 0));
    EXPECT_FALSE(Hash128(0x8000000000000000ULL, 0) < Hash128(1, 0));
    // Word 1 is at its maximum on the left, yet the left side is smaller because 0x100 is below
    // 0x200 in word 0.
    EXPECT_LT(Hash128(0x100, 0xFFFFFFFFFFFFFFFFULL), Hash128(0x200, 0));
    EXPECT_LT(Hash128(7, 1), Hash128(7, 0x8000000000000000ULL));
    // Equal values must not compare as less, or sorting and ordered containers would break.
    EXPECT_FALSE(Hash128(7, 1) < Hash128(7, 1));

    const Hash128 h(0x0123456789abcdefULL, 0x1122334455667788ULL);
    // Bytes follow little-endian word layout: byte 0 is the lowest byte of word 0 and byte 15 the
    // highest of word 1. The text lists them in that order, so it starts with "ef" and not "01".
    EXPECT_EQ(h.bytes[0], 0xef);
    EXPECT_EQ(h.bytes[15], 0x11);
    const core::string text = Hash128ToString(h);
    EXPECT_EQ(std::string(text.c_str(), text.size()), "efcdab89674523018877665544332211");
    EXPECT_EQ(Hash128Fold(h), 0x0123456789abcdefULL ^ 0x1122334455667788ULL);
}

TEST(Hash128, AppendingIsOrderSensitiveAndCombineSeedsEachPart)
{
    const uint32_t first = 0x11223344, second = 0x55667788;
    Hash128 ab, ba;
    SpookyHash::Hash128(&first, 4, &ab.u64[0], &ab.u64[1]);
    // The first result is still in ab and serves as the seed here, which is what makes appending
    // depend on order.
    SpookyHash::Hash128(&second, 4, &ab.u64[0], &ab.u64[1]);
    SpookyHash::Hash128(&second, 4, &ba.u64[0], &ba.u64[1]);
    SpookyHash::Hash128(&first, 4, &ba.u64[0], &ba.u64[1]);
    const uint32_t both[2] = {first, second};
    Hash128 joined;
    SpookyHash::Hash128(both, 8, &joined.u64[0], &joined.u64[1]);
    EXPECT_NE(ab, ba);
    // Two appends of 4 bytes are not one hash of 8 bytes, so callers must split their data the
    // same way each time to get equal hashes.
    EXPECT_NE(ab, joined);

    const Hash128 seed(5, 6), a(0x0102030405060708ULL, 9), b(10, 0xFFFFFFFFFFFFFFFFULL);
    const Hash128 combined = CombineHash128(&seed, &a, &b);
    // Spells out the combination: start from the seed, hash the 16 bytes of a into it, then those
    // of b.
    Hash128 expected = seed;
    SpookyHash::Hash128(a.bytes, 16, &expected.u64[0], &expected.u64[1]);
    SpookyHash::Hash128(b.bytes, 16, &expected.u64[0], &expected.u64[1]);
    EXPECT_EQ(combined, expected);
    const Hash128 pair[2] = {a, b};
    Hash128 concatenated = seed;
    SpookyHash::Hash128(pair, 32, &concatenated.u64[0], &concatenated.u64[1]);
    // Merging the two steps into one hash of 32 bytes would change stored or compared values, so
    // the parts have to stay separate.
    EXPECT_NE(combined, concatenated);
    EXPECT_NE(CombineHash128(&seed, &b, &a), combined);
}

TEST(Hash128, QuantizedWrappersRoundAfterTheHalfShiftAndSaturate)
{
    struct Case
    {
        float value;
        int32_t quantized;
    };
    // The value is scaled by 1000, 0.5 is added and the fraction is cut toward zero. So -2.5
    // becomes -2499.5 and then -2499, one above the exact product, while 1.0 becomes 1000.5 and
    // then 1000. NaN gives 0, and values beyond the int32_t range stop at its limits.
    const Case cases[] = {
        {0.0f, 0},
        {0.0014f, 1},
        {-0.0016f, -1},
        {-0.0006f, 0},
        {1.0f, 1000},
        {-2.5f, -2499},
        {std::nanf(""), 0},
        {1e30f, INT32_MAX},
        {-1e30f, INT32_MIN},
        {INFINITY, INT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuantizeForHash128(c.value), c.quantized) << c.value;

    const float vector[3] = {1.0f, -0.0016f, 0.25f};
    // The quantized integers are what gets hashed, 12 bytes in component order: -0.0016 becomes
    // -1.6 + 0.5 = -1.1, cut to -1.
    const int32_t ints[3] = {1000, -1, 250};
    Hash128 expected;
    SpookyHash::Hash128(ints, 12, &expected.u64[0], &expected.u64[1]);
    EXPECT_EQ(Hash128FromQuantizedVector3(vector), expected);
    // Values closer than the quantum share a hash.
    const float nearby[3] = {1.0002f, -0.0017f, 0.2501f};
    // 1.0002 gives 1000.7, -0.0017 gives -1.2 and 0.2501 gives 250.6, which cut to the same 1000,
    // -1 and 250.
    EXPECT_EQ(Hash128FromQuantizedVector3(nearby), expected);

    float matrix[16];
    int32_t matrixInts[16];
    for (int i = 0; i < 16; ++i)
    {
        matrix[i] = float(i) * 0.5f - 3.0f;
        // Whole negative products land one higher because of the half shift: element 0 is -3.0,
        // giving -2999.5 and so -2999. Element 6 is exactly 0 and needs no correction.
        matrixInts[i] = i * 500 - 3000 + (i * 500 - 3000 < 0 ? 1 : 0);
    }
    Hash128 expectedMatrix;
    SpookyHash::Hash128(matrixInts, 64, &expectedMatrix.u64[0], &expectedMatrix.u64[1]);
    EXPECT_EQ(Hash128FromQuantizedMatrix4x4(matrix), expectedMatrix);
}
