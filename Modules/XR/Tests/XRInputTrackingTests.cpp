// Tracked nodes of XR input devices: which nodes a device gives, their events, and the poses the
// facade answers from them or from the backup provider.
#include <gtest/gtest.h>

#include "Modules/XR/Subsystems/Input/Public/XRInputTrackingFacade.h"
#include "Modules/XR/Subsystems/Input/XRInputTracking.h"
#include "Modules/XR/Tests/XRInputTestSupport.h"
#include "Testing/LogCapture.h"

namespace
{
    // Follows XR input devices from connection to tracked nodes, node events and the poses the
    // facade returns. Tests describe a device in the rig, connect it, change its feature values
    // and run an update before reading the result, since values are picked up by updates. The
    // tracking object and the hub are shared by the tests, so the fixture first drains pending
    // events and the headset test filters nodes by device id. The fixed backup answers with values
    // the test devices do not report, which shows whether a pose came from the device or from the
    // backup.
    struct XRFixedBackup : IXRInputBackupTrackingProvider
    {
        Vector3f GetLocalPosition(int32_t node) override { return Vector3f(float(node), 9, 9); }
        Quaternionf GetLocalRotation(int32_t) override { return Quaternionf(1, 0, 0, 0); }
    };

    // Turns each event into "type node t|f", so a whole sequence can be compared at once: "0 4 f"
    // is event type 0 for node 4 with tracked false. Events before index from are left out.
    std::vector<std::string> XREventTexts(const dynamic_array<XRTrackingEvent>& events, size_t from = 0)
    {
        std::vector<std::string> out;
        for (size_t i = from; i < events.size(); ++i)
            out.push_back(std::to_string(events[i].eventType) + " " + std::to_string(events[i].nodeType) + " " +
                (events[i].tracked ? "t" : "f"));
        return out;
    }

    struct XRTrackingTest : ::testing::Test
    {
        void SetUp() override
        {
            ASSERT_NE(rig.state, nullptr);
            XRInputTracking::EnableEvents();
            // Events must be enabled first; this update then clears the pending list, so a test
            // sees only the events it causes.
            XRInputHub::Get().Update(kLudexXRInputUpdateDynamic);  // what earlier tests left is delivered
        }
        // Connects the device and runs a frame; the tracking object's nodes of that device.
        void Connect(uint32_t id)
        {
            rig.input->ConnectDevice(id);
            XRTestInputRig::Frame();
        }
        // Builds the hub-wide id from the subsystem's hub index and the provider's own device
        // number, because nodes carry the hub-wide one.
        uint64_t Id(uint32_t providerId) const { return MakeXRInputDeviceId(rig.input->GetHubIndex(), providerId); }

        XRTestInputRig rig;
        XRInputTracking& tracking = XRInputTracking::Get();
    };
}

TEST_F(XRTrackingTest, AHeadsetGivesItsEyeHeadAndCameraNodes)
{
    // Each rotation usage yields a node, and the camera's becomes a second Center Eye node. The
    // right eye has only a position, so it yields none.
    AddXRTestInputDevice(*rig.state, 1, "Visor", kLudexXRInputDeviceRoleGeneric,
        {{"left", kXRRotation, "LeftEyeRotation", {0, 0, 0, 1}}, {"center", kXRRotation, "CenterEyeRotation", {}},
            {"camera", kXRRotation, "CameraRotation", {}}, {"head", kXRRotation, "DeviceRotation", {}},
            {"headPos", kXRAxis3D, "DevicePosition", {1, 2, 3}}, {"rightPos", kXRAxis3D, "RightEyePosition", {}}});
    AddXRTestInputDevice(*rig.state, 2, "Wand", kLudexXRInputDeviceRoleLeftHanded,
        {{"pos", kXRAxis3D, "DevicePosition", {}}});  // no rotation: no node
    Connect(1);
    Connect(2);
    std::vector<std::string> names;
    for (const XRTrackedNode& node : tracking.GetNodes())
        if (node.deviceId == Id(1) || node.deviceId == Id(2))
            names.push_back(std::string(node.name.c_str()) + " " + std::to_string(node.nodeType));
    EXPECT_EQ(names,
        (std::vector<std::string>{"Visor - Left Eye 0", "Visor - Center Eye 2", "Visor - Center Eye 2",
            "Visor - Head 3"}));
    // The head is the last node because the wand, connected later, adds none.
    const XRTrackedNode& head = tracking.GetNodes()[tracking.GetNodes().size() - 1];
    // These are indices into the device's feature list: headPos is the fifth entry, so 4, and -1
    // means the device has no such feature.
    EXPECT_EQ(head.position, 4);
    EXPECT_EQ(head.velocity, -1);
}

TEST_F(XRTrackingTest, NodeValidityFollowsTrackingStateAndIsTracked)
{
    XRTestInputDevice& hand = AddXRTestInputDevice(*rig.state, 3, "Right", kLudexXRInputDeviceRoleRightHanded,
        {{"rot", kXRRotation, "DeviceRotation", {0, 0, 0, 2}}, {"pos", kXRAxis3D, "DevicePosition", {1, 2, 3}},
            {"state", kXRDiscrete, "TrackingState", {2}}, {"tracked", kXRBinary, "IsTracked", {1}}});
    Connect(3);
    // A local holder keeps the backup of this test out of the global one.
    XRInputBackupTrackingProviderHolder holder;
    XRFixedBackup backup;
    holder.provider = &backup;

    Quaternionf rotation;
    ASSERT_TRUE(tracking.GetNodeRotation(5, rotation));
    EXPECT_EQ(rotation.w, 1.0f);  // (0, 0, 0, 2) comes back normalised
    Vector3f position;
    EXPECT_FALSE(tracking.GetNodePosition(5, position));  // state 2 has the rotation bit only
    // 9 can only come from the backup, as the device reports y = 2.
    EXPECT_EQ(GetLocalPosition(holder, 5).y, 9.0f);       // so the backup answers
    // 3 sets the position bit as well as the rotation bit, so after the next frame z is the
    // device's 3 and not the backup's 9.
    XRTestFeature(hand, "state").values[0] = 3;
    // Makes the quaternion (0, 0, 0, 0), which cannot be normalised. The w of 1 below is still the
    // device's answer, since the backup's w is 0.
    XRTestFeature(hand, "rot").values[3] = 0;
    XRTestInputRig::Frame();
    EXPECT_EQ(GetLocalPosition(holder, 5).z, 3.0f);
    EXPECT_EQ(GetLocalRotation(holder, 5).w, 1.0f);  // a quaternion of no length reads as identity

    // IsTracked at 0 overrules the state bits, which are still 3: the node's rotation is refused
    // and the backup's x = 1 is returned.
    XRTestFeature(hand, "tracked").values[0] = 0;
    XRTestInputRig::Frame();
    EXPECT_FALSE(tracking.GetNodeRotation(5, rotation));
    EXPECT_EQ(GetLocalRotation(holder, 5).x, 1.0f);
    // With neither a valid node nor a backup, the rotation falls back to identity.
    holder.provider = nullptr;
    EXPECT_EQ(GetLocalRotation(holder, 5).w, 1.0f);
}

TEST_F(XRTrackingTest, EventsFollowTrackingAndADisconnectReportsTheLoss)
{
    XRTestInputDevice& hand = AddXRTestInputDevice(*rig.state, 4, "Left", kLudexXRInputDeviceRoleLeftHanded,
        {{"rot", kXRRotation, "DeviceRotation", {0, 0, 0, 1}}, {"tracked", kXRBinary, "IsTracked", {1}}});
    AddXRTestInputDevice(*rig.state, 5, "Bare", kLudexXRInputDeviceRoleHardwareTracker,
        {{"rot", kXRRotation, "DeviceRotation", {0, 0, 0, 1}}});
    // No managed class is loaded here: events are read while pending, before an update delivers them.
    rig.input->ConnectDevice(4);
    rig.input->ConnectDevice(5);
    // One update instead of a full frame, because the frame's second update would already deliver
    // these events. Both nodes are reported as added but not yet tracked, although IsTracked is 1.
    rig.input->Update(kLudexXRInputUpdateDynamic);
    EXPECT_EQ(XREventTexts(tracking.GetPendingEvents()), (std::vector<std::string>{"0 4 f", "0 8 f"}));
    const int updates = tracking.GetUpdateCount();
    XRTestInputRig::Frame();
    EXPECT_TRUE(tracking.GetPendingEvents().empty());
    // A frame runs two input updates, and each one counts.
    EXPECT_EQ(tracking.GetUpdateCount(), updates + 2);

    // A device without "TrackingState" and "IsTracked" is valid as soon as its features read.
    Quaternionf rotation;
    EXPECT_TRUE(tracking.GetNodeRotation(8, rotation));
    XRTestFeature(hand, "tracked").values[0] = 0;
    XRTestInputRig::Frame();
    // The node has to be tracked again before the disconnect, or there would be no tracking to
    // lose.
    XRTestFeature(hand, "tracked").values[0] = 1;
    XRTestInputRig::Frame();
    // Disconnect while tracked: tracking lost (tracked = true), then node removed (tracked = true).
    rig.input->DisconnectDevice(4);
    rig.input->Update(kLudexXRInputUpdateDynamic);
    // The loss comes before the removal. Node 8 is absent because its device stays connected.
    EXPECT_EQ(XREventTexts(tracking.GetPendingEvents()), (std::vector<std::string>{"3 4 t", "1 4 t"}));
    XRTestInputRig::Frame();
    EXPECT_TRUE(tracking.GetPendingEvents().empty());
}

TEST(XRTrackingFacade, NonSingletonNodesWarnAndAnswerTheDefault)
{
    LogCapture log;
    XRInputBackupTrackingProviderHolder holder;
    // Nodes 6 and 8 can exist more than once, so the facade logs a warning and gives a zero
    // position or an identity rotation instead of choosing one.
    const Vector3f position = GetLocalPosition(holder, 6);
    const Quaternionf rotation = GetLocalRotation(holder, 8);
    EXPECT_EQ(position.x, 0.0f);
    EXPECT_EQ(rotation.w, 1.0f);
    ASSERT_EQ(log.Messages().size(), 2u);
    EXPECT_EQ(log.Messages()[0],
        "Calling InputTracking.GetLocalPosition(XRNode) with a non-singleton node.  Please "
        "use InputTracking.GetNodeStates to retrieve variable quantity XRNode types.");
    EXPECT_EQ(log.Entries()[1].file, "Modules/XR/Subsystems/Input/Public/XRInputTrackingFacade");

    XRFixedBackup a, b;
    SetBackupTrackingProvider(&a);
    // Clearing removes the provider only if it is the one installed, so clearing b leaves a in
    // place.
    ClearBackupTrackingProvider(&b);
    EXPECT_EQ(GetBackupTrackingProviderHolder().provider, &a);
    // Also keeps the global holder from pointing at a local object once the test ends.
    ClearBackupTrackingProvider(&a);
    EXPECT_EQ(GetBackupTrackingProviderHolder().provider, nullptr);
}
