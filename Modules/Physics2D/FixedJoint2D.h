// A fixed joint: a Box2D weld joint through the joint base, gluing two bodies at their relative
// angle, rigid or, with a frequency, springy. Re-creations that keep state keep the angle.
#pragma once

#include "Modules/Physics2D/Joint2D.h"

class FixedJoint2D : public AnchoredJoint2D
{
    LUDEX_DECLARE_OBJECT(FixedJoint2D, AnchoredJoint2D)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    static constexpr float kMaxFrequency = 1000000.0f;

    FixedJoint2D(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(int32_t awakeMode) override;
    void CreateJoint() override;
    void DestroyJoint(bool discardState) override;

    float GetDampingRatio() const { return m_DampingRatio; }
    float GetFrequency() const { return m_Frequency; }
    bool HasKeptAngle() const { return m_HasKeptAngle; }

private:
    void ApplySpringToJoint();

    float m_DampingRatio;
    float m_Frequency;
    bool m_HasKeptAngle;
    // Radians.
    float m_KeptReferenceAngle;
};
