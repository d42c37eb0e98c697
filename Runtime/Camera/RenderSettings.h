// The scene's render settings: fog, ambient light and its spherical-harmonics probe, the subtractive
// shadow colour, the skybox, halo and flare strengths, the default spot cookie, the default
// reflection and the sun. Each scene holds one; the active scene's is in use and pushes its values
// to the global shader state.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"

class Light;
class Material;
class Texture2D;

enum AmbientMode : int32_t
{
    kAmbientSkybox = 0,
    kAmbientThreeColor = 1,
    kAmbientFlat = 3,
    kAmbientCustom = 4,
};

enum FogMode : int32_t
{
    kFogLinear = 1,
    kFogExp = 2,
    kFogExp2 = 3,
};

class RenderSettings : public LevelGameManager
{
    LUDEX_DECLARE_OBJECT(RenderSettings, LevelGameManager)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    RenderSettings(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(int32_t awakeMode) override;

    // The scene's sky material, or null when the reference does not resolve.
    Material* GetSkyboxMaterial() const;
    void SetSkyboxMaterial(Material* material);

    // Pushes every setting to the global state; only the active render settings do.
    void ApplyRenderSettings();
    // The ambient colours to the built-in shader values (once per camera render).
    void SetupAmbient() const;
    // The fog values and keywords.
    void ApplyFog() const;
    // The ambient and fog colours again (before each forward list: what ran since may have changed them).
    void ApplyColors() const;
    bool GetFog() const { return m_Fog; }
    void SetFogEnabled(bool enabled);
    void UpdateFinalAmbientProbe();
    void UpdateIndirectSpecularColor();

    Texture2D* GetSpotCookie() const;
    const ColorRGBAf& GetAmbientSkyColor() const { return m_AmbientSkyColor; }
    // The light of m_Sun, else the brightest directional light in the layer mask.
    Light* GetSun(uint32_t layerMask) const;
    const SphericalHarmonicsL2& GetFinalAmbientProbe() const { return m_FinalAmbientProbe; }
    const ColorRGBAf& GetIndirectSpecularColor() const { return m_IndirectSpecularColor; }

    // Plain access for loaders, tools and tests; callers apply the settings afterwards.
    ColorRGBAf m_AmbientSkyColor;
    ColorRGBAf m_AmbientEquatorColor;
    ColorRGBAf m_AmbientGroundColor;
    SphericalHarmonicsL2 m_AmbientProbe;
    float m_AmbientIntensity;
    int32_t m_AmbientMode;
    ColorRGBAf m_SubtractiveShadowColor;
    bool m_UseRadianceAmbientProbe;
    float m_HaloStrength;
    float m_FlareStrength;
    float m_FlareFadeSpeed;
    bool m_Fog;
    int32_t m_FogMode;
    ColorRGBAf m_FogColor;
    float m_LinearFogStart;
    float m_LinearFogEnd;
    float m_FogDensity;
    int32_t m_SpotCookie = 0;
    int32_t m_HaloTexture = 0;
    int32_t m_SkyboxMaterial = 0;
    float m_ReflectionIntensity;
    int32_t m_DefaultReflectionMode;
    int32_t m_DefaultReflectionResolution;
    int32_t m_ReflectionBounces;
    int32_t m_CustomReflection = 0;
    int32_t m_GeneratedSkyboxReflection = 0;
    int32_t m_Sun = 0;
    ColorRGBAf m_IndirectSpecularColor;

private:
    SphericalHarmonicsL2 m_FinalAmbientProbe;
};

// The active scene's render settings, or null.
RenderSettings* GetRenderSettingsPtr();

// 1 - exp(-(a b)²).
float ComputeExp2FogAmount(float a, float b);

// Finds a texture among the built-in resources: its instance ID when they list it (loaded when `load`,
// which reports one that cannot be loaded), else 0. The resources layer installs it.
typedef int32_t (*BuiltinTextureLookup)(const char* name, bool load);
void SetRenderSettingsBuiltinTextureLookup(BuiltinTextureLookup lookup);

// Where the default reflection goes (the reflection-probe system installs it): the cube map's
// instance ID (0 none) and the intensity.
typedef void (*SetDefaultReflectionHook)(int32_t cubemapInstanceID, float intensity);
void SetRenderSettingsDefaultReflectionHook(SetDefaultReflectionHook hook);
