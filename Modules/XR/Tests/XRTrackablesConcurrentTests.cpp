// The reference-point, plane and depth kinds' frames: the provider's update runs as a job on a worker
// between the two XR lists, and the main thread compares what it reported with what it knows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Modules/XR/Subsystems/Trackables/XRDepthSubsystem.h"
#include "Modules/XR/Subsystems/Trackables/XRPlaneSubsystem.h"
#include "Modules/XR/Subsystems/Trackables/XRReferencePointSubsystem.h"
#include "Modules/XR/XRCallbacks.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobQueue.h"

namespace
{
    // What the provider reports next; written by the test only while no job is in flight.
    std::vector<LudexXRReferencePointRecord> s_XRReport;
    // Returned by XRPointUpdate. Any report given with 1 here is dropped whole, so a test can pair
    // it with an empty list and still expect its points to stay.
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
    // Runs on a worker and reads the report without a lock, which holds because tests change it
    // only between frames. The records are filled before the result is returned, so a failing
    // update still hands over a complete list. An empty report allocates zero records and the loop
    // never touches the pointer.
    int32_t XRPointUpdate(LudexSubsystemHandle, void*, LudexXRReferencePointContext context)
    {
        LudexXRReferencePointRecord* records = XRReferencePointSubsystem::AllocateReferencePoints(context,
            uint32_t(s_XRReport.size()));
        for (size_t i = 0; i < s_XRReport.size(); ++i)
            records[i] = s_XRReport[i];
        return s_XRUpdateResult;
    }

    // Writes each event as one string so a test can compare the whole sequence at once.
    // std::to_string keeps six decimals: 1e-5 shows as 0.000010, while 1e-7 would show as
    // 0.000000. The last number is the previous rotation's w, which is 1 for the identity pose a
    // new point starts from.
    void XRRecordPoint(XRReferencePointSubsystem&, const XRReferencePoint& point, int32_t previousState,
        const XRPose& previousPose)
    {
        s_XRPointEvents.push_back(std::to_string(point.id.idPart[0]) + " state " + std::to_string(point.trackingState) +
            " x " + std::to_string(point.pose.position[0]) + " was " + std::to_string(previousState) + " " +
            std::to_string(previousPose.position[0]) + " " + std::to_string(previousPose.rotation[3]));
    }

    // Zeroes the record first, so the second id part and the other pose members are 0; w = 1 then
    // makes the rotation the identity instead of an invalid all-zero quaternion.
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

    // A started instance of a kind over a job queue with two workers.
    template<typename Descriptor, typename Subsystem>
    struct XRTrackablesTest : ::testing::Test
    {
        // Creates the instance but leaves it stopped: each SetUp registers its provider and clears
        // the shared state before it calls Start. The job queue comes first because the frame
        // steps need workers to run the update on.
        void StartInstance()
        {
            CreateJobQueue("XR", "Worker", 2);
            GetXRCallbacks().InstallSteps();
            descriptor.id = "Trackables";
            descriptor.lifecycle = {nullptr, &XRPointLifecycle, &XRPointLifecycle, &XRPointLifecycleEnd,
                &XRPointLifecycleEnd};
            instance = descriptor.CreateSubsystem();
            // The instance points back into the fixture. That holds because TearDown deletes the
            // instance before the fixture's members go away.
            instance->descriptor = &descriptor;
            subsystem = static_cast<Subsystem*>(instance);
        }
        void TearDown() override
        {
            // A handler may already have deleted the instance and nulled this pointer; then only
            // the queue is left to release.
            if (instance == nullptr)
            {
                DestroyJobQueue();
                return;
            }
            // Stop may have to wait for a job still in flight, so the queue is destroyed last. A
            // test may also end with the subsystem already stopped, in which case this is a second
            // Stop.
            subsystem->Stop();
            subsystem->Shutdown();
            LUDEX_DELETE(instance, kMemVR);
            DestroyJobQueue();
        }
        // One whole frame. When it returns, the job has finished and its events have been raised,
        // so a test may read the results and change the next report.
        static void Frame()
        {
            XREarlyUpdateStep();
            XRUpdateStep();
        }

        Descriptor descriptor;
        // Owned by the fixture. Null means there is nothing left to stop or delete.
        XRSubsystem* instance = nullptr;
        // The same object as instance under its concrete type. It is not reset when a handler
        // deletes the instance, so check instance before using it.
        Subsystem* subsystem = nullptr;
    };

    struct XRReferencePointConcurrent : XRTrackablesTest<XRReferencePointSubsystemDescriptor, XRReferencePointSubsystem>
    {
        void SetUp() override
        {
            StartInstance();
            points = subsystem;
            const LudexXRReferencePointProvider provider = {nullptr, &XRPointAdd, &XRPointRemove, &XRPointUpdate};
            ASSERT_EQ(XRReferencePointSubsystem::RegisterReferencePointProvider(points, &provider), 0);
            // These are globals that outlive a test, so whatever the previous test left must be
            // cleared before Start.
            s_XRReport.clear();
            s_XRUpdateResult = 0;
            s_XRPointEvents.clear();
            XRReferencePointSubsystem::SetPointUpdatedHandler(&XRRecordPoint);
            ASSERT_EQ(points->Start(), 0);
        }
        void TearDown() override
        {
            // The handler is static, not held per instance. Clearing it before the base teardown
            // keeps Stop and Shutdown from reaching the recorder.
            XRReferencePointSubsystem::SetPointUpdatedHandler(nullptr);
            XRTrackablesTest::TearDown();
        }
        XRReferencePointSubsystem* points = nullptr;
    };
}

TEST_F(XRReferencePointConcurrent, NewMovedAndRetrackedPointsRaiseEventsAndTinyMovesDoNot)
{
    // State 0 at the origin equals the defaults a new point is compared with, so the first event
    // comes from the point being new and not from a difference.
    s_XRReport = {XRPoint(1, 0.0f, 0)};
    Frame();
    // A move of 1e-7 is below the threshold and raises nothing; the 1e-5 of the next frame is
    // above it.
    s_XRReport = {XRPoint(1, 1e-7f, 0)};
    Frame();
    s_XRReport = {XRPoint(1, 1e-5f, 0)};
    Frame();
    // The pose stays the same and only the state goes from 0 to 2, which is enough for an event.
    // Four frames thus give three events.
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
    // A successful empty report would remove both points. With result 1 the list is ignored and
    // the count stays 2.
    s_XRReport = {};
    s_XRUpdateResult = 1;
    Frame();
    EXPECT_EQ(points->GetKnownPointCount(), 2u);
    s_XRUpdateResult = 0;
    // This update succeeds without point 1, so the point is forgotten.
    s_XRReport = {XRPoint(2, 3.0f, 2)};
    Frame();
    EXPECT_EQ(points->GetKnownPointCount(), 1u);
    s_XRPointEvents.clear();
    // Point 1 returns with its old values, yet its event shows previous state 0 and x 0, not 2 and
    // 2.0: nothing was remembered. Point 2 is unchanged and stays silent.
    s_XRReport = {XRPoint(1, 2.0f, 2), XRPoint(2, 3.0f, 2)};
    Frame();
    EXPECT_EQ(s_XRPointEvents, (std::vector<std::string>{"1 state 2 x 2.000000 was 0 0.000000 1.000000"}));
}

TEST_F(XRReferencePointConcurrent, StoppingBetweenTheListsWaitsForTheJobAndRaisesNothing)
{
    s_XRReport = {XRPoint(5, 1.0f, 1)};
    // How far the job has got when Stop is called differs from run to run, so the sequence is
    // repeated to meet it both early and late.
    for (int frame = 0; frame < 50; ++frame)
    {
        XREarlyUpdateStep();
        points->Stop();
        XRUpdateStep();
        ASSERT_EQ(points->Start(), 0);
    }
    EXPECT_TRUE(s_XRPointEvents.empty());
    EXPECT_EQ(points->GetKnownPointCount(), 0u);
}

namespace
{
    struct XRTestPlane
    {
        LudexXRPlaneRecord record;
        // 0 makes the provider skip the boundary call altogether; otherwise it is the number of
        // points, each of three floats.
        int boundaryPoints;
    };
    std::vector<XRTestPlane> s_XRPlanes;
    int32_t s_XRPlaneResult = 0;
    std::vector<std::string> s_XRPlaneEvents;

    int32_t XRPlaneUpdate(LudexSubsystemHandle, void*, LudexXRPlaneContext context)
    {
        LudexXRPlaneRecord* records = XRPlaneSubsystem::AllocatePlanes(context, uint32_t(s_XRPlanes.size()));
        for (size_t i = 0; i < s_XRPlanes.size(); ++i)
        {
            // Must come before the boundary call, which is given the id from this record.
            records[i] = s_XRPlanes[i].record;
            if (s_XRPlanes[i].boundaryPoints == 0)
                continue;
            float* points = XRPlaneSubsystem::AllocatePlaneBoundary(context, &records[i].id,
                uint32_t(s_XRPlanes[i].boundaryPoints));
            // Numbers the floats from 1, so three points hold 1 to 9 and a kept boundary can be
            // told from a computed one.
            for (int p = 0; p < s_XRPlanes[i].boundaryPoints * 3; ++p)
                points[p] = float(p + 1);
        }
        return s_XRPlaneResult;
    }

    void XRRecordPlane(XRPlaneSubsystem&, XRPlaneSubsystem::PlaneEvent event, const XRBoundedPlane& plane)
    {
        // Indexed by the event value, so the order must match PlaneEvent.
        const char* names[] = {"added", "updated", "removed"};
        s_XRPlaneEvents.push_back(std::string(names[event]) + " " + std::to_string(plane.id.idPart[0]) + " " +
            std::to_string(plane.alignment));
    }

    // A 2 x 4 plane at the origin with the rotation (qx, 0, qz, qw).
    XRTestPlane XRPlane(uint64_t id, float qx, float qz, float qw, bool changed = false, int boundaryPoints = 0)
    {
        XRTestPlane plane = {};
        plane.record.id.idPart[0] = id;
        plane.record.rotation[0] = qx;
        plane.record.rotation[2] = qz;
        plane.record.rotation[3] = qw;
        plane.record.size[0] = 2.0f;
        plane.record.size[1] = 4.0f;
        plane.record.changed = changed;
        plane.boundaryPoints = boundaryPoints;
        return plane;
    }

    struct XRPlaneConcurrent : XRTrackablesTest<XRPlaneSubsystemDescriptor, XRPlaneSubsystem>
    {
        void SetUp() override
        {
            StartInstance();
            const LudexXRPlaneProvider provider = {nullptr, &XRPlaneUpdate};
            ASSERT_EQ(XRPlaneSubsystem::RegisterPlaneProvider(subsystem, &provider), 0);
            s_XRPlanes.clear();
            s_XRPlaneResult = 0;
            s_XRPlaneEvents.clear();
            XRPlaneSubsystem::SetPlaneEventHandler(&XRRecordPlane);
            ASSERT_EQ(subsystem->Start(), 0);
        }
        void TearDown() override
        {
            XRPlaneSubsystem::SetPlaneEventHandler(nullptr);
            XRTrackablesTest::TearDown();
        }
    };
}

TEST_F(XRPlaneConcurrent, PlanesAreAddedUpdatedWhenChangedAndRemovedWithTheirAlignment)
{
    // Up turned into (0, 0.9995, 0.0316): horizontal; into (1, 0, 0): vertical; (0.707, 0.707, 0): neither.
    const float half = std::sqrt(0.5f);
    const float tilt = 0.0158f;
    // Each w makes its quaternion unit length. The third is a 45 degree turn about z: 2 * 0.3827 *
    // 0.9239 = 0.707 for up's x. The alignments come out as 1, 2 and 4.
    s_XRPlanes = {XRPlane(1, tilt, 0.0f, std::sqrt(1.0f - tilt * tilt)), XRPlane(2, 0.0f, -half, half),
        XRPlane(3, 0.0f, -0.3827f, 0.9239f)};
    Frame();
    s_XRPlanes[0].record.changed = false;
    // Plane 2 keeps its values and only gets the flag, so the update event follows the flag. Plane
    // 1 is unflagged and silent; plane 3, dropped below, is removed and still carries its
    // alignment 4.
    s_XRPlanes[1].record.changed = true;
    s_XRPlanes.pop_back();
    Frame();
    // A failed update keeps every plane.
    s_XRPlaneResult = 1;
    s_XRPlanes.clear();
    Frame();
    EXPECT_EQ(subsystem->GetKnownPlaneCount(), 2u);
    EXPECT_EQ(s_XRPlaneEvents,
        (std::vector<std::string>{"added 1 1", "added 2 2", "added 3 4", "updated 2 2", "removed 3 4"}));
    // A removed plane has no boundary, while plane 1 has one although the provider gave it no
    // points.
    EXPECT_EQ(subsystem->GetBoundary(LudexXRTrackableId{{3, 0}}), nullptr);
    EXPECT_NE(subsystem->GetBoundary(LudexXRTrackableId{{1, 0}}), nullptr);
}

namespace
{
    // Points at the fixture's instance, so that the handler's reset is what TearDown sees. Set it
    // before the frame that raises the event.
    XRSubsystem** s_XRPlanesToDestroy = nullptr;
    // Destroys the subsystem at its first event, as a script's handler may.
    void XRDestroyAtPlaneEvent(XRPlaneSubsystem&, XRPlaneSubsystem::PlaneEvent, const XRBoundedPlane& plane)
    {
        s_XRPlaneEvents.push_back("destroyed at " + std::to_string(plane.id.idPart[0]));
        LUDEX_DELETE(*s_XRPlanesToDestroy, kMemVR);
        *s_XRPlanesToDestroy = nullptr;
    }
}

TEST_F(XRPlaneConcurrent, AHandlerThatDestroysTheSubsystemEndsItsEvents)
{
    // Two new planes would raise two events; the second must not come once the first has deleted
    // the subsystem.
    s_XRPlanes = {XRPlane(1, 0.0f, 0.0f, 1.0f), XRPlane(2, 0.0f, 0.0f, 1.0f)};
    s_XRPlanesToDestroy = &instance;
    XRPlaneSubsystem::SetPlaneEventHandler(&XRDestroyAtPlaneEvent);
    Frame();
    EXPECT_EQ(instance, nullptr);
    EXPECT_EQ(s_XRPlaneEvents, (std::vector<std::string>{"destroyed at 1"}));
}

TEST_F(XRPlaneConcurrent, TwoBoundaryPointsGiveTheCornersAndThreeAreKept)
{
    // Two points cannot outline an area, so the provider's 1 to 6 are discarded and the corners
    // come from center and size: x is 0 ± 1, z is 0 ± 2, y is 5.
    XRTestPlane cornered = XRPlane(1, 0.0f, 0.0f, 1.0f, false, 2);
    cornered.record.center[1] = 5.0f;
    s_XRPlanes = {cornered, XRPlane(2, 0.0f, 0.0f, 1.0f, false, 3)};
    Frame();
    const dynamic_array<float>* corners = subsystem->GetBoundary(LudexXRTrackableId{{1, 0}});
    const dynamic_array<float>* kept = subsystem->GetBoundary(LudexXRTrackableId{{2, 0}});
    ASSERT_NE(corners, nullptr);
    ASSERT_NE(kept, nullptr);
    // Width 2 along x, height 4 along z, about (0, 5, 0).
    EXPECT_EQ(std::vector<float>(corners->begin(), corners->end()),
        (std::vector<float>{-1, 5, -2, -1, 5, 2, 1, 5, 2, 1, 5, -2}));
    EXPECT_EQ(std::vector<float>(kept->begin(), kept->end()), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(XRPlaneConcurrent, StoppingWithAJobInFlightRaisesNothing)
{
    s_XRPlanes = {XRPlane(4, 0.0f, 0.0f, 1.0f)};
    for (int frame = 0; frame < 50; ++frame)
    {
        // The plane is reported by a job that Stop ends before the update step, so it never
        // becomes known.
        XREarlyUpdateStep();
        subsystem->Stop();
        XRUpdateStep();
        ASSERT_EQ(subsystem->Start(), 0);
    }
    EXPECT_TRUE(s_XRPlaneEvents.empty());
    EXPECT_EQ(subsystem->GetKnownPlaneCount(), 0u);
}

namespace
{
    // The sizes the provider sets, in order; the last one's points get values.
    std::vector<uint64_t> s_XRCloudSizes;
    int32_t s_XRCloudResult = 0;
    int s_XRCloudEvents = 0;

    int32_t XRCloudUpdate(LudexSubsystemHandle, void*, LudexXRDepthAllocator allocator)
    {
        for (uint64_t size : s_XRCloudSizes)
            XRDepthSubsystem::SetNumberOfPoints(allocator, size);
        // Element 0 exists only if the last size set is not zero.
        if (!s_XRCloudSizes.empty() && s_XRCloudSizes.back() != 0)
        {
            XRDepthSubsystem::GetPointsBuffer(allocator)[0] = 7.0f;
            XRDepthSubsystem::GetConfidenceBuffer(allocator)[0] = 0.5f;
        }
        return s_XRCloudResult;
    }

    // What SetNumberOfPoints answered for a count whose buffer size would wrap.
    int32_t s_XRWrappingSizeResult = -1;

    // Sets a valid two-point cloud, then asks for 2^62 points. At three 4-byte floats each that is
    // 12 * 2^62 = 3 * 2^64 bytes, which wraps to 0 in 64 bits. The refusal, answer 2, must leave
    // the first cloud in place.
    int32_t XRCloudWithWrappingSize(LudexSubsystemHandle, void*, LudexXRDepthAllocator allocator)
    {
        XRDepthSubsystem::SetNumberOfPoints(allocator, 2);
        XRDepthSubsystem::GetPointsBuffer(allocator)[0] = 7.0f;
        s_XRWrappingSizeResult = XRDepthSubsystem::SetNumberOfPoints(allocator, uint64_t(1) << 62);
        // Reporting a cloud sized by an accepted wrapping count would copy far past its buffers.
        return s_XRWrappingSizeResult == 2 ? 0 : 1;
    }

    void XRRecordCloud(XRDepthSubsystem&)
    {
        ++s_XRCloudEvents;
    }

    struct XRDepthConcurrent : XRTrackablesTest<XRDepthSubsystemDescriptor, XRDepthSubsystem>
    {
        void SetUp() override
        {
            StartInstance();
            const LudexXRDepthProvider provider = {nullptr, &XRCloudUpdate};
            ASSERT_EQ(XRDepthSubsystem::RegisterDepthProvider(subsystem, &provider), 0);
            s_XRCloudSizes.clear();
            s_XRCloudResult = 0;
            s_XRCloudEvents = 0;
            XRDepthSubsystem::SetCloudUpdatedHandler(&XRRecordCloud);
            ASSERT_EQ(subsystem->Start(), 0);
        }
        void TearDown() override
        {
            XRDepthSubsystem::SetCloudUpdatedHandler(nullptr);
            XRTrackablesTest::TearDown();
        }
    };
}

TEST_F(XRDepthConcurrent, CloudsKeepTheLastSizeZeroedAndFailuresChangeNothing)
{
    // The second size replaces the first: 2 points give 6 position floats and 2 confidences. The
    // provider writes only element 0, so a 0 in position 5 shows that the buffer was cleared.
    s_XRCloudSizes = {5, 2};
    Frame();
    EXPECT_EQ(subsystem->GetPositions().size(), 6u);
    EXPECT_EQ(subsystem->GetConfidences().size(), 2u);
    EXPECT_EQ(subsystem->GetPositions()[0], 7.0f);
    EXPECT_EQ(subsystem->GetPositions()[5], 0.0f);
    EXPECT_EQ(subsystem->GetConfidences()[0], 0.5f);
    EXPECT_EQ(s_XRCloudEvents, 1);

    s_XRCloudResult = 1;
    // The failed update asks for 9 points, but the two-point cloud stays and no event is raised.
    s_XRCloudSizes = {9};
    Frame();
    EXPECT_EQ(subsystem->GetConfidences().size(), 2u);
    EXPECT_EQ(s_XRCloudEvents, 1);

    // An empty cloud still raises the event.
    s_XRCloudResult = 0;
    s_XRCloudSizes = {0};
    Frame();
    EXPECT_TRUE(subsystem->GetPositions().empty());
    EXPECT_EQ(s_XRCloudEvents, 2);

    // Stops with a job started, so the event count stays at 2.
    XREarlyUpdateStep();
    subsystem->Stop();
    XRUpdateStep();
    EXPECT_EQ(s_XRCloudEvents, 2);
}

TEST_F(XRDepthConcurrent, ACountWhoseBufferSizeWrapsIsRefusedAndKeepsTheCloud)
{
    // Replaces the provider from SetUp on a started subsystem, before any frame has scheduled a
    // job.
    const LudexXRDepthProvider provider = {nullptr, &XRCloudWithWrappingSize};
    ASSERT_EQ(XRDepthSubsystem::RegisterDepthProvider(subsystem, &provider), 0);
    Frame();
    EXPECT_EQ(s_XRWrappingSizeResult, 2);
    // The 6 floats and the 7.0 written before the refused call show that the two-point cloud was
    // reported intact.
    ASSERT_EQ(subsystem->GetPositions().size(), 6u);
    EXPECT_EQ(subsystem->GetPositions()[0], 7.0f);
    EXPECT_EQ(subsystem->GetConfidences().size(), 2u);
    EXPECT_EQ(s_XRCloudEvents, 1);
}
