#include "Modules/Physics/Rigidbody.h"

#include <cmath>

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsSerialize.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

LUDEX_IMPLEMENT_MODULE_CLASS(Rigidbody, Component, 54, "", "Physics")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(Rigidbody)

namespace
{
    physx::PxTransform PoseOfTransform(const Transform& transform)
    {
        Vector3f position;
        Quaternionf rotation;
        transform.GetPositionAndRotation(position, rotation);
        return physx::PxTransform(physx::PxVec3(position.x, position.y, position.z),
            physx::PxQuat(rotation.x, rotation.y, rotation.z, rotation.w));
    }

    void CollectCollidersBelow(Transform& transform, dynamic_array<Collider*>& out)
    {
        GameObject* go = transform.GetGameObjectPtr();
        if (go)
            for (int c = 0; c < go->GetComponentCount(); ++c)
                if (Collider* collider = dynamic_ludex_cast<Collider>(go->GetComponentAtIndex(c)))
                    out.push_back(collider);
        for (int i = 0; i < transform.GetChildrenCount(); ++i)
            CollectCollidersBelow(transform.GetChild(i), out);
    }
}

Rigidbody::Rigidbody(MemLabelId label, ObjectCreationMode mode)
    : Component(label, mode)
    , m_Mass(1.0f)
    , m_Drag(0.0f)
    , m_AngularDrag(0.05f)
    , m_UseGravity(true)
    , m_IsKinematic(false)
    , m_Interpolate(0)
    , m_Constraints(0)
    , m_CollisionDetection(0)
    , m_Actor(nullptr)
    , m_Scene(nullptr)
    , m_ParentBody(nullptr)
{
    m_Interpolation.body = this;
    m_Interpolation.node.owner = &m_Interpolation;
    m_DepthNode.owner = this;
}

Rigidbody::~Rigidbody()
{
    ReleaseActor();
}

void Rigidbody::Reset()
{
    Super::Reset();
    m_Mass = 1.0f;
    m_Drag = 0.0f;
    m_AngularDrag = 0.05f;
    m_UseGravity = true;
    m_IsKinematic = false;
    m_Interpolate = 0;
    m_Constraints = 0;
    m_CollisionDetection = 0;
}

void Rigidbody::CheckConsistency()
{
    Super::CheckConsistency();
    if (!(m_Mass >= 1e-7f))
        m_Mass = 1e-7f;
    if (!(m_Mass <= 1e9f))
        m_Mass = 1e9f;
    if (!(m_Drag >= 0.0f) || !std::isfinite(m_Drag))
        m_Drag = 0.0f;
    if (!(m_AngularDrag >= 0.0f) || !std::isfinite(m_AngularDrag))
        m_AngularDrag = 0.0f;
    if (m_Interpolate < 0 || m_Interpolate > 2)
        m_Interpolate = 0;
    m_Constraints &= 0x7E;
}

template<class TransferFunction>
void Rigidbody::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    TransferPhysicsBool(transfer, m_UseGravity, "m_UseGravity");
    TransferPhysicsBool(transfer, m_IsKinematic, "m_IsKinematic");
    uint8_t interpolate = uint8_t(m_Interpolate);
    transfer.Transfer(interpolate, "m_Interpolate");
    m_Interpolate = interpolate;
    transfer.Align();
    transfer.Transfer(m_Constraints, "m_Constraints");
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(Rigidbody)

void Rigidbody::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    if (!GetGameObjectPtr() || !GetGameObject().IsActive())
        return;
    if (!m_Actor)
        CreateActor();
    else
        ApplyActorSettings();
}

void Rigidbody::Deactivate(int32_t deactivateMode)
{
    Super::Deactivate(deactivateMode);
    if (!m_Actor)
        return;
    ReleaseActor();
    RecreateColliders(this);
}

void Rigidbody::WillDestroyComponent()
{
    Super::WillDestroyComponent();
    if (!m_Actor)
        return;
    ReleaseActor();
    RecreateColliders(this);
}

void Rigidbody::CreateActor()
{
    physx::PxPhysics* physics = GetPhysicsKit();
    Transform* transform = GetGameObject().QueryTransform();
    if (!physics || !transform)
        return;
    PhysicsScene* scene = PhysicsManager::GetPhysicsSceneOfGameObject(GetGameObject());
    if (!scene || !scene->GetKitScene())
        return;
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->WaitForPhysicsJobs();
    m_Actor = physics->createRigidDynamic(PoseOfTransform(*transform));
    if (!m_Actor)
        return;
    m_Actor->userData = this;
    m_Scene = scene;
    ApplyActorSettings();
    scene->GetKitScene()->addActor(*m_Actor);
    scene->SetBodyDepthBucket(*this);
    if (m_Interpolate != 0)
    {
        m_Interpolation.reset = true;
        scene->GetInterpolationList().PushBack(m_Interpolation.node);
    }
    PhysicsManager::SetBodyTransformInterest(*this, true);
    FindParentBody(nullptr);
    RecreateColliders(nullptr);
}

void Rigidbody::ReleaseActor()
{
    if (!m_Actor)
        return;
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->WaitForPhysicsJobs();
    if (m_Scene)
        m_Scene->RemoveTriggerPairsOfBody(*this);
    PhysicsManager::SetBodyTransformInterest(*this, false);
    m_DepthNode.RemoveFromList();
    m_Interpolation.node.RemoveFromList();
    m_Actor->userData = nullptr;
    m_Actor->release();
    m_Actor = nullptr;
    m_Scene = nullptr;
    m_ParentBody = nullptr;
}

void Rigidbody::ApplyActorSettings()
{
    if (!m_Actor)
        return;
    const PhysicsManager* manager = GetPhysicsManager();
    m_Actor->setMass(m_Mass);
    m_Actor->setLinearDamping(m_Drag);
    m_Actor->setAngularDamping(m_AngularDrag);
    m_Actor->setSleepThreshold(manager ? manager->GetSleepThreshold() : 0.005f);
    m_Actor->setSolverIterationCounts(physx::PxU32(manager ? manager->GetDefaultSolverIterations() : 6),
        physx::PxU32(manager ? manager->GetDefaultSolverVelocityIterations() : 1));
    m_Actor->setMaxAngularVelocity(manager ? manager->GetDefaultMaxAngularSpeed() : 50.0f);
    m_Actor->setRigidBodyFlag(physx::PxRigidBodyFlag::eKINEMATIC, m_IsKinematic);
    m_Actor->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, !m_UseGravity);
    m_Actor->setRigidBodyFlag(physx::PxRigidBodyFlag::eENABLE_CCD, m_CollisionDetection != 0 && !m_IsKinematic);
    ApplyConstraints();
}

void Rigidbody::RecreateColliders(const Rigidbody* excluded)
{
    Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr;
    if (!transform)
        return;
    dynamic_array<Collider*> colliders(kMemTempAlloc);
    CollectCollidersBelow(*transform, colliders);
    for (Collider* collider : colliders)
        collider->Recreate(excluded);
}

void Rigidbody::FindParentBody(const Rigidbody* excluded)
{
    m_ParentBody = nullptr;
    Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr;
    for (Transform* parent = transform ? transform->GetParent() : nullptr; parent; parent = parent->GetParent())
    {
        GameObject* go = parent->GetGameObjectPtr();
        Rigidbody* body = go ? go->QueryComponent<Rigidbody>() : nullptr;
        if (body && body != excluded && body->GetActor())
        {
            m_ParentBody = body;
            return;
        }
    }
}

void Rigidbody::SetMass(float mass)
{
    m_Mass = mass;
    CheckConsistency();
    if (m_Actor)
        m_Actor->setMass(m_Mass);
}

void Rigidbody::SetUseGravity(bool value)
{
    m_UseGravity = value;
    if (m_Actor)
        m_Actor->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, !value);
}

void Rigidbody::SetIsKinematic(bool value)
{
    m_IsKinematic = value;
    if (m_Actor)
        ApplyActorSettings();
}

void Rigidbody::SetInterpolate(int32_t mode)
{
    m_Interpolate = mode >= 0 && mode <= 2 ? mode : 0;
    if (!m_Scene)
        return;
    if (m_Interpolate == 0)
        m_Interpolation.node.RemoveFromList();
    else if (!m_Interpolation.node.IsInList())
    {
        m_Interpolation.reset = true;
        m_Scene->GetInterpolationList().PushBack(m_Interpolation.node);
    }
}

void Rigidbody::SetConstraints(int32_t constraints)
{
    m_Constraints = constraints & 0x7E;
    ApplyConstraints();
}

void Rigidbody::ApplyConstraints()
{
    if (m_Actor)
        m_Actor->setRigidDynamicLockFlags(physx::PxU32(m_Constraints >> 1) & 63u);
}

Vector3f Rigidbody::GetVelocity() const
{
    if (!m_Actor)
        return Vector3f(0, 0, 0);
    const physx::PxVec3 v = m_Actor->getLinearVelocity();
    return Vector3f(v.x, v.y, v.z);
}

void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    if (m_Actor)
        m_Actor->setLinearVelocity(physx::PxVec3(velocity.x, velocity.y, velocity.z), true);
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    if (!m_Actor)
        return Vector3f(0, 0, 0);
    const physx::PxVec3 v = m_Actor->getAngularVelocity();
    return Vector3f(v.x, v.y, v.z);
}

bool Rigidbody::IsSleeping() const
{
    return !m_Actor || m_Actor->isSleeping();
}

void Rigidbody::WakeUp()
{
    if (m_Actor)
        m_Actor->wakeUp();
}

void Rigidbody::Teleported()
{
    m_Interpolation.reset = true;
}

void Rigidbody::SyncPoseFromTransform(bool teleport)
{
    Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr;
    if (!m_Actor || !transform)
        return;
    const physx::PxTransform pose = PoseOfTransform(*transform);
    if (m_IsKinematic)
        m_Actor->setKinematicTarget(pose);
    if (teleport || !m_IsKinematic)
    {
        m_Actor->setGlobalPose(pose, true);
        Teleported();
    }
}

void Rigidbody::SetPositionInternal(const Vector3f& position, bool teleport, bool)
{
    if (!m_Actor)
        return;
    physx::PxTransform pose = m_Actor->getGlobalPose();
    pose.p = physx::PxVec3(position.x, position.y, position.z);
    if (m_IsKinematic)
        m_Actor->setKinematicTarget(pose);
    if (teleport || !m_IsKinematic)
    {
        m_Actor->setGlobalPose(pose, true);
        Teleported();
    }
}

void Rigidbody::SetRotationInternal(const Quaternionf& rotation, bool teleport, bool)
{
    if (!m_Actor)
        return;
    physx::PxTransform pose = m_Actor->getGlobalPose();
    pose.q = physx::PxQuat(rotation.x, rotation.y, rotation.z, rotation.w);
    if (m_IsKinematic)
        m_Actor->setKinematicTarget(pose);
    if (teleport || !m_IsKinematic)
    {
        m_Actor->setGlobalPose(pose, true);
        Teleported();
    }
}
