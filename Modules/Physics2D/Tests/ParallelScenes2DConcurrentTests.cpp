// Several physics scenes stepped together: with the job option on and job workers, their Box2D
// steps run as parallel jobs, and every body ends where the serial steps put it, bit for bit.
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"

#include <cstring>
#include <memory>
#include <vector>

#include <box2d/b2_body.h>
#include <box2d/b2_world.h>

#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Testing/LogCapture.h"

using namespace Physics2DTests;

namespace
{
    // Runs the same piles of boxes with the job option off, with it on but no job system, and with
    // it on and seven workers, and compares one hash over the resulting body states. The fixture
    // creates the job system on demand, and a flag tells teardown whether there is one to stop.
    // RunPiles builds its scenes afresh on each call and removes its objects again, so the runs of
    // one test start alike. A second test checks that a rejected call moves nothing.
    class ParallelScenes2DConcurrent : public Physics2DTest
    {
    protected:
        void TearDown() override
        {
            // The workers are stopped before the base fixture takes down the physics state that
            // their jobs work on.
            StopJobs();
            Physics2DTest::TearDown();
        }

        void StartJobs(int workers)
        {
            CreateJobQueue("Job", "Worker", workers);
            CreateBackgroundJobQueue();
            CreateBatchedJobs();
            // Set after the queues exist, so that StopJobs tears down only what was really
            // created.
            m_Jobs = true;
        }
        void StopJobs()
        {
            // Makes the call harmless in tests that never started jobs, and on a second call.
            if (!m_Jobs)
                return;
            StopJobSystem();
            DestroyJobSystem();
            m_Jobs = false;
        }

        void UseMultithreading(bool on)
        {
            Configure<StoredPhysics2DSettings>(Settings(), [on](StoredPhysics2DSettings& s) {
                s.gravity = Vector2f(0, -9.81f);
                s.jobOptions.useMultithreading = on;
            });
            // The stored values are changed first, then the settings object is awoken again to
            // take them up.
            Settings().AwakeFromLoad(0);
        }

        // Four scenes with worlds of their own, each a ground and a pile of boxes whose columns
        // differ per scene; steps them together and hashes every body's pose and velocity.
        uint64_t RunPiles(int steps)
        {
            const int kScenes = 4;
            RuntimeSceneManager local;
            std::vector<PhysicsScene2D*> scenes;
            std::vector<GameObject*> roots;
            for (int s = 0; s < kScenes; ++s)
            {
                LudexScene* scene = local.CreateScene(kMemSceneManager, core::string(), core::string(), nullptr, -1,
                    kLocalPhysics2D);
                GameObject& ground = NewObject("ground", nullptr, Vector3f(0, -0.5f, 0));
                AddBox(ground, Vector2f(20, 1));
                LudexScene::AddRoot(*scene, *ground.QueryTransform());
                Wake(ground);
                roots.push_back(&ground);
                for (int i = 0; i < 30; ++i)
                {
                    // The column count is 3 + s, so scene 0 has 3 columns of 10 rows and scene 3
                    // has 6 columns of 5. In scene 0, box 7 gets column 1 and row 2, which puts it
                    // at x = -0.7 and y = 2.8, with 49 % 40 = 9 as its last argument. Columns are
                    // 0.3 apart while boxes are 1 wide, so neighbours start out overlapping and
                    // the solver has contacts to work on from the start.
                    const int column = i % (3 + s), row = i / (3 + s);
                    GameObject& box = NewObject("box", nullptr,
                        Vector3f(0.3f * float(column) - 1.0f, 0.6f + 1.1f * float(row), 0), float(i * 7 % 40));
                    Add<Rigidbody2D>(box);
                    AddBox(box, Vector2f(1, 1));
                    LudexScene::AddRoot(*scene, *box.QueryTransform());
                    Wake(box);
                    roots.push_back(&box);
                }
                scenes.push_back(Manager().GetPhysicsScene(scene->GetPhysicsScene2DHandle()));
                // Each scene needs a world of its own; sharing the fixture's default scene would
                // leave nothing to step in parallel.
                EXPECT_NE(&Scene(), scenes.back());
            }
            // An empty slot is skipped.
            scenes.push_back(nullptr);
            for (int step = 0; step < steps; ++step)
                EXPECT_TRUE(Manager().SimulateScenes(scenes.data(), int(scenes.size()), 0.02f));

            // Each byte is xored in before the multiplication, so the result depends on the order
            // of the bytes as well as their values. The scenes are visited in creation order and
            // the bodies in Box2D's list order, which must therefore also agree between runs.
            uint64_t hash = 1469598103934665603ull;
            for (PhysicsScene2D* scene : scenes)
            {
                if (!scene)
                    continue;
                for (b2Body* body = scene->GetWorld()->GetBodyList(); body; body = body->GetNext())
                {
                    const float values[] = {body->GetPosition().x, body->GetPosition().y, body->GetAngle(),
                        body->GetLinearVelocity().x, body->GetLinearVelocity().y, body->GetAngularVelocity()};
                    unsigned char bytes[sizeof(values)];
                    // Hashing the raw bytes makes the comparison exact: a difference in the last
                    // bit of one float, or 0 against -0, changes the input.
                    std::memcpy(bytes, values, sizeof(values));
                    for (unsigned char b : bytes)
                        hash = (hash ^ b) * 1099511628211ull;
                }
            }
            // The hash is complete by now, because the bodies go away with their objects. The
            // objects are destroyed while the local scene manager that owns their scenes is still
            // alive.
            for (GameObject* go : roots)
                Destroy(*go);
            return hash;
        }

        bool m_Jobs = false;
    };
}

TEST_F(ParallelScenes2DConcurrent, ScenesSteppedAsJobsMatchTheSerialStepsBitForBit)
{
    UseMultithreading(false);
    // 1000 steps of 0.02 make 20 simulated seconds, giving a tiny difference in the solver plenty
    // of time to grow into a visible one.
    const uint64_t serial = RunPiles(1000);
    // Guards against a hash that is blind to motion: one step and a thousand steps must differ, or
    // the equalities below would prove nothing.
    EXPECT_NE(serial, RunPiles(1)) << "the piles move";

    UseMultithreading(true);
    EXPECT_EQ(serial, RunPiles(1000)) << "no job system: the steps run one after another";

    StartJobs(7);
    ASSERT_EQ(7, GetJobQueueWorkerThreadCount());
    EXPECT_EQ(serial, RunPiles(1000)) << "7 workers";
}

TEST_F(ParallelScenes2DConcurrent, BadCallsStepNoScene)
{
    StartJobs(3);
    UseMultithreading(true);
    GameObject& ground = MakeGround();
    GameObject& box = NewObject("box", nullptr, Vector3f(0, 3, 0));
    Add<Rigidbody2D>(box);
    AddBox(box, Vector2f(1, 1));
    Wake(box);
    // The same pointer fills both slots, so a count of 2 gives a duplicate while a count of 1
    // gives a valid list.
    PhysicsScene2D* scenes[] = {&Scene(), &Scene()};
    {
        LogCapture log;
        EXPECT_FALSE(Manager().SimulateScenes(scenes, 2, 0.02f));
        EXPECT_TRUE(log.Contains(
            "2D Physics Simulate(...) was given the same physics scene twice.  This is not supported "
            "therefore the simulation was not run."));
        // With a count of 1 the duplicate is out of view, leaving the negative time as the reason
        // for the refusal.
        EXPECT_FALSE(Manager().SimulateScenes(scenes, 1, -1.0f));
        EXPECT_TRUE(log.Contains(
            "2D Physics Simulate(...) was called with a negative time.  This is not supported "
            "therefore the simulation was not run."));
    }
    // Compared exactly, since a refused call must not move the box at all.
    EXPECT_EQ(3.0f, box.QueryTransform()->GetPosition().y);
    // The same scene with a valid time does step, which shows that the refusals above came from
    // the arguments. One step under the gravity of -9.81 lowers the box by about 0.004.
    EXPECT_TRUE(Manager().SimulateScenes(scenes, 1, 0.02f));
    EXPECT_LT(box.QueryTransform()->GetPosition().y, 3.0f);
    Destroy(box);
    Destroy(ground);
}
