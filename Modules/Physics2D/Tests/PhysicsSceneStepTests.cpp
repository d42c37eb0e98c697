// The scene step on headless worlds: bodies fall and rest on static ground, poses reach the
// transforms parents first, sleeping roots stay untouched and broken poses are repaired.
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"

#include <cmath>

#include <box2d/b2_body.h>
#include <box2d/b2_world.h>

#include "Testing/LogCapture.h"

using namespace Physics2DTests;

namespace
{
    class PhysicsSceneStepTest : public Physics2DTest
    {
    };
}

TEST_F(PhysicsSceneStepTest, BoxFallsOntoStaticGroundAndRests)
{
    MakeGround();
    GameObject& box = NewObject("box", nullptr, Vector3f(0, 3, 5));
    Add<Rigidbody2D>(box);
    AddBox(box, Vector2f(1, 1));
    Wake(box);
    Rigidbody2D& body = *box.QueryComponent<Rigidbody2D>();
    ASSERT_NE(nullptr, body.GetBody());

    StepFor(200);
    const Vector3f p = box.QueryTransform()->GetPosition();
    // Resting on the ground's top at y = 0 with the two contact skins between.
    EXPECT_NEAR(0.5f, p.y, 0.05f);
    EXPECT_NEAR(0.0f, p.x, 1e-3f);
    EXPECT_EQ(5.0f, p.z) << "the step keeps the transform's z";
    EXPECT_TRUE(body.IsSleeping());
}
