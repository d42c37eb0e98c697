/*
 * Keeps a material's friction and bounciness in range and mixes the values of two materials:
 * construction and Reset set the defaults, Transfer serialises both fields, and CheckConsistency
 * clamps whatever they then hold.
 */
#include "Modules/Physics2D/PhysicsMaterial2D.h"

#include <cmath>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

LUDEX_IMPLEMENT_MODULE_CLASS(PhysicsMaterial2D, NamedObject, 62, "", "Physics2D")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(PhysicsMaterial2D)

namespace
{
    // A NaN is not a value in range: it takes the default.
    float ClampMaterialValue(float value, float fallback)
    {
        // NaN fails both comparisons below and would pass through unchanged, so it is caught
        // first. Otherwise -2 becomes 0 and infinity becomes kMaxValue.
        if (std::isnan(value))
            return fallback;
        if (value < 0.0f)
            return 0.0f;
        return value > PhysicsMaterial2D::kMaxValue ? PhysicsMaterial2D::kMaxValue : value;
    }
}

PhysicsMaterial2D::PhysicsMaterial2D(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Friction(kDefaultFriction), m_Bounciness(kDefaultBounciness)
{
}

void PhysicsMaterial2D::Reset()
{
    Super::Reset();
    m_Friction = kDefaultFriction;
    m_Bounciness = kDefaultBounciness;
}

void PhysicsMaterial2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Friction = ClampMaterialValue(m_Friction, kDefaultFriction);
    m_Bounciness = ClampMaterialValue(m_Bounciness, kDefaultBounciness);
}

template<class TransferFunction>
void PhysicsMaterial2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Friction, "friction");
    transfer.Transfer(m_Bounciness, "bounciness");
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(PhysicsMaterial2D)

float MixFriction2D(float frictionA, float frictionB)
{
    // Geometric mean: 0.4 and 0.9 give 0.6, and a zero on either side gives zero. Clamped values
    // keep the product non-negative.
    return std::sqrt(frictionA * frictionB);
}
float MixBounciness2D(float bouncinessA, float bouncinessB)
{
    // The bouncier side wins: 0.2 against 0.8 gives 0.8.
    return bouncinessA > bouncinessB ? bouncinessA : bouncinessB;
}
