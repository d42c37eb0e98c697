// The 2D physics module's interface as other engine code sees it. The module installs its manager
// when its initialise callback runs and removes it at clean-up; until then the getter answers null.
#pragma once

#include <cstdint>

#include "Modules/Physics2D/Public/Physics2DParticleTypes.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class Collider2D;
class GameObject;
class Rigidbody2D;
struct PhysicsContactPair2D;
struct RaycastHit2D;
struct ScriptingObject;

class IPhysics2D
{
public:
    IPhysics2D() = default;
    IPhysics2D(const IPhysics2D&) = delete;
    IPhysics2D& operator=(const IPhysics2D&) = delete;
    virtual ~IPhysics2D() {}

    // With auto simulation, steps the default world by the fixed step.
    virtual void FixedUpdate() = 0;
    // Writes interpolated and extrapolated poses of the default world between its steps.
    virtual void Update() = 0;
    // The managed collision object of a collision message, seen from the pair's receiver.
    virtual ScriptingObject* CreateCollision2D(const PhysicsContactPair2D& pair) = 0;
    // A 3D ray against a world's colliders, nearest in depth first; at most capacity hits.
    virtual int GetRayIntersection(int32_t handle, const Vector3f& origin, const Vector3f& direction, float distance,
        int32_t layerMask, RaycastHit2D* results, int capacity) = 0;
    // The game object of a hit collider's rigid body, else of the collider; null for none.
    virtual GameObject* GetHitGameObject(int32_t colliderInstanceID) = 0;
    virtual Vector2f GetRigidbodyVelocity(const Rigidbody2D& rigidbody) = 0;
    virtual bool IsRigidbodyKinematic(const Rigidbody2D& rigidbody) = 0;
    // Synchronises changed transforms when the settings ask for it.
    virtual void AutoSyncTransforms() = 0;
    virtual void SetAutoSyncTransforms(bool value) = 0;
    virtual bool GetAutoSyncTransforms() = 0;

    // A new world; its handle is never 0 (no world) nor -1 (released).
    virtual int32_t CreatePhysicsScene() = 0;
    // Releases a world made by CreatePhysicsScene; false for the default world and unknown handles.
    virtual bool DestroyPhysicsScene(int32_t handle) = 0;
    virtual bool IsDefaultPhysicsScene(int32_t handle) = 0;
    // The world every scene without a world of its own simulates in.
    virtual int32_t GetDefaultPhysicsScene() = 0;
    // The world of the scene holding the game object (the default one outside any scene).
    virtual int32_t GetPhysicsSceneHandle(GameObject& gameObject) = 0;

    // For each particle, the first collider of the world its swept circle hits in the step, and
    // the pushes on the hit dynamic bodies. Particles whose index is not below particleCount are
    // ignored.
    virtual void QueryParticleCollisions(int32_t handle, const float dt[4], const ParticleBlock2D* blocks,
        int blockCount, int particleCount, const ParticleCollisionParameters2D& parameters,
        dynamic_array<ParticleCollision2D>& collisions, dynamic_array<ParticleForce2D>& forces) = 0;
    virtual void ApplyParticleForces(const ParticleForce2D* forces, int count) = 0;
    // Sets the flag of each particle that starts inside, or sweeps through, a given non-trigger
    // collider; flags are never cleared.
    virtual void TestParticleTriggers(ParticleTriggerBlock2D* blocks, int blockCount, Collider2D* const* colliders,
        int colliderCount) = 0;
};

IPhysics2D* GetIPhysics2D();
void SetIPhysics2D(IPhysics2D* physics);
