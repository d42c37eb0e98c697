/*
 * Turns light, lightmap and quality settings into shader keywords and built-in shader parameters,
 * and answers related questions about shadow support, replacement subshaders and skippable passes.
 * The bake mode of a light drives the mixed-lighting path: it selects the shadow mask keywords
 * first, and then the mask texture, whose step has the last word on the shadow mask keyword.
 * Keyword setters switch keywords off as well as on, so a set reused from an earlier draw keeps no
 * stale state from them. Settings objects that may be absent are tested for null and replaced by a
 * conservative answer.
 */
#include "Runtime/Camera/LightingKeywords.h"

#include <algorithm>

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLabShader.h"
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

    // Assigns a 2D texture to a built-in texture slot: the record holds the texture id in its first
    // word and the dimension in its second, as the program binding reads them.
    void SetBuiltin2D(BuiltinShaderParamValues& builtins, const char* name, TextureID texture)
    {
        int index = -1;
        // A name that is not a built-in texture leaves the values untouched.
        if (!FindBuiltinTexture(name, &index))
            return;
        BuiltinTextureRecord& record = builtins.GetWritableTextureParam(index);
        record.words[0] = uint64_t(texture);
        record.words[1] = uint64_t(uint32_t(kTexDim2D));
    }

    // An index past the end yields a default-constructed entry, so a stale lightmap index never
    // reads outside the table.
    LightmapTextureIDs EntryAt(const dynamic_array<LightmapTextureIDs>& table, uint16_t index)
    {
        return index < table.size() ? table[index] : LightmapTextureIDs();
    }

    // The two highest values, 0xFFFE and 0xFFFF, are reserved and mean that no lightmap is
    // sampled.
    bool IsLightmapIndex(uint16_t index)
    {
        return index < 0xFFFE;
    }

    // Null for a missing shader, one without compiled data, or one with no subshaders, so callers
    // need a single null check.
    const ShaderLabShader* UsableShader(const Shader* shader)
    {
        const ShaderLabShader* compiled = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
        return compiled != nullptr && compiled->GetSubShaderCount() != 0 ? compiled : nullptr;
    }
}

LightBakeMode GetLightBakeMode(const SharedLightData& light)
{
    const LightBakingOutput& output = light.m_BakingOutput;
    // An unbaked light reports type 4, which keeps it out of the tests for type 1 below whatever
    // its stored bake type says.
    LightBakeMode mode{output.isBaked ? output.lightmapBakeType : 4, output.mixedLightingMode};
    if (light.m_Type == kLightRectangle)
    {
        // Rectangle lights are forced to type 2 unless the graphics settings exist and allow them
        // in real time; this overrides the 4 of an unbaked light too.
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        if (settings == nullptr || !settings->GetRealtimeAreaLightsAllowed())
            mode.lightmapBakeType = 2;
    }
    // Disc lights have no such opt-in and always end up as type 2.
    if (light.m_Type == kLightDisc)
        mode.lightmapBakeType = 2;
    return mode;
}

int32_t GetShadowmaskMode()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetCurrent().shadowmaskMode : 0;
}

// Needs both the scene's lightmap settings to use a shadow mask and the quality mode to be 1;
// without quality settings the mode reads as 0, so the answer is false.
bool UsesDistanceShadowmask()
{
    const LightmapSettings* lightmaps = GetLightmapSettingsIfExists();
    return lightmaps != nullptr && lightmaps->GetUseShadowmask() && GetShadowmaskMode() == 1;
}

void SetupLightShadowMaskKeywords(bool plainShadowMask, const SharedLightData& light,
    BuiltinShaderParamValues& builtins, ShaderKeywordSet& keywords)
{
    const int32_t channel = light.m_BakingOutput.occlusionMaskChannel;
    Vector4f selector(0, 0, 0, 0);
    // A channel outside 0 to 3 falls back to x, so the selector always has exactly one component
    // set: channel 2 gives (0, 0, 1, 0), channel -1 gives (1, 0, 0, 0).
    if (channel < 0 || channel > 3)
        selector.x = 1.0f;
    else
        selector[channel] = 1.0f;
    int index = -1;
    if (FindBuiltinVector("ludex_OcclusionMaskSelector", &index))
        builtins.SetVectorParam(index, selector);
    const LightBakeMode mode = GetLightBakeMode(light);
    // For bake type 1 with mixed mode 2 the mixing keyword follows the caller's flag; for other
    // lights it follows GetBakedShadowState.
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
    // Screen space wins over the light type, so a point light gets the cube keyword only when
    // screenSpace is false.
    const int map = screenSpace
        ? kKeywordShadowsScreen
        : (lightType == kLightPoint ? kKeywordShadowsCube : kKeywordShadowsDepth);
    // Walks all three map keywords so that exactly one stays enabled, independent of shadowType.
    for (int k : {kKeywordShadowsDepth, kKeywordShadowsScreen, kKeywordShadowsCube})
        SetKeyword(keywords, k, k == map);
}

void SetLightmapDecodeValues(const Vector4f& staticDecode, const Vector4f& dynamicDecode, ShaderPassContext& context)
{
    context.properties.SetVector(FastPropertyName("ludex_Lightmap_HDR").index, staticDecode);
    context.properties.SetVector(FastPropertyName("ludex_DynamicLightmap_HDR").index, dynamicDecode);
}

void SetupLightmapKeywordsAndTextures(const SharedLightmapSettingsData& lightmaps, const LightmapIndices& indices,
    BuiltinShaderParamValues& builtins, ShaderKeywordSet& keywords, bool keywordsOnly)
{
    const bool hasStatic = IsLightmapIndex(indices.staticIndex);
    const bool hasDynamic = IsLightmapIndex(indices.dynamicIndex);
    // One directional keyword serves both static and dynamic lightmaps, so either index is enough
    // to enable it.
    SetKeyword(keywords, kKeywordDirLightmapCombined,
        (hasStatic || hasDynamic) && lightmaps.m_LightmapsMode != 2 && lightmaps.m_Directional == 1);
    SetKeyword(keywords, kKeywordLightmapOn, hasStatic);
    if (hasStatic && !keywordsOnly)
    {
        const LightmapTextureIDs entry = EntryAt(lightmaps.bakedTextureIDs, indices.staticIndex);
        // The texture records are written in place through a writable reference, so the values are
        // marked dirty here.
        builtins.SetDirty(true);
        SetBuiltin2D(builtins, "ludex_Lightmap", entry.lightmap);
        SetBuiltin2D(builtins, "ludex_LightmapInd", entry.directional);
    }
    SetKeyword(keywords, kKeywordDynamicLightmapOn, hasDynamic);
    if (hasDynamic && !keywordsOnly)
    {
        const LightmapTextureIDs entry = EntryAt(lightmaps.realtimeTextureIDs, indices.dynamicIndex);
        builtins.SetDirty(true);
        SetBuiltin2D(builtins, "ludex_DynamicLightmap", entry.lightmap);
        // The directionality slot keeps its previous texture when the lightmaps are not
        // directional.
        if (lightmaps.m_Directional != 0)
            SetBuiltin2D(builtins, "ludex_DynamicDirectionality", entry.directional);
    }
}

void SetupShadowMaskTexture(bool use, const LightmapTextureIDs* table, size_t tableCount, uint16_t lightmapIndex,
    BuiltinShaderParamValues& builtins, ShaderKeywordSet& keywords, bool setKeyword)
{
    const LightmapTextureIDs entry = table != nullptr && lightmapIndex < tableCount
        ? table[lightmapIndex]
        : LightmapTextureIDs();
    TextureID texture = entry.shadowMask;
    // White stands in when the mask is unused or the entry has no texture, so the slot does not
    // keep the mask of an earlier object.
    if (!use || texture == 0)
    {
        const Texture2D* white = GetWhiteTexture();
        texture = white != nullptr ? white->GetTextureID() : 0;
    }
    builtins.SetDirty(true);
    SetBuiltin2D(builtins, "ludex_ShadowMask", texture);
    if (setKeyword)
        SetKeyword(keywords, kKeywordShadowsShadowMask, use);
}

// The order matters: the first call enables the shadow mask keyword from the light alone, then the
// texture step sets it again from `use`, which also depends on the object. A type 1, mode 2 light
// on an object with index 0xFFFF therefore ends with the keyword off and white bound, while the
// mixing keyword keeps its value from the first call.
void SetupMixedLighting(bool plainShadowMask, const SharedLightData& light, const LightmapTextureIDs* table,
    size_t tableCount, uint16_t lightmapIndex, BuiltinShaderParamValues& builtins, ShaderKeywordSet& keywords)
{
    SetupLightShadowMaskKeywords(plainShadowMask, light, builtins, keywords);
    const LightBakeMode mode = GetLightBakeMode(light);
    // Only 0xFFFF turns the mask off. Index 0xFFFE keeps the keyword on and, being beyond a table
    // of ordinary size, gets the white texture.
    const bool use = mode.lightmapBakeType == 1 && mode.mixedLightingMode == 2 && lightmapIndex != 0xFFFF;
    SetupShadowMaskTexture(use, table, tableCount, lightmapIndex, builtins, keywords, true);
}

bool DeviceSupportsShadows()
{
    return GetGraphicsCaps().supportsShadows;
}

bool AreShadowsPossible(bool requireDistance)
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (!DeviceSupportsShadows() || quality == nullptr || quality->GetCurrent().shadows == 0)
        return false;
    // A shadow distance of 0 fails only when the caller requires a distance.
    return quality->GetCurrent().shadowDistance > 0.0f || !requireDistance;
}

bool AreShadowsEnabled()
{
    // A build made without shadows has none at all.
    const BuildSettings* build = GetBuildSettings();
    if (build != nullptr && !build->hasShadows)
        return false;
    return AreShadowsPossible(true);
}

bool AreSoftShadowsPossible(int32_t qualityShadows, float shadowDistance)
{
    // A quality level of 1 allows shadows but not soft ones; it takes 2 or more.
    return !GetGraphicsCaps().disableSoftShadows && qualityShadows > 1 && shadowDistance > 0.0f;
}

// Returns 0 when there is no tag to match, and -1 when the object has no counterpart in the
// replacement shader.
int GetReplacementSubShaderIndexForTag(Shader* shader, Shader* replacement, int32_t tagKey, int32_t tagValue)
{
    if (tagKey <= 0)
        return 0;
    // No value from the caller means the tag is read from the object's own shader; if that has
    // none either, nothing can match.
    if (tagValue <= 0)
    {
        const ShaderLabShader* own = UsableShader(shader);
        tagValue = own != nullptr ? own->GetTagValue(tagKey, true) : 0;
        if (tagValue <= 0)
            return -1;
    }
    return replacement != nullptr ? replacement->GetSubShaderWithTagValue(tagKey, tagValue) : -1;
}

// Without a replacement shader the object's own first usable subshader is chosen. Otherwise a
// material's tag override takes precedence over the tag in its shader.
int GetReplacementSubShaderIndex(Shader* shader, Shader* replacement, int32_t tagKey,
    const SharedMaterialData& material)
{
    if (replacement == nullptr)
    {
        const ShaderLabShader* own = UsableShader(shader);
        return own != nullptr ? own->firstUsableSubShader : -1;
    }
    // The overrides are sorted by tag key.
    int32_t value = 0;
    const auto& overrides = material.tagOverrides;
    auto it = std::lower_bound(overrides.begin(), overrides.end(), tagKey,
        [](const std::pair<int32_t, int32_t>& entry, int32_t key) { return entry.first < key; });
    // The search returns the first key not below tagKey, so the equality test is needed: with keys
    // 3 and 7, looking for 5 lands on 7. A missing override leaves 0, which sends the lookup to
    // the shader's own tag.
    if (it != overrides.end() && it->first == tagKey)
        value = it->second;
    return GetReplacementSubShaderIndexForTag(shader, replacement, tagKey, value);
}

bool GetSoftVegetation()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr && quality->GetCurrent().softVegetation;
}

// Answers true whenever there is no pass to inspect, so only a pass that exists and carries the
// flag can be rejected.
bool PassAllowedByQuality(int passIndex, const Material& material)
{
    const ShaderLabShader* compiled = UsableShader(material.GetShader());
    if (compiled == nullptr)
        return true;
    const SubShader& sub = compiled->GetActiveSubShader();
    if (passIndex < 0 || passIndex >= sub.GetPassCount())
        return true;
    // Bit 0 of the pass flags marks passes drawn only with soft vegetation on; the range check
    // above must come before this access.
    return (sub.GetPass(passIndex)->passFlags & 1u) == 0 || GetSoftVegetation();
}
