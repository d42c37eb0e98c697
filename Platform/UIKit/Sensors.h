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

    // The pull interface of a motion manager: data exists only while its updates run and the
    // hardware has a reading.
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
        };
        struct DeviceMotion
        {
            Vector3d rotationRate, gravity, userAcceleration;
            Quaterniond attitude;
        };

        bool IsAccelerometerAvailable() const;
        bool IsGyroAvailable() const;
        bool IsDeviceMotionAvailable() const;
        void SetAccelerometerUpdateInterval(double seconds) { m_AccelerometerInterval = seconds; }
        double GetAccelerometerUpdateInterval() const { return m_AccelerometerInterval; }
        void SetGyroUpdateInterval(double seconds) { m_GyroInterval = seconds; }
        void SetDeviceMotionUpdateInterval(double seconds) { m_DeviceMotionInterval = seconds; }
        void StartAccelerometerUpdates() { m_Accelerometer = true; }
        void StopAccelerometerUpdates() { m_Accelerometer = false; }
        void StartGyroUpdates() { m_Gyro = true; }
        void StopGyroUpdates() { m_Gyro = false; }
        void StartDeviceMotionUpdates() { m_DeviceMotion = true; }
        void StopDeviceMotionUpdates() { m_DeviceMotion = false; }
        bool IsAccelerometerActive() const { return m_Accelerometer; }
        bool IsGyroActive() const { return m_Gyro; }
        bool IsDeviceMotionActive() const { return m_DeviceMotion; }

        // Null while the updates do not run or nothing was read.
        const AccelerometerData* GetAccelerometerData() const;
        const GyroData* GetGyroData() const;
        const DeviceMotion* GetDeviceMotion() const;

    private:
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
        // Set by the game; the system calls it when the pause button is pressed.
        std::function<void(GameController&)> pauseHandler;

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
        void Connect(GameController* controller);
        void Disconnect(GameController* controller);
        // Forgets every controller; the framework is present again (tests).
        void Reset();
    }
}
