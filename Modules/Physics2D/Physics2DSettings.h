// The project's 2D physics settings: gravity, solver iterations and tolerances, the default
// material, query and callback options, the solver's job batching and the layer collision matrix.
// A global game manager (manager table slot 14).
#pragma once

#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"
#include "Runtime/Utilities/dynamic_array.h"

// Batching of the solver's jobs; every count is kept in 1 .. 1,000,000.
struct PhysicsJobOptions2D
{
    bool useMultithreading = false;
    bool useConsistencySorting = false;
    int32_t m_InterpolationPosesPerJob = 100;
    int32_t m_NewContactsPerJob = 30;
    int32_t m_CollideContactsPerJob = 100;
    int32_t m_ClearFlagsPerJob = 200;
    int32_t m_ClearBodyForcesPerJob = 200;
    int32_t m_SyncDiscreteFixturesPerJob = 50;
    int32_t m_SyncContinuousFixturesPerJob = 50;
    int32_t m_FindNearestContactsPerJob = 100;
    int32_t m_UpdateTriggerContactsPerJob = 100;
    int32_t m_IslandSolverCostThreshold = 100;
    int32_t m_IslandSolverBodyCostScale = 1;
    int32_t m_IslandSolverContactCostScale = 10;
    int32_t m_IslandSolverJointCostScale = 10;
    int32_t m_IslandSolverBodiesPerJob = 50;
    int32_t m_IslandSolverContactsPerJob = 50;

    LUDEX_DECLARE_SERIALIZE(PhysicsJobOptions2D)
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void CheckConsistency();
};

// The solver values every world sees, as last applied by the settings. Box2D compiles most of
// them in; the velocity threshold (per fixture) and the contact offset (polygon skin) are used.
struct Physics2DSolverTuning
{
    float velocityThreshold = 1.0f;
    float maxLinearCorrection = 0.2f;
    float maxAngularCorrection = 8.0f * 0.017453292f;
    float maxTranslation = 100.0f;
    float maxTranslationSquared = 100.0f * 100.0f;
    float maxRotation = 360.0f * 0.017453292f;
    float maxRotationSquared = (360.0f * 0.017453292f) * (360.0f * 0.017453292f);
    float baumgarte = 0.2f;
    float toiBaumgarte = 0.75f;
    float timeToSleep = 0.5f;
    float linearSleepTolerance = 0.01f;
    float angularSleepTolerance = 2.0f * 0.017453292f;
    float defaultContactOffset = 0.01f;
    PhysicsJobOptions2D jobOptions;
};

const Physics2DSolverTuning& GetPhysics2DSolverTuning();

class Physics2DSettings : public GlobalGameManager
{
    LUDEX_DECLARE_OBJECT(Physics2DSettings, GlobalGameManager)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kLayerCount = 32
    };

    Physics2DSettings(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(int32_t awakeMode) override;

    // Turns collisions between two layers off (ignore) or on, for every world.
    void IgnoreLayerCollision(int layer1, int layer2, bool ignore);
    // True when the two layers do not collide; false (with an error) for layers outside 0..31.
    bool GetIgnoreLayerCollision(int layer1, int layer2) const;
    void SetAutoSyncTransforms(bool value) { m_AutoSyncTransforms = value; }

    const Vector2f& GetGravity() const { return m_Gravity; }
    const PPtr<PhysicsMaterial2D>& GetDefaultMaterial() const { return m_DefaultMaterial; }
    int GetVelocityIterations() const { return m_VelocityIterations; }
    int GetPositionIterations() const { return m_PositionIterations; }
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    const PhysicsJobOptions2D& GetJobOptions() const { return m_JobOptions; }
    // Takes the options clamped as loaded ones are; every world reads them from its next step.
    void SetJobOptions(const PhysicsJobOptions2D& options);
    bool GetAutoSimulation() const { return m_AutoSimulation; }
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    bool GetQueriesStartInColliders() const { return m_QueriesStartInColliders; }
    bool GetCallbacksOnDisable() const { return m_CallbacksOnDisable; }
    bool GetReuseCollisionCallbacks() const { return m_ReuseCollisionCallbacks; }
    bool GetAutoSyncTransforms() const { return m_AutoSyncTransforms; }
    const dynamic_array<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }

    static void InitializeClass();
    static void CleanupClass();

private:
    // Copies the solver values into the process-wide tuning record.
    void ApplySolverTuning() const;

    Vector2f m_Gravity;
    PPtr<PhysicsMaterial2D> m_DefaultMaterial;
    int32_t m_VelocityIterations;
    int32_t m_PositionIterations;
    float m_VelocityThreshold;
    float m_MaxLinearCorrection;
    float m_MaxAngularCorrection;
    float m_MaxTranslationSpeed;
    float m_MaxRotationSpeed;
    float m_BaumgarteScale;
    float m_BaumgarteTimeOfImpactScale;
    float m_TimeToSleep;
    float m_LinearSleepTolerance;
    float m_AngularSleepTolerance;
    float m_DefaultContactOffset;
    PhysicsJobOptions2D m_JobOptions;
    bool m_AutoSimulation;
    bool m_QueriesHitTriggers;
    bool m_QueriesStartInColliders;
    bool m_CallbacksOnDisable;
    bool m_ReuseCollisionCallbacks;
    bool m_AutoSyncTransforms;
    dynamic_array<uint32_t> m_LayerCollisionMatrix;
};

// The settings in the manager table, or null before the global managers are loaded.
Physics2DSettings* GetPhysics2DSettings();
