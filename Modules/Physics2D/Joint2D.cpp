/*
 * Keeps a Box2D joint in step with a component's life: created while the game object is active and
 * enabled, dropped on deactivation, and rebuilt through ReCreate when the connected body or an
 * anchor changes. A concrete joint's CreateJoint fills a definition and ends in
 * CreateJointFromDefinition, which finds both bodies, checks them and stores the component in the
 * joint's user data. AddToManager must supply m_Scene first, since without a scene no joint is
 * made. Joints with a finite break threshold are also linked into their scene's breakable list
 * through an embedded node.
 */
#include "Modules/Physics2D/Joint2D.h"

#include <cmath>
#include <limits>

#include <box2d/b2_body.h>
#include <box2d/b2_joint.h>
#include <box2d/b2_world.h>

#include "Modules/Physics2D/Physics2DSerialize.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsScene2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TransferNameConversions.h"
#include "Runtime/Transform/Transform.h"

LUDEX_IMPLEMENT_CLASS_FULL_IN_MODULE(Joint2D, Behaviour, 230, "", "Physics2D", nullptr, true, false,
    &Joint2D::InitializeClass, nullptr, nullptr)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(Joint2D)
LUDEX_IMPLEMENT_MODULE_ABSTRACT_CLASS(AnchoredJoint2D, Joint2D, 229, "", "Physics2D")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(AnchoredJoint2D)

namespace
{
    const char* const kJointSource = "Modules/Physics2D/Joint2D";
    // Infinity stands for "cannot break". It compares equal to itself, so IsBreakable can test for
    // it with a plain !=, which a NaN marker would not allow.
    const float kNoThreshold = std::numeric_limits<float>::infinity();
    // Smallest step accepted for reactions; it keeps the 1 / dt passed to Box2D at about 10000 or
    // less.
    const float kMinReactionStep = 0.0001f;

    // A non-finite anchor handed to Box2D turns both bodies' positions into NaN at the next step, so
    // anchors are stored and used as (0, 0) instead, as the consistency check makes them.
    Vector2f FiniteOrZero(const Vector2f& v)
    {
        // One bad component drops the whole anchor: (3, infinity) becomes (0, 0), not (3, 0).
        return std::isfinite(v.x) && std::isfinite(v.y) ? v : Vector2f(0.0f, 0.0f);
    }

    // Wakes a body for a new joint; a static body is put to sleep instead.
    void WakeForJoint(b2Body& body)
    {
        // A body without a Rigidbody2D, such as a ground body, gives null here and goes straight
        // to the type test. One marked to start asleep is left as it is.
        const Rigidbody2D* rigidbody = GetRigidbody2DOfBody(&body);
        if (rigidbody && rigidbody->IsStartAsleep())
            return;
        body.SetAwake(body.GetType() != b2_staticBody);
    }

    const char* GameObjectName(const GameObject* go)
    {
        return go ? go->GetName() : "";
    }
}

Joint2D* GetJoint2DOfJoint(const b2Joint* joint)
{
    // Reads back the pointer that CreateJointFromDefinition put into the user data. The cast is
    // unchecked, so a joint of the same world made elsewhere must hold 0 or a Joint2D there.
    return joint ? reinterpret_cast<Joint2D*>(const_cast<b2Joint*>(joint)->GetUserData().pointer) : nullptr;
}

void Joint2D::InitializeClass()
{
    // Lets data saved with the field name m_CollideConnected load into m_EnableCollision, the name
    // Transfer uses, in derived joints too.
    AddFieldRenameConversionForDerivedClasses("Joint2D", "m_CollideConnected", "m_EnableCollision");
}

Joint2D::Joint2D(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_EnableCollision(false)
    , m_BreakForce(kNoThreshold)
    , m_BreakTorque(kNoThreshold)
    , m_CreatedWhilePlaying(false)
    , m_LastConnectedBody(0)
    , m_Joint(nullptr)
    , m_Scene(nullptr)
{
    // The list links nodes, not joints; the owner pointer leads from a node back to its joint, and
    // only a sentinel has none.
    m_BreakableNode.owner = this;
}

Joint2D::~Joint2D()
{
    // The node lives inside this object, so its neighbours would point into freed memory if it
    // stayed linked.
    m_BreakableNode.RemoveFromList();
}

// Restores settings only. The live Box2D joint, the scene and the breakable link are not touched
// here.
void Joint2D::Reset()
{
    Super::Reset();
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    m_EnableCollision = false;
    m_BreakForce = kNoThreshold;
    m_BreakTorque = kNoThreshold;
}

void Joint2D::CheckConsistency()
{
    // The NaN test has to come first: std::max(NaN, 0) returns its first argument, the NaN.
    // Otherwise -5 becomes 0 and infinity stays infinity.
    Super::CheckConsistency();
    // A NaN threshold is no threshold.
    m_BreakForce = std::isnan(m_BreakForce) ? kNoThreshold : std::max(m_BreakForce, 0.0f);
    m_BreakTorque = std::isnan(m_BreakTorque) ? kNoThreshold : std::max(m_BreakTorque, 0.0f);
}

template<class TransferFunction>
void Joint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferBool(transfer, m_EnableCollision, "m_EnableCollision");
    // The bool takes less than a full word, so the stream is padded before the wider fields that
    // follow.
    transfer.Align();
    transfer.Transfer(m_ConnectedRigidBody, "m_ConnectedRigidBody");
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(Joint2D)

Rigidbody2D* Joint2D::GetConnectedRigidbody() const
{
    // The ID is resolved as a plain Object and then cast with a type check, so an ID that belongs
    // to another kind of object gives null instead of a mistyped pointer.
    const int32_t id = m_ConnectedRigidBody.GetInstanceID();
    return id ? dynamic_ludex_cast<Rigidbody2D>(static_cast<Object*>(PPtr<Object>::FromInstanceID(id))) : nullptr;
}

bool Joint2D::IsBreakable() const
{
    // A threshold of 0 still counts as breakable; only infinity in both fields does not.
    return m_BreakForce != kNoThreshold || m_BreakTorque != kNoThreshold;
}

void Joint2D::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    const int32_t connected = m_ConnectedRigidBody.GetInstanceID();
    if ((awakeMode & 4) || awakeMode == 0)
    {
        // Cleared before the rebuild so that ComputeAnchors may configure the connected anchor
        // again. DestroyJoint alone would not do it when there is no joint, as it returns early.
        m_CreatedWhilePlaying = false;
        // State is discarded only if the connected ID differs from the last one seen, so that ID
        // is updated after the comparison.
        ReCreate(connected != m_LastConnectedBody);
        m_LastConnectedBody = connected;
        if (awakeMode == 0)
        {
            if (Rigidbody2D* own = m_GameObject ? m_GameObject->QueryComponent<Rigidbody2D>() : nullptr)
                own->RefreshColliderFixtures();
            if (Rigidbody2D* other = GetConnectedRigidbody())
                other->RefreshColliderFixtures();
        }
        return;
    }
    m_LastConnectedBody = connected;
}

void Joint2D::Deactivate(int32_t deactivateMode)
{
    m_CreatedWhilePlaying = false;
    // Modes 1 and 2 discard the joint's state; other modes let a concrete joint keep it. The base
    // class is deactivated after the joint is gone.
    DestroyJoint(deactivateMode == 1 || deactivateMode == 2);
    Super::Deactivate(deactivateMode);
}

void Joint2D::WillDestroyComponent()
{
    Deactivate(1);
    Super::WillDestroyComponent();
}

void Joint2D::WillDestroy()
{
    // With neither a joint nor a scene, for example after DetachFromDestroyedWorld, there is
    // nothing left to deactivate.
    if (m_Joint || m_Scene)
        Deactivate(1);
    m_BreakableNode.RemoveFromList();
    Super::WillDestroy();
}

void Joint2D::AddToManager()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    // The scene must be set before ReCreate, because CreateJointFromDefinition returns at once
    // without one.
    m_Scene = manager && m_GameObject ? manager->GetPhysicsScene(*m_GameObject) : nullptr;
    ReCreate(false);
}

void Joint2D::RemoveFromManager()
{
    // Has to run while m_Scene is still set, since DestroyJoint reaches the Box2D world through
    // it.
    DestroyJoint(false);
    // A joint without a scene is in no scene's list.
    m_BreakableNode.RemoveFromList();
    m_Scene = nullptr;
}

void Joint2D::DestroyJoint(bool)
{
    if (!m_Joint)
        return;
    m_CreatedWhilePlaying = false;
    b2Joint* joint = m_Joint;
    // Cleared before the world is asked to destroy the joint, so nothing called from there finds a
    // dangling pointer through GetJoint. Without a world the pointer is simply dropped.
    m_Joint = nullptr;
    b2World* world = m_Scene ? m_Scene->GetWorld() : nullptr;
    if (!world)
        return;
    world->DestroyJoint(joint);
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->FlushWorldContacts(m_Scene->GetHandle());
}

void Joint2D::DetachFromDestroyedWorld()
{
    // The world frees its joints itself, so the pointer is only forgotten. No new joint can be
    // made until AddToManager sets a scene again.
    m_Joint = nullptr;
    m_CreatedWhilePlaying = false;
    m_BreakableNode.RemoveFromList();
    m_Scene = nullptr;
}

void Joint2D::ReCreate(bool discardState)
{
    // Both calls are virtual, so concrete joints can save state on the way out and use it on the
    // way in. For an inactive or disabled component this only destroys.
    DestroyJoint(discardState);
    if (m_GameObject && m_GameObject->IsActive() && GetEnabled())
        CreateJoint();
}

b2Body* Joint2D::GetOwnBody()
{
    Rigidbody2D* own = m_GameObject ? m_GameObject->QueryComponent<Rigidbody2D>() : nullptr;
    if (!own)
        return nullptr;
    // Bodies are made on demand, so the joint does not depend on which component woke first. The
    // body is read again afterwards and may still be null.
    if (!own->GetBody())
        own->CreateBody();
    return own->GetBody();
}

b2Body* Joint2D::GetConnectedBody()
{
    if (Rigidbody2D* connected = GetConnectedRigidbody())
    {
        if (!connected->GetBody())
            connected->CreateBody();
        if (connected->GetBody())
            return connected->GetBody();
    }
    return m_Scene ? m_Scene->GetGroundBody() : nullptr;
}

void Joint2D::CreateJointFromDefinition(b2JointDef& definition)
{
    if (!m_GameObject || !m_GameObject->IsActive() || !m_Scene || !m_Scene->GetWorld())
        return;
    // From here on failures leave m_Joint null, and all but a missing connected body log a
    // warning.
    b2Body* own = GetOwnBody();
    if (!own)
    {
        LogFormattedWithMode(kLogModeScriptingWarning, kJointSource, __LINE__, GetInstanceID(),
            "Cannot create 2D joint on '%s' because somehow the Joint2D is on a GameObject with no Rigidbody2D.\n",
            GameObjectName(m_GameObject));
        return;
    }
    b2Body* connected = GetConnectedBody();
    if (!connected)
        return;
    // Box2D requires two different bodies and asserts on a joint from a body to itself.
    if (own == connected)
    {
        LogFormattedWithMode(kLogModeScriptingWarning, kJointSource, __LINE__, GetInstanceID(),
            "Cannot create the 2D joint on '%s' because it connects to itself.\n", GameObjectName(m_GameObject));
        return;
    }
    if (own->GetWorld() != connected->GetWorld() || own->GetWorld() != m_Scene->GetWorld())
    {
        LogFormattedWithMode(kLogModeScriptingWarning, kJointSource, __LINE__, GetInstanceID(),
            "Cannot create the 2D joint on '%s' because it connects to a Rigidbody2D in a different physics scene. This is not supported.\n",
            GameObjectName(m_GameObject));
        return;
    }
    // Swapping changes which body Box2D treats as A, the reference side for joint angles and
    // limits.
    const bool swap = SwapBodies();
    definition.bodyA = swap ? connected : own;
    definition.bodyB = swap ? own : connected;
    definition.collideConnected = m_EnableCollision;
    // Must be filled before CreateJoint, which copies the definition's user data into the new
    // joint.
    definition.userData.pointer = reinterpret_cast<uintptr_t>(this);
    m_Joint = m_Scene->GetWorld()->CreateJoint(&definition);
    WakeForJoint(*own);
    WakeForJoint(*connected);
    UpdateBreakableLink();
    m_CreatedWhilePlaying = IsWorldPlaying();
}

void Joint2D::SetConnectedBody(int32_t rigidbodyInstanceID)
{
    if (!CanSetConnectedBody())
    {
        LogFormattedWithMode(kLogModeScriptingWarning, kJointSource, __LINE__, GetInstanceID(),
            "The connected rigidbody for the '%s' type cannot be set.", GetType()->GetName());
        return;
    }
    Object* target = rigidbodyInstanceID
        ? static_cast<Object*>(PPtr<Object>::FromInstanceID(rigidbodyInstanceID))
        : nullptr;
    // ID 0, or an object that is not a Rigidbody2D, gives null, and the joint then attaches to the
    // ground body.
    Rigidbody2D* body = dynamic_ludex_cast<Rigidbody2D>(target);
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (body && manager && m_GameObject && body->GetGameObjectPtr() &&
        manager->GetPhysicsScene(*body->GetGameObjectPtr()) != manager->GetPhysicsScene(*m_GameObject))
    {
        LogFormattedWithMode(kLogModeScriptingWarning, kJointSource, __LINE__, GetInstanceID(),
            "Cannot set the connected rigidbody for the '%s' type because it connects to a rigidbody in a different physics scene.\n",
            GetType()->GetName());
        return;
    }
    m_ConnectedRigidBody = PPtr<Rigidbody2D>(body);
    // Recorded now so that a later AwakeFromLoad does not take this change for a new one and
    // discard state again.
    m_LastConnectedBody = m_ConnectedRigidBody.GetInstanceID();
    if (manager)
        manager->AutoSyncTransforms();
    ReCreate(true);
}

void Joint2D::SetBreakForce(float force)
{
    m_BreakForce = std::isnan(force) ? kNoThreshold : std::max(force, 0.0f);
    UpdateBreakableLink();
}

void Joint2D::UpdateBreakableLink()
{
    if (!m_Scene)
        return;
    // Unlinks first because InsertBefore overwrites the node's links; inserting a linked node
    // would corrupt the list.
    m_BreakableNode.RemoveFromList();
    if (IsBreakable())
        m_Scene->AddBreakableJoint(*this);
}

Vector2f Joint2D::GetReactionForce(float dt) const
{
    // Written as a negated >= so that a NaN step is rejected too.
    if (!(dt >= kMinReactionStep) || !m_Joint)
        return Vector2f(0.0f, 0.0f);
    // Box2D keeps impulses and needs the inverse step to give a force: at dt 0.02 the factor is
    // 50, so an impulse of 2 reads as 100.
    const b2Vec2 force = m_Joint->GetReactionForce(1.0f / dt);
    return Vector2f(force.x, force.y);
}

float Joint2D::GetReactionTorque(float dt) const
{
    if (!(dt >= kMinReactionStep) || !m_Joint)
        return 0.0f;
    return m_Joint->GetReactionTorque(1.0f / dt);
}

Vector2f Joint2D::GetReactionForceForScripts() const
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    return GetReactionForce(manager ? manager->GetFixedDeltaTime() : 0.02f);
}

AnchoredJoint2D::AnchoredJoint2D(MemLabelId label, ObjectCreationMode mode)
    : Joint2D(label, mode), m_AutoConfigureConnectedAnchor(true)
{
}

void AnchoredJoint2D::Reset()
{
    Super::Reset();
    m_Anchor = Vector2f(0.0f, 0.0f);
    m_ConnectedAnchor = Vector2f(0.0f, 0.0f);
    m_AutoConfigureConnectedAnchor = true;
}

void AnchoredJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Anchor = FiniteOrZero(m_Anchor);
    m_ConnectedAnchor = FiniteOrZero(m_ConnectedAnchor);
}

template<class TransferFunction>
void AnchoredJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    TransferBool(transfer, m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor");
    transfer.Align();
    // Anchors go through temporaries, which are copied back only when reading, so writing leaves
    // the members alone.
    SerializedVector2f anchor(m_Anchor);
    transfer.Transfer(anchor, "m_Anchor");
    SerializedVector2f connectedAnchor(m_ConnectedAnchor);
    transfer.Transfer(connectedAnchor, "m_ConnectedAnchor");
    if constexpr (TransferFunction::kIsReading)
    {
        m_Anchor = anchor.Get();
        m_ConnectedAnchor = connectedAnchor.Get();
        // Runs after the bool was transferred, or the read would overwrite it. With the flag off,
        // older data keeps its stored connected anchor.
        if (transfer.IsOldVersion(3))
            m_AutoConfigureConnectedAnchor = false;
    }
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(AnchoredJoint2D)

void AnchoredJoint2D::SetAnchor(const Vector2f& anchor)
{
    m_Anchor = FiniteOrZero(anchor);
    // Without a live joint the anchor is only stored and takes effect at the next creation.
    if (m_Joint)
        ReCreate(false);
}

void AnchoredJoint2D::SetConnectedAnchor(const Vector2f& anchor)
{
    m_ConnectedAnchor = FiniteOrZero(anchor);
    if (m_Joint)
        ReCreate(false);
}

bool AnchoredJoint2D::AreJointObjectsActive() const
{
    if (!m_GameObject || !m_GameObject->IsActive())
        return false;
    if (Rigidbody2D* connected = GetConnectedRigidbody())
    {
        GameObject* go = connected->GetGameObjectPtr();
        if (!go || !go->IsActive())
            return false;
    }
    return true;
}

void AnchoredJoint2D::ComputeAnchors(Vector2f& anchorA, Vector2f& anchorB)
{
    Transform* own = m_GameObject ? m_GameObject->QueryTransform() : nullptr;
    const Vector3f ownScale = own ? own->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    // Anchors are stored unscaled, while body space includes the scale: anchor (1, 0.5) at scale
    // (2, 2) becomes (2, 1).
    anchorA = FiniteOrZero(Vector2f(m_Anchor.x * ownScale.x, m_Anchor.y * ownScale.y));

    Rigidbody2D* connected = GetConnectedRigidbody();
    GameObject* connectedObject = connected ? connected->GetGameObjectPtr() : nullptr;
    Transform* connectedTransform = connectedObject ? connectedObject->QueryTransform() : nullptr;
    Vector2f connectedScale(1.0f, 1.0f);
    if (connectedTransform)
    {
        const Vector3f s = connectedTransform->GetLossyScale();
        connectedScale = Vector2f(s.x, s.y);
    }
    if (!m_AutoConfigureConnectedAnchor || m_CreatedWhilePlaying)
    {
        anchorB = FiniteOrZero(
            Vector2f(m_ConnectedAnchor.x * connectedScale.x, m_ConnectedAnchor.y * connectedScale.y));
        return;
    }
    b2Body* ownBody = GetOwnBody();
    // Own-body space to world space. Without a body the scaled anchor itself is taken as the world
    // point.
    const b2Vec2 world = ownBody ? ownBody->GetWorldPoint(b2Vec2(anchorA.x, anchorA.y)) : b2Vec2(anchorA.x, anchorA.y);
    // The connected body is made now if it is missing, so the anchor lands in its frame.
    if (connected && !connected->GetBody())
        connected->CreateBody();
    b2Body* connectedBody = connected ? connected->GetBody() : nullptr;
    if (connectedBody)
    {
        // Unrotated bodies at (5, 0) and (4, 1) with anchorA (2, 1): the world point is (7, 1) and
        // the local one (3, 0). At connected scale (2, 1) the stored anchor becomes (1.5, 0),
        // which scales back to the same point.
        const b2Vec2 local = connectedBody->GetLocalPoint(world);
        anchorB = FiniteOrZero(Vector2f(local.x, local.y));
        // A zero scale leaves the stored anchor as it was.
        if (connectedScale.x != 0.0f && connectedScale.y != 0.0f)
            m_ConnectedAnchor = FiniteOrZero(Vector2f(local.x / connectedScale.x, local.y / connectedScale.y));
        return;
    }
    // With no connected body the world point is stored as it is, with no scale divided out.
    m_ConnectedAnchor = FiniteOrZero(Vector2f(world.x, world.y));
    anchorB = m_ConnectedAnchor;
}
