/*
 * Gives each collider one PhysX shape, attached to the nearest active body at or above its object,
 * or else to a static actor of its own. Awake, enabling and rebuilding lead to CreateShape;
 * disabling, deactivation and destruction lead to ReleaseShape. Derived classes supply size,
 * centre and rotation through GetGeometry, and UpdateGeometry and UpdatePose carry later changes
 * to the shape. The shape's filter words hold the layer, report bits, kind bits and the collider's
 * address. A null m_Shape means the collider has no physics presence, and most methods then return
 * early.
 */
#include "Modules/Physics/Collider.h"

#include <algorithm>
#include <cmath>

#include "Modules/Physics/PhysicMaterial.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsScene.h"
#include "Modules/Physics/PhysicsSerialize.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererBounds.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

LUDEX_IMPLEMENT_CLASS_FULL_IN_MODULE(Collider, Component, 56, "", "Physics", nullptr, true, false,
    &Collider::InitializeClass, nullptr, nullptr)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(Collider)
LUDEX_IMPLEMENT_MODULE_CLASS(BoxCollider, Collider, 65, "", "Physics")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(BoxCollider)
LUDEX_IMPLEMENT_MODULE_CLASS(SphereCollider, Collider, 135, "", "Physics")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(SphereCollider)
LUDEX_IMPLEMENT_MODULE_CLASS(CapsuleCollider, Collider, 136, "", "Physics")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(CapsuleCollider)

namespace
{
    // Floor for sphere and capsule sizes; boxes pass the smaller one below.
    const float kColliderMinExtent = 1e-5f;
    const float kColliderMinBoxExtent = 1.1920929e-7f;
    const float kColliderMaxExtent = 1e6f;
    // The type-tree flag the primitives' vector fields carry.
    const uint32_t kVector3MetaFlags = 0x200000;
    const char* const kColliderNegativeBoxWarning =
        "BoxColliders does not support negative scale or size.\nThe effective box size has been forced positive "
        "and is likely to give unexpected collision geometry.\nIf you absolutely need to use negative scaling you "
        "can use the convex MeshCollider.";
    const char* const kColliderStaticBatchWarning =
        "BoxColliders created at Runtime does not work well with Statically Combined meshes.\nStatically Combined "
        "meshes cannot be expected to have the same size as the original Mesh.\nPlease either add the BoxColliders "
        "in the Editor or avoid setting the GameObject to Static.";

    // A NaN becomes the floor; the ceiling keeps the kit's numbers sound.
    float ClampExtent(float value, float floor = kColliderMinExtent)
    {
        // Only NaN differs from itself, so NaN gives the floor and either infinity the ceiling.
        // Finite values lose their sign first: -2 becomes 2.
        if (!std::isfinite(value))
            return value != value ? floor : kColliderMaxExtent;
        value = std::fabs(value);
        return value < floor ? floor : (value > kColliderMaxExtent ? kColliderMaxExtent : value);
    }

    bool ColliderCenterIsFinite(const Vector3f& center)
    {
        return std::isfinite(center.x) && std::isfinite(center.y) && std::isfinite(center.z);
    }

    // Leaves scale out, because a kit pose has none: scale goes into the geometry and the centre
    // offset instead.
    physx::PxTransform ColliderPoseOfTransform(const Transform& transform)
    {
        Vector3f position;
        Quaternionf rotation;
        transform.GetPositionAndRotation(position, rotation);
        return physx::PxTransform(physx::PxVec3(position.x, position.y, position.z),
            physx::PxQuat(rotation.x, rotation.y, rotation.z, rotation.w));
    }

    // Takes b as given in a's space and returns it in the space a is given in. With a at (1, 0,
    // 0), unrotated, and b at (0, 2, 0) the result is (1, 2, 0). The order matters once a is
    // rotated. Normalizing keeps rounding from producing a rotation the kit would refuse.
    physx::PxTransform ComposePoses(const physx::PxTransform& a, const physx::PxTransform& b)
    {
        const Quaternionf qa(a.q.x, a.q.y, a.q.z, a.q.w);
        const Quaternionf qb(b.q.x, b.q.y, b.q.z, b.q.w);
        const Vector3f p = RotateVectorByQuat(qa, Vector3f(b.p.x, b.p.y, b.p.z)) + Vector3f(a.p.x, a.p.y, a.p.z);
        const Quaternionf q = NormalizeSafe(qa * qb);
        return physx::PxTransform(physx::PxVec3(p.x, p.y, p.z), physx::PxQuat(q.x, q.y, q.z, q.w));
    }

    // Undoes a pose: composed with t it gives the identity. The negated position has to be turned
    // by the inverse rotation as well, since it is applied after that rotation.
    physx::PxTransform InversePose(const physx::PxTransform& t)
    {
        const Quaternionf inverse = Inverse(Quaternionf(t.q.x, t.q.y, t.q.z, t.q.w));
        const Vector3f p = RotateVectorByQuat(inverse, Vector3f(-t.p.x, -t.p.y, -t.p.z));
        return physx::PxTransform(physx::PxVec3(p.x, p.y, p.z),
            physx::PxQuat(inverse.x, inverse.y, inverse.z, inverse.w));
    }

    // A body that has no actor yet counts: the collider has it made (CreateShape).
    Rigidbody* FindAttachableBody(const GameObject& go, const Rigidbody* excluded)
    {
        // Starts at the collider's own object, so a body there wins over one on a parent. Inactive
        // owners and the excluded body are passed over and the climb goes on.
        for (Transform* t = go.QueryTransform(); t; t = t->GetParent())
        {
            GameObject* owner = t->GetGameObjectPtr();
            Rigidbody* body = owner ? owner->QueryComponent<Rigidbody>() : nullptr;
            if (body && body != excluded && owner->IsActive())
                return body;
        }
        return nullptr;
    }

    void ColliderOnLayersChanged(void* receiver, int32_t, MessageArgument&)
    {
        static_cast<Collider*>(receiver)->UpdateLayer();
    }

    // Sent by a body that has just been created: its colliders move onto it.
    void ColliderForceRecreate(void* receiver, int32_t, MessageArgument&)
    {
        static_cast<Collider*>(receiver)->RebuildIfActiveAndEnabled();
    }

}

// The mask has 32 bits and the message ID picks one modulo 32, so ID 35 uses bit 3. Messages
// without the mask option would read some other message's bit and therefore give false.
bool Collider::MaskReceives(uint32_t mask, const MessageIdentifier& message)
{
    return message.HasOption(MessageIdentifier::kMessageInComponentMask) &&
        (mask & (1u << (uint32_t(message.messageID) % 32u))) != 0;
}

void Collider::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(TypeOf<Collider>(), kOnLayersChanged, &ColliderOnLayersChanged,
        nullptr);
    GetMessageHandler().RegisterMessageCallback(TypeOf<Collider>(), kForceRecreateCollider, &ColliderForceRecreate,
        nullptr);
}

// Unlike Recreate, this leaves an inactive or disabled collider untouched instead of releasing its
// shape.
void Collider::RebuildIfActiveAndEnabled()
{
    if (m_Enabled && GetGameObjectPtr() && GetGameObject().IsActive())
        Recreate();
}

// Replaces the layer alone and keeps the report bits: word0 0x21405 with new layer 8 becomes
// 0x21408. word2, which holds the kind bits, is not written.
void Collider::UpdateLayer()
{
    if (!m_Shape || !GetGameObjectPtr())
        return;
    const uint64_t address = uint64_t(uintptr_t(this));
    physx::PxFilterData simulation = m_Shape->getSimulationFilterData();
    physx::PxFilterData query = m_Shape->getQueryFilterData();
    simulation.word0 = query.word0 = (GetGameObject().GetLayer() & 0xFF) | (simulation.word0 & ~0xFFu);
    // The collider's address is split over two 32-bit words: 0x00007F1234567890 gives word1
    // 0x34567890 and word3 0x00007F12. RefreshFilterData must split it the same way.
    simulation.word1 = query.word1 = uint32_t(address);
    simulation.word3 = query.word3 = uint32_t(address >> 32);
    m_Shape->setSimulationFilterData(simulation);
    m_Shape->setQueryFilterData(query);
}

// The contact offset is taken from the manager once, at construction, and is 0 without a manager.
Collider::Collider(MemLabelId label, ObjectCreationMode mode)
    : Component(label, mode)
    , m_IsTrigger(false)
    , m_Enabled(true)
    , m_Material(0)
    , m_Shape(nullptr)
    , m_StaticActor(nullptr)
    , m_Body(nullptr)
    , m_Scene(nullptr)
    , m_ContactOffset(GetPhysicsManager() ? GetPhysicsManager()->GetDefaultContactOffset() : 0.0f)
    , m_HoldsInterest(false)
{
}

// Leaves the other colliders' sets first, which would otherwise keep a pointer to a dead object.
// ReleaseShape is this class's own version here, so a derived class with a different one must have
// run it in its own destructor.
Collider::~Collider()
{
    ClearIgnoreSet();
    ReleaseShape();
}

void Collider::Reset()
{
    Super::Reset();
    m_IsTrigger = false;
}

// The material's ID passes through a reference object and back, so the same lines serve reading
// and writing.
template<class TransferFunction>
void Collider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    PhysicMaterialRef material;
    material.instanceID = m_Material;
    transfer.Transfer(material, "m_Material");
    m_Material = material.instanceID;
    TransferPhysicsBool(transfer, m_IsTrigger, "m_IsTrigger");
    TransferPhysicsBool(transfer, m_Enabled, "m_Enabled", 0x101);
    // Pads after the bools, so a derived class's fields start aligned. Removing it would shift the
    // layout of stored data.
    transfer.Align();
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(Collider)

void Collider::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    // Loaded data can switch off a collider that already has a shape, so the shape is released and
    // not merely left unbuilt.
    if (!GetGameObjectPtr() || !GetGameObject().IsActive() || !m_Enabled)
    {
        ReleaseShape();
        return;
    }
    // Settings read into a collider that has its shape reach the shape.
    if (m_Shape)
    {
        SetMaterial(m_Material);
        SetIsTrigger(m_IsTrigger);
    }
    else
        CreateShape(nullptr);
}

void Collider::Deactivate(int32_t deactivateMode)
{
    Super::Deactivate(deactivateMode);
    ReleaseShape();
}

// Does here what the destructor repeats, because a derived ReleaseShape can still be reached at
// this point. The second round finds nothing left.
void Collider::WillDestroyComponent()
{
    Super::WillDestroyComponent();
    ClearIgnoreSet();
    ReleaseShape();
}

// The binary search relies on the set being sorted by address, which IgnoreCollision keeps up with
// lower_bound.
bool Collider::IgnoresCollider(const Collider* other) const
{
    return std::binary_search(m_IgnoreSet.begin(), m_IgnoreSet.end(), other);
}

// An ID that finds no material, or a material without a kit object, falls back to the default.
// CreateShape still checks the result for null.
physx::PxMaterial* Collider::ResolveKitMaterial() const
{
    if (m_Material != 0)
        if (PhysicMaterial* material = PPtr<PhysicMaterial>::FromInstanceID(m_Material))
            if (physx::PxMaterial* kit = material->GetKitMaterial())
                return kit;
    return PhysicsManager::GetKitDefaultMaterial();
}

void Collider::SetMaterial(int32_t materialInstanceID)
{
    m_Material = materialInstanceID;
    if (!m_Shape)
        return;
    // Kept although the other shape writes go without it: the kit's setMaterials also rewrites the
    // actor's material and mass properties, which a running physics job may be reading.
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->WaitForPhysicsJobs();
    if (physx::PxMaterial* material = ResolveKitMaterial())
        m_Shape->setMaterials(&material, 1);
}

// Keeps both sets in step: if a holds b, b holds a. ControllerFilterCallback and ClearIgnoreSet
// depend on this.
void Collider::IgnoreCollision(Collider& other, bool ignore)
{
    // Leaving when nothing changes also protects the edit below: an insert cannot make a
    // duplicate, and an erase has an entry to remove.
    if (&other == this || IgnoresCollider(&other) == ignore)
        return;
    Collider* const sides[2][2] = {{this, &other}, {&other, this}};
    for (const auto& side : sides)
    {
        dynamic_array<Collider*>& set = side[0]->m_IgnoreSet;
        auto at = std::lower_bound(set.begin(), set.end(), side[1]);
        if (ignore)
            set.insert(at, side[1]);
        else
            set.erase(at);
    }
    // The kit decides on a pair when it forms, so pairs that already exist have to be filtered
    // again on both sides.
    RefilterShapePairs();
    other.RefilterShapePairs();
}

void Collider::ClearIgnoreSet()
{
    dynamic_array<Collider*> ignored(kMemTempAlloc);
    // Swapping empties the own set before any pair is filtered again, so the filter no longer
    // finds these colliders ignored from this side.
    ignored.swap(m_IgnoreSet);
    for (Collider* other : ignored)
    {
        dynamic_array<Collider*>& set = other->m_IgnoreSet;
        auto at = std::lower_bound(set.begin(), set.end(), this);
        // lower_bound gives the first entry not below this address, which may be another collider
        // or the end, so the match is checked before erasing.
        if (at != set.end() && *at == this)
            set.erase(at);
        other->RefilterShapePairs();
    }
}

// The kit's call takes the whole actor, so on a body with several colliders the pairs of its other
// shapes are filtered again too.
void Collider::RefilterShapePairs()
{
    physx::PxRigidActor* actor = GetActor();
    if (!m_Shape || !actor || !m_Scene || !m_Scene->GetKitScene())
        return;
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->WaitForPhysicsJobs();
    m_Scene->GetKitScene()->resetFiltering(*actor);
}

void Collider::SetEnabled(bool enabled)
{
    if (m_Enabled == enabled)
        return;
    // Jobs still running may read the collider: they finish before the flag changes.
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->WaitForPhysicsJobs();
    // Set before CreateShape, which may create the body's actor. That rebuilds the body's
    // colliders through RebuildIfActiveAndEnabled, which skips disabled ones.
    m_Enabled = enabled;
    if (!enabled)
        ReleaseShape();
    else if (GetGameObjectPtr() && GetGameObject().IsActive())
        CreateShape(nullptr);
}

// Without a shape the value is only stored, and CreateShape uses it later.
void Collider::SetIsTrigger(bool value)
{
    m_IsTrigger = value;
    if (!m_Shape)
        return;
    physx::PxU32 flags = m_Shape->getFlags();
    flags |= physx::PxShapeFlag::eSCENE_QUERY_SHAPE;
    // The kit does not accept a shape that is both simulated and a trigger, so setting one flag
    // clears the other in the same write.
    if (value)
        flags = (flags & ~physx::PxU32(physx::PxShapeFlag::eSIMULATION_SHAPE)) | physx::PxShapeFlag::eTRIGGER_SHAPE;
    else
    {
        flags &= ~physx::PxU32(physx::PxShapeFlag::eTRIGGER_SHAPE);
        const physx::PxRigidActor* actor = m_Shape->getActor();
        const physx::PxGeometryType::Enum kind = m_Shape->getGeometryType();
        // The kit cannot simulate a triangle mesh or height field on a moving, non-kinematic body.
        // Such a shape loses only its simulation flag and can still be found by scene queries.
        const bool dynamicMesh =
            (kind == physx::PxGeometryType::eTRIANGLEMESH || kind == physx::PxGeometryType::eHEIGHTFIELD) && actor &&
            actor->getType() == physx::PxActorType::eRIGID_DYNAMIC && m_Body && !m_Body->GetIsKinematic();
        flags = dynamicMesh
            ? flags & ~physx::PxU32(physx::PxShapeFlag::eSIMULATION_SHAPE)
            : flags | physx::PxShapeFlag::eSIMULATION_SHAPE;
    }
    m_Shape->setFlags(flags);
    if (m_Body)
        m_Body->UpdateMassDistribution();
}

// Changes only the simulation data, so raycasts and other queries do not see this bit.
void Collider::SetCollisionsDisabledBit(bool disabled)
{
    if (!m_Shape)
        return;
    physx::PxFilterData data = m_Shape->getSimulationFilterData();
    data.word2 = disabled ? data.word2 | kKindDetectionOff : data.word2 & ~physx::PxU32(kKindDetectionOff);
    m_Shape->setSimulationFilterData(data);
}

void Collider::SetContinuousCollisionBits(int32_t mode)
{
    if (!m_Shape)
        return;
    physx::PxFilterData data = m_Shape->getSimulationFilterData();
    // Both bits are cleared first so that a lower mode can take them away: going from mode 2 to 1
    // leaves the static bit only, and mode 0 leaves neither.
    data.word2 &= ~physx::PxU32(kKindContinuousStatic | kKindContinuousDynamic);
    if (mode == 1)
        data.word2 |= kKindContinuousStatic;
    else if (mode == 2 || mode == 3)
        data.word2 |= kKindContinuousStatic | kKindContinuousDynamic;
    m_Shape->setSimulationFilterData(data);
}

// Without an attached shape the answer is a box of zero size at the object's position, or at the
// origin without a transform.
void Collider::GetWorldBounds(Vector3f& center, Vector3f& extents) const
{
    extents = Vector3f(0, 0, 0);
    const Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr;
    center = transform ? transform->GetPosition() : Vector3f(0, 0, 0);
    if (!m_Shape || !m_Shape->getActor())
        return;
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->AutoSyncTransforms();
    const physx::PxTransform pose = ComposePoses(m_Shape->getActor()->getGlobalPose(), m_Shape->getLocalPose());
    // The last argument is the kit's inflation factor; 1.0 gives the exact box. From a minimum of
    // 1 and a maximum of 3 on an axis come centre 2 and half size 1.
    const physx::PxBounds3 bounds = physx::PxGeometryQuery::getWorldBounds(m_Shape->getGeometry(), pose, 1.0f);
    center = Vector3f(bounds.minimum.x + bounds.maximum.x, bounds.minimum.y + bounds.maximum.y,
                 bounds.minimum.z + bounds.maximum.z) *
        0.5f;
    extents = Vector3f(bounds.maximum.x - bounds.minimum.x, bounds.maximum.y - bounds.minimum.y,
                  bounds.maximum.z - bounds.minimum.z) *
        0.5f;
}

// False means no shape, a centre that is not finite, or a geometry the kit refused; the shape then
// keeps its old geometry.
bool Collider::UpdateGeometry()
{
    if (!m_Shape)
        return false;
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->WaitForPhysicsJobs();
    const Vector3f scale = GetGameObject().QueryTransform()->GetLossyScale();
    DimensionsComputed(scale);
    physx::PxGeometry geometry;
    Vector3f center;
    physx::PxQuat rotation;
    if (!GetGeometry(scale, geometry, center, rotation))
        return false;
    if (!m_Shape->setGeometry(geometry))
        return false;
    // Mass properties depend on the shapes' sizes, so the body works them out again.
    if (m_Body)
        m_Body->UpdateMassDistribution();
    return true;
}

// A pose that is not finite is logged and the shape keeps its last good one.
void Collider::UpdatePose(bool forceMassUpdate)
{
    if (!m_Shape)
        return;
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->WaitForPhysicsJobs();
    physx::PxGeometry geometry;
    Vector3f center;
    physx::PxQuat rotation;
    if (!GetGeometry(GetGameObject().QueryTransform()->GetLossyScale(), geometry, center, rotation))
    {
        LogNonFiniteMatrix();
        return;
    }
    const physx::PxTransform local = ComputeLocalPose(center, rotation);
    if (!local.isValid())
    {
        LogNonFiniteMatrix();
        return;
    }
    m_Shape->setLocalPose(local);
    // A sleeping body would not react to its shape having moved. A kinematic one is left out,
    // since the kit does not allow waking it.
    if (m_Body && m_Body->GetActor() && !m_Body->GetIsKinematic())
        m_Body->GetActor()->wakeUp();
    // A collider on a child object can shift against the body and so move its centre of mass. For
    // one on the body's own object the caller has to ask for it.
    if (m_Body && (forceMassUpdate || m_Body->GetGameObjectPtr() != GetGameObjectPtr()))
        m_Body->UpdateMassDistribution();
}

physx::PxRigidActor* Collider::GetActor() const
{
    return m_Shape ? m_Shape->getActor() : nullptr;
}

// The body's object counts as well as the collider's own, since a handler on the body wants the
// contacts of its child colliders too.
uint32_t Collider::ContactReportBits() const
{
    uint32_t mask = GetGameObjectPtr() ? GetGameObject().GetSupportedMessages() : 0;
    if (m_Body && m_Body->GetGameObjectPtr())
        mask |= m_Body->GetGameObject().GetSupportedMessages();
    // Stay is tested first because its value contains the other: 0x21C00 is 0x21400 plus 0x800.
    // Both leave the low byte free for the layer.
    if (MaskReceives(mask, kOnCollisionStay))
        return 0x21C00;
    if (MaskReceives(mask, kOnCollisionEnter) || MaskReceives(mask, kOnCollisionExit))
        return 0x21400;
    return 0;
}

// Builds word0 anew from layer and report bits, where UpdateLayer keeps the old report bits. Needs
// a game object, and m_Body must be set already because ContactReportBits reads it.
void Collider::RefreshFilterData()
{
    if (!m_Shape)
        return;
    const uint64_t address = uint64_t(uintptr_t(this));
    const uint32_t word0 = (GetGameObject().GetLayer() & 0xFF) | ContactReportBits();
    physx::PxFilterData simulation = m_Shape->getSimulationFilterData();
    physx::PxFilterData query = m_Shape->getQueryFilterData();
    simulation.word0 = query.word0 = word0;
    simulation.word1 = query.word1 = uint32_t(address);
    simulation.word3 = query.word3 = uint32_t(address >> 32);
    m_Shape->setSimulationFilterData(simulation);
    m_Shape->setQueryFilterData(query);
}

// True only if the bits changed, so the caller filters pairs again only when needed. With layer 8
// and a new stay handler, 0x08 becomes 0x21C08 and gives true; a second call gives false.
bool Collider::ApplyContactReportBits()
{
    if (!m_Shape || !GetGameObjectPtr())
        return false;
    physx::PxFilterData simulation = m_Shape->getSimulationFilterData();
    const uint32_t word0 = (simulation.word0 & 0xFFu) | ContactReportBits();
    if (word0 == simulation.word0)
        return false;
    physx::PxFilterData query = m_Shape->getQueryFilterData();
    simulation.word0 = query.word0 = word0;
    m_Shape->setSimulationFilterData(simulation);
    m_Shape->setQueryFilterData(query);
    return true;
}

void Collider::SupportedMessagesDidChange(uint32_t mask)
{
    Super::SupportedMessagesDidChange(mask);
    if (!m_Shape)
        return;
    // Shapes on a body follow too: a script added later to a child collider's own object must count as
    // it does when the shape is made, or its collision and trigger-stay reports would never start.
    if (m_Scene && MaskReceives(mask, kOnTriggerStay))
        m_Scene->TrackTriggerStayForCollider(*this);
    // Existing pairs were filtered with the old bits and would go on without reports until they
    // part and meet again.
    if (ApplyContactReportBits())
        RefilterShapePairs();
}

void Collider::LogNonFiniteMatrix() const
{
    LogFormattedWithMode(kLogModeError, "Modules/Physics/Collider", __LINE__, GetInstanceID(), "%s%s",
        "Infinity or NaN floating point numbers appear when calculating the transform matrix for a Collider. ",
        GetHierarchyPathForLog(this).c_str());
}

// Runs in the derived awakes before the base's. It writes only what differs from the live shape,
// so loading unchanged values neither wakes the body nor redoes its mass.
void Collider::ApplyStoredDimensions()
{
    if (!m_Shape)
        return;
    const Vector3f scale = GetGameObject().QueryTransform()->GetLossyScale();
    DimensionsComputed(scale);
    physx::PxGeometry geometry;
    Vector3f center;
    physx::PxQuat rotation;
    if (!GetGeometry(scale, geometry, center, rotation))
        return;
    // The tolerance grows with the value: 1e-6 up to size 1, but 0.001 at size 1000, where float
    // steps are coarser.
    const auto near = [](float a, float b) { return std::fabs(a - b) <= 1e-6f * std::max(1.0f, std::fabs(a)); };
    const physx::PxGeometry& current = m_Shape->getGeometry();
    if (current.type != geometry.type || !near(current.halfExtents.x, geometry.halfExtents.x) ||
        !near(current.halfExtents.y, geometry.halfExtents.y) || !near(current.halfExtents.z, geometry.halfExtents.z) ||
        !near(current.radius, geometry.radius) || !near(current.halfHeight, geometry.halfHeight))
        UpdateGeometry();
    const physx::PxTransform wanted = ComputeLocalPose(center, rotation);
    const physx::PxTransform local = m_Shape->getLocalPose();
    // A quaternion and its negative are the same rotation, with a dot product near -1, so the test
    // below uses the absolute value.
    const float dot = wanted.q.x * local.q.x + wanted.q.y * local.q.y + wanted.q.z * local.q.z + wanted.q.w * local.q.w;
    if (!near(wanted.p.x, local.p.x) || !near(wanted.p.y, local.p.y) || !near(wanted.p.z, local.p.z) ||
        std::fabs(dot) < 1.0f - 1e-6f)
        UpdatePose(true);
}

// Pose of the shape relative to its actor. A static actor stands at the collider's transform, so
// the scaled centre is enough: centre (0, 1, 0) at y scale 2 gives (0, 2, 0). On a body, the
// collider's world pose is brought into the body's space: a child at (5, 2, 0) under an unrotated
// body at (5, 0, 0) gives (0, 2, 0).
physx::PxTransform Collider::ComputeLocalPose(const Vector3f& center, const physx::PxQuat& rotation) const
{
    Transform& transform = *GetGameObject().QueryTransform();
    const Vector3f scale = transform.GetLossyScale();
    const physx::PxTransform offset(physx::PxVec3(center.x * scale.x, center.y * scale.y, center.z * scale.z),
        rotation);
    if (!m_Body)
        return offset;
    const physx::PxTransform world = ComposePoses(ColliderPoseOfTransform(transform), offset);
    const physx::PxTransform bodyPose = ColliderPoseOfTransform(*m_Body->GetGameObject().QueryTransform());
    return ComposePoses(InversePose(bodyPose), world);
}

// Finds the body, creates and fills the shape, attaches it to the body's actor or a new static
// one, and last asks for transform changes. Each way out before that has to leave no half-made
// state. An existing shape makes the call do nothing.
void Collider::CreateShape(const Rigidbody* excluded)
{
    physx::PxPhysics* physics = GetPhysicsKit();
    Transform* transform = GetGameObjectPtr() ? GetGameObject().QueryTransform() : nullptr;
    if (!physics || !transform || m_Shape)
        return;
    Rigidbody* body = FindBody(excluded);
    if (body && !body->GetActor())
    {
        body->CreateActor();
        if (!body->GetActor())
        {
            LogActorRefused();
            return;
        }
        // The new actor's rebuild of the body's colliders has run this one's CreateShape already,
        // unless the collider is disabled (a mesh collider's convex switch builds regardless).
        if (m_Shape || m_Enabled)
            return;
    }
    // With a body its scene is used, not the object's, because shape and actor have to be in the
    // same one.
    PhysicsScene* scene = body ? body->GetPhysicsScene() : PhysicsManager::GetPhysicsSceneOfGameObject(GetGameObject());
    physx::PxMaterial* material = ResolveKitMaterial();
    if (!scene || !scene->GetKitScene() || !material)
        return;
    DimensionsComputed(transform->GetLossyScale());
    physx::PxGeometry geometry;
    Vector3f center;
    physx::PxQuat rotation;
    const bool finiteCenter = GetGeometry(transform->GetLossyScale(), geometry, center, rotation);
    if (!finiteCenter)
    {
        LogNonFiniteMatrix();
        // A static actor would stand at a NaN place; a body's shape keeps the identity local pose.
        if (!body)
            return;
    }
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->WaitForPhysicsJobs();
    // True makes the shape exclusive to one actor, which lets it be changed while attached. 0x0B
    // is simulation (1), scene query (2) and visualization (8).
    m_Shape = physics->createShape(geometry, *material, true, 0x0B);
    if (!m_Shape)
    {
        LogFormattedWithMode(kLogModeError, "Modules/Physics/Collider", __LINE__, GetInstanceID(),
            "Could not create shape for collider. Maybe you are attaching too many shapes to rigidbody?");
        return;
    }
    m_Shape->userData = this;
    // Set before the calls below: ContactReportBits and ComputeLocalPose both read m_Body.
    m_Body = body;
    m_Scene = scene;
    RefreshFilterData();
    physx::PxFilterData simulation = m_Shape->getSimulationFilterData();
    const bool grid = geometry.type == physx::PxGeometryType::eTRIANGLEMESH ||
        geometry.type == physx::PxGeometryType::eHEIGHTFIELD;
    // Overwrites word2 as a whole, so the detection and continuous bits have to be set after this.
    simulation.word2 = (grid ? kKindMesh : 0) | (body ? kKindDynamic : kKindStatic);
    m_Shape->setSimulationFilterData(simulation);
    m_Shape->setFlags(m_IsTrigger
            ? (physx::PxShapeFlag::eSCENE_QUERY_SHAPE | physx::PxShapeFlag::eTRIGGER_SHAPE |
                  physx::PxShapeFlag::eVISUALIZATION)
            : 0x0Bu);
    m_Shape->setRestOffset(0.0f);
    m_Shape->setContactOffset(m_ContactOffset);
    physx::PxTransform local = finiteCenter ? ComputeLocalPose(center, rotation) : physx::PxTransform();
    if (body && !local.isValid())
    {
        if (finiteCenter)
            LogNonFiniteMatrix();
        local = physx::PxTransform();
    }
    m_Shape->setLocalPose(local);
    if (body)
    {
        body->GetActor()->attachShape(*m_Shape);
        SetCollisionsDisabledBit(!body->GetDetectCollisions());
        SetContinuousCollisionBits(body->GetCollisionDetectionMode());
        // Comes after attachShape, so that the new shape counts.
        body->UpdateMassDistribution();
    }
    else
    {
        // On refusal ReleaseShape does not lower the object's count, since there is no static
        // actor yet; the refused collider was not counted either.
        if (!scene->AddStaticCollider(GetGameObject().GetInstanceID()))
        {
            ReportStaticColliderBound(*scene);
            ReleaseShape();
            return;
        }
        // Made at the identity pose and then put at the transform. An object at a non-finite place gets
        // no actor, as the kit refuses such a pose: the shape would otherwise collide at the origin.
        const bool placeable = ColliderPoseOfTransform(*transform).isValid();
        m_StaticActor = placeable
            ? physics->createRigidStatic(physx::PxTransform(physx::PxVec3(0, 0, 0), physx::PxQuat(0, 0, 0, 1)))
            : nullptr;
        if (!m_StaticActor)
        {
            LogActorRefused();
            // Given back by hand, because ReleaseShape lowers the count only for a collider that
            // has its static actor.
            scene->RemoveStaticCollider(GetGameObject().GetInstanceID());
            ReleaseShape();
            return;
        }
        m_StaticActor->attachShape(*m_Shape);
        // Placed before addActor, so the actor enters the scene where it belongs and not at the
        // origin.
        UpdateStaticPose();
        scene->GetKitScene()->addActor(*m_StaticActor);
    }
    PhysicsManager::SetColliderTransformInterest(*this, true);
    // Remembers that the interest was taken, so ReleaseShape and ForgetShape give it back exactly
    // once.
    m_HoldsInterest = true;
    // Starts trigger-stay tracking for a handler the object already has. RefreshFilterData has set
    // the report bits above, so this normally filters no pairs again.
    if (!body)
        SupportedMessagesDidChange(GetGameObject().GetSupportedMessages());
}

void Collider::UpdateStaticPose()
{
    if (m_StaticActor && GetGameObjectPtr())
        m_StaticActor->setGlobalPose(ColliderPoseOfTransform(*GetGameObject().QueryTransform()), true);
}

void Collider::LogActorRefused() const
{
    LogFormattedWithMode(kLogModeError, "Modules/Physics/Collider", __LINE__, GetInstanceID(),
        "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?");
}

void Collider::ReportStaticColliderBound(PhysicsScene& scene) const
{
    if (!scene.TakeStaticBoundReport())
        return;
    LogFormattedWithMode(kLogModeError, "Modules/Physics/Collider", __LINE__, GetInstanceID(),
        "%s on '%s' gets no shape: the game object has %d colliders without a body and takes at most %d, each a "
        "static actor of its own at the object's place. Colliders past the bound are left out; this is reported "
        "once until such a collider is removed.",
        GetType()->GetName(), GetGameObject().GetName(), PhysicsScene::kMaxStaticCollidersPerObject,
        PhysicsScene::kMaxStaticCollidersPerObject);
}

// Undoes CreateShape and may be called repeatedly. Derived classes that adopted a shape must not
// end up here with it, as this destroys the shape.
void Collider::ReleaseShape()
{
    if (!m_Shape)
        return;
    if (PhysicsManager* manager = GetPhysicsManager())
    {
        manager->WaitForPhysicsJobs();
        // Warnings still waiting concern the shape that is about to go, so they are dropped with
        // it.
        manager->RemoveDeferredMeshMessage(GetInstanceID(), kColliderNegativeBoxWarning);
        manager->RemoveDeferredMeshMessage(GetInstanceID(), kColliderStaticBatchWarning);
    }
    // Needs both the scene and the shape, so it comes before either pointer is cleared.
    if (m_Scene)
        m_Scene->RemoveTriggerPairsOfCollider(*this);
    if (physx::PxRigidActor* actor = m_Shape->getActor())
        actor->detachShape(*m_Shape);
    m_Shape->userData = nullptr;
    // Detaching gave up the actor's reference; this gives up the one held since createShape, and
    // the kit frees the shape.
    m_Shape->release();
    m_Shape = nullptr;
    if (m_StaticActor)
    {
        m_StaticActor->release();
        if (m_Scene && GetGameObjectPtr())
            m_Scene->RemoveStaticCollider(GetGameObject().GetInstanceID());
    }
    m_StaticActor = nullptr;
    if (m_HoldsInterest)
        PhysicsManager::SetColliderTransformInterest(*this, false);
    m_HoldsInterest = false;
    m_Body = nullptr;
    m_Scene = nullptr;
}

Rigidbody* Collider::FindBody(const Rigidbody* excluded) const
{
    return GetGameObjectPtr() ? FindAttachableBody(GetGameObject(), excluded) : nullptr;
}

// Takes a shape that something else created and will destroy, such as the character controller's.
// Body and static actor stay null, so the base's mass and static pose updates pass it by. Every
// adopted shape needs a later ForgetShape.
void Collider::AdoptShape(physx::PxShape* shape, PhysicsScene* scene)
{
    m_Shape = shape;
    m_Scene = scene;
    m_Body = nullptr;
    m_StaticActor = nullptr;
    if (!m_Shape)
        return;
    m_Shape->userData = this;
    RefreshFilterData();
    PhysicsManager::SetColliderTransformInterest(*this, true);
    m_HoldsInterest = true;
}

// Counterpart of AdoptShape: drops pairs, interest and pointers, but neither detaches nor releases
// the shape. Call it while the shape still exists.
void Collider::ForgetShape()
{
    if (m_Scene && m_Shape)
        m_Scene->RemoveTriggerPairsOfCollider(*this);
    if (m_HoldsInterest)
        PhysicsManager::SetColliderTransformInterest(*this, false);
    m_HoldsInterest = false;
    m_Shape = nullptr;
    m_Scene = nullptr;
    m_Body = nullptr;
}

// Both calls are virtual, so a derived class rebuilds in its own way. An inactive or disabled
// collider ends without a shape.
void Collider::Recreate(const Rigidbody* excluded)
{
    ReleaseShape();
    if (m_Enabled && GetGameObjectPtr() && GetGameObject().IsActive())
        CreateShape(excluded);
}

// After a change of parents or bodies the nearest body may be another one, and then the shape has
// to be made again on that body's actor. True tells the caller that this happened.
bool Collider::RecreateIfBodyChanged()
{
    if (!m_Shape || !GetGameObjectPtr())
        return false;
    if (FindBody(nullptr) == m_Body)
        return false;
    Recreate();
    return true;
}

void Collider::TransformChanged(bool poseChanged, bool scaleChanged, int)
{
    if (!m_Shape)
        return;
    // A static actor stands at the transform: it follows a move whether or not the scale changed too.
    if (poseChanged)
        UpdateStaticPose();
    // Scale changes both the size and the scaled centre, so pose and geometry are updated
    // together.
    if (scaleChanged)
    {
        UpdatePose();
        UpdateGeometry();
        return;
    }
    // A shape on the body's own object moves with the actor and keeps its local pose. One on a
    // child object can move against the body, so its local pose is worked out again.
    if (poseChanged && !m_StaticActor && m_Body && m_Body->GetGameObjectPtr() != GetGameObjectPtr())
        UpdatePose();
}

BoxCollider::BoxCollider(MemLabelId label, ObjectCreationMode mode)
    : Collider(label, mode), m_Size(1, 1, 1), m_Center(0, 0, 0)
{
}

void BoxCollider::Reset()
{
    Super::Reset();
    m_Size = Vector3f(1, 1, 1);
    m_Center = Vector3f(0, 0, 0);
}

// The order serves both cases: a live shape first gets the loaded size, while without one the
// first call does nothing and the base then creates it at that size. Sphere and capsule do the
// same.
void BoxCollider::AwakeFromLoad(int32_t awakeMode)
{
    ApplyStoredDimensions();
    Super::AwakeFromLoad(awakeMode);
}

template<class TransferFunction>
void BoxCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if (PhysicsReadsVersion(transfer, 1))
    {
        // Version 1 kept the half size.
        Vector3f extents = m_Size * 0.5f;
        transfer.Transfer(extents, "m_Extents", kVector3MetaFlags);
        // The size is replaced only if the old field was really there: half sizes of 0.5 give a
        // size of 1, and a missing field leaves m_Size as it was.
        if (TransferFunction::kIsReading && PhysicsFieldWasRead(transfer))
            m_Size = extents * 2.0f;
    }
    else
        transfer.Transfer(m_Size, "m_Size", kVector3MetaFlags);
    transfer.Transfer(m_Center, "m_Center", kVector3MetaFlags);
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(BoxCollider)

bool BoxCollider::GetGeometry(const Vector3f& scale, physx::PxGeometry& geometry, Vector3f& center,
    physx::PxQuat& rotation) const
{
    // The half size can be negative here; clamping takes the sign away, so size -2 at scale 1
    // gives the kit 1.
    const Vector3f half = HalfExtents(scale);
    geometry = physx::PxBoxGeometry(ClampExtent(half.x, kColliderMinBoxExtent),
        ClampExtent(half.y, kColliderMinBoxExtent), ClampExtent(half.z, kColliderMinBoxExtent));
    center = m_Center;
    rotation = physx::PxQuat();
    return ColliderCenterIsFinite(center);
}

// Gives the same numbers GetGeometry hands to the kit, and brings the negative-size warning up to
// date on the way.
Vector3f BoxCollider::ComputeScaledHalfExtents(const Vector3f& scale)
{
    DimensionsComputed(scale);
    const Vector3f half = HalfExtents(scale);
    return Vector3f(ClampExtent(half.x, kColliderMinBoxExtent), ClampExtent(half.y, kColliderMinBoxExtent),
        ClampExtent(half.z, kColliderMinBoxExtent));
}

// Keeps the sign on purpose, because DimensionsComputed looks for negative results.
Vector3f BoxCollider::HalfExtents(const Vector3f& scale) const
{
    return Vector3f(scale.x * m_Size.x * 0.5f, scale.y * m_Size.y * 0.5f, scale.z * m_Size.z * 0.5f);
}

void BoxCollider::DimensionsComputed(const Vector3f& scale)
{
    PhysicsManager* manager = GetPhysicsManager();
    if (!manager)
        return;
    // Removing the earlier warning first keeps it from piling up, and lets it vanish once the size
    // is positive again.
    manager->RemoveDeferredMeshMessage(GetInstanceID(), kColliderNegativeBoxWarning);
    const Vector3f half = HalfExtents(scale);
    // Negated so that NaN counts too. Only the product matters: scale -1 with size 2 gives -1 and
    // warns, scale -1 with size -1 gives 0.5 and does not.
    const bool negative = !(half.x >= 0.0f && half.y >= 0.0f && half.z >= 0.0f);
    if (negative && GetShape())
        manager->AddDeferredMeshMessage(GetInstanceID(), kColliderNegativeBoxWarning, true);
}

SphereCollider::SphereCollider(MemLabelId label, ObjectCreationMode mode)
    : Collider(label, mode), m_Radius(0.5f), m_Center(0, 0, 0)
{
}

void SphereCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Center = Vector3f(0, 0, 0);
}

void SphereCollider::AwakeFromLoad(int32_t awakeMode)
{
    ApplyStoredDimensions();
    Super::AwakeFromLoad(awakeMode);
}

template<class TransferFunction>
void SphereCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Center, "m_Center", kVector3MetaFlags);
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(SphereCollider)

bool SphereCollider::GetGeometry(const Vector3f& scale, physx::PxGeometry& geometry, Vector3f& center,
    physx::PxQuat& rotation) const
{
    // A sphere cannot be stretched, so the largest axis decides: radius 0.5 at scale (1, -3, 2)
    // gives 1.5. ClampExtent also turns a negative radius positive.
    const float largest = std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
    geometry = physx::PxSphereGeometry(ClampExtent(m_Radius * largest));
    center = m_Center;
    rotation = physx::PxQuat();
    return ColliderCenterIsFinite(center);
}

CapsuleCollider::CapsuleCollider(MemLabelId label, ObjectCreationMode mode)
    : Collider(label, mode), m_Radius(0.5f), m_Height(2.0f), m_Direction(1), m_Center(0, 0, 0)
{
}

void CapsuleCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Height = 1.0f;
    m_Direction = 1;
    m_Center = Vector3f(0, 0, 0);
}

void CapsuleCollider::AwakeFromLoad(int32_t awakeMode)
{
    ApplyStoredDimensions();
    Super::AwakeFromLoad(awakeMode);
}

template<class TransferFunction>
void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Direction, "m_Direction", 0x800000);
    transfer.Transfer(m_Center, "m_Center", kVector3MetaFlags);
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(CapsuleCollider)

bool CapsuleCollider::GetGeometry(const Vector3f& scale, physx::PxGeometry& geometry, Vector3f& center,
    physx::PxQuat& rotation) const
{
    // Values other than 1 (y) and 2 (z) are treated as x, so a bad stored direction cannot index
    // outside s.
    const int axis = m_Direction == 1 || m_Direction == 2 ? m_Direction : 0;
    const float s[3] = {std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)};
    const float length = ClampExtent(m_Height * s[axis]);
    // The other two axes set the width. Along y with height 2, radius 0.5 and scale (1, 2, 3), the
    // length is 4 and the radius 0.5 * 3 = 1.5.
    const float radius = m_Radius * std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
    // Takes off the two caps: 4 - 3 = 1 in that example, so the kit gets half height 0.5. A
    // negative or NaN rest becomes the floor below, which leaves nearly a sphere.
    const float cylinder = length - 2.0f * radius;
    // A negative radius is not turned round (unlike the sphere's): it gives the smallest capsule radius.
    geometry = physx::PxCapsuleGeometry(radius > kColliderMinExtent ? ClampExtent(radius) : kColliderMinExtent,
        (cylinder == cylinder ? std::max(cylinder, kColliderMinExtent) : kColliderMinExtent) * 0.5f);
    center = m_Center;
    // The kit's capsules lie along x.
    const float h = 0.70710677f;
    // A quarter turn about z brings the capsule from x to y, one about y brings it from x to z,
    // and direction x needs no turn.
    rotation = axis == 1 ? physx::PxQuat(0, 0, -h, h) : (axis == 2 ? physx::PxQuat(0, h, 0, h) : physx::PxQuat());
    return ColliderCenterIsFinite(center);
}

namespace
{
    // The renderer's bounds in the collider's transform space; false without a renderer or bounds.
    // Not world space: sizes and centres are local (the transform scales and moves them again), so
    // world bounds would offset a moved object's collider by its position and scale it twice.
    bool ColliderRendererBounds(const Collider& collider, AABB& bounds)
    {
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->WaitForPhysicsJobs();
        return collider.GetGameObjectPtr() && GetRendererBoundsInLocalSpace(collider.GetGameObject(), bounds);
    }
}

void BoxCollider::FitToRenderer()
{
    AABB bounds;
    const bool fitted = ColliderRendererBounds(*this, bounds);
    // Bounds hold half sizes while m_Size is the full size, hence the factor 2.
    SetSize(fitted ? bounds.GetExtent() * 2.0f : Vector3f(1, 1, 1));
    SetCenter(fitted ? bounds.GetCenter() : Vector3f(0, 0, 0));
    PhysicsManager* manager = GetPhysicsManager();
    if (!fitted || !manager)
        return;
    // Each fit judges the batch warning anew: the old one is removed, and one is added only if the
    // renderer is in a static batch and the collider has a shape.
    manager->RemoveDeferredMeshMessage(GetInstanceID(), kColliderStaticBatchWarning);
    const Renderer* renderer = GetGameObject().QueryComponent<Renderer>();
    if (renderer && renderer->IsPartOfStaticBatch() && GetShape())
        manager->AddDeferredMeshMessage(GetInstanceID(), kColliderStaticBatchWarning, true);
}

void SphereCollider::FitToRenderer()
{
    // Named with its class so that SphereCollider::Reset does not run; radius and centre get their
    // values below in any case.
    Collider::Reset();
    AABB bounds;
    const bool fitted = ColliderRendererBounds(*this, bounds);
    const Vector3f& e = bounds.GetExtent();
    // The largest half size makes the sphere reach the farthest faces, not the corners: extents
    // (1, 2, 0.5) give radius 2.
    SetRadius(fitted ? std::max(e.x, std::max(e.y, e.z)) : 0.5f);
    SetCenter(fitted ? bounds.GetCenter() : Vector3f(0, 0, 0));
}

void CapsuleCollider::FitToRenderer()
{
    AABB bounds;
    const bool fitted = ColliderRendererBounds(*this, bounds);
    const Vector3f& e = bounds.GetExtent();
    // The capsule is fitted upright, so x and z give the radius and y the full height with caps:
    // extents (0.5, 1, 0.3) give radius 0.5 and height 2. The direction is set to y below to
    // match.
    SetRadius(fitted ? std::max(e.x, e.z) : 0.5f);
    SetHeight(fitted ? 2.0f * e.y : 1.0f);
    SetCenter(fitted ? bounds.GetCenter() : Vector3f(0, 0, 0));
    SetDirection(1);
}
