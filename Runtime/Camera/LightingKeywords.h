// Keyword and built-in helpers the lighting paths share: a light's effective bake mode, its
// shadow-mask keywords, occlusion selector and shadow-mask texture, the shadow keywords of a light,
// whether shadows are possible, a renderer's lightmap keywords and textures, the lightmap decode
// vectors, the replacement sub-shader of an object and the quality level's pass filter.
#pragma once

#include <cstdint>

#include "Runtime/Math/Vector4.h"

class BuiltinShaderParamValues;
class Material;
class Shader;
struct LightmapTextureIDs;
struct SharedLightmapSettingsData;
struct SharedMaterialData;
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
    kKeywordLightmapOn = 11,
    kKeywordDirLightmapCombined = 12,
    kKeywordDynamicLightmapOn = 13,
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

// The current quality level's shadow-mask mode: 0 plain shadow mask (also without quality settings),
// 1 distance shadow mask.
int32_t GetShadowmaskMode();
// Baked shadows fade into real-time ones by distance: the lightmap settings use a shadow mask and
// the mode is 1.
bool UsesDistanceShadowmask();

// "ludex_OcclusionMaskSelector" and the shadow-mask keywords; `plainShadowMask` is the quality level's
// shadow-mask mode 0.
void SetupLightShadowMaskKeywords(bool plainShadowMask, const SharedLightData& light,
    BuiltinShaderParamValues& builtins, ShaderKeywordSet& keywords);

// Light types 1 directional and 2 point; shadow types 0 none, 1 hard, 2 soft; projection 1 stable fit. Whether a map
// compares in hardware is no keyword: the device defines LUDEX_SHADOW_SAMPLERS in its programs when it does.
void SetShadowKeywords(ShaderKeywordSet& keywords, int32_t lightType, int32_t shadowType, int32_t shadowProjection,
    bool screenSpace, bool softAllowed);

// "ludex_Lightmap_HDR" and "ludex_DynamicLightmap_HDR" in the context's properties.
void SetLightmapDecodeValues(const Vector4f& staticDecode, const Vector4f& dynamicDecode, ShaderPassContext& context);

// A renderer's two lightmap indices; 0xFFFE and 0xFFFF both mean none.
struct LightmapIndices
{
    uint16_t staticIndex = 0xFFFF;
    uint16_t dynamicIndex = 0xFFFF;
};

// LIGHTMAP_ON, DIRLIGHTMAP_COMBINED and DYNAMICLIGHTMAP_ON for the renderer and, unless keywordsOnly,
// its lightmap textures in the built-ins (an index past a table takes an all-zero entry).
void SetupLightmapKeywordsAndTextures(const SharedLightmapSettingsData& lightmaps, const LightmapIndices& indices,
    BuiltinShaderParamValues& builtins, ShaderKeywordSet& keywords, bool keywordsOnly);

// "ludex_ShadowMask": the renderer's shadow-mask texture when used and present, else white; with
// setKeyword, SHADOWS_SHADOWMASK follows the use flag.
void SetupShadowMaskTexture(bool use, const LightmapTextureIDs* table, size_t tableCount, uint16_t lightmapIndex,
    BuiltinShaderParamValues& builtins, ShaderKeywordSet& keywords, bool setKeyword);
// The shadow-mask keywords and texture of one light on one renderer.
void SetupMixedLighting(bool plainShadowMask, const SharedLightData& light, const LightmapTextureIDs* table,
    size_t tableCount, uint16_t lightmapIndex, BuiltinShaderParamValues& builtins, ShaderKeywordSet& keywords);

bool DeviceSupportsShadows();
// The device supports shadows, the quality level has them and, when asked, a shadow distance above 0.
bool AreShadowsPossible(bool requireDistance);
// The build has shadows and they are possible with a shadow distance above 0.
bool AreShadowsEnabled();
// Soft shadows are not ruled out, the quality level's shadows are soft (above 1) and reach past 0.
bool AreSoftShadowsPossible(int32_t qualityShadows, float shadowDistance);

// The sub-shader an object draws with: its shader's first usable one without a replacement; with
// one, the replacement's sub-shader the tag selects (-1 to skip the object).
int GetReplacementSubShaderIndex(Shader* shader, Shader* replacement, int32_t tagKey,
    const SharedMaterialData& material);
// A tag key of 0 or less selects sub-shader 0; a tag value of 0 or less takes the object's shader's
// own value of the tag (none: -1); then the first replacement sub-shader with that value, or -1.
int GetReplacementSubShaderIndexForTag(Shader* shader, Shader* replacement, int32_t tagKey, int32_t tagValue);

// The current quality level's soft-vegetation flag.
bool GetSoftVegetation();
// False exactly when the pass needs soft vegetation and the quality level has it off.
bool PassAllowedByQuality(int passIndex, const Material& material);
