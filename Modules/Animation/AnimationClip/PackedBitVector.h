// Bit streams of small integers, quantized floats and 32-bit packed quaternions, least significant
// bit first with no padding between values.
#pragma once

#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"
#include "Runtime/Utilities/dynamic_array.h"

// Each value keeps the low m_BitSize bits; m_BitSize is the width of the largest value.
struct PackedBitVectorInt
{
    LUDEX_DECLARE_SERIALIZE(PackedBitVector)

    uint32_t m_NumItems = 0;
    dynamic_array<uint8_t> m_Data{kMemAnimation};
    uint8_t m_BitSize = 0;

    void Pack(const uint32_t* values, uint32_t count);
    // Unpacks min(count, m_NumItems) values; items the data does not hold read as 0.
    void Unpack(uint32_t* values, uint32_t count) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }
};

// Floats quantized between m_Start and m_Start + m_Range; bit size 0 when all values are equal.
struct PackedBitVectorFloat
{
    LUDEX_DECLARE_SERIALIZE(PackedBitVector)

    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    dynamic_array<uint8_t> m_Data{kMemAnimation};
    uint8_t m_BitSize = 0;

    // bitSize is capped at 24.
    void Pack(const float* values, uint32_t count, int bitSize);
    void Unpack(float* values, uint32_t count) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Range, "m_Range");
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }
};

// One 32-bit word per quaternion: the largest component's index and sign, then the other three.
struct PackedBitVectorQuaternion
{
    LUDEX_DECLARE_SERIALIZE(PackedBitVector)

    uint32_t m_NumItems = 0;
    dynamic_array<uint8_t> m_Data{kMemAnimation};

    void Pack(const Quaternionf* values, uint32_t count);
    void Unpack(Quaternionf* values, uint32_t count) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
        transfer.Align();
    }
};
