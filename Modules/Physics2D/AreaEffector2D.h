// An area effector: pushes every dynamic body touching its colliders with a force of given angle,
// magnitude and random variation, and damps their velocities.
#pragma once

#include "Modules/Physics2D/Effector2D.h"

class AreaEffector2D : public Effector2D
{
    LUDEX_DECLARE_OBJECT(AreaEffector2D, Effector2D)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    static constexpr float kMaxForceAngle = 359.9999f;
    static constexpr float kMaxValue = 1000000.0f;

    enum ForceTarget
    {
        kForceTargetRigidbody = 0,
        kForceTargetCollider = 1
    };

    AreaEffector2D(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    // One draw of the variation per call, shared by every body; one push per touching body.
    void ApplyForces(float dt) override;
    bool CollectsContacts() const override { return true; }

    bool GetUseGlobalAngle() const { return m_UseGlobalAngle; }
    float GetForceAngle() const { return m_ForceAngle; }
    float GetForceMagnitude() const { return m_ForceMagnitude; }
    float GetForceVariation() const { return m_ForceVariation; }
    float GetDrag() const { return m_Drag; }
    float GetAngularDrag() const { return m_AngularDrag; }
    int32_t GetForceTarget() const { return m_ForceTarget; }

    static void InitializeClass();

private:
    // The next number in [0, 1) of the effector's xorshift generator.
    float NextVariationFactor();

    bool m_UseGlobalAngle;
    float m_ForceAngle;
    float m_ForceMagnitude;
    float m_ForceVariation;
    float m_Drag;
    float m_AngularDrag;
    int32_t m_ForceTarget;
    uint32_t m_RandomState[4];
};
