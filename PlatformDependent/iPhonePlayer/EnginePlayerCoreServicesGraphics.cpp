#include "PlatformDependent/iPhonePlayer/EnginePlayerCoreServices.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Shell/FrameDriver.h"

namespace
{
    int SelectedGraphicsAPI()
    {
        return LudexSelectedRenderingAPI();
    }
}

void InstallSelectedGraphicsAPIHook()
{
    GfxDeviceSetupHooks hooks = GetGfxDeviceSetupHooks();
    hooks.getSelectedGraphicsAPI = &SelectedGraphicsAPI;
    SetGfxDeviceSetupHooks(hooks);
}

bool EnginePlayerCoreServices::CreateGfxDevice()
{
    // Without a rendering interface the player runs without a device.
    if (LudexSelectedRenderingAPI() == 0)
        return true;
    return InitializeGfxDevice() != nullptr;
}

void EnginePlayerCoreServices::DestroyGfxDevice()
{
    ::DestroyGfxDevice();
}

void EnginePlayerCoreServices::ReleaseGraphicsResources()
{
    if (HasGfxDevice() && GetGfxThreadingMode() != kGfxThreadingModeDirect)
        WaitForAllAsyncDeviceJobs();
}

void EnginePlayerCoreServices::BeginFrameStats()
{
    if (HasGfxDevice())
        GetGfxDevice().BeginFrameStats();
}

void EnginePlayerCoreServices::AcquireGfxThreadOwnership()
{
    if (HasGfxDevice())
        GetGfxDevice().AcquireThreadOwnership();
}
