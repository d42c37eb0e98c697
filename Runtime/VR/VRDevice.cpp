#include "Runtime/VR/VRDevice.h"

namespace
{
    IVRDevice* s_VRDevice = nullptr;
    IVRDeviceInitialization* s_VRDeviceInitialization = nullptr;
}

IVRDeviceInitialization* GetVRDeviceInitialization()
{
    return s_VRDeviceInitialization;
}

void SetVRDeviceInitialization(IVRDeviceInitialization* hook)
{
    s_VRDeviceInitialization = hook;
}

IVRDevice* GetVRDevice()
{
    return s_VRDevice;
}

void SetVRDevice(IVRDevice* device)
{
    s_VRDevice = device;
}

// The neutral answers; the parameters are the operations' own.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define LUDEX_VR_DEVICE_DEFINE(entry, Result, Name, Parameters, Arguments, Neutral) \
    Result IVRDevice::Name Parameters \
    { \
        return Neutral; \
    }
LUDEX_VR_DEVICE_OPERATIONS(LUDEX_VR_DEVICE_DEFINE)
#undef LUDEX_VR_DEVICE_DEFINE
#pragma GCC diagnostic pop
