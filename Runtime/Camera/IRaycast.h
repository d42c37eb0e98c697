// The raycast service a 3D physics module installs, so cameras and UI pick objects without linking
// to it; a service that finds nothing until one is installed.
#pragma once

#include <cstdint>

#include "Runtime/Geometry/Ray.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class GameObject;

// One hit of a ray; the block the scripts see (44 bytes).
struct RaycastHit
{
    Vector3f point;
    Vector3f normal;
    int32_t faceIndex = -1;
    float distance = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    int32_t collider = 0;  // instance ID of the hit collider, 0 when none
};

static_assert(sizeof(RaycastHit) == 44, "RaycastHit is shared with managed code as a block");

// Trigger interaction of a query: 0 the manager's setting, 1 ignore triggers, 2 report them.
enum QueryTriggerInteraction : int32_t
{
    kQueryTriggerUseGlobal = 0,
    kQueryTriggerIgnore = 1,
    kQueryTriggerCollide = 2
};

class IRaycast
{
public:
    virtual ~IRaycast() = default;
    // The closest blocking hit along the unit ray within distance.
    virtual bool Raycast(int32_t sceneHandle, const Ray& ray, uint32_t layerMask, int32_t triggerInteraction,
        RaycastHit& hit, float distance) = 0;
    // Every hit along the ray, appended in the order found (not by distance).
    virtual void RaycastAll(int32_t sceneHandle, const Ray& ray, uint32_t layerMask, int32_t triggerInteraction,
        dynamic_array<RaycastHit>& hits, float distance) = 0;
    // The object a hit belongs to: its collider's body's object, else the collider's; null when gone.
    virtual GameObject* GetHitGameObject(const RaycastHit& hit) = 0;
};

// Never null: a service that finds nothing until a module installs one.
IRaycast& GetRaycastInterface();
void SetRaycastInterface(IRaycast* service);
