#include "PlatformDependent/iPhonePlayer/EnginePlayerCoreServices.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Misc/PlayerLoopCallbacks.h"
#include "Shell/FrameDriver.h"

namespace
{
    int SelectedGraphicsAPI()
    {
        return LudexSelectedRenderingAPI();
    }

    void InstallFrameSyncCallbacks(void (*afterScriptUpdate)(), void (*afterScriptLateUpdate)())
    {
        PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
        loop.slots[PlayerLoopCallbacks::kPreLateUpdateEndGraphicsJobsAfterScriptUpdate] = afterScriptUpdate;
        loop.slots[PlayerLoopCallbacks::kPostLateUpdateEndGraphicsJobsAfterScriptLateUpdate] = afterScriptLateUpdate;
    }
}

void InstallSelectedGraphicsAPIHook()
{
    GfxDeviceSetupHooks hooks = GetGfxDeviceSetupHooks();
    hooks.getSelectedGraphicsAPI = &SelectedGraphicsAPI;
    hooks.installFrameSyncCallbacks = &InstallFrameSyncCallbacks;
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
