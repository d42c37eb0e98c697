#include "Runtime/Camera/LightingKeywords.h"

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
    void SetKeyword(ShaderKeywordSet& keywords, int index, bool on)
    {
        if (on)
            keywords.Enable(index);
        else
            keywords.Disable(index);
    }
}

LightBakeMode GetLightBakeMode(const SharedLightData& light)
{
    const LightBakingOutput& output = light.m_BakingOutput;
    LightBakeMode mode{output.isBaked ? output.lightmapBakeType : 4, output.mixedLightingMode};
    if (light.m_Type == kLightRectangle)
    {
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        if (settings == nullptr || !settings->GetRealtimeAreaLightsAllowed())
            mode.lightmapBakeType = 2;
    }
    if (light.m_Type == kLightDisc)
        mode.lightmapBakeType = 2;
    return mode;
}

void SetupLightShadowMaskKeywords(bool plainShadowMask, const SharedLightData& light,
    BuiltinShaderParamValues& builtins, ShaderKeywordSet& keywords)
{
    const int32_t channel = light.m_BakingOutput.occlusionMaskChannel;
    Vector4f selector(0, 0, 0, 0);
    if (channel < 0 || channel > 3)
        selector.x = 1.0f;
    else
        selector[channel] = 1.0f;
    int index = -1;
    if (FindBuiltinVector("ludex_OcclusionMaskSelector", &index))
        builtins.SetVectorParam(index, selector);
    const LightBakeMode mode = GetLightBakeMode(light);
    if (mode.lightmapBakeType == 1 && mode.mixedLightingMode == 2)
    {
        keywords.Enable(kKeywordShadowsShadowMask);
        SetKeyword(keywords, kKeywordLightmapShadowMixing, plainShadowMask);
        return;
    }
    keywords.Disable(kKeywordShadowsShadowMask);
    SetKeyword(keywords, kKeywordLightmapShadowMixing, GetBakedShadowState(light) != 0);
}

void SetShadowKeywords(ShaderKeywordSet& keywords, int32_t lightType, int32_t shadowType, int32_t shadowProjection,
    bool screenSpace, bool softAllowed)
{
    SetKeyword(keywords, kKeywordShadowsSoft, shadowType == 2 && softAllowed);
    SetKeyword(keywords, kKeywordShadowsSplitSpheres,
        shadowProjection == 1 && shadowType != 0 && lightType == kLightDirectional);
    const int map = screenSpace
        ? kKeywordShadowsScreen
        : (lightType == kLightPoint ? kKeywordShadowsCube : kKeywordShadowsDepth);
    for (int k : {kKeywordShadowsDepth, kKeywordShadowsScreen, kKeywordShadowsCube})
        SetKeyword(keywords, k, k == map);
}

void SetLightmapDecodeValues(const Vector4f& staticDecode, const Vector4f& dynamicDecode, ShaderPassContext& context)
{
    context.properties.SetVector(FastPropertyName("ludex_Lightmap_HDR").index, staticDecode);
    context.properties.SetVector(FastPropertyName("ludex_DynamicLightmap_HDR").index, dynamicDecode);
}
