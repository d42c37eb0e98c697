// The scene's baked-lighting settings: its lightmap texture sets, lightmaps mode, light-probe asset,
// global-illumination settings, shadow-mask switch and realtime-GI scene mapping. Each scene holds
// one; the active scene's is in use, and additively loaded scenes merge theirs into it. Rendering
// reads a counted snapshot (SharedLightmapSettingsData) that changes only by copy-on-write.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Utilities/dynamic_array.h"

struct LightProbeContext;
class LightmapSettings;
class Texture;
class Texture2D;

// A set of light-probe values handed to the lighting data: its probe count and 27 spherical-harmonics
// floats a probe (owned by whoever installs the set, who keeps it alive while it is installed).
struct LightProbesData
{
    int32_t probeCount = 0;
    const float* coefficients = nullptr;

    static int32_t GetProbeCount(const LightProbesData& set) { return set.probeCount; }
    // Installs the set, or none with null, when its count is the probe count the lighting data expects (that
    // of its light-probe asset, 0 without one; a null set only against 0): waits for the device's
    // asynchronous jobs, stores the set and runs the light-probes-changed callbacks. Refused, it changes
    // nothing and answers false.
    static bool Install(LightmapSettings& lightingData, const LightProbesData* set);
};

struct LightmapData
{
    PPtr<Texture2D> m_Lightmap;
    PPtr<Texture2D> m_DirLightmap;
    PPtr<Texture2D> m_ShadowMask;

    static const char* GetTypeString() { return "LightmapData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// How global illumination is lit in the loaded scenes.
struct GISettings
{
    // Milliseconds per frame the real-time GI runtime may spend on system and albedo updates.
    int32_t m_UpdateTimeBudget = 8;
    // Not stored and not read here.
    float m_UnusedScale = 1.0f;
    float m_BounceScale = 1.0f;
    float m_AlbedoBoost = 1.0f;
    uint32_t m_EnvironmentLightingMode = 0;
    float m_IndirectOutputScale = 1.0f;
    bool m_EnableBakedLightmaps = true;
    bool m_EnableRealtimeLightmaps = true;

    static const char* GetTypeString() { return "GISettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Both ask the render pipeline's scripting query about real-time lightmaps (bake type 4) on
    // every call; a query that fails or is not answered counts as unsupported.
    bool UsesRealtimeLightmaps() const;
    // With baked lightmaps off the environment is lit in real time whatever the mode says.
    bool UsesRealtimeEnvironmentLighting() const;
};

// The light bake type of real-time lightmaps.
const int32_t kLightmapBakeTypeRealtime = 4;

// Asks the render pipeline whether it supports a light bake type. The scripting layer installs the
// managed query ("SupportedRenderingFeatures.IsLightmapBakeTypeSupportedByRef"); only it writes the
// answer, so a failed call, or no query installed, leaves the answer as the caller set it. Without
// an exception slot an exception is logged by the invocation.
void IsLightmapBakeTypeSupported(int32_t bakeType, bool* answer, ScriptingExceptionPtr* exceptionOut = nullptr);
using LightmapBakeTypeQuery = void (*)(int32_t bakeType, bool* answer, ScriptingExceptionPtr* exceptionOut);
// Installs the query; answers the one it replaces.
LightmapBakeTypeQuery SetLightmapBakeTypeQuery(LightmapBakeTypeQuery query);

// The GPU texture IDs of one lightmap set.
struct LightmapTextureIDs
{
    TextureID lightmap = 0;
    TextureID directional = 0;
    TextureID shadowMask = 0;
};

// What render jobs read, held by counted reference.
struct SharedLightmapSettingsData
{
    // The block lives under the Default label; it is freed under the label it records.
    MemLabelId memoryLabel = kMemDefault;
    std::atomic<int32_t> referenceCount{1};
    int32_t m_LightmapsMode = 1;
    // Non-zero when the lightmaps carry directional textures.
    int32_t m_Directional = 1;
    bool hasShadowMask = false;
    dynamic_array<LightmapTextureIDs> bakedTextureIDs;
    dynamic_array<LightmapTextureIDs> realtimeTextureIDs;
    GISettings m_GISettings;

    SharedLightmapSettingsData() : bakedTextureIDs(kMemRenderer), realtimeTextureIDs(kMemRenderer) {}
    void AddReference() { referenceCount.fetch_add(1, std::memory_order_seq_cst); }
    // Destroys the block with the last reference.
    void Release();
};

class LightmapSettings : public LevelGameManager
{
    LUDEX_DECLARE_OBJECT(LightmapSettings, LevelGameManager)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    LightmapSettings(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void AwakeFromLoad(int32_t awakeMode) override;

    // Whether the scene's lighting data asks for real-time global illumination.
    bool IsLightingDataEnabled() const { return m_LightingDataEnabled; }
    void SetLightingDataEnabled(bool enabled) { m_LightingDataEnabled = enabled; }
    // The reference to the scene's lighting-data object. It has no stored field: it is set at run time and
    // follows the active scene's settings. HasLightingData: set and the object still alive.
    void SetLightingDataAsset(Object* lightingData);
    int32_t GetLightingDataAssetInstanceID() const { return m_LightingDataAsset; }
    Object* GetLightingDataAsset() const;
    bool HasLightingData() const;

    // The snapshot; AcquireSharedData adds a reference the caller releases.
    const SharedLightmapSettingsData& GetSharedData();
    SharedLightmapSettingsData* AcquireSharedData();
    // Gives this object a snapshot of its own before it changes one.
    void UnshareData();
    // The GI record of a snapshot of this object's own (copied first when shared).
    GISettings& GetWritableGISettingsRecord();

    EnlightenSceneMapping& GetEnlightenSceneMapping() { return m_EnlightenSceneMapping; }
    const dynamic_array<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    void SetLightmaps(const dynamic_array<LightmapData>& lightmaps);
    const dynamic_array<SceneIndexRange>& GetLightmapSceneRanges() const { return m_LightmapSceneRanges; }
    int32_t GetLightmapsMode();
    void SetLightmapsMode(int32_t mode);
    const GISettings& GetGISettings() { return GetSharedData().m_GISettings; }
    bool GetUseShadowmask() const { return m_UseShadowmask; }

    void SetLightProbes(Object* lightProbes);
    int32_t GetLightProbesInstanceID() const { return m_LightProbes; }
    // The light-probe object, loaded when needed; null when there is none.
    Object* GetLightProbes() const;
    bool HasLightProbes() const;
    bool HasLightProbeExtraData() const;
    // The probe data of the light-probe asset when it holds probes, else null.
    const LightProbeContext* GetLightProbeContext() const;
    // The light-probe values installed with LightProbesData::Install (the realtime GI's output). New
    // light probes drop them; Detach drops them without telling anyone.
    void DetachRealtimeProbeCoefficients();
    const float* GetRealtimeProbeCoefficients() const { return m_InstalledProbes.coefficients; }
    uint64_t GetRealtimeProbeCount() const { return uint64_t(m_InstalledProbes.probeCount); }

    void SetRealtimeLightmapTextureIDs(const LightmapTextureIDs* ids, int count);
    Vector4f GetLightmapDecodeValues();
    Vector4f GetRealtimeLightmapDecodeValues();

    // Used when scenes are merged and unloaded. Appending beyond 65533 lightmaps in total is refused.
    void AppendLightmaps(int32_t scene, const dynamic_array<LightmapData>& lightmaps);
    LightmapIndexRemap RemoveSceneLightmaps(int32_t scene);
    void AssignScene(int32_t scene);
    void CopyFrom(LightmapSettings& other);

    void RebuildTextureIDs();

    ~LightmapSettings() override;

private:
    template<class TransferFunction>
    void TransferOldFields(TransferFunction& transfer);

    friend struct LightProbesData;

    SharedLightmapSettingsData* m_SharedData;
    int32_t m_LightProbes = 0;
    int32_t m_LightingDataAsset = 0;
    LightProbesData m_InstalledProbes;
    dynamic_array<LightmapData> m_Lightmaps;
    dynamic_array<SceneIndexRange> m_LightmapSceneRanges;
    EnlightenSceneMapping m_EnlightenSceneMapping;
    bool m_UseShadowmask = true;
    bool m_LightingDataEnabled = false;
};

// What the light-probe asset tells about itself: its probe count, its second (extra data) count,
// whether it is ready, and the probe data it holds (its mesh, SH and occlusion; null when none). The
// asset installs the query; without one no probes are reported.
struct LightProbesAssetState
{
    int32_t probeCount = 0;
    int32_t extraCount = 0;
    bool ready = false;
    const LightProbeContext* probes = nullptr;
};
typedef bool (*LightProbesAssetQuery)(Object& lightProbes, LightProbesAssetState& out);
void SetLightProbesAssetQuery(LightProbesAssetQuery query);
bool QueryLightProbesAsset(Object* lightProbes, LightProbesAssetState& out);

// The GPU texture ID, or the default texture's for none.
TextureID GetTextureIDOrDefault(Texture* texture);

// The settings in the manager context (slot 22), or null.
LightmapSettings* GetLightmapSettingsIfExists();
LightmapSettings* GetLightmapSettings();
// The lightmap settings' lighting-data object while they report lighting data, else null.
Object* GetLightingDataAssetIfAny();
// The global settings' GI record for change: their snapshot is unshared first, so every call may
// copy it. Without lightmap settings, a process-wide record of defaults.
GISettings& GetWritableGISettings();

// The most lightmaps that can be loaded together: the indices 0xFFFE and 0xFFFF stay free.
const int kMaxLightmapCount = 65533;
