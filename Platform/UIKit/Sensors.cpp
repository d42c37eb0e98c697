/*
 * Pretends to be the device's motion sensors and its game controllers. A MotionHardware setter
 * stamps a reading with the current time, stores it in state that all motion managers share and,
 * if that sensor is available, pushes it at once to the managers on the watching list that have a
 * handler for it. The Get methods let a caller poll the same stored reading. A manager joins the
 * list when it is started with a handler and has to leave it before it dies. Game controllers sit
 * in a separate list of pointers, and a notification is posted when one joins or leaves.
 */
#include "Platform/UIKit/Sensors.h"

#include <algorithm>

#include "Platform/UIKit/Notifications.h"
#include "Platform/UIKit/VirtualClock.h"

namespace
{
    // The has flags tell a sensor that was never set from one that reads zero, so the defaults
    // below are not handed out as readings.
    struct SensorReadings
    {
        bool accelerometerAvailable = true;
        bool gyroAvailable = true;
        bool deviceMotionAvailable = true;
        bool hasAcceleration = false;
        bool hasRotationRate = false;
        bool hasDeviceMotion = false;
        plat::MotionManager::AccelerometerData acceleration{{0, 0, 0}, 0};
        plat::MotionManager::GyroData gyro{{0, 0, 0}, 0};
        plat::MotionManager::DeviceMotion motion{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0, 1}, 0};
    };
    SensorReadings s_SensorReadings;

    // Managers with a handler, which the hardware's readings are pushed to.
    dynamic_array<plat::MotionManager*>& WatchingManagers()
    {
        // A function-local static is built on first use, so the list exists even for a manager
        // started during another file's static initialisation.
        static dynamic_array<plat::MotionManager*> s_Managers(kMemBootstrap);
        return s_Managers;
    }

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
        // The reading is stored even while the accelerometer is unavailable; only the push depends
        // on that. The store comes first, so a handler that polls GetAccelerometerData during the
        // push sees the new value.
        void SetAcceleration(double x, double y, double z)
        {
            s_SensorReadings.acceleration = {{x, y, z}, CurrentTimeSeconds()};
            s_SensorReadings.hasAcceleration = true;
            if (s_SensorReadings.accelerometerAvailable)
                MotionManager::DeliverAcceleration(s_SensorReadings.acceleration);
        }

        void SetRotationRate(double x, double y, double z)
        {
            s_SensorReadings.gyro = {{x, y, z}, CurrentTimeSeconds()};
            s_SensorReadings.hasRotationRate = true;
            if (s_SensorReadings.gyroAvailable)
                MotionManager::DeliverRotationRate(s_SensorReadings.gyro);
        }

        void SetDeviceMotion(const Vector3d& rotationRate, const Vector3d& gravity, const Vector3d& userAcceleration,
            const Quaterniond& attitude)
        {
            s_SensorReadings.motion = {rotationRate, gravity, userAcceleration, attitude, CurrentTimeSeconds()};
            s_SensorReadings.hasDeviceMotion = true;
            if (s_SensorReadings.deviceMotionAvailable)
                MotionManager::DeliverDeviceMotion(s_SensorReadings.motion);
        }

        // Pushes nothing: a reading set while its sensor was off is not sent when the sensor comes
        // back, and handlers wait for the next one set.
        void SetAvailable(bool accelerometer, bool gyroscope, bool deviceMotion)
        {
            s_SensorReadings.accelerometerAvailable = accelerometer;
            s_SensorReadings.gyroAvailable = gyroscope;
            s_SensorReadings.deviceMotionAvailable = deviceMotion;
        }

        // Managers stay started and stay on the watching list. A pointer got earlier from a Get
        // method still points at the shared storage, which now holds the defaults.
        void Reset()
        {
            s_SensorReadings = SensorReadings();
        }
    }

    MotionManager::~MotionManager()
    {
        // UnwatchIfIdle returns early while any handler is set, so all three are cleared first.
        // Otherwise the watching list would keep a pointer to a destroyed manager.
        m_AccelerometerHandler = nullptr;
        m_GyroHandler = nullptr;
        m_DeviceMotionHandler = nullptr;
        UnwatchIfIdle();
    }

    // Lists a manager at most once, even if it is started for several sensors, so a reading
    // reaches its handler once and a single erase removes it.
    void MotionManager::Watch()
    {
        dynamic_array<MotionManager*>& list = WatchingManagers();
        if (std::find(list.begin(), list.end(), this) == list.end())
            list.push_back(this);
    }

    // The one entry stands for all three handlers: stopping the accelerometer of a manager whose
    // gyro handler is still set leaves it listed.
    void MotionManager::UnwatchIfIdle()
    {
        if (m_AccelerometerHandler || m_GyroHandler || m_DeviceMotionHandler)
            return;
        dynamic_array<MotionManager*>& list = WatchingManagers();
        auto it = std::find(list.begin(), list.end(), this);
        if (it != list.end())
            list.erase(it);
    }

    // A second start replaces the handler and keeps the entry. A manager started with an empty
    // handler is listed too, but the delivery passes over it.
    void MotionManager::StartAccelerometerUpdates(AccelerometerHandler handler)
    {
        m_Accelerometer = true;
        m_AccelerometerHandler = std::move(handler);
        Watch();
    }

    void MotionManager::StopAccelerometerUpdates()
    {
        m_Accelerometer = false;
        m_AccelerometerHandler = nullptr;
        UnwatchIfIdle();
    }

    void MotionManager::StartGyroUpdates(GyroHandler handler)
    {
        m_Gyro = true;
        m_GyroHandler = std::move(handler);
        Watch();
    }

    void MotionManager::StopGyroUpdates()
    {
        m_Gyro = false;
        m_GyroHandler = nullptr;
        UnwatchIfIdle();
    }

    void MotionManager::StartDeviceMotionUpdates(DeviceMotionHandler handler)
    {
        m_DeviceMotion = true;
        m_DeviceMotionHandler = std::move(handler);
        Watch();
    }

    void MotionManager::StopDeviceMotionUpdates()
    {
        m_DeviceMotion = false;
        m_DeviceMotionHandler = nullptr;
        UnwatchIfIdle();
    }

    // A handler may stop its manager's updates: each delivery works on a copy of the list and
    // checks that the manager still watches.
    template<typename Data, typename Pick>
    static void DeliverToWatchers(const Data& data, Pick pick)
    {
        // If manager A's handler destroys manager B, this copy still holds B's address, but the
        // search below only compares addresses and skips B before it is dereferenced. A manager
        // that starts watching during the loop gets its first push with the next reading.
        dynamic_array<MotionManager*> managers(WatchingManagers());
        for (MotionManager* manager : managers)
        {
            dynamic_array<MotionManager*>& now = WatchingManagers();
            if (std::find(now.begin(), now.end(), manager) == now.end())
                continue;
            pick(*manager, data);
        }
    }

    void MotionManager::DeliverAcceleration(const AccelerometerData& data)
    {
        DeliverToWatchers(data, [](MotionManager& m, const AccelerometerData& d) {
            // The list does not say which sensor a manager watches, so one listed for its gyro
            // alone is passed over here.
            if (m.m_Accelerometer && m.m_AccelerometerHandler)
            {
                // Called through a copy because a handler that stops the updates clears
                // m_AccelerometerHandler, which would destroy the function object while it runs.
                // Nothing touches the manager after the call, so the handler may even destroy it.
                AccelerometerHandler handler = m.m_AccelerometerHandler;
                handler(d);
            }
        });
    }

    void MotionManager::DeliverRotationRate(const GyroData& data)
    {
        DeliverToWatchers(data, [](MotionManager& m, const GyroData& d) {
            if (m.m_Gyro && m.m_GyroHandler)
            {
                GyroHandler handler = m.m_GyroHandler;
                handler(d);
            }
        });
    }

    void MotionManager::DeliverDeviceMotion(const DeviceMotion& data)
    {
        DeliverToWatchers(data, [](MotionManager& m, const DeviceMotion& d) {
            if (m.m_DeviceMotion && m.m_DeviceMotionHandler)
            {
                DeviceMotionHandler handler = m.m_DeviceMotionHandler;
                handler(d);
            }
        });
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

    // The pointer leads to the shared reading and is no snapshot: the next SetAcceleration changes
    // what it shows, so a caller that compares two readings has to copy the first.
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

        // This is the live list: a Connect or Disconnect made while a caller loops over it changes
        // it under the loop.
        const dynamic_array<GameController*>& Controllers()
        {
            return ConnectedControllerList();
        }

        void Connect(GameController* controller)
        {
            dynamic_array<GameController*>& list = ConnectedControllerList();
            if (controller && std::find(list.begin(), list.end(), controller) == list.end())
            {
                // Listed before the post, so an observer that looks through Controllers finds the
                // newcomer. A null or already connected controller changes nothing and posts
                // nothing.
                list.push_back(controller);
                NotificationCenter::Default().Post("GCControllerDidConnectNotification", controller, nullptr);
            }
        }

        void Disconnect(GameController* controller)
        {
            dynamic_array<GameController*>& list = ConnectedControllerList();
            auto it = std::find(list.begin(), list.end(), controller);
            if (it != list.end())
            {
                // Taken off the list before the post, so an observer no longer finds it there. The
                // post uses the argument, as the erase leaves the iterator invalid.
                list.erase(it);
                NotificationCenter::Default().Post("GCControllerDidDisconnectNotification", controller, nullptr);
            }
        }

        // Posts no disconnect notifications, so observers are not told that the controllers went.
        void Reset()
        {
            ConnectedControllerList().clear();
            s_ControllerFrameworkPresent = true;
        }
    }
}
