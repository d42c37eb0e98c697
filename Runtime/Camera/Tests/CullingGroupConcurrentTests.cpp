// Culling groups on worker threads: every state byte is the same whatever the number of workers,
// with groups whose spheres span several jobs and a group without spheres between them.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/CullingGroupManager.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Jobs/JobQueue.h"

// One cull without a job queue gives the reference bytes, then ten culls each with 1 and with 7
// workers must reproduce them. The job queue and the event sender are global, so both are saved
// first and put back at the end.
TEST(CullingGroupConcurrent, SameStatesWithAnyWorkerCount)
{
    ObjectModelTests::EnsureObjectModelStarted();
    GameObject& go = CreateGameObject("Camera", "Transform", "Camera", nullptr);
    Camera& camera = *go.QueryComponent<Camera>();
    const CullingGroup::EventSender previousSender = CullingGroup::GetEventSender();
    CullingGroup::SetEventSender(nullptr);

    // The fixed seed repeats the same spheres on every run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> position(-30.0f, 30.0f);
    std::uniform_real_distribution<float> radius(0.0f, 3.0f);
    const int32_t counts[3] = {700, 0, 1300};
    std::vector<BoundingSphere> spheres[3];
    CullingGroup groups[3];
    const float distances[3] = {5.0f, 12.0f, 25.0f};
    for (int g = 0; g < 3; ++g)
    {
        for (int32_t i = 0; i < counts[g]; ++i)
            spheres[g].push_back(BoundingSphere{position(random), position(random), position(random), radius(random)});
        // The array is handed over only once it is full, because push_back may move the vector's
        // storage.
        groups[g].SetBoundingSpheres(spheres[g].data(), counts[g]);
        groups[g].SetBoundingSphereCount(counts[g]);
        // The groups take 3, 2 and 1 of the distances: group 0 uses 5, 12 and 25, group 2 only 5.
        groups[g].SetBoundingDistances(distances, 3 - g);
        groups[g].SetTargetCamera(g == 2 ? nullptr : &camera);
        groups[g].SetCullBeyondLastBand(g == 0);
    }
    CullingParameters parameters;
    const Plane planes[6] = {Plane(1, 0, 0, 10), Plane(-1, 0, 0, 10), Plane(0, 1, 0, 10), Plane(0, -1, 0, 10),
        Plane(0, 0, 1, 10), Plane(0, 0, -1, 10)};
    // The planes bound the box [-10, 10] on each axis while positions reach 30, so the spheres
    // fall both inside and outside.
    SetupCullingParameters(parameters, planes, 6, ~0u, uint64_t(1) << 63);
    auto cull = [&] {
        std::vector<uint8_t> states;
        for (CullingGroup& group : groups)
            group.SetBoundingSpheres(group.GetSpheres(), group.GetBoundingSphereCount());
        CullCullingGroups(*GetCullingGroupManager(), parameters, camera.GetInstanceID(), CullingOutput(), JobFence());
        // The group order is fixed and group 1 adds nothing, so byte 700 is the first sphere of
        // group 2 in every run and the 2000 bytes compare one to one.
        for (int g = 0; g < 3; ++g)
            states.insert(states.end(), groups[g].GetCurrentStates(), groups[g].GetCurrentStates() + counts[g]);
        return states;
    };

    const bool hadQueue = JobQueueExists();
    // The worker count has to be read before the queue is destroyed.
    const int previousWorkers = hadQueue ? GetJobQueueWorkerThreadCount() : 0;
    if (hadQueue)
        DestroyJobQueue();
    const std::vector<uint8_t> serial = cull();
    int visible = 0;
    for (uint8_t state : serial)
        visible += (state & CullingGroup::kVisibleBit) != 0 ? 1 : 0;
    // Without visible spheres the comparisons below could pass on states that hold bands alone.
    EXPECT_GT(visible, 20);
    for (int workers : {1, 7})
    {
        CreateJobQueue("Job", "Worker", workers);
        for (int round = 0; round < 10; ++round)
            ASSERT_EQ(serial, cull()) << workers << " workers, round " << round;
        DestroyJobQueue();
    }
    if (hadQueue)
        CreateJobQueue("Job", "Worker", previousWorkers);
    CullingGroup::SetEventSender(previousSender);
    DestroyObjectHighLevel(&go);
}
