// Obstacle components carving in jobs on any number of workers: three boxes moved by "scripts"
// for 150 frames of the player-loop steps (carve jobs left in flight from the post-script step to
// the next update) with an agent walking among them leave the same tiles and the same agent pose
// with no job system and with 4 workers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Components/NavMeshObstacle.h"
#include "Modules/AI/Components/OffMeshLink.h"
#include "Modules/AI/Tests/CarvingTestFixture.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Transform/Transform.h"

// The game registers neither component class; these tests do.
LUDEX_IMPLEMENT_CLASS_FULL_IN_MODULE(NavMeshObstacle, Behaviour, 955311, "", "AI",
    &ProduceObjectOfType<NavMeshObstacle>, false, false, &NavMeshObstacle::InitializeClass, nullptr,
    &NavMeshObstacle::CleanupClass)
LUDEX_IMPLEMENT_MODULE_CLASS(OffMeshLink, Behaviour, 955312, "", "AI")

namespace
{
    // Returns an object that is not active yet, so components can be added and set up before
    // Activate() brings them to life. The transform is added first because the next line needs it
    // for the position.
    GameObject& NewObject(const Vector3f& position)
    {
        GameObject* go = Physics2DTests::Produce<GameObject>();
        go->Reset();
        AddComponent(*go, TypeOf<Transform>());
        go->QueryTransform()->SetLocalPosition(position);
        return *go;
    }

    // Appends the exact bits of a vector as two words, so the comparison allows no rounding
    // difference. The buffer starts at zero because the three floats fill only 12 of its 16 bytes;
    // without that the second word would hold random bits beside z.
    void AppendBytes(std::vector<uint64_t>& out, const Vector3f& v)
    {
        uint64_t bits[2] = {};
        std::memcpy(bits, &v, sizeof(v));
        out.push_back(bits[0]);
        out.push_back(bits[1]);
    }

    // Plays the whole scenario once and returns 18 words: a tile hash at each of the frames 9, 19
    // up to 149 (15 words), one after the final update, and two for the walker's position. Nothing
    // in it may depend on chance or on the wall clock, since two runs are compared word by word.
    std::vector<uint64_t> MoveObstacles()
    {
        NavMeshData data(kMemAI, kCreateObjectDefault);
        const std::vector<uint8_t> asset = nav_data_fuzz::FixtureAsset();
        nav_data_fuzz::Parse(asset.data(), asset.size(), data);
        // A new manager, so that both runs start from empty tables.
        CleanupNavMeshManager();
        InitializeNavMeshManager();
        // Taken after the manager was made anew; a reference from before would point to the
        // destroyed one.
        NavMeshManager& manager = *GetNavMeshManager();
        const int32_t surface = manager.LoadData(data, Vector3f::zero, Quaternionf::identity);
        std::vector<GameObject*> objects;
        std::vector<Transform*> boxes;
        for (int i = 0; i < 3; ++i)
        {
            // The boxes start at x 2, 5 and 8, all with z 2.
            GameObject& go = NewObject(Vector3f(2.0f + 3.0f * float(i), 0, 2));
            NavMeshObstacle& obstacle = *static_cast<NavMeshObstacle*>(AddComponent(go, TypeOf<NavMeshObstacle>()));
            obstacle.SetCarving(true);
            // Covers both ways of carving: boxes 0 and 1 carve at each move, box 2 only after it
            // has stood still.
            obstacle.SetCarveOnlyStationary(i == 2);
            obstacle.SetTimeToStationary(0.1f);
            obstacle.SetCenter(Vector3f(0, 0.5f, 0));
            go.Activate();
            objects.push_back(&go);
            boxes.push_back(go.QueryTransform());
        }
        GameObject& walker = NewObject(Vector3f(1, 0, 1));
        AddComponent(walker, TypeOf<NavMeshAgent>());
        walker.Activate();
        objects.push_back(&walker);
        // Set after activation, with the data already loaded, so that the agent has a mesh to be
        // placed on and to search for a path.
        walker.QueryComponent<NavMeshAgent>()->SetDestination(Vector3f(5, 3, 25));

        PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
        std::vector<uint64_t> hashes;
        // The moves are computed from the frame number, so both runs get the same ones. In frame 6
        // box 0 moves, as 6 % 3 is 0, to x = 1 + 12 % 18 = 13 and z = 1 + 42 % 28 = 15. Box 2
        // moves only in the first 20 of each 40 frames.
        for (int frame = 0; frame < 150; ++frame)
        {
            loop.slots[PlayerLoopCallbacks::kPreUpdateAIUpdate]();  // applies the previous frame's jobs
            // Hashed right after the update, when the previous frame's jobs are applied and no new
            // ones have started. At another point the hash could depend on how far the workers had
            // got.
            if (frame % 10 == 9)
                hashes.push_back(carve_fixture::HashTiles(manager, surface, data.tiles.size()));
            // The scripts: the third box moves in bursts, so it stops and carves in between.
            for (int i = 0; i < 3; ++i)
                if ((frame + i) % 3 == 0 && (i != 2 || frame % 40 < 20))
                    boxes[size_t(i)]->SetLocalPosition(
                        Vector3f(1.0f + float((frame * (i + 2)) % 18), 0, 1.0f + float((frame * 7 + i * 5) % 28)));
            loop.slots[PlayerLoopCallbacks::kPreLateUpdateAIUpdatePostScript]();  // jobs left in flight
        }
        // One more update without moves applies the jobs of frame 149, so the last hash includes
        // them and none is in flight when the objects are destroyed.
        loop.slots[PlayerLoopCallbacks::kPreUpdateAIUpdate]();
        hashes.push_back(carve_fixture::HashTiles(manager, surface, data.tiles.size()));
        AppendBytes(hashes, walker.QueryTransform()->GetPosition());
        // The components go first, while the manager and its surface still exist for them to sign
        // off from.
        for (GameObject* go : objects)
            DestroyObjectHighLevel(go);
        // The loaded tiles read the bytes of the local data, so the surface must be gone before
        // this function returns.
        manager.RemoveSurface(surface);
        return hashes;
    }

    class NavMeshObstacleConcurrent : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureEngineStarted(); }
        void SetUp() override
        {
            // Gives each test its own reset time manager in the global context. Both runs inside
            // the test share it, so they see the same time settings.
            m_Time = Physics2DTests::Produce<TimeManager>();
            m_Time->Reset();
            m_Time->ResetTime(true);
            m_Time->SetTimeActive(false);
            SetManagerInContext(kTimeManager, m_Time);
        }
        void TearDown() override
        {
            // TearDown also runs after a failed assertion, so the flag tells whether the job
            // system was really started. Its threads are stopped before the system is destroyed.
            if (m_Jobs)
            {
                StopJobSystem();
                DestroyJobSystem();
            }
            // The context lets go of the time manager before the object is destroyed, so no one
            // can fetch a dead pointer.
            SetManagerInContext(kTimeManager, nullptr);
            Object::DestroyObject(m_Time);
        }
        TimeManager* m_Time = nullptr;
        bool m_Jobs = false;
    };
}

TEST_F(NavMeshObstacleConcurrent, MovingObstaclesCarveTheSameTilesWithAnyWorkerCount)
{
    // The serial run must come first, as there is no job system until the queues are created
    // below.
    const std::vector<uint64_t> serial = MoveObstacles();
    ASSERT_GT(serial.size(), 4u);
    // Guards against a test that passes because nothing was carved: entry 0 is frame 9 and entry 9
    // of the 18 is frame 99, and their tiles must differ.
    EXPECT_NE(serial.front(), serial[serial.size() / 2]);
    CreateJobQueue("Job", "Worker", 4);
    CreateBackgroundJobQueue();
    CreateBatchedJobs();
    // Set only after all three parts exist, because TearDown takes them down together.
    m_Jobs = true;
    const std::vector<uint64_t> jobs = MoveObstacles();
    // A fatal check, since the loop below uses one index for both lists.
    ASSERT_EQ(serial.size(), jobs.size());
    // The index printed on failure leads to the place: below 15 it is the hash of frame 10 * i +
    // 9, 15 is the final tiles, 16 and 17 are the walker's position.
    for (size_t i = 0; i < serial.size(); ++i)
        EXPECT_EQ(serial[i], jobs[i]) << i;
}
