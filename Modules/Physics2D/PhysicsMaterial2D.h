// Friction and bounciness handed to the fixtures of the colliders that use the material.
#pragma once

#include "Runtime/BaseClasses/NamedObject.h"

class PhysicsMaterial2D : public NamedObject
{
    LUDEX_DECLARE_OBJECT(PhysicsMaterial2D, NamedObject)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    // Used when no material is found anywhere.
    static constexpr float kDefaultFriction = 0.4f;
    static constexpr float kDefaultBounciness = 0.0f;
    static constexpr float kMaxValue = 100000.0f;

    PhysicsMaterial2D(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;

    float GetFriction() const { return m_Friction; }
    float GetBounciness() const { return m_Bounciness; }

private:
    float m_Friction;
    float m_Bounciness;
};

// The contact values of two touching fixtures.
float MixFriction2D(float frictionA, float frictionB);
float MixBounciness2D(float bouncinessA, float bouncinessB);
