// The XR input kind: definitions and their checks, the state layout and writers, and devices of the
// test provider connecting, updating and going away through the hub.
#include <gtest/gtest.h>

#include <xxhash.h>

#include <random>

#include "Modules/XR/Fuzz/XRInputDeviceFuzzing.h"
#include "Modules/XR/Tests/XRInputTestSupport.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/VR/VRDevice.h"
#include "Testing/FuzzSupport.h"
#include "Testing/LogCapture.h"

namespace
{
    // Tests XR input from the bottom up: device definitions, the state buffers laid out from them,
    // and whole devices of a test provider. A definition lists features, a device record turns
    // that list into byte offsets, and the writers and readers work on those offsets. In the
    // subsystem tests requests are queued first and handled by the next frame of the rig, while
    // listeners note connections and updates. The writers, definition setters and subsystem calls
    // checked here return 0 on success and other numbers for the different refusals.
    struct XRLayoutCase
    {
        std::vector<std::pair<uint32_t, uint32_t>> features;  // type, custom size
        std::vector<uint32_t> offsets;
        uint32_t size;
    };

    LudexXRInputDeviceDefinition XRDefinitionOf(const std::vector<std::pair<uint32_t, uint32_t>>& features)
    {
        LudexXRInputDeviceDefinition definition;
        for (const auto& [type, customSize] : features)
        {
            // Custom features need their own call because they bring a size; AddFeature refuses
            // the custom type.
            if (type == kLudexXRInputFeatureTypeCustom)
                definition.AddCustomFeature("custom", customSize);
            else
                definition.AddFeature("feature", type);
        }
        return definition;
    }
}

TEST(XRInputState, LaysFeaturesOutInOrderWithFourByteAlignment)
{
    const uint32_t binary = kLudexXRInputFeatureTypeBinary, axis1 = kLudexXRInputFeatureTypeAxis1D,
                   axis2 = kLudexXRInputFeatureTypeAxis2D, custom = kLudexXRInputFeatureTypeCustom;
    // In the first case the binary takes byte 0, the axis moves up to 4, the next binary sits at 8
    // and the two axes at 12, ending at 20. A custom feature of 3 bytes is packed at 1, while one
    // of 4 bytes is aligned to 4. Type 12 takes no room, so the feature after it has the same
    // offset. In the last case the offsets put rotation at 16 bytes, hand at 104, bone at 32 and
    // eyes at 76.
    const XRLayoutCase cases[] = {
        {{{binary, 0}, {axis1, 0}, {binary, 0}, {axis2, 0}}, {0, 4, 8, 12}, 20},
        {{{binary, 0}, {custom, 3}}, {0, 1}, 4},
        {{{binary, 0}, {custom, 4}}, {0, 4}, 8},
        {{{binary, 0}, {12, 0}, {binary, 0}}, {0, 1, 1}, 2},
        {{{kLudexXRInputFeatureTypeRotation, 0}, {kLudexXRInputFeatureTypeHand, 0}, {kLudexXRInputFeatureTypeBone, 0},
             {kLudexXRInputFeatureTypeEyes, 0}},
            {0, 16, 120, 152}, 228},
    };
    for (const XRLayoutCase& c : cases)
    {
        XRInputDeviceRecord record(XRDefinitionOf(c.features));
        ASSERT_EQ(record.state.featureCount, c.offsets.size());
        EXPECT_EQ(std::vector<uint32_t>(record.state.offsets.begin(), record.state.offsets.end()), c.offsets);
        EXPECT_EQ(record.state.size, c.size);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(record.state.buffer) % 16, 0u);
        // The query state has the same layout in a buffer of its own, so a query for another time
        // need not disturb the current state.
        EXPECT_EQ(record.queryState.size, c.size);
    }
}

TEST(XRInputState, WritersCheckTheSlotNotTheType)
{
    LudexXRInputDeviceDefinition definition;
    definition.AddFeature("button", kLudexXRInputFeatureTypeBinary);
    definition.AddFeature("stick", kLudexXRInputFeatureTypeAxis2D);
    definition.AddFeature("empty", 12);
    definition.AddCustomFeature("blob", 6);
    XRInputDeviceRecord record(definition);
    XRInputDeviceState* state = &record.state;
    using namespace XRInputStateWriters;

    EXPECT_EQ(WriteBinary(state, 0, true), 0);
    EXPECT_EQ(WriteAxis2D(state, 1, 0.5f, -1.0f), 0);
    EXPECT_EQ(WriteAxis1D(state, 1, 2.0f), 0);  // 4 bytes fit the 8-byte slot
    // Three axes need 12 bytes and the slot has 8, so the write is refused before it could run
    // into the next feature.
    EXPECT_EQ(WriteAxis3D(state, 1, 1, 2, 3), 2);
    // The definition has four features, so 4 is the first index out of range.
    EXPECT_EQ(WriteBinary(state, 4, true), 2);
    EXPECT_EQ(WriteBinary(nullptr, 0, true), 2);
    // The type of no size takes no bytes: only an empty custom write succeeds on it.
    EXPECT_EQ(WriteBinary(state, 2, true), 2);
    EXPECT_EQ(WriteAxis1D(state, 2, 1.0f), 2);
    EXPECT_EQ(WriteCustom(state, 2, nullptr, 0), 0);
    const uint8_t blob[7] = {1, 2, 3, 4, 5, 6, 7};
    // Custom writes must match the declared size exactly: 7 is too long and 5 too short for 6. A
    // wrong size gives 1, not the 2 of the typed writers.
    EXPECT_EQ(WriteCustom(state, 3, blob, 7), 1);
    EXPECT_EQ(WriteCustom(state, 3, blob, 5), 1);
    EXPECT_EQ(WriteCustom(state, 3, blob, 6), 0);
    EXPECT_EQ(std::memcmp(state->buffer + state->offsets[3], blob, 6), 0);

    bool pressed = false;
    float x = 0, y = 0;
    EXPECT_TRUE(ReadBinary(record, 0, pressed));
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(ReadAxis2D(record, 1, x, y));
    // The one-axis write above replaced the first four bytes, so x went from 0.5 to 2.0 while y
    // kept its -1.0.
    EXPECT_EQ(x, 2.0f);
    EXPECT_EQ(y, -1.0f);
    float single = 0;
    // Reading is stricter than writing: the readers compare the feature's type, where the writers
    // look at the room in the slot.
    EXPECT_FALSE(ReadAxis1D(record, 1, single));  // the feature is two axes
    EXPECT_FALSE(ReadBinary(record, 9, pressed));

    // A custom feature padded up to an aligned successor takes a write of its own size.
    LudexXRInputDeviceDefinition padded;
    padded.AddCustomFeature("three", 3);
    padded.AddFeature("axis", kLudexXRInputFeatureTypeAxis1D);
    XRInputDeviceRecord paddedRecord(padded);
    // The slot reaches up to the next feature's offset: 3 bytes are padded to 4 because the axis
    // needs alignment. The size check uses the declared 3, so writing 4 bytes fails although they
    // would fit.
    EXPECT_EQ(paddedRecord.state.SlotSize(0), 4u);
    EXPECT_EQ(WriteCustom(&paddedRecord.state, 0, blob, 3), 0);
    EXPECT_EQ(WriteCustom(&paddedRecord.state, 0, blob, 4), 1);

    EXPECT_EQ(SetStateTime(state, 42), 0);
    // A negative time is refused and the earlier 42 stays.
    EXPECT_EQ(SetStateTime(state, -1), 2);
    EXPECT_EQ(state->time, 42);
}

TEST(XRInputDefinition, RefusesBadInputWithThePluginMessages)
{
    LogCapture log;
    LudexXRInputDeviceDefinition definition;
    // 127 characters is the longest name accepted, so these two sit on either side of the limit.
    const std::string name127(127, 'n'), name128(128, 'n');
    EXPECT_EQ(definition.SetName(name127.c_str()), 0);
    EXPECT_EQ(definition.SetName(name128.c_str()), 2);
    EXPECT_EQ(definition.SetName(nullptr), 2);
    // The two refused calls left the accepted name in place, and the same goes for the role below.
    EXPECT_EQ(definition.deviceName, name127.c_str());
    EXPECT_EQ(definition.SetRole(7), 0);
    EXPECT_EQ(definition.SetRole(8), 2);
    EXPECT_EQ(definition.deviceRole, 7);
    EXPECT_EQ(definition.SetManufacturer(nullptr), 2);
    EXPECT_EQ(definition.SetSerialNumber(name128.c_str()), 2);

    // The limit of 128 bytes is inclusive. Refused features take no index, so after the four
    // refusals that follow the next accepted feature gets 1.
    EXPECT_EQ(definition.AddCustomFeature("big", 128), 0u);
    EXPECT_EQ(definition.AddCustomFeature("big", 129), kLudexXRInputInvalidFeatureIndex);
    EXPECT_EQ(definition.AddFeature(nullptr, 0), kLudexXRInputInvalidFeatureIndex);  // type checked first
    EXPECT_EQ(definition.AddFeature(name128.c_str(), 1), kLudexXRInputInvalidFeatureIndex);
    // The refusal is logged in the name of AddFeature, as the last expected message below shows.
    EXPECT_EQ(definition.AddFeatureForUsage("x", 0xFFFFFFFFu, "Trigger"), kLudexXRInputInvalidFeatureIndex);
    EXPECT_EQ(definition.AddFeatureForUsage("trigger", 3, "Trigger"), 1u);
    // Features 0 and 1 exist, so index 2 is refused. Refused usages write no message: neither this
    // one nor the null name below appears in the expected list.
    EXPECT_EQ(definition.AddUsageToFeature(2, "Grip"), 2);
    // Usage names have no length limit: a long one is hashed whole and found again.
    const std::string usage200(200, 'u');
    EXPECT_EQ(definition.AddUsageToFeature(1, usage200.c_str()), 0);
    EXPECT_EQ(definition.AddUsageToFeature(1, nullptr), 2);
    ASSERT_EQ(definition.inputFeatures.size(), 2u);
    EXPECT_EQ(definition.inputFeatures[0].customSize, 128u);
    // A feature that is not custom holds this marker in place of a size.
    EXPECT_EQ(definition.inputFeatures[1].customSize, 0xFFFFFFFFu);
    ASSERT_EQ(definition.inputFeatures[1].usageHints.size(), 2u);
    // A usage is found by the hash of its name without the terminating zero, 7 bytes here. A
    // different seed or length would give ids that no longer match.
    EXPECT_EQ(definition.inputFeatures[1].usageHints[0].id, XXH32("Trigger", 7, 0x8F37154B));
    EXPECT_EQ(definition.inputFeatures[1].usageHints[1].name, usage200.c_str());
    EXPECT_EQ(definition.inputFeatures[1].usageHints[1].id, XXH32(usage200.data(), usage200.size(), 0x8F37154B));
    EXPECT_EQ(FindFeatureByUsage(definition, XRInputUsageId("Trigger")), 1);
    EXPECT_EQ(FindFeatureByUsage(definition, XRInputUsageId(usage200.c_str())), 1);
    // The attempt to add Grip was refused, so no feature carries it.
    EXPECT_EQ(FindFeatureByUsage(definition, XRInputUsageId("Grip")), -1);

    const char* const prefix = "XRInput Plugin SDK: XRInputDeviceDefinition::";
    // One entry for each refusal that logs, in call order. The texts are compared exactly, down to
    // the double spaces in some of them.
    const std::vector<std::string> expected = {
        std::string(prefix) + "SetName Failed. deviceName was invalid.",
        std::string(prefix) + "SetName Failed. deviceName was invalid.",
        std::string(prefix) + "SetRole Failed. deviceRole was out of range. See LudexXRInputDeviceRole.",
        std::string(prefix) + "SetManufacturer Failed. manufacturer was invalid.",
        std::string(prefix) + "SetSerialNumber Failed. serialNumber was invalid.",
        std::string(prefix) + "AddCustomFeature Failed.  Size was too big, max size is 128 bytes.",
        std::string(prefix) + "AddFeature Failed.  featureType was custom, please use AddCustomFeature.",
        std::string(prefix) + "AddFeature Failed. The name was invalid.",
        std::string(prefix) + "AddFeature Failed.  featureType was out of range. See LudexXRInputFeatureType.",
    };
    EXPECT_EQ(log.Messages(), expected);
    for (const CapturedLogEntry& entry : log.Entries())
        EXPECT_EQ(entry.file, "Modules/XR/Subsystems/Input/XRInputDeviceDefinition");
}

TEST(XRInputSubsystem, DevicesConnectOnTheNextUpdateAndTheirStateIsReadEachFrame)
{
    XRTestInputRig rig;
    ASSERT_NE(rig.input, nullptr);
    ASSERT_NE(rig.state, nullptr);
    // Created before the device connects, so it hears the connection as it happens.
    XRRecordingInputListener listener;
    XRTestInputDevice& pad = AddXRTestInputDevice(*rig.state, 5, "Pad", kLudexXRInputDeviceRoleRightHanded,
        {{"trigger", kLudexXRInputFeatureTypeAxis1D, "Trigger", {0.25f}},
            {"click", kLudexXRInputFeatureTypeBinary, "PrimaryButton", {1}}});
    auto* table = static_cast<LudexXRInputInterface*>(
        GetPluginInterfaceRegistry()->FindInterface(kXRInputInterfaceGUID));
    ASSERT_NE(table, nullptr);

    EXPECT_EQ(table->ConnectDevice(rig.input, 5), 0);
    // Asking again for the same id succeeds, yet the frame makes one device and one event.
    EXPECT_EQ(table->ConnectDevice(rig.input, 5), 0);
    // The highest id is reserved and refused at once, as is a null subsystem.
    EXPECT_EQ(table->ConnectDevice(rig.input, 0xFFFFFFFFu), 2);
    EXPECT_EQ(table->ConnectDevice(nullptr, 5), 2);
    EXPECT_TRUE(rig.input->GetDevices().empty());  // nothing happens on the calling thread
    XRTestInputRig::Frame();
    ASSERT_EQ(rig.input->GetDevices().size(), 1u);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"+Pad"}));
    const uint64_t id = MakeXRInputDeviceId(rig.input->GetHubIndex(), 5);
    XRInputDeviceRecord* device = XRInputHub::Get().FindDevice(id);
    ASSERT_EQ(device, rig.input->GetDevices()[0]);
    EXPECT_EQ(device->definition.deviceRole, 3);
    EXPECT_EQ(device->definition.serialNumber, "SN-1");

    float trigger = 0;
    EXPECT_TRUE(ReadAxis1D(*device, 0, trigger));
    EXPECT_EQ(trigger, 0.25f);
    // Changes what the provider will report; the device's own state keeps 0.25 until the next
    // frame reads it.
    XRTestFeature(pad, "trigger").values[0] = 0.75f;
    XRTestInputRig::Frame();
    EXPECT_TRUE(ReadAxis1D(*device, 0, trigger));
    EXPECT_EQ(trigger, 0.75f);
    // Two frames have run. Each ticks the provider once but updates every device for both kinds of
    // update, so each kind counts 2.
    EXPECT_EQ(rig.state->inputTicks, 2);
    EXPECT_EQ(rig.state->inputUpdates[0], 2);
    EXPECT_EQ(rig.state->inputUpdates[1], 2);
    EXPECT_EQ(listener.updates[0], 2);
    EXPECT_EQ(listener.updates[1], 2);

    // Another subsystem's index finds nothing, even with the same low bits.
    EXPECT_EQ(rig.input->TryGetDevice(id), device);
    // The upper 32 bits hold the subsystem's index in the hub and the lower ones the provider's
    // id, so adding 1 at bit 32 names another subsystem.
    EXPECT_EQ(rig.input->TryGetDevice(id + (uint64_t(1) << 32)), nullptr);
    EXPECT_EQ(rig.input->GetDeviceIds().size(), 1u);
    EXPECT_EQ(rig.input->GetDeviceIds()[0], id);

    rig.state->inputEventResult = 0;
    EXPECT_EQ(XRInputHub::Get().HandleEvent(77, id, nullptr, 0), 0);
    EXPECT_EQ(rig.state->lastInputEventType, 77u);
    // The hub finds the subsystem by the upper bits, and the provider is given its own id 5
    // without them.
    EXPECT_EQ(rig.state->lastInputEventDevice, 5u);
    // An index 40 places further on belongs to no subsystem, so the event is not handled and gives
    // 1.
    EXPECT_EQ(XRInputHub::Get().HandleEvent(77, id + (uint64_t(40) << 32), nullptr, 0), 1);

    // Querying at a time needs the device's flag and reaches the provider's query state.
    EXPECT_EQ(rig.input->QueryDeviceStateAtTime(id, 9), 3);
    EXPECT_EQ(rig.input->QueryDeviceStateAtTime(id + 1, 9), 2);

    table->DisconnectDevice(rig.input, 5);
    // Device 6 was never connected. The request is ignored when handled, so the listener hears of
    // one disconnection.
    table->DisconnectDevice(rig.input, 6);
    XRTestInputRig::Frame();
    EXPECT_TRUE(rig.input->GetDevices().empty());
    EXPECT_EQ(listener.events, (std::vector<std::string>{"+Pad", "-Pad"}));
    EXPECT_TRUE(XRInputHub::Get().GetConnectedDeviceIds().empty());
}

TEST(XRInputSubsystem, ConnectAndDisconnectInOneFrameLeaveNoDevice)
{
    XRTestInputRig rig;
    ASSERT_NE(rig.state, nullptr);
    AddXRTestInputDevice(*rig.state, 1, "Brief", 0, {{"b", kLudexXRInputFeatureTypeBinary, "IsTracked", {1}}});
    AddXRTestInputDevice(*rig.state, 2, "Queried", 0, {{"a", kLudexXRInputFeatureTypeAxis1D, "Trigger", {1}}})
        .canQuery = true;
    XRRecordingInputListener listener;
    rig.input->ConnectDevice(1);
    rig.input->DisconnectDevice(1);
    rig.input->ConnectDevice(2);
    XRTestInputRig::Frame();
    // Requests are worked off one by one and not cancelled against each other, so the listener
    // hears of the short-lived device coming and going.
    EXPECT_EQ(listener.events, (std::vector<std::string>{"+Brief", "-Brief", "+Queried"}));
    const uint64_t id = MakeXRInputDeviceId(rig.input->GetHubIndex(), 2);
    EXPECT_EQ(rig.input->QueryDeviceStateAtTime(id, 1234), 0);
    // The requested time ends up in the query state, not in the regular per-frame state.
    EXPECT_EQ(rig.input->GetDevice(id)->queryState.time, 1234);
    EXPECT_EQ(rig.state->inputQueries, 1);

    // A listener that joins late hears the devices already there.
    XRRecordingInputListener late;
    EXPECT_EQ(late.events, (std::vector<std::string>{"+Queried"}));

    // Shutting down disconnects every device and gives up the hub slot; the next one takes it.
    rig.input->Shutdown();
    // The listener hears of the disconnection during the shutdown itself, with no further frame.
    EXPECT_EQ(late.events, (std::vector<std::string>{"+Queried", "-Queried"}));
    EXPECT_EQ(rig.input->GetHubIndex(), -1);
    // Index -1 means no hub slot; initialising again has to claim one.
    ASSERT_EQ(rig.input->Initialize(), 0);
    EXPECT_GE(rig.input->GetHubIndex(), 0);
}

TEST(XRInputSubsystem, ProviderRecordsAreCheckedAndOlderTablesAdapted)
{
    XRInputSubsystemDescriptor descriptor;
    XRSubsystem* instance = descriptor.CreateSubsystem();
    auto* input = static_cast<XRInputSubsystem*>(instance);
    LudexXRInputProvider incomplete = {};
    EXPECT_EQ(input->RegisterInputProvider(nullptr), 2);
    // A zeroed record has no callbacks and is refused like a missing one, so the subsystem still
    // has no provider and the event below gives 1.
    EXPECT_EQ(input->RegisterInputProvider(&incomplete), 2);
    EXPECT_EQ(input->HandleEvent(1, 0, nullptr, 0), 1);
    void* context = nullptr;
    EXPECT_EQ(input->GetLegacyProviderContext(nullptr), 2);
    // The expected result depends on whether a VR device is registered in this process, so both
    // outcomes are allowed for.
    EXPECT_EQ(input->GetLegacyProviderContext(&context), GetVRDevice().IsRegistered() ? 0 : 1);
    LUDEX_DELETE(instance, kMemVR);

    // The second argument makes the test provider register through an older interface table.
    XRTestInputRig rig("", true);
    ASSERT_NE(rig.state, nullptr);
    EXPECT_EQ(rig.state->inputUseOldTable, 1);
    AddXRTestInputDevice(*rig.state, 3, "Old", 0, {{"a", kLudexXRInputFeatureTypeAxis1D, "Trigger", {0.5f}}}).canQuery =
        true;
    rig.input->ConnectDevice(3);
    XRTestInputRig::Frame();
    ASSERT_EQ(rig.input->GetDevices().size(), 1u);
    float value = 0;
    EXPECT_TRUE(ReadAxis1D(*rig.input->GetDevices()[0], 0, value));
    EXPECT_EQ(value, 0.5f);
    // The device allows queries, but through the older table the query gives 1, where the same
    // flag with the current table gives 0.
    EXPECT_EQ(rig.input->QueryDeviceStateAtTime(rig.input->GetDevices()[0]->definition.deviceId, 5), 1);

    // The tables are read as plain arrays of function pointers, so their entries can be compared
    // by position.
    auto* v1 = static_cast<void**>(GetPluginInterfaceRegistry()->FindInterface(kXRInputInterfaceGUIDV1));
    auto* v2 = static_cast<void**>(GetPluginInterfaceRegistry()->FindInterface(kXRInputInterfaceGUIDV2));
    auto* current = static_cast<void**>(GetPluginInterfaceRegistry()->FindInterface(kXRInputInterfaceGUID));
    ASSERT_TRUE(v1 && v2 && current);
    // Up to entry 8 the tables line up. The current one has an extra entry 9, so from there on the
    // older ones lie one place lower: current 10 is entry 9 in both. The comparison ends at entry
    // 19 of the first version and 22 of the second.
    for (int i = 2; i <= 8; ++i)
    {
        EXPECT_EQ(v1[i], current[i]);
        EXPECT_EQ(v2[i], current[i]);
    }
    for (int i = 10; i <= 20; ++i)
        EXPECT_EQ(v1[i - 1], current[i]);
    for (int i = 10; i <= 23; ++i)
        EXPECT_EQ(v2[i - 1], current[i]);
}

TEST(XRInputSubsystem, DisablesLegacyInputWhileRunning)
{
    XRTestInputRig rig("\"disablesLegacyInput\":true");
    ASSERT_NE(rig.input, nullptr);
    auto* descriptor = dynamic_cast<XRInputSubsystemDescriptor*>(rig.input->descriptor);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_TRUE(descriptor->disablesLegacyInput);
    // The flag in the manifest has no effect by itself; legacy input goes off when the subsystem
    // starts and comes back when it stops.
    EXPECT_TRUE(XRInputHub::Get().IsLegacyInputEnabled());
    ASSERT_EQ(rig.input->Start(), 0);
    EXPECT_FALSE(XRInputHub::Get().IsLegacyInputEnabled());
    rig.input->Stop();
    EXPECT_TRUE(XRInputHub::Get().IsLegacyInputEnabled());
}

TEST(XRInputDeviceMutation, MutatedDevicesNeverCrash)
{
    LogCapture log;
    const std::vector<uint8_t> seed = XRInputDeviceFuzzSeed();
    // The unchanged seed must get properly into the code; if it were rejected early, the mutations
    // below would test next to nothing.
    EXPECT_GT(RunXRInputDeviceForFuzzing(seed.data(), seed.size()), 1);
    // A fixed seed gives the same mutations on every run, so a failing round can be repeated.
    std::mt19937 random(193);
    for (int round = 0; round < 400; ++round)
    {
        // Each round starts from the original bytes, so changes do not pile up until the input is
        // mere noise.
        std::vector<uint8_t> bytes = seed;
        fuzz_support::Mutate(bytes, random);
        RunXRInputDeviceForFuzzing(bytes.data(), bytes.size());
    }
}
