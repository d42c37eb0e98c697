// The shadowed-cube scene with worker threads: the light's fitting job runs on a worker and the
// picture is the same golden. The software rasterizer draws on the calling thread here, so that
// only the engine's own threads run.
#include <cstdlib>

#include "Runtime/Camera/Tests/ShadowMapGLESTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"

class ShadowMapGLESConcurrentTest : public ShadowMapGLESTest
{
protected:
    void SetUp() override
    {
        setenv("LP_NUM_THREADS", "0", 1);
        ShadowMapGLESTest::SetUp();
    }
    void TearDown() override
    {
        ShadowMapGLESTest::TearDown();
        setenv("LP_NUM_THREADS", "2", 1);
    }
};

TEST_F(ShadowMapGLESConcurrentTest, ShadowMapWithWorkersMatchesTheGolden)
{
    const bool hadQueue = JobQueueExists();
    const int previousWorkers = hadQueue ? GetJobQueueWorkerThreadCount() : 0;
    if (hadQueue)
        DestroyJobQueue();
    CreateJobQueue("Job", "Worker", 3);
    for (int round = 0; round < 3; ++round)
        RenderShadowedCubeScene(*this);
    DestroyJobQueue();
    if (hadQueue)
        CreateJobQueue("Job", "Worker", previousWorkers);
}
