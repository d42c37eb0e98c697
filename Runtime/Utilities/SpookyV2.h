#pragma once

#include <cstddef>
#include <cstdint>

// 128-bit SpookyHash, version 2. Not cryptographic. Messages under 192 bytes take the short form.
class SpookyHash
{
public:
    // Hashes length bytes. seed1 and seed2 are the seeds on entry and the two result halves on return.
    static void Hash128(const void* message, size_t length, uint64_t* seed1, uint64_t* seed2);
    static uint64_t Hash64(const void* message, size_t length, uint64_t seed);
    static uint32_t Hash32(const void* message, size_t length, uint32_t seed);

private:
    static void Short(const void* message, size_t length, uint64_t* seed1, uint64_t* seed2);
};
