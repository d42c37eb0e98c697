/*
 * Tracks carving obstacles and keeps the tiles of the navigation mesh in step with them. Preparing
 * compares each obstacle's version with the last one seen and collects the affected tiles;
 * scheduling carves them, on worker threads where possible; applying waits for the work and swaps
 * the tiles in the manager. The three steps are meant to run in that order and share the job and
 * result arrays, matched by index. The fence shows that a batch is pending, and preparing and
 * scheduling do nothing while it is.
 */
#include "Modules/AI/Carving/TileCarvingManager.h"

#include <algorithm>

#include "Modules/AI/NavMesh/NavMesh.h"
#include "Modules/AI/NavMeshData.h"
#include "Modules/AI/NavMeshManager.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Math/Matrix4x4.h"

// Orders by centre x, then z, then y, and puts the larger shape first when centres match: extents
// (2, 1, 1) with a square sum of 6 precede (1, 1, 1) with 3.
bool CompareCarveShapes(const NavMeshCarveShape& a, const NavMeshCarveShape& b)
{
    if (a.center.x != b.center.x)
        return a.center.x < b.center.x;
    if (a.center.z != b.center.z)
        return a.center.z < b.center.z;
    if (a.center.y != b.center.y)
        return a.center.y < b.center.y;
    return SqrMagnitude(a.extents) > SqrMagnitude(b.extents);
}

TileCarvingManager::TileCarvingManager(NavMeshManager& manager) : m_Manager(manager) {}

TileCarvingManager::~TileCarvingManager()
{
    // Running jobs use this object through a raw pointer, so they must finish before its arrays
    // are released.
    if (m_JobFence.HasGroup())
        SyncFence(m_JobFence);
    m_JobFence.Clear();
    FreeResults();
}

// Frees blocks that were not handed over, which are those whose data pointer is still set. Must
// not run while a batch is pending.
void TileCarvingManager::FreeResults()
{
    for (CarveResult& result : m_CarveResults)
        if (result.data)
            LUDEX_FREE(kMemAI, result.data);
    m_CarveResults.clear();
    m_CarveJobs.clear();
}

// Reuses a freed slot if there is one, so handles stay small and existing ones never shift. The
// slot keeps a plain pointer, so the obstacle must be removed before it is destroyed.
void TileCarvingManager::AddObstacle(CarvingObstacle& obstacle, int32_t& handle)
{
    if (!m_FreeSlots.empty())
    {
        handle = m_FreeSlots.back();
        m_FreeSlots.pop_back();
    }
    else
    {
        handle = int32_t(m_CarveSlots.size());
        m_CarveSlots.push_back(CarveSlot{NavMeshCarveShape{}, MinMaxAABB(), nullptr, -1});
    }
    CarveSlot& slot = m_CarveSlots[size_t(handle)];
    slot.obstacle = &obstacle;
    // Differs from the versions an obstacle is expected to report, so the next preparation treats
    // it as changed.
    slot.versionSeen = -1;
    slot.shape = NavMeshCarveShape{};
}

void TileCarvingManager::RemoveObstacle(int32_t& handle)
{
    // A stale or unused handle is just reset, which makes a second removal through the same
    // variable harmless.
    if (handle < 0 || size_t(handle) >= m_CarveSlots.size() || !m_CarveSlots[size_t(handle)].obstacle)
    {
        handle = -1;
        return;
    }
    CarveSlot& slot = m_CarveSlots[size_t(handle)];
    slot.obstacle = nullptr;
    // The area last carved is remembered, so that its tiles are rebuilt without this obstacle.
    m_DirtyBoxes.push_back(slot.lastCarvedBox);
    m_FreeSlots.push_back(handle);
    handle = -1;
}

void TileCarvingManager::MarkSurfaceForCarving(int32_t surfaceID)
{
    // The list stays sorted and free of duplicates, as the binary search in PrepareCarveJobs
    // needs: adding 5 to 3, 7 gives 3, 5, 7.
    const auto it = std::lower_bound(m_SurfacesToCarve.begin(), m_SurfacesToCarve.end(), surfaceID);
    if (it == m_SurfacesToCarve.end() || *it != surfaceID)
        m_SurfacesToCarve.insert(it, surfaceID);
}

namespace
{
    bool OverlapsAny(const MinMaxAABB& box, const NavMeshVector<MinMaxAABB>& boxes)
    {
        for (const MinMaxAABB& b : boxes)
            if (IntersectMinMaxAABB(box, b))
                return true;
        return false;
    }
}

void TileCarvingManager::PrepareCarveJobs()
{
    // A pending batch still reads the job array, so nothing may be added to it until the results
    // are applied.
    if (m_JobFence.HasGroup() || (m_CarveSlots.empty() && m_DirtyBoxes.empty()))
        return;
    NavMeshVector<MinMaxAABB> changed;
    for (CarveSlot& slot : m_CarveSlots)
    {
        if (!slot.obstacle)
            continue;
        const int32_t version = slot.obstacle->GetCarveVersion();
        if (version == slot.versionSeen)
            continue;
        slot.versionSeen = version;
        // The old box must be saved before the new shape overwrites it; otherwise the place the
        // obstacle left would stay carved.
        m_DirtyBoxes.push_back(slot.lastCarvedBox);
        slot.obstacle->GetCarveShape(slot.shape);
        slot.lastCarvedBox = slot.shape.bounds;
        changed.push_back(slot.lastCarvedBox);
    }
    if (changed.empty() && m_DirtyBoxes.empty() && m_SurfacesToCarve.empty())
        return;
    NavMesh* mesh = m_Manager.GetNavMesh();
    dynamic_array<NavMeshManager::TileBounds> tiles{kMemAI};
    m_Manager.CollectTileBounds(tiles);
    int32_t surfaceID = 0;
    bool marked = false;
    Matrix4x4f transform;
    Vector3f position = Vector3f::zero;
    Quaternionf rotation = Quaternionf::identity;
    for (const NavMeshManager::TileBounds& tile : tiles)
    {
        const NavMeshBuildSettings& settings = m_Manager.GetSurfaceBuildSettings(tile.surfaceID);
        // Slightly more than the square root of 2, the distance a square corner moves when its
        // outline is widened by one radius. A radius of 0.5 gives a margin of 0.7075.
        const float r = settings.agentRadius * 1.415f;
        // The top is raised by the agent height because an obstacle hanging lower than that above
        // the floor still blocks it.
        const MinMaxAABB carveBox(Vector3f(tile.bmin.x - r, tile.bmin.y, tile.bmin.z - r),
            Vector3f(tile.bmax.x + r, tile.bmax.y + settings.agentHeight, tile.bmax.z + r));
        // The transform and the mark are looked up again only when the surface differs from that
        // of the previous tile.
        if (tile.surfaceID != surfaceID)
        {
            surfaceID = tile.surfaceID;
            position = Vector3f::zero;
            rotation = Quaternionf::identity;
            if (mesh)
                mesh->GetSurfaceTransform(surfaceID, position, rotation);
            transform.SetTR(position, rotation);
            marked = std::binary_search(m_SurfacesToCarve.begin(), m_SurfacesToCarve.end(), surfaceID);
        }
        MinMaxAABB world;
        TransformMinMaxAABB(carveBox, transform, world);
        CarveJob job{tile.surfaceID, tile.tileIndex, position, rotation, NavMeshVector<NavMeshCarveShape>()};
        for (const CarveSlot& slot : m_CarveSlots)
            if (slot.obstacle && IntersectMinMaxAABB(slot.lastCarvedBox, world))
                job.shapes.push_back(slot.shape);
        // A dirty tile is kept even without shapes: carving then reports nothing to carve, and the
        // tile is restored to its uncarved state. A marked surface needs work only where a shape
        // overlaps.
        const bool keep = marked
            ? !job.shapes.empty()
            : OverlapsAny(world, m_DirtyBoxes) || (OverlapsAny(world, changed) && !job.shapes.empty());
        if (keep)
            m_CarveJobs.push_back(std::move(job));
    }
    // Sized before any job starts, as each job writes to its own entry and the array must not move
    // meanwhile.
    m_CarveResults.assign(m_CarveJobs.size(), CarveResult{nullptr, 0, 0});
    m_SurfacesToCarve.clear();
    m_DirtyBoxes.clear();
}

// Carves one tile, writing only to the job and result at its index, so that different indices can
// run in parallel.
void TileCarvingManager::CarveTileJob(void* userData, unsigned index)
{
    TileCarvingManager& self = *static_cast<TileCarvingManager*>(userData);
    CarveResult& result = self.m_CarveResults[index];
    // Set first, so a tile whose data is gone ends as a wrong format, and ApplyCarveResults then
    // removes it.
    result = CarveResult{nullptr, 0, kCarveTileWrongFormat};
    CarveJob& job = self.m_CarveJobs[index];
    const NavMeshTileData* tile = self.m_Manager.GetTileData(job.surfaceID, job.tileIndex);
    if (!tile)
        return;
    const NavMeshBuildSettings& settings = self.m_Manager.GetSurfaceBuildSettings(job.surfaceID);
    // Slot order depends on which handles were reused; sorting stops that from influencing the
    // carved tile.
    std::sort(job.shapes.begin(), job.shapes.end(), CompareCarveShapes);
    result.status = NavMeshTileCarving::CarveTile(&result.data, &result.size, tile->bytes.data(),
        int32_t(tile->bytes.size()), job.shapes.data(), int32_t(job.shapes.size()), job.surfacePosition,
        job.surfaceRotation, settings.agentHeight, settings.agentRadius, settings.cellSize / 64.0f);
}

void TileCarvingManager::ScheduleCarveJobs()
{
    if (m_CarveJobs.empty() || m_JobFence.HasGroup())
        return;
    if (JobQueueExists())
        ScheduleJobForEach(m_JobFence, &CarveTileJob, this, int(m_CarveJobs.size()));
    // Without a job system (or when the queue refused the batch) the tiles are carved here, so that
    // no prepared result is applied without its job having run.
    if (!m_JobFence.HasGroup())
        for (size_t i = 0; i < m_CarveJobs.size(); ++i)
            CarveTileJob(this, unsigned(i));
}

// Waits for the batch before reading any result, then changes the manager's tiles on the calling
// thread.
void TileCarvingManager::ApplyCarveResults()
{
    if (m_JobFence.HasGroup())
    {
        SyncFence(m_JobFence);
        m_JobFence.Clear();
    }
    for (size_t i = 0; i < m_CarveJobs.size() && i < m_CarveResults.size(); ++i)
    {
        const CarveJob& job = m_CarveJobs[i];
        CarveResult& result = m_CarveResults[i];
        if (result.status == kCarveTileNothingToCarve)
            m_Manager.RestoreTile(job.surfaceID, job.tileIndex);
        else
        {
            // Removal comes first, so a tile that was fully carved away or had bad data simply
            // stays absent.
            m_Manager.RemoveTile(job.surfaceID, job.tileIndex);
            if (result.status == kCarveTileCarved && result.data && result.size > 0)
            {
                m_Manager.AddCarvedTile(job.surfaceID, job.tileIndex, result.data, result.size);
                // The block now belongs to the manager; clearing the pointer stops FreeResults
                // from freeing it as well.
                result.data = nullptr;
            }
        }
    }
    FreeResults();
}
