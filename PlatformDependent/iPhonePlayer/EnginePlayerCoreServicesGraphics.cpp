#include "PlatformDependent/iPhonePlayer/EnginePlayerCoreServices.h"

#include "PlatformDependent/iPhonePlayer/RenderSurfaceBridge.h"
#include "PlatformDependent/iPhonePlayer/ShellServices.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GPUFence.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Player/EngineSplashScreen.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Resources/BuiltinResourceManager.h"

namespace
{
    int SelectedGraphicsAPI()
    {
        return GetShellServices()->SelectedRenderingAPI();
    }

    void InstallFrameSyncCallbacks(void (*afterScriptUpdate)(), void (*afterScriptLateUpdate)())
    {
        PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
        loop.slots[PlayerLoopCallbacks::kPreLateUpdateEndGraphicsJobsAfterScriptUpdate] = afterScriptUpdate;
        loop.slots[PlayerLoopCallbacks::kPostLateUpdateEndGraphicsJobsAfterScriptLateUpdate] = afterScriptLateUpdate;
    }

    void NotifyShellGfxInited()
    {
        GetShellServices()->GfxInited();
    }
}

void InstallSelectedGraphicsAPIHook()
{
    GfxDeviceSetupHooks hooks = GetGfxDeviceSetupHooks();
    hooks.getSelectedGraphicsAPI = &SelectedGraphicsAPI;
    hooks.installFrameSyncCallbacks = &InstallFrameSyncCallbacks;
    hooks.notifyGfxInited = &NotifyShellGfxInited;
    hooks.createGPUFenceManager = &GPUFenceManager::Create;
    hooks.retireCompletedGPUFences = &GPUFenceManager::UpdateCurrent;
    hooks.destroyGPUFenceManager = &GPUFenceManager::Destroy;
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
    // The splash switch follows the loaded player settings.
    s_Settings.splashScreenEnabled = EngineSplashScreen::IsEnabled();
    return &s_Settings;
}

bool EnginePlayerCoreServices::CreateGfxDevice()
{
    // Without a rendering interface the player runs without a device: the do-nothing one answers.
    if (GetShellServices()->SelectedRenderingAPI() == 0)
    {
        InitNullGfxDeviceCaps(GetGraphicsCaps());
        return true;
    }
    SetColorGamutSource(&GetPlayerColorGamutSource());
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
    if (GetGfxThreadingMode() != kGfxThreadingModeDirect)
        WaitForAllAsyncDeviceJobs();
}

void EnginePlayerCoreServices::BeginFrameStats()
{
    GetGfxDevice().BeginFrameStats();
}

void EnginePlayerCoreServices::AcquireGfxThreadOwnership()
{
    GetGfxDevice().AcquireThreadOwnership();
}
