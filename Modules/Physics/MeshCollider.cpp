/*
 * Gives a collider a cooked mesh as its shape, either one shared through the Mesh's collision data
 * or one built for this collider alone. CreateShape links the collider to its mesh, gets the kit
 * mesh and scale from GetCookedMesh, and lets CreateWithKitMesh refuse the combination or pass it
 * to the base class; GetGeometry then describes the kept mesh to the kit. m_SharedKitMesh records
 * who owns m_KitMesh and so who may release it. CreateShape, ReleaseShape and ScaleChanged wait
 * for the physics jobs before they touch the mesh or the shape.
 */
#include "Modules/Physics/MeshCollider.h"

#include <cmath>

#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsSerialize.h"
#include "Modules/Physics/Public/PhysicsModule.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"

LUDEX_IMPLEMENT_CLASS_FULL_IN_MODULE(MeshCollider, Collider, 64, "", "Physics", &ProduceObjectOfType<MeshCollider>,
    false, false, &MeshCollider::InitializeClass, nullptr, nullptr)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(MeshCollider)

namespace
{
    const char* const kConcaveTriggerError = "Triggers on concave MeshColliders are not supported";
    const char* const kConcaveTriggerMessage =
        "Non-convex MeshCollider cannot be used as a trigger since Ludex 5.\nIf you want to use this mesh as a "
        "trigger you have to make the MeshCollider convex.";
    const char* const kConcaveBodyMessage =
        "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported since Ludex 5.\nIf you want to "
        "use a non-convex mesh either make the Rigidbody kinematic or remove the Rigidbody component.";

    // Does nothing when there is no physics manager, as then no jobs can be waited for.
    void WaitForMeshColliderJobs()
    {
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->WaitForPhysicsJobs();
    }

    // The shape goes along with the mesh, since a shared kit mesh belongs to the mesh's data.
    void OnMeshDeleted(void* receiver, int32_t, MessageArgument&)
    {
        static_cast<MeshCollider*>(receiver)->ReleaseShape();
    }

    void OnMeshModified(void* receiver, int32_t, MessageArgument&)
    {
        static_cast<MeshCollider*>(receiver)->MarkDirty();
    }

    // The transform's world scale without its rotation: R^-1 * (R * S).
    Matrix3x3f WorldScaleMatrix(const Transform& transform)
    {
        const Matrix3x3f rotationAndScale = transform.GetWorldRotationAndScale();
        const Quaternionf inverse = Inverse(transform.GetRotation());
        Matrix3x3f scale;
        for (int column = 0; column < 3; ++column)
        {
            // Undoing the rotation leaves plain scale on the diagonal: a scale of 2 under any
            // rotation gives 2, 2, 2 there and zeros elsewhere. Skew, as from a rotated child
            // below a non-uniformly scaled parent, shows up off the diagonal.
            const Vector3f c = RotateVectorByQuat(inverse, rotationAndScale.GetColumn(column));
            scale.Get(0, column) = c.x;
            scale.Get(1, column) = c.y;
            scale.Get(2, column) = c.z;
        }
        return scale;
    }
}

void MeshCollider::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(TypeOf<MeshCollider>(), kOnDidModifyMeshDelete, &OnMeshDeleted, nullptr);
    handler.RegisterMessageCallback(TypeOf<MeshCollider>(), kOnDidModifyMesh, &OnMeshModified, nullptr);
}

MeshCollider::MeshCollider(MemLabelId label, ObjectCreationMode mode)
    : Collider(label, mode)
    , m_Convex(false)
    , m_SharedKitMesh(false)
    , m_AppliedMesh(0)
    , m_ConcaveBody(0)
    , m_Dirty(true)
    , m_CookingOptions(14)
    , m_KitMesh(nullptr)
    , m_KitScale(1, 1, 1)
{
    m_MeshUser.owner = this;
}

MeshCollider::~MeshCollider()
{
    // The base class knows nothing of m_KitMesh, so a mesh built for this collider has to be
    // released here.
    MeshCollider::ReleaseShape();
}

// The names, order, alignment and version make up the stored layout; changing one of them affects
// how existing data is read.
template<class TransferFunction>
void MeshCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    TransferPhysicsBool(transfer, m_Convex, "m_Convex");
    transfer.Align();
    transfer.Transfer(m_CookingOptions, "m_CookingOptions", 0x800000);
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(MeshCollider)

void MeshCollider::Reset()
{
    WaitForMeshColliderJobs();
    Super::Reset();
    MeshFilter* filter = GetGameObjectPtr() ? GetGameObject().QueryComponent<MeshFilter>() : nullptr;
    // Takes over the mesh of a MeshFilter on the same object, but only if none is assigned yet.
    if (filter && m_Mesh.GetInstanceID() == 0 && filter->GetSharedMesh() != 0)
    {
        m_Mesh = PPtr<Mesh>::FromInstanceID(filter->GetSharedMesh());
        if (GetGameObject().IsActive())
            CreateShape(nullptr);
    }
    m_Convex = false;
    m_CookingOptions = 14;
    // Makes the next SetSharedMesh go ahead even if the mesh is the same.
    m_Dirty = true;
}

void MeshCollider::AwakeFromLoad(int32_t awakeMode)
{
    if (physx::PxShape* shape = GetShape())
    {
        // Loading may have changed m_Convex beneath a living shape; the geometry type still tells
        // what that shape was built as.
        const bool shapeIsConvex = shape->getGeometryType() == physx::PxGeometryType::eCONVEXMESH;
        if (shapeIsConvex != m_Convex)
        {
            SetConvex(m_Convex);
            // The rebuild can be refused, for example for a concave mesh on a non-kinematic body,
            // and then there is no shape left to go on with.
            if (!GetShape())
                return;
        }
        // Rebuilds only if the loaded mesh differs from the applied one or the collider is dirty;
        // right after a successful rebuild above it returns early.
        SetSharedMesh(m_Mesh);
    }
    Super::AwakeFromLoad(awakeMode);
}

// The queue is addressed by instance ID and text, so both possible refusals are withdrawn without
// asking which one was queued.
void MeshCollider::DropPendingMessages()
{
    if (PhysicsManager* manager = GetPhysicsManager())
    {
        manager->RemoveDeferredMeshMessage(GetInstanceID(), kConcaveTriggerMessage);
        manager->RemoveDeferredMeshMessage(GetInstanceID(), kConcaveBodyMessage);
    }
}

void MeshCollider::WillDestroyComponent()
{
    // Unlinked first, so that the mesh no longer refers to a collider that is going away.
    m_MeshUser.Unlink();
    m_ConcaveBody = 0;
    DropPendingMessages();
    Super::WillDestroyComponent();
}

void MeshCollider::SetConvex(bool convex)
{
    WaitForMeshColliderJobs();
    // A trigger has to stay convex: the request is refused with an error and the old value stands.
    if (m_IsTrigger && !convex)
    {
        LogFormattedWithMode(kLogModeError, "Modules/Physics/MeshCollider", __LINE__, GetInstanceID(),
            kConcaveTriggerError);
        return;
    }
    m_Convex = convex;
    if (GetGameObjectPtr() && GetGameObject().IsActive())
        CreateShape(nullptr);
}

void MeshCollider::SetSharedMesh(Mesh* mesh)
{
    WaitForMeshColliderJobs();
    const int32_t id = mesh ? mesh->GetInstanceID() : 0;
    // Compares with the mesh last applied, not with m_Mesh, because loading writes m_Mesh directly
    // and the difference would otherwise go unseen.
    if (id == m_AppliedMesh && !m_Dirty)
        return;
    m_Mesh = PPtr<Mesh>(mesh);
    if (GetGameObjectPtr() && GetGameObject().IsActive() && m_Enabled)
        CreateShape(nullptr);
}

void MeshCollider::SetIsTrigger(bool value)
{
    // The counterpart of the check in SetConvex; together they keep both setters from making a
    // concave trigger.
    if (value && !m_Convex)
    {
        LogFormattedWithMode(kLogModeError, "Modules/Physics/MeshCollider", __LINE__, GetInstanceID(),
            kConcaveTriggerError);
        return;
    }
    Collider::SetIsTrigger(value);
}

// Tells whether the world scale cannot be left to the three factors of the kit's mesh scale and
// must go into the vertices. A skew entry of 0.5 under a non-uniform scale needs baking; a plain
// 2, 1, 1 does not, and 0.005 counts as rounding. A mirrored axis needs it for convex meshes only.
bool MeshCollider::NeedsBakedScale(const Matrix3x3f& worldScale, uint32_t transformType) const
{
    if (m_Convex && (worldScale.Get(0, 0) < 0 || worldScale.Get(1, 1) < 0 || worldScale.Get(2, 2) < 0))
        return true;
    if (!(transformType & kTransformTypeNonUniformScale))
        return false;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (row != column && std::fabs(worldScale.Get(row, column)) > 0.01f)
                return true;
    return false;
}

// Finds the kit mesh for the present transform and reports through the two references how to scale
// it and whether the Mesh owns it. Null means there is no usable mesh, and callers must then
// ignore both references.
void* MeshCollider::GetCookedMesh(Vector3f& scale, bool& shared)
{
    Mesh* mesh = m_Mesh;
    if (!mesh)
        return nullptr;
    // A mesh streamed from a resource file keeps no vertices, only what it cooked as it loaded.
    const CollisionMeshData& cooked = mesh->GetCollisionMeshData();
    const bool precooked = (m_Convex ? cooked.PeekConvexMesh() : cooked.PeekTriangleMesh()) != nullptr;
    if (!precooked && (mesh->GetVertexCount() == 0 || mesh->GetIndices().empty()))
        return nullptr;
    Transform& transform = *GetGameObject().QueryTransform();
    const Matrix3x3f worldScale = WorldScaleMatrix(transform);
    const uint32_t transformType = transform.GetGlobalTransformType();
    void* kitMesh = nullptr;
    // Sharing needs the default cooking options, the same 14 that the constructor and Reset set, a
    // scale the kit can apply itself, and collision data that has not changed.
    if (m_CookingOptions == 14 && !NeedsBakedScale(worldScale, transformType) &&
        !mesh->GetCollisionMeshData().IsChanged())
    {
        scale = Vector3f(worldScale.Get(0, 0), worldScale.Get(1, 1), worldScale.Get(2, 2));
        CollisionMeshData& data = mesh->GetCollisionMeshData();
        kitMesh = m_Convex ? data.GetSharedConvexMesh(*mesh) : data.GetSharedTriangleMesh(*mesh);
        shared = true;
    }
    else if (!mesh->GetIsReadable())
    {
        LogFormattedWithMode(kLogModeError, "Modules/Physics/MeshCollider", __LINE__, GetInstanceID(),
            "This MeshCollider (GameObject: '%s' Mesh: '%s') requires the mesh to be marked as readable in order "
            "to be usable with the given transform.",
            GetGameObject().GetName(), mesh->GetName());
        return nullptr;
    }
    else
    {
        kitMesh = GetPhysicsModule().BuildKitMeshWithOptions(*mesh, m_Convex, m_CookingOptions, Matrix4x4f(worldScale),
            transformType);
        // The matrix has already scaled the vertices; passing on a scale of 2 here as well would
        // make the shape four times as large.
        scale = Vector3f(1, 1, 1);
        shared = false;
    }
    return kitMesh;
}

void MeshCollider::DropKitMesh()
{
    // A shared mesh may serve other colliders and belongs to the Mesh, so it is only forgotten
    // here, not released.
    if (m_KitMesh && !m_SharedKitMesh)
    {
        if (m_Convex)
            GetPhysicsModule().ReleaseKitConvexMesh(m_KitMesh);
        else
            GetPhysicsModule().ReleaseKitTriangleMesh(m_KitMesh);
    }
    m_KitMesh = nullptr;
    m_SharedKitMesh = false;
}

// The scale argument goes unused, since m_KitScale already holds the world scale or, for a baked
// mesh, ones. False means there is no kit mesh to describe.
bool MeshCollider::GetGeometry(const Vector3f&, physx::PxGeometry& geometry, Vector3f& center,
    physx::PxQuat& rotation) const
{
    if (!m_KitMesh)
        return false;
    physx::PxMeshScale scale;
    scale.scale = physx::PxVec3(m_KitScale.x, m_KitScale.y, m_KitScale.z);
    if (m_Convex)
        geometry = physx::PxConvexMeshGeometry(static_cast<physx::PxConvexMesh*>(m_KitMesh), scale);
    else
        geometry = physx::PxTriangleMeshGeometry(static_cast<physx::PxTriangleMesh*>(m_KitMesh), scale);
    center = Vector3f(0, 0, 0);
    rotation = physx::PxQuat();
    return true;
}

void MeshCollider::CreateShape(const Rigidbody* excluded)
{
    WaitForMeshColliderJobs();
    if (GetShape() || m_KitMesh)
        ReleaseShape();
    if (!GetGameObjectPtr() || !GetGameObject().QueryTransform())
        return;
    // Noted before cooking, so that SetSharedMesh does not retry a mesh that failed unless the
    // collider is dirty.
    m_AppliedMesh = m_Mesh.GetInstanceID();
    // Linked even if no kit mesh results, so the collider can still hear of changes to the mesh.
    if (Mesh* mesh = m_Mesh)
        mesh->AddUser(m_MeshUser);
    Vector3f scale(1, 1, 1);
    bool shared = false;
    m_KitMesh = GetCookedMesh(scale, shared);
    if (!m_KitMesh)
        return;
    m_SharedKitMesh = shared;
    m_KitScale = scale;
    CreateWithKitMesh(excluded);
    m_Dirty = false;
}

void MeshCollider::CreateWithKitMesh(const Rigidbody* excluded)
{
    PhysicsManager* manager = GetPhysicsManager();
    // Withdraws the refusal of an earlier attempt; this one decides afresh.
    DropPendingMessages();
    if (!m_Convex)
    {
        Rigidbody* body = FindBody(excluded);
        // Remembered for a kinematic body too, although the shape is allowed there.
        m_ConcaveBody = body ? body->GetInstanceID() : 0;
        const char* refusal = nullptr;
        // The body is checked first, so a concave trigger on a non-kinematic body reports the body
        // and not the trigger.
        if (body && !body->GetIsKinematic())
            refusal = kConcaveBodyMessage;
        else if (m_IsTrigger)
            refusal = kConcaveTriggerMessage;
        if (refusal)
        {
            // Queued rather than logged at once, so DropPendingMessages can still take it back if
            // the setup changes before it is logged.
            if (manager)
                manager->AddDeferredMeshMessage(GetInstanceID(), refusal, false);
            DropKitMesh();
            return;
        }
    }
    Collider::CreateShape(excluded);
    // Keeps shape and kit mesh together: after this call the collider has both or neither.
    if (!GetShape())
        DropKitMesh();
}

void MeshCollider::ReleaseShape()
{
    WaitForMeshColliderJobs();
    m_MeshUser.Unlink();
    m_ConcaveBody = 0;
    // A refusal not yet logged goes with the shape it was about.
    DropPendingMessages();
    // The shape goes before the kit mesh, because its geometry points at that mesh.
    Collider::ReleaseShape();
    DropKitMesh();
    m_Dirty = false;
}

void MeshCollider::ScaleChanged()
{
    WaitForMeshColliderJobs();
    Vector3f scale(1, 1, 1);
    bool shared = false;
    // Ownership of the old mesh has to be read before m_SharedKitMesh is overwritten below.
    const bool wasShared = m_SharedKitMesh;
    void* previous = m_KitMesh;
    void* cooked = GetCookedMesh(scale, shared);
    // The old mesh, scale and shape remain in use when cooking fails.
    if (!cooked)
    {
        LogFormattedWithMode(kLogModeScriptingWarning, "Modules/Physics/MeshCollider", __LINE__, GetInstanceID(),
            "Setting scale failed, ignoring request. Please check all scaling axes are non-zero.");
        return;
    }
    m_KitMesh = cooked;
    m_KitScale = scale;
    m_SharedKitMesh = shared;
    UpdateGeometry();
    // The old mesh is released only once UpdateGeometry has run with the new one. If the shared
    // mesh merely gets another scale, both pointers are equal and nothing is released.
    if (previous && previous != cooked && !wasShared)
    {
        if (m_Convex)
            GetPhysicsModule().ReleaseKitConvexMesh(previous);
        else
            GetPhysicsModule().ReleaseKitTriangleMesh(previous);
    }
    // A sleeping body would not react to its changed shape; the kit allows waking only
    // non-kinematic actors.
    if (Rigidbody* body = GetAttachedRigidbody())
        if (body->GetActor() && !body->GetIsKinematic())
            body->GetActor()->wakeUp();
}

void MeshCollider::TransformChanged(bool poseChanged, bool scaleChanged, int flags)
{
    if (!GetShape())
    {
        // An earlier attempt may have failed because of the transform or the body, so a move or a
        // new scale is a reason to try again.
        if ((poseChanged || scaleChanged) && m_Enabled && GetGameObjectPtr() && GetGameObject().IsActive())
            CreateShape(nullptr);
        return;
    }
    if (scaleChanged)
    {
        ScaleChanged();
        // ScaleChanged has dealt with the scale, so the base class is told of a pose change only,
        // even if the pose itself did not move.
        Collider::TransformChanged(true, false, flags);
        return;
    }
    Collider::TransformChanged(poseChanged, false, flags);
}
