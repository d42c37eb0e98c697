// A debugging record of the nodes a path search visited: their positions and parents.
#pragma once

#include "Modules/AI/Crowd/CrowdTypes.h"

struct PathQueryInfo
{
    CrowdHandle agent = 0;
    PolyRef startPoly = 0;
    PolyRef endPoly = 0;
    Vector3f startPoint = Vector3f::zero;
    Vector3f endPoint = Vector3f::zero;
    NavMeshVector<int32_t> parents;
    NavMeshVector<Vector3f> positions;
    int32_t nodeCount = 0;
};

// A slot holds at most one record (null when empty).
typedef PathQueryInfo* PathQueryInfoSlot;

void PathQueryInfoFree(PathQueryInfoSlot& slot);
void PathQueryInfoCopy(PathQueryInfoSlot& destination, const PathQueryInfoSlot& source);
void PathQueryInfoRecord(PathQueryInfoSlot& slot, PolyRef startPoly, PolyRef endPoly, const Vector3f& startPoint,
    const Vector3f& endPoint, const NavMeshQuery& query);
