/*
 * Turns arrays of integers, floats and quaternions into tightly packed byte arrays and back. Each
 * Pack stores the item count, sizes m_Data and walks one BitWriter over it, and each Unpack must
 * read the same widths in the same order, because the stream holds no markers between values.
 * Integers and floats keep their width in m_BitSize, while quaternions have a fixed layout of 32
 * bits. Unpack writes at most m_NumItems values, so further entries of the caller's array keep
 * what they held.
 */
#include "Modules/Animation/AnimationClip/PackedBitVector.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Utilities/PackedBits.h"

namespace
{
    // Consecutive values of the widths given, from the first bit on.
    class BitWriter
    {
    public:
        explicit BitWriter(uint8_t* data) : m_Data(data) {}
        void Write(uint32_t value, int bits)
        {
            WritePackedBits(m_Data, m_Bit, value, uint32_t(bits));
            m_Bit += uint64_t(bits);
        }

    private:
        uint8_t* m_Data;
        uint64_t m_Bit = 0;
    };

    // Reads past the end of the data as zero bits.
    class BitReader
    {
    public:
        BitReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
        uint32_t Read(int bits)
        {
            const uint32_t value = ReadPackedBits(m_Data, m_Size, m_Bit, uint32_t(bits));
            m_Bit += uint64_t(bits);
            return value;
        }

    private:
        const uint8_t* m_Data;
        size_t m_Size;
        uint64_t m_Bit = 0;
    };
}

void PackedBitVectorInt::Pack(const uint32_t* values, uint32_t count)
{
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; ++i)
        largest = std::max(largest, values[i]);
    // One width serves the whole array: 5, 0 and 3 have 5 as the largest, so each takes 3 bits, 9
    // bits in all.
    const int bits = int(PackedSignificantBits(largest));
    m_NumItems = count;
    m_BitSize = uint8_t(bits);
    m_Data.clear();
    m_Data.resize(PackedByteCount(count, uint32_t(bits)));
    BitWriter writer(m_Data.data());
    for (uint32_t i = 0; i < count; ++i)
        writer.Write(values[i], bits);
}

void PackedBitVectorInt::Unpack(uint32_t* values, uint32_t count) const
{
    BitReader reader(m_Data.data(), m_Data.size());
    // m_BitSize is transferred as a plain byte and could hold up to 255, but a value has no more
    // than 32 bits.
    const int bits = std::min<int>(m_BitSize, 32);
    count = std::min(count, m_NumItems);
    for (uint32_t i = 0; i < count; ++i)
        values[i] = reader.Read(bits);
}

void PackedBitVectorFloat::Pack(const float* values, uint32_t count, int bitSize)
{
    float lowest = count > 0 ? values[0] : 0.0f;
    float highest = lowest;
    for (uint32_t i = 1; i < count; ++i)
    {
        lowest = std::min(lowest, values[i]);
        highest = std::max(highest, values[i]);
    }
    m_NumItems = count;
    m_Start = lowest;
    m_Range = highest - lowest;
    // Equal values, or no values, give a zero range: they need no bits, and stopping early keeps
    // the scale below from dividing by zero.
    const int bits = m_Range == 0.0f ? 0 : std::clamp(bitSize, 0, 24);
    m_BitSize = uint8_t(bits);
    m_Data.clear();
    m_Data.resize(PackedByteCount(count, uint32_t(bits)));
    if (bits == 0)
        return;
    // For 1, 2 and 3 at 6 bits the start is 1, the range 2 and the maximum 63. The value 3 scales
    // to 1.0 and is stored as 63, which Unpack turns back into 1 + 63 * (2 / 63) = 3.
    const float scale = 1.0f / m_Range;
    const uint32_t maximum = PackedBitMask(uint32_t(bits));
    BitWriter writer(m_Data.data());
    for (uint32_t i = 0; i < count; ++i)
    {
        // A value that is not a number packs as the start.
        writer.Write(QuantizePackedUnit((values[i] - m_Start) * scale, maximum), bits);
    }
}

void PackedBitVectorFloat::Unpack(float* values, uint32_t count) const
{
    count = std::min(count, m_NumItems);
    const int bits = std::min<int>(m_BitSize, 24);
    if (bits == 0)
    {
        std::fill(values, values + count, m_Start);
        return;
    }
    BitReader reader(m_Data.data(), m_Data.size());
    const double step = double(m_Range) / double(PackedBitMask(uint32_t(bits)));
    for (uint32_t i = 0; i < count; ++i)
        values[i] = float(double(m_Start) + double(reader.Read(bits)) * step);
}

void PackedBitVectorQuaternion::Pack(const Quaternionf* values, uint32_t count)
{
    m_NumItems = count;
    m_Data.clear();
    m_Data.resize(size_t(count) * 4);
    BitWriter writer(m_Data.data());
    for (uint32_t i = 0; i < count; ++i)
    {
        const float c[4] = {values[i].x, values[i].y, values[i].z, values[i].w};
        // The component of largest magnitude is left out, since a unit quaternion lets Unpack work
        // it out from the other three. On a tie the lower index wins.
        int largest = 0;
        for (int k = 1; k < 4; ++k)
            if (std::fabs(c[k]) > std::fabs(c[largest]))
                largest = k;
        // Bits 0 and 1 hold the index and bit 2 the sign, which the square root in Unpack can't
        // recover. A largest y that is negative gives 1 | 4 = 5.
        writer.Write(uint32_t(largest) | (c[largest] < 0.0f ? 4u : 0u), 3);
        for (int k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            // The component after the largest, wrapping from w to x, gets 9 bits, so that 3 + 9 +
            // 10 + 10 fills 32 bits. Unpack must choose the same one.
            const int bits = k == (largest + 1) % 4 ? 9 : 10;
            const float unit = std::clamp((c[k] + 1.0f) * 0.5f, 0.0f, 1.0f);
            writer.Write(uint32_t(unit * float(PackedBitMask(uint32_t(bits)))), bits);
        }
    }
}

void PackedBitVectorQuaternion::Unpack(Quaternionf* values, uint32_t count) const
{
    count = std::min(count, m_NumItems);
    BitReader reader(m_Data.data(), m_Data.size());
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t header = reader.Read(3);
        const int largest = int(header & 3u);
        float c[4] = {};
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            const int bits = k == (largest + 1) % 4 ? 9 : 10;
            // Maps 0..511 or 0..1023 back to -1..1. In the identity rotation x is stored as 255 of
            // 511 and returns as about -0.002.
            c[k] = float(double(reader.Read(bits)) / (double(PackedBitMask(uint32_t(bits))) * 0.5) - 1.0);
            sum += c[k] * c[k];
        }
        // Rounding can push the sum of squares slightly above 1, and the square root of a negative
        // number would not be a number.
        const float rest = std::sqrt(std::max(0.0f, 1.0f - sum));
        c[largest] = (header & 4u) ? -rest : rest;
        values[i] = Quaternionf(c[0], c[1], c[2], c[3]);
    }
}
