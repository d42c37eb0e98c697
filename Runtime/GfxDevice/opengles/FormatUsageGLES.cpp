/*
 * Computes one word of usage bits per graphics format and stores it in GraphicsCaps::formatUsage.
 * InitFormatUsage asks FirstUsageWord for the sample, filter, render and blend bits, which sends
 * the format number to the function for its family, and then adds the bits that follow from those.
 * InitFormatSampleCounts later adds multisample bits to the renderable formats. The decisions read
 * the extension bits, the context level and capability flags, so all of these have to be final
 * before the first call.
 */
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

#include <algorithm>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"

// The usage words of every graphics format: what this device samples, filters, renders and blends.

namespace
{
    // Formats this device never supports.
    bool IsNeverSupported(GraphicsFormat format)
    {
        // Tested ahead of the family rules, because some of these numbers fall inside a range a
        // family accepts: 105 is in the RGTC range 102 to 105, which a desktop context would
        // otherwise grant.
        return format == 105 || format == 108 || format == 110 || format == 112 || format == 114 || format == 117;
    }

    // The kUsage constants are bit positions; these are the matching masks.
    constexpr uint32_t kSample = 1u << kUsageSample;
    constexpr uint32_t kLinear = 1u << kUsageLinear;
    constexpr uint32_t kRender = 1u << kUsageRender;
    constexpr uint32_t kBlend = 1u << kUsageBlend;
    constexpr uint32_t kSampled = kSample | kLinear;
    constexpr uint32_t kAll = kSampled | kRender | kBlend;

    // What the usage words of a format's family are decided by.
    struct UsageQueryGLES
    {
        // Holds references, so a query must not outlive the capabilities it was built from.
        // FirstUsageWord builds one per format on its stack.
        const GraphicsCaps& caps;
        const GraphicsCapsGLES& gles;
        int level;
        bool desktop;
        bool es3;
        // Colour and alpha components together make three. Such formats are often sampled but not
        // rendered to.
        bool threeChannel;
    };

    // This is the filtering bit itself, so finding it alone does not mean that a format can be
    // sampled; test kSample as well. The float rows 45 to 52 and 89 do not start from this base
    // and take the bit from their own filtering test.
    constexpr uint32_t kBase = kLinear;  // every creatable format carries bit 1

    // Integer formats: sampled without filtering from ES 3, rendered unless three-channel.
    uint32_t IntegerUsageWord(const UsageQueryGLES& q)
    {
        if (!q.es3)
            return kBase;
        return kBase | kSample | (q.threeChannel ? 0 : kRender);
    }

    bool IsIntegerFormat(GraphicsFormat f)
    {
        return (f >= 13 && f <= 20) || (f >= 29 && f <= 44) || (f >= 62 && f <= 65) || f == 76 || f == 79;
    }

    // Rows 1-12 and 87: 8-bit sRGB, unsigned and signed normalised formats.
    uint32_t ByteUsageWord(GraphicsFormat f, const UsageQueryGLES& q)
    {
        const bool srgb = q.caps.hasSRGBTextures;
        if (f == 4 || f == 87)
            return srgb ? kAll : kBase;
        if (f >= 1 && f <= 3)
        {
            // Formats 1 and 2 need an extension of their own on top of sRGB support; format 3
            // needs sRGB support alone.
            const bool sampled = f == 1 ? srgb && HasExtension(kGL_EXT_texture_sRGB_R8)
                : f == 2
                ? srgb && HasExtension(kGL_EXT_texture_sRGB_RG8)
                : srgb;
            return kBase | (sampled ? kSampled : 0);
        }
        // The | binds tighter than the conditional, so the base word belongs to the second branch.
        // Without RG textures format 5 can still be sampled and filtered, while 6 keeps just the
        // base.
        if (f == 5 || f == 6)
            return q.gles.hasRGTextures ? kAll : kBase | (f == 5 ? kSampled : 0);
        if (f >= 9 && f <= 12)
        {
            uint32_t word = kBase | (q.es3 ? kSampled : 0);
            // Outside desktop GL, rendering to signed normalised formats takes an extension even
            // where sampling them is core.
            if (q.es3 && !q.threeChannel && (q.desktop || HasExtension(kGL_EXT_render_snorm)))
                word |= kRender | kBlend;
            return word;
        }
        return kBase;
    }

    // Rows 13-52 and 89: 16- and 32-bit integer, normalised and float formats.
    uint32_t WideUsageWord(GraphicsFormat f, const UsageQueryGLES& q)
    {
        const bool desktop = q.desktop;
        // Integer ranges surround the normalised ones in these rows, so they are taken out first.
        if (IsIntegerFormat(f))
            return IntegerUsageWord(q);
        if (f >= 21 && f <= 28)
        {
            if (!desktop && !HasExtension(kGL_EXT_texture_norm16))
                return kBase;
            // Formats 21 to 24 render on ES once the norm16 extension is there, except with three
            // channels. Formats 25 to 28 need the signed render extension as well.
            const bool render = f <= 24
                ? !q.threeChannel || desktop
                : desktop || (HasExtension(kGL_EXT_render_snorm) && !q.threeChannel);
            return kBase | kSampled | (render ? kRender | kBlend : 0);
        }
        if (f >= 45 && f <= 48)
        {
            const bool sampled = q.es3 || HasExtension(kGL_OES_texture_half_float);
            const bool linear = q.es3 || HasExtension(kGL_OES_texture_half_float_linear);
            // The half-float extension also admits three-channel targets; the general float
            // extension does not. Rendering is granted only together with sampling.
            const bool render = desktop || HasExtension(kGL_EXT_color_buffer_half_float) ||
                (HasExtension(kGL_EXT_color_buffer_float) && !q.threeChannel);
            return (sampled ? kSample : 0) | (linear ? kLinear : 0) | (sampled && render ? kRender | kBlend : 0);
        }
        if ((f >= 49 && f <= 52) || f == 89)
        {
            const bool sampled = q.es3 || HasExtension(kGL_OES_texture_float);
            // Unlike half floats, 32-bit floats are not filterable just because the context is ES
            // 3. An ES 3 context with EXT_color_buffer_float and no other float extension gives a
            // four-channel format sampling and rendering, but neither filtering nor blending.
            const bool linear = desktop || HasExtension(kGL_OES_texture_float_linear);
            const bool render = desktop || (HasExtension(kGL_EXT_color_buffer_float) && !q.threeChannel);
            const bool blend = desktop || HasExtension(kGL_EXT_float_blend);
            return (sampled ? kSample : 0) | (linear ? kLinear : 0) | (sampled && render ? kRender : 0) |
                (sampled && render && blend ? kBlend : 0);
        }
        return kBase;
    }

    // Rows 53-86 and 143: luminance, alpha, BGRA and packed formats.
    uint32_t PackedUsageWord(GraphicsFormat f, const UsageQueryGLES& q)
    {
        const bool desktop = q.desktop;
        const bool srgb = q.caps.hasSRGBTextures;
        if (IsIntegerFormat(f))
            return IntegerUsageWord(q);
        if (f == 53 || f == 58)
            return kBase | kSampled;
        if (f == 54)
            return kBase | kSampled | (q.gles.hasTextureSwizzle ? kRender | kBlend : 0);
        if (f == 55)
            return kBase | ((desktop || HasExtension(kGL_EXT_texture_norm16)) ? kSampled : 0);
        if (f == 56 || f == 57)
            return kBase | (srgb ? kSampled : 0) | (f == 57 && srgb ? kRender | kBlend : 0);
        if (f == 59 || f == 72)
        {
            // Any one of these routes is enough. Format 59 then gets every basic use, 72 sampling
            // and filtering only.
            const bool bgra = q.gles.hasTextureSwizzle || desktop || HasExtension(kGL_APPLE_texture_format_BGRA8888) ||
                HasExtension(kGL_EXT_texture_format_BGRA8888) || HasExtension(kGL_IMG_texture_format_BGRA8888);
            return kBase | (bgra ? (f == 59 ? kAll : kSampled) : 0);
        }
        if (f == 60 || f == 61 || f == 73)
            return kBase | (q.es3 ? kSampled : 0);
        if ((f >= 66 && f <= 71) || f == 143)
            return kAll;
        if (f == 74)
        {
            const bool sampled = q.es3 || HasExtension(kGL_APPLE_texture_packed_float) ||
                HasExtension(kGL_NV_packed_float);
            // The NV extension appears in both tests and so grants sampling and rendering by
            // itself; the APPLE ones cover one use each.
            const bool render = desktop || HasExtension(kGL_EXT_color_buffer_float) ||
                HasExtension(kGL_APPLE_color_buffer_packed_float) || HasExtension(kGL_NV_packed_float);
            return kBase | (sampled ? kSampled : 0) | (sampled && render ? kRender | kBlend : 0);
        }
        if (f == 75 || f == 78)
        {
            if (q.es3)
                return kAll;
            return kBase | (HasExtension(kGL_EXT_texture_type_2_10_10_10_REV) ? kSampled : 0);
        }
        return kBase;
    }

    // Rows 90-95 and 142: depth and stencil.
    uint32_t DepthUsageWord(GraphicsFormat f, const UsageQueryGLES& q)
    {
        const GraphicsCapsGLES& gles = q.gles;
        if (f == 142)
            return kBase | (gles.hasPackedDepthStencil ? kRender : 0) | (q.caps.hasDepthStencilTextures ? kSample : 0);
        uint32_t word = kBase;
        const bool stencilOnly = f == 95;
        const bool packed = f == 92 || f == 94;
        // Formats 90 and 95 are renderable on every context; the others depend on a capability
        // flag or on ES 3.
        if (f == 90 || f == 95 || (f == 91 && gles.hasDepth24) || (f == 92 && gles.hasPackedDepthStencil) ||
            ((f == 93 || f == 94) && q.es3))
            word |= kRender;
        // Combined formats 92 and 94 follow the depth-stencil texture flag, the pure depth ones
        // the depth texture flag. Stencil-only 95 is not sampled.
        if (!stencilOnly && (packed ? q.caps.hasDepthStencilTextures : q.caps.hasDepthTextures))
            word |= kSample;
        return word;
    }

    // Rows 96-117: S3TC, RGTC, BPTC and PVRTC.
    bool HasDesktopCompressionGLES(GraphicsFormat f, const UsageQueryGLES& q)
    {
        const bool desktop = q.desktop;
        if (f >= 96 && f <= 101)
        {
            const bool s3tc = desktop || HasExtension(kGL_EXT_texture_compression_s3tc) ||
                HasWebGLExtension(kWEBGL_compressed_texture_s3tc) ||
                HasWebGLExtension(kWEBKIT_WEBGL_compressed_texture_s3tc);
            // The even numbers of this range are the sRGB variants, which need sRGB support
            // besides S3TC itself.
            const bool srgbVariant = f == 96 || f == 98 || f == 100;
            const bool srgb = desktop || HasExtension(kGL_EXT_sRGB) || HasExtension(kGL_NV_sRGB_formats) ||
                q.gles.isIntel || HasWebGLExtension(kWEBGL_compressed_texture_s3tc_srgb);
            return s3tc && (!srgbVariant || srgb);
        }
        if (f >= 102 && f <= 105)
            return desktop || HasExtension(kGL_ARB_texture_compression_rgtc) ||
                HasExtension(kGL_EXT_texture_compression_rgtc);
        if (f >= 106 && f <= 109)
            return IsLevelInRange(q.level, kGfxLevelCore42, kGfxLevelCore45) ||
                HasExtension(kGL_ARB_texture_compression_bptc);
        const bool srgbVariant = (f % 2) == 0;
        return srgbVariant
            ? HasExtension(kGL_EXT_pvrtc_sRGB)
            : (HasExtension(kGL_IMG_texture_compression_pvrtc) || HasWebGLExtension(kWEBGL_compressed_texture_pvrtc));
    }

    // Rows 118-150: ETC, EAC and ASTC.
    bool HasMobileCompressionGLES(GraphicsFormat f, const UsageQueryGLES& q)
    {
        const int level = q.level;
        // isAMD rules ETC2 out whatever the context reports. isClamped blocks the extension route
        // alone, so a level inside either range still counts.
        const bool etc2 = !q.gles.isAMD &&
            (IsLevelInRange(level, kGfxLevelES3, kGfxLevelES32) ||
                IsLevelInRange(level, kGfxLevelCore43, kGfxLevelCore45) ||
                (!q.gles.isClamped &&
                    (HasExtension(kGL_ARB_ES3_compatibility) || HasWebGLExtension(kWEBGL_compressed_texture_es3))));
        // ETC2 decoders also read ETC1 data, so ETC2 support is sufficient here.
        if (f == 118)
            return HasExtension(kGL_OES_compressed_ETC1_RGB8_texture) ||
                HasWebGLExtension(kWEBGL_compressed_texture_etc1) || etc2;
        if (f >= 119 && f <= 128)
            return etc2;
        if (f >= 129 && f <= 140)
            return IsLevelInRange(level, kGfxLevelES31AEP, kGfxLevelES32) ||
                HasExtension(kGL_KHR_texture_compression_astc_ldr) ||
                HasWebGLExtension(kWEBGL_compressed_texture_astc_ldr);
        if (f >= 145 && f <= 150)
            return HasExtension(kGL_KHR_texture_compression_astc_hdr);
        return false;
    }

    // The first usage word of a format from the families and their deciding capabilities.
    uint32_t FirstUsageWord(GraphicsFormat f, const GraphicsCaps& caps, const TranslateGLES& translate)
    {
        const GraphicsCapsGLES& gles = GetCapsGLES(caps);
        // A zero internal format means the translation table has no GL equivalent. The word 0
        // marks the format as unusable, and InitFormatUsage adds nothing to it.
        if (f == 0 || IsNeverSupported(f) || translate.GetFormat(f).internalFormat == 0)
            return 0;
        if (f == 7 || f == 8 || f == 88)
            return kAll;
        const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(f);
        const UsageQueryGLES q{caps, gles, gles.level, IsDesktopLevelGLES(gles.level), gles.level >= kGfxLevelES3,
            desc.colorComponents + desc.alphaComponents == 3};
        // The upper bounds work only in this order, as each test relies on the earlier ones having
        // taken the lower numbers. Outliers are named beside their family: 89 goes with the wide
        // formats, 142 with depth.
        if (f <= 12 || f == 87)
            return ByteUsageWord(f, q);
        if (f <= 52 || f == 89)
            return WideUsageWord(f, q);
        if (f <= 86 || f == 143)
            return PackedUsageWord(f, q);
        if (f <= 95 || f == 142)
            return DepthUsageWord(f, q);
        if (f <= 117)
            return kBase | (HasDesktopCompressionGLES(f, q) ? kSampled : 0);
        return kBase | (HasMobileCompressionGLES(f, q) ? kSampled : 0);
    }
}

// Must run before InitFormatSampleCounts, which reads the render bit set here. Each word is
// assigned and not merged, so running this again discards the sample-count bits.
void InitFormatUsage(GraphicsCaps& caps, const TranslateGLES& translate)
{
    const bool desktopCompute = IsDesktopLevelGLES(GetCapsGLES(caps).level) &&
        (caps.shaderCaps & kShaderCapsCompute) != 0;
    for (GraphicsFormat f = 0; f < kGraphicsFormatCount; ++f)
    {
        uint32_t word = FirstUsageWord(f, caps, translate);
        if (caps.hasSparseTextures && (word & kSample))
            word |= 1u << kUsageSparse;
        // Depends on the word being non-zero, not on sampling, so a format with just the base bit
        // gets load/store too.
        if (desktopCompute && word != 0 && !IsCompressedFormat(f))
            word |= 1u << kUsageLoadStore;
        // The pixel access bits are reserved for formats that can be sampled, whatever the format
        // predicates say.
        if (word & kSample)
        {
            if (IsSetPixelsFormat(f))
                word |= 1u << kUsageSetPixels;
            if (IsGetPixelsFormat(f))
                word |= 1u << kUsageGetPixels;
            if (IsSetPixels32Format(f))
                word |= 1u << kUsageSetPixels32;
        }
        // OpenGL ES contexts can read B5G6R5 back.
        if ((word & kRender) && IsReadPixelsFormat(f, GetCapsGLES(caps).isESContext))
            word |= 1u << kUsageReadPixels;
        caps.formatUsage[f] = word;
    }
}

// Adds the multisample bits to renderable formats, limited by the device maximum and, where the
// driver can be asked, by the format's own limit. A maximum of 1 leaves all words unchanged.
void InitFormatSampleCounts(ApiGLES& api, GraphicsCaps& caps)
{
    const GraphicsCapsGLES& g = GetCapsGLES(caps);
    if (g.maxSamples == 1)
        return;
    for (GraphicsFormat f = 0; f < kGraphicsFormatCount; ++f)
    {
        if (!((caps.formatUsage[f] >> kUsageRender) & 1))
            continue;
        int samples = g.maxSamples;
        if (g.level > kGfxLevelES2 && api.glGetInternalformativ)
        {
            GLint reported = 0;
            // GL lists the supported counts in descending order, so asking for one value returns
            // the largest. If the driver writes nothing, reported stays 0 and the format gets no
            // multisample bits.
            api.glGetInternalformativ(GL_RENDERBUFFER, api.translate->GetFormat(f).internalFormat, GL_SAMPLES, 1,
                &reported);
            samples = std::min(samples, static_cast<int>(reported));
        }
        // The masks are cumulative, one bit per count from bit 11: 2, 4, 8 and 16 samples. With a
        // device maximum of 8 and a driver answer of 4, samples is 4 and 0x1800 sets the bits for
        // 2 and 4.
        if (samples >= 16)
            caps.formatUsage[f] |= 0x7800;
        else if (samples >= 8)
            caps.formatUsage[f] |= 0x3800;
        else if (samples >= 4)
            caps.formatUsage[f] |= 0x1800;
        else if (samples >= 2)
            caps.formatUsage[f] |= 0x800;
    }
}
