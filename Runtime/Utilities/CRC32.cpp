/*
 * Computes the 256-entry table of the reflected CRC-32 during compilation and copies it into the
 * exported array, so checksums work before any start-up code has run. The header has to be
 * included here: its extern declaration gives the const array external linkage.
 */
#include "Runtime/Utilities/CRC32.h"

#include <array>

namespace
{
    constexpr std::array<uint32_t, 256> BuildTable()
    {
        std::array<uint32_t, 256> table{};
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t c = i;
            // Entry 128 shows the steps: seven shifts bring its single bit down to 1, and the
            // eighth gives 0xEDB88320.
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);  // 0xEDB88320 is 0x04C11DB7 reflected
            table[i] = c;
        }
        return table;
    }
    constexpr std::array<uint32_t, 256> kTable = BuildTable();
}

// clang-format off
const uint32_t kCRC32Table[256] = {
#define ROW(i) kTable[i], kTable[(i) + 1], kTable[(i) + 2], kTable[(i) + 3], \
    kTable[(i) + 4], kTable[(i) + 5], kTable[(i) + 6], kTable[(i) + 7]
    ROW(0), ROW(8), ROW(16), ROW(24), ROW(32), ROW(40), ROW(48), ROW(56),
    ROW(64), ROW(72), ROW(80), ROW(88), ROW(96), ROW(104), ROW(112), ROW(120),
    ROW(128), ROW(136), ROW(144), ROW(152), ROW(160), ROW(168), ROW(176), ROW(184),
    ROW(192), ROW(200), ROW(208), ROW(216), ROW(224), ROW(232), ROW(240), ROW(248),
#undef ROW
};
// clang-format on
