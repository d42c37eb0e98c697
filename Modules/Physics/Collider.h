// The base of the 3D colliders: one kit shape on the attached body's actor (the nearest body of
// the object or its ancestors) or, without a body, on a static actor of the collider's own, with
// the filter data the scene's shader and the contact callbacks read. Box, sphere and capsule
// colliders supply their geometry.
#pragma once

#include "Platform/PhysicsKit/PxKit.h"
#include "Runtime/GameObjects/Component.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class MessageIdentifier;
class PhysicMaterial;
class PhysicsScene;
class Rigidbody;

class Collider : public Component
{
    LUDEX_DECLARE_OBJECT(Collider, Component)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    // Kind bits of simulation filter word 2.
    enum
    {
        kKindStatic = 0x1,
        kKindDynamic = 0x2,
        kKindContinuousStatic = 0x4,
        kKindContinuousDynamic = 0x8,
        kKindDetectionOff = 0x10,
        kKindMesh = 0x20
    };

    Collider(MemLabelId label, ObjectCreationMode mode);
    ~Collider() override;
    static void InitializeClass();

    void Reset() override;
    void AwakeFromLoad(int32_t awakeMode) override;
    void Deactivate(int32_t deactivateMode) override;
    void WillDestroyComponent() override;
    // Scripts that start or stop receiving collision or trigger-stay messages: the shape's report
    // bits follow, for a static shape and for a shape on a body alike.
    void SupportedMessagesDidChange(uint32_t mask) override;
    bool HasEnabledProperty() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override;

    // The geometry in the shape's frame for the world scale, and the shape's offset in the
    // transform's space (before scale); false when the values make no shape.
    virtual bool GetGeometry(const Vector3f& scale, physx::PxGeometry& geometry, Vector3f& center,
        physx::PxQuat& rotation) const = 0;

    physx::PxShape* GetShape() const { return m_Shape; }
    physx::PxRigidActor* GetActor() const;
    Rigidbody* GetAttachedRigidbody() const { return m_Body; }
    PhysicsScene* GetPhysicsScene() const { return m_Scene; }
    bool GetIsTrigger() const { return m_IsTrigger; }
    virtual void SetIsTrigger(bool value);
    // Bit 0x10 of simulation word 2: the body's collisions are switched off.
    void SetCollisionsDisabledBit(bool disabled);
    // Bits 0x4 and 0x8 of simulation word 2 for a body's collision detection mode.
    void SetContinuousCollisionBits(int32_t mode);
    // Whether the two colliders are kept from colliding (pairs and queries); kept both ways.
    bool IgnoresCollider(const Collider* other) const;
    void IgnoreCollision(Collider& other, bool ignore);

    // The material's instance ID (0: the project's default material, the kit's first one).
    int32_t GetMaterial() const { return m_Material; }
    // Stores the material and puts its kit material (or the default one) on the shape.
    void SetMaterial(int32_t materialInstanceID);
    // The kit material the shape takes: the material's own, or the kit's first; null without a kit.
    physx::PxMaterial* ResolveKitMaterial() const;

    // The shape's world box as centre and half size; without a shape, zero size at the transform.
    void GetWorldBounds(Vector3f& center, Vector3f& extents) const;
    // Builds the shape again (onto a body other than the excluded one, or a static actor).
    void Recreate(const Rigidbody* excluded = nullptr);
    // Builds the shape again when the object is active and the collider enabled ("ForceRecreateCollider").
    void RebuildIfActiveAndEnabled();
    // True when the body the shape would attach to changed, after rebuilding.
    virtual bool RecreateIfBodyChanged();
    virtual void TransformChanged(bool poseChanged, bool scaleChanged, int flags);
    // Whether a supported-messages mask holds a message that counts in masks.
    static bool MaskReceives(uint32_t mask, const MessageIdentifier& message);
    // The contact-report bits of word 0 from the supported-messages masks of the object and the body's.
    uint32_t ContactReportBits() const;
    void RefreshFilterData();
    // The report bits into word 0 of both filter data sets, keeping the layer; true when they changed
    // (the kit then has to filter the shape's pairs again).
    bool ApplyContactReportBits();
    // The kit filters the shape's pairs again.
    void RefilterShapePairs();
    // The object's layer into word 0 of both filter data sets ("OnLayersChanged"), keeping the report bits.
    void UpdateLayer();

protected:
    // The geometry and the shape's pose from the current settings; false when the kit refuses them.
    bool UpdateGeometry();
    // A body recomputes its mass when the shape sits on another game object's body, or when forced.
    void UpdatePose(bool forceMassUpdate = false);
    // Run where the shape's dimensions are computed for the scale, not where only its pose is refreshed.
    virtual void DimensionsComputed(const Vector3f& /*scale*/) {}
    // Dimensions and centre read in reach the shape where they differ from what it has; a shape made
    // from them at this load finds them equal and changes nothing (no mass update per collider).
    void ApplyStoredDimensions();
    virtual void CreateShape(const Rigidbody* excluded);
    virtual void ReleaseShape();
    // The nearest active body of the object or its ancestors other than the excluded one, with or
    // without its actor.
    Rigidbody* FindBody(const Rigidbody* excluded) const;
    // A static actor (the collider's own) goes to the transform's pose.
    void UpdateStaticPose();
    void LogActorRefused() const;
    // A shape made elsewhere (a controller's) becomes the collider's, in the scene given, with the
    // transform interest; Forget lets it go without releasing it.
    void AdoptShape(physx::PxShape* shape, PhysicsScene* scene);
    void ForgetShape();
    // Drops this collider from the ignore sets of the colliders it ignores, and empties its own.
    void ClearIgnoreSet();
    // The shape's pose on its actor.
    physx::PxTransform ComputeLocalPose(const Vector3f& center, const physx::PxQuat& rotation) const;
    // The non-finite pose error, with the collider's hierarchy path.
    void LogNonFiniteMatrix() const;
    // The error of a collider without a body past PhysicsScene::kMaxStaticCollidersPerObject.
    void ReportStaticColliderBound(PhysicsScene& scene) const;

    bool m_IsTrigger;
    bool m_Enabled;
    int32_t m_Material;

private:
    physx::PxShape* m_Shape;
    physx::PxRigidStatic* m_StaticActor;
    Rigidbody* m_Body;
    PhysicsScene* m_Scene;
    // The manager's default when the collider was made (0 without a manager); every shape made takes it.
    float m_ContactOffset;
    // Held while there is a shape rather than from awake to disable: the manager's transform calls act on
    // a shape alone, and a shape made regardless of the enabled flag (a mesh collider's convex switch)
    // must still follow its transform.
    bool m_HoldsInterest;
    dynamic_array<Collider*> m_IgnoreSet;  // sorted by address
};

class BoxCollider : public Collider
{
    LUDEX_DECLARE_OBJECT(BoxCollider, Collider)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    BoxCollider(MemLabelId label, ObjectCreationMode mode);
    // Dimensions and centre read into a collider that has its shape reach the shape.
    void AwakeFromLoad(int32_t awakeMode) override;
    void Reset() override;
    bool GetGeometry(const Vector3f& scale, physx::PxGeometry& geometry, Vector3f& center,
        physx::PxQuat& rotation) const override;
    // Sizes and centre from the bounds of the object's renderer, or the defaults without one.
    void FitToRenderer();
    void SetSize(const Vector3f& size);
    void SetCenter(const Vector3f& center);
    const Vector3f& GetSize() const { return m_Size; }
    const Vector3f& GetCenter() const { return m_Center; }
    // The half extents a shape on this scale takes (made positive, floored); queues or drops the
    // negative size warning as a resize does.
    Vector3f ComputeScaledHalfExtents(const Vector3f& scale);

protected:
    // Queues the negative size warning while the scaled size has a negative (or NaN) component.
    void DimensionsComputed(const Vector3f& scale) override;

private:
    Vector3f HalfExtents(const Vector3f& scale) const;

    Vector3f m_Size;
    Vector3f m_Center;
};

class SphereCollider : public Collider
{
    LUDEX_DECLARE_OBJECT(SphereCollider, Collider)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    SphereCollider(MemLabelId label, ObjectCreationMode mode);
    // Dimensions and centre read into a collider that has its shape reach the shape.
    void AwakeFromLoad(int32_t awakeMode) override;
    void Reset() override;
    bool GetGeometry(const Vector3f& scale, physx::PxGeometry& geometry, Vector3f& center,
        physx::PxQuat& rotation) const override;
    // Sizes and centre from the bounds of the object's renderer, or the defaults without one.
    void FitToRenderer();
    void SetRadius(float radius);
    void SetCenter(const Vector3f& center);
    float GetRadius() const { return m_Radius; }
    const Vector3f& GetCenter() const { return m_Center; }

private:
    float m_Radius;
    Vector3f m_Center;
};

class CapsuleCollider : public Collider
{
    LUDEX_DECLARE_OBJECT(CapsuleCollider, Collider)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    CapsuleCollider(MemLabelId label, ObjectCreationMode mode);
    // Dimensions and centre read into a collider that has its shape reach the shape.
    void AwakeFromLoad(int32_t awakeMode) override;
    void Reset() override;
    bool GetGeometry(const Vector3f& scale, physx::PxGeometry& geometry, Vector3f& center,
        physx::PxQuat& rotation) const override;
    // Sizes and centre from the bounds of the object's renderer, or the defaults without one.
    void FitToRenderer();
    void SetRadius(float radius);
    void SetHeight(float height);
    // 0 X, 1 Y, 2 Z; other values lie along X.
    void SetDirection(int32_t direction);
    void SetCenter(const Vector3f& center);
    float GetRadius() const { return m_Radius; }
    float GetHeight() const { return m_Height; }
    int32_t GetDirection() const { return m_Direction; }
    const Vector3f& GetCenter() const { return m_Center; }

private:
    float m_Radius;
    float m_Height;
    int32_t m_Direction;
    Vector3f m_Center;
};

// The collider a kit shape belongs to (its user data).
inline Collider* GetColliderOfShape(const physx::PxShape* shape)
{
    return shape ? static_cast<Collider*>(shape->userData) : nullptr;
}
