/*
 * Drives the iOS input backend from fake platform hardware and checks the events that come out,
 * byte layout included. A test starts the backend, changes a fake touch, key, controller or
 * sensor, and then runs an input update, which hands the queued events to the recording managed
 * side. Helpers pick the format code and the state out of an event's raw body. The shell, device
 * profile, motion hardware and controllers are process-wide, so the fixture replaces or resets
 * them before a test and again afterwards, once the backend is shut down.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "Modules/Input/Public/InputModule.h"
#include "Modules/Input/Tests/InputSystemTestSupport.h"
#include "Platform/UIKit/Device.h"
#include "Platform/UIKit/Keyboard.h"
#include "Platform/UIKit/Sensors.h"
#include "PlatformDependent/iPhonePlayer/DeviceSettings.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "PlatformDependent/iPhonePlayer/NewInputBackend.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "PlatformDependent/iPhonePlayer/ShellServices.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Testing/LogCapture.h"

using namespace iphone::NewInput;

namespace
{
    // A shell on a device with a stylus, whose game view is 375 x 667 points.
    class BackendShell : public ShellServices
    {
    public:
        plat::View view{plat::Rect{0, 0, 375, 667}};
        plat::View* GetGameView() override { return &view; }
        bool IsIOS91OrNewer() override { return true; }
    };

    // The state follows a four-byte format code, so it is read from offset 4. A wrong size is
    // reported with EXPECT, because the fatal gtest macros cannot be used in a function that
    // returns a value, and a body that is too short gives a zeroed state instead of a read past
    // its end.
    template<typename State>
    State StateOf(const InputTestEvent& e)
    {
        State s{};
        EXPECT_EQ(sizeof(State) + 4, e.body.size());
        if (e.body.size() >= sizeof(State) + 4)
            std::memcpy(&s, e.body.data() + 4, sizeof(State));
        return s;
    }
    uint32_t FormatOf(const InputTestEvent& e)
    {
        uint32_t format = 0;
        if (e.body.size() >= 4)
            std::memcpy(&format, e.body.data(), 4);
        return format;
    }
    // Reads without a size check, so the caller must know that the body reaches offset + 4. It
    // serves the text and composition events, whose body has no format code: the character or the
    // length stands at offset 0.
    int32_t Int32At(const InputTestEvent& e, size_t offset)
    {
        int32_t v = 0;
        std::memcpy(&v, e.body.data() + offset, 4);
        return v;
    }

    class NewInputBackendTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            if (const StaticModuleRegistration* input = FindStaticModuleRegistration("Input"))
                input->function(m_Registry);
            m_Registry.initializeCallbacks.Invoke();
            InputSystem::DestroyState();
            InputSystem::CreateState();
            m_SavedProfile = plat::Device::GetProfile();
            plat::DeviceProfile profile = plat::Device::DefaultProfile();
            profile.model = "iPad7,3";  // has a stylus
            plat::Device::SetProfile(profile);
            // The settings derived from the device model are cached, so the caches are dropped
            // after the profile changes, here and in TearDown; otherwise the stylus answer could
            // still be that of the former model.
            ReleaseDeviceSettingsCaches();
            m_SavedShell = GetShellServices();
            SetShellServices(&m_Shell);
            ShutdownInput();
            plat::MotionHardware::Reset();
            plat::GameControllers::Reset();
            // Twice the 375 x 667 points of the game view, so one point is two pixels and the
            // position checks expect doubled coordinates.
            GetScreenManagerIPhone().ReportScreenSize(750, 1334, 1);
        }
        void TearDown() override
        {
            // The backend goes before the touches are released, as a test may end with a touch
            // still down. The second call below finds no backend running, which ShutdownInput has
            // to accept.
            ShutdownInput();
            for (plat::Touch* t : m_Touches)
                t->Release();
            ShutdownInput();
            plat::GameControllers::Reset();
            plat::MotionHardware::Reset();
            DestroyScreenManagerIPhone();
            SetShellServices(m_SavedShell);
            plat::Device::SetProfile(m_SavedProfile);
            ReleaseDeviceSettingsCaches();
            InputSystem::DestroyState();
            InputSystem::CreateState();
            m_Registry.cleanupCallbacks.Invoke();
        }

        // Starts the backend and throws away whatever was queued while it started, so the counts a
        // test makes begin at zero.
        InputBackend& Start()
        {
            InitializeInput(false, true);
            EXPECT_NE(nullptr, GetInputBackend());
            Drain();
            return *GetInputBackend();
        }
        // The events queued since the last call.
        std::vector<InputTestEvent> Drain()
        {
            // The recorder is emptied before the update, because the update is what delivers the
            // queued events to it. The result is a copy, so a later call does not change events a
            // test already holds.
            m_Managed.events.clear();
            InputSystem::Update(kInputUpdateDynamic);
            return m_Managed.events;
        }
        plat::Touch* NewTouch(double x, double y, int phase, int type = plat::Touch::kDirect)
        {
            // The fixture keeps the created reference and gives it up in TearDown, so a test may
            // use the pointer to its end and must not release it.
            m_Touches.push_back(plat::Touch::Create(&m_Shell.view, plat::Point{x, y}, 0));
            m_Touches.back()->phase = phase;
            m_Touches.back()->type = type;
            return m_Touches.back();
        }
        void Touches(std::initializer_list<plat::Touch*> touches)
        {
            plat::TouchSet set(kMemTempAlloc);
            for (plat::Touch* t : touches)
                set.push_back(t);
            ProcessTouches(set, set);
        }

        ModuleRegistry m_Registry;
        InputFakeManagedSide m_Managed;
        BackendShell m_Shell;
        ShellServices* m_SavedShell = nullptr;
        plat::DeviceProfile m_SavedProfile;
        std::vector<plat::Touch*> m_Touches;
    };
}

TEST_F(NewInputBackendTest, DevicesAreAnnouncedWithTheirDescriptions)
{
    m_Managed.runUpdate = true;
    InputSystem::SetHasDeviceDiscoveredCallback(true);
    // The second argument stands for the gyroscope, which is missing here: no description is
    // expected for it and GetSensor gives null below. The hardware is set before InitializeInput
    // so that the devices are there when the backend starts.
    plat::MotionHardware::SetAvailable(true, false, true);
    plat::GameController pad;
    pad.vendorName = "Pad Maker";
    pad.extendedProfile = true;
    plat::GameControllers::Connect(&pad);
    InitializeInput(false, true);
    InputSystem::Update(kInputUpdateDynamic);
    std::vector<std::string> descriptions;
    for (const auto& d : m_Managed.discoveries)
        descriptions.push_back(d.second);
    const std::string iOS = "{\"interface\":\"iOS\",\"type\":\"";
    const std::string tail = "\",\"manufacturer\":\"\",\"serial\":\"\",\"version\":\"\"}";
    // The controller alone carries capabilities, so the closing brace is cut from the tail and a
    // further field is added before a new one. Its value is JSON kept inside a JSON string, hence
    // the escaped quotes: the extended profile gives controllerType 1.
    const std::vector<std::string> expected = {iOS + "iOSGameController\",\"product\":\"Pad Maker" +
            tail.substr(0, tail.size() - 1) + ",\"capabilities\":\"{\\\"controllerType\\\":1}\"}",
        iOS + "Accelerometer\",\"product\":\"" + tail, iOS + "Gravity\",\"product\":\"" + tail,
        iOS + "Attitude\",\"product\":\"" + tail, iOS + "LinearAcceleration\",\"product\":\"" + tail,
        iOS + "Keyboard\",\"product\":\"On-Screen Keyboard" + tail, iOS + "Touchscreen\",\"product\":\"" + tail,
        iOS + "Pen\",\"product\":\"" + tail};
    EXPECT_EQ(expected, descriptions);
    EXPECT_EQ(nullptr, GetInputBackend()->GetSensor(SensorDevice::kGyroscope));
    ShutdownInput();  // before the controller goes
}

TEST_F(NewInputBackendTest, TouchesGetIdsFromOneAndPhasesFromTheirLifetime)
{
    InputBackend& backend = Start();
    plat::Touch* a = NewTouch(187.5, 0, plat::Touch::kBegan);
    plat::Touch* b = NewTouch(0, 667, plat::Touch::kMoved);  // first seen moving: began
    Touches({a, b});
    a->phase = plat::Touch::kStationary;  // reported as moved
    b->phase = plat::Touch::kEnded;
    Touches({a, b});
    const std::vector<InputTestEvent> events = Drain();
    ASSERT_EQ(4u, events.size());
    const int32_t ids[] = {1, 2, 1, 2};
    const uint8_t phases[] = {1, 1, 2, 3};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(backend.GetTouchscreenId(), events[i].deviceId);
        // 20 bytes of event header, 4 of format code and 36 of state make 60.
        EXPECT_EQ(60, events[i].size);
        EXPECT_EQ(kFormatTouch, FormatOf(events[i]));
        const TouchState s = StateOf<TouchState>(events[i]);
        EXPECT_EQ(ids[i], s.touchId) << i;
        EXPECT_EQ(phases[i], s.phase) << i;
        EXPECT_EQ(1.0f, s.pressure);
        EXPECT_EQ(20.0f, s.radius[0]);
        EXPECT_EQ(20.0f, s.radius[1]);
    }
    // Screen pixels with the origin at the bottom-left.
    EXPECT_EQ(375.0f, StateOf<TouchState>(events[0]).position[0]);
    // The y axis is turned over and scaled: a at y = 0 points gives 1334 - 0 * 2 = 1334, and b at
    // y = 667 gives 1334 - 667 * 2 = 0.
    EXPECT_EQ(1334.0f, StateOf<TouchState>(events[0]).position[1]);
    EXPECT_EQ(0.0f, StateOf<TouchState>(events[1]).position[1]);

    // Bookkeeping faults are logged and the touch skipped; the rest of the set goes on.
    LogCapture log;
    // a is still down, so a second began is refused; b has ended, so its cancel finds nothing;
    // phase 7 is unknown. Only d gets through, and its id 3 shows that the refused touches used up
    // none. Its flags of 1 come from being an indirect touch.
    a->phase = plat::Touch::kBegan;
    b->phase = plat::Touch::kCancelled;
    plat::Touch* c = NewTouch(10, 10, 7);
    plat::Touch* d = NewTouch(10, 10, plat::Touch::kBegan, plat::Touch::kIndirect);
    Touches({a, b, c, d});
    const std::vector<InputTestEvent> after = Drain();
    ASSERT_EQ(1u, after.size());
    EXPECT_EQ(3, StateOf<TouchState>(after[0]).touchId);
    EXPECT_EQ(1, StateOf<TouchState>(after[0]).flags);
    EXPECT_TRUE(log.Contains("Touch was already allocated"));
    EXPECT_TRUE(log.Contains("Touch was already deallocated"));
    EXPECT_TRUE(log.Contains("Unknown touch event: 7"));
}

TEST_F(NewInputBackendTest, TouchIdsWrapThroughTheNegativeRangeAndSkipZero)
{
    InputBackend& backend = Start();
    const struct
    {
        // The counter holds the last id given out. From INT32_MAX the next ids are INT32_MIN and
        // INT32_MIN + 1; from -2 they are -1 and then 1, since 0 is stepped over.
        int32_t counter;
        int32_t first, second;
    } cases[] = {{INT32_MAX, INT32_MIN, INT32_MIN + 1}, {-2, -1, 1}};
    for (const auto& c : cases)
    {
        backend.SetTouchIdCounter(c.counter);
        plat::Touch* a = NewTouch(1, 1, plat::Touch::kBegan);
        plat::Touch* b = NewTouch(2, 2, plat::Touch::kBegan);
        Touches({a, b});
        const std::vector<InputTestEvent> events = Drain();
        ASSERT_EQ(2u, events.size());
        EXPECT_EQ(c.first, StateOf<TouchState>(events[0]).touchId) << c.counter;
        EXPECT_EQ(c.second, StateOf<TouchState>(events[1]).touchId) << c.counter;
        a->phase = b->phase = plat::Touch::kEnded;
        Touches({a, b});
        Drain();
    }
}

TEST_F(NewInputBackendTest, AStylusSendsPenEventsOnlyWithTheTipHeldFromBeganToEnded)
{
    InputBackend& backend = Start();
    ASSERT_NE(0, backend.GetStylusId());
    plat::Touch* pen = NewTouch(375, 667, plat::Touch::kBegan, plat::Touch::kStylus);
    // Pressure is force over the maximum, 2 / 4 = 0.5. An altitude of 0 is a pen lying flat, and
    // with an azimuth of 0 the full tilt of 1 falls on the first axis. The point 375, 667 is the
    // bottom-right corner, so the pixel position is 750, 0.
    pen->force = 2;
    pen->maximumPossibleForce = 4;
    pen->altitudeAngle = 0;
    pen->azimuthAngle = 0;
    Touches({pen});
    pen->phase = plat::Touch::kMoved;
    Touches({pen});
    pen->phase = plat::Touch::kEnded;
    Touches({pen});
    const std::vector<InputTestEvent> events = Drain();
    ASSERT_EQ(3u, events.size());
    // Button bit 0 is the tip: set for began and moved, clear for ended, though that last event
    // still carries pressure and position.
    const uint32_t buttons[] = {1, 1, 0};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(backend.GetStylusId(), events[i].deviceId);
        EXPECT_EQ(kFormatPen, FormatOf(events[i]));
        const PenState s = StateOf<PenState>(events[i]);
        EXPECT_EQ(buttons[i], s.buttons) << i;
        EXPECT_EQ(0.5f, s.pressure);
        EXPECT_EQ(1.0f, s.tilt[0]);
        EXPECT_EQ(750.0f, s.position[0]);
        EXPECT_EQ(0.0f, s.position[1]);
    }
}

TEST_F(NewInputBackendTest, KeysSetTheirBitsAndTheKeyboardSendsItsText)
{
    struct Case
    {
        int code;
        int keyNumber;
    };
    const Case table[] = {{97, 15}, {122, 40}, {48, 50}, {49, 41}, {8, 65}, {256, 84}, {271, 77}, {276, 61}, {310, 57},
        {300, 0}, {5, 0}};
    for (const Case& c : table)
        EXPECT_EQ(c.keyNumber, KeyNumberOfKeyCode(c.code)) << c.code;

    InputBackend& backend = Start();
    LudexSetHardwareKeyState(97, 1);
    // Key 15 is byte 15 / 8 = 1, bit 15 % 8 = 7, which is 0x80. The backend's own copy changes at
    // once, before the event is drained.
    EXPECT_EQ(0x80, backend.GetKeyboardState().keys[1]);  // bit 15
    LudexSetHardwareKeyState(5, 1);                       // unmapped: bit 0
    LudexSetHardwareKeyState(311, 1);                     // past the table: ignored
    LudexSetHardwareKeyState(97, 0);
    std::vector<InputTestEvent> events = Drain();
    // Four calls give three events, because code 311 queues nothing. An event carries the whole
    // key state: the unmapped press sets bit 0 of byte 0, and the release of 97 clears byte 1.
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ(kFormatKeys, FormatOf(events[0]));
    EXPECT_EQ(0x80, StateOf<KeyboardState>(events[0]).keys[1]);
    EXPECT_EQ(0x01, StateOf<KeyboardState>(events[1]).keys[0]);
    EXPECT_EQ(0x00, StateOf<KeyboardState>(events[2]).keys[1]);

    // The shell's keyboard: edits send the composition, done sends the kept text.
    LudexSendKeyboardText("x");
    plat::Keyboard& keyboard = plat::Keyboard::Instance();
    keyboard.SetDelegate(&LudexKeyboardTextChanged, &LudexKeyboardStatusChanged);
    keyboard.Open(0, 1, 0, 0, 0, "", "", 0);
    keyboard.Show();
    keyboard.Type("ab");
    keyboard.Done();
    keyboard.SetDelegate(nullptr, nullptr);
    keyboard.Reset();
    events = Drain();
    ASSERT_EQ(4u, events.size());
    EXPECT_EQ(kEventText, events[0].type);
    EXPECT_EQ(24, events[0].size);
    EXPECT_EQ('x', Int32At(events[0], 0));
    EXPECT_EQ(kEventComposition, events[1].type);
    // The composition has a fixed size whatever its length: 20 bytes of header, 4 of length and
    // room for 64 two-byte units, 20 + 4 + 128 = 152. The first unit therefore starts at body
    // offset 4.
    EXPECT_EQ(152, events[1].size);
    EXPECT_EQ(2, Int32At(events[1], 0));
    EXPECT_EQ('a', events[1].body[4]);
    EXPECT_EQ('a', Int32At(events[2], 0));
    EXPECT_EQ('b', Int32At(events[3], 0));
    for (const InputTestEvent& e : events)
        EXPECT_EQ(backend.GetKeyboardId(), e.deviceId);

    // A cancel forgets the text; a composition longer than 64 units sends its first 64.
    backend.SetKeyboardText("zz");
    // Status 2 is the cancel and 1 is done. Done after the cancel sends no text, so just the two
    // compositions arrive, one for zz and one cut from 100 units to 64.
    backend.SetKeyboardStatus(2);
    backend.SetKeyboardStatus(1);
    backend.SetKeyboardText(std::string(100, 'q').c_str());
    events = Drain();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(64, Int32At(events[1], 0));
}

TEST_F(NewInputBackendTest, ControllersComeAndGoAndReportTheirElements)
{
    InputBackend& backend = Start();
    plat::GameController basic;
    basic.basicProfile = true;
    plat::GameControllers::Connect(&basic);
    const int32_t id = backend.GetControllerId(&basic);
    ASSERT_NE(0, id);
    basic.ChangeButton(plat::GameController::kButtonA, true, 0.75f);
    basic.ChangeDpad(true, false, false, true);
    basic.ChangeStick(plat::GameController::kLeftThumbstick, 1, 1);   // not on the basic profile
    basic.ChangeButton(plat::GameController::kLeftTrigger, true, 1);  // nor this
    // Pause is reported as a press and a release, so one call queues two events: bit 14 set with
    // value 1, then cleared. With the button and the dpad that makes four; the stick and the
    // trigger add none.
    basic.PressPause();
    std::vector<InputTestEvent> events = Drain();
    ASSERT_EQ(4u, events.size());
    for (const InputTestEvent& e : events)
    {
        EXPECT_EQ(id, e.deviceId);
        EXPECT_EQ(kFormatGameController, FormatOf(e));
    }
    EXPECT_EQ(1u << 12, StateOf<GameControllerState>(events[0]).buttons);
    EXPECT_EQ(0.75f, StateOf<GameControllerState>(events[0]).buttonValues[12]);
    EXPECT_EQ((1u << 12) | 1u | (1u << 3), StateOf<GameControllerState>(events[1]).buttons);
    EXPECT_EQ(0.0f, StateOf<GameControllerState>(events[1]).axes[0]);
    EXPECT_EQ((1u << 12) | 1u | (1u << 3) | (1u << 14), StateOf<GameControllerState>(events[2]).buttons);
    EXPECT_EQ(1.0f, StateOf<GameControllerState>(events[2]).buttonValues[14]);
    EXPECT_EQ((1u << 12) | 1u | (1u << 3), StateOf<GameControllerState>(events[3]).buttons);

    plat::GameController extended;
    extended.extendedProfile = true;
    plat::GameControllers::Connect(&extended);
    extended.ChangeStick(plat::GameController::kRightThumbstick, 0.5f, -0.25f);
    events = Drain();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(0.5f, StateOf<GameControllerState>(events[0]).axes[2]);
    EXPECT_EQ(-0.25f, StateOf<GameControllerState>(events[0]).axes[3]);

    // A disconnect reports the device removed and forgets it.
    plat::GameControllers::Disconnect(&basic);
    EXPECT_EQ(0, backend.GetControllerId(&basic));
    events = Drain();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(InputFourCC('D', 'R', 'E', 'M'), events[0].type);
    EXPECT_EQ(id, events[0].deviceId);
    ShutdownInput();  // before the controllers go
}

TEST_F(NewInputBackendTest, SensorsAnswerTheirCommandsAndQueueReadingsWhileEnabled)
{
    InputBackend& backend = Start();
    const SensorDevice* accelerometer = backend.GetSensor(SensorDevice::kAccelerometer);
    const SensorDevice* motion = backend.GetSensor(SensorDevice::kMotion);
    ASSERT_NE(nullptr, accelerometer);
    ASSERT_NE(nullptr, motion);
    IInput& input = GetInputModule();
    const int32_t id = accelerometer->GetDeviceId();
    // Starts at a value that is neither 0 nor 1, so the check below proves that the query wrote
    // its answer.
    uint8_t enabled = 7;
    float frequency = 0;
    EXPECT_EQ(1, input.DeviceCommand(id, kCommandQueryEnabled, &enabled, 1));
    EXPECT_EQ(0, enabled);
    EXPECT_EQ(-1, input.DeviceCommand(id, kCommandQueryEnabled, &enabled, 4));
    plat::MotionHardware::SetAcceleration(1, 2, 3);  // not enabled: nothing
    EXPECT_EQ(1, input.DeviceCommand(id, kCommandEnable, nullptr, 0));
    EXPECT_EQ(1, input.DeviceCommand(id, kCommandQueryEnabled, &enabled, 1));
    EXPECT_EQ(1, enabled);
    frequency = 50;
    EXPECT_EQ(1, input.DeviceCommand(id, kCommandSetSamplingFrequency, &frequency, 4));
    frequency = 0;
    EXPECT_EQ(1, input.DeviceCommand(id, kCommandGetSamplingFrequency, &frequency, 4));
    EXPECT_FLOAT_EQ(50.0f, frequency);
    frequency = 0;
    EXPECT_EQ(-1, input.DeviceCommand(id, kCommandSetSamplingFrequency, &frequency, 4));
    EXPECT_EQ(-1, input.DeviceCommand(id, InputFourCC('N', 'O', 'P', 'E'), nullptr, 0));
    plat::MotionHardware::SetAcceleration(0.5, -1, 0.25);
    // The motion sensor stands behind three device ids, and enabling the first one is enough to
    // make all three report.
    EXPECT_EQ(1, input.DeviceCommand(motion->GetDeviceId(0), kCommandEnable, nullptr, 0));
    plat::MotionHardware::SetDeviceMotion({0, 0, 0}, {0, -1, 0}, {0.1, 0.2, 0.3}, {0, 0, 0, 1});
    EXPECT_EQ(1, input.DeviceCommand(id, kCommandDisable, nullptr, 0));
    plat::MotionHardware::SetAcceleration(9, 9, 9);

    const std::vector<InputTestEvent> events = Drain();
    // One accelerometer reading and three from motion: the readings before the enable and after
    // the disable leave no event.
    ASSERT_EQ(4u, events.size());
    EXPECT_EQ(kFormatAccelerometer, FormatOf(events[0]));
    EXPECT_EQ(36, events[0].size);
    EXPECT_EQ(0.5f, StateOf<Vector3State>(events[0]).x);
    EXPECT_EQ(-1.0f, StateOf<Vector3State>(events[0]).y);
    // The motion device: linear acceleration, attitude, gravity, in that order.
    EXPECT_EQ(kFormatLinearAcceleration, FormatOf(events[1]));
    EXPECT_EQ(motion->GetDeviceId(2), events[1].deviceId);
    EXPECT_FLOAT_EQ(0.3f, StateOf<Vector3State>(events[1]).z);
    EXPECT_EQ(kFormatAttitude, FormatOf(events[2]));
    EXPECT_EQ(40, events[2].size);
    EXPECT_EQ(1.0f, StateOf<QuaternionState>(events[2]).w);
    EXPECT_EQ(kFormatGravity, FormatOf(events[3]));
    EXPECT_EQ(-1.0f, StateOf<Vector3State>(events[3]).y);

    // Shutting down removes the sensors' devices and stops their updates.
    ShutdownInput();
    EXPECT_EQ(nullptr, GetInputBackend());
    plat::MotionHardware::SetDeviceMotion({0, 0, 0}, {0, -1, 0}, {0, 0, 0}, {0, 0, 0, 1});
    int removed = 0;
    for (const InputTestEvent& e : Drain())
        removed += e.type == InputFourCC('D', 'R', 'E', 'M') ? 1 : 0;
    EXPECT_EQ(5, removed);  // the accelerometer, the gyroscope and the motion device's three
}
