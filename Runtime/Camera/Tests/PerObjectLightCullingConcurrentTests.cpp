// Per-object light lists built on worker threads equal those built without workers.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Camera/Tests/PerObjectLightTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"

using namespace PerObjectLightTests;

namespace
{
    struct Lists
    {
        std::vector<uint32_t> offsets;
        std::vector<int32_t> indices;
        std::vector<float> scores;
        bool operator==(const Lists&) const = default;
    };

    Lists CullOnce(const std::vector<RenderNode>& nodes, const LightList& lights)
    {
        PerObjectLights out;
        CullPerObjectLights(1, nodes.data(), int32_t(nodes.size()), lights.active, out);
        SyncFence(out.fence);
        Lists lists;
        lists.offsets.assign(out.offsets.begin(), out.offsets.end());
        for (const PerObjectLightPair& pair : out.pairs)
        {
            lists.indices.push_back(pair.lightIndex);
            lists.scores.push_back(pair.score);
        }
        return lists;
    }
}

TEST(PerObjectLightsConcurrent, SameListsWithAnyWorkerCount)
{
    std::vector<RenderNode> nodes;
    LightList lights;
    MakeScene(3000, 48, 40.0f, nodes, lights);
    const bool hadQueue = JobQueueExists();
    const int previousWorkers = hadQueue ? GetJobQueueWorkerThreadCount() : 0;
    if (hadQueue)
        DestroyJobQueue();
    const Lists serial = CullOnce(nodes, lights);
    ASSERT_GT(serial.indices.size(), nodes.size());
    for (int workers : {1, 7})
    {
        CreateJobQueue("Job", "Worker", workers);
        for (int round = 0; round < 5; ++round)
            ASSERT_TRUE(serial == CullOnce(nodes, lights)) << workers << " workers, round " << round;
        DestroyJobQueue();
    }
    if (hadQueue)
        CreateJobQueue("Job", "Worker", previousWorkers);
}
