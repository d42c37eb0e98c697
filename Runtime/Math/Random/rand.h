#pragma once

#include <cstdint>

// 128-bit xorshift generator. A plain value: copying it copies the sequence. Not cryptographic.
class Rand
{
public:
    explicit Rand(uint32_t seed = 0) { SetSeed(seed); }

    void SetSeed(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }

    uint32_t Get()
    {
        uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }

    // [0, 1], both ends included: the low 23 bits scaled by the float nearest to 1/8388607.
    float GetFloat() { return GetFloatFromInt(Get()); }

    static float GetFloatFromInt(uint32_t value);

    uint32_t x, y, z, w;
};
static_assert(sizeof(Rand) == 16 && alignof(Rand) == 4, "Rand is four 32-bit words");

// Four generators stored word-major: row 0 holds the x words of lanes 0..3, row 1 the y words, and so on.
struct alignas(16) Rand4
{
    uint32_t words[4][4];
};

// t * min + (1 - t) * max with t = GetFloat(): t == 1 gives min, t == 0 gives max.
float RangedRandom(Rand& r, float min, float max);

// Half-open integer range [min, max) (or (max, min] when max < min); min == max returns min without advancing.
int32_t RangedRandom(Rand& r, int32_t min, int32_t max);

// Lanes are seeded with seed, seed + 367, seed + 734 and seed + 1101 by SetSeed's rule.
void InitRandState4(Rand4& state, uint32_t seed);

// Fills 16 bytes with unpredictable bits (the system's entropy device, else a hash of clock, counter and process values).
void GenerateRandomSeed128(void* out);

// The fallback of GenerateRandomSeed128 when the entropy device cannot be read in full.
void GenerateFallbackRandomSeed128(void* out);

// The engine-wide generator of the scripting Random API; null before start-up and after shutdown.
Rand* GetGlobalRand();

// Start-up and shutdown functions of the engine-wide generator (registered at order 0): the first
// allocates its state under the Utility label and seeds it with GenerateRandomSeed128, the second frees it.
void InitializeGlobalRand(void* userData);
void CleanupGlobalRand(void* userData);
