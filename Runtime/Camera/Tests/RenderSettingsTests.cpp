// The render settings: the stored form and its old versions, the consistency rules, and fog, ambient
// and the ambient probe as shaders receive them in gamma and linear colour space.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Resources/Tests/BuiltinResourcesTestSupport.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Each test runs against its own recording device and its own settings object. The colour
    // space, the device and the active render settings are process-wide, so SetUp saves them
    // before replacing or using them and TearDown puts them back. The shader keywords are global
    // too but are not saved here, so tests that rely on a keyword set its state themselves.
    struct RenderSettingsFixture : ::testing::Test
    {
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            savedSpace = GetActiveColorSpace();
            previousDevice = InstalledGfxDevice();
            SetGfxDevice(&device);
            savedActive = GetManagerFromContext(kRenderSettings);
            settings = ObjectModelTests::NewTestObject<RenderSettings>();
        }
        void TearDown() override
        {
            // The earlier manager goes back before the settings are destroyed. Some tests install
            // the settings as the active ones and leave them there, and the context must not keep
            // a pointer to a destroyed object.
            SetManagerInContext(kRenderSettings, savedActive);
            Object::DestroyObject(settings);
            // The recording device is a member of the fixture and dies with it, so the global
            // pointer has to move off it here.
            SetGfxDevice(previousDevice);
            SetActiveColorSpace(savedSpace);
        }
        // Reads back what was last uploaded to the recording device under a built-in shader name.
        // Lookup goes from name to index and then into the device's parameter values, so a check
        // covers both the upload and the name's registration.
        Vector4f Builtin(const char* name) const
        {
            int index = -1;
            EXPECT_TRUE(FindBuiltinVector(name, &index)) << name;
            return device.GetBuiltinParamValues().GetVectorParam(index);
        }
        // Keywords live in the global pass context and not in the device, which is why they can
        // still be checked while no device is installed.
        bool Keyword(int index) const { return GetGlobalPassContext().keywords.IsEnabled(index); }

        RecordingGfxDevice device;
        GfxDevice* previousDevice = nullptr;
        Object* savedActive = nullptr;
        ColorSpace savedSpace = kColorSpaceGamma;
        RenderSettings* settings = nullptr;
    };

    // Compares each component with an absolute tolerance of 1e-4. Neighbouring floats near 10000
    // lie about 0.001 apart, so for the large no-fog values this amounts to exact equality.
    void ExpectNear(const Vector4f& expected, const Vector4f& actual, const char* what)
    {
        EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
        EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
        EXPECT_NEAR(expected.z, actual.z, 1e-4f) << what;
        EXPECT_NEAR(expected.w, actual.w, 1e-4f) << what;
    }

    // Positions in the global pass context's keyword set, one for each of the three fog modes.
    constexpr int kFogLinearKeyword = 17, kFogExpKeyword = 18, kFogExp2Keyword = 19;
}

TEST_F(RenderSettingsFixture, StoredSettingsReadBackThroughTheSerializedFileWriter)
{
    // The ID is written as a literal so that a change of the registered number fails here.
    EXPECT_EQ(104, settings->GetType()->GetPersistentTypeID());
    settings->m_Fog = true;
    settings->m_FogMode = kFogLinear;
    settings->m_FogColor = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    settings->m_LinearFogStart = 5.0f;
    settings->m_AmbientMode = kAmbientThreeColor;
    settings->m_AmbientGroundColor = ColorRGBAf(0.3f, 0.2f, 0.1f, 1.0f);
    // Index 26 is the last of the 27 coefficients, so a transfer that stops short of the end would
    // lose this value.
    settings->m_AmbientProbe.sh[26] = 7.0f;
    settings->m_HaloStrength = 0.25f;
    settings->m_DefaultReflectionResolution = 256;
    settings->m_ReflectionBounces = 3;
    settings->m_IndirectSpecularColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    settings->m_UseRadianceAmbientProbe = true;
    RenderSettings* read = ObjectModelTests::NewTestObject<RenderSettings>();
    LightTests::CopyThroughSerializedFile(*settings, *read);
    EXPECT_TRUE(read->m_Fog);
    EXPECT_EQ(kFogLinear, read->m_FogMode);
    EXPECT_EQ(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f), read->m_FogColor);
    EXPECT_EQ(5.0f, read->m_LinearFogStart);
    // The fog end is not assigned above: 300 is the value the new settings object started with,
    // carried through the round trip.
    EXPECT_EQ(300.0f, read->m_LinearFogEnd);
    EXPECT_EQ(kAmbientThreeColor, read->m_AmbientMode);
    EXPECT_EQ(ColorRGBAf(0.3f, 0.2f, 0.1f, 1.0f), read->m_AmbientGroundColor);
    EXPECT_EQ(7.0f, read->m_AmbientProbe.sh[26]);
    EXPECT_EQ(0.25f, read->m_HaloStrength);
    EXPECT_EQ(256, read->m_DefaultReflectionResolution);
    EXPECT_EQ(3, read->m_ReflectionBounces);
    EXPECT_EQ(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f), read->m_IndirectSpecularColor);
    EXPECT_TRUE(read->m_UseRadianceAmbientProbe);
    Object::DestroyObject(read);
}

TEST_F(RenderSettingsFixture, TheAmbientProbeIsStoredAsTwentySevenNamedFloats)
{
    TypeTree tree;
    ASSERT_TRUE(GenerateTypeTree(settings, 0, tree));
    // Stays at -1 if no node has the name. The assertion after the search then ends the test
    // before the index is used.
    int probe = -1;
    for (size_t i = 0; i < tree.data->nodes.size(); ++i)
        if (std::string(tree.GetString(tree.data->nodes[i].nameStrOffset)) == "m_AmbientProbe")
            probe = int(i);
    ASSERT_GE(probe, 0);
    EXPECT_STREQ("SphericalHarmonicsL2", tree.GetString(tree.data->nodes[size_t(probe)].typeStrOffset));
    // Nodes lie in depth-first order and each coefficient is a single leaf, so coefficient i sits
    // at probe + 1 + i: sh[5] at probe + 6 and sh[26] at probe + 27. One-digit indices are padded
    // with a space to two places, and that space is part of the stored name.
    EXPECT_STREQ("sh[ 5]", tree.GetString(tree.data->nodes[size_t(probe) + 6].nameStrOffset));
    EXPECT_STREQ("sh[26]", tree.GetString(tree.data->nodes[size_t(probe) + 27].nameStrOffset));
    EXPECT_EQ(4, tree.data->nodes[size_t(probe) + 27].byteSize);
    // Flags are stored as one-byte "bool" nodes.
    for (const TypeTreeNode& node : tree.data->nodes)
        if (std::string(tree.GetString(node.nameStrOffset)) == "m_Fog")
        {
            EXPECT_STREQ("bool", tree.GetString(node.typeStrOffset));
            EXPECT_EQ(1, node.byteSize);
        }

    // A child stored under another name is not found: that coefficient keeps its value.
    settings->m_AmbientProbe.sh[5] = 3.0f;
    // The neighbour of the renamed coefficient acts as a control. It must still arrive as 4, which
    // shows that the bytes of the unmatched child are stepped over and do not shift what follows.
    settings->m_AmbientProbe.sh[6] = 4.0f;
    RenderSettings* read = ObjectModelTests::NewTestObject<RenderSettings>();
    // A value that differs from the stored 3, so that a coefficient left alone can be told from
    // one that was read.
    read->m_AmbientProbe.sh[5] = -1.0f;
    TypeTree generated;
    ASSERT_TRUE(GenerateTypeTree(settings, 0, generated));
    TypeTree renamed;
    // The rename is made on a copy of the node data. The index found in the first tree stays valid
    // because both trees are generated from the same object with the same flags.
    renamed.data->CopyFrom(*generated.data);
    // The same name without the padding space. That one character is enough for the reader not to
    // match the child.
    renamed.data->nodes[size_t(probe) + 6].nameStrOffset = renamed.StoreString("sh[5]");
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter sink(bytes);
    // The flags are 0 as for the generated tree, so the bytes written have the layout that the
    // tree describes.
    StreamedWriteTransfer write(0);
    write.GetCachedWriter().InitWrite(sink);
    settings->VirtualTransfer(write);
    // Completes the cached write before the buffer's size is taken and its bytes are read.
    write.GetCachedWriter().CompleteWriting();
    MemoryCacheReader reader(bytes);
    SafeBinaryRead safe;
    // The reader takes the renamed tree as the description of the stored bytes and matches its
    // names against those the object asks for while transferring.
    safe.Setup(renamed.Root(), 0, int64_t(bytes.size()), 0, kMemBaseObject);
    safe.InitRead(reader);
    read->VirtualTransfer(safe);
    EXPECT_EQ(-1.0f, read->m_AmbientProbe.sh[5]);
    EXPECT_EQ(4.0f, read->m_AmbientProbe.sh[6]);
    Object::DestroyObject(read);
}

TEST_F(RenderSettingsFixture, OldVersionsUpgradeTheirAmbientAndIntensities)
{
    // One upgrade: the stored version, the colour space active while reading, the stored values,
    // and then what must come out.
    struct Case
    {
        int16_t version;
        ColorSpace space;
        int32_t mode;
        ColorRGBAf sky, equator;
        float intensity, reflection;
        ColorRGBAf expectedSky;
        float expectedIntensity, expectedReflection;
        int32_t expectedMode;
    };
    const ColorRGBAf half(0.5f, 0.5f, 0.5f, 1.0f), quarter(0.25f, 0.25f, 0.25f, 1.0f);
    // The sky colour is multiplied by the resulting intensity, alpha included: 0.5 * 2 = 1 and
    // alpha 1 * 2 = 2. Where an intensity converts, it goes from linear to gamma: 1.055 *
    // 0.5^(1/2.4) - 0.055 is about 0.735356. The colour then uses the converted number, 0.5 *
    // 0.735356 = 0.367678. An intensity of 1 converts to itself.
    const Case cases[] = {
        // Version 6: the colours take the intensity.
        {6, kColorSpaceGamma, kAmbientThreeColor, half, quarter, 2.0f, 1.0f, ColorRGBAf(1, 1, 1, 2), 2.0f, 1.0f,
            kAmbientThreeColor},
        // Version 5 in ThreeColor keeps the intensity even in linear space; the reflection intensity converts.
        {5, kColorSpaceLinear, kAmbientThreeColor, half, half, 0.5f, 0.5f, ColorRGBAf(0.25f, 0.25f, 0.25f, 0.5f), 0.5f,
            0.735356f, kAmbientThreeColor},
        {5, kColorSpaceLinear, kAmbientSkybox, half, half, 0.5f, 1.0f,
            ColorRGBAf(0.367678f, 0.367678f, 0.367678f, 0.735356f), 0.735356f, 1.0f, kAmbientSkybox},
        // Version 4 in Flat mode takes the equator colour as the sky's.
        {4, kColorSpaceGamma, kAmbientFlat, half, quarter, 1.0f, 1.0f, quarter, 1.0f, 1.0f, kAmbientFlat},
    };
    for (const Case& c : cases)
    {
        // Set before the copy because the upgrade done while reading depends on the active colour
        // space.
        SetActiveColorSpace(c.space);
        settings->m_AmbientMode = c.mode;
        settings->m_AmbientSkyColor = c.sky;
        settings->m_AmbientEquatorColor = c.equator;
        settings->m_AmbientIntensity = c.intensity;
        settings->m_ReflectionIntensity = c.reflection;
        // Set on the writing side, while the check below expects it to be off after reading:
        // settings from these versions do not come out using the radiance probe.
        settings->m_UseRadianceAmbientProbe = true;
        RenderSettings* read = ObjectModelTests::NewTestObject<RenderSettings>();
        LightTests::CopyThroughOldTree(*settings, *read, c.version);
        ExpectNear(Vector4f(c.expectedSky.r, c.expectedSky.g, c.expectedSky.b, c.expectedSky.a),
            Vector4f(read->m_AmbientSkyColor.r, read->m_AmbientSkyColor.g, read->m_AmbientSkyColor.b,
                read->m_AmbientSkyColor.a),
            "sky");
        EXPECT_NEAR(c.expectedIntensity, read->m_AmbientIntensity, 1e-5f) << c.version;
        EXPECT_NEAR(c.expectedReflection, read->m_ReflectionIntensity, 1e-5f) << c.version;
        EXPECT_EQ(c.expectedMode, read->m_AmbientMode) << c.version;
        EXPECT_FALSE(read->m_UseRadianceAmbientProbe) << c.version;
        Object::DestroyObject(read);
    }
}

TEST_F(RenderSettingsFixture, VersionOneAmbientBecomesFlatInEitherColourSpace)
{
    for (ColorSpace space : {kColorSpaceGamma, kColorSpaceLinear})
    {
        SetActiveColorSpace(space);
        // Stored as version 1 with the old names: "m_Ambient" and "m_AmbientSkyboxAmount".
        settings->m_AmbientSkyColor = ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f);
        // Differs from the sky colour on purpose. After the upgrade the equator must hold the old
        // ambient colour and not this one.
        settings->m_AmbientEquatorColor = ColorRGBAf(0.9f, 0.9f, 0.9f, 1.0f);
        // With an intensity of 1 neither the scaling of the colours nor the conversion to gamma
        // changes a number, so the same results hold in both colour spaces.
        settings->m_AmbientIntensity = 1.0f;
        // The stored mode is Skybox, yet Flat is expected after reading, so the mode does not
        // simply carry over from version 1.
        settings->m_AmbientMode = kAmbientSkybox;
        // Each copy renames one field, so two are made: this one checks the colour and the mode,
        // the second checks the intensity.
        RenderSettings* stage = ObjectModelTests::NewTestObject<RenderSettings>();
        LightTests::CopyThroughOldTree(*settings, *stage, 1, "m_AmbientSkyColor", "m_Ambient");
        RenderSettings* read = ObjectModelTests::NewTestObject<RenderSettings>();
        LightTests::CopyThroughOldTree(*settings, *read, 1, "m_AmbientIntensity", "m_AmbientSkyboxAmount");
        // The first read took the colour through both renames: "m_Ambient" → "m_AmbientLight".
        EXPECT_EQ(kAmbientFlat, stage->m_AmbientMode);
        // Flat here means that the one old colour fills sky, equator and ground alike.
        for (const ColorRGBAf& c :
            {stage->m_AmbientSkyColor, stage->m_AmbientEquatorColor, stage->m_AmbientGroundColor})
        {
            EXPECT_NEAR(0.2f, c.r, 1e-6f);
            EXPECT_NEAR(0.6f, c.b, 1e-6f);
            EXPECT_EQ(1.0f, c.a);
        }
        EXPECT_EQ(1.0f, read->m_AmbientIntensity);
        Object::DestroyObject(stage);
        Object::DestroyObject(read);
    }
}

TEST_F(RenderSettingsFixture, ConsistencyRoundsTheResolutionAndOrdersTheFogRange)
{
    // Pairs of input and expected result. Values go to a power of two from 16 to 2048: 90 is 26
    // away from 64 and 38 from 128 and goes down, while 96 lies midway and goes up. Zero and
    // negative values end at the lower limit, 5000 at the upper.
    const int32_t resolutions[][2] = {{96, 128}, {90, 64}, {5000, 2048}, {0, 16}, {128, 128}, {-5, 16}};
    for (const auto& r : resolutions)
    {
        settings->m_DefaultReflectionResolution = r[0];
        settings->CheckConsistency();
        EXPECT_EQ(r[1], settings->m_DefaultReflectionResolution) << r[0];
    }
    // With start equal to end, the end is moved to 0.01 past the start, so the range that linear
    // fog divides by is not zero. The other three values lie outside their limits and are clamped:
    // density down to 1, halo strength up to 0, bounces down to 5.
    settings->m_LinearFogStart = 10.0f;
    settings->m_LinearFogEnd = 10.0f;
    settings->m_FogDensity = 2.0f;
    settings->m_HaloStrength = -1.0f;
    settings->m_ReflectionBounces = 9;
    settings->CheckConsistency();
    EXPECT_FLOAT_EQ(10.01f, settings->m_LinearFogEnd);
    EXPECT_EQ(1.0f, settings->m_FogDensity);
    EXPECT_EQ(0.0f, settings->m_HaloStrength);
    EXPECT_EQ(5, settings->m_ReflectionBounces);
}

TEST_F(RenderSettingsFixture, FogReachesShadersWithItsKeyword)
{
    // One fog setup and what it must upload: params is the packed parameter vector, start4 the
    // start distance repeated in all components, and colorR the red channel after any colour space
    // conversion.
    struct Case
    {
        bool fog;
        int32_t mode;
        float start, end;
        ColorSpace space;
        Vector4f params;
        Vector4f start4;
        int keyword;  // -1 none
        float colorR;
    };
    const float d = 0.5f;
    // The first two parameters are density / sqrt(ln 2) and density / ln 2, the factors that let a
    // shader compute exponential fog with powers of two. The last two are -1 / (end - start) and
    // end / (end - start), filled for linear fog: from 10 to 30 they are -1/20 = -0.05 and 30/20 =
    // 1.5, so distance * z + w gives 1 at 10 and 0 at 30. The red value 0.2140411 is 0.5 converted
    // from gamma to linear.
    const Case cases[] = {
        {true, kFogLinear, 10.0f, 30.0f, kColorSpaceGamma, Vector4f(d * 1.2011224f, d * 1.442695f, -0.05f, 1.5f),
            Vector4f(10, 10, 10, 10), kFogLinearKeyword, 0.5f},
        // start = end without the consistency step: no division.
        {true, kFogLinear, 10.0f, 10.0f, kColorSpaceGamma, Vector4f(d * 1.2011224f, d * 1.442695f, 0.0f, 0.0f),
            Vector4f(10, 10, 10, 10), kFogLinearKeyword, 0.5f},
        {true, kFogExp2, 10.0f, 30.0f, kColorSpaceLinear, Vector4f(d * 1.2011224f, d * 1.442695f, 0.0f, 0.0f),
            Vector4f(10, 10, 10, 10), kFogExp2Keyword, 0.2140411f},
        {true, kFogExp, 10.0f, 30.0f, kColorSpaceGamma, Vector4f(d * 1.2011224f, d * 1.442695f, 0.0f, 0.0f),
            Vector4f(10, 10, 10, 10), kFogExpKeyword, 0.5f},
        // Mode 0 and fog off upload the values of no fog.
        {true, 0, 10.0f, 30.0f, kColorSpaceGamma, Vector4f(0, 0, 0, 0), Vector4f(10000, 10000, 10000, 10000), -1, 0.5f},
        {false, kFogLinear, 10.0f, 30.0f, kColorSpaceLinear, Vector4f(0, 0, 0, 0), Vector4f(10000, 10000, 10000, 10000),
            -1, 0.2140411f},
        // A mode above 3 uploads the parameters but no keyword.
        {true, 7, 10.0f, 30.0f, kColorSpaceGamma, Vector4f(d * 1.2011224f, d * 1.442695f, 0.0f, 0.0f),
            Vector4f(10, 10, 10, 10), -1, 0.5f},
    };
    for (const Case& c : cases)
    {
        SetActiveColorSpace(c.space);
        // Left switched on before each case, so that applying the fog has to clear a keyword from
        // an earlier mode as well as set the new one.
        GetGlobalPassContext().keywords.Enable(kFogExpKeyword);
        settings->m_Fog = c.fog;
        settings->m_FogMode = c.mode;
        settings->m_LinearFogStart = c.start;
        settings->m_LinearFogEnd = c.end;
        settings->m_FogDensity = d;
        settings->m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
        settings->ApplyFog();
        ExpectNear(c.params, Builtin("ludex_FogParams"), "params");
        ExpectNear(c.start4, Builtin("ludex_FogStart"), "start");
        EXPECT_NEAR(c.colorR, Builtin("ludex_FogColor").x, 1e-5f) << c.mode;
        // Alpha is not a colour channel and stays exactly 0.5 in both colour spaces.
        EXPECT_EQ(0.5f, Builtin("ludex_FogColor").w);
        for (int k : {kFogLinearKeyword, kFogExpKeyword, kFogExp2Keyword})
            EXPECT_EQ(k == c.keyword, Keyword(k)) << c.mode << " " << k;
    }
    // The setter applies the fog by itself: no ApplyFog call stands between it and the checks.
    // With fog off the range runs from 10000 to 20000, so start and end still differ.
    settings->SetFogEnabled(false);
    EXPECT_FALSE(Keyword(kFogExpKeyword));
    EXPECT_EQ(20000.0f, Builtin("ludex_FogEnd").x);
    // The amount is 1 - exp(-(density * distance)^2): 0.5 * 4 = 2, squared 4, which gives about
    // 0.98.
    EXPECT_NEAR(1.0f - std::exp(-4.0f), ComputeExp2FogAmount(0.5f, 4.0f), 1e-6f);

    // Without a device the keywords still follow the settings.
    SetGfxDevice(nullptr);
    ASSERT_TRUE(IsNullGfxDevice());
    // The loop above ended with mode 7, which has no keyword, so a mode with one must be chosen
    // before fog is switched on.
    settings->m_FogMode = kFogExp;
    settings->SetFogEnabled(true);
    EXPECT_TRUE(Keyword(kFogExpKeyword));
    settings->SetFogEnabled(false);
    EXPECT_FALSE(Keyword(kFogExpKeyword));
    SetGfxDevice(&device);
}

TEST_F(RenderSettingsFixture, AmbientColoursFollowTheColourSpace)
{
    settings->m_AmbientSkyColor = ColorRGBAf(0.5f, 1.0f, 0.0f, 0.8f);
    settings->m_AmbientEquatorColor = ColorRGBAf(0.04f, 0.5f, 0.5f, 1.0f);
    settings->m_SubtractiveShadowColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    settings->m_IndirectSpecularColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    struct Case
    {
        ColorSpace space;
        Vector4f sky, equator, shadow;
    };
    // 0.5 converted from gamma to linear, ((0.5 + 0.055) / 1.055)^2.4.
    const float l = 0.2140411f;
    // The equator's red of 0.04 lies below the sRGB threshold of 0.04045, where the curve is a
    // straight line, hence 0.04 / 12.92. The values 0 and 1 are the same in both spaces, and alpha
    // is not converted.
    const Case cases[] = {
        {kColorSpaceGamma, Vector4f(0.5f, 1, 0, 0.8f), Vector4f(0.04f, 0.5f, 0.5f, 1), Vector4f(0.5f, 0.5f, 0.5f, 1)},
        {kColorSpaceLinear, Vector4f(l, 1, 0, 0.8f), Vector4f(0.04f / 12.92f, l, l, 1), Vector4f(l, l, l, 1)},
    };
    for (const Case& c : cases)
    {
        SetActiveColorSpace(c.space);
        settings->SetupAmbient();
        ExpectNear(c.sky, Builtin("ludex_AmbientSky"), "sky");
        // The light model colour is half the sky colour, halved after the conversion: in linear
        // space red is 0.2140411 / 2, about 0.107. Alpha is halved too, from 0.8 to 0.4.
        ExpectNear(Vector4f(c.sky.x * 0.5f, c.sky.y * 0.5f, c.sky.z * 0.5f, 0.4f),
            Builtin("glstate_lightmodel_ambient"), "lightmodel");
        ExpectNear(c.equator, Builtin("ludex_AmbientEquator"), "equator");
        ExpectNear(c.shadow, Builtin("ludex_ShadowColor"), "shadow");
        // This colour is uploaded without conversion, so the same numbers are expected in both
        // colour spaces.
        ExpectNear(Vector4f(0.5f, 0.5f, 0.5f, 1.0f), Builtin("ludex_IndirectSpecColor"), "specular as stored");
    }
}

TEST_F(RenderSettingsFixture, TheFinalAmbientProbeIsAlwaysLinear)
{
    const ColorRGBAf gray(0.5f, 0.5f, 0.5f, 1.0f);
    const float l = 0.2140411f;
    struct Case
    {
        int32_t mode;
        bool radiance;
    };
    // Skybox mode without a material, Flat, and ThreeColor with the radiance flag and equal colours:
    // only the constant terms, holding the linear colour.
    for (const Case& c : {Case{kAmbientSkybox, false}, Case{kAmbientFlat, false}, Case{kAmbientThreeColor, true}})
    {
        // The expected values are the same for both spaces: even in gamma space the probe holds
        // 0.2140411 and not the stored 0.5.
        for (ColorSpace space : {kColorSpaceGamma, kColorSpaceLinear})
        {
            SetActiveColorSpace(space);
            settings->m_AmbientMode = c.mode;
            settings->m_UseRadianceAmbientProbe = c.radiance;
            settings->m_AmbientSkyColor = settings->m_AmbientEquatorColor = settings->m_AmbientGroundColor = gray;
            settings->UpdateFinalAmbientProbe();
            const SphericalHarmonicsL2& sh = settings->GetFinalAmbientProbe();
            // Each colour channel has nine coefficients in a row, so indices 0, 9 and 18 are the
            // constant terms of red, green and blue. The others describe change with direction and
            // vanish for a uniform colour.
            for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
                EXPECT_NEAR(i % 9 == 0 ? l : 0.0f, sh.sh[i], 1e-6f) << c.mode << " " << i;
        }
    }

    // ThreeColor with a bright sky over a black ground: the colour cube and the analytic construction
    // tilt the probe the same way, and the cube's constant term is the faces' average.
    settings->m_AmbientSkyColor = ColorRGBAf(1, 1, 1, 1);
    settings->m_AmbientGroundColor = ColorRGBAf(0, 0, 0, 1);
    settings->m_UseRadianceAmbientProbe = true;
    settings->UpdateFinalAmbientProbe();
    // Copied into a float because the getter returns the settings' own probe, which the next
    // update overwrites.
    const float analytic = settings->GetFinalAmbientProbe().sh[1];
    settings->m_UseRadianceAmbientProbe = false;
    settings->UpdateFinalAmbientProbe();
    EXPECT_GT(analytic, 0.0f);
    EXPECT_GT(settings->GetFinalAmbientProbe().sh[1], 0.0f);
    EXPECT_GT(settings->GetFinalAmbientProbe().sh[0], 0.0f);

    // Custom copies the stored probe unchanged.
    settings->m_AmbientMode = kAmbientCustom;
    // Cleared first so that one coefficient stands out. The zero expected in sh[0] then shows that
    // nothing is left of the previous probe, whose constant term was positive.
    settings->m_AmbientProbe.SetZero();
    settings->m_AmbientProbe.sh[4] = 0.75f;
    settings->UpdateFinalAmbientProbe();
    EXPECT_EQ(0.75f, settings->GetFinalAmbientProbe().sh[4]);
    EXPECT_EQ(0.0f, settings->GetFinalAmbientProbe().sh[0]);
}

TEST_F(RenderSettingsFixture, OnlyTheActiveSettingsApply)
{
    settings->m_Fog = true;
    settings->m_FogMode = kFogExp;
    // With no active settings, neither awaking nor applying may touch the global keywords,
    // although this object has fog switched on.
    SetManagerInContext(kRenderSettings, nullptr);
    GetGlobalPassContext().keywords.Disable(kFogExpKeyword);
    settings->AwakeFromLoad(0);
    settings->ApplyRenderSettings();
    EXPECT_FALSE(Keyword(kFogExpKeyword));

    SetManagerInContext(kRenderSettings, settings);
    settings->AwakeFromLoad(1);  // loading from disk waits for the scene to become active
    EXPECT_FALSE(Keyword(kFogExpKeyword));
    // The same object with mode 0 applies at once, now that it is the active one.
    settings->AwakeFromLoad(0);
    EXPECT_TRUE(Keyword(kFogExpKeyword));
    // No skybox material: no indirect specular colour.
    EXPECT_EQ(ColorRGBAf(0, 0, 0, 1), settings->GetIndirectSpecularColor());
    // The keyword set outlives the test and TearDown does not reset it, so the keyword is switched
    // off here.
    GetGlobalPassContext().keywords.Disable(kFogExpKeyword);
}

// An unset spot cookie is looked up among the built-in resources on every apply: found, it is kept;
// missing, the resources say so and it stays empty.
TEST_F(RenderSettingsFixture, ApplyingTakesTheBuiltinSpotCookieOrReportsItMissing)
{
    SetManagerInContext(kRenderSettings, settings);
    // Applied twice to show that a failed lookup is not remembered: the second pass tries again
    // and reports again. Each pass has its own capture, so exactly one message is expected in
    // each.
    for (int apply = 0; apply < 2; ++apply)
    {
        LogCapture log;
        settings->ApplyRenderSettings();
        EXPECT_EQ(nullptr, settings->GetSpotCookie());
        EXPECT_EQ(std::vector<std::string>{"The resource Soft.psd could not be loaded from the resource file!"},
            log.Messages());
    }
    // Makes the cookie available for the rest of this scope. The settings object is the one that
    // failed to find it twice, so success now also depends on the lookup being repeated.
    ScopedBuiltinSpotCookie cookie;
    LogCapture log;
    settings->ApplyRenderSettings();
    ASSERT_NE(nullptr, settings->GetSpotCookie());
    // Compared by instance ID, which shows that the settings hold the built-in resource itself and
    // not some other texture.
    EXPECT_EQ(GetBuiltinResourceManager()->FindResourceInstanceID(TypeOf<Texture2D>(), "Soft.psd"),
        settings->GetSpotCookie()->GetInstanceID());
    EXPECT_TRUE(log.Messages().empty());
}
