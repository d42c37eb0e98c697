/*
 * Ties a body component to a kit actor. The members hold the settings, and setters store there
 * first, then pass the value on if an actor exists. AwakeFromLoad makes the actor on an active
 * object; deactivation and destruction release it, then recreate the colliders below so that they
 * look for another body. ApplyActorSettings pushes the stored settings, while
 * UpdateMassDistribution derives centre and inertia from the shapes and then has to freeze the
 * constrained axes again. Poses come from the Transform through SyncPoseFromTransform or from the
 * move methods, and m_FollowsTransform records which of them a kinematic body obeys.
 */
#include "Modules/Physics/Rigidbody.h"

#include <cmath>
#include <type_traits>

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsSerialize.h"
#include "Runtime/Animation/RootMotionData.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

LUDEX_IMPLEMENT_CLASS_FULL_IN_MODULE(Rigidbody, Component, 54, "", "Physics", &ProduceObjectOfType<Rigidbody>, false,
    false, &Rigidbody::InitializeClass, nullptr, nullptr)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(Rigidbody)

namespace
{
    // The Transform's scale is left out, since a kit pose holds only a position and a rotation.
    physx::PxTransform PoseOfTransform(const Transform& transform)
    {
        Vector3f position;
        Quaternionf rotation;
        transform.GetPositionAndRotation(position, rotation);
        return physx::PxTransform(physx::PxVec3(position.x, position.y, position.z),
            physx::PxQuat(rotation.x, rotation.y, rotation.z, rotation.w));
    }

    // Poses within 1e-5 in position and in rotation (either sign of the quaternion) count as equal.
    bool PosesEqual(const physx::PxTransform& a, const physx::PxTransform& b)
    {
        // The limit is squared because it is compared with squared lengths, which saves the square
        // roots.
        const float limit = 1e-5f * 1e-5f;
        const physx::PxVec3 d = a.p - b.p;
        if (d.dot(d) > limit)
            return false;
        // A quaternion and its negative are the same rotation. For (0, 0, 0, 1) against (0, 0, 0,
        // -1) the sum is 4 with sign 1 but 0 with sign -1, so the poses count as equal.
        auto squared = [](const physx::PxQuat& p, const physx::PxQuat& q, float sign) {
            const float x = p.x - sign * q.x, y = p.y - sign * q.y, z = p.z - sign * q.z, w = p.w - sign * q.w;
            return x * x + y * y + z * z + w * w;
        };
        return squared(a.q, b.q, 1.0f) <= limit || squared(a.q, b.q, -1.0f) <= limit;
    }

    // Appends the object's own colliders first, then those of its descendants. Nested bodies do
    // not stop the walk, so their colliders are in the list too, and callers must cope with that.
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

    // The nearest bodies below: an active child's body, else the bodies below a child without one.
    void CollectChildBodiesBelow(Transform& transform, dynamic_array<Rigidbody*>& out)
    {
        for (int i = 0; i < transform.GetChildrenCount(); ++i)
        {
            Transform& child = transform.GetChild(i);
            GameObject* go = child.GetGameObjectPtr();
            // A child whose body sits on an inactive object ends its branch: the body is not added
            // and nothing below it is searched.
            Rigidbody* body = go ? go->QueryComponent<Rigidbody>() : nullptr;
            if (!body)
                CollectChildBodiesBelow(child, out);
            else if (go->IsActive())
                out.push_back(body);
        }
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
    , m_DetectCollisions(true)
    , m_FollowsTransform(true)
    , m_ImplicitCenterOfMass(true)
    , m_ImplicitTensor(true)
    , m_Actor(nullptr)
    , m_Scene(nullptr)
    , m_ParentBody(nullptr)
{
    // The list nodes live inside the body and point back to their owner, so code walking a list
    // can get from a node to its body. ReleaseActor must unlink them before the body goes away.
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
    m_DetectCollisions = true;
    if (m_Actor)
        ApplyActorSettings();
}

// Loaded masses keep at least 1e-7 (only the setter caps them at 1e9), and the stored modes stay
// as they are. Damping goes to 0 where the kit would refuse it (negative or not finite): the body
// would read one drag and simulate another.
void Rigidbody::CheckConsistency()
{
    Super::CheckConsistency();
    // The negated test also catches a NaN mass, for which every comparison is false; a plain "less
    // than" would let it through.
    if (!(m_Mass >= 1e-7f))
        m_Mass = 1e-7f;
    if (!(m_Drag >= 0.0f) || !std::isfinite(m_Drag))
        m_Drag = 0.0f;
    if (!(m_AngularDrag >= 0.0f) || !std::isfinite(m_AngularDrag))
        m_AngularDrag = 0.0f;
}

template<class TransferFunction>
void Rigidbody::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    TransferPhysicsBool(transfer, m_UseGravity, "m_UseGravity");
    TransferPhysicsBool(transfer, m_IsKinematic, "m_IsKinematic");
    // The mode is stored as a single byte, so it passes through a local that serves both reading
    // and writing. Align then pads the stream after the byte-sized values.
    uint8_t interpolate = uint8_t(m_Interpolate);
    transfer.Transfer(interpolate, "m_Interpolate");
    m_Interpolate = interpolate;
    transfer.Align();
    transfer.Transfer(m_Constraints, "m_Constraints", 0xC00001);
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection", 0x800000);
    // Version 1 stored one switch that froze all rotation (on when absent).
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        if (transfer.IsOldVersion(1))
        {
            bool freezeRotation = true;
            TransferPhysicsBool(transfer, freezeRotation, "m_FreezeRotation");
            // Replaces the value just transferred into m_Constraints: old data ends up with all
            // three rotation axes frozen or with no constraint at all.
            m_Constraints = freezeRotation ? kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ : 0;
        }
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(Rigidbody)

void Rigidbody::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    if (!GetGameObjectPtr() || !GetGameObject().IsActive())
        return;
    // A later wake, with the actor already there, only pushes the settings again; the actor keeps
    // its shapes and its place in the scene.
    if (!m_Actor)
        CreateActor();
    else
        ApplyActorSettings();
    // Bodies below woke first (children before parents), before this one had an actor.
    RefreshChildBodies(nullptr);
}

void Rigidbody::Deactivate(int32_t deactivateMode)
{
    Super::Deactivate(deactivateMode);
    if (!m_Actor)
        return;
    // An inactive body keeps its motion and settings for its next activation.
    KeepActorState();
    // ReleaseActor clears m_Actor, so the state has to be kept before it. The colliders and child
    // bodies come last and are told to pass over this body, which is still a component of the
    // object while they search for a new one.
    ReleaseActor();
    RecreateColliders(this);
    RefreshChildBodies(this);
}

void Rigidbody::WillDestroyComponent()
{
    Super::WillDestroyComponent();
    if (!m_Actor)
        return;
    // No state is kept here, unlike in Deactivate, because the component will not be activated
    // again.
    ReleaseActor();
    // The colliders outlive the body: they go onto the next body above, or become static, rather than
    // leave the simulation without shapes.
    RecreateColliders(this);
    RefreshChildBodies(this);
}

// Reads the shapes in pages of eight: 20 shapes take three rounds, starting at 0, 8 and 16 and
// yielding 8, 8 and 4. The count is taken once, so the visitor must not attach or detach shapes.
// Without an actor it visits nothing.
template<class Visit>
void Rigidbody::ForEachShapeCollider(Visit visit)
{
    physx::PxShape* shapes[8];
    const physx::PxU32 count = m_Actor ? m_Actor->getNbShapes() : 0;
    for (physx::PxU32 start = 0; start < count; start += 8)
    {
        const physx::PxU32 got = m_Actor->getShapes(shapes, 8, start);
        for (physx::PxU32 i = 0; i < got; ++i)
            if (Collider* collider = GetColliderOfShape(shapes[i]))
                visit(*collider);
    }
}

void Rigidbody::SupportedMessagesDidChange(uint32_t mask)
{
    Super::SupportedMessagesDidChange(mask);
    if (!m_Actor)
        return;
    if (m_Scene && Collider::MaskReceives(mask, kOnTriggerStay))
        m_Scene->TrackTriggerStayForBody(*this);
    // Each shape keeps its own object's bits too, as when it was made.
    bool changed = false;
    Collider* any = nullptr;
    ForEachShapeCollider([&](Collider& collider) {
        // The call stands left of the "or" on purpose: the other way round, the first change would
        // short-circuit it and the remaining colliders would miss their new bits.
        changed = collider.ApplyContactReportBits() || changed;
        any = &collider;
    });
    // Refiltering is asked for once, through the last collider visited, and only if some
    // collider's bits really changed.
    if (changed && any)
        any->RefilterShapePairs();
}

// Each of the nearest bodies below searches upwards again for its parent body. The excluded body
// is passed over, which lets a body that is going away drop out of the chain.
void Rigidbody::RefreshChildBodies(const Rigidbody* excluded)
{
    Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr;
    if (!transform)
        return;
    dynamic_array<Rigidbody*> bodies(kMemTempAlloc);
    CollectChildBodiesBelow(*transform, bodies);
    for (Rigidbody* body : bodies)
        body->FindParentBody(excluded);
}

// Makes the actor, adds it to the scene and then attaches what depends on it. It does nothing if
// an actor exists or if the kit, the Transform or a scene is missing; the body then stays without
// an actor and its setters merely store values.
void Rigidbody::CreateActor()
{
    physx::PxPhysics* physics = GetPhysicsKit();
    Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr;
    if (m_Actor || !physics || !transform)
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
    // Solver and sleep settings start from the manager's; later changes of the body keep them.
    const PhysicsManager* manager = GetPhysicsManager();
    m_Actor->setSleepThreshold(manager ? manager->GetSleepThreshold() : 0.005f);
    m_Actor->setSolverIterationCounts(physx::PxU32(manager ? manager->GetDefaultSolverIterations() : 6),
        physx::PxU32(manager ? manager->GetDefaultSolverVelocityIterations() : 1));
    m_Actor->setMaxAngularVelocity(manager ? manager->GetDefaultMaxAngularSpeed() : 50.0f);
    // The new actor has no shapes yet, so the filter-bit pass at the end of this call finds
    // nothing to visit.
    ApplyActorSettings();
    scene->GetKitScene()->addActor(*m_Actor);
    scene->SetBodyDepthBucket(*this);
    if (m_Interpolate != 0)
    {
        // SetInterpolate can only join the list while there is a scene, so a mode chosen before
        // the actor existed takes effect here.
        m_Interpolation.reset = true;
        scene->GetInterpolationList().PushBack(m_Interpolation.node);
    }
    PhysicsManager::SetBodyTransformInterest(*this, true);
    FindParentBody(nullptr);
    // The colliders are recreated only now because a body search such as FindParentBody accepts
    // just those bodies that have an actor. The kept state is restored last, once the shapes are
    // in place.
    RecreateColliders(nullptr);
    RestoreActorState();
}

// Undoes CreateActor and may be called repeatedly, since a missing actor ends it at once. The
// trigger pairs go first, while m_Scene and the actor are still valid.
void Rigidbody::ReleaseActor()
{
    if (!m_Actor)
        return;
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->WaitForPhysicsJobs();
    if (m_Scene)
        m_Scene->RemoveTriggerPairsOfBody(*this);
    PhysicsManager::SetBodyTransformInterest(*this, false);
    // Both nodes leave their lists before m_Scene is cleared; a node left behind would keep the
    // scene pointing at a body without an actor, or at freed memory after the destructor.
    m_DepthNode.RemoveFromList();
    m_Interpolation.node.RemoveFromList();
    // The actor's back pointer is cleared before the release, so nothing can reach this body
    // through it afterwards.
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
    // Sets the mass alone. Inertia and centre of mass are left as they are, so a caller that needs
    // them to match calls UpdateMassDistribution as well.
    m_Actor->setMass(m_Mass);
    m_Actor->setLinearDamping(m_Drag);
    m_Actor->setAngularDamping(m_AngularDrag);
    m_Actor->setRigidBodyFlag(physx::PxRigidBodyFlag::eKINEMATIC, m_IsKinematic);
    m_Actor->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, !m_UseGravity);
    ApplyContinuousFlags();
    ApplyConstraints();
    ApplyContinuousDetection();
}

// Modes 1 and 2 sweep the body, 3 detects speculatively; the kit sweeps no kinematic body, which
// detects speculatively in 1 and 2 as well. A body that stops being kinematic goes back to the
// sweep its mode asks for.
void Rigidbody::ApplyContinuousFlags()
{
    // A dynamic body in mode 1 gets the sweep and no speculative flag; the same body made
    // kinematic gets the reverse. Mode 3 is speculative in both cases and mode 0 clears both
    // flags. m_CollisionDetection itself is not changed.
    const bool continuous = m_CollisionDetection == 1 || m_CollisionDetection == 2;
    m_Actor->setRigidBodyFlag(physx::PxRigidBodyFlag::eENABLE_CCD, continuous && !m_IsKinematic);
    m_Actor->setRigidBodyFlag(physx::PxRigidBodyFlag::eENABLE_SPECULATIVE_CCD,
        m_CollisionDetection == 3 || (continuous && m_IsKinematic));
}

// The continuous-detection and collisions-off bits of the shapes' filter data.
void Rigidbody::ApplyContinuousDetection()
{
    if (!m_Actor)
        return;
    ForEachShapeCollider([this](Collider& collider) {
        collider.SetCollisionsDisabledBit(!m_DetectCollisions);
        collider.SetContinuousCollisionBits(m_CollisionDetection);
    });
}

// Colliders below nested bodies are recreated as well. The excluded body is handed on to each
// collider, and a null one excludes nothing.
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

// Climbs from the Transform's parent, so the body never finds itself. The nearest ancestor wins,
// but one without an actor or the excluded one is passed over and the climb goes on; at the root
// the parent stays null.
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
    // Clamps to 1e-7 to 1e9: 0 becomes 1e-7 and 2e9 becomes 1e9. NaN fails both comparisons and
    // also ends as 1e-7.
    m_Mass = mass > 1e9f ? 1e9f : (mass >= 1e-7f ? mass : 1e-7f);
    if (!m_Actor)
        return;
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->WaitForPhysicsJobs();
    // An inertia derived from the colliders scales with the mass and must be worked out again; one
    // set by hand stays, and only the mass changes.
    if (m_ImplicitTensor)
        UpdateMassDistribution();
    else
        m_Actor->setMass(m_Mass);
}

// Recomputes whatever part of the mass properties is implicit and keeps the part set by hand. It
// needs the shapes attached, so it is called after they or the mass change.
void Rigidbody::UpdateMassDistribution()
{
    if (!m_Actor)
        return;
    // A kinematic body is not turned by forces, so its inertia is not computed here.
    // SetIsKinematic calls this method again after clearing the flag, and the inertia is made
    // then.
    if (m_IsKinematic)
    {
        m_Actor->setMass(m_Mass);
        return;
    }
    if (!m_ImplicitCenterOfMass && !m_ImplicitTensor)
        return;
    // Both values are saved first because the kit call below overwrites the mass pose and the
    // tensor together.
    const physx::PxTransform previous = m_Actor->getCMassLocalPose();
    const physx::PxVec3 previousTensor = m_Actor->getMassSpaceInertiaTensor();
    // With a null centre the kit takes it from the shapes; with the previous one it keeps that
    // point and computes the inertia about it.
    if (physx::PxRigidBodyExt::setMassAndUpdateInertia(*m_Actor, m_Mass,
            m_ImplicitCenterOfMass ? nullptr : &previous.p))
    {
        if (!m_ImplicitTensor)
        {
            // A tensor is only meaningful in the frame it was given for, so a hand-set tensor goes
            // back together with its old rotation. The position is kept from the new pose, since
            // the centre may be implicit.
            physx::PxTransform pose = m_Actor->getCMassLocalPose();
            pose.q = previous.q;
            m_Actor->setCMassLocalPose(pose);
            m_Actor->setMassSpaceInertiaTensor(previousTensor);
        }
    }
    else
    {
        // Only triggers, or no collider: the centre at the origin and a unit tensor.
        if (m_ImplicitCenterOfMass)
            m_Actor->setCMassLocalPose(physx::PxTransform(physx::PxVec3(0, 0, 0), previous.q));
        if (m_ImplicitTensor)
        {
            m_Actor->setMass(m_Mass);
            m_Actor->setMassSpaceInertiaTensor(physx::PxVec3(1, 1, 1));
        }
    }
    // The fresh tensor has inertia on every axis again, so frozen rotation axes must be zeroed
    // once more or the body could turn about them.
    if (m_Constraints != 0)
        ApplyConstraints();
}

void Rigidbody::SetDrag(float drag)
{
    m_Drag = drag;
    if (m_Actor)
        m_Actor->setLinearDamping(drag);
}

void Rigidbody::SetAngularDrag(float drag)
{
    m_AngularDrag = drag;
    if (m_Actor)
        m_Actor->setAngularDamping(drag);
}

void Rigidbody::SetUseGravity(bool value)
{
    // Worked out before the member is overwritten. Only a switch from off to on wakes the body; a
    // sleeping one would otherwise hang where it is.
    const bool wake = value && !m_UseGravity;
    m_UseGravity = value;
    if (!m_Actor)
        return;
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->WaitForPhysicsJobs();
    // The scene is checked before the sleep state because the kit answers for sleeping and waking
    // only on an actor that is in a scene.
    if (wake && !m_IsKinematic && m_Scene && m_Actor->isSleeping())
        m_Actor->wakeUp();
    m_Actor->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, !value);
}

void Rigidbody::SetIsKinematic(bool value)
{
    // The old value has to be compared before it is replaced, as all later work depends on a real
    // switch.
    const bool changed = m_IsKinematic != value;
    m_IsKinematic = value;
    // Only a switch changes whether the body follows its transform: a script's move stays. Without
    // an actor the setting waits for one, which takes it as it is made.
    if (!m_Actor || !changed)
        return;
    if (value && (m_CollisionDetection == 1 || m_CollisionDetection == 2))
        LogFormattedWithMode(kLogModeScriptingWarning, "Modules/Physics/Rigidbody", __LINE__, GetInstanceID(),
            "Kinematic body only supports Speculative Continuous collision detection");
    m_FollowsTransform = value;
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->WaitForPhysicsJobs();
    // The kinematic flag reaches the actor first; then the inertia is rebuilt for a body turned
    // dynamic, and only then is it woken, since the kit wakes no kinematic actor.
    ApplyActorSettings();
    UpdateMassDistribution();
    if (!value && m_Scene && m_Actor->isSleeping())
        m_Actor->wakeUp();
    // The kit simulates triangle meshes on kinematic or static actors but not on dynamic ones, so
    // concave colliders have to be built anew on every switch.
    RecreateConcaveMeshColliders();
}

void Rigidbody::RecreateConcaveMeshColliders()
{
    Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr;
    if (!transform)
        return;
    dynamic_array<Collider*> colliders(kMemTempAlloc);
    CollectCollidersBelow(*transform, colliders);
    for (Collider* collider : colliders)
    {
        MeshCollider* mesh = dynamic_cast<MeshCollider*>(collider);
        // Only those whose last build found this body: one under a nested body, or one that never
        // cooked, is not this body's to rebuild (its refusal or error would be logged again).
        if (mesh && mesh->GetConcaveBody() == GetInstanceID())
            mesh->Recreate();
    }
}

void Rigidbody::SetCollisionDetectionMode(int32_t mode)
{
    // The replacement is stored: asking for mode 2 on a kinematic body warns and leaves mode 3,
    // which stays when the body turns dynamic later. SetIsKinematic differs in that it leaves a
    // stored 1 or 2 alone.
    if ((mode == 1 || mode == 2) && m_IsKinematic)
    {
        LogFormattedWithMode(kLogModeScriptingWarning, "Modules/Physics/Rigidbody", __LINE__, GetInstanceID(),
            "Kinematic body only supports Speculative Continuous collision detection");
        mode = 3;
    }
    // A mode outside 0 to 3 is ignored and the old one stays, whereas SetInterpolate turns an
    // unknown mode into 0.
    if (mode < 0 || mode > 3 || mode == m_CollisionDetection)
        return;
    m_CollisionDetection = mode;
    if (!m_Actor)
        return;
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->WaitForPhysicsJobs();
    ApplyContinuousFlags();
    ApplyContinuousDetection();
}

void Rigidbody::SetDetectCollisions(bool value)
{
    if (m_DetectCollisions == value)
        return;
    m_DetectCollisions = value;
    if (!m_Actor)
        return;
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->WaitForPhysicsJobs();
    ApplyContinuousDetection();
}

void Rigidbody::SetInterpolate(int32_t mode)
{
    m_Interpolate = mode >= 0 && mode <= 2 ? mode : 0;
    if (!m_Scene)
        return;
    // Changing between modes 1 and 2 leaves the node where it is. The reset flag is raised only on
    // joining the list, so data from an earlier stay is not carried over.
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
    if (constraints == m_Constraints)
        return;
    // Finds bits that were set and no longer are: from 6 to 4, 6 & ~4 leaves 2, so an axis was
    // freed and a sleeping body is woken. From 4 to 6 nothing is left and it sleeps on.
    const bool released = (m_Constraints & ~constraints) != 0;
    m_Constraints = constraints;
    if (!m_Actor)
        return;
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->WaitForPhysicsJobs();
    if (released && !m_IsKinematic && m_Scene && m_Actor->isSleeping())
        m_Actor->wakeUp();
    ApplyPositionLocks();
    // A freed rotation axis gets its inertia back from the colliders (unless set by hand).
    UpdateMassDistribution();
}

// Frozen position axes are world axes, held by the actor's lock flags.
void Rigidbody::ApplyPositionLocks()
{
    // The position bits start at bit 1 and the kit's linear lock flags at bit 0. Constraints of 10
    // (X and Z) become 5, which locks X and Z; the mask drops the rotation bits above.
    m_Actor->setRigidDynamicLockFlags(physx::PxU32(m_Constraints >> 1) & 7u);
}

// The lock flags only hold back what forces add: the motion a body already has along a frozen axis
// is dropped here, and its centre of mass goes back to where the Transform puts it on that axis.
void Rigidbody::HoldFrozenPositionAxes()
{
    const int32_t frozen = m_Constraints & (kFreezePositionX | kFreezePositionY | kFreezePositionZ);
    Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr;
    if (frozen == 0 || !transform)
        return;
    const physx::PxTransform pose = m_Actor->getGlobalPose();
    const physx::PxVec3 kitOffset = m_Actor->getCMassLocalPose().p;
    const Vector3f offset(kitOffset.x, kitOffset.y, kitOffset.z);
    // This offset is turned by the actor's rotation, the one below by the Transform's, because the
    // two may differ. Comparing centres of mass instead of origins keeps a body that has turned
    // about its centre from being shifted.
    const Vector3f turned = RotateVectorByQuat(Quaternionf(pose.q.x, pose.q.y, pose.q.z, pose.q.w), offset);
    Vector3f origin;
    Quaternionf rotation;
    transform->GetPositionAndRotation(origin, rotation);
    const Vector3f held = origin + RotateVectorByQuat(rotation, offset);
    Vector3f center = Vector3f(pose.p.x, pose.p.y, pose.p.z) + turned;
    const physx::PxVec3 kitVelocity = m_Actor->getLinearVelocity();
    Vector3f velocity(kitVelocity.x, kitVelocity.y, kitVelocity.z);
    // Only frozen axes are replaced. With X frozen, no offset, the actor at x 5.2 and the
    // Transform at 5, x returns to 5 and its velocity becomes 0, while y and z keep their values.
    for (int axis = 0; axis < 3; ++axis)
        if ((frozen & (kFreezePositionX << axis)) != 0)
        {
            center[axis] = held[axis];
            velocity[axis] = 0.0f;
        }
    // The kit takes no velocity for a kinematic actor. The false arguments here and in the pose
    // call keep a sleeping body asleep.
    if (!m_IsKinematic)
        m_Actor->setLinearVelocity(physx::PxVec3(velocity.x, velocity.y, velocity.z), false);
    // Goes back from the centre of mass to the actor's origin with the actor's own offset, as its
    // rotation is kept.
    const Vector3f position = center - turned;
    m_Actor->setGlobalPose(physx::PxTransform(physx::PxVec3(position.x, position.y, position.z), pose.q), false);
}

// Frozen rotation axes are the axes of the inertia frame: a zero inertia component keeps the body
// from turning about it, and the angular velocity about it is dropped.
void Rigidbody::ApplyConstraints()
{
    if (!m_Actor)
        return;
    ApplyPositionLocks();
    HoldFrozenPositionAxes();
    const int32_t frozen = m_Constraints & (kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ);
    // Nothing is given back here for a freed axis: its inertia stays zero until
    // UpdateMassDistribution computes it, which is why SetConstraints calls that method.
    if (frozen == 0)
        return;
    const physx::PxQuat a = m_Actor->getGlobalPose().q;
    const physx::PxQuat f = m_Actor->getCMassLocalPose().q;
    // Chains the actor's rotation with that of the mass frame, giving the turn from inertia axes
    // to world axes. Its inverse brings the world angular velocity onto the axes the tensor is
    // written in.
    const Quaternionf frame = NormalizeSafe(Quaternionf(a.x, a.y, a.z, a.w) * Quaternionf(f.x, f.y, f.z, f.w));
    const physx::PxVec3 w = m_Actor->getAngularVelocity();
    Vector3f local = RotateVectorByQuat(Inverse(frame), Vector3f(w.x, w.y, w.z));
    const physx::PxVec3 kitTensor = m_Actor->getMassSpaceInertiaTensor();
    Vector3f tensor(kitTensor.x, kitTensor.y, kitTensor.z);
    bool changed = false;
    // An axis whose inertia is already zero is skipped. Applying the same constraints again
    // therefore changes nothing and does not reach the velocity call below, which wakes the body.
    for (int axis = 0; axis < 3; ++axis)
        if ((frozen & (kFreezeRotationX << axis)) != 0 && tensor[axis] > 0.0f)
        {
            tensor[axis] = 0.0f;
            local[axis] = 0.0f;
            changed = true;
        }
    if (!changed)
        return;
    m_Actor->setMassSpaceInertiaTensor(physx::PxVec3(tensor.x, tensor.y, tensor.z));
    if (!m_IsKinematic)
    {
        const Vector3f world = RotateVectorByQuat(frame, local);
        m_Actor->setAngularVelocity(physx::PxVec3(world.x, world.y, world.z), true);
    }
}

void Rigidbody::AddForce(const Vector3f& force, int32_t mode)
{
    // A zero force returns early, as the kit call would otherwise wake a sleeping body for
    // nothing.
    if (!m_Actor || !m_Scene || m_IsKinematic || (force.x == 0.0f && force.y == 0.0f && force.z == 0.0f))
        return;
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->WaitForPhysicsJobs();
    // Velocity changes and accelerations scale by the stored mass, not the kit's.
    const bool scaled = mode == 2 || mode == 5;
    // With a mass of 3, a velocity change (mode 2) of 1 becomes an impulse of 3, and the kit's
    // division by mass gives 1 again. Mode 5 does the same with a force; any mode other than 1 or
    // 2 is passed as a force.
    const float factor = scaled ? m_Mass : 1.0f;
    const physx::PxForceMode::Enum kitMode = mode == 1 || mode == 2
        ? physx::PxForceMode::eIMPULSE
        : physx::PxForceMode::eFORCE;
    m_Actor->addForce(physx::PxVec3(force.x * factor, force.y * factor, force.z * factor), kitMode, true);
}

// Rotations pass the unit check within 0.01 of length 1; the kit takes them exactly unit.
physx::PxQuat Rigidbody::ToKitRotation(const Quaternionf& rotation)
{
    const Quaternionf unit = NormalizeSafe(rotation);
    return physx::PxQuat(unit.x, unit.y, unit.z, unit.w);
}

Vector3f Rigidbody::GetPosition() const
{
    // With automatic syncing on, pending Transform changes are brought in first, so the answer
    // reflects them. A body without an actor reports the origin, and GetRotation the identity.
    if (PhysicsManager* manager = GetPhysicsManager(); manager && manager->GetAutoSyncTransforms())
        manager->AutoSyncTransforms();
    if (!m_Actor)
        return Vector3f(0, 0, 0);
    const physx::PxVec3 p = m_Actor->getGlobalPose().p;
    return Vector3f(p.x, p.y, p.z);
}

Quaternionf Rigidbody::GetRotation() const
{
    if (PhysicsManager* manager = GetPhysicsManager(); manager && manager->GetAutoSyncTransforms())
        manager->AutoSyncTransforms();
    if (!m_Actor)
        return Quaternionf(0, 0, 0, 1);
    const physx::PxQuat q = m_Actor->getGlobalPose().q;
    return Quaternionf(q.x, q.y, q.z, q.w);
}

namespace
{
    void RigidbodyOnAnimatorMoveBuiltin(void* receiver, int32_t, MessageArgument& argument)
    {
        // A message without motion data is ignored.
        if (RootMotionData* data = argument.GetData<RootMotionData*>())
            static_cast<Rigidbody*>(receiver)->ApplyRootMotion(*data);
    }
}

void Rigidbody::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(TypeOf<Rigidbody>(), kOnAnimatorMoveBuiltin,
        &RigidbodyOnAnimatorMoveBuiltin, kOnAnimatorMoveBuiltin.parameterType);
}

void Rigidbody::ApplyRootMotion(RootMotionData& data)
{
    if (!m_Actor || data.didApply)
        return;
    // Marks the motion as used, so that another receiver checking the same flag does not apply it
    // a second time.
    data.didApply = true;
    if (m_IsKinematic)
    {
        // The position is a step added to the current one, while the rotation is absolute. Both
        // are written as target and pose at once, and the body stops following its Transform.
        SetPositionInternal(GetPosition() + data.deltaPosition, true, false);
        SetRotationInternal(data.targetRotation, true, false);
        return;
    }
    // Dividing the step by the frame time gives a velocity: 0.1 units in 0.02 seconds is 5 units
    // per second.
    const Vector3f motion = data.deltaPosition * GetTimeSource().GetInvDeltaTime();
    const Quaternionf rotation = GetRotation();
    const Quaternionf inverse = Inverse(rotation);
    const Vector3f localMotion = RotateVectorByQuat(inverse, motion);
    const Vector3f localCurrent = RotateVectorByQuat(inverse, GetVelocity());
    const float w = data.gravityWeight;
    // Only the body's local y is blended. With weight 0.25, a current speed of -4 and a motion of
    // 2, it is -1 + 1.5 = 0.5; sideways the motion replaces the current speed completely.
    const Vector3f local(localMotion.x, localCurrent.y * w + localMotion.y * (1.0f - w), localMotion.z);
    const PhysicsManager* manager = GetPhysicsManager();
    // The motion's share of gravity is cancelled as an acceleration, so it holds for every mass.
    if (m_UseGravity && manager)
        AddForce(manager->GetGravity() * -(1.0f - w), 5);
    SetVelocity(RotateVectorByQuat(rotation, local));
    MoveRotation(data.targetRotation);
}

bool Rigidbody::CheckUnitRotation(const Quaternionf& q) const
{
    // A length of 1.005 passes and one of 1.02 is logged and refused. Callers return on false
    // before changing anything.
    const bool finite = std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
    if (finite && std::fabs(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w) - 1.0f) < 0.01f)
        return true;
    LogFormattedWithMode(kLogModeError, "Modules/Physics/Rigidbody", __LINE__, GetInstanceID(),
        "Rotation quaternions must be unit length.");
    return false;
}

// Replaces the position or the rotation of the kinematic target (the pose when there is none).
void Rigidbody::SetKinematicTargetPose(const Vector3f* position, const Quaternionf* rotation)
{
    if (!m_Scene)
        return;
    physx::PxTransform target;
    if (!m_Actor->getKinematicTarget(target))
        target = m_Actor->getGlobalPose();
    if (position)
        target.p = physx::PxVec3(position->x, position->y, position->z);
    if (rotation)
        target.q = ToKitRotation(*rotation);
    m_Actor->setKinematicTarget(target);
}

void Rigidbody::MovePosition(const Vector3f& position)
{
    if (!m_Actor)
        return;
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->WaitForPhysicsJobs();
    if (m_IsKinematic)
    {
        SetKinematicTargetPose(&position, nullptr);
        // The script now leads the body; SyncPoseFromTransform sets the flag again when the
        // Transform is next taken over.
        m_FollowsTransform = false;
        return;
    }
    // A dynamic body is placed at once, keeping its rotation and velocity, and is woken.
    // MoveRotation does the same with the position kept.
    physx::PxTransform pose = m_Actor->getGlobalPose();
    pose.p = physx::PxVec3(position.x, position.y, position.z);
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::MoveRotation(const Quaternionf& rotation)
{
    if (!m_Actor || !CheckUnitRotation(rotation))
        return;
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->WaitForPhysicsJobs();
    if (m_IsKinematic)
    {
        SetKinematicTargetPose(nullptr, &rotation);
        m_FollowsTransform = false;
        return;
    }
    physx::PxTransform pose = m_Actor->getGlobalPose();
    pose.q = ToKitRotation(rotation);
    m_Actor->setGlobalPose(pose, true);
}

bool Rigidbody::IsSleeping() const
{
    // A body without an actor counts as asleep.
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

// Brings the Transform's pose to the actor. A dynamic body is always placed directly; a kinematic
// one gets a target to move to during the step, and is placed at once as well only when teleport
// is set.
void Rigidbody::SyncPoseFromTransform(bool teleport)
{
    Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr;
    if (!m_Actor || !transform)
        return;
    const physx::PxTransform pose = PoseOfTransform(*transform);
    if (m_IsKinematic)
    {
        physx::PxTransform target;
        if (!m_Actor->getKinematicTarget(target))
            target = m_Actor->getGlobalPose();
        // Compared with the pending target rather than the pose, so a target that already leads to
        // this pose is not set again.
        if (!PosesEqual(target, pose))
            m_Actor->setKinematicTarget(pose);
        m_FollowsTransform = true;
    }
    else
        Teleported();
    // An unchanged pose leaves the body as it is (a sleeping body stays asleep).
    if ((teleport || !m_IsKinematic) && !PosesEqual(m_Actor->getGlobalPose(), pose))
        m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::SetPositionInternal(const Vector3f& position, bool teleport, bool followsTransform)
{
    if (!m_Actor)
        return;
    // The current pose supplies the rotation for a teleport, whereas the kinematic target keeps
    // its own rotation, which may differ.
    physx::PxTransform pose = m_Actor->getGlobalPose();
    pose.p = physx::PxVec3(position.x, position.y, position.z);
    // A kinematic body keeps the rest of its target (a rotation moved to in this step stays).
    if (m_IsKinematic)
    {
        SetKinematicTargetPose(&position, nullptr);
        m_FollowsTransform = followsTransform;
    }
    else
        Teleported();
    if (teleport)
        m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::SetRotationInternal(const Quaternionf& rotation, bool teleport, bool followsTransform)
{
    // The check comes first, so a refused rotation leaves target, pose and flags untouched.
    if (!m_Actor || !CheckUnitRotation(rotation))
        return;
    physx::PxTransform pose = m_Actor->getGlobalPose();
    pose.q = ToKitRotation(rotation);
    if (m_IsKinematic)
    {
        SetKinematicTargetPose(nullptr, &rotation);
        // As in SetPositionInternal, followsTransform matters to kinematic bodies only; for a
        // dynamic body the argument is ignored and interpolation is reset instead.
        m_FollowsTransform = followsTransform;
    }
    else
        Teleported();
    if (teleport)
        m_Actor->setGlobalPose(pose, true);
}
