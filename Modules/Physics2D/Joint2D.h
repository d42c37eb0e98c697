// The base of the 2D joints: a Box2D joint between the Rigidbody2D of the component's game object
// and a connected Rigidbody2D (the world's ground body when none), created while the component is
// active and enabled, re-created when what it depends on changes, and broken by reaction force or
// torque. AnchoredJoint2D adds the two anchors and the automatic connected anchor.
#pragma once

#include <cmath>

#include "Modules/Physics2D/IntrusiveList2D.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameObjects/Behaviour.h"
#include "Runtime/Math/Vector2.h"

class b2Body;
class b2Joint;
struct b2JointDef;
class Joint2D;
class PhysicsScene2D;
class Rigidbody2D;

typedef IntrusiveNode2D<Joint2D> Joint2DListNode;

// Clamps a joint setting into [low, high]; NaN gives 0, so Box2D's ordered checks never see one.
inline float ClampJointValue(float value, float low, float high)
{
    if (std::isnan(value))
        return 0.0f;
    return value < low ? low : (value > high ? high : value);
}

class Joint2D : public Behaviour
{
    LUDEX_DECLARE_OBJECT(Joint2D, Behaviour)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    Joint2D(MemLabelId label, ObjectCreationMode mode);
    ~Joint2D() override;

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(int32_t awakeMode) override;
    void Deactivate(int32_t deactivateMode) override;
    void WillDestroyComponent() override;
    void WillDestroy() override;
    void AttachToManagers() override { AddToManager(); }
    void DetachFromManagers() override { RemoveFromManager(); }

    void AddToManager();
    void RemoveFromManager();
    // Builds the Box2D joint (each concrete joint fills its definition).
    virtual void CreateJoint() = 0;
    // Drops the Box2D joint; concrete joints keep or discard their state first.
    virtual void DestroyJoint(bool discardState);
    virtual bool SwapBodies() const { return false; }
    virtual bool CanSetConnectedBody() const { return true; }

    // Destroys, then creates again when the component is active and enabled.
    void ReCreate(bool discardState);
    // A Rigidbody2D's instance ID, 0 for the ground body.
    void SetConnectedBody(int32_t rigidbodyInstanceID);
    void SetBreakForce(float force);
    // Links the joint into its scene's breakable list while a threshold is finite.
    void UpdateBreakableLink();

    // Zero for dt below 1e-4 or without a Box2D joint.
    Vector2f GetReactionForce(float dt) const;
    float GetReactionTorque(float dt) const;
    // The reaction force over the fixed step.
    Vector2f GetReactionForceForScripts() const;

    b2Joint* GetJoint() const { return m_Joint; }
    PhysicsScene2D* GetScene() const { return m_Scene; }
    Rigidbody2D* GetConnectedRigidbody() const;
    int32_t GetConnectedRigidbodyID() const { return m_ConnectedRigidBody.GetInstanceID(); }
    bool GetEnableCollision() const { return m_EnableCollision; }
    float GetBreakForce() const { return m_BreakForce; }
    float GetBreakTorque() const { return m_BreakTorque; }
    bool IsBreakable() const;
    Joint2DListNode& GetBreakableNode() { return m_BreakableNode; }

    // Forgets the Box2D joint of a world that is being torn down, without Box2D calls.
    void DetachFromDestroyedWorld();

    static void InitializeClass();

protected:
    // Creates the Box2D joint from a filled definition: the bodies, the checks, the wake-up.
    void CreateJointFromDefinition(b2JointDef& definition);
    // The Box2D body of the game object's Rigidbody2D, made when missing; null when none.
    b2Body* GetOwnBody();
    // The connected Rigidbody2D's body (made when missing), else the scene's ground body.
    b2Body* GetConnectedBody();

    PPtr<Rigidbody2D> m_ConnectedRigidBody;
    bool m_EnableCollision;
    float m_BreakForce;
    float m_BreakTorque;
    bool m_CreatedWhilePlaying;
    int32_t m_LastConnectedBody;
    b2Joint* m_Joint;
    Joint2DListNode m_BreakableNode;
    PhysicsScene2D* m_Scene;
};

class AnchoredJoint2D : public Joint2D
{
    LUDEX_DECLARE_OBJECT(AnchoredJoint2D, Joint2D)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    AnchoredJoint2D(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;

    virtual void SetAnchor(const Vector2f& anchor);
    virtual void SetConnectedAnchor(const Vector2f& anchor);
    const Vector2f& GetAnchor() const { return m_Anchor; }
    const Vector2f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }

    // The two anchors in their bodies' spaces (scaled); with auto-configuration the connected
    // anchor is placed under the own one.
    void ComputeAnchors(Vector2f& anchorA, Vector2f& anchorB);

protected:
    // The game object is active, and so is the connected Rigidbody2D's when there is one.
    bool AreJointObjectsActive() const;
    // Fills the definition's local anchors from ComputeAnchors and creates the Box2D joint.
    template<class Definition>
    void CreateJointAtAnchors(Definition& definition)
    {
        Vector2f anchorA, anchorB;
        ComputeAnchors(anchorA, anchorB);
        definition.localAnchorA.Set(anchorA.x, anchorA.y);
        definition.localAnchorB.Set(anchorB.x, anchorB.y);
        CreateJointFromDefinition(definition);
    }

    Vector2f m_Anchor;
    Vector2f m_ConnectedAnchor;
    bool m_AutoConfigureConnectedAnchor;
};

// The Joint2D a Box2D joint belongs to.
Joint2D* GetJoint2DOfJoint(const b2Joint* joint);
