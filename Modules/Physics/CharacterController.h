// A collider that moves its game object as an upright capsule with the kit's character
// controller: Move sweeps the capsule, slides along what it touches, climbs steps up to the step
// offset and refuses slopes steeper than the slope limit; it reports the sides it touched, sends
// "OnControllerColliderHit" for every shape it touched and writes the result back to the
// transform. The kit owns the controller's actor and capsule shape; the component adopts the shape.
#pragma once

#include "Modules/Physics/Collider.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"

class CharacterController;
class Transform;
struct RootMotionData;

// The argument of "OnControllerColliderHit": one shape the last Move touched.
struct ControllerColliderHit
{
    CharacterController* controller = nullptr;
    Collider* collider = nullptr;
    Vector3f point;
    Vector3f normal;
    Vector3f moveDirection;
    float moveLength = 0.0f;
    int32_t push = 0;
};

// The managed "ControllerColliderHit" a script's message receives; null without the module's class.
ScriptingObjectPtr CreateScriptControllerColliderHit(const ControllerColliderHit& hit);

class CharacterController : public Collider
{
    LUDEX_DECLARE_OBJECT(CharacterController, Collider)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    // Collision flags of Move.
    enum
    {
        kCollidedSides = 1,
        kCollidedAbove = 2,
        kCollidedBelow = 4
    };

    CharacterController(MemLabelId label, ObjectCreationMode mode);
    ~CharacterController() override;
    static void InitializeClass();

    void Reset() override;
    void AwakeFromLoad(int32_t awakeMode) override;
    bool GetGeometry(const Vector3f& scale, physx::PxGeometry& geometry, Vector3f& center,
        physx::PxQuat& rotation) const override;
    // Always refused: a controller is never a trigger.
    void SetIsTrigger(bool value) override;
    bool RecreateIfBodyChanged() override { return false; }
    void TransformChanged(bool poseChanged, bool scaleChanged, int flags) override;

    // Moves by the displacement; the collision flags (0 without a kit controller).
    int32_t Move(const Vector3f& displacement);
    const Vector3f& GetVelocity() const { return m_Velocity; }
    int32_t GetCollisionFlags() const { return m_CollisionFlags; }
    bool IsGrounded() const { return (m_CollisionFlags & kCollidedBelow) != 0; }

    float GetRadius() const { return m_Radius; }
    float GetHeight() const { return m_Height; }
    void SetRadius(float radius);
    void SetHeight(float height);
    float GetSlopeLimit() const { return m_SlopeLimit; }
    void SetSlopeLimit(float degrees);
    float GetStepOffset() const { return m_StepOffset; }
    void SetStepOffset(float offset);
    float GetSkinWidth() const { return m_SkinWidth; }
    void SetSkinWidth(float width);
    float GetMinMoveDistance() const { return m_MinMoveDistance; }
    void SetMinMoveDistance(float distance) { m_MinMoveDistance = distance; }
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    // Radius and height from the renderer's bounds, or 0.5 and 2 without them.
    void FitToRenderer();
    // The capsule's world box at a transform: centre and half size.
    void ComputeBoundsAt(const Transform& transform, Vector3f& center, Vector3f& extents) const;
    void ApplyRootMotion(RootMotionData& data);

    // The kit's capsule for the transform's scale: radius and height without the caps.
    float ScaledRadius() const;
    float ScaledHeight() const;
    physx::PxController* GetKitController() const { return m_Controller; }

protected:
    void CreateShape(const Rigidbody* excluded) override;
    void ReleaseShape() override;

private:
    // The messages of settings the kit refuses; false when one failed.
    bool ValidateSettings();
    void PushScaledSize();

    float m_Height;
    float m_Radius;
    float m_SlopeLimit;
    float m_StepOffset;
    float m_SkinWidth;
    float m_MinMoveDistance;
    Vector3f m_Center;

    physx::PxController* m_Controller;
    bool m_DetectCollisions;
    // Set while the collider's awake runs after this awake's own try: a refused description is not
    // tried (and its messages logged) a second time.
    bool m_ShapeTriedInAwake;
    float m_VerticalSpeed;
    Vector3f m_Velocity;
    int32_t m_CollisionFlags;
    double m_LastMoveTime;
};
