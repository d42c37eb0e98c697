// Scene queries of the 3D physics: raycasts and overlaps against a physics scene named by its
// handle, filtered by layer mask, trigger interaction, ignored colliders and the bodies'
// collision switches. A handle that names no scene finds nothing.
#pragma once

#include <cstdint>

#include "Modules/Physics/Public/PhysicsModule.h"
#include "Platform/PhysicsKit/PxKit.h"
#include "Runtime/Camera/IRaycast.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Utilities/dynamic_array.h"

class Collider;

// The pre- and post-filter every query shares.
class CastFilter : public physx::PxQueryFilterCallback
{
public:
    CastFilter(physx::PxQueryHitType::Enum hitType, uint32_t layerMask, int32_t triggerInteraction);
    physx::PxQueryHitType::Enum preFilter(const physx::PxFilterData& filterData, const physx::PxShape* shape,
        const physx::PxRigidActor* actor, physx::PxU32& queryFlags) override;
    // Drops hits at distance 0: shapes that already hold the ray's origin.
    physx::PxQueryHitType::Enum postFilter(const physx::PxFilterData& filterData,
        const physx::PxQueryHit& hit) override;

protected:
    physx::PxQueryHitType::Enum m_HitType;
    const physx::PxRigidActor* m_IgnoredActor;
    uint32_t m_LayerMask;
    bool m_HitTriggers;
};

class PhysicsQuery
{
public:
    using ColliderCollector = PhysicsColliderCollector;

    bool RaycastTest(int32_t sceneHandle, const Ray& ray, float distance, uint32_t layerMask,
        int32_t triggerInteraction) const;
    // The record is left untouched without a hit.
    bool Raycast(int32_t sceneHandle, const Ray& ray, float distance, RaycastHit& hit, uint32_t layerMask,
        int32_t triggerInteraction) const;
    void RaycastAll(int32_t sceneHandle, const Ray& ray, float distance, uint32_t layerMask, int32_t triggerInteraction,
        dynamic_array<RaycastHit>& hits) const;
    // At most count hits into hits[0..n-1]; the rest of the array is left as it was.
    int32_t RaycastNonAlloc(int32_t sceneHandle, const Ray& ray, RaycastHit* hits, int32_t count, float distance,
        uint32_t layerMask, int32_t triggerInteraction) const;
    void OverlapSphere(int32_t sceneHandle, const Vector3f& center, float radius, uint32_t layerMask,
        int32_t triggerInteraction, dynamic_array<Collider*>& colliders) const;
    void OverlapBoxWithCollector(int32_t sceneHandle, const Vector3f& center, const Vector3f& halfExtents,
        const Quaternionf& rotation, uint32_t layerMask, int32_t triggerInteraction,
        ColliderCollector& collector) const;
};

// Particle collision and the forces of particle hits on bodies (the raycast service's particle side).
void PhysicsParticleWorldCollision(int32_t sceneHandle, const float timeSteps[4], const ParticleQueryBlock* blocks,
    size_t blockCount, const ParticleCollisionSettings& settings, int32_t particleCount,
    dynamic_array<ParticleCollision>& collisions, dynamic_array<ParticleForce>& forces);
void PhysicsParticleSegmentsHitAny(ParticleSegmentBlock* blocks, size_t blockCount, Object* const* colliders,
    size_t colliderCount);
void PhysicsApplyParticleForces(const dynamic_array<ParticleForce>& forces);

// The query service cameras and UI use; installed while the physics manager class is up.
IRaycast& GetPhysicsRaycastService();
