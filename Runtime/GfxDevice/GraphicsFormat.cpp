/*
 * Answers questions about pixel formats from one table of rows indexed by format number. The table
 * is built on first use: a loop generates rows 1 to 52 and a literal array supplies rows 53 to
 * 150. Flag tests, component counts, conversions and names read a row through
 * GetGraphicsFormatDesc, which maps out-of-range numbers to row 0. Size functions build up from
 * one 2D level to slices and mip chains, while the volume functions count whole blocks on their
 * own. Some tests compare raw format numbers, so renumbering a row affects more than the table.
 */
#include "Runtime/GfxDevice/GraphicsFormat.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Rows 1 to 52: thirteen groups of R, RG, RGB and RGBA.
    constexpr uint32_t kGroupFlags[13] = {0x1c, 0x18, 0x28, 0x50, 0x60, 0x18, 0x28, 0x50, 0x60, 0x50, 0x60, 0xa0, 0xa0};
    // Bytes per channel, parallel to kGroupFlags. Group 5 pairs 2 bytes with 0x18 (normalized,
    // unsigned), which makes formats 21 to 24 the 16-bit UNorm family.
    constexpr uint8_t kGroupChannelBytes[13] = {1, 1, 1, 1, 1, 2, 2, 2, 2, 4, 4, 2, 4};

    // A row's position is its format number, and the fallback, alpha, linear and sRGB fields hold
    // such numbers too, so moving a row means updating the rows that point to it.
    struct FormatTable
    {
        GraphicsFormatDesc rows[kGraphicsFormatCount];

        FormatTable()
        {
            // Row 0 also serves invalid formats. Its zero flags make the flag tests false, and its
            // zero block dimensions are what the size functions check before they divide.
            rows[0] = {0, 0, 0, 0, {4, 4, 4, 5}, 0, 0, 0, 0, 0, 29, 0, 0, "", 0};
            for (int group = 0; group < 13; ++group)
            {
                for (int member = 0; member < 4; ++member)
                {
                    // Groups are laid out four apart starting at 1: group 5, member 1 gives 22, a
                    // two-channel format with 2 bytes per channel and a 4-byte block.
                    const int value = 1 + group * 4 + member;
                    const int channels = member + 1;
                    // The four-channel member of the same group, used below as the fallback of the
                    // narrower members and as the alpha format of the whole group.
                    const int rgba = 1 + group * 4 + 3;
                    GraphicsFormatDesc& d = rows[value];
                    d = GraphicsFormatDesc{};
                    d.blockSize = static_cast<uint8_t>(channels * kGroupChannelBytes[group]);
                    d.blockWidth = d.blockHeight = d.blockDepth = 1;
                    // Channels a format lacks read as constants: 4 is zero for missing colour and
                    // 5 is one for missing alpha, so an R format samples as (R, 0, 0, 1).
                    const int32_t swizzles[4][4] = {{0, 4, 4, 5}, {0, 1, 4, 5}, {0, 1, 2, 5}, {0, 1, 2, 3}};
                    for (int i = 0; i < 4; ++i)
                        d.swizzle[i] = swizzles[member][i];
                    // Three channels at most count as colour; the fourth is counted as alpha, so
                    // the two fields add up to the channel count.
                    d.colorComponents = static_cast<uint8_t>(std::min(channels, 3));
                    d.alphaComponents = member == 3 ? 1 : 0;
                    d.name = "";
                    d.flags = kGroupFlags[group];
                    // R, RG and RGB widen to RGBA of their group. RGBA itself has no fallback
                    // except 4, which drops sRGB and goes to 8, and 48, which goes from 16-bit to
                    // 32-bit float.
                    d.fallbackFormat = member < 3 ? rgba : (value == 4 ? 8 : (value == 48 ? 52 : 0));
                    d.alphaFormat = rgba;
                    // Group 0 (sRGB) and group 1 (UNorm) lie exactly four apart and are each
                    // other's counterpart: 4 maps to 8 and back. Formats in other groups map to
                    // themselves.
                    d.linearFormat = group == 0 ? value + 4 : value;
                    d.sRGBFormat = group == 1 ? value - 4 : value;
                    // Start from "no match" (0 and 29); the pairs below overwrite the formats that
                    // have one.
                    d.textureFormat = 0;
                    d.renderTextureFormat = 29;
                }
            }
            // Each entry is format number, texture format, render texture format. sRGB and UNorm
            // versions share their values, as 4 and 8 do, so these numbers alone cannot tell the
            // two apart.
            const int32_t formatPairs[][3] = {{1, 63, 16}, {5, 63, 16}, {2, 62, 25}, {6, 62, 25}, {3, 3, 29},
                {7, 3, 29}, {4, 4, 0}, {8, 4, 0}, {21, 9, 28}, {22, 0, 23}, {24, 0, 10}, {32, 0, 24}, {41, 0, 19},
                {42, 0, 18}, {44, 0, 17}, {45, 15, 15}, {46, 16, 13}, {48, 17, 2}, {49, 18, 14}, {50, 19, 12},
                {51, 23, 29}, {52, 20, 11}};
            for (const auto& pair : formatPairs)
            {
                rows[pair[0]].textureFormat = pair[1];
                rows[pair[0]].renderTextureFormat = pair[2];
            }
            // Row 53 comes from element 0 and row 150 from element 97. The array length must equal
            // kGraphicsFormatCount minus 53; raising the count without extending the array would
            // read past its end.
            for (uint32_t value = 53; value < kGraphicsFormatCount; ++value)
                rows[value] = kRows53[value - 53];
        }

        // Static data made only of constants, so it is ready before the constructor copies from
        // it, even when the first lookup happens during static initialization.
        static const GraphicsFormatDesc kRows53[98];
    };

    // block bytes, block size, swizzle, fallback, alpha, linear, sRGB, texture format, render texture
    // format, colour and alpha components, name, flags
    const GraphicsFormatDesc FormatTable::kRows53[98] = {
        {1, 1, 1, 1, {4, 4, 4, 0}, 8, 8, 53, 53, 0, 29, 1, 0, "", 0x18},                     // 53 Luminance8 UNorm
        {1, 1, 1, 1, {4, 4, 4, 0}, 8, 54, 54, 54, 1, 29, 0, 1, "", 0x18},                    // 54 Alpha8 UNorm
        {2, 1, 1, 1, {4, 4, 4, 0}, 54, 55, 55, 55, 0, 29, 0, 1, "", 0x18},                   // 55 Alpha16 UNorm
        {3, 1, 1, 1, {2, 1, 0, 5}, 3, 57, 58, 56, 8, 29, 3, 0, "", 0x1c},                    // 56 BGR8 sRGB
        {4, 1, 1, 1, {2, 1, 0, 3}, 4, 57, 59, 57, 14, 20, 3, 1, "", 0x1c},                   // 57 BGRA8 sRGB
        {3, 1, 1, 1, {2, 1, 0, 5}, 7, 59, 58, 56, 8, 29, 3, 0, "", 0x18},                    // 58 BGR8 UNorm
        {4, 1, 1, 1, {2, 1, 0, 3}, 8, 59, 59, 57, 14, 20, 3, 1, "", 0x18},                   // 59 BGRA8 UNorm
        {3, 1, 1, 1, {2, 1, 0, 5}, 11, 61, 60, 60, 0, 29, 3, 0, "", 0x28},                   // 60 BGR8 SNorm
        {4, 1, 1, 1, {2, 1, 0, 3}, 12, 61, 61, 61, 0, 29, 3, 1, "", 0x28},                   // 61 BGRA8 SNorm
        {3, 1, 1, 1, {2, 1, 0, 5}, 15, 63, 62, 62, 0, 29, 3, 0, "", 0x50},                   // 62 BGR8 UInt
        {4, 1, 1, 1, {2, 1, 0, 3}, 16, 63, 63, 63, 0, 29, 3, 1, "", 0x50},                   // 63 BGRA8 UInt
        {3, 1, 1, 1, {2, 1, 0, 5}, 19, 65, 64, 64, 0, 29, 3, 0, "", 0x60},                   // 64 BGR8 SInt
        {4, 1, 1, 1, {2, 1, 0, 3}, 20, 65, 65, 65, 0, 29, 3, 1, "", 0x60},                   // 65 BGRA8 SInt
        {2, 1, 1, 1, {0, 1, 2, 3}, 8, 66, 66, 66, 13, 29, 3, 1, "RGBA4", 0x1a},              // 66 RGBA4 UNorm
        {2, 1, 1, 1, {2, 1, 0, 3}, 66, 67, 67, 67, 2, 5, 3, 1, "BGRA4", 0x1a},               // 67 BGRA4 UNorm
        {2, 1, 1, 1, {0, 1, 2, 5}, 7, 66, 68, 68, 0, 29, 3, 0, "R5G6B5", 0x1a},              // 68 R5G6B5 UNorm
        {2, 1, 1, 1, {0, 1, 2, 5}, 68, 67, 69, 69, 7, 4, 3, 0, "B5G6B5", 0x1a},              // 69 B5G6B5 UNorm
        {2, 1, 1, 1, {0, 1, 2, 3}, 8, 66, 70, 70, 0, 29, 3, 1, "RGB5A1", 0x101a},            // 70 RGB5A1 UNorm
        {2, 1, 1, 1, {2, 1, 0, 3}, 70, 67, 71, 71, 0, 6, 3, 1, "BGR5A1", 0x101a},            // 71 BGR5A1 UNorm
        {2, 1, 1, 1, {0, 1, 2, 3}, 71, 66, 72, 72, 0, 29, 3, 1, "A1RGB5", 0x101a},           // 72 A1RGB5 UNorm
        {4, 1, 1, 1, {0, 1, 2, 5}, 47, 48, 73, 73, 22, 29, 3, 0, "RGB9E5", 0x92},            // 73 RGB9E5 UFloat
        {4, 1, 1, 1, {0, 1, 2, 5}, 47, 48, 74, 74, 0, 22, 3, 0, "RG11B10", 0x92},            // 74 RG11B10 UFloat
        {4, 1, 1, 1, {0, 1, 2, 3}, 24, 75, 75, 75, 0, 8, 3, 1, "RGB10A2", 0x101a},           // 75 RGB10A2 UNorm
        {4, 1, 1, 1, {0, 1, 2, 3}, 32, 76, 76, 76, 0, 29, 3, 1, "RGB10A2", 0x1052},          // 76 RGB10A2 UInt
        {4, 1, 1, 1, {0, 1, 2, 3}, 36, 77, 77, 77, 0, 29, 3, 1, "RGB10A2", 0x1062},          // 77 RGB10A2 SInt
        {4, 1, 1, 1, {2, 1, 0, 3}, 75, 78, 78, 78, 0, 8, 3, 1, "BGR10A2", 0x101a},           // 78 BGR10A2 UNorm
        {4, 1, 1, 1, {2, 1, 0, 3}, 76, 79, 79, 79, 0, 29, 3, 1, "BGR10A2", 0x1052},          // 79 BGR10A2 UInt
        {4, 1, 1, 1, {2, 1, 0, 3}, 77, 80, 80, 80, 0, 29, 3, 1, "BGR10A2", 0x1062},          // 80 BGR10A2 SInt
        {4, 1, 1, 1, {2, 1, 0, 3}, 24, 81, 81, 81, 0, 29, 3, 1, "BGR10A2XR", 0x301e},        // 81 BGR10A2XR sRGB
        {4, 1, 1, 1, {2, 1, 0, 3}, 24, 82, 82, 82, 0, 29, 3, 1, "BGR10A2XR", 0x301a},        // 82 BGR10A2XR UNorm
        {4, 1, 1, 1, {2, 1, 0, 5}, 24, 85, 83, 83, 0, 29, 3, 0, "BGR10XR", 0x201e},          // 83 BGR10XR sRGB
        {4, 1, 1, 1, {2, 1, 0, 5}, 24, 86, 84, 84, 0, 27, 3, 0, "BGR10XR", 0x201a},          // 84 BGR10XR UNorm
        {8, 1, 1, 1, {2, 1, 0, 3}, 24, 85, 85, 85, 0, 29, 3, 1, "BGRA10XR", 0x201e},         // 85 BGRA10XR sRGB
        {8, 1, 1, 1, {2, 1, 0, 3}, 24, 86, 86, 86, 0, 26, 3, 1, "BGRA10XR", 0x201a},         // 86 BGRA10XR UNorm
        {4, 1, 1, 1, {3, 0, 1, 2}, 4, 87, 88, 87, 5, 20, 3, 1, "", 0x1c},                    // 87 ARGB8 sRGB
        {4, 1, 1, 1, {3, 0, 1, 2}, 8, 88, 88, 87, 5, 20, 3, 1, "", 0x18},                    // 88 ARGB8 UNorm
        {16, 1, 1, 1, {3, 0, 1, 2}, 52, 89, 89, 89, 6, 29, 3, 1, "", 0xa0},                  // 89 ARGB32 SFloat
        {2, 1, 1, 1, {0, 1, 2, 3}, 0, 0, 90, 90, 0, 29, 1, 0, "D16 UNorm", 0x10a},           // 90 D16 UNorm
        {3, 1, 1, 1, {0, 1, 2, 3}, 0, 0, 91, 91, 0, 29, 1, 0, "D24 UNorm", 0x10a},           // 91 D24 UNorm
        {4, 1, 1, 1, {0, 1, 2, 3}, 0, 0, 92, 92, 0, 29, 2, 0, "D24 UNorm S8 UInt", 0x30a},   // 92 D24 UNorm S8 UInt
        {4, 1, 1, 1, {0, 1, 2, 3}, 0, 0, 93, 93, 0, 29, 1, 0, "D32 SFloat", 0x182},          // 93 D32 SFloat
        {8, 1, 1, 1, {0, 1, 2, 3}, 0, 0, 94, 94, 0, 29, 2, 0, "D32 SFloat S8 UInt", 0x382},  // 94 D32 SFloat S8 UInt
        {1, 1, 1, 1, {0, 1, 2, 3}, 0, 0, 95, 95, 0, 29, 1, 0, "S8 UInt", 0x242},             // 95 S8 UInt
        {8, 4, 4, 1, {0, 1, 2, 5}, 4, 100, 97, 96, 10, 29, 3, 0, "DXT1", 0x101d},   // 96 RGB Compressed DXT1 sRGB
        {8, 4, 4, 1, {0, 1, 2, 5}, 8, 101, 97, 96, 10, 29, 3, 0, "DXT1", 0x1019},   // 97 RGB Compressed DXT1 UNorm
        {16, 4, 4, 1, {0, 1, 2, 3}, 4, 98, 99, 98, 11, 29, 3, 1, "DXT3", 0x1d},     // 98 RGBA Compressed DXT3 sRGB
        {16, 4, 4, 1, {0, 1, 2, 3}, 8, 99, 99, 98, 11, 29, 3, 1, "DXT3", 0x19},     // 99 RGBA Compressed DXT3 UNorm
        {16, 4, 4, 1, {0, 1, 2, 3}, 4, 100, 101, 100, 12, 29, 3, 1, "DXT5", 0x1d},  // 100 RGBA Compressed DXT5 sRGB
        {16, 4, 4, 1, {0, 1, 2, 3}, 8, 101, 101, 100, 12, 29, 3, 1, "DXT5", 0x19},  // 101 RGBA Compressed DXT5 UNorm
        {8, 4, 4, 1, {0, 4, 4, 5}, 8, 0, 102, 102, 26, 29, 1, 0, "BC4", 0x19},      // 102 R Compressed BC4 UNorm
        {8, 4, 4, 1, {0, 4, 4, 5}, 12, 0, 103, 103, 0, 29, 1, 0, "BC4", 0x29},      // 103 R Compressed BC4 SNorm
        {16, 4, 4, 1, {0, 1, 4, 5}, 8, 0, 104, 104, 27, 29, 2, 0, "BC5", 0x19},     // 104 RG Compressed BC5 UNorm
        {16, 4, 4, 1, {0, 1, 4, 5}, 12, 0, 105, 105, 0, 29, 2, 0, "BC5", 0x29},     // 105 RG Compressed BC5 SNorm
        {16, 4, 4, 1, {0, 1, 2, 5}, 48, 0, 106, 106, 24, 29, 3, 0, "BC6H", 0x91},   // 106 RGB Compressed BC6H UFloat
        {16, 4, 4, 1, {0, 1, 2, 5}, 48, 0, 107, 107, 0, 29, 3, 0, "BC6H", 0xa1},    // 107 RGB Compressed BC6H SFloat
        {16, 4, 4, 1, {0, 1, 2, 3}, 4, 108, 109, 108, 25, 29, 3, 1, "BC7", 0x1d},   // 108 RGBA Compressed BC7 sRGB
        {16, 4, 4, 1, {0, 1, 2, 3}, 8, 109, 109, 108, 25, 29, 3, 1, "BC7", 0x19},   // 109 RGBA Compressed BC7 UNorm
        {32, 16, 8, 1, {0, 1, 2, 5}, 4, 114, 111, 110, 30, 29, 3, 0, "PVRTC 2BPP",
            0x41d},  // 110 RGB Compressed PVRTC 2BPP sRGB
        {32, 16, 8, 1, {0, 1, 2, 5}, 8, 115, 111, 110, 30, 29, 3, 0, "PVRTC 2BPP",
            0x419},  // 111 RGB Compressed PVRTC 2BPP UNorm
        {32, 8, 8, 1, {0, 1, 2, 5}, 4, 116, 113, 112, 32, 29, 3, 0, "PVRTC 4BPP",
            0x41d},  // 112 RGB Compressed PVRTC 4BPP sRGB
        {32, 8, 8, 1, {0, 1, 2, 5}, 8, 117, 113, 112, 32, 29, 3, 0, "PVRTC 4BPP",
            0x419},  // 113 RGB Compressed PVRTC 4BPP UNorm
        {32, 16, 8, 1, {0, 1, 2, 3}, 4, 114, 115, 114, 31, 29, 3, 1, "PVRTC 2BPP",
            0x41d},  // 114 RGBA Compressed PVRTC 2BPP sRGB
        {32, 16, 8, 1, {0, 1, 2, 3}, 8, 115, 115, 114, 31, 29, 3, 1, "PVRTC 2BPP",
            0x419},  // 115 RGBA Compressed PVRTC 2BPP UNorm
        {32, 8, 8, 1, {0, 1, 2, 3}, 4, 116, 117, 116, 33, 29, 3, 1, "PVRTC 4BPP",
            0x41d},  // 116 RGBA Compressed PVRTC 4BPP sRGB
        {32, 8, 8, 1, {0, 1, 2, 3}, 8, 117, 117, 116, 33, 29, 3, 1, "PVRTC 4BPP",
            0x419},  // 117 RGBA Compressed PVRTC 4BPP UNorm
        {8, 4, 4, 1, {0, 1, 2, 5}, 8, 124, 118, 118, 34, 29, 3, 0, "ETC", 0x419},   // 118 RGB Compressed ETC UNorm
        {8, 4, 4, 1, {0, 1, 2, 5}, 4, 123, 120, 119, 45, 29, 3, 0, "ETC2", 0x41d},  // 119 RGB Compressed ETC2 sRGB
        {8, 4, 4, 1, {0, 1, 2, 5}, 8, 124, 120, 119, 45, 29, 3, 0, "ETC2", 0x419},  // 120 RGB Compressed ETC2 UNorm
        {8, 4, 4, 1, {0, 1, 2, 3}, 4, 123, 122, 121, 46, 29, 3, 1, "ETC2 punchthrough",
            0x141d},  // 121 RGBA Compressed ETC2 punchthrough sRGB
        {8, 4, 4, 1, {0, 1, 2, 3}, 8, 124, 122, 121, 46, 29, 3, 1, "ETC2 punchthrough",
            0x1419},  // 122 RGBA Compressed ETC2 punchthrough UNorm
        {16, 4, 4, 1, {0, 1, 2, 3}, 4, 123, 124, 123, 47, 29, 3, 1, "ETC2", 0x41d},  // 123 RGBA Compressed ETC2 sRGB
        {16, 4, 4, 1, {0, 1, 2, 3}, 8, 124, 124, 123, 47, 29, 3, 1, "ETC2", 0x419},  // 124 RGBA Compressed ETC2 UNorm
        {8, 4, 4, 1, {0, 4, 4, 5}, 5, 0, 125, 125, 41, 29, 1, 0, "EAC", 0x419},      // 125 R Compressed EAC UNorm
        {8, 4, 4, 1, {0, 4, 4, 5}, 10, 0, 126, 126, 42, 29, 1, 0, "EAC", 0x429},     // 126 R Compressed EAC SNorm
        {16, 4, 4, 1, {0, 1, 4, 5}, 6, 0, 127, 127, 43, 29, 2, 0, "EAC", 0x419},     // 127 RG Compressed EAC UNorm
        {16, 4, 4, 1, {0, 1, 4, 5}, 10, 0, 128, 128, 44, 29, 2, 0, "EAC", 0x429},    // 128 RG Compressed EAC SNorm
        {16, 4, 4, 1, {0, 1, 2, 3}, 4, 129, 130, 129, 48, 29, 3, 1, "ASTC4X4",
            0x1d},  // 129 RGBA Compressed ASTC4X4 sRGB
        {16, 4, 4, 1, {0, 1, 2, 3}, 8, 130, 130, 129, 48, 29, 3, 1, "ASTC4X4",
            0x19},  // 130 RGBA Compressed ASTC4X4 UNorm
        {16, 5, 5, 1, {0, 1, 2, 3}, 4, 131, 132, 131, 49, 29, 3, 1, "ASTC5X5",
            0x1d},  // 131 RGBA Compressed ASTC5X5 sRGB
        {16, 5, 5, 1, {0, 1, 2, 3}, 8, 132, 132, 131, 49, 29, 3, 1, "ASTC5X5",
            0x19},  // 132 RGBA Compressed ASTC5X5 UNorm
        {16, 6, 6, 1, {0, 1, 2, 3}, 4, 133, 134, 133, 50, 29, 3, 1, "ASTC6X6",
            0x1d},  // 133 RGBA Compressed ASTC6X6 sRGB
        {16, 6, 6, 1, {0, 1, 2, 3}, 8, 134, 134, 133, 50, 29, 3, 1, "ASTC6X6",
            0x19},  // 134 RGBA Compressed ASTC6X6 UNorm
        {16, 8, 8, 1, {0, 1, 2, 3}, 4, 135, 136, 135, 51, 29, 3, 1, "ASTC8X8",
            0x1d},  // 135 RGBA Compressed ASTC8X8 sRGB
        {16, 8, 8, 1, {0, 1, 2, 3}, 8, 136, 136, 135, 51, 29, 3, 1, "ASTC8X8",
            0x19},  // 136 RGBA Compressed ASTC8X8 UNorm
        {16, 10, 10, 1, {0, 1, 2, 3}, 4, 137, 138, 137, 52, 29, 3, 1, "ASTC10X10",
            0x1d},  // 137 RGBA Compressed ASTC10X10 sRGB
        {16, 10, 10, 1, {0, 1, 2, 3}, 8, 138, 138, 137, 52, 29, 3, 1, "ASTC10X10",
            0x19},  // 138 RGBA Compressed ASTC10X10 UNorm
        {16, 12, 12, 1, {0, 1, 2, 3}, 4, 139, 140, 139, 53, 29, 3, 1, "ASTC12X12",
            0x1d},  // 139 RGBA Compressed ASTC12X12 sRGB
        {16, 12, 12, 1, {0, 1, 2, 3}, 8, 140, 140, 139, 53, 29, 3, 1, "ASTC12X12",
            0x19},                                                          // 140 RGBA Compressed ASTC12X12 UNorm
        {2, 2, 2, 2, {4, 4, 4, 5}, 0, 0, 141, 141, 21, 29, 3, 0, "", 0x0},  // 141 YUV
        {2, 1, 1, 1, {0, 1, 2, 3}, 66, 0, 142, 142, 13, 1, 3, 1, "RGBA4", 0x11a},  // 142 RGBA4
        {2, 1, 1, 1, {0, 1, 2, 3}, 66, 0, 143, 143, 13, 3, 3, 1, "RGBA4", 0x11a},  // 143 RGBA4
        {2, 2, 2, 2, {4, 4, 4, 5}, 0, 0, 144, 144, 0, 21, 3, 0, "Video", 0x0},     // 144 YUV
        {16, 4, 4, 1, {0, 1, 2, 3}, 73, 145, 145, 145, 66, 29, 3, 1, "ASTC4X4",
            0x91},  // 145 RGBA Compressed ASTC4X4 UFloat
        {16, 5, 5, 1, {0, 1, 2, 3}, 73, 146, 146, 146, 67, 29, 3, 1, "ASTC5X5",
            0x91},  // 146 RGBA Compressed ASTC5X5 UFloat
        {16, 6, 6, 1, {0, 1, 2, 3}, 73, 147, 147, 147, 68, 29, 3, 1, "ASTC6X6",
            0x91},  // 147 RGBA Compressed ASTC6X6 UFloat
        {16, 8, 8, 1, {0, 1, 2, 3}, 73, 148, 148, 148, 69, 29, 3, 1, "ASTC8X8",
            0x91},  // 148 RGBA Compressed ASTC8X8 UFloat
        {16, 10, 10, 1, {0, 1, 2, 3}, 73, 149, 149, 149, 70, 29, 3, 1, "ASTC10X10",
            0x91},  // 149 RGBA Compressed ASTC10X10 UFloat
        {16, 12, 12, 1, {0, 1, 2, 3}, 73, 150, 150, 150, 71, 29, 3, 1, "ASTC12X12",
            0x91},  // 150 RGBA Compressed ASTC12X12 UFloat
    };

    const FormatTable& Table()
    {
        // Built once, on the first call; C++ makes concurrent first callers wait until the
        // constructor has finished. The table is const afterwards and can be read without locking.
        static const FormatTable s_Table;
        return s_Table;
    }

    // True when at least one bit of the mask is set, so a test that needs several bits together
    // must use HasBoth instead.
    bool HasFlag(GraphicsFormat format, uint32_t flag)
    {
        return (GetGraphicsFormatDesc(format).flags & flag) != 0;
    }
}

// The returned reference points into the static table, so callers may keep it. An out-of-range
// number yields row 0 rather than an out-of-bounds read.
const GraphicsFormatDesc& GetGraphicsFormatDesc(GraphicsFormat format)
{
    return Table().rows[IsValidGraphicsFormat(format) ? format : 0];
}

// Counts a whole block: DXT1 returns 8 for its 4x4 pixels, RGBA8 returns 4 for its single pixel,
// and the none format returns 0.
uint32_t GetBlockSize(GraphicsFormat format)
{
    return GetGraphicsFormatDesc(format).blockSize;
}

bool IsCompressedFormat(GraphicsFormat format)
{
    return HasFlag(format, kFormatPropertyCompressed);
}

bool IsSRGBFormat(GraphicsFormat format)
{
    return HasFlag(format, kFormatPropertySRGB);
}

// Covers compressed and depth formats as well, such as BC6H and D32 SFloat; use IsFloat32Format or
// IsHalfFormat when the component width matters.
bool IsFloatFormat(GraphicsFormat format)
{
    return HasFlag(format, kFormatPropertyFloat);
}

// Means unnormalized integer values. S8 UInt qualifies, but D24 UNorm S8 UInt does not, because
// its flags describe the depth part.
bool IsIntegerFormat(GraphicsFormat format)
{
    return HasFlag(format, kFormatPropertyInteger);
}

// Besides the D16, D24 and D32 rows, this accepts 142 and 143, whose flags 0x11a include the depth
// bit.
bool IsDepthFormat(GraphicsFormat format)
{
    return HasFlag(format, kFormatPropertyDepth);
}

// Combined formats 92 and 94 are both depth and stencil; 95 is stencil only.
bool IsStencilFormat(GraphicsFormat format)
{
    return HasFlag(format, kFormatPropertyStencil);
}

// The block-minimum flag is set on rows 110 to 128. PVRTC 2BPP has 16x8 blocks and gives 16, ETC
// gives 4, while DXT1 lacks the flag and gives 1 despite its 4x4 block.
uint32_t GetMinimumTextureDimension(GraphicsFormat format)
{
    const GraphicsFormatDesc& d = GetGraphicsFormatDesc(format);
    if ((d.flags & kFormatPropertyBlockMinimum) == 0)
        return 1;
    return std::max<uint32_t>({d.blockWidth, d.blockHeight, d.blockDepth});
}

uint64_t ComputeTextureSize(int width, int height, GraphicsFormat format)
{
    if (width < 1 || height < 1)
        return 0;
    // This is still row 0 for an invalid format; the check below returns before its zero block
    // dimensions can be used as divisors.
    const GraphicsFormatDesc& d = GetGraphicsFormatDesc(format);
    const uint64_t minimum = GetMinimumTextureDimension(format);
    // The larger block dimension applies to both axes, so a 4x4 level in PVRTC 2BPP is sized as
    // 16x16. The 64-bit type also keeps the products below from overflowing int.
    uint64_t w = std::max<uint64_t>(width, minimum);
    uint64_t h = std::max<uint64_t>(height, minimum);
    if (!IsValidGraphicsFormat(format) || d.blockWidth == 0 || d.blockHeight == 0)
        return 0;
    // PVRTC, ETC and EAC are sized by bit rate, not by whole blocks. This range matches the rows
    // carrying the block-minimum flag, so the two must change together.
    if (format >= 110 && format <= 128)
    {
        // PVRTC 2BPP gives 32 * 8 / 16 / 8 = 2 bits and ETC gives 8 * 8 / 4 / 4 = 4. The divisions
        // are exact for the rows in this range.
        const uint64_t bitsPerPixel = (d.blockSize * 8u / d.blockWidth) / d.blockHeight;
        w = std::max<uint64_t>(w, d.blockWidth);
        h = std::max<uint64_t>(h, d.blockHeight);
        // Adding 7 rounds up to whole bytes. A 16x16 level at 2 bits takes 512 bits, or 64 bytes.
        return (bitsPerPixel * w * h + 7) / 8;
    }
    // Partial blocks at the edges are stored in full: 5x5 in DXT1 needs 2x2 blocks of 8 bytes, 32
    // bytes in all.
    if (d.flags & kFormatPropertyCompressed)
        return d.blockSize * ((w + d.blockWidth - 1) / d.blockWidth) * ((h + d.blockHeight - 1) / d.blockHeight);
    // Formats without the compressed flag count blockSize per pixel. That includes the YUV rows
    // 141 and 144, whose block dimensions are 2 but are not divided out here.
    return d.blockSize * w * h;
}

// Subtracts the levels that would lie below the format's minimum size. For 256x64 in PVRTC 2BPP
// that is 9 - 5 + 1 = 5 levels, with widths 256, 128, 64, 32 and 16; with a minimum of 1 all 9
// remain.
int ComputeMipCountForFormat(int width, int height, int depth, GraphicsFormat format)
{
    if (width == 0 || height == 0 || depth == 0)
        return 0;
    const float largest = static_cast<float>(std::max({width, height, depth}));
    const float minimum = static_cast<float>(GetMinimumTextureDimension(format));
    return static_cast<int>(std::log2(largest) + 1.0f) - static_cast<int>(std::log2(minimum) + 1.0f) + 1;
}

int CalculateMipMapCount3D(int width, int height, int depth)
{
    // The extra 0 turns all-negative input into 0, and the early return keeps 0 away from
    // __builtin_clz, whose result is undefined for it.
    const uint32_t largest = static_cast<uint32_t>(std::max({width, height, depth, 0}));
    if (largest == 0)
        return 0;
    // The position of the highest set bit, in exact integer arithmetic: 256 and 300 both have 23
    // leading zeros and give 9 levels. No format minimum is applied.
    return 32 - __builtin_clz(largest);
}

// Set for formats with one or two alpha bits, such as RGB5A1 and RGB10A2. DXT1 is flagged too,
// although GetAlphaComponents returns 0 for it.
bool HasLowPrecisionAlpha(GraphicsFormat format)
{
    return HasFlag(format, kFormatPropertyLowPrecisionAlpha);
}

namespace
{
    // Tests the masks separately because a single test against a | b would accept a format that
    // has just one of them.
    bool HasBoth(GraphicsFormat format, uint32_t a, uint32_t b)
    {
        const uint32_t flags = GetGraphicsFormatDesc(format).flags;
        return (flags & a) != 0 && (flags & b) != 0;
    }

    // Compares the real block size with what equal-width components would need. RGBA16 SFloat has
    // 8 = 4 * 2 bytes and matches width 2; RG11B10 has 4 bytes where three components need 6 or
    // 12, so it matches neither width.
    bool IsUncompressedFloatOfWidth(GraphicsFormat format, uint32_t componentBytes)
    {
        const GraphicsFormatDesc& d = GetGraphicsFormatDesc(format);
        if ((d.flags & kFormatPropertyFloat) == 0 || (d.flags & kFormatPropertyCompressed) != 0)
            return false;
        const uint32_t expected = uint32_t(d.blockWidth) * d.blockHeight * d.blockDepth *
            (uint32_t(d.colorComponents) + d.alphaComponents) * componentBytes;
        return d.blockSize == expected;
    }
}

// sRGB formats qualify too, since they also carry both bits. D16 UNorm does not: its flags 0x10a
// lack the unsigned bit.
bool IsUNormFormat(GraphicsFormat format)
{
    return HasBoth(format, kFormatPropertyNormalized, kFormatPropertyUnsigned);
}

bool IsSNormFormat(GraphicsFormat format)
{
    return HasBoth(format, kFormatPropertyNormalized, kFormatPropertySigned);
}

// S8 UInt returns false here although IsIntegerFormat accepts it, because its row has no unsigned
// bit.
bool IsUIntFormat(GraphicsFormat format)
{
    return HasBoth(format, kFormatPropertyInteger, kFormatPropertyUnsigned);
}

bool IsSIntFormat(GraphicsFormat format)
{
    return HasBoth(format, kFormatPropertyInteger, kFormatPropertySigned);
}

// D32 SFloat qualifies as well: its row counts depth as one colour component of 4 bytes.
bool IsFloat32Format(GraphicsFormat format)
{
    return IsUncompressedFloatOfWidth(format, 4);
}

bool IsHalfFormat(GraphicsFormat format)
{
    return IsUncompressedFloatOfWidth(format, 2);
}

bool IsPacked16BitFormat(GraphicsFormat format)
{
    const GraphicsFormatDesc& d = GetGraphicsFormatDesc(format);
    // Selects rows 66 to 72. The upper bound leaves out 141 to 144, which also have 2-byte blocks
    // and three colour components.
    return d.colorComponents >= 3 && d.blockSize == 2 && format < 141;
}

bool IsPVRTCFormat(GraphicsFormat format)
{
    return format >= 110 && format <= 117;
}

bool IsASTCFormat(GraphicsFormat format)
{
    // Two ranges: 129 to 140 hold the sRGB and UNorm variants and 145 to 150 the UFloat ones, with
    // the YUV and RGBA4 rows lying between them.
    return (format >= 129 && format <= 140) || (format >= 145 && format <= 150);
}

// Depth and stencil count as colour components in the table, so D24 UNorm S8 UInt returns 2.
uint32_t GetColorComponents(GraphicsFormat format)
{
    return GetGraphicsFormatDesc(format).colorComponents;
}

uint32_t GetAlphaComponents(GraphicsFormat format)
{
    return GetGraphicsFormatDesc(format).alphaComponents;
}

// A format without a linear counterpart returns itself. The sRGB rows 81, 83 and 85 do so, which
// means the result can still be sRGB.
GraphicsFormat GetLinearFormat(GraphicsFormat format)
{
    return static_cast<GraphicsFormat>(GetGraphicsFormatDesc(format).linearFormat);
}

// Returns the format unchanged when it has no sRGB counterpart, so callers can compare input and
// output to detect that: 8 gives 4, but 24 gives 24.
GraphicsFormat GetSRGBFormat(GraphicsFormat format)
{
    return static_cast<GraphicsFormat>(GetGraphicsFormatDesc(format).sRGBFormat);
}

int32_t GetTextureFormat(GraphicsFormat format)
{
    return GetGraphicsFormatDesc(format).textureFormat;
}

// 0 is a real result here, given for formats 4 and 8, which is why "none" is 29 instead of 0.
int32_t GetRenderTextureFormat(GraphicsFormat format)
{
    return GetGraphicsFormatDesc(format).renderTextureFormat;
}

uint32_t GetGraphicsFormatRowSize(int width, GraphicsFormat format)
{
    const GraphicsFormatDesc& d = GetGraphicsFormatDesc(format);
    if (d.blockWidth == 0 || width <= 0)
        return 0;
    // Multiplies before dividing, in 64 bits, so wide rows neither overflow nor lose precision
    // early. For block formats it is the size of one row of blocks: 256 pixels of DXT1 take 256 *
    // 8 / 4 = 512 bytes.
    return uint32_t(uint64_t(width) * d.blockSize / d.blockWidth);
}

uint64_t ComputeTextureSizeSlices(int width, int height, int slices, GraphicsFormat format)
{
    // A negative slice count must be clamped before the cast, or it would become a huge unsigned
    // factor.
    return ComputeTextureSize(width, height, format) * uint64_t(std::max(slices, 0));
}

uint64_t ComputeMipLevelSize(int width, int height, GraphicsFormat format, int mip)
{
    // Each axis stops at 1 on its own, so mip 7 of 256x64 is 2x1. The shift requires mip to be
    // between 0 and 31.
    return ComputeTextureSize(std::max(width >> mip, 1), std::max(height >> mip, 1), format);
}

// Depth halves along with width and height. A 4x4x4 RGBA8 chain of 3 levels is 64 * 4 + 16 * 2 + 4
// * 1 = 292 bytes.
uint64_t ComputeMipChainSize3D(int width, int height, int depth, GraphicsFormat format, int mips)
{
    uint64_t total = 0;
    // The cap of 32 keeps the shifts within the width of int. Levels past the end of the chain
    // still count, each at size 1x1x1, so callers must pass the real mip count.
    for (int i = 0; i < mips && i < 32; ++i)
        total += ComputeMipLevelSize(width, height, format, i) * uint64_t(std::max(depth >> i, 1));
    return total;
}

uint64_t ComputeMipChainSize(int width, int height, GraphicsFormat format, int mips)
{
    return ComputeMipChainSize3D(width, height, 1, format, mips);
}

// Unlike ComputeMipChainSize3D, this applies no minimum dimension: one 4x4 level in PVRTC 2BPP is
// a single 32-byte block here, against 64 bytes there. Keep the two apart when sizing buffers.
uint64_t ComputeVolumeMipChainSize(int width, int height, int depth, GraphicsFormat format, int mips)
{
    const GraphicsFormatDesc& d = GetGraphicsFormatDesc(format);
    // The none format and invalid numbers have zero block dimensions, which would otherwise be
    // divisors below.
    if (d.blockWidth == 0 || d.blockHeight == 0)
        return 0;
    uint64_t total = 0;
    for (int i = 0; i < mips && i < 32; ++i)
    {
        const uint64_t w = uint64_t(std::max(width >> i, 1)), h = uint64_t(std::max(height >> i, 1));
        total += uint64_t(d.blockSize) * uint64_t(std::max(depth >> i, 1)) * ((w + d.blockWidth - 1) / d.blockWidth) *
            ((h + d.blockHeight - 1) / d.blockHeight);
    }
    return total;
}

uint64_t ComputeBlockMipChainSize(int width, int height, GraphicsFormat format, int mips)
{
    return ComputeVolumeMipChainSize(width, height, 1, format, mips);
}

core::string GetFormatString(GraphicsFormat format)
{
    if (!IsValidGraphicsFormat(format) || format == kGraphicsFormatNone)
        return "None";
    // The generic path would name this row "R8 UNorm", since it has one colour component and its
    // swizzle refers only to R.
    if (format == 53)
        return "Luminance8 UNorm";
    if (format == 141 || format == 144)
        return "YUV";
    const GraphicsFormatDesc& d = GetGraphicsFormatDesc(format);
    core::string name;
    // Packed formats have unequal channel widths, so their name comes from the table instead of
    // letters plus a bit count.
    if (d.flags & kFormatPropertyPacked)
        name = d.name;
    else if (d.colorComponents == 0 && d.alphaComponents == 1)
        name = "Alpha";
    else
    {
        static const char kLetters[] = "RGBA";
        // Letters follow the swizzle order, so {2, 1, 0, 3} spells "BGRA" and {3, 0, 1, 2} spells
        // "ARGB". The constants 4 and 5 add no letter.
        for (int i = 0; i < 4; ++i)
            if (d.swizzle[i] >= 0 && d.swizzle[i] <= 3)
                name += kLetters[d.swizzle[i]];
    }
    if (d.flags & kFormatPropertyCompressed)
    {
        name += " Compressed ";
        name += d.name;
    }
    else if ((d.flags & kFormatPropertyPacked) == 0)
    {
        // Bits per component: BGRA8 has 4 * 8 / 4 = 8, which turns "BGRA" into "BGRA8".
        const uint32_t components = uint32_t(d.colorComponents) + d.alphaComponents;
        if (components != 0)
            name += std::to_string(d.blockSize * 8u / components).c_str();
    }
    // Depth and stencil names already include their number types. Rows 142 and 143 leave here as
    // well and print plain "RGBA4", where row 66 goes on to become "RGBA4 UNorm".
    if (d.flags & (kFormatPropertyDepth | kFormatPropertyStencil))
        return name;
    const bool isUnsigned = (d.flags & kFormatPropertyUnsigned) != 0, isSigned = (d.flags & kFormatPropertySigned) != 0;
    // sRGB must be tested first because sRGB rows also have the normalized bit and would otherwise
    // print " UNorm".
    if (d.flags & kFormatPropertySRGB)
        name += " sRGB";
    else if (d.flags & kFormatPropertyFloat)
        name += isUnsigned ? " UFloat" : (isSigned ? " SFloat" : "");
    else if (d.flags & kFormatPropertyNormalized)
        name += isUnsigned ? " UNorm" : (isSigned ? " SNorm" : "");
    else if (d.flags & kFormatPropertyInteger)
        name += isUnsigned ? " UInt" : (isSigned ? " SInt" : "");
    return name;
}

void ReportFormatDecompression(GraphicsFormat format)
{
    // The temporary string lives until the end of the full expression, so the pointer from c_str()
    // stays valid during the call.
    ConsolePrintf("WARNING: %s format is not supported, decompressing texture\n", GetFormatString(format).c_str());
}

namespace
{
    constexpr struct
    {
        uint32_t usage;
        int samples;
    } kMSAATable[4] = {{4, 1}, {11, 2}, {12, 4}, {13, 8}};
}

// Only exact matches count: 4 samples give index 2, while 3 or 16 fall back to index 0, the
// single-sample row.
int GetMSAAIndex(int samples)
{
    for (int i = 0; i < 4; ++i)
        if (kMSAATable[i].samples == samples)
            return i;
    return 0;
}

uint32_t GetMSAAUsage(int samples)
{
    // GetMSAAIndex returns 0 to 3 for any input, so the lookup stays in bounds; 4 samples read row
    // 2 and give 12.
    return kMSAATable[GetMSAAIndex(samples)].usage;
}
