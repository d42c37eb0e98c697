/*
 * Packs a tile's convex polygons into one block of bytes in the baked format. WriteNavMeshTile
 * rejects unfit input first, then fills the header and builds the tree, because the block's size
 * depends on the node count as well as the other counts. Only then does it allocate, and a single
 * cursor appends vertices, polygons, detail records, detail triangles and tree nodes behind the
 * header. That order is the format, so a section can't be moved here alone.
 */
#include "Modules/AI/NavMesh/NavMeshTileBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    // One polygon's quantised box. Sorting reorders these items, so poly keeps the polygon's index
    // in the input.
    struct TileBuilderBVItem
    {
        uint16_t bmin[3];
        uint16_t bmax[3];
        int32_t poly;
    };

    // Converts a coordinate to grid steps from the origin. Lower bounds round down and upper
    // bounds round up, so rounding doesn't shrink a box: with origin 10 and factor 6, 11.3 gives
    // 7.8, stored as 7 or 8. Results outside 0 to 65535 are clamped before the narrowing cast.
    uint16_t QuantiseTileValue(float value, float origin, float factor, bool up)
    {
        float q = (value - origin) * factor;
        q = up ? std::ceil(q) : std::floor(q);
        return uint16_t(std::clamp(q, 0.0f, 65535.0f));
    }

    // Depth-first subdivision: a leaf per polygon, an inner node escapes over its subtree.
    void SubdivideTileBV(TileBuilderBVItem* items, int begin, int end, NavMeshVector<NavMeshBVNode>& nodes)
    {
        // The node is remembered by index because the recursive calls push more nodes and may move
        // the storage. The range must hold at least one item; an empty one would never reach the
        // leaf case.
        const size_t at = nodes.size();
        nodes.push_back(NavMeshBVNode{});
        NavMeshBVNode& first = nodes[at];
        if (end - begin == 1)
        {
            std::memcpy(first.bmin, items[begin].bmin, sizeof(first.bmin));
            std::memcpy(first.bmax, items[begin].bmax, sizeof(first.bmax));
            first.i = items[begin].poly;
            return;
        }
        uint16_t bmin[3] = {0xFFFF, 0xFFFF, 0xFFFF}, bmax[3] = {0, 0, 0};
        for (int i = begin; i < end; ++i)
            for (int k = 0; k < 3; ++k)
            {
                bmin[k] = std::min(bmin[k], items[i].bmin[k]);
                bmax[k] = std::max(bmax[k], items[i].bmax[k]);
            }
        // The axis with the longest extent is split; on a tie the lower axis stays.
        int axis = 0;
        for (int k = 1; k < 3; ++k)
            if (bmax[k] - bmin[k] > bmax[axis] - bmin[axis])
                axis = k;
        // Minimum plus maximum is twice the box centre, which orders the same without a division.
        // Equal centres fall back to the polygon index, so the same input gives the same tree
        // although std::sort is not stable.
        std::sort(items + begin, items + end, [axis](const TileBuilderBVItem& a, const TileBuilderBVItem& b) {
            return a.bmin[axis] + a.bmax[axis] != b.bmin[axis] + b.bmax[axis]
                ? a.bmin[axis] + a.bmax[axis] < b.bmin[axis] + b.bmax[axis]
                : a.poly < b.poly;
        });
        // Halving by count leaves neither side empty: five items become two and three.
        const int split = begin + (end - begin) / 2;
        SubdivideTileBV(items, begin, split, nodes);
        SubdivideTileBV(items, split, end, nodes);
        // Looked up again, since the reference taken before the recursion may no longer be valid.
        NavMeshBVNode& node = nodes[at];
        std::memcpy(node.bmin, bmin, sizeof(bmin));
        std::memcpy(node.bmax, bmax, sizeof(bmax));
        // The negated size of this subtree, itself included. Three polygons make five nodes, so
        // the root stores -5 and a reader that misses its box skips five entries ahead. Leaves
        // hold an index of zero or more, so the sign tells the two kinds apart.
        node.i = -int32_t(nodes.size() - at);
    }

    // An edge counts as border only when both ends equal the cell's limit exactly, without
    // tolerance. The low bits name the side: 0 for +x, 2 for +z, 4 for -x, 6 for -z. A plain 0
    // means no border, which the external bit keeps apart from +x.
    uint16_t TileBorderCode(const NavMeshTileBuildInput& in, const Vector3f& a, const Vector3f& b)
    {
        if (a.x == in.maxX && b.x == in.maxX)
            return kNavMeshExternalLink | 0;
        if (a.z == in.maxZ && b.z == in.maxZ)
            return kNavMeshExternalLink | 2;
        if (a.x == in.minX && b.x == in.minX)
            return kNavMeshExternalLink | 4;
        if (a.z == in.minZ && b.z == in.minZ)
            return kNavMeshExternalLink | 6;
        return 0;
    }
}

uint8_t* WriteNavMeshTile(const NavMeshTileBuildInput& in, int32_t* dataSize)
{
    const int vertCount = int(in.verts.size());
    const int polyCount = int(in.polys.size());
    // With 0x10000 vertices the highest index is 65535, which still fits the 16-bit corner
    // indices.
    if (vertCount > 0x10000 || polyCount > 0xFFFF)
        return nullptr;
    int triCount = 0;
    for (const NavMeshTileBuildPoly& poly : in.polys)
    {
        // The corner count is checked before the loop below reads that many entries of the
        // fixed-size array.
        if (poly.vertCount < 3 || poly.vertCount > kNavMeshVertsPerPoly || poly.area >= 32)
            return nullptr;
        for (int k = 0; k < poly.vertCount; ++k)
            if (poly.verts[k] >= vertCount)
                return nullptr;
        // A fan over n corners has n - 2 triangles, so a hexagon adds four.
        triCount += poly.vertCount - 2;
    }

    // detailVertCount stays zero because the fans use only the polygons' own corners.
    NavMeshDataHeader header{};
    header.magic = kNavMeshMagic;
    header.version = kNavMeshVersion;
    header.x = in.x;
    header.y = in.y;
    header.agentTypeID = in.agentTypeID;
    header.polyCount = polyCount;
    header.vertCount = vertCount;
    header.detailMeshCount = polyCount;
    header.detailTriCount = triCount;
    // Height limits come from the vertices, or are zero without any; the x and z limits are the
    // tile's cell, whatever the geometry covers.
    float ymin = 0.0f, ymax = 0.0f;
    for (int i = 0; i < vertCount; ++i)
    {
        ymin = i == 0 ? in.verts[0].y : std::min(ymin, in.verts[size_t(i)].y);
        ymax = i == 0 ? in.verts[0].y : std::max(ymax, in.verts[size_t(i)].y);
    }
    header.bmin[0] = in.minX, header.bmin[1] = ymin, header.bmin[2] = in.minZ;
    header.bmax[0] = in.maxX, header.bmax[1] = ymax, header.bmax[2] = in.maxZ;
    header.bvQuantFactor = in.cellSize > 0.0f ? 1.0f / in.cellSize : 1.0f;

    NavMeshVector<NavMeshBVNode> nodes;
    if (in.bvTree && polyCount > 0)
    {
        NavMeshVector<TileBuilderBVItem> items(static_cast<size_t>(polyCount));
        for (int p = 0; p < polyCount; ++p)
        {
            const NavMeshTileBuildPoly& poly = in.polys[size_t(p)];
            Vector3f lo = in.verts[poly.verts[0]], hi = lo;
            for (int k = 1; k < poly.vertCount; ++k)
            {
                lo = min(lo, in.verts[poly.verts[k]]);
                hi = max(hi, in.verts[poly.verts[k]]);
            }
            for (int k = 0; k < 3; ++k)
            {
                items[size_t(p)].bmin[k] = QuantiseTileValue(lo[k], header.bmin[k], header.bvQuantFactor, false);
                items[size_t(p)].bmax[k] = QuantiseTileValue(hi[k], header.bmin[k], header.bvQuantFactor, true);
            }
            items[size_t(p)].poly = p;
        }
        SubdivideTileBV(items.data(), 0, polyCount, nodes);
    }
    header.bvNodeCount = int32_t(nodes.size());

    const int64_t size = NavMeshTileDataSize(header);
    uint8_t* data = static_cast<uint8_t*>(LUDEX_MALLOC(kMemAI, size_t(size)));
    std::memset(data, 0, size_t(size));
    std::memcpy(data, &header, sizeof(header));
    uint8_t* cursor = data + sizeof(header);
    for (const Vector3f& v : in.verts)
    {
        const float xyz[3] = {v.x, v.y, v.z};
        std::memcpy(cursor, xyz, 12);
        cursor += 12;
    }
    for (int p = 0; p < polyCount; ++p)
    {
        const NavMeshTileBuildPoly& source = in.polys[size_t(p)];
        NavMeshPoly poly{};
        std::memcpy(poly.verts, source.verts, sizeof(poly.verts));
        poly.vertCount = source.vertCount;
        poly.area = source.area;
        poly.flags = source.flags;
        // Polygons with the same winding run along a shared edge in opposite directions, so the
        // neighbour of edge a to b has an edge b to a. The first match wins, and its index is
        // stored plus one because 0 means no neighbour.
        for (int k = 0; k < poly.vertCount; ++k)
        {
            const uint16_t a = poly.verts[k], b = poly.verts[(k + 1) % poly.vertCount];
            for (int q = 0; q < polyCount && poly.neis[k] == 0; ++q)
            {
                const NavMeshTileBuildPoly& other = in.polys[size_t(q)];
                for (int m = 0; q != p && m < other.vertCount; ++m)
                    if (other.verts[m] == b && other.verts[(m + 1) % other.vertCount] == a)
                        poly.neis[k] = uint16_t(q + 1);
            }
            // Only an edge unshared within the tile is tested against the border; if it isn't
            // there either, it keeps 0.
            if (poly.neis[k] == 0)
                poly.neis[k] = TileBorderCode(in, in.verts[a], in.verts[b]);
        }
        std::memcpy(cursor, &poly, sizeof(poly));
        cursor += sizeof(poly);
    }
    // Running offset into the shared triangle list: a quad followed by a triangle gets bases 0 and
    // 2.
    uint32_t triBase = 0;
    for (int p = 0; p < polyCount; ++p)
    {
        NavMeshPolyDetail detail{};
        detail.triBase = triBase;
        detail.triCount = uint16_t(in.polys[size_t(p)].vertCount - 2);
        triBase += detail.triCount;
        std::memcpy(cursor, &detail, sizeof(detail));
        cursor += sizeof(detail);
    }
    for (int p = 0; p < polyCount; ++p)
        for (int k = 1; k + 1 < in.polys[size_t(p)].vertCount; ++k)
        {
            // Corner numbers are local to the polygon; a quad yields 0,1,2 and 0,2,3.
            const uint16_t tri[4] = {0, uint16_t(k), uint16_t(k + 1), 0};
            std::memcpy(cursor, tri, sizeof(tri));
            cursor += sizeof(tri);
        }
    if (!nodes.empty())
        std::memcpy(cursor, nodes.data(), nodes.size() * sizeof(NavMeshBVNode));
    *dataSize = int32_t(size);
    return data;
}
