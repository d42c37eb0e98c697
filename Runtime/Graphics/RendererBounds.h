// Bounds of a game object's renderer in the local space of the renderer's transform.
#pragma once

#include "Runtime/Geometry/AABB.h"

class GameObject;

// False with an empty box when the game object has no renderer or the renderer has no bounds.
bool GetRendererBoundsInLocalSpace(const GameObject& gameObject, AABB& out);
