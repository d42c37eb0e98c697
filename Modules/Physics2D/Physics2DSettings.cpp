/*
 * Holds the 2D physics settings object and publishes its solver values to a process-wide record
 * that other code reads without going through the object. Values enter by Reset, by loading
 * through Transfer, or by setters; after a load, AwakeFromLoad clamps them, hands gravity to the
 * manager and copies the rest into the record. Angles are stored in degrees and converted to
 * radians only in that copy. The layer matrix is kept apart from the record, and changing it
 * through IgnoreLayerCollision also refilters the fixtures of live bodies.
 */
#include "Modules/Physics2D/Physics2DSettings.h"

#include <cmath>

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include "Modules/Physics2D/Physics2DSerialize.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsScene2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

LUDEX_IMPLEMENT_CLASS_FULL_IN_MODULE(Physics2DSettings, GlobalGameManager, 19, "", "Physics2D",
    &ProduceObjectOfType<Physics2DSettings>, false, false, &Physics2DSettings::InitializeClass, nullptr,
    &Physics2DSettings::CleanupClass)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(Physics2DSettings)

namespace
{
    const char* const kSettingsSource = "Modules/Physics2D/Public/Physics2DSettings";
    const float kSettingsDegreesToRadians = 0.017453292f;
    const float kMaxSetting = 1000000.0f;
    const float kMinSetting = 0.0001f;
    const Vector2f kDefaultGravity(0.0f, -9.81f);

    // Starts with the defaults from the struct, so readers get usable values before any settings
    // object exists. ApplySolverTuning writes it without a lock, so it must not run while jobs on
    // other threads read the record.
    Physics2DSolverTuning g_SolverTuning;
    bool g_ClassInitialized = false;

    // NaN needs its own test because it compares false with both bounds and would otherwise pass
    // through unchanged. Infinities need none: they end up at low or high.
    float ClampSetting(float value, float low, float high, float fallback)
    {
        if (std::isnan(value))
            return fallback;
        return value < low ? low : (value > high ? high : value);
    }

    // Zero and negative counts become 1, so no batch or iteration count is empty; 2,000,000
    // becomes 1,000,000.
    int32_t ClampCount(int32_t value)
    {
        return value < 1 ? 1 : (value > 1000000 ? 1000000 : value);
    }
}

// Returns the live record, not a copy: a reference that is kept shows values applied later.
const Physics2DSolverTuning& GetPhysics2DSolverTuning()
{
    return g_SolverTuning;
}

// True from the start of InitializeClass until the end of CleanupClass, whether or not a manager
// exists.
bool IsPhysics2DClassInitialized()
{
    return g_ClassInitialized;
}

// The order and names of the fields are the stored format: the streamed reader takes them by
// position, other readers by name. Nothing is clamped here, so loaded counts can be out of range
// until CheckConsistency has run.
template<class TransferFunction>
void PhysicsJobOptions2D::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    bool multithreading = useMultithreading;
    bool consistencySorting = useConsistencySorting;
    TransferBool(transfer, multithreading, "useMultithreading");
    TransferBool(transfer, consistencySorting, "useConsistencySorting");
    useMultithreading = multithreading;
    useConsistencySorting = consistencySorting;
    // The two flags take one byte each, so the stream is padded before the integers. Reading and
    // writing share this call and so stay in step.
    transfer.Align();
    transfer.Transfer(m_InterpolationPosesPerJob, "m_InterpolationPosesPerJob");
    transfer.Transfer(m_NewContactsPerJob, "m_NewContactsPerJob");
    transfer.Transfer(m_CollideContactsPerJob, "m_CollideContactsPerJob");
    transfer.Transfer(m_ClearFlagsPerJob, "m_ClearFlagsPerJob");
    transfer.Transfer(m_ClearBodyForcesPerJob, "m_ClearBodyForcesPerJob");
    transfer.Transfer(m_SyncDiscreteFixturesPerJob, "m_SyncDiscreteFixturesPerJob");
    transfer.Transfer(m_SyncContinuousFixturesPerJob, "m_SyncContinuousFixturesPerJob");
    transfer.Transfer(m_FindNearestContactsPerJob, "m_FindNearestContactsPerJob");
    transfer.Transfer(m_UpdateTriggerContactsPerJob, "m_UpdateTriggerContactsPerJob");
    transfer.Transfer(m_IslandSolverCostThreshold, "m_IslandSolverCostThreshold");
    transfer.Transfer(m_IslandSolverBodyCostScale, "m_IslandSolverBodyCostScale");
    transfer.Transfer(m_IslandSolverContactCostScale, "m_IslandSolverContactCostScale");
    transfer.Transfer(m_IslandSolverJointCostScale, "m_IslandSolverJointCostScale");
    transfer.Transfer(m_IslandSolverBodiesPerJob, "m_IslandSolverBodiesPerJob");
    transfer.Transfer(m_IslandSolverContactsPerJob, "m_IslandSolverContactsPerJob");
}

void PhysicsJobOptions2D::CheckConsistency()
{
    // Each integer field has to be listed here, since one left out would keep whatever value was
    // loaded or passed in.
    int32_t* counts[] = {&m_InterpolationPosesPerJob, &m_NewContactsPerJob, &m_CollideContactsPerJob,
        &m_ClearFlagsPerJob, &m_ClearBodyForcesPerJob, &m_SyncDiscreteFixturesPerJob, &m_SyncContinuousFixturesPerJob,
        &m_FindNearestContactsPerJob, &m_UpdateTriggerContactsPerJob, &m_IslandSolverCostThreshold,
        &m_IslandSolverBodyCostScale, &m_IslandSolverContactCostScale, &m_IslandSolverJointCostScale,
        &m_IslandSolverBodiesPerJob, &m_IslandSolverContactsPerJob};
    for (int32_t* count : counts)
        *count = ClampCount(*count);
}

// Sets the numeric defaults but leaves the switches off and the layer matrix empty, and does not
// touch the shared tuning. The object is ready for use only after Reset, or after a load has gone
// through AwakeFromLoad.
Physics2DSettings::Physics2DSettings(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_Gravity(kDefaultGravity)
    , m_VelocityIterations(8)
    , m_PositionIterations(3)
    , m_VelocityThreshold(1.0f)
    , m_MaxLinearCorrection(0.2f)
    , m_MaxAngularCorrection(8.0f)
    , m_MaxTranslationSpeed(100.0f)
    , m_MaxRotationSpeed(360.0f)
    , m_BaumgarteScale(0.2f)
    , m_BaumgarteTimeOfImpactScale(0.75f)
    , m_TimeToSleep(0.5f)
    , m_LinearSleepTolerance(0.01f)
    , m_AngularSleepTolerance(2.0f)
    , m_DefaultContactOffset(0.01f)
    , m_AutoSimulation(false)
    , m_QueriesHitTriggers(false)
    , m_QueriesStartInColliders(false)
    , m_CallbacksOnDisable(false)
    , m_ReuseCollisionCallbacks(false)
    , m_AutoSyncTransforms(false)
    , m_LayerCollisionMatrix(kMemPhysics2D)
{
}

// Restores the full project defaults, including the switches that the constructor leaves off. The
// numbers repeat those of the constructor, the fallbacks in CheckConsistency and the initial
// values of Physics2DSolverTuning, so a changed default has to be changed in all of them.
void Physics2DSettings::Reset()
{
    Super::Reset();
    m_Gravity = kDefaultGravity;
    m_DefaultMaterial = PPtr<PhysicsMaterial2D>();
    m_VelocityIterations = 8;
    m_PositionIterations = 3;
    m_VelocityThreshold = 1.0f;
    m_MaxLinearCorrection = 0.2f;
    m_MaxAngularCorrection = 8.0f;
    m_MaxTranslationSpeed = 100.0f;
    m_MaxRotationSpeed = 360.0f;
    m_BaumgarteScale = 0.2f;
    m_BaumgarteTimeOfImpactScale = 0.75f;
    m_TimeToSleep = 0.5f;
    m_LinearSleepTolerance = 0.01f;
    m_AngularSleepTolerance = 2.0f;
    m_DefaultContactOffset = 0.01f;
    m_JobOptions = PhysicsJobOptions2D();
    m_AutoSimulation = true;
    m_QueriesHitTriggers = true;
    m_QueriesStartInColliders = true;
    m_CallbacksOnDisable = true;
    m_ReuseCollisionCallbacks = false;
    m_AutoSyncTransforms = false;
    // Emptied first, so no old row survives with its ignored pairs; each new row has all 32 bits
    // set, meaning that every layer collides with every other.
    m_LayerCollisionMatrix.clear();
    m_LayerCollisionMatrix.resize_initialized(size_t(kLayerCount), 0xFFFFFFFFu);
    ApplySolverTuning();
}

// Brings every numeric field into its range and gives the matrix its 32 rows. It changes only this
// object; the caller has to run ApplySolverTuning afterwards for the shared record to follow.
void Physics2DSettings::CheckConsistency()
{
    Super::CheckConsistency();
    m_JobOptions.CheckConsistency();
    // The world step cannot take a non-finite or unbounded gravity, nor unbounded iterations.
    if (!std::isfinite(m_Gravity.x) || !std::isfinite(m_Gravity.y))
        m_Gravity = kDefaultGravity;
    // One bad component has already replaced the whole vector, so (3, NaN) becomes (0, -9.81) and
    // not (3, -9.81). What is left to do here is to limit large finite values.
    m_Gravity.x = ClampSetting(m_Gravity.x, -kMaxSetting, kMaxSetting, kDefaultGravity.x);
    m_Gravity.y = ClampSetting(m_Gravity.y, -kMaxSetting, kMaxSetting, kDefaultGravity.y);
    m_VelocityIterations = ClampCount(m_VelocityIterations);
    m_PositionIterations = ClampCount(m_PositionIterations);
    // The lower bound is above zero, so a stored 0 or negative value becomes 0.0001 and not the
    // default; the last argument is used for NaN alone.
    m_VelocityThreshold = ClampSetting(m_VelocityThreshold, kMinSetting, kMaxSetting, 1.0f);
    m_MaxLinearCorrection = ClampSetting(m_MaxLinearCorrection, kMinSetting, kMaxSetting, 0.2f);
    m_MaxAngularCorrection = ClampSetting(m_MaxAngularCorrection, kMinSetting, kMaxSetting, 8.0f);
    m_MaxTranslationSpeed = ClampSetting(m_MaxTranslationSpeed, kMinSetting, kMaxSetting, 100.0f);
    m_MaxRotationSpeed = ClampSetting(m_MaxRotationSpeed, kMinSetting, kMaxSetting, 360.0f);
    m_BaumgarteScale = ClampSetting(m_BaumgarteScale, kMinSetting, kMaxSetting, 0.2f);
    m_BaumgarteTimeOfImpactScale = ClampSetting(m_BaumgarteTimeOfImpactScale, kMinSetting, kMaxSetting, 0.75f);
    m_TimeToSleep = ClampSetting(m_TimeToSleep, kMinSetting, kMaxSetting, 0.5f);
    m_LinearSleepTolerance = ClampSetting(m_LinearSleepTolerance, kMinSetting, kMaxSetting, 0.01f);
    m_AngularSleepTolerance = ClampSetting(m_AngularSleepTolerance, kMinSetting, kMaxSetting, 2.0f);
    // Has a much lower ceiling than the other settings: a stored 5 becomes 1.
    m_DefaultContactOffset = ClampSetting(m_DefaultContactOffset, kMinSetting, 1.0f, 0.01f);
    // Exactly one row per layer.
    if (m_LayerCollisionMatrix.size() != size_t(kLayerCount))
        m_LayerCollisionMatrix.resize_initialized(size_t(kLayerCount), 0xFFFFFFFFu);
}

// The clamping has to come first, because both the manager and the tuning record take the fields
// as they are. Without a manager the gravity stays in this object and the tuning is still applied.
void Physics2DSettings::AwakeFromLoad(int32_t)
{
    CheckConsistency();
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->SetGravity(m_Gravity);
    ApplySolverTuning();
}

// Clamps its own copy, so the caller's options are left as they were. The whole tuning record is
// written again, not just the job options.
void Physics2DSettings::SetJobOptions(const PhysicsJobOptions2D& options)
{
    m_JobOptions = options;
    m_JobOptions.CheckConsistency();
    ApplySolverTuning();
}

// Copies without checking, so the fields must already be within range. A new solver setting needs
// a line here, or readers of the record keep seeing its initial value.
void Physics2DSettings::ApplySolverTuning() const
{
    Physics2DSolverTuning& t = g_SolverTuning;
    t.velocityThreshold = m_VelocityThreshold;
    t.maxLinearCorrection = m_MaxLinearCorrection;
    t.maxAngularCorrection = m_MaxAngularCorrection * kSettingsDegreesToRadians;
    t.maxTranslation = m_MaxTranslationSpeed;
    // The squares are stored next to the limits, so both have to be updated together; a speed of
    // 100 gives 10,000.
    t.maxTranslationSquared = m_MaxTranslationSpeed * m_MaxTranslationSpeed;
    t.maxRotation = m_MaxRotationSpeed * kSettingsDegreesToRadians;
    // Squares the converted value, not the degrees: 360 degrees is about 6.283 radians, which
    // gives about 39.48.
    t.maxRotationSquared = t.maxRotation * t.maxRotation;
    t.baumgarte = m_BaumgarteScale;
    t.toiBaumgarte = m_BaumgarteTimeOfImpactScale;
    t.timeToSleep = m_TimeToSleep;
    t.linearSleepTolerance = m_LinearSleepTolerance;
    t.angularSleepTolerance = m_AngularSleepTolerance * kSettingsDegreesToRadians;
    t.defaultContactOffset = m_DefaultContactOffset;
    t.jobOptions = m_JobOptions;
}

// Layers outside the range are logged and change nothing. Otherwise the matrix is updated first
// and the live fixtures are flagged afterwards, so that their new filtering sees the new bits.
void Physics2DSettings::IgnoreLayerCollision(int layer1, int layer2, bool ignore)
{
    if (layer1 < 0 || layer1 >= kLayerCount || layer2 < 0 || layer2 >= kLayerCount)
    {
        LogFormattedWithMode(kLogModeError, kSettingsSource, __LINE__, 0,
            "Failed IgnoreLayerCollision : layer numbers must be between 0 and %d", kLayerCount - 1);
        return;
    }
    // The matrix is still empty if neither Reset nor a load has run, and the row writes below need
    // all 32 rows.
    if (m_LayerCollisionMatrix.size() != size_t(kLayerCount))
        m_LayerCollisionMatrix.resize_initialized(size_t(kLayerCount), 0xFFFFFFFFu);
    // Row a, bit b tells whether layers a and b collide. Ignoring layers 3 and 5 clears bit 5
    // (value 32) in row 3 and bit 3 (value 8) in row 5, so the pair reads the same in either
    // order. With two equal layers the same bit is written twice, which does no harm.
    const uint32_t bit1 = 1u << layer1;
    const uint32_t bit2 = 1u << layer2;
    if (ignore)
    {
        m_LayerCollisionMatrix[size_t(layer1)] &= ~bit2;
        m_LayerCollisionMatrix[size_t(layer2)] &= ~bit1;
    }
    else
    {
        m_LayerCollisionMatrix[size_t(layer1)] |= bit2;
        m_LayerCollisionMatrix[size_t(layer2)] |= bit1;
    }

    // Existing contacts of bodies on those layers are filtered again in the next step.
    PhysicsManager2D* manager = GetPhysicsManager2D();
    // With no manager there are no scenes to visit; the matrix change above stays in force.
    if (!manager)
        return;
    dynamic_array<PhysicsScene2D*> scenes(kMemTempAlloc);
    manager->GetAllPhysicsScenes(scenes);
    for (PhysicsScene2D* scene : scenes)
    {
        // A scene may have no Box2D world, and then it has no bodies to refilter.
        if (!scene->GetWorld())
            continue;
        for (b2Body* body = scene->GetWorld()->GetBodyList(); body; body = body->GetNext())
        {
            Rigidbody2D* rigidbody = GetRigidbody2DOfBody(body);
            GameObject* go = rigidbody ? rigidbody->GetGameObjectPtr() : nullptr;
            if (!go || (go->GetLayer() != uint32_t(layer1) && go->GetLayer() != uint32_t(layer2)))
                continue;
            // Refilter flags the fixture's contacts and touches its broad-phase proxies, so pairs
            // that were filtered out before can form again as well. That is why it is needed when
            // collisions are turned back on, not just when they are turned off.
            for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext())
                fixture->Refilter();
        }
    }
}

bool Physics2DSettings::GetIgnoreLayerCollision(int layer1, int layer2) const
{
    if (layer1 < 0 || layer1 >= kLayerCount || layer2 < 0 || layer2 >= kLayerCount)
    {
        LogFormattedWithMode(kLogModeError, kSettingsSource, __LINE__, 0,
            "Failed GetIgnoreLayerCollision : layer numbers must be between 0 and %d", kLayerCount - 1);
        return false;
    }
    // An empty matrix, as the constructor leaves it, counts as nothing ignored.
    if (size_t(layer1) >= m_LayerCollisionMatrix.size())
        return false;
    // A set bit means that the layers collide, hence the test for zero. Reading one row is enough
    // for pairs set by IgnoreLayerCollision, which writes both.
    return (m_LayerCollisionMatrix[size_t(layer1)] & (1u << layer2)) == 0;
}

// The flag goes up before the callbacks are set up, so code run by InitializeCallbacks already
// sees the class as initialized.
void Physics2DSettings::InitializeClass()
{
    g_ClassInitialized = true;
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->InitializeCallbacks();
}

// Mirrors InitializeClass in reverse: the flag drops last and still reads true while the callbacks
// are cleaned up.
void Physics2DSettings::CleanupClass()
{
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->CleanupCallbacks();
    g_ClassInitialized = false;
}

// The sequence of calls is the stored layout, so adding, removing or moving a field changes how
// existing streamed data is read. Values arrive raw; AwakeFromLoad does the clamping.
template<class TransferFunction>
void Physics2DSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    // Gravity travels through a separate stored form, so reading fills a temporary that has to be
    // copied back. When writing, m_Gravity is left untouched.
    SerializedVector2f gravity(m_Gravity);
    transfer.Transfer(gravity, "m_Gravity");
    if constexpr (TransferFunction::kIsReading)
        m_Gravity = gravity.Get();
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    transfer.Transfer(m_VelocityIterations, "m_VelocityIterations");
    transfer.Transfer(m_PositionIterations, "m_PositionIterations");
    transfer.Transfer(m_VelocityThreshold, "m_VelocityThreshold");
    transfer.Transfer(m_MaxLinearCorrection, "m_MaxLinearCorrection");
    transfer.Transfer(m_MaxAngularCorrection, "m_MaxAngularCorrection");
    transfer.Transfer(m_MaxTranslationSpeed, "m_MaxTranslationSpeed");
    transfer.Transfer(m_MaxRotationSpeed, "m_MaxRotationSpeed");
    transfer.Transfer(m_BaumgarteScale, "m_BaumgarteScale");
    transfer.Transfer(m_BaumgarteTimeOfImpactScale, "m_BaumgarteTimeOfImpactScale");
    transfer.Transfer(m_TimeToSleep, "m_TimeToSleep");
    transfer.Transfer(m_LinearSleepTolerance, "m_LinearSleepTolerance");
    transfer.Transfer(m_AngularSleepTolerance, "m_AngularSleepTolerance");
    transfer.Transfer(m_DefaultContactOffset, "m_DefaultContactOffset");
    transfer.Transfer(m_JobOptions, "m_JobOptions");
    // Separates the job options from the run of one-byte switches that follows.
    transfer.Align();
    TransferBool(transfer, m_AutoSimulation, "m_AutoSimulation");
    TransferBool(transfer, m_QueriesHitTriggers, "m_QueriesHitTriggers");
    TransferBool(transfer, m_QueriesStartInColliders, "m_QueriesStartInColliders");
    TransferBool(transfer, m_CallbacksOnDisable, "m_CallbacksOnDisable");
    TransferBool(transfer, m_ReuseCollisionCallbacks, "m_ReuseCollisionCallbacks");
    // Data written before the field existed loads with automatic syncing on.
    if (transfer.IsOldVersion(3))
        m_AutoSyncTransforms = true;
    // Comes after the old-version default on purpose: if the data does hold the field, its value
    // replaces that default.
    TransferBool(transfer, m_AutoSyncTransforms, "m_AutoSyncTransforms");
    // Six single-byte switches come before this, so padding is needed ahead of the matrix.
    transfer.Align();
    // A stored matrix can have any number of rows; CheckConsistency brings it to 32 after loading.
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
}

// The Transfer bodies are defined here and not in the header, so their instantiations have to be
// made in this file for other code to link against them.
LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(Physics2DSettings)
LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(PhysicsJobOptions2D)

Physics2DSettings* GetPhysics2DSettings()
{
    return dynamic_ludex_cast<Physics2DSettings>(GetManagerFromContext(kPhysics2DSettings));
}
