// What an animator hands to the physics of its game object with "OnAnimatorMoveBuiltin": the root
// motion of the frame and whether a receiver already applied it.
#pragma once

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

struct RootMotionData
{
    Vector3f deltaPosition;
    Quaternionf targetRotation;
    float gravityWeight = 0.0f;
    bool didApply = false;
};
