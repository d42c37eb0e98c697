// Reflection-probe culling split over worker jobs gives the same camera list as culling without
// workers.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Runtime/Camera/ReflectionProbeCulling.h"
#include "Runtime/Camera/ReflectionProbeRecords.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
    // Records and bounds are pushed together, so index i names the same probe in both vectors. The
    // seed is constant, so repeated runs of one build cull the same 700 boxes.
    void MakeProbes(ReflectionProbeDataSet& set)
    {
        std::mt19937 random(136);
        std::uniform_real_distribution<float> position(-60.0f, 60.0f), size(0.5f, 8.0f), angle(-3.0f, 3.0f);
        for (int i = 0; i < 700; ++i)
        {
            const Vector3f center(position(random), position(random), position(random));
            ReflectionProbeRenderRecord record;
            const float a = angle(random);
            // A unit quaternion about Y for whatever angle is drawn, since the squares of sine and
            // cosine add up to 1. It turns the box by 2a, so up to 6 radians either way.
            QuaternionToMatrix(Quaternionf(0.0f, std::sin(a), 0.0f, std::cos(a)), record.transform);
            record.transform.SetPosition(center);
            set.records.push_back(record);
            set.bounds.push_back(ReflectionProbeBounds{center, Vector3f(size(random), size(random), size(random))});
        }
    }

    // Returns one entry per listed probe, its index if visible and -1 if not, so comparing two
    // results checks the order as well as the visibility.
    std::vector<int> CullVisible(const ReflectionProbeDataSet& set, const CullingParameters& parameters)
    {
        std::vector<int32_t> candidates;
        // Leaves out probes 3, 8, 13 and so on. That keeps 560 of 700, and from the fourth
        // candidate on the position in the list differs from the probe index.
        for (size_t i = 0; i < set.records.size(); ++i)
            if (i % 5 != 3)
                candidates.push_back(int32_t(i));
        std::vector<int32_t> visible(candidates.size(), -1);
        int32_t count = -1;
        JobFence fence;
        ScheduleReflectionProbeCulling(fence, parameters, set, candidates.data(), int32_t(candidates.size()),
            visible.data(), &count);
        // The culling writes through pointers into these locals, and count is passed by value just
        // below, so the wait has to come first.
        SyncFence(fence);
        dynamic_array<CameraReflectionProbe> list(kMemTempAlloc);
        CollectCameraReflectionProbes(list, set, candidates.data(), int32_t(candidates.size()), visible.data(), count);
        std::vector<int> flags;
        for (const CameraReflectionProbe& probe : list)
            flags.push_back(probe.visible ? int(probe.probeIndex) : -1);
        return flags;
    }
}

TEST(ReflectionProbeCullingConcurrent, SameVisibleProbesWithZeroAndSevenWorkers)
{
    ReflectionProbeDataSet set;
    MakeProbes(set);
    CullingParameters parameters;
    const Plane planes[4] = {Plane(Vector3f(1, 0, 0), 20.0f), Plane(Vector3f(-1, 0, 0), 20.0f),
        Plane(Vector3f(0, 0.6f, 0.8f), 5.0f), Plane(Vector3f(0, -1, 0), 30.0f)};
    for (int i = 0; i < 4; ++i)
        parameters.cullingPlanes[i] = planes[i];
    parameters.cullingPlaneCount = 4;
    const bool hadQueue = JobQueueExists();
    const int previousWorkers = hadQueue ? GetJobQueueWorkerThreadCount() : 0;
    if (hadQueue)
        DestroyJobQueue();
    const std::vector<int> serial = CullVisible(set, parameters);
    int visible = 0;
    for (int flag : serial)
        visible += flag >= 0 ? 1 : 0;
    // If nearly all probes were visible, or nearly all hidden, equal lists would prove little, so
    // both groups must hold more than 20.
    ASSERT_GT(visible, 20);
    ASSERT_LT(visible, int(serial.size()) - 20);
    CreateJobQueue("Job", "Worker", 7);
    for (int round = 0; round < 5; ++round)
        ASSERT_EQ(serial, CullVisible(set, parameters)) << "round " << round;
    DestroyJobQueue();
    if (hadQueue)
        CreateJobQueue("Job", "Worker", previousWorkers);
}
