/*
 * Ties the scenes' precomputed GI data to the kit's update manager and drives one solve request
 * per frame on the main thread. Scene data arrives in two stages: LoadSceneGIData reads files into
 * pending records, and OnSceneMappingChanged commits them and brings the kit's systems and probe
 * sets in step. Update then sends environment, lights, properties and albedo ahead of the solve,
 * and uploads whatever output the solver has marked as new. The kit works through queued commands,
 * so FlushCommands stands before steps that change data the kit may still be reading.
 * m_UpdateManager can be null, before the first scene or after a failed creation, and a change of
 * thread count, irradiance format or lightmaps mode replaces it and reloads it from the data
 * store.
 */
#include "Runtime/GI/EnlightenRuntimeManager.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/HLRTThreadGroup.h"
#include "Runtime/GI/Enlighten/LudexGPUTexture.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/HashFile.h"
#include "Runtime/GI/SceneLights.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
    EnlightenRuntimeManager* g_Manager = nullptr;
    // Installed in the kit before the manager is built and taken out after the manager is deleted,
    // so kit memory is returned to the allocator it came from.
    Geo::AnsiAllocator* g_KitAllocator = nullptr;

    constexpr int32_t kIrradianceFormatRGB9e5 = 22;
    constexpr int32_t kIrradianceFormatRGBA32 = 4;
    constexpr GraphicsFormat kGraphicsFormatRGB9e5 = 73;
    // Set in the flags of m_Properties to have the block sent again although no value changed;
    // SyncUpdateManagerProperties clears it.
    constexpr uint8_t kPropertiesDirtyBit = 0x40;

    Geo::GeoGuid ToGuid(const Hash128& hash)
    {
        Geo::GeoGuid guid;
        guid.a = hash.u64[0];
        guid.b = hash.u64[1];
        return guid;
    }

    // The result lives in temporary memory, so callers use it within the same call and don't store
    // it.
    SortedHashArray<Hash128> ToSorted(const dynamic_array<Hash128>& hashes)
    {
        SortedHashArray<Hash128> sorted(kMemTempAlloc);
        for (const Hash128& hash : hashes)
            sorted.Push(hash);
        return sorted;
    }

    // Stands in where a mapping reference is needed but no LightmapSettings exist. The instance is
    // shared and not const, so nothing may be added to it.
    EnlightenSceneMapping& EmptySceneMapping()
    {
        static EnlightenSceneMapping empty;
        return empty;
    }

    // Null without LightmapSettings. CreateUpdateManager then falls back to the empty mapping,
    // while SetRendererAlbedoDirty reports failure.
    EnlightenSceneMapping* ActiveSceneMapping()
    {
        LightmapSettings* settings = GetLightmapSettings();
        return settings != nullptr ? &settings->GetEnlightenSceneMapping() : nullptr;
    }

    // The data store asks this for records it might drop. The void pointer must be the
    // EnlightenRuntimeManager handed over beside the callback.
    bool SystemLoadedCallback(const Hash128& key, void* manager)
    {
        return static_cast<EnlightenRuntimeManager*>(manager)->IsSystemLoaded(key);
    }

    bool ProbeSetLoadedCallback(const Hash128& key, void* manager)
    {
        return static_cast<EnlightenRuntimeManager*>(manager)->IsProbeSetLoaded(key);
    }

    // Entries with user data are skipped even at the same address, because they were registered as
    // another kind of callback than a plain void function.
    bool HasPlainCallback(const CallbackArrayBase& list, void (*function)())
    {
        for (uint32_t i = 0; i < list.GetCount(); ++i)
            if (list.GetEntry(i).function == reinterpret_cast<void*>(function) && !list.GetEntry(i).hasUserData)
                return true;
        return false;
    }
}

// Reads the format now selected, which can differ from m_IrradianceFormatInUse until Update has
// rebuilt the update manager.
bool IsGIIrradianceFormatRGB9e5()
{
    return GetRealtimeLightmapTextureFormat() == kIrradianceFormatRGB9e5;
}

// Missing graphics settings count as a usage of 0, which still gives one thread.
int32_t GetGIWorkerThreadCount(int32_t processorCount)
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return GetGIWorkerThreadCount(settings != nullptr ? settings->GetActiveTierSettings().realtimeGICPUUsage : 0,
        processorCount);
}

// The share is clamped to 0..1 and the product truncated: 50 percent of 7 processors is 3.5 and
// gives 3 threads, 10 percent of 4 is 0.4 and is raised to 1, and 150 percent of 8 gives 8. The
// outer max also yields 1 for a processor count of 0.
int32_t GetGIWorkerThreadCount(int32_t usage, int32_t processorCount)
{
    const float share = std::clamp(float(usage) / 100.0f, 0.0f, 1.0f);
    const int32_t threads = int32_t(std::trunc(share * float(processorCount)));
    return std::max(1, std::min(threads, processorCount));
}

EnlightenRuntimeManager* GetEnlightenRuntimeManager()
{
    return g_Manager;
}

// Runs when graphics has initialised, since the choice depends on the device's capabilities. If
// the format differs from the one in use, HaveSettingsChanged notices at the next Update and the
// update manager is rebuilt.
void SelectGIIrradianceFormat()
{
    const bool sampled = GetGraphicsCaps().IsFormatSupported(kGraphicsFormatRGB9e5, kUsageSample);
    SetRealtimeLightmapTextureFormat(sampled ? kIrradianceFormatRGB9e5 : kIrradianceFormatRGBA32);
}

// A second call while the runtime is up does nothing. After a clean-up it can be called again and
// builds everything anew.
void InitializeEnlightenRuntime()
{
    if (g_Manager != nullptr)
        return;
    // The allocator goes in before the manager exists, because creating the manager may already
    // lead to kit allocations.
    g_KitAllocator = LUDEX_NEW(Geo::AnsiAllocator, kMemGI)();
    Geo::SetMemoryAllocator(g_KitAllocator);
    g_Manager = LUDEX_NEW(EnlightenRuntimeManager, kMemGI)();
    SetIEnlighten(g_Manager);
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // The clean-up stays listed after it ran, so a restarted runtime finds it there.
    if (!HasPlainCallback(callbacks.willCleanupEngine, &CleanupEnlightenRuntime))
        callbacks.willCleanupEngine.Register(&CleanupEnlightenRuntime);
    // Needs no check for an earlier entry, unlike the clean-up callback, because
    // CleanupEnlightenRuntime unregisters this one.
    callbacks.didInitializeGraphics.Register(&SelectGIIrradianceFormat);
    GetLightManager().AddListener(g_Manager->GetSceneLights());
}

// Undoes InitializeEnlightenRuntime from the outside in: first the ways by which others reach the
// manager, then the manager, then the allocator beneath it. Harmless to call twice, as the null
// test ends the second call.
void CleanupEnlightenRuntime()
{
    if (g_Manager == nullptr)
        return;
    // The manager's destructor deletes the SceneLights object, so the light manager must let go of
    // it first.
    GetLightManager().RemoveListener(g_Manager->GetSceneLights());
    SetIEnlighten(nullptr);
    // The destructor releases the kit's update manager and therefore has to run while the kit
    // allocator is still installed.
    LUDEX_DELETE(g_Manager, kMemGI);
    g_Manager = nullptr;
    Geo::SetMemoryAllocator(nullptr);
    LUDEX_DELETE(g_KitAllocator, kMemGI);
    g_KitAllocator = nullptr;
    GlobalCallbacks::Get().didInitializeGraphics.Unregister(&SelectGIIrradianceFormat);
}

void EnlightenRuntimeUpdate()
{
    if (g_Manager != nullptr)
        g_Manager->Update();
}

EnlightenRuntimeManager::EnlightenRuntimeManager()
    : m_AlbedoQueue(kMemGI)
    , m_ApplyQueue(kMemGI)
    , m_ProbeOutputBuffer(kMemDynamicArray)
    , m_SystemLookup(kMemGI)
    , m_ProbeSetLookup(kMemGI)
    , m_EnvironmentBuffer(kMemGI)
    , m_CurrentLights(kMemGI)
    , m_ExtraLights(kMemGI)
{
    // Kept in a member so that SetProcessorCount can override it; the worker thread count is
    // worked out from this value.
    m_ProcessorCount = SystemInfo::GetProcessorCount();
    m_SceneLights = LUDEX_NEW(SceneLights, kMemGI)("EnlightenRuntime", true);
}

// Order matters: the lightmap settings may point into m_ProbeOutputBuffer and are detached before
// that memory goes, and Shutdown still needs the update manager that is released further down.
EnlightenRuntimeManager::~EnlightenRuntimeManager()
{
    DetachProbeOutputBuffer();
    Shutdown();
    LUDEX_DELETE(m_SceneLights, kMemGI);
    m_SceneLights = nullptr;
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->Release();
        // The null is more than tidiness: IsSystemLoaded and IsProbeSetLoaded answer false without
        // an update manager, which is what lets the two calls below drop the remaining records.
        m_UpdateManager = nullptr;
    }
    // With the kit gone no record is in use: the store keeps none past its owner.
    m_DataStore.RemoveUnusedRadiosityData(&SystemLoadedCallback, this);
    m_DataStore.RemoveUnusedProbeSetData(&ProbeSetLoadedCallback, this);
}

// Empties the runtime but keeps the update manager and the SceneLights object, so scenes can be
// loaded again afterwards.
void EnlightenRuntimeManager::Shutdown()
{
    // Asked before RemoveAll, while the lookups still name the loaded systems, so records the kit
    // holds count as in use here.
    m_DataStore.RemoveUnusedRadiosityData(&SystemLoadedCallback, this);
    m_DataStore.RemoveUnusedProbeSetData(&ProbeSetLoadedCallback, this);
    RemoveAll(true);
    if (m_UpdateManager != nullptr)
        m_UpdateManager->EnqueueUpdate();
    ReleaseAlbedoRequests();
    m_AlbedoQueue.clear();
    m_ApplyQueue.clear();
    // Frees atlases without looking at their systemCount, so it has to come after RemoveAll has
    // taken the systems out.
    ReleaseAtlasTextures();
    ClearLights();
    m_DataStore.Synchronize();
}

// Can still return null, namely when the creation fails.
HLRTManager* EnlightenRuntimeManager::GetUpdateManager()
{
    if (m_UpdateManager == nullptr)
        CreateUpdateManager();
    return m_UpdateManager;
}

// Also serves as the rebuild after a settings change: the kit side is emptied and replaced, then
// filled again from m_DataStore, which keeps its records throughout. No files are read again.
void EnlightenRuntimeManager::CreateUpdateManager()
{
    RemoveAll(false);
    if (m_UpdateManager != nullptr)
    {
        // Queued commands are worked off and the worker is stopped before the release, so no
        // thread is left using the manager when it goes.
        m_UpdateManager->FlushCommands();
        m_UpdateManager->StopWorker();
        m_UpdateManager->Release();
        m_UpdateManager = nullptr;
    }
    // The new manager knows no lights or environment; forgetting what was sent makes the next
    // Update send all of it.
    ClearLights();

    LightmapSettings* settings = GetLightmapSettings();
    // These three members are the snapshot HaveSettingsChanged compares with. Without
    // LightmapSettings the previous mode is kept.
    m_IrradianceFormatInUse = GetRealtimeLightmapTextureFormat();
    m_LightmapsModeInUse = settings != nullptr ? settings->GetLightmapsMode() : m_LightmapsModeInUse;
    m_WorkerThreadCount = GetGIWorkerThreadCount(m_ProcessorCount);

    Enlighten::UpdateManagerProperties properties;
    properties.m_IrradianceOutputFormat = m_IrradianceFormatInUse == kIrradianceFormatRGB9e5 ? 5 : 6;
    properties.m_CubemapOutputFormat = 0;
    properties.m_OutputFormatByteOrder = 1;
    properties.m_SolveType = m_LightmapsModeInUse == 1 ? 1 : 0;
    properties.m_ThreadGroup = HLRTThreadGroup::Create(m_WorkerThreadCount);
    m_UpdateManager = HLRTManager::Create(properties);
    // On failure the thread group is released here and m_UpdateManager stays null. Update returns
    // early in that state and doesn't try again; the next attempt comes from GetUpdateManager,
    // SyncWithDataStore or a scene mapping change.
    if (m_UpdateManager == nullptr)
    {
        properties.m_ThreadGroup->Release();
        return;
    }
    // Forced, because m_Properties may be unchanged while the new manager has not received it yet.
    SyncUpdateManagerProperties(true);
    // Must precede SyncWithDataStore, which passes m_ProbeSetIndex on. That function creates a
    // missing manager itself, but the early return above means it finds one here, so the two don't
    // recurse.
    m_ProbeSetIndex = BuildGIProbeSetIndex();
    EnlightenSceneMapping* mapping = ActiveSceneMapping();
    SyncWithDataStore(mapping != nullptr ? *mapping : EmptySceneMapping());
}

// Compares the resulting thread count, not the percentage: on 8 processors a move from 25 to 30
// percent stays at 2 threads and causes no rebuild. Without LightmapSettings the mode is compared
// with itself and counts as unchanged.
bool EnlightenRuntimeManager::HaveSettingsChanged() const
{
    LightmapSettings* settings = GetLightmapSettings();
    const int32_t mode = settings != nullptr ? settings->GetLightmapsMode() : m_LightmapsModeInUse;
    return GetGIWorkerThreadCount(m_ProcessorCount) != m_WorkerThreadCount ||
        GetRealtimeLightmapTextureFormat() != m_IrradianceFormatInUse || mode != m_LightmapsModeInUse;
}

// Keeps m_Properties as the local copy of what the kit was told and sends it when it changed or
// when forced. The copy is brought up to date even without an update manager; CreateUpdateManager
// later sends it with force.
void EnlightenRuntimeManager::SyncUpdateManagerProperties(bool force)
{
    float bounceScale = 1.0f, indirectScale = 1.0f, settingsValue = 1.0f;
    if (LightmapSettings* settings = GetLightmapSettings())
    {
        const GISettings& gi = settings->GetGISettings();
        bounceScale = gi.m_BounceScale;
        indirectScale = gi.m_IndirectOutputScale;
        settingsValue = gi.m_UnusedScale;
    }
    Enlighten::SolverProperties& block = m_Properties;
    // The floats are compared exactly, since the question is whether a setting was edited and not
    // whether it is close. A state other than 2 marks a block not yet filled here.
    const bool changed = bounceScale != block.bounceScale || indirectScale != block.indirectOutputScale ||
        settingsValue != block.settingsValue || (block.flags & kPropertiesDirtyBit) != 0 || block.state != 2;
    if (!force && !changed)
        return;
    block.bounceScale = bounceScale;
    block.indirectOutputScale = indirectScale;
    block.settingsValue = settingsValue;
    block.fourthValue = 0.2f;
    // Clears this one bit and leaves the others alone. If it stayed set, the block would be sent
    // every frame.
    block.flags = uint8_t(block.flags & ~kPropertiesDirtyBit);
    block.state = 2;
    if (m_UpdateManager == nullptr)
        return;
    m_UpdateManager->EnqueueSetProperties(block);
    m_UpdateManager->EnqueueSetUpdateCounter(-1);
}

// A return before SolveFrame means no solve is requested this frame, and UploadOutputs is skipped
// too. Finished textures can still reach the device through UpdateAfterCameraRender.
void EnlightenRuntimeManager::Update()
{
    if (m_UpdateManager == nullptr || IsBatchmode())
        return;
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr || !settings->GetGISettings().UsesRealtimeLightmaps())
        return;
    // Done before the null test below, because a failed rebuild leaves no update manager.
    if (HaveSettingsChanged())
        CreateUpdateManager();
    // Refreshed even while suspended, so GetAllSystemsReadyFlag doesn't go stale during a load.
    m_AllSystemsReady = AreAllSystemsReady();
    if (m_Suspended || m_UpdateManager == nullptr)
        return;
    // With a full queue the frame is skipped so that commands don't pile up faster than the worker
    // takes them. Synchronous mode goes on, as SolveFrame flushes the queue itself.
    if (m_UpdateManager->IsUpdateQueueFull() && !m_SynchronousMode)
        return;
    const int32_t budget = settings->GetGISettings().m_UpdateTimeBudget;
    if (DeferAfterAlbedo(budget, settings->GetEnlightenSceneMapping()))
        return;
    // From here to ApplyAlbedoQueue the inputs are put in ahead of the solve, so that the update
    // requested in SolveFrame works with this frame's values.
    UpdateEnvironment();
    UpdateLights();
    SyncUpdateManagerProperties(false);
    ApplyAlbedoQueue(budget);
    SolveFrame();
    UploadOutputs();
}

// Normally queues one update and returns at once, so its results appear in a later upload.
// Synchronous mode blocks until no system has updates remaining. m_UpdateCount counts updates
// requested, not updates finished.
void EnlightenRuntimeManager::SolveFrame()
{
    if (!m_SynchronousMode)
    {
        m_UpdateManager->EnqueueUpdate();
        ++m_UpdateCount;
        return;
    }
    // Earlier commands are finished first, so that an older update still in the queue doesn't work
    // on the counters set next.
    m_UpdateManager->FlushCommands();
    for (auto& entry : m_SystemObjects)
        entry.second->remainingUpdates = 1;
    // The test comes after the flush, so at least one update runs even without systems. The loop
    // ends once the solver has brought remainingUpdates down to 0 in all systems.
    for (;;)
    {
        m_UpdateManager->EnqueueUpdate();
        ++m_UpdateCount;
        m_UpdateManager->FlushCommands();
        bool remaining = false;
        for (auto& entry : m_SystemObjects)
            remaining = remaining || entry.second->remainingUpdates > 0;
        if (!remaining)
            break;
    }
}

bool EnlightenRuntimeManager::UploadOutputTextures()
{
    // Returns before touching the dirty flags, so images finished while output is disabled are
    // uploaded once it is enabled again.
    if (!m_OutputTexturesEnabled)
        return false;
    bool uploaded = false;
    for (auto& entry : m_AtlasTextures)
        for (int i = 0; i < 3; ++i)
        {
            // Reads and clears the flag in one step, before the upload. If the solver finishes
            // another image in the meantime, it sets the flag anew and the next call picks that
            // up; clearing afterwards could lose it.
            if (!entry.second->dirty[i].exchange(false, std::memory_order_acq_rel))
                continue;
            // Textures are held by instance ID and not by pointer, so one destroyed elsewhere
            // comes back as null here.
            Texture2D* texture = dynamic_ludex_cast<Texture2D>(
                Object::FindInstanceIDInMemory(entry.second->textures[i], false));
            if (texture == nullptr)
                continue;
            // Keeps the image from being rewritten by a holder of the same lock while it is
            // uploaded.
            std::lock_guard<std::mutex> lock(entry.second->imageLock);
            texture->Apply(false, false);
            uploaded = true;
        }
    return uploaded;
}

// Has the same conditions as Update but takes over just the texture upload. Probe versions and the
// release of empty atlases are left to UploadOutputs.
void EnlightenRuntimeManager::UpdateAfterCameraRender()
{
    if (m_UpdateManager == nullptr || m_Suspended || IsBatchmode())
        return;
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr || !settings->GetGISettings().UsesRealtimeLightmaps())
        return;
    // A solve the worker finished while the camera drew shows from the next camera on.
    if (UploadOutputTextures())
        ++m_OutputUpdateCounter;
}

// Brings finished solver results to the engine once per Update: textures first, then the probe
// versions, then the release of atlases without systems.
void EnlightenRuntimeManager::UploadOutputs()
{
    const bool uploaded = UploadOutputTextures();
    bool probesChanged = false;
    if (m_OutputTexturesEnabled)
    {
        // The kit counts each solve that wrote a probe set's coefficients.
        for (auto& entry : m_ProbeSets)
        {
            const uint32_t version = entry.second.probeSet->outputVersion.load(std::memory_order_acquire);
            // Compared for inequality, so a wrapped counter still shows as a change, and several
            // solves since the last look lead to a single notification.
            probesChanged = probesChanged || version != entry.second.outputVersion;
            entry.second.outputVersion = version;
        }
    }
    // Part of the content key of the output textures, so it must move when new pixels were
    // uploaded and otherwise stay.
    if (uploaded)
        ++m_OutputUpdateCounter;
    for (auto it = m_AtlasTextures.begin(); it != m_AtlasTextures.end();)
    {
        // An atlas without systems is freed here and not at the moment its last system goes. The
        // erase returns the next iterator, hence no increment in the loop header.
        if (it->second->systemCount.load(std::memory_order_seq_cst) != 0)
        {
            ++it;
            continue;
        }
        it->second->Release();
        LUDEX_FREE(kMemGI, it->second);
        it = m_AtlasTextures.erase(it);
    }
    // Invoked last, when the loops over both maps are done, so a listener that calls back into the
    // runtime doesn't disturb an iteration.
    if (probesChanged)
        GlobalCallbacks::Get().lightProbesChanged.Invoke();
}

void EnlightenRuntimeManager::OnSceneLoaded(int32_t sceneHandle, Object*, EnlightenSceneMapping& mapping)
{
    OnSceneMappingChanged(sceneHandle, core::string(), mapping);
}

// Makes the given mapping the measure of what stays loaded: pending records are committed, the kit
// is updated, and records the mapping doesn't name are dropped. The path is not used, which is why
// OnSceneLoaded can share this code.
void EnlightenRuntimeManager::OnSceneMappingChanged(int32_t sceneHandle, const core::string&,
    EnlightenSceneMapping& mapping)
{
    // Drains the queue before records and probe buffers change beneath the commands in it.
    if (m_UpdateManager != nullptr)
        m_UpdateManager->FlushCommands();
    dynamic_array<Hash128> systems(kMemTempAlloc), probeSets(kMemTempAlloc);
    mapping.GetSystemRadiosityHashes(systems);
    mapping.GetProbesetHashes(probeSets);
    SortedHashArray<Hash128> wantedSystems = ToSorted(systems);
    SortedHashArray<Hash128> wantedProbeSets = ToSorted(probeSets);
    // Must come before UpdateSystems and UpdateProbeSets, which need the records that
    // LoadSceneGIData left pending for this scene.
    m_DataStore.CommitPending(sceneHandle);
    m_ProbeSetIndex = BuildGIProbeSetIndex();
    UpdateProbeOutputBuffer(m_ProbeSetIndex);
    if (m_UpdateManager == nullptr)
        CreateUpdateManager();
    UpdateSystems(wantedSystems, mapping, true);
    UpdateProbeSets(wantedProbeSets, m_ProbeSetIndex, true);
    // Records go after the kit has been told to drop their systems and probe sets, since the kit
    // could otherwise be left with data already freed.
    m_DataStore.RemoveRadiosityDataNotIn(wantedSystems);
    m_DataStore.RemoveProbeSetDataNotIn(wantedProbeSets);
    SyncWithDataStore(mapping);
    // Follows the resize of the output buffer above, because the address of its data is handed out
    // here.
    AttachProbeOutputBuffer();
    PublishOutputTextures(mapping);
}

void EnlightenRuntimeManager::AttachProbeOutputBuffer()
{
    LightmapSettings* settings = GetLightmapSettingsIfExists();
    if (settings == nullptr || settings->GetLightProbes() == nullptr)
        return;
    // A refused set must not leave the older one installed.
    DetachProbeOutputBuffer();
    LightProbesData set;
    // The buffer holds 27 floats per probe, so 270 floats make 10 probes.
    set.probeCount = int32_t(m_ProbeOutputBuffer.size() / kProbeRecordFloats);
    set.coefficients = m_ProbeOutputBuffer.data();
    LightProbesData::Install(*settings, &set);
}

// Detaches only when the installed coefficients are this manager's own buffer, recognised by
// address. Coefficients installed from elsewhere stay in place.
void EnlightenRuntimeManager::DetachProbeOutputBuffer()
{
    LightmapSettings* settings = GetLightmapSettingsIfExists();
    if (settings != nullptr && settings->GetRealtimeProbeCoefficients() == m_ProbeOutputBuffer.data())
        settings->DetachRealtimeProbeCoefficients();
}

// Treats everything in the data store as wanted, across scenes, whereas OnSceneMappingChanged
// starts from one mapping. The keys are copied into arrays of their own before the kit is updated.
void EnlightenRuntimeManager::SyncWithDataStore(EnlightenSceneMapping& mapping)
{
    if (m_UpdateManager == nullptr)
        CreateUpdateManager();
    SortedHashArray<Hash128> systems = ToSorted(m_DataStore.GetRadiosityKeys().GetElements());
    SortedHashArray<Hash128> probeSets = ToSorted(m_DataStore.GetProbeSetKeys().GetElements());
    UpdateSystems(systems, mapping, true);
    UpdateProbeSets(probeSets, m_ProbeSetIndex, true);
}

void EnlightenRuntimeManager::ReleaseAtlasTextures()
{
    for (auto& entry : m_AtlasTextures)
    {
        entry.second->Release();
        LUDEX_FREE(kMemGI, entry.second);
    }
    m_AtlasTextures.clear();
}

bool EnlightenRuntimeManager::IsSystemLoaded(const Hash128& radiosityHash)
{
    const GIHashGuidPair* pair = m_SystemLookup.Find(radiosityHash);
    // A found hash is not enough: the kit is asked as well, under the GUID the data was loaded as.
    return pair != m_SystemLookup.GetElements().end() && m_UpdateManager != nullptr &&
        m_UpdateManager->IsSystemPresent(ToGuid(pair->guid));
}

bool EnlightenRuntimeManager::IsProbeSetLoaded(const Hash128& probeSetHash)
{
    const GIHashGuidPair* pair = m_ProbeSetLookup.Find(probeSetHash);
    return pair != m_ProbeSetLookup.GetElements().end() && m_UpdateManager != nullptr &&
        m_UpdateManager->IsProbeSetPresent(ToGuid(pair->guid));
}

// Keyed by system GUID, the opposite direction to m_SystemLookup, which is searched by radiosity
// hash. An unknown GUID gives a default-constructed hash.
Hash128 EnlightenRuntimeManager::GetSystemGUIDHash(const Hash128& guid)
{
    auto found = m_SystemTable.find(guid);
    return found != m_SystemTable.end() ? found->second : Hash128();
}

// The record still belongs to the data store, so the pointer must not be kept across calls that
// remove records. On failure outRecord is set to null.
bool EnlightenRuntimeManager::FindRadiosityData(const Hash128& radiosityHash, RadiosityData*& outRecord)
{
    outRecord = m_DataStore.FindRadiosityData(radiosityHash);
    return outRecord != nullptr;
}

// True means the renderer's system is queued, including when it already was; false means the
// renderer is not in the active mapping.
bool EnlightenRuntimeManager::SetRendererAlbedoDirty(int32_t rendererInstanceID)
{
    EnlightenSceneMapping* mapping = ActiveSceneMapping();
    if (mapping == nullptr || mapping->FindRenderer(rendererInstanceID) == nullptr)
        return false;
    const Hash128 guid = mapping->GetRendererInputSystemHash(rendererInstanceID);
    // The queue holds systems, not renderers, so ten dirty renderers of one system add a single
    // entry.
    if (std::find(m_AlbedoQueue.begin(), m_AlbedoQueue.end(), guid) == m_AlbedoQueue.end())
        m_AlbedoQueue.push_back(guid);
    return true;
}

void EnlightenRuntimeManager::SetAllAlbedoDirty()
{
    // Systems already waiting keep their place and the others are appended, so earlier requests
    // are not pushed back.
    for (const auto& entry : m_SystemObjects)
        if (std::find(m_AlbedoQueue.begin(), m_AlbedoQueue.end(), entry.first) == m_AlbedoQueue.end())
            m_AlbedoQueue.push_back(entry.first);
}

// The folder is left empty for an unknown scene handle.
void EnlightenRuntimeManager::GetSceneGIFolder(int32_t sceneHandle, core::string& outFolder)
{
    outFolder.clear();
    const LudexScene* scene = GetRuntimeSceneManager().GetSceneByHandle(sceneHandle);
    if (scene == nullptr)
        return;
    const BuildSettings* build = GetBuildSettings();
    // A scene in the build list takes its path from there; one with a negative build index, or
    // without build settings, uses its own path.
    const core::string path = scene->GetBuildIndex() >= 0 && build != nullptr
        ? build->GetScenePath(scene->GetBuildIndex())
        : scene->GetPath();
    outFolder = GetSceneGIFolderOfPath(path.view());
}

// Runs on the loading thread and therefore adds pending records only; the kit sees them after
// OnSceneMappingChanged commits them. The result is true even when incomplete records were
// dropped.
bool EnlightenRuntimeManager::LoadSceneGIData(int32_t sceneHandle, const core::string& folder,
    const EnlightenSceneMapping& mapping)
{
    dynamic_array<Hash128> hashes(kMemTempAlloc);
    mapping.GetSystemRadiosityHashes(hashes);
    if (!hashes.empty())
    {
        SortedHashArray<Hash128> wanted = ToSorted(hashes);
        LoadSystemData(sceneHandle, folder, wanted);
    }
    mapping.GetProbesetHashes(hashes);
    if (!hashes.empty())
    {
        SortedHashArray<Hash128> wanted = ToSorted(hashes);
        LoadProbeSetData(sceneHandle, folder, wanted);
    }
    // Lifts Suspend after the reading is done, so the main thread's Update stays held back until
    // then.
    m_Suspended = false;
    return true;
}

void EnlightenRuntimeManager::LoadSystemData(int32_t sceneHandle, const core::string& folder,
    SortedHashArray<Hash128>& wanted)
{
    for (const Hash128& hash : wanted.GetElements())
    {
        RadiosityData record;
        record.Init();
        const bool complete = LoadGISystemFiles(folder.view(), hash, record);
        record.m_Key = hash;
        // A complete record passes to the store and is not released here. An incomplete one may
        // already own buffers from the files that were read, so it is released, and the loop goes
        // on with the next hash.
        if (complete)
            m_DataStore.AddPendingRadiosityData(sceneHandle, record);
        else
            record.Release();
    }
}

// Follows the same ownership rule as LoadSystemData: one damaged probe set costs that set alone,
// and the rest are still added.
void EnlightenRuntimeManager::LoadProbeSetData(int32_t sceneHandle, const core::string& folder,
    SortedHashArray<Hash128>& wanted)
{
    for (const Hash128& hash : wanted.GetElements())
    {
        ProbeSetData record;
        record.Init();
        const bool complete = LoadGIProbeSetFiles(folder.view(), hash, record);
        record.m_Key = hash;
        if (complete)
            m_DataStore.AddPendingProbeSetData(sceneHandle, record);
        else
            record.Release();
    }
}
