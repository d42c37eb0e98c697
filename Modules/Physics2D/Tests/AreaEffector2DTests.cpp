// The area effector on headless worlds: one push per touching body and step with a magnitude in
// its range, the push point by force target, the collider mask, and stored data old and new.
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"

#include <cmath>
#include <set>

#include <box2d/b2_body.h>

#include "Modules/Physics2D/AreaEffector2D.h"

using namespace Physics2DTests;

namespace
{
    class AreaEffector2DTest : public Physics2DTest
    {
    protected:
        void SetUp() override
        {
            Physics2DTest::SetUp();
            Manager().SetGravity(Vector2f(0, 0));
        }

        // A static trigger area 20 wide around the origin, used by an area effector.
        AreaEffector2D& MakeArea(void (*edit)(StoredAreaEffector2D&))
        {
            GameObject& go = NewObject("area");
            BoxCollider2D& box = AddBox(go, Vector2f(20, 20));
            Configure<StoredCollider2D>(box, [](StoredCollider2D& s) {
                s.isTrigger = true;
                s.usedByEffector = true;
            });
            AreaEffector2D& effector = Add<AreaEffector2D>(go);
            Configure<StoredAreaEffector2D>(effector, edit);
            Wake(go);
            return effector;
        }

        // A dynamic body at (x, 0) with a box per size, each at its offset.
        Rigidbody2D& MakeBody(float x, std::initializer_list<std::pair<Vector2f, Vector2f>> boxes)
        {
            GameObject& go = NewObject("body", nullptr, Vector3f(x, 0, 0));
            Rigidbody2D& body = Add<Rigidbody2D>(go);
            for (const auto& [size, offset] : boxes)
                AddBox(go, size, offset);
            Wake(go);
            return body;
        }

        // The force of the last push, from the velocity the step added.
        static float PushOf(const Rigidbody2D& body, float vxBefore)
        {
            return (body.GetBody()->GetLinearVelocity().x - vxBefore) * body.GetBody()->GetMass() / 0.02f;
        }
    };
}

TEST_F(AreaEffector2DTest, EachBodyIsPushedOncePerStepWithOneDrawInTheRange)
{
    AreaEffector2D& area = MakeArea([](StoredAreaEffector2D& s) {
        s.useGlobalAngle = true;
        s.forceMagnitude = 10.0f;
        s.forceVariation = 5.0f;
    });
    Rigidbody2D& twoBoxes = MakeBody(-3, {{Vector2f(1, 1), Vector2f(0, 0)}, {Vector2f(1, 1), Vector2f(0, 1.5f)}});
    Rigidbody2D& oneBox = MakeBody(3, {{Vector2f(1, 1), Vector2f(0, 0)}});
    ASSERT_TRUE(Step());
    EXPECT_EQ(3u, area.GetContacts().size()) << "one record per touching collider";

    std::set<float> seen;
    for (int i = 0; i < 8; ++i)
    {
        const float before[2] = {twoBoxes.GetBody()->GetLinearVelocity().x, oneBox.GetBody()->GetLinearVelocity().x};
        ASSERT_TRUE(Step());
        const float pushTwo = PushOf(twoBoxes, before[0]);
        const float pushOne = PushOf(oneBox, before[1]);
        EXPECT_GE(pushTwo, 10.0f - 1e-3f);
        EXPECT_LT(pushTwo, 15.0f) << "two colliders of one body: one push";
        EXPECT_NEAR(pushTwo, pushOne, 1e-3f) << "one draw per step for every body";
        seen.insert(std::round(pushOne * 100.0f));
    }
    EXPECT_GT(seen.size(), 4u) << "the variation changes from step to step";
    EXPECT_EQ(0.0f, twoBoxes.GetBody()->GetLinearVelocity().y);
}

TEST_F(AreaEffector2DTest, TheForceTargetPicksThePushPoint)
{
    // Any target but 0 pushes at the fixtures' box, also a negative one the consistency check keeps.
    for (int32_t target : {0, 1, -1})
    {
        SCOPED_TRACE(target);
        static int32_t s_Target;
        s_Target = target;
        AreaEffector2D& area = MakeArea([](StoredAreaEffector2D& s) {
            s.useGlobalAngle = true;
            s.forceAngle = 90.0f;
            s.forceTarget = s_Target;
        });
        ASSERT_EQ(target, area.GetForceTarget()) << "kept by the consistency check";
        // Unequal boxes: the centre of mass is not the centre of their combined bounds.
        Rigidbody2D& body = MakeBody(0, {{Vector2f(2, 2), Vector2f(0, 0)}, {Vector2f(1, 1), Vector2f(2, 0)}});
        StepFor(3);
        const float spin = body.GetBody()->GetAngularVelocity();
        if (target == 0)
            EXPECT_NEAR(0.0f, spin, 1e-5f);
        else
            EXPECT_GT(spin, 1e-3f) << "pushed up right of its centre of mass";
        EXPECT_GT(body.GetBody()->GetLinearVelocity().y, 0.0f);
        DestroyRoots();
    }
}

TEST_F(AreaEffector2DTest, AnEmptyColliderMaskLetsNothingTouch)
{
    AreaEffector2D& area = MakeArea([](StoredAreaEffector2D& s) { s.colliderMask = 0; });
    Rigidbody2D& body = MakeBody(0, {{Vector2f(1, 1), Vector2f(0, 0)}});
    StepFor(3);
    EXPECT_TRUE(area.GetContacts().empty());
    EXPECT_EQ(0.0f, body.GetBody()->GetLinearVelocity().x);
}

TEST_F(AreaEffector2DTest, DragDampsTheTouchingBodies)
{
    MakeArea([](StoredAreaEffector2D& s) {
        s.forceMagnitude = 0.0f;
        s.drag = 5.0f;
        s.angularDrag = 5.0f;
    });
    Rigidbody2D& body = MakeBody(0, {{Vector2f(1, 1), Vector2f(0, 0)}});
    body.SetVelocity(Vector2f(4, 0));
    body.SetAngularVelocity(90.0f);
    StepFor(2);
    const float vx = body.GetBody()->GetLinearVelocity().x;
    const float w = body.GetBody()->GetAngularVelocity();
    ASSERT_TRUE(Step());
    EXPECT_NEAR(vx / (1.0f + 5.0f * 0.02f), body.GetBody()->GetLinearVelocity().x, 1e-4f);
    // The body's own angular drag (0.05) acts in the step as well.
    EXPECT_NEAR(w / (1.0f + 5.0f * 0.02f) / (1.0f + 0.05f * 0.02f), body.GetBody()->GetAngularVelocity(), 1e-4f);
}

TEST_F(AreaEffector2DTest, ABodyAtRestInTheAreaKeepsCountingTowardsSleep)
{
    // A push of nothing leaves the body at rest: the area wakes only a sleeping body, so the time
    // the body has rested so far still counts once the area stops acting.
    AreaEffector2D& area = MakeArea([](StoredAreaEffector2D& s) { s.forceMagnitude = 0.0f; });
    Rigidbody2D& body = MakeBody(0, {{Vector2f(1, 1), Vector2f(0, 0)}});
    StepFor(20);
    ASSERT_EQ(1u, area.GetContacts().size());
    ASSERT_TRUE(body.GetBody()->IsAwake());
    area.SetEnabled(false);
    StepFor(10);
    EXPECT_FALSE(body.GetBody()->IsAwake()) << "asleep half a second after it came to rest";
}

TEST_F(AreaEffector2DTest, OldDataReadsItsAngleAndTakesTheGlobalAngle)
{
    StoredAreaEffector2D* stored = Produce<StoredAreaEffector2D>();
    stored->version = 1;
    stored->forceAngle = 45.0f;
    stored->forceMagnitude = 7.0f;
    stored->forceTarget = 2;
    GameObject& go = NewObject("old");
    AreaEffector2D& effector = Add<AreaEffector2D>(go);
    ReadConverting(*stored, effector);
    EXPECT_EQ(45.0f, effector.GetForceAngle()) << "read from \"m_ForceDirection\"";
    EXPECT_EQ(7.0f, effector.GetForceMagnitude());
    EXPECT_TRUE(effector.GetUseGlobalAngle());
    effector.CheckConsistency();
    EXPECT_EQ(0, effector.GetForceTarget()) << "an unknown target is the body";

    stored->version = 2;
    stored->useGlobalAngle = false;
    stored->forceAngle = 400.0f;
    ReadConverting(*stored, effector);
    EXPECT_FALSE(effector.GetUseGlobalAngle());
    effector.CheckConsistency();
    EXPECT_EQ(359.9999f, effector.GetForceAngle());
    Object::DestroyObject(stored);

    // The current layout round-trips through the streamed writer.
    dynamic_array<uint8_t> bytes = WriteObject(effector);
    AreaEffector2D& copy = Add<AreaEffector2D>(NewObject("copy"));
    ReadObject(copy, bytes);
    EXPECT_EQ(359.9999f, copy.GetForceAngle());
    EXPECT_EQ(7.0f, copy.GetForceMagnitude());
}
