// The 3D physics module as engine code below it sees it. Until the module installs its object (and
// again after clean-up) the getter answers a do-nothing object, so callers never check for null.
#pragma once

#include <cstdint>
#include <new>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class CapsuleCollider;
class Collider;
class GameObject;
class Matrix4x4f;
class Mesh;
class MeshCollider;
class Rigidbody;
struct ContactPairRecord;
struct ScriptingObject;
namespace physx
{
    struct PxHeightFieldDesc;
}

// A collider as other modules see it: kind 0 mesh, 1 box, 2 sphere, 3 capsule; world pose and size.
struct PhysicsColliderDescription
{
    Collider* collider = nullptr;
    int32_t kind = 0;
    Vector3f position;
    Quaternionf rotation;
    Vector3f size;
    Mesh* mesh = nullptr;
};

// A body's state in world space.
struct PhysicsBodyState
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f velocity;
    Vector3f angularVelocity;
};

// Receives every collider an overlap query with a collector accepts.
class PhysicsColliderCollector
{
public:
    virtual ~PhysicsColliderCollector() = default;
    virtual void Collect(Collider& collider) = 0;
};

class IPhysics
{
public:
    IPhysics() = default;
    IPhysics(const IPhysics&) = delete;
    IPhysics& operator=(const IPhysics&) = delete;
    virtual ~IPhysics() {}

    // The world every scene without a world of its own simulates in.
    virtual int32_t GetDefaultPhysicsSceneHandle() = 0;
    // A new world; its handle is never -1 (released). 0 (no world of its own) without the module.
    virtual int32_t CreatePhysicsScene() = 0;
    // Releases a world made by CreatePhysicsScene; false for the default world and unknown handles.
    virtual bool DestroyPhysicsScene(int32_t handle) = 0;
    // The world's gravity; false from the do-nothing object (no physics module).
    virtual bool GetGravity(Vector3f& gravity) const
    {
        (void)gravity;
        return false;
    }
    virtual bool IsDefaultPhysicsScene(int32_t handle) { return handle == GetDefaultPhysicsSceneHandle(); }
    // The world of the scene the object belongs to; the default world for an object without one.
    virtual int32_t GetPhysicsSceneHandleOfGameObject(const GameObject&) { return GetDefaultPhysicsSceneHandle(); }

    // Hands the collector every collider of the world that overlaps the box and passes the layer mask
    // and trigger rule; nothing for an unknown world.
    virtual void OverlapBoxWithCollector(int32_t sceneHandle, const Vector3f& center, const Vector3f& halfExtents,
        const Quaternionf& rotation, uint32_t layerMask, int32_t triggerInteraction,
        PhysicsColliderCollector& collector)
    {
        (void)sceneHandle;
        (void)center;
        (void)halfExtents;
        (void)rotation;
        (void)layerMask;
        (void)triggerInteraction;
        (void)collector;
    }
    // Colliders for other modules: false for what is no box, sphere, capsule or mesh collider with a mesh.
    virtual bool DescribeCollider(const Collider*, PhysicsColliderDescription&) { return false; }
    // Every collider of the object and its descendants; disabled ones only when asked.
    virtual void GetCollidersInChildren(GameObject&, bool includeInactive, bool includeDisabled,
        dynamic_array<Collider*>& out)
    {
        (void)includeInactive;
        (void)includeDisabled;
        out.clear();
    }
    virtual void SetBodyState(Rigidbody&, const PhysicsBodyState&) {}
    virtual void GetBodyState(Rigidbody&, PhysicsBodyState& state) { state = PhysicsBodyState(); }
    virtual Vector3f GetBodyVelocity(Rigidbody&) { return Vector3f(0, 0, 0); }
    virtual bool IsBodyKinematic(Rigidbody&) { return false; }
    virtual void SetCapsuleHeight(CapsuleCollider&, float height) { (void)height; }
    // The managed Collision of a collision message, seen from the side the record names; null
    // without the module or its managed classes.
    virtual ScriptingObject* CreateManagedCollision(const ContactPairRecord&) { return nullptr; }
    // The collider's material (0 for the default one).
    virtual int32_t GetColliderMaterial(Collider&) { return 0; }
    virtual Mesh* GetMeshColliderMesh(MeshCollider&) { return nullptr; }
    virtual void AutoSyncTransforms() {}
    virtual bool GetAutoSyncTransforms() { return false; }
    virtual void SetAutoSyncTransforms(bool) {}

    // Cooked kit meshes (untyped: convex or triangle mesh) for meshes, owned by the caller.
    virtual void* BuildKitMeshWithOptions(Mesh&, bool convex, int32_t options, const Matrix4x4f& transform,
        int32_t transformFlags)
    {
        (void)convex;
        (void)options;
        (void)transform;
        (void)transformFlags;
        return nullptr;
    }
    // The kit's cooked bytes of the mesh; false (bytes emptied) when it cannot be cooked.
    virtual bool CookMeshToBytes(Mesh&, bool convex, dynamic_array<uint8_t>& bytes)
    {
        (void)convex;
        bytes.clear();
        return false;
    }
    // Null for bytes that hold no mesh of the kind.
    virtual void* CreateKitMeshFromBytes(bool convex, const dynamic_array<uint8_t>& bytes)
    {
        (void)convex;
        (void)bytes;
        return nullptr;
    }
    // A kit height field (untyped) from its samples, owned by the caller; null when the kit refuses it.
    virtual void* CreateKitHeightField(const physx::PxHeightFieldDesc&) { return nullptr; }
    virtual void ReleaseKitHeightField(void*) {}
    virtual void ReleaseKitTriangleMesh(void*) {}
    virtual void ReleaseKitConvexMesh(void*) {}
    // Frees a block the engine's operator new gave out (the module may be built apart from its caller);
    // nothing for null.
    virtual void FreeMemory(void* block) { ::operator delete(block); }
};

IPhysics& GetPhysicsModule();
// Installs the module's object; null puts the do-nothing one back.
void SetPhysicsModule(IPhysics* module);
