// Static occlusion culling on worker threads: the occlusion system's static cull runs as a job and
// the static list's scene culling waits for it; the visible list is the same whatever the number of
// workers.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Modules/Occlusion/Public/OcclusionModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"

namespace
{
    // With every third index hidden and every fifth on the masked layer, 8 of 15 indices remain,
    // so 3200 of the 6000 can still pass; about half of those lie in front of the plane, well
    // above the 500 the test asks for.
    constexpr int32_t kStaticCount = 6000;

    std::vector<int32_t> CullStaticList(SceneCullingParameters parameters, std::vector<SceneNode>& nodes,
        std::vector<AABB>& bounds, const OcclusionData& data)
    {
        // The second list, the dynamic one, is empty, so the result depends on the static list
        // alone.
        RendererCullData lists[2] = {{bounds.data(), nodes.data(), nodes.size()}, {nullptr, nullptr, 0}};
        parameters.renderers = lists;
        parameters.rendererListCount = 2;
        parameters.occlusionData = &data;
        parameters.occlusionQueryData = GetOcclusionModule().AllocateQueryData(data);
        CullingOutput output;
        output.useOcclusion = true;
        AllocateIndexLists(lists, 2, output);
        PrepareOcclusionOutput(output, &data);
        JobFence occlusionFence;
        // The static cull hands back its fence, and CullScene takes that fence as its dependency;
        // swapping the two calls would leave scene culling with nothing to wait for.
        CullOcclusionStatic(occlusionFence, parameters, output);
        JobFence fence;
        CullScene(fence, occlusionFence, parameters, output);
        // Both fences are synced before the output is read or freed, since the jobs work on locals
        // of this function.
        SyncFence(fence);
        SyncFence(occlusionFence);
        // The indices are copied out first, because FreeIndexLists below gives up the memory they
        // sit in.
        std::vector<int32_t> result(output.visible[0].indices, output.visible[0].indices + output.visible[0].size);
        ReleaseOcclusionOutput(output);
        FreeIndexLists(output);
        LUDEX_FREE(kMemCulling, const_cast<void*>(parameters.occlusionQueryData));
        return result;
    }
}

TEST(RendererSceneOcclusionConcurrent, SameStaticListWithAnyWorkerCount)
{
    IOcclusion& occlusion = GetOcclusionModule();
    ASSERT_TRUE(occlusion.IsRegistered());
    // Every third static renderer hidden from around the origin; every fifth node on layer 1, which
    // the culling mask leaves out.
    std::vector<int32_t> hidden;
    // Gives 0, 3, 6 up to 5997, 2000 indices in all. The cell below points into this vector, so it
    // must not grow after that.
    for (int32_t i = 0; i < kStaticCount; i += 3)
        hidden.push_back(i);
    const OcclusionSceneEntry entry{0, kStaticCount, 0, {1}};
    const OcclusionViewCell cell{AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), hidden.data(), int32_t(hidden.size())};
    OcclusionDataDescription description;
    description.scenes = &entry;
    description.sceneCount = 1;
    description.cells = &cell;
    description.cellCount = 1;
    const int32_t id = occlusion.CreateData(description);
    ASSERT_NE(0, id);
    const OcclusionData& data = *occlusion.FindData(id);

    // One renderer stands behind all 6000 nodes; the results are told apart by index, not by
    // renderer.
    IntermediateRenderer renderer(0, 0, AABB());
    // The fixed seed gives every run of the same build the same bounds, so a failing index can be
    // looked at again.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> position(-20.0f, 20.0f);
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    for (int32_t i = 0; i < kStaticCount; ++i)
    {
        SceneNode node{};
        node.renderer = &renderer;
        node.layer = i % 5 == 0 ? 1 : 0;
        node.shadowCastingMode = 1;
        node.staticIndex = i;
        nodes.push_back(node);
        bounds.push_back(AABB(Vector3f(position(random), position(random), position(random)), Vector3f(1, 1, 1)));
    }
    const Plane forward(Vector3f(0, 0, 1), 0);
    SceneCullingParameters parameters;
    // Mask 1u has just bit 0 set, so nodes on layer 0 pass and those on layer 1 do not.
    SetupCullingParameters(parameters, &forward, 1, 1u, uint64_t(1) << 63);

    const bool hadQueue = JobQueueExists();
    const int previousWorkers = hadQueue ? GetJobQueueWorkerThreadCount() : 0;
    if (hadQueue)
        DestroyJobQueue();
    // The reference list is taken while no job queue exists; the runs with workers are compared
    // with it element by element, so order counts too.
    const std::vector<int32_t> serial = CullStaticList(parameters, nodes, bounds, data);
    ASSERT_GT(serial.size(), 500u);
    for (int32_t index : serial)
    {
        ASSERT_NE(0, index % 3) << index;
        ASSERT_NE(0, index % 5) << index;
        // The boxes reach 1 to each side of their centre, so one centred at z = -1 still touches
        // the half space z >= 0.
        ASSERT_GE(bounds[size_t(index)].GetCenter().z, -1.0f) << index;
    }
    for (int workers : {1, 7})
    {
        CreateJobQueue("Job", "Worker", workers);
        // Repeating the cull gives the jobs ten chances per worker count to interleave
        // differently.
        for (int round = 0; round < 10; ++round)
            ASSERT_EQ(serial, CullStaticList(parameters, nodes, bounds, data))
                << workers << " workers, round " << round;
        DestroyJobQueue();
    }
    if (hadQueue)
        CreateJobQueue("Job", "Worker", previousWorkers);
    occlusion.DestroyData(id);
}
