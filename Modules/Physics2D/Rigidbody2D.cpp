/*
 * Keeps one Box2D body in step with a component's stored settings and with the transform hierarchy
 * around it. Loading or activating leads through AwakeFromLoad to CreateBody, after which the
 * settings are pushed onto the body and colliders in the hierarchy are moved to it; deactivation
 * and destruction end in DestroyBody. Setters store their value first or work on the live body,
 * and many return early when m_Body is null, so a setting made without a body waits in its field
 * until one is created. Mass, type and constraint changes meet in UpdateMassData, which replaces
 * the mass data Box2D works out for itself.
 */
#include "Modules/Physics2D/Rigidbody2D.h"

#include <algorithm>
#include <cmath>

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_joint.h>
#include <box2d/b2_world.h>

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Joint2D.h"
#include "Modules/Physics2D/Physics2DSerialize.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/Physics2DShapes.h"
#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsQuery2D.h"
#include "Modules/Physics2D/PhysicsScene2D.h"
#include "Modules/Physics2D/Rigidbody2DInternal.h"
#include "Runtime/Animation/RootMotionData.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

LUDEX_IMPLEMENT_CLASS_FULL_IN_MODULE(Rigidbody2D, Component, 50, "", "Physics2D", &ProduceObjectOfType<Rigidbody2D>,
    false, false, &Rigidbody2D::InitializeClass, nullptr, nullptr)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(Rigidbody2D)

namespace
{
    const char* const kRigidbodySource = "Modules/Physics2D/Rigidbody2D";

    // Floor for the central inertia in UpdateMassData, where subtracting two nearly equal floats
    // can leave zero or less.
    const float kMinInertia = 1.1920929e-7f;

    // Any value other than dynamic or kinematic gives a static body.
    b2BodyType MapBodyType(int32_t type)
    {
        if (type == kRigidbodyType2DDynamic)
            return b2_dynamicBody;
        if (type == kRigidbodyType2DKinematic)
            return b2_kinematicBody;
        return b2_staticBody;
    }

    // The live object of an ID, never loading one.
    Object* FindLiveObject(int32_t instanceID)
    {
        if (instanceID == 0)
            return nullptr;
        InstanceIDToObjectMap* map = Object::GetInstanceIDToObjectMap();
        if (!map)
            return nullptr;
        auto it = map->find(instanceID);
        return it != map->end() ? it->second : nullptr;
    }

    // The z position is not tested because Box2D receives just x, y and the angle.
    bool IsFinite(const Pose2D& pose)
    {
        return std::isfinite(pose.position.x) && std::isfinite(pose.position.y) &&
            std::isfinite(ZAngleOfRotation(pose.rotation));
    }

    // Box2D's mass set-up takes the inertia about the body origin and checks that the inertia it
    // moves back to the centre is positive; rounding must not make it fail. An origin inertia that
    // moves to exactly the central one is handed over as it is: the body then gets the inertia
    // Box2D's own mass update would give it.
    void SetBodyMassData(b2Body& body, float mass, const b2Vec2& center, float centralInertia, float originInertia)
    {
        b2MassData data;
        data.mass = mass;
        data.center = center;
        data.I = 0.0f;
        // A zero inertia, as passed for frozen rotation, leaves data.I at zero, which Box2D takes
        // as a body that does not turn.
        if (centralInertia > 0.0f && std::isfinite(centralInertia))
        {
            // Parallel axis shift. With mass 2, centre (3, 0) and central inertia 4 the shift is
            // 18 and 22 is handed over; Box2D subtracts 18 again and is back at 4.
            const float shift = mass * b2Dot(center, center);
            float aboutOrigin = originInertia - shift == centralInertia ? originInertia : centralInertia + shift;
            // Far from the origin the shift swallows a small inertia. With mass 1, centre (10000,
            // 0) and central inertia 1, the sum rounds to 100000000, the shift itself; one step up
            // gives 100000008, which leaves 8. If 64 steps do not help, data.I stays zero.
            for (int tries = 0; tries < 64 && std::isfinite(aboutOrigin) && !(aboutOrigin - shift > 0.0f); ++tries)
                aboutOrigin = std::nextafter(aboutOrigin, INFINITY);
            if (std::isfinite(aboutOrigin) && aboutOrigin - shift > 0.0f)
                data.I = aboutOrigin;
        }
        body.SetMassData(&data);
    }

    // Box2D skips contacts in which no moving body is awake, so the body is woken for its contacts
    // to be looked at again under the new layers.
    void RigidbodyOnLayersChanged(void* receiver, int32_t, MessageArgument&)
    {
        b2Body* body = static_cast<Rigidbody2D*>(receiver)->GetBody();
        if (body && body->GetType() != b2_staticBody)
            body->SetAwake(true);
    }

    // The message may carry no root motion, in which case the body is left alone.
    void OnAnimatorMoveBuiltin(void* receiver, int32_t, MessageArgument& argument)
    {
        if (RootMotionData* data = argument.GetData<RootMotionData*>())
            static_cast<Rigidbody2D*>(receiver)->ApplyRootMotion(*data);
    }
}

// Angle about z in radians; x and y of the quaternion are ignored. A rotation and its negation are
// the same turn, so a negative w flips both signs: z and w both at 0.7071 or both at -0.7071 give
// pi/2, where the second pair unflipped would give -3pi/2. A NaN in z or w comes through as NaN,
// which IsFinite relies on.
float ZAngleOfRotation(const Quaternionf& rotation)
{
    return rotation.w < 0.0f ? 2.0f * std::atan2(-rotation.z, -rotation.w) : 2.0f * std::atan2(rotation.z, rotation.w);
}

// CreateBody puts the component's address in the body's user data. A null body, or one whose user
// data is empty, gives null.
Rigidbody2D* GetRigidbody2DOfBody(const b2Body* body)
{
    return body ? reinterpret_cast<Rigidbody2D*>(const_cast<b2Body*>(body)->GetUserData().pointer) : nullptr;
}

// The object's own body wins, then the nearest ancestor's. A body that is excluded or on an
// inactive object does not end the search: the walk goes on to the next ancestor. FindParentBody
// differs in that it does not test for activity.
Rigidbody2D* FindAttachedRigidbody2D(GameObject& gameObject, const Rigidbody2D* excluded)
{
    Rigidbody2D* own = gameObject.QueryComponent<Rigidbody2D>();
    if (own && own != excluded && gameObject.IsActive())
        return own;
    Transform* transform = gameObject.QueryTransform();
    for (Transform* parent = transform ? transform->GetParent() : nullptr; parent; parent = parent->GetParent())
    {
        GameObject* go = parent->GetGameObjectPtr();
        Rigidbody2D* body = go ? go->QueryComponent<Rigidbody2D>() : nullptr;
        if (body && body != excluded && go->IsActive())
            return body;
    }
    return nullptr;
}

void Rigidbody2D::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(TypeOf<Rigidbody2D>(), kOnLayersChanged, &RigidbodyOnLayersChanged,
        nullptr);
    GetMessageHandler().RegisterMessageCallback(TypeOf<Rigidbody2D>(), kOnAnimatorMoveBuiltin, &OnAnimatorMoveBuiltin,
        kOnAnimatorMoveBuiltin.parameterType);
}

Rigidbody2D::Rigidbody2D(MemLabelId label, ObjectCreationMode mode)
    : Component(label, mode)
    , m_Mass(1.0f)
    , m_LinearDrag(0.0f)
    , m_AngularDrag(0.05f)
    , m_GravityScale(1.0f)
    , m_Simulated(true)
    , m_UseAutoMass(false)
    , m_UseFullKinematicContacts(false)
    , m_Constraints(0)
    , m_Interpolate(kInterpolateNone)
    , m_SleepingMode(kStartAwake)
    , m_CollisionDetection(0)
    , m_BodyType(kRigidbodyType2DDynamic)
    , m_InertiaOverridden(false)
    , m_InertiaOverride(1.0f)
    , m_Body(nullptr)
    , m_ParentBodyID(0)
    , m_Scene(nullptr)
    , m_BodyGameObjectID(0)
    , m_StartAsleep(false)
    , m_AttachPending(false)
{
    // Back pointers, so that code holding the depth list node or the motion state can get to the
    // component.
    m_DepthNode.owner = this;
    m_MotionState.owner = this;
}

// Balances the NoteBodyOrColliderWoke call in AwakeFromLoad. An object that never woke was not
// reported there and must not be reported as gone.
Rigidbody2D::~Rigidbody2D()
{
    if (m_Woken)
        PhysicsManager2D::NoteBodyOrColliderGone();
}

// Restores the same defaults as the constructor, so the two must change together. Fields alone are
// written: a live body keeps its old values until ApplySettingsToBody runs, and an inertia
// override stays in force.
void Rigidbody2D::Reset()
{
    Super::Reset();
    m_Simulated = true;
    m_UseAutoMass = false;
    m_UseFullKinematicContacts = false;
    m_Mass = 1.0f;
    m_LinearDrag = 0.0f;
    m_AngularDrag = 0.05f;
    m_GravityScale = 1.0f;
    m_Constraints = 0;
    m_Interpolate = kInterpolateNone;
    m_SleepingMode = kStartAwake;
    m_CollisionDetection = 0;
    m_BodyType = kRigidbodyType2DDynamic;
    m_Material = PPtr<PhysicsMaterial2D>();
}

// Loaded data can hold anything. Numbers are clamped to their range, while an enum value out of
// range goes back to its default and not to the nearest entry: an m_Interpolate of 7 becomes
// kInterpolateNone, not the last mode.
void Rigidbody2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Mass = ClampValue(m_Mass, kMinMass, kMaxValue, 1.0f);
    m_LinearDrag = ClampValue(m_LinearDrag, 0.0f, kMaxValue, 0.0f);
    m_AngularDrag = ClampValue(m_AngularDrag, 0.0f, kMaxValue, 0.05f);
    m_GravityScale = ClampValue(m_GravityScale, -kMaxValue, kMaxValue, 1.0f);
    // Negative values are out of range as well, never an index.
    if (m_Interpolate < 0 || m_Interpolate >= 3)
        m_Interpolate = kInterpolateNone;
    if (m_SleepingMode < 0 || m_SleepingMode >= 3)
        m_SleepingMode = kStartAwake;
    if (m_CollisionDetection < 0 || m_CollisionDetection >= 2)
        m_CollisionDetection = 0;
    if (m_BodyType < 0 || m_BodyType >= 4)
        m_BodyType = kRigidbodyType2DDynamic;
}

// The order of the calls is the serialized layout. The inertia override is not among the fields,
// so it does not survive saving and loading.
template<class TransferFunction>
void Rigidbody2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    transfer.Transfer(m_BodyType, "m_BodyType", 0x800000);
    TransferBool(transfer, m_Simulated, "m_Simulated");
    TransferBool(transfer, m_UseFullKinematicContacts, "m_UseFullKinematicContacts");
    TransferBool(transfer, m_UseAutoMass, "m_UseAutoMass");
    // Pads after the three flags so that the floats that follow start aligned.
    transfer.Align();
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_LinearDrag, "m_LinearDrag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_GravityScale, "m_GravityScale");
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Transfer(m_SleepingMode, "m_SleepingMode");
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
    transfer.Transfer(m_Constraints, "m_Constraints", 0xc00000);
    if constexpr (TransferFunction::kIsReading)
    {
        if (transfer.IsOldVersion(1))
        {
            // The old flag is folded into the kFreezeRotation bit and the other constraint bits
            // stay. If the field was absent, DidReadLastField is false and the constraints keep
            // what was read above.
            bool fixedAngle = false;
            TransferBool(transfer, fixedAngle, "m_FixedAngle");
            if (DidReadLastField(transfer))
                m_Constraints = fixedAngle ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation);
        }
        if (transfer.IsOldVersion(3))
        {
            // The old flag knows two states, so data read this way ends up kinematic or dynamic,
            // not static.
            bool isKinematic = false;
            TransferBool(transfer, isKinematic, "m_IsKinematic");
            if (DidReadLastField(transfer))
                m_BodyType = isKinematic ? kRigidbodyType2DKinematic : kRigidbodyType2DDynamic;
        }
    }
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(Rigidbody2D)

GameObject* Rigidbody2D::GetBodyGameObject() const
{
    // m_GameObject can already be null while the component is being taken down, so the ID noted in
    // CreateBody serves as a fallback. The result is null when that object is gone or no body was
    // ever created.
    if (m_GameObject)
        return m_GameObject;
    return dynamic_ludex_cast<GameObject>(FindLiveObject(m_BodyGameObjectID));
}

// The parent is held by instance ID, so a parent destroyed in the meantime gives null here and not
// a dangling pointer.
Rigidbody2D* Rigidbody2D::GetParentBody() const
{
    return m_ParentBodyID ? dynamic_ludex_cast<Rigidbody2D>(FindLiveObject(m_ParentBodyID)) : nullptr;
}

// Resolved as a plain Object and then cast, so an ID that refers to another type gives null and
// not a pointer of the wrong type.
PhysicsMaterial2D* Rigidbody2D::GetMaterial() const
{
    return dynamic_ludex_cast<PhysicsMaterial2D>(
        static_cast<Object*>(PPtr<Object>::FromInstanceID(m_Material.GetInstanceID())));
}

// False without a body, so a false result does not prove that an awake body exists.
bool Rigidbody2D::IsSleeping() const
{
    return m_Body && !m_Body->IsAwake();
}

// Writes the default pose when the object or its transform cannot be found, so the caller gets a
// usable value in each case.
void Rigidbody2D::ReadTransformPose(Pose2D& pose) const
{
    GameObject* go = GetBodyGameObject();
    Transform* transform = go ? go->QueryTransform() : nullptr;
    if (!transform)
    {
        pose = Pose2D();
        return;
    }
    transform->GetPositionAndRotation(pose.position, pose.rotation);
}

// The mode bits choose the work for an existing body. Mode 0 applies settings and refreshes
// fixtures; 8 applies settings and sets the sleep state; 16 applies settings and refreshes
// fixtures; 4 leaves the settings alone but reattaches colliders and refreshes fixtures. A new
// body has its colliders attached in any mode.
void Rigidbody2D::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    if (!m_Woken)
    {
        // Reported once per object however often it awakes; the destructor reports the other half.
        m_Woken = true;
        PhysicsManager2D::NoteBodyOrColliderWoke();
    }
    GameObject* go = m_GameObject;
    bool created = false;
    if (go && go->IsActive() && !m_Body)
    {
        CreateBody();
        created = m_Body != nullptr;
    }
    if (!m_Body)
        return;
    if ((awakeMode & 7) == 0)
    {
        ApplySettingsToBody();
        if (m_SleepingMode == kNeverSleep)
            SetSleeping(false);
        else if (awakeMode & 8)
            SetSleeping(m_SleepingMode == kStartAsleep || m_Body->GetType() == b2_staticBody);
    }
    // Colliders that woke before the body (or sit below it) move onto it.
    if (created || m_AttachPending || (awakeMode & 4))
    {
        // Cleared before the colliders move. CreateBody sets this flag, so a body that was created
        // outside this method also gets its colliders on the next awake.
        m_AttachPending = false;
        ReattachCollidersInHierarchy();
        RefreshChildBodyParents(*go, nullptr);
    }
    if (awakeMode == 0 || (awakeMode & 4) || (awakeMode & 16))
    {
        // Storing the same material again has a purpose: SetMaterial makes each attached collider
        // apply it. This comes after the reattachment so that newly moved colliders are included.
        SetMaterial(GetMaterial());
        RefreshColliderFixtures();
        FindParentBody();
    }
}

// Needs a live body. The body type goes before the mass because UpdateMassData does nothing unless
// the Box2D body is already dynamic.
void Rigidbody2D::ApplySettingsToBody()
{
    SetSimulated(m_Simulated);
    // Forced, because m_BodyType may already hold the loaded value and an unforced call would then
    // see no change and return.
    SetBodyType(m_BodyType, true);
    // SetMass refuses with a warning under auto-mass, so the mass is recomputed directly in that
    // case.
    if (m_UseAutoMass)
        UpdateMassData();
    else
        SetMass(m_Mass);
    m_LinearDrag = ClampValue(m_LinearDrag, 0.0f, kMaxValue, 0.0f);
    m_AngularDrag = ClampValue(m_AngularDrag, 0.0f, kMaxValue, 0.05f);
    // While a move is pending the body's current damping stays in place and the new drag is just
    // stored. The rotation below follows the same rule.
    if (!m_MotionState.movePositionPending)
        m_Body->SetLinearDamping(m_LinearDrag);
    if (!m_MotionState.moveRotationPending)
        m_Body->SetAngularDamping(m_AngularDrag);
    SetGravityScale(m_GravityScale);
    RestartInterpolation();
    m_Body->SetBullet(m_CollisionDetection == 1);
    SetSleepMode(m_SleepingMode);
    SetConstraints(m_Constraints);
}

void Rigidbody2D::Deactivate(int32_t deactivateMode)
{
    DestroyBody(deactivateMode);
    Super::Deactivate(deactivateMode);
}

// Both destruction paths call DestroyBody with kind 1; whichever runs second finds m_Body null and
// does nothing there.
void Rigidbody2D::WillDestroyComponent()
{
    DestroyBody(1);
    Super::WillDestroyComponent();
}

void Rigidbody2D::WillDestroy()
{
    DestroyBody(1);
    Super::WillDestroy();
}

// Does nothing if a body exists, and leaves m_Body null when there is no game object, scene or
// world, so callers must test m_Body afterwards. Colliders are not attached here; m_AttachPending
// leaves that to AwakeFromLoad.
void Rigidbody2D::CreateBody()
{
    if (m_Body || !m_GameObject)
        return;
    PhysicsManager2D::NoteWorldContentMade();
    PhysicsManager2D* manager = GetPhysicsManager2D();
    PhysicsScene2D* scene = manager ? manager->GetPhysicsScene(*m_GameObject) : nullptr;
    if (!scene || !scene->GetWorld())
        return;
    m_Scene = scene;

    b2BodyDef def;
    def.type = MapBodyType(m_BodyType);
    def.linearDamping = ClampValue(m_LinearDrag, 0.0f, kMaxValue, 0.0f);
    def.angularDamping = ClampValue(m_AngularDrag, 0.0f, kMaxValue, 0.05f);
    def.gravityScale = ClampValue(m_GravityScale, -kMaxValue, kMaxValue, 1.0f);
    def.fixedRotation = (m_Constraints & kFreezeRotation) != 0;
    def.bullet = m_CollisionDetection == 1;
    def.enabled = m_Simulated;
    // Read back by GetRigidbody2DOfBody. The component must therefore not go away before its body
    // does.
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    if (def.type == b2_staticBody)
    {
        def.allowSleep = true;
        def.awake = false;
    }
    else
    {
        def.allowSleep = m_SleepingMode != kNeverSleep;
        def.awake = m_SleepingMode != kStartAsleep;
    }
    m_StartAsleep = m_SleepingMode == kStartAsleep;

    Pose2D pose;
    if (m_GameObject->IsActive())
        ReadTransformPose(pose);
    m_MotionState.transformPose = pose;
    // A pose Box2D cannot take starts at the origin.
    if (IsFinite(pose))
    {
        def.position.Set(pose.position.x, pose.position.y);
        def.angle = ZAngleOfRotation(pose.rotation);
    }
    // m_Body has to be set before the calls below, since UpdateMassData returns at once without
    // it.
    m_Body = scene->GetWorld()->CreateBody(&def);
    // This flag and the solve count are what KeepsSleepOnNewContact later compares.
    m_CreatedAsleep = def.type != b2_staticBody && !def.awake;
    m_CreatedAtSolve = scene->GetSolveCount();
    m_BodyGameObjectID = m_GameObject->GetInstanceID();
    UpdateMassData();
    RestartInterpolation();
    scene->AddBodyAtDepth(*this);
    FindParentBody();
    m_AttachPending = true;
}

// Kind 0 disables and keeps joint state; 1 and 2 discard it. Kind 2 also skips the search for new
// parents among child bodies. Colliders and joints must let go before the Box2D body is destroyed,
// because Box2D frees fixtures and joints along with it.
void Rigidbody2D::DestroyBody(int32_t kind)
{
    if (!m_Body)
        return;
    GameObject* go = GetBodyGameObject();
    // This component can still be found on its object, so it is passed as excluded; otherwise the
    // child bodies would pick it as their parent again.
    if (kind != 2 && go)
        RefreshChildBodyParents(*go, this);

    // Collected up front, because recreating or destroying a collider changes the fixture list
    // being walked.
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    const bool alive = go && go->IsActive() && !go->IsDestroying();
    for (Collider2D* collider : colliders)
    {
        // The object itself lives on, so its colliders are rebuilt without this body and not just
        // dropped.
        if (alive)
            collider->Recreate(this);
        else
            collider->DestroyFixtures(kind == 0 ? Collider2D::kDestroyDisable : Collider2D::kDestroyDestroy, kind != 2);
    }

    // Box2D would take the joints with the body: each joint lets go of its own first.
    const bool discardJointState = kind == 1 || kind == 2;
    // Same precaution as with the colliders: destroying a joint unlinks its edge from the list, so
    // the walk finishes first.
    dynamic_array<Joint2D*> joints(kMemTempAlloc);
    for (b2JointEdge* edge = m_Body->GetJointList(); edge; edge = edge->next)
        if (Joint2D* joint = GetJoint2DOfJoint(edge->joint))
            joints.push_back(joint);
    for (Joint2D* joint : joints)
        joint->DestroyJoint(discardJointState);

    PhysicsScene2D* scene = m_Scene;
    b2Body* body = m_Body;
    // Cleared before Box2D destroys the body, since that ends its contacts and may call back; code
    // that asks this component for its body then gets null.
    m_Body = nullptr;
    if (scene)
    {
        scene->RemoveBody(*this);
        if (scene->GetWorld())
            scene->GetWorld()->DestroyBody(body);
        if (PhysicsManager2D* manager = GetPhysicsManager2D())
            manager->RefreshContactPairs(*scene);
    }
    m_Scene = nullptr;
}

// The world has already freed the body, so nothing here may touch it through Box2D. Pointers are
// dropped and the component leaves the depth list.
void Rigidbody2D::DetachFromDestroyedWorld()
{
    m_Body = nullptr;
    m_DepthNode.RemoveFromList();
    m_MotionState.interpolationIndex = -1;
    m_Scene = nullptr;
}

// Visits the nearest body in each branch below root, not a body on root itself. For A above B
// above C, where B and C have bodies, a call on A updates B; C keeps B as its parent.
void Rigidbody2D::RefreshChildBodyParents(GameObject& root, const Rigidbody2D* excluded)
{
    Transform* transform = root.QueryTransform();
    if (!transform)
        return;
    dynamic_array<Transform*> pending(kMemTempAlloc);
    for (Transform* child : transform->GetChildren())
        pending.push_back(child);
    while (!pending.empty())
    {
        Transform* t = pending.back();
        pending.pop_back();
        GameObject* go = t->GetGameObjectPtr();
        Rigidbody2D* body = go ? go->QueryComponent<Rigidbody2D>() : nullptr;
        if (body)
        {
            // Bodies further down have this one as a nearer ancestor, so the branch ends here.
            body->FindParentBody(excluded);
            continue;
        }
        for (Transform* child : t->GetChildren())
            pending.push_back(child);
    }
}

// The old parent is cleared first, so a static body or one without an ancestor body ends up with
// ID 0.
void Rigidbody2D::FindParentBody(const Rigidbody2D* excluded)
{
    m_ParentBodyID = 0;
    if (MapBodyType(m_BodyType) == b2_staticBody)
        return;
    GameObject* go = GetBodyGameObject();
    Transform* transform = go ? go->QueryTransform() : nullptr;
    for (Transform* parent = transform ? transform->GetParent() : nullptr; parent; parent = parent->GetParent())
    {
        GameObject* ancestor = parent->GetGameObjectPtr();
        Rigidbody2D* body = ancestor ? ancestor->QueryComponent<Rigidbody2D>() : nullptr;
        if (body && body != excluded)
        {
            m_ParentBodyID = body->GetInstanceID();
            return;
        }
    }
}

// The list is kept by depth, so a body whose place in the hierarchy changed is taken out and put
// in again. Without a scene it is in no list.
void Rigidbody2D::UpdateHierarchyDepth()
{
    if (!m_Scene)
        return;
    m_Scene->RemoveBody(*this);
    m_Scene->AddBodyAtDepth(*this);
}

// Empties the output first and returns zero without a body. Callers may change fixtures while
// going through the result, as it is a copy.
int Rigidbody2D::GetAttachedColliders(dynamic_array<Collider2D*>& out) const
{
    out.clear();
    if (!m_Body)
        return 0;
    for (const b2Fixture* fixture = m_Body->GetFixtureList(); fixture; fixture = fixture->GetNext())
        if (Collider2D* collider = GetCollider2DOfFixture(fixture))
            out.push_back(collider);
    // By instance ID, not address: callers recreate fixtures in this order, which orders the body's fixtures
    // and contacts.
    std::sort(out.begin(), out.end(), [](const Collider2D* a, const Collider2D* b) {
        return a->GetInstanceID() < b->GetInstanceID();
    });
    // A collider with several fixtures appears once per fixture. Sorting puts the repeats side by
    // side for unique to remove: IDs 7, 3, 7 become 3, 7.
    out.resize_uninitialized(size_t(std::unique(out.begin(), out.end()) - out.begin()));
    return int(out.size());
}

// Fixtures give the mass distribution and m_Mass the total. Two shapes of mass 2 and own inertia
// 1, centred at (0, 0) and (4, 0), sum to mass 4, centre (2, 0) and origin inertia 34; moved to
// the centre that is 34 - 16 = 18. With m_Mass at 8 the body gets 36. Must run again after any
// Box2D call that resets mass data.
void Rigidbody2D::UpdateMassData()
{
    if (!m_Body || m_Body->GetType() != b2_dynamicBody)
        return;
    // In float and in Box2D's order of operations, so that a body gets the same mass data as from
    // Box2D's own mass update.
    float mass = 0.0f, inertia = 0.0f;
    b2Vec2 center(0.0f, 0.0f);
    for (const b2Fixture* fixture = m_Body->GetFixtureList(); fixture; fixture = fixture->GetNext())
    {
        const Collider2D* collider = GetCollider2DOfFixture(fixture);
        const float density = collider ? collider->GetFixtureDensity() : 0.0f;
        // Sensors add no mass. The negated comparison also rejects a NaN density.
        if (fixture->IsSensor() || !(density > 0.0f))
            continue;
        b2MassData shape;
        ComputeShapeMass2D(*fixture->GetShape(), density, shape);
        mass += shape.mass;
        center += shape.mass * shape.center;
        inertia += shape.I;
    }
    // With no solid shape the centre stays at the origin and the mass counts as 1, which is what
    // auto-mass then stores.
    if (mass > 0.0f)
        center *= 1.0f / mass;
    else
        mass = 1.0f;
    if (!std::isfinite(center.x) || !std::isfinite(center.y))
        center.SetZero();

    if (m_UseAutoMass)
        m_Mass = ClampValue(mass, kMinMass, kMaxValue, 1.0f);
    float bodyInertia = 0.0f;
    if ((m_Constraints & kFreezeRotation) == 0)
    {
        if (inertia > 0.0f)
        {
            float central = inertia - mass * b2Dot(center, center);
            if (!(central >= kMinInertia))
                central = kMinInertia;
            // An override is taken as the final central inertia and is not scaled by mass; the
            // computed value is scaled from the shapes' mass to m_Mass.
            bodyInertia = m_InertiaOverridden ? m_InertiaOverride : central * (m_Mass / mass);
        }
        else
            bodyInertia = m_InertiaOverridden ? m_InertiaOverride : 1.0f;
    }
    SetBodyMassData(*m_Body, m_Mass, center, bodyInertia, inertia);
}

// The contacts are rechecked while the old fixtures still exist, and the colliders are recreated
// before the type switches. Without a body just the field changes, and CreateBody reads it later.
void Rigidbody2D::SetBodyType(int32_t type, bool force)
{
    const bool changed = type != m_BodyType;
    m_BodyType = type;
    if ((!changed && !force) || !m_Body)
        return;
    RecheckColliderContacts();
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        collider->Recreate(nullptr);
    m_Body->SetType(MapBodyType(type));
    // Box2D's SetType resets the mass data from the fixtures, so this component's own values have
    // to be put back after it.
    UpdateMassData();
    RestartInterpolation();
    FinishPendingMoves();
    RefreshColliderFixtures();
    FindParentBody();
}

void Rigidbody2D::SetSimulated(bool simulated)
{
    m_Simulated = simulated;
    if (m_Body)
        m_Body->SetEnabled(simulated);
}

// Under auto-mass the value is refused, because the next mass update would overwrite it from the
// fixtures.
void Rigidbody2D::SetMass(float mass)
{
    if (m_UseAutoMass)
    {
        LogFormattedWithMode(kLogModeScriptingWarning, kRigidbodySource, __LINE__, GetInstanceID(),
            "Mass cannot be set on the rigid-body when it is using auto-mass.");
        return;
    }
    m_Mass = ClampValue(mass, kMinMass, kMaxValue, m_Mass);
    UpdateMassData();
}

// Ignored without a body. Once set, the override is used by later mass updates too, whatever
// happens to the shapes or the mass.
void Rigidbody2D::SetInertia(float inertia)
{
    if (!m_Body)
        return;
    m_InertiaOverride = ClampValue(inertia, 0.0001f, kMaxValue, m_InertiaOverride);
    m_InertiaOverridden = true;
    UpdateMassData();
}

void Rigidbody2D::SetGravityScale(float scale)
{
    m_GravityScale = ClampValue(scale, -kMaxValue, kMaxValue, m_GravityScale);
    // A difference within the tolerance counts as no change, so setting the same scale again does
    // not wake a sleeping body.
    if (!m_Body || std::fabs(m_Body->GetGravityScale() - m_GravityScale) <= 0.000001f)
        return;
    m_Body->SetGravityScale(m_GravityScale);
    // With a scale of zero gravity no longer acts on the body, so there is no reason to wake it.
    if (m_GravityScale != 0.0f)
        m_Body->SetAwake(true);
}

void Rigidbody2D::SetSleepMode(int32_t mode)
{
    m_SleepingMode = mode;
    m_StartAsleep = mode == kStartAsleep;
    if (!m_Body)
        return;
    if (mode == kNeverSleep)
    {
        m_Body->SetSleepingAllowed(false);
        m_Body->SetAwake(true);
        return;
    }
    m_Body->SetSleepingAllowed(true);
    if (mode == kStartAsleep)
    {
        const float kRest = 1.1920929e-7f;
        // Box2D zeroes the velocities of a body it puts to sleep, so one that is still moving is
        // left awake and not stopped dead.
        if (m_Body->GetLinearVelocity().LengthSquared() < kRest && std::fabs(m_Body->GetAngularVelocity()) < kRest)
            m_Body->SetAwake(false);
    }
}

void Rigidbody2D::SetConstraints(int32_t constraints)
{
    m_Constraints = constraints;
    if (!m_Body)
        return;
    const bool fixedRotation = (constraints & kFreezeRotation) != 0;
    // SetFixedRotation clears the angular velocity and resets the mass data, so it is called just
    // on a real change and UpdateMassData follows it.
    if (m_Body->IsFixedRotation() != fixedRotation)
    {
        m_Body->SetFixedRotation(fixedRotation);
        UpdateMassData();
    }
    // Freezing an axis removes the speed already present on it: with X frozen, (3, -2) becomes (0,
    // -2).
    b2Vec2 velocity = m_Body->GetLinearVelocity();
    if (constraints & kFreezePositionX)
        velocity.x = 0.0f;
    if (constraints & kFreezePositionY)
        velocity.y = 0.0f;
    if (constraints & (kFreezePositionX | kFreezePositionY))
        m_Body->SetLinearVelocity(velocity);
}

// Without a body the collider list is empty and the material is just stored.
void Rigidbody2D::SetMaterial(PhysicsMaterial2D* material)
{
    m_Material = PPtr<PhysicsMaterial2D>(material);
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        collider->ApplyMaterial();
}

void Rigidbody2D::SetSleeping(bool asleep)
{
    if (!m_Body)
        return;
    // Box2D keeps a static body asleep with nothing to clear.
    m_Body->SetAwake(!asleep);
}

// Lets a body created asleep stay asleep while its first contacts appear. If the scene's solve
// count was 12 at creation, this can hold while it is 12 and ends at 13.
bool Rigidbody2D::KeepsSleepOnNewContact() const
{
    if (!m_Body || !m_CreatedAsleep || !m_Scene || m_Scene->GetSolveCount() != m_CreatedAtSolve)
        return false;
    // Contacts found inside a solving step come after its solver has run.
    return !(m_Body->GetWorld()->IsLocked() && m_Scene->IsSolvingStep());
}

// Rebuilds the fixtures of enabled colliders that have some and are not used by an effector. A
// static body cannot wake, so the bodies touching it are woken instead; any other body is awake
// afterwards, whatever its sleep mode.
void Rigidbody2D::RefreshColliderFixtures()
{
    if (!m_Body)
        return;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    const bool isStatic = m_Body->GetType() == b2_staticBody;
    for (Collider2D* collider : colliders)
    {
        if (!collider->GetEnabled() || collider->GetUsedByEffector() || collider->GetFixtures().empty())
            continue;
        collider->RefreshFixtures();
        if (isStatic)
            collider->WakeContactBodies();
    }
    m_Body->SetAwake(!isStatic);
}

// Goes through this object and those below it. An inactive object ends its branch, and colliders
// without fixtures are passed over.
void Rigidbody2D::ReattachCollidersInHierarchy()
{
    GameObject* go = m_GameObject;
    Transform* root = go ? go->QueryTransform() : nullptr;
    if (!root || !m_Body)
        return;
    dynamic_array<Transform*> pending(kMemTempAlloc);
    pending.push_back(root);
    while (!pending.empty())
    {
        Transform* t = pending.back();
        pending.pop_back();
        GameObject* owner = t->GetGameObjectPtr();
        if (!owner || !owner->IsActive())
            continue;
        for (int i = 0; i < owner->GetComponentCount(); ++i)
        {
            Collider2D* collider = dynamic_ludex_cast<Collider2D>(owner->GetComponentAtIndex(i));
            if (!collider || !collider->GetEnabled() || !collider->IsAddedToManagers() ||
                collider->GetFixtures().empty())
                continue;
            b2Body* wanted = nullptr;
            Matrix4x4f matrix;
            // A collider already on the body it asks for is left alone, which spares its fixtures
            // and contacts.
            if (collider->ComputeBodyTransform(nullptr, wanted, matrix) && wanted != collider->GetBody())
                collider->AttachToRigidbody(*this);
        }
        for (Transform* child : t->GetChildren())
            pending.push_back(child);
    }
}

void Rigidbody2D::RecheckColliderContacts()
{
    if (!m_Scene || !m_Scene->GetContacts())
        return;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        m_Scene->GetContacts()->RecheckColliderContacts(*collider);
}

// Makes the previous and current pose equal to the last transform pose, so that interpolation has
// no stale movement to blend from.
void Rigidbody2D::RestartInterpolation()
{
    m_MotionState.hasPreviousPose = 0;
    m_MotionState.currentPose = m_MotionState.transformPose;
    m_MotionState.previousPose = m_MotionState.transformPose;
}

// Puts the body at rest at the origin. With fixed rotation the angular velocity is already zero.
// The joints are rebuilt last, so that they see the new pose.
void Rigidbody2D::ResetInvalidBodyPose()
{
    if (!m_Body)
        return;
    m_Body->SetTransform(b2Vec2(0.0f, 0.0f), 0.0f);
    m_Body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    if (!m_Body->IsFixedRotation())
        m_Body->SetAngularVelocity(0.0f);
    RecreateJoints();
}

void Rigidbody2D::RecreateJoints()
{
    if (!m_Body || !m_Body->GetJointList())
        return;
    // Held by ID because recreating one joint may destroy another; a joint that no longer exists
    // is then skipped in the lookup below.
    dynamic_array<int32_t> joints(kMemTempAlloc);
    for (b2JointEdge* edge = m_Body->GetJointList(); edge; edge = edge->next)
        if (Joint2D* joint = GetJoint2DOfJoint(edge->joint))
            joints.push_back(joint->GetInstanceID());
    // Joint state is carried over just while the world is playing.
    const bool discardState = !IsWorldPlaying();
    for (int32_t id : joints)
        if (Joint2D* joint = dynamic_ludex_cast<Joint2D>(Object::FindInstanceIDInMemory(id, false)))
            joint->ReCreate(discardState);
}
