// A wheel: a Box2D wheel joint through the joint base, the wheel turning freely about its anchor
// and sliding on a sprung suspension axis, with an optional motor the live joint follows.
#pragma once

#include "Modules/Physics2D/HingeJoint2D.h"

// The suspension spring; the angle is the axis direction in degrees in the own body's space.
struct JointSuspension2D
{
    LUDEX_DECLARE_SERIALIZE(JointSuspension2D)
    float m_DampingRatio = 0.7f;
    float m_Frequency = 2.0f;
    float m_Angle = 90.0f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_DampingRatio, "m_DampingRatio");
        transfer.Transfer(m_Frequency, "m_Frequency");
        transfer.Transfer(m_Angle, "m_Angle");
    }
};

class WheelJoint2D : public AnchoredJoint2D
{
    LUDEX_DECLARE_OBJECT(WheelJoint2D, AnchoredJoint2D)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    static constexpr float kMaxValue = 1000000.0f;

    WheelJoint2D(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(int32_t awakeMode) override;
    // Needs a connected Rigidbody2D; the connected anchor is used as stored.
    void CreateJoint() override;

    void SetUseMotor(bool value);
    // Stores the motor as given and turns it on; Box2D gets the torque clamped to 0..1000000.
    void SetMotor(const JointMotor2D& motor);
    // Degrees per second; 0 without a Box2D joint.
    float GetJointSpeed() const;

    bool GetUseMotor() const { return m_UseMotor; }
    const JointMotor2D& GetMotor() const { return m_Motor; }
    const JointSuspension2D& GetSuspension() const { return m_Suspension; }

private:
    void ApplyMotorToJoint();
    void ApplySuspensionToJoint();

    JointSuspension2D m_Suspension;
    bool m_UseMotor;
    JointMotor2D m_Motor;
};
