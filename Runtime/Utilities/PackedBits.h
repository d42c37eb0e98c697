// Values of a fixed bit width packed back to back, least significant bit first, and the quantising
// of a float into such a value. The stored packed vectors of meshes and animation clips share these.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

inline uint32_t PackedBitMask(uint32_t bits)
{
    return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
}

// The width of the largest value: 0 for 0.
inline uint32_t PackedSignificantBits(uint32_t value)
{
    uint32_t bits = 0;
    while (value != 0)
    {
        ++bits;
        value >>= 1;
    }
    return bits;
}

inline size_t PackedByteCount(uint64_t count, uint32_t bits)
{
    return size_t((count * bits + 7) / 8);
}

// Bits past the end of the data read as zero.
inline uint32_t ReadPackedBits(const uint8_t* data, size_t size, uint64_t firstBit, uint32_t bits)
{
    uint32_t value = 0;
    for (uint32_t b = 0; b < bits && b < 32; ++b)
    {
        const uint64_t bit = firstBit + b;
        const size_t byte = size_t(bit >> 3);
        if (byte >= size)
            break;
        value |= uint32_t((data[byte] >> (bit & 7)) & 1u) << b;
    }
    return value;
}

// Ors the value's low bits into data that starts zeroed.
inline void WritePackedBits(uint8_t* data, uint64_t firstBit, uint32_t value, uint32_t bits)
{
    for (uint32_t b = 0; b < bits && b < 32; ++b)
    {
        const uint64_t bit = firstBit + b;
        if (((value >> b) & 1u) != 0)
            data[size_t(bit >> 3)] |= uint8_t(1u << (bit & 7));
    }
}

// A value's place in its range (0 start, 1 end) as an integer up to largest: clamped, a value that
// is not a number taking the start, rounded as stored data expects (add a half, truncate).
inline uint32_t QuantizePackedUnit(float unitOffset, uint32_t largest)
{
    const float unit = unitOffset > 0.0f ? std::min(unitOffset, 1.0f) : 0.0f;
    const float scaled = unit * float(largest) + 0.5f;
    return std::min(uint32_t(scaled), largest);  // NOLINT(bugprone-incorrect-roundings)
}
