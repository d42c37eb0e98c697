// The obstacles that carve holes into the navigation mesh: which tiles must be carved again when
// an obstacle appears, changes, moves away or goes, or a surface loads; one carve job per tile on
// the job system; the results swapped into the mesh on the main thread.
#pragma once

#include "Modules/AI/Carving/NavMeshTileCarving.h"
#include "Runtime/Jobs/JobTypes.h"

class NavMeshManager;

// What carving reads of an obstacle: a counter advanced whenever its carve shape must be taken
// again, and the shape itself (world space).
class CarvingObstacle
{
public:
    virtual ~CarvingObstacle() = default;
    virtual int32_t GetCarveVersion() const = 0;
    virtual void GetCarveShape(NavMeshCarveShape& shape) const = 0;
};

class TileCarvingManager
{
public:
    struct CarveSlot
    {
        NavMeshCarveShape shape;
        MinMaxAABB lastCarvedBox;
        CarvingObstacle* obstacle;
        int32_t versionSeen;
    };
    struct CarveJob
    {
        int32_t surfaceID;
        int32_t tileIndex;
        Vector3f surfacePosition;
        Quaternionf surfaceRotation;
        NavMeshVector<NavMeshCarveShape> shapes;
    };
    struct CarveResult
    {
        uint8_t* data;
        int32_t size;
        int32_t status;
    };

    explicit TileCarvingManager(NavMeshManager& manager);
    ~TileCarvingManager();
    TileCarvingManager(const TileCarvingManager&) = delete;
    TileCarvingManager& operator=(const TileCarvingManager&) = delete;

    void AddObstacle(CarvingObstacle& obstacle, int32_t& handle);
    void RemoveObstacle(int32_t& handle);
    void MarkSurfaceForCarving(int32_t surfaceID);
    // Only with no jobs in flight.
    void PrepareCarveJobs();
    void ScheduleCarveJobs();
    // Waits for the jobs and swaps their results into the mesh.
    void ApplyCarveResults();

    const NavMeshVector<CarveJob>& GetCarveJobs() const { return m_CarveJobs; }
    bool HasJobsInFlight() const { return m_JobFence.HasGroup(); }

private:
    static void CarveTileJob(void* userData, unsigned index);
    void FreeResults();

    NavMeshManager& m_Manager;
    JobFence m_JobFence;
    NavMeshVector<int32_t> m_SurfacesToCarve;
    NavMeshVector<CarveJob> m_CarveJobs;
    NavMeshVector<CarveSlot> m_CarveSlots;
    NavMeshVector<int32_t> m_FreeSlots;
    NavMeshVector<MinMaxAABB> m_DirtyBoxes;
    NavMeshVector<CarveResult> m_CarveResults;
};

// Ascending centre x, then z, then y; the larger squared extents first.
bool CompareCarveShapes(const NavMeshCarveShape& a, const NavMeshCarveShape& b);
