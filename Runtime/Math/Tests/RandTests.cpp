/*
 * Pins the random generator to exact numbers, so a change to its seeding or stepping shows up at
 * once. A generator is a plain value: tests copy it to replay a draw or to compare states byte by
 * byte. Ranged draws are checked at their ends, the four-lane state against four scalar
 * generators, and the global generator through create, use and cleanup.
 */
#include "Runtime/Math/Random/rand.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Rand, SeedZeroStateAndSequence)
{
    Rand r(0);
    // Each word follows from the one before as previous * 0x6C078965 + 1, modulo 2^32, starting
    // from the seed: 0, 1, 0x6C078966, 0x714ACB3F.
    EXPECT_EQ(r.x, 0u);
    EXPECT_EQ(r.y, 1u);
    EXPECT_EQ(r.z, 0x6C078966u);
    EXPECT_EQ(r.w, 0x714ACB3Fu);

    // With x = 0 the first value is just w ^ (w >> 19): 0x714ACB3F ^ 0xE29 = 0x714AC516.
    const uint32_t expected[] = {0x714ac516u, 0x714ac336u, 0x215638c0u, 0x06621ce6u, 0x21270b49u};
    for (uint32_t v : expected)
        EXPECT_EQ(r.Get(), v);

    // The state is a value: a copy continues the same sequence.
    Rand copy = r;
    EXPECT_EQ(copy.Get(), r.Get());
}

TEST(Rand, FloatRangeEndsAreExact)
{
    EXPECT_EQ(Rand::GetFloatFromInt(0u), 0.0f);
    EXPECT_EQ(Rand::GetFloatFromInt(0xFF800000u), 0.0f);  // only the low 23 bits count
    // Dividing the low 23 bits by 0x7FFFFF makes the top value exactly 1, so both ends of the
    // range can occur.
    EXPECT_EQ(Rand::GetFloatFromInt(0x007FFFFFu), 1.0f);
    EXPECT_EQ(Rand::GetFloatFromInt(0xFFFFFFFFu), 1.0f);
    EXPECT_LT(Rand::GetFloatFromInt(0x007FFFFEu), 1.0f);

    Rand r(1234);
    for (int i = 0; i < 10000; ++i)
    {
        float f = r.GetFloat();
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
    }
}

TEST(Rand, RangedRandomInt)
{
    Rand r(7);
    Rand before = r;
    EXPECT_EQ(RangedRandom(r, 5, 5), 5);
    // An empty range returns its bound without drawing, so the state stays as it was.
    EXPECT_EQ(memcmp(&before, &r, sizeof(Rand)), 0);

    bool seen[11] = {};
    for (int i = 0; i < 2000; ++i)
    {
        // With the bounds reversed the first is still included and the second excluded, which
        // gives 10 down to 1.
        int32_t v = RangedRandom(r, 10, 0);
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 10);
        seen[v] = true;
        int32_t u = RangedRandom(r, -3, 4);
        ASSERT_GE(u, -3);
        ASSERT_LT(u, 4);
    }
    for (int v = 1; v <= 10; ++v)
        EXPECT_TRUE(seen[v]) << v;

    // The full signed range does not overflow.
    for (int i = 0; i < 100; ++i)
    {
        // The width, 4294967295, does not fit in a signed 32-bit integer, so it has to be computed
        // unsigned.
        int32_t v = RangedRandom(r, INT32_MIN, INT32_MAX);
        ASSERT_LT(v, INT32_MAX);
    }

    // Matches the documented formula on the next raw value.
    Rand a(99), b(99);
    EXPECT_EQ(RangedRandom(a, 100, 200), static_cast<int32_t>(100 + b.Get() % 100u));
}

TEST(Rand, RangedRandomFloatEnds)
{
    // Walk a sequence to states whose next low 23 bits are all zero and all one.
    bool sawMin = false, sawMax = false;
    Rand probe(5);
    // A given 23-bit pattern turns up once in 8388608 draws on average, so 1 << 24 draws should
    // meet each about twice. The fixed seed makes the outcome repeatable.
    for (int i = 0; i < 1 << 24 && !(sawMin && sawMax); ++i)
    {
        // Kept from before the draw, so that RangedRandom can consume the very value that was just
        // inspected.
        Rand saved = probe;
        uint32_t v = probe.Get() & 0x7FFFFFu;
        if (v == 0 || v == 0x7FFFFFu)
        {
            Rand use = saved;
            float f = RangedRandom(use, -2.5f, 7.25f);
            // The mapping runs backwards: raw bits of zero give the upper bound and all ones give
            // the lower.
            if (v == 0)
            {
                EXPECT_EQ(f, 7.25f);
                sawMax = true;
            }
            else
            {
                EXPECT_EQ(f, -2.5f);
                sawMin = true;
            }
        }
    }
    EXPECT_TRUE(sawMin && sawMax);
}

TEST(Rand, InitRandState4LanesAndWrap)
{
    Rand4 s;
    InitRandState4(s, 0xFFFFFFFFu);
    // Lane seeds are 367 apart and wrap: 0xFFFFFFFF + 367 becomes 366.
    const uint32_t seeds[4] = {0xFFFFFFFFu, 366u, 733u, 1100u};
    for (int lane = 0; lane < 4; ++lane)
    {
        Rand r(seeds[lane]);
        EXPECT_EQ(s.words[0][lane], r.x);
        EXPECT_EQ(s.words[1][lane], r.y);
        EXPECT_EQ(s.words[2][lane], r.z);
        EXPECT_EQ(s.words[3][lane], r.w);
    }
}

TEST(Rand, RandomSeedsDiffer)
{
    uint8_t a[16], b[16];
    GenerateRandomSeed128(a);
    GenerateRandomSeed128(b);
    EXPECT_NE(memcmp(a, b, 16), 0);

    // Two fallback calls in the same clock tick still differ through the counter.
    GenerateFallbackRandomSeed128(a);
    GenerateFallbackRandomSeed128(b);
    EXPECT_NE(memcmp(a, b, 16), 0);
}

TEST(Rand, GlobalGeneratorLifetime)
{
    // Starts from a known state, whether or not a generator exists already.
    CleanupGlobalRand(nullptr);
    EXPECT_EQ(GetGlobalRand(), nullptr);
    InitializeGlobalRand(nullptr);
    Rand* first = GetGlobalRand();
    ASSERT_NE(first, nullptr);
    // Copied by value before the draw changes it, and because the pointer must not be used after
    // cleanup.
    const Rand firstState = *first;
    first->Get();
    CleanupGlobalRand(nullptr);
    EXPECT_EQ(GetGlobalRand(), nullptr);

    // Every start begins a different sequence.
    InitializeGlobalRand(nullptr);
    ASSERT_NE(GetGlobalRand(), nullptr);
    EXPECT_NE(memcmp(&firstState, GetGlobalRand(), sizeof(Rand)), 0);
    CleanupGlobalRand(nullptr);
}
