/*
 * Checks the input backend on one thread, with no module or player loop in between. The tests
 * register devices and queue events, then call Update and compare what the fake managed side
 * recorded with what went in. They cover numbering, size limits and splitting, buffer handling,
 * discovery reports and the list of polled devices. Nothing is delivered before Update, so each
 * check on the fake's lists follows such a call.
 */
#include <gtest/gtest.h>

#include "Modules/Input/Tests/InputSystemTestSupport.h"
#include "Testing/LogCapture.h"

namespace
{
    // The backend state is static, so it is rebuilt for each test; that is why the tests can
    // expect device and event IDs to begin at 1.
    class InputSystemTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            InputSystem::DestroyState();
            InputSystem::CreateState();
        }
        void TearDown() override { InputSystem::DestroyState(); }
    };

    // Builds a state event: a 20-byte header, a 4-byte format and then the state. With 2000 state
    // bytes the event is 2024 bytes long. The state bytes follow a pattern that repeats only every
    // 256 bytes, so a chunk put in the wrong place would show.
    std::vector<uint8_t> MakeStateEvent(int32_t stateBytes, uint16_t deviceId)
    {
        std::vector<uint8_t> bytes(24 + stateBytes);
        InputEventHeader h = {kInputEventState, uint16_t(bytes.size()), deviceId, 2.5, 0};
        std::memcpy(bytes.data(), &h, sizeof(h));
        uint32_t format = InputFourCC('G', 'Y', 'R', 'O');
        std::memcpy(bytes.data() + 20, &format, 4);
        for (int32_t i = 0; i < stateBytes; ++i)
            bytes[24 + i] = uint8_t(i * 7);
        return bytes;
    }
}

TEST_F(InputSystemTest, EventIdsStartAtOneAndAreSharedByAllDevices)
{
    InputFakeManagedSide managed;
    EXPECT_EQ(1, InputSystem::RegisterDevice("{}", nullptr));
    EXPECT_EQ(2, InputSystem::RegisterDevice("{}", nullptr));
    EXPECT_TRUE(InputSystem::QueueValueEvent(InputFourCC('K', 'E', 'Y', 'S'), 1, 42, 1.0));
    InputSystem::QueueDeviceEvent(kInputEventDeviceConfig, 2, 1.0);
    // Removing a device queues an event too; it is the third one below.
    InputSystem::RemoveDevice(1, -1.0);
    InputSystem::Update(kInputUpdateDynamic);

    ASSERT_EQ(3u, managed.events.size());
    EXPECT_EQ(InputFourCC('K', 'E', 'Y', 'S'), managed.events[0].type);
    // The size covers the header: 20 bytes plus a 4-byte value. A device event has no body and is
    // 20 bytes long.
    EXPECT_EQ(24, managed.events[0].size);
    int32_t value;
    std::memcpy(&value, managed.events[0].body.data(), 4);
    EXPECT_EQ(42, value);
    EXPECT_EQ(kInputEventDeviceConfig, managed.events[1].type);
    EXPECT_EQ(20, managed.events[1].size);
    EXPECT_EQ(kInputEventDeviceRemoved, managed.events[2].type);
    // The events belong to devices 1, 2 and 1, yet their IDs run 1, 2, 3: there is one counter for
    // all of them.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(i + 1, managed.events[i].eventId);
    EXPECT_EQ((std::vector<int32_t>{1}), managed.beforeUpdates);
}

// An event may be at most 1024 bytes. A delta chunk spends 28 of them on header, format and
// offset, which leaves 996 for state, so 2000 bytes become 996 + 996 + 8.
TEST_F(InputSystemTest, OversizedStateIsSplitIntoDeltaChunks)
{
    InputFakeManagedSide managed;
    std::vector<uint8_t> bytes = MakeStateEvent(2000, 7);
    ASSERT_EQ(2024u, bytes.size());
    EXPECT_TRUE(InputSystem::QueueEvent(reinterpret_cast<InputEventHeader*>(bytes.data())));
    InputSystem::Update(kInputUpdateFixed);

    ASSERT_EQ(3u, managed.events.size());
    const uint32_t offsets[] = {0, 996, 1992};
    const int32_t lengths[] = {996, 996, 8};
    std::vector<uint8_t> joined;
    for (int i = 0; i < 3; ++i)
    {
        const InputTestEvent& e = managed.events[i];
        EXPECT_EQ(kInputEventDelta, e.type);
        EXPECT_EQ(7, e.deviceId);
        EXPECT_EQ(28 + lengths[i], e.size);
        EXPECT_LE(e.size, kInputMaxEventSize);
        // Each chunk repeats the format and gives its place in the full state, so it can be
        // applied without the other chunks.
        uint32_t format, offset;
        std::memcpy(&format, e.body.data(), 4);
        std::memcpy(&offset, e.body.data() + 4, 4);
        EXPECT_EQ(InputFourCC('G', 'Y', 'R', 'O'), format);
        EXPECT_EQ(offsets[i], offset);
        // The first 8 body bytes are format and offset. Joining the rest must give back the
        // original state without gaps or overlaps.
        joined.insert(joined.end(), e.body.begin() + 8, e.body.end());
    }
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 24, bytes.end()), joined);
}

// Tries sizes on both sides of each limit: 1024 and 1025 at the top, 19 and 20 at the bottom. Only
// state events are split, so another type that is too large is refused.
TEST_F(InputSystemTest, RejectsEventsItCannotCarry)
{
    InputFakeManagedSide managed;
    struct Case
    {
        uint32_t type;
        uint16_t size;
        bool accepted;
    } cases[] = {
        {InputFourCC('K', 'E', 'Y', 'S'), 1025, false},  // oversized and not a state
        {kInputEventState, 1024, true},
        {kInputEventDelta, 8, false},  // smaller than its own header
        {kInputEventDelta, 19, false},
        {kInputEventDelta, 20, true},
    };
    for (const Case& c : cases)
    {
        // The buffer has room for a whole header even when the size field claims less, so the copy
        // below stays inside it.
        std::vector<uint8_t> bytes(c.size < 20 ? 20 : c.size, 0xAB);
        // The ID of -5 is a marker: if a refusing call wrote to the header, it would no longer be
        // there.
        InputEventHeader h = {c.type, c.size, 1, 0.0, -5};
        std::memcpy(bytes.data(), &h, sizeof(h));
        EXPECT_EQ(c.accepted, InputSystem::QueueEvent(reinterpret_cast<InputEventHeader*>(bytes.data()))) << c.size;
        if (!c.accepted)
        {
            int32_t id;
            // The event ID is at byte 16, after the type, size, device ID and time.
            std::memcpy(&id, bytes.data() + 16, 4);
            EXPECT_EQ(-5, id) << "a refused event is left as it was";
        }
    }
    InputSystem::Update(kInputUpdateDynamic);
    ASSERT_EQ(2u, managed.events.size());
    // The two accepted events are numbered 1 and 2 although refused ones came in between, so a
    // refusal uses up no ID.
    EXPECT_EQ(1, managed.events[0].eventId);
    EXPECT_EQ(2, managed.events[1].eventId);
}

TEST_F(InputSystemTest, UpdateKeepsWhatTheManagedSideLeavesAndAdoptsItsBuffer)
{
    InputFakeManagedSide managed;
    // When the managed side declines, neither the before-update nor the update call is made, and
    // the queued event is kept for later.
    managed.runUpdate = false;
    InputSystem::QueueValueEvent(1, 1, 1, 0.0);
    InputSystem::Update(kInputUpdateDynamic);
    EXPECT_EQ(0, managed.updates);
    EXPECT_TRUE(managed.beforeUpdates.empty());

    managed.runUpdate = true;
    // The fake now leaves the counts alone, so this update delivers event 1 without using it up.
    managed.consumeEvents = false;
    InputSystem::Update(kInputUpdateDynamic);
    InputSystem::QueueValueEvent(2, 1, 2, 0.0);
    managed.events.clear();
    InputSystem::Update(kInputUpdateBeforeRender);
    ASSERT_EQ(2u, managed.events.size()) << "the unconsumed event stays";
    EXPECT_EQ(1u, managed.events[0].type);
    EXPECT_EQ(2u, managed.events[1].type);

    // A buffer of the managed side's own is used from then on, and grown out of when too small.
    std::vector<uint8_t> own(64);
    // This update consumes the two waiting events and leaves the backend with an empty buffer of
    // 64 bytes. Five value events need 120 bytes, so queueing them forces it to grow.
    managed.replacementBuffer = &own;
    managed.consumeEvents = true;
    InputSystem::Update(kInputUpdateDynamic);
    // Cleared so that the next update does not hand the small buffer back again.
    managed.replacementBuffer = nullptr;
    for (int i = 0; i < 5; ++i)
        InputSystem::QueueValueEvent(3, 1, i, 0.0);
    managed.events.clear();
    InputSystem::Update(kInputUpdateDynamic);
    ASSERT_EQ(5u, managed.events.size());
    // At 1000 state bytes the event is exactly 1024 bytes long, the largest that travels whole. It
    // must arrive as one event and not as delta chunks.
    std::vector<uint8_t> big = MakeStateEvent(1000, 1);
    EXPECT_TRUE(InputSystem::QueueEvent(reinterpret_cast<InputEventHeader*>(big.data())));
    managed.events.clear();
    InputSystem::Update(kInputUpdateDynamic);
    ASSERT_EQ(1u, managed.events.size());
    EXPECT_EQ(1024, managed.events[0].size);
}

// First checks the JSON written for a description, then when and how often registrations are
// reported.
TEST_F(InputSystemTest, DiscoveriesWaitForTheCallbackFlagAndComeInOrder)
{
    InputFakeManagedSide managed;
    InputDeviceDescription d;
    d.interfaceName = "iOS";
    d.type = "Gyro\"scope";
    d.product = "p";
    d.capabilities = "{\"x\":1}";
    // The flag chooses whether capabilities are written. Empty fields still appear as empty
    // strings, and quotes inside values are escaped.
    core::string six = InputSystem::WriteDeviceDescriptionJSON(d, false);
    EXPECT_STREQ(
        "{\"interface\":\"iOS\",\"type\":\"Gyro\\\"scope\",\"product\":\"p\",\"manufacturer\":\"\",\"serial\":\"\","
        "\"version\":\"\"}",
        six.c_str());
    core::string seven = InputSystem::WriteDeviceDescriptionJSON(d, true);
    EXPECT_NE(std::string::npos, std::string(seven.c_str()).find(",\"capabilities\":\"{\\\"x\\\":1}\"}"));

    // These two register while the flag is off. They are kept, not dropped, and arrive ahead of
    // the third once the flag is on.
    InputSystem::RegisterDevice(six, nullptr);
    InputSystem::RegisterDevice("second", nullptr);
    InputSystem::Update(kInputUpdateDynamic);
    EXPECT_TRUE(managed.discoveries.empty());

    InputSystem::SetHasDeviceDiscoveredCallback(true);
    InputSystem::RegisterDevice("third", nullptr);
    InputSystem::Update(kInputUpdateDynamic);
    ASSERT_EQ(3u, managed.discoveries.size());
    EXPECT_EQ(1, managed.discoveries[0].first);
    EXPECT_EQ(std::string(six.c_str()), managed.discoveries[0].second);
    EXPECT_EQ((std::pair<int32_t, std::string>(3, "third")), managed.discoveries[2]);
    InputSystem::Update(kInputUpdateDynamic);
    EXPECT_EQ(3u, managed.discoveries.size()) << "each device is reported once";
}

// Device IDs travel in a 16-bit header field, which sets the limit of 65535. The test uses up
// every ID and then asks for two more.
TEST_F(InputSystemTest, RegistrationLimitAndDeviceEventsOutsideTheValidIds)
{
    InputFakeManagedSide managed;
    LogCapture log;
    for (int32_t i = 1; i <= 65535; ++i)
        ASSERT_EQ(i, InputSystem::RegisterDevice("d", nullptr));
    EXPECT_EQ(0, InputSystem::RegisterDevice("one too many", nullptr));
    EXPECT_EQ(0, InputSystem::RegisterDevice("and another", nullptr));
    EXPECT_NE(std::string::npos,
        log.ConsoleText().find(
            "Couldn't register input device (one too many); exceeded maximum number of device "
            "registrations (65535)\n"));

    // The count keeps growing past the limit, but such IDs were never given out and do not fit the
    // 16-bit header field.
    EXPECT_EQ(65537, InputSystem::GetDeviceCount());
    // Cut to 16 bits, 65536 would become 0 and 65537 would become 1, a real device. Such events
    // must be dropped. The valid 65535 comes last to show that the refused ones do not block it.
    for (int32_t id : {0, -1, 65536, 65537, 65535})
        InputSystem::QueueDeviceEvent(kInputEventDeviceConfig, id, 0.0);
    InputSystem::Update(kInputUpdateDynamic);
    ASSERT_EQ(1u, managed.events.size());
    EXPECT_EQ(65535, managed.events[0].deviceId);
}

TEST_F(InputSystemTest, RemovingADeviceDropsItFromPolling)
{
    // Declines polling and notes the ID it was asked about.
    struct NoPolling : InputDeviceCallbacks
    {
        int32_t asked = 0;
        bool WantsPolling(int32_t id) override
        {
            asked = id;
            return false;
        }
    } a, b;
    InputSystem::RegisterDevice("a", &a);
    InputSystem::RegisterDevice("b", &b);
    // The question comes during registration and already carries the new device's ID.
    EXPECT_EQ(1, a.asked);
    EXPECT_EQ(2, b.asked);
    // Both devices are in the polled list although they declined; a declined device just does not
    // start the thread.
    EXPECT_EQ(2, InputSystem::GetPolledDeviceCount());
    EXPECT_FALSE(InputSystem::IsPollingThreadRunning());
    InputSystem::RemoveDevice(1, 0.0);
    EXPECT_EQ(1, InputSystem::GetPolledDeviceCount());
}
