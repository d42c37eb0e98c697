// Queries made on other threads (the lens flares' visibility jobs cast their rays there) leave moved
// transforms alone even when the settings sync them automatically: the main thread syncs them
// before the jobs run.
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"

#include <thread>

#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Transform/Transform.h"

using namespace Physics2DTests;

namespace
{
    class Queries2DConcurrent : public Physics2DTest
    {
    };
}

TEST_F(Queries2DConcurrent, AQueryOnAnotherThreadLeavesTheSyncToTheMainThread)
{
    Manager().SetAutoSyncTransforms(true);
    GameObject& box = NewObject("box");
    AddBox(box, Vector2f(1, 1));
    Wake(box);
    IPhysics2D& physics = Manager();
    // A ray along the depth axis through (x, 0), cast on a thread of its own.
    auto rayAt = [&](float x) {
        GameObject* hit = nullptr;
        std::thread job([&] { hit = physics.RaycastGameObject(box, Vector3f(x, 0, -10), Vector3f(0, 0, 1), 20, -1); });
        job.join();
        return hit;
    };
    EXPECT_EQ(&box, rayAt(0));
    box.QueryTransform()->SetPosition(Vector3f(4, 0, 0));
    EXPECT_EQ(&box, rayAt(0)) << "the job's query moved the body";
    EXPECT_EQ(nullptr, rayAt(4));
    physics.AutoSyncTransforms();
    EXPECT_EQ(nullptr, rayAt(0));
    EXPECT_EQ(&box, rayAt(4));
}
