#include "PlatformDependent/iPhonePlayer/EnginePlayerCoreServices.h"

#include "PlatformDependent/iPhonePlayer/RenderSurfaceBridge.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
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
    hooks.notifyGfxInited = &LudexGfxInitedCallback;
    SetGfxDeviceSetupHooks(hooks);
    InstallRenderSurfaceBridgeHooks();
}

const PlayerSettingsValues* EnginePlayerCoreServices::GetPlayerSettings()
{
    static PlayerSettingsValues s_Settings = [] {
        PlayerSettingsValues settings;
        const int32_t apis[3] = {16, 11, 8};
        for (int i = 0; i < 3; ++i)
            settings.graphicsAPIs[i] = apis[i];
        settings.graphicsAPICount = 3;
        return settings;
    }();
    return &s_Settings;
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
    if (BuiltinResourceManager* builtins = GetBuiltinResourceManager())
        builtins->DestroyLoadedResources();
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
