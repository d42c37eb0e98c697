// Events of the depth, plane, reference-point, camera and experience kinds reaching scripts: each
// kind's native hook raises its managed event on the subsystem's managed object, over in-process
// providers (the trackable kinds' updates run on job workers).
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "Managed/LudexEngine.XRModule/XRKinds.h"
#include "Modules/XR/Subsystems/Camera/XRCameraSubsystem.h"
#include "Modules/XR/Subsystems/Events/XRExperienceSubsystem.h"
#include "Modules/XR/Subsystems/Events/XRGestureSubsystem.h"
#include "Modules/XR/Subsystems/Trackables/XRDepthSubsystem.h"
#include "Modules/XR/Subsystems/Trackables/XRPlaneSubsystem.h"
#include "Modules/XR/Subsystems/Trackables/XRReferencePointSubsystem.h"
#include "Modules/XR/Tests/XRScriptingTestSupport.h"
#include "Modules/XR/XRCallbacks.h"
#include "Runtime/Jobs/JobQueue.h"

namespace
{
    using namespace LudexEngine::XRModule;
    namespace ExpXR = LudexEngine::Experimental::XR;

    std::vector<std::string> s_XRScriptHookEvents;

    // The class name is recorded, so one handler can serve both the depth and the camera event and
    // still tell them apart. A missing subsystem is recorded as "null" and fails the comparison
    // instead of crashing.
    void XRScriptSubsystemEvent(IntegratedSubsystem* subsystem)
    {
        s_XRScriptHookEvents.push_back(std::string(subsystem ? subsystem->klass->name : "null"));
    }
    void XRScriptHookPlane(ExpXR::BoundedPlane plane)
    {
        s_XRScriptHookEvents.push_back(
            "plane " + std::to_string(int(plane.m_Center.x)) + " " + std::to_string(int(plane.m_Alignment)));
    }
    // Records the new state, y and the previous state; the previous pose is ignored here.
    void XRScriptHookPoint(ExpXR::ReferencePoint current, ExpXR::TrackingState previous, ExpXR::Pose)
    {
        s_XRScriptHookEvents.push_back("point " + std::to_string(int(current.m_TrackingState)) + " " +
            std::to_string(int(current.m_Pose.position.y)) + " " + std::to_string(int(previous)));
    }
    void XRScriptHookBoundary()
    {
        s_XRScriptHookEvents.push_back("boundary");
    }
    void XRScriptHookExperienceType()
    {
        s_XRScriptHookEvents.push_back("experience type");
    }
    void XRScriptHookHold(ExpXR::NativeGestureHoldEvent gesture)
    {
        s_XRScriptHookEvents.push_back("hold " + std::to_string(gesture.m_Id.m_SubId1) + " " +
            std::to_string(int(gesture.m_EventState)) + " " + std::to_string(int(gesture.m_Pose.position.z)));
    }
    void XRScriptHookTapped(ExpXR::NativeGestureTappedEvent gesture)
    {
        s_XRScriptHookEvents.push_back("tapped " + std::to_string(gesture.m_TappedCount));
    }

    // Sets the number of points before asking for the buffer, since the buffer is sized by that
    // number.
    int32_t XRScriptedCloud(LudexSubsystemHandle, void*, LudexXRDepthAllocator allocator)
    {
        XRDepthSubsystem::SetNumberOfPoints(allocator, 2);
        XRDepthSubsystem::GetPointsBuffer(allocator)[0] = 1.0f;
        return 0;
    }
    // Reports the same single plane on every update. The centre's x of 4 is what the handler's
    // text shows; w 1 makes the rotation the identity, and both sizes are 1.
    int32_t XRScriptedPlanes(LudexSubsystemHandle, void*, LudexXRPlaneContext context)
    {
        LudexXRPlaneRecord* plane = XRPlaneSubsystem::AllocatePlanes(context, 1);
        plane->id.idPart[0] = 9;
        plane->center[0] = 4.0f;
        plane->rotation[3] = 1.0f;
        plane->size[0] = plane->size[1] = 1.0f;
        return 0;
    }
    int32_t XRScriptedPointAdd(LudexSubsystemHandle, void*, const void*, void*)
    {
        return 0;
    }
    int32_t XRScriptedPointRemove(LudexSubsystemHandle, void*, const LudexXRTrackableId*)
    {
        return 0;
    }
    // One point with y 2 and state 1. As it never changes, later updates with it would raise no
    // further event.
    int32_t XRScriptedPoints(LudexSubsystemHandle, void*, LudexXRReferencePointContext context)
    {
        LudexXRReferencePointRecord* point = XRReferencePointSubsystem::AllocateReferencePoints(context, 1);
        point->id.idPart[0] = 3;
        point->position[1] = 2.0f;
        point->rotation[3] = 1.0f;
        point->trackingState = 1;
        return 0;
    }
    // Answers success and leaves the value behind the pointer alone. It fills two places of the
    // experience provider, which have the same signature.
    int32_t XRScriptedType(LudexSubsystemHandle, void*, int32_t*)
    {
        return 0;
    }
    int32_t XRScriptedBoundary(LudexSubsystemHandle, void*, void*)
    {
        return 0;
    }
    // Returns success with a frame that declares just its timestamp, which is enough for the
    // camera to raise its event.
    int32_t XRScriptHookFrame(LudexSubsystemHandle, void*, const LudexXRCameraParams*, LudexXRCameraFrame* frame)
    {
        frame->providedFields = kLudexXRCameraProvidesTimestamp;
        return 0;
    }
    int32_t XRScriptHookCameraRequired(LudexSubsystemHandle, void*)
    {
        return 0;
    }

    int32_t XRScriptHookLifecycle(LudexSubsystemHandle, void*)
    {
        return 0;
    }
    void XRScriptHookLifecycleEnd(LudexSubsystemHandle, void*) {}

    // The test provider's manifest with a descriptor of each event-raising kind the tests give
    // an in-process provider.
    struct XRScriptingHooksConcurrent : XRScriptingApiTest
    {
        // The job queue and the frame steps are in place before the base fixture sets up the
        // manager and the plug-in; TearDown runs in the opposite order, so the queue is still
        // there while subsystems are taken down.
        void SetUp() override
        {
            CreateJobQueue("XR", "Worker", 2);
            GetXRCallbacks().InstallSteps();
            XRScriptingApiTest::SetUp();
        }
        void TearDown() override
        {
            XRScriptingApiTest::TearDown();
            DestroyJobQueue();
        }
        // The text begins with a comma because it is joined to the entries the test provider's
        // manifest already has. Each id here must match one passed to Create.
        std::string Manifest() const override
        {
            return XRTestProviderManifest(
                ",\"cameras\":[{\"id\":\"TestCamera\"}],\"depths\":[{\"id\":\"TestDepth\"}],"
                "\"planes\":[{\"id\":\"TestPlanes\"}],"
                "\"referencePoints\":[{\"id\":\"TestReferencePoints\"}],"
                "\"experience\":[{\"id\":\"TestExperience\"}],\"gestures\":[{\"id\":\"TestGestures\"}]");
        }
        // The managed instance of a descriptor whose lifecycle the test registers (the plug-in
        // serves only its own four kinds).
        IntegratedSubsystem* Create(const char* id)
        {
            // The lifecycle is registered before the managed Create call, which needs a provider
            // under this id to bring the subsystem up. Start and stop, initialise and shut down
            // share the same two functions, since none has any work to do.
            const LudexLifecycleProvider lifecycle = {nullptr, &XRScriptHookLifecycle, &XRScriptHookLifecycle,
                &XRScriptHookLifecycleEnd, &XRScriptHookLifecycleEnd};
            EXPECT_EQ(XRSubsystemManager::RegisterProvider("LudexTestProvider", id, &lifecycle), 0) << id;
            IntegratedSubsystemDescriptor* descriptor = Descriptor(id);
            EXPECT_NE(descriptor, nullptr) << id;
            // A missing descriptor gives null after the failed expectation, so the test ends at
            // its own assertion and not in a null dereference.
            return descriptor ? descriptor->Create() : nullptr;
        }
        // Good only between Create and Destroy: Destroy clears the pointer this reads.
        static XRSubsystem* Native(IntegratedSubsystem* subsystem)
        {
            return static_cast<XRSubsystem*>(subsystem->m_Ptr.value);
        }
    };
}

// Brings up one subsystem of each of six kinds, runs a single frame, and compares everything the
// managed handlers recorded.
TEST_F(XRScriptingHooksConcurrent, TrackablesCameraExperienceAndGestureEventsReachScripts)
{
    s_XRScriptHookEvents.clear();
    ostrel::Ref<IntegratedSubsystem> depth = Create("TestDepth");
    ostrel::Ref<IntegratedSubsystem> planes = Create("TestPlanes");
    ostrel::Ref<IntegratedSubsystem> points = Create("TestReferencePoints");
    ostrel::Ref<IntegratedSubsystem> camera = Create("TestCamera");
    ostrel::Ref<IntegratedSubsystem> experience = Create("TestExperience");
    ostrel::Ref<IntegratedSubsystem> gestures = Create("TestGestures");
    // Checked together before any use, because the code below dereferences all six. The console
    // text is added to say why a creation failed.
    ASSERT_TRUE(depth && planes && points && camera && experience && gestures) << log.ConsoleText();

    // Each kind gets its data functions through its own registration, on the native instance. All
    // are in place before Start, so the first frame already finds them.
    const LudexXRDepthProvider cloud = {nullptr, &XRScriptedCloud};
    ASSERT_EQ(XRDepthSubsystem::RegisterDepthProvider(Native(depth.Get()), &cloud), 0);
    const LudexXRPlaneProvider plane = {nullptr, &XRScriptedPlanes};
    ASSERT_EQ(XRPlaneSubsystem::RegisterPlaneProvider(Native(planes.Get()), &plane), 0);
    const LudexXRReferencePointProvider point = {nullptr, &XRScriptedPointAdd, &XRScriptedPointRemove,
        &XRScriptedPoints};
    ASSERT_EQ(XRReferencePointSubsystem::RegisterReferencePointProvider(Native(points.Get()), &point), 0);
    const LudexXRCameraProvider frames = {nullptr, &XRScriptHookFrame, nullptr, &XRScriptHookCameraRequired};
    ASSERT_EQ(XRCameraSubsystem::RegisterProvider(Native(camera.Get()), &frames), 0);
    const LudexXRExperienceProvider boundary = {nullptr, &XRScriptedType, &XRScriptedBoundary, &XRScriptedType};
    ASSERT_EQ(XRExperienceSubsystem::RegisterExperienceProvider(Native(experience.Get()), &boundary), 0);

    // Makes a new delegate on each call, so the two events do not share one.
    auto subsystemHandler = [] {
        return ostrel::NewDelegate<ExpXR::XRSubsystemEventHandler, &XRScriptSubsystemEvent>();
    };
    ostrel::AddHandler(static_cast<ExpXR::XRDepthSubsystem*>(depth.Get())->PointCloudUpdated, subsystemHandler());
    ostrel::AddHandler(static_cast<ExpXR::XRCameraSubsystem*>(camera.Get())->FrameReceived, subsystemHandler());
    ostrel::AddHandler(static_cast<ExpXR::XRPlaneSubsystem*>(planes.Get())->PlaneAdded,
        ostrel::NewDelegate<ExpXR::XRPlaneEventHandler, &XRScriptHookPlane>());
    ostrel::AddHandler(static_cast<ExpXR::XRReferencePointSubsystem*>(points.Get())->ReferencePointUpdated,
        ostrel::NewDelegate<ExpXR::XRReferencePointEventHandler, &XRScriptHookPoint>());
    auto* experienceObject = static_cast<ExpXR::XRExperienceSubsystem*>(experience.Get());
    ostrel::AddHandler(experienceObject->BoundaryChanged,
        ostrel::NewDelegate<ExpXR::XRNotificationHandler, &XRScriptHookBoundary>());
    ostrel::AddHandler(experienceObject->ExperienceTypeChanged,
        ostrel::NewDelegate<ExpXR::XRNotificationHandler, &XRScriptHookExperienceType>());
    // Gestures: the records reach the handler of their kind unchanged; a kind without one is dropped.
    auto* gestureObject = static_cast<ExpXR::XRGestureSubsystem*>(gestures.Get());
    ostrel::AddHandler(gestureObject->HoldChanged,
        ostrel::NewDelegate<ExpXR::XRGestureHoldHandler, &XRScriptHookHold>());
    ostrel::AddHandler(gestureObject->TappedChanged,
        ostrel::NewDelegate<ExpXR::XRGestureTappedHandler, &XRScriptHookTapped>());

    // Borrowed pointers: the Ref variables above keep the objects for the rest of the test, so the
    // list can be used again for the destruction.
    const std::initializer_list<IntegratedSubsystem*> all = {depth.Get(), planes.Get(), points.Get(), camera.Get(),
        experience.Get(), gestures.Get()};
    for (IntegratedSubsystem* subsystem : all)
    {
        subsystem->Start();
        EXPECT_TRUE(subsystem->get_running()) << subsystem->klass->name;
    }
    // These two notifications are sent by hand; the registered provider functions only answer
    // success and raise nothing themselves.
    XRExperienceSubsystem::NotifyBoundaryChanged(Native(experience.Get()));
    XRExperienceSubsystem::NotifyExperienceTypeChanged(Native(experience.Get()));
    ExpXR::NativeGestureHoldEvent hold = {};
    hold.m_Id.m_SubId1 = 7;
    hold.m_EventState = ExpXR::GestureEventState::Started;
    hold.m_Pose.position.z = 3.0f;
    ExpXR::NativeGestureTappedEvent tapped = {};
    tapped.m_TappedCount = 2;
    ExpXR::NativeGestureNavigationEvent navigation = {};
    // The extra parentheses are needed: the preprocessor would otherwise split the macro's
    // arguments at the comma between the template arguments.
    ASSERT_EQ(0, (XRGestureSubsystem::PostEvent<1, 56>(Native(gestures.Get()), &hold)));
    // No handler is attached for this kind. Posting it still returns 0, and the final list has no
    // entry for it.
    ASSERT_EQ(0, (XRGestureSubsystem::PostEvent<4, 72>(Native(gestures.Get()), &navigation)));
    ASSERT_EQ(0, (XRGestureSubsystem::PostEvent<16, 56>(Native(gestures.Get()), &tapped)));
    // One whole frame in its normal order. The trackable kinds' jobs start in the first step and
    // their results are taken in the second, so leaving out either would lose the plane and point
    // events.
    XREarlyUpdateStep();
    XRUpdateStep();
    XRPostPresentStep();
    for (IntegratedSubsystem* subsystem : all)
        subsystem->Destroy();

    // The order in which the kinds raise their events is not part of the check, so the list is
    // sorted. Capitals sort before small letters, which puts the two class names first.
    std::sort(s_XRScriptHookEvents.begin(), s_XRScriptHookEvents.end());
    // Each event appears exactly once. "hold 7 1 3" is the sub-id, the state Started and z; "point
    // 1 2 0" is state, y and the previous state of a new point. The plane's alignment of 1 is not
    // written by the provider function.
    EXPECT_EQ(s_XRScriptHookEvents,
        (std::vector<std::string>{"XRCameraSubsystem", "XRDepthSubsystem", "boundary", "experience type", "hold 7 1 3",
            "plane 4 1", "point 1 2 0", "tapped 2"}));
}
