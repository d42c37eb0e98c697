// The reference-point kind's frames: the provider's update runs as a job on a worker between the
// two XR lists, and the main thread compares what it reported with the points it knows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/XR/Subsystems/Trackables/XRReferencePointSubsystem.h"
#include "Modules/XR/XRCallbacks.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobQueue.h"

namespace
{
    // What the provider reports next; written by the test only while no job is in flight.
    std::vector<LudexXRReferencePointRecord> s_XRReport;
    // Returned by XRPointUpdate as it stands. Zero is success; with 1 the subsystem keeps the
    // points it already knew instead of reading the report.
    int32_t s_XRUpdateResult = 0;
    std::vector<std::string> s_XRPointEvents;

    int32_t XRPointAdd(LudexSubsystemHandle, void*, const void*, void*)
    {
        return 0;
    }
    int32_t XRPointRemove(LudexSubsystemHandle, void*, const LudexXRTrackableId*)
    {
        return 0;
    }
    // Runs on a job worker. It asks the context for exactly as many records as the report holds,
    // copies them in, and only then returns the result, so an empty report with result 0 tells the
    // subsystem that no point is left.
    int32_t XRPointUpdate(LudexSubsystemHandle, void*, LudexXRReferencePointContext context)
    {
        LudexXRReferencePointRecord* records = XRReferencePointSubsystem::AllocateReferencePoints(context,
            uint32_t(s_XRReport.size()));
        for (size_t i = 0; i < s_XRReport.size(); ++i)
            records[i] = s_XRReport[i];
        return s_XRUpdateResult;
    }

    // Writes one line per event: id, new state, new x, then previous state, previous x and the
    // previous rotation's w. std::to_string prints six decimals, so a move of 1e-5 shows as
    // 0.000010.
    void XRRecordPoint(XRReferencePointSubsystem&, const XRReferencePoint& point, int32_t previousState,
        const XRPose& previousPose)
    {
        s_XRPointEvents.push_back(std::to_string(point.id.idPart[0]) + " state " + std::to_string(point.trackingState) +
            " x " + std::to_string(point.pose.position[0]) + " was " + std::to_string(previousState) + " " +
            std::to_string(previousPose.position[0]) + " " + std::to_string(previousPose.rotation[3]));
    }

    // Builds a record at (x, 0, 0) with the identity rotation; the fields not set here stay zero.
    LudexXRReferencePointRecord XRPoint(uint64_t id, float x, int32_t state)
    {
        LudexXRReferencePointRecord record = {};
        record.id.idPart[0] = id;
        record.position[0] = x;
        record.rotation[3] = 1.0f;
        record.trackingState = state;
        return record;
    }

    int32_t XRPointLifecycle(LudexSubsystemHandle, void*)
    {
        return 0;
    }
    void XRPointLifecycleEnd(LudexSubsystemHandle, void*) {}

    struct XRReferencePointConcurrent : ::testing::Test
    {
        void SetUp() override
        {
            // The queue comes first here and goes last in TearDown, so it outlives the subsystem
            // whose updates run on it.
            CreateJobQueue("XR", "Worker", 2);
            GetXRCallbacks().InstallSteps();
            descriptor.id = "Points";
            descriptor.lifecycle = {nullptr, &XRPointLifecycle, &XRPointLifecycle, &XRPointLifecycleEnd,
                &XRPointLifecycleEnd};
            instance = descriptor.CreateSubsystem();
            // CreateSubsystem is called directly here, not through the manager, and the test fills
            // in the link back to the descriptor itself.
            instance->descriptor = &descriptor;
            points = static_cast<XRReferencePointSubsystem*>(instance);
            const LudexXRReferencePointProvider provider = {nullptr, &XRPointAdd, &XRPointRemove, &XRPointUpdate};
            ASSERT_EQ(XRReferencePointSubsystem::RegisterReferencePointProvider(points, &provider), 0);
            s_XRReport.clear();
            s_XRUpdateResult = 0;
            s_XRPointEvents.clear();
            // The handler is set for the class, not for this instance, so TearDown has to clear it
            // again.
            XRReferencePointSubsystem::SetPointUpdatedHandler(&XRRecordPoint);
            ASSERT_EQ(points->Start(), 0);
        }
        void TearDown() override
        {
            // Stop comes before Shutdown and the delete, so no update job can still be using the
            // instance when it is freed.
            points->Stop();
            points->Shutdown();
            LUDEX_DELETE(instance, kMemVR);
            XRReferencePointSubsystem::SetPointUpdatedHandler(nullptr);
            DestroyJobQueue();
        }
        // One frame: the first step starts the provider's job, the second takes its report and
        // raises the events. The report may be changed again once this returns.
        static void Frame()
        {
            XREarlyUpdateStep();
            XRUpdateStep();
        }

        XRReferencePointSubsystemDescriptor descriptor;
        XRSubsystem* instance = nullptr;
        XRReferencePointSubsystem* points = nullptr;
    };
}

TEST_F(XRReferencePointConcurrent, NewMovedAndRetrackedPointsRaiseEventsAndTinyMovesDoNot)
{
    // A new point is reported with previous state 0 and a previous pose at the origin with w 1.
    // The move to 1e-7 raises nothing, the one to 1e-5 does. The last frame changes only the
    // state, and that alone is enough: its previous x is already 0.000010.
    s_XRReport = {XRPoint(1, 0.0f, 0)};
    Frame();
    s_XRReport = {XRPoint(1, 1e-7f, 0)};
    Frame();
    s_XRReport = {XRPoint(1, 1e-5f, 0)};
    Frame();
    s_XRReport = {XRPoint(1, 1e-5f, 2)};
    Frame();
    EXPECT_EQ(s_XRPointEvents,
        (std::vector<std::string>{"1 state 0 x 0.000000 was 0 0.000000 1.000000",
            "1 state 0 x 0.000010 was 0 0.000000 1.000000", "1 state 2 x 0.000010 was 0 0.000010 1.000000"}));
}

TEST_F(XRReferencePointConcurrent, AFailedUpdateKeepsThePointsAndAReturningPointIsNew)
{
    s_XRReport = {XRPoint(1, 2.0f, 2), XRPoint(2, 3.0f, 2)};
    Frame();
    EXPECT_EQ(points->GetKnownPointCount(), 2u);
    // The report is empty as well as failed, so a count still at 2 shows that the result is looked
    // at before the records.
    s_XRReport = {};
    s_XRUpdateResult = 1;
    Frame();
    EXPECT_EQ(points->GetKnownPointCount(), 2u);
    s_XRUpdateResult = 0;
    s_XRReport = {XRPoint(2, 3.0f, 2)};
    Frame();
    EXPECT_EQ(points->GetKnownPointCount(), 1u);
    // Drops the events of the earlier frames, so that the comparison below sees the last frame
    // alone.
    s_XRPointEvents.clear();
    s_XRReport = {XRPoint(1, 2.0f, 2), XRPoint(2, 3.0f, 2)};
    Frame();
    // Point 1 comes back with the values it had before, yet counts as new, with previous state 0,
    // because the frame without it made the subsystem forget it. Point 2 has not changed and stays
    // silent.
    EXPECT_EQ(s_XRPointEvents, (std::vector<std::string>{"1 state 2 x 2.000000 was 0 0.000000 1.000000"}));
}

TEST_F(XRReferencePointConcurrent, StoppingBetweenTheListsWaitsForTheJobAndRaisesNothing)
{
    s_XRReport = {XRPoint(5, 1.0f, 1)};
    // Whether the job is waiting, running or done when Stop is called varies with the worker's
    // timing; fifty rounds cover more of these cases than one would.
    for (int frame = 0; frame < 50; ++frame)
    {
        XREarlyUpdateStep();
        points->Stop();
        XRUpdateStep();
        ASSERT_EQ(points->Start(), 0);
    }
    // Each round had a report ready with a point in it, but the stop came before the second step,
    // so no event was raised and no point was kept.
    EXPECT_TRUE(s_XRPointEvents.empty());
    EXPECT_EQ(points->GetKnownPointCount(), 0u);
}
