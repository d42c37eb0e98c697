// The raycast service a 3D physics module installs, so cameras and UI pick objects without linking
// to it; a service that finds nothing until one is installed.
#pragma once

#include <cstdint>

#include "Runtime/Geometry/Ray.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class GameObject;
class Object;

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

// Four particles side by side, one value of each per particle.
struct ParticleQueryBlock
{
    int32_t index[4];
    float startX[4], startY[4], startZ[4];
    float endX[4], endY[4], endZ[4];
    float radius[4];
};

// A block of four segments and their answers of a yes/no test (the index group is not read).
struct ParticleSegmentBlock
{
    ParticleQueryBlock segments;
    int32_t hit[4];  // 1 when the segment's sphere touches a collider, else 0
};

struct ParticleCollisionSettings
{
    int32_t layerMask = -1;
    int32_t maxCandidates = 0;  // colliders considered at most
    float colliderForce = 0.0f;
    uint8_t dynamicColliders = 0;  // also collide with bodies
    uint8_t forceScalesWithSize = 0;
    uint8_t forceScalesWithSpeed = 0;
    uint8_t forceScalesWithAngle = 0;
};

struct ParticleCollision
{
    int32_t particleIndex;
    Vector3f start;
    Vector3f direction;  // unit
    Vector3f normal;
    Vector3f position;
    int32_t collider;        // instance ID
    int32_t bodyOrCollider;  // instance ID of the collider's body, else of the collider
};

struct ParticleForce
{
    Vector3f force;
    Vector3f position;
    Object* body;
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
    // Sweeps each particle's sphere from its start to its end against the scene's colliders (triggers
    // skipped); timeSteps holds one step per position in a block. Forces on bodies only while playing.
    virtual void ParticleWorldCollision(int32_t sceneHandle, const float timeSteps[4], const ParticleQueryBlock* blocks,
        size_t blockCount, const ParticleCollisionSettings& settings, int32_t particleCount,
        dynamic_array<ParticleCollision>& collisions, dynamic_array<ParticleForce>& forces) = 0;
    // For each segment, whether a sphere of its radius swept along it touches any of the given colliders
    // (triggers included); colliders that are inactive or have no shape are left out.
    virtual void ParticleSegmentsHitAny(ParticleSegmentBlock* blocks, size_t blockCount, Object* const* colliders,
        size_t colliderCount) = 0;
    // Each force at its position on its body (as a force).
    virtual void ApplyForcesAtPositions(const dynamic_array<ParticleForce>& forces) = 0;
};

// Never null: a service that finds nothing until a module installs one.
IRaycast& GetRaycastInterface();
void SetRaycastInterface(IRaycast* service);
