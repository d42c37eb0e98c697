// Shadow and shadow-mask keywords, the occlusion selector and a light's effective bake mode.
#include <gtest/gtest.h>

#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightingKeywords.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/ShaderKeywords.h"

TEST(LightingKeywords, ShadowKeywordsTakeOneMapKind)
{
    struct Case
    {
        int32_t lightType, shadowType, projection;
        bool screenSpace, softAllowed;
        int map;
        bool soft, split;
    };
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
        keywords.Enable(kKeywordShadowsCube);
        keywords.Enable(kKeywordShadowsSoft);
        SetShadowKeywords(keywords, c.lightType, c.shadowType, c.projection, c.screenSpace, c.softAllowed);
        for (int k : {kKeywordShadowsDepth, kKeywordShadowsScreen, kKeywordShadowsCube})
            EXPECT_EQ(k == c.map, keywords.IsEnabled(k)) << c.lightType << " " << k;
        EXPECT_EQ(c.soft, keywords.IsEnabled(kKeywordShadowsSoft)) << c.lightType;
        EXPECT_EQ(c.split, keywords.IsEnabled(kKeywordShadowsSplitSpheres)) << c.lightType;
    }
}

TEST(LightingKeywords, ShadowMaskFollowsTheEffectiveBakeMode)
{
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
        SharedLightData* light = SharedLightData::Create(kMemRenderer);
        light->m_Type = c.type;
        light->m_BakingOutput.isBaked = c.isBaked;
        light->m_BakingOutput.lightmapBakeType = c.bakeType;
        light->m_BakingOutput.mixedLightingMode = c.mixedMode;
        light->m_BakingOutput.occlusionMaskChannel = c.channel;
        BuiltinShaderParamValues builtins;
        ShaderKeywordSet keywords;
        keywords.Enable(kKeywordShadowsShadowMask);
        SetupLightShadowMaskKeywords(c.plain, *light, builtins, keywords);
        EXPECT_EQ(c.shadowMask, keywords.IsEnabled(kKeywordShadowsShadowMask)) << c.type << " " << c.bakeType;
        EXPECT_EQ(c.mixing, keywords.IsEnabled(kKeywordLightmapShadowMixing)) << c.type << " " << c.bakeType;
        int index = -1;
        ASSERT_TRUE(FindBuiltinVector("ludex_OcclusionMaskSelector", &index));
        EXPECT_EQ(c.selector, builtins.GetVectorParam(index));
        EXPECT_EQ(c.bakedShadowState, GetBakedShadowState(*light)) << c.type << " " << c.bakeType;
        light->Release();
    }
}
