/*
 * Translates between the engine's format numbers and Metal's for textures, vertex data and shader
 * data types, and records what each graphics format can be used for. GetMetalPixelFormat reads a
 * compact grid for formats 1 to 52 and a row list for later ones; GetGraphicsFormatForMetal
 * searches the same tables backwards, so an edited row can affect both directions. The size, block
 * and capability queries share one sorted table and its binary search. InitMetalFormatCaps writes
 * the usage bits of GraphicsCaps, and GetMetalDepthFormat asks the caps for support, so they have
 * to be filled before it is called.
 */
#include "Runtime/GfxDevice/metal/MetalFormats.h"

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"

namespace
{
    // Formats 1 to 52: per channel kind, the Metal formats of R, RG and RGBA (RGB is stored as RGBA).
    const MTLPixelFormat kMetalFormatsByKind[13][3] = {
        {11, 31, 71},    // 8-bit sRGB
        {10, 30, 70},    // 8-bit UNorm
        {12, 32, 72},    // 8-bit SNorm
        {13, 33, 73},    // 8-bit UInt
        {14, 34, 74},    // 8-bit SInt
        {20, 60, 110},   // 16-bit UNorm
        {22, 62, 112},   // 16-bit SNorm
        {23, 63, 113},   // 16-bit UInt
        {24, 64, 114},   // 16-bit SInt
        {53, 103, 123},  // 32-bit UInt
        {54, 104, 124},  // 32-bit SInt
        {25, 65, 115},   // 16-bit SFloat
        {55, 105, 125},  // 32-bit SFloat
    };

    // Several rows may name the same Metal format, since different graphics formats can share one
    // storage.
    struct MetalFormatRow
    {
        uint16_t graphicsFormat;
        uint16_t metalFormat;
        // The graphics format the data really has in Metal. Format 67 is held as 66, and both rows
        // give Metal format 42.
        uint16_t storedAs;  // 0: itself
        // Set in at most one row per Metal format, so the way back has one answer. It stays false
        // where the grid already holds the Metal format, as the grid is searched first: 53 maps to
        // 10, but 10 maps back to 5.
        bool reverse;       // GetGraphicsFormatForMetal answers this row's format
    };

    // Formats 53 to 144 that Metal stores (78 is handled on its own).
    const MetalFormatRow kMetalFormatRows[] = {
        {53, 10, 0, false},
        {54, 1, 0, true},
        {55, 20, 0, false},
        {56, 71, 4, false},
        {57, 81, 0, true},
        {58, 70, 8, false},
        {59, 80, 0, true},
        {60, 72, 12, false},
        {61, 72, 12, false},
        {62, 73, 16, false},
        {63, 73, 16, false},
        {64, 74, 20, false},
        {65, 74, 20, false},
        {66, 42, 0, true},
        {67, 42, 66, false},
        {68, 40, 0, false},
        {69, 40, 0, true},
        {70, 41, 0, true},
        {71, 41, 70, false},
        {72, 43, 0, true},
        {73, 93, 0, true},
        {74, 92, 0, true},
        {75, 90, 0, true},
        {76, 91, 0, true},
        {81, 555, 83, false},
        {82, 554, 84, false},
        {83, 555, 0, true},
        {84, 554, 0, true},
        {85, 553, 0, true},
        {86, 552, 0, true},
        {87, 71, 4, false},
        {88, 70, 8, false},
        {89, 125, 0, false},
        {93, 252, 0, true},
        {94, 260, 0, true},
        {95, 253, 0, true},
        {110, 161, 0, true},
        {111, 160, 0, true},
        {112, 163, 0, true},
        {113, 162, 0, true},
        {114, 165, 0, true},
        {115, 164, 0, true},
        {116, 167, 0, true},
        {117, 166, 0, true},
        {118, 180, 0, false},
        {119, 181, 0, true},
        {120, 180, 0, true},
        {121, 183, 0, true},
        {122, 182, 0, true},
        {123, 179, 0, true},
        {124, 178, 0, true},
        {125, 170, 0, true},
        {126, 172, 0, true},
        {127, 174, 0, true},
        {128, 176, 0, true},
        {129, 186, 0, true},
        {130, 204, 0, true},
        {131, 188, 0, true},
        {132, 206, 0, true},
        {133, 190, 0, true},
        {134, 208, 0, true},
        {135, 194, 0, true},
        {136, 212, 0, true},
        {137, 198, 0, true},
        {138, 216, 0, true},
        {139, 200, 0, true},
        {140, 218, 0, true},
        {141, 240, 0, true},
        {142, 260, 0, false},
        {143, 252, 0, false},
        {144, 240, 0, false},
    };

    // Not in the rows because its answer depends on the OS version.
    const GraphicsFormat kFormatBGR10A2UNorm = 78;

    // Independent bits: 32-bit UInt (53) has the copy bit without the blend bit.
    enum MetalFormatFlags : uint8_t
    {
        kMetalFormatCopy = 1,
        kMetalFormatBlend = 2,
        kMetalFormatStencil = 4,
    };

    struct MetalFormatProperties
    {
        uint16_t metalFormat;
        // 0 for some listed formats, such as 43. For 4x4 ASTC (186) it is the 16 bytes of a whole
        // block, not of a pixel.
        uint8_t bytes;
        // Never 0, not even for unlisted formats, so a caller can divide by it.
        uint8_t minBlock;
        uint8_t flags;
    };

    // Sorted by Metal format; a format not listed has the values {0, 1, none}.
    const MetalFormatProperties kMetalFormatProperties[] = {
        {1, 1, 1, 0},
        {10, 1, 1, kMetalFormatCopy | kMetalFormatBlend},
        {11, 1, 1, kMetalFormatCopy | kMetalFormatBlend},
        {12, 1, 1, 0},
        {13, 1, 1, 0},
        {14, 1, 1, 0},
        {20, 2, 1, kMetalFormatCopy | kMetalFormatBlend},
        {22, 2, 1, 0},
        {23, 2, 1, 0},
        {24, 2, 1, 0},
        {25, 2, 1, kMetalFormatCopy | kMetalFormatBlend},
        {30, 2, 1, kMetalFormatCopy | kMetalFormatBlend},
        {31, 2, 1, kMetalFormatCopy | kMetalFormatBlend},
        {32, 2, 1, 0},
        {33, 2, 1, 0},
        {34, 2, 1, 0},
        {40, 2, 1, kMetalFormatCopy | kMetalFormatBlend},
        {41, 2, 1, kMetalFormatCopy | kMetalFormatBlend},
        {42, 2, 1, kMetalFormatCopy | kMetalFormatBlend},
        {43, 0, 1, 0},
        {53, 4, 1, kMetalFormatCopy},
        {54, 4, 1, 0},
        {55, 4, 1, kMetalFormatCopy | kMetalFormatBlend},
        {60, 4, 1, kMetalFormatCopy | kMetalFormatBlend},
        {62, 4, 1, 0},
        {63, 4, 1, 0},
        {64, 4, 1, 0},
        {65, 4, 1, kMetalFormatCopy | kMetalFormatBlend},
        {70, 4, 1, kMetalFormatCopy | kMetalFormatBlend},
        {71, 4, 1, kMetalFormatCopy | kMetalFormatBlend},
        {72, 4, 1, 0},
        {73, 4, 1, 0},
        {74, 4, 1, 0},
        {80, 4, 1, kMetalFormatCopy | kMetalFormatBlend},
        {81, 4, 1, kMetalFormatCopy | kMetalFormatBlend},
        {90, 4, 1, kMetalFormatCopy | kMetalFormatBlend},
        {91, 4, 1, 0},
        {92, 4, 1, kMetalFormatCopy | kMetalFormatBlend},
        {93, 4, 1, kMetalFormatCopy | kMetalFormatBlend},
        {94, 4, 1, 0},
        {103, 8, 1, kMetalFormatCopy},
        {104, 8, 1, 0},
        {105, 8, 1, kMetalFormatCopy | kMetalFormatBlend},
        {110, 8, 1, kMetalFormatCopy | kMetalFormatBlend},
        {112, 8, 1, 0},
        {113, 8, 1, 0},
        {114, 8, 1, 0},
        {115, 8, 1, kMetalFormatCopy | kMetalFormatBlend},
        {123, 16, 1, kMetalFormatCopy},
        {124, 16, 1, 0},
        {125, 16, 1, kMetalFormatCopy},
        {160, 8, 16, 0},
        {161, 8, 16, 0},
        {162, 8, 8, 0},
        {163, 8, 8, 0},
        {164, 8, 16, 0},
        {165, 8, 16, 0},
        {166, 8, 8, 0},
        {167, 8, 8, 0},
        {170, 4, 4, 0},
        {172, 4, 4, 0},
        {174, 8, 4, 0},
        {176, 8, 4, 0},
        {178, 4, 4, 0},
        {179, 4, 4, 0},
        {180, 3, 4, 0},
        {181, 3, 4, 0},
        {182, 4, 4, 0},
        {183, 4, 4, 0},
        {186, 16, 4, 0},
        {187, 0, 1, 0},
        {188, 16, 5, 0},
        {189, 0, 1, 0},
        {190, 16, 6, 0},
        {192, 0, 1, 0},
        {193, 0, 1, 0},
        {194, 16, 8, 0},
        {195, 0, 1, 0},
        {196, 0, 1, 0},
        {197, 0, 1, 0},
        {198, 16, 10, 0},
        {199, 0, 1, 0},
        {200, 16, 12, 0},
        {204, 16, 4, 0},
        {205, 0, 1, 0},
        {206, 16, 5, 0},
        {207, 0, 1, 0},
        {208, 16, 6, 0},
        {210, 0, 1, 0},
        {211, 0, 1, 0},
        {212, 16, 8, 0},
        {213, 0, 1, 0},
        {214, 0, 1, 0},
        {215, 0, 1, 0},
        {216, 16, 10, 0},
        {217, 0, 1, 0},
        {218, 16, 12, 0},
        {240, 0, 1, 0},
        {241, 0, 1, 0},
        {250, 0, 1, 0},
        {252, 4, 1, 0},
        {253, 1, 1, kMetalFormatStencil},
        {255, 0, 1, 0},
        {260, 8, 1, kMetalFormatStencil},
        {261, 0, 1, kMetalFormatStencil},
        {262, 0, 1, 0},
        {552, 8, 1, kMetalFormatCopy | kMetalFormatBlend},
        {553, 8, 1, kMetalFormatCopy | kMetalFormatBlend},
        {554, 4, 1, kMetalFormatCopy | kMetalFormatBlend},
        {555, 4, 1, kMetalFormatCopy | kMetalFormatBlend},
    };

    // A lower-bound search: low ends at the first entry not below the format, which is a match
    // only if it is equal. Looking up 56 stops at the entry for 60 and answers kUnlisted. The
    // table must stay in ascending order, or entries would be missed.
    const MetalFormatProperties& FindMetalFormatProperties(MTLPixelFormat format)
    {
        static const MetalFormatProperties kUnlisted = {0, 0, 1, 0};
        size_t low = 0, high = sizeof(kMetalFormatProperties) / sizeof(kMetalFormatProperties[0]);
        while (low < high)
        {
            const size_t middle = (low + high) / 2;
            if (kMetalFormatProperties[middle].metalFormat < format)
                low = middle + 1;
            else
                high = middle;
        }
        const size_t count = sizeof(kMetalFormatProperties) / sizeof(kMetalFormatProperties[0]);
        // low equals count for a format above the last entry, so the range test has to come before
        // the access.
        return low < count && kMetalFormatProperties[low].metalFormat == format
            ? kMetalFormatProperties[low]
            : kUnlisted;
    }

    // One test serves both translations and the caps, so format 78 is not given usage bits on a
    // system where it translates to Invalid.
    bool HasBGR10A2Format()
    {
        return mtl::IsOSVersionAtLeast(11, 0);
    }
}

MTLPixelFormat GetMetalPixelFormat(GraphicsFormat format, GraphicsFormat* storedFormat)
{
    // The default answer; it also stands when the result is Invalid. The pointer may be null when
    // the caller does not need it.
    if (storedFormat != nullptr)
        *storedFormat = format;
    if (format >= 1 && format <= 52)
    {
        // Each kind has four formats in a row: R, RG, RGB, RGBA. Format 7 gives kind 6 / 4 = 1 and
        // channels 6 % 4 = 2, which is RGB, so the stored format becomes 8 and the Metal format is
        // 70.
        const uint32_t kind = (format - 1) / 4, channels = (format - 1) % 4;
        if (channels == 2 && storedFormat != nullptr)
            *storedFormat = format + 1;
        // The grid has three columns: RGB has index 2 already, and RGBA (3) is folded onto the
        // same column.
        return kMetalFormatsByKind[kind][channels == 3 ? 2 : channels];
    }
    if (format == kFormatBGR10A2UNorm)
        return HasBGR10A2Format() ? kMTLPixelFormatBGR10A2Unorm : kMTLPixelFormatInvalid;
    for (const MetalFormatRow& row : kMetalFormatRows)
    {
        if (row.graphicsFormat != format)
            continue;
        // Format 58, for example, returns 70 and reports 8 as the stored format. Callers that lay
        // out pixel data need the stored one, as its channels can differ from those asked for.
        if (row.storedAs != 0 && storedFormat != nullptr)
            *storedFormat = row.storedAs;
        return row.metalFormat;
    }
    // Format 0 and formats without a row, such as 90, end here.
    return kMTLPixelFormatInvalid;
}

// The inverse is not exact: where several graphics formats share a Metal format, one of them is
// answered, and 0 means there is none.
GraphicsFormat GetGraphicsFormatForMetal(MTLPixelFormat format)
{
    if (format == kMTLPixelFormatInvalid)
        return 0;
    for (uint32_t kind = 0; kind < 13; ++kind)
    {
        for (uint32_t i = 0; i < 3; ++i)
        {
            // Column 2 answers RGBA, the fourth of its group, and not RGB: 70 is found at kind 1,
            // i = 2 and gives 1 * 4 + 4 = 8. Column 1 gives RG, so 30 becomes 1 * 4 + 2 = 6.
            if (kMetalFormatsByKind[kind][i] == format)
                return kind * 4 + (i == 2 ? 4 : i + 1);
        }
    }
    if (format == kMTLPixelFormatBGR10A2Unorm)
        return HasBGR10A2Format() ? kFormatBGR10A2UNorm : 0;
    for (const MetalFormatRow& row : kMetalFormatRows)
    {
        // For 555 this passes over the row of format 81 and answers 83.
        if (row.reverse && row.metalFormat == format)
            return row.graphicsFormat;
    }
    return 0;
}

// Rebuilds the whole usage table. The order matters: formats get their base usage first, and the
// last loop derives further bits from it, so a new format has to be set before that loop.
// supportsExtendedRangeFormats must already be decided when this is called.
void InitMetalFormatCaps(GraphicsCaps& caps, mtl::Device& device)
{
    // Formats that no step below sets stay at 0, which means no use at all.
    for (uint32_t& usage : caps.formatUsage)
        usage = 0;
    // One bit per sample count, shifted up by one for each doubling. A device with 2 and 4 samples
    // but not 8 gets 0x800 | 0x1000 = 0x1800, which is then added to the formats that can be
    // multisampled.
    uint32_t multisample = 0;
    if (device.supportsTextureSampleCount(2))
        multisample |= 0x800;
    if (device.supportsTextureSampleCount(4))
        multisample |= 0x1000;
    if (device.supportsTextureSampleCount(8))
        multisample |= 0x2000;
    // Assigns and does not add, so a format named twice would keep only the later usage.
    const auto set = [&caps](std::initializer_list<GraphicsFormat> formats, uint32_t usage) {
        for (GraphicsFormat format : formats)
            caps.formatUsage[format] = usage;
    };
    set({1, 2, 4, 5, 6, 8, 9, 10, 12, 21, 22, 24, 25, 26, 28, 45, 46, 48, 49, 53, 55, 57, 59, 66, 67, 68, 69, 70, 71,
            72, 73, 74, 75, 87, 88, 89},
        0x433 | multisample);
    set({13, 14, 16, 17, 18, 20, 29, 30, 32, 33, 34, 36, 76}, 0x413 | multisample);
    set({37, 38, 40, 41, 42, 44, 52}, 0x413);
    set({50}, 0x433);
    set({54, 141}, 3);
    set({142, 143, 144}, 0x433 | multisample);
    // The block-compressed formats lack bit 0x10, so the read-back test at the end passes over
    // them.
    for (GraphicsFormat format = 110; format <= 128; ++format)
        caps.formatUsage[format] = 3;
    // 129 to 140 are the ASTC rows (Metal formats 186 to 218), which depend on the device's
    // feature set.
    if (device.supportsFeatureSet(1))
    {
        for (GraphicsFormat format = 129; format <= 140; ++format)
            caps.formatUsage[format] = 3;
    }
    // Otherwise 83 to 86 stay at 0, although GetMetalPixelFormat still translates them. Having a
    // Metal number is therefore no proof of support; the usage bits are.
    if (GetCapsMetal(caps).supportsExtendedRangeFormats)
        set({83, 84, 85, 86}, 0x433 | multisample);
    if (HasBGR10A2Format())
        set({kFormatBGR10A2UNorm}, 0x433 | multisample);
    set({93, 94, 95}, 0x433 | multisample);
    for (GraphicsFormat format = 0; format < kGraphicsFormatCount; ++format)
    {
        uint32_t& usage = caps.formatUsage[format];
        // The CPU pixel access bits build on bit 1, whereas reading back below asks for bit 0x10.
        // Format 54, with usage 3, can gain 0x40, 0x80 and 0x100 but not 0x200.
        if (usage & 1)
        {
            if (IsGetPixelsFormat(format))
                usage |= 0x40;
            if (IsSetPixelsFormat(format))
                usage |= 0x80;
            if (IsSetPixels32Format(format))
                usage |= 0x100;
        }
        if ((usage & 0x10) && IsReadPixelsFormat(format))
            usage |= 0x200;
    }
}

// Each depth kind has a preferred format and a fallback. The row table has no entry for 92 or 90,
// and InitMetalFormatCaps leaves their usage at 0. The fallbacks 94 and 93 map to Metal formats
// 260, which has stencil, and 252, which has none. Values other than 1 and 2 give Invalid.
MTLPixelFormat GetMetalDepthFormat(int depthFormat)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    GraphicsFormat format = 0;
    if (depthFormat == 2)
        format = caps.IsFormatSupported(92, kUsageRender) ? 92 : 94;
    else if (depthFormat == 1)
        format = caps.IsFormatSupported(90, kUsageRender) ? 90 : 93;
    else
        return kMTLPixelFormatInvalid;
    return GetMetalPixelFormat(format, nullptr);
}

// Loses detail on purpose of the coarser numbering: sRGB and linear variants fall together (70 and
// 71 both give 4), and 16-bit RG (60) joins 8-bit RG (30). A format not listed gives 14, which no
// listed case returns.
int GetTextureFormatForMetal(MTLPixelFormat format)
{
    switch (format)
    {
        case 1: return 1;
        case 10:
        case 11: return 63;
        case 20: return 9;
        case 25: return 15;
        case 30:
        case 31:
        case 60: return 62;
        case 40: return 7;
        case 42: return 13;
        case 55: return 18;
        case 65: return 16;
        case 70:
        case 71: return 4;
        case 93: return 22;
        case 105: return 19;
        case 115: return 17;
        case 125: return 20;
        default: return 14;
    }
}

uint32_t GetMetalBytesPerPixel(MTLPixelFormat format)
{
    // 0 for an unlisted format, so check the result before dividing by it.
    return FindMetalFormatProperties(format).bytes;
}

uint32_t GetMetalMinBlockSize(MTLPixelFormat format)
{
    return FindMetalFormatProperties(format).minBlock;
}

bool IsMetalCopyColorFormat(MTLPixelFormat format)
{
    return (FindMetalFormatProperties(format).flags & kMetalFormatCopy) != 0;
}

bool IsMetalBlendableFormat(MTLPixelFormat format)
{
    return (FindMetalFormatProperties(format).flags & kMetalFormatBlend) != 0;
}

bool HasMetalStencil(MTLPixelFormat format)
{
    return (FindMetalFormatProperties(format).flags & kMetalFormatStencil) != 0;
}

bool IsMetalASTCFormat(MTLPixelFormat format)
{
    // Spans the sRGB variants (186 to 200) and the linear ones (204 to 218); the unused numbers
    // between them pass as well.
    return format >= 186 && format <= 218;
}

bool IsMetalPVRTCFormat(MTLPixelFormat format)
{
    return format >= 160 && format <= 167;
}

namespace
{
    // Per channel format (0 to 11), the vertex formats of 1 to 4 components.
    const MTLVertexFormat kMetalVertexFormats[12][4] = {
        {28, 29, 30, 31},  // 32-bit float
        {0, 25, 26, 27},   // 16-bit float
        {0, 7, 8, 9},      // 8-bit unsigned normalized
        {0, 10, 11, 12},   // 8-bit signed normalized
        {0, 19, 20, 21},   // 16-bit unsigned normalized
        {0, 22, 23, 24},   // 16-bit signed normalized
        {0, 1, 2, 3},      // 8-bit unsigned integer
        {0, 4, 5, 6},      // 8-bit signed integer
        {0, 13, 14, 15},   // 16-bit unsigned integer
        {0, 16, 17, 18},   // 16-bit signed integer
        {36, 37, 38, 39},  // 32-bit unsigned integer
        {32, 33, 34, 35},  // 32-bit signed integer
    };

    // The scalar kinds of MTLDataType from Float (3) to Bool4 (56).
    enum MetalScalarKind
    {
        // The order is the row order of kByKind in MetalVertexFormatOfKind, and bool has to stay
        // last because it has no row there.
        kKindFloat,
        kKindHalf,
        kKindInt,
        kKindUInt,
        kKindShort,
        kKindUShort,
        kKindChar,
        kKindUChar,
        kKindBool,
    };

    struct MetalDataTypeShape
    {
        MetalScalarKind kind;
        // componentSize is in bytes, vectorLength counts the components of one column, and columns
        // is 1 for scalars and vectors.
        uint32_t componentSize, vectorLength, columns;
        // False for a type outside 3 to 56; the sizes are then 0 and kind means nothing.
        bool valid;
    };

    // Works from the regular numbering of MTLDataType by arithmetic, not from a table with one
    // entry per type.
    MetalDataTypeShape DecodeMetalDataType(MTLDataType type)
    {
        MetalDataTypeShape shape = {kKindFloat, 0, 0, 0, false};
        if (type < 3 || type > 56)
            return shape;
        shape.valid = true;
        if (type <= 28)
        {
            // Float (3..15) and Half (16..28): scalar, three vectors, nine matrices CxR.
            const uint32_t index = uint32_t(type - (type <= 15 ? 3 : 16));
            shape.kind = type <= 15 ? kKindFloat : kKindHalf;
            shape.componentSize = type <= 15 ? 4 : 2;
            if (index < 4)
            {
                shape.vectorLength = index + 1;
                shape.columns = 1;
            }
            else
            {
                // Matrices have 2 to 4 columns, with the row count changing fastest. Type 11 has
                // index 8, so columns = 4 / 3 + 2 = 3 and vectorLength = 4 % 3 + 2 = 3: a
                // float3x3.
                shape.columns = (index - 4) / 3 + 2;
                shape.vectorLength = (index - 4) % 3 + 2;
            }
            return shape;
        }
        static const MetalScalarKind kKinds[7] = {kKindInt, kKindUInt, kKindShort, kKindUShort, kKindChar, kKindUChar,
            kKindBool};
        static const uint32_t kSizes[7] = {4, 4, 2, 2, 1, 1, 1};
        // From 29 on, each kind takes four numbers, for 1 to 4 components. Type 35 gives group 6 /
        // 4 = 1 and length 6 % 4 + 1 = 3, a uint3.
        const uint32_t group = uint32_t(type - 29) / 4;
        shape.kind = kKinds[group];
        shape.componentSize = kSizes[group];
        shape.vectorLength = uint32_t(type - 29) % 4 + 1;
        shape.columns = 1;
        return shape;
    }

    // The vertex format of the same name as a scalar or vector of the kind (Invalid for bool).
    MTLVertexFormat MetalVertexFormatOfKind(MetalScalarKind kind, uint32_t length)
    {
        static const MTLVertexFormat kByKind[8][4] = {
            {28, 29, 30, 31},  // float
            {53, 25, 26, 27},  // half
            {32, 33, 34, 35},  // int
            {36, 37, 38, 39},  // uint
            {50, 16, 17, 18},  // short
            {49, 13, 14, 15},  // ushort
            {46, 4, 5, 6},     // char
            {45, 1, 2, 3},     // uchar
        };
        // Bool has to be turned away before the lookup, as its value 8 would index past the eight
        // rows.
        if (kind == kKindBool || length < 1 || length > 4)
            return kMTLVertexFormatInvalid;
        return kByKind[kind][length - 1];
    }
}

MTLVertexFormat GetMetalVertexFormat(const ChannelInfo& channel)
{
    const int dimension = channel.GetDimension();
    // These limits keep both table indices in range.
    if (channel.format > 11 || dimension < 1 || dimension > 4)
        return kMTLVertexFormatInvalid;
    // The table can answer 0, the invalid format, as well: one component of an 8-bit or 16-bit
    // format has no entry. Format 2 with four components gives 9.
    return kMetalVertexFormats[channel.format][dimension - 1];
}

// Accepts fewer types than GetMetalDataTypeLayout, which reports a format for any scalar or vector
// that MetalVertexFormatOfKind knows. Matrices are refused by both.
MTLVertexFormat GetMetalVertexFormatForDataType(MTLDataType type)
{
    const MetalDataTypeShape shape = DecodeMetalDataType(type);
    if (!shape.valid || shape.columns != 1)
        return kMTLVertexFormatInvalid;
    switch (shape.kind)
    {
        case kKindFloat:
        case kKindInt:
        case kKindUInt: return MetalVertexFormatOfKind(shape.kind, shape.vectorLength);
        case kKindHalf:
        case kKindUShort:
        case kKindUChar:
            // Scalars of these kinds are refused although kByKind has numbers for them: a single
            // half (type 16) gives Invalid here but 53 from GetMetalDataTypeLayout.
            return shape.vectorLength >= 2
                ? MetalVertexFormatOfKind(shape.kind, shape.vectorLength)
                : kMTLVertexFormatInvalid;
        // Signed short, signed char and bool, at every length.
        default: return kMTLVertexFormatInvalid;
    }
}

uint32_t GetMetalDataTypeLayout(MTLDataType type, MTLVertexFormat* outFormat)
{
    const MetalDataTypeShape shape = DecodeMetalDataType(type);
    // Written before the validity check, so the caller's variable is set for an unknown type too.
    if (outFormat != nullptr)
        *outFormat = shape.valid && shape.columns == 1
            ? MetalVertexFormatOfKind(shape.kind, shape.vectorLength)
            : kMTLVertexFormatInvalid;
    // Without this an invalid type would report a size of 1, the starting value of the loop below.
    if (!shape.valid)
        return 0;
    const uint32_t bytes = shape.componentSize * shape.vectorLength * shape.columns;
    // Rounds up to a power of two: a float3 has 4 * 3 * 1 = 12 bytes and takes 16, and a uchar3
    // takes 4. Sizes that are already a power of two stay as they are, such as 64 for a float4x4.
    uint32_t size = 1;
    while (size < bytes)
        size *= 2;
    return size;
}
