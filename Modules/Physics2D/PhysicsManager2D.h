// The 2D physics module's single global object: the physics scenes by handle, the watch on the
// transforms of bodies and colliders, and the simulation of a scene.
#pragma once

#include "Modules/Physics2D/Collision2DObjects.h"
#include "Modules/Physics2D/Physics2DPoseJobs.h"
#include "Modules/Physics2D/Public/Physics2DModule.h"
#include "Modules/Physics2D/Public/Physics2DParticleTypes.h"
#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/dynamic_array.h"

class Collider2D;
class GameObject;
class PhysicsScene2D;
class Rigidbody2D;
struct RaycastHit2D;

class PhysicsManager2D : public IPhysics2D
{
public:
    // Handle of the default scene, made first: scenes are numbered from 0. An engine scene without
    // a world of its own stores 0 too; -1 is a released one.
    static constexpr int32_t kDefaultHandle = 0;

    PhysicsManager2D();
    ~PhysicsManager2D() override;

    void FixedUpdate();
    // Interpolation of the default scene between its steps.
    void Update();

    // The two loop steps' "has work" word: false once a step found no woken body or collider, an
    // empty default scene and no watched transform change; set again when a body or collider wakes
    // or a body or fixtures are made.
    static const bool* GetStepsWorkWord();
    static void NoteBodyOrColliderWoke();
    static void NoteBodyOrColliderGone();
    static void NoteWorldContentMade();
    // Works the word out again after a step.
    void RefreshStepsWork();
    // The managed collision object of a collision message, seen from the pair's receiver.
    ScriptingObject* CreateCollision2D(const PhysicsContactPair2D& pair);
    int GetRayIntersection(int32_t handle, const Vector3f& origin, const Vector3f& direction, float distance,
        int32_t layerMask, RaycastHit2D* results, int capacity);
    GameObject* GetHitGameObject(int32_t colliderInstanceID);
    GameObject* RaycastGameObject(GameObject& inSceneOf, const Vector3f& origin, const Vector3f& direction,
        float distance, int32_t layerMask) override;
    int32_t GetBodyType(const Rigidbody2D& rigidbody) override;
    Vector2f GetRigidbodyVelocity(const Rigidbody2D& rigidbody) override;
    bool IsRigidbodyKinematic(const Rigidbody2D& rigidbody);
    void AutoSyncTransforms() override;
    void SetAutoSyncTransforms(bool value) override;
    bool GetAutoSyncTransforms() override;

    int32_t CreatePhysicsScene() override;
    bool DestroyPhysicsScene(int32_t handle) override;
    bool IsDefaultPhysicsScene(int32_t handle) override { return handle == GetDefaultPhysicsScene(); }
    // -1 while there is no default scene (before the settings start it, after their clean-up).
    int32_t GetDefaultPhysicsScene() const { return m_DefaultScene != nullptr ? kDefaultHandle : -1; }
    int32_t GetPhysicsSceneHandle(GameObject& gameObject) override;
    void QueryParticleCollisions(int32_t handle, const float dt[4], const ParticleBlock2D* blocks, int blockCount,
        int particleCount, const ParticleCollisionParameters2D& parameters,
        dynamic_array<ParticleCollision2D>& collisions, dynamic_array<ParticleForce2D>& forces) override;
    void ApplyParticleForces(const ParticleForce2D* forces, int count) override;
    void TestParticleTriggers(ParticleTriggerBlock2D* blocks, int blockCount, Collider2D* const* colliders,
        int colliderCount);
    void TestParticleTriggers(ParticleTriggerBlock2D* blocks, int blockCount, Object* const* colliders,
        int colliderCount) override;
    // Worlds made and not yet released, the default one not counted.
    int GetPhysicsSceneCount() const;

    // Watches transforms and makes the default scene; undone by CleanupCallbacks.
    void InitializeCallbacks();
    void CleanupCallbacks();

    PhysicsScene2D* GetPhysicsScene(int32_t handle) const;
    // The scene of the game object's scene (the default one unless it has a world of its own).
    PhysicsScene2D* GetPhysicsScene(const GameObject& gameObject) const;
    PhysicsScene2D* GetDefaultScene() const { return m_DefaultScene; }
    void GetAllPhysicsScenes(dynamic_array<PhysicsScene2D*>& out) const;

    // Every world takes the gravity; a non-zero one wakes the dynamic bodies that feel it.
    void SetGravity(const Vector2f& gravity);

    // Synchronises changed transforms, then steps the scene; false (with a warning) for a
    // negative or non-finite time or a call from inside the scene's step.
    bool Simulate(PhysicsScene2D* scene, float dt);
    // Steps several scenes by dt as Simulate steps each, in list order. With the job option
    // useMultithreading and job workers, the Box2D steps of the scenes run as parallel jobs (the
    // stages before and after them stay on this thread, in list order), so the result is the same
    // either way. Null and empty scenes are skipped; false (with Simulate's warning, or for a scene
    // listed twice) steps none.
    bool SimulateScenes(PhysicsScene2D* const* scenes, int count, float dt);
    // Writes the interpolated or extrapolated poses of a scene's bodies for the current frame time.
    void InterpolatePoses(PhysicsScene2D& scene);
    // Reads the transforms changed since the last look into their bodies and colliders.
    void SyncTransforms();
    // Forgets the changes of the watched transforms (the step's own writes).
    void ClearTransformChanges();
    // The change systems whose bits ClearTransformChanges clears (none before the callbacks are set up).
    uint64_t GetWatchedSystems() const { return m_WatchedSystems; }
    // Outside play, with auto simulation: drops every contact of the world (touching ones end).
    void FlushWorldContacts(int32_t handle);
    // With auto simulation and outside the scene's step and callbacks: finds the world's new contact
    // pairs at once (after a body is destroyed, its colliders' new fixtures touch at once).
    void RefreshContactPairs(PhysicsScene2D& scene);
    // Tears down and makes again the world of every empty scene that is no longer as made.
    void RecreateEmptyWorlds();
    // Lets go of the reused collision object and contact array.
    void ReleaseCachedCollisionObjects();
    Collision2DCache& GetCollisionCache() { return m_CollisionCache; }

    // The fixed step: the time manager's, or 0.02 s without one; tests may replace the clock.
    typedef float (*FixedStepClock)();
    void SetFixedStepClock(FixedStepClock clock) { m_FixedStepClock = clock; }
    float GetFixedDeltaTime() const;

private:
    // False, with its warning, for a negative or non-finite time or a scene inside its step.
    static bool CanSimulate(const PhysicsScene2D& scene, float dt);
    static void OnRigidbodyHierarchyChanged(const TransformAccess* accesses, uint32_t count);
    static void OnColliderHierarchyChanged(const TransformAccess* accesses, uint32_t count);

    core::hash_map<int32_t, PhysicsScene2D*> m_Scenes;
    // The scene under kDefaultHandle while it exists (found every step).
    PhysicsScene2D* m_DefaultScene;
    int32_t m_NextHandle;
    bool m_CallbacksInitialized;
    int32_t m_RigidbodyHandleT;
    int32_t m_RigidbodyHandleR;
    int32_t m_RigidbodyHandleS;
    int32_t m_RigidbodyHandleAnim;
    int32_t m_ColliderHandleTRS;
    int32_t m_RigidbodyHierarchyHandle;
    int32_t m_ColliderHierarchyHandle;
    // The change bits of the five transform change systems above.
    uint64_t m_WatchedSystems;
    FixedStepClock m_FixedStepClock;
    dynamic_array<TransformAccess> m_ChangedScratch;
    dynamic_array<uint64_t> m_MaskScratch;
    Physics2DPoseJobs m_InterpolationJobs;
    Collision2DCache m_CollisionCache;
};

// The player-loop steps "FixedUpdate/Physics2DFixedUpdate" and "PreUpdate/Physics2DUpdate".
void Physics2DFixedUpdateHook();
void Physics2DUpdateHook();

// The manager the module installed, or null.
PhysicsManager2D* GetPhysicsManager2D();

// Whether the 2D physics classes have run their class initialisation (the manager then watches
// transforms as soon as it exists).
bool IsPhysics2DClassInitialized();

// Called by the module's initialise and clean-up callbacks; creating twice keeps the first object.
void CreatePhysicsManager2D();
void DestroyPhysicsManager2D();
// The module's component requirements (registered with the module).
struct ComponentRequirementList;
const ComponentRequirementList& GetPhysics2DComponentRequirementList();
