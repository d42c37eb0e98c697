/*
 * Keeps navigation tiles grouped by surface and links their polygons to each other, so a reference
 * can be resolved and its neighbours walked. AddTile validates a data block, points a pooled tile
 * slot into it, enters the tile in its surface's grid, then builds links inside the tile, across
 * the four neighbouring cells and to off-mesh connections. RemoveTile undoes this and changes the
 * slot's salt, so that old references stop resolving. Links live in one shared pool and form
 * singly linked lists of indices, headed by a tile's polyLinks or by a connection's firstLink.
 * Methods that change surfaces or tiles wait for the pending fences before they touch anything.
 */
#include "Modules/AI/NavMesh/NavMesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "Modules/AI/NavMesh/NavMeshGeometry.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Shared by all NavMesh objects in the process, so two meshes don't hand out the same surface
    // ID until the counter wraps. It starts at 1 because AddSurface never gives out 0.
    std::atomic<uint32_t> s_NavMeshSurfaceCounter{1};

    // A full profile is the start point, up to 62 detail vertices and the end point.
    constexpr int kEdgeProfileCapacity = 64;
    constexpr int kEdgeProfileLinkPoints = 16;

    struct EdgeProfilePoint
    {
        Vector3f pos;
        // Horizontal position along the edge: 0 at its start, 1 at its end. Height plays no part
        // in it.
        float t;
    };

    struct EdgeProfile
    {
        EdgeProfilePoint points[kEdgeProfileCapacity];
        int count = 0;
    };

    // Runs only for slots created when the pool grows, not when a slot is reused, so the salt that
    // RemoveTile leaves in a slot survives until the next AddTile.
    void InitTileElement(NavMeshTile& tile)
    {
        tile.salt = 1;
    }

    // Steps a 16-bit salt and skips 0 on wrap: 1 becomes 2, and 0xFFFF becomes 1.
    uint32_t NextNavMeshSalt(uint32_t salt)
    {
        salt = (salt + 1) & 0xFFFF;
        return salt == 0 ? 1 : salt;
    }

    // The points along edge k where the polygon's detail surface has vertices, simplified to maxPoints.
    bool BuildEdgeProfile(const NavMeshTile& tile, uint32_t polyIndex, int edge, int maxPoints, EdgeProfile& out)
    {
        out.count = 0;
        const NavMeshPoly& poly = tile.polys[polyIndex];
        const Vector3f start = NavMeshTileVertex(tile, poly.verts[edge]);
        const Vector3f end = NavMeshTileVertex(tile, poly.verts[(edge + 1) % poly.vertCount]);
        const float dx = end.x - start.x, dz = end.z - start.z;
        const float lengthSqr = dx * dx + dz * dz;
        // In the horizontal plane an edge shorter than 0.01 has no usable direction, and the
        // division by lengthSqr below needs a length above zero.
        if (lengthSqr < 1e-4f)
            return false;
        out.points[out.count++] = EdgeProfilePoint{start, 0.0f};
        const NavMeshPolyDetail& detail = tile.detailMeshes[polyIndex];
        // Stopping at 63 points keeps the last slot of the 64 free for the end point, which is
        // appended after the sort.
        for (uint32_t i = 0; i < detail.vertCount && out.count < 63; ++i)
        {
            const float* v = tile.detailVerts + size_t(detail.vertBase + i) * 3;
            float t = ((v[0] - start.x) * dx + (v[2] - start.z) * dz) / lengthSqr;
            t = std::clamp(t, 0.0f, 1.0f);
            // Vertices at either end would duplicate the start and end points, which are added
            // separately.
            if (t < 1e-4f || t > 0.9999f)
                continue;
            // Measures only the horizontal gap between the vertex and the edge, at most 0.01.
            // Height is left out on purpose: a detail vertex that lies above or below the straight
            // edge is exactly what the profile must keep.
            const float ex = start.x + dx * t - v[0], ez = start.z + dz * t - v[2];
            if (ex * ex + ez * ez <= 1e-4f)
                out.points[out.count++] = EdgeProfilePoint{Vector3f(v[0], v[1], v[2]), t};
        }
        // Detail vertices come in no particular order along the edge. The start point already sits
        // at index 0, so it stays out of the sort.
        std::stable_sort(out.points + 1, out.points + out.count,
            [](const EdgeProfilePoint& a, const EdgeProfilePoint& b) { return a.t < b.t; });
        out.points[out.count++] = EdgeProfilePoint{end, 1.0f};
        // Drops one interior point per round, the one nearest to the segment between its two
        // neighbours, so the height shape changes least. The distances are measured afresh each
        // round because a removal gives the neighbours new segments. The first and last points are
        // never candidates.
        while (out.count > maxPoints)
        {
            int best = 1;
            float bestDistance = kInfinity;
            for (int i = 1; i < out.count - 1; ++i)
            {
                float t;
                const float d = DistancePtSegSqr3D(out.points[i].pos, out.points[i - 1].pos, out.points[i + 1].pos, t);
                if (d < bestDistance)
                {
                    bestDistance = d;
                    best = i;
                }
            }
            std::copy(out.points + best + 1, out.points + out.count, out.points + best);
            --out.count;
        }
        return true;
    }

    // An edge profile flattened to two dimensions: u is the coordinate along the tile border and h
    // the height. After ReduceEdgeProfile u runs from the lower to the higher end.
    struct ProfileUH
    {
        float u[kEdgeProfileCapacity];
        float h[kEdgeProfileCapacity];
        int count = 0;
    };

    // Sides 0 and 4 are borders that run along z, sides 2 and 6 borders that run along x. Any
    // other side gets all zeros, and such a profile has no overlap that EdgeProfilesConnect would
    // accept, so those edges stay unlinked.
    void ReduceEdgeProfile(const EdgeProfile& profile, int side, ProfileUH& out)
    {
        out.count = profile.count;
        for (int i = 0; i < profile.count; ++i)
        {
            const Vector3f& p = profile.points[i].pos;
            if (side == 2 || side == 6)
                out.u[i] = p.x, out.h[i] = p.y;
            else if (side == 0 || side == 4)
                out.u[i] = p.z, out.h[i] = p.y;
            else
                out.u[i] = 0.0f, out.h[i] = 0.0f;
        }
        // Two facing edges usually run in opposite directions. Putting both in ascending u lets
        // the overlap tests compare their segments directly.
        if (out.count > 1 && out.u[0] > out.u[out.count - 1])
        {
            std::reverse(out.u, out.u + out.count);
            std::reverse(out.h, out.h + out.count);
        }
    }

    // Height of the line through both points at u. A segment without extent in u returns h0
    // instead of dividing by zero.
    float LineHeightAt(float u0, float h0, float u1, float h1, float u)
    {
        return u1 != u0 ? h0 + (h1 - h0) * (u - u0) / (u1 - u0) : h0;
    }

    // Compares each pair of segments over their common stretch of u. The height difference is
    // linear there, so its two ends suffice: the profiles meet if the difference changes sign or
    // is within the tolerance at either end. Flat edges at heights 1.0 and 1.3 connect with a
    // tolerance of 0.4 but not with 0.2.
    bool EdgeProfilesConnect(const ProfileUH& own, const ProfileUH& other, float tolerance)
    {
        for (int i = 0; i + 1 < own.count; ++i)
            for (int j = 0; j + 1 < other.count; ++j)
            {
                // Pulling both ends in by 0.01 means that segments which only touch at a point, or
                // share less than about 0.02, don't connect.
                const float lo = std::max(own.u[i], other.u[j]) + 0.01f;
                const float hi = std::min(own.u[i + 1], other.u[j + 1]) - 0.01f;
                if (lo > hi)
                    continue;
                const float d0 = LineHeightAt(own.u[i], own.h[i], own.u[i + 1], own.h[i + 1], lo) -
                    LineHeightAt(other.u[j], other.h[j], other.u[j + 1], other.h[j + 1], lo);
                const float d1 = LineHeightAt(own.u[i], own.h[i], own.u[i + 1], own.h[i + 1], hi) -
                    LineHeightAt(other.u[j], other.h[j], other.u[j + 1], other.h[j + 1], hi);
                if (d0 * d1 < 0.0f || d0 * d0 <= tolerance * tolerance || d1 * d1 <= tolerance * tolerance)
                    return true;
            }
        return false;
    }

    // One match found by FindConnectingPolys. tmin and tmax bound the shared stretch as
    // coordinates on the border's axis, not as fractions of the edge; ConnectExtLinks turns them
    // into fractions.
    struct ConnectingPoly
    {
        uint32_t index;
        float tmin;
        float tmax;
    };

    // Polygons of target whose border edges towards side s meet the profile; at most 4.
    int FindConnectingPolys(const EdgeProfile& profile, const NavMeshTile& target, int side, float tolerance,
        ConnectingPoly* out)
    {
        // Both profiles must be reduced with the same side, the target's, so that their u values
        // lie on the same axis.
        ProfileUH own;
        ReduceEdgeProfile(profile, side, own);
        const Vector3f& first = profile.points[0].pos;
        // The coordinate across the border, which is the same along the whole of a border edge.
        // Comparing it first discards edges on another line before the costlier profile is built.
        const float fixed = (side == 2 || side == 6) ? first.z : first.x;
        int found = 0;
        const uint16_t code = uint16_t(kNavMeshExternalLink | side);
        for (int32_t p = 0; p < target.header->polyCount; ++p)
        {
            const NavMeshPoly& poly = target.polys[p];
            for (int k = 0; k < poly.vertCount; ++k)
            {
                if (poly.neis[k] != code)
                    continue;
                const Vector3f start = NavMeshTileVertex(target, poly.verts[k]);
                const float startFixed = (side == 2 || side == 6) ? start.z : start.x;
                if (std::fabs(startFixed - fixed) > 0.01f)
                    continue;
                EdgeProfile targetProfile;
                if (!BuildEdgeProfile(target, uint32_t(p), k, kEdgeProfileLinkPoints, targetProfile))
                    continue;
                ProfileUH other;
                ReduceEdgeProfile(targetProfile, side, other);
                if (!EdgeProfilesConnect(own, other, tolerance))
                    continue;
                // out has room for four matches. The scan goes on past that, but further polygons
                // are dropped, so the lowest polygon indices win.
                if (found < 4)
                    out[found++] = ConnectingPoly{uint32_t(p), std::max(own.u[0], other.u[0]),
                        std::min(own.u[own.count - 1], other.u[other.count - 1])};
                // One match per polygon is enough: its remaining edges aren't tested once one of
                // them connects.
                break;
            }
        }
        return found;
    }

    // Clamps a fraction of an edge and stores it as 0 to 255, rounding down: 0.5 becomes 127.
    uint8_t LinkRangeByte(float value)
    {
        return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f);
    }
}

// Sums the header and the six arrays in 64 bits, so that large counts can't overflow before the
// comparison with the real size. With 4 vertices, 1 polygon, 1 detail mesh, no detail vertices, 2
// detail triangles and 1 BV node it gives the header size plus 124. A negative count yields -1,
// which matches no size that ValidateNavMeshTileData lets through to the comparison.
int64_t NavMeshTileDataSize(const NavMeshDataHeader& h)
{
    if (h.polyCount < 0 || h.vertCount < 0 || h.detailMeshCount < 0 || h.detailVertCount < 0 || h.detailTriCount < 0 ||
        h.bvNodeCount < 0)
        return -1;
    return int64_t(sizeof(NavMeshDataHeader)) + 12 * int64_t(h.vertCount) + 32 * int64_t(h.polyCount) +
        12 * int64_t(h.detailMeshCount) + 12 * int64_t(h.detailVertCount) + 8 * int64_t(h.detailTriCount) +
        16 * int64_t(h.bvNodeCount);
}

NavMesh::NavMesh() = default;

NavMesh::~NavMesh()
{
    WaitForPendingFences();
    for (uint32_t i = 0; i < m_Tiles.Capacity(); ++i)
    {
        NavMeshTile& tile = m_Tiles[i];
        // Slots that were never used or have been released have a null header and own nothing.
        if (!tile.header)
            continue;
        // Without kTileFreeData the block belongs to whoever passed it to AddTile. The polyLinks
        // array is always the mesh's own.
        if (tile.flags & kTileFreeData)
            LUDEX_FREE(kMemAI, tile.data);
        LUDEX_FREE(kMemAI, tile.polyLinks);
    }
}

// Blocks until every registered fence is done, then forgets them. It has to come before a change,
// since pools and vectors may reallocate and tile data may be freed under a reader.
void NavMesh::WaitForPendingFences()
{
    if (m_PendingFences.empty())
        return;
    SyncFences(m_PendingFences.data(), int(m_PendingFences.size()));
    m_PendingFences.clear();
}

void NavMesh::PurgeCompletedFences()
{
    for (size_t i = 0; i < m_PendingFences.size();)
    {
        if (IsFenceDone(m_PendingFences[i]))
        {
            // The last fence fills the gap and i stays put, so the moved fence is tested in the
            // next round. The order of the fences has no meaning.
            m_PendingFences[i] = m_PendingFences.back();
            m_PendingFences.pop_back();
        }
        else
            ++i;
    }
}

// Binary search, which relies on m_Surfaces staying sorted by surfaceID. The returned pointer is
// good only until a surface is inserted or erased.
TileSurface* NavMesh::FindSurface(int32_t surfaceID)
{
    auto it = std::lower_bound(m_Surfaces.begin(), m_Surfaces.end(), surfaceID, [](const TileSurface& s, int32_t id) {
        return s.surfaceID < id;
    });
    return it != m_Surfaces.end() && it->surfaceID == surfaceID ? &*it : nullptr;
}

const TileSurface* NavMesh::GetSurface(int32_t surfaceID) const
{
    return const_cast<NavMesh*>(this)->FindSurface(surfaceID);
}

// Inserts at the position lower_bound found, which keeps the order FindSurface needs. Inserting
// can move the other surfaces, so references taken earlier must not be used afterwards.
TileSurface& NavMesh::FindOrInsertSurface(int32_t surfaceID)
{
    auto it = std::lower_bound(m_Surfaces.begin(), m_Surfaces.end(), surfaceID, [](const TileSurface& s, int32_t id) {
        return s.surfaceID < id;
    });
    if (it != m_Surfaces.end() && it->surfaceID == surfaceID)
        return *it;
    TileSurface surface;
    surface.surfaceID = surfaceID;
    return *m_Surfaces.insert(it, surface);
}

int32_t NavMesh::AddSurface(int32_t tileCount, const NavMeshBuildSettings& settings, const Vector3f& position,
    const Quaternionf& rotation)
{
    WaitForPendingFences();
    int32_t id;
    // Repeats while the ID is taken: SetSurfaceSettings and AddTile create surfaces under IDs
    // chosen by their callers, so the counter can run into one of those.
    do
    {
        uint32_t candidate = s_NavMeshSurfaceCounter.fetch_add(1);
        if (candidate == 0)
            candidate = s_NavMeshSurfaceCounter.fetch_add(1);
        id = int32_t(candidate);
    } while (FindSurface(id));
    TileSurface& surface = FindOrInsertSurface(id);
    surface.settings = settings;
    surface.position = position;
    surface.rotation = rotation;
    surface.tileMap.reserve(size_t(std::max(tileCount, 0)));
    return id;
}

// Erases only the surface record with its grid. Its tiles stay in the pool and resolve by
// reference until RemoveTile is called for them, but GetTileAt no longer finds them.
bool NavMesh::RemoveSurface(int32_t surfaceID)
{
    WaitForPendingFences();
    TileSurface* surface = FindSurface(surfaceID);
    if (!surface)
        return false;
    m_Surfaces.erase(m_Surfaces.begin() + (surface - m_Surfaces.data()));
    return true;
}

// Creates the surface if the ID is unknown. Links that already exist aren't rebuilt here; AddTile
// reads the settings when it connects a new tile.
void NavMesh::SetSurfaceSettings(int32_t surfaceID, const NavMeshBuildSettings& settings)
{
    WaitForPendingFences();
    FindOrInsertSurface(surfaceID).settings = settings;
}

NavMeshStatus NavMesh::GetSurfaceTransform(int32_t surfaceID, Vector3f& position, Quaternionf& rotation) const
{
    const TileSurface* surface = GetSurface(surfaceID);
    if (!surface)
        return kNavMeshFailure;
    position = surface->position;
    rotation = surface->rotation;
    return kNavMeshSuccess;
}

const NavMeshTile* NavMesh::GetTileAt(int32_t surfaceID, int32_t x, int32_t y) const
{
    const TileSurface* surface = GetSurface(surfaceID);
    if (!surface)
        return nullptr;
    // The grid is sorted by x and then y. AddTile inserts with the same ordering, and the two must
    // stay in step.
    auto it = std::lower_bound(surface->tileMap.begin(), surface->tileMap.end(), std::make_pair(x, y),
        [](const TileSurface::TileLocation& l, const std::pair<int32_t, int32_t>& key) {
            return l.x != key.first ? l.x < key.first : l.y < key.second;
        });
    if (it == surface->tileMap.end() || it->x != x || it->y != y)
        return nullptr;
    return &m_Tiles[uint32_t(it->tileIndex)];
}

// The tile must be an element of m_Tiles, as its index comes from pointer subtraction. The polygon
// part of the result is 0, so callers make a polygon's reference by OR-ing in its index.
PolyRef NavMesh::GetTileRef(const NavMeshTile* tile) const
{
    if (!tile)
        return 0;
    const uint32_t index = uint32_t(tile - &m_Tiles[0]);
    return EncodePolyRef(tile->salt, index, kPolyTypeGround, 0);
}

const NavMeshTile* NavMesh::GetTileByRef(PolyRef ref) const
{
    if (ref == 0)
        return nullptr;
    const uint32_t index = DecodePolyRefTile(ref);
    if (index >= m_Tiles.Capacity())
        return nullptr;
    const NavMeshTile& tile = m_Tiles[index];
    // The salt changes when a slot is released, so a reference to the removed tile doesn't resolve
    // to the slot's next occupant.
    return tile.salt == DecodePolyRefSalt(ref) ? &tile : nullptr;
}

// The outputs are written only on success. A zero reference is a plain failure, while one that is
// stale or out of range also carries kNavMeshInvalidParam.
NavMeshStatus NavMesh::GetTileAndPolyByRef(PolyRef ref, const NavMeshTile** tile, const NavMeshPoly** poly) const
{
    if (ref == 0)
        return kNavMeshFailure;
    const uint32_t index = DecodePolyRefTile(ref);
    if (index >= m_Tiles.Capacity())
        return kNavMeshFailure | kNavMeshInvalidParam;
    const NavMeshTile& t = m_Tiles[index];
    if (t.salt != DecodePolyRefSalt(ref) || !t.header || DecodePolyRefIndex(ref) >= uint32_t(t.header->polyCount))
        return kNavMeshFailure | kNavMeshInvalidParam;
    *tile = &t;
    *poly = &t.polys[DecodePolyRefIndex(ref)];
    return kNavMeshSuccess;
}

// Waits even if the reference then fails to resolve. As the polygon index is checked too, a tile
// without polygons yields null.
NavMeshTile* NavMesh::GetTileForChange(PolyRef ref)
{
    WaitForPendingFences();
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavMeshStatusFailed(GetTileAndPolyByRef(ref, &tile, &poly)))
        return nullptr;
    return const_cast<NavMeshTile*>(tile);
}

bool NavMesh::IsValidPolyRef(PolyRef ref) const
{
    if (ref == 0)
        return false;
    if (IsOffMeshRef(ref))
        return GetOffMeshConnection(ref) != nullptr;
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    return !NavMeshStatusFailed(GetTileAndPolyByRef(ref, &tile, &poly));
}

const NavMeshLink* NavMesh::GetFirstLink(PolyRef ref) const
{
    if (IsOffMeshRef(ref))
    {
        const OffMeshConnection* connection = GetOffMeshConnection(ref);
        return connection ? GetLink(connection->firstLink) : nullptr;
    }
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavMeshStatusFailed(GetTileAndPolyByRef(ref, &tile, &poly)) || !tile->polyLinks)
        return nullptr;
    return GetLink(tile->polyLinks[DecodePolyRefIndex(ref)]);
}

// Outputs are optional, and those given are set to 0 when the reference doesn't resolve.
// GetPolyFlags and GetPolyArea depend on that: they ignore the result and return locals they
// haven't initialised.
bool NavMesh::GetPolyFlagsAndArea(PolyRef ref, uint32_t* flags, uint8_t* area) const
{
    uint32_t f = 0;
    uint8_t a = 0;
    bool found = false;
    if (IsOffMeshRef(ref))
    {
        if (const OffMeshConnection* connection = GetOffMeshConnection(ref))
            f = connection->flags, a = connection->area, found = true;
    }
    else
    {
        const NavMeshTile* tile;
        const NavMeshPoly* poly;
        if (!NavMeshStatusFailed(GetTileAndPolyByRef(ref, &tile, &poly)))
            f = poly->flags, a = poly->area, found = true;
    }
    if (flags)
        *flags = f;
    if (area)
        *area = a;
    return found;
}

uint32_t NavMesh::GetPolyFlags(PolyRef ref) const
{
    uint32_t flags;
    GetPolyFlagsAndArea(ref, &flags, nullptr);
    return flags;
}

uint8_t NavMesh::GetPolyArea(PolyRef ref) const
{
    uint8_t area;
    GetPolyFlagsAndArea(ref, nullptr, &area);
    return area;
}

// verts needs room for each corner of the polygon, at most kNavMeshVertsPerPoly in a validated
// tile. neighbours, if given, holds one row of maxNeighboursPerEdge references per edge: with 4
// per edge, the row of edge 2 starts at entry 8. Unused entries are 0, and neighbours beyond a
// full row are left out.
int NavMesh::GetPolyGeometry(PolyRef ref, Vector3f* verts, PolyRef* neighbours, int maxNeighboursPerEdge) const
{
    if (IsOffMeshRef(ref))
        return 0;
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavMeshStatusFailed(GetTileAndPolyByRef(ref, &tile, &poly)))
        return 0;
    const int count = poly->vertCount;
    for (int i = 0; i < count; ++i)
        verts[i] = NavMeshTileVertex(*tile, poly->verts[i]);
    if (neighbours)
    {
        std::fill(neighbours, neighbours + count * maxNeighboursPerEdge, PolyRef(0));
        for (const NavMeshLink* link = GetFirstLink(ref); link; link = GetLink(link->next))
        {
            // Off-mesh links are no neighbours across an edge, and an edge number past the corner
            // count would index beyond the last row.
            if (IsOffMeshRef(link->ref) || link->edge >= count)
                continue;
            PolyRef* row = neighbours + link->edge * maxNeighboursPerEdge;
            for (int k = 0; k < maxNeighboursPerEdge; ++k)
                if (row[k] == 0)
                {
                    row[k] = link->ref;
                    break;
                }
        }
    }
    return count;
}

// Returns -1 if the pool can't grow. Growing may move the whole array, so link references must be
// taken after this call, never held across it.
int32_t NavMesh::AllocLink()
{
    return m_Links.Alloc();
}

// Overwrites the link's next field with the pool's own chain, so the link has to be out of its
// list, and its successor read, before this call.
void NavMesh::FreeLink(int32_t index)
{
    m_Links.Release(index);
}

// Returns 0 for acceptable data, and AddTile takes anything else as a refusal. The checks build on
// each other: size before the header is read, then the exact total before the arrays are walked.
// reason may be null and is written only on refusal.
NavMeshStatus ValidateNavMeshTileData(const uint8_t* data, int32_t dataSize, const char** reason)
{
    const auto refuse = [reason](NavMeshStatus status, const char* text) {
        if (reason)
            *reason = text;
        return status;
    };
    if (!data || dataSize < int32_t(sizeof(NavMeshDataHeader)))
        return refuse(kNavMeshFailure, "the data is shorter than the tile header");
    if (reinterpret_cast<uintptr_t>(data) % 4 != 0)
        return refuse(kNavMeshFailure | kNavMeshInvalidParam, "the data is not aligned to 4 bytes");
    const NavMeshDataHeader& h = *reinterpret_cast<const NavMeshDataHeader*>(data);
    if (h.magic != kNavMeshMagic)
        return refuse(kNavMeshFailure | kNavMeshWrongMagic, "wrong magic");
    if (h.version != kNavMeshVersion)
        return refuse(kNavMeshFailure | kNavMeshWrongVersion, "wrong version");
    // From here on the counts are known to be non-negative and the arrays to fill the block
    // exactly, so the cursors below stay inside it.
    if (NavMeshTileDataSize(h) != int64_t(dataSize))
        return refuse(kNavMeshFailure, "the data size does not match the header's counts");
    const NavMeshStatus bad = kNavMeshFailure | kNavMeshInvalidParam;
    if (h.polyCount > 0xFFFF || h.vertCount > 0x10000)
        return refuse(bad, "too many polygons or vertices");
    // Detail meshes are looked up by polygon index, so there must be one for each polygon.
    if (h.detailMeshCount != h.polyCount)
        return refuse(bad, "the detail mesh count differs from the polygon count");
    for (int k = 0; k < 3; ++k)
        if (!std::isfinite(h.bmin[k]) || !std::isfinite(h.bmax[k]) || h.bmin[k] > h.bmax[k])
            return refuse(bad, "the tile bounds are not a finite box");
    if (!std::isfinite(h.bvQuantFactor) || h.bvQuantFactor < 0.0f)
        return refuse(bad, "the BV quantisation factor is not finite");
    // The arrays follow one another in this order without gaps. AddTile walks them the same way,
    // so a change of layout has to be made in both and in NavMeshTileDataSize.
    const uint8_t* cursor = data + sizeof(NavMeshDataHeader) + 12 * size_t(h.vertCount);
    const NavMeshPoly* polys = reinterpret_cast<const NavMeshPoly*>(cursor);
    cursor += 32 * size_t(h.polyCount);
    const NavMeshPolyDetail* details = reinterpret_cast<const NavMeshPolyDetail*>(cursor);
    cursor += 12 * size_t(h.detailMeshCount) + 12 * size_t(h.detailVertCount);
    const uint16_t* tris = reinterpret_cast<const uint16_t*>(cursor);
    cursor += 8 * size_t(h.detailTriCount);
    const NavMeshBVNode* nodes = reinterpret_cast<const NavMeshBVNode*>(cursor);
    for (int32_t p = 0; p < h.polyCount; ++p)
    {
        const NavMeshPoly& poly = polys[p];
        if (poly.vertCount > kNavMeshVertsPerPoly)
            return refuse(bad, "a polygon has more than 6 vertices");
        if (poly.area >= 32)
            return refuse(bad, "a polygon's area is above 31");
        for (int k = 0; k < poly.vertCount; ++k)
        {
            if (poly.verts[k] >= h.vertCount)
                return refuse(bad, "a polygon names a vertex beyond the vertex count");
            // Internal neighbours are stored as index plus one, with 0 for none. So with 10
            // polygons the value 10 is valid and names polygon 9.
            if (!(poly.neis[k] & kNavMeshExternalLink) && poly.neis[k] > h.polyCount)
                return refuse(bad, "a polygon names a neighbour beyond the polygon count");
        }
        const NavMeshPolyDetail& detail = details[p];
        // Adding in 64 bits keeps a huge base from wrapping round to a sum that passes.
        if (uint64_t(detail.vertBase) + detail.vertCount > uint64_t(h.detailVertCount) ||
            uint64_t(detail.triBase) + detail.triCount > uint64_t(h.detailTriCount))
            return refuse(bad, "a detail mesh lies beyond the detail arrays");
        // Each triangle takes four values, of which the first three are vertex indices. They count
        // the polygon's corners and the detail vertices together: 4 corners and 3 detail vertices
        // allow 0 to 6.
        for (uint32_t t = 0; t < detail.triCount; ++t)
            for (int k = 0; k < 3; ++k)
                if (tris[(size_t(detail.triBase) + t) * 4 + k] >= poly.vertCount + detail.vertCount)
                    return refuse(bad, "a detail triangle names a vertex beyond its detail mesh");
    }
    for (int32_t n = 0; n < h.bvNodeCount; ++n)
    {
        const int32_t i = nodes[n].i;
        // A leaf names a polygon; an inner node's negated i is the number of nodes it spans, which
        // must not run past the end. In a tree of 5 nodes, node 2 may hold -3 but not -4. Negating
        // in 64 bits also copes with the smallest int32 value.
        if (i >= 0 ? i >= h.polyCount : int64_t(-int64_t(i)) > int64_t(h.bvNodeCount - n))
            return refuse(bad, "a BV node points beyond the polygons or the tree");
    }
    return 0;
}

// The tile points into data instead of copying it, so the block must stay in place until the tile
// is removed. If the call fails, the block remains the caller's; after success kTileFreeData
// decides whether the mesh frees it. A surface that doesn't exist yet is created.
NavMeshStatus NavMesh::AddTile(uint8_t* data, int32_t dataSize, uint32_t flags, int32_t surfaceID, PolyRef* tileRef)
{
    // Refused silently: the caller reports the status (the loader's messages name the tile).
    if (const NavMeshStatus refused = ValidateNavMeshTileData(data, dataSize, nullptr))
        return refused;
    WaitForPendingFences();
    // Taken before the surface is touched, so running out of memory leaves the surfaces and their
    // grids as they were.
    const int32_t index = m_Tiles.Alloc(InitTileElement);
    if (index < 0)
        return kNavMeshFailure | kNavMeshOutOfMemory;
    NavMeshTile& tile = m_Tiles[uint32_t(index)];
    const NavMeshDataHeader* header = reinterpret_cast<const NavMeshDataHeader*>(data);
    TileSurface& surface = FindOrInsertSurface(surfaceID);
    TileSurface::TileLocation location{header->x, header->y, index};
    auto it = std::lower_bound(surface.tileMap.begin(), surface.tileMap.end(), location,
        [](const TileSurface::TileLocation& a, const TileSurface::TileLocation& b) {
            return a.x != b.x ? a.x < b.x : a.y < b.y;
        });
    // An earlier tile in this cell loses only its grid entry. It stays in the pool until
    // RemoveTile is called with its reference.
    if (it != surface.tileMap.end() && it->x == location.x && it->y == location.y)
        it->tileIndex = index;
    else
        surface.tileMap.insert(it, location);
    surface.minRow = std::min(surface.minRow, location.y);
    surface.maxRow = std::max(surface.maxRow, location.y);

    const Vector3f center =
        (Vector3f(header->bmin[0], header->bmin[1], header->bmin[2]) +
            Vector3f(header->bmax[0], header->bmax[1], header->bmax[2])) *
        0.5f;
    const Vector3f extent = Vector3f(header->bmax[0], header->bmax[1], header->bmax[2]) - center;
    // Rotates each half axis on its own and adds the absolute results, which gives the
    // axis-aligned box around the turned one. Half extents of (2, 1, 4) turned by 90 degrees about
    // y become (4, 1, 2).
    const Vector3f worldExtent = Abs(RotateVectorByQuat(surface.rotation, Vector3f(extent.x, 0, 0))) +
        Abs(RotateVectorByQuat(surface.rotation, Vector3f(0, extent.y, 0))) +
        Abs(RotateVectorByQuat(surface.rotation, Vector3f(0, 0, extent.z)));
    const Vector3f worldCenter = RotateVectorByQuat(surface.rotation, center) + surface.position;
    const MinMaxAABB tileBounds(worldCenter - worldExtent, worldCenter + worldExtent);
    surface.bounds.Encapsulate(tileBounds);

    const uint8_t* cursor = data + sizeof(NavMeshDataHeader);
    tile.verts = reinterpret_cast<const float*>(cursor);
    cursor += 12 * size_t(header->vertCount);
    tile.polys = reinterpret_cast<const NavMeshPoly*>(cursor);
    cursor += 32 * size_t(header->polyCount);
    tile.detailMeshes = reinterpret_cast<const NavMeshPolyDetail*>(cursor);
    cursor += 12 * size_t(header->detailMeshCount);
    tile.detailVerts = reinterpret_cast<const float*>(cursor);
    cursor += 12 * size_t(header->detailVertCount);
    tile.detailTris = reinterpret_cast<const uint16_t*>(cursor);
    cursor += 8 * size_t(header->detailTriCount);
    tile.bvTree = header->bvNodeCount > 0 ? reinterpret_cast<const NavMeshBVNode*>(cursor) : nullptr;
    tile.header = header;
    tile.data = data;
    tile.dataSize = dataSize;
    tile.flags = flags;
    tile.surfaceID = surfaceID;
    tile.polyLinks = nullptr;

    const Quaternionf& q = surface.rotation;
    // A quaternion and its negation are the same rotation, so both are compared with identity. A
    // surface within the tolerance of no transform gets exact identity values and transformed = 0.
    const float toIdentity = SqrMagnitude(q - Quaternionf::identity);
    const float toNegated = SqrMagnitude(q + Quaternionf::identity);
    if (SqrMagnitude(surface.position) <= 1e-10f && (toIdentity <= 1e-10f || toNegated <= 1e-10f))
    {
        tile.rotation = Quaternionf::identity;
        tile.position = Vector3f::zero;
        tile.transformed = 0;
    }
    else
    {
        tile.rotation = q;
        tile.position = surface.position;
        tile.transformed = 1;
    }

    // Must come first: it allocates the polyLinks heads that the external links are pushed onto,
    // and it needs the header, polygons and salt set above.
    ConnectIntLinks(tile);
    // Neighbour n lies across side n * 2, so +x is side 0, +y side 2, -x side 4 and -y side 6.
    // Adding 4 modulo 8 gives the facing side: 6 turns into 2.
    static const int kNeighbourOffsets[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    const float tolerance = surface.settings.cellSize;
    for (int n = 0; n < 4; ++n)
    {
        // Tile coordinates come from the data: a neighbour past the int range does not exist.
        const int64_t nx = int64_t(header->x) + kNeighbourOffsets[n][0];
        const int64_t ny = int64_t(header->y) + kNeighbourOffsets[n][1];
        if (nx < INT32_MIN || nx > INT32_MAX || ny < INT32_MIN || ny > INT32_MAX)
            continue;
        const NavMeshTile* neighbour = GetTileAt(surfaceID, int(nx), int(ny));
        if (!neighbour || neighbour == &tile)
            continue;
        // Each call makes links in one direction only, hence the second one with the tiles
        // swapped.
        ConnectExtLinks(tile, neighbour, n * 2, tolerance);
        ConnectExtLinks(*const_cast<NavMeshTile*>(neighbour), &tile, (n * 2 + 4) & 7, tolerance);
    }

    // Off-mesh connections may have been added before this tile. Those of the same agent type
    // whose world bounds touch the tile's box are connected now.
    for (int32_t c = m_FirstOffMeshConnection; c >= 0; c = m_OffMeshConnections[uint32_t(c)].next)
    {
        const OffMeshConnection& connection = m_OffMeshConnections[uint32_t(c)];
        if (connection.agentTypeID != header->agentTypeID)
            continue;
        const MinMaxAABB& b = connection.bounds;
        if (b.m_Min.x > tileBounds.m_Max.x || b.m_Max.x < tileBounds.m_Min.x || b.m_Min.y > tileBounds.m_Max.y ||
            b.m_Max.y < tileBounds.m_Min.y || b.m_Min.z > tileBounds.m_Max.z || b.m_Max.z < tileBounds.m_Min.z)
            continue;
        ConnectOffMeshConnection(uint32_t(c), surface.settings.agentRadius, surface.settings.agentClimb);
    }
    if (tileRef)
        *tileRef = GetTileRef(&tile);
    return kNavMeshSuccess;
}

void NavMesh::ConnectIntLinks(NavMeshTile& tile)
{
    const int32_t polyCount = tile.header->polyCount;
    // Room for at least one entry, so that the size is never zero for a tile without polygons. The
    // value -1 marks an empty list.
    tile.polyLinks = static_cast<int32_t*>(MallocInternal(sizeof(int32_t) * size_t(std::max(polyCount, 1)), 16, kMemAI,
        kAllocateOptionNone, __FILE__, __LINE__));
    std::fill(tile.polyLinks, tile.polyLinks + polyCount, -1);
    const PolyRef base = GetTileRef(&tile);
    for (int32_t p = 0; p < polyCount; ++p)
    {
        const NavMeshPoly& poly = tile.polys[p];
        // Links are pushed at the front, so going through the edges backwards leaves the list in
        // ascending edge order.
        for (int k = poly.vertCount - 1; k >= 0; --k)
        {
            const uint16_t code = poly.neis[k];
            if (code == 0 || (code & kNavMeshExternalLink))
                continue;
            const int32_t index = AllocLink();
            // If the link pool can't grow, this edge merely stays unlinked and the tile is still
            // added.
            if (index < 0)
                continue;
            NavMeshLink& link = m_Links[uint32_t(index)];
            // The stored neighbour is one-based: code 3 means polygon 2 of this tile.
            link.ref = base | PolyRef(code - 1);
            link.edge = uint8_t(k);
            link.side = kNavMeshLinkInternal;
            link.bmin = 0;
            link.bmax = 0;
            link.next = tile.polyLinks[p];
            tile.polyLinks[p] = index;
        }
    }
}

// Adds links from tile's border edges to polygons of target, but none back. A side of -1 takes the
// edges of all sides. Both tiles must belong to the same surface.
void NavMesh::ConnectExtLinks(NavMeshTile& tile, const NavMeshTile* target, int side, float tolerance)
{
    if (!target || !target->header || target->surfaceID != tile.surfaceID)
        return;
    const PolyRef targetBase = GetTileRef(target);
    for (int32_t p = 0; p < tile.header->polyCount; ++p)
    {
        const NavMeshPoly& poly = tile.polys[p];
        for (int k = 0; k < poly.vertCount; ++k)
        {
            const uint16_t code = poly.neis[k];
            if (!(code & kNavMeshExternalLink) || (side != -1 && (code & 0xFF) != side))
                continue;
            EdgeProfile profile;
            if (!BuildEdgeProfile(tile, uint32_t(p), k, kEdgeProfileLinkPoints, profile))
                continue;
            const int edgeSide = code & 0xFF;
            ConnectingPoly found[4];
            // The target's matching edges carry the opposite side, so an edge on side 0 looks for
            // edges on side 4.
            const int count = FindConnectingPolys(profile, *target, (edgeSide + 4) & 7, tolerance, found);
            const Vector3f a = NavMeshTileVertex(tile, poly.verts[k]);
            const Vector3f b = NavMeshTileVertex(tile, poly.verts[(k + 1) % poly.vertCount]);
            const bool alongZ = edgeSide == 0 || edgeSide == 4;
            const float ea = alongZ ? a.z : a.x, eb = alongZ ? b.z : b.x;
            for (int f = 0; f < count; ++f)
            {
                const int32_t index = AllocLink();
                if (index < 0)
                    continue;
                NavMeshLink& link = m_Links[uint32_t(index)];
                link.ref = targetBase | PolyRef(found[f].index);
                link.edge = uint8_t(k);
                link.side = uint8_t(edgeSide);
                if (eb != ea)
                {
                    // Turns the shared stretch into fractions of this edge. The edge may run
                    // against the axis, hence the min and max: from z = 10 to z = 0 with a shared
                    // stretch of 2 to 6, t0 is 0.8 and t1 is 0.4, stored as 102 and 204.
                    const float t0 = (found[f].tmin - ea) / (eb - ea), t1 = (found[f].tmax - ea) / (eb - ea);
                    link.bmin = LinkRangeByte(std::min(t0, t1));
                    link.bmax = LinkRangeByte(std::max(t0, t1));
                }
                else
                {
                    // The edge has no extent along the measured axis: the range formula would divide
                    // by zero, so the link covers the whole edge.
                    link.bmin = 0;
                    link.bmax = 255;
                }
                link.next = tile.polyLinks[p];
                tile.polyLinks[p] = index;
            }
        }
    }
}

// Unlinks and frees the first link in owner's list that leads to target. It does nothing if owner
// no longer resolves or has no such link.
void NavMesh::RemoveLinkBetween(PolyRef owner, PolyRef target)
{
    int32_t* head = nullptr;
    OffMeshConnection* connection = nullptr;
    if (IsOffMeshRef(owner))
    {
        connection = GetOffMeshConnectionForChange(owner);
        if (!connection)
            return;
        head = &connection->firstLink;
    }
    else
    {
        NavMeshTile* tile = GetTileForChange(owner);
        if (!tile || !tile->polyLinks)
            return;
        head = &tile->polyLinks[DecodePolyRefIndex(owner)];
    }
    // cursor points at the index that leads to the current link, be it the list head or the
    // previous link's next, so removing the first link needs no special case.
    for (int32_t* cursor = head; *cursor >= 0; cursor = &m_Links[uint32_t(*cursor)].next)
    {
        NavMeshLink& link = m_Links[uint32_t(*cursor)];
        if (link.ref != target)
            continue;
        const int32_t index = *cursor;
        *cursor = link.next;
        // In a connection's list, edge is the number of the end point, 0 or 1. That end no longer
        // rests on a polygon, so its reference is cleared.
        if (connection && link.edge < 2)
            connection->endPoints[link.edge].tileRef = 0;
        FreeLink(index);
        return;
    }
}

// Frees every link of the tile's polygons along with the link coming back from the other side. For
// two polygons of the same tile, the first one visited removes both directions, so the second
// finds nothing left to free twice.
void NavMesh::UnconnectLinks(NavMeshTile& tile)
{
    const PolyRef base = GetTileRef(&tile);
    for (int32_t p = 0; p < tile.header->polyCount; ++p)
    {
        int32_t index = tile.polyLinks[p];
        // The list is detached before its links are freed, so RemoveLinkBetween can't walk into
        // freed links from this head.
        tile.polyLinks[p] = -1;
        while (index >= 0)
        {
            // Read first, because FreeLink reuses the next field for the pool's chain.
            const int32_t next = m_Links[uint32_t(index)].next;
            RemoveLinkBetween(m_Links[uint32_t(index)].ref, base | PolyRef(p));
            FreeLink(index);
            index = next;
        }
    }
}

// data and dataSize are optional. They receive the block if the caller owns it, or null and 0 if
// the mesh has freed it. A surface that is already gone doesn't prevent the removal.
NavMeshStatus NavMesh::RemoveTile(PolyRef tileRef, int32_t surfaceID, uint8_t** data, int32_t* dataSize)
{
    if (tileRef == 0)
        return kNavMeshFailure | kNavMeshInvalidParam;
    const uint32_t index = DecodePolyRefTile(tileRef);
    if (index >= m_Tiles.Capacity() || m_Tiles[index].salt != DecodePolyRefSalt(tileRef) || !m_Tiles[index].header)
        return kNavMeshFailure | kNavMeshInvalidParam;
    WaitForPendingFences();
    NavMeshTile& tile = m_Tiles[index];
    // Only the cell's entry for this tile: a tile added over the same cell since then keeps its place.
    if (TileSurface* surface = FindSurface(surfaceID))
    {
        auto& map = surface->tileMap;
        for (size_t i = 0; i < map.size(); ++i)
            if (map[i].x == tile.header->x && map[i].y == tile.header->y && map[i].tileIndex == int32_t(index))
            {
                map.erase(map.begin() + ptrdiff_t(i));
                break;
            }
    }
    // Has to run while the header, salt and polyLinks are intact: it reads the polygon count from
    // the data block, and the links to be removed hold references with the current salt.
    UnconnectLinks(tile);
    RemoveOffMeshLinksToTile(tile);
    if (tile.flags & kTileFreeData)
    {
        LUDEX_FREE(kMemAI, tile.data);
        if (data)
            *data = nullptr;
        if (dataSize)
            *dataSize = 0;
    }
    else
    {
        if (data)
            *data = tile.data;
        if (dataSize)
            *dataSize = tile.dataSize;
    }
    LUDEX_FREE(kMemAI, tile.polyLinks);
    // Saved before the reset wipes it. If the slot had salt 1, its next tile gets 2, and
    // references made with 1 are refused.
    const uint32_t salt = NextNavMeshSalt(tile.salt);
    tile = NavMeshTile{};
    tile.salt = salt;
    // Comes after the reset, which would otherwise clear the next field that chains the slot into
    // the free list.
    m_Tiles.Release(int32_t(index));
    return kNavMeshSuccess;
}
