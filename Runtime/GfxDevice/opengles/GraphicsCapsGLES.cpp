/*
 * Works out what the current OpenGL or OpenGL ES driver can do and writes it into the shared
 * GraphicsCaps and the GraphicsCapsGLES that goes with it. InitCaps lowers the requested level to
 * what the driver version allows, then runs a builder that combines that level with extensions,
 * driver strings and queried limits. Later builder steps read flags stored by earlier ones, so
 * their order is part of the logic. The force-clamped argument turns off many extension checks,
 * leaving those features to the level alone. The free functions near the end answer level and
 * extension questions, one of them through the static record pointer.
 */
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/ComputeBindings.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "Platform/EGL/ContextEGL.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
    // Points at the record filled by the latest InitCaps and does not own it, so that record has
    // to outlive its readers. It is null until InitCaps has run once.
    GraphicsCapsGLES* s_CapsGLES = nullptr;

    // Indexed by the level number itself, so the rows must stay in the order of the level
    // constants. Row 0 is all zeros and serves as the answer for a level outside 1 to 13.
    const GfxLevelInfoGLES kLevels[14] = {{0, 0, 0}, {2, 0, 0xe3}, {3, 0, 0xfeb}, {3, 1, 0x10cfeb}, {3, 1, 0x10cfeb},
        {3, 2, 0x10cfeb}, {3, 2, 0x1fff}, {3, 3, 0x1fff}, {4, 0, 0x1fff}, {4, 1, 0x133fff}, {4, 2, 0x133fff},
        {4, 3, 0x13ffff}, {4, 4, 0x13ffff}, {4, 5, 0x13ffff}};

    // Takes no ApiGLES and no list, so the extension lookup behind HasExtension must already be
    // filled for the current context when InitCaps starts. The list handed to InitCaps is only
    // logged.
    bool Ext(GLExtension extension)
    {
        return HasExtension(extension);
    }

    // Case-sensitive substring test, so a short name also matches inside a longer word. Callers
    // that want to ignore case lower the text first, as the isAMDVega test does.
    bool Contains(const core::string& text, const char* part)
    {
        return std::strstr(text.c_str(), part) != nullptr;
    }

    GLint Query(const ApiGLES& api, GLenum name)
    {
        // glGetIntegerv leaves its output untouched when it raises an error, so an enum the driver
        // does not know reads as 0 instead of an indeterminate value. Callers depend on this, for
        // example when 0 samples means no multisampling.
        GLint value = 0;
        api.glGetIntegerv(name, &value);
        return value;
    }

    core::string GLString(const ApiGLES& api, GLenum name)
    {
        // glGetString returns null on error, for instance without a current context. Turning that
        // into an empty string keeps the later string searches and the "%s" logging from receiving
        // a null pointer.
        const char* text = reinterpret_cast<const char*>(api.glGetString(name));
        return core::string(text ? text : "");
    }

    // The version text split at spaces, at most four words.
    int SplitWords(const core::string& text, core::string words[4])
    {
        // Returns how many entries of words were filled and leaves the rest untouched. "OpenGL ES
        // 3.2 build7 extra" gives "OpenGL", "ES", "3.2" and "build7" with count 4, and "extra" is
        // dropped. An empty text gives 0.
        int count = 0;
        const char* p = text.c_str();
        while (*p && count < 4)
        {
            while (*p == ' ')
                ++p;
            // Trailing spaces bring the scan to the end of the text here. Without this test they
            // would add an empty word and raise the count.
            if (!*p)
                break;
            const char* start = p;
            while (*p && *p != ' ')
                ++p;
            words[count++] = core::string(start, p - start);
        }
        return count;
    }

    uint32_t CapsNextPowerOfTwo(uint32_t value)
    {
        // Rounds up and keeps exact powers: 0 and 1 give 1, 5 gives 8, 8 stays 8. For a value
        // above 2^31 the shift pushes the bit out and result becomes 0. The zero test then ends a
        // loop that would otherwise never stop, and the function returns 0.
        uint32_t result = 1;
        while (result < value && result != 0)
            result <<= 1;
        return result;
    }

    // The GPU families a renderer string names; a family of two names has two rows.
    struct RendererFamilyGLES
    {
        const char* name;
        // A pointer to member, so one loop can set a different bool of the record for each row. A
        // new family needs only a flag and a row.
        bool GraphicsCapsGLES::*flag;
    };
    const RendererFamilyGLES kRendererFamilies[] = {{"VideoCore", &GraphicsCapsGLES::isVideoCore},
        {"PowerVR", &GraphicsCapsGLES::isPowerVR}, {"Mali", &GraphicsCapsGLES::isMali},
        {"Adreno", &GraphicsCapsGLES::isAdreno}, {"Tegra", &GraphicsCapsGLES::isTegra},
        {"Intel", &GraphicsCapsGLES::isIntel}, {"NVIDIA", &GraphicsCapsGLES::isNvidia},
        {"AMD", &GraphicsCapsGLES::isAMD}, {"ATI", &GraphicsCapsGLES::isAMD}};

    // Renderers of the first OpenGL ES 2 generation.
    const char* const kLegacyES2Renderers[] = {"Mali-200", "Mali-300", "Mali-400", "Mali-450", "Mali-470",
        "PowerVR SGX", "Adreno (TM) 2", "Tegra 3", "Tegra 4", "Vivante GC1000", "GC1000 core", "VideoCore IV",
        "Bluestacks"};

    // Fills the shared capabilities record and the OpenGL ES one, one group of capabilities at a
    // time, in the order later groups read earlier ones.
    struct CapsBuilderGLES
    {
        // InitCaps creates the builder with a braced list, which fills these three references in
        // declaration order. Moving them or putting another field in front changes what that list
        // means.
        ApiGLES& api;
        GraphicsCaps& caps;
        GraphicsCapsGLES& g;
        // The level in use after lowering, not the requested one. InitVersionAndLevel sets it
        // together with desktop, es3 and modern, and the other steps compare against it.
        int level = 0;
        bool desktop = false;
        bool es3 = false;
        bool modern = false;
        // Stays false until InitStrings reads the command line, so a step that tests it has to run
        // after InitStrings.
        bool clamped = false;

        // The driver's version and the level it allows the requested one down to.
        void InitVersionAndLevel(int requested)
        {
            // An OpenGL ES 2 context has no GL_MAJOR_VERSION or GL_MINOR_VERSION query, so the
            // version is written down as 2.0 without asking the driver.
            if (requested == kGfxLevelES2)
            {
                g.majorVersion = 2;
                g.minorVersion = 0;
            }
            else
            {
                g.majorVersion = Query(api, GL_MAJOR_VERSION);
                g.minorVersion = Query(api, GL_MINOR_VERSION);
            }
            caps.driverVersionMajor = g.majorVersion;
            caps.driverVersionMinor = g.minorVersion;
            // Remembers the OpenGL ES level that was asked for, before it is lowered below. A
            // desktop request is stored as 0.
            caps.requestedGLESLevel = requested >= kGfxLevelES2 && requested <= kGfxLevelES32 ? requested : 0;
            // Starts at the highest level, which means no limit, and is lowered only for driver
            // versions recognised below. A request for kGfxLevelES32 on a 3.1 driver gets allowed
            // = kGfxLevelES31 and ends there. On a 3.2 driver allowed stays kGfxLevelCore45, so
            // the request is kept.
            int allowed = kGfxLevelCore45;
            if (requested >= kGfxLevelES2 && requested <= kGfxLevelES32)
            {
                if (g.majorVersion == 3)
                    allowed = g.minorVersion == 0 ? kGfxLevelES3
                        : g.minorVersion == 1
                        ? kGfxLevelES31
                        : kGfxLevelCore45;
                else if (g.majorVersion == 2)
                    allowed = kGfxLevelES2;
            }
            else if (g.majorVersion == 4)
                allowed = kGfxLevelCore40 + g.minorVersion;
            else if (g.majorVersion == 3)
                allowed = g.minorVersion > 2 ? kGfxLevelCore33 : kGfxLevelCore32;
            // Levels are ordered numbers with the OpenGL ES ones below the desktop ones, so the
            // minimum never raises a request. It also absorbs a minor version past the table: a
            // 4.6 driver gives kGfxLevelCore40 + 6, and a request for kGfxLevelCore45 remains
            // kGfxLevelCore45.
            level = std::min(requested, allowed);
            g.level = level;
            caps.perObjectLightLevel = level;
            caps.isGLES = IsLevelInRange(level, kGfxLevelES2, kGfxLevelES32);
            // A plain assignment, so the mask starts afresh from the level's row and keeps no bits
            // of an earlier device. The later steps add or clear single bits, so this has to come
            // before them.
            caps.shaderCaps = GetLevelInfo(level).shaderCaps;
            desktop = IsDesktopLevelGLES(level);
            es3 = IsES3LevelGLES(level);
            modern = desktop || es3;
        }

        // The driver's strings and the version words.
        void InitStrings()
        {
            caps.vendorString = GLString(api, GL_VENDOR);
            caps.rendererString = GLString(api, GL_RENDERER);
            caps.versionString = GLString(api, GL_VERSION);
            // Read here once and copied into the builder, so the record and the later steps agree
            // on it.
            g.isClamped = HasCommandLineArgument("force-clamped");
            clamped = g.isClamped;
            caps.driverVersionString = "n/a";
            g.glesVersion = 0;
            core::string words[4];
            const int wordCount = SplitWords(caps.versionString, words);
            // OpenGL ES drivers report "OpenGL ES <version> <details>", while desktop drivers
            // start with the number. For "OpenGL ES 3.2 build7" atoi stops at the dot and
            // glesVersion becomes 3, with "build7" as the driver version. Other strings leave
            // glesVersion at 0 and the driver version at "n/a".
            if (wordCount >= 3 && words[0] == "OpenGL" && words[1] == "ES")
            {
                g.glesVersion = atoi(words[2].c_str());
                if (wordCount == 4)
                    caps.driverVersionString = words[3];
            }
            // Makes the full version start with "OpenGL" in both cases: "4.5.0 build7" becomes
            // "OpenGL 4.5.0 build7", while an OpenGL ES string is kept as it is and does not get
            // the word twice.
            if (wordCount >= 1 && words[0] == "OpenGL")
                caps.fullVersionString = caps.versionString;
            else
                caps.fullVersionString = core::string("OpenGL ") + caps.versionString;
        }

        // GPU families from the renderer and vendor strings, and their quirks.
        void InitGPUFamilies()
        {
            const core::string& renderer = caps.rendererString;
            // Clears the flags in a pass of their own, so nothing remains from a previous device
            // and the next loop can safely accumulate.
            for (const RendererFamilyGLES& family : kRendererFamilies)
                g.*family.flag = false;
            // Two rows share isAMD, so each row is or-ed into its flag. With a plain assignment a
            // renderer matching the first of the two would lose the flag again when the second row
            // fails to match.
            for (const RendererFamilyGLES& family : kRendererFamilies)
                g.*family.flag = g.*family.flag || Contains(renderer, family.name);
            core::string lower = renderer;
            for (size_t i = 0; i < lower.size(); ++i)
                lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[i])));
            g.isAMDVega = Contains(lower, "vega");
            g.isVivante = Contains(caps.vendorString, "Vivante");
            g.isLegacyES2GPU = false;
            // The legacy list is consulted only at the ES2 level. At a higher level the flag stays
            // false even when the renderer string contains one of the names.
            if (level == kGfxLevelES2)
                for (const char* name : kLegacyES2Renderers)
                    g.isLegacyES2GPU = g.isLegacyES2GPU || Contains(renderer, name);
            // Depends on isVivante and isTegra from just above, and the restriction applies only
            // at the ES2 level. The same GPUs at a higher level keep dynamic indexing.
            caps.hasDynamicIndexing = !(level == kGfxLevelES2 && (g.isVivante || g.isTegra));
            g.isPowerVR = true;
            caps.isMobileGPUFamily = true;
            caps.isPowerVRFamily = true;
            g.invalidateFramebufferBroken = true;
            g.useInvalidateFramebuffer = false;
        }

        // Compute, indirect draws and base vertices.
        void InitComputeAndDrawCaps()
        {
            g.canRenderToMipES2 = level == kGfxLevelES2 ? Ext(kGL_OES_fbo_render_mipmap) : true;
            // An estimate from system memory, not a driver figure: a quarter of the physical
            // memory rounded up to a power of two. With 6000 MB the rounding gives 8192 and the
            // result is 2048.
            caps.videoMemoryMB =
                static_cast<float>(CapsNextPowerOfTwo(static_cast<uint32_t>(SystemInfo::GetPhysicalMemoryMB()))) / 4.0f;
            caps.hasStereo = desktop && Query(api, GL_STEREO) == 1;
            g.hasDebugLabel = Ext(kGL_EXT_debug_label);
            g.hasNVDepthNonlinear = !clamped && Ext(kGL_NV_depth_nonlinear);
            g.hasNVCoverageSample = !clamped && Ext(kGL_NV_coverage_sample);
            // The level alone grants compute at Core43 and up or ES31 and up. Otherwise all three
            // extensions are needed together, because the kernels also need image access and
            // storage buffers to write their results.
            bool compute = IsLevelInRange(level, kGfxLevelCore43, kGfxLevelCore45) ||
                IsLevelInRange(level, kGfxLevelES31, kGfxLevelES32);
            if (!compute && !clamped)
                compute = Ext(kGL_ARB_compute_shader) && Ext(kGL_ARB_shader_image_load_store) &&
                    Ext(kGL_ARB_shader_storage_buffer_object);
            // Sets or clears the bit explicitly, so the decision made here replaces whatever the
            // level's row carried.
            if (compute)
                caps.shaderCaps |= kShaderCapsCompute;
            else
                caps.shaderCaps &= ~kShaderCapsCompute;
            if (compute)
            {
                g.maxShaderStorageBufferBindings = std::min(Query(api, GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), 24);
                g.maxAtomicCounterBufferBindings = std::min(Query(api, GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), 8);
                // A random-write target may be a buffer or an image, so the smaller limit counts.
                // With 96 storage bindings (capped to 24) and 8 image units the result is 8. With
                // 0 image units it is 0 and the random-write bit is cleared.
                caps.maxRandomWriteTargets = std::min(g.maxShaderStorageBufferBindings, Query(api, GL_MAX_IMAGE_UNITS));
                if (caps.maxRandomWriteTargets > 0)
                    caps.shaderCaps |= kShaderCapsRandomWrite;
                else
                    caps.shaderCaps &= ~kShaderCapsRandomWrite;
            }
            else
            {
                g.maxShaderStorageBufferBindings = 0;
                g.maxAtomicCounterBufferBindings = 0;
                caps.maxRandomWriteTargets = 0;
            }
            g.hasDrawIndirect = IsLevelInRange(level, kGfxLevelCore40, kGfxLevelCore45) ||
                IsLevelInRange(level, kGfxLevelES31, kGfxLevelES32) || (!clamped && Ext(kGL_ARB_draw_indirect));
            g.hasBaseVertex = desktop || level == kGfxLevelES32 ||
                (!clamped &&
                    (Ext(kGL_EXT_draw_elements_base_vertex) || Ext(kGL_OES_draw_elements_base_vertex) ||
                        Ext(kGL_ARB_draw_elements_base_vertex)));
        }

        // The driver's strings and extensions, to the console (the extension list only when it is verbose).
        void LogDriverStrings(const dynamic_array<core::string>& extensions)
        {
            ConsolePrintf("Renderer: %s\n", caps.rendererString.c_str());
            ConsolePrintf("Vendor:   %s\n", caps.vendorString.c_str());
            ConsolePrintf("Version:  %s\n", caps.versionString.c_str());
            ConsolePrintf("GLES:     %d\n", g.glesVersion);
            // An empty list is reported as a failed query and is printed even when the console is
            // not verbose.
            if (extensions.empty())
                ConsolePrintf("glGetString(GL_EXTENSIONS) - failure");
            else if (IsConsoleVerbose())
            {
                core::string joined;
                for (const core::string& name : extensions)
                {
                    joined += " ";
                    joined += name;
                }
                ConsolePrintLongText(joined.c_str(), 1000);
            }
        }

        // Buffer copies and multisampling.
        void InitMultisampleCaps()
        {
            g.bufferCopyMode = modern ? 2 : (!clamped && Ext(kGL_ARB_copy_buffer) ? 2 : 1);
            caps.hasMultisampledRenderToTexture = !clamped &&
                (Ext(kGL_EXT_multisampled_render_to_texture) || Ext(kGL_IMG_multisampled_render_to_texture));
            if (modern)
                caps.hasMSAA = true;
            else
                caps.hasMSAA = !clamped &&
                    (Ext(kGL_EXT_multisampled_render_to_texture) || Ext(kGL_IMG_multisampled_render_to_texture) ||
                        Ext(kGL_ARB_framebuffer_object) || Ext(kGL_APPLE_framebuffer_multisample) ||
                        (Ext(kGL_NV_framebuffer_multisample) && Ext(kGL_NV_framebuffer_blit)));
            // The sample limit is queried only once one of the two features looks available. The
            // query then has the last word over the extension list.
            if (caps.hasMSAA || caps.hasMultisampledRenderToTexture)
            {
                // The IMG extension defines its own enum for the limit, so the name to query
                // depends on which extension is present.
                g.maxSamples = Query(api,
                    Ext(kGL_IMG_multisampled_render_to_texture) ? GL_MAX_SAMPLES_IMG : GL_MAX_SAMPLES);
                // A limit of 0 withdraws both features and leaves one sample, so maxSamples can be
                // used as a count without a special case for 0.
                if (g.maxSamples == 0)
                {
                    caps.hasMSAA = false;
                    caps.hasMultisampledRenderToTexture = false;
                    g.maxSamples = 1;
                }
            }
            else
                g.maxSamples = 1;
        }

        // Texture kinds, sizes, wrap modes and filtering.
        void InitTextureCaps()
        {
            g.hasSRGBDecode = IsLevelInRange(level, kGfxLevelES31AEP, kGfxLevelES32) ||
                (!clamped && Ext(kGL_EXT_texture_sRGB_decode));
            // Desktop levels compare greater than the OpenGL ES ones, so this test covers them
            // too. ES2 needs both extensions, since plain and PVRTC-compressed sRGB textures come
            // from different ones.
            caps.hasSRGBTextures = level >= kGfxLevelES3 || (Ext(kGL_EXT_sRGB) && Ext(kGL_EXT_pvrtc_sRGB));
            caps.linearRenderingSupported = caps.hasSRGBTextures;
            g.hasTextureView = IsLevelInRange(level, kGfxLevelCore43, kGfxLevelCore45) ||
                (!clamped && (Ext(kGL_ARB_texture_view) || Ext(kGL_OES_texture_view) || Ext(kGL_EXT_texture_view)));
            caps.isDesktopGL = desktop;
            caps.hasMipMaxLevel = level >= kGfxLevelES3 || (!clamped && Ext(kGL_APPLE_texture_max_level));
            g.isNotES2 = level != kGfxLevelES2;
            // The value is 2 above ES2 or with the extension, and 1 otherwise. A VideoCore
            // renderer gets 1 at the ES2 level even if it lists the extension, because that test
            // comes first.
            if (level > kGfxLevelES2)
                caps.hasNPOT = 2;
            else if (clamped || g.isVideoCore)
                caps.hasNPOT = 1;
            else
                caps.hasNPOT = Ext(kGL_OES_texture_npot) ? 2 : 1;
            caps.hasMirrorOnce = IsLevelInRange(level, kGfxLevelCore44, kGfxLevelCore45) ||
                (!clamped &&
                    (Ext(kGL_EXT_texture_mirror_clamp_to_edge) || Ext(kGL_ARB_texture_mirror_clamp_to_edge) ||
                        Ext(kGL_EXT_texture_mirror_clamp) || Ext(kGL_ATI_texture_mirror_once)));
            // HasTextureStorage may look at glesVersion in the record, so InitStrings has to have
            // run before this.
            g.hasTextureStorage = HasTextureStorage(caps, level, clamped);
            caps.hasSparseTextures = !clamped && (Ext(kGL_ARB_sparse_texture) || Ext(kGL_EXT_sparse_texture));
            if (IsLevelInRange(level, kGfxLevelCore43, kGfxLevelCore45) ||
                IsLevelInRange(level, kGfxLevelES31AEP, kGfxLevelES32))
                g.hasTextureBuffer = true;
            else
                g.hasTextureBuffer = level == kGfxLevelES31 && !clamped && Ext(kGL_EXT_texture_buffer);
            g.hasES2TextureStorage = level == kGfxLevelES2 && HasTextureStorage(caps, kGfxLevelES2, clamped);
            // The renderer test comes before the level test, so these GPUs are denied swizzling
            // even at a level that includes it. It matches the start of a model number: "Radeon HD
            // 4" also catches "Radeon HD 4870".
            const core::string& renderer = caps.rendererString;
            if (Contains(renderer, "Radeon HD 2") || Contains(renderer, "Radeon HD 3") ||
                Contains(renderer, "Radeon HD 4"))
                g.hasTextureSwizzle = false;
            else if (IsLevelInRange(level, kGfxLevelCore33, kGfxLevelCore45) || es3)
                g.hasTextureSwizzle = true;
            else
                g.hasTextureSwizzle = !clamped && (Ext(kGL_ARB_texture_swizzle) || Ext(kGL_EXT_texture_swizzle));
            g.isESContext = caps.isGLES;
            g.hasRGTextures = level >= kGfxLevelES3 || (!clamped && Ext(kGL_EXT_texture_rg));
            caps.has3DTextures = level == kGfxLevelES2 ? Ext(kGL_OES_texture_3D) : true;
            caps.hasDepthCubemaps = level != kGfxLevelES2;
            caps.hasCubemapMipRendering = level != kGfxLevelES2;
            caps.hasShaderTextureLodES2 = level == kGfxLevelES2 && Ext(kGL_EXT_shader_texture_lod);
            caps.hasRenderToMipmapES2 = level == kGfxLevelES2 && Ext(kGL_OES_fbo_render_mipmap);
            // Must come before the slice limit and the 3D render texture flag further down, which
            // both read this bit.
            if (level != kGfxLevelES2 && !g.isVivante)
                caps.shaderCaps |= kShaderCapsTextureArrays;
            bool cubeArrays = IsLevelInRange(level, kGfxLevelCore40, kGfxLevelCore45) ||
                IsLevelInRange(level, kGfxLevelES31AEP, kGfxLevelES32);
            // Extensions are asked only at ES3, ES31, Core32 and Core33, and only when not
            // clamped. ES2 never gets cube arrays, whatever it lists.
            if (!cubeArrays && !clamped &&
                (IsLevelInRange(level, kGfxLevelES3, kGfxLevelES31) ||
                    IsLevelInRange(level, kGfxLevelCore32, kGfxLevelCore33)))
                cubeArrays = Ext(kGL_ARB_texture_cube_map_array) || Ext(kGL_OES_texture_cube_map_array) ||
                    Ext(kGL_EXT_texture_cube_map_array);
            if (cubeArrays)
                caps.shaderCaps |= kShaderCapsCubeArrays;
            g.hasDirectStateAccess = level == kGfxLevelCore45 ||
                (!clamped && (Ext(kGL_EXT_direct_state_access) || Ext(kGL_ARB_direct_state_access)));
            if (IsLevelInRange(level, kGfxLevelCore43, kGfxLevelCore45) ||
                IsLevelInRange(level, kGfxLevelES31AEP, kGfxLevelES32))
                caps.copyTextureSupport = 31;
            else
                caps.copyTextureSupport = !clamped &&
                        (Ext(kGL_ARB_copy_image) || Ext(kGL_OES_copy_image) || Ext(kGL_EXT_copy_image))
                    ? 31
                    : 0;
            g.allowDesktopContext = desktop || HasCommandLineArgument("force-desktop-glcontext");
            if (IsLevelInRange(level, kGfxLevelCore33, kGfxLevelCore45) || es3)
                g.hasSamplerObjects = true;
            else
                g.hasSamplerObjects = !clamped && Ext(kGL_ARB_sampler_objects);
            g.hasInternalFormatQuery2 = IsLevelInRange(level, kGfxLevelCore43, kGfxLevelCore45) ||
                (!clamped && Ext(kGL_ARB_internalformat_query2));
            // Capped at 32, so a driver that reports 80 combined units is used with 32.
            caps.maxTexUnits = std::min(Query(api, GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 32);
            g.hasVertexTextureUnits = Query(api, GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) > 0;
            caps.maxTextureSize = Query(api, GL_MAX_TEXTURE_SIZE);
            caps.maxCubeMapSize = Query(api, GL_MAX_CUBE_MAP_TEXTURE_SIZE);
            // GL_MAX_ARRAY_TEXTURE_LAYERS is queried only when the array bit is set. Otherwise a
            // texture counts as having a single slice.
            caps.maxTextureArraySlices = (caps.shaderCaps & kShaderCapsTextureArrays)
                ? Query(api, GL_MAX_ARRAY_TEXTURE_LAYERS)
                : 1;
            // The anisotropy limit is an enum of the extension, so it is queried only once the
            // extension is found. The fallback of 1 also makes hasAnisoFilter false.
            if (!clamped &&
                (Ext(kGL_EXT_texture_filter_anisotropic) || HasWebGLExtension(kWEBKIT_EXT_texture_filter_anisotropic)))
                caps.maxAnisoLevel = Query(api, GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT);
            else
                caps.maxAnisoLevel = 1;
            caps.hasAnisoFilter = caps.maxAnisoLevel > 1;
            caps.has3DRenderTextures = caps.has3DTextures && (caps.shaderCaps & kShaderCapsTextureArrays) != 0;
            // Slices of a 3D texture are plain framebuffer layers here.
            caps.has3DRenderTexturesWithoutRandomWrite = caps.has3DRenderTextures;
        }

        // Depth and stencil textures, framebuffer blits, render targets and precision.
        void InitDepthAndFramebufferCaps()
        {
            // Combines two results of InitGPUFamilies. A true value blocks depth-stencil textures
            // a few lines down, even when both depth textures and the packed format are listed.
            g.isAdrenoES2Legacy = level == kGfxLevelES2 && g.isAdreno && g.isLegacyES2GPU;
            caps.hasDepthTextures = level > kGfxLevelES2 || Ext(kGL_OES_depth_texture) ||
                Ext(kGL_GOOGLE_depth_texture) || HasWebGLExtension(kWEBGL_depth_texture) ||
                Ext(kGL_WEBGL_depth_texture) || Ext(kGL_ARB_depth_texture);
            g.hasPackedDepthStencil = level >= kGfxLevelES3 || Ext(kGL_OES_packed_depth_stencil) ||
                Ext(kGL_EXT_packed_depth_stencil);
            caps.hasDepthStencilTextures = caps.hasDepthTextures && g.hasPackedDepthStencil && !g.isAdrenoES2Legacy;
            // Shadow maps are depth textures.
            caps.supportsShadows = caps.hasDepthTextures;
            g.hasInvalidateFramebuffer = HasInvalidateFramebuffer(level, clamped);
            // A blit reads from one framebuffer and draws to another, so having blits implies
            // separate read and draw bindings. The reverse does not hold: a clamped ES2 device
            // with the APPLE extension gets the two bindings but no blit.
            if (desktop)
                g.hasBlitFramebuffer = g.hasReadDrawFramebuffer = true;
            else if (es3 || clamped)
            {
                g.hasBlitFramebuffer = es3;
                g.hasReadDrawFramebuffer = g.hasBlitFramebuffer || Ext(kGL_APPLE_framebuffer_multisample);
            }
            else if (Ext(kGL_NV_framebuffer_blit) && Ext(kGL_NV_read_buffer))
                g.hasBlitFramebuffer = g.hasReadDrawFramebuffer = true;
            else
            {
                g.hasBlitFramebuffer = Ext(kGL_ARB_framebuffer_blit);
                g.hasReadDrawFramebuffer = g.hasBlitFramebuffer || Ext(kGL_APPLE_framebuffer_multisample);
            }
            g.hasBlitScaled = !clamped && Ext(kGL_EXT_framebuffer_multisample_blit_scaled);
            g.hasDesktopFeatureQuirk = desktop && (!Ext(kGL_ARB_ES2_compatibility) || g.isIntel || g.isAMD);
            g.hasMRT = HasMRTSupport(level);
            g.hasDepth24 = level == kGfxLevelES2 ? Ext(kGL_OES_depth24) : true;
            // Brings the attachment count into 1 to 8 and sets the matching bits. A report of 0
            // becomes 1, 6 stays 6 with only the MRT4 bit, and 16 becomes 8 with both bits.
            if (g.hasMRT)
            {
                caps.maxMRTs = Query(api, GL_MAX_COLOR_ATTACHMENTS);
                if (caps.maxMRTs < 1)
                    caps.maxMRTs = 1;
                if (caps.maxMRTs > 7)
                {
                    caps.maxMRTs = 8;
                    caps.shaderCaps |= kShaderCapsMRT4 | kShaderCapsMRT8;
                }
                else if (caps.maxMRTs >= 4)
                    caps.shaderCaps |= kShaderCapsMRT4;
            }
            else
                caps.maxMRTs = 1;
            // The deferred paths sample depth and resolve a copy of it.
            caps.deferredPrerequisite = caps.hasDepthTextures && g.hasMRT && g.hasBlitFramebuffer;
            caps.isES2 = level == kGfxLevelES2;
            caps.isCoreProfile = desktop;
            // The first match decides. OpenGL ES has precision qualifiers by itself, and desktop
            // GL took over ES2 compatibility in 4.1, so only lower desktop levels have to ask for
            // the extension. Intel GPUs are excluded on desktop at any level.
            if (IsLevelInRange(level, kGfxLevelES2, kGfxLevelES32))
                g.hasGLSLES2Precision = true;
            else if (IsLevelInRange(level, kGfxLevelCore41, kGfxLevelCore45))
                g.hasGLSLES2Precision = !g.isIntel;
            else if (clamped)
                g.hasGLSLES2Precision = false;
            else
                g.hasGLSLES2Precision = !g.isIntel && Ext(kGL_ARB_ES2_compatibility);
            // The && binds tighter than the ?:, so GL_DRAW_FRAMEBUFFER is chosen only when both
            // conditions hold. GL_FRAMEBUFFER is the target for the rest, including contexts
            // without separate bindings, where the draw enum is not valid.
            g.drawFramebufferTarget = g.hasReadDrawFramebuffer && g.isVivante ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
            if (IsLevelInRange(level, kGfxLevelCore41, kGfxLevelCore45) ||
                IsLevelInRange(level, kGfxLevelES2, kGfxLevelES32))
                g.hasES2Compatibility = true;
            else
                g.hasES2Compatibility = !clamped && Ext(kGL_ARB_ES2_compatibility);
            caps.maxRenderTextureSize = Query(api, GL_MAX_RENDERBUFFER_SIZE);
            caps.hasShadowSamplers = Ext(kGL_EXT_shadow_samplers);
        }

        // Vertex formats, indices, buffer mapping and per-GPU limits.
        void InitVertexAndBufferCaps()
        {
            // The only entry of the table below that depends on the driver. It is 0 when ES2 lacks
            // the half-float extension, so that vertex format then has no usage at all.
            const int32_t halfVertices = modern ? 10 : (!clamped && Ext(kGL_OES_vertex_half_float) ? 10 : 0);
            const int32_t vertexUsage[13] = {15, halfVertices, 8, 8, 10, 10, 8, 8, 10, 10, 15, 15, 5};
            std::copy(vertexUsage, vertexUsage + 13, caps.vertexFormatUsage);
            caps.has32BitIndices = modern || (!clamped && Ext(kGL_OES_element_index_uint));
            g.hasMapBuffer = desktop || (!clamped && (Ext(kGL_OES_mapbuffer) || Ext(kGL_ARB_vertex_buffer_object)));
            g.hasMapBufferRange = modern ||
                (!clamped && (Ext(kGL_EXT_map_buffer_range) || Ext(kGL_ARB_map_buffer_range)));
            g.hasCopyBuffer = modern || (!clamped && Ext(kGL_ARB_copy_buffer));
            // Desktop GL only: a streamed buffer is mapped unsynchronized past 0 and renamed only by a write
            // at 0, so dynamic chunks can follow each other through one buffer. The OpenGL ES devices never
            // append: each chunk restarts (and so renames) the buffer.
            caps.hasDynamicBufferAppend = desktop && g.hasMapBufferRange;
            // The comparison also takes in the desktop levels, as they are numbered above ES31.
            // ES2 and ES3 do without vertex array objects.
            g.useVertexArrayObjects = level >= kGfxLevelES31;
            caps.usesDeviceGenerationQuirk = GetDeviceGeneration() > 17;
            g.hasES3Compatibility = desktop && Ext(kGL_ARB_ES3_compatibility);
            g.hasES31Compatibility = desktop && Ext(kGL_ARB_ES3_1_compatibility);
            g.hasES32Compatibility = desktop && Ext(kGL_ARB_ES3_2_compatibility);
            if (level == kGfxLevelES2)
            {
                // In OpenGL ES 2 high precision is optional in fragment shaders, and a driver
                // without it returns zeros for range and precision. Starting from zeros gives the
                // same answer if the call fails, and a single non-zero value counts as support.
                GLint range[2] = {0, 0};
                GLint precision = 0;
                api.glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
                g.hasHighPrecisionFragment = precision != 0 || range[0] != 0 || range[1] != 0;
            }
            else
                g.hasHighPrecisionFragment = true;
            caps.prefersRGBA8ShadowCubemaps = IsLevelInRange(level, kGfxLevelES2, kGfxLevelES32);
            g.hasShaderTextureLod = level == kGfxLevelES2 ? Ext(kGL_EXT_shader_texture_lod) : true;
            g.hasSyncObjects = level >= kGfxLevelES3;
            caps.hasLayerFromVertexShader = Ext(kGL_NV_viewport_array2) || Ext(kGL_AMD_vertex_shader_layer) ||
                Ext(kGL_ARB_shader_viewport_layer_array);
            g.hasOVRMultiview = !clamped && es3 && Ext(kGL_OVR_multiview);
            caps.hasMultiviewMultisampled = !clamped && es3 && Ext(kGL_OVR_multiview_multisampled_render_to_texture);
            // Reads hasMultiviewMultisampled from the line above, so an ES3 or ES31 device can
            // still get layered rendering through that extension.
            caps.hasLayeredRendering = level >= kGfxLevelES31AEP || caps.hasMultiviewMultisampled;
            g.isVivanteQuirk = g.isVivante;
            // A negative value means no limit. InitShaderStageCaps turns it into the instance
            // limit, so this has to be set before that step.
            g.gpuBatchLimitA = g.isAdreno ? 128 : -1;
            g.gpuBatchLimitB = g.isAdreno ? 128 : 2;
            g.hasMaxLevelES2 = level >= kGfxLevelES3 || (!clamped && Ext(kGL_APPLE_texture_max_level));
        }

        // Shader stages, uniforms and instancing.
        void InitShaderStageCaps()
        {
            // Filled front to back, with typeCount as the next free slot and finally the length.
            // Core42 gives {6, 7} with count 2, and ES31AEP gives {4, 3, 2} with count 3. Slots
            // past the count are not written and may hold old values.
            int typeCount = 0;
            if (desktop)
            {
                caps.supportedShaderTypes[typeCount++] = 6;
                if (level >= kGfxLevelCore41)
                    caps.supportedShaderTypes[typeCount++] = 7;
                if (level >= kGfxLevelCore43)
                    caps.supportedShaderTypes[typeCount++] = 8;
            }
            else if (level == kGfxLevelES2)
                caps.supportedShaderTypes[typeCount++] = 5;
            else
            {
                caps.supportedShaderTypes[typeCount++] = 4;
                if (level >= kGfxLevelES31)
                    caps.supportedShaderTypes[typeCount++] = 3;
                if (level >= kGfxLevelES31AEP)
                    caps.supportedShaderTypes[typeCount++] = 2;
            }
            caps.supportedShaderTypeCount = typeCount;
            // True for desktop levels as well, since they are numbered above ES31AEP. The
            // condition below means that ES31 asks for the extensions even when clamped, while ES2
            // and ES3 ask only when not clamped.
            bool geometry = level >= kGfxLevelES31AEP;
            if (!geometry && (IsLevelInRange(level, kGfxLevelES31, kGfxLevelES32) || !clamped))
                geometry = Ext(kGL_ARB_geometry_shader4) || Ext(kGL_OES_geometry_shader) ||
                    Ext(kGL_EXT_geometry_shader);
            if (geometry)
                caps.shaderCaps |= kShaderCapsGeometry;
            g.isDesktopContext = desktop;
            // Unlike geometry shaders, tessellation is not implied by Core32 and Core33, which
            // have to find an extension and only when not clamped.
            bool tessellation = IsLevelInRange(level, kGfxLevelCore40, kGfxLevelCore45) ||
                IsLevelInRange(level, kGfxLevelES31AEP, kGfxLevelES32);
            if (!tessellation && (IsLevelInRange(level, kGfxLevelES31, kGfxLevelES32) || !clamped))
                tessellation = Ext(kGL_ARB_tessellation_shader) || Ext(kGL_OES_tessellation_shader) ||
                    Ext(kGL_EXT_tessellation_shader);
            if (tessellation)
                caps.shaderCaps |= kShaderCapsTessellation;
            // ES2 has no transform feedback. Core40 and up use the driver's limit up to 4 buffers,
            // and the levels between get a fixed 1 without a query.
            if (level == kGfxLevelES2)
                g.maxTransformFeedbackBuffers = 0;
            else if (level >= kGfxLevelCore40)
                g.maxTransformFeedbackBuffers = std::min(Query(api, GL_MAX_TRANSFORM_FEEDBACK_BUFFERS), 4);
            else
                g.maxTransformFeedbackBuffers = 1;
            g.uniformBlockLimit = 64;
            // OpenGL ES 2 reports this limit in four-component vectors and the other levels in
            // single components. The factor 4 brings both to one unit: 128 vectors become 512
            // components.
            g.maxVertexUniformComponents = level == kGfxLevelES2
                ? Query(api, GL_MAX_VERTEX_UNIFORM_VECTORS) * 4
                : Query(api, GL_MAX_VERTEX_UNIFORM_COMPONENTS);
            g.hasUniformBuffers = modern || (!clamped && Ext(kGL_ARB_uniform_buffer_object));
            if (g.hasUniformBuffers)
            {
                g.maxUniformBlockSize = Query(api, GL_MAX_UNIFORM_BLOCK_SIZE);
                g.maxUniformBufferBindings = std::min(Query(api, GL_MAX_UNIFORM_BUFFER_BINDINGS), 64);
                g.uniformBufferOffsetAlignment = Query(api, GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT);
            }
            else
            {
                // A device made again at a lower level keeps no limits of the one before.
                g.maxUniformBlockSize = 0;
                g.maxUniformBufferBindings = 0;
                g.uniformBufferOffsetAlignment = 0;
            }
            // Copied after both branches have run, so the shared record also shows 0 when there
            // are no uniform buffers.
            caps.maxConstantBufferSize = g.maxUniformBlockSize;
            caps.constantBuffersSupported = g.hasUniformBuffers;
            caps.minConstantBufferOffsetAlignment = g.hasUniformBuffers ? g.uniformBufferOffsetAlignment : 0;
            bool instancing = false;
            // Uniform buffers are a precondition: without them instancing stays off even if an
            // instancing extension is listed.
            if (g.hasUniformBuffers)
            {
                if (modern || (clamped && es3))
                    instancing = true;
                else if (level == kGfxLevelES2 && !clamped)
                    instancing = Ext(kGL_NV_draw_instanced) || Ext(kGL_EXT_draw_instanced) ||
                        Ext(kGL_ARB_draw_instanced) || HasWebGLExtension(kANGLE_instanced_arrays);
            }
            caps.hasInstancing = instancing;
            // The -1 for no limit becomes the largest unsigned value, so a caller can take a plain
            // minimum. An Adreno GPU gets 128. The value is written whether or not instancing is
            // available.
            caps.instancingMaxInstances = g.gpuBatchLimitA < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(g.gpuBatchLimitA);
            if (instancing)
                caps.shaderCaps |= kShaderCapsInstancing;
            else
                caps.shaderCaps &= ~kShaderCapsInstancing;
        }

        // Vertex attributes, blending, timer queries, clipping and the compute level.
        void InitBlendAndQueryCaps()
        {
            // Capped at 15, so a driver that reports 16 attributes is used with 15.
            g.maxVertexAttribs = std::min(Query(api, GL_MAX_VERTEX_ATTRIBS), 15);
            g.isMaliQuirk = g.isMali;
            // Separate blend state per render target is part of GL 4.0 and OpenGL ES 3.2. Core32
            // and Core33 need the extension, and the levels in between on the OpenGL ES side do
            // not get it.
            caps.hasIndependentBlend = level == kGfxLevelES32 ||
                IsLevelInRange(level, kGfxLevelCore40, kGfxLevelCore45) ||
                (IsLevelInRange(level, kGfxLevelCore32, kGfxLevelCore33) && Ext(kGL_ARB_draw_buffers_blend));
            caps.hasBlendMinMax = level == kGfxLevelES2 ? Ext(kGL_EXT_blend_minmax) : true;
            caps.hasAdvancedBlend = IsLevelInRange(level, kGfxLevelES31AEP, kGfxLevelES32) ||
                (!clamped && (Ext(kGL_KHR_blend_equation_advanced) || Ext(kGL_NV_blend_equation_advanced)));
            caps.hasAdvancedBlendCoherent = !clamped &&
                (Ext(kGL_KHR_blend_equation_advanced_coherent) || Ext(kGL_NV_blend_equation_advanced_coherent));
            g.isDesktopLevel = desktop;
            // HasDisjointTimerQuery gets false because the clamped case is already excluded in
            // front of it. It reads the GPU family flags through s_CapsGLES, so InitGPUFamilies
            // must have run.
            caps.hasTimerQuery = IsLevelInRange(level, kGfxLevelCore33, kGfxLevelCore45) ||
                (!clamped && (Ext(kGL_ARB_timer_query) || Ext(kGL_NV_timer_query) || HasDisjointTimerQuery(false)));
            g.hasDisjointTimerQuery = HasDisjointTimerQuery(clamped);
            g.hasClipDistance = desktop || (!clamped && Ext(kGL_EXT_clip_cull_distance));
            g.hasDepthClamp = desktop || (!clamped && Ext(kGL_ARB_depth_clamp));
            // A comparison of levels only, so it is also true for Core32 to Core42. It is
            // therefore not the same as the compute bit set in InitComputeAndDrawCaps, nor as
            // isComputeContext below, which leaves those levels out.
            g.hasComputeLevel = level >= kGfxLevelES31;
            caps.hasComputeLevel = g.hasComputeLevel;
            SetComputeShaderLevel(static_cast<int>(level));
            if (g.hasComputeLevel)
                caps.shaderCaps |= kShaderCapsComputeLevel;
            g.isComputeContext = IsLevelInRange(level, kGfxLevelES31, kGfxLevelES32) ||
                IsLevelInRange(level, kGfxLevelCore43, kGfxLevelCore45);
        }

        // Fixed values, the format usage table and the default formats.
        void InitDefaultFormats()
        {
            caps.usesGLReadbackOrder = true;
            caps.supportsAsyncGPUReadback = true;
            caps.scratchBufferFlags = 5;

            // The format usage table and the default formats.
            TranslateGLES formats;
            // The usage table has to be filled before the IsFormatSupported calls below, which
            // choose the defaults from it.
            formats.Init(caps, level);
            InitFormatUsage(caps, formats);
            caps.formatTableReady = true;
            // Entry 1 is the one used in linear colour space and entry 0 otherwise, as the choice
            // of defaultRenderFormat[0] shows. Both start at 8, and entry 1 changes to 4 if that
            // format can be rendered to.
            caps.defaultFormat[0] = caps.defaultFormat[1] = 8;
            if (caps.IsFormatSupported(4, kUsageRender))
                caps.defaultFormat[1] = 4;
            if (caps.isGLES)
            {
                // On OpenGL ES the default follows the actual framebuffer: one with 5, 6 and 5
                // bits for red, green and blue switches entry 0 to format 69.
                const FramebufferBitsGLES bits = api.GetFramebufferBits();
                if (bits.red == 5 && bits.green == 6 && bits.blue == 5)
                    caps.defaultFormat[0] = 69;
            }
            // Comes after the framebuffer test on purpose of order: for this gamut it puts entry 0
            // back to 8 even if a 5-6-5 framebuffer was found.
            if (GetActiveColorGamut() == 3)
                caps.defaultFormat[0] = 8;
            caps.defaultRenderFormat[0] = caps.defaultFormat[GetActiveColorSpace() == kColorSpaceLinear ? 1 : 0];
            // Takes the first renderable of 48 and 52. If neither is, the HDR default falls back
            // to the LDR one, so it is never left unset. That is why entry 0 has to be chosen
            // first.
            if (caps.IsFormatSupported(48, kUsageRender))
                caps.defaultRenderFormat[1] = 48;
            else if (caps.IsFormatSupported(52, kUsageRender))
                caps.defaultRenderFormat[1] = 52;
            else
                caps.defaultRenderFormat[1] = caps.defaultRenderFormat[0];
            // The LDR and HDR colour defaults that GetDefaultFormat answers.
            caps.defaultFormats[0] = caps.defaultRenderFormat[0];
            caps.defaultFormats[1] = caps.defaultRenderFormat[1];
            // Tries 21, then 45, and ends at 5 without a check, so a value is set in every case.
            if (caps.IsFormatSupported(21, kUsageSample))
                caps.defaultDepthFormat = 21;
            else if (caps.IsFormatSupported(45, kUsageSample))
                caps.defaultDepthFormat = 45;
            else
                caps.defaultDepthFormat = 5;
            caps.hasExplicitUniformLocations = IsLevelInRange(level, kGfxLevelES31, kGfxLevelES32) ||
                IsLevelInRange(level, kGfxLevelCore43, kGfxLevelCore45);
            // Multiview wins over writing the layer from the vertex shader when an OpenGL ES
            // device has both, and 0 means neither was found. Both flags come from
            // InitVertexAndBufferCaps.
            if (desktop)
                caps.singlePassStereoMode = 1;
            else
                caps.singlePassStereoMode = g.hasOVRMultiview ? 3 : (caps.hasLayerFromVertexShader ? 2 : 0);
        }
    };
}

// Returns null before the first InitCaps, so early callers have to check, as HasDisjointTimerQuery
// does.
GraphicsCapsGLES* GetGraphicsCapsGLES()
{
    return s_CapsGLES;
}

GfxLevelInfoGLES GetLevelInfo(int level)
{
    // Any level outside 1 to 13 is sent to row 0, so the index stays inside the table and the
    // caller gets version 0.0 with no shader bits.
    return kLevels[level >= 1 && level <= 13 ? level : 0];
}

bool HasInvalidateFramebuffer(int level, bool clamped)
{
    // Answers for OpenGL ES levels only. ES3 and up have the call built in, and ES2 needs one of
    // two extensions and no clamping.
    if (!IsLevelInRange(level, kGfxLevelES2, kGfxLevelES32))
        return false;
    if (level != kGfxLevelES2)
        return true;
    if (clamped)
        return false;
    return Ext(kGL_ARB_invalidate_subdata) || Ext(kGL_EXT_discard_framebuffer);
}

bool HasTextureStorage(const GraphicsCaps& caps, int level, bool clamped)
{
    if (IsLevelInRange(level, kGfxLevelCore42, kGfxLevelCore45))
        return true;
    // One return serves two cases: an ES3-class level gives true, and any other level that gets
    // here while clamped gives false without looking at extensions.
    if (IsES3LevelGLES(level) || clamped)
        return IsES3LevelGLES(level);
    if (Ext(kGL_ARB_texture_storage))
        return true;
    if (Ext(kGL_EXT_texture_storage))
    {
        // With only the EXT extension at the ES2 level and no way to set a maximum mip level,
        // storage is accepted only if the version string names OpenGL ES 3 or later. This reads
        // glesVersion, which is 0 until InitStrings has parsed it.
        if (level == kGfxLevelES2 && !Ext(kGL_APPLE_texture_max_level))
            return GetCapsGLES(caps).glesVersion > 2;
        return true;
    }
    return false;
}

bool HasMRTSupport(int level)
{
    if (IsLevelInRange(level, kGfxLevelES3, kGfxLevelCore45))
        return true;
    // At ES2 the NV route takes two extensions, one for writing several outputs and one for
    // attaching several colour textures. The WebGL extension covers both by itself.
    if (level == kGfxLevelES2)
        return HasWebGLExtension(kWEBGL_draw_buffers) ||
            (Ext(kGL_NV_draw_buffers) && Ext(kGL_NV_fbo_color_attachments));
    return false;
}

bool HasDisjointTimerQuery(bool clamped)
{
    // The null test covers calls made before InitCaps. Three GPU families are refused even if they
    // list the extension.
    const GraphicsCapsGLES* gles = GetGraphicsCapsGLES();
    if (gles == nullptr || gles->isNvidia || gles->isTegra || gles->isAdreno || clamped)
        return false;
    return Ext(kGL_EXT_disjoint_timer_query);
}

// On entry *levelInOut is the requested level, and on return it is the level really in use, which
// may be lower. A GL context must be current, because the steps query the driver.
void GraphicsCapsGLES::InitCaps(ApiGLES& api, GraphicsCaps& caps, int* levelInOut,
    const dynamic_array<core::string>& extensions)
{
    GraphicsCapsGLES& g = GetCapsGLES(caps);
    // Set before the builder runs, since InitBlendAndQueryCaps reaches the record through this
    // pointer by way of HasDisjointTimerQuery.
    s_CapsGLES = &g;
    CapsBuilderGLES builder{api, caps, g};
    builder.InitVersionAndLevel(*levelInOut);
    *levelInOut = builder.level;
    // Must follow the level and precede the rest: it sets clamped and the renderer and vendor
    // strings that InitGPUFamilies searches.
    builder.InitStrings();
    builder.InitGPUFamilies();
    builder.InitComputeAndDrawCaps();
    builder.LogDriverStrings(extensions);
    builder.InitMultisampleCaps();
    // Has to run before InitDepthAndFramebufferCaps and the later steps in this order, because
    // family flags, limits and shader bits are passed on through the two records and not as
    // arguments.
    builder.InitTextureCaps();
    builder.InitDepthAndFramebufferCaps();
    builder.InitVertexAndBufferCaps();
    builder.InitShaderStageCaps();
    builder.InitBlendAndQueryCaps();
    builder.InitDefaultFormats();
    caps.hasScissoredClear = false;
}
