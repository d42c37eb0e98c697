/*
 * Keeps a wheel joint's suspension and motor as stored values and mirrors them into a Box2D joint
 * when one exists. CreateJoint builds the definition from the stored fields and adds the spring
 * once the joint is there, while the motor setters store first and then update the live joint.
 * Box2D works in radians and unscaled body space, so degrees and transform scale are converted on
 * the way in, and speeds are converted back on the way out. Without a joint, the setters still
 * keep their values for the next CreateJoint.
 */
#include "Modules/Physics2D/WheelJoint2D.h"

#include <cmath>

#include <box2d/b2_body.h>
#include <box2d/b2_wheel_joint.h>

#include "Modules/Physics2D/Physics2DSerialize.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

LUDEX_IMPLEMENT_MODULE_CLASS(WheelJoint2D, AnchoredJoint2D, 235, "", "Physics2D")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(WheelJoint2D)

namespace
{
    const float kWheelDegreesToRadians = 0.017453292f;
    const float kWheelRadiansToDegrees = 57.29578f;
    const float kWheelPi = 3.14159265f;

    // Box2D clamps the motor impulse to [-h·T, h·T]: a negative T would pin it at full torque.
    float WheelMotorTorqueForBox2D(float torque)
    {
        return ClampJointValue(torque, 0.0f, WheelJoint2D::kMaxValue);
    }

    // Gives null for a missing joint as well as for one of another type, so callers need a single
    // check before using it.
    b2WheelJoint* AsWheel(b2Joint* joint)
    {
        return joint && joint->GetType() == e_wheelJoint ? static_cast<b2WheelJoint*>(joint) : nullptr;
    }

    Vector2f WheelLossyScale(GameObject* go)
    {
        Transform* transform = go ? go->QueryTransform() : nullptr;
        if (!transform)
            return Vector2f(1.0f, 1.0f);
        const Vector3f scale = transform->GetLossyScale();
        return Vector2f(scale.x, scale.y);
    }

    // Stored values reach Box2D as they are; only a NaN or infinity becomes 0, since Box2D would
    // carry it into both bodies at the next step.
    float FiniteWheelValue(float value)
    {
        return std::isfinite(value) ? value : 0.0f;
    }

    b2Vec2 FiniteWheelVector(float x, float y)
    {
        // One bad component zeroes the whole vector: (NaN, 2) becomes (0, 0), not (0, 2).
        return std::isfinite(x) && std::isfinite(y) ? b2Vec2(x, y) : b2Vec2(0.0f, 0.0f);
    }
}

// The flag is set here because it has no default in the class; the suspension and motor structs
// bring their own.
WheelJoint2D::WheelJoint2D(MemLabelId label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode), m_UseMotor(false)
{
}

void WheelJoint2D::Reset()
{
    Super::Reset();
    m_Suspension = JointSuspension2D();
    m_UseMotor = false;
    m_Motor = JointMotor2D();
}

void WheelJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Suspension.m_DampingRatio = ClampJointValue(m_Suspension.m_DampingRatio, 0.0f, 1.0f);
    m_Suspension.m_Frequency = ClampJointValue(m_Suspension.m_Frequency, 0.0f, kMaxValue);
    // The angle is bounded but not wrapped: 450 stays 450 and gives the same axis as 90.
    m_Suspension.m_Angle = ClampJointValue(m_Suspension.m_Angle, -kMaxValue, kMaxValue);
    m_Motor.m_MotorSpeed = ClampJointValue(m_Motor.m_MotorSpeed, -kMaxValue, kMaxValue);
    m_Motor.m_MaximumMotorForce = ClampJointValue(m_Motor.m_MaximumMotorForce, 0.0f, kMaxValue);
}

template<class TransferFunction>
void WheelJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // StoredWheelJoint2D in the tests repeats this order and these names, so a change here must be
    // made there too.
    transfer.Transfer(m_Suspension, "m_Suspension");
    TransferBool(transfer, m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(WheelJoint2D)

void WheelJoint2D::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    if (!(awakeMode & 0x10))
        return;
    // SetMotor turns the motor on as a side effect, so the loaded flag is saved and put back. With
    // a loaded false, the live joint is briefly enabled and then switched off again below.
    const bool useMotor = m_UseMotor;
    SetMotor(m_Motor);
    m_UseMotor = useMotor;
    if (b2WheelJoint* joint = AsWheel(m_Joint))
        joint->EnableMotor(m_UseMotor);
}

void WheelJoint2D::CreateJoint()
{
    if (!m_GameObject || !m_GameObject->IsActive())
        return;
    Rigidbody2D* connected = GetConnectedRigidbody();
    GameObject* connectedObject = connected ? connected->GetGameObjectPtr() : nullptr;
    if (!connectedObject || !connectedObject->IsActive())
        return;
    // Anchors are stored unscaled, and each is multiplied by its own object's scale: an anchor of
    // (1, 0) under a scale of (2, 1) becomes (2, 0).
    const Vector2f ownScale = WheelLossyScale(m_GameObject);
    const Vector2f connectedScale = WheelLossyScale(connectedObject);
    // For the default 90 degrees this gives about 1.5708 radians, and so an axis of about (0, 1).
    const float angle = FiniteWheelValue(m_Suspension.m_Angle) / 360.0f * 2.0f * kWheelPi;
    b2WheelJointDef def;
    def.localAnchorA = FiniteWheelVector(m_Anchor.x * ownScale.x, m_Anchor.y * ownScale.y);
    def.localAnchorB = FiniteWheelVector(m_ConnectedAnchor.x * connectedScale.x,
        m_ConnectedAnchor.y * connectedScale.y);
    def.localAxisA.Set(std::cos(angle), std::sin(angle));
    def.enableMotor = m_UseMotor;
    def.maxMotorTorque = WheelMotorTorqueForBox2D(m_Motor.m_MaximumMotorForce);
    def.motorSpeed = FiniteWheelValue(m_Motor.m_MotorSpeed * kWheelDegreesToRadians);
    CreateJointFromDefinition(def);
    // Must follow the creation, since the spring is computed from the two bodies of the finished
    // joint.
    ApplySuspensionToJoint();
}

void WheelJoint2D::ApplySuspensionToJoint()
{
    b2WheelJoint* joint = AsWheel(m_Joint);
    if (!joint)
        return;
    float stiffness = 0.0f, damping = 0.0f;
    // Box2D derives the spring from the bodies' combined mass. For two bodies of mass 1, that mass
    // is 0.5, so 2 Hz and a ratio of 0.7 give a stiffness of about 79 and a damping of about 8.8.
    b2LinearStiffness(stiffness, damping, ClampJointValue(m_Suspension.m_Frequency, 0.0f, kMaxValue),
        ClampJointValue(m_Suspension.m_DampingRatio, 0.0f, 1.0f), joint->GetBodyA(), joint->GetBodyB());
    joint->SetStiffness(std::isfinite(stiffness) ? stiffness : 0.0f);
    joint->SetDamping(std::isfinite(damping) ? damping : 0.0f);
}

void WheelJoint2D::ApplyMotorToJoint()
{
    b2WheelJoint* joint = AsWheel(m_Joint);
    if (!joint)
        return;
    joint->EnableMotor(m_UseMotor);
    joint->SetMotorSpeed(FiniteWheelValue(m_Motor.m_MotorSpeed * kWheelDegreesToRadians));
    joint->SetMaxMotorTorque(WheelMotorTorqueForBox2D(m_Motor.m_MaximumMotorForce));
}

void WheelJoint2D::SetUseMotor(bool value)
{
    m_UseMotor = value;
    if (b2WheelJoint* joint = AsWheel(m_Joint))
        joint->EnableMotor(value);
}

void WheelJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor = motor;
    // Overrides an earlier SetUseMotor(false); to store a motor but keep it off, call
    // SetUseMotor(false) afterwards.
    m_UseMotor = true;
    ApplyMotorToJoint();
}

float WheelJoint2D::GetJointSpeed() const
{
    b2WheelJoint* joint = AsWheel(m_Joint);
    if (!joint)
        return 0.0f;
    // Speed of body B relative to body A: 3 and 1 radians per second give 2, or about 114.6
    // degrees per second.
    return (joint->GetBodyB()->GetAngularVelocity() - joint->GetBodyA()->GetAngularVelocity()) * kWheelRadiansToDegrees;
}
