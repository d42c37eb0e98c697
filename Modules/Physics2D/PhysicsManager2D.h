// The 2D physics module's single global object: the physics scenes by handle, the watch on the
// transforms of bodies and colliders, and the simulation of a scene.
#pragma once

#include "Modules/Physics2D/Public/IPhysics2D.h"
#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/dynamic_array.h"

class GameObject;
class PhysicsScene2D;

class PhysicsManager2D : public IPhysics2D
{
public:
    // Handle of the default scene; 0 means no world of its own and -1 a released one.
    static constexpr int32_t kDefaultHandle = 1;

    PhysicsManager2D();
    ~PhysicsManager2D() override;

    int32_t CreatePhysicsScene() override;
    bool DestroyPhysicsScene(int32_t handle) override;
    bool IsDefaultPhysicsScene(int32_t handle) override { return handle == kDefaultHandle; }
    int32_t GetDefaultPhysicsScene() override { return kDefaultHandle; }
    // Worlds made and not yet released, the default one not counted.
    int GetPhysicsSceneCount() const;

    // Watches transforms and makes the default scene; undone by CleanupCallbacks.
    void InitializeCallbacks();
    void CleanupCallbacks();

    PhysicsScene2D* GetPhysicsScene(int32_t handle) const;
    // The scene of the game object's scene (the default one unless it has a world of its own).
    PhysicsScene2D* GetPhysicsScene(const GameObject& gameObject) const;
    PhysicsScene2D* GetDefaultScene() const { return GetPhysicsScene(kDefaultHandle); }
    void GetAllPhysicsScenes(dynamic_array<PhysicsScene2D*>& out) const;

    // Every world takes the gravity; a non-zero one wakes the dynamic bodies that feel it.
    void SetGravity(const Vector2f& gravity);

    // Synchronises changed transforms, then steps the scene; false (with a warning) for a
    // negative or non-finite time or a call from inside the scene's step.
    bool Simulate(PhysicsScene2D* scene, float dt);
    // Reads the transforms changed since the last look into their bodies and colliders.
    void SyncTransforms();
    void AutoSyncTransforms();
    // Forgets the changes of the watched transforms (the step's own writes).
    void ClearTransformChanges();
    // The fixed update: with auto simulation, steps the default scene by the fixed step.
    void FixedUpdate();

    // The fixed step: the time manager's, or 0.02 s without one; tests may replace the clock.
    typedef float (*FixedStepClock)();
    void SetFixedStepClock(FixedStepClock clock) { m_FixedStepClock = clock; }
    float GetFixedDeltaTime() const;

private:
    static void OnRigidbodyHierarchyChanged(const TransformAccess* accesses, uint32_t count);
    static void OnColliderHierarchyChanged(const TransformAccess* accesses, uint32_t count);

    core::hash_map<int32_t, PhysicsScene2D*> m_Scenes;
    int32_t m_NextHandle;
    bool m_CallbacksInitialized;
    int32_t m_RigidbodyHandleT;
    int32_t m_RigidbodyHandleR;
    int32_t m_RigidbodyHandleS;
    int32_t m_RigidbodyHandleAnim;
    int32_t m_ColliderHandleTRS;
    int32_t m_RigidbodyHierarchyHandle;
    int32_t m_ColliderHierarchyHandle;
    FixedStepClock m_FixedStepClock;
    dynamic_array<TransformAccess> m_ChangedScratch;
    dynamic_array<uint64_t> m_MaskScratch;
};

// The manager the module installed, or null.
PhysicsManager2D* GetPhysicsManager2D();

// Whether the 2D physics classes have run their class initialisation (the manager then watches
// transforms as soon as it exists).
bool IsPhysics2DClassInitialized();

// Called by the module's initialise and clean-up callbacks; creating twice keeps the first object.
void CreatePhysicsManager2D();
void DestroyPhysicsManager2D();
