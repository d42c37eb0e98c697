// The run-time store of walkable geometry: tile surfaces, baked tiles read in place, the links
// between polygons and the off-mesh connections. Changes run on the main thread; readers on
// workers leave their fences in the pending list, which every change waits for first.
#pragma once

#include "Modules/AI/NavMesh/FreeList.h"
#include "Modules/AI/NavMesh/NavMeshTypes.h"
#include "Modules/AI/NavMeshBuildSettings.h"
#include "Runtime/Jobs/JobTypes.h"

// Receives the polygons a box query finds, at most 32 of one tile per call.
class NavMeshProcessCallback
{
public:
    virtual ~NavMeshProcessCallback() = default;
    virtual void ProcessPolygons(const NavMeshTile* tile, const PolyRef* refs, const NavMeshPoly* const* polys,
        int count) = 0;
};

struct TileSurface
{
    struct TileLocation
    {
        int32_t x;
        int32_t y;
        int32_t tileIndex;
    };

    int32_t surfaceID = 0;
    NavMeshBuildSettings settings;
    MinMaxAABB bounds;
    Quaternionf rotation = Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
    Vector3f position = Vector3f::zero;
    NavMeshVector<TileLocation> tileMap;
    // The smallest and largest row any tile of the map has had (only grows; the columns are the
    // sorted map's first and last).
    int32_t minRow = INT32_MAX;
    int32_t maxRow = INT32_MIN;
};

// The off-mesh timestamp after one more change: plus one as an int32 that wraps, with 1 in place of
// -1, which is never stored.
inline int32_t NextOffMeshTimestamp(int32_t timestamp)
{
    const int32_t next = int32_t(uint32_t(timestamp) + 1u);
    return next == -1 ? 1 : next;
}

class NavMesh
{
public:
    NavMesh();
    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    // Surfaces.
    int32_t AddSurface(int32_t tileCount, const NavMeshBuildSettings& settings, const Vector3f& position,
        const Quaternionf& rotation);
    bool RemoveSurface(int32_t surfaceID);
    void SetSurfaceSettings(int32_t surfaceID, const NavMeshBuildSettings& settings);
    NavMeshStatus GetSurfaceTransform(int32_t surfaceID, Vector3f& position, Quaternionf& rotation) const;
    const TileSurface* GetSurface(int32_t surfaceID) const;
    int GetSurfaceCount() const { return int(m_Surfaces.size()); }
    const TileSurface& GetSurfaceByIndex(int index) const { return m_Surfaces[size_t(index)]; }

    // Tiles. The data must stay alive and unchanged while the tile is in use; with kTileFreeData the
    // mesh owns it (allocated under kMemAI).
    NavMeshStatus AddTile(uint8_t* data, int32_t dataSize, uint32_t flags, int32_t surfaceID, PolyRef* tileRef);
    NavMeshStatus RemoveTile(PolyRef tileRef, int32_t surfaceID, uint8_t** data, int32_t* dataSize);
    const NavMeshTile* GetTileByRef(PolyRef ref) const;
    NavMeshStatus GetTileAndPolyByRef(PolyRef ref, const NavMeshTile** tile, const NavMeshPoly** poly) const;
    bool IsValidPolyRef(PolyRef ref) const;
    const NavMeshLink* GetFirstLink(PolyRef ref) const;
    const NavMeshLink* GetLink(int32_t index) const { return index >= 0 ? &m_Links[uint32_t(index)] : nullptr; }
    uint32_t GetPolyFlags(PolyRef ref) const;
    uint8_t GetPolyArea(PolyRef ref) const;
    bool GetPolyFlagsAndArea(PolyRef ref, uint32_t* flags, uint8_t* area) const;
    int GetPolyGeometry(PolyRef ref, Vector3f* verts, PolyRef* neighbours, int maxNeighboursPerEdge) const;
    PolyRef GetTileRef(const NavMeshTile* tile) const;
    PolyRef GetPolyRefBase(const NavMeshTile* tile) const { return GetTileRef(tile); }
    uint32_t GetTileCapacity() const { return m_Tiles.Capacity(); }
    const NavMeshTile* GetTile(uint32_t index) const { return &m_Tiles[index]; }
    const NavMeshTile* GetTileAt(int32_t surfaceID, int32_t x, int32_t y) const;

    // Reader fences.
    void AddPendingFence(const JobFence& fence) { m_PendingFences.push_back(fence); }
    void PurgeCompletedFences();
    int GetPendingFenceCount() const { return int(m_PendingFences.size()); }

    // Off-mesh connections.
    PolyRef AddOffMeshConnection(const OffMeshConnectionParams& params, float snapRadius, float snapHeight);
    NavMeshStatus RemoveOffMeshConnection(PolyRef ref);
    void ConnectOffMeshConnection(uint32_t index, float snapRadius, float snapHeight);
    void UnconnectOffMeshConnection(uint32_t index);
    const OffMeshConnection* GetOffMeshConnection(PolyRef ref) const;
    const OffMeshConnection* GetFirstOffMeshConnection() const;
    const OffMeshConnection* GetNextOffMeshConnection(const OffMeshConnection* connection) const;
    NavMeshStatus GetOffMeshConnectionEndPoints(PolyRef previousRef, PolyRef connectionRef, Vector3f* startPos,
        Vector3f* endPos) const;
    NavMeshStatus GetOffMeshConnectionTraversePoints(PolyRef previousRef, PolyRef connectionRef, PolyRef nextRef,
        const Vector3f& agentPosition, Vector3f* startPos, Vector3f* endPos) const;
    NavMeshStatus SetOffMeshConnectionCostModifier(PolyRef ref, float cost);
    NavMeshStatus SetOffMeshConnectionFlags(PolyRef ref, uint32_t flags);
    NavMeshStatus GetOffMeshConnectionUserID(PolyRef ref, uint32_t* userID) const;
    int32_t GetOffMeshTimestamp() const { return m_OffMeshTimestamp; }

    // Spatial queries (world space).
    void QueryPolygons(int32_t agentTypeID, const Vector3f& center, const Vector3f& halfExtents,
        NavMeshProcessCallback& callback) const;
    void QueryPolygonsInTile(const NavMeshTile* tile, const Vector3f& center, const Vector3f& halfExtents,
        NavMeshProcessCallback& callback) const;
    PolyRef FindNearestPoly(int32_t agentTypeID, const Vector3f& center, const Vector3f& halfExtents,
        Vector3f* nearestPoint) const;
    void FindPolygonsOverlappingSegment(int32_t agentTypeID, const Vector3f& start, const Vector3f& end, float height,
        PolyRef* refs, float* ranges, int* count, int maxCount) const;

private:
    void WaitForPendingFences();
    TileSurface* FindSurface(int32_t surfaceID);
    TileSurface& FindOrInsertSurface(int32_t surfaceID);
    NavMeshTile* GetTileForChange(PolyRef ref);
    int32_t AllocLink();
    void FreeLink(int32_t index);
    void ConnectIntLinks(NavMeshTile& tile);
    void ConnectExtLinks(NavMeshTile& tile, const NavMeshTile* target, int side, float tolerance);
    void UnconnectLinks(NavMeshTile& tile);
    void RemoveLinkBetween(PolyRef owner, PolyRef target);
    void RemoveOffMeshLinksToTile(const NavMeshTile& tile);
    void ConnectWideOffMeshEnds(OffMeshConnection& connection, float snapHeight);
    void AddOffMeshLinkPair(OffMeshConnection& connection, PolyRef connectionRef, int end, PolyRef polyRef,
        uint8_t bmin, uint8_t bmax);
    OffMeshConnection* GetOffMeshConnectionForChange(PolyRef ref);
    void BumpOffMeshTimestamp();

    NavMeshVector<TileSurface> m_Surfaces;
    FreeList<NavMeshTile> m_Tiles;
    FreeList<NavMeshLink> m_Links;
    FreeList<OffMeshConnection> m_OffMeshConnections;
    int32_t m_FirstOffMeshConnection = -1;
    int32_t m_OffMeshTimestamp = 1;
    NavMeshVector<JobFence> m_PendingFences;
};

// The point of the polygon's detail triangles nearest to point, all in tile space.
void ClosestPointOnPolyDetail(const NavMeshTile& tile, const NavMeshPoly& poly, const Vector3f& point,
    Vector3f& closest);

// Checks baked tile data before it is used in place: status 0 and no message when it is sound,
// otherwise the failure status AddTile returns and the reason.
NavMeshStatus ValidateNavMeshTileData(const uint8_t* data, int32_t dataSize, const char** reason);
