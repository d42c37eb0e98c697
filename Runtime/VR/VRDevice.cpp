#include "Runtime/VR/VRDevice.h"

namespace
{
    IVRDevice* s_VRDevice = nullptr;
}

IVRDevice* GetVRDevice()
{
    return s_VRDevice;
}

void SetVRDevice(IVRDevice* device)
{
    s_VRDevice = device;
}
