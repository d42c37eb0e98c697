// Records of the crowd: handles, agent parameters, path corridors, local boundaries, agents,
// off-mesh link crossings, moving obstacles and the avoidance parameter sets.
#pragma once

#include <cfloat>
#include <cstdint>

#include "Modules/AI/NavMesh/NavMeshQuery.h"

// Kind in bits 0-3, slot index in bits 4-35, the slot's 16-bit version from bit 36; 0 means none.
typedef uint64_t CrowdHandle;

enum : uint32_t
{
    kCrowdKindAgent = 1,
    kCrowdKindObstacle = 2,
};

// Version 1, slot 2 and kind 1 give 0x1000000021. The masks keep version and kind inside their own
// bits, and a non-zero kind keeps the handle from being 0.
inline CrowdHandle MakeCrowdHandle(uint32_t version, uint32_t slot, uint32_t kind)
{
    return (CrowdHandle(version & 0xFFFF) << 36) | (CrowdHandle(slot) << 4) | CrowdHandle(kind & 0xF);
}
inline uint32_t CrowdHandleKind(CrowdHandle handle)
{
    return uint32_t(handle & 0xF);
}
inline uint32_t CrowdHandleSlot(CrowdHandle handle)
{
    return uint32_t((handle >> 4) & 0xFFFFFFFFull);
}
inline uint32_t CrowdHandleVersion(CrowdHandle handle)
{
    // Needs no mask, because MakeCrowdHandle sets no bit above the version.
    return uint32_t(handle >> 36);
}
// Next version of a freed slot: wraps from 65535 to 1, never 0.
inline uint16_t NextCrowdVersion(uint32_t version)
{
    const uint32_t next = (version + 1) & 0xFFFF;
    return uint16_t(next == 0 ? 1 : next);
}

enum : uint8_t
{
    kCrowdUpdateAvoidance = 1,
    kCrowdUpdateAutoTraverse = 2,
    kCrowdUpdateAutoBraking = 4,
    kCrowdUpdateAutoRepath = 8,
};

struct CrowdAgentParams
{
    float radius = 0.5f;
    float height = 2.0f;
    float maxAcceleration = 8.0f;
    float maxSpeed = 3.5f;
    float stoppingDistance = 0.0f;
    uint8_t priority = 49;  // 99 minus the avoidance priority: smaller is less important
    uint8_t updateFlags = kCrowdUpdateAvoidance | kCrowdUpdateAutoTraverse | kCrowdUpdateAutoBraking |
        kCrowdUpdateAutoRepath;
    uint8_t obstacleAvoidanceType = 4;
};

enum : uint8_t
{
    kCorridorValid = 1,
    kCorridorPartial = 2,
    kCorridorCheckAll = 4,
};

// A path as a run of polygons, from the one under position at the front to the one nearest the
// target at the back.
class PathCorridor
{
public:
    Vector3f position = Vector3f::zero;
    Vector3f target = Vector3f::zero;
    NavMeshVector<PolyRef> path;
    uint8_t flags = 0;
    int32_t stamp = 0;
    const NavMesh* mesh = nullptr;

    int GetPathCount() const { return int(path.size()); }
    // 0 stands for an empty corridor; UpdatePathRequests starts no search from it.
    PolyRef GetFirstPoly() const { return path.empty() ? 0 : path.front(); }
    PolyRef GetLastPoly() const { return path.empty() ? 0 : path.back(); }
    bool IsValid() const { return (flags & kCorridorValid) != 0; }
    bool IsPartial() const { return (flags & kCorridorPartial) != 0; }
    // Without a mesh the stamp is 0.
    int32_t MeshStamp() const { return mesh ? mesh->GetOffMeshTimestamp() : 0; }

    void Reset(PolyRef ref, const Vector3f& point);
    void Invalidate();
    void CollapseToTarget();
    void SetCorridor(const Vector3f& newTarget, const NavMeshQuery& query, const PolyRef* refs, int count,
        bool partial);
    void MovePosition(const Vector3f& newPosition, NavMeshQuery& query, const QueryFilter& filter);
    void MergeStartMoved(const PolyRef* visited, int visitedCount);
    void MergeStartShortcut(const PolyRef* refs, int count);
    NavMeshStatus FindCorners(Vector3f* positions, uint8_t* cornerFlags, PolyRef* refs, int* count, int maxCorners,
        const NavMeshQuery& query) const;
};

float CalculateCornerPathLength(const Vector3f& position, int count, const uint8_t* cornerFlags,
    const Vector3f* corners, const PathCorridor& corridor);

constexpr int kCrowdMaxBoundarySegments = 8;
constexpr int kCrowdMaxNeighbours = 8;
constexpr int kCrowdMaxCorners = 4;

struct CrowdBoundarySegment
{
    Vector3f start;
    Vector3f end;
    float distance;
};

// Wall segments cached around an agent. Only the first segmentCount entries hold data.
struct CrowdLocalBoundary
{
    Vector3f centre = Vector3f(FLT_MAX, FLT_MAX, FLT_MAX);
    PolyRef polygon = 0;
    float range = 0.0f;
    CrowdBoundarySegment segments[kCrowdMaxBoundarySegments] = {};
    int segmentCount = 0;

    void Reset()
    {
        // No agent stands at FLT_MAX, so a reset boundary cannot pass for one gathered nearby.
        centre = Vector3f(FLT_MAX, FLT_MAX, FLT_MAX);
        polygon = 0;
        range = 0.0f;
        // The old segments stay in the array; the zero count alone makes them void.
        segmentCount = 0;
    }
};

struct CrowdNeighbour
{
    CrowdHandle handle;
    float key;
};

// Exclusive states, not bits. A request goes from requesting to waiting once its search is
// accepted, and back to none on success or failure, at which point its queue entry is removed.
enum : uint8_t
{
    kCrowdTargetNone = 0,
    kCrowdTargetRequesting = 1,
    kCrowdTargetWaitingForPath = 2,
};

// StartOffMeshLinks moves an agent to waiting when it is close to a link, to off-mesh when it gets
// the link, and from waiting back to walking when it is no longer close.
enum : uint8_t
{
    kCrowdAgentIdle = 0,
    kCrowdAgentWalking = 1,
    kCrowdAgentOffMesh = 2,
    kCrowdAgentWaitingOffMesh = 3,
};

// Independent bits, combined in CrowdAgent::flags. The queued bit must stay set while the agent is
// in the request queue, or UpdatePathRequests drops the entry without a search. The replan bit
// asks the next main-thread stretch of the step to request the path again.
enum : uint8_t
{
    kCrowdAgentActive = 1,
    kCrowdAgentBraking = 2,
    kCrowdAgentQueued = 4,
    kCrowdAgentStopped = 8,
    kCrowdAgentHasDestination = 16,
    kCrowdAgentReplan = 32,
};

struct CrowdAgent
{
    PathCorridor corridor;
    CrowdLocalBoundary boundary;
    CrowdAgentParams params;
    CrowdNeighbour neighbours[kCrowdMaxNeighbours] = {};
    int32_t neighbourCount = 0;  // the next free slot while the slot is free
    // The three corner arrays run in parallel and are valid up to cornerCount; an off-mesh link is
    // looked for only at the last valid corner.
    PolyRef cornerPolys[kCrowdMaxCorners] = {};
    Vector3f cornerPositions[kCrowdMaxCorners] = {};
    uint8_t cornerFlags[kCrowdMaxCorners] = {};
    int32_t cornerCount = 0;
    Vector3f position = Vector3f::zero;
    Vector3f displacement = Vector3f::zero;
    Vector3f desiredVelocity = Vector3f::zero;
    Vector3f velocity = Vector3f::zero;
    Vector3f newVelocity = Vector3f::zero;
    Vector3f previousPosition = Vector3f::zero;  // the achieved velocity after a step
    float remainingDistance = -1.0f;
    // Seconds since the last topology optimisation, counted only while the agent walks a corridor
    // of three or more polygons.
    float topologyOptimizationTime = 0.0f;
    float desiredSpeed = 0.0f;
    // The point as asked for; the next two fields hold its nearest point on the mesh and that
    // point's polygon, 0 if none was found.
    Vector3f requestedDestination = Vector3f::zero;
    Vector3f projectedDestination = Vector3f::zero;
    PolyRef destinationPoly = 0;
    uint8_t targetState = kCrowdTargetNone;
    uint8_t state = kCrowdAgentIdle;
    uint8_t flags = 0;
    uint16_t version = 1;

    bool IsActive() const { return (flags & kCrowdAgentActive) != 0; }
};

// A crossing in two legs: from initialPoint, where the agent stood when it began, to start, then
// on to end. A link of 0 means no crossing; progress and length are both distances.
struct OffMeshLinkTraversal
{
    Vector3f initialPoint = Vector3f::zero;
    Vector3f start = Vector3f::zero;
    Vector3f end = Vector3f::zero;
    PolyRef link = 0;
    float progress = 0.0f;
    float length = 0.0f;
};

enum : int32_t
{
    // Marks an unused slot, which CollectActiveObstacles passes over.
    kCrowdObstacleFree = 0,
    kCrowdObstacleCapsule = 1,
    kCrowdObstacleBox = 2,
};

struct CrowdObstacle
{
    Vector3f position = Vector3f::zero;
    Vector3f velocity = Vector3f::zero;
    Vector3f extents = Vector3f::zero;
    // Half size of the axis-aligned bounds; the proximity grid uses its x and z.
    Vector3f boundingHalfExtents = Vector3f::zero;
    Vector3f axes[3] = {Vector3f::zero, Vector3f::zero, Vector3f::zero};
    int32_t kind = kCrowdObstacleFree;
    int32_t next = 0;
    int32_t version = 1;
};

Vector3f GetObstacleBoundingHalfExtents(const CrowdObstacle& obstacle);

struct ObstacleAvoidanceParams
{
    float velocityBias = 0.7f;
    float weightDesiredVelocity = 0.2f;
    float weightCurrentVelocity = 0.1f;
    float weightTimeToImpact = 2.0f;
    uint8_t adaptiveDivisions = 7;
    uint8_t adaptiveRings = 3;
    uint8_t adaptiveDepth = 3;
};
