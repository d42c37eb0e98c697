// XR input devices in the new input system: registration with their description, state events
// when the bytes change, and commands, over a backend that records what it is given.
#include <gtest/gtest.h>

#include <cstring>

#include "Modules/Input/Public/InputModule.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/XR/Subsystems/Input/XRInputToISX.h"
#include "Modules/XR/Tests/XRInputTestSupport.h"
#include "Runtime/BaseClasses/Tests/ScopedTestManager.h"
#include "Runtime/Settings/PlayerSettings.h"

namespace
{
    // Checks what the XR bridge passes to the new input system by installing an IInput that
    // records calls. The fixture swaps the recorder in before a device connects, so registrations,
    // state events and removals collect in its three vectors for the tests to compare. One test
    // drives the whole path from a provider device through the hub and the frame updates; the
    // other two hand device records straight to the bridge or to a single device object.
    class XRRecordingInputModule : public IInput
    {
    public:
        void Initialize() override {}
        void Shutdown() override {}
        int64_t DeviceCommand(int32_t, uint32_t, void*, int32_t) override { return -1; }
        void DeviceConfigurationChanged(int32_t, double) override {}
        bool QueueValueEvent(uint32_t, int32_t, int32_t, double) override { return false; }
        void RemoveDevice(int32_t deviceId, double) override { removed.push_back(deviceId); }
        int32_t RegisterDevice(const InputDeviceDescription&, InputDeviceCallbacks*) override { return 0; }
        // The bridge is expected to register through this JSON overload. The other two
        // registration calls answer 0 and record nothing, so a device sent there would leave
        // descriptions empty.
        int32_t RegisterDevice(const char* description, InputDeviceCallbacks*) override
        {
            descriptions.emplace_back(description);
            return ++lastId;
        }
        int32_t RegisterDeviceWithCapabilities(const InputDeviceDescription&, InputDeviceCallbacks*) override
        {
            return 0;
        }
        bool QueueEvent(InputEventHeader* event) override
        {
            const auto* bytes = reinterpret_cast<const uint8_t*>(event);
            // Copies as many bytes as the event's own header claims, so the record outlives the
            // sender's buffer and a wrong sizeInBytes shows up as a wrong vector size.
            events.emplace_back(bytes, bytes + event->sizeInBytes);
            return true;
        }
        double GetCurrentTime() override { return 3.5; }

        std::vector<std::string> descriptions;
        std::vector<std::vector<uint8_t>> events;
        std::vector<int32_t> removed;
        // Incremented before it is returned, so the first device of a test gets 41 and the second
        // 42.
        int32_t lastId = 40;
    };

    struct XRToISXTest : ::testing::Test
    {
        static void SetUpTestSuite() { Physics2DTests::EnsureEngineStarted(); }
        void SetUp() override
        {
            ASSERT_NE(rig.state, nullptr);
            previousInput = &GetInputModule();
            // The rig is a fixture member and already exists here, but no device has connected
            // yet, so the first registration lands in backend.
            SetInputModule(&backend);
            settings->enableNativePlatformBackendsForNewInputSystem = true;
        }
        void TearDown() override
        {
            // Shut down while backend is still installed, so that nothing the shutdown sends
            // reaches the previous module.
            rig.input->Shutdown();
            SetInputModule(previousInput);
        }

        ScopedTestManager<PlayerSettings> settings{kPlayerSettings};
        XRRecordingInputModule backend;
        IInput* previousInput = nullptr;
        XRTestInputRig rig;
    };

    // Copies the value out because a field in a byte vector has no guaranteed alignment for T. The
    // caller must make sure that offset + sizeof(T) lies within the event.
    template<typename T>
    T XREventField(const std::vector<uint8_t>& event, size_t offset)
    {
        T value;
        std::memcpy(&value, event.data() + offset, sizeof(T));
        return value;
    }
}

TEST_F(XRToISXTest, DevicesRegisterTheirDescriptionAndSendChangedStates)
{
    // The state body is 4 bytes for the trigger and 12 for the blob, 16 in all.
    XRTestInputDevice& pad = AddXRTestInputDevice(*rig.state, 1, "ISX Pad", kLudexXRInputDeviceRoleRightHanded,
        {{"trigger", kXRAxis1D, "Trigger", {0}}, {"blob", 0, "", {}, 12}});
    rig.input->ConnectDevice(1);
    XRTestInputRig::Frame();
    ASSERT_EQ(backend.descriptions.size(), 1u);
    const uint64_t id = MakeXRInputDeviceId(rig.input->GetHubIndex(), 1);
    const std::string capabilities =
        "{\"deviceName\":\"ISX Pad\",\"manufacturer\":\"Ludex Test\",\"serialNumber\":\"SN-1\",\"deviceRole\":3,"
        "\"deviceId\":" +
        std::to_string(int64_t(id)) +
        ",\"inputFeatures\":[{\"name\":\"trigger\",\"usageHints\":[{\"content\":\"Trigger\",\"id\":" +
        std::to_string(XRInputUsageId("Trigger")) +
        "}],\"featureType\":3,\"customSize\":4294967295},{\"name\":\"blob\",\"usageHints\":[],\"featureType\":0,"
        "\"customSize\":12}],\"CanQueryForDeviceStateAtTime\":false}";
    // The capabilities are a JSON text held as a string inside the outer JSON, so each quote in
    // them needs a backslash. They contain no backslashes of their own to escape.
    std::string escaped;
    for (char c : capabilities)
        escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
    EXPECT_EQ(backend.descriptions[0],
        "{\"interface\":\"XRInputV1\",\"type\":\"\",\"product\":\"ISX Pad\","
        "\"manufacturer\":\"Ludex Test\",\"serial\":\"SN-1\",\"version\":\"\","
        "\"capabilities\":\"" +
            escaped + "\"}");

    // An all-zero state matches the zeroed body: nothing is sent until it changes, and then once.
    EXPECT_TRUE(backend.events.empty());
    XRTestFeature(pad, "trigger").values[0] = 0.5f;
    XRTestInputRig::Frame();
    XRTestInputRig::Frame();
    ASSERT_EQ(backend.events.size(), 1u);
    const std::vector<uint8_t>& event = backend.events[0];
    // 24 bytes come before the state body, so the 16-byte body makes 40, the same number the size
    // field at offset 4 must hold.
    ASSERT_EQ(event.size(), 24u + 16u);
    EXPECT_EQ(XREventField<uint32_t>(event, 0), 0x53544154u);
    EXPECT_EQ(XREventField<uint16_t>(event, 4), 40u);
    EXPECT_EQ(XREventField<uint16_t>(event, 6), 41u);
    EXPECT_EQ(XREventField<double>(event, 8), 3.5);
    EXPECT_EQ(XREventField<uint32_t>(event, 20), 0x58525330u);
    EXPECT_EQ(XREventField<float>(event, 24), 0.5f);

    XRToISXDevice& device = *XRInputToISX::Get().GetDevices()[0];
    uint8_t flag = 0;
    uint32_t wide = 0;
    // This command writes one byte and insists on a one-byte buffer: with size 4 it answers -1.
    EXPECT_EQ(device.IOCTL(0x51524942u, &flag, 1), 1);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(device.IOCTL(0x51524942u, &wide, 4), -1);
    EXPECT_EQ(device.DeviceCommand(device.GetInputDeviceId(), 0x51524942u, &wide, 4), -1);  // the backend's path
    // Sends the current state again although no byte has changed, which is why the event count
    // goes from 1 to 2.
    EXPECT_EQ(device.IOCTL(0x53594E43u, nullptr, 0), 1);
    EXPECT_EQ(backend.events.size(), 2u);
    // A code the device does not handle itself goes on to the provider, whose result is mapped: 0
    // becomes 1, and 1 becomes -1.
    rig.state->inputEventResult = 0;
    EXPECT_EQ(device.IOCTL(0x1234u, &wide, 4), 1);
    EXPECT_EQ(rig.state->lastInputEventType, 0x1234u);
    rig.state->inputEventResult = 1;
    EXPECT_EQ(device.IOCTL(0x1234u, &wide, 4), -1);

    rig.input->DisconnectDevice(1);
    XRTestInputRig::Frame();
    EXPECT_EQ(backend.removed, (std::vector<int32_t>{41}));
    EXPECT_TRUE(XRInputToISX::Get().GetDevices().empty());
}

TEST_F(XRToISXTest, DevicesAreMatchedByIdAndSerialAndTheSettingGatesThem)
{
    XRInputDeviceRecord first(LudexXRInputDeviceDefinition{});
    LudexXRInputDeviceDefinition other;
    other.serialNumber = "B";
    XRInputDeviceRecord second(other);
    XRInputToISX& bridge = XRInputToISX::Get();
    bridge.OnDeviceConnected(&first);
    // Connecting the same record again must not register it twice; otherwise the second device
    // would get 43 instead of the 42 expected below.
    bridge.OnDeviceConnected(&first);
    bridge.OnDeviceConnected(&second);
    EXPECT_EQ(bridge.GetDevices().size(), 2u);
    bridge.OnDeviceDisconnected(&second);
    ASSERT_EQ(bridge.GetDevices().size(), 1u);
    EXPECT_EQ(bridge.GetDevices()[0]->GetSerialNumber(), "");
    bridge.OnDeviceDisconnected(&first);
    EXPECT_EQ(backend.removed, (std::vector<int32_t>{42, 41}));

    settings->enableNativePlatformBackendsForNewInputSystem = false;
    bridge.OnDeviceConnected(&first);
    EXPECT_TRUE(bridge.GetDevices().empty());
}

TEST_F(XRToISXTest, AStateTooBigForTheEventsSizeFieldIsNeverSent)
{
    LudexXRInputDeviceDefinition huge;
    for (int i = 0; i < 512; ++i)
        huge.AddCustomFeature("block", 128);
    XRInputDeviceRecord record(huge);
    ASSERT_EQ(record.state.size, 65536u);
    // A nonzero byte makes the state differ from a zeroed body, so the silence below comes from
    // the size and not from an unchanged state. The body alone is 512 * 128 = 65536 bytes, one
    // more than a 16-bit size can hold.
    record.state.buffer[0] = 1;
    XRToISXDevice device(record);
    EXPECT_TRUE(device.GetStateEvent().empty());
    device.SendState();
    // The command still reports 1 when there is no event to send.
    EXPECT_EQ(device.IOCTL(0x53594E43u, nullptr, 0), 1);
    EXPECT_TRUE(backend.events.empty());
}
