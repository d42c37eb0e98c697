// The device factory: the real device alone in the direct modes, else the device that stands in
// front of it.
#pragma once

#include <cstdint>
#include <initializer_list>

class GfxDevice;

// Makes the real device of a renderer type. Each device implementation registers its function for
// the types it serves while the program starts, so generic code never names a device.
typedef GfxDevice* (*RealGfxDeviceCreateFunction)(int deviceType);
void RegisterRealGfxDeviceCreateFunction(int deviceType, RealGfxDeviceCreateFunction function);
// Null for a type no device serves.
RealGfxDeviceCreateFunction FindRealGfxDeviceCreateFunction(int deviceType);

// Registers a device's creation function from a static object of its own file.
struct RealGfxDeviceRegistration
{
    RealGfxDeviceRegistration(std::initializer_list<int> deviceTypes, RealGfxDeviceCreateFunction function)
    {
        for (int type : deviceTypes)
            RegisterRealGfxDeviceCreateFunction(type, function);
    }
};

// Size of the threaded client's command ring.
constexpr int32_t kGfxCommandStreamSize = 8 * 1024 * 1024;

// Creates the device for the current threading mode and installs the real device; null when the
// real device cannot be made.
GfxDevice* CreateGfxDevice(int deviceType, uint32_t clientFlags);
