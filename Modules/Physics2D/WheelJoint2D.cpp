#include "Modules/Physics2D/WheelJoint2D.h"

#include <cmath>

#include <box2d/b2_wheel_joint.h>

#include "Modules/Physics2D/Physics2DSerialize.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

LUDEX_IMPLEMENT_CLASS(WheelJoint2D, AnchoredJoint2D, 235, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(WheelJoint2D)

namespace
{
    const float kWheelDegreesToRadians = 0.017453292f;
    const float kWheelRadiansToDegrees = 57.29578f;

    float ClampWheelValue(float value, float low, float high)
    {
        if (std::isnan(value))
            return 0.0f;
        return value < low ? low : (value > high ? high : value);
    }

    b2WheelJoint* AsWheel(b2Joint* joint)
    {
        return joint && joint->GetType() == e_wheelJoint ? static_cast<b2WheelJoint*>(joint) : nullptr;
    }
}

WheelJoint2D::WheelJoint2D(MemLabelId label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode), m_UseMotor(false)
{
}

void WheelJoint2D::Reset()
{
    Super::Reset();
    m_UseMotor = false;
    m_Motor = JointMotor2D();
}

void WheelJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Motor.m_MotorSpeed = ClampWheelValue(m_Motor.m_MotorSpeed, -kMaxValue, kMaxValue);
    m_Motor.m_MaximumMotorForce = ClampWheelValue(m_Motor.m_MaximumMotorForce, 0.0f, kMaxValue);
}

template<class TransferFunction>
void WheelJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferBool(transfer, m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(WheelJoint2D)

void WheelJoint2D::CreateJoint()
{
    if (!m_GameObject || !m_GameObject->IsActive())
        return;
    if (Rigidbody2D* connected = GetConnectedRigidbody())
    {
        GameObject* go = connected->GetGameObjectPtr();
        if (!go || !go->IsActive())
            return;
    }
    b2WheelJointDef def;
    def.enableMotor = m_UseMotor;
    def.motorSpeed = ClampWheelValue(m_Motor.m_MotorSpeed, -kMaxValue, kMaxValue) * kWheelDegreesToRadians;
    def.maxMotorTorque = ClampWheelValue(m_Motor.m_MaximumMotorForce, 0.0f, kMaxValue);
    def.localAxisA.Set(0.0f, 1.0f);
    Vector2f anchorA, anchorB;
    ComputeAnchors(anchorA, anchorB);
    def.localAnchorA.Set(anchorA.x, anchorA.y);
    def.localAnchorB.Set(anchorB.x, anchorB.y);
    CreateJointFromDefinition(def);
}

void WheelJoint2D::ApplyMotorToJoint()
{
    b2WheelJoint* joint = AsWheel(m_Joint);
    if (!joint)
        return;
    joint->EnableMotor(m_UseMotor);
    joint->SetMotorSpeed(m_Motor.m_MotorSpeed * kWheelDegreesToRadians);
    joint->SetMaxMotorTorque(m_Motor.m_MaximumMotorForce);
    joint->GetBodyA()->SetAwake(true);
    joint->GetBodyB()->SetAwake(true);
}

void WheelJoint2D::SetUseMotor(bool value)
{
    m_UseMotor = value;
    ApplyMotorToJoint();
}

void WheelJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor.m_MotorSpeed = ClampWheelValue(motor.m_MotorSpeed, -kMaxValue, kMaxValue);
    m_Motor.m_MaximumMotorForce = ClampWheelValue(motor.m_MaximumMotorForce, 0.0f, kMaxValue);
    m_UseMotor = true;
    ApplyMotorToJoint();
}

float WheelJoint2D::GetJointSpeed() const
{
    const b2WheelJoint* joint = AsWheel(m_Joint);
    return joint ? joint->GetJointAngularSpeed() * kWheelRadiansToDegrees : 0.0f;
}
