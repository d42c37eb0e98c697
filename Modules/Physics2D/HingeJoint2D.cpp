/*
 * Holds a hinge's motor and limits in degrees and hands them to a Box2D revolute joint in radians.
 * They get there in two ways: CreateJoint fills a definition for a new joint, while SetMotor and
 * SetLimits store the values and push them to a live one. Without a live joint the setters change
 * just the fields, which the next CreateJoint picks up. DestroyJoint saves the reference angle for
 * a re-creation that keeps state.
 */
#include "Modules/Physics2D/HingeJoint2D.h"

#include <algorithm>
#include <cmath>

#include <box2d/b2_revolute_joint.h>

#include "Modules/Physics2D/Physics2DSerialize.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

LUDEX_IMPLEMENT_MODULE_CLASS(HingeJoint2D, AnchoredJoint2D, 233, "", "Physics2D")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(HingeJoint2D)

namespace
{
    const float kDegreesToRadians = 0.017453292f;
    const float kRadiansToDegrees = 57.29578f;

    // The type check guards the cast; null stands for both no joint and a joint of another type.
    b2RevoluteJoint* AsRevolute(b2Joint* joint)
    {
        return joint && joint->GetType() == e_revoluteJoint ? static_cast<b2RevoluteJoint*>(joint) : nullptr;
    }
}

HingeJoint2D::HingeJoint2D(MemLabelId label, ObjectCreationMode mode)
    : AnchoredJoint2D(label, mode), m_UseMotor(false), m_UseLimits(false), m_ReferenceAngle(0.0f)
{
}

void HingeJoint2D::Reset()
{
    Super::Reset();
    m_UseMotor = false;
    m_Motor = JointMotor2D();
    m_UseLimits = false;
    m_AngleLimits = JointAngleLimits2D();
}

void HingeJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Motor.m_MotorSpeed = ClampJointValue(m_Motor.m_MotorSpeed, -kMaxValue, kMaxValue);
    m_Motor.m_MaximumMotorForce = ClampJointValue(m_Motor.m_MaximumMotorForce, 0.0f, kMaxValue);
    // Each limit is clamped by itself and may stay above the other; they are put in order when
    // passed to Box2D.
    m_AngleLimits.m_LowerAngle = ClampJointValue(m_AngleLimits.m_LowerAngle, -kMaxValue, kMaxValue);
    m_AngleLimits.m_UpperAngle = ClampJointValue(m_AngleLimits.m_UpperAngle, -kMaxValue, kMaxValue);
}

template<class TransferFunction>
void HingeJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferBool(transfer, m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    TransferBool(transfer, m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_AngleLimits, "m_AngleLimits");
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(HingeJoint2D)

void HingeJoint2D::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    if (!(awakeMode & 0x10))
        return;
    // SetMotor and SetLimits switch their features on, so the stored flags are saved here and put
    // back afterwards. With m_UseMotor false, SetMotor enables the live joint's motor and the
    // EnableMotor call below turns it off again.
    const bool useMotor = m_UseMotor;
    const bool useLimits = m_UseLimits;
    SetMotor(m_Motor);
    SetLimits(m_AngleLimits);
    m_UseMotor = useMotor;
    m_UseLimits = useLimits;
    if (b2RevoluteJoint* joint = AsRevolute(m_Joint))
    {
        joint->EnableMotor(m_UseMotor);
        joint->EnableLimit(m_UseLimits);
    }
}

void HingeJoint2D::CreateJoint()
{
    if (!AreJointObjectsActive())
        return;
    // Clamped again: data that skipped the consistency check never reaches Box2D's ordered-limit check.
    const float lower = ClampJointValue(m_AngleLimits.m_LowerAngle, -kMaxValue, kMaxValue);
    const float upper = ClampJointValue(m_AngleLimits.m_UpperAngle, -kMaxValue, kMaxValue);
    b2RevoluteJointDef def;
    def.enableLimit = m_UseLimits;
    def.enableMotor = m_UseMotor;
    // A speed of 90 degrees per second becomes about 1.571 radians per second. The torque below
    // has no angle unit to convert.
    def.motorSpeed = ClampJointValue(m_Motor.m_MotorSpeed, -kMaxValue, kMaxValue) * kDegreesToRadians;
    def.maxMotorTorque = ClampJointValue(m_Motor.m_MaximumMotorForce, 0.0f, kMaxValue);
    // Swapped limits are accepted: lower 30 and upper -45 reach Box2D as about -0.785 and 0.524
    // radians.
    def.lowerAngle = std::min(lower, upper) * kDegreesToRadians;
    def.upperAngle = std::max(lower, upper) * kDegreesToRadians;
    def.referenceAngle = std::isfinite(m_ReferenceAngle) ? m_ReferenceAngle : 0.0f;
    CreateJointAtAnchors(def);
}

void HingeJoint2D::DestroyJoint(bool discardState)
{
    if (!discardState)
        if (b2RevoluteJoint* joint = AsRevolute(m_Joint))
            m_ReferenceAngle = joint->GetReferenceAngle();
    Super::DestroyJoint(discardState);
}

// Also turns the motor on, whatever the flag was. The argument may be m_Motor itself, as in
// AwakeFromLoad, because each field is read before it is overwritten.
void HingeJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor.m_MotorSpeed = ClampJointValue(motor.m_MotorSpeed, -kMaxValue, kMaxValue);
    m_Motor.m_MaximumMotorForce = ClampJointValue(motor.m_MaximumMotorForce, 0.0f, kMaxValue);
    m_UseMotor = true;
    ApplyMotorToJoint();
}

void HingeJoint2D::ApplyMotorToJoint()
{
    b2RevoluteJoint* joint = AsRevolute(m_Joint);
    if (!joint)
        return;
    joint->EnableMotor(true);
    joint->SetMotorSpeed(m_Motor.m_MotorSpeed * kDegreesToRadians);
    joint->SetMaxMotorTorque(m_Motor.m_MaximumMotorForce);
}

// Turns the limits on as a side effect, and stores the two angles in the order given.
void HingeJoint2D::SetLimits(const JointAngleLimits2D& limits)
{
    m_AngleLimits.m_LowerAngle = ClampJointValue(limits.m_LowerAngle, -kMaxValue, kMaxValue);
    m_AngleLimits.m_UpperAngle = ClampJointValue(limits.m_UpperAngle, -kMaxValue, kMaxValue);
    m_UseLimits = true;
    ApplyLimitsToJoint();
}

void HingeJoint2D::ApplyLimitsToJoint()
{
    b2RevoluteJoint* joint = AsRevolute(m_Joint);
    if (!joint)
        return;
    joint->EnableLimit(true);
    // Box2D's SetLimits asserts that lower is not above upper, so the pair is sorted here, leaving
    // the fields as they were set.
    const float lower = std::min(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle) * kDegreesToRadians;
    const float upper = std::max(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle) * kDegreesToRadians;
    joint->SetLimits(lower, upper);
}

// Degrees from the reference angle, not wrapped: two full turns read 720. Without a live joint the
// result is 0, which a hinge at rest can also give.
float HingeJoint2D::GetJointAngle() const
{
    const b2RevoluteJoint* joint = AsRevolute(m_Joint);
    return joint ? joint->GetJointAngle() * kRadiansToDegrees : 0.0f;
}
