// Fixed and wheel joints on headless worlds: a car driven by two wheel motors, a motor torque
// below zero that never reaches Box2D, wheels that need a connected body, and a weld that keeps
// its angle through re-creation.
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"

#include <cmath>

#include <box2d/b2_body.h>
#include <box2d/b2_weld_joint.h>
#include <box2d/b2_wheel_joint.h>

#include "Modules/Physics2D/FixedJoint2D.h"
#include "Modules/Physics2D/WheelJoint2D.h"

using namespace Physics2DTests;

namespace
{
    class FixedWheelJoint2DTest : public Physics2DTest
    {
    protected:
        // The object is returned without being woken, so a test can still change the body type or
        // add parts before it calls Wake.
        Rigidbody2D& NewBoxBody(const char* name, float x, float y, Vector2f size = Vector2f(1, 1),
            float zDegrees = 0.0f)
        {
            GameObject& go = NewObject(name, nullptr, Vector3f(x, y, 0), zDegrees);
            Rigidbody2D& body = Add<Rigidbody2D>(go);
            AddBox(go, size);
            return body;
        }
        Rigidbody2D& NewWheelBody(const char* name, float x, float y)
        {
            GameObject& go = NewObject(name, nullptr, Vector3f(x, y, 0));
            Rigidbody2D& body = Add<Rigidbody2D>(go);
            AddCircle(go, 0.5f);
            return body;
        }
        // A wheel joint on the chassis holding the wheel at the chassis-space anchor.
        WheelJoint2D& AddWheel(Rigidbody2D& chassis, Rigidbody2D& wheel, Vector2f anchor)
        {
            WheelJoint2D& joint = Add<WheelJoint2D>(*chassis.GetGameObjectPtr());
            joint.SetAnchor(anchor);
            // A wheel joint has no Box2D joint until a body is connected, so with both bodies
            // awake this call is the one that creates it. Setting the anchor first means the joint
            // is built with the anchor already in place.
            joint.SetConnectedBody(wheel.GetInstanceID());
            return joint;
        }
        static b2WheelJoint* Box2DWheel(const WheelJoint2D& joint)
        {
            // The cast is unchecked and relies on WheelJoint2D holding a b2WheelJoint. A null
            // joint stays null, so callers assert GetJoint() before they use the result.
            return static_cast<b2WheelJoint*>(joint.GetJoint());
        }
    };
}

TEST_F(FixedWheelJoint2DTest, ACarWithTwoWheelMotorsDrivesOnFlatGround)
{
    Wake(MakeGround());
    Rigidbody2D& chassis = NewBoxBody("chassis", 0, 1.2f, Vector2f(3, 0.5f));
    Rigidbody2D& rear = NewWheelBody("rear", -1, 0.5f);
    Rigidbody2D& front = NewWheelBody("front", 1, 0.5f);
    Wake(*rear.GetGameObjectPtr());
    Wake(*front.GetGameObjectPtr());
    Wake(*chassis.GetGameObjectPtr());
    // The anchors land on the wheel centres: the chassis is at y 1.2 and 1.2 - 0.7 = 0.5, with x
    // at -1 and 1. The joints therefore start without a pull. The bodies were woken above, which
    // lets the asserts below find the joints at once.
    WheelJoint2D& rearJoint = AddWheel(chassis, rear, Vector2f(-1, -0.7f));
    WheelJoint2D& frontJoint = AddWheel(chassis, front, Vector2f(1, -0.7f));
    ASSERT_NE(nullptr, rearJoint.GetJoint());
    ASSERT_NE(nullptr, frontJoint.GetJoint());
    // Defaults: a sprung vertical axis, the motor off until set.
    EXPECT_NEAR(1.0f, Box2DWheel(rearJoint)->GetLocalAxisA().y, 1e-6f);
    EXPECT_GT(Box2DWheel(rearJoint)->GetStiffness(), 0.0f);
    EXPECT_FALSE(Box2DWheel(rearJoint)->IsMotorEnabled());

    StepFor(25);  // settle on the suspension
    // Measured after settling, so a drift while the suspension comes to rest does not count as
    // driving.
    const float startX = chassis.GetBody()->GetPosition().x;
    JointMotor2D motor;
    motor.m_MotorSpeed = -360.0f;  // clockwise: rolls towards +x
    motor.m_MaximumMotorForce = 1000.0f;
    rearJoint.SetMotor(motor);
    frontJoint.SetMotor(motor);
    StepFor(50);
    // Speeds are in degrees per second, so -360 is one turn a second. With a radius of 0.5 the
    // circumference is about 3.14 units; the margin of 10 leaves room for load and slip.
    EXPECT_NEAR(-360.0f, rearJoint.GetJointSpeed(), 10.0f);
    EXPECT_NEAR(-360.0f, frontJoint.GetJointSpeed(), 10.0f);
    // Close to a wheel circumference a second once it has picked up speed.
    EXPECT_GT(chassis.GetBody()->GetPosition().x - startX, 1.5f);
    // The chassis is 0.5 high, so lying on the ground its centre would be near 0.25, well below
    // the 0.7 that this range still accepts.
    EXPECT_NEAR(1.0f, chassis.GetBody()->GetPosition().y, 0.3f) << "still riding on its wheels";

    rearJoint.SetUseMotor(false);
    EXPECT_FALSE(Box2DWheel(rearJoint)->IsMotorEnabled());
}

TEST_F(FixedWheelJoint2DTest, ANegativeMotorTorqueIsStoredButNeverReachesBox2D)
{
    // Without gravity the motor is the one thing here that could set the wheel turning.
    Manager().SetGravity(Vector2f(0, 0));
    Rigidbody2D& hub = NewBoxBody("hub", 0, 0);
    hub.SetBodyType(kRigidbodyType2DStatic);
    Rigidbody2D& wheel = NewWheelBody("wheel", 0, 0);
    Wake(*hub.GetGameObjectPtr());
    Wake(*wheel.GetGameObjectPtr());
    WheelJoint2D& joint = AddWheel(hub, wheel, Vector2f(0, 0));
    ASSERT_NE(nullptr, joint.GetJoint());

    // A target speed of zero with a negative torque: Box2D would clamp the impulse to a reversed
    // range and spin the wheel at full torque for ever.
    JointMotor2D motor;
    motor.m_MotorSpeed = 0.0f;
    motor.m_MaximumMotorForce = -1000.0f;
    joint.SetMotor(motor);
    // The wheel's SetMotor keeps the value as given and clamps it on the way to Box2D. The hinge's
    // SetMotor differs: there the getter already returns the clamped value.
    EXPECT_EQ(-1000.0f, joint.GetMotor().m_MaximumMotorForce) << "stored as given";
    EXPECT_EQ(0.0f, Box2DWheel(joint)->GetMaxMotorTorque());
    StepFor(50);
    EXPECT_NEAR(0.0f, joint.GetJointSpeed(), 1e-3f);

    // Re-created from the stored value: still clamped. The consistency check then repairs it.
    joint.ReCreate(false);
    EXPECT_EQ(0.0f, Box2DWheel(joint)->GetMaxMotorTorque());
    // This has to follow the re-creation. Run earlier, it would turn the stored -1000 into 0 and
    // the clamp at creation would no longer be exercised.
    joint.CheckConsistency();
    EXPECT_EQ(0.0f, joint.GetMotor().m_MaximumMotorForce);
}

TEST_F(FixedWheelJoint2DTest, AWheelNeedsAConnectedBodyAndUsesItsConnectedAnchorAsStored)
{
    Rigidbody2D& chassis = NewBoxBody("chassis", 0, 5);
    Wake(*chassis.GetGameObjectPtr());
    // The chassis is awake, yet no joint appears: a wheel does not fall back to the world as a
    // hinge without a connected body does. The speed getter answers 0 when there is no joint.
    WheelJoint2D& alone = Add<WheelJoint2D>(*chassis.GetGameObjectPtr());
    EXPECT_EQ(nullptr, alone.GetJoint());
    EXPECT_EQ(0.0f, alone.GetJointSpeed());

    GameObject& wheelObject = NewObject("wheel", nullptr, Vector3f(3, 5, 0), 0.0f, Vector3f(2, 2, 1));
    Rigidbody2D& wheel = Add<Rigidbody2D>(wheelObject);
    AddCircle(wheelObject, 0.5f);
    Wake(wheelObject);
    WheelJoint2D& joint = Add<WheelJoint2D>(*chassis.GetGameObjectPtr());
    EXPECT_TRUE(joint.GetAutoConfigureConnectedAnchor());
    // Set before the body is connected and with auto configuration still on, so an automatic
    // placement would overwrite it. The stored point comes through instead, multiplied by the
    // wheel's scale of 2: 0.25 becomes 0.5 and -0.5 becomes -1.
    joint.SetConnectedAnchor(Vector2f(0.25f, -0.5f));
    joint.SetConnectedBody(wheel.GetInstanceID());
    ASSERT_NE(nullptr, joint.GetJoint());
    const b2Vec2 anchorB = Box2DWheel(joint)->GetLocalAnchorB();
    EXPECT_FLOAT_EQ(0.5f, anchorB.x) << "scaled by the wheel's lossy scale, not placed under the own anchor";
    EXPECT_FLOAT_EQ(-1.0f, anchorB.y);
}

TEST_F(FixedWheelJoint2DTest, AFixedJointKeepsItsAngleThroughARecreation)
{
    Rigidbody2D& a = NewBoxBody("a", 0, 5);
    Rigidbody2D& b = NewBoxBody("b", 2, 5, Vector2f(1, 1), 30.0f);
    a.SetBodyType(kRigidbodyType2DStatic);
    Wake(*a.GetGameObjectPtr());
    Wake(*b.GetGameObjectPtr());
    FixedJoint2D& weld = Add<FixedJoint2D>(*a.GetGameObjectPtr());
    weld.SetConnectedBody(b.GetInstanceID());
    auto* joint = static_cast<b2WeldJoint*>(weld.GetJoint());
    ASSERT_NE(nullptr, joint);
    const float thirty = 30.0f * 0.017453292f;
    // The reference is the angle of b less the angle of a: 30 - 0 degrees, about 0.5236 radians.
    EXPECT_NEAR(thirty, joint->GetReferenceAngle(), 1e-5f);
    EXPECT_EQ(0.0f, joint->GetStiffness()) << "frequency 0: a rigid weld";

    StepFor(10);
    EXPECT_NEAR(thirty, b.GetBody()->GetAngle(), 1e-3f) << "held at its angle under gravity";

    // Turned apart, then re-created keeping state: the old angle holds and pulls it back.
    b.SetRotation(80.0f);
    // Confirms that the turn reached Box2D. Otherwise the reference angle would come out as 30
    // degrees even if the joint had measured it anew.
    ASSERT_NEAR(80.0f * 0.017453292f, b.GetBody()->GetAngle(), 1e-5f);
    weld.ReCreate(false);
    // The re-creation destroyed the former Box2D joint, so the pointer has to be fetched again.
    joint = static_cast<b2WeldJoint*>(weld.GetJoint());
    ASSERT_NE(nullptr, joint);
    EXPECT_NEAR(thirty, joint->GetReferenceAngle(), 1e-5f);
    EXPECT_TRUE(weld.HasKeptAngle());

    // A new connected body takes the angle difference of the moment.
    Rigidbody2D& c = NewBoxBody("c", -2, 5, Vector2f(1, 1), -45.0f);
    Wake(*c.GetGameObjectPtr());
    // Changing the connected body drops the kept 30 degrees. The new reference is -45 - 0, about
    // -0.785 radians.
    weld.SetConnectedBody(c.GetInstanceID());
    joint = static_cast<b2WeldJoint*>(weld.GetJoint());
    ASSERT_NE(nullptr, joint);
    EXPECT_NEAR(-45.0f * 0.017453292f, joint->GetReferenceAngle(), 1e-5f);
}

TEST_F(FixedWheelJoint2DTest, StoredValuesAreClampedAndSpringsFollowTheirSettings)
{
    Rigidbody2D& a = NewBoxBody("a", 0, 5);
    Rigidbody2D& b = NewBoxBody("b", 0, 3);
    Wake(*a.GetGameObjectPtr());
    Wake(*b.GetGameObjectPtr());

    FixedJoint2D& weld = Add<FixedJoint2D>(*a.GetGameObjectPtr());
    // Values written through the stored form are brought into range: a damping ratio of 3 becomes
    // 1 and a frequency of -1 becomes 0.
    Configure<StoredFixedJoint2D>(weld, [](StoredFixedJoint2D& s) {
        s.dampingRatio = 3.0f;
        s.frequency = -1.0f;
    });
    EXPECT_EQ(1.0f, weld.GetDampingRatio());
    EXPECT_EQ(0.0f, weld.GetFrequency());
    Configure<StoredFixedJoint2D>(weld, [](StoredFixedJoint2D& s) { s.frequency = 5.0f; });
    weld.AwakeFromLoad(0x10);
    // Connected after the frequency is set to 5, so the joint is built as a spring with a
    // stiffness above zero.
    weld.SetConnectedBody(b.GetInstanceID());
    ASSERT_NE(nullptr, weld.GetJoint());
    EXPECT_GT(static_cast<b2WeldJoint*>(weld.GetJoint())->GetStiffness(), 0.0f);

    WheelJoint2D& wheel = Add<WheelJoint2D>(*a.GetGameObjectPtr());
    // One bad value per field: below zero, above the 1e6 ceiling, not a number, below the -1e6
    // floor and a negative force. Limits hold the finite ones, and NaN becomes 0.
    Configure<StoredWheelJoint2D>(wheel, [](StoredWheelJoint2D& s) {
        s.suspensionDampingRatio = -1.0f;
        s.suspensionFrequency = 2e6f;
        s.suspensionAngle = std::nanf("");
        s.motorSpeed = -2e6f;
        s.maximumMotorForce = -3.0f;
    });
    EXPECT_EQ(0.0f, wheel.GetSuspension().m_DampingRatio);
    EXPECT_EQ(1000000.0f, wheel.GetSuspension().m_Frequency);
    EXPECT_EQ(0.0f, wheel.GetSuspension().m_Angle);
    EXPECT_EQ(-1000000.0f, wheel.GetMotor().m_MotorSpeed);
    EXPECT_EQ(0.0f, wheel.GetMotor().m_MaximumMotorForce);
    Configure<StoredWheelJoint2D>(wheel, [](StoredWheelJoint2D& s) { s.suspensionAngle = 0.0f; });
    wheel.SetConnectedBody(b.GetInstanceID());
    ASSERT_NE(nullptr, wheel.GetJoint());
    // The axis follows the angle as (cos, sin), so 0 degrees gives (1, 0). The car test sees the
    // default axis along y.
    EXPECT_NEAR(1.0f, Box2DWheel(wheel)->GetLocalAxisA().x, 1e-6f) << "angle 0: the axis along x";
}

TEST_F(FixedWheelJoint2DTest, AMotorSpeedSetPastTheStoredRangeDrivesTheJointUnchanged)
{
    Rigidbody2D& chassis = NewBoxBody("chassis", 0, 5);
    Rigidbody2D& wheel = NewWheelBody("wheel", 0, 4);
    Wake(*chassis.GetGameObjectPtr());
    Wake(*wheel.GetGameObjectPtr());
    WheelJoint2D& joint = AddWheel(chassis, wheel, Vector2f(0, -1));
    ASSERT_NE(nullptr, joint.GetJoint());

    JointMotor2D motor;
    motor.m_MotorSpeed = 2e6f;
    joint.SetMotor(motor);
    // The setter does not apply the limit of one million that the stored form gets, so 2e6 stays
    // readable.
    EXPECT_EQ(2e6f, joint.GetMotor().m_MotorSpeed);
    EXPECT_FLOAT_EQ(2e6f * 0.017453292f, Box2DWheel(joint)->GetMotorSpeed());
    joint.ReCreate(false);
    // Re-creation does not clamp either. Both joints get 2e6 degrees per second converted to
    // radians, about 34907.
    EXPECT_FLOAT_EQ(2e6f * 0.017453292f, Box2DWheel(joint)->GetMotorSpeed());

    // Not finite: Box2D gets 0.
    motor.m_MotorSpeed = INFINITY;
    joint.SetMotor(motor);
    EXPECT_EQ(0.0f, Box2DWheel(joint)->GetMotorSpeed());
}
