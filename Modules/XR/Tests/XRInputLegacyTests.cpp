// XR input devices as legacy joysticks, their connection events and the definitions kept after
// they go away.
#include <gtest/gtest.h>

#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/XR/Subsystems/Input/XRInputLegacy.h"
#include "Modules/XR/Tests/XRInputTestSupport.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ScopedTestManager.h"
#include "Runtime/Input/InputManager.h"

namespace
{
    // Checks how XR devices show up as legacy joysticks, using a test input manager and a rig
    // whose provider reports scripted devices. A test describes devices in the rig's state,
    // connects them, and a frame of the rig carries their values into the input manager. Joystick
    // indices and the lists of known devices live outside the fixture, so the tests use device
    // names of their own and compare counts with an earlier reading.
    struct XRJoystickTest : ::testing::Test
    {
        static void SetUpTestSuite() { Physics2DTests::EnsureEngineStarted(); }
        void SetUp() override { ASSERT_NE(rig.state, nullptr); }
        void Connect(std::initializer_list<uint32_t> ids)
        {
            // Connecting just queues a request; the devices and their joystick values appear with
            // the frame run after the loop.
            for (uint32_t id : ids)
                rig.input->ConnectDevice(id);
            XRTestInputRig::Frame();
        }
        float Axis(const char* deviceName, int32_t axis) const
        {
            // Row 0 stands for all joysticks together, so a joystick's own row is its index plus
            // one.
            return input->GetJoystickPosition(GetJoystickIndex(deviceName) + 1, axis);
        }

        // Members are built in order and destroyed in reverse, so the input manager is there
        // before the rig and outlasts it.
        ScopedTestManager<InputManager> input{kInputManager};
        XRTestInputRig rig;
    };
}

TEST_F(XRJoystickTest, ControllersDriveTheirAxesAndTheTriggersCombine)
{
    AddXRTestInputDevice(*rig.state, 1, "XR Left A", kLudexXRInputDeviceRoleLeftHanded,
        {{"trigger", kXRAxis1D, "Trigger", {0.25f}}, {"stick", kXRAxis2D, "Primary2DAxis", {0.5f, 0.5f}}});
    AddXRTestInputDevice(*rig.state, 2, "XR Right A", kLudexXRInputDeviceRoleRightHanded,
        {{"trigger", kXRAxis1D, "Trigger", {1.0f}}});
    AddXRTestInputDevice(*rig.state, 3, "XR Tracker A", kLudexXRInputDeviceRoleGeneric,
        {{"third", kXRAxis1D, "AxisId3", {0.3f}}});
    Connect({1, 2, 3});
    // The left trigger lands on axis 8 and the right one on axis 9. The stick fills axes 0 and 1
    // with its vertical value negated, so 0.5 reads as -0.5.
    EXPECT_EQ(Axis("XR Left A", 8), 0.25f);
    EXPECT_EQ(Axis("XR Left A", 0), 0.5f);
    EXPECT_EQ(Axis("XR Left A", 1), -0.5f);
    EXPECT_EQ(Axis("XR Right A", 9), 1.0f);
    // Right minus left reaches every row's third axis, over what "AxisId3" wrote there.
    EXPECT_EQ(Axis("XR Left A", 2), 0.75f);
    EXPECT_EQ(Axis("XR Right A", 2), 0.75f);
    EXPECT_EQ(Axis("XR Tracker A", 2), 0.75f);
    // Row 0 merges at once while the world is not playing, else at the frame's axes pass.
    if (IsWorldPlaying())
        input->ProcessInput(0.0f);
    // Of the three devices just the left controller drives axis 8, so the merged row shows its
    // 0.25.
    EXPECT_EQ(input->GetJoystickPosition(0, 8), 0.25f);
}

TEST_F(XRJoystickTest, TheAllJoysticksButtonIsHeldWhileAnyDeviceHoldsIt)
{
    XRTestInputDevice& a = AddXRTestInputDevice(*rig.state, 4, "XR Pad B1", kLudexXRInputDeviceRoleGameController,
        {{"b3", kXRBinary, "ButtonId3", {1}}});
    XRTestInputDevice& b = AddXRTestInputDevice(*rig.state, 5, "XR Pad B2", kLudexXRInputDeviceRoleRightHanded,
        {{"b3", kXRBinary, "ButtonId3", {0}}, {"primary", kXRBinary, "PrimaryButton", {1}}});
    Connect({4, 5});
    // Joystick 0 in the key code means all joysticks, as row 0 does for the axes.
    const int32_t all3 = JoystickButtonToKey(0, 3);
    EXPECT_TRUE(input->GetKey(all3));
    EXPECT_TRUE(input->GetKey(JoystickButtonToKey(GetJoystickIndex("XR Pad B1") + 1, 3)));
    EXPECT_FALSE(input->GetKey(JoystickButtonToKey(GetJoystickIndex("XR Pad B2") + 1, 3)));
    EXPECT_TRUE(input->GetKey(JoystickButtonToKey(GetJoystickIndex("XR Pad B2") + 1, 0)));  // right primary
    // The button passes from one pad to the other within a single frame. Some pad holds it
    // throughout, so the shared key must stay down and report no release.
    XRTestFeature(a, "b3").values[0] = 0;
    XRTestFeature(b, "b3").values[0] = 1;
    // Ends the previous input frame first, so that the releases seen afterwards belong to the new
    // one.
    input->InputEndFrame();
    XRTestInputRig::Frame();
    EXPECT_TRUE(input->GetKey(all3));
    EXPECT_FALSE(input->GetKeyUp(all3));
    XRTestFeature(b, "b3").values[0] = 0;
    input->InputEndFrame();
    XRTestInputRig::Frame();
    EXPECT_FALSE(input->GetKey(all3));
    EXPECT_TRUE(input->GetKeyUp(all3));
}

TEST_F(XRJoystickTest, DevicesWithoutMappingsGetNoJoystickAndIndicesOutliveDisconnection)
{
    // Both features carry known usages but with types that do not fit them: three axes for AxisId1
    // and a binary for Trigger. Nothing can be mapped, so this device adds no joystick.
    AddXRTestInputDevice(*rig.state, 6, "XR Odd C", kLudexXRInputDeviceRoleLeftHanded,
        {{"three", kXRAxis3D, "AxisId1", {1, 1, 1}}, {"trigger", kXRBinary, "Trigger", {1}}});
    AddXRTestInputDevice(*rig.state, 7, "XR Left C", kLudexXRInputDeviceRoleLeftHanded,
        {{"grip", kXRAxis1D, "Grip", {0.5f}}});
    // The manager is shared by all tests and may already hold devices, so the check counts the
    // increase: two devices connect and one is added.
    const size_t before = XRInputManager::Get().GetDevices().size();
    Connect({6, 7});
    EXPECT_EQ(XRInputManager::Get().GetDevices().size(), before + 1);
    const int32_t index = GetJoystickIndex("XR Left C");
    EXPECT_TRUE(IsJoystickConnected(index));
    EXPECT_EQ(Axis("XR Left C", 10), 0.5f);

    const uint64_t id = MakeXRInputDeviceId(rig.input->GetHubIndex(), 7);
    rig.input->DisconnectDevice(7);
    XRTestInputRig::Frame();
    EXPECT_FALSE(IsJoystickConnected(index));
    // The device is gone from the subsystem, but its definition can still be found by the full id,
    // with name and features.
    const LudexXRInputDeviceDefinition* kept = XRDisconnectedDeviceInfo::Get().Find(id);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->deviceName, "XR Left C");
    ASSERT_EQ(kept->inputFeatures.size(), 1u);

    // The same device coming back takes its former joystick index, and its kept definition is
    // removed because the live one counts again.
    Connect({7});
    EXPECT_EQ(GetJoystickIndex("XR Left C"), index);
    EXPECT_TRUE(IsJoystickConnected(index));
    EXPECT_EQ(XRDisconnectedDeviceInfo::Get().Find(id), nullptr);
}

TEST_F(XRJoystickTest, ConnectionEventsWithoutAScriptClassAreDropped)
{
    AddXRTestInputDevice(*rig.state, 8, "XR Any D", 0, {{"b", kXRBinary, "ButtonId0", {1}}});
    rig.input->ConnectDevice(8);
    // Updates the subsystem alone instead of running a whole frame, so the connection event can be
    // seen while still queued. The full frame below empties the queue.
    rig.input->Update(kLudexXRInputUpdateDynamic);
    ASSERT_FALSE(XRInputDevices::Get().GetQueuedEvents().empty());
    EXPECT_EQ(XRInputDevices::Get().GetQueuedEvents().back().connected, 1);
    XRTestInputRig::Frame();
    EXPECT_TRUE(XRInputDevices::Get().GetQueuedEvents().empty());
}
