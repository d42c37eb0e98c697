// The realtime GI runtime: the glue between the scenes' GI data and the GI kit. It owns the kit's
// update manager, keeps the systems and probe sets the scenes want loaded, and every frame asks the
// kit for one more solve ("PostLateUpdate/EnlightenRuntimeUpdate"). Main thread only, except the
// pending additions of LoadSceneGIData and Suspend, which the loading thread calls.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "Platform/GIKit/EnlightenKit.h"
#include "Runtime/GI/GILights.h"
#include "Runtime/GI/GIProbeSetIndex.h"
#include "Runtime/GI/IEnlighten.h"
#include "Runtime/GI/RadiosityDataManager.h"
#include "Runtime/GI/SortedHashArray.h"

class HLRTManager;
class SceneLights;
class Texture2D;
struct AtlasTextureRecord;
class AtlasedSystem;
struct GPUAlbedoRequest;

// A radiosity (or probe-set) hash and the kit GUID it loaded as.
struct GIHashGuidPair
{
    Hash128 hash;
    Hash128 guid;
    Hash128 GetHash() const { return hash; }
};

inline Geo::GeoGuid ToKitGuid(const Hash128& hash)
{
    return Geo::GeoGuid{hash.u64[0], hash.u64[1]};
}

// The engine's irradiance texture format: 22 (RGB9e5) or 4 (RGBA32).
bool IsGIIrradianceFormatRGB9e5();
// Bytes of a row of the system's atlas texture of the output kind; 0 when the system is not in the mapping.
int32_t GetGITextureRowBytes(const Hash128& guid, int32_t kind, EnlightenSceneMapping& mapping);
// At least one thread, at most the processor count, by the active tier's "realtimeGICPUUsage".
int32_t GetGIWorkerThreadCount(int32_t processorCount);
// The rule for a CPU share in percent.
int32_t GetGIWorkerThreadCount(int32_t usage, int32_t processorCount);

// Floats of one probe's record in the probe output buffer (its spherical-harmonics coefficients).
constexpr int32_t kProbeRecordFloats = 27;

class EnlightenRuntimeManager : public IEnlighten
{
public:
    EnlightenRuntimeManager();
    ~EnlightenRuntimeManager() override;

    bool SetRendererEmissionColor(Renderer& renderer, const ColorRGBAf& color) override;
    bool SetRendererAlbedoDirty(int32_t rendererInstanceID) override;
    void GetSceneGIFolder(int32_t sceneHandle, core::string& outFolder) override;
    void OnSceneLoaded(int32_t sceneHandle, Object* sceneObject, EnlightenSceneMapping& mapping) override;
    void OnSceneMappingChanged(int32_t sceneHandle, const core::string& path, EnlightenSceneMapping& mapping) override;
    bool LoadSceneGIData(int32_t sceneHandle, const core::string& folder,
        const EnlightenSceneMapping& mapping) override;
    void SetAllAlbedoDirty() override;
    void InvalidateEnvironment() override;
    void Suspend() override { m_Suspended = true; }
    bool AreAllSystemsReady() override;
    bool GetSynchronousMode() const override { return m_SynchronousMode; }
    void SetSynchronousMode(bool synchronous) override { m_SynchronousMode = synchronous; }
    int32_t GetEnvironmentResolution() const override { return m_EnvironmentResolution; }
    // Exactly the cube's six faces of RGBA floats, or none to clear the environment hash.
    bool SetEnvironment(const dynamic_array<float>& cube) override;
    int32_t GetAlbedoQueueLength() const override { return int32_t(m_AlbedoQueue.size()); }
    bool GetGPUAlbedoEnabled() const override { return m_GPUAlbedoEnabled; }
    void SetGPUAlbedoEnabled(bool enabled) override { m_GPUAlbedoEnabled = enabled; }
    void SetExtraLights(const dynamic_array<Light*>& lights) override;

    // The per-frame update.
    void Update();
    void UpdateAfterCameraRender() override;
    void Shutdown();

    // The update manager, created when missing.
    HLRTManager* GetUpdateManager();
    HLRTManager* PeekUpdateManager() const { return m_UpdateManager; }
    void CreateUpdateManager();
    bool HaveSettingsChanged() const;
    void SyncUpdateManagerProperties(bool force);
    void SyncWithDataStore(EnlightenSceneMapping& mapping);

    bool IsSystemLoaded(const Hash128& radiosityHash);
    bool IsProbeSetLoaded(const Hash128& probeSetHash);
    Hash128 GetSystemGUIDHash(const Hash128& guid);
    bool FindRadiosityData(const Hash128& radiosityHash, RadiosityData*& outRecord);
    // The atlas output texture of a loaded system: kind 0 irradiance, 1 directionality, 2 RGBX; null
    // at any missing link.
    Texture2D* GetSystemOutputTexture(const Hash128& radiosityHash, int32_t kind);
    AtlasedSystem* FindSystemObject(const Hash128& radiosityHash);
    // Reads the GI files of each wanted system (probe set) from the folder into the scene's pending
    // records; one with a file missing or damaged is dropped.
    void LoadSystemData(int32_t sceneHandle, const core::string& folder, SortedHashArray<Hash128>& wanted);
    void LoadProbeSetData(int32_t sceneHandle, const core::string& folder, SortedHashArray<Hash128>& wanted);
    // The content key of a system's view of the GI texture kind: it changes with the albedo-applied
    // counter for albedo and emission and with the output-update counter for the outputs.
    Hash128 GetGITextureHash(const Hash128& systemHash, int32_t kind) const;
    // A new view texture of the system (the caller's reference), or null.
    Texture2D* CreateGITexture(const Hash128& systemHash, int32_t kind);

    RadiosityDataManager& GetDataStore() { return m_DataStore; }
    SceneLights* GetSceneLights() { return m_SceneLights; }
    const Enlighten::SolverProperties& GetPropertiesBlock() const { return m_Properties; }
    Enlighten::SolverProperties& GetWritablePropertiesBlock() { return m_Properties; }
    int32_t GetWorkerThreadCount() const { return m_WorkerThreadCount; }
    uint64_t GetUpdateCount() const { return m_UpdateCount; }
    bool IsSuspended() const { return m_Suspended; }
    bool GetAllSystemsReadyFlag() const { return m_AllSystemsReady; }
    const Hash128& GetEnvironmentHash() const { return m_EnvironmentHash; }
    size_t GetSystemCount() const { return m_SystemObjects.size(); }
    int32_t GetProcessorCount() const { return m_ProcessorCount; }
    void SetProcessorCount(int32_t count) { m_ProcessorCount = count; }

    // The light pass: scene lights and extra lights against what the kit holds.
    void UpdateLights();
    // The environment pass: the cube is rendered again when the ambient hash changed.
    void UpdateEnvironment();
    // The ambient's environment hash when the environment is lit in real time, else zero.
    Hash128 GetAmbientHash() const;
    // Models 3 and 4 share the default table; others are cached by (model, range).
    LudexInputLightFalloffTable* GetFalloffTable(int32_t model, float range);
    LudexInputLightFalloffTable* GetDefaultFalloffTable();
    size_t GetFalloffTableCount() const { return m_FalloffTables.size(); }
    SortedHashArray<GILightEntry>& GetCurrentLights() { return m_CurrentLights; }
    SortedHashArray<GILightEntry>& GetExtraLights() { return m_ExtraLights; }
    const dynamic_array<float>& GetEnvironmentBuffer() const { return m_EnvironmentBuffer; }

    // Systems and probe sets: the kit's sets are brought in step with the wanted ones.
    void UpdateSystems(SortedHashArray<Hash128>& wanted, EnlightenSceneMapping& mapping, bool flush);
    void UpdateProbeSets(SortedHashArray<Hash128>& wanted, const GIProbeSetIndex& index, bool flush);
    void UpdateProbeOutputBuffer(const GIProbeSetIndex& index);
    void ResizeProbeOutputBuffer(int32_t probeCount);
    // The light probes read the solved coefficients from the output buffer.
    void AttachProbeOutputBuffer();
    void DetachProbeOutputBuffer();
    // Each atlas's three output textures, the black texture for a missing one.
    void PublishOutputTextures(EnlightenSceneMapping& mapping);
    void RemoveAll(bool flush);
    // The system's pixels in its atlas's output texture of the kind (0 irradiance, 1 directionality,
    // which also copies the system's RGBX image); null without an atlas or a texture.
    uint8_t* AcquireAtlasTextures(const Hash128& guid, AtlasedSystem& system, int32_t kind,
        EnlightenSceneMapping& mapping);
    const dynamic_array<float>& GetProbeOutputBuffer() const { return m_ProbeOutputBuffer; }
    const std::map<Hash128, AtlasTextureRecord*>& GetAtlasTextures() const { return m_AtlasTextures; }
    const dynamic_array<Hash128>& GetAlbedoQueue() const { return m_AlbedoQueue; }
    dynamic_array<Hash128>& GetApplyQueue() { return m_ApplyQueue; }
    void SetProbeSetIndex(const GIProbeSetIndex& index) { m_ProbeSetIndex = index; }

    // Albedo of queued systems within the budget: GPU requests when the device reads back
    // asynchronously and GPU albedo is on, else rendered at once. True when the queue was worked through.
    bool UpdateAlbedo(int32_t budgetMs, EnlightenSceneMapping& mapping);
    bool UpdateAlbedoCPU(int32_t budgetMs, EnlightenSceneMapping& mapping, bool emission);
    bool UpdateAlbedoGPU(int32_t budgetMs, EnlightenSceneMapping& mapping, bool emission);
    bool UpdateSystemAlbedoCPU(const Hash128& guid, EnlightenSceneMapping& mapping, bool emission);
    // True once the request's readbacks completed (the system then goes to the apply queue when they
    // could be read).
    bool FinishGPUAlbedoRequest(const Hash128& guid, GPUAlbedoRequest& request);
    // Sends the system's albedo and emissive buffers to the kit.
    bool ApplyAlbedo(const Hash128& guid);
    void ReleaseAlbedoRequests();
    const std::map<Hash128, GPUAlbedoRequest*>& GetAlbedoRequests() const { return m_AlbedoRequests; }
    dynamic_array<Hash128>& GetWritableAlbedoQueue() { return m_AlbedoQueue; }
    int32_t GetAlbedoAppliedCounter() const { return m_AlbedoAppliedCounter; }

private:
    bool AddSystem(const Hash128& radiosityHash, EnlightenSceneMapping& mapping);
    void RemoveSystem(const GIHashGuidPair& entry);
    void ApplyProbeSetChanges(const dynamic_array<Hash128>& additions, const dynamic_array<GIHashGuidPair>& removals,
        const GIProbeSetIndex& index);
    bool AddProbeSet(const Hash128& probeSetHash, ProbeSetData& data, const GIProbeSetIndex& index);
    void RemoveProbeSet(const GIHashGuidPair& entry);
    void ReleaseAtlasTextures();
    void ApplyLightChanges(const dynamic_array<GILightEntry>& additions, const dynamic_array<GILightEntry>& removals);
    bool EnqueueLight(const GILightEntry& entry);
    void PruneFalloffTables(SortedHashArray<GILightEntry>& lights);
    // Both light arrays and the environment hash: everything is sent again.
    void ClearLights();
    void UploadOutputs();
    // The atlases' output textures whose images the solver rewrote; true when any was uploaded.
    bool UploadOutputTextures();
    void SolveFrame();
    RadiosityData* FindSystemRadiosityData(const Hash128& guid);
    // The apply queue within the budget; false when it was empty.
    bool ApplyAlbedoQueue(int32_t budgetMs);
    // True when the rest of the update waits for albedo work still left.
    bool DeferAfterAlbedo(int32_t budgetMs, EnlightenSceneMapping& mapping);

    bool m_SynchronousMode = false;
    dynamic_array<Hash128> m_AlbedoQueue;
    dynamic_array<Hash128> m_ApplyQueue;
    int32_t m_AlbedoAppliedCounter = 0;
    int32_t m_PreviousAlbedoPending = 0;
    int32_t m_AlbedoDeferrals = 0;
    std::map<Hash128, GPUAlbedoRequest*> m_AlbedoRequests;
    int32_t m_OutputUpdateCounter = 0;
    RadiosityDataManager m_DataStore;
    int32_t m_WorkerThreadCount = 1;
    HLRTManager* m_UpdateManager = nullptr;
    Enlighten::SolverProperties m_Properties;
    std::map<Hash128, Hash128> m_SystemTable;
    std::map<Hash128, AtlasedSystem*> m_SystemObjects;
    std::map<Hash128, AtlasTextureRecord*> m_AtlasTextures;
    // A probe set in the kit and the output version its results were last seen at.
    struct KitProbeSet
    {
        Enlighten::BaseProbeSet* probeSet;
        uint32_t outputVersion;
    };
    std::map<Hash128, KitProbeSet> m_ProbeSets;
    dynamic_array<float> m_ProbeOutputBuffer;
    SortedHashArray<GIHashGuidPair> m_SystemLookup;
    SortedHashArray<GIHashGuidPair> m_ProbeSetLookup;
    bool m_GPUAlbedoEnabled = true;
    Hash128 m_EnvironmentHash;
    int32_t m_EnvironmentResolution = 8;
    dynamic_array<float> m_EnvironmentBuffer;
    Hash128 m_EnvironmentGUID = Hash128(0, 8);
    bool m_OutputTexturesEnabled = true;
    std::atomic<bool> m_Suspended{false};
    bool m_AllSystemsReady = false;
    uint64_t m_UpdateCount = 0;
    int32_t m_ProcessorCount = 1;
    int32_t m_IrradianceFormatInUse = 22;
    int32_t m_LightmapsModeInUse = 1;
    SceneLights* m_SceneLights = nullptr;
    GIProbeSetIndex m_ProbeSetIndex;
    SortedHashArray<GILightEntry> m_CurrentLights;
    SortedHashArray<GILightEntry> m_ExtraLights;
    struct FalloffCacheEntry
    {
        Hash128 key;
        FalloffTableRef table;
    };
    std::vector<FalloffCacheEntry> m_FalloffTables;
    FalloffTableRef m_DefaultFalloffTable;
};

EnlightenRuntimeManager* GetEnlightenRuntimeManager();
// Start-up and clean-up of the runtime: the kit allocator, the singleton and its interface, the
// light listener, and the engine callbacks.
void InitializeEnlightenRuntime();
void CleanupEnlightenRuntime();
// The player-loop step.
void EnlightenRuntimeUpdate();
void SelectGIIrradianceFormat();
