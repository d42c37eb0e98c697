// Scene culling on worker threads: the visible lists are the same, and ascending, whatever the
// number of workers, with a custom cull run on every job's survivors.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"

namespace
{
    std::vector<int32_t> CullListConcurrent(const SceneCullingParameters& p, std::vector<SceneNode>& nodes,
        std::vector<AABB>& bounds)
    {
        RendererCullData lists[3] = {{bounds.data(), nodes.data(), nodes.size()}, {nullptr, nullptr, 0},
            {bounds.data(), nodes.data(), 300}};
        SceneCullingParameters parameters = p;
        parameters.renderers = lists;
        parameters.rendererListCount = 3;
        CullingOutput output;
        AllocateIndexLists(lists, 3, output);
        JobFence fence;
        CullScene(fence, JobFence(), parameters, output);
        SyncFence(fence);
        EXPECT_EQ(0, output.visible[1].size);
        // The short list is a prefix of the long one: its survivors are the long list's below 300.
        std::vector<int32_t> result(output.visible[0].indices, output.visible[0].indices + output.visible[0].size);
        const std::vector<int32_t> shortList(output.visible[2].indices,
            output.visible[2].indices + output.visible[2].size);
        EXPECT_EQ(std::vector<int32_t>(result.begin(), std::lower_bound(result.begin(), result.end(), 300)), shortList);
        FreeIndexLists(output);
        return result;
    }
}

TEST(SceneCullingConcurrent, SameAscendingListsWithAnyWorkerCount)
{
    IntermediateRenderer renderer(0, 0, AABB());
    BaseRenderer* r = &renderer;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(-20.0f, 20.0f);
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    for (int i = 0; i < 10000; ++i)
    {
        SceneNode node{};
        node.renderer = i % 97 == 0 ? nullptr : r;
        node.layer = i % 5;
        node.shadowCastingMode = 1;
        nodes.push_back(node);
        bounds.push_back(AABB(Vector3f(position(random), position(random), position(random)), Vector3f(1, 1, 1)));
    }
    SceneCullingParameters p;
    const Plane planes[6] = {Plane(1, 0, 0, 10), Plane(-1, 0, 0, 10), Plane(0, 1, 0, 10), Plane(0, -1, 0, 10),
        Plane(0, 0, 1, 10), Plane(0, 0, -1, 10)};
    SetupCullingParameters(p, planes, 6, 0xFFFFFFFFu, uint64_t(1) << 63);
    p.cullingMask = ~(1u << 3);

    // A custom cull that drops every index divisible by 3 sees each survivor exactly once.
    p.customCull = [](const SceneNode*, const AABB*, int32_t* indices, int32_t& size, void*) {
        size = int32_t(std::remove_if(indices, indices + size, [](int32_t i) { return i % 3 == 0; }) - indices);
    };

    const bool hadQueue = JobQueueExists();
    const int previousWorkers = hadQueue ? GetJobQueueWorkerThreadCount() : 0;
    if (hadQueue)
        DestroyJobQueue();
    const std::vector<int32_t> serial = CullListConcurrent(p, nodes, bounds);
    ASSERT_GT(serial.size(), 100u);
    EXPECT_TRUE(std::is_sorted(serial.begin(), serial.end()));
    EXPECT_TRUE(std::none_of(serial.begin(), serial.end(), [](int32_t i) { return i % 3 == 0; }));
    for (int workers : {1, 7})
    {
        CreateJobQueue("Job", "Worker", workers);
        for (int round = 0; round < 20; ++round)
            ASSERT_EQ(serial, CullListConcurrent(p, nodes, bounds)) << workers << " workers, round " << round;
        DestroyJobQueue();
    }
    if (hadQueue)
        CreateJobQueue("Job", "Worker", previousWorkers);
}
