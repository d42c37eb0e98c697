/*
 * Checks the translation between graphics formats, Metal pixel formats and Metal vertex formats,
 * and the usage words that InitMetalFormatCaps derives from a device. Most tests walk a table of
 * literal expectations and compare it with the lookup functions, so a changed mapping shows up as
 * the id named in the trace or message. Some answers depend on the OS version, which is set
 * globally and put back by a scope object, or on the feature sets, sample counts and capability
 * flags, which must be set before the caps are filled. The caps are filled again after each such
 * change, because the words are computed at that moment.
 */
#include <gtest/gtest.h>

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalFormats.h"

namespace
{
    // One expected mapping. Several graphics formats can share a Metal format, but the way back
    // yields one of them: 3, 4, 56 and 87 all map to 71, and 71 maps back to 4, so only row 4 has
    // `reverse` set.
    struct PixelFormatRow
    {
        GraphicsFormat format;
        MTLPixelFormat metal;
        // The graphics format reported through the second argument. It need not agree with the
        // reverse mapping: 53 is stored as 53, although its Metal format 10 maps back to 5.
        GraphicsFormat stored;
        bool reverse;  // the Metal format maps back to this graphics format
    };

    // Every mapped graphics format, as the format tables give it (iOS 11 and later for 78).
    const PixelFormatRow kExpectedPixelFormats[] = {
        {1, 11, 1, true},
        {2, 31, 2, true},
        {3, 71, 4, false},
        {4, 71, 4, true},
        {5, 10, 5, true},
        {6, 30, 6, true},
        {7, 70, 8, false},
        {8, 70, 8, true},
        {9, 12, 9, true},
        {10, 32, 10, true},
        {11, 72, 12, false},
        {12, 72, 12, true},
        {13, 13, 13, true},
        {14, 33, 14, true},
        {15, 73, 16, false},
        {16, 73, 16, true},
        {17, 14, 17, true},
        {18, 34, 18, true},
        {19, 74, 20, false},
        {20, 74, 20, true},
        {21, 20, 21, true},
        {22, 60, 22, true},
        {23, 110, 24, false},
        {24, 110, 24, true},
        {25, 22, 25, true},
        {26, 62, 26, true},
        {27, 112, 28, false},
        {28, 112, 28, true},
        {29, 23, 29, true},
        {30, 63, 30, true},
        {31, 113, 32, false},
        {32, 113, 32, true},
        {33, 24, 33, true},
        {34, 64, 34, true},
        {35, 114, 36, false},
        {36, 114, 36, true},
        {37, 53, 37, true},
        {38, 103, 38, true},
        {39, 123, 40, false},
        {40, 123, 40, true},
        {41, 54, 41, true},
        {42, 104, 42, true},
        {43, 124, 44, false},
        {44, 124, 44, true},
        {45, 25, 45, true},
        {46, 65, 46, true},
        {47, 115, 48, false},
        {48, 115, 48, true},
        {49, 55, 49, true},
        {50, 105, 50, true},
        {51, 125, 52, false},
        {52, 125, 52, true},
        {53, 10, 53, false},
        {54, 1, 54, true},
        {55, 20, 55, false},
        {56, 71, 4, false},
        {57, 81, 57, true},
        {58, 70, 8, false},
        {59, 80, 59, true},
        {60, 72, 12, false},
        {61, 72, 12, false},
        {62, 73, 16, false},
        {63, 73, 16, false},
        {64, 74, 20, false},
        {65, 74, 20, false},
        {66, 42, 66, true},
        {67, 42, 66, false},
        {68, 40, 68, false},
        {69, 40, 69, true},
        {70, 41, 70, true},
        {71, 41, 70, false},
        {72, 43, 72, true},
        {73, 93, 73, true},
        {74, 92, 74, true},
        {75, 90, 75, true},
        {76, 91, 76, true},
        {78, 94, 78, true},
        {81, 555, 83, false},
        {82, 554, 84, false},
        {83, 555, 83, true},
        {84, 554, 84, true},
        {85, 553, 85, true},
        {86, 552, 86, true},
        {87, 71, 4, false},
        {88, 70, 8, false},
        {89, 125, 89, false},
        {93, 252, 93, true},
        {94, 260, 94, true},
        {95, 253, 95, true},
        {110, 161, 110, true},
        {111, 160, 111, true},
        {112, 163, 112, true},
        {113, 162, 113, true},
        {114, 165, 114, true},
        {115, 164, 115, true},
        {116, 167, 116, true},
        {117, 166, 117, true},
        {118, 180, 118, false},
        {119, 181, 119, true},
        {120, 180, 120, true},
        {121, 183, 121, true},
        {122, 182, 122, true},
        {123, 179, 123, true},
        {124, 178, 124, true},
        {125, 170, 125, true},
        {126, 172, 126, true},
        {127, 174, 127, true},
        {128, 176, 128, true},
        {129, 186, 129, true},
        {130, 204, 130, true},
        {131, 188, 131, true},
        {132, 206, 132, true},
        {133, 190, 133, true},
        {134, 208, 134, true},
        {135, 194, 135, true},
        {136, 212, 136, true},
        {137, 198, 137, true},
        {138, 216, 138, true},
        {139, 200, 139, true},
        {140, 218, 140, true},
        {141, 240, 141, true},
        {142, 260, 142, false},
        {143, 252, 143, false},
        {144, 240, 144, false},
    };

    // Sets the OS version for one test and puts 12.0.0 back on every exit, including an early
    // return from a failed assertion. It does not remember the previous version, so an inner scope
    // would not restore an outer one.
    struct OSVersionScope
    {
        OSVersionScope(int major, int minor) { mtl::SetOSVersion(major, minor, 0); }
        ~OSVersionScope() { mtl::SetOSVersion(12, 0, 0); }
    };
}

TEST(MetalFormats, EveryGraphicsFormatMapsAsTheTablesSay)
{
    OSVersionScope ios11(11, 0);
    // Cursor into the table, moved on only when a row matches. The rows must therefore stay in
    // ascending format order; a misplaced row would hold the cursor, and the mapped formats after
    // it would be checked as unmapped.
    size_t row = 0;
    for (GraphicsFormat format = 0; format < kGraphicsFormatCount; ++format)
    {
        SCOPED_TRACE(format);
        // A value that is no graphics format, so the checks below also prove that the function
        // writes the result for formats without a mapping.
        GraphicsFormat stored = 9999;
        const MTLPixelFormat metal = GetMetalPixelFormat(format, &stored);
        const size_t rowCount = sizeof(kExpectedPixelFormats) / sizeof(kExpectedPixelFormats[0]);
        if (row < rowCount && kExpectedPixelFormats[row].format == format)
        {
            EXPECT_EQ(kExpectedPixelFormats[row].metal, metal);
            EXPECT_EQ(kExpectedPixelFormats[row].stored, stored);
            if (kExpectedPixelFormats[row].reverse)
                EXPECT_EQ(format, GetGraphicsFormatForMetal(metal));
            else
                EXPECT_NE(format, GetGraphicsFormatForMetal(metal));
            ++row;
        }
        else
        {
            // A format without a row has no Metal counterpart and is stored as itself.
            EXPECT_EQ(kMTLPixelFormatInvalid, metal);
            EXPECT_EQ(format, stored);
        }
    }
    EXPECT_EQ(8u, GetGraphicsFormatForMetal(kMTLPixelFormatRGBA8Unorm));
    // A Metal format can be valid and still have no graphics format; the answer is then 0, the
    // same as for the invalid format.
    EXPECT_EQ(0u, GetGraphicsFormatForMetal(kMTLPixelFormatX32_Stencil8));
    EXPECT_EQ(0u, GetGraphicsFormatForMetal(kMTLPixelFormatInvalid));
    // Graphics format 142 maps to this Metal format too, but the way back gives 94.
    EXPECT_EQ(94u, GetGraphicsFormatForMetal(kMTLPixelFormatDepth32Float_Stencil8));
}

TEST(MetalFormats, BGR10A2ExistsFromIOS11)
{
    OSVersionScope ios10(10, 3);
    // The stored format is optional: null is accepted by this lookup.
    EXPECT_EQ(kMTLPixelFormatInvalid, GetMetalPixelFormat(78, nullptr));
    EXPECT_EQ(0u, GetGraphicsFormatForMetal(kMTLPixelFormatBGR10A2Unorm));
    GraphicsCaps caps;
    mtl::Device device;
    InitMetalFormatCaps(caps, device);
    EXPECT_EQ(0u, caps.formatUsage[78]);
    // Changes the version inside the running scope, whose destructor still puts 12.0.0 back. The
    // same caps object is filled again below, so its word for 78 has to be replaced, not kept from
    // the first pass.
    mtl::SetOSVersion(11, 0, 0);
    EXPECT_EQ(kMTLPixelFormatBGR10A2Unorm, GetMetalPixelFormat(78, nullptr));
    InitMetalFormatCaps(caps, device);
    EXPECT_NE(0u, caps.formatUsage[78] & 0x10);
}

TEST(MetalFormats, UsageWordsFollowTheDeviceAnswers)
{
    GraphicsCaps caps;
    mtl::Device device;
    // Sample counts and feature sets are inputs to the usage words, so both are fixed before the
    // caps are filled.
    device.SetSampleCounts({1, 4});
    device.SetFeatureSets({});
    InitMetalFormatCaps(caps, device);
    // These bits are masked out of the comparisons, which leaves the exact values to the remaining
    // bits. One of the masked usages, reading pixels, is checked separately for format 8 below.
    const uint32_t cpuBits = 0x40 | 0x80 | 0x100 | 0x200;
    EXPECT_EQ(0x1433u, caps.formatUsage[8] & ~cpuBits);
    // Differs from format 8 in one bit: 0x1433 without 0x20 is 0x1413.
    EXPECT_EQ(0x1413u, caps.formatUsage[16] & ~cpuBits);
    EXPECT_EQ(0x413u, caps.formatUsage[40] & ~cpuBits);  // 32-bit integer: no multisampling
    EXPECT_EQ(0x433u, caps.formatUsage[50] & ~cpuBits);
    EXPECT_EQ(3u, caps.formatUsage[54] & ~cpuBits);
    EXPECT_EQ(3u, caps.formatUsage[118] & ~cpuBits);
    EXPECT_EQ(0u, caps.formatUsage[130]) << "ASTC needs the second GPU family";
    EXPECT_EQ(0u, caps.formatUsage[84]) << "extended range needs the capability";
    // None of these ids has a row in the mapping table, so their words must stay zero.
    for (GraphicsFormat format : {0u, 77u, 90u, 91u, 92u, 96u, 103u, 109u, 145u, 150u})
        EXPECT_EQ(0u, caps.formatUsage[format]) << format;
    EXPECT_TRUE(caps.IsFormatSupported(8, kUsageReadPixels));

    device.SetFeatureSets({1});
    // Set before the refill, which reads the flag and leaves it in place. Formats 130 and 84 were
    // both zero above, so their new words come from the two changes made here.
    GetCapsMetal(caps).supportsExtendedRangeFormats = true;
    InitMetalFormatCaps(caps, device);
    EXPECT_EQ(3u, caps.formatUsage[130] & ~cpuBits);
    EXPECT_EQ(0x1433u, caps.formatUsage[84] & ~cpuBits);
}

TEST(MetalFormats, DepthAttachmentsAreAlways32BitFloat)
{
    // GetMetalDepthFormat takes no caps argument, so the shared caps are filled here and not a
    // local object.
    GraphicsCaps& caps = GetGraphicsCaps();
    mtl::Device device;
    InitMetalFormatCaps(caps, device);
    EXPECT_EQ(kMTLPixelFormatDepth32Float_Stencil8, GetMetalDepthFormat(2));
    EXPECT_EQ(kMTLPixelFormatDepth32Float, GetMetalDepthFormat(1));
    EXPECT_EQ(kMTLPixelFormatInvalid, GetMetalDepthFormat(0));
    EXPECT_EQ(kMTLPixelFormatInvalid, GetMetalDepthFormat(7));
}

TEST(MetalFormats, PixelFormatProperties)
{
    struct Case
    {
        MTLPixelFormat format;
        // `bytes` is 0 where no size is known, which covers real formats such as 261 as well as
        // the unknown 999. For compressed formats the unit varies: ASTC 4x4 gives 16, a whole
        // block, while ETC2_RGB8 gives 3. `minBlock` falls back to 1, so it cannot tell an
        // uncompressed format from an unsupported one.
        uint32_t bytes, minBlock;
        bool copy, blend, stencil;
    };
    const Case cases[] = {
        {43, 0, 1, false, false, false},     // BGR5A1Unorm
        {253, 1, 1, false, false, true},     // Stencil8
        {261, 0, 1, false, false, true},     // X32_Stencil8
        {10, 1, 1, true, true, false},       // R8Unorm
        {53, 4, 1, true, false, false},      // R32Uint
        {260, 8, 1, false, false, true},     // Depth32Float_Stencil8
        {160, 8, 16, false, false, false},   // PVRTC 2 bpp
        {166, 8, 8, false, false, false},    // PVRTC 4 bpp
        {180, 3, 4, false, false, false},    // ETC2_RGB8
        {178, 4, 4, false, false, false},    // EAC_RGBA8
        {174, 8, 4, false, false, false},    // EAC_RG11
        {204, 16, 4, false, false, false},   // ASTC 4x4
        {218, 16, 12, false, false, false},  // ASTC 12x12
        {205, 0, 1, false, false, false},    // ASTC 5x4: not square
        {125, 16, 1, true, false, false},    // RGBA32Float
        {554, 4, 1, true, true, false},      // BGR10_XR
        {999, 0, 1, false, false, false},    // unknown
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(c.bytes, GetMetalBytesPerPixel(c.format));
        EXPECT_EQ(c.minBlock, GetMetalMinBlockSize(c.format));
        EXPECT_EQ(c.copy, IsMetalCopyColorFormat(c.format));
        EXPECT_EQ(c.blend, IsMetalBlendableFormat(c.format));
        EXPECT_EQ(c.stencil, HasMetalStencil(c.format));
    }
    // Checks both ends of each range and one value beyond: 186 to 218 for ASTC, 160 to 167 for
    // PVRTC.
    EXPECT_TRUE(IsMetalASTCFormat(186) && IsMetalASTCFormat(218) && !IsMetalASTCFormat(219));
    EXPECT_TRUE(IsMetalPVRTCFormat(160) && IsMetalPVRTCFormat(167) && !IsMetalPVRTCFormat(170));
    EXPECT_EQ(4, GetTextureFormatForMetal(71));
    // Texture formats are numbered apart from graphics formats: Metal format 60 gives 62 here but
    // graphics format 22, and 93 gives 22 here but graphics format 73.
    EXPECT_EQ(62, GetTextureFormatForMetal(60));
    EXPECT_EQ(22, GetTextureFormatForMetal(93));
    EXPECT_EQ(14, GetTextureFormatForMetal(80));
}

TEST(MetalFormats, VertexFormatsOfChannelsAndDataTypes)
{
    struct Case
    {
        uint8_t format, dimension;
        MTLVertexFormat expected;
    };
    // Within a channel format the result rises with the dimension: format 0 gives 28 for one
    // component and 31 for four. A result of 0 means invalid, as for dimension 0, the unknown
    // format 12, and formats 1 and 6 with a single component. The masked case works out as 0x23 &
    // 0xF = 3, hence 30.
    const Case channels[] = {
        {0, 1, 28}, {0, 4, 31}, {1, 1, 0}, {1, 2, 25}, {2, 4, 9}, {3, 2, 10}, {4, 3, 20}, {5, 4, 24}, {6, 2, 1},
        {7, 3, 5}, {8, 4, 15}, {9, 2, 16}, {10, 1, 36}, {11, 3, 34}, {6, 1, 0}, {0, 0, 0}, {12, 2, 0},
        {0, 0x23, 30},  // only the low four bits are the dimension
    };
    for (const Case& c : channels)
    {
        ChannelInfo channel = {0, 0, c.format, c.dimension};
        // The casts make the message show numbers; a uint8_t would be printed as a character.
        EXPECT_EQ(c.expected, GetMetalVertexFormat(channel)) << int(c.format) << "x" << int(c.dimension);
    }
    // MTLDataType: Float3 5, Half 16, Half2 17, UChar4 52, Short2 38, Float3x3 11, Half3 18, Char3 47, Bool 53.
    EXPECT_EQ(kMTLVertexFormatFloat3, GetMetalVertexFormatForDataType(5));
    EXPECT_EQ(kMTLVertexFormatHalf2, GetMetalVertexFormatForDataType(17));
    // 3 is the plain integer UChar4, not the normalized one, which is 9.
    EXPECT_EQ(3u, GetMetalVertexFormatForDataType(52));
    // Half and Short2 are refused here, although GetMetalDataTypeLayout below reports a vertex
    // format for both. The two functions are not interchangeable.
    EXPECT_EQ(kMTLVertexFormatInvalid, GetMetalVertexFormatForDataType(16));
    EXPECT_EQ(kMTLVertexFormatInvalid, GetMetalVertexFormatForDataType(38));
    EXPECT_EQ(kMTLVertexFormatInvalid, GetMetalVertexFormatForDataType(11));

    // Starts at a value that no expectation below uses, so the first check proves that the format
    // was written.
    MTLVertexFormat format = 77;
    // Three-component types take the room of four: Float3 is 16 bytes, not 12, Half3 is 8 and
    // Char3 is 4.
    EXPECT_EQ(16u, GetMetalDataTypeLayout(5, &format));
    EXPECT_EQ(kMTLVertexFormatFloat3, format);
    EXPECT_EQ(64u, GetMetalDataTypeLayout(11, &format));
    // A matrix has a size but no vertex format, and the Float3 left by the previous call must be
    // overwritten.
    EXPECT_EQ(kMTLVertexFormatInvalid, format);
    EXPECT_EQ(8u, GetMetalDataTypeLayout(18, &format));
    EXPECT_EQ(4u, GetMetalDataTypeLayout(47, &format));
    EXPECT_EQ(5u, format);
    EXPECT_EQ(2u, GetMetalDataTypeLayout(16, &format));
    EXPECT_EQ(kMTLVertexFormatHalf, format);
    EXPECT_EQ(4u, GetMetalDataTypeLayout(38, &format));
    EXPECT_EQ(16u, format);  // Short2
    // Bool also has a size without a vertex format.
    EXPECT_EQ(1u, GetMetalDataTypeLayout(53, &format));
    EXPECT_EQ(kMTLVertexFormatInvalid, format);
    EXPECT_EQ(0u, GetMetalDataTypeLayout(1, &format));
    // A size of 0 marks a type without a layout, and the format pointer may be null.
    EXPECT_EQ(0u, GetMetalDataTypeLayout(57, nullptr));
}
