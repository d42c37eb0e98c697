/*
 * Fills the lookup tables that turn format rows, vertex formats, object kinds, sampler types and
 * texture dimensions into GL enums. Init derives them from the capabilities and the level: it
 * zeroes the format table, then passes one FormatWriterGLES to four setters that each write their
 * own rows. The lookups read what Init left behind, so it has to run first; until then the formats
 * are zero and no sampler type is known. Translating between dimensions and targets rests on a
 * constant table alone and works without Init.
 */
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"

#include <algorithm>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

namespace
{
    // Indexed by dimension minus 2, so dimension 2 is GL_TEXTURE_2D and 7 is GL_TEXTURE_BUFFER.
    // GetTextureTargetForDimension indexes it, GetDimension searches it and the rows of
    // kSamplerTypes follow the same order, so a change of order here must be made there too.
    const GLenum kDimensionTargets[6] = {GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_2D_ARRAY,
        GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_BUFFER};

    // GLSL sampler types by the dimension they sample; each row ends at its first zero. Multisampled
    // arrays count as 2D arrays: the built-in depth blit of an MSAA eye array samples one, and a
    // sampler type missing here is never bound to its texture unit.
    const GLenum kSamplerTypes[6][8] = {
        {GL_SAMPLER_2D, GL_SAMPLER_2D_SHADOW, GL_SAMPLER_2D_MULTISAMPLE, GL_INT_SAMPLER_2D,
            GL_INT_SAMPLER_2D_MULTISAMPLE, GL_UNSIGNED_INT_SAMPLER_2D, GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE, 0},
        {GL_SAMPLER_3D, GL_INT_SAMPLER_3D, GL_UNSIGNED_INT_SAMPLER_3D, 0},
        {GL_SAMPLER_CUBE, GL_SAMPLER_CUBE_SHADOW, GL_INT_SAMPLER_CUBE, GL_UNSIGNED_INT_SAMPLER_CUBE, 0},
        {GL_SAMPLER_2D_ARRAY, GL_SAMPLER_2D_MULTISAMPLE_ARRAY, 0},
        {GL_SAMPLER_CUBE_MAP_ARRAY, 0},
        {GL_SAMPLER_BUFFER, GL_INT_SAMPLER_BUFFER, GL_UNSIGNED_INT_SAMPLER_BUFFER, 0},
    };

    // Writes rows of the format table, with immutable storage unless told otherwise.
    struct FormatWriterGLES
    {
        // Row 0 of the table; rows index it directly with no bounds check.
        FormatDescGLES* formats;
        // The storage choice for rows that don't pass their own.
        bool storage;

        // Replaces the whole descriptor, so the last write to a row wins.
        void Set(GraphicsFormat row, GLenum internal, GLenum external, GLenum type, bool useStorage) const
        {
            // The cast is required: brace initialisation refuses to narrow the run-time int of the
            // conditional to uint8_t.
            formats[row] = {internal, external, type, static_cast<uint8_t>(useStorage ? kFormatUsesStorage : 0)};
        }
        void Set(GraphicsFormat row, GLenum internal, GLenum external, GLenum type) const
        {
            Set(row, internal, external, type, storage);
        }
        // Four rows of one, two, three and four channels.
        void SetGroup(GraphicsFormat first, const GLenum (&internals)[4], const GLenum (&externals)[4],
            GLenum type) const
        {
            // Starting at row 9, for instance, i = 2 writes row 11 with the three-channel internal
            // and external formats.
            for (int i = 0; i < 4; ++i)
                Set(first + i, internals[i], externals[i], type);
        }
    };

    // sRGB formats: unsized on ES 2 without texture storage.
    struct SRGBFormatsGLES
    {
        GLenum rgb, rgba, rgbExternal, rgbaExternal;
    };

    // Picks the internal and external formats together. ES 2 without storage and with
    // hasSRGBTextures gives GL_SRGB_EXT for both, while any later level gives GL_SRGB8 with
    // GL_RGB.
    SRGBFormatsGLES GetSRGBFormatsGLES(const GraphicsCaps& caps, bool es2, bool storage)
    {
        // Immutable storage accepts only sized internal formats, so ES 2 goes back to sized ones
        // as soon as storage is available.
        const bool unsized = es2 && !storage;
        // ES 2 wants the external format to equal an unsized internal one, hence the sRGB names on
        // both sides where the capability is present.
        const bool unsizedExternal = unsized && caps.hasSRGBTextures;
        // The GLenum casts keep the conditionals from yielding a signed int, which could not be
        // narrowed inside these braces.
        return {unsized ? GLenum(GL_SRGB_EXT) : GLenum(GL_SRGB8),
            unsized ? GLenum(GL_SRGB_ALPHA_EXT) : GLenum(GL_SRGB8_ALPHA8),
            unsizedExternal ? GLenum(GL_SRGB_EXT) : GLenum(GL_RGB),
            unsizedExternal ? GLenum(GL_SRGB_ALPHA_EXT) : GLenum(GL_RGBA)};
    }

    // Rows 1-52: 8-, 16- and 32-bit channels.
    void SetChannelFormatsGLES(const FormatWriterGLES& w, const GraphicsCapsGLES& gles, const SRGBFormatsGLES& sRGB,
        GLenum halfType)
    {
        // Indexed by channel count minus one; shared by the normalised and the floating-point
        // groups.
        const GLenum unsignedFormats[4] = {GL_RED, GL_RG, GL_RGB, GL_RGBA};
        const GLenum integerFormats[4] = {GL_RED_INTEGER, GL_RG_INTEGER, GL_RGB_INTEGER, GL_RGBA_INTEGER};
        w.Set(1, GL_SR8_EXT, GL_RED, GL_UNSIGNED_BYTE);
        w.Set(2, GL_SRG8_EXT, GL_RG, GL_UNSIGNED_BYTE);
        w.Set(3, sRGB.rgb, sRGB.rgbExternal, GL_UNSIGNED_BYTE);
        w.Set(4, sRGB.rgba, sRGB.rgbaExternal, GL_UNSIGNED_BYTE);
        // Without red and red-green textures, one channel falls back to luminance, which a shader
        // can still read from red.
        if (gles.hasRGTextures)
            w.Set(5, GL_R8, GL_RED, GL_UNSIGNED_BYTE);
        else
            w.Set(5, GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE);
        w.Set(6, GL_RG8, GL_RG, GL_UNSIGNED_BYTE);
        w.Set(7, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE);
        w.Set(8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
        // From here each call fills four consecutive rows, so the first row climbs in steps of
        // four, from 9 to 49, and the last group ends at row 52.
        w.SetGroup(9, {GL_R8_SNORM, GL_RG8_SNORM, GL_RGB8_SNORM, GL_RGBA8_SNORM}, unsignedFormats, GL_BYTE);
        w.SetGroup(13, {GL_R8UI, GL_RG8UI, GL_RGB8UI, GL_RGBA8UI}, integerFormats, GL_UNSIGNED_BYTE);
        w.SetGroup(17, {GL_R8I, GL_RG8I, GL_RGB8I, GL_RGBA8I}, integerFormats, GL_BYTE);
        w.SetGroup(21, {GL_R16_EXT, GL_RG16_EXT, GL_RGB16_EXT, GL_RGBA16_EXT}, unsignedFormats, GL_UNSIGNED_SHORT);
        w.SetGroup(25, {GL_R16_SNORM_EXT, GL_RG16_SNORM_EXT, GL_RGB16_SNORM_EXT, GL_RGBA16_SNORM_EXT}, unsignedFormats,
            GL_SHORT);
        w.SetGroup(29, {GL_R16UI, GL_RG16UI, GL_RGB16UI, GL_RGBA16UI}, integerFormats, GL_UNSIGNED_SHORT);
        w.SetGroup(33, {GL_R16I, GL_RG16I, GL_RGB16I, GL_RGBA16I}, integerFormats, GL_SHORT);
        w.SetGroup(37, {GL_R32UI, GL_RG32UI, GL_RGB32UI, GL_RGBA32UI}, integerFormats, GL_UNSIGNED_INT);
        w.SetGroup(41, {GL_R32I, GL_RG32I, GL_RGB32I, GL_RGBA32I}, integerFormats, GL_INT);
        // halfType comes from Init because the ES 2 extension gives its half-float type a
        // different enum value from the core one.
        w.SetGroup(45, {GL_R16F, GL_RG16F, GL_RGB16F, GL_RGBA16F}, unsignedFormats, halfType);
        w.SetGroup(49, {GL_R32F, GL_RG32F, GL_RGB32F, GL_RGBA32F}, unsignedFormats, GL_FLOAT);
    }

    // One constant entry of kPackedFormatsGLES. It has no storage field, since these rows take the
    // writer's default, and it names its row, so the order of entries doesn't matter.
    struct FormatRowGLES
    {
        GraphicsFormat row;
        GLenum internal, external, type;
    };

    // Packed formats that every level describes alike.
    const FormatRowGLES kPackedFormatsGLES[] = {
        {60, GL_RGB8_SNORM, GL_RGB, GL_BYTE},
        {61, GL_RGBA8_SNORM, GL_RGBA, GL_BYTE},
        {62, GL_RGB8UI, GL_RGB_INTEGER, GL_UNSIGNED_BYTE},
        {63, GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE},
        {64, GL_RGB8I, GL_RGB_INTEGER, GL_BYTE},
        {65, GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE},
        {66, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
        {67, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
        {68, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
        {69, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
        {70, GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
        {71, GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
        {72, GL_RGB5_A1, GL_BGRA_EXT, GL_UNSIGNED_SHORT_5_5_5_1},
        {73, GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV},
        {74, GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV},
        {75, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV},
        {78, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV},
        {76, GL_RGB10_A2UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV},
        {79, GL_RGB10_A2UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV},
        {88, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
        {89, GL_RGBA32F, GL_RGBA, GL_FLOAT},
    };

    // Rows 53-89: luminance, alpha, BGRA and packed formats.
    void SetPackedFormatsGLES(const FormatWriterGLES& w, const GraphicsCapsGLES& gles, const SRGBFormatsGLES& sRGB,
        int level, bool es2)
    {
        // Swizzling remaps channels when a texture is sampled. With it, alpha can live in a red
        // texture and BGRA rows can use GL_RGBA as external format.
        const bool swizzle = gles.hasTextureSwizzle;
        // Unsized luminance never takes immutable storage.
        w.Set(53, GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, false);
        // The fallback, GL_ALPHA, is unsized, so it turns storage off just as luminance does.
        if (swizzle)
            w.Set(54, GL_R8, GL_RED, GL_UNSIGNED_BYTE);
        else
            w.Set(54, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, false);
        w.Set(55, GL_R16_EXT, GL_RED, GL_UNSIGNED_SHORT);
        w.Set(56, sRGB.rgb, sRGB.rgbExternal, GL_UNSIGNED_BYTE);
        w.Set(57, sRGB.rgba, swizzle ? GL_RGBA : GL_BGRA_EXT, GL_UNSIGNED_BYTE);
        w.Set(58, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE);
        // Four outcomes. With swizzling the texture is plain RGBA, unsized only on ES 2 without
        // storage. Desktop GL knows BGRA only as an external format, so its internal format stays
        // GL_RGBA8. Otherwise BGRA is the internal format itself: GL_BGRA8_EXT for storage, which
        // needs a sized name, or GL_BGRA_EXT to match the external format.
        GLenum bgra8;
        if (swizzle)
            bgra8 = es2 && !w.storage ? GL_RGBA : GL_RGBA8;
        else if (IsDesktopLevelGLES(level))
            bgra8 = GL_RGBA8;
        else
            bgra8 = w.storage ? GL_BGRA8_EXT : GL_BGRA_EXT;
        w.Set(59, bgra8, swizzle ? GL_RGBA : GL_BGRA_EXT, GL_UNSIGNED_BYTE);
        // Rows 77 and 80-86 are written neither here nor around this loop, so they keep the zeros
        // Init gave them.
        for (const FormatRowGLES& row : kPackedFormatsGLES)
            w.Set(row.row, row.internal, row.external, row.type);
        // Kept out of the constant table because its internal format is known only at run time.
        w.Set(87, sRGB.rgba, GL_RGBA, GL_UNSIGNED_BYTE);
    }

    // Rows 90-95 and 142: depth and stencil.
    void SetDepthFormatsGLES(const FormatWriterGLES& w, const GraphicsCapsGLES& gles)
    {
        // The non-linear variant replaces 16-bit depth wherever this function uses it, including
        // the fallback for row 91.
        const GLenum depth16 = gles.hasNVDepthNonlinear ? GL_DEPTH_COMPONENT16_NONLINEAR_NV : GL_DEPTH_COMPONENT16;
        w.Set(90, depth16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT);
        // The type has to change along with the internal format: 24-bit depth is described with
        // GL_UNSIGNED_INT, the 16-bit fallback with GL_UNSIGNED_SHORT.
        if (gles.hasDepth24)
            w.Set(91, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT);
        else
            w.Set(91, depth16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT);
        // Both rows get the same descriptor. Without packed depth-stencil they copy row 91, which
        // must therefore be written before this loop, and they then carry no stencil. With neither
        // 24-bit nor packed depth, row 92 ends up as 16-bit depth.
        for (GraphicsFormat row : {92u, 142u})
        {
            if (gles.hasPackedDepthStencil)
                w.Set(row, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8);
            else
                w.formats[row] = w.formats[91];
        }
        w.Set(93, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT);
        w.Set(94, GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV);
        w.Set(95, GL_STENCIL_INDEX8, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE);
    }

    // Rows 96-151: block-compressed formats, which have no external format or type.
    void SetCompressedFormatsGLES(const FormatWriterGLES& w, const GraphicsCapsGLES& gles, bool es2)
    {
        // isVivanteQuirk takes immutable storage away from the S3TC rows alone; the other
        // compressed rows keep the writer's default.
        const bool s3tcStorage = w.storage && !gles.isVivanteQuirk;
        // sRGB and linear alternate, giving rows 96-101; i = 3 writes row 99 with linear DXT3.
        const GLenum s3tc[6] = {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT,
            GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
            GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT};
        for (int i = 0; i < 6; ++i)
            w.Set(96 + i, s3tc[i], 0, 0, s3tcStorage);
        // Position decides the row, so inserting or removing an entry shifts every later format.
        // The 39 entries cover rows 102-140. Row 118 can use the ETC2 name above ES 2 because ETC2
        // decoders also read ETC1 data.
        const GLenum compressed[] = {// 102-109: RGTC and BPTC
            GL_COMPRESSED_RED_RGTC1_EXT, GL_COMPRESSED_SIGNED_RED_RGTC1_EXT, GL_COMPRESSED_RED_GREEN_RGTC2_EXT,
            GL_COMPRESSED_SIGNED_RED_GREEN_RGTC2_EXT, GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT_EXT,
            GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT_EXT, GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM_EXT,
            GL_COMPRESSED_RGBA_BPTC_UNORM_EXT,
            // 110-117: PVRTC
            GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT, GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG,
            GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG,
            GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG,
            GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG,
            // 118-128: ETC, ETC2 and EAC
            es2 ? GLenum(GL_ETC1_RGB8_OES) : GLenum(GL_COMPRESSED_RGB8_ETC2), GL_COMPRESSED_SRGB8_ETC2,
            GL_COMPRESSED_RGB8_ETC2, GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2,
            GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC,
            GL_COMPRESSED_RGBA8_ETC2_EAC, GL_COMPRESSED_R11_EAC, GL_COMPRESSED_SIGNED_R11_EAC, GL_COMPRESSED_RG11_EAC,
            GL_COMPRESSED_SIGNED_RG11_EAC,
            // 129-140: ASTC sRGB and UNorm pairs
            GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, GL_COMPRESSED_RGBA_ASTC_4x4_KHR,
            GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR, GL_COMPRESSED_RGBA_ASTC_5x5_KHR,
            GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR, GL_COMPRESSED_RGBA_ASTC_6x6_KHR,
            GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR, GL_COMPRESSED_RGBA_ASTC_8x8_KHR,
            GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR, GL_COMPRESSED_RGBA_ASTC_10x10_KHR,
            GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR, GL_COMPRESSED_RGBA_ASTC_12x12_KHR};
        // The bound follows the array's size; the last entry, i = 38, lands on row 140.
        for (GraphicsFormat i = 0; i < sizeof(compressed) / sizeof(compressed[0]); ++i)
            w.Set(102 + i, compressed[i], 0, 0);
        // An uncompressed row amid the compressed ones, so it does carry an external format and a
        // type. Rows 141 and 144 stay zero.
        w.Set(143, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4);
        // HDR ASTC shares its enums with the linear LDR formats, as the blocks themselves hold the
        // range. Row 145 thus repeats the internal format of row 130.
        const GLenum astcHDR[6] = {GL_COMPRESSED_RGBA_ASTC_4x4_KHR, GL_COMPRESSED_RGBA_ASTC_5x5_KHR,
            GL_COMPRESSED_RGBA_ASTC_6x6_KHR, GL_COMPRESSED_RGBA_ASTC_8x8_KHR, GL_COMPRESSED_RGBA_ASTC_10x10_KHR,
            GL_COMPRESSED_RGBA_ASTC_12x12_KHR};
        for (int i = 0; i < 6; ++i)
            w.Set(145 + i, astcHDR[i], 0, 0);
    }
}

GLenum GetTextureTargetForDimension(int dimension)
{
    // The range test guards the index: dimension 4 reads entry 2, the cube map, while 1 or 8
    // yields 0.
    return dimension >= 2 && dimension <= 7 ? kDimensionTargets[dimension - 2] : 0;
}

// Gives every fixed-size table a defined value, so a lookup made before Init reads zeros or
// GL_FRAMEBUFFER rather than uninitialised memory.
TranslateGLES::TranslateGLES() : samplerTypes(kMemGfxDevice)
{
    framebufferTargets[0] = framebufferTargets[1] = GL_FRAMEBUFFER;
    for (FormatDescGLES& format : formats)
        format = {0, 0, 0, 0};
    for (VertexFormatGLES& format : vertexFormats)
        format = {0, 0};
    for (GLenum& type : labelTypes)
        type = 0;
}

// Multisampled targets share the dimension of their plain counterparts. They are tested apart
// because the table holds one target per dimension, so the round trip isn't exact:
// GL_TEXTURE_2D_MULTISAMPLE gives 2, and 2 gives back GL_TEXTURE_2D.
int TranslateGLES::GetDimension(GLenum target) const
{
    if (target == GL_TEXTURE_2D_MULTISAMPLE)
        return 2;
    if (target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY)
        return 5;
    for (int i = 0; i < 6; ++i)
    {
        if (kDimensionTargets[i] == target)
            return i + 2;
    }
    return -1;
}

// A binary search, valid only because Init sorts samplerTypes.
int TranslateGLES::GetSamplerDimension(GLenum samplerType) const
{
    const auto found = std::lower_bound(samplerTypes.begin(), samplerTypes.end(), samplerType,
        [](const std::pair<GLenum, int>& entry, GLenum type) { return entry.first < type; });
    // lower_bound stops at the first entry not below the wanted type, which may be a different
    // type or the end, so both are ruled out before the dimension is read.
    return found != samplerTypes.end() && found->first == samplerType ? found->second : -1;
}

// Rewrites every table in full, so a second call with other capabilities leaves nothing from the
// first.
void TranslateGLES::Init(const GraphicsCaps& caps, int level)
{
    const GraphicsCapsGLES& gles = GetCapsGLES(caps);
    const bool es2 = level == kGfxLevelES2;
    const GLenum halfType = es2 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;

    // Without separate targets both kinds name GL_FRAMEBUFFER, and binding one then replaces the
    // other.
    framebufferTargets[0] = gles.hasReadDrawFramebuffer ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    framebufferTargets[1] = gles.hasReadDrawFramebuffer ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;

    // Without this a repeated Init would append every sampler type again.
    samplerTypes.clear();
    for (int row = 0; row < 6; ++row)
    {
        // A row ends at its first zero or after eight entries; its index plus 2 is the dimension,
        // so the fourth row maps to 5.
        for (int i = 0; i < 8 && kSamplerTypes[row][i] != 0; ++i)
            samplerTypes.push_back(std::make_pair(kSamplerTypes[row][i], row + 2));
    }
    // Pairs compare by sampler type first, which is the order GetSamplerDimension searches by.
    std::sort(samplerTypes.begin(), samplerTypes.end());

    // Rows that no setter writes must read as zero, the mark of a format that cannot be created.
    for (FormatDescGLES& format : formats)
        format = {0, 0, 0, 0};
    const FormatWriterGLES writer{formats, gles.hasTextureStorage};
    const SRGBFormatsGLES sRGB = GetSRGBFormatsGLES(caps, es2, writer.storage);
    SetChannelFormatsGLES(writer, gles, sRGB, halfType);
    SetPackedFormatsGLES(writer, gles, sRGB, level, es2);
    SetDepthFormatsGLES(writer, gles);
    SetCompressedFormatsGLES(writer, gles, es2);

    // ES 2 has no integer vertex attributes, so there the flag is dropped and such values reach
    // the shader as unnormalised floats.
    const uint32_t integer = es2 ? 0u : static_cast<uint32_t>(kVertexFormatInteger);
    // The position is the vertex format's index: 0 and 1 are floating point, 2-5 normalised and
    // 6-11 integer. Index 6 is GL_UNSIGNED_BYTE with kVertexFormatInteger above ES 2, and with no
    // flags on ES 2.
    const VertexFormatGLES vertex[kVertexFormatCountGLES] = {{GL_FLOAT, 0}, {halfType, 0},
        {GL_UNSIGNED_BYTE, kVertexFormatNormalized}, {GL_BYTE, kVertexFormatNormalized},
        {GL_UNSIGNED_SHORT, kVertexFormatNormalized}, {GL_SHORT, kVertexFormatNormalized}, {GL_UNSIGNED_BYTE, integer},
        {GL_BYTE, integer}, {GL_UNSIGNED_SHORT, integer}, {GL_SHORT, integer}, {GL_UNSIGNED_INT, integer},
        {GL_INT, integer}};
    std::copy(vertex, vertex + kVertexFormatCountGLES, vertexFormats);

    // Indexed by object kind. The first five kinds use the debug-label extension's own
    // identifiers, the other five ordinary GL enums.
    const GLenum labels[kObjectKindCountGLES] = {GL_BUFFER_OBJECT_EXT, GL_SHADER_OBJECT_EXT, GL_PROGRAM_OBJECT_EXT,
        GL_VERTEX_ARRAY_OBJECT_EXT, GL_QUERY_OBJECT_EXT, GL_TRANSFORM_FEEDBACK, GL_SAMPLER, GL_TEXTURE, GL_RENDERBUFFER,
        GL_FRAMEBUFFER};
    std::copy(labels, labels + kObjectKindCountGLES, labelTypes);
}
