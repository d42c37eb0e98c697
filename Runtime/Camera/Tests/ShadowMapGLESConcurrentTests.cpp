// The shadowed-cube scene with worker threads: the light's fitting job runs on a worker and the
// picture is the same golden.
#include "Runtime/Camera/Tests/ShadowMapGLESTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"

TEST_F(ShadowMapGLESTest, ShadowMapConcurrentWithWorkersMatchesTheGolden)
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
