// Light culling on worker threads gives the same visible-light list as without workers.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Runtime/Camera/Tests/LightCullingTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
    // Checks that spreading light culling over worker threads changes nothing in its result. 2000
    // lights from a fixed random seed are culled once with no job queue, then ten times each with
    // one and with seven workers. CullOnce builds a fresh camera setup per call and copies the
    // kept lights into CulledLight values that outlive the CullResults. The lists are compared
    // element by element with exact floats, so a different order or a last-bit difference fails as
    // well.
    struct CulledLight
    {
        const SharedLightData* light;
        bool offScreen;
        float fade;
        float rect[4];
        int32_t shadowRecordIndex;

        bool operator==(const CulledLight&) const = default;
    };

    std::vector<CulledLight> CullOnce()
    {
        CullResults results;
        SetupBoxCullData(results);
        ShadowCullData& data = *results.shadowCullData;
        // With this flag off the screen rectangles are computed from cameraMatrices[3] instead of
        // covering the view, so the comparison includes them.
        data.cameraFlag = false;
        Matrix4x4f projection, view;
        projection.SetPerspective(90.0f, 1.0f, 0.3f, 30.0f);
        // A camera looks along its own -z, so the half turn about y makes it face +z from z = -10.
        view.SetTRS(Vector3f(0, 0, -10), Quaternionf(0, 1, 0, 0), Vector3f(1, 1, 1));
        Matrix4x4f worldToView;
        InvertMatrix4x4Full(view, worldToView);
        MultiplyMatrices4x4(projection, worldToView, data.cameraMatrices[3]);
        results.sceneCullParameters.setupShadows = true;
        results.sceneCullParameters.renderingPath = 1;
        CullLightsNow(results);
        std::vector<CulledLight> out;
        for (const ActiveLight& l : results.activeLights.lights)
        {
            out.push_back(CulledLight{l.light, l.offScreen, l.fade,
                {l.screenRects[0].x, l.screenRects[0].y, l.screenRects[0].width, l.screenRects[0].height},
                l.shadowRecordIndex});
        }
        return out;
    }
}

TEST(LightCullingConcurrent, SameVisibleLightsWithAnyWorkerCount)
{
    TestLights lights;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> position(-16.0f, 16.0f);
    std::uniform_real_distribution<float> range(0.5f, 4.0f);
    for (int i = 0; i < 2000; ++i)
    {
        SharedLightData& light = lights.Make(i % 3 == 0 ? kLightSpot : kLightPoint,
            Vector3f(position(random), position(random), position(random)), range(random));
        light.m_Shadows.m_Type = i % 4 == 0 ? 1 : 0;
    }
    lights.RegisterAll();
    const bool hadQueue = JobQueueExists();
    const int previousWorkers = hadQueue ? GetJobQueueWorkerThreadCount() : 0;
    if (hadQueue)
        DestroyJobQueue();
    const std::vector<CulledLight> serial = CullOnce();
    // With only a few kept lights, equal lists would prove little.
    ASSERT_GT(serial.size(), 500u);
    for (int workers : {1, 7})
    {
        CreateJobQueue("Job", "Worker", workers);
        for (int round = 0; round < 10; ++round)
            ASSERT_TRUE(serial == CullOnce()) << workers << " workers, round " << round;
        DestroyJobQueue();
    }
    if (hadQueue)
        CreateJobQueue("Job", "Worker", previousWorkers);
}
