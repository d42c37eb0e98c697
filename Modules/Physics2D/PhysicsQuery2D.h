// Queries against a 2D world: lines, rays, 3D rays, points and circles, filtered per fixture,
// one result per collider, ordered by distance along the ray or by depth. Every query first brings
// bodies up to date with their transforms when automatic sync is on, and answers nothing for a
// missing or empty world or for a non-finite input (Box2D never sees one).
#pragma once

#include <cstdint>

#include "Modules/Physics2D/Public/Physics2DQueryTypes.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class Collider2D;
class PhysicsScene2D;

// Depths of +-infinity become +-FLT_MAX and are ordered; angles are kept in [0, 359.9999] and
// ordered.
ContactFilter2D NormalizeContactFilter2D(const ContactFilter2D& filter);
// The filter the 3D ray intersection uses: the layer mask and the depths the ray crosses.
ContactFilter2D CreateLayerDepthFilter2D(int32_t layerMask, float minDepth, float maxDepth);

namespace PhysicsQuery2D
{
    // A scene handle of the managed API: 0 is the default world.
    PhysicsScene2D* FindScene(int32_t handle);

    // Every hit of the line, sorted by fraction; a collider is reported once, at its nearest hit.
    // With start-in-colliders (forced, or the settings' option) colliders containing the start
    // come first with fraction 0. Hits go to results; the count is returned.
    int LinecastAll(PhysicsScene2D* scene, const Vector2f& start, const Vector2f& end, const ContactFilter2D& filter,
        const Collider2D* ignore, bool forceStartInColliders, dynamic_array<RaycastHit2D>& results);
    // The direction is normalised; an infinite distance casts 100000 units and reports fractions
    // as distances.
    int RaycastAll(PhysicsScene2D* scene, const Vector2f& origin, const Vector2f& direction, float distance,
        const ContactFilter2D& filter, const Collider2D* ignore, bool forceStartInColliders,
        dynamic_array<RaycastHit2D>& results);

    // The array forms copy the nearest hits up to the capacity and return how many they copied.
    int Linecast(int32_t handle, const Vector2f& start, const Vector2f& end, const ContactFilter2D& filter,
        RaycastHit2D* results, int capacity);
    int Raycast(int32_t handle, const Vector2f& origin, const Vector2f& direction, float distance,
        const ContactFilter2D& filter, RaycastHit2D* results, int capacity);
    // The first hit, or an all-zero record.
    RaycastHit2D Linecast(int32_t handle, const Vector2f& start, const Vector2f& end, const ContactFilter2D& filter);
    RaycastHit2D Raycast(int32_t handle, const Vector2f& origin, const Vector2f& direction, float distance,
        const ContactFilter2D& filter);

    // A 3D ray through the 2D world: colliders are planes at their depths, met in ray order.
    int GetRayIntersectionAll(int32_t handle, const Vector3f& origin, const Vector3f& direction, float distance,
        int32_t layerMask, dynamic_array<RaycastHit2D>& results);
    int GetRayIntersection(int32_t handle, const Vector3f& origin, const Vector3f& direction, float distance,
        int32_t layerMask, RaycastHit2D* results, int capacity);

    // Colliders containing the point, or overlapping the circle, in ascending depth.
    int OverlapPointAll(int32_t handle, const Vector2f& point, const ContactFilter2D& filter,
        dynamic_array<Collider2D*>& results);
    int OverlapCircleAll(int32_t handle, const Vector2f& center, float radius, const ContactFilter2D& filter,
        dynamic_array<Collider2D*>& results);
    // The first collider of the ordered result, or null.
    Collider2D* OverlapPoint(int32_t handle, const Vector2f& point, const ContactFilter2D& filter);

    // Whether the collider touches a collider on one of the layers of the mask.
    bool IsTouchingLayers(const Collider2D& collider, int32_t layerMask);
}
