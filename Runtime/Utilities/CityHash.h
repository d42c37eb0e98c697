#pragma once

#include <cstddef>
#include <cstdint>

// 64-bit CityHash (version 1.1) of a byte range. Used for cache keys; not cryptographic.
uint64_t CityHash64(const char* bytes, size_t length);
// The 0-16-byte branch of CityHash64 on its own.
uint64_t HashLen0to16(const char* bytes, size_t length);
// The published seeded forms: the 128-to-64-bit mix of (CityHash64 - seed0, seed1), and the
// single-seed form with seed0 = 0x9ae16a3b2f90404f.
uint64_t CityHash64WithSeeds(const char* bytes, size_t length, uint64_t seed0, uint64_t seed1);
uint64_t CityHash64WithSeed(const char* bytes, size_t length, uint64_t seed);
