// The global game manager of 3D physics (manager index 9): the project's physics settings, the
// layer collision matrix and the registry of physics scenes, the fixed step that pushes transforms
// into the kit, steps a scene and writes the poses back, and the interpolation of bodies between
// steps. The class initialisation brings the kit up and installs the physics player-loop steps.
#pragma once

#include <cstdint>

#include "Modules/Physics/PhysicsKitCallbacks.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/PhysicsSerialize.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Utilities/dynamic_array.h"

class GameObject;
class PhysicsScene;
class Rigidbody;
class Collider;
struct PhysicsInterpolationRecord;

class PhysicMaterial;

// The scene registry: every physics scene by handle, the default one, and the step's completion task.
struct PhysicsSceneRegistry
{
    PhysicsSceneRegistry();

    CompletionTask completionTask;
    // Instance ID of a game object -> colliders on it that hold the collider transform interests.
    core::hash_map<int32_t, int32_t> colliderInterestCounts;
    core::hash_map<int32_t, PhysicsScene*>* sceneMap = nullptr;
    int32_t defaultSceneHandle = -1;
    // Each new scene takes the current value; handles are never reused.
    int32_t nextSceneHandle = 0;
    bool initialised = false;
    ScriptingGCHandle cachedCollision;
    ScriptingGCHandle cachedContacts;
};

PhysicsSceneRegistry& GetPhysicsSceneRegistry();

// The indices of the physics transform-change systems, -1 until registered.
struct PhysicsTransformSystems
{
    int32_t colliderScale = -1;
    int32_t colliderPose = -1;
    int32_t bodyPosition = -1;
    int32_t bodyRotation = -1;
    int32_t bodyAnimation = -1;
    int32_t colliderHierarchy = -1;
    int32_t rigidbodyHierarchy = -1;
};
PhysicsTransformSystems& GetPhysicsTransformSystems();

class FastCooker;

class PhysicsManager : public GlobalGameManager
{
    LUDEX_DECLARE_OBJECT(PhysicsManager, GlobalGameManager)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kLayerCount = 32,
        kClassVersion = 13
    };

    // A message about a mesh recorded off the main thread, logged by the next step.
    struct DeferredMeshMessage
    {
        int32_t instanceID;
        core::string message;
        bool warning;
    };

    PhysicsManager(MemLabelId label, ObjectCreationMode mode);
    ~PhysicsManager() override;

    void WillDestroy() override;
    void AwakeFromLoad(int32_t awakeMode) override;
    void Reset() override;

    // The four scene operations.
    virtual int32_t CreatePhysicsScene();
    virtual void DestroyPhysicsScene(int32_t handle);
    virtual bool IsDefaultPhysicsScene(int32_t handle) const;
    virtual int32_t GetDefaultPhysicsSceneHandle() const;

    // The registry's side of the scene operations (they work without a manager object).
    static int32_t CreateSceneInRegistry();
    static void DestroySceneInRegistry(int32_t handle);
    static PhysicsScene* GetPhysicsScene(int32_t handle);
    static PhysicsScene* GetDefaultPhysicsScene();
    // The scene of the loaded scene the game object's root belongs to, else the default one.
    static PhysicsScene* GetPhysicsSceneOfGameObject(const GameObject& gameObject);
    static void RecreateEmptyScenes();
    static void ReleaseCachedCollisionObjects();

    static void InitializeClass();
    static void CleanupClass();

    // The step (PhysicsSimulation.cpp).
    void FixedUpdate();
    void Simulate(int32_t handle, float step);
    static void SyncTransforms();
    void AutoSyncTransforms();
    void WaitForPhysicsJobs();
    void AddPhysicsJobFence(const JobFence& fence) { m_JobFences.push_back(fence); }
    void ResetInterpolatedTransformPosition();
    void UpdateInterpolation();
    static void InterpolateBody(PhysicsInterpolationRecord& record, float t, double elapsed);
    static void SetBodyTransformInterest(Rigidbody& body, bool on);
    static void SetColliderTransformInterest(Collider& collider, bool on);
    void AddDeferredMeshMessage(int32_t instanceID, const char* message, bool warning);
    void RemoveDeferredMeshMessage(int32_t instanceID, const char* message);

    // Settings.
    const Vector3f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector3f& gravity);
    float GetBounceThreshold() const { return m_BounceThreshold; }
    float GetSleepThreshold() const { return m_SleepThreshold; }
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    void SetDefaultContactOffset(float value);
    int32_t GetDefaultSolverIterations() const { return m_DefaultSolverIterations; }
    int32_t GetDefaultSolverVelocityIterations() const { return m_DefaultSolverVelocityIterations; }
    float GetDefaultMaxAngularSpeed() const { return m_DefaultMaxAngularSpeed; }
    bool GetQueriesHitBackfaces() const { return m_QueriesHitBackfaces; }
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitTriggers(bool value) { m_QueriesHitTriggers = value; }
    bool GetEnableAdaptiveForce() const { return m_EnableAdaptiveForce; }
    int32_t GetContactsGeneration() const { return m_ContactsGeneration; }
    bool GetAutoSimulation() const { return m_AutoSimulation; }
    void SetAutoSimulation(bool value) { m_AutoSimulation = value; }
    bool GetAutoSyncTransforms() const { return m_AutoSyncTransforms; }
    void SetAutoSyncTransforms(bool value) { m_AutoSyncTransforms = value; }
    bool GetReuseCollisionCallbacks() const { return m_ReuseCollisionCallbacks; }
    void SetReuseCollisionCallbacks(bool value) { m_ReuseCollisionCallbacks = value; }
    int32_t GetContactPairsMode() const { return m_ContactPairsMode; }
    int32_t GetBroadphaseType() const { return m_BroadphaseType; }
    const AABB& GetWorldBounds() const { return m_WorldBounds; }
    int32_t GetWorldSubdivisions() const { return m_WorldSubdivisions; }
    int32_t GetFrictionType() const { return m_FrictionType; }
    bool GetEnableEnhancedDeterminism() const { return m_EnableEnhancedDeterminism; }
    bool GetEnableUnifiedHeightmaps() const { return m_EnableUnifiedHeightmaps; }
    float GetClothInterCollisionDistance() const { return m_ClothInterCollisionDistance; }
    void SetClothInterCollisionDistance(float value);
    float GetClothInterCollisionStiffness() const { return m_ClothInterCollisionStiffness; }
    void SetClothInterCollisionStiffness(float value);
    const Vector3f& GetClothGravity() const { return m_ClothGravity; }
    const dynamic_array<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }
    // True when bit layer2 of row layer1 is clear; false (with an error) for layers outside 0..31.
    bool GetIgnoreLayerCollision(int layer1, int layer2) const;
    bool GetReportKitErrors() const { return m_ReportKitErrors; }
    void SetReportKitErrors(bool value) { m_ReportKitErrors = value; }
    bool GetInterpolationAvailable() const { return m_InterpolationAvailable; }
    // Copies the default material's values into the kit's first material (fixed values without one).
    void ApplyDefaultMaterial();
    int32_t GetDefaultMaterialInstanceID() const { return m_DefaultMaterial.instanceID; }
    void SetDefaultMaterial(int32_t instanceID);
    PhysicMaterial* GetResolvedDefaultMaterial() const { return m_ResolvedDefaultMaterial; }
    // The kit's first material, which shapes without a material of their own use; null without a kit.
    static physx::PxMaterial* GetKitDefaultMaterial();
    const dynamic_array<DeferredMeshMessage>& GetDeferredMeshMessages() const { return m_DeferredMeshMessages; }
    const PhysicsQuery& GetPhysicsQuery() const { return m_PhysicsQuery; }
    // The second cooking interface with fixed parameters, made by the awake while the kit is up.
    const FastCooker* GetFastCooker() const { return m_FastCooker; }

private:
    template<class TransferFunction>
    void TransferSettings(TransferFunction& transfer);
    void ReadSolverIterations(int32_t positionIterations, int32_t velocityIterations);

    Vector3f m_Gravity;
    PhysicMaterialRef m_DefaultMaterial;
    float m_BounceThreshold;
    float m_SleepThreshold;
    float m_DefaultContactOffset;
    int32_t m_DefaultSolverIterations;
    int32_t m_DefaultSolverVelocityIterations;
    bool m_QueriesHitBackfaces;
    bool m_QueriesHitTriggers;
    bool m_EnableAdaptiveForce;
    float m_ClothInterCollisionDistance;
    float m_ClothInterCollisionStiffness;
    int32_t m_ContactsGeneration;
    dynamic_array<uint32_t> m_LayerCollisionMatrix;
    bool m_AutoSimulation;
    bool m_AutoSyncTransforms;
    bool m_ReuseCollisionCallbacks;
    bool m_ClothInterCollisionSettingsToggle;
    Vector3f m_ClothGravity;
    int32_t m_ContactPairsMode;
    int32_t m_BroadphaseType;
    AABB m_WorldBounds;
    int32_t m_WorldSubdivisions;
    int32_t m_FrictionType;
    bool m_EnableEnhancedDeterminism;
    bool m_EnableUnifiedHeightmaps;
    float m_DefaultMaxAngularSpeed;

    PhysicMaterial* m_ResolvedDefaultMaterial;
    dynamic_array<DeferredMeshMessage> m_DeferredMeshMessages;
    FastCooker* m_FastCooker = nullptr;
    PhysicsQuery m_PhysicsQuery;
    bool m_ReportKitErrors;
    bool m_InterpolationAvailable;
    dynamic_array<JobFence> m_JobFences;
};

// The manager in the manager context (index 9), or null.
PhysicsManager* GetPhysicsManager();

// The three physics player-loop steps.
void PhysicsFixedUpdate();
void PhysicsUpdate();
void PhysicsResetInterpolatedTransformPosition();

// The source path of the manager's log records and allocations.
extern const char* const kPhysicsManagerSource;
