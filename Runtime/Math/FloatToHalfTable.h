#pragma once

#include <cstdint>

// Float-to-half lookup, indexed by the 8-bit exponent of a float. Bits 0-15: the half bits of the
// exponent's base value; bits 16-23: the mantissa shift. Both are one bit left of the half layout
// (base = half bits * 2, shift = usual shift - 1) so that the converter can round with the extra bit.
const uint32_t* GetFloatToHalfTable();

constexpr uint32_t FloatToHalfTableEntry(uint32_t exponent)
{
    uint32_t base = 0, shift = 24;
    if (exponent <= 101)
    {
        base = 0;
        shift = 24;
    }
    else if (exponent <= 112)
    {
        base = 0x400u >> (112 - exponent);
        shift = 125 - exponent;
    }
    else if (exponent <= 142)
    {
        base = (exponent - 112) * 0x800u;
        shift = 12;
    }
    else if (exponent <= 254)
    {
        base = 0xF800u;
        shift = 24;
    }
    else
    {
        base = 0xF800u;
        shift = 12;
    }
    return base | (shift << 16);
}
