// The native halves of the internal calls of LudexEngine.Transform, LudexEngine.Component and
// LudexEngine.Behaviour: the small pieces of logic they add to the transform operations.
#pragma once

#include "Runtime/Math/Vector3.h"

class Transform;

namespace TransformBindings
{
    // keepWorld true: the world pose stays; false: the local values stay. A null parent makes a root.
    void SetParent(Transform& transform, Transform* parent, bool keepWorld);
    // The child at the index; LudexException "Transform child out of bounds" outside the range.
    Transform& GetChild(Transform& transform, int index);
    // True when the transform is the parent or lies below it.
    bool IsChildOf(Transform& transform, Transform& parent);
    // Turns the forward axis towards the world point with the up vector; a point at the position
    // changes nothing.
    void LookAt(Transform& transform, const Vector3f& worldPoint, const Vector3f& worldUp);
}
