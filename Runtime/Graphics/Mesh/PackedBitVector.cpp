#include "Runtime/Graphics/Mesh/PackedBitVector.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    uint32_t PackedBitMask(uint32_t bits)
    {
        return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
    }

    uint32_t PackedSignificantBits(uint32_t value)
    {
        uint32_t bits = 0;
        while (value != 0)
        {
            ++bits;
            value >>= 1;
        }
        return bits;
    }

    template<typename T>
    void PackUnsignedValues(PackedBitVector& vector, const T* values, uint32_t count)
    {
        uint32_t largest = 0;
        for (uint32_t i = 0; i < count; ++i)
            largest = std::max(largest, uint32_t(values[i]));
        vector.Clear();
        vector.m_NumItems = count;
        vector.m_BitSize = uint8_t(PackedSignificantBits(largest));
        vector.m_Data.resize_initialized(size_t((uint64_t(count) * vector.m_BitSize + 7) / 8), uint8_t(0));
    }
}

void PackedBitVector::Clear()
{
    m_NumItems = 0;
    m_Range = m_Start = 0.0f;
    m_Data.clear();
    m_BitSize = 0;
}

bool PackedBitVector::HoldsItems(bool floatForm) const
{
    if (m_BitSize > (floatForm ? 24 : 32))
        return false;
    return (uint64_t(m_NumItems) * m_BitSize + 7) / 8 <= m_Data.size();
}

uint32_t PackedBitVector::ReadBits(uint64_t firstBit) const
{
    uint32_t value = 0;
    for (uint32_t b = 0; b < m_BitSize; ++b)
    {
        const uint64_t bit = firstBit + b;
        const size_t byte = size_t(bit >> 3);
        if (byte >= m_Data.size())
            break;
        value |= uint32_t((m_Data[byte] >> (bit & 7)) & 1u) << b;
    }
    return value;
}

void PackedBitVector::WriteBits(uint64_t firstBit, uint32_t value)
{
    for (uint32_t b = 0; b < m_BitSize; ++b)
    {
        const uint64_t bit = firstBit + b;
        if (((value >> b) & 1u) != 0)
            m_Data[size_t(bit >> 3)] |= uint8_t(1u << (bit & 7));
    }
}

void PackedBitVector::PackFloats(const float* values, int itemsPerChunk, int chunkStride, int chunkCount, int bitSize,
    bool adaptBits)
{
    auto valueAt = [&](int chunk, int item) {
        return reinterpret_cast<const float*>(
            reinterpret_cast<const uint8_t*>(values) + size_t(chunk) * size_t(chunkStride))[item];
    };
    float low = std::numeric_limits<float>::infinity();
    float high = -std::numeric_limits<float>::infinity();
    for (int c = 0; c < chunkCount; ++c)
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            low = std::min(low, valueAt(c, i));
            high = std::max(high, valueAt(c, i));
        }
    Clear();
    m_NumItems = uint32_t(std::max(0, itemsPerChunk * chunkCount));
    if (m_NumItems == 0)
        return;
    m_Range = high - low;
    m_Start = low;
    if (adaptBits && m_Range > 0.0f && std::isfinite(m_Range))
        bitSize += std::max(0, int(std::ceil(std::log2(m_Range))));
    m_BitSize = low == high ? 0 : uint8_t(std::clamp(bitSize, 0, 24));
    m_Data.resize_initialized(size_t((uint64_t(m_NumItems) * m_BitSize + 7) / 8), uint8_t(0));
    if (bitSize <= 0 || low == high)
        return;
    const uint32_t largest = PackedBitMask(m_BitSize);
    const float scale = 1.0f / m_Range;
    uint64_t bit = 0;
    for (int c = 0; c < chunkCount; ++c)
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            // Values that are not numbers take the start.
            const float offset = (valueAt(c, i) - m_Start) * scale;
            const float unit = offset >= 0.0f ? std::min(offset, 1.0f) : 0.0f;
            // The stored form's rounding: add a half and truncate.
            const float scaled = unit * float(largest) + 0.5f;
            const uint32_t q = std::min(uint32_t(scaled), largest);  // NOLINT(bugprone-incorrect-roundings)
            WriteBits(bit, q);
            bit += m_BitSize;
        }
}

void PackedBitVector::UnpackFloats(float* out, int itemsPerChunk, int chunkStride, int firstItem, int chunkCount) const
{
    if (itemsPerChunk <= 0)
        return;
    if (chunkCount < 0)
        chunkCount = int(m_NumItems / uint32_t(itemsPerChunk));
    const double scale = m_BitSize == 0 ? double(m_Range) : double(m_Range) / double(PackedBitMask(m_BitSize));
    uint64_t bit = uint64_t(std::max(firstItem, 0)) * m_BitSize;
    for (int c = 0; c < chunkCount; ++c)
    {
        float* chunk = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(out) + size_t(c) * size_t(chunkStride));
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            chunk[i] = float(double(ReadBits(bit)) * scale + double(m_Start));
            bit += m_BitSize;
        }
    }
}

void PackedBitVector::PackInts(const uint32_t* values, uint32_t count)
{
    PackUnsignedValues(*this, values, count);
    for (uint32_t i = 0; i < count; ++i)
        WriteBits(uint64_t(i) * m_BitSize, values[i]);
}

void PackedBitVector::PackInts(const uint16_t* values, uint32_t count)
{
    PackUnsignedValues(*this, values, count);
    for (uint32_t i = 0; i < count; ++i)
        WriteBits(uint64_t(i) * m_BitSize, values[i]);
}

void PackedBitVector::UnpackInts(uint32_t* out) const
{
    for (uint32_t i = 0; i < m_NumItems; ++i)
        out[i] = ReadBits(uint64_t(i) * m_BitSize) & PackedBitMask(m_BitSize);
}

void PackedBitVector::UnpackInts(uint16_t* out) const
{
    for (uint32_t i = 0; i < m_NumItems; ++i)
        out[i] = uint16_t(ReadBits(uint64_t(i) * m_BitSize) & PackedBitMask(m_BitSize));
}
