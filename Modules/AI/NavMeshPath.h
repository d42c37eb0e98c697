// The record of a calculated polygon path, behind the scripting path object.
#pragma once

#include "Modules/AI/NavMesh/NavMeshTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

enum NavMeshPathStatus
{
    kPathComplete = 0,
    kPathPartial = 1,  // ends at the polygon closest to the target
    kPathInvalid = 2,
};

struct NavMeshPath
{
    int32_t stamp = 0;  // the mesh's off-mesh timestamp when it was calculated
    int32_t status = kPathInvalid;
    dynamic_array<PolyRef> polygons{kMemDynamicArray};
    Vector3f sourcePosition;
    Vector3f targetPosition;
};
