/*
 * Decodes single 16-byte BC7 and BC6H blocks into 4x4 texels. Both decoders follow the same path:
 * find the mode in the lowest bits, read the endpoints and then the indices through one
 * forward-only bit reader, and blend the endpoint pair of each texel's subset by a weight out of
 * 64. They share the partition, anchor and weight tables. Because the reader has no seek, every
 * read must happen in stored order and with the exact width; one wrong count shifts everything
 * after it. A mode that does not exist yields all zeros rather than an error.
 */
#include "Runtime/Graphics/TextureDecompressionBPTC.h"

#include <algorithm>

namespace
{
    // Bit i (texel i) set when the texel is in subset 1.
    const uint16_t kPartitions2[64] = {0xCCCC, 0x8888, 0xEEEE, 0xECC8, 0xC880, 0xFEEC, 0xFEC8, 0xEC80, 0xC800, 0xFFEC,
        0xFE80, 0xE800, 0xFFE8, 0xFF00, 0xFFF0, 0xF000, 0xF710, 0x008E, 0x7100, 0x08CE, 0x008C, 0x7310, 0x3100, 0x8CCE,
        0x088C, 0x3110, 0x6666, 0x366C, 0x17E8, 0x0FF0, 0x718E, 0x399C, 0xAAAA, 0xF0F0, 0x5A5A, 0x33CC, 0x3C3C, 0x55AA,
        0x9696, 0xA55A, 0x73CE, 0x13C8, 0x324C, 0x3BDC, 0x6996, 0xC33C, 0x9966, 0x0660, 0x0272, 0x04E4, 0x4E40, 0x2720,
        0xC936, 0x936C, 0x39C6, 0x639C, 0x9336, 0x9CC6, 0x817E, 0xE718, 0xCCF0, 0x0FCC, 0x7744, 0xEE22};
    // Two bits a texel (texel i at bits 2i), the subset 0..2.
    const uint32_t kPartitions3[64] = {0xAA685050, 0x6A5A5040, 0x5A5A4200, 0x5450A0A8, 0xA5A50000, 0xA0A05050,
        0x5555A0A0, 0x5A5A5050, 0xAA550000, 0xAA555500, 0xAAAA5500, 0x90909090, 0x94949494, 0xA4A4A4A4, 0xA9A59450,
        0x2A0A4250, 0xA5945040, 0x0A425054, 0xA5A5A500, 0x55A0A0A0, 0xA8A85454, 0x6A6A4040, 0xA4A45000, 0x1A1A0500,
        0x0050A4A4, 0xAAA59090, 0x14696914, 0x69691400, 0xA08585A0, 0xAA821414, 0x50A4A450, 0x6A5A0200, 0xA9A58000,
        0x5090A0A8, 0xA8A09050, 0x24242424, 0x00AA5500, 0x24924924, 0x24499224, 0x50A50A50, 0x500AA550, 0xAAAA4444,
        0x66660000, 0xA5A0A5A0, 0x50A050A0, 0x69286928, 0x44AAAA44, 0x66666600, 0xAA444444, 0x54A854A8, 0x95809580,
        0x96969600, 0xA85454A8, 0x80959580, 0xAA141414, 0x96960000, 0xAAAA1414, 0xA05050A0, 0xA0A5A5A0, 0x96000000,
        0x40804080, 0xA9A8A9A8, 0xAAAAAA44, 0x2A4A5254};
    // The texel of subset 1 whose index is stored one bit short, by partition; it has to lie in
    // that subset according to kPartitions2.
    const uint8_t kAnchors2[64] = {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 2, 8, 2, 2, 8, 8,
        15, 2, 8, 2, 2, 8, 8, 2, 2, 15, 15, 6, 8, 2, 8, 15, 15, 2, 8, 2, 2, 2, 15, 15, 6, 6, 2, 6, 8, 15, 15, 2, 2, 15,
        15, 15, 15, 15, 2, 2, 15};
    // The same for three subsets: the anchor of subset 1 here, that of subset 2 in the next table.
    const uint8_t kAnchors3Second[64] = {3, 3, 15, 15, 8, 3, 15, 15, 8, 8, 6, 6, 6, 5, 3, 3, 3, 3, 8, 15, 3, 3, 6, 10,
        5, 8, 8, 6, 8, 5, 15, 15, 8, 15, 3, 5, 6, 10, 8, 15, 15, 3, 15, 5, 15, 15, 15, 15, 3, 15, 5, 5, 5, 8, 5, 10, 5,
        10, 8, 13, 15, 12, 3, 3};
    const uint8_t kAnchors3Third[64] = {15, 8, 8, 3, 15, 15, 3, 8, 15, 15, 15, 15, 15, 15, 15, 8, 15, 8, 15, 3, 15, 8,
        15, 8, 3, 15, 6, 10, 15, 15, 10, 8, 15, 3, 15, 10, 10, 8, 9, 10, 6, 15, 8, 15, 3, 6, 6, 8, 15, 3, 15, 15, 15,
        15, 15, 15, 15, 15, 15, 15, 3, 15, 15, 8};

    // Weights of the second endpoint out of 64. They start at 0 and end at 64, so the first and
    // last index give the endpoints unchanged.
    const int kWeights2[4] = {0, 21, 43, 64};
    const int kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
    const int kWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

    // Expects 2, 3 or 4; the index must be below 1 << bits to stay inside the chosen table.
    const int* WeightsFor(int bits)
    {
        return bits == 2 ? kWeights2 : bits == 3 ? kWeights3 : kWeights4;
    }

    // Adding 32 rounds to nearest before the division by 64: between 0 and 255 a weight of 21
    // gives (5355 + 32) >> 6 = 84. BC6H also passes 16-bit and negative endpoints, which still fit
    // an int.
    int Interpolate(int a, int b, int weight)
    {
        return ((64 - weight) * a + weight * b + 32) >> 6;
    }

    // Reads a 128-bit block from its lowest bit up.
    class BlockBits
    {
    public:
        explicit BlockBits(const uint8_t* block)
        {
            // Assembled byte by byte, so bit 0 is the lowest bit of the first byte on any host.
            for (int i = 0; i < 8; ++i)
            {
                m_Low |= uint64_t(block[i]) << (8 * i);
                m_High |= uint64_t(block[8 + i]) << (8 * i);
            }
        }
        int Bit()
        {
            // Valid for positions 0..127. There is no end check; each mode's fields and indices
            // together must not exceed 128 bits, as a shift by 64 or more is undefined.
            const int bit = m_Position < 64 ? int((m_Low >> m_Position) & 1) : int((m_High >> (m_Position - 64)) & 1);
            ++m_Position;
            return bit;
        }
        // The first bit read becomes the lowest of the value. A count of 0 consumes nothing and
        // returns 0, which lets modes without a field run through the same code.
        int Read(int count)
        {
            int value = 0;
            for (int i = 0; i < count; ++i)
                value |= Bit() << i;
            return value;
        }
        int Position() const { return m_Position; }

    private:
        uint64_t m_Low = 0, m_High = 0;
        int m_Position = 0;
    };

    // Field widths in bits, 0 where the mode lacks the field. Colour and alpha widths exclude the
    // P-bit, and endpointPBits and sharedPBits are flags of which at most one is set.
    struct BC7Mode
    {
        int subsets, partitionBits, rotationBits, selectorBits, colorBits, alphaBits, endpointPBits, sharedPBits,
            indexBits, secondIndexBits;
    };

    // Indexed by mode number. Each row must account for the whole block: mode 0 takes 1 mode bit,
    // 4 partition bits, 6 x 3 x 4 = 72 colour bits, 6 P-bits and 16 x 3 - 3 = 45 index bits, 128
    // in all.
    const BC7Mode kBC7Modes[8] = {{3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0},
        {3, 6, 0, 0, 5, 0, 0, 0, 2, 0}, {2, 6, 0, 0, 7, 0, 1, 0, 2, 0}, {1, 0, 2, 1, 5, 6, 0, 0, 2, 3},
        {1, 0, 2, 0, 7, 8, 0, 0, 2, 2}, {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0}};

    // Scales to 8 bits by repeating the top bits below: 16 in 5 bits becomes 128 | 4 = 132 and 31
    // becomes 255. One repetition fills the gap only from 4 bits up; the modes use 5 to 8.
    int ExpandBits(int value, int bits)
    {
        value <<= 8 - bits;
        return value | (value >> bits);
    }

    // Reads one index for each texel; anchors have one bit fewer.
    void ReadIndices(BlockBits& bits, int indexBits, int subsets, int partition, int out[16])
    {
        for (int texel = 0; texel < 16; ++texel)
        {
            // Texel 0 anchors subset 0. An anchor's top index bit is implied to be 0 and not
            // stored, so treating a wrong texel as anchor would misread all later indices.
            bool anchor = texel == 0;
            for (int s = 1; s < subsets; ++s)
                anchor = anchor || GetBPTCAnchorTexel(subsets, partition, s) == texel;
            out[texel] = bits.Read(anchor ? indexBits - 1 : indexBits);
        }
    }
}

// The partition must be below 64 and the texel below 16. In partition 0 with two subsets, 0xCCCC
// has bits 2 and 3 set in each group of four, so the right half of the block is subset 1. With one
// subset the partition is ignored.
int GetBPTCPartitionSubset(int subsetCount, int partition, int texel)
{
    if (subsetCount == 2)
        return (kPartitions2[partition] >> texel) & 1;
    if (subsetCount == 3)
        return int((kPartitions3[partition] >> (2 * texel)) & 3);
    return 0;
}

// For subsets above 0 the subset count must be 2 or 3; ReadIndices never asks for them with a
// single subset.
int GetBPTCAnchorTexel(int subsetCount, int partition, int subset)
{
    if (subset == 0)
        return 0;
    if (subsetCount == 2)
        return kAnchors2[partition];
    return subset == 1 ? kAnchors3Second[partition] : kAnchors3Third[partition];
}

void DecodeBC7Block(const uint8_t* block, uint8_t out[64])
{
    // The mode is the number of zero bits below the first set one: a first byte of 0x40 is mode 6.
    // A zero byte names no mode, and the test against 8 keeps it from indexing past the table.
    int modeIndex = 0;
    while (modeIndex < 8 && ((block[0] >> modeIndex) & 1) == 0)
        ++modeIndex;
    if (modeIndex == 8)
    {
        std::fill(out, out + 64, uint8_t(0));
        return;
    }
    const BC7Mode& mode = kBC7Modes[modeIndex];
    BlockBits bits(block);
    // Skips the zeros and the set bit that ends them.
    bits.Read(modeIndex + 1);
    const int partition = bits.Read(mode.partitionBits);
    const int rotation = bits.Read(mode.rotationBits);
    const int selector = bits.Read(mode.selectorBits);
    const int endpoints = mode.subsets * 2;
    int color[6][4] = {};
    // Stored by channel, not by endpoint: red of all endpoints, then green, then blue, with alpha
    // after them. The loops cannot be swapped.
    for (int channel = 0; channel < 3; ++channel)
        for (int e = 0; e < endpoints; ++e)
            color[e][channel] = bits.Read(mode.colorBits);
    // Without stored alpha the value is already the final 255, which is why the expansion below
    // leaves it alone.
    for (int e = 0; e < endpoints; ++e)
        color[e][3] = mode.alphaBits > 0 ? bits.Read(mode.alphaBits) : 255;
    int pbits[6] = {};
    if (mode.endpointPBits)
        for (int e = 0; e < endpoints; ++e)
            pbits[e] = bits.Bit();
    // One bit for both endpoints of a subset, where the case above has one for each endpoint.
    if (mode.sharedPBits)
        for (int s = 0; s < mode.subsets; ++s)
            pbits[2 * s] = pbits[2 * s + 1] = bits.Bit();
    const int pbit = mode.endpointPBits | mode.sharedPBits;
    for (int e = 0; e < endpoints; ++e)
    {
        // The P-bit becomes the new lowest bit, so it must be joined before expanding. In mode 6,
        // 127 with a P-bit of 1 is 255 in 8 bits, and with 0 it is 254.
        for (int channel = 0; channel < 3; ++channel)
            color[e][channel] = ExpandBits((color[e][channel] << pbit) | (pbit ? pbits[e] : 0), mode.colorBits + pbit);
        if (mode.alphaBits > 0)
            color[e][3] = ExpandBits((color[e][3] << pbit) | (pbit ? pbits[e] : 0), mode.alphaBits + pbit);
    }
    int indices[16], secondIndices[16] = {};
    ReadIndices(bits, mode.indexBits, mode.subsets, partition, indices);
    // The second set follows the first completely. It belongs to modes with one subset, so texel 0
    // is its sole anchor.
    if (mode.secondIndexBits)
        ReadIndices(bits, mode.secondIndexBits, 1, 0, secondIndices);
    // The index selector of the 5-bit colour mode swaps which index set drives colour and alpha.
    const bool swapSets = selector != 0;
    const int colorIndexBits = swapSets ? mode.secondIndexBits : mode.indexBits;
    // With a single index set alpha follows the colour indices. With two it takes the set colour
    // does not use: in mode 4 with the selector set, colour uses the 3-bit indices and alpha the
    // 2-bit ones. The index choice in the loop must mirror this, or an index would meet the wrong
    // weight table.
    const int alphaIndexBits = mode.secondIndexBits == 0 ? mode.indexBits
        : swapSets
        ? mode.indexBits
        : mode.secondIndexBits;
    for (int texel = 0; texel < 16; ++texel)
    {
        const int subset = GetBPTCPartitionSubset(mode.subsets, partition, texel);
        const int* e0 = color[2 * subset];
        const int* e1 = color[2 * subset + 1];
        const int colorIndex = swapSets ? secondIndices[texel] : indices[texel];
        const int alphaIndex = mode.secondIndexBits == 0 ? indices[texel]
            : swapSets
            ? indices[texel]
            : secondIndices[texel];
        int rgba[4];
        for (int channel = 0; channel < 3; ++channel)
            rgba[channel] = Interpolate(e0[channel], e1[channel], WeightsFor(colorIndexBits)[colorIndex]);
        rgba[3] = Interpolate(e0[3], e1[3], WeightsFor(alphaIndexBits)[alphaIndex]);
        // Rotation 1, 2 or 3 exchanges alpha with red, green or blue. It comes after blending,
        // since the channel stored as alpha has its own precision and perhaps its own indices.
        if (rotation > 0)
            std::swap(rgba[3], rgba[rotation - 1]);
        for (int channel = 0; channel < 4; ++channel)
            out[texel * 4 + channel] = uint8_t(rgba[channel]);
    }
}

namespace
{
    // Endpoint fields of a BC6H block: endpoints w, x, y, z of red, green and blue, then the partition.
    enum BC6HField : uint8_t
    {
        // The order matters: channel c of endpoint e is looked up as e * 3 + c, so GX is 1 * 3 + 1
        // = 4. PD stays last, at 12.
        RW,
        GW,
        BW,
        RX,
        GX,
        BX,
        RY,
        GY,
        BY,
        RZ,
        GZ,
        BZ,
        PD
    };

    // A run of bits of one field, read from bit `first` towards bit `last`.
    struct BC6HRun
    {
        // Both ends are included. A first above last means the bits are stored from high to low,
        // as in {RW, 15, 10}.
        uint8_t field, first, last;
    };

    struct BC6HMode
    {
        int modeBits;  // the low 2 or 5 bits that select it
        int modeBitCount;
        // When set, the endpoints after the first are stored as signed differences to it.
        bool transformed;
        int endpointBits;
        // Stored widths of the later endpoints for red, green and blue; they equal endpointBits in
        // the modes without differences.
        int deltaBits[3];
        int regions;
        // In stored order, right after the mode bits. Shorter lists are padded with zeros, which
        // the reader takes as the end; two modes use all 24 entries and end with the array.
        BC6HRun runs[24];
    };

    // The order of runs is the bit layout itself, so they cannot be sorted or merged by field.
    // Mode bits and runs take 82 bits with two regions and 65 with one, leaving exactly the 46 or
    // 63 index bits.
    const BC6HMode kBC6HModes[14] = {
        {0x00, 2, true, 10, {5, 5, 5}, 2,
            {{GY, 4, 4}, {BY, 4, 4}, {BZ, 4, 4}, {RW, 0, 9}, {GW, 0, 9}, {BW, 0, 9}, {RX, 0, 4}, {GZ, 4, 4}, {GY, 0, 3},
                {GX, 0, 4}, {BZ, 0, 0}, {GZ, 0, 3}, {BX, 0, 4}, {BZ, 1, 1}, {BY, 0, 3}, {RY, 0, 4}, {BZ, 2, 2},
                {RZ, 0, 4}, {BZ, 3, 3}, {PD, 0, 4}}},
        {0x01, 2, true, 7, {6, 6, 6}, 2,
            {{GY, 5, 5}, {GZ, 4, 4}, {GZ, 5, 5}, {RW, 0, 6}, {BZ, 0, 0}, {BZ, 1, 1}, {BY, 4, 4}, {GW, 0, 6}, {BY, 5, 5},
                {BZ, 2, 2}, {GY, 4, 4}, {BW, 0, 6}, {BZ, 3, 3}, {BZ, 5, 5}, {BZ, 4, 4}, {RX, 0, 5}, {GY, 0, 3},
                {GX, 0, 5}, {GZ, 0, 3}, {BX, 0, 5}, {BY, 0, 3}, {RY, 0, 5}, {RZ, 0, 5}, {PD, 0, 4}}},
        {0x02, 5, true, 11, {5, 4, 4}, 2,
            {{RW, 0, 9}, {GW, 0, 9}, {BW, 0, 9}, {RX, 0, 4}, {RW, 10, 10}, {GY, 0, 3}, {GX, 0, 3}, {GW, 10, 10},
                {BZ, 0, 0}, {GZ, 0, 3}, {BX, 0, 3}, {BW, 10, 10}, {BZ, 1, 1}, {BY, 0, 3}, {RY, 0, 4}, {BZ, 2, 2},
                {RZ, 0, 4}, {BZ, 3, 3}, {PD, 0, 4}}},
        {0x06, 5, true, 11, {4, 5, 4}, 2,
            {{RW, 0, 9}, {GW, 0, 9}, {BW, 0, 9}, {RX, 0, 3}, {RW, 10, 10}, {GZ, 4, 4}, {GY, 0, 3}, {GX, 0, 4},
                {GW, 10, 10}, {GZ, 0, 3}, {BX, 0, 3}, {BW, 10, 10}, {BZ, 1, 1}, {BY, 0, 3}, {RY, 0, 3}, {BZ, 0, 0},
                {BZ, 2, 2}, {RZ, 0, 3}, {GY, 4, 4}, {BZ, 3, 3}, {PD, 0, 4}}},
        {0x0A, 5, true, 11, {4, 4, 5}, 2,
            {{RW, 0, 9}, {GW, 0, 9}, {BW, 0, 9}, {RX, 0, 3}, {RW, 10, 10}, {BY, 4, 4}, {GY, 0, 3}, {GX, 0, 3},
                {GW, 10, 10}, {BZ, 0, 0}, {GZ, 0, 3}, {BX, 0, 4}, {BW, 10, 10}, {BY, 0, 3}, {RY, 0, 3}, {BZ, 1, 1},
                {BZ, 2, 2}, {RZ, 0, 3}, {BZ, 4, 4}, {BZ, 3, 3}, {PD, 0, 4}}},
        {0x0E, 5, true, 9, {5, 5, 5}, 2,
            {{RW, 0, 8}, {BY, 4, 4}, {GW, 0, 8}, {GY, 4, 4}, {BW, 0, 8}, {BZ, 4, 4}, {RX, 0, 4}, {GZ, 4, 4}, {GY, 0, 3},
                {GX, 0, 4}, {BZ, 0, 0}, {GZ, 0, 3}, {BX, 0, 4}, {BZ, 1, 1}, {BY, 0, 3}, {RY, 0, 4}, {BZ, 2, 2},
                {RZ, 0, 4}, {BZ, 3, 3}, {PD, 0, 4}}},
        {0x12, 5, true, 8, {6, 5, 5}, 2,
            {{RW, 0, 7}, {GZ, 4, 4}, {BY, 4, 4}, {GW, 0, 7}, {BZ, 2, 2}, {GY, 4, 4}, {BW, 0, 7}, {BZ, 3, 3}, {BZ, 4, 4},
                {RX, 0, 5}, {GY, 0, 3}, {GX, 0, 4}, {BZ, 0, 0}, {GZ, 0, 3}, {BX, 0, 4}, {BZ, 1, 1}, {BY, 0, 3},
                {RY, 0, 5}, {RZ, 0, 5}, {PD, 0, 4}}},
        {0x16, 5, true, 8, {5, 6, 5}, 2,
            {{RW, 0, 7}, {BZ, 0, 0}, {BY, 4, 4}, {GW, 0, 7}, {GY, 5, 5}, {GY, 4, 4}, {BW, 0, 7}, {GZ, 5, 5}, {BZ, 4, 4},
                {RX, 0, 4}, {GZ, 4, 4}, {GY, 0, 3}, {GX, 0, 5}, {GZ, 0, 3}, {BX, 0, 4}, {BZ, 1, 1}, {BY, 0, 3},
                {RY, 0, 4}, {BZ, 2, 2}, {RZ, 0, 4}, {BZ, 3, 3}, {PD, 0, 4}}},
        {0x1A, 5, true, 8, {5, 5, 6}, 2,
            {{RW, 0, 7}, {BZ, 1, 1}, {BY, 4, 4}, {GW, 0, 7}, {BY, 5, 5}, {GY, 4, 4}, {BW, 0, 7}, {BZ, 5, 5}, {BZ, 4, 4},
                {RX, 0, 4}, {GZ, 4, 4}, {GY, 0, 3}, {GX, 0, 4}, {BZ, 0, 0}, {GZ, 0, 3}, {BX, 0, 5}, {BY, 0, 3},
                {RY, 0, 4}, {BZ, 2, 2}, {RZ, 0, 4}, {BZ, 3, 3}, {PD, 0, 4}}},
        {0x1E, 5, false, 6, {6, 6, 6}, 2,
            {{RW, 0, 5}, {GZ, 4, 4}, {BZ, 0, 0}, {BZ, 1, 1}, {BY, 4, 4}, {GW, 0, 5}, {GY, 5, 5}, {BY, 5, 5}, {BZ, 2, 2},
                {GY, 4, 4}, {BW, 0, 5}, {GZ, 5, 5}, {BZ, 3, 3}, {BZ, 5, 5}, {BZ, 4, 4}, {RX, 0, 5}, {GY, 0, 3},
                {GX, 0, 5}, {GZ, 0, 3}, {BX, 0, 5}, {BY, 0, 3}, {RY, 0, 5}, {RZ, 0, 5}, {PD, 0, 4}}},
        {0x03, 5, false, 10, {10, 10, 10}, 1, {{RW, 0, 9}, {GW, 0, 9}, {BW, 0, 9}, {RX, 0, 9}, {GX, 0, 9}, {BX, 0, 9}}},
        {0x07, 5, true, 11, {9, 9, 9}, 1,
            {{RW, 0, 9}, {GW, 0, 9}, {BW, 0, 9}, {RX, 0, 8}, {RW, 10, 10}, {GX, 0, 8}, {GW, 10, 10}, {BX, 0, 8},
                {BW, 10, 10}}},
        {0x0B, 5, true, 12, {8, 8, 8}, 1,
            {{RW, 0, 9}, {GW, 0, 9}, {BW, 0, 9}, {RX, 0, 7}, {RW, 11, 10}, {GX, 0, 7}, {GW, 11, 10}, {BX, 0, 7},
                {BW, 11, 10}}},
        {0x0F, 5, true, 16, {4, 4, 4}, 1,
            {{RW, 0, 9}, {GW, 0, 9}, {BW, 0, 9}, {RX, 0, 3}, {RW, 15, 10}, {GX, 0, 3}, {GW, 15, 10}, {BX, 0, 3},
                {BW, 15, 10}}},
    };

    // Moves the field's sign bit to bit 31 and shifts back arithmetically: 0x1F in 5 bits becomes
    // -1, 0x0F stays 15. The bit count must be 1 to 32.
    int SignExtend(int value, int bits)
    {
        const int shift = 32 - bits;
        return int(uint32_t(value) << shift) >> shift;
    }

    // Spreads an endpoint over the 16-bit range (15 bits and a sign when signed), so that blending
    // works on one scale whatever the mode's precision.
    int Unquantize(int value, int bits, bool isSigned)
    {
        if (!isSigned)
        {
            // Zero returns early because the rounding term would lift it: 0x8000 >> 10 is 32.
            if (bits >= 15 || value == 0)
                return value;
            if (value == (1 << bits) - 1)
                return 0xFFFF;
            // Aims at the middle of the step: 512 in 10 bits gives 0x8020. The largest value is
            // handled above so that it reaches 0xFFFF exactly.
            return ((value << 16) + 0x8000) >> bits;
        }
        if (bits >= 16)
            return value;
        // Working on the magnitude keeps both signs symmetric. In 10 bits, -511 and -512 both
        // become -0x7FFF.
        const bool negative = value < 0;
        const int magnitude = negative ? -value : value;
        int result;
        if (magnitude == 0)
            result = 0;
        else if (magnitude >= (1 << (bits - 1)) - 1)
            result = 0x7FFF;
        else
            result = ((magnitude << 15) + 0x4000) >> (bits - 1);
        return negative ? -result : result;
    }

    // The interpolated value scaled to the half-float bit pattern.
    uint16_t FinishUnquantize(int value, bool isSigned)
    {
        // The factor 31 / 64 makes the largest input, 0xFFFF, end at 0x7BFF, the greatest finite
        // half float, so infinity and NaN cannot appear. The signed branches use 31 / 32 because
        // their inputs stop at 0x7FFF.
        if (!isSigned)
            return uint16_t((value * 31) >> 6);
        // Half floats store sign and magnitude, so the sign bit is set separately instead of
        // keeping two's complement.
        if (value < 0)
            return uint16_t(0x8000 | (((-value) * 31) >> 5));
        return uint16_t((value * 31) >> 5);
    }

    // The 2-bit codes are 0 and 1, while all 5-bit codes end in binary 10 or 11, so at most one
    // mode matches. Null for the 5-bit codes that are not in the table.
    const BC6HMode* FindBC6HMode(const uint8_t* block)
    {
        const int low2 = block[0] & 3, low5 = block[0] & 31;
        for (const BC6HMode& mode : kBC6HModes)
            if ((mode.modeBitCount == 2 ? low2 : low5) == mode.modeBits)
                return &mode;
        return nullptr;
    }
}

void DecodeBC6HBlock(const uint8_t* block, bool isSigned, uint16_t out[48])
{
    const BC6HMode* mode = FindBC6HMode(block);
    if (mode == nullptr)
    {
        std::fill(out, out + 48, uint16_t(0));
        return;
    }
    BlockBits bits(block);
    bits.Read(mode->modeBitCount);
    // Must start at zero, since the runs are merged in with OR and a field may be spread over
    // several of them.
    int fields[13] = {};
    for (const BC6HRun& run : mode->runs)
    {
        if (run.field == RW && run.first == 0 && run.last == 0)
            break;  // unused entries are zero; no mode has that run
        const int step = run.first <= run.last ? 1 : -1;
        // The end test follows the read because both ends belong to the run; it works in either
        // direction and for single bits.
        for (int b = run.first;; b += step)
        {
            fields[run.field] |= bits.Bit() << b;
            if (b == run.last)
                break;
        }
    }
    const int endpointCount = mode->regions * 2;
    const int mask = (1 << mode->endpointBits) - 1;
    int endpoints[4][3];
    for (int e = 0; e < endpointCount; ++e)
        for (int c = 0; c < 3; ++c)
        {
            int value = fields[e * 3 + c];
            if (e > 0 && mode->transformed)
            {
                // The sum wraps within the endpoint width: in 10 bits, base 0 with difference -1
                // becomes 1023. Masking comes before the sign extension, which then reads the
                // wrapped value as a signed one.
                value = (fields[c] + SignExtend(value, mode->deltaBits[c])) & mask;
                if (isSigned)
                    value = SignExtend(value, mode->endpointBits);
            }
            else if (isSigned)
                value = SignExtend(value, mode->endpointBits);
            // Each endpoint is widened before any blending; interpolating the narrow values would
            // give other results.
            endpoints[e][c] = Unquantize(value, mode->endpointBits, isSigned);
        }
    // Stays 0 in the modes with one region, which have no PD run; the subset is 0 there anyway.
    const int partition = fields[PD];
    // Two regions leave room for 3-bit indices, 16 x 3 - 2 = 46 bits; one region has 4-bit ones,
    // 16 x 4 - 1 = 63 bits.
    const int indexBits = mode->regions == 2 ? 3 : 4;
    int indices[16];
    ReadIndices(bits, indexBits, mode->regions, partition, indices);
    for (int texel = 0; texel < 16; ++texel)
    {
        const int subset = GetBPTCPartitionSubset(mode->regions, partition, texel);
        for (int c = 0; c < 3; ++c)
        {
            const int value = Interpolate(endpoints[2 * subset][c], endpoints[2 * subset + 1][c],
                WeightsFor(indexBits)[indices[texel]]);
            // The final scaling to a half-float pattern comes after blending, so the interpolation
            // runs on the integer scale and not on half-float patterns.
            out[texel * 3 + c] = FinishUnquantize(value, isSigned);
        }
    }
}
