// The 3D physics module as the engine below it sees it: the scene registry's handles (the default
// scene is 0; a scene made for a loaded scene takes the next handle, never reused) and gravity.
#pragma once

#include "Modules/Physics/Public/PhysicsModule.h"

class PhysicsModule : public IPhysics
{
public:
    int32_t GetDefaultPhysicsSceneHandle() override;
    int32_t CreatePhysicsScene() override;
    bool DestroyPhysicsScene(int32_t handle) override;
    // Scenes made and not yet released, the default one not counted.
    int GetPhysicsSceneCount();
    bool GetGravity(Vector3f& gravity) const override;
    bool IsDefaultPhysicsScene(int32_t handle) override;
    int32_t GetPhysicsSceneHandleOfGameObject(const GameObject& gameObject) override;
    void OverlapBoxWithCollector(int32_t sceneHandle, const Vector3f& center, const Vector3f& halfExtents,
        const Quaternionf& rotation, uint32_t layerMask, int32_t triggerInteraction,
        PhysicsColliderCollector& collector) override;
    bool DescribeCollider(const Collider* collider, PhysicsColliderDescription& out) override;
    void GetCollidersInChildren(GameObject& gameObject, bool includeInactive, bool includeDisabled,
        dynamic_array<Collider*>& out) override;
    void SetBodyState(Rigidbody& body, const PhysicsBodyState& state) override;
    void GetBodyState(Rigidbody& body, PhysicsBodyState& state) override;
    Vector3f GetBodyVelocity(Rigidbody& body) override;
    bool IsBodyKinematic(Rigidbody& body) override;
    void SetCapsuleHeight(CapsuleCollider& capsule, float height) override;
    ScriptingObject* CreateManagedCollision(const ContactPairRecord& record) override;
    int32_t GetColliderMaterial(Collider& collider) override;
    Mesh* GetMeshColliderMesh(MeshCollider& collider) override;
    void AutoSyncTransforms() override;
    bool GetAutoSyncTransforms() override;
    void SetAutoSyncTransforms(bool value) override;
    void* BuildKitMeshWithOptions(Mesh& mesh, bool convex, int32_t options, const Matrix4x4f& transform,
        int32_t transformFlags) override;
    bool CookMeshToBytes(Mesh& mesh, bool convex, dynamic_array<uint8_t>& bytes) override;
    void* CreateKitMeshFromBytes(bool convex, const dynamic_array<uint8_t>& bytes) override;
    void* CreateKitHeightField(const physx::PxHeightFieldDesc& desc) override;
    void ReleaseKitHeightField(void* field) override;
    void ReleaseKitTriangleMesh(void* mesh) override;
    void ReleaseKitConvexMesh(void* mesh) override;
    void FreeMemory(void* block) override;
    // Without a manager the gravity stays the default one.
    void SetGravity(const Vector3f& gravity);
};

// The object the module installed, or null.
PhysicsModule* GetPhysicsModuleImpl();

// Called by the module's initialise and clean-up callbacks: the first runs once (a process-wide
// flag), the second only after it.
void CreatePhysicsModule();
void DestroyPhysicsModule();
