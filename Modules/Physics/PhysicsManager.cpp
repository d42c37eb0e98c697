/*
 * Keeps the 3D physics settings and carries them into the physics kit. Values start from the
 * constructor or Reset, are replaced by Transfer when data is loaded, and AwakeFromLoad then
 * pushes gravity and the bounce threshold into the existing scenes and refreshes the kit's default
 * material. The scenes come from the shared scene registry and the kit from the shared kit record;
 * either may be absent, and several setters then leave their value alone. Loaded values that need
 * checks pass through the same setters that other code uses.
 */
#include "Modules/Physics/PhysicsManager.h"

#include <cmath>

#include "Modules/Physics/MeshCooking.h"
#include "Modules/Physics/PhysicMaterial.h"
#include "Modules/Physics/PhysicsScene.h"
#include "Modules/Physics/PhysicsSerialize.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

LUDEX_IMPLEMENT_CLASS_FULL_IN_MODULE(PhysicsManager, GlobalGameManager, 55, "", "Physics",
    &ProduceObjectOfType<PhysicsManager>, false, false, &PhysicsManager::InitializeClass, nullptr,
    &PhysicsManager::CleanupClass)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(PhysicsManager)

const char* const kPhysicsManagerSource = "Modules/Physics/PhysicsManager";

namespace
{
    // Used for both the scene gravity and the cloth gravity, in the constructor and in Reset.
    const Vector3f kPhysicsDefaultGravity(0.0f, -9.81f, 0.0f);

    int32_t ClampSolverIterations(int32_t value)
    {
        // Keeps counts in 1..255: -4, 0 and 1 give 1, 6 stays 6 and 300 gives 255.
        return value > 255 ? 255 : (value < 2 ? 1 : value);
    }
}

// Only fills in fields and does not touch the kit, so a manager can be made before the kit exists.
// Reset writes the same values for the settings it covers, so a default changed here has to be
// changed there too.
PhysicsManager::PhysicsManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_Gravity(kPhysicsDefaultGravity)
    , m_BounceThreshold(2.0f)
    , m_SleepThreshold(0.005f)
    , m_DefaultContactOffset(0.01f)
    , m_DefaultSolverIterations(6)
    , m_DefaultSolverVelocityIterations(1)
    , m_QueriesHitBackfaces(false)
    , m_QueriesHitTriggers(true)
    , m_EnableAdaptiveForce(false)
    , m_ClothInterCollisionDistance(0.1f)
    , m_ClothInterCollisionStiffness(0.2f)
    , m_ContactsGeneration(1)
    , m_LayerCollisionMatrix(kMemPhysics)
    , m_AutoSimulation(true)
    , m_AutoSyncTransforms(false)
    , m_ReuseCollisionCallbacks(false)
    , m_ClothInterCollisionSettingsToggle(false)
    , m_ClothGravity(kPhysicsDefaultGravity)
    , m_ContactPairsMode(0)
    , m_BroadphaseType(0)
    , m_WorldBounds(Vector3f(0, 0, 0), Vector3f(250, 250, 250))
    , m_WorldSubdivisions(8)
    , m_FrictionType(0)
    , m_EnableEnhancedDeterminism(false)
    , m_EnableUnifiedHeightmaps(true)
    , m_DefaultMaxAngularSpeed(50.0f)
    , m_ResolvedDefaultMaterial(nullptr)
    , m_DeferredMeshMessages(kMemPhysics)
    , m_ReportKitErrors(true)
    , m_InterpolationAvailable(true)
    , m_JobFences(kMemPhysics)
{
    // One row per layer with all 32 bits set: at first every layer collides with every other and
    // with itself.
    m_LayerCollisionMatrix.resize_initialized(size_t(kLayerCount), 0xFFFFFFFFu);
    // Interpolation is there unless the body class is flagged as stripped (the fourth flag byte).
    const ClassDescriptor* body = TypeOf<Rigidbody>();
    // A missing descriptor counts as available; only a class that is present and flagged turns
    // interpolation off.
    m_InterpolationAvailable = body == nullptr || !body->isStripped;
}

PhysicsManager::~PhysicsManager()
{
    // Covers a manager that goes without WillDestroy. After WillDestroy the pointer is already
    // null, so the cooker is not freed twice.
    LUDEX_DELETE(m_FastCooker, kMemPhysics);
}

void PhysicsManager::WillDestroy()
{
    LUDEX_DELETE(m_FastCooker, kMemPhysics);
    // Cleared so that the destructor does not free the cooker again and a later AwakeFromLoad
    // would make a new one.
    m_FastCooker = nullptr;
    m_DeferredMeshMessages.clear();
    Super::WillDestroy();
}

void PhysicsManager::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    // Made from the foundation alone; without one it says so and holds nothing.
    if (!m_FastCooker)
        m_FastCooker = LUDEX_NEW(FastCooker, kMemPhysics)(GetPhysicsKitObjects().foundation);
    // The cooker above is made even without the kit's physics object; everything below needs that
    // object.
    if (!GetPhysicsKit())
        return;
    // The map may not exist yet, and an entry may have no kit scene; both cases are skipped.
    PhysicsSceneRegistry& registry = GetPhysicsSceneRegistry();
    if (registry.sceneMap)
        for (const auto& entry : *registry.sceneMap)
            if (physx::PxScene* scene = entry.second->GetKitScene())
            {
                // Transfer writes m_Gravity and m_BounceThreshold straight into the fields, so
                // scenes that already exist learn of loaded values only here.
                scene->setGravity(physx::PxVec3(m_Gravity.x, m_Gravity.y, m_Gravity.z));
                scene->setBounceThresholdVelocity(m_BounceThreshold);
            }
    // The default material is a single object shared by the whole kit. Only the manager registered
    // in the context may write it, so another loaded instance does not override the active
    // settings.
    if (GetManagerFromContext(kPhysicsManager) == this)
        ApplyDefaultMaterial();
}

void PhysicsManager::Reset()
{
    Super::Reset();
    // Without the kit only the base class is reset and the settings below keep their present
    // values.
    if (!GetPhysicsKit())
        return;
    m_Gravity = kPhysicsDefaultGravity;
    m_DefaultMaterial = PhysicMaterialRef();
    m_BounceThreshold = 2.0f;
    m_SleepThreshold = 0.005f;
    m_DefaultContactOffset = 0.01f;
    m_DefaultSolverIterations = 6;
    m_DefaultSolverVelocityIterations = 1;
    m_QueriesHitBackfaces = false;
    m_QueriesHitTriggers = true;
    m_EnableAdaptiveForce = false;
    m_ClothInterCollisionDistance = 0.1f;
    m_ClothInterCollisionStiffness = 0.2f;
    m_ContactsGeneration = 1;
    // Cleared first so that every row is built anew with all bits set, whatever rows and bits a
    // loaded matrix held.
    m_LayerCollisionMatrix.clear();
    m_LayerCollisionMatrix.resize_initialized(size_t(kLayerCount), 0xFFFFFFFFu);
    m_AutoSimulation = true;
    m_AutoSyncTransforms = false;
    m_ReuseCollisionCallbacks = false;
    m_ClothInterCollisionSettingsToggle = false;
    m_ContactPairsMode = 0;
    m_BroadphaseType = 0;
    m_WorldBounds = AABB(Vector3f(0, 0, 0), Vector3f(250, 250, 250));
    m_WorldSubdivisions = 8;
    m_FrictionType = 0;
    m_EnableEnhancedDeterminism = false;
    m_EnableUnifiedHeightmaps = true;
    m_ResolvedDefaultMaterial = nullptr;
    // Has to follow the new m_DefaultMaterial, because it resolves the material from that
    // reference.
    ApplyDefaultMaterial();
    m_ClothGravity = kPhysicsDefaultGravity;
}

// The value is stored first, whether or not a scene exists, and then goes to each scene that has a
// kit scene.
void PhysicsManager::SetGravity(const Vector3f& gravity)
{
    m_Gravity = gravity;
    PhysicsSceneRegistry& registry = GetPhysicsSceneRegistry();
    if (registry.sceneMap)
        for (const auto& entry : *registry.sceneMap)
            if (physx::PxScene* scene = entry.second->GetKitScene())
                scene->setGravity(physx::PxVec3(gravity.x, gravity.y, gravity.z));
}

void PhysicsManager::SetDefaultContactOffset(float value)
{
    if (!GetPhysicsKit())
        return;
    // Written as a negated comparison so that NaN is refused along with zero and negative values;
    // value <= 0 would let NaN through. A refused value leaves the old offset in place.
    if (!(value > 0.0f))
    {
        LogFormattedWithMode(kLogModeError, kPhysicsManagerSource, __LINE__, 0,
            "The default contact offset must be greater than zero");
        return;
    }
    m_DefaultContactOffset = value;
}

void PhysicsManager::SetClothInterCollisionDistance(float value)
{
    // Without the kit the new value is dropped, also when it comes from loaded data.
    if (!GetPhysicsKit())
        return;
    // No cloth module is registered to pass it on to.
    m_ClothInterCollisionDistance = value;
}

void PhysicsManager::SetClothInterCollisionStiffness(float value)
{
    if (!GetPhysicsKit())
        return;
    m_ClothInterCollisionStiffness = value;
}

// True means that the pair is ignored, which is the opposite of the stored bit. For layers 8 and
// 3, row 8 is tested with 1 << 3 = 8: a row of 0xFFFFFFF7 has that bit clear, so the answer is
// true.
bool PhysicsManager::GetIgnoreLayerCollision(int layer1, int layer2) const
{
    // The range check also keeps the shift below 32 bits. A bad layer number is logged and
    // answered as not ignored.
    if (layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31)
    {
        LogFormattedWithMode(kLogModeError, kPhysicsManagerSource, __LINE__, 0,
            "layer numbers must be between 0 and %d", 31);
        return false;
    }
    // Rows a loaded matrix lacks collide with everything.
    if (size_t(layer1) >= m_LayerCollisionMatrix.size())
        return false;
    // Only the row of layer1 is read, so (a, b) and (b, a) agree only while the matrix is
    // symmetric.
    return (m_LayerCollisionMatrix[size_t(layer1)] & (1u << uint32_t(layer2))) == 0;
}

// Asks the kit for one material starting at index 0 and treats it as the default, so the default
// must be the first material the kit holds. The result is null without a kit or without any
// material. No reference is taken, so callers must not release it.
physx::PxMaterial* PhysicsManager::GetKitDefaultMaterial()
{
    physx::PxPhysics* physics = GetPhysicsKit();
    physx::PxMaterial* material = nullptr;
    if (!physics || physics->getMaterials(&material, 1, 0) != 1)
        return nullptr;
    return material;
}

// Takes an instance ID; 0 means no material and brings back the built-in values.
void PhysicsManager::SetDefaultMaterial(int32_t instanceID)
{
    m_DefaultMaterial.instanceID = instanceID;
    ApplyDefaultMaterial();
}

// Resolves the reference and writes the values into the kit's existing default material. Changing
// that object in place, and not swapping it, lets shapes that already use it follow the new
// values.
void PhysicsManager::ApplyDefaultMaterial()
{
    // A reference to an object of another class does not resolve: it is never read as a material.
    m_ResolvedDefaultMaterial = m_DefaultMaterial.instanceID != 0
        ? dynamic_ludex_cast<PhysicMaterial>(Object::IDToPointerThreadSafe(m_DefaultMaterial.instanceID, false))
        : nullptr;
    // The resolved pointer above is updated even when there is no kit material to write to.
    physx::PxMaterial* kit = GetKitDefaultMaterial();
    if (!kit)
        return;
    if (m_ResolvedDefaultMaterial)
    {
        m_ResolvedDefaultMaterial->CopyTo(*kit);
        return;
    }
    // With nothing resolved, both frictions become 0.6 and the bounciness 0.
    kit->setDynamicFriction(PhysicMaterial::kDefaultFriction);
    kit->setStaticFriction(PhysicMaterial::kDefaultFriction);
    kit->setRestitution(0.0f);
    // What a material set before no longer holds.
    kit->setFrictionCombineMode(physx::PxCombineMode::eAVERAGE);
    kit->setRestitutionCombineMode(physx::PxCombineMode::eAVERAGE);
}

// Duplicates are not filtered: the same message added twice makes two entries, and
// RemoveDeferredMeshMessage takes out both.
void PhysicsManager::AddDeferredMeshMessage(int32_t instanceID, const char* message, bool warning)
{
    DeferredMeshMessage entry{instanceID, core::string(message, kMemPhysics), warning};
    m_DeferredMeshMessages.push_back(entry);
}

void PhysicsManager::RemoveDeferredMeshMessage(int32_t instanceID, const char* message)
{
    // Walks from the end so that an erase does not shift entries still to be visited. With matches
    // at 0 and 2 of three entries, 2 goes first and 0 is still in its place. The i-- > 0 form also
    // ends at once on an empty list, where an unsigned size() - 1 would wrap.
    for (size_t i = m_DeferredMeshMessages.size(); i-- > 0;)
        if (m_DeferredMeshMessages[i].instanceID == instanceID && m_DeferredMeshMessages[i].message == message)
            m_DeferredMeshMessages.erase(m_DeferredMeshMessages.begin() + i);
}

void PhysicsManager::ReadSolverIterations(int32_t positionIterations, int32_t velocityIterations)
{
    if (!GetPhysicsKit())
        return;
    m_DefaultSolverIterations = ClampSolverIterations(positionIterations);
    m_DefaultSolverVelocityIterations = ClampSolverIterations(velocityIterations);
}

template<class TransferFunction>
void PhysicsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Set before the settings, because the branches in TransferSettings depend on the version of
    // the data.
    transfer.SetVersion(kClassVersion);
    TransferSettings(transfer);
}

template<class TransferFunction>
void PhysicsManager::TransferSettings(TransferFunction& transfer)
{
    // A compile-time constant, so the steps guarded by it do nothing when writing.
    constexpr bool reading = TransferFunction::kIsReading;
    transfer.Transfer(m_Gravity, "m_Gravity");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    transfer.Transfer(m_BounceThreshold, "m_BounceThreshold");
    // Goes through a local so that the member changes only if the field was present and the kit
    // exists. When writing, the local simply carries the current value out.
    float sleep = m_SleepThreshold;
    transfer.Transfer(sleep, "m_SleepThreshold");
    if (reading && PhysicsFieldWasRead(transfer) && GetPhysicsKit())
        m_SleepThreshold = sleep;
    float offset = m_DefaultContactOffset;
    transfer.Transfer(offset, "m_DefaultContactOffset");
    // The setter does the check: a stored offset of -1 is logged and the previous offset stays.
    if (reading && PhysicsFieldWasRead(transfer))
        SetDefaultContactOffset(offset);
    int32_t positionIterations = m_DefaultSolverIterations;
    transfer.Transfer(positionIterations, "m_DefaultSolverIterations");
    // The question takes no field name and concerns the latest transfer, so the answer is saved
    // before the next field is transferred.
    const bool positionRead = PhysicsFieldWasRead(transfer);
    int32_t velocityIterations = m_DefaultSolverVelocityIterations;
    transfer.Transfer(velocityIterations, "m_DefaultSolverVelocityIterations");
    const bool velocityRead = PhysicsFieldWasRead(transfer);
    // A missing field falls back to the current count, so one can be absent without disturbing the
    // other. Both are clamped: a stored 0 becomes 1.
    if (reading)
        ReadSolverIterations(positionRead ? positionIterations : m_DefaultSolverIterations,
            velocityRead ? velocityIterations : m_DefaultSolverVelocityIterations);
    TransferPhysicsBool(transfer, m_QueriesHitBackfaces, "m_QueriesHitBackfaces");
    // Version 1 called the triggers switch after raycasts.
    TransferPhysicsBool(transfer, m_QueriesHitTriggers,
        PhysicsReadsVersion(transfer, 1) ? "m_RaycastsHitTriggers" : "m_QueriesHitTriggers");
    TransferPhysicsBool(transfer, m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
    // Reading and writing share this one sequence, so the order of the fields and Align calls must
    // stay as it is for both to agree on the layout.
    transfer.Align();
    float clothDistance = m_ClothInterCollisionDistance;
    transfer.Transfer(clothDistance, "m_ClothInterCollisionDistance");
    if (reading && PhysicsFieldWasRead(transfer))
        SetClothInterCollisionDistance(clothDistance);
    float clothStiffness = m_ClothInterCollisionStiffness;
    transfer.Transfer(clothStiffness, "m_ClothInterCollisionStiffness");
    if (reading && PhysicsFieldWasRead(transfer))
        SetClothInterCollisionStiffness(clothStiffness);
    if (PhysicsReadsVersion(transfer, 3))
    {
        // Version 3 kept a switch for the persistent contact manifold (false when absent).
        bool pcm = false;
        TransferPhysicsBool(transfer, pcm, "m_EnablePCM");
        // The old switch maps onto the newer setting: true gives 1 and false gives 0.
        m_ContactsGeneration = pcm ? 1 : 0;
    }
    else
        transfer.Transfer(m_ContactsGeneration, "m_ContactsGeneration");
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix", 1);
    transfer.Align();
    TransferPhysicsBool(transfer, m_AutoSimulation, "m_AutoSimulation");
    // Set before the transfer, so old data without the field ends with true, while a value found
    // in the data still replaces it.
    if (transfer.IsOldVersion(7))
        m_AutoSyncTransforms = true;
    TransferPhysicsBool(transfer, m_AutoSyncTransforms, "m_AutoSyncTransforms");
    TransferPhysicsBool(transfer, m_ReuseCollisionCallbacks, "m_ReuseCollisionCallbacks");
    TransferPhysicsBool(transfer, m_ClothInterCollisionSettingsToggle, "m_ClothInterCollisionSettingsToggle", 0x800000);
    transfer.Align();
    transfer.Transfer(m_ClothGravity, "m_ClothGravity");
    transfer.Transfer(m_ContactPairsMode, "m_ContactPairsMode");
    transfer.Transfer(m_BroadphaseType, "m_BroadphaseType");
    SerializedPhysicsAABB bounds{m_WorldBounds};
    transfer.Transfer(bounds, "m_WorldBounds");
    transfer.Transfer(m_WorldSubdivisions, "m_WorldSubdivisions");
    transfer.Transfer(m_FrictionType, "m_FrictionType");
    TransferPhysicsBool(transfer, m_EnableEnhancedDeterminism, "m_EnableEnhancedDeterminism");
    TransferPhysicsBool(transfer, m_EnableUnifiedHeightmaps, "m_EnableUnifiedHeightmaps");
    transfer.Align();
    // Old data does not have this field read at all and ends with 7, not the constructor's 50.
    // Versions 11 and 12 stored it under a misspelt key, which must keep that spelling here or
    // their value would not be found.
    if (transfer.IsOldVersion(10))
        m_DefaultMaxAngularSpeed = 7.0f;
    else
        transfer.Transfer(m_DefaultMaxAngularSpeed,
            PhysicsReadsVersion(transfer, 11) || PhysicsReadsVersion(transfer, 12)
                ? "m_DefaultMaxAngluarSpeed"
                : "m_DefaultMaxAngularSpeed");
}

// The template bodies are defined in this file only, so the instantiations made here are what
// other files link to.
LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(PhysicsManager)

PhysicsManager* GetPhysicsManager()
{
    // The checked cast gives null when the slot holds an object of another class, so callers test
    // the result before using it.
    return dynamic_ludex_cast<PhysicsManager>(GetManagerFromContext(kPhysicsManager));
}
