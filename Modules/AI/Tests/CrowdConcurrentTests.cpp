// The crowd step's job phases on any number of workers: 1,000 steps of a crowd crossing a mesh
// with holes and a moving box give the same positions with no job system and with 7 workers.
#include <gtest/gtest.h>

#include <vector>

#include "Modules/AI/Tests/CrowdTestFixture.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
    // Runs the same seeded crowd twice, first with no job system and then with job workers, and
    // compares what the two runs recorded. RunCrowdSteps builds its own world and restarts its own
    // random sequence, so the second call takes nothing over from the first. The fixture starts
    // the job system between the runs and stops it afterwards, also when a failed assertion leaves
    // the test early. Hashes are compared for equality, so a difference in a single bit of a
    // position counts.
    constexpr int kCrowdJobAgents = 60;
    constexpr int kCrowdJobSteps = 1000;

    struct CrowdJobRun
    {
        std::vector<uint64_t> hashes;
        int rows = 0;
        int arrivals = 0;
    };

    CrowdJobRun RunCrowdSteps()
    {
        crowd_fixture::CrowdWorld world(8);
        CrowdManager& crowd = world.crowd;
        uint32_t seed = 185;
        // The upper 24 bits over 2^24 give a float in [0, 1), so next() * 3.0f cut to an integer
        // is 0, 1 or 2.
        const auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1u << 24);
        };
        std::vector<CrowdHandle> handles;
        // A point in a hole gives handle 0, so points are drawn until 60 agents are placed.
        while (int(handles.size()) < kCrowdJobAgents)
        {
            CrowdAgentParams params;
            params.radius = 0.3f + 0.2f * next();
            params.maxSpeed = 2.0f + 2.0f * next();
            params.priority = uint8_t(40 + int(next() * 3.0f));
            params.obstacleAvoidanceType = uint8_t(next() * 5.0f);
            params.updateFlags = uint8_t(params.obstacleAvoidanceType ? kCrowdUpdateAvoidance : 0) |
                kCrowdUpdateAutoBraking | kCrowdUpdateAutoRepath | kCrowdUpdateAutoTraverse;
            const CrowdHandle h = crowd.AddAgent(Vector3f(next() * 80.0f, 0, next() * 80.0f), params, 0xFFFFFFFFu, 0);
            if (h)
                handles.push_back(h);
        }
        const CrowdHandle box = crowd.AddObstacle();
        crowd.SetBoxObstacleShape(box, Vector3f(1, 1, 1), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
        CrowdJobRun run;
        for (int step = 0; step < kCrowdJobSteps; ++step)
        {
            const float t = float(step) / 30.0f;
            // 0.1 a step is 3 units a second at 30 steps a second. Every 300 steps the box jumps
            // from x = 49.9 back to 20.
            crowd.MoveObstacle(box, Vector3f(20.0f + float(step % 300) * 0.1f, 0, 20.0f), Vector3f(3, 0, 0));
            for (CrowdHandle h : handles)
            {
                const CrowdAgent& agent = *crowd.GetAgent(h);
                // After step 0 only an agent with no pending request and under 0.2 left gets a new
                // goal; a negative distance is no arrival.
                if (step == 0 ||
                    (agent.targetState == kCrowdTargetNone && agent.remainingDistance >= 0.0f &&
                        agent.remainingDistance < 0.2f))
                {
                    run.arrivals += step > 0 ? 1 : 0;
                    crowd.RequestMoveTarget(h, Vector3f(next() * 80.0f, 0, next() * 80.0f));
                }
            }
            crowd.Update(1.0f / 30.0f + (t > 10.0f ? 0.01f : 0.0f));
            if (step % 50 == 49)
                run.hashes.push_back(crowd_fixture::HashCrowdState(crowd, handles.data(), int(handles.size())));
        }
        run.rows = crowd.GetLastRowCount();
        return run;
    }

    class CrowdConcurrent : public ::testing::Test
    {
    protected:
        void TearDown() override { StopCrowdJobs(); }
        void StartCrowdJobs(int workers)
        {
            CreateJobQueue("Job", "Worker", workers);
            CreateBackgroundJobQueue();
            CreateBatchedJobs();
            m_Jobs = true;
        }
        void StopCrowdJobs()
        {
            // Lets TearDown run after the test has already stopped the jobs.
            if (!m_Jobs)
                return;
            StopJobSystem();
            DestroyJobSystem();
            m_Jobs = false;
        }
        bool m_Jobs = false;
    };
}

TEST_F(CrowdConcurrent, StepsGiveTheSameStateWithAnyWorkerCount)
{
    const CrowdJobRun serial = RunCrowdSteps();
    EXPECT_EQ(1, serial.rows);
    // A crowd that never moved would match itself in both runs, so movement is checked first.
    EXPECT_NE(serial.hashes.front(), serial.hashes.back());
    EXPECT_GT(serial.arrivals, 40) << serial.arrivals;
    StartCrowdJobs(7);
    const CrowdJobRun jobs = RunCrowdSteps();
    StopCrowdJobs();
    // Sixty agents in six rows show that the work was really split.
    EXPECT_EQ(6, jobs.rows);
    EXPECT_EQ(serial.arrivals, jobs.arrivals);
    ASSERT_EQ(serial.hashes.size(), jobs.hashes.size());
    for (size_t i = 0; i < serial.hashes.size(); ++i)
        EXPECT_EQ(serial.hashes[i], jobs.hashes[i]) << "after step " << (i + 1) * 50;
}
