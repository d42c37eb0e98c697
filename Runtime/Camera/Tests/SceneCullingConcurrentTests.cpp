// Scene culling on worker threads: the visible lists are the same, and ascending, whatever the
// number of workers, with a custom cull run on every job's survivors, and for a perspective camera
// with layer cull distances over 100,000 renderers.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"

namespace
{
    // Culls the same nodes as a full list, an empty list and a 300-node list in one CullScene
    // call, checks them against each other, and returns the full list's visible indices. The nodes
    // and bounds must hold at least 300 entries, because the third list reads that many from the
    // same arrays.
    std::vector<int32_t> CullListConcurrent(const SceneCullingParameters& p, std::vector<SceneNode>& nodes,
        std::vector<AABB>& bounds)
    {
        // The empty list with null pointers sits between two filled ones, so a cull that mixed up
        // the lists' offsets would show in the third.
        RendererCullData lists[3] = {{bounds.data(), nodes.data(), nodes.size()}, {nullptr, nullptr, 0},
            {bounds.data(), nodes.data(), 300}};
        // The caller's parameters are const and the lists are local, so a copy carries the pointer
        // to them and goes away together with them.
        SceneCullingParameters parameters = p;
        parameters.renderers = lists;
        parameters.rendererListCount = 3;
        CullingOutput output;
        // The index arrays have to exist before the cull is scheduled, since the jobs write into
        // them. They are read after SyncFence and copied out before FreeIndexLists.
        AllocateIndexLists(lists, 3, output);
        JobFence fence;
        CullScene(fence, JobFence(), parameters, output);
        SyncFence(fence);
        EXPECT_EQ(0, output.visible[1].size);
        // The short list is a prefix of the long one: its survivors are the long list's below 300.
        std::vector<int32_t> result(output.visible[0].indices, output.visible[0].indices + output.visible[0].size);
        // Indices count from the start of their own list. Both lists start at node 0, so the
        // numbers compare directly.
        const std::vector<int32_t> shortList(output.visible[2].indices,
            output.visible[2].indices + output.visible[2].size);
        // lower_bound needs an ascending list. With survivors 4, 298, 301 it stops at 301, and 4,
        // 298 is what the short list must hold.
        EXPECT_EQ(std::vector<int32_t>(result.begin(), std::lower_bound(result.begin(), result.end(), 300)), shortList);
        FreeIndexLists(output);
        return result;
    }
}

// The result without a job queue is the reference, and runs with one and seven workers must equal
// it element by element, so a difference in order fails as well as a missing index.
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
        // Null renderers are spread through the list as empty slots that the cull has to skip,
        // starting with node 0.
        node.renderer = i % 97 == 0 ? nullptr : r;
        // Layers run from 0 to 4. Clearing bit 3 of the mask below therefore drops a fifth of the
        // nodes.
        node.layer = i % 5;
        node.shadowCastingMode = 1;
        nodes.push_back(node);
        // Centres span 20 units either way while the planes stand at 10. With an extent of 1 a box
        // survives up to 11 on each axis, about (11 / 20)^3 or a sixth of the boxes, so there is
        // plenty both to keep and to drop.
        bounds.push_back(AABB(Vector3f(position(random), position(random), position(random)), Vector3f(1, 1, 1)));
    }
    SceneCullingParameters p;
    const Plane planes[6] = {Plane(1, 0, 0, 10), Plane(-1, 0, 0, 10), Plane(0, 1, 0, 10), Plane(0, -1, 0, 10),
        Plane(0, 0, 1, 10), Plane(0, 0, -1, 10)};
    SetupCullingParameters(p, planes, 6, 0xFFFFFFFFu, uint64_t(1) << 63);
    p.cullingMask = ~(1u << 3);

    // A custom cull that drops every index divisible by 3 sees each survivor exactly once.
    p.customCull = [](const SceneNode*, const AABB*, int32_t* indices, int32_t& size, void*) {
        // remove_if keeps the order of what it leaves, so the survivors stay ascending. The
        // shorter length goes back through the size reference, and entries past it no longer
        // count.
        size = int32_t(std::remove_if(indices, indices + size, [](int32_t i) { return i % 3 == 0; }) - indices);
    };

    // The job queue is global to the process. Its worker count is noted before it is destroyed, so
    // that a queue of the same size can be created at the end.
    const bool hadQueue = JobQueueExists();
    const int previousWorkers = hadQueue ? GetJobQueueWorkerThreadCount() : 0;
    if (hadQueue)
        DestroyJobQueue();
    const std::vector<int32_t> serial = CullListConcurrent(p, nodes, bounds);
    // Comparing empty lists would prove nothing, so the reference must hold a fair number of nodes
    // first.
    ASSERT_GT(serial.size(), 100u);
    EXPECT_TRUE(std::is_sorted(serial.begin(), serial.end()));
    EXPECT_TRUE(std::none_of(serial.begin(), serial.end(), [](int32_t i) { return i % 3 == 0; }));
    for (int workers : {1, 7})
    {
        CreateJobQueue("Job", "Worker", workers);
        // Jobs can finish in a different order from one round to the next, so the comparison is
        // repeated to give an ordering mistake more chances to show.
        for (int round = 0; round < 20; ++round)
            ASSERT_EQ(serial, CullListConcurrent(p, nodes, bounds)) << workers << " workers, round " << round;
        DestroyJobQueue();
    }
    if (hadQueue)
        CreateJobQueue("Job", "Worker", previousWorkers);
}

// Records the size of the range handed to each custom cull call, which shows both how the nodes
// were split into jobs and that no range was passed twice.
TEST(SceneCullingConcurrent, ACustomCullRunsOnceOnEachJobRange)
{
    IntermediateRenderer renderer(0, 0, AABB());
    std::vector<SceneNode> nodes(10000);
    for (SceneNode& node : nodes)
    {
        node.renderer = &renderer;
        node.shadowCastingMode = 1;
    }
    // A box around the origin is well inside the single plane, whose test is z + 10 >= 0, so the
    // cull itself removes nothing and the recorded sizes are whole job ranges.
    std::vector<AABB> bounds(nodes.size(), AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    RendererCullData list{bounds.data(), nodes.data(), nodes.size()};
    SceneCullingParameters p;
    const Plane planes[1] = {Plane(0, 0, 1, 10)};
    SetupCullingParameters(p, planes, 1, 0xFFFFFFFFu, uint64_t(1) << 63);
    p.renderers = &list;
    p.rendererListCount = 1;
    // Every node survives, so each call sees its whole range.
    struct Calls
    {
        // The callback runs on several threads at once and push_back is not thread-safe, so the
        // vector is changed under this lock.
        std::mutex mutex;
        // Sizes arrive in whatever order the jobs reach the lock. The final comparison can ignore
        // that because the expected values are equal.
        std::vector<int32_t> sizes;
    } calls;
    p.customCullUserData = &calls;
    p.customCull = [](const SceneNode*, const AABB*, int32_t*, int32_t& size, void* user) {
        Calls& c = *static_cast<Calls*>(user);
        std::lock_guard<std::mutex> lock(c.mutex);
        c.sizes.push_back(size);
    };

    const bool hadQueue = JobQueueExists();
    const int previousWorkers = hadQueue ? GetJobQueueWorkerThreadCount() : 0;
    if (hadQueue)
        DestroyJobQueue();
    // The expected split depends on the worker count, so it is fixed here and not taken from the
    // queue that was running before.
    CreateJobQueue("Job", "Worker", 3);
    CullingOutput output;
    AllocateIndexLists(&list, 1, output);
    JobFence fence;
    CullScene(fence, JobFence(), p, output);
    SyncFence(fence);
    // The callback leaves size as it was, so the full count has to come back.
    EXPECT_EQ(10000, output.visible[0].size);
    FreeIndexLists(output);
    DestroyJobQueue();
    if (hadQueue)
        CreateJobQueue("Job", "Worker", previousWorkers);
    // 3 workers: min(2 * 3 + 2, ceil(10000 / 256), 16) = 8 jobs of 1,250.
    EXPECT_EQ(std::vector<int32_t>(8, 1250), calls.sizes);
}

namespace
{
    // Scene for the perspective test, holding pointers into itself: the nodes point at renderer,
    // lod at activeLODs and lists into the vectors. A copy would still point into the original, so
    // use it in place.
    struct PerspectiveCullScene
    {
        static constexpr size_t kRenderers = 100000;
        static constexpr size_t kFirstList = 40000;
        IntermediateRenderer renderer{0, 0, AABB()};
        std::vector<SceneNode> nodes;
        std::vector<AABB> bounds;
        // LOD groups 1-3: group 1 shows level 0, group 2 level 1, group 3 none.
        uint8_t activeLODs[4] = {0, 1, 2, 0};
        // Each byte of activeLODs is a bit mask of the levels shown by the group with that index:
        // 1 is level 0, 2 is level 1 and 0 is none.
        LODDataRecord lod{activeLODs, nullptr};
        RendererCullData lists[2] = {};

        PerspectiveCullScene()
        {
            std::mt19937 random(23);
            std::uniform_real_distribution<float> across(-70.0f, 70.0f);
            std::uniform_real_distribution<float> depth(-40.0f, 110.0f);
            std::uniform_real_distribution<float> extent(0.1f, 3.0f);
            for (size_t i = 0; i < kRenderers; ++i)
            {
                SceneNode node{};
                node.renderer = i % 211 == 0 ? nullptr : &renderer;
                node.layer = int32_t(i % 7);
                // Mode 3 casts shadows without being drawn, so these nodes must be missing from
                // the visible lists.
                node.shadowCastingMode = i % 101 == 0 ? 3 : 1;
                node.dynamicOccludee = 1;
                node.staticIndex = -1;
                // Remainders 1 to 3 put a node in that LOD group and the rest have no group. Node
                // 14 has group 1 and mask 1, which matches the active level 0; node 1 has group 1
                // but mask 2, and is hidden.
                node.lodIndex = uint32_t(i % 13 < 4 ? i % 13 : 0);
                node.lodMask = 1u << (i % 2);
                nodes.push_back(node);
                bounds.push_back(AABB(Vector3f(across(random), across(random), depth(random)),
                    Vector3f(extent(random), extent(random), extent(random))));
            }
            // The pointers are taken after the last push_back, because a growing vector moves its
            // elements.
            lists[0] = RendererCullData{bounds.data(), nodes.data(), kFirstList};
            // Indices in the second list start again at 0, so its index 0 is node 40,000.
            lists[1] = RendererCullData{bounds.data() + kFirstList, nodes.data() + kFirstList, kRenderers - kFirstList};
        }

        // A camera at z = -30 looking down +z, 60 degrees of view, near 0.3, far 120; layer 1 reaches
        // 25 units, layer 2 60 and layer 3 is masked out.
        SceneCullingParameters MakeParameters(bool spherical)
        {
            CameraCullingParameters camera;
            camera.position = Vector3f(2.0f, 1.0f, -30.0f);
            Matrix4x4f worldToView;
            // The projection looks down -z in view space, so z is flipped after the camera is
            // moved to the origin. A point at world z = -20 lands at view z = -10, ten units in
            // front.
            worldToView.SetScale(Vector3f(1.0f, 1.0f, -1.0f)).Translate(-camera.position);
            camera.cullingMatrix.SetPerspective(60.0f, 1.5f, 0.3f, 120.0f);
            camera.cullingMatrix *= worldToView;
            // The matrix now goes from world to clip space, so the extracted planes are in world
            // space like the bounds.
            ExtractFrustumPlanes(camera.cullingMatrix, camera.planes);
            camera.cullingMask = ~(1u << 3);
            camera.sceneCullingMask = uint64_t(1) << 63;
            // Zero stands for a layer without a distance of its own. The spherical mode takes it
            // as no limit, while the planar mode needs a real value, filled in below.
            float distances[32] = {};
            distances[1] = 25.0f;
            distances[2] = 60.0f;
            camera.layerCullMode = spherical ? kLayerCullSpherical : kLayerCullPlanar;
            // A planar distance is a plane offset in world space, not a range from the camera.
            // Layer 1 gets -30 + 25 = -5, so it is cut beyond z = -5, and layers without a
            // distance get -30 + 120 = 90, the far plane.
            for (int layer = 0; layer < 32; ++layer)
                camera.layerCullDistances[layer] = spherical
                    ? distances[layer]
                    : camera.position.z + (distances[layer] != 0.0f ? distances[layer] : 120.0f);
            SceneCullingParameters parameters;
            ToSceneCullingParameters(camera, parameters);
            // The parameters borrow the LOD record and the lists from this scene, so they must not
            // outlive it.
            parameters.lodData = &lod;
            parameters.renderers = lists;
            parameters.rendererListCount = 2;
            return parameters;
        }

        // Every node tested on its own, in list order.
        std::vector<std::vector<int32_t>> Expected(const SceneCullingParameters& p) const
        {
            // This is the reference for the grouped and threaded cull: the node test, the planes
            // and the layer distance must all pass. Indices are local to their list, as in the
            // culling output.
            std::vector<std::vector<int32_t>> expected(2);
            for (int l = 0; l < 2; ++l)
                for (size_t i = 0; i < lists[l].count; ++i)
                    if (IsNodeVisible(lists[l].nodes[i], p, p.lodData) &&
                        IsAABBVisibleToPlanes(lists[l].bounds[i], p.cullingPlanes, p.cullingPlaneCount) &&
                        IsLayerDistanceVisible(lists[l].bounds[i], lists[l].nodes[i].layer, p))
                        expected[l].push_back(int32_t(i));
            return expected;
        }
    };

    // Returns one vector of visible indices per list. They are copied because FreeIndexLists
    // releases the arrays they come from.
    std::vector<std::vector<int32_t>> CullLists(const SceneCullingParameters& parameters)
    {
        CullingOutput output;
        AllocateIndexLists(parameters.renderers, parameters.rendererListCount, output);
        JobFence fence;
        CullScene(fence, JobFence(), parameters, output);
        SyncFence(fence);
        std::vector<std::vector<int32_t>> visible;
        for (int32_t l = 0; l < output.count; ++l)
            visible.emplace_back(output.visible[l].indices, output.visible[l].indices + output.visible[l].size);
        FreeIndexLists(output);
        return visible;
    }
}

TEST(SceneCullingConcurrent, PerspectiveCameraWithLayerDistancesSameWithZeroAndSevenWorkers)
{
    PerspectiveCullScene scene;
    const bool hadQueue = JobQueueExists();
    const int previousWorkers = hadQueue ? GetJobQueueWorkerThreadCount() : 0;
    for (bool spherical : {false, true})
    {
        const SceneCullingParameters parameters = scene.MakeParameters(spherical);
        // Worked out on this thread without jobs, so the same reference serves both worker counts.
        const std::vector<std::vector<int32_t>> expected = scene.Expected(parameters);
        // The frustum and the distances both cut: a fair share is visible, far from all of it.
        const size_t visibleCount = expected[0].size() + expected[1].size();
        // The limits are 5,000 and 50,000 of the 100,000 nodes. Outside them the scene would
        // hardly exercise either keeping or cutting.
        EXPECT_GT(visibleCount, PerspectiveCullScene::kRenderers / 20) << spherical;
        EXPECT_LT(visibleCount, PerspectiveCullScene::kRenderers / 2) << spherical;
        // On the first pass this removes a queue that was already running. The loop destroys its
        // own queue at the end of a pass, so the zero-worker run starts without one both times.
        if (JobQueueExists())
            DestroyJobQueue();
        EXPECT_EQ(expected, CullLists(parameters)) << "0 workers, spherical " << spherical;
        CreateJobQueue("Job", "Worker", 7);
        for (int round = 0; round < 3; ++round)
            ASSERT_EQ(expected, CullLists(parameters)) << "7 workers, spherical " << spherical << ", round " << round;
        DestroyJobQueue();
    }
    if (hadQueue)
        CreateJobQueue("Job", "Worker", previousWorkers);
}
