/*
 * Fills one lookup entry per 8-bit float exponent and hands out a pointer to static storage that
 * callers must not free.
 */
#include "Runtime/Math/FloatToHalfTable.h"

namespace
{
    struct Table
    {
        uint32_t entries[256];
        constexpr Table() : entries()
        {
            for (uint32_t i = 0; i < 256; ++i)
                entries[i] = FloatToHalfTableEntry(i);
        }
    };

    // Built once, at compile time.
    constexpr Table kFloatToHalfTable;
}

const uint32_t* GetFloatToHalfTable()
{
    return kFloatToHalfTable.entries;
}
