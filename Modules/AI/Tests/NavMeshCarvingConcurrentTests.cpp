// Carve jobs on any number of workers: boxes moving over the fixture for 120 frames, carved in jobs
// between the post-script step and the next update, leave the same tiles with no job system and
// with 4 workers. Loading navigation data while jobs are in flight finishes and applies them first.
#include <gtest/gtest.h>

#include <vector>

#include "Modules/AI/Tests/CarvingTestFixture.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Testing/LogCapture.h"

namespace
{
    // Runs the same scripted 120 frames whatever job system exists and returns 13 tile hashes: one
    // after each of frames 9, 19 and so on to 119, and one for the final state. Nothing here is
    // random or timed, so two runs can differ only through the carving itself.
    std::vector<uint64_t> RunCarving()
    {
        carve_fixture::CarveWorld world;
        carve_fixture::BoxObstacle boxes[3];
        int32_t handles[3] = {-1, -1, -1};
        for (int i = 0; i < 3; ++i)
            world.Carving().AddObstacle(boxes[i], handles[i]);
        std::vector<uint64_t> hashes;
        for (int frame = 0; frame < 120; ++frame)
        {
            world.manager.Update();  // applies the previous frame's jobs
            // Hashing right after Update sees the tiles with the previous frame's jobs applied and
            // none yet scheduled for this frame, so worker timing can't show in the hash.
            if (frame % 10 == 9)
                hashes.push_back(world.Hash());
            // One box moves per frame: box 0 in frame 0, box 2 in frame 1, box 1 in frame 2. The
            // remainders keep x within 1 to 18 and z within 1 to 28.
            for (int i = 0; i < 3; ++i)
                if ((frame + i) % 3 == 0)
                    boxes[i].MoveTo(Vector3f(1.0f + float((frame * (i + 2)) % 18), 0.5f + float(i) * 0.1f,
                        1.0f + float((frame * 7 + i * 5) % 28)));
            world.Carving().PrepareCarveJobs();
            world.Carving().ScheduleCarveJobs();  // left in flight, as in play
        }
        // The jobs scheduled in frame 119 have no later Update to apply them, so they are applied
        // here before the last hash.
        world.Carving().ApplyCarveResults();
        hashes.push_back(world.Hash());
        for (int32_t& handle : handles)
            world.Carving().RemoveObstacle(handle);
        return hashes;
    }

    class CarvingConcurrent : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureEngineStarted(); }
        // Runs after a failed assertion too, so workers never outlive their test. A test that
        // never called StartJobs has nothing to stop.
        void TearDown() override
        {
            if (!m_Jobs)
                return;
            StopJobSystem();
            DestroyJobSystem();
            m_Jobs = false;
        }
        void StartJobs(int workers)
        {
            CreateJobQueue("Job", "Worker", workers);
            CreateBackgroundJobQueue();
            CreateBatchedJobs();
            m_Jobs = true;
        }
        bool m_Jobs = false;
    };
}

TEST_F(CarvingConcurrent, MovingBoxesCarveTheSameTilesWithAnyWorkerCount)
{
    // The serial run has to come before StartJobs, while no job system exists.
    const std::vector<uint64_t> serial = RunCarving();
    ASSERT_GT(serial.size(), 2u);
    // Guards against an empty comparison: if the boxes carved nothing, both runs would match
    // trivially. This compares the hashes of frames 9 and 69.
    EXPECT_NE(serial.front(), serial[serial.size() / 2]);
    StartJobs(4);
    const std::vector<uint64_t> jobs = RunCarving();
    ASSERT_EQ(serial.size(), jobs.size());
    // A reported index i below 12 stands for frame 10 * i + 9, so 3 means frame 39; index 12 is
    // the final state.
    for (size_t i = 0; i < serial.size(); ++i)
        EXPECT_EQ(serial[i], jobs[i]) << i;
}

TEST_F(CarvingConcurrent, LoadingDataAppliesTheCarveJobsInFlightFirst)
{
    StartJobs(2);
    carve_fixture::CarveWorld world;
    carve_fixture::BoxObstacle box;
    box.MoveTo(Vector3f(5, 0.5f, 12));
    int32_t handle = -1;
    world.Carving().AddObstacle(box, handle);
    for (const bool damaged : {true, false})
    {
        SCOPED_TRACE(damaged ? "refused data" : "loaded data");
        // The second pass moves the box from x 5 to 7, because an unchanged obstacle yields no
        // carve jobs and the check for jobs in flight would fail.
        box.MoveTo(Vector3f(damaged ? 5.0f : 7.0f, 0.5f, 12));
        world.Carving().PrepareCarveJobs();
        world.Carving().ScheduleCarveJobs();
        ASSERT_TRUE(world.Carving().HasJobsInFlight());
        // The jobs read the surface records that a load inserts into.
        NavMeshData copy{kMemAI, kCreateObjectDefault};
        copy.buildSettings = world.data.buildSettings;
        copy.tiles = world.data.tiles;
        // One bad tile header is enough to have the whole load refused with handle 0.
        if (damaged)
            reinterpret_cast<NavMeshDataHeader*>(copy.tiles[1].bytes.data())->magic = 1;
        LogCapture log;
        const int32_t second = world.manager.LoadData(copy, Vector3f::zero, Quaternionf::identity);
        EXPECT_EQ(damaged, second == 0);
        // Holds for the refused load as well: the jobs are finished before the outcome of the load
        // matters.
        EXPECT_FALSE(world.Carving().HasJobsInFlight());
        EXPECT_FALSE(world.Walkable(box.centre - Vector3f(0, 0.5f, 0)));
        if (second != 0)
            world.manager.RemoveSurface(second);
    }
    world.Carving().RemoveObstacle(handle);
    // One more full round after the removal, ending in an apply, so that no job is in flight when
    // the world is destroyed.
    world.Carving().PrepareCarveJobs();
    world.Carving().ScheduleCarveJobs();
    world.Carving().ApplyCarveResults();
}
