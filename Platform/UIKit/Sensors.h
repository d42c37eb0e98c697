// The motion sensors and game controllers of the device, as the system's motion manager and
// controller framework present them. The readings are set by the input script or tests: nothing
// moves on its own. Main thread only.
#pragma once

#include <functional>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace plat
{
    struct Vector3d
    {
        double x, y, z;
    };
    struct Quaterniond
    {
        double x, y, z, w;
    };

    // What the hardware reads now; the accelerometer reading carries the time it was set.
    namespace MotionHardware
    {
        void SetAcceleration(double x, double y, double z);
        void SetRotationRate(double x, double y, double z);
        // Device motion: the filtered rotation rate, gravity, user acceleration and attitude.
        void SetDeviceMotion(const Vector3d& rotationRate, const Vector3d& gravity, const Vector3d& userAcceleration,
            const Quaterniond& attitude);
        void SetAvailable(bool accelerometer, bool gyroscope, bool deviceMotion);
        // Forgets every reading and makes all three sensors available (tests).
        void Reset();
    }

    // A motion manager: data exists only while its updates run and the hardware has a reading.
    // Updates started with a handler also push each new reading to it, on the main thread, as the
    // system's main operation queue would.
    class MotionManager
    {
    public:
        struct AccelerometerData
        {
            Vector3d acceleration;
            double timestamp;
        };
        struct GyroData
        {
            Vector3d rotationRate;
            double timestamp;
        };
        struct DeviceMotion
        {
            Vector3d rotationRate, gravity, userAcceleration;
            Quaterniond attitude;
            double timestamp;
        };
        using AccelerometerHandler = std::function<void(const AccelerometerData&)>;
        using GyroHandler = std::function<void(const GyroData&)>;
        using DeviceMotionHandler = std::function<void(const DeviceMotion&)>;

        MotionManager() = default;
        MotionManager(const MotionManager&) = delete;
        MotionManager& operator=(const MotionManager&) = delete;
        ~MotionManager();

        bool IsAccelerometerAvailable() const;
        bool IsGyroAvailable() const;
        bool IsDeviceMotionAvailable() const;
        void SetAccelerometerUpdateInterval(double seconds) { m_AccelerometerInterval = seconds; }
        double GetAccelerometerUpdateInterval() const { return m_AccelerometerInterval; }
        void SetGyroUpdateInterval(double seconds) { m_GyroInterval = seconds; }
        void SetDeviceMotionUpdateInterval(double seconds) { m_DeviceMotionInterval = seconds; }
        double GetGyroUpdateInterval() const { return m_GyroInterval; }
        double GetDeviceMotionUpdateInterval() const { return m_DeviceMotionInterval; }
        void StartAccelerometerUpdates() { m_Accelerometer = true; }
        void StartAccelerometerUpdates(AccelerometerHandler handler);
        void StopAccelerometerUpdates();
        void StartGyroUpdates() { m_Gyro = true; }
        void StartGyroUpdates(GyroHandler handler);
        void StopGyroUpdates();
        void StartDeviceMotionUpdates() { m_DeviceMotion = true; }
        void StartDeviceMotionUpdates(DeviceMotionHandler handler);
        void StopDeviceMotionUpdates();
        bool IsAccelerometerActive() const { return m_Accelerometer; }
        bool IsGyroActive() const { return m_Gyro; }
        bool IsDeviceMotionActive() const { return m_DeviceMotion; }

        // Null while the updates do not run or nothing was read.
        const AccelerometerData* GetAccelerometerData() const;
        const GyroData* GetGyroData() const;
        const DeviceMotion* GetDeviceMotion() const;

        // The hardware's new readings reach the handlers of every manager (MotionHardware calls it).
        static void DeliverAcceleration(const AccelerometerData& data);
        static void DeliverRotationRate(const GyroData& data);
        static void DeliverDeviceMotion(const DeviceMotion& data);

    private:
        void Watch();
        void UnwatchIfIdle();

        AccelerometerHandler m_AccelerometerHandler;
        GyroHandler m_GyroHandler;
        DeviceMotionHandler m_DeviceMotionHandler;
        double m_AccelerometerInterval = 0.01;
        double m_GyroInterval = 0.01;
        double m_DeviceMotionInterval = 0.01;
        bool m_Accelerometer = false;
        bool m_Gyro = false;
        bool m_DeviceMotion = false;
    };

    // A connected game controller. Elements are read as the controller framework's profiles show
    // them; a profile that the controller lacks is off.
    class GameController
    {
    public:
        enum Element
        {
            kDpadUp,
            kDpadRight,
            kDpadDown,
            kDpadLeft,
            kLeftShoulder,
            kRightShoulder,
            kLeftTrigger,
            kRightTrigger,
            kButtonY,
            kButtonB,
            kButtonA,
            kButtonX,
            kLeftThumbstickButton,
            kRightThumbstickButton,
            kButtonMenu,
            kButtonOptions,
            kElementCount
        };
        struct Button
        {
            bool pressed = false;
            float value = 0;
        };
        struct Stick
        {
            float x = 0, y = 0;
        };
        struct Motion
        {
            Vector3d gravity{0, 0, 0};
            Vector3d userAcceleration{0, 0, 0};
            Vector3d rotationRate{0, 0, 0};
            Quaterniond attitude{0, 0, 0, 1};
            bool hasAttitudeAndRotationRate = true;
        };

        GameController() : vendorName(kMemBootstrap) {}

        bool extendedProfile = false;
        bool basicProfile = false;
        bool motionProfile = false;
        bool attachedToDevice = false;
        core::string vendorName;
        Stick leftThumbstick, rightThumbstick, dpad;
        Button buttons[kElementCount];
        Motion motion;
        // The d-pad and the sticks as elements of their own, after the buttons.
        enum CompoundElement
        {
            kDpad = kElementCount,
            kLeftThumbstick,
            kRightThumbstick,
        };

        // Set by the game; the system calls it when the pause button is pressed.
        std::function<void(GameController&)> pauseHandler;
        // Set by the game; called with the element (Element or CompoundElement) whose value changed.
        std::function<void(GameController&, int)> valueChangedHandler;

        // A change as the controller reports it: the value is set, then the handler told.
        void ChangeButton(Element element, bool pressed, float value)
        {
            SetButton(element, pressed, value);
            if (valueChangedHandler)
                valueChangedHandler(*this, element);
        }
        void ChangeDpad(bool up, bool down, bool left, bool right)
        {
            SetButton(kDpadUp, up, up ? 1.0f : 0.0f);
            SetButton(kDpadDown, down, down ? 1.0f : 0.0f);
            SetButton(kDpadLeft, left, left ? 1.0f : 0.0f);
            SetButton(kDpadRight, right, right ? 1.0f : 0.0f);
            dpad.x = (right ? 1.0f : 0.0f) - (left ? 1.0f : 0.0f);
            dpad.y = (up ? 1.0f : 0.0f) - (down ? 1.0f : 0.0f);
            if (valueChangedHandler)
                valueChangedHandler(*this, kDpad);
        }
        void ChangeStick(CompoundElement stick, float x, float y)
        {
            Stick& target = stick == kLeftThumbstick ? leftThumbstick : rightThumbstick;
            target.x = x;
            target.y = y;
            if (valueChangedHandler)
                valueChangedHandler(*this, stick);
        }

        void SetButton(Element element, bool pressed, float value)
        {
            buttons[element].pressed = pressed;
            buttons[element].value = value;
        }
        void PressPause()
        {
            if (pauseHandler)
                pauseHandler(*this);
        }
    };

    namespace GameControllers
    {
        // Whether the controller framework can be loaded (by its path) and answers its class.
        bool IsFrameworkPresent();
        void SetFrameworkPresent(bool present);
        // The connected controllers, in connection order; not owned.
        const dynamic_array<GameController*>& Controllers();
        // Post "GCControllerDidConnectNotification" / "GCControllerDidDisconnectNotification" on
        // the default notification center, with the controller as the object.
        void Connect(GameController* controller);
        void Disconnect(GameController* controller);
        // Forgets every controller; the framework is present again (tests).
        void Reset();
    }
}
