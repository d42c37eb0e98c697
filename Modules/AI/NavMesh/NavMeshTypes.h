// Shared types of the navigation mesh: polygon references, status words, the baked tile format and
// the run-time records built over it.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

template<class T>
using NavMeshVector = std::vector<T, stl_allocator<T, kMemAIId>>;

// 64-bit reference: polygon or connection index (bits 0-15), type (16-19), tile index (20-47), salt (48-63).
typedef uint64_t PolyRef;
// Outcome flags and detail flags share this word, so one value can carry both.
typedef uint32_t NavMeshStatus;

// The top three bits give the outcome and the low 24 bits the details. For example, 0x40000040 is
// a success whose result is partial.
enum : uint32_t
{
    kNavMeshFailure = 0x80000000u,
    kNavMeshSuccess = 0x40000000u,
    kNavMeshInProgress = 0x20000000u,
    kNavMeshStatusDetailMask = 0x00FFFFFFu,
    kNavMeshWrongMagic = 0x1,
    kNavMeshWrongVersion = 0x2,
    kNavMeshOutOfMemory = 0x4,
    kNavMeshInvalidParam = 0x8,
    kNavMeshBufferTooSmall = 0x10,
    kNavMeshOutOfNodes = 0x20,
    kNavMeshPartialResult = 0x40,
};

inline bool NavMeshStatusFailed(NavMeshStatus status)
{
    return (status & kNavMeshFailure) != 0;
}
inline bool NavMeshStatusSucceed(NavMeshStatus status)
{
    return (status & kNavMeshSuccess) != 0;
}
inline bool NavMeshStatusInProgress(NavMeshStatus status)
{
    return (status & kNavMeshInProgress) != 0;
}
// True when at least one of the given bits is set, not necessarily all of them.
inline bool NavMeshStatusDetail(NavMeshStatus status, uint32_t detail)
{
    return (status & detail) != 0;
}

enum : uint32_t
{
    kPolyTypeGround = 0,
    kPolyTypeOffMeshConnection = 1,
    // The largest value the 28-bit tile field can hold.
    kOffMeshTileIndex = 0xFFFFFFF,
    kMaxOffMeshConnections = 65535,
};

// Each part is masked to its field, so an oversized value loses its high bits instead of spilling
// into the next field: salt 0x10001 is stored as 1. Salt 1, tile 2, type 0 and index 3 give
// 0x0001000000200003.
inline PolyRef EncodePolyRef(uint32_t salt, uint32_t tileIndex, uint32_t type, uint32_t index)
{
    return (PolyRef(salt & 0xFFFF) << 48) | (PolyRef(tileIndex & 0xFFFFFFF) << 20) | (PolyRef(type & 0xF) << 16) |
        PolyRef(index & 0xFFFF);
}
inline uint32_t DecodePolyRefTile(PolyRef ref)
{
    // The cast keeps bits 20 to 51 of the reference; the mask then drops the four that belong to
    // the salt.
    return uint32_t(ref >> 20) & 0xFFFFFFF;
}
inline uint32_t DecodePolyRefSalt(PolyRef ref)
{
    // The salt fills the topmost bits, so the shift alone isolates it.
    return uint32_t(ref >> 48);
}
inline uint32_t DecodePolyRefType(PolyRef ref)
{
    return uint32_t(ref >> 16) & 0xF;
}
inline uint32_t DecodePolyRefIndex(PolyRef ref)
{
    return uint32_t(ref) & 0xFFFF;
}
inline bool IsOffMeshRef(PolyRef ref)
{
    return DecodePolyRefType(ref) == kPolyTypeOffMeshConnection;
}

// The baked tile format: little-endian, read in place.
constexpr int32_t kNavMeshMagic = 0x444E4156;
constexpr int32_t kNavMeshVersion = 16;
constexpr int kNavMeshVertsPerPoly = 6;
// Marks an edge code as leading out of the tile; the builder puts the side in the low bits.
constexpr uint16_t kNavMeshExternalLink = 0x8000;
constexpr uint8_t kNavMeshLinkInternal = 0xFF;

// Eighteen four-byte fields, hence no padding. The counts fix the size of the sections that
// follow, so they must agree with what is written.
struct NavMeshDataHeader
{
    int32_t magic;
    int32_t version;
    int32_t x;
    int32_t y;
    int32_t agentTypeID;
    int32_t polyCount;
    int32_t vertCount;
    int32_t detailMeshCount;
    int32_t detailVertCount;
    int32_t detailTriCount;
    int32_t bvNodeCount;
    float bmin[3];
    float bmax[3];
    // Grid steps per unit of length, by which the tree's boxes are scaled; a cell size of 0.25
    // gives 4.
    float bvQuantFactor;
};

struct NavMeshPoly
{
    // Indices into the tile's vertices; only the first vertCount entries are meaningful.
    uint16_t verts[kNavMeshVertsPerPoly];
    // Entry k belongs to the edge from corner k to the next one, wrapping at the last. The builder
    // writes 0 for no neighbour, a polygon index plus one, or an external code.
    uint16_t neis[kNavMeshVertsPerPoly];
    uint32_t flags;
    uint8_t vertCount;
    uint8_t area;
    uint8_t pad[2];
};

// Bases are offsets into lists shared by the whole tile, counts are this polygon's part of them.
struct NavMeshPolyDetail
{
    uint32_t vertBase;
    uint32_t triBase;
    uint16_t vertCount;
    uint16_t triCount;
};

struct NavMeshBVNode
{
    // Steps from the header's bmin, not absolute coordinates.
    uint16_t bmin[3];
    uint16_t bmax[3];
    // A polygon index in a leaf; in an inner node, minus the number of nodes in its subtree.
    int32_t i;
};

// Records are read straight from the baked bytes, so a changed size would misplace everything
// after it; these checks stop the build instead.
static_assert(sizeof(NavMeshDataHeader) == 72, "tile header is 72 bytes");
static_assert(sizeof(NavMeshPoly) == 32, "polygon is 32 bytes");
static_assert(sizeof(NavMeshPolyDetail) == 12, "detail mesh is 12 bytes");
static_assert(sizeof(NavMeshBVNode) == 16, "BV node is 16 bytes");

// The byte size that a header's counts require; -1 when a count is negative.
int64_t NavMeshTileDataSize(const NavMeshDataHeader& header);

struct NavMeshLink
{
    PolyRef ref;
    int32_t next;
    uint8_t edge;
    uint8_t side;
    uint8_t bmin;
    uint8_t bmax;
};

enum : uint32_t
{
    kTileFreeData = 1,
};

struct NavMeshTile
{
    int32_t surfaceID;
    uint32_t salt;
    const NavMeshDataHeader* header;
    int32_t* polyLinks;
    const NavMeshPoly* polys;
    const float* verts;
    const NavMeshPolyDetail* detailMeshes;
    const float* detailVerts;
    const uint16_t* detailTris;
    const NavMeshBVNode* bvTree;
    uint8_t* data;
    int32_t dataSize;
    uint32_t flags;
    int32_t next;
    Quaternionf rotation;
    Vector3f position;
    // When zero, rotation and position are ignored and surface space is taken as world space.
    uint32_t transformed;
};

struct OffMeshConnectionParams
{
    Vector3f startPos;
    Vector3f endPos;
    Vector3f up;
    float width;
    float costModifier;
    uint8_t linkDirection;
    uint32_t flags;
    uint8_t area;
    uint16_t linkType;
    uint32_t userID;
    int32_t agentTypeID;
};

// A connection's ends, up direction and width are finite; `NavMesh::AddOffMeshConnection` refuses
// any other (with a message).
bool IsOffMeshConnectionPlaceable(const OffMeshConnectionParams& params);

struct OffMeshLinkEndPoint
{
    Vector3f pos;
    Vector3f mapPosition[2];  // segment points A and B
    PolyRef tileRef;          // connected polygon
};

struct OffMeshConnection
{
    int32_t agentTypeID;
    MinMaxAABB bounds;
    OffMeshLinkEndPoint endPoints[2];
    Vector3f axisX;
    Vector3f axisY;
    Vector3f axisZ;
    float width;
    float costModifier;
    uint8_t linkDirection;
    uint32_t flags;
    uint8_t area;
    uint16_t linkType;
    uint32_t userID;
    int32_t firstLink;
    uint32_t salt;
    int32_t next;
};

// Vertex i of a polygon, in surface space.
inline Vector3f NavMeshTileVertex(const NavMeshTile& tile, uint32_t index)
{
    // Vertices are packed as three floats each; the index must lie below the tile's vertex count.
    const float* v = tile.verts + size_t(index) * 3;
    return Vector3f(v[0], v[1], v[2]);
}
// Vertex k of a detail triangle of polygon p (a polygon vertex or a detail vertex).
inline Vector3f NavMeshDetailVertex(const NavMeshTile& tile, const NavMeshPoly& poly, const NavMeshPolyDetail& detail,
    uint16_t index)
{
    // Low indices name the polygon's corners, higher ones its extra detail vertices. With four
    // corners and vertBase 10, index 3 is the last corner and index 5 is detail vertex 11.
    if (index < poly.vertCount)
        return NavMeshTileVertex(tile, poly.verts[index]);
    const float* v = tile.detailVerts + size_t(detail.vertBase + (index - poly.vertCount)) * 3;
    return Vector3f(v[0], v[1], v[2]);
}
// World from surface space and back, through the tile's transform when it is flagged.
inline Vector3f NavMeshTileToWorld(const NavMeshTile& tile, const Vector3f& p)
{
    // Rotates first, then translates; the conversion back must undo these in reverse order.
    return tile.transformed ? RotateVectorByQuat(tile.rotation, p) + tile.position : p;
}
inline Vector3f NavMeshWorldToTile(const NavMeshTile& tile, const Vector3f& p)
{
    // Subtracts the position before applying the inverse rotation, which makes it the inverse of
    // NavMeshTileToWorld for a unit rotation.
    return tile.transformed ? RotateVectorByQuat(Inverse(tile.rotation), p - tile.position) : p;
}
