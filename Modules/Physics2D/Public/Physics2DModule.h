// The 2D physics module as engine code below it sees it. Until the module installs its manager (and
// again after clean-up) the getter answers a do-nothing object, so callers never check for null.
#pragma once

#include <cstdint>

#include "Modules/Physics2D/Public/Physics2DParticleTypes.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/dynamic_array.h"

class GameObject;
class Object;
class Rigidbody2D;
struct Vector3f;

class IPhysics2D
{
public:
    IPhysics2D() = default;
    IPhysics2D(const IPhysics2D&) = delete;
    IPhysics2D& operator=(const IPhysics2D&) = delete;
    virtual ~IPhysics2D() {}

    // A new world; its handle is never -1 (released). 0 (no world of its own) without the module.
    virtual int32_t CreatePhysicsScene() = 0;
    // Releases a world made by CreatePhysicsScene; false for the default world and unknown handles.
    virtual bool DestroyPhysicsScene(int32_t handle) = 0;
    virtual bool IsDefaultPhysicsScene(int32_t handle) = 0;
    // The game object of the first collider a ray hits in the world of the object's scene; null
    // without a hit or without the module.
    virtual GameObject* RaycastGameObject(GameObject& inSceneOf, const Vector3f& origin, const Vector3f& direction,
        float distance, int32_t layerMask) = 0;
    // Brings bodies up to date with moved transforms when the settings ask for it. Queries made on
    // other threads never do it themselves: call this on the main thread before jobs query.
    virtual void AutoSyncTransforms() {}
    // The auto-sync setting: queries run from jobs need it off, or a query made on the main thread
    // while it helps with the jobs would move bodies the other jobs read.
    virtual bool GetAutoSyncTransforms() { return false; }
    virtual void SetAutoSyncTransforms(bool value) { (void)value; }

    // Particle collisions: the world of the object's scene (-1 without the module), the first collider
    // each swept particle meets, and the forces of those hits applied to their bodies.
    virtual int32_t GetPhysicsSceneHandle(GameObject& gameObject)
    {
        (void)gameObject;
        return -1;
    }
    virtual void QueryParticleCollisions(int32_t handle, const float dt[4], const ParticleBlock2D* blocks,
        int blockCount, int particleCount, const ParticleCollisionParameters2D& parameters,
        dynamic_array<ParticleCollision2D>& collisions, dynamic_array<ParticleForce2D>& forces)
    {
        (void)handle, (void)dt, (void)blocks, (void)blockCount, (void)particleCount, (void)parameters, (void)collisions,
            (void)forces;
    }
    virtual void ApplyParticleForces(const ParticleForce2D* forces, int count) { (void)forces, (void)count; }
    // Sets inside for each particle whose segment touches one of the colliders (Collider2D objects;
    // others and triggers are skipped).
    virtual void TestParticleTriggers(ParticleTriggerBlock2D* blocks, int blockCount, Object* const* colliders,
        int colliderCount)
    {
        (void)blocks, (void)blockCount, (void)colliders, (void)colliderCount;
    }

    // A body's type (1 kinematic) and linear velocity, read for a particle emitter riding it; -1 (no
    // body) and zero without the module.
    virtual int32_t GetBodyType(const Rigidbody2D& rigidbody)
    {
        (void)rigidbody;
        return -1;
    }
    virtual Vector2f GetRigidbodyVelocity(const Rigidbody2D& rigidbody)
    {
        (void)rigidbody;
        return Vector2f(0.0f, 0.0f);
    }
};

IPhysics2D& GetPhysics2DModule();
// Installs the module's object; null puts the do-nothing one back.
void SetPhysics2DModule(IPhysics2D* module);
