// The kit's steps run as jobs: a falling pile gives the same poses and messages, bit for bit, with
// no job system, one worker and several; also on a mesh floor, with convex mesh bodies and a
// character controller walking through the pile between steps.
#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/Tests/PhysicsMeshFixtures.h"

#include <cstring>

#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"

using namespace PhysicsTests;

namespace
{
    // Each run builds its own world and, if asked, its own job system, and takes both down again,
    // so two outcomes differ only through the number of workers.
    class PhysicsStepConcurrent : public PhysicsMeshTest
    {
    protected:
        struct Outcome
        {
            // Seven words for each body, position and then rotation: 168 for the 24 bodies, 175
            // when the walker is added at the end.
            std::vector<uint32_t> poseBits;
            std::vector<std::string> messages;
        };

        // A pile of boxes and balls dropped on a ground, stepped 120 times.
        Outcome RunPile(int workers, bool meshes = false)
        {
            // A negative count means no job system at all, which is the baseline the threaded runs
            // are compared with.
            if (workers >= 0)
            {
                CreateJobQueue("Job", "Worker", workers);
                CreateBackgroundJobQueue();
                CreateBatchedJobs();
            }
            // A fresh kit scene each run: Bullet's broad phase keeps the shape of its history.
            PhysicsManager::RecreateEmptyScenes();
            // The ground box is 1 high, so a centre at -0.5 puts its top at 0, the height the mesh
            // floor is placed at.
            GameObject& ground = NewObject("ground", nullptr, Vector3f(0, meshes ? 0.0f : -0.5f, 0));
            if (meshes)
                Add<MeshCollider>(ground).SetSharedMesh(&FloorMesh(10.0f));
            else
                AddBox(ground, Vector3f(20, 1, 20));
            Probe(ground);
            Wake(ground);
            std::vector<Rigidbody*> bodies;
            for (int i = 0; i < 24; ++i)
            {
                const std::string name = "body" + std::to_string(i);
                // Bodies fall in three columns 0.7 apart, each 0.9 higher than the one before:
                // body 0 starts at (-0.7, 1.0, 0) and body 5 at (0.7, 5.5, 0.3).
                GameObject& go = NewObject(name.c_str(), nullptr,
                    Vector3f(float(i % 3) * 0.7f - 0.7f, 1.0f + float(i) * 0.9f, float(i % 2) * 0.3f));
                if (i % 2)
                    AddSphere(go, 0.4f);
                else if (meshes)
                {
                    MeshCollider& hull = Add<MeshCollider>(go);
                    // PhysX doesn't simulate triangle meshes on moving dynamic bodies, so these
                    // meshes have to be convex hulls.
                    hull.SetConvex(true);
                    hull.SetSharedMesh(&BoxMesh(0.4f));
                }
                else
                    AddBox(go, Vector3f(0.8f, 0.8f, 0.8f));
                bodies.push_back(&Add<Rigidbody>(go));
                Probe(go);
                Wake(go);
            }
            CharacterController* walker = nullptr;
            if (meshes)
            {
                GameObject& go = NewObject("walker", nullptr, Vector3f(-4, 1.1f, 0));
                walker = &Add<CharacterController>(go);
                walker->SetRadius(0.4f);
                Wake(go);
            }
            for (int step = 0; step < 120; ++step)
            {
                // Over 120 steps this asks for 7.2 along x, from -4 to 3.2 if nothing blocks,
                // which leads through the columns around 0. The downward part keeps the walker on
                // the floor.
                if (walker)
                    walker->Move(Vector3f(0.06f, -0.1f, 0.0f));
                Step();
            }
            Outcome outcome;
            // The walker has no Rigidbody, so a null entry stands for it in the loop below.
            if (walker)
                bodies.push_back(nullptr);
            for (Rigidbody* body : bodies)
            {
                const Transform& t = *(body ? body->GetGameObject() : walker->GetGameObject()).QueryTransform();
                const Vector3f p = t.GetPosition();
                const Quaternionf q = t.GetRotation();
                for (float f : {p.x, p.y, p.z, q.x, q.y, q.z, q.w})
                {
                    uint32_t bits;
                    // Comparing bits is stricter than comparing floats: 0.0 and -0.0 count as
                    // different.
                    std::memcpy(&bits, &f, 4);
                    outcome.poseBits.push_back(bits);
                }
            }
            // Copied before the objects are destroyed, so messages caused by their removal can't
            // get in.
            outcome.messages = Messages();
            DestroyRoots();
            if (workers >= 0)
            {
                // The objects are gone by now, so no scene work still needs the workers when they
                // stop.
                StopJobSystem();
                DestroyJobSystem();
            }
            ClearLog();
            return outcome;
        }
    };
}

TEST_F(PhysicsStepConcurrent, APileComesOutTheSameWithAnyNumberOfWorkers)
{
    const Outcome inline0 = RunPile(-1);
    // Two empty lists would compare equal, so the baseline has to contain messages for the
    // comparison to mean anything.
    ASSERT_FALSE(inline0.messages.empty());
    for (int workers : {1, 4})
    {
        const Outcome threaded = RunPile(workers);
        EXPECT_EQ(inline0.poseBits, threaded.poseBits) << workers;
        EXPECT_EQ(inline0.messages, threaded.messages) << workers;
    }
}

TEST_F(PhysicsStepConcurrent, AMeshFloorWithHullsAndAWalkerComesOutTheSameWithAnyNumberOfWorkers)
{
    const Outcome inline0 = RunPile(-1, true);
    ASSERT_FALSE(inline0.messages.empty());
    for (int workers : {1, 4})
    {
        const Outcome threaded = RunPile(workers, true);
        EXPECT_EQ(inline0.poseBits, threaded.poseBits) << workers;
        EXPECT_EQ(inline0.messages, threaded.messages) << workers;
    }
}
