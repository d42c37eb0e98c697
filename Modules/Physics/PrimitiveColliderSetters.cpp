// The primitive colliders' setters: each waits for the physics jobs, stores the value and brings the
// shape's geometry or pose up to date.
#include "Modules/Physics/Collider.h"

#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Transform/Transform.h"

// The new size is stored even when no physics manager exists; only the wait is skipped then. The
// size goes to UpdateGeometry, while a new centre needs UpdatePose, because it moves the shape
// without changing its dimensions.
void BoxCollider::SetSize(const Vector3f& size)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->WaitForPhysicsJobs();
    m_Size = size;
    UpdateGeometry();
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->WaitForPhysicsJobs();
    m_Center = center;
    UpdatePose(true);
}

void SphereCollider::SetRadius(float radius)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->WaitForPhysicsJobs();
    m_Radius = radius;
    UpdateGeometry();
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->WaitForPhysicsJobs();
    m_Center = center;
    UpdatePose(true);
}

void CapsuleCollider::SetRadius(float radius)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->WaitForPhysicsJobs();
    m_Radius = radius;
    UpdateGeometry();
}

// Unlike the other setters, this one edits the live shape itself. Without a shape, or when
// GetGeometry fails, the new height stays stored in m_Height and nothing else happens.
void CapsuleCollider::SetHeight(float height)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->WaitForPhysicsJobs();
    m_Height = height;
    physx::PxShape* shape = GetShape();
    if (!shape)
        return;
    // Only the half height changes: the shape keeps the radius its geometry has.
    physx::PxGeometry geometry;
    Vector3f center;
    physx::PxQuat rotation;
    // The centre and rotation are by-products that go unused here; only the half height of the
    // geometry worked out for the object's lossy scale is taken.
    if (!GetGeometry(GetGameObject().QueryTransform()->GetLossyScale(), geometry, center, rotation))
        return;
    physx::PxGeometry current = shape->getGeometry();
    current.halfHeight = geometry.halfHeight;
    // The body's inertia depends on its shapes, so it is refreshed only once the shape has
    // accepted the new geometry. A collider without an attached body has no mass to update.
    if (shape->setGeometry(current) && GetAttachedRigidbody())
        GetAttachedRigidbody()->UpdateMassDistribution();
}

void CapsuleCollider::SetDirection(int32_t direction)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->WaitForPhysicsJobs();
    m_Direction = direction;
    // The direction only turns the capsule, so the pose is updated and the geometry stays.
    UpdatePose(true);
}

void CapsuleCollider::SetCenter(const Vector3f& center)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->WaitForPhysicsJobs();
    m_Center = center;
    UpdatePose(true);
}
