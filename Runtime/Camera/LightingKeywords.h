// Keyword and built-in helpers the lighting paths share: a light's effective bake mode, its
// shadow-mask keywords and occlusion selector, the shadow keywords of a light, and the lightmap decode
// vectors.
#pragma once

#include <cstdint>

#include "Runtime/Math/Vector4.h"

class BuiltinShaderParamValues;
struct ShaderKeywordSet;
struct ShaderPassContext;
struct SharedLightData;

enum LightingKeyword
{
    kKeywordShadowsDepth = 5,
    kKeywordShadowsScreen = 6,
    kKeywordShadowsCube = 7,
    kKeywordShadowsSoft = 8,
    kKeywordShadowsSplitSpheres = 9,
    kKeywordLightmapShadowMixing = 14,
    kKeywordShadowsShadowMask = 15,
};

struct LightBakeMode
{
    // 1 mixed, 2 baked, 4 real-time.
    int32_t lightmapBakeType;
    // 0 indirect only, 1 subtractive, 2 shadow mask.
    int32_t mixedLightingMode;
};

// The stored bake type only when the light was baked (else real-time); area lights count as baked
// unless the graphics settings allow real-time ones, disc lights always.
LightBakeMode GetLightBakeMode(const SharedLightData& light);

// "ludex_OcclusionMaskSelector" and the shadow-mask keywords; `plainShadowMask` is the quality level's
// shadow-mask mode 0.
void SetupLightShadowMaskKeywords(bool plainShadowMask, const SharedLightData& light,
    BuiltinShaderParamValues& builtins, ShaderKeywordSet& keywords);

// Light types 1 directional and 2 point; shadow types 0 none, 1 hard, 2 soft; projection 1 stable fit.
void SetShadowKeywords(ShaderKeywordSet& keywords, int32_t lightType, int32_t shadowType, int32_t shadowProjection,
    bool screenSpace, bool softAllowed);

// "ludex_Lightmap_HDR" and "ludex_DynamicLightmap_HDR" in the context's properties.
void SetLightmapDecodeValues(const Vector4f& staticDecode, const Vector4f& dynamicDecode, ShaderPassContext& context);
