/*
 * Keeps friction, bounciness and combine modes as serialized values and mirrors them in a physics
 * kit material that is made on first request. Setters, Reset and loading change the fields and
 * then call Apply, which pushes them to the kit material if there is one. Apply also tells the
 * physics manager when this object is the project's default material. Values are clamped on their
 * way into the fields by the setters and again on their way to the kit.
 */
#include "Modules/Physics/PhysicMaterial.h"

#include "Modules/Physics/PhysicsKitCallbacks.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

LUDEX_IMPLEMENT_MODULE_CLASS(PhysicMaterial, NamedObject, 134, "", "Physics")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(PhysicMaterial)

PhysicMaterial::PhysicMaterial(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_DynamicFriction(kDefaultFriction)
    , m_StaticFriction(kDefaultFriction)
    , m_Bounciness(0.0f)
    , m_FrictionCombine(physx::PxCombineMode::eAVERAGE)
    , m_BounceCombine(physx::PxCombineMode::eAVERAGE)
    , m_KitMaterial(nullptr)
{
}

PhysicMaterial::~PhysicMaterial()
{
    ReleaseKitMaterial();
}

// The negated comparison also catches NaN, which fails every comparison: -1 and NaN both give 0,
// while infinity gives kLargestFriction.
float PhysicMaterial::ClampFriction(float value)
{
    if (!(value >= 0.0f))
        return 0.0f;
    return value > kLargestFriction ? kLargestFriction : value;
}

float PhysicMaterial::ClampBounciness(float value)
{
    if (!(value >= 0.0f))
        return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

// Out-of-range modes go to the nearest end, as the kit's values run from eAVERAGE (0) to eMAX (3):
// -1 becomes eAVERAGE and 7 becomes eMAX.
physx::PxCombineMode::Enum PhysicMaterial::ClampCombine(int32_t mode)
{
    if (mode < physx::PxCombineMode::eAVERAGE)
        return physx::PxCombineMode::eAVERAGE;
    return mode > physx::PxCombineMode::eMAX ? physx::PxCombineMode::eMAX : physx::PxCombineMode::Enum(mode);
}

void PhysicMaterial::Reset()
{
    Super::Reset();
    m_DynamicFriction = kDefaultFriction;
    m_StaticFriction = kDefaultFriction;
    m_Bounciness = 0.0f;
    m_FrictionCombine = physx::PxCombineMode::eAVERAGE;
    m_BounceCombine = physx::PxCombineMode::eAVERAGE;
    Apply();
}

// Brings the fields into range without touching the kit; Apply does that separately.
void PhysicMaterial::CheckConsistency()
{
    Super::CheckConsistency();
    m_DynamicFriction = ClampFriction(m_DynamicFriction);
    m_StaticFriction = ClampFriction(m_StaticFriction);
    m_Bounciness = ClampBounciness(m_Bounciness);
    m_FrictionCombine = ClampCombine(m_FrictionCombine);
    m_BounceCombine = ClampCombine(m_BounceCombine);
}

void PhysicMaterial::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    Apply();
}

void PhysicMaterial::SetDynamicFriction(float value)
{
    m_DynamicFriction = ClampFriction(value);
    Apply();
}

void PhysicMaterial::SetStaticFriction(float value)
{
    m_StaticFriction = ClampFriction(value);
    Apply();
}

void PhysicMaterial::SetBounciness(float value)
{
    m_Bounciness = ClampBounciness(value);
    Apply();
}

void PhysicMaterial::SetFrictionCombine(int32_t mode)
{
    m_FrictionCombine = ClampCombine(mode);
    Apply();
}

void PhysicMaterial::SetBounceCombine(int32_t mode)
{
    m_BounceCombine = ClampCombine(mode);
    Apply();
}

// Clamps again because Transfer writes the fields directly, so they may hold values that no setter
// has seen.
void PhysicMaterial::CopyTo(physx::PxMaterial& kit) const
{
    kit.setDynamicFriction(ClampFriction(m_DynamicFriction));
    kit.setStaticFriction(ClampFriction(m_StaticFriction));
    kit.setRestitution(ClampBounciness(m_Bounciness));
    kit.setFrictionCombineMode(ClampCombine(m_FrictionCombine));
    kit.setRestitutionCombineMode(ClampCombine(m_BounceCombine));
}

physx::PxMaterial* PhysicMaterial::GetKitMaterial()
{
    if (m_KitMaterial)
        return m_KitMaterial;
    physx::PxPhysics* physics = GetPhysicsKit();
    if (!physics)
        return nullptr;
    // The kit takes static friction before dynamic, the reverse of the field order here. Combine
    // modes are not among the arguments, so CopyTo has to follow.
    m_KitMaterial = physics->createMaterial(ClampFriction(m_StaticFriction), ClampFriction(m_DynamicFriction),
        ClampBounciness(m_Bounciness));
    if (m_KitMaterial)
        CopyTo(*m_KitMaterial);
    return m_KitMaterial;
}

void PhysicMaterial::ReleaseKitMaterial()
{
    if (!m_KitMaterial)
        return;
    // The kit's materials went with it when it was shut down first.
    if (GetPhysicsKit())
        m_KitMaterial->release();
    // Makes a second call harmless and lets GetKitMaterial create a new one.
    m_KitMaterial = nullptr;
}

// Doesn't create a kit material: until one is requested, changes stay in the fields, and
// GetKitMaterial picks them up. The ID test against 0 keeps an object without an ID from matching
// a manager that has no default set.
void PhysicMaterial::Apply()
{
    if (m_KitMaterial)
        CopyTo(*m_KitMaterial);
    // The project's default material is the kit's first material: it follows its values.
    if (PhysicsManager* manager = GetPhysicsManager())
        if (manager->GetDefaultMaterialInstanceID() == GetInstanceID() && GetInstanceID() != 0)
            manager->ApplyDefaultMaterial();
}

// The strings are the names under which the values are stored, so renaming one loses the value in
// existing data.
template<class TransferFunction>
void PhysicMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DynamicFriction, "dynamicFriction");
    transfer.Transfer(m_StaticFriction, "staticFriction");
    transfer.Transfer(m_Bounciness, "bounciness");
    transfer.Transfer(m_FrictionCombine, "frictionCombine");
    transfer.Transfer(m_BounceCombine, "bounceCombine");
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(PhysicMaterial)
