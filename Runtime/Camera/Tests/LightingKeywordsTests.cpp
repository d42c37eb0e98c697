// Shadow and shadow-mask keywords, the occlusion selector, a light's effective bake mode, texture
// slots, lightmap keywords and textures, shadow possibility, replacement sub-shaders and the
// quality level's pass filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"

#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightingKeywords.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/Tests/GeneratedTexturesTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace
{
    // A light record with the given baking output; the caller releases it.
    SharedLightData* MakeBakedLight(int32_t type, bool isBaked, int32_t bakeType, int32_t mixedMode, int32_t channel)
    {
        // Create takes the memory label and hands back a counted record, which is why the tests
        // that use it end each loop pass with Release rather than delete.
        SharedLightData* light = SharedLightData::Create(kMemRenderer);
        light->m_Type = type;
        light->m_BakingOutput.isBaked = isBaked;
        light->m_BakingOutput.lightmapBakeType = bakeType;
        light->m_BakingOutput.mixedLightingMode = mixedMode;
        light->m_BakingOutput.occlusionMaskChannel = channel;
        return light;
    }
}

// Each row starts from a set that already holds stale shadow keywords, so the test shows that
// SetShadowKeywords replaces the earlier choice instead of adding to it.
TEST(LightingKeywords, ShadowKeywordsTakeOneMapKind)
{
    // The first five fields are the arguments of SetShadowKeywords in order. The last three are
    // the keywords expected afterwards: one map kind, soft filtering and split spheres.
    struct Case
    {
        int32_t lightType, shadowType, projection;
        bool screenSpace, softAllowed;
        int map;
        bool soft, split;
    };
    // Screen space wins over the light type: a point light gets the screen map in the first row
    // and the cube map in the second. Soft needs shadow type 2 and the allowance, so the second
    // row, type 2 without it, stays hard. Split spheres go with the directional light that casts
    // shadows; the last row has shadow type 0 and loses them but still gets a map keyword.
    const Case cases[] = {
        {kLightPoint, 2, 0, true, true, kKeywordShadowsScreen, true, false},
        {kLightPoint, 2, 0, false, false, kKeywordShadowsCube, false, false},
        {kLightSpot, 1, 1, false, true, kKeywordShadowsDepth, false, false},
        {kLightDirectional, 1, 1, true, true, kKeywordShadowsScreen, false, true},
        {kLightDirectional, 0, 1, true, true, kKeywordShadowsScreen, false, false},
    };
    for (const Case& c : cases)
    {
        ShaderKeywordSet keywords;
        // Cube and soft are switched on beforehand, so a row expecting another map kind or hard
        // shadows fails if the call leaves them standing.
        keywords.Enable(kKeywordShadowsCube);
        keywords.Enable(kKeywordShadowsSoft);
        SetShadowKeywords(keywords, c.lightType, c.shadowType, c.projection, c.screenSpace, c.softAllowed);
        // All three map keywords are checked, not just the expected one, because two of them on at
        // once would ask for two kinds of map.
        for (int k : {kKeywordShadowsDepth, kKeywordShadowsScreen, kKeywordShadowsCube})
            EXPECT_EQ(k == c.map, keywords.IsEnabled(k)) << c.lightType << " " << k;
        EXPECT_EQ(c.soft, keywords.IsEnabled(kKeywordShadowsSoft)) << c.lightType;
        EXPECT_EQ(c.split, keywords.IsEnabled(kKeywordShadowsSplitSpheres)) << c.lightType;
    }
}

// Whatever the device, only the named shadow keywords change: the choice of a hardware compare is the device's
// program define, never a keyword that scripts and stored keyword state would see.
TEST(LightingKeywords, ShadowKeywordsSwitchOnlyTheNamedOnes)
{
    ObjectModelTests::EnsureObjectModelStarted();
    // Here the expectation is a complete list of shadow keywords, so the comparison below can be
    // made on whole sets.
    struct Case
    {
        int32_t lightType, shadowType;
        bool screenSpace;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {kLightSpot, 1, false, {kKeywordShadowsDepth}},
        {kLightSpot, 2, false, {kKeywordShadowsDepth, kKeywordShadowsSoft}},
        {kLightPoint, 1, false, {kKeywordShadowsCube}},
        {kLightDirectional, 1, false, {kKeywordShadowsDepth, kKeywordShadowsSplitSpheres}},
        {kLightDirectional, 1, true, {kKeywordShadowsScreen, kKeywordShadowsSplitSpheres}},
    };
    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are reached through a reference to shared state, so the flag changed in the
    // loop has to be put back for the tests that run later.
    const bool saved = caps.hasShadowSamplers;
    for (bool samplers : {false, true})
        for (const Case& c : cases)
        {
            caps.hasShadowSamplers = samplers;
            ShaderKeywordSet keywords;
            // This keyword has nothing to do with shadows. It has to survive both the set call and
            // the disable call.
            keywords.Enable(kKeywordLightmapOn);
            SetShadowKeywords(keywords, c.lightType, c.shadowType, 1, c.screenSpace, true);
            ShaderKeywordSet expected;
            expected.Enable(kKeywordLightmapOn);
            for (int k : c.expected)
                expected.Enable(k);
            // Comparing whole sets also catches a keyword that nobody listed. A directional light
            // in screen space must give exactly lightmap on, screen and split spheres, with either
            // value of the sampler flag.
            EXPECT_TRUE(keywords == expected) << samplers << " " << c.lightType << " " << c.screenSpace;
            // Disabling is run on the set just filled, so it has to undo whichever map, soft and
            // split keywords this row switched on.
            DisableShadowKeywords(keywords);
            ShaderKeywordSet unrelated;
            unrelated.Enable(kKeywordLightmapOn);
            EXPECT_TRUE(keywords == unrelated) << samplers << " " << c.lightType;
        }
    // Restored ahead of the ASSERT below, because a failing ASSERT returns from the test at once
    // and would leave the changed flag behind.
    caps.hasShadowSamplers = saved;
    ASSERT_NE(GetGlobalKeywordMap(), nullptr);
    // Find answers -1 for a name that is not registered, so this checks that the hardware compare
    // has no keyword in the global map.
    EXPECT_EQ(-1, GetGlobalKeywordMap()->Find("SHADOWS_NATIVE"));
}

// One light record is put through both SetupLightShadowMaskKeywords and GetBakedShadowState, so
// keywords, selector and state are checked against the same stored baking output.
TEST(LightingKeywords, ShadowMaskFollowsTheEffectiveBakeMode)
{
    // The first five values, leaving out the flag `plain`, describe the light. That flag is the
    // first argument of the setup call: with the same mixed shadow-mask light, true adds the
    // mixing keyword and false leaves it off.
    struct Case
    {
        int32_t type;
        bool isBaked;
        int32_t bakeType, mixedMode, channel;
        bool plain;
        bool shadowMask, mixing;
        Vector4f selector;
        int32_t bakedShadowState;
    };
    // The selector is a unit vector with its 1 at the channel: channel 2 gives (0, 0, 1, 0).
    // Channel -1 gives the same vector as channel 0. The light that is not baked still gets the
    // selector of its channel 1, although both keywords are off.
    const Case cases[] = {
        // Mixed shadow mask: the mask keyword, mixing only for the plain mode, the channel's selector.
        {kLightPoint, true, 1, 2, 2, true, true, true, Vector4f(0, 0, 1, 0), 0},
        {kLightPoint, true, 1, 2, 0, false, true, false, Vector4f(1, 0, 0, 0), 0},
        // Not baked: real-time whatever is stored.
        {kLightPoint, false, 1, 2, 1, true, false, false, Vector4f(0, 1, 0, 0), 0},
        // Subtractive and baked lights mix; a disc light is always baked.
        {kLightSpot, true, 1, 1, -1, true, false, true, Vector4f(1, 0, 0, 0), 1},
        {kLightSpot, true, 2, 2, -1, true, false, true, Vector4f(1, 0, 0, 0), 2},
        {kLightDisc, false, 4, 2, -1, true, false, true, Vector4f(1, 0, 0, 0), 2},
    };
    for (const Case& c : cases)
    {
        SharedLightData* light = MakeBakedLight(c.type, c.isBaked, c.bakeType, c.mixedMode, c.channel);
        BuiltinShaderParamValues builtins;
        ShaderKeywordSet keywords;
        // The mask keyword starts on, so the four rows that expect it off prove that the setup
        // clears it.
        keywords.Enable(kKeywordShadowsShadowMask);
        SetupLightShadowMaskKeywords(c.plain, *light, builtins, keywords);
        EXPECT_EQ(c.shadowMask, keywords.IsEnabled(kKeywordShadowsShadowMask)) << c.type << " " << c.bakeType;
        EXPECT_EQ(c.mixing, keywords.IsEnabled(kKeywordLightmapShadowMixing)) << c.type << " " << c.bakeType;
        int index = -1;
        // The name is turned into an index first. ASSERT stops the test here, since index -1 could
        // not be used for the read that follows.
        ASSERT_TRUE(FindBuiltinVector("ludex_OcclusionMaskSelector", &index));
        EXPECT_EQ(c.selector, builtins.GetVectorParam(index));
        // The state is 0 for shadow-mask and real-time lights, 1 for the subtractive one and 2 for
        // baked ones. The disc light reaches 2 although its isBaked flag is false and its stored
        // type is 4.
        EXPECT_EQ(c.bakedShadowState, GetBakedShadowState(*light)) << c.type << " " << c.bakeType;
        light->Release();
    }
}

// A mismatch is reported but not refused: the slot stores what it was given in all five rows, and
// the log is the one thing that differs.
TEST(LightingKeywords, TextureSlotsReportAMismatchedDimensionAndKeepTheTexture)
{
    // Silence in the first row comes from dimension 0, not from texture ID 0: the last row also
    // has ID 0, but its dimension 2 against a declared 3 is logged. Declared 1 accepts a cube
    // texture of dimension 4.
    const struct
    {
        int declared;
        uint32_t texture;
        int dimension;
        const char* message;
    } cases[] = {
        {2, 0, 0, nullptr},  // nothing assigned never logs
        {2, 7, 2, nullptr},
        {1, 7, 4, nullptr},  // the slot takes any dimension
        {2, 7, 4, "Error assigning CUBE texture to 2D texture property 'ludex_Lightmap': Dimensions must match"},
        {3, 0, 2, "Error assigning 2D texture to 3D texture property 'ludex_Lightmap': Dimensions must match"},
    };
    for (const auto& c : cases)
    {
        // A new capture for each row keeps a message logged by one row from satisfying or spoiling
        // the check of the next.
        LogCapture log;
        ShaderTextureProperty slot;
        slot.declaredDimension = c.declared;
        slot.Set(c.texture, c.dimension, 5, 1, ShaderTexturePropertyName(FastPropertyName("ludex_Lightmap").index));
        // The stored values are checked before the log, and for mismatches too: a 2D slot given
        // texture 7 of dimension 4 must hold exactly 7 and 4.
        EXPECT_EQ(c.texture, slot.textureId);
        EXPECT_EQ(c.dimension, slot.textureDimension);
        EXPECT_EQ(5, slot.textureAttribute);
        EXPECT_EQ(1, slot.textureFlag);
        // A null message means that nothing at all may be logged. Otherwise the text must name
        // both dimensions and the property.
        if (c.message == nullptr)
        {
            EXPECT_TRUE(log.Messages().empty()) << c.declared << " " << c.dimension;
        }
        else
        {
            EXPECT_TRUE(log.Contains(c.message)) << ::testing::PrintToString(log.Messages());
        }
    }
}

namespace
{
    // Read as the program binding reads a built-in record: the id, then a 2D dimension for a bound one.
    uint32_t BuiltinTextureID(const BuiltinShaderParamValues& builtins, const char* name)
    {
        // The checks in this helper are EXPECTs because gtest's ASSERT macros return without a
        // value and so cannot stand in a function that returns one.
        int index = -1;
        EXPECT_TRUE(FindBuiltinTexture(name, &index)) << name;
        const BuiltinTextureRecord& record = builtins.GetTextureParam(index);
        const uint32_t texture = uint32_t(record.words[0]);
        // An unbound record has ID 0 and its dimension word is not looked at; a bound one must say
        // 2D in the second word.
        if (texture != 0)
        {
            EXPECT_EQ(uint64_t(kTexDim2D), record.words[1]) << name;
        }
        return texture;
    }
}

// Static and dynamic indices are looked up in separate tables, and each row runs twice: once
// binding textures and once setting keywords only.
TEST(LightingKeywords, LightmapKeywordsAndTexturesFollowTheRenderersIndices)
{
    SharedLightmapSettingsData data;
    // The first two IDs of an entry are the colour and directional textures expected below. All
    // IDs differ, so a wrong entry or a wrong slot shows up: static index 1 must give 21 and 22,
    // dynamic index 3 must give 103 and 203.
    data.bakedTextureIDs.push_back(LightmapTextureIDs{11, 12, 13});
    data.bakedTextureIDs.push_back(LightmapTextureIDs{21, 22, 23});
    for (int i = 0; i < 4; ++i)
        data.realtimeTextureIDs.push_back(LightmapTextureIDs{uint32_t(100 + i), uint32_t(200 + i), 0});
    // Both 0xFFFE and 0xFFFF count as no lightmap and switch the keyword off, while index 9,
    // merely past the table, keeps the keyword on with texture 0. The directional keyword follows
    // from either kind of lightmap, as row two has no static one. Mode 2 drops that keyword, yet
    // the directional textures 12 and 202 stay bound.
    const struct
    {
        uint16_t staticIndex, dynamicIndex;
        int32_t mode, directional;
        bool on, dir, dynamic;
        uint32_t lightmap, lightmapInd, dynamicLightmap, dynamicDir;
    } cases[] = {
        {1, 0xFFFF, 1, 1, true, true, false, 21, 22, 0, 0},
        {0xFFFE, 3, 1, 1, false, true, true, 0, 0, 103, 203},
        {0xFFFE, 3, 1, 0, false, false, true, 0, 0, 103, 0},  // no directional dynamic texture
        {0, 2, 2, 1, true, false, true, 11, 12, 102, 202},    // mode 2 drops the directional keyword
        {9, 9, 1, 1, true, true, true, 0, 0, 0, 0},           // past the tables: all-zero entries
        {0xFFFF, 0xFFFE, 1, 1, false, false, false, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        data.m_LightmapsMode = c.mode;
        data.m_Directional = c.directional;
        for (bool keywordsOnly : {false, true})
        {
            BuiltinShaderParamValues builtins;
            ShaderKeywordSet keywords;
            // All three keywords start on, so the last row, which has no lightmap of either kind,
            // proves that the setup switches them off.
            keywords.Enable(kKeywordLightmapOn);
            keywords.Enable(kKeywordDynamicLightmapOn);
            keywords.Enable(kKeywordDirLightmapCombined);
            LightmapIndices indices;
            indices.staticIndex = c.staticIndex;
            indices.dynamicIndex = c.dynamicIndex;
            SetupLightmapKeywordsAndTextures(data, indices, builtins, keywords, keywordsOnly);
            EXPECT_EQ(c.on, keywords.IsEnabled(kKeywordLightmapOn)) << c.staticIndex;
            EXPECT_EQ(c.dir, keywords.IsEnabled(kKeywordDirLightmapCombined)) << c.staticIndex;
            EXPECT_EQ(c.dynamic, keywords.IsEnabled(kKeywordDynamicLightmapOn)) << c.dynamicIndex;
            // With keywordsOnly the factor is 0, so all four slots must still read 0 in the new
            // parameter block; otherwise the expected IDs count as written.
            const uint32_t k = keywordsOnly ? 0 : 1;
            EXPECT_EQ(k * c.lightmap, BuiltinTextureID(builtins, "ludex_Lightmap"));
            EXPECT_EQ(k * c.lightmapInd, BuiltinTextureID(builtins, "ludex_LightmapInd"));
            EXPECT_EQ(k * c.dynamicLightmap, BuiltinTextureID(builtins, "ludex_DynamicLightmap"));
            EXPECT_EQ(k * c.dynamicDir, BuiltinTextureID(builtins, "ludex_DynamicDirectionality"));
        }
    }
}

TEST(LightingKeywords, MixedLightingBindsTheShadowMaskOfShadowMaskLightsOnly)
{
    ObjectModelTests::EnsureObjectModelStarted();
    // The white texture made on a device, so that it has an ID of its own.
    RecordingGfxDevice device;
    // Both device pointers refer to an object on this test's stack, so they are set back to null
    // before the test ends.
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    // Textures generated earlier belong to another device state. They are cleared, made again on
    // the recording device, and the flag remembers whether to recreate them at the end.
    const bool generated = AreBuiltinTexturesGenerated();
    if (generated)
        ClearBuiltinTextures();
    GenerateBuiltinTextures();
    ASSERT_NE(nullptr, GetWhiteTexture());
    const uint32_t white = GetWhiteTexture()->GetTextureID();
    // ID 0 means no texture, so the white fallback can be told from an empty slot only if its own
    // ID is not 0.
    ASSERT_NE(0u, white);
    // The third ID of an entry is the shadow mask. Entry 0 has mask 3, and entry 1 has none.
    const LightmapTextureIDs table[2] = {{1, 2, 3}, {4, 5, 0}};
    // 0xFFFFFFFF stands for the white texture, whose ID is known only at run time. The keyword
    // depends on the light and on having a lightmap index, not on finding a mask: index 7 is past
    // the table of 2 and keeps it on, while 0xFFFF turns it off.
    const struct
    {
        bool isBaked;
        int32_t bakeType, mixedMode;
        uint16_t lightmapIndex;
        uint32_t shadowMask;
        bool keyword;
    } cases[] = {
        {true, 1, 2, 0, 3, true}, {true, 1, 2, 1, 0xFFFFFFFFu, true},  // no mask texture in the entry: white
        {true, 1, 2, 0xFFFF, 0xFFFFFFFFu, false},                      // no lightmap: white, keyword off
        {true, 1, 2, 7, 0xFFFFFFFFu, true},                            // past the table
        {false, 1, 2, 0, 0xFFFFFFFFu, false},                          // not baked: real-time
        {true, 1, 1, 0, 0xFFFFFFFFu, false},                           // subtractive
    };
    for (const auto& c : cases)
    {
        SharedLightData* light = MakeBakedLight(kLightPoint, c.isBaked, c.bakeType, c.mixedMode, -1);
        BuiltinShaderParamValues builtins;
        ShaderKeywordSet keywords;
        keywords.Enable(kKeywordShadowsShadowMask);
        SetupMixedLighting(true, *light, table, 2, c.lightmapIndex, builtins, keywords);
        // The placeholder is swapped for the real white ID here; other rows compare with the ID
        // from the table, 3 for index 0.
        EXPECT_EQ(c.shadowMask == 0xFFFFFFFFu ? white : c.shadowMask, BuiltinTextureID(builtins, "ludex_ShadowMask"))
            << c.lightmapIndex << " " << c.mixedMode;
        EXPECT_EQ(c.keyword, keywords.IsEnabled(kKeywordShadowsShadowMask)) << c.lightmapIndex;
        light->Release();
    }
    // Without the keyword flag the keyword is left alone.
    BuiltinShaderParamValues builtins;
    ShaderKeywordSet keywords;
    // The last argument is the keyword flag. With false, the mask of entry 0 is still bound, but
    // the set, empty before the call, stays without the keyword.
    SetupShadowMaskTexture(true, table, 2, 0, builtins, keywords, false);
    EXPECT_EQ(3u, BuiltinTextureID(builtins, "ludex_ShadowMask"));
    EXPECT_FALSE(keywords.IsEnabled(kKeywordShadowsShadowMask));
    // The generated textures go while the recording device is still installed. The earlier ones
    // are recreated only after both pointers have been cleared.
    GeneratedTexturesTests::DestroyGeneratedBuiltinTextures();
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    if (generated)
        GenerateBuiltinTextures();
}

TEST(LightingKeywords, ShadowsArePossibleWithDeviceSupportAndQualityShadows)
{
    ObjectModelTests::EnsureObjectModelStarted();
    QualitySettings* quality = ObjectModelTests::NewTestObject<QualitySettings>();
    quality->Reset();
    // One level, made the current one, so that writes to level 0 below are what the shadow queries
    // read.
    quality->GetLevels().resize(1);
    quality->SetCurrentIndex(0);
    // The manager found in the slot is remembered, because the context is shared with other tests
    // and must get it back.
    Object* previous = GetManagerFromContext(kQualitySettings);
    SetManagerInContext(kQualitySettings, quality);
    GraphicsCaps& caps = GetGraphicsCaps();
    // This is a copy, while `caps` refers to the live values that the loop overwrites.
    const GraphicsCaps saved = caps;
    // The flag of AreShadowsPossible says whether the distance counts: distance 0 gives false with
    // it and true without. The soft query works from its two arguments and the soft switch alone,
    // so the last row answers true on a device without shadows.
    const struct
    {
        bool device, noSoft;
        int32_t shadows;
        float distance;
        bool possible, possibleWithoutDistance, soft;
    } cases[] = {
        {true, false, 2, 15, true, true, true},
        {true, false, 1, 15, true, true, false},  // hard shadows only
        {true, true, 2, 15, true, true, false},   // the device rules soft shadows out
        {true, false, 2, 0, false, true, false},  // no distance
        {true, false, 0, 15, false, false, false},
        {false, false, 2, 15, false, false, true},
    };
    for (const auto& c : cases)
    {
        caps.supportsShadows = c.device;
        caps.disableSoftShadows = c.noSoft;
        quality->GetLevels()[0].shadows = c.shadows;
        quality->GetLevels()[0].shadowDistance = c.distance;
        EXPECT_EQ(c.device, DeviceSupportsShadows());
        EXPECT_EQ(c.possible, AreShadowsPossible(true)) << c.shadows << " " << c.distance;
        EXPECT_EQ(c.possibleWithoutDistance, AreShadowsPossible(false)) << c.shadows << " " << c.distance;
        EXPECT_EQ(c.soft, AreSoftShadowsPossible(c.shadows, c.distance)) << c.shadows << " " << c.noSoft;
    }
    // A build without shadows has none, whatever the device and the quality level allow.
    caps.supportsShadows = true;
    quality->GetLevels()[0].shadows = 2;
    quality->GetLevels()[0].shadowDistance = 15;
    // The first check below runs before anything is written to this object, so it relies on new
    // build settings allowing shadows.
    BuildSettings* build = ObjectModelTests::NewTestObject<BuildSettings>();
    Object* previousBuild = GetManagerFromContext(kBuildSettings);
    SetManagerInContext(kBuildSettings, build);
    EXPECT_TRUE(AreShadowsEnabled());
    build->hasShadows = false;
    EXPECT_FALSE(AreShadowsEnabled());
    // The possible-shadows test reads the device and the quality level only.
    EXPECT_TRUE(AreShadowsPossible(true));
    EXPECT_TRUE(AreShadowsPossible(false));
    // The build flag is switched back on so that the zero distance is the one reason left for the
    // next answer to be false.
    build->hasShadows = true;
    quality->GetLevels()[0].shadowDistance = 0;
    EXPECT_FALSE(AreShadowsEnabled());
    // The old manager goes back into the slot before the object is destroyed, so the context does
    // not point at a dead object.
    SetManagerInContext(kBuildSettings, previousBuild);
    Object::DestroyObject(build);
    // Only these two capabilities were changed, so only they are copied back.
    caps.supportsShadows = saved.supportsShadows;
    caps.disableSoftShadows = saved.disableSoftShadows;
    SetManagerInContext(kQualitySettings, previous);
    Object::DestroyObject(quality);
}

// The shaders built here serve twice: their sub-shader tags drive the replacement lookup, and
// their second pass drives the quality filter.
TEST(LightingKeywords, ReplacementSubShadersAndTheSoftVegetationFilter)
{
    ObjectModelTests::EnsureObjectModelStarted();
    const char* code = "#version 300 es\nvoid main(){}\n";
    // Builds a shader with one sub-shader for each tag map. Each has two passes, so pass 0 is the
    // plain one and pass 1 the one that requires soft vegetation.
    auto make = [&](const char* name, const std::vector<SerializedTagMap>& subShaders) {
        ShaderFixtureWriter writer(name, 5);
        for (const SerializedTagMap& tags : subShaders)
        {
            SerializedSubShader& sub = writer.SubShader(0, tags);
            writer.Variant(writer.Pass(sub, "Plain"), code);
            SerializedPass& vegetation = writer.Pass(sub, "Vegetation");
            vegetation.m_State.m_Tags["RequireOptions"] = "SOFTVEGETATION";
            writer.Variant(vegetation, code);
        }
        return writer.CreateShader();
    };
    // The order gives the expected numbers: Transparent is sub-shader 0 and Opaque is sub-shader
    // 1.
    Shader* replacement = make("Lab/Replace", {{{"RenderType", "Transparent"}}, {{"RenderType", "Opaque"}}});
    Shader* opaque = make("Lab/Opaque Object", {{{"RenderType", "Opaque"}}});
    Shader* untagged = make("Lab/Untagged Object", {{}});
    const int32_t renderType = ShaderTags::kRenderTypeID;
    SharedMaterialData plain(kMemMaterial);
    SharedMaterialData overridden(kMemMaterial);
    // The override for another tag is there to show that the lookup picks by tag and does not just
    // take an entry from the list.
    overridden.tagOverrides.push_back({ShaderTags::NameToID("Queue"), 1});
    overridden.tagOverrides.push_back({renderType, ShaderTags::NameToID("Transparent")});
    // The entries were pushed without regard to the numeric order of their tag IDs, so the list is
    // sorted before the lookup reads it.
    std::sort(overridden.tagOverrides.begin(), overridden.tagOverrides.end());
    // An opaque shader matches sub-shader 1, but the material's override to Transparent comes
    // before the shader's own tag and gives 0. Tag 0 skips the matching and gives 0 even for an
    // untagged shader. With a real tag that the object lacks, the answer is -1 and the object is
    // left out.
    const struct
    {
        const char* name;
        Shader* shader;
        Shader* replacementShader;
        int32_t tag;
        const SharedMaterialData* material;
        int expected;
    } cases[] = {
        {"own shader", opaque, nullptr, renderType, &plain, 0},
        {"by the shader's tag", opaque, replacement, renderType, &plain, 1},
        {"by the material's override", opaque, replacement, renderType, &overridden, 0},
        {"empty tag: subshader 0", untagged, replacement, 0, &plain, 0},
        {"no such tag: skipped", untagged, replacement, renderType, &plain, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, GetReplacementSubShaderIndex(c.shader, c.replacementShader, c.tag, *c.material))
            << c.name;
    // A tag value that neither sub-shader of the replacement carries also gives -1, with no
    // fallback to the first one.
    EXPECT_EQ(-1, GetReplacementSubShaderIndexForTag(opaque, replacement, renderType, ShaderTags::NameToID("Cutout")));

    // The material uses the opaque shader, so the pass indices 0 and 1 below are its plain and
    // vegetation passes.
    Material* material = Material::CreateMaterial(opaque, 0);
    QualitySettings* quality = ObjectModelTests::NewTestObject<QualitySettings>();
    quality->Reset();
    quality->GetLevels().resize(1);
    quality->SetCurrentIndex(0);
    Object* previous = GetManagerFromContext(kQualitySettings);
    SetManagerInContext(kQualitySettings, quality);
    for (bool soft : {false, true})
    {
        quality->GetLevels()[0].softVegetation = soft;
        EXPECT_EQ(soft, GetSoftVegetation());
        // The plain pass requires no option and is allowed with either setting; the vegetation
        // pass follows the setting exactly.
        EXPECT_TRUE(PassAllowedByQuality(0, *material));
        EXPECT_EQ(soft, PassAllowedByQuality(1, *material));
    }
    // The slot is restored before the quality object goes, and the material is destroyed before
    // the shader it was made from.
    SetManagerInContext(kQualitySettings, previous);
    Object::DestroyObject(quality);
    Object::DestroyObject(material);
    for (Shader* s : {replacement, opaque, untagged})
        Object::DestroyObject(s);
}
