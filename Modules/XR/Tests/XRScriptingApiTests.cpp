// The XR subsystems as scripts see them: the managed descriptor and instance lists kept by the
// manager over the test provider library, subsystems created, started, stopped and destroyed
// through the managed API, the reload and tracking events, and the value types' equality.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/LudexEngine.XRModule/XRInput.h"
#include "Managed/LudexEngine.XRModule/XRKinds.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/XR/ScriptBindings/XRSubsystemBindings.h"
#include "Modules/XR/Subsystems/Input/XRInputTracking.h"
#include "Modules/XR/Subsystems/Session/XRSessionSubsystem.h"
#include "Modules/XR/Tests/XRInputTestSupport.h"
#include "Modules/XR/Tests/XRScriptingTestSupport.h"
#include "Modules/XR/XRCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/Ostrel/ScriptingHandles_Ostrel.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"
#include "artifacts/iOS/codegenerator/XRScriptingClasses.h"
#include "artifacts/iOS/codegenerator/XRScriptingProxies.h"

namespace
{
    using namespace LudexEngine::XRModule;
    namespace ExpXR = LudexEngine::Experimental::XR;
    namespace InXR = LudexEngine::XR;

    // Handlers are plain functions without captured state, so they leave their results in these
    // globals. Each test that reads one resets it first, since the values survive from test to
    // test.
    int s_XRScriptReloadsStarted = 0;
    int s_XRScriptReloadsCompleted = 0;
    std::vector<int> s_XRScriptTrackingStates;
    std::vector<std::string> s_XRScriptNodeEvents;

    void XRScriptReloadStarted()
    {
        ++s_XRScriptReloadsStarted;
    }
    void XRScriptReloadCompleted()
    {
        ++s_XRScriptReloadsCompleted;
    }
    void XRScriptTrackingChanged(IntegratedSubsystem*, ExpXR::TrackingState state)
    {
        s_XRScriptTrackingStates.push_back(int(state));
    }
    // Also records the unique id, for the test that chooses the id itself. The handlers below
    // leave it out, because there the id does not come from the test.
    void XRScriptNodeLost(InXR::XRNodeState state)
    {
        s_XRScriptNodeEvents.push_back("lost " + std::to_string(int(state.m_Type)) + " " +
            std::to_string(state.m_UniqueID) + " " + std::to_string(state.m_Tracked));
    }

    // Shared format of the four node handlers below: the word, the node type and the tracked flag,
    // so "added 5 0" is node 5 added while not tracked.
    void XRScriptNodeEvent(const char* what, InXR::XRNodeState state)
    {
        s_XRScriptNodeEvents.push_back(
            std::string(what) + " " + std::to_string(int(state.m_Type)) + " " + std::to_string(state.m_Tracked));
    }
    void XRScriptNodeAdded(InXR::XRNodeState state)
    {
        XRScriptNodeEvent("added", state);
    }
    void XRScriptNodeRemoved(InXR::XRNodeState state)
    {
        XRScriptNodeEvent("removed", state);
    }
    void XRScriptNodeAcquired(InXR::XRNodeState state)
    {
        XRScriptNodeEvent("acquired", state);
    }
    void XRScriptNodeLostState(InXR::XRNodeState state)
    {
        XRScriptNodeEvent("lost", state);
    }
    std::vector<uint64_t> s_XRScriptConnected;
    std::vector<uint64_t> s_XRScriptDisconnected;
    void XRScriptDeviceConnected(InXR::InputDevice device)
    {
        s_XRScriptConnected.push_back(device.m_DeviceId);
    }
    void XRScriptDeviceDisconnected(InXR::InputDevice device)
    {
        s_XRScriptDisconnected.push_back(device.m_DeviceId);
    }

    std::vector<std::string> s_XRScriptKindEvents;
    // The float is cut to an int to keep the text short; the tests use whole numbers, so nothing
    // is lost.
    void XRScriptPlaneAdded(ExpXR::BoundedPlane plane)
    {
        s_XRScriptKindEvents.push_back("plane " + std::to_string(plane.m_InstanceId) + " " +
            std::to_string(int(plane.m_Center.y)) + " " + std::to_string(int(plane.m_Alignment)));
    }
    // Takes one field from each argument: state and z from the current point, then the previous
    // state, then w from the previous pose. An argument passed in the wrong place would change the
    // text.
    void XRScriptPointUpdated(ExpXR::ReferencePoint current, ExpXR::TrackingState previous, ExpXR::Pose previousPose)
    {
        s_XRScriptKindEvents.push_back("point " + std::to_string(int(current.m_TrackingState)) + " " +
            std::to_string(int(current.m_Pose.position.z)) + " " + std::to_string(int(previous)) + " " +
            std::to_string(int(previousPose.rotation.w)));
    }
    void XRScriptFocus(bool focus)
    {
        s_XRScriptKindEvents.push_back(focus ? "focus" : "blur");
    }

}

// Follows one subsystem through its whole life from the managed side, and checks each step against
// the call counters that the test provider library keeps.
TEST_F(XRScriptingApiTest, ScriptsListDescriptorsAndCreateStartStopAndDestroyASubsystem)
{
    XRScriptObjectList* descriptors = Descriptors();
    std::vector<std::string> seen;
    for (int32_t i = 0; i < descriptors->get_Count(); ++i)
    {
        auto* d = static_cast<IntegratedSubsystemDescriptor*>(descriptors->get_Item(i));
        // The class name shows that each descriptor was wrapped in the managed type of its own
        // kind, not in the common base type.
        seen.push_back(std::string(d->klass->name) + " " + XRScriptText(d->get_id()));
    }
    EXPECT_EQ(seen,
        (std::vector<std::string>{"XRExampleSubsystemDescriptor TestExample", "XRInputSubsystemDescriptor TestInput",
            "XRDisplaySubsystemDescriptor TestDisplay", "XRSessionSubsystemDescriptor TestSession"}));

    IntegratedSubsystemDescriptor* example = Descriptor("TestExample");
    ASSERT_NE(example, nullptr);
    ostrel::Ref<IntegratedSubsystem> subsystem = example->Create();
    ASSERT_TRUE(subsystem);
    EXPECT_STREQ(subsystem->klass->name, "XRExampleSubsystem");
    // The provider's state is read after Create, when initializeCalls must already be 1: creating
    // the subsystem initialises the provider, while starting it is a separate call.
    XRTestProviderState* state = Provider();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->initializeCalls, 1);
    EXPECT_EQ(example->Create(), subsystem.Get());  // an instance is not made twice
    ASSERT_EQ(Instances()->get_Count(), 1);
    EXPECT_EQ(Instances()->get_Item(0), subsystem.Get());

    subsystem->Start();
    EXPECT_TRUE(subsystem->get_running());
    EXPECT_EQ(state->startCalls, 1);
    subsystem->Stop();
    EXPECT_FALSE(subsystem->get_running());
    EXPECT_EQ(state->stopCalls, 1);

    subsystem->Destroy();
    // The managed object outlives its native half. Destroy clears the pointer, and the Start
    // further down relies on that to do nothing: startCalls stays at 1.
    EXPECT_EQ(subsystem->m_Ptr.value, nullptr);
    EXPECT_EQ(state->shutdownCalls, 1);
    EXPECT_EQ(Instances()->get_Count(), 0);
    EXPECT_TRUE(GetXRSubsystemManager().GetInstances().empty());
    subsystem->Start();  // gone: nothing happens
    EXPECT_EQ(state->startCalls, 1);
}

// Holds one live instance and one descriptor across a second discovery, to see what happens to
// managed objects whose native side is replaced.
TEST_F(XRScriptingApiTest, ReloadsBracketDiscoveryAndClearTheManagedHalves)
{
    ostrel::Ref<IntegratedSubsystem> session = Descriptor("TestSession")->Create();
    ASSERT_TRUE(session);
    ostrel::Ref<IntegratedSubsystemDescriptor> display = Descriptor("TestDisplay");
    s_XRScriptReloadsStarted = s_XRScriptReloadsCompleted = 0;
    // The delegates are kept in variables because the same objects are needed again to take the
    // handlers off.
    SubsystemManagerCallback* started = ostrel::NewDelegate<SubsystemManagerCallback, &XRScriptReloadStarted>();
    SubsystemManagerCallback* completed = ostrel::NewDelegate<SubsystemManagerCallback, &XRScriptReloadCompleted>();
    SubsystemManager::add_reloadSubsystemsStarted(started);
    SubsystemManager::add_reloadSubsystemsCompleted(completed);

    XRSubsystemManager::RegisterInterfacesAndDiscover();
    // These events are static. Handlers left on them would go on counting reloads in later tests.
    SubsystemManager::remove_reloadSubsystemsStarted(started);
    SubsystemManager::remove_reloadSubsystemsCompleted(completed);
    EXPECT_EQ(s_XRScriptReloadsStarted, 1);
    EXPECT_EQ(s_XRScriptReloadsCompleted, 1);
    // Old objects see no native counterpart; the lists are empty until announced again.
    EXPECT_EQ(session->m_Ptr.value, nullptr);
    EXPECT_FALSE(session->get_running());
    // A descriptor that has lost its native half answers with a null id; it does not raise.
    EXPECT_EQ(display->get_id(), nullptr);
    EXPECT_EQ(Instances()->get_Count(), 0);
    EXPECT_EQ(Internal_SubsystemDescriptors::s_IntegratedSubsystemDescriptors->get_Count(), 0);
    // Announces the native descriptors to the managed side again. The discovery alone left the
    // managed list empty; after this call it holds the four kinds of the test library once more.
    SubsystemManager::StaticConstructScriptingClassMap();
    EXPECT_EQ(Internal_SubsystemDescriptors::s_IntegratedSubsystemDescriptors->get_Count(), 4);
}

// The provider is given a sequence of two states, and the managed handler must see both, in order
// and once each.
TEST_F(XRScriptingApiTest, SessionTrackingChangesReachTheManagedEvent)
{
    ostrel::Ref<IntegratedSubsystem> subsystem = Descriptor("TestSession")->Create();
    ASSERT_TRUE(subsystem);
    auto* session = static_cast<ExpXR::XRSessionSubsystem*>(subsystem.Get());
    XRTestProviderState* state = Provider();
    ASSERT_NE(state, nullptr);
    // The sequence is filled in before Start, so that it is complete when the first frame asks for
    // a state.
    state->trackingStates[0] = 1;
    state->trackingStates[1] = 2;
    state->trackingStateCount = 2;
    s_XRScriptTrackingStates.clear();
    // The event belongs to this session object, so unlike the static events it needs no clearing
    // at the end.
    ostrel::AddHandler(session->TrackingStateChanged,
        ostrel::NewDelegate<ExpXR::XRTrackingStateHandler, &XRScriptTrackingChanged>());
    session->Start();
    // Three frames for two states: the extra frame must not repeat the last one.
    for (int frame = 0; frame < 3; ++frame)
    {
        XREarlyUpdateStep();
        XRFrameStartedStep();
    }
    session->Stop();
    EXPECT_EQ(s_XRScriptTrackingStates, (std::vector<int>{1, 2}));
}

// Focus is reported on change, not on every frame, which the repeated frame in the middle of this
// test checks.
TEST_F(XRScriptingApiTest, DisplayFocusChangesReachTheManagedEvent)
{
    RecordingGfxDevice device;
    // The display subsystem needs a graphics device, so a recording one is installed for the
    // length of the test and the former one is put back.
    GfxDevice* saved = InstalledGfxDevice();
    SetGfxDevice(&device);
    ostrel::Ref<IntegratedSubsystem> subsystem = Descriptor("TestDisplay")->Create();
    XRTestProviderState* state = Provider();
    // A plain condition instead of ASSERT_TRUE: an assertion returns at once on failure, which
    // would skip the restore below and leave the global pointing at a device on this function's
    // stack.
    if (subsystem && state != nullptr)
    {
        s_XRScriptKindEvents.clear();
        ostrel::AddHandler(ExpXR::XRDisplaySubsystem::displayFocusChanged,
            ostrel::NewDelegate<ExpXR::XRFocusEventHandler, &XRScriptFocus>());
        subsystem->Start();
        // The first frame has focus and raises nothing. The next, with focus lost, gives "blur";
        // the one after it is still without focus and adds nothing; the last gives "focus".
        XREarlyUpdateStep();
        state->displayFocusLost = true;
        XREarlyUpdateStep();
        XREarlyUpdateStep();
        state->displayFocusLost = false;
        XREarlyUpdateStep();
        // Destroyed while the recording device is still installed, so the subsystem never meets
        // the restored device.
        subsystem->Destroy();
        // The event is static and would keep this handler for later tests.
        ExpXR::XRDisplaySubsystem::displayFocusChanged = nullptr;
    }
    SetGfxDevice(saved);
    // Assertions that can end the test are safe to make only from here on, with the former device
    // back in place.
    ASSERT_TRUE(subsystem);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(s_XRScriptKindEvents, (std::vector<std::string>{"blur", "focus"}));
}

TEST_F(XRScriptingApiTest, InstanceListsFollowNativeRemovalAndRefuseObjectsWithoutANativeHalf)
{
    ostrel::Ref<IntegratedSubsystem> first = Descriptor("TestExample")->Create();
    ASSERT_TRUE(first);
    // A second managed object over the same native instance: removal by pointer drops both.
    ostrel::Ref<ExpXR::XRExampleSubsystem> second = ostrel::New<ExpXR::XRExampleSubsystem>();
    // Ties the second object to the native pointer of the first and adds it to the instance list,
    // which then holds two entries for one native subsystem.
    Internal_SubsystemInstances::Internal_InitializeManagedInstance(first->m_Ptr, second);
    EXPECT_EQ(Instances()->get_Count(), 2);
    // Removal goes by the native pointer, so it must clear m_Ptr in each matching object and not
    // stop at the first match.
    Internal_SubsystemInstances::Internal_RemoveInstanceByPtr(first->m_Ptr);
    EXPECT_EQ(Instances()->get_Count(), 0);
    EXPECT_EQ(first->m_Ptr.value, nullptr);
    EXPECT_EQ(second->m_Ptr.value, nullptr);

    ostrel::Ref<ExpXR::XRExampleSubsystem> orphan = ostrel::New<ExpXR::XRExampleSubsystem>();
    // An object that was never tied to a native subsystem cannot be used as the receiver of a
    // native call. The 36 characters compared are exactly the fixed start of the message.
    EXPECT_EQ(XRScriptRaised([&] { orphan->SetHandle(orphan); }).substr(0, 36), "ArgumentNullException: Value cannot ");
    // The exception names the receiver's parameter, so it is the object called upon that is
    // refused, although the same object is passed as the argument too.
    EXPECT_NE(XRScriptRaised([&] { orphan->SetHandle(orphan); }).find("_ludex_self"), std::string::npos);
}

// A standalone descriptor is a purely managed one, with no native descriptor behind it; it joins
// the same list that scripts read.
TEST_F(XRScriptingApiTest, StandaloneDescriptorsAreAddedOnceAndReported)
{
    ostrel::Ref<SubsystemDescriptor> descriptor = ostrel::New<SubsystemDescriptor>();
    descriptor->set_id(ostrel::NewString("ManagedOnly"));
    // Forgets what was reported before this point, so that only the reports of the two calls below
    // are compared.
    plugins.analytics.events.clear();
    // The count before the call is also the index at which the new descriptor must appear, since
    // it goes to the end of the list.
    const int32_t before = Descriptors()->get_Count();
    EXPECT_TRUE(Internal_SubsystemDescriptors::Internal_AddDescriptor(descriptor));
    // The second call with the same object returns false, and adds neither a list entry nor a
    // second analytics event.
    EXPECT_FALSE(Internal_SubsystemDescriptors::Internal_AddDescriptor(descriptor));
    EXPECT_EQ(plugins.analytics.events, (std::vector<std::string>{"xrSubsystemInfo {\"id\":\"ManagedOnly\"}"}));
    XRScriptObjectList* all = Descriptors();
    ASSERT_EQ(all->get_Count(), before + 1);
    EXPECT_EQ(all->get_Item(before), descriptor.Get());
}

TEST_F(XRScriptingApiTest, TrackingEventsReachTheirCallbacksAndUnknownTypesRaise)
{
    s_XRScriptNodeEvents.clear();
    InXR::XRNodeStateHandler* lost = ostrel::NewDelegate<InXR::XRNodeStateHandler, &XRScriptNodeLost>();
    InXR::InputTracking::add_trackingLost(lost);
    // Event type 3 goes to trackingLost. The tracked flag arrives as passed, here true, even
    // though the event is a loss: the call does not adjust it to the event.
    InXR::InputTracking::InvokeTrackingEvent(3, InXR::XRNode::LeftHand, 77, true);
    InXR::InputTracking::InvokeTrackingEvent(0, InXR::XRNode::Head, 5, false);  // no listener
    EXPECT_EQ(s_XRScriptNodeEvents, (std::vector<std::string>{"lost 4 77 1"}));
    // Types 0 and 3 are accepted above; 4 is outside the known ones and raises an exception with
    // the number in its text.
    EXPECT_EQ(XRScriptRaised([] { InXR::InputTracking::InvokeTrackingEvent(4, InXR::XRNode::Head, 1, true); }),
        "ArgumentException: Unknown tracking event type: 4");
    InXR::InputTracking::remove_trackingLost(lost);
}

// Takes one device from connection to disconnection and checks both event families that scripts
// see: devices by id, and tracked nodes by type.
TEST_F(XRScriptingApiTest, InputDevicesAndTrackedNodesReachScripts)
{
    XRSubsystemManager& manager = GetXRSubsystemManager();
    auto* input = static_cast<XRInputSubsystem*>(manager.CreateSubsystem(manager.FindNativeDescriptor("TestInput")));
    ASSERT_NE(input, nullptr);
    XRInputTracking::EnableEvents();
    XRInputHub::Get().Update(kLudexXRInputUpdateDynamic);  // what earlier tests left is delivered
    // The device starts out tracked, with the identity rotation. The reference is kept because the
    // test changes the "tracked" value through it while the device is connected.
    XRTestInputDevice& hand = AddXRTestInputDevice(*Provider(), 9, "Script Hand", kLudexXRInputDeviceRoleRightHanded,
        {{"rot", kXRRotation, "DeviceRotation", {0, 0, 0, 1}}, {"tracked", kXRBinary, "IsTracked", {1}}});
    s_XRScriptNodeEvents.clear();
    s_XRScriptConnected.clear();
    s_XRScriptDisconnected.clear();
    auto* connected = ostrel::NewDelegate<InXR::InputDeviceHandler, &XRScriptDeviceConnected>();
    auto* disconnected = ostrel::NewDelegate<InXR::InputDeviceHandler, &XRScriptDeviceDisconnected>();
    auto* added = ostrel::NewDelegate<InXR::XRNodeStateHandler, &XRScriptNodeAdded>();
    auto* removed = ostrel::NewDelegate<InXR::XRNodeStateHandler, &XRScriptNodeRemoved>();
    auto* acquired = ostrel::NewDelegate<InXR::XRNodeStateHandler, &XRScriptNodeAcquired>();
    auto* lost = ostrel::NewDelegate<InXR::XRNodeStateHandler, &XRScriptNodeLostState>();
    // Managed code reaching the classes runs their initialisers first; the handlers come after.
    ostrel::ClassInit<InXR::InputDevices>();
    ostrel::ClassInit<InXR::InputTracking>();
    InXR::InputDevices::add_deviceConnected(connected);
    InXR::InputDevices::add_deviceDisconnected(disconnected);
    InXR::InputTracking::add_nodeAdded(added);
    InXR::InputTracking::add_nodeRemoved(removed);
    InXR::InputTracking::add_trackingAcquired(acquired);
    InXR::InputTracking::add_trackingLost(lost);

    // The subsystem is given the provider's own device number, 9; scripts see the combined id
    // worked out below.
    input->ConnectDevice(9);
    XRUpdateStep();
    // Combines the subsystem's index in the hub with the provider's number, so the id also says
    // which input subsystem the device belongs to.
    const uint64_t id = MakeXRInputDeviceId(input->GetHubIndex(), 9);
    EXPECT_EQ(s_XRScriptConnected, (std::vector<uint64_t>{id}));
    // Each change of the value is followed by an update of its own. Without the update in between,
    // the change to 0 and back to 1 would not be seen.
    XRTestFeature(hand, "tracked").values[0] = 0;
    XRUpdateStep();
    XRTestFeature(hand, "tracked").values[0] = 1;
    XRUpdateStep();
    input->DisconnectDevice(9);
    XRUpdateStep();
    EXPECT_EQ(s_XRScriptDisconnected, (std::vector<uint64_t>{id}));
    // Connecting gives two events, the node being added untracked and then acquired. The value 0
    // gives "lost 5 0" and 1 gives "acquired" again. On disconnection the node is lost and then
    // removed, both with the last known flag, which is still 1.
    EXPECT_EQ(s_XRScriptNodeEvents,
        (std::vector<std::string>{"added 5 0", "acquired 5 1", "lost 5 0", "acquired 5 1", "lost 5 1", "removed 5 1"}));

    // All six events are static, so each handler is taken off with the same delegate that was
    // added.
    InXR::InputDevices::remove_deviceConnected(connected);
    InXR::InputDevices::remove_deviceDisconnected(disconnected);
    InXR::InputTracking::remove_nodeAdded(added);
    InXR::InputTracking::remove_nodeRemoved(removed);
    InXR::InputTracking::remove_trackingAcquired(acquired);
    InXR::InputTracking::remove_trackingLost(lost);
}

// Calls the entry points that native code uses to raise managed events, with no provider or frame
// involved, and checks that each argument arrives in its place.
TEST_F(XRScriptingApiTest, NativeEventCallsReachTheKindsEvents)
{
    namespace Proxies = Scripting::LudexEngine::Experimental::XR;
    s_XRScriptKindEvents.clear();
    // Made without a native half: raising an event needs only the managed object.
    ostrel::Ref<ExpXR::XRPlaneSubsystem> planes = ostrel::New<ExpXR::XRPlaneSubsystem>();
    ostrel::AddHandler(planes->PlaneAdded, ostrel::NewDelegate<ExpXR::XRPlaneEventHandler, &XRScriptPlaneAdded>());
    ExpXR::BoundedPlane plane{};
    plane.m_InstanceId = 7;
    plane.m_Center.y = 3.0f;
    plane.m_Alignment = ExpXR::PlaneAlignment::Vertical;
    // The struct is passed by address, yet the handler takes it by value. Its text, "plane 7 3 2",
    // shows the id, the centre's y and the alignment set above.
    Proxies::XRPlaneSubsystemProxy::InvokePlaneAddedEvent(FromOstrel(planes.Get()), &plane);
    Proxies::XRPlaneSubsystemProxy::InvokePlaneRemovedEvent(FromOstrel(planes.Get()), &plane);  // no listener

    ostrel::Ref<ExpXR::XRReferencePointSubsystem> points = ostrel::New<ExpXR::XRReferencePointSubsystem>();
    ostrel::AddHandler(points->ReferencePointUpdated,
        ostrel::NewDelegate<ExpXR::XRReferencePointEventHandler, &XRScriptPointUpdated>());
    ExpXR::ReferencePoint point{};
    point.m_TrackingState = ExpXR::TrackingState::Tracking;
    point.m_Pose.position.z = 5.0f;
    ExpXR::Pose previousPose{};
    previousPose.rotation.w = 1.0f;
    // The previous state is passed as a bare integer, 2, and reaches the handler as the enum. The
    // full text is "point 1 5 2 1": state, z, previous state, previous w.
    Proxies::XRReferencePointSubsystemProxy::InvokeReferencePointUpdatedEvent(FromOstrel(points.Get()), &point, 2,
        &previousPose);

    ostrel::AddHandler(ExpXR::XRDisplaySubsystem::displayFocusChanged,
        ostrel::NewDelegate<ExpXR::XRFocusEventHandler, &XRScriptFocus>());
    // This static method has no receiver; it is called through an invocation on the looked-up
    // method, with the boolean boxed in as its one argument.
    ScriptingInvocation focus(GetXRScriptingClasses().xRDisplaySubsystem_InvokeDisplayFocusChanged);
    focus.AddBoolean(true);
    ScriptingExceptionPtr exception = nullptr;
    // A managed exception would be handed back through the pointer instead of being thrown here,
    // so it has to be checked afterwards.
    focus.Invoke(&exception);
    ExpXR::XRDisplaySubsystem::displayFocusChanged = nullptr;
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(s_XRScriptKindEvents, (std::vector<std::string>{"plane 7 3 2", "point 1 5 2 1", "focus"}));
}

// The hashes are compared with values worked out by hand, so a change in how fields are combined
// shows up even if equal values still hash alike.
TEST(XRScriptingValues, EqualityAndHashesFollowTheirFields)
{
    // A plain TEST has no fixture to start the managed runtime, and the strings made below need
    // it.
    Physics2DTests::EnsureManagedRuntimeStarted();
    const ExpXR::MeshId a{1, 0x100000002ull};
    const ExpXR::MeshId b{1, 0x100000002ull};
    EXPECT_TRUE(ExpXR::MeshId::op_Equality(a, b));
    EXPECT_EQ(a.GetHashCodeImpl(), b.GetHashCodeImpl());
    // Each 64-bit half is folded by XOR of its low and high 32 bits. The first gives 1; the
    // second, 0x100000002, gives 2 ^ 1 = 3; together 1 ^ 3 = 2.
    EXPECT_EQ(a.GetHashCodeImpl(), 1 ^ (2 ^ 1));
    EXPECT_TRUE(ExpXR::MeshId::op_Equality(ExpXR::MeshId::get_InvalidId(), ExpXR::MeshId{0, 0}));
    EXPECT_FALSE(ExpXR::MeshId::op_Equality(a, ExpXR::MeshId::get_InvalidId()));
    // The text is both halves as hexadecimal, padded to 16 digits each and joined by a hyphen.
    EXPECT_EQ(XRScriptText(a.ToStringImpl()), "0000000000000001-0000000100000002");

    ExpXR::MeshGenerationResult r{};
    r.m_MeshId = a;
    r.m_Status = ExpXR::MeshGenerationStatus::Canceled;
    r.m_Attributes = ExpXR::MeshVertexAttributes::UVs;
    uint32_t h = uint32_t(a.GetHashCodeImpl());
    // The hash starts from the mesh id's and takes four more multiply-and-add steps, written out
    // here as one polynomial. The fields left at zero add nothing, so just the 3 and the 4 of the
    // two enum fields remain. Unsigned arithmetic makes the overflow wrap in a defined way.
    h = h * 486187739u * 486187739u * 486187739u * 486187739u + 3u * 486187739u + 4u;
    EXPECT_EQ(uint32_t(r.GetHashCodeImpl()), h);
    ExpXR::MeshGenerationResult other = r;
    EXPECT_TRUE(r.Equals(other));
    // A difference in one field is enough to make the results unequal; the mesh id and attributes
    // still match.
    other.m_Status = ExpXR::MeshGenerationStatus::Success;
    EXPECT_FALSE(r.Equals(other));

    const InXR::Bone bone{0x500000003ull, 6};
    // The 64-bit id folds to 3 ^ 5 = 6, the index shifted by one gives 12, and 6 ^ 12 = 10.
    EXPECT_EQ(bone.GetHashCodeImpl(), int32_t((3u ^ 5u) ^ (6u << 1)));
    EXPECT_TRUE(InXR::Bone::op_Equality(bone, InXR::Bone{0x500000003ull, 6}));
    // The same first field with a different second one must not compare equal.
    EXPECT_FALSE(InXR::Hand::op_Equality(InXR::Hand{1, 2}, InXR::Hand{1, 3}));

    InXR::InputFeatureUsage trigger{};
    trigger._ctor(ostrel::NewString("Trigger"), 2);
    // A separate string object with the same text: equality and hash must go by the characters,
    // not by the reference.
    InXR::InputFeatureUsage same{};
    same._ctor(ostrel::NewString("Trigger"), 2);
    InXR::InputFeatureUsage lower{};
    lower._ctor(ostrel::NewString("trigger"), 2);
    EXPECT_TRUE(InXR::InputFeatureUsage::op_Equality(trigger, same));
    EXPECT_EQ(trigger.GetHashCodeImpl(), same.GetHashCodeImpl());
    // Names are compared with regard to case, so "trigger" is a different usage from "Trigger".
    EXPECT_FALSE(InXR::InputFeatureUsage::op_Equality(trigger, lower));
}
