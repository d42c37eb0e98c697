// The project-wide graphics settings: the shaders of the built-in rendering features, the shaders
// and variant collections every build carries, the three graphics tiers, transparency sorting, the
// default sprite material, the custom render pipeline and how light intensities are read. A global
// game manager in manager-context slot 6.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class Material;

enum BuiltinShaderType
{
    kBuiltinShaderDeferred = 0,
    kBuiltinShaderDeferredReflections = 1,
    kBuiltinShaderLegacyDeferred = 2,
    kBuiltinShaderScreenSpaceShadows = 3,
    kBuiltinShaderDepthNormals = 4,
    kBuiltinShaderMotionVectors = 5,
    kBuiltinShaderLightHalo = 6,
    kBuiltinShaderLensFlare = 7,
    kBuiltinShaderTypeCount = 8
};

struct BuiltinShaderSettings
{
    int32_t m_Shader = 0;  // instance ID of a Shader
    int32_t m_Mode = 1;    // 0: the feature is not used

    // Keeps the caller's cached material in step with the slot's shader; logs and leaves the cache
    // alone when the shader's active subshader has fewer than minimumPasses passes.
    void GetOrCreateMaterial(Material*& cache, int minimumPasses) const;
};

struct TierGraphicsSettings
{
    int32_t renderingPath = 0;
    int32_t hdrMode = 0;
    int32_t realtimeGICPUUsage = 0;
    bool useCascadedShadowMaps = false;
    bool prefer32BitShadowMaps = false;
    bool enableLPPV = false;
    bool useHDR = false;
};

struct PlatformShaderDefines
{
    int32_t shaderPlatform = 0;
    uint32_t defines_Tier1 = 0;
    uint32_t defines_Tier2 = 0;
    uint32_t defines_Tier3 = 0;
};

class GraphicsSettings : public GlobalGameManager
{
    LUDEX_DECLARE_OBJECT(GraphicsSettings, GlobalGameManager)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    GraphicsSettings(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(int32_t) override {}
    void ResetOnCreate() override { ResetToDefaults(); }
    void ResetToDefaults();

    // Any type above 7 gives the deferred-shading record.
    const BuiltinShaderSettings& GetBuiltinShaderSettings(int type) const;
    BuiltinShaderSettings& GetBuiltinShaderSettings(int type);
    // The material of the slot's shader, made on first use and kept (following the slot's shader);
    // null while the slot is off or has no usable shader. A shader with fewer than minimumPasses
    // passes is reported and leaves the kept material as it is.
    Material* GetBuiltinMaterial(int type, int minimumPasses = 0) const;
    int32_t GetCustomRenderPipeline() const { return m_CustomRenderPipeline; }
    void SetCustomRenderPipeline(int32_t instanceID) { m_CustomRenderPipeline = instanceID; }
    int32_t GetDefaultSpriteMaterial(bool none) const;
    void SetSpritesDefaultMaterial(int32_t instanceID) { m_SpritesDefaultMaterial = instanceID; }

    // Indexed by the active graphics tier (0, 1, 2).
    const TierGraphicsSettings& GetTierSettings(int tier) const
    {
        return m_TierSettings[tier < 0 || tier > 2 ? 0 : tier];
    }
    TierGraphicsSettings& GetTierSettings(int tier) { return m_TierSettings[tier < 0 || tier > 2 ? 0 : tier]; }
    // The record of the graphics capabilities' active tier.
    const TierGraphicsSettings& GetActiveTierSettings() const;
    TierGraphicsSettings& GetActiveTierSettings();
    int32_t GetTransparencySortMode() const { return m_TransparencySortMode; }
    const Vector3f& GetTransparencySortAxis() const { return m_TransparencySortAxis; }
    void SetTransparencySort(int32_t mode, const Vector3f& axis)
    {
        m_TransparencySortMode = mode;
        m_TransparencySortAxis = axis;
    }
    bool GetLightsUseLinearIntensity() const { return m_LightsUseLinearIntensity; }
    bool GetLightsUseColorTemperature() const { return m_LightsUseColorTemperature; }
    void SetLightsUseLinearIntensity(bool value) { m_LightsUseLinearIntensity = value; }
    bool GetLogWhenShaderIsCompiled() const { return m_LogWhenShaderIsCompiled; }
    bool GetRealtimeAreaLightsAllowed() const { return realtimeAreaLightsAllowed; }
    dynamic_array<int32_t>& GetAlwaysIncludedShaders() { return m_AlwaysIncludedShaders; }
    dynamic_array<int32_t>& GetPreloadedShaders() { return m_PreloadedShaders; }
    dynamic_array<PlatformShaderDefines>& GetShaderDefinesPerShaderCompiler()
    {
        return m_ShaderDefinesPerShaderCompiler;
    }
    const PlatformShaderDefines& GetCurrentShaderDefines() const { return currentShaderDefines; }

    // Takes the first defines record of the given shader compiler platform; keeps the current one
    // when there is none.
    void InitializeShaderDefines(int32_t shaderPlatform);
    // At graphics start: the defines of the device's shader compiler platform are selected.
    static void OnGraphicsInitialized();
    // Before the first scene: loads each preloaded entry.
    static void WarmUpPreloadedShaders();

    // Re-evaluates every light with the flag. Lights install it when they are built.
    typedef void (*UpdateAllLightsHook)(bool linearIntensity);
    static void SetUpdateAllLightsHook(UpdateAllLightsHook hook);
    static UpdateAllLightsHook GetUpdateAllLightsHook();
    static void UpdateAllLights(bool linearIntensity);

private:
    template<class TransferFunction>
    void TransferLightFlag(TransferFunction& transfer, bool& flag, const char* name);

    // Memory order: deferred, deferred reflections, screen-space shadows, legacy deferred, motion
    // vectors, depth normals, halo, flare.
    BuiltinShaderSettings m_BuiltinShaders[kBuiltinShaderTypeCount];
    dynamic_array<int32_t> m_AlwaysIncludedShaders;
    dynamic_array<int32_t> m_PreloadedShaders;
    int32_t m_SpritesDefaultMaterial;
    int32_t m_CustomRenderPipeline;
    TierGraphicsSettings m_TierSettings[3];
    dynamic_array<PlatformShaderDefines> m_ShaderDefinesPerShaderCompiler;
    PlatformShaderDefines currentShaderDefines;
    int32_t m_TransparencySortMode;
    Vector3f m_TransparencySortAxis;
    bool m_LightsUseLinearIntensity;
    bool m_LightsUseColorTemperature;
    bool realtimeAreaLightsAllowed;
    bool m_LogWhenShaderIsCompiled;
};

// The settings manager, null while none is loaded: what engine code asks for.
GraphicsSettings* GetGraphicsSettingsPtr();
// The same for a caller that knows one is loaded (a player with its managers, tests).
GraphicsSettings& GetGraphicsSettings();
