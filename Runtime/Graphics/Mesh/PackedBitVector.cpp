/*
 * Converts arrays of floats or unsigned integers to tightly packed bit fields and back. Both
 * packers first scan the whole input to choose the bit size, then size the zeroed byte array and
 * write the items one after another, so item i starts at bit i times m_BitSize. Unpacking needs
 * the same m_BitSize, plus m_Range and m_Start for floats. Data that was loaded rather than packed
 * here can be checked with HoldsItems before it is unpacked.
 */
#include "Runtime/Graphics/Mesh/PackedBitVector.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Utilities/PackedBits.h"

namespace
{
    // Sizes the vector by its largest value and leaves the writing to PackInts. With 1, 5 and 2
    // the largest is 5, which takes 3 bits, so the items start at bits 0, 3 and 6 and fill 9 bits.
    template<typename T>
    void PackUnsignedValues(PackedBitVector& vector, const T* values, uint32_t count)
    {
        uint32_t largest = 0;
        for (uint32_t i = 0; i < count; ++i)
            largest = std::max(largest, uint32_t(values[i]));
        vector.Clear();
        vector.m_NumItems = count;
        vector.m_BitSize = uint8_t(PackedSignificantBits(largest));
        vector.m_Data.resize_initialized(PackedByteCount(count, vector.m_BitSize), uint8_t(0));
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
    return PackedByteCount(m_NumItems, m_BitSize) <= m_Data.size();
}

uint32_t PackedBitVector::ReadBits(uint64_t firstBit) const
{
    return ReadPackedBits(m_Data.data(), m_Data.size(), firstBit, m_BitSize);
}

void PackedBitVector::WriteBits(uint64_t firstBit, uint32_t value)
{
    // No array size is passed here, unlike in ReadBits, so m_Data must already have its final
    // size.
    WritePackedBits(m_Data.data(), firstBit, value, m_BitSize);
}

void PackedBitVector::PackFloats(const float* values, int itemsPerChunk, int chunkStride, int chunkCount, int bitSize,
    bool adaptBits)
{
    // The stride counts bytes, not floats, so values can be read out of interleaved vertices: with
    // a stride of 32, chunk 2 starts at byte 64.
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
    // No values: the vector stays as a fresh one (range, start and bits 0) rather than storing the
    // infinite range and start of an empty minimum and maximum.
    if (m_NumItems == 0)
        return;
    m_Range = high - low;
    m_Start = low;
    // Keeps the step size roughly steady as the range grows: a range of 10 has a log2 of about 3.3
    // and adds 4 bits, while a range of 1 or less adds none.
    if (adaptBits && m_Range > 0.0f && std::isfinite(m_Range))
        bitSize += std::max(0, int(std::ceil(std::log2(m_Range))));
    // Equal values need no bits, since m_Start alone restores them.
    m_BitSize = low == high ? 0 : uint8_t(std::clamp(bitSize, 0, 24));
    m_Data.resize_initialized(PackedByteCount(m_NumItems, m_BitSize), uint8_t(0));
    // Leaves before the division below, which a range of 0 would break.
    if (bitSize <= 0 || low == high)
        return;
    const uint32_t largest = PackedBitMask(m_BitSize);
    const float scale = 1.0f / m_Range;
    uint64_t bit = 0;
    for (int c = 0; c < chunkCount; ++c)
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            WriteBits(bit, QuantizePackedUnit((valueAt(c, i) - m_Start) * scale, largest));
            bit += m_BitSize;
        }
}

void PackedBitVector::UnpackFloats(float* out, int itemsPerChunk, int chunkStride, int firstItem, int chunkCount) const
{
    if (itemsPerChunk <= 0)
        return;
    // Only whole chunks count: 7 items at 3 per chunk give 2 chunks.
    if (chunkCount < 0)
        chunkCount = int(m_NumItems / uint32_t(itemsPerChunk));
    // The mask is the largest stored value and maps to the end of the range. Without bits it is
    // not used as a divisor.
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
