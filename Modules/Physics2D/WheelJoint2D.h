// A wheel: a Box2D wheel joint through the joint base, the wheel turning freely about its anchor
// and sliding along the up axis, with an optional motor the live joint follows.
#pragma once

#include "Modules/Physics2D/HingeJoint2D.h"

class WheelJoint2D : public AnchoredJoint2D
{
    LUDEX_DECLARE_OBJECT(WheelJoint2D, AnchoredJoint2D)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    static constexpr float kMaxValue = 1000000.0f;

    WheelJoint2D(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void CreateJoint() override;

    void SetUseMotor(bool value);
    // Clamps and stores the motor (speed in degrees per second) and turns it on.
    void SetMotor(const JointMotor2D& motor);
    // Degrees per second; 0 without a Box2D joint.
    float GetJointSpeed() const;

    bool GetUseMotor() const { return m_UseMotor; }
    const JointMotor2D& GetMotor() const { return m_Motor; }

private:
    void ApplyMotorToJoint();

    bool m_UseMotor;
    JointMotor2D m_Motor;
};
