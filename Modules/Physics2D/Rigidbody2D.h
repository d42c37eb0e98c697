// The component that puts a game object under 2D physics: one Box2D body in the physics scene of
// its game object while the game object is active, with the body's serialized settings.
#pragma once

#include "Modules/Physics2D/IntrusiveList2D.h"
#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/Component.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class b2Body;
class Collider2D;
class GameObject;
class PhysicsScene2D;
class Rigidbody2D;
class Transform;
struct RootMotionData;

enum RigidbodyType2D : int32_t
{
    kRigidbodyType2DDynamic = 0,
    kRigidbodyType2DKinematic = 1,
    kRigidbodyType2DStatic = 2,
};

enum RigidbodyConstraints2D : int32_t
{
    kFreezePositionX = 1,
    kFreezePositionY = 2,
    kFreezeRotation = 4,
};

enum RigidbodyInterpolation2D : int32_t
{
    kInterpolateNone = 0,
    kInterpolate = 1,
    kExtrapolate = 2
};
enum RigidbodySleepMode2D : int32_t
{
    kNeverSleep = 0,
    kStartAwake = 1,
    kStartAsleep = 2
};

struct Pose2D
{
    Vector3f position;
    Quaternionf rotation;
};

// Interpolation poses and pending moves of one body.
struct Rigidbody2DMotionState
{
    int32_t interpolationIndex = -1;
    Rigidbody2D* owner = nullptr;
    Pose2D previousPose;
    Pose2D transformPose;
    Pose2D currentPose;
    Vector2f savedLinearVelocity;
    float savedAngularVelocity = 0.0f;
    uint8_t hasPreviousPose = 0;
    uint8_t movePositionPending = 0;
    uint8_t moveRotationPending = 0;
    // The body pose last written to the transform, while the transform still holds it: the write's
    // z, and whether the rotation was a turn about z alone.
    uint8_t poseWritten = 0;
    uint8_t writtenInPlane = 0;
    float writtenX = 0.0f;
    float writtenY = 0.0f;
    float writtenAngle = 0.0f;
    float writtenZ = 0.0f;
};

// Node of a scene's per-depth body list; a list's sentinel has no owner.
typedef IntrusiveNode2D<Rigidbody2D> Rigidbody2DDepthNode;

class Rigidbody2D : public Component
{
    LUDEX_DECLARE_OBJECT(Rigidbody2D, Component)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    static constexpr float kMaxValue = 1000000.0f;
    static constexpr float kMinMass = 0.0001f;

    Rigidbody2D(MemLabelId label, ObjectCreationMode mode);
    ~Rigidbody2D() override;

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(int32_t awakeMode) override;
    void Deactivate(int32_t deactivateMode) override;
    void WillDestroyComponent() override;
    void WillDestroy() override;

    // Settings: each stores the value, then updates a live body.
    void SetBodyType(int32_t type, bool force = false);
    void SetSimulated(bool simulated);
    void SetMass(float mass);
    void SetInertia(float inertia);
    void SetGravityScale(float scale);
    void SetSleepMode(int32_t mode);
    void SetConstraints(int32_t constraints);
    void SetMaterial(PhysicsMaterial2D* material);
    void SetSleeping(bool asleep);

    int32_t GetBodyType() const { return m_BodyType; }
    bool GetSimulated() const { return m_Simulated; }
    bool GetUseAutoMass() const { return m_UseAutoMass; }
    bool GetUseFullKinematicContacts() const { return m_UseFullKinematicContacts; }
    float GetMass() const { return m_Mass; }
    float GetLinearDrag() const { return m_LinearDrag; }
    float GetAngularDrag() const { return m_AngularDrag; }
    float GetGravityScale() const { return m_GravityScale; }
    int32_t GetConstraints() const { return m_Constraints; }
    int32_t GetInterpolation() const { return m_Interpolate; }
    int32_t GetSleepMode() const { return m_SleepingMode; }
    int32_t GetCollisionDetection() const { return m_CollisionDetection; }
    bool IsStartAsleep() const { return m_StartAsleep; }
    // The body was created asleep and no solve has run since: a new contact leaves it asleep.
    bool KeepsSleepOnNewContact() const;
    bool IsSleeping() const;
    // The material the colliders fall back to, or null.
    PhysicsMaterial2D* GetMaterial() const;
    // The distinct colliders with fixtures on the body.
    int GetAttachedColliders(dynamic_array<Collider2D*>& out) const;

    // Body lifecycle.
    void CreateBody();
    void DestroyBody(int32_t kind);
    b2Body* GetBody() const { return m_Body; }
    PhysicsScene2D* GetScene() const { return m_Scene; }
    // Recomputes the mass data of the body from its fixtures (the engine's mass rule).
    void UpdateMassData();
    void FindParentBody(const Rigidbody2D* excluded = nullptr);
    Rigidbody2D* GetParentBody() const;
    // Whether a body up the hierarchy was found (it may have gone since).
    bool HasParentBody() const { return m_ParentBodyID != 0; }
    void UpdateHierarchyDepth();
    void RefreshColliderFixtures();
    // Colliders in the hierarchy that belong on this body and are elsewhere move onto it.
    void ReattachCollidersInHierarchy();
    void RecheckColliderContacts();
    // Destroys and re-creates every joint on the body, keeping their state while playing.
    void RecreateJoints();
    // Motion operations. Angles are degrees; positions and angles are clamped to the engine's range.
    // The body's origin, else the transform's world position.
    Vector2f GetPosition() const;
    void SetPosition(const Vector2f& position);
    float GetRotation() const;
    void SetRotation(float degrees);
    // Moves the body to the target within the next step, then resumes its former velocity.
    void MovePosition(const Vector2f& target);
    void MoveRotation(float degrees);
    // Zero without a body or when static; the saved velocity while a MovePosition is pending.
    Vector2f GetVelocity() const;
    void SetVelocity(const Vector2f& velocity);
    float GetAngularVelocity() const;
    void SetAngularVelocity(float degreesPerSecond);
    // Mode 0 adds a force for the next step, any other mode an impulse at once; dynamic bodies only.
    void AddForce(const Vector2f& force, int32_t mode);
    void AddForceAtPosition(const Vector2f& force, const Vector2f& position, int32_t mode);
    bool IsTouchingLayers(int32_t layerMask) const;
    void ApplyRootMotion(RootMotionData& data);

    // Per-step work of the scene.
    Rigidbody2DMotionState& GetMotionState() { return m_MotionState; }
    Rigidbody2DDepthNode& GetDepthNode() { return m_DepthNode; }
    void ResetInvalidBodyPose();
    void FinishPendingMoves();
    // Restores axes frozen by the constraints after a step, from the pose before it.
    void EnforceFrozenAxes();
    // Copies the transform pose into the current and previous poses; interpolation restarts.
    void RestartInterpolation();
    void ReadTransformPose(Pose2D& pose) const;
    // A transform change found by the manager: teleports the body to the new pose.
    void SyncFromTransform(bool translated, bool rotated, bool scaled, bool animated);

    // Forgets the body of a world that is being torn down, without Box2D calls.
    void DetachFromDestroyedWorld();

    static void InitializeClass();

private:
    GameObject* GetBodyGameObject() const;
    void ApplySettingsToBody();
    void ApplySleepMode();
    void RefreshChildBodyParents(GameObject& root, const Rigidbody2D* excluded);
    void RestoreMovePosition();
    void RestoreMoveRotation();
    // Logs the misuse of a static body and answers true.
    bool WarnIfStatic(const char* operation) const;
    void WakeIfMoving(float speedSquared);

    float m_Mass;
    float m_LinearDrag;
    float m_AngularDrag;
    float m_GravityScale;
    bool m_Simulated;
    bool m_UseAutoMass;
    bool m_UseFullKinematicContacts;
    int32_t m_Constraints;
    int32_t m_Interpolate;
    int32_t m_SleepingMode;
    int32_t m_CollisionDetection;
    int32_t m_BodyType;
    PPtr<PhysicsMaterial2D> m_Material;
    bool m_InertiaOverridden;
    float m_InertiaOverride;
    b2Body* m_Body;
    Rigidbody2DDepthNode m_DepthNode;
    Rigidbody2DMotionState m_MotionState;
    int32_t m_ParentBodyID;
    PhysicsScene2D* m_Scene;
    // The game object the body was made for, found again once the component has been removed.
    int32_t m_BodyGameObjectID;
    bool m_StartAsleep;
    bool m_CreatedAsleep = false;
    uint32_t m_CreatedAtSolve = 0;
    // The body was made outside AwakeFromLoad (by a joint): the next awake attaches the hierarchy.
    bool m_AttachPending;
    // Counted by the manager's step word since the first awake.
    bool m_Woken = false;
};

// The body a collider of the game object attaches to: its own active Rigidbody2D, else the nearest
// active ancestor's, never the excluded one; null for the ground body.
Rigidbody2D* FindAttachedRigidbody2D(GameObject& gameObject, const Rigidbody2D* excluded);
// The Rigidbody2D owning a Box2D body, null for a world's ground body.
Rigidbody2D* GetRigidbody2DOfBody(const b2Body* body);
// The rotation about z of a rotation, in radians (sign-normalised).
float ZAngleOfRotation(const Quaternionf& rotation);
