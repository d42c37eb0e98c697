// Values quantised to a fixed number of bits and packed back to back, least significant bit first.
// The float form keeps a range and a start; the integer form only the bits. Stored as
// "PackedBitVector" in either form (the field wrappers below).
#pragma once

#include <cstdint>

#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"
#include "Runtime/Utilities/dynamic_array.h"

struct PackedBitVector
{
    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    dynamic_array<uint8_t> m_Data;
    uint8_t m_BitSize = 0;

    PackedBitVector() : m_Data(kMemGeometry) {}

    // itemsPerChunk floats from each of chunkCount chunks chunkStride bytes apart; bits up to 24
    // (with adaptBits the bits grow with log2 of the value range).
    void PackFloats(const float* values, int itemsPerChunk, int chunkStride, int chunkCount, int bitSize,
        bool adaptBits);
    // itemsPerChunk floats into each of chunkCount chunks (-1: all the vector holds), from value firstItem.
    void UnpackFloats(float* out, int itemsPerChunk, int chunkStride, int firstItem, int chunkCount) const;
    void PackInts(const uint32_t* values, uint32_t count);
    void PackInts(const uint16_t* values, uint32_t count);
    void UnpackInts(uint32_t* out) const;
    void UnpackInts(uint16_t* out) const;

    // Whether the bytes hold every item's bits and the bit size fits the form.
    bool HoldsItems(bool floatForm) const;
    void Clear();

private:
    uint32_t ReadBits(uint64_t firstBit) const;
    void WriteBits(uint64_t firstBit, uint32_t value);
};

// Float form: "m_NumItems", "m_Range", "m_Start", "m_Data", "m_BitSize".
struct PackedFloatVectorField
{
    PackedBitVector& value;
    LUDEX_DECLARE_SERIALIZE(PackedBitVector)
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.m_NumItems, "m_NumItems");
        transfer.Transfer(value.m_Range, "m_Range");
        transfer.Transfer(value.m_Start, "m_Start");
        transfer.Transfer(value.m_Data, "m_Data");
        transfer.Align();
        transfer.Transfer(value.m_BitSize, "m_BitSize");
        transfer.Align();
    }
};

// Integer form: "m_NumItems", "m_Data", "m_BitSize".
struct PackedIntVectorField
{
    PackedBitVector& value;
    LUDEX_DECLARE_SERIALIZE(PackedBitVector)
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.m_NumItems, "m_NumItems");
        transfer.Transfer(value.m_Data, "m_Data");
        transfer.Align();
        transfer.Transfer(value.m_BitSize, "m_BitSize");
        transfer.Align();
    }
};
