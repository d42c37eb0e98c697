// Steps the tree winds once per frame (player-loop step PreUpdate/WindUpdate): shared winds take
// the scene's directional wind, local winds that wind plus the spherical zones reaching their box.
// A wind is advanced only in a frame in which it was flagged; otherwise only its clock moves.
// Main thread only.
#pragma once

#include <cstdint>

#include "Modules/Terrain/SpeedTreeWind.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Utilities/dynamic_array.h"

class MemoryPool;
class ShaderPropertySheet;

class SpeedTreeWindManager
{
public:
    struct SharedWind
    {
        SpeedTreeWind* wind;
        bool needsUpdate;
    };

    // Made from the local-wind pool.
    struct LocalWind
    {
        AABB bounds;
        SpeedTreeWind wind;
        bool needsUpdate = false;
    };

    SpeedTreeWindManager();
    ~SpeedTreeWindManager();
    SpeedTreeWindManager(const SpeedTreeWindManager&) = delete;
    SpeedTreeWindManager& operator=(const SpeedTreeWindManager&) = delete;

    void Update(float time);
    // The wind service's directional wind, asked once per update (keyed by the last update time).
    Vector3f GetGlobalWind();

    // The wind stays the caller's; the index flags it with SetSharedWindNeedsUpdate.
    size_t AddSharedWind(SpeedTreeWind* wind);
    void RemoveSharedWind(SpeedTreeWind* wind);
    // An index past the end is ignored.
    void SetSharedWindNeedsUpdate(size_t index)
    {
        if (index < m_SharedWinds.size())
            m_SharedWinds[index].needsUpdate = true;
    }
    // A record from the local-wind pool (null when the pool is not up); set its needsUpdate flag
    // to have it advanced.
    LocalWind* CreateLocalWind(const AABB& bounds);
    // A record this manager did not make (or null) is ignored.
    void DestroyLocalWind(LocalWind* wind);

    float GetLastUpdateTime() const { return m_LastUpdateTime; }
    size_t GetSharedWindCount() const { return m_SharedWinds.size(); }
    size_t GetLocalWindCount() const { return m_LocalWinds.size(); }

private:
    dynamic_array<SharedWind> m_SharedWinds;
    dynamic_array<LocalWind*> m_LocalWinds;
    Vector3f m_CachedGlobalWind;
    float m_CachedGlobalWindTime;
    bool m_CachedGlobalWindValid;
    float m_LastUpdateTime;
};

// Start-up (order 1) and shutdown of the manager, its pool, its player-loop step and the hashes of
// the two wind property sheets.
void InitializeSpeedTreeWindManager(void* userData = nullptr);
void CleanupSpeedTreeWindManager(void* userData = nullptr);
// The player-loop step: the manager's update with the time manager's frame time.
void SpeedTreeWindUpdate();

// Null before start-up and after shutdown.
SpeedTreeWindManager* GetSpeedTreeWindManager();
MemoryPool* GetSpeedTreeLocalWindPool();
uint32_t GetSpeedTreeWindSheetHash(bool reduced);

// "_WindEnabled" as the float 0, then the fifteen output vectors (full) or "_ST_WindVector",
// "_ST_WindGlobal" and "_ST_WindBranchAdherences" (reduced), all zero.
void BuildWindPropertySheet(ShaderPropertySheet& sheet, bool reduced);

// The property ids of the output vectors, in output order.
const int32_t* GetSpeedTreeWindPropertyIDs();
