/*
 * Runs the OpenGL capability detection again under chosen driver answers and checks the caps it
 * fills in. A test brings up a real context with InitApi, puts answers for single GL queries into
 * two maps and calls Detect. Detect swaps two entries of the Api table for fakes that look in the
 * maps and pass other names on to the driver. The results land in the global caps behind
 * GetGraphicsCaps, so a reference taken before a Detect shows the new values after it. Maps and
 * colour gamut outlive a test, so TearDown resets them.
 */
#include <gtest/gtest.h>

#include <map>

#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Testing/LogCapture.h"

namespace
{
    std::map<GLenum, GLint> s_FakeIntegers;
    std::map<GLenum, const char*> s_CapsFakeStrings;
    // Null until the first Detect stores the driver's entry points here. The fakes call through
    // them for names missing from the maps, so they may only run after that.
    void(GL_APIENTRY* s_RealGetIntegerv)(GLenum, GLint*) = nullptr;
    const GLubyte*(GL_APIENTRY* s_CapsRealGetString)(GLenum) = nullptr;

    // Writes a single GLint, so only queries that return one value, such as GL_MAJOR_VERSION, can
    // be faked here.
    void GL_APIENTRY FakeGetIntegerv(GLenum name, GLint* value)
    {
        const auto found = s_FakeIntegers.find(name);
        if (found != s_FakeIntegers.end())
            *value = found->second;
        else
            s_RealGetIntegerv(name, value);
    }

    // Hands out the stored pointer itself, so a faked string has to stay alive as long as the
    // detection may read it; the tests use literals.
    const GLubyte* GL_APIENTRY CapsFakeGetString(GLenum name)
    {
        const auto found = s_CapsFakeStrings.find(name);
        return found != s_CapsFakeStrings.end()
            ? reinterpret_cast<const GLubyte*>(found->second)
            : s_CapsRealGetString(name);
    }

    class GraphicsCapsGLESTest : public GLESTest
    {
    protected:
        void TearDown() override
        {
            // Both maps are shared by the whole process: an entry left here would answer the
            // detection of the next test.
            s_FakeIntegers.clear();
            s_CapsFakeStrings.clear();
            SetActiveColorGamut(0);
            GLESTest::TearDown();
        }

        // Runs the capability detection again with the faked driver answers; returns the level.
        int Detect(int requested)
        {
            // Saved before the swap below. In the other order the fakes would be stored as the
            // real functions and call themselves without end on a name missing from the maps.
            s_RealGetIntegerv = Api().glGetIntegerv;
            s_CapsRealGetString = Api().glGetString;
            Api().glGetIntegerv = &FakeGetIntegerv;
            Api().glGetString = &CapsFakeGetString;
            // The names are read after the swap, so faked answers apply to this step as well, and
            // they are parsed before InitCaps, which receives them.
            ExtensionNamesGLES names(kMemGfxDevice);
            ReadExtensionNames(Api(), requested, names);
            ParseExtensionBits(names);
            // In and out: InitCaps gets the requested level and lowers it to what the context
            // allows, for example from kGfxLevelES32 to kGfxLevelES3 on a context that reports
            // 3.0.
            int level = requested;
            LogCapture quiet;
            GraphicsCapsGLES::InitCaps(Api(), GetGraphicsCaps(), &level, names);
            // Puts the driver's functions back, so GL calls outside Detect never see a fake. The
            // caps keep what was detected.
            Api().glGetIntegerv = s_RealGetIntegerv;
            Api().glGetString = s_CapsRealGetString;
            return level;
        }
    };

    // Reads the global caps at the time of the call, so the answer belongs to the latest
    // detection.
    bool Usage(GraphicsFormat format, uint32_t usage)
    {
        return GetGraphicsCaps().IsFormatSupported(format, usage);
    }
}

// No answer is faked here: the values are those of the detection InitApi runs on the Mesa driver,
// and another driver would already fail on the driver word.
TEST_F(GraphicsCapsGLESTest, MesaOpenGLES32ReportsLevelFive)
{
    InitApi(kGfxLevelES32);
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCapsGLES& gles = GetCapsGLES(caps);
    EXPECT_EQ(kGfxLevelES32, Level());
    EXPECT_EQ(kGfxLevelES32, gles.level);
    EXPECT_EQ(3, gles.majorVersion);
    EXPECT_EQ(2, gles.minorVersion);
    EXPECT_EQ(3, gles.glesVersion);
    EXPECT_STREQ("Mesa", caps.driverVersionString.c_str());
    // An ES version string starts with "OpenGL" already, so both strings are the same. A desktop
    // string gets that word put in front.
    EXPECT_EQ(caps.versionString, caps.fullVersionString);
    EXPECT_TRUE(caps.isGLES);
    EXPECT_FALSE(caps.isES2);
    // One bit at a time, so a failure prints the missing bit in hex instead of a whole mask.
    for (uint32_t bit : {kShaderCapsCompute, kShaderCapsInstancing, kShaderCapsTessellation, kShaderCapsGeometry,
             kShaderCapsTextureArrays, kShaderCapsCubeArrays, kShaderCapsComputeLevel, kShaderCapsMRT4})
        EXPECT_EQ(bit, caps.shaderCaps & bit) << std::hex << bit;
    EXPECT_TRUE(gles.isComputeContext);
    EXPECT_TRUE(gles.hasBaseVertex);
    EXPECT_TRUE(gles.hasSyncObjects);
    EXPECT_TRUE(gles.useVertexArrayObjects);
    EXPECT_TRUE(gles.hasTextureStorage);
    EXPECT_TRUE(gles.hasBlitFramebuffer);
    EXPECT_TRUE(gles.hasReadDrawFramebuffer);
    EXPECT_EQ(2, gles.bufferCopyMode);
    EXPECT_EQ(15, gles.maxVertexAttribs);  // the driver has 16
    EXPECT_TRUE(caps.hasMSAA);
    // The exact maximum depends on the driver; multisampling needs at least 2.
    EXPECT_GE(gles.maxSamples, 2);
    EXPECT_EQ(31, caps.copyTextureSupport);
    EXPECT_EQ(0, caps.singlePassStereoMode);
    // Every renderer counts as PowerVR here, which turns framebuffer invalidation into clears.
    EXPECT_TRUE(gles.isPowerVR);
    EXPECT_TRUE(gles.invalidateFramebufferBroken);
    EXPECT_FALSE(gles.useInvalidateFramebuffer);
    // Copied into a vector so that one comparison covers the count, the values and their order.
    const std::vector<int> types(caps.supportedShaderTypes, caps.supportedShaderTypes + caps.supportedShaderTypeCount);
    EXPECT_EQ((std::vector<int>{4, 3, 2}), types);
}

TEST_F(GraphicsCapsGLESTest, LevelIsClampedToWhatTheContextAllows)
{
    InitApi(kGfxLevelES32);
    // The version caps the request but never raises it: kGfxLevelES31 on 3.2 stays as asked.
    // Core45 on 3.1 gives Core32, the lowest desktop level in these rows, although the context
    // reports less.
    struct Case
    {
        int requested, major, minor, expected;
    } cases[] = {
        {kGfxLevelES32, 3, 0, kGfxLevelES3},
        {kGfxLevelES31AEP, 3, 1, kGfxLevelES31},
        {kGfxLevelES32, 3, 2, kGfxLevelES32},
        {kGfxLevelES31, 3, 2, kGfxLevelES31},
        {kGfxLevelES3, 2, 0, kGfxLevelES2},
        {kGfxLevelES2, 3, 2, kGfxLevelES2},
        {kGfxLevelCore45, 4, 3, kGfxLevelCore43},
        {kGfxLevelCore45, 3, 3, kGfxLevelCore33},
        {kGfxLevelCore45, 3, 1, kGfxLevelCore32},
        {kGfxLevelCore40, 4, 5, kGfxLevelCore40},
    };
    for (const Case& c : cases)
    {
        // Each round overwrites both entries, so nothing of the previous row is left and the maps
        // need no clearing in between.
        s_FakeIntegers[GL_MAJOR_VERSION] = c.major;
        s_FakeIntegers[GL_MINOR_VERSION] = c.minor;
        EXPECT_EQ(c.expected, Detect(c.requested)) << c.requested << " on " << c.major << "." << c.minor;
        // The level is given out twice, through the pointer and in the caps; both have to agree.
        EXPECT_EQ(c.expected, GetCapsGLES(GetGraphicsCaps()).level);
    }
}

// Dynamic chunks append only on desktop GL: the OpenGL ES levels never have the capability, even
// where they map buffer ranges.
TEST_F(GraphicsCapsGLESTest, OnlyDesktopLevelsAppendIntoOneDynamicBuffer)
{
    InitApi(kGfxLevelES32);
    struct Case
    {
        int requested, major, minor;
        bool append;
    } cases[] = {
        {kGfxLevelES2, 3, 2, false},
        {kGfxLevelES3, 3, 2, false},
        {kGfxLevelES32, 3, 2, false},
        {kGfxLevelCore45, 4, 5, true},
    };
    // Only the caps change from row to row. The real context stays the ES one from InitApi, so the
    // desktop row tests the decision and issues no draws.
    for (const Case& c : cases)
    {
        s_FakeIntegers[GL_MAJOR_VERSION] = c.major;
        s_FakeIntegers[GL_MINOR_VERSION] = c.minor;
        Detect(c.requested);
        EXPECT_EQ(c.append, GetGraphicsCaps().hasDynamicBufferAppend) << c.requested;
    }
}

TEST_F(GraphicsCapsGLESTest, VersionStringGivesTheESVersionAndTheDriverWord)
{
    InitApi(kGfxLevelES32);
    struct Case
    {
        const char* version;
        int glesVersion;
        const char* driver;
        const char* full;
    } cases[] = {
        {"OpenGL ES 3.0 V@415.0 (GIT@abc)", 3, "V@415.0", "OpenGL ES 3.0 V@415.0 (GIT@abc)"},
        {"OpenGL ES 3.1", 3, "n/a", "OpenGL ES 3.1"},
        {"OpenGL ES-CM 1.1 x", 0, "n/a", "OpenGL ES-CM 1.1 x"},
        {"4.5.0 NVIDIA 390.1", 0, "n/a", "OpenGL 4.5.0 NVIDIA 390.1"},
    };
    for (const Case& c : cases)
    {
        // Only the string is faked. GL_MAJOR_VERSION and GL_MINOR_VERSION still come from the
        // driver and may disagree with it.
        s_CapsFakeStrings[GL_VERSION] = c.version;
        Detect(kGfxLevelES32);
        const GraphicsCaps& caps = GetGraphicsCaps();
        EXPECT_EQ(c.glesVersion, GetCapsGLES(caps).glesVersion) << c.version;
        EXPECT_STREQ(c.driver, caps.driverVersionString.c_str()) << c.version;
        EXPECT_STREQ(c.full, caps.fullVersionString.c_str()) << c.version;
    }
}

TEST_F(GraphicsCapsGLESTest, ForceClampedIgnoresGuardedExtensionsOnly)
{
    InitApi(kGfxLevelES32);
    // Shows that the driver offers both features without the switch, so their absence further down
    // is the work of the switch.
    EXPECT_TRUE(GetGraphicsCaps().hasAnisoFilter);
    EXPECT_TRUE(GetCapsGLES(GetGraphicsCaps()).hasClipDistance);
    SetCommandLine({"force-clamped"});
    Detect(kGfxLevelES32);
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_TRUE(GetCapsGLES(caps).isClamped);
    EXPECT_FALSE(caps.hasAnisoFilter);
    EXPECT_FALSE(GetCapsGLES(caps).hasClipDistance);
    EXPECT_FALSE(caps.hasAdvancedBlendCoherent);
    EXPECT_TRUE(GetCapsGLES(caps).hasDebugLabel);    // not guarded
    EXPECT_TRUE(GetCapsGLES(caps).hasDrawIndirect);  // given by the level
    EXPECT_TRUE(caps.hasAdvancedBlend);              // given by the level

    // Without uniform buffers no limits of the detection before stay behind.
    ASSERT_GT(caps.maxConstantBufferSize, 0);
    // The request for ES2 is what takes the uniform buffers away. The caps object is the same one
    // as before, so the zeros below have to be written by this detection; the assertion above
    // proves the size was not zero already.
    Detect(kGfxLevelES2);
    EXPECT_FALSE(GetCapsGLES(caps).hasUniformBuffers);
    EXPECT_EQ(0, caps.maxConstantBufferSize);
    EXPECT_EQ(0, GetCapsGLES(caps).maxUniformBufferBindings);
    EXPECT_EQ(0, caps.minConstantBufferOffsetAlignment);
}

TEST_F(GraphicsCapsGLESTest, LevelOneDecidesByTheDriversExtensions)
{
    // At this level features that ES3 has built in depend on extensions, which are the real ones
    // of the driver here.
    InitApi(kGfxLevelES2);
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ(kGfxLevelES2, Level());
    EXPECT_TRUE(caps.isES2);
    EXPECT_TRUE(GetCapsGLES(caps).hasRGTextures);      // GL_EXT_texture_rg
    EXPECT_TRUE(caps.has3DTextures);                   // GL_OES_texture_3D
    EXPECT_TRUE(GetCapsGLES(caps).hasMapBufferRange);  // GL_EXT_map_buffer_range
    EXPECT_TRUE(GetCapsGLES(caps).hasMRT);             // GL_NV_draw_buffers with GL_NV_fbo_color_attachments
    EXPECT_FALSE(GetCapsGLES(caps).hasCopyBuffer);
    EXPECT_EQ(1, GetCapsGLES(caps).bufferCopyMode);
    EXPECT_FALSE(GetCapsGLES(caps).useVertexArrayObjects);
    EXPECT_EQ(0u, caps.shaderCaps & kShaderCapsCompute);
    EXPECT_EQ(1, caps.supportedShaderTypeCount);
    EXPECT_EQ(5, caps.supportedShaderTypes[0]);

    // With the extensions ignored, the features they gave are gone, while hasNPOT stays 1 and so
    // does not depend on them.
    SetCommandLine({"no-extensions"});
    Detect(kGfxLevelES2);
    EXPECT_FALSE(GetCapsGLES(caps).hasRGTextures);
    EXPECT_FALSE(caps.has3DTextures);
    EXPECT_FALSE(GetCapsGLES(caps).canRenderToMipES2);
    EXPECT_EQ(1, caps.hasNPOT);
}

TEST_F(GraphicsCapsGLESTest, BackBufferBitsAndColorGamutChooseTheGammaDefaultFormat)
{
    InitApi(kGfxLevelES32);
    // With gamut 0 the channel bits decide: 5, 6, 5 gives format 69 and 8, 8, 8 gives format 8.
    // Gamut 3 overrides them, so the same 5, 6, 5 gives 8.
    struct Case
    {
        int red, green, blue, gamut, expected;
    } cases[] = {{5, 6, 5, 0, 69}, {8, 8, 8, 0, 8}, {5, 6, 5, 3, 8}};
    for (const Case& c : cases)
    {
        s_FakeIntegers[GL_RED_BITS] = c.red;
        s_FakeIntegers[GL_GREEN_BITS] = c.green;
        s_FakeIntegers[GL_BLUE_BITS] = c.blue;
        // Set before Detect, because the default formats are worked out during the detection.
        SetActiveColorGamut(c.gamut);
        Detect(kGfxLevelES32);
        EXPECT_EQ(c.expected, GetGraphicsCaps().defaultFormat[0]) << c.red << c.green << c.blue << " " << c.gamut;
        // The second entry is RGBA8 sRGB in all rows; neither the bits nor the gamut touch it.
        EXPECT_EQ(4, GetGraphicsCaps().defaultFormat[1]);
    }
}

// The family flags do not exclude each other: a Mali renderer also has isPowerVR set. Faked
// strings stay in the map from one step to the next until they are replaced.
TEST_F(GraphicsCapsGLESTest, GPUFamiliesComeFromTheRendererAndVendorStrings)
{
    InitApi(kGfxLevelES32);
    s_CapsFakeStrings[GL_RENDERER] = "Mali-G72";
    Detect(kGfxLevelES32);
    EXPECT_TRUE(GetCapsGLES(GetGraphicsCaps()).isMali);
    EXPECT_TRUE(GetCapsGLES(GetGraphicsCaps()).isMaliQuirk);
    EXPECT_TRUE(GetCapsGLES(GetGraphicsCaps()).isPowerVR);
    EXPECT_EQ(-1, GetCapsGLES(GetGraphicsCaps()).gpuBatchLimitA);

    s_CapsFakeStrings[GL_RENDERER] = "Adreno (TM) 540";
    Detect(kGfxLevelES32);
    EXPECT_TRUE(GetCapsGLES(GetGraphicsCaps()).isAdreno);
    EXPECT_EQ(128, GetCapsGLES(GetGraphicsCaps()).gpuBatchLimitA);
    EXPECT_FALSE(GetCapsGLES(GetGraphicsCaps()).hasDisjointTimerQuery);

    s_CapsFakeStrings[GL_RENDERER] = "AMD Radeon RX Vega";
    // Renderer and vendor name different makers on purpose: the AMD flags can only come from the
    // renderer string and isVivante only from the vendor string.
    s_CapsFakeStrings[GL_VENDOR] = "Vivante Corporation";
    Detect(kGfxLevelES32);
    EXPECT_TRUE(GetCapsGLES(GetGraphicsCaps()).isAMD);
    EXPECT_TRUE(GetCapsGLES(GetGraphicsCaps()).isAMDVega);
    EXPECT_TRUE(GetCapsGLES(GetGraphicsCaps()).isVivante);
    EXPECT_EQ(static_cast<uint32_t>(GL_DRAW_FRAMEBUFFER), GetCapsGLES(GetGraphicsCaps()).drawFramebufferTarget);
    // ETC2 is refused on AMD.
    EXPECT_FALSE(Usage(120, kUsageSample));
}

TEST_F(GraphicsCapsGLESTest, FormatUsageFollowsTheDriver)
{
    InitApi(kGfxLevelES32);
    const GraphicsCaps& caps = GetGraphicsCaps();
    struct Case
    {
        GraphicsFormat format;
        // Kept apart because many formats can be sampled but not rendered to, such as RGB32F and
        // the compressed ones.
        bool sample, render;
    } cases[] = {
        {8, true, true},     // RGBA8
        {4, true, true},     // RGBA8 sRGB
        {48, true, true},    // RGBA16F with GL_EXT_color_buffer_float
        {47, true, true},    // RGB16F with GL_EXT_color_buffer_half_float
        {51, true, false},   // RGB32F cannot be rendered
        {16, true, true},    // RGBA8 UInt
        {15, true, false},   // RGB8 UInt
        {92, true, true},    // depth 24 with stencil 8
        {120, true, false},  // ETC2
        {97, true, false},   // DXT1
        {96, false, false},  // DXT1 sRGB needs an sRGB S3TC extension Mesa does not report
        {130, true, false},  // ASTC 4x4
        {0, false, false},
        {80, false, false},   // no GL format
        {105, false, false},  // never supported
        {141, false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.sample, Usage(c.format, kUsageSample)) << c.format;
        EXPECT_EQ(c.render, Usage(c.format, kUsageRender)) << c.format;
    }
    // Group bits and multisample counts of RGBA8.
    EXPECT_EQ(0x3C0u, caps.formatUsage[8] & 0x3C0u);
    // The mask covers bits 11 to 14. Bit 11 alone is set below 4 samples, bits 11 and 12 from 4
    // upwards; bits 13 and 14 have to stay clear even if the driver offers 8.
    EXPECT_EQ(GetCapsGLES(caps).maxSamples >= 4 ? 0x1800u : 0x800u, caps.formatUsage[8] & 0x7800u);
    EXPECT_TRUE(caps.formatTableReady);
    EXPECT_EQ(48, caps.defaultRenderFormat[1]);
    EXPECT_EQ(21, caps.defaultDepthFormat);
    EXPECT_EQ(kGraphicsFormatNone, caps.FindCompatibleFormat(141, kUsageSample));
    // DXT1 sRGB cannot be sampled here, and the search ends at RGBA8 sRGB, so the replacement
    // still decodes sRGB. Format 141 above finds nothing and gives kGraphicsFormatNone.
    EXPECT_EQ(4u, caps.FindCompatibleFormat(96, kUsageSample));  // along its fallback chain
}
