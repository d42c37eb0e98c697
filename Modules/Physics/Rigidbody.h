// A rigid body: the game object's kit actor (a PxRigidDynamic) with its mass, damping, gravity,
// kinematic state, interpolation and constraints; colliders on the object and its descendants put
// their shapes on it. Bodies sit in their scene's depth lists, which the step writes back in order.
#pragma once

#include "Modules/Physics/PhysicsScene.h"
#include "Platform/PhysicsKit/PxKit.h"
#include "Runtime/GameObjects/Component.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

struct RootMotionData;

class Rigidbody : public Component
{
    LUDEX_DECLARE_OBJECT(Rigidbody, Component)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    // "m_Constraints" bits.
    enum
    {
        kFreezePositionX = 2,
        kFreezePositionY = 4,
        kFreezePositionZ = 8,
        kFreezeRotationX = 16,
        kFreezeRotationY = 32,
        kFreezeRotationZ = 64
    };

    Rigidbody(MemLabelId label, ObjectCreationMode mode);
    ~Rigidbody() override;
    static void InitializeClass();

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(int32_t awakeMode) override;
    void Deactivate(int32_t deactivateMode) override;
    void WillDestroyComponent() override;
    // Scripts that start or stop receiving collision or trigger-stay messages: the report bits of
    // every shape on the actor follow.
    void SupportedMessagesDidChange(uint32_t mask) override;

    physx::PxRigidDynamic* GetActor() const { return m_Actor; }
    PhysicsScene* GetPhysicsScene() const { return m_Scene; }
    PhysicsListNode<Rigidbody>& GetDepthNode() { return m_DepthNode; }
    // Null unless "m_Interpolate" is not 0.
    PhysicsInterpolationRecord* GetInterpolationRecord() { return m_Interpolate != 0 ? &m_Interpolation : nullptr; }
    // The nearest ancestor's body with an actor, found again when the hierarchy changes.
    Rigidbody* GetParentBody() const { return m_ParentBody; }
    void FindParentBody(const Rigidbody* excluded);

    float GetMass() const { return m_Mass; }
    void SetMass(float mass);
    float GetDrag() const { return m_Drag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    bool GetUseGravity() const { return m_UseGravity; }
    void SetUseGravity(bool value);
    bool GetIsKinematic() const { return m_IsKinematic; }
    void SetIsKinematic(bool value);
    int32_t GetInterpolate() const { return m_Interpolate; }
    void SetInterpolate(int32_t mode);
    int32_t GetConstraints() const { return m_Constraints; }
    void SetConstraints(int32_t constraints);
    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetAngularVelocity() const;
    void SetAngularVelocity(const Vector3f& velocity);
    // Force modes: 0 force, 1 impulse, 2 velocity change, 5 acceleration; others act as 0.
    void AddForce(const Vector3f& force, int32_t mode = 0);
    int32_t GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetCollisionDetectionMode(int32_t mode);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetDetectCollisions(bool value);
    void SetInertiaTensor(const Vector3f& tensor);
    Vector3f GetInertiaTensor() const;
    // The rotation of the inertia frame against the body; a rotation that is not unit length is refused.
    Quaternionf GetInertiaTensorRotation() const;
    void SetInertiaTensorRotation(const Quaternionf& rotation);
    Vector3f GetCenterOfMass() const;
    void SetCenterOfMass(const Vector3f& center);
    // Clamped to [1, 255]; each keeps the other count.
    void SetSolverIterations(int32_t iterations);
    void SetSolverVelocityIterations(int32_t iterations);
    int32_t GetSolverVelocityIterations() const;
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void SetPosition(const Vector3f& position) { SetPositionInternal(position, true, false); }
    void SetRotation(const Quaternionf& rotation) { SetRotationInternal(rotation, true, false); }
    void MovePosition(const Vector3f& position);
    void MoveRotation(const Quaternionf& rotation);
    // An animator's root motion ("OnAnimatorMoveBuiltin"): a kinematic body moves by it, another takes
    // its velocity, keeping as much of its own vertical velocity as the gravity weight says.
    void ApplyRootMotion(RootMotionData& data);
    bool IsSleeping() const;
    void WakeUp();

    // Kinematic bodies follow their transform: the step pushes it into them instead of writing back.
    bool FollowsTransform() const { return m_IsKinematic && m_FollowsTransform; }
    // The transform's pose into the body: a kinematic target, and with teleport also the pose.
    void SyncPoseFromTransform(bool teleport);
    void SetPositionInternal(const Vector3f& position, bool teleport, bool followsTransform);
    void SetRotationInternal(const Quaternionf& rotation, bool teleport, bool followsTransform);
    // Frozen position axes as the actor's lock flags, frozen rotation axes as zero inertia.
    void ApplyConstraints();
    // The mass, and unless set by hand the centre of mass and the inertia, from the body's colliders.
    void UpdateMassDistribution();
    // Makes the actor when there is none and adds it to the object's scene; its colliders then build
    // their shapes on it. A collider finding the body before the body woke calls it too.
    void CreateActor();

private:
    void ReleaseActor();
    void ApplyActorSettings();
    // Colliders of the object and its descendants rebuild their shapes (onto this body or off it).
    void RecreateColliders(const Rigidbody* excluded);
    // Non-convex mesh colliders below rebuild after a kinematic switch (they need a kinematic body).
    void RecreateConcaveMeshColliders();
    // The nearest bodies below look for their parent body again, passing over excluded.
    void RefreshChildBodies(const Rigidbody* excluded);
    void Teleported();
    void ApplyContinuousFlags();
    void ApplyPositionLocks();
    void HoldFrozenPositionAxes();
    // Every collider with a shape on the actor, in the kit's shape order.
    template<class Visit>
    void ForEachShapeCollider(Visit visit);
    void ApplyContinuousDetection();
    bool CheckUnitRotation(const Quaternionf& rotation) const;
    static physx::PxQuat ToKitRotation(const Quaternionf& rotation);
    void SetKinematicTargetPose(const Vector3f* position, const Quaternionf* rotation);
    // What a released actor hands to the next one: motion, mass frame set by hand and solver settings.
    // Without an actor the setters write it, so an inactive body keeps what scripts gave it.
    void KeepActorState();
    void RestoreActorState();

    struct KeptActorState
    {
        bool kept = false;
        physx::PxTransform massFrame;
        physx::PxVec3 inertia;
        physx::PxVec3 velocity;
        physx::PxVec3 angularVelocity;
        physx::PxU32 positionIterations = 0;
        physx::PxU32 velocityIterations = 0;
        physx::PxReal sleepThreshold = 0;
        physx::PxReal maxAngularVelocity = 0;
    };
    // The kept state, started from a new actor's settings when there is none.
    KeptActorState& PendingActorState();

    float m_Mass;
    float m_Drag;
    float m_AngularDrag;
    bool m_UseGravity;
    bool m_IsKinematic;
    int32_t m_Interpolate;
    int32_t m_Constraints;
    int32_t m_CollisionDetection;
    bool m_DetectCollisions;
    bool m_FollowsTransform;
    // Cleared when a script sets the centre of mass, or the inertia tensor or its rotation.
    bool m_ImplicitCenterOfMass;
    bool m_ImplicitTensor;

    physx::PxRigidDynamic* m_Actor;
    PhysicsScene* m_Scene;
    PhysicsListNode<Rigidbody> m_DepthNode;
    PhysicsInterpolationRecord m_Interpolation;
    Rigidbody* m_ParentBody;
    KeptActorState m_KeptState;
};
