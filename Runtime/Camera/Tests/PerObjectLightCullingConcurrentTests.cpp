// Per-object light lists built on worker threads equal those built without workers.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Tests/PerObjectLightTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"

using namespace PerObjectLightTests;

namespace
{
    // A plain copy of one cull's result. The defaulted comparison goes element by element and
    // compares the scores exactly, without a tolerance, so a different order or rounding on the
    // workers counts as a failure.
    struct Lists
    {
        std::vector<uint32_t> offsets;
        std::vector<int32_t> indices;
        std::vector<float> scores;
        bool operator==(const Lists&) const = default;
    };

    Lists ToLists(const PerObjectLights& out)
    {
        Lists lists;
        lists.offsets.assign(out.offsets.begin(), out.offsets.end());
        for (const PerObjectLightPair& pair : out.pairs)
        {
            lists.indices.push_back(pair.lightIndex);
            lists.scores.push_back(pair.score);
        }
        return lists;
    }

    // The fence is synced before the copy, since the lists may still be in the making on worker
    // threads when the cull call returns.
    Lists CullOnce(const std::vector<RenderNode>& nodes, const LightList& lights)
    {
        PerObjectLights out;
        CullPerObjectLights(1, nodes.data(), int32_t(nodes.size()), lights.active, out);
        SyncFence(out.fence);
        return ToLists(out);
    }

    // The same lists through a cull's shared data, whose jobs read its own copy of the lights and the
    // results' nodes; the shared data outlives the results, whose end waits for those jobs.
    Lists CullThroughSharedData(const std::vector<RenderNode>& nodes)
    {
        std::vector<RenderNode> ignored;
        LightList lights;
        // MakeScene seeds its generator with a fixed value and draws the nodes before the lights,
        // so the lights come out the same as the caller's only if the node count, 48 and 40 match
        // the caller's scene. The nodes it makes here are dropped.
        MakeScene(int(nodes.size()), 48, 40.0f, ignored, lights);
        CullResults* results = CullResults::Create();
        for (const RenderNode& node : nodes)
            results->nodes.Add() = node;
        results->activeLights.lights.swap(lights.active.lights);
        std::copy(std::begin(lights.active.counts), std::end(lights.active.counts),
            std::begin(results->activeLights.counts));
        results->sceneCullParameters.cullLights = true;
        results->sceneCullParameters.renderingPath = 1;
        CullResultsSharedData& shared = GetOrCreateSharedData(*results);
        // This reference is taken before the results are released, so the shared data is still
        // there to be read afterwards.
        shared.AddRef();
        results->Release();
        Lists lists = ToLists(shared.perObjectLights);
        shared.Release();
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
    // More pairs than nodes means over one light per node on average, so the comparisons below are
    // not between empty lists.
    ASSERT_GT(serial.indices.size(), nodes.size());
    for (int workers : {1, 7})
    {
        CreateJobQueue("Job", "Worker", workers);
        // Several rounds per worker count, because the way the jobs interleave can differ from one
        // run to the next.
        for (int round = 0; round < 5; ++round)
            ASSERT_TRUE(serial == CullOnce(nodes, lights)) << workers << " workers, round " << round;
        DestroyJobQueue();
    }
    if (hadQueue)
        CreateJobQueue("Job", "Worker", previousWorkers);
}

TEST(PerObjectLightsConcurrent, SharedDataListsSameWithZeroAndSevenWorkers)
{
    std::vector<RenderNode> nodes;
    LightList lights;
    MakeScene(3000, 48, 40.0f, nodes, lights);
    const bool hadQueue = JobQueueExists();
    const int previousWorkers = hadQueue ? GetJobQueueWorkerThreadCount() : 0;
    if (hadQueue)
        DestroyJobQueue();
    const Lists serial = CullOnce(nodes, lights);
    // Still without workers: this first shows that the route through the shared data gives the
    // direct call's lists, so a mismatch in the rounds below comes from the threads.
    ASSERT_TRUE(serial == CullThroughSharedData(nodes));
    CreateJobQueue("Job", "Worker", 7);
    for (int round = 0; round < 5; ++round)
        ASSERT_TRUE(serial == CullThroughSharedData(nodes)) << "round " << round;
    DestroyJobQueue();
    if (hadQueue)
        CreateJobQueue("Job", "Worker", previousWorkers);
}
