/*
 * Owns the per-tree local winds, lists the shared ones and steps those marked for update from a
 * player loop callback. Startup creates the pool, then the manager, hooks the callback and hashes
 * two property sheets; cleanup takes this down with the manager before its pool. Update gives
 * shared winds the global directional wind and local winds that plus the spherical wind at their
 * bounds. A mark lasts for one Update, and unmarked winds only have their clock moved.
 */
#include "Modules/Terrain/SpeedTreeWindManager.h"

#include <cmath>
#include <new>

#include "Modules/Terrain/TerrainStatics.h"
#include "Modules/Wind/Public/WindModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    // Manager and pool are set only between initialization and cleanup and are null otherwise; the
    // functions below test for that.
    SpeedTreeWindManager* s_SpeedTreeWindManager = nullptr;
    MemoryPool* s_SpeedTreeLocalWindPool = nullptr;
    uint32_t s_SpeedTreeFullSheetHash = 0;
    uint32_t s_SpeedTreeReducedSheetHash = 0;

    // The tree-wind, splat and index-generator unit's property ids, in registration order.
    FastPropertyName s_TreeMainTex("_MainTex");
    FastPropertyName s_TreeCutoff("_Cutoff");
    FastPropertyName s_TreeMainTexSecond("_MainTex");
    FastPropertyName s_TreeMaxDistanceSqr("_maxDistanceSqr");
    FastPropertyName s_TreeCameraPosition("_CameraPosition");
    FastPropertyName s_TreeWaveAndDistance("_WaveAndDistance");
    FastPropertyName s_TreeWavingTint("_WavingTint");
    FastPropertyName s_TreeCameraRight("_CameraRight");
    FastPropertyName s_TreeCameraUp("_CameraUp");
    // Indexed by SpeedTreeWind::OutputVector, so the names must stay in the order of that enum.
    FastPropertyName s_SpeedTreeWindIDs[SpeedTreeWind::kOutputVectorCount] = {
        FastPropertyName("_ST_WindVector"),
        FastPropertyName("_ST_WindGlobal"),
        FastPropertyName("_ST_WindBranch"),
        FastPropertyName("_ST_WindBranchTwitch"),
        FastPropertyName("_ST_WindBranchWhip"),
        FastPropertyName("_ST_WindBranchAnchor"),
        FastPropertyName("_ST_WindBranchAdherences"),
        FastPropertyName("_ST_WindTurbulences"),
        FastPropertyName("_ST_WindLeaf1Ripple"),
        FastPropertyName("_ST_WindLeaf1Tumble"),
        FastPropertyName("_ST_WindLeaf1Twitch"),
        FastPropertyName("_ST_WindLeaf2Ripple"),
        FastPropertyName("_ST_WindLeaf2Tumble"),
        FastPropertyName("_ST_WindLeaf2Twitch"),
        FastPropertyName("_ST_WindFrondRipple"),
    };
    FastPropertyName s_SpeedTreeWindAnimation("_ST_WindAnimation");
    FastPropertyName s_SpeedTreeWindEnabled("_WindEnabled");

    RegisterRuntimeInitializeAndCleanup s_SpeedTreeWindManagerRegistration(&InitializeSpeedTreeWindManager,
        &CleanupSpeedTreeWindManager, 1);

    // This unit uses the shared fixed-size pool too; its node is registered once for both.
    [[maybe_unused]] const int s_SpeedTreeFixedSizePool = RegisterTerrainFixedSizePoolNode();

    // Sets the pool's block size: 20 records to a block.
    const int kSpeedTreeLocalWindsPerBlock = 20;

    // The target of a wind: the unit direction and length of the wind vector, or the wind's own
    // target direction with strength 0 when the vector is (nearly) zero.
    Vector4f SpeedTreeWindTarget(const SpeedTreeWind& wind, const Vector3f& v)
    {
        const float d = Magnitude(v);
        // Returning the wind's own target direction means SetTarget sees no turn, so a dying wind
        // fades in place, and the division by a tiny length is avoided.
        if (std::fabs(d) <= 1e-6f)
            return Vector4f(wind.GetTargetDirection(), 0.0f);
        // A vector of (0.3, 0, 0.4) gives the direction (0.6, 0, 0.8) and a strength of 0.5.
        return Vector4f(v / d, d);
    }
}

// The cache needs its own valid flag: both times start at 0 and would match before anything was
// computed.
SpeedTreeWindManager::SpeedTreeWindManager()
    : m_SharedWinds(kMemTerrain)
    , m_LocalWinds(kMemTerrain)
    , m_CachedGlobalWind(Vector3f::zero)
    , m_CachedGlobalWindTime(0.0f)
    , m_CachedGlobalWindValid(false)
    , m_LastUpdateTime(0.0f)
{
}

// Local winds were built in pool memory, so each is destroyed by hand and its memory handed back;
// the pool must still exist here. Shared winds are not owned, and only their list is freed.
SpeedTreeWindManager::~SpeedTreeWindManager()
{
    for (LocalWind* wind : m_LocalWinds)
    {
        wind->~LocalWind();
        if (s_SpeedTreeLocalWindPool)
            s_SpeedTreeLocalWindPool->Deallocate(wind);
    }
    m_LocalWinds.clear_dealloc();
    m_SharedWinds.clear_dealloc();
}

// The cache is keyed by the time of the last finished Update. After Update(2), a first call
// computes the wind and stores it under 2; further calls, and the next Update, reuse that value
// until m_LastUpdateTime moves on.
Vector3f SpeedTreeWindManager::GetGlobalWind()
{
    if (m_CachedGlobalWindValid && m_CachedGlobalWindTime == m_LastUpdateTime)
        return m_CachedGlobalWind;
    m_CachedGlobalWind = GetWindModule().ComputeWindVector(AABB(), kWindZoneDirectional);
    m_CachedGlobalWindTime = m_LastUpdateTime;
    m_CachedGlobalWindValid = true;
    return m_CachedGlobalWind;
}

// Steps the marked winds to the given time. The global wind is fetched once, so all winds of one
// pass see the same value.
void SpeedTreeWindManager::Update(float time)
{
    const Vector3f global = GetGlobalWind();
    const double t = time;
    for (SharedWind& entry : m_SharedWinds)
    {
        if (!entry.needsUpdate)
        {
            // Keeps the clock current while the wind is idle. Otherwise its next step would cover
            // the whole pause, and phases and travel offsets would leap.
            entry.wind->SetLastTime(t);
            continue;
        }
        // The target goes in before Advance, while the wind's clock still holds the previous time,
        // from which a changed target starts its transition.
        entry.wind->SetTarget(SpeedTreeWindTarget(*entry.wind, global));
        entry.wind->Advance(true, t);
        // The wind has to be marked again before the next Update, or it stands still.
        entry.needsUpdate = false;
    }
    IWind& service = GetWindModule();
    for (LocalWind* local : m_LocalWinds)
    {
        if (!local->needsUpdate)
        {
            local->wind.SetLastTime(t);
            continue;
        }
        // Queried only for marked winds, as the result depends on each wind's bounds.
        const Vector3f spherical = service.ComputeWindVector(local->bounds, kWindZoneSpherical);
        local->wind.SetTarget(SpeedTreeWindTarget(local->wind, global + spherical));
        local->wind.Advance(true, t);
        local->needsUpdate = false;
    }
    // Set last, because GetGlobalWind compares against the previous value during the pass.
    m_LastUpdateTime = time;
}

// The manager keeps the bare pointer, so the wind must be removed before it is destroyed. The
// returned index is good only until an earlier entry is removed, which shifts the later ones down.
// Duplicates are not checked.
size_t SpeedTreeWindManager::AddSharedWind(SpeedTreeWind* wind)
{
    m_SharedWinds.push_back(SharedWind{wind, false});
    return m_SharedWinds.size() - 1;
}

// Drops the first entry with this pointer and leaves the wind itself alone; an unknown pointer
// changes nothing.
void SpeedTreeWindManager::RemoveSharedWind(SpeedTreeWind* wind)
{
    for (size_t i = 0; i < m_SharedWinds.size(); ++i)
        if (m_SharedWinds[i].wind == wind)
        {
            m_SharedWinds.erase(m_SharedWinds.begin() + i);
            return;
        }
}

// Returns null without a pool or when the pool gives no memory. The list holds pointers, so a
// record keeps its address while the list grows; DestroyLocalWind or the manager's destructor ends
// its life.
SpeedTreeWindManager::LocalWind* SpeedTreeWindManager::CreateLocalWind(const AABB& bounds)
{
    if (!s_SpeedTreeLocalWindPool)
        return nullptr;
    void* memory = s_SpeedTreeLocalWindPool->Allocate();
    if (!memory)
        return nullptr;
    LocalWind* wind = new (memory) LocalWind();
    wind->bounds = bounds;
    m_LocalWinds.push_back(wind);
    return wind;
}

void SpeedTreeWindManager::DestroyLocalWind(LocalWind* wind)
{
    // Only a record of this manager goes back to the pool.
    for (size_t i = 0; i < m_LocalWinds.size(); ++i)
        if (m_LocalWinds[i] == wind)
        {
            // Leaves the list before it is destroyed, so the list never holds a dead record.
            m_LocalWinds.erase(m_LocalWinds.begin() + i);
            wind->~LocalWind();
            if (s_SpeedTreeLocalWindPool)
                s_SpeedTreeLocalWindPool->Deallocate(wind);
            return;
        }
}

// Fills the sheet with zeros under the wind property names; the callers here use it for its hash.
void BuildWindPropertySheet(ShaderPropertySheet& sheet, bool reduced)
{
    sheet.Clear();
    // One float plus three vectors, or one float plus all fifteen; adding a property means raising
    // these counts.
    sheet.ReserveProperties(reduced ? 4 : 16);
    sheet.SetFloat(s_SpeedTreeWindEnabled.index, 0.0f);
    if (reduced)
    {
        sheet.SetVector(s_SpeedTreeWindIDs[SpeedTreeWind::kWindVector].index, Vector4f::zero);
        sheet.SetVector(s_SpeedTreeWindIDs[SpeedTreeWind::kWindGlobal].index, Vector4f::zero);
        sheet.SetVector(s_SpeedTreeWindIDs[SpeedTreeWind::kWindBranchAdherences].index, Vector4f::zero);
        return;
    }
    for (const FastPropertyName& name : s_SpeedTreeWindIDs)
        sheet.SetVector(name.index, Vector4f::zero);
}

void SpeedTreeWindUpdate()
{
    if (s_SpeedTreeWindManager)
        s_SpeedTreeWindManager->Update(float(GetTimeSource().GetCurTime()));
}

// A second call returns at once while a manager exists, so neither the pool nor the manager is
// made twice.
void InitializeSpeedTreeWindManager(void*)
{
    if (s_SpeedTreeWindManager)
        return;
    // The pool comes before the manager, whose local winds are allocated from it.
    s_SpeedTreeLocalWindPool = LUDEX_NEW(MemoryPool, kMemTerrain)(kMemTerrain,
        int32_t(sizeof(SpeedTreeWindManager::LocalWind)),
        int32_t(sizeof(SpeedTreeWindManager::LocalWind)) * kSpeedTreeLocalWindsPerBlock, 16);
    s_SpeedTreeLocalWindPool->SetName("SpeedTreeLocalWind");
    SpeedTreeWindManager* manager = LUDEX_NEW(SpeedTreeWindManager, kMemTerrain)();
    GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPreUpdateWindUpdate] = &SpeedTreeWindUpdate;
    s_SpeedTreeWindManager = manager;

    ShaderPropertySheet sheet(kMemTerrain);
    BuildWindPropertySheet(sheet, false);
    sheet.ComputeHash();
    s_SpeedTreeFullSheetHash = sheet.GetHash();
    // The same sheet serves again because the build clears it first.
    BuildWindPropertySheet(sheet, true);
    sheet.ComputeHash();
    s_SpeedTreeReducedSheetHash = sheet.GetHash();
}

void CleanupSpeedTreeWindManager(void*)
{
    if (s_SpeedTreeWindManager)
    {
        // The slot is cleared only if it still holds this callback, so another function put there
        // stays.
        if (GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPreUpdateWindUpdate] == &SpeedTreeWindUpdate)
            GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPreUpdateWindUpdate] = nullptr;
        // The manager goes first because its destructor gives the local winds back to the pool.
        LUDEX_DELETE(s_SpeedTreeWindManager, kMemTerrain);
        s_SpeedTreeWindManager = nullptr;
    }
    if (s_SpeedTreeLocalWindPool)
    {
        LUDEX_DELETE(s_SpeedTreeLocalWindPool, kMemTerrain);
        s_SpeedTreeLocalWindPool = nullptr;
    }
}

// Null before initialization and after cleanup.
SpeedTreeWindManager* GetSpeedTreeWindManager()
{
    return s_SpeedTreeWindManager;
}

MemoryPool* GetSpeedTreeLocalWindPool()
{
    return s_SpeedTreeLocalWindPool;
}

// Both hashes are 0 until initialization has run; cleanup leaves them as they are.
uint32_t GetSpeedTreeWindSheetHash(bool reduced)
{
    return reduced ? s_SpeedTreeReducedSheetHash : s_SpeedTreeFullSheetHash;
}

// Returns fifteen ids in OutputVector order. The array is static and refilled on each call, so the
// pointer stays valid and the caller must not free it.
const int32_t* GetSpeedTreeWindPropertyIDs()
{
    static int32_t ids[SpeedTreeWind::kOutputVectorCount];
    for (int i = 0; i < SpeedTreeWind::kOutputVectorCount; ++i)
        ids[i] = s_SpeedTreeWindIDs[i].index;
    return ids;
}
