// A hinge: a Box2D revolute joint through the joint base, with an optional motor and angle limits
// that the live joint follows without being re-created.
#pragma once

#include "Modules/Physics2D/Joint2D.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"

// Speed in degrees per second, torque in newton-metres.
struct JointMotor2D
{
    LUDEX_DECLARE_SERIALIZE(JointMotor2D)
    float m_MotorSpeed = 0.0f;
    float m_MaximumMotorForce = 10000.0f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_MotorSpeed, "m_MotorSpeed");
        transfer.Transfer(m_MaximumMotorForce, "m_MaximumMotorForce");
    }
};

// Degrees, in either order.
struct JointAngleLimits2D
{
    LUDEX_DECLARE_SERIALIZE(JointAngleLimits2D)
    float m_LowerAngle = 0.0f;
    float m_UpperAngle = 359.0f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_LowerAngle, "m_LowerAngle");
        transfer.Transfer(m_UpperAngle, "m_UpperAngle");
    }
};

class HingeJoint2D : public AnchoredJoint2D
{
    LUDEX_DECLARE_OBJECT(HingeJoint2D, AnchoredJoint2D)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    static constexpr float kMaxValue = 1000000.0f;

    HingeJoint2D(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(int32_t awakeMode) override;
    void CreateJoint() override;
    void DestroyJoint(bool discardState) override;

    // Clamp, store, turn the motor or the limits on, and update a live joint.
    void SetMotor(const JointMotor2D& motor);
    void SetLimits(const JointAngleLimits2D& limits);
    // Degrees; 0 without a Box2D joint.
    float GetJointAngle() const;

    bool GetUseMotor() const { return m_UseMotor; }
    bool GetUseLimits() const { return m_UseLimits; }
    const JointMotor2D& GetMotor() const { return m_Motor; }
    const JointAngleLimits2D& GetLimits() const { return m_AngleLimits; }
    float GetKeptReferenceAngle() const { return m_ReferenceAngle; }

private:
    void ApplyMotorToJoint();
    void ApplyLimitsToJoint();

    bool m_UseMotor;
    JointMotor2D m_Motor;
    bool m_UseLimits;
    JointAngleLimits2D m_AngleLimits;
    // Radians; carried over by re-creations that keep state.
    float m_ReferenceAngle;
};
