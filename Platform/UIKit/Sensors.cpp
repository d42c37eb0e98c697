#include "Platform/UIKit/Sensors.h"

#include <algorithm>

#include "Platform/UIKit/VirtualClock.h"

namespace
{
    struct SensorReadings
    {
        bool accelerometerAvailable = true;
        bool gyroAvailable = true;
        bool deviceMotionAvailable = true;
        bool hasAcceleration = false;
        bool hasRotationRate = false;
        bool hasDeviceMotion = false;
        plat::MotionManager::AccelerometerData acceleration{{0, 0, 0}, 0};
        plat::MotionManager::GyroData gyro{{0, 0, 0}};
        plat::MotionManager::DeviceMotion motion{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0, 1}};
    };
    SensorReadings s_SensorReadings;

    bool s_ControllerFrameworkPresent = true;
    dynamic_array<plat::GameController*>& ConnectedControllerList()
    {
        static dynamic_array<plat::GameController*> s_Controllers(kMemBootstrap);
        return s_Controllers;
    }
}

namespace plat
{
    namespace MotionHardware
    {
        void SetAcceleration(double x, double y, double z)
        {
            s_SensorReadings.acceleration = {{x, y, z}, CurrentTimeSeconds()};
            s_SensorReadings.hasAcceleration = true;
        }

        void SetRotationRate(double x, double y, double z)
        {
            s_SensorReadings.gyro = {{x, y, z}};
            s_SensorReadings.hasRotationRate = true;
        }

        void SetDeviceMotion(const Vector3d& rotationRate, const Vector3d& gravity, const Vector3d& userAcceleration,
            const Quaterniond& attitude)
        {
            s_SensorReadings.motion = {rotationRate, gravity, userAcceleration, attitude};
            s_SensorReadings.hasDeviceMotion = true;
        }

        void SetAvailable(bool accelerometer, bool gyroscope, bool deviceMotion)
        {
            s_SensorReadings.accelerometerAvailable = accelerometer;
            s_SensorReadings.gyroAvailable = gyroscope;
            s_SensorReadings.deviceMotionAvailable = deviceMotion;
        }

        void Reset()
        {
            s_SensorReadings = SensorReadings();
        }
    }

    bool MotionManager::IsAccelerometerAvailable() const
    {
        return s_SensorReadings.accelerometerAvailable;
    }

    bool MotionManager::IsGyroAvailable() const
    {
        return s_SensorReadings.gyroAvailable;
    }

    bool MotionManager::IsDeviceMotionAvailable() const
    {
        return s_SensorReadings.deviceMotionAvailable;
    }

    const MotionManager::AccelerometerData* MotionManager::GetAccelerometerData() const
    {
        return m_Accelerometer && s_SensorReadings.hasAcceleration ? &s_SensorReadings.acceleration : nullptr;
    }

    const MotionManager::GyroData* MotionManager::GetGyroData() const
    {
        return m_Gyro && s_SensorReadings.hasRotationRate ? &s_SensorReadings.gyro : nullptr;
    }

    const MotionManager::DeviceMotion* MotionManager::GetDeviceMotion() const
    {
        return m_DeviceMotion && s_SensorReadings.hasDeviceMotion ? &s_SensorReadings.motion : nullptr;
    }

    namespace GameControllers
    {
        bool IsFrameworkPresent()
        {
            return s_ControllerFrameworkPresent;
        }

        void SetFrameworkPresent(bool present)
        {
            s_ControllerFrameworkPresent = present;
        }

        const dynamic_array<GameController*>& Controllers()
        {
            return ConnectedControllerList();
        }

        void Connect(GameController* controller)
        {
            dynamic_array<GameController*>& list = ConnectedControllerList();
            if (controller && std::find(list.begin(), list.end(), controller) == list.end())
                list.push_back(controller);
        }

        void Disconnect(GameController* controller)
        {
            dynamic_array<GameController*>& list = ConnectedControllerList();
            auto it = std::find(list.begin(), list.end(), controller);
            if (it != list.end())
                list.erase(it);
        }

        void Reset()
        {
            ConnectedControllerList().clear();
            s_ControllerFrameworkPresent = true;
        }
    }
}
