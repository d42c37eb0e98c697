#include "PlatformDependent/iPhonePlayer/NewInputBackend.h"

#include <cmath>
#include <cstring>

#include "Modules/Input/Public/InputModule.h"
#include "Platform/UIKit/Keyboard.h"
#include "Platform/UIKit/Notifications.h"
#include "Platform/UIKit/VirtualClock.h"
#include "PlatformDependent/iPhonePlayer/ShellServices.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"

namespace iphone
{
    namespace NewInput
    {
        namespace
        {
            InputBackend* s_Backend = nullptr;

            const char* const kControllerConnected = "GCControllerDidConnectNotification";
            const char* const kControllerDisconnected = "GCControllerDidDisconnectNotification";

            // Legacy key codes to key numbers; codes without an entry give 0.
            struct KeyTable
            {
                uint8_t numbers[kKeyTableSize] = {};
                KeyTable()
                {
                    const int pairs[][2] = {{8, 65}, {9, 3}, {13, 2}, {27, 60}, {32, 1}, {39, 5}, {44, 8}, {45, 13},
                        {47, 9}, {59, 6}, {61, 14}, {48, 50}, {91, 12}, {92, 10}, {93, 11}, {96, 4}, {266, 82},
                        {267, 78}, {268, 79}, {269, 81}, {270, 80}, {271, 77}, {272, 83}, {273, 63}, {274, 64},
                        {275, 62}, {276, 61}, {301, 72}, {304, 51}, {306, 55}, {308, 53}, {310, 57}};
                    for (const auto& pair : pairs)
                        numbers[pair[0]] = uint8_t(pair[1]);
                    for (int digit = 1; digit <= 9; ++digit)
                        numbers[48 + digit] = uint8_t(40 + digit);
                    for (int letter = 0; letter < 26; ++letter)
                        numbers[97 + letter] = uint8_t(15 + letter);
                    for (int pad = 0; pad <= 9; ++pad)
                        numbers[256 + pad] = uint8_t(84 + pad);
                }
            };

            double Now()
            {
                return GetInputModule().GetCurrentTime();
            }

            // Seconds of system uptime to the input system's time base.
            double ConvertTimestamp(double timestamp)
            {
                return Now() - (plat::CurrentTimeSeconds() - timestamp);
            }

            template<typename State>
            void PrepareStateEvent(StateEvent<State>& event, uint32_t format, int32_t stateSize, int32_t deviceId)
            {
                event.header.type = kInputEventState;
                event.header.sizeInBytes = uint16_t(24 + stateSize);
                event.header.deviceId = uint16_t(deviceId);
                event.header.time = 0;
                event.header.eventId = 0;
                event.format = format;
            }

            template<typename State>
            void Queue(StateEvent<State>& event)
            {
                GetInputModule().QueueEvent(&event.header);
            }

            int32_t RegisterDevice(const char* type, const char* product, InputDeviceCallbacks* callbacks)
            {
                InputDeviceDescription description;
                description.interfaceName = "iOS";
                description.type = type;
                description.product = product;
                return GetInputModule().RegisterDevice(description, callbacks);
            }

            void SetVector(StateEvent<QuaternionState>& event, const plat::Vector3d& v)
            {
                event.state.x = float(v.x);
                event.state.y = float(v.y);
                event.state.z = float(v.z);
            }

            plat::View* GameView()
            {
                return GetShellServices()->GetGameView();
            }
        }

        uint8_t KeyNumberOfKeyCode(int32_t keyCode)
        {
            static const KeyTable s_Table;
            return keyCode >= 0 && keyCode < kKeyTableSize ? s_Table.numbers[keyCode] : 0;
        }

        SensorDevice::SensorDevice(Kind kind, plat::MotionManager& manager)
            : m_Kind(kind), m_Manager(manager), m_Events{}, m_EventCount(kind == kMotion ? 3 : 1)
        {
            switch (kind)
            {
                case kAccelerometer:
                    PrepareStateEvent(m_Events[0], kFormatAccelerometer, 12, RegisterDevice("Accelerometer", "", this));
                    break;
                case kGyroscope:
                    PrepareStateEvent(m_Events[0], kFormatGyroscope, 12, RegisterDevice("Gyroscope", "", this));
                    break;
                case kMotion:
                    PrepareStateEvent(m_Events[0], kFormatGravity, 12, RegisterDevice("Gravity", "", this));
                    PrepareStateEvent(m_Events[1], kFormatAttitude, 16, RegisterDevice("Attitude", "", this));
                    PrepareStateEvent(m_Events[2], kFormatLinearAcceleration, 12,
                        RegisterDevice("LinearAcceleration", "", this));
                    break;
            }
        }

        SensorDevice::~SensorDevice()
        {
            Stop();
            for (int i = 0; i < m_EventCount; ++i)
                if (m_Events[i].header.deviceId != 0)
                    GetInputModule().RemoveDevice(m_Events[i].header.deviceId, -1.0);
        }

        bool SensorDevice::IsActive() const
        {
            switch (m_Kind)
            {
                case kAccelerometer: return m_Manager.IsAccelerometerActive();
                case kGyroscope: return m_Manager.IsGyroActive();
                default: return m_Manager.IsDeviceMotionActive();
            }
        }

        void SensorDevice::Start()
        {
            switch (m_Kind)
            {
                case kAccelerometer:
                    m_Manager.StartAccelerometerUpdates([this](const plat::MotionManager::AccelerometerData& data) {
                        m_Events[0].header.time = ConvertTimestamp(data.timestamp);
                        SetVector(m_Events[0], data.acceleration);
                        Queue(m_Events[0]);
                    });
                    break;
                case kGyroscope:
                    m_Manager.StartGyroUpdates([this](const plat::MotionManager::GyroData& data) {
                        m_Events[0].header.time = ConvertTimestamp(data.timestamp);
                        SetVector(m_Events[0], data.rotationRate);
                        Queue(m_Events[0]);
                    });
                    break;
                case kMotion:
                    m_Manager.StartDeviceMotionUpdates([this](const plat::MotionManager::DeviceMotion& data) {
                        const double time = ConvertTimestamp(data.timestamp);
                        SetVector(m_Events[2], data.userAcceleration);
                        m_Events[1].state = {float(data.attitude.x), float(data.attitude.y), float(data.attitude.z),
                            float(data.attitude.w)};
                        SetVector(m_Events[0], data.gravity);
                        for (int i = 0; i < 3; ++i)
                            m_Events[i].header.time = time;
                        Queue(m_Events[2]);
                        Queue(m_Events[1]);
                        Queue(m_Events[0]);
                    });
                    break;
            }
        }

        void SensorDevice::Stop()
        {
            switch (m_Kind)
            {
                case kAccelerometer: m_Manager.StopAccelerometerUpdates(); break;
                case kGyroscope: m_Manager.StopGyroUpdates(); break;
                case kMotion: m_Manager.StopDeviceMotionUpdates(); break;
            }
        }

        double SensorDevice::GetInterval() const
        {
            switch (m_Kind)
            {
                case kAccelerometer: return m_Manager.GetAccelerometerUpdateInterval();
                case kGyroscope: return m_Manager.GetGyroUpdateInterval();
                default: return m_Manager.GetDeviceMotionUpdateInterval();
            }
        }

        void SensorDevice::SetInterval(double seconds)
        {
            switch (m_Kind)
            {
                case kAccelerometer: m_Manager.SetAccelerometerUpdateInterval(seconds); break;
                case kGyroscope: m_Manager.SetGyroUpdateInterval(seconds); break;
                case kMotion: m_Manager.SetDeviceMotionUpdateInterval(seconds); break;
            }
        }

        int64_t SensorDevice::DeviceCommand(int32_t, uint32_t code, void* buffer, int32_t bufferSize)
        {
            switch (code)
            {
                case kCommandEnable: Start(); return 1;
                case kCommandDisable: Stop(); return 1;
                case kCommandQueryEnabled:
                    if (buffer == nullptr || bufferSize != 1)
                        return -1;
                    *static_cast<uint8_t*>(buffer) = IsActive() ? 1 : 0;
                    return 1;
                case kCommandGetSamplingFrequency:
                {
                    if (buffer == nullptr || bufferSize != 4)
                        return -1;
                    const double interval = GetInterval();
                    const float frequency = interval > 0 ? float(1.0 / interval) : 0.0f;
                    std::memcpy(buffer, &frequency, 4);
                    return 1;
                }
                case kCommandSetSamplingFrequency:
                {
                    if (buffer == nullptr || bufferSize != 4)
                        return -1;
                    float frequency;
                    std::memcpy(&frequency, buffer, 4);
                    // A frequency of zero, below zero or not a number has no interval: refused.
                    if (!(frequency > 0) || !std::isfinite(frequency))
                        return -1;
                    SetInterval(1.0 / double(frequency));
                    return 1;
                }
                default: return -1;
            }
        }

        InputBackend::InputBackend()
        {
            GetInputModule().Initialize();
            SetUpControllers();
            m_MotionManager = std::make_unique<plat::MotionManager>();
            if (m_MotionManager->IsAccelerometerAvailable())
                m_Sensors[0] = std::make_unique<SensorDevice>(SensorDevice::kAccelerometer, *m_MotionManager);
            if (m_MotionManager->IsGyroAvailable())
                m_Sensors[1] = std::make_unique<SensorDevice>(SensorDevice::kGyroscope, *m_MotionManager);
            if (m_MotionManager->IsDeviceMotionAvailable())
                m_Sensors[2] = std::make_unique<SensorDevice>(SensorDevice::kMotion, *m_MotionManager);
            PrepareStateEvent(m_Keys, kFormatKeys, int32_t(sizeof(KeyboardState)),
                RegisterDevice("Keyboard", "On-Screen Keyboard", nullptr));
            m_TouchIdCounter = 0;
            m_TouchscreenId = RegisterDevice("Touchscreen", "", nullptr);
            m_HasStylus = IsStylusPreciseLocationAvailable();
            if (m_HasStylus)
                PrepareStateEvent(m_Pen, kFormatPen, int32_t(sizeof(PenState)), RegisterDevice("Pen", "", nullptr));
        }

        InputBackend::~InputBackend()
        {
            for (std::unique_ptr<SensorDevice>& sensor : m_Sensors)
                sensor.reset();
            if (m_ControllerFramework)
                plat::NotificationCenter::Default().RemoveObserver(&OnControllerNotification, this);
            for (auto& pair : m_Controllers)
            {
                plat::GameController* controller = pair.second.controller;
                controller->pauseHandler = nullptr;
                controller->valueChangedHandler = nullptr;
            }
            GetInputModule().Shutdown();
        }

        bool InputBackend::TakeTouchId(const plat::Touch* touch, int32_t& id)
        {
            if (m_TouchIds.count(touch) != 0)
                return false;
            // Wraps through the negative ids; -1 is followed by 1, so no touch gets 0.
            m_TouchIdCounter = m_TouchIdCounter == -1 ? 1 : int32_t(uint32_t(m_TouchIdCounter) + 1u);
            id = m_TouchIdCounter;
            m_TouchIds[touch] = id;
            return true;
        }

        void InputBackend::HandleTouches(const plat::TouchSet& changed)
        {
            plat::View* gameView = GameView();
            for (const plat::Touch* t : changed)
            {
                if (t->type == plat::Touch::kStylus)
                {
                    HandleStylus(*t);
                    continue;
                }
                int32_t id = 0;
                uint8_t phase = 0;
                switch (t->phase)
                {
                    case plat::Touch::kBegan:
                        if (!TakeTouchId(t, id))
                        {
                            LUDEX_LOG_ERROR("Touch was already allocated");
                            continue;
                        }
                        phase = 1;
                        break;
                    case plat::Touch::kEnded:
                    case plat::Touch::kCancelled:
                    {
                        auto found = m_TouchIds.find(t);
                        if (found == m_TouchIds.end())
                        {
                            LUDEX_LOG_ERROR("Touch was already deallocated");
                            continue;
                        }
                        id = found->second;
                        m_TouchIds.erase(found);
                        phase = t->phase == plat::Touch::kEnded ? 3 : 4;
                        break;
                    }
                    case plat::Touch::kMoved:
                    case plat::Touch::kStationary:
                    {
                        auto found = m_TouchIds.find(t);
                        if (found != m_TouchIds.end())
                        {
                            id = found->second;
                            phase = 2;
                        }
                        else
                        {
                            TakeTouchId(t, id);
                            phase = 1;
                        }
                        break;
                    }
                    default: LUDEX_LOG_ERROR("Unknown touch event: %d", t->phase); continue;
                }
                StateEvent<TouchState> event{};
                PrepareStateEvent(event, kFormatTouch, int32_t(sizeof(TouchState)), m_TouchscreenId);
                event.header.time = ConvertTimestamp(t->timestamp);
                const Vector2f position = ViewPointToScreen(t->LocationInView(t->GetView()), gameView);
                event.state.touchId = id;
                event.state.position[0] = position.x;
                event.state.position[1] = position.y;
                event.state.pressure = IsForceTouchAvailable() ? float(t->force) : 1.0f;
                event.state.radius[0] = event.state.radius[1] = float(t->majorRadius);
                event.state.phase = phase;
                event.state.flags = t->type == plat::Touch::kIndirect ? 1 : 0;
                Queue(event);
            }
        }

        void InputBackend::HandleStylus(const plat::Touch& touch)
        {
            switch (touch.phase)
            {
                case plat::Touch::kBegan:
                case plat::Touch::kMoved:
                case plat::Touch::kStationary: m_Pen.state.buttons |= 1u; break;
                case plat::Touch::kEnded:
                case plat::Touch::kCancelled: m_Pen.state.buttons &= ~1u; break;
                default: LUDEX_LOG_ERROR("Unknown stylus event: %d", touch.phase); break;
            }
            const Vector2f position = ViewPointToScreen(touch.LocationInView(touch.GetView()), GameView());
            m_Pen.state.position[0] = position.x;
            m_Pen.state.position[1] = position.y;
            const double altitude = touch.altitudeAngle, azimuth = touch.azimuthAngle;
            m_Pen.state.tilt[0] = float(std::cos(altitude) * std::cos(azimuth));
            m_Pen.state.tilt[1] = float(std::cos(altitude) * std::sin(azimuth));
            m_Pen.state.pressure = touch.maximumPossibleForce > 0
                ? float(touch.force / touch.maximumPossibleForce)
                : 0.0f;
            m_Pen.header.time = ConvertTimestamp(touch.timestamp);
            // Without a stylus device the kept event is empty and the input system drops it.
            Queue(m_Pen);
        }

        void InputBackend::SetKeyboardKey(int32_t keyCode, bool down)
        {
            if (keyCode > 310 || keyCode < 0)
                return;
            m_Keys.header.time = Now();
            const uint8_t k = KeyNumberOfKeyCode(keyCode);
            if (k < 128)
            {
                if (down)
                    m_Keys.state.keys[k / 8] |= uint8_t(1u << (k % 8));
                else
                    m_Keys.state.keys[k / 8] &= uint8_t(~(1u << (k % 8)));
            }
            Queue(m_Keys);
        }

        void InputBackend::QueueText(const char16_t* units, size_t count)
        {
            const double time = Now();
            for (size_t i = 0; i < count; ++i)
            {
                TextEvent event{};
                event.header = {kEventText, uint16_t(sizeof(TextEvent)), m_Keys.header.deviceId, time, 0};
                event.character = int32_t(units[i]);
                GetInputModule().QueueEvent(&event.header);
            }
        }

        void InputBackend::SendKeyCommandText(const char* utf8)
        {
            const std::u16string units = plat::Keyboard::ToUtf16(utf8 != nullptr ? utf8 : "");
            QueueText(units.data(), units.size());
        }

        void InputBackend::SetKeyboardText(const char* utf8)
        {
            m_KeyboardText = utf8 != nullptr ? utf8 : "";
            const std::u16string units = plat::Keyboard::ToUtf16(m_KeyboardText.c_str());
            CompositionEvent event{};
            event.header = {kEventComposition, uint16_t(sizeof(CompositionEvent)), m_Keys.header.deviceId, Now(), 0};
            // A longer text sends its first 64 units, and says so in its length.
            const size_t count = units.size() < size_t(kCompositionUnits) ? units.size() : size_t(kCompositionUnits);
            event.length = int32_t(count);
            for (size_t i = 0; i < count; ++i)
                event.units[i] = uint16_t(units[i]);
            GetInputModule().QueueEvent(&event.header);
        }

        void InputBackend::SetKeyboardStatus(int status)
        {
            if (status == plat::kKeyboardDone)
            {
                const std::u16string units = plat::Keyboard::ToUtf16(m_KeyboardText.c_str());
                QueueText(units.data(), units.size());
            }
            else if (status == plat::kKeyboardVisible || status == plat::kKeyboardCanceled ||
                status == plat::kKeyboardLostFocus)
                m_KeyboardText.clear();
        }

        void InputBackend::SetUpControllers()
        {
            m_ControllerFramework = plat::GameControllers::IsFrameworkPresent();
            if (!m_ControllerFramework)
                return;
            RefreshControllers();
            plat::NotificationCenter& center = plat::NotificationCenter::Default();
            center.AddObserver(kControllerConnected, &OnControllerNotification, this);
            center.AddObserver(kControllerDisconnected, &OnControllerNotification, this);
        }

        void InputBackend::OnControllerNotification(const plat::Notification&, void* self)
        {
            static_cast<InputBackend*>(self)->RefreshControllers();
        }

        void InputBackend::RefreshControllers()
        {
            if (!m_ControllerFramework)
                return;
            for (auto& pair : m_Controllers)
                pair.second.seen = false;
            for (plat::GameController* controller : plat::GameControllers::Controllers())
            {
                bool known = false;
                for (auto& pair : m_Controllers)
                    if (pair.second.controller == controller)
                    {
                        pair.second.seen = true;
                        known = true;
                    }
                if (!known)
                    AddController(controller);
            }
            for (auto it = m_Controllers.begin(); it != m_Controllers.end();)
            {
                if (it->second.seen)
                {
                    ++it;
                    continue;
                }
                GetInputModule().RemoveDevice(it->first, -1.0);
                it = m_Controllers.erase(it);
            }
        }

        void InputBackend::AddController(plat::GameController* controller)
        {
            InputDeviceDescription description;
            description.interfaceName = "iOS";
            description.type = "iOSGameController";
            description.product = controller->vendorName.empty() ? core::string("Unknown") : controller->vendorName;
            description.capabilities = controller->extendedProfile
                ? "{\"controllerType\":1}"
                : "{\"controllerType\":0}";
            const int32_t id = GetInputModule().RegisterDeviceWithCapabilities(description, nullptr);
            if (id == 0)
                return;
            ControllerEntry& entry = m_Controllers[id];
            entry.controller = controller;
            entry.seen = true;
            PrepareStateEvent(entry.event, kFormatGameController, int32_t(sizeof(GameControllerState)), id);

            using GC = plat::GameController;
            auto button = [&entry](int element, int index) { entry.elements[element] = {0, index}; };
            if (controller->extendedProfile)
            {
                button(GC::kLeftThumbstickButton, 4);
                button(GC::kRightThumbstickButton, 5);
            }
            if (controller->extendedProfile || controller->basicProfile)
            {
                button(GC::kButtonA, 12);
                button(GC::kButtonX, 10);
                button(GC::kButtonB, 13);
                button(GC::kButtonY, 11);
                button(GC::kLeftShoulder, 6);
                button(GC::kRightShoulder, 7);
                entry.elements[GC::kDpad] = {1, 0};
            }
            if (controller->extendedProfile)
            {
                button(GC::kLeftTrigger, 8);
                button(GC::kRightTrigger, 9);
                entry.elements[GC::kLeftThumbstick] = {2, 0};
                entry.elements[GC::kRightThumbstick] = {2, 1};
            }
            controller->pauseHandler = [this](GC& c) { ControllerPaused(c); };
            controller->valueChangedHandler = [this](GC& c, int element) { ControllerValueChanged(c, element); };
        }

        void InputBackend::ControllerPaused(plat::GameController& controller)
        {
            for (auto& pair : m_Controllers)
            {
                if (pair.second.controller != &controller)
                    continue;
                GameControllerState& state = pair.second.event.state;
                pair.second.event.header.time = Now();
                state.buttons |= 1u << 14;
                state.buttonValues[14] = 1.0f;
                Queue(pair.second.event);
                state.buttons &= ~(1u << 14);
                state.buttonValues[14] = 0.0f;
                Queue(pair.second.event);
            }
        }

        void InputBackend::ControllerValueChanged(plat::GameController& controller, int element)
        {
            for (auto& pair : m_Controllers)
            {
                ControllerEntry& entry = pair.second;
                if (entry.controller != &controller)
                    continue;
                auto found = entry.elements.find(element);
                if (found == entry.elements.end())
                    return;
                GameControllerState& state = entry.event.state;
                entry.event.header.time = Now();
                auto setButton = [&state](int index, const plat::GameController::Button& b) {
                    if (b.pressed)
                        state.buttons |= 1u << index;
                    else
                        state.buttons &= ~(1u << index);
                    state.buttonValues[index] = b.value;
                };
                using GC = plat::GameController;
                switch (found->second.first)
                {
                    case 0: setButton(found->second.second, controller.buttons[element]); break;
                    case 1:
                        setButton(0, controller.buttons[GC::kDpadUp]);
                        setButton(1, controller.buttons[GC::kDpadDown]);
                        setButton(2, controller.buttons[GC::kDpadLeft]);
                        setButton(3, controller.buttons[GC::kDpadRight]);
                        break;
                    case 2:
                    {
                        const GC::Stick& stick = found->second.second == 0
                            ? controller.leftThumbstick
                            : controller.rightThumbstick;
                        state.axes[found->second.second * 2] = stick.x;
                        state.axes[found->second.second * 2 + 1] = stick.y;
                        break;
                    }
                    default: LUDEX_LOG_ERROR("Unknown Game Controller event type"); break;
                }
                Queue(entry.event);
                return;
            }
        }

        int32_t InputBackend::GetControllerId(const plat::GameController* controller) const
        {
            for (const auto& pair : m_Controllers)
                if (pair.second.controller == controller)
                    return pair.first;
            return 0;
        }

        const SensorDevice* InputBackend::GetSensor(SensorDevice::Kind kind) const
        {
            return m_Sensors[kind].get();
        }

        InputBackend* GetInputBackend()
        {
            return s_Backend;
        }

        void CreateInputBackend()
        {
            if (s_Backend == nullptr)
                s_Backend = LUDEX_NEW(InputBackend, kMemDefault)();
        }

        void DestroyInputBackend()
        {
            LUDEX_DELETE(s_Backend, kMemDefault);
            s_Backend = nullptr;
        }
    }
}
