/*
 * Carries the engine's calls into 3D physics over to the manager, the scene registry and the kit.
 * Scene creation and destruction go through the manager's virtual methods if there is one and
 * otherwise straight to the registry, so both routes change the same map. Settings calls made
 * without a manager do nothing or use a fallback. CreatePhysicsModule makes the one instance,
 * publishes it and then installs the collision converter that needs it; DestroyPhysicsModule
 * undoes this in the opposite order. A static registration hands both functions to the module
 * registry.
 */
#include "Modules/Physics/PhysicsModuleImpl.h"

#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/Collider.h"
#include "Modules/Physics/CollisionObjects.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/MeshCooking.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/PhysicsScene.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/MessageParameterTypes.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameObjects/ComponentRequirement.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Mono/MessageArgumentConverters.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    PhysicsModule* g_PhysicsModuleImpl = nullptr;
    bool g_PhysicsModuleCreated = false;
    // Read and written by GetGravity and SetGravity only while there is no manager; once one
    // exists, its own setting counts.
    Vector3f g_PhysicsModuleGravity(0.0f, -9.81f, 0.0f);
}

int32_t PhysicsModule::GetDefaultPhysicsSceneHandle()
{
    return GetPhysicsSceneRegistry().defaultSceneHandle;
}

int32_t PhysicsModule::CreatePhysicsScene()
{
    if (PhysicsManager* manager = GetPhysicsManager())
        return manager->CreatePhysicsScene();
    return PhysicsManager::CreateSceneInRegistry();
}

// Both refusals come before anything is touched, so false means that no scene was changed. The
// default scene is refused because objects without a scene of their own rely on it.
bool PhysicsModule::DestroyPhysicsScene(int32_t handle)
{
    PhysicsSceneRegistry& registry = GetPhysicsSceneRegistry();
    if (handle == registry.defaultSceneHandle || !PhysicsManager::GetPhysicsScene(handle))
        return false;
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->DestroyPhysicsScene(handle);
    else
        PhysicsManager::DestroySceneInRegistry(handle);
    return true;
}

int PhysicsModule::GetPhysicsSceneCount()
{
    PhysicsSceneRegistry& registry = GetPhysicsSceneRegistry();
    if (!registry.sceneMap)
        return 0;
    // Counts by comparing handles, so it holds whether or not a default scene exists: with 0 as
    // the default and scenes 1 and 3 in the map, the result is 2.
    int count = 0;
    for (const auto& entry : *registry.sceneMap)
        if (entry.first != registry.defaultSceneHandle)
            ++count;
    return count;
}

bool PhysicsModule::GetGravity(Vector3f& gravity) const
{
    const PhysicsManager* manager = GetPhysicsManager();
    gravity = manager ? manager->GetGravity() : g_PhysicsModuleGravity;
    return true;
}

void PhysicsModule::SetGravity(const Vector3f& gravity)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->SetGravity(gravity);
    else
        g_PhysicsModuleGravity = gravity;
}

bool PhysicsModule::IsDefaultPhysicsScene(int32_t handle)
{
    return handle == GetPhysicsSceneRegistry().defaultSceneHandle;
}

int32_t PhysicsModule::GetPhysicsSceneHandleOfGameObject(const GameObject& gameObject)
{
    const PhysicsScene* scene = PhysicsManager::GetPhysicsSceneOfGameObject(gameObject);
    // The lookup already falls back to the default scene, so null means there is no default
    // either, and the handle returned is then -1.
    return scene ? scene->GetHandle() : GetDefaultPhysicsSceneHandle();
}

// Reduces a collider to a kind (0 mesh, 1 box, 2 sphere, 3 capsule) with a world position,
// rotation and full size. It returns false for a missing collider, object or transform, a mesh
// collider without a mesh, and other collider types. In the last two cases the output has already
// been overwritten, so callers must not use it after false.
bool PhysicsModule::DescribeCollider(const Collider* collider, PhysicsColliderDescription& out)
{
    if (!collider || !collider->GetGameObjectPtr() || !collider->GetGameObject().QueryTransform())
        return false;
    const Transform& transform = *collider->GetGameObject().QueryTransform();
    out = PhysicsColliderDescription();
    out.collider = const_cast<Collider*>(collider);
    out.rotation = transform.GetRotation();
    physx::PxGeometry geometry;
    Vector3f center;
    physx::PxQuat rotation;
    if (const MeshCollider* mesh = dynamic_cast<const MeshCollider*>(collider))
    {
        out.mesh = mesh->GetSharedMesh();
        if (!out.mesh)
            return false;
        // Turning each column back by the world rotation leaves the scale along that axis. For a
        // quarter turn about Z and a scale of 2 along X, column 0 is (0, 2, 0), which turns back
        // to (2, 0, 0) and gives 2. Skew from the parents lands in the other components and is
        // dropped.
        const Matrix3x3f scale = transform.GetWorldRotationAndScale();
        const Quaternionf inverse = Inverse(out.rotation);
        out.kind = 0;
        out.position = transform.GetPosition();
        out.size = Vector3f(RotateVectorByQuat(inverse, scale.GetColumn(0)).x,
            RotateVectorByQuat(inverse, scale.GetColumn(1)).y, RotateVectorByQuat(inverse, scale.GetColumn(2)).z);
        return true;
    }
    BoxCollider* box = dynamic_cast<BoxCollider*>(const_cast<Collider*>(collider));
    const SphereCollider* sphere = dynamic_cast<const SphereCollider*>(collider);
    const CapsuleCollider* capsule = dynamic_cast<const CapsuleCollider*>(collider);
    if (!box && !sphere && !capsule)
        return false;
    // A centre that is not finite is described as it stands; only making a shape refuses it.
    collider->GetGeometry(transform.GetLossyScale(), geometry, center, rotation);
    // The centre comes back in the object's local space, so the transform's own position, rotation
    // and scale still have to be applied.
    out.position = transform.TransformPoint(center);
    if (box)
    {
        out.kind = 1;
        out.size = box->ComputeScaledHalfExtents(transform.GetLossyScale()) * 2.0f;
    }
    else if (sphere)
    {
        // The sphere as stored, without the kit's smallest radius.
        const Vector3f s = Abs(transform.GetLossyScale());
        // A sphere stays round under uneven scale by taking the largest axis, sign ignored: radius
        // 0.5 at scale (1, -3, 2) becomes 1.5, which makes the size 3 on each axis.
        const float r = std::fabs(sphere->GetRadius()) * std::max(s.x, std::max(s.y, s.z));
        out.kind = 2;
        out.size = Vector3f(1, 1, 1) * (2.0f * r);
    }
    else
    {
        out.kind = 3;
        // The kit's half height leaves out the round caps, so the full length adds one radius at
        // each end: radius 0.5 and half height 0.5 give a size of (1, 2, 1).
        const float r = geometry.radius;
        out.size = Vector3f(2.0f * r, 2.0f * geometry.halfHeight + 2.0f * r, 2.0f * r);
        // Y onto the capsule's axis: X for direction 0, Z for 2.
        const float h = 0.70710677f;
        // With h as the sine and cosine of 45 degrees, these are quarter turns: minus 90 degrees
        // about Z takes Y to X, and plus 90 about X takes Y to Z. Multiplied on the right, they
        // act in the collider's own space, before its world rotation. Direction 1 needs no turn.
        const int32_t direction = capsule->GetDirection();
        if (direction == 0)
            out.rotation = out.rotation * Quaternionf(0, 0, -h, h);
        else if (direction == 2)
            out.rotation = out.rotation * Quaternionf(h, 0, 0, h);
    }
    return true;
}

void PhysicsModule::GetCollidersInChildren(GameObject& gameObject, bool includeInactive, bool includeDisabled,
    dynamic_array<Collider*>& out)
{
    out.clear();
    // The engine's depth-first walk, so the list keeps the hierarchy's order.
    dynamic_array<Component*> found(kMemTempAlloc);
    ::GetComponentsInChildren(gameObject, includeInactive, TypeOf<Collider>(), found);
    for (Component* component : found)
        out.push_back(static_cast<Collider*>(component));
    if (includeDisabled)
        return;
    // The last entry fills the gap and the index stays put, so the moved entry is tested too. This
    // breaks the hierarchy's order once something is removed: A, b, C, D with b disabled becomes
    // A, D, C.
    for (size_t i = 0; i < out.size();)
        if (!out[i]->GetEnabled())
        {
            out[i] = out.back();
            out.pop_back();
        }
        else
            ++i;
}

void PhysicsModule::SetBodyState(Rigidbody& body, const PhysicsBodyState& state)
{
    body.SetPosition(state.position);
    body.SetRotation(state.rotation);
    body.SetVelocity(state.velocity);
    // The angular velocity goes straight to the kit actor below, so physics jobs that may still be
    // using it have to finish first.
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->WaitForPhysicsJobs();
    Vector3f angular = state.angularVelocity;
    // Bits 16, 32 and 64 lock rotation about X, Y and Z. Since this path writes to the actor
    // directly, the locked parts are zeroed by hand: constraints of 80 (16 + 64) keep only the Y
    // part.
    const int32_t constraints = body.GetConstraints();
    angular.x = (constraints & 16) ? 0.0f : angular.x;
    angular.y = (constraints & 32) ? 0.0f : angular.y;
    angular.z = (constraints & 64) ? 0.0f : angular.z;
    // A body without a kit actor drops the angular velocity. The true wakes a sleeping actor so
    // that the new velocity takes effect.
    if (physx::PxRigidDynamic* actor = body.GetActor())
        actor->setAngularVelocity(physx::PxVec3(angular.x, angular.y, angular.z), true);
}

void PhysicsModule::GetBodyState(Rigidbody& body, PhysicsBodyState& state)
{
    state.position = body.GetPosition();
    state.rotation = body.GetRotation();
    state.velocity = body.GetVelocity();
    state.angularVelocity = body.GetAngularVelocity();
}

Vector3f PhysicsModule::GetBodyVelocity(Rigidbody& body)
{
    // Reads the actor itself, and a body that has none counts as standing still.
    const physx::PxRigidDynamic* actor = body.GetActor();
    if (!actor)
        return Vector3f(0, 0, 0);
    const physx::PxVec3 v = actor->getLinearVelocity();
    return Vector3f(v.x, v.y, v.z);
}

bool PhysicsModule::IsBodyKinematic(Rigidbody& body)
{
    return body.GetIsKinematic();
}

void PhysicsModule::SetCapsuleHeight(CapsuleCollider& capsule, float height)
{
    capsule.SetHeight(height);
}

Mesh* PhysicsModule::GetMeshColliderMesh(MeshCollider& collider)
{
    return collider.GetSharedMesh();
}

void PhysicsModule::AutoSyncTransforms()
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->AutoSyncTransforms();
}

// Without a manager the answer is false, and the matching setter drops its value.
bool PhysicsModule::GetAutoSyncTransforms()
{
    const PhysicsManager* manager = GetPhysicsManager();
    return manager && manager->GetAutoSyncTransforms();
}

void PhysicsModule::SetAutoSyncTransforms(bool value)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->SetAutoSyncTransforms(value);
}

void* PhysicsModule::BuildKitMeshWithOptions(Mesh& mesh, bool convex, int32_t options, const Matrix4x4f& transform,
    int32_t transformFlags)
{
    // The leading :: picks the free function; without it the method would call itself. The result
    // is untyped, so the caller must remember the convex flag to choose the matching release
    // method.
    return ::BuildKitMeshWithOptions(mesh, convex, options, transform, transformFlags);
}

bool PhysicsModule::CookMeshToBytes(Mesh& mesh, bool convex, dynamic_array<uint8_t>& bytes)
{
    return ::CookMeshToBytes(mesh, convex, bytes);
}

void* PhysicsModule::CreateKitMeshFromBytes(bool convex, const dynamic_array<uint8_t>& bytes)
{
    // The flag must be the one the bytes were cooked with, because convex and triangle meshes have
    // different cooked forms.
    return ::CreateKitMeshFromBytes(convex, bytes.data(), uint32_t(bytes.size()));
}

void* PhysicsModule::CreateKitHeightField(const physx::PxHeightFieldDesc& desc)
{
    return ::CreateKitHeightField(desc);
}

void PhysicsModule::ReleaseKitHeightField(void* field)
{
    if (field)
        static_cast<physx::PxHeightField*>(field)->release();
}

// A cast from void* checks nothing, so the pointer must really be a triangle mesh; a convex one
// belongs to ReleaseKitConvexMesh. Null is ignored, as in the other two release methods.
void PhysicsModule::ReleaseKitTriangleMesh(void* mesh)
{
    if (mesh)
        static_cast<physx::PxTriangleMesh*>(mesh)->release();
}

void PhysicsModule::ReleaseKitConvexMesh(void* mesh)
{
    if (mesh)
        static_cast<physx::PxConvexMesh*>(mesh)->release();
}

void PhysicsModule::OverlapBoxWithCollector(int32_t sceneHandle, const Vector3f& center, const Vector3f& halfExtents,
    const Quaternionf& rotation, uint32_t layerMask, int32_t triggerInteraction, PhysicsColliderCollector& collector)
{
    // Without a manager the query does not run and the collector receives nothing.
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->GetPhysicsQuery().OverlapBoxWithCollector(sceneHandle, center, halfExtents, rotation, layerMask,
            triggerInteraction, collector);
}

// The block must come from the global operator new, not from a labelled engine allocation. No
// destructor runs, so it suits raw memory only; null is allowed.
void PhysicsModule::FreeMemory(void* block)
{
    ::operator delete(block);
}

PhysicsModule* GetPhysicsModuleImpl()
{
    return g_PhysicsModuleImpl;
}

int32_t PhysicsModule::GetColliderMaterial(Collider& collider)
{
    return collider.GetMaterial();
}

ScriptingObject* PhysicsModule::CreateManagedCollision(const ContactPairRecord& record)
{
    const PhysicsManager* manager = GetPhysicsManager();
    // Without a manager to ask, the collision object is requested without reuse.
    return CreateCollisionObject(record, manager && manager->GetReuseCollisionCallbacks());
}

namespace
{
    // A collision message carries its contact record, the side byte naming the receiver.
    ScriptingObjectPtr ConvertCollisionArgument(const MessageArgument& argument)
    {
        // A message without a record yields a null argument. The module is fetched without a
        // check, so this converter may be installed only while a module is set.
        const ContactPairRecord* record = argument.GetData<const ContactPairRecord*>();
        return record ? GetPhysicsModule().CreateManagedCollision(*record) : nullptr;
    }
}

void CreatePhysicsModule()
{
    if (g_PhysicsModuleCreated)
        return;
    g_PhysicsModuleCreated = true;
    g_PhysicsModuleImpl = LUDEX_NEW(PhysicsModule, kMemPhysics)();
    SetPhysicsModule(g_PhysicsModuleImpl);
    // Registering covers assemblies loaded from now on, and the direct call after it covers those
    // already loaded.
    GlobalCallbacks::Get().assembliesLoaded.Register(&InstallCollisionScriptingClasses);
    InstallCollisionScriptingClasses();
    SetMessageArgumentConverter(TypeOf<Collision>(), &ConvertCollisionArgument);
}

void DestroyPhysicsModule()
{
    if (!g_PhysicsModuleCreated)
        return;
    g_PhysicsModuleCreated = false;
    // The converter goes first because it calls into the module, which is unset and deleted
    // further down.
    SetMessageArgumentConverter(TypeOf<Collision>(), nullptr);
    GlobalCallbacks::Get().assembliesLoaded.Unregister(&InstallCollisionScriptingClasses);
    // The local copy keeps the pointer for the delete, so both globals can be cleared beforehand.
    PhysicsModule* module = g_PhysicsModuleImpl;
    SetPhysicsModule(nullptr);
    g_PhysicsModuleImpl = nullptr;
    LUDEX_DELETE(module, kMemPhysics);
}

namespace
{
    // What the module's components need beside them on a game object.
    const ComponentRequirementList& GetPhysicsComponentRequirementList()
    {
        static const ClassDescriptor* const pairs[][2] = {
            {TypeOf<Rigidbody>(), TypeOf<Transform>()},
            {TypeOf<Collider>(), TypeOf<Transform>()},
            {TypeOf<CharacterController>(), TypeOf<Transform>()},
            {TypeOf<MeshCollider>(), TypeOf<Transform>()},
            {TypeOf<CapsuleCollider>(), TypeOf<Transform>()},
            {TypeOf<BoxCollider>(), TypeOf<Transform>()},
            {TypeOf<SphereCollider>(), TypeOf<Transform>()},
        };
        // The count is worked out from the table, seven pairs as it stands, so a new row needs no
        // other change. Both are static and stay valid after the function returns.
        static const ComponentRequirementList list = {pairs, sizeof(pairs) / sizeof(pairs[0])};
        return list;
    }

    void RegisterPhysicsModule(ModuleRegistry& registry)
    {
        // The component requirements are registered at once, while the module itself is created
        // only when the registry runs its initialise callbacks.
        RegisterComponentRequirementList(GetPhysicsComponentRequirementList());
        registry.initializeCallbacks.Register(&CreatePhysicsModule);
        registry.cleanupCallbacks.Register(&DestroyPhysicsModule);
    }
    // Constructed during static initialisation, which is what puts the module on the registry's
    // list without an explicit call.
    StaticModuleRegistration s_PhysicsModule("Physics", &RegisterPhysicsModule);
}
