/*
 * Moves a game object as an upright capsule through a PhysX character controller. CreateShape
 * builds the kit controller and hands its shape to the Collider base; ReleaseShape makes the base
 * forget the shape before the controller is released. Move sweeps the capsule while callbacks
 * gather hits in a shared list, then sends the hits as messages and places the transform. Root
 * motion arrives by message, adds gravity to a kept vertical speed and ends in Move. Setters store
 * their value and pass it to a live controller; without one, Move returns 0.
 */
#include "Modules/Physics/CharacterController.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsScene.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Animation/RootMotionData.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/RendererBounds.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

LUDEX_IMPLEMENT_CLASS_FULL_IN_MODULE(CharacterController, Collider, 143, "", "Physics",
    &ProduceObjectOfType<CharacterController>, false, false, &CharacterController::InitializeClass, nullptr, nullptr)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(CharacterController)

namespace
{
    // Floor for the scaled radius and cylinder height, because the kit refuses a controller
    // description whose radius or height is zero.
    const float kMinCapsuleSize = 1e-5f;
    const char* const kControllerSource = "Modules/Physics/CharacterController";

    // A copy of what the kit passes to a callback by reference, kept because the messages go out
    // only after the sweep has returned.
    struct PendingControllerHit
    {
        // May be null: Record stores it unchecked, so a handler can receive a hit without a
        // collider.
        Collider* collider;
        Vector3f point;
        Vector3f normal;
        Vector3f direction;
        float length;
    };

    // The hits of the Move in progress; a Move takes them before it sends any message, so a Move
    // started by a message collects its own.
    dynamic_array<PendingControllerHit>& PendingHits()
    {
        static dynamic_array<PendingControllerHit>* s_Hits = new dynamic_array<PendingControllerHit>(kMemPhysics);
        return *s_Hits;
    }

    // The null test lets a controller be released when there is no physics manager.
    void WaitForControllerJobs()
    {
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->WaitForPhysicsJobs();
    }

    // The kit calls this from inside its move. It only records, so no message handler can release
    // the controller in the middle of a sweep.
    class ControllerHitReport : public physx::PxUserControllerHitReport
    {
    public:
        void onShapeHit(const physx::PxControllerShapeHit& hit) override
        {
            Record(hit.controller, GetColliderOfShape(hit.shape), hit.worldPos, hit.worldNormal, hit.dir, hit.length);
        }
        void onControllerHit(const physx::PxControllersHit& hit) override
        {
            // userData was set from a CharacterController pointer, so it is cast back to exactly
            // that type before it converts to Collider.
            Collider* other = hit.other ? static_cast<CharacterController*>(hit.other->userData) : nullptr;
            Record(hit.controller, other, hit.worldPos, hit.worldNormal, hit.dir, hit.length);
        }

    private:
        static void Record(const physx::PxController* controller, Collider* collider,
            const physx::PxExtendedVec3& position, const physx::PxVec3& normal, const physx::PxVec3& direction,
            float length)
        {
            CharacterController* self = controller ? static_cast<CharacterController*>(controller->userData) : nullptr;
            GameObject* go = self ? self->GetGameObjectPtr() : nullptr;
            // An object that does not handle the message records nothing, which spares Move the
            // managed hit object it makes for each record.
            if (!go || !go->WillHandleMessage(kOnControllerColliderHit))
                return;
            PendingControllerHit record;
            record.collider = collider;
            // The kit keeps controller positions in double precision; messages and transforms use
            // float.
            record.point = Vector3f(float(position.x), float(position.y), float(position.z));
            record.normal = Vector3f(normal.x, normal.y, normal.z);
            record.direction = Vector3f(direction.x, direction.y, direction.z);
            record.length = length;
            PendingHits().push_back(record);
        }
    };

    // Has no state of its own, so controllers can share one instance. The kit keeps the address
    // given in CreateShape, so the object must outlive them.
    ControllerHitReport& SharedHitReport()
    {
        static ControllerHitReport s_Report;
        return s_Report;
    }

    // What a controller's sweeps may stop at: not its own shape, nor layers or colliders it must
    // not touch, nor bodies whose collisions are off, nor its own object's children.
    class ControllerContactFilter : public physx::PxQueryFilterCallback
    {
    public:
        explicit ControllerContactFilter(CharacterController& self) : m_Self(self) {}
        // Runs for each shape the sweep might touch: eNONE lets the capsule pass, eBLOCK stops it.
        // What cannot be traced to a collider blocks.
        physx::PxQueryHitType::Enum preFilter(const physx::PxFilterData& data, const physx::PxShape* shape,
            const physx::PxRigidActor*, physx::PxU32&) override
        {
            if (shape == m_Self.GetShape())
                return physx::PxQueryHitType::eNONE;
            if (!shape)
                return physx::PxQueryHitType::eBLOCK;
            const physx::PxFilterData other = shape->getQueryFilterData();
            const PhysicsManager* manager = GetPhysicsManager();
            // Only the low byte of word0 is the layer; report bits sit above it. With word0 =
            // 0x21C08 the mask leaves layer 8.
            if (manager && manager->GetIgnoreLayerCollision(int(data.word0 & 0xFF), int(other.word0 & 0xFF)))
                return physx::PxQueryHitType::eNONE;
            const Collider* collider = GetColliderOfShape(shape);
            if (!collider)
                return physx::PxQueryHitType::eBLOCK;
            if (m_Self.IgnoresCollider(collider))
                return physx::PxQueryHitType::eNONE;
            const Rigidbody* body = collider->GetAttachedRigidbody();
            if (body && !body->GetDetectCollisions())
                return physx::PxQueryHitType::eNONE;
            const Transform* own = m_Self.GetGameObject().QueryTransform();
            const Transform* t = collider->GetGameObjectPtr() ? collider->GetGameObject().QueryTransform() : nullptr;
            // Climbs from the hit collider's own transform to the root, so colliders on the
            // controller's object are skipped as well as those below it. A hit on Player/Arm/Hand
            // reaches Player and is ignored, while a collider on a parent of Player still blocks.
            for (; t; t = t->GetParent())
                if (t == own)
                    return physx::PxQueryHitType::eNONE;
            return physx::PxQueryHitType::eBLOCK;
        }
        // Move requests ePREFILTER alone, so a rule for what blocks belongs in preFilter.
        physx::PxQueryHitType::Enum postFilter(const physx::PxFilterData&, const physx::PxQueryHit&) override
        {
            return physx::PxQueryHitType::eBLOCK;
        }

    private:
        CharacterController& m_Self;
    };

    // Whether two controllers collide: their objects' layers, their shapes' layers and whether
    // either collider ignores the other.
    class ControllerFilterCallback : public physx::PxControllerFilterCallback
    {
    public:
        // True lets the two controllers collide. Missing objects or shapes give true, so a pair is
        // let through only for a definite reason.
        bool filter(const physx::PxController& a, const physx::PxController& b) override
        {
            const CharacterController* first = static_cast<const CharacterController*>(a.userData);
            const CharacterController* second = static_cast<const CharacterController*>(b.userData);
            const PhysicsManager* manager = GetPhysicsManager();
            if (!first || !second || !first->GetGameObjectPtr() || !second->GetGameObjectPtr())
                return true;
            // The object's current layer is tested first; the shape's filter word holds a copy
            // that UpdateLayer or RefreshFilterData wrote, and it is tested separately below.
            if (manager &&
                manager->GetIgnoreLayerCollision(first->GetGameObject().GetLayer(), second->GetGameObject().GetLayer()))
                return false;
            const physx::PxShape* shapes[2] = {nullptr, nullptr};
            physx::PxShape* shape = nullptr;
            if (a.getActor() && a.getActor()->getShapes(&shape, 1, 0) == 1)
                shapes[0] = shape;
            if (b.getActor() && b.getActor()->getShapes(&shape, 1, 0) == 1)
                shapes[1] = shape;
            if (!shapes[0] || !shapes[1])
                return true;
            const physx::PxFilterData dataA = shapes[0]->getQueryFilterData();
            const physx::PxFilterData dataB = shapes[1]->getQueryFilterData();
            if (manager && manager->GetIgnoreLayerCollision(int(dataA.word0 & 0xFF), int(dataB.word0 & 0xFF)))
                return false;
            // One direction is enough, because IgnoreCollision enters or removes the pair in both
            // colliders' sets.
            return !first->IgnoresCollider(second);
        }
    };

    ControllerFilterCallback& SharedFilterCallback()
    {
        static ControllerFilterCallback s_Filter;
        return s_Filter;
    }

    void ControllerOnAnimatorMoveBuiltin(void* receiver, int32_t, MessageArgument& argument)
    {
        if (RootMotionData* data = argument.GetData<RootMotionData*>())
            static_cast<CharacterController*>(receiver)->ApplyRootMotion(*data);
    }
}

// The callback belongs to the class, not to an object: the handler gets its receiver as a void
// pointer and casts it to CharacterController.
void CharacterController::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(TypeOf<CharacterController>(), kOnAnimatorMoveBuiltin,
        &ControllerOnAnimatorMoveBuiltin, kOnAnimatorMoveBuiltin.parameterType);
}

// The size and limit defaults are repeated in Reset, so a changed default must be changed in both.
// An m_LastMoveTime of 0 means that no Move has run yet.
CharacterController::CharacterController(MemLabelId label, ObjectCreationMode mode)
    : Collider(label, mode)
    , m_Height(2.0f)
    , m_Radius(0.3f)
    , m_SlopeLimit(45.0f)
    , m_StepOffset(0.3f)
    , m_SkinWidth(0.08f)
    , m_MinMoveDistance(0.001f)
    , m_Center(0, 0, 0)
    , m_Controller(nullptr)
    , m_DetectCollisions(true)
    , m_ShapeTriedInAwake(false)
    , m_VerticalSpeed(0.0f)
    , m_Velocity(0, 0, 0)
    , m_CollisionFlags(0)
    , m_LastMoveTime(0.0)
{
}

// Must run before the base destructor, which can reach only Collider::ReleaseShape. That would
// detach and release a shape the kit controller owns. Afterwards the shape pointer is null and the
// base finds nothing to do.
CharacterController::~CharacterController()
{
    CharacterController::ReleaseShape();
}

// Writes the stored fields only and passes nothing to a live controller.
void CharacterController::Reset()
{
    Super::Reset();
    m_Height = 2.0f;
    m_Radius = 0.3f;
    m_SlopeLimit = 45.0f;
    m_StepOffset = 0.3f;
    m_SkinWidth = 0.08f;
    m_MinMoveDistance = 0.001f;
    m_Center = Vector3f(0, 0, 0);
}

// The order of the calls is the order of the serialized fields, base class first.
template<class TransferFunction>
void CharacterController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_SlopeLimit, "m_SlopeLimit");
    transfer.Transfer(m_StepOffset, "m_StepOffset");
    transfer.Transfer(m_SkinWidth, "m_SkinWidth");
    transfer.Transfer(m_MinMoveDistance, "m_MinMoveDistance");
    // The flag has the same value as kVector3MetaFlags in Collider.cpp.
    transfer.Transfer(m_Center, "m_Center", 0x200000);
    // Version 1 data may hold a steeper limit and is capped while it is read: 60 becomes 45, 30
    // stays 30. Only the SafeBinaryRead instantiation contains this test.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        if (transfer.IsOldVersion(1))
            m_SlopeLimit = std::min(m_SlopeLimit, 45.0f);
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(CharacterController)

void CharacterController::AwakeFromLoad(int32_t awakeMode)
{
    // A disabled controller is built too, so that its settings are checked; the collider's awake
    // then releases it.
    if (GetGameObjectPtr() && GetGameObject().IsActive() && !m_Controller)
        CreateShape(nullptr);
    // Holds only during the base call, whose CreateShape then returns at once. Left set, it would
    // also stop SetEnabled from building a controller later.
    m_ShapeTriedInAwake = true;
    Super::AwakeFromLoad(awakeMode);
    m_ShapeTriedInAwake = false;
}

float CharacterController::ScaledRadius() const
{
    const Vector3f s = GetGameObject().QueryTransform()->GetLossyScale();
    return std::max(m_Radius * std::max(std::fabs(s.x), std::fabs(s.z)), kMinCapsuleSize);
}

// Height of the cylinder alone, as the kit wants it. Height 2 and radius 0.3 at scale 1 give 2 -
// 0.6 = 1.4. If the caps use up the whole height, as with height 1 and radius 0.5, the floor
// remains and the capsule is almost a sphere.
float CharacterController::ScaledHeight() const
{
    const Vector3f s = GetGameObject().QueryTransform()->GetLossyScale();
    const float radius = m_Radius * std::max(std::fabs(s.x), std::fabs(s.z));
    return std::max(std::max(std::fabs(m_Height * s.y), kMinCapsuleSize) - 2.0f * radius, kMinCapsuleSize);
}

// Ignores the scale argument, since the two helpers read the transform's scale themselves. The
// geometry takes half the cylinder: 1.4 becomes 0.7. False means a centre that is not finite.
bool CharacterController::GetGeometry(const Vector3f&, physx::PxGeometry& geometry, Vector3f& center,
    physx::PxQuat& rotation) const
{
    geometry = physx::PxCapsuleGeometry(ScaledRadius(), ScaledHeight() * 0.5f);
    center = m_Center;
    // Sine and cosine of 45 degrees, for a quarter turn about z that brings the kit's capsule axis
    // from x to y.
    const float h = 0.70710677f;
    rotation = physx::PxQuat(0, 0, -h, h);
    return std::isfinite(center.x) && std::isfinite(center.y) && std::isfinite(center.z);
}

// Collider::AwakeFromLoad also passes the loaded flag through here when a shape exists, so a
// stored true is reported and turned back to false.
void CharacterController::SetIsTrigger(bool value)
{
    if (value)
        LogFormattedWithMode(kLogModeError, kControllerSource, __LINE__, GetInstanceID(),
            "A Character Controller cannot be a trigger.");
    m_IsTrigger = false;
}

// Runs after the kit has given no usable shape, to name the reason. False means at least one
// message was logged, and CreateShape then leaves out its general error. Only a negative slope
// limit is changed.
bool CharacterController::ValidateSettings()
{
    bool valid = true;
    if (m_SlopeLimit > 90.0f)
    {
        LogFormattedWithMode(kLogModeError, kControllerSource, __LINE__, GetInstanceID(),
            "Slope Limit must be smaller than 90 degrees.");
        valid = false;
    }
    if (m_SlopeLimit < 0.0f)
    {
        LogFormattedWithMode(kLogModeScriptingWarning, kControllerSource, __LINE__, GetInstanceID(),
            "Slope Limit should be positive or zero, clamping to zero.");
        m_SlopeLimit = 0.0f;
        valid = false;
    }
    // Written as a negated comparison so that NaN fails too: NaN > 0 is false. The step offset
    // test works the same way.
    if (!(m_SkinWidth > 0.0f))
    {
        LogFormattedWithMode(kLogModeError, kControllerSource, __LINE__, GetInstanceID(),
            "Skin Width must be positive.");
        valid = false;
    }
    if (!(m_StepOffset > 0.0f))
    {
        LogFormattedWithMode(kLogModeError, kControllerSource, __LINE__, GetInstanceID(),
            "Step Offset must be positive.");
        valid = false;
    }
    // Cylinder plus two caps is the full scaled height: 1.4 + 2 * 0.3 = 2.0, so an offset of 0.3
    // passes and 2.5 is reported.
    if (m_StepOffset > ScaledHeight() + 2.0f * ScaledRadius())
    {
        LogFormattedWithMode(kLogModeError, kControllerSource, __LINE__, GetInstanceID(),
            "Step Offset must be less or equal to <scaled Height> + <scaled Radius> * 2");
        valid = false;
    }
    return valid;
}

// Takes no account of bodies: a controller has an actor of its own, so the excluded body is not
// used. An existing controller is replaced. Without a transform, scene or controller manager
// nothing is built or logged.
void CharacterController::CreateShape(const Rigidbody*)
{
    if (m_ShapeTriedInAwake)
        return;
    WaitForControllerJobs();
    Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr;
    PhysicsScene* scene = transform ? PhysicsManager::GetPhysicsSceneOfGameObject(GetGameObject()) : nullptr;
    if (!scene || !scene->GetControllerManager())
        return;
    const Vector3f position = transform->TransformPoint(m_Center);
    physx::PxCapsuleControllerDesc desc;
    desc.position = physx::PxExtendedVec3(position.x, position.y, position.z);
    desc.upDirection = physx::PxVec3(0, 1, 0);
    // The kit takes the cosine of the steepest walkable angle: 45 degrees gives about 0.707, 0
    // gives 1. The maximum removes negative results, including the tiny one rounding can leave at
    // 90 degrees.
    desc.slopeLimit = std::max(0.0f, std::cos(m_SlopeLimit / 360.0f * 2.0f * 3.1415927f));
    desc.contactOffset = m_SkinWidth;
    desc.stepOffset = m_StepOffset;
    desc.reportCallback = &SharedHitReport();
    desc.nonWalkableMode = physx::PxControllerNonWalkableMode::ePREVENT_CLIMBING;
    // Only the starting material: during a load, Collider::AwakeFromLoad sets the collider's own
    // one on the adopted shape.
    desc.material = PhysicsManager::GetKitDefaultMaterial();
    // Hit reports and the controller filter find the component again through this pointer.
    desc.userData = this;
    desc.radius = ScaledRadius();
    desc.height = ScaledHeight();
    // The old controller goes before the new one is created, so the two never stand in the scene
    // together.
    ReleaseShape();
    physx::PxController* controller = desc.isValid() && std::isfinite(desc.slopeLimit)
        ? scene->GetControllerManager()->createController(desc)
        : nullptr;
    physx::PxShape* shape = nullptr;
    if (controller && controller->getActor() && controller->getActor()->getNbShapes() == 1)
        controller->getActor()->getShapes(&shape, 1);
    // A controller without its single shape is of no use to the base class, so it is released here
    // and the reason logged.
    if (!shape)
    {
        if (controller)
            controller->release();
        if (ValidateSettings())
            LogFormattedWithMode(kLogModeError, kControllerSource, __LINE__, GetInstanceID(), "Uncaught error");
        return;
    }
    m_Controller = controller;
    // Must come before the two calls below, which write to the shape's filter data and do nothing
    // while the base has no shape.
    AdoptShape(shape, scene);
    UpdateLayer();
    SetCollisionsDisabledBit(!m_DetectCollisions);
}

// The controller owns its actor and shape, so the base may only forget them. Also reached from
// CreateShape and the destructor, with or without a controller.
void CharacterController::ReleaseShape()
{
    WaitForControllerJobs();
    if (!m_Controller)
    {
        ForgetShape();
        return;
    }
    physx::PxController* controller = m_Controller;
    m_Controller = nullptr;
    // Comes before the release because ForgetShape still uses the shape to remove trigger pairs,
    // and the release destroys it. m_Controller is already null, which is what Move looks for
    // after each message.
    ForgetShape();
    controller->release();
}

// Works in a fixed order: sweep, messages, flags and velocity, transform. A handler therefore
// still sees the flags, velocity and transform from before this Move.
int32_t CharacterController::Move(const Vector3f& displacement)
{
    if (!m_Controller)
        return 0;
    PhysicsManager* manager = GetPhysicsManager();
    if (manager)
    {
        manager->WaitForPhysicsJobs();
        manager->AutoSyncTransforms();
    }
    const physx::PxExtendedVec3 start = m_Controller->getPosition();
    // The kit keeps nearby geometry from one move to the next. Dropping it makes this sweep ask
    // the filter again, so new layers or ignored colliders count at once.
    m_Controller->invalidateCache();
    const physx::PxFilterData filterData = GetShape()->getQueryFilterData();
    ControllerContactFilter filter(*this);
    physx::PxControllerFilters filters;
    // The kit receives pointers to these locals, so they have to stay alive until move returns.
    filters.mFilterData = &filterData;
    filters.mFilterCallback = &filter;
    // Without ePREFILTER the kit would not call the contact filter's preFilter.
    filters.mFilterFlags = physx::PxQueryFlag::eSTATIC | physx::PxQueryFlag::eDYNAMIC | physx::PxQueryFlag::ePREFILTER;
    filters.mCCTFilterCallback = &SharedFilterCallback();
    const double now = GetTimeSource().GetCurTime();
    // The first Move has no earlier time and passes 0, as does a second Move at the same time
    // value.
    const float elapsed = m_LastMoveTime > 0.0 ? float(now - m_LastMoveTime) : 0.0f;
    m_LastMoveTime = now;
    // The kit's bits are the header's enum values, so 5 means touched at the sides (1) and below
    // (4).
    const int32_t flags = int32_t(m_Controller->move(physx::PxVec3(displacement.x, displacement.y, displacement.z),
        m_MinMoveDistance, elapsed, filters));

    Transform& transform = *GetGameObject().QueryTransform();
    const Vector3f before = transform.GetPosition();
    const uint32_t restrictions = GetExecutionRestrictions();
    // The saved value is put back on both ways out, instead of clearing the bit, so a Move started
    // by a handler leaves the outer Move's restriction in place.
    SetExecutionRestrictions(restrictions | 1u);
    dynamic_array<PendingControllerHit> hits(kMemTempAlloc);
    hits.swap(PendingHits());
    for (const PendingControllerHit& record : hits)
    {
        ControllerColliderHit hit;
        hit.controller = this;
        hit.collider = record.collider;
        hit.point = record.point;
        hit.normal = record.normal;
        hit.moveDirection = record.direction;
        hit.moveLength = record.length;
        // Scripts get the hit as a managed object carried by the argument; native handlers the record.
        MessageArgument argument(&hit, kOnControllerColliderHit.parameterType);
        ScriptingObjectHolder script(CreateScriptControllerColliderHit(hit));
        argument.scriptObject = script.Get();
        SendMessageAny(kOnControllerColliderHit, argument);
        // A handler may disable the component and so release the controller. The rest would use
        // it, so Move stops here and leaves flags, velocity and transform alone.
        if (!m_Controller)
        {
            SetExecutionRestrictions(restrictions);
            return flags;
        }
    }
    SetExecutionRestrictions(restrictions);
    m_CollisionFlags = flags;
    // Landing ends the fall: -5 becomes 0, while an upward speed of 3 is kept. Otherwise gravity
    // would go on adding up in ApplyRootMotion while the object stands.
    if ((flags & kCollidedBelow) && m_VerticalSpeed < 0.0f)
        m_VerticalSpeed = 0.0f;

    // A message handler that moved the object keeps it where it put it.
    Vector3f position = transform.GetPosition();
    if (position == before)
    {
        const physx::PxExtendedVec3 end = m_Controller->getPosition();
        position = Vector3f(float(end.x), float(end.y), float(end.z));
    }
    const float inverseDelta = GetTimeSource().GetInvDeltaTime();
    // Measures the distance covered, not the one asked for: 0.1 units at an inverse delta of 50 is
    // a speed of 5, even if the caller wanted more.
    m_Velocity = (position - Vector3f(float(start.x), float(start.y), float(start.z))) * inverseDelta;
    // The kit's position is the capsule's centre, not the object's origin. With centre (0, 1, 0)
    // and unit scale, a capsule at (3, 1, 0) puts the object at (3, 0, 0).
    transform.MoveLocalPointToWorldPoint(position, m_Center);
    return flags;
}

// Callers wait for the physics jobs first. The kit leaves the centre in place, so a height raised
// from 2 to 3 reaches 0.5 further both up and down.
void CharacterController::PushScaledSize()
{
    if (!m_Controller)
        return;
    m_Controller->setRadius(ScaledRadius());
    m_Controller->setHeight(ScaledHeight());
}

// The height is pushed again too, because the cylinder depends on the radius: at height 2, a
// radius going from 0.3 to 0.5 shortens it from 1.4 to 1.0.
void CharacterController::SetRadius(float radius)
{
    WaitForControllerJobs();
    m_Radius = radius;
    PushScaledSize();
}

void CharacterController::SetHeight(float height)
{
    WaitForControllerJobs();
    m_Height = height;
    PushScaledSize();
}

// Must use the same cosine as CreateShape, or a rebuilt controller would climb differently from
// one that was adjusted.
void CharacterController::SetSlopeLimit(float degrees)
{
    WaitForControllerJobs();
    m_SlopeLimit = degrees;
    if (m_Controller)
        m_Controller->setSlopeLimit(std::max(0.0f, std::cos(degrees / 360.0f * 2.0f * 3.1415927f)));
}

void CharacterController::SetStepOffset(float offset)
{
    WaitForControllerJobs();
    m_StepOffset = offset;
    if (m_Controller)
        m_Controller->setStepOffset(offset);
}

void CharacterController::SetSkinWidth(float width)
{
    WaitForControllerJobs();
    m_SkinWidth = width;
    if (m_Controller)
        m_Controller->setContactOffset(width);
}

// A new centre moves the capsule's world point just as a moved object does, so it takes the same
// path.
void CharacterController::SetCenter(const Vector3f& center)
{
    m_Center = center;
    TransformChanged(true, false, 0);
}

void CharacterController::TransformChanged(bool poseChanged, bool scaleChanged, int)
{
    if (!m_Controller)
        return;
    WaitForControllerJobs();
    if (scaleChanged)
        PushScaledSize();
    if (!poseChanged && !scaleChanged)
        return;
    // A scale change moves the centre's world point too; a kit capsule left where it was would make
    // the next Move shift the object by the scaled centre offset, so both changes re-place it.
    const Vector3f target = GetGameObject().QueryTransform()->TransformPoint(m_Center);
    const physx::PxExtendedVec3 current = m_Controller->getPosition();
    // A transform that merely repeats the kit's position, as after Move wrote it, changes nothing
    // and keeps the vertical speed. A real jump places the capsule without a sweep and ends the
    // fall.
    if (std::fabs(current.x - target.x) > 1e-5 || std::fabs(current.y - target.y) > 1e-5 ||
        std::fabs(current.z - target.z) > 1e-5)
    {
        m_Controller->setPosition(physx::PxExtendedVec3(target.x, target.y, target.z));
        m_VerticalSpeed = 0.0f;
    }
}

// Takes the centre from the given transform, but the size from the component's own scale. Rotation
// has no effect, as the capsule stays upright. Without a shape the base answers, with zero extents
// at the object's position.
void CharacterController::ComputeBoundsAt(const Transform& transform, Vector3f& center, Vector3f& extents) const
{
    if (!GetShape())
    {
        GetWorldBounds(center, extents);
        return;
    }
    center = transform.TransformPoint(m_Center);
    const float radius = ScaledRadius();
    extents = Vector3f(radius, radius + ScaledHeight() * 0.5f, radius);
}

// Sizes come from the upper corner of the local bounds: centre 0 with extents (0.4, 1, 0.3) gives
// radius 0.4 and height 2. m_Center is left as it is.
void CharacterController::FitToRenderer()
{
    AABB bounds;
    float radius = 0.5f, height = 2.0f;
    if (GetGameObjectPtr() && GetRendererBoundsInLocalSpace(GetGameObject(), bounds))
    {
        const Vector3f max = bounds.GetCenter() + bounds.GetExtent();
        radius = std::max(max.x, max.z);
        height = 2.0f * max.y;
    }
    SetRadius(radius);
    SetHeight(height);
}

// The vertical speed builds up from call to call, whatever the weight; Move clears it on landing
// and TransformChanged on a jump.
void CharacterController::ApplyRootMotion(RootMotionData& data)
{
    if (!m_Enabled)
        return;
    const float dt = GetTimeSource().GetDeltaTime();
    const PhysicsManager* manager = GetPhysicsManager();
    m_VerticalSpeed += dt * (manager ? manager->GetGravity().y : -9.81f);
    const float weight = std::clamp(data.gravityWeight, 0.0f, 1.0f);
    Vector3f motion = data.deltaPosition;
    // Blends falling with the animation's own rise. With dt 0.02, speed -1, weight 0.25 and an
    // animated y of 0.1 this is -0.005 + 0.075 = 0.07.
    motion.y = dt * m_VerticalSpeed * weight + data.deltaPosition.y * (1.0f - weight);
    Move(motion);
    GetGameObject().QueryTransform()->SetRotation(data.targetRotation);
    // Stays unset when the component is disabled, so the sender can tell that the motion was not
    // used.
    data.didApply = true;
}
