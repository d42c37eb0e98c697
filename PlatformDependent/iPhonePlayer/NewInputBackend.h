// The phone's back end of the event-based input system: announces the touchscreen, the stylus, the
// on-screen keyboard, game controllers and the motion sensors, and turns every platform input
// callback into a fixed-layout event for the input system's queue. Exists from InitializeInput to
// ShutdownInput when the player settings enable native input back ends. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "Modules/Input/Public/InputDevice.h"
#include "Platform/UIKit/Notifications.h"
#include "Platform/UIKit/Sensors.h"
#include "Platform/UIKit/View.h"
#include "Runtime/Core/Containers/String.h"

namespace iphone
{
    namespace NewInput
    {
        constexpr uint32_t kFormatTouch = InputFourCC('T', 'O', 'U', 'C');
        constexpr uint32_t kFormatPen = InputFourCC('P', 'E', 'N', ' ');
        constexpr uint32_t kFormatKeys = InputFourCC('K', 'E', 'Y', 'S');
        constexpr uint32_t kFormatGameController = InputFourCC('I', 'G', 'C', ' ');
        constexpr uint32_t kFormatAccelerometer = InputFourCC('A', 'C', 'C', 'L');
        constexpr uint32_t kFormatGyroscope = InputFourCC('G', 'Y', 'R', 'O');
        constexpr uint32_t kFormatGravity = InputFourCC('G', 'R', 'V', ' ');
        constexpr uint32_t kFormatAttitude = InputFourCC('A', 'T', 'T', 'D');
        constexpr uint32_t kFormatLinearAcceleration = InputFourCC('L', 'A', 'C', 'C');
        constexpr uint32_t kEventText = InputFourCC('T', 'E', 'X', 'T');
        constexpr uint32_t kEventComposition = InputFourCC('I', 'M', 'E', 'S');

        constexpr uint32_t kCommandEnable = InputFourCC('E', 'N', 'B', 'L');
        constexpr uint32_t kCommandDisable = InputFourCC('D', 'S', 'B', 'L');
        constexpr uint32_t kCommandQueryEnabled = InputFourCC('Q', 'E', 'N', 'B');
        constexpr uint32_t kCommandGetSamplingFrequency = InputFourCC('S', 'M', 'P', 'L');
        constexpr uint32_t kCommandSetSamplingFrequency = InputFourCC('S', 'S', 'P', 'L');

        constexpr int kCompositionUnits = 64;
        constexpr int kKeyTableSize = 311;

#pragma pack(push, 4)
        // A state event: header, state format and the state.
        template<typename State>
        struct StateEvent
        {
            InputEventHeader header;
            uint32_t format;
            State state;
        };

        struct TouchState
        {
            int32_t touchId;
            float position[2];
            float delta[2];
            float pressure;
            float radius[2];
            uint8_t phase;  // 1 began, 2 moved, 3 ended, 4 cancelled
            uint8_t padding[2];
            uint8_t flags;  // bit 0: indirect touch
        };
        struct PenState
        {
            float position[2];
            float delta[2];
            float tilt[2];
            float pressure;
            float twist;
            uint32_t buttons;  // bit 0: tip touching
        };
        struct KeyboardState
        {
            uint8_t keys[16];
        };
        struct GameControllerState
        {
            uint32_t buttons;
            float buttonValues[16];
            float axes[4];  // left x, left y, right x, right y
        };
        struct Vector3State
        {
            float x, y, z;
        };
        struct QuaternionState
        {
            float x, y, z, w;
        };

        struct TextEvent
        {
            InputEventHeader header;
            int32_t character;  // one UTF-16 unit
        };
        struct CompositionEvent
        {
            InputEventHeader header;
            int32_t length;
            uint16_t units[kCompositionUnits];
        };
#pragma pack(pop)
        static_assert(sizeof(TouchState) == 36 && sizeof(PenState) == 36 && sizeof(KeyboardState) == 16,
            "state layouts");
        static_assert(sizeof(GameControllerState) == 84, "controller state layout");
        static_assert(sizeof(StateEvent<TouchState>) == 60, "a touch event is 60 bytes");
        static_assert(sizeof(TextEvent) == 24 && sizeof(CompositionEvent) == 152, "text event layouts");

        // The key number of a legacy key code, 0 for codes without one.
        uint8_t KeyNumberOfKeyCode(int32_t keyCode);

        // A motion sensor as a device of its own (the motion device registers three): enabled,
        // disabled and sampled through device commands.
        class SensorDevice : public InputDeviceCallbacks
        {
        public:
            enum Kind
            {
                kAccelerometer,
                kGyroscope,
                kMotion,
            };
            SensorDevice(Kind kind, plat::MotionManager& manager);
            ~SensorDevice() override;
            SensorDevice(const SensorDevice&) = delete;
            SensorDevice& operator=(const SensorDevice&) = delete;

            int64_t DeviceCommand(int32_t deviceId, uint32_t code, void* buffer, int32_t bufferSize) override;

            Kind GetKind() const { return m_Kind; }
            // The accelerometer's or gyroscope's device, or the motion device's gravity device.
            int32_t GetDeviceId() const { return m_Events[0].header.deviceId; }
            int32_t GetDeviceId(int index) const { return m_Events[index].header.deviceId; }

        private:
            bool IsActive() const;
            void Start();
            void Stop();
            double GetInterval() const;
            void SetInterval(double seconds);

            Kind m_Kind;
            plat::MotionManager& m_Manager;
            // Accelerometer / gyroscope: one; motion: gravity, attitude, linear acceleration.
            StateEvent<QuaternionState> m_Events[3];
            int m_EventCount;
        };

        class InputBackend
        {
        public:
            InputBackend();
            ~InputBackend();
            InputBackend(const InputBackend&) = delete;
            InputBackend& operator=(const InputBackend&) = delete;

            void HandleTouches(const plat::TouchSet& changed);
            void SetKeyboardKey(int32_t keyCode, bool down);
            void SendKeyCommandText(const char* utf8);
            void SetKeyboardText(const char* utf8);
            void SetKeyboardStatus(int status);
            // Finds connected and disconnected controllers (also on the framework's notifications).
            void RefreshControllers();

            int32_t GetTouchscreenId() const { return m_TouchscreenId; }
            // The last touch id handed out; tests start it near the end of its range.
            void SetTouchIdCounter(int32_t counter) { m_TouchIdCounter = counter; }
            int32_t GetStylusId() const { return m_Pen.header.deviceId; }
            int32_t GetKeyboardId() const { return m_Keys.header.deviceId; }
            int32_t GetControllerId(const plat::GameController* controller) const;
            const SensorDevice* GetSensor(SensorDevice::Kind kind) const;
            const KeyboardState& GetKeyboardState() const { return m_Keys.state; }

        private:
            struct ControllerEntry
            {
                plat::GameController* controller = nullptr;
                StateEvent<GameControllerState> event{};
                // Element -> (kind, index): kind 0 button, 1 d-pad, 2 stick.
                std::unordered_map<int, std::pair<int, int>> elements;
                bool seen = false;
            };

            void HandleStylus(const plat::Touch& touch);
            bool TakeTouchId(const plat::Touch* touch, int32_t& id);
            void SetUpControllers();
            void AddController(plat::GameController* controller);
            void ControllerValueChanged(plat::GameController& controller, int element);
            void ControllerPaused(plat::GameController& controller);
            void QueueText(const char16_t* units, size_t count);
            static void OnControllerNotification(const plat::Notification& notification, void* self);

            int32_t m_TouchIdCounter = 0;
            int32_t m_TouchscreenId = 0;
            std::unordered_map<const plat::Touch*, int32_t> m_TouchIds;
            StateEvent<PenState> m_Pen{};
            bool m_HasStylus = false;
            StateEvent<KeyboardState> m_Keys{};
            core::string m_KeyboardText;
            std::unordered_map<int32_t, ControllerEntry> m_Controllers;
            bool m_ControllerFramework = false;
            std::unique_ptr<plat::MotionManager> m_MotionManager;
            std::unique_ptr<SensorDevice> m_Sensors[3];
        };

        // Made by InitializeInput, destroyed by ShutdownInput; null while there is none.
        InputBackend* GetInputBackend();
        void CreateInputBackend();
        void DestroyInputBackend();
    }
}
