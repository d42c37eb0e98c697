// The records 2D queries share with managed code and other modules: the query filter and the hit
// record, in the layouts managed arrays and by-reference arguments use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Vector2.h"

// Which colliders a query keeps. Depths are world z; angles are degrees of the hit normal.
struct ContactFilter2D
{
    bool useTriggers = false;
    bool useLayerMask = false;
    bool useDepth = false;
    bool useOutsideDepth = false;
    bool useNormalAngle = false;
    bool useOutsideNormalAngle = false;
    int32_t layerMask = 0;
    float minDepth = 0.0f;
    float maxDepth = 0.0f;
    float minNormalAngle = 0.0f;
    float maxNormalAngle = 0.0f;
};
static_assert(offsetof(ContactFilter2D, layerMask) == 8, "the managed filter's layer mask sits at 8");
static_assert(sizeof(ContactFilter2D) == 28, "the managed filter's size");

// One hit; all zero means none.
struct RaycastHit2D
{
    Vector2f centroid;
    Vector2f point;
    Vector2f normal;
    float distance = 0.0f;
    float fraction = 0.0f;
    int32_t collider = 0;
};
static_assert(sizeof(RaycastHit2D) == 36, "the managed hit record is 36 bytes");
