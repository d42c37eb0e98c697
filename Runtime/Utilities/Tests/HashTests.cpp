#include "Runtime/Utilities/CityHash.h"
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
        static std::vector<char> data = [] {
            const uint64_t k0 = 0xc3a5c85c97cb3127ULL;
            std::vector<char> d(1 << 20);
            uint64_t a = 9, b = 777;
            for (size_t i = 0; i < d.size(); ++i)
            {
                a += b;
                b += a;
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
        EXPECT_EQ(CityHash64(data.data() + c.row * c.row, c.row), c.hash) << "row " << c.row;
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
        EXPECT_EQ(SpookyHash::Hash32(buf, len, 0), expected[len]) << "length " << len;
}

TEST(SpookyHashV2, Hash128SeedsInAndResultOut)
{
    uint8_t buf[600];
    for (int i = 0; i < 600; ++i)
        buf[i] = static_cast<uint8_t>(i * 7 + 3);

    for (size_t len : {0u, 5u, 31u, 32u, 191u, 192u, 193u, 287u, 288u, 600u})
    {
        uint64_t a = 0, b = 0;
        SpookyHash::Hash128(buf, len, &a, &b);
        EXPECT_EQ(static_cast<uint32_t>(a), SpookyHash::Hash32(buf, len, 0)) << len;
        EXPECT_EQ(a, SpookyHash::Hash64(buf, len, 0)) << len;

        // Unaligned messages hash the same bytes the same way.
        std::vector<uint8_t> shifted(len + 3);
        if (len)
            memcpy(shifted.data() + 3, buf, len);
        uint64_t c = 0, d = 0;
        SpookyHash::Hash128(shifted.data() + 3, len, &c, &d);
        EXPECT_EQ(a, c) << len;
        EXPECT_EQ(b, d) << len;

        // Seeds and every byte matter, on both the short and the long form.
        uint64_t e = 1, f = 0;
        SpookyHash::Hash128(buf, len, &e, &f);
        EXPECT_NE(a, e) << len;
        if (len)
        {
            uint8_t copy[600];
            memcpy(copy, buf, len);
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
        std::vector<uint8_t> hashes(hashBytes * 256);
        for (int i = 0; i < 256; ++i)
        {
            key[i] = static_cast<uint8_t>(i);
            hash(key, static_cast<size_t>(i), static_cast<uint32_t>(256 - i), &hashes[i * hashBytes]);
        }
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
                uint64_t h[2] = {seed, seed};
                SpookyHash::Hash128(k, n, &h[0], &h[1]);
                memcpy(out, h, 16);
            }),
        0x893CFCBEu);
}
