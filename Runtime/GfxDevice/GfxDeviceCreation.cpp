#include "Runtime/GfxDevice/GfxDeviceCreation.h"

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Constant-initialised, so registrations from any file's static objects find it ready.
    RealGfxDeviceCreateFunction s_CreateFunctions[kGfxRendererTypeCount] = {};
}

void RegisterRealGfxDeviceCreateFunction(int deviceType, RealGfxDeviceCreateFunction function)
{
    if (deviceType >= 0 && deviceType < kGfxRendererTypeCount)
        s_CreateFunctions[deviceType] = function;
}

RealGfxDeviceCreateFunction FindRealGfxDeviceCreateFunction(int deviceType)
{
    return deviceType >= 0 && deviceType < kGfxRendererTypeCount ? s_CreateFunctions[deviceType] : nullptr;
}

GfxDevice* CreateGfxDevice(int deviceType, uint32_t)
{
    const GfxThreadingMode mode = GetGfxThreadingMode();
    if (mode != kGfxThreadingModeDirect && mode != kGfxThreadingModeJobsDirect)
    {
        const bool threaded = mode == kGfxThreadingModeThreaded || mode == kGfxThreadingModeLegacyJobs ||
            mode == kGfxThreadingModeNativeJobs;
        ConsolePrintf("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    }
    // There is no recording client yet: every mode hands out the real device itself.
    GfxDevice* device = CreateRealGfxDevice(deviceType);
    SetRealGfxDevice(device);
    SetRealGfxDeviceThreadOwnership(Thread::GetCurrentThreadID());
    return device;
}
