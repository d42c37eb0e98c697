// Shadow-caster culling on worker threads: through light culling (directional records before the
// combine, local ones in it), the caster lists and bounds are the same with and without workers,
// and a directional light's list is what testing each renderer alone against its planes gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/Tests/LightCullingTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
    // A copy of what one culling run found, so it outlives the CullResults local to Cull. With n
    // renderer lists, list l of shadowed light k is lists[k * n + l], while bounds has one box per
    // light.
    struct CasterLists
    {
        std::vector<std::vector<int32_t>> lists;
        std::vector<MinMaxAABB> bounds;
        // Vectors compare element by element, so two runs are equal only if the casters also come
        // in the same order.
        bool operator==(const CasterLists&) const = default;
    };

    // The nodes point at the renderer member and the lists point into the two vectors, so a scene
    // must not be copied or moved, and the vectors must not grow after construction.
    struct ConcurrentCasterScene
    {
        static constexpr size_t kRenderers = 100000;
        IntermediateRenderer renderer{0, 0, AABB()};
        std::vector<SceneNode> nodes;
        std::vector<AABB> bounds;
        RendererCullData lists[2] = {};
        TestLights lights;

        ConcurrentCasterScene()
        {
            // A fixed seed gives each scene built in one program run the same boxes.
            std::mt19937 random(11);
            std::uniform_real_distribution<float> position(-40.0f, 40.0f);
            for (size_t i = 0; i < kRenderers; ++i)
            {
                SceneNode node{};
                node.renderer = &renderer;
                // The periods 7 and 4 share no factor, so each layer meets each casting mode: i =
                // 30 has layer 2 and mode 2. Mode 0, every fourth renderer, casts no shadow.
                node.layer = int32_t(i % 7);
                node.shadowCastingMode = uint8_t(i % 4);
                node.staticIndex = -1;
                node.dynamicOccludee = 1;
                nodes.push_back(node);
                bounds.push_back(
                    AABB(Vector3f(position(random), position(random), position(random)), Vector3f(0.5f, 0.5f, 0.5f)));
            }
            SharedLightData& sun = lights.Add(kLightDirectional, Vector3f(0, 0, 0), 10.0f);
            sun.localToWorld.SetTRS(Vector3f(0, 0, 0), Quaternionf(0.2f, 0.1f, 0, 0.97f), Vector3f(1, 1, 1));
            // Clears bit 2, so the sun ignores the renderers of layer 2 and its mask takes part in
            // the test.
            sun.m_CullingMask = ~(1u << 2);
            for (int i = 0; i < 3; ++i)
            {
                // The three point lights stand at x = -4, 0 and 4, the spot lights at the same
                // steps along y.
                SharedLightData& point = lights.Add(kLightPoint, Vector3f(float(i) * 4 - 4, 0, 0), 6.0f);
                point.m_Shadows.m_Type = 1;
                SharedLightData& spot = lights.Add(kLightSpot, Vector3f(0, float(i) * 4 - 4, 0), 12.0f);
                spot.m_Shadows.m_Type = 1;
            }
            // The reference is used again after six more calls of Add, so TestLights has to keep
            // earlier lights in place.
            sun.m_Shadows.m_Type = 1;
            // The pointers are taken only now because push_back may move the buffers. Caster
            // indices count from the start of their own list: index 0 of the second list is
            // renderer 60000.
            lists[0] = RendererCullData{bounds.data(), nodes.data(), 60000};
            lists[1] = RendererCullData{bounds.data() + 60000, nodes.data() + 60000, kRenderers - 60000};
        }

        // With an occlusion data ID the lists are culled as a camera culls with occlusion first.
        CasterLists Cull(int32_t listCount, std::vector<int32_t>* sunAlone = nullptr, int32_t occlusionData = 0)
        {
            CullResults results;
            SetupBoxCasterCullData(results);
            ShadowCullData& data = *results.shadowCullData;
            SceneCullingParameters& parameters = results.sceneCullParameters;
            parameters.renderers = lists;
            parameters.rendererListCount = listCount;
            parameters.setupShadows = true;
            parameters.computeCasterBounds = true;
            parameters.renderingPath = 1;
            void* query = nullptr;
            if (occlusionData != 0)
            {
                // The result of FindData is dereferenced, so the ID must belong to data that has
                // not been destroyed yet.
                query = GetOcclusionModule().AllocateQueryData(*GetOcclusionModule().FindData(occlusionData));
                results.rendererLists[0] = lists[0];
                results.rendererLists[1] = lists[1];
                parameters.position = data.cameraPosition;
                CullWithOcclusionNow(results, occlusionData, query);
            }
            else
            {
                CullLightsNow(results);
            }
            if (query != nullptr)
                LUDEX_FREE(kMemCulling, query);
            CasterLists out;
            for (const ShadowedLight& record : results.shadowedLights)
            {
                // Empty lists are stored too, which keeps the stride fixed: with two lists, light
                // 3 is at 6 and 7.
                for (int32_t l = 0; l < listCount; ++l)
                {
                    const IndexList& list = record.casterIndexLists->visible[l];
                    out.lists.emplace_back(list.indices, list.indices + list.size);
                }
                out.bounds.push_back(record.casterBounds);
            }
            if (sunAlone != nullptr && !results.shadowedLights.empty())
            {
                // Record 0 is taken to be the sun, the scene's only directional light. The planes
                // tested below are those the culling stored in that record.
                const ShadowedLight& sun = results.shadowedLights[0];
                const SharedLightData& light = *results.activeLights.lights[size_t(sun.visibleLightIndex)].light;
                sunAlone->clear();
                for (size_t i = 0; i < 60000; ++i)
                {
                    const SceneNode& node = nodes[i];
                    // For i = 9 the layer is 2, and 1u << 2 is the bit the sun's mask lacks, so it
                    // is left out; i = 8 has mode 0 and is left out as well. The indices go in
                    // ascending order, so the culling must list them that way to match.
                    if (node.shadowCastingMode != 0 && (light.m_CullingMask & (1u << node.layer)) != 0 &&
                        IsAABBVisibleToPlanes(bounds[i], sun.splitPlanes, sun.splitPlaneCount))
                        sunAlone->push_back(int32_t(i));
                }
            }
            return out;
        }
    };
}

TEST(ShadowCullingConcurrent, SameCasterListsWithAnyWorkerCount)
{
    ConcurrentCasterScene scene;
    const bool hadQueue = JobQueueExists();
    const int previousWorkers = hadQueue ? GetJobQueueWorkerThreadCount() : 0;
    // The reference runs need a process without workers. The old worker count is kept so that the
    // queue can be made again at the end.
    if (hadQueue)
        DestroyJobQueue();
    std::vector<int32_t> sunAlone;
    const CasterLists serial = scene.Cull(2, &sunAlone);
    // One list: its combine grows the light's box without the merge of the lists.
    const CasterLists serialOneList = scene.Cull(1);
    // The sun's box is rebuilt from the bounds of each caster it lists, as a check on the box the
    // culling computed.
    MinMaxAABB sunBox;
    for (int32_t i : serialOneList.lists[0])
        sunBox.Encapsulate(MinMaxAABB(scene.bounds[size_t(i)]));
    EXPECT_EQ(sunBox, serialOneList.bounds[0]);
    // The sun and the six local lights.
    ASSERT_EQ(14u, serial.lists.size());
    // Guards against a comparison of two empty or nearly empty lists, which would prove little.
    ASSERT_GT(sunAlone.size(), 1000u);
    EXPECT_EQ(sunAlone, serial.lists[0]);
    // Steps over one light at a time, starting after the sun's two lists. A local light may have
    // no casters in one of its lists, but not in both.
    for (size_t l = 2; l < serial.lists.size(); l += 2)
        EXPECT_FALSE(serial.lists[l].empty() && serial.lists[l + 1].empty()) << "light " << l / 2;
    CreateJobQueue("Job", "Worker", 7);
    // Workers may interleave differently each time, so one matching round would say less than
    // several.
    for (int round = 0; round < 5; ++round)
    {
        ASSERT_EQ(serial, scene.Cull(2)) << "round " << round;
        ASSERT_EQ(serialOneList, scene.Cull(1)) << "round " << round;
    }
    DestroyJobQueue();
    if (hadQueue)
        CreateJobQueue("Job", "Worker", previousWorkers);
}

// The occlusion path: the shadow cullers are made by jobs after the scene culling, from what it found
// visible (here the statics and dynamic renderers with x <= 0, the rest hidden from the camera's cell).
TEST(ShadowCullingConcurrent, OcclusionCasterListsAreTheSameWithAnyWorkerCount)
{
    ConcurrentCasterScene scene;
    std::vector<int32_t> hidden;
    for (int32_t i = 0; i < 60000; ++i)
        if (scene.bounds[size_t(i)].GetCenter().x > 0.0f)
            hidden.push_back(i);
    // The second vector is the half size, so x runs from -0.5 to 40.5. That holds all hidden
    // renderers, whose centres have x in 0 to 40 and whose half size is 0.5.
    const AABB hiddenBox(Vector3f(20, 0, 0), Vector3f(20.5f, 50, 50));
    // The cell points at hidden and hiddenBox and the description at the cell and the entry; all
    // are locals that stay alive until after DestroyData.
    const OcclusionViewCell cell{AABB(Vector3f(0, 0, -10), Vector3f(1, 1, 1)), hidden.data(), int32_t(hidden.size()),
        &hiddenBox, 1};
    const OcclusionSceneEntry entry{0, 60000, 0, {}};
    OcclusionDataDescription description;
    description.scenes = &entry;
    description.sceneCount = 1;
    description.cells = &cell;
    description.cellCount = 1;
    const int32_t id = GetOcclusionModule().CreateData(description);
    ASSERT_NE(0, id);

    const bool hadQueue = JobQueueExists();
    const int previousWorkers = hadQueue ? GetJobQueueWorkerThreadCount() : 0;
    if (hadQueue)
        DestroyJobQueue();
    // Both runs are made without workers, so their difference comes from occlusion alone.
    const CasterLists plain = scene.Cull(2);
    const CasterLists serial = scene.Cull(2, nullptr, id);
    ASSERT_EQ(plain.lists.size(), serial.lists.size());
    // The sun's lists lose the casters whose shadow falls beside what is seen, and gain none.
    for (int l = 0; l < 2; ++l)
    {
        // A strictly smaller list shows that occlusion did remove casters. std::includes needs
        // both ranges sorted, so it also relies on ascending indices.
        EXPECT_LT(serial.lists[size_t(l)].size(), plain.lists[size_t(l)].size()) << l;
        EXPECT_TRUE(std::includes(plain.lists[size_t(l)].begin(), plain.lists[size_t(l)].end(),
            serial.lists[size_t(l)].begin(), serial.lists[size_t(l)].end()))
            << l;
    }
    CreateJobQueue("Job", "Worker", 7);
    for (int round = 0; round < 5; ++round)
        ASSERT_EQ(serial, scene.Cull(2, nullptr, id)) << "round " << round;
    DestroyJobQueue();
    if (hadQueue)
        CreateJobQueue("Job", "Worker", previousWorkers);
    GetOcclusionModule().DestroyData(id);
}

TEST(ShadowCullingConcurrent, CascadeSplitsOfManyCastersAreTheSameOnWorkers)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(-12.0f, 12.0f);
    std::vector<AABB> casters;
    for (int i = 0; i < 9000; ++i)
        casters.push_back(
            AABB(Vector3f(position(random), position(random), position(random)), Vector3f(0.3f, 0.3f, 0.3f)));
    // CullDirectionalCascades is called directly here, without light culling before it, so the
    // test fills in the shadow fields of the cull data itself.
    CullResults results;
    SetupBoxCullData(results);
    ShadowCullData& data = *results.shadowCullData;
    std::copy(data.frustumPlanesA, data.frustumPlanesA + 6, data.frustumPlanesB);
    // Maps the clip cube from -1 to 1 onto a box from -10 to 10 on each axis.
    data.shadowRangeClipToWorld.SetScale(Vector3f(10, 10, 10));
    data.orthographic = true;
    data.projectionNear = data.nearClipPlane;
    data.shadowFar = data.shadowDistance;
    // Spheres along the view, each twice the one before.
    ShadowCascadeInfo cascades[4];
    float start = 0.0f;
    for (int k = 0; k < 4; ++k)
    {
        // The radii are 1.5, 3, 6 and 12 and the starts 0, 3, 9 and 21. The spheres touch end to
        // end from z = -10, with centres at z = -8.5, -4, 5 and 23.
        const float radius = 1.5f * float(1 << k);
        cascades[k] = ShadowCascadeInfo{true, Vector3f(0, 0, -10.0f + start + radius), radius, start,
            start + 2 * radius};
        start += 2.0f * radius;
    }
    Matrix4x4f light;
    light.SetTRS(Vector3f(0, 0, 0), Quaternionf(0.2f, 0.1f, 0, 0.97f), Vector3f(1, 1, 1));

    const bool hadQueue = JobQueueExists();
    const int previousWorkers = hadQueue ? GetJobQueueWorkerThreadCount() : 0;
    if (hadQueue)
        DestroyJobQueue();
    // 0 is close fit and 1 is stable fit. Each pass destroys the queue it creates, so the serial
    // call of the next pass again runs without workers.
    for (int32_t projection : {0, 1})
    {
        std::vector<uint8_t> serial(casters.size()), parallel(casters.size());
        CullDirectionalCascades(serial.data(), casters.data(), int32_t(casters.size()), cascades, 4, light, data,
            projection);
        // The casters fall into different sets of cascades.
        std::vector<int> seen(16, 0);
        // Bit k stands for cascade k, so four cascades give 16 possible sets; a mask of 5 means
        // cascades 0 and 2.
        for (uint8_t mask : serial)
            ++seen[mask & 15];
        EXPECT_GE(std::count_if(seen.begin(), seen.end(), [](int n) { return n > 0; }), 3) << projection;
        CreateJobQueue("Job", "Worker", 7);
        for (int round = 0; round < 3; ++round)
        {
            // Wipes the previous round's answer, so a caster that no worker range writes shows up
            // as 0xFF instead of passing with an old mask.
            std::fill(parallel.begin(), parallel.end(), uint8_t(0xFF));
            CullDirectionalCascades(parallel.data(), casters.data(), int32_t(casters.size()), cascades, 4, light, data,
                projection);
            ASSERT_EQ(serial, parallel) << "projection " << projection << " round " << round;
        }
        // From a worker, as the fitting job calls it: the worker helps with its own ranges.
        struct FromWorker
        {
            // A job receives a single pointer, so the arguments are bundled here by address.
            std::vector<uint8_t>* masks;
            std::vector<AABB>* casters;
            ShadowCascadeInfo* cascades;
            Matrix4x4f* light;
            ShadowCullData* data;
            int32_t projection;
        } call{&parallel, &casters, cascades, &light, &data, projection};
        std::fill(parallel.begin(), parallel.end(), uint8_t(0xFF));
        JobFence fence;
        ScheduleJob(
            fence,
            [](void* user) {
                FromWorker& c = *static_cast<FromWorker*>(user);
                CullDirectionalCascades(c.masks->data(), c.casters->data(), int32_t(c.casters->size()), c.cascades, 4,
                    *c.light, *c.data, c.projection);
            },
            &call);
        // The job writes to parallel and reads locals of this function, so it must finish before
        // the comparison, before the queue is destroyed and before call goes out of scope.
        SyncFence(fence);
        EXPECT_EQ(serial, parallel) << "projection " << projection << " from a worker";
        DestroyJobQueue();
    }
    if (hadQueue)
        CreateJobQueue("Job", "Worker", previousWorkers);
}
