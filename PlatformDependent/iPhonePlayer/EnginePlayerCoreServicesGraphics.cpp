/*
 * Connects the player core to the graphics device: it fills the device's start-up hooks, gathers
 * the settings the player reads, and creates, drives and tears down the device.
 * InstallSelectedGraphicsAPIHook belongs before CreateGfxDevice, because the graphics start-up
 * asks through those hooks which interface the shell chose. GetPlayerSettings merges build
 * settings, splash state and player settings into one static record that its callers share.
 */
#include "PlatformDependent/iPhonePlayer/EnginePlayerCoreServices.h"

#include <algorithm>
#include <vector>

#include "PlatformDependent/iPhonePlayer/RenderSurfaceBridge.h"
#include "PlatformDependent/iPhonePlayer/ShellServices.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GPUFence.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Player/EngineSplashScreen.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/Plugins.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
    int SelectedGraphicsAPI()
    {
        return GetShellServices()->SelectedRenderingAPI();
    }

    // Each callback takes over its slot in the shared loop table, so whatever stood in that slot
    // before is no longer called.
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

    void ActivateBackBuffer()
    {
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    }

    // The device recreating its resources: every texture leaves the device and is uploaded again.
    void ReloadAllTextures()
    {
        Texture::ReloadAll(true, true, false);
    }
}

void InstallSelectedGraphicsAPIHook()
{
    // The current hooks are copied, changed and stored back whole, so a hook not assigned here
    // keeps the value it had.
    GfxDeviceSetupHooks hooks = GetGfxDeviceSetupHooks();
    hooks.getSelectedGraphicsAPI = &SelectedGraphicsAPI;
    hooks.installFrameSyncCallbacks = &InstallFrameSyncCallbacks;
    hooks.notifyGfxInited = &NotifyShellGfxInited;
    hooks.activateBackBuffer = &ActivateBackBuffer;
    hooks.activateRenderSurfaces = &SetRenderTargetsDirect;
    hooks.createGPUFenceManager = &GPUFenceManager::Create;
    hooks.retireCompletedGPUFences = &GPUFenceManager::UpdateCurrent;
    hooks.destroyGPUFenceManager = &GPUFenceManager::Destroy;
    hooks.reloadAllTextures = &ReloadAllTextures;
    hooks.recreateAllRenderTextures = &RenderTexture::ReleaseAll;
    hooks.dispatchPluginRenderEvent = &IssuePluginRenderEvent;
    SetGfxDeviceSetupHooks(hooks);
    InstallRenderSurfaceBridgeHooks();
}

// The returned pointer is the same on each call, and the next call overwrites what it points to. A
// caller that needs a stable value copies the field, not the pointer.
const PlayerSettingsValues* EnginePlayerCoreServices::GetPlayerSettings()
{
    // Read again on each call: the settings are loaded after the player starts asking.
    static PlayerSettingsValues s_Settings;
    // Collected in a fresh local first, so a source that is not loaded yet leaves the defaults of
    // PlayerSettingsValues, not values from an earlier call.
    PlayerSettingsValues read;
    // The interfaces the build was made for, from the build settings (none before they load).
    if (const BuildSettings* build = GetBuildSettings())
    {
        const std::vector<int32_t>& apis = build->GetGraphicsAPIs();
        // Entries beyond kMaxGraphicsAPIs are dropped, which keeps the copy below inside the fixed
        // array. An empty list gives a count of 0.
        read.graphicsAPICount = int32_t(std::min(apis.size(), size_t(PlayerSettingsValues::kMaxGraphicsAPIs)));
        std::copy_n(apis.begin(), read.graphicsAPICount, read.graphicsAPIs);
    }
    read.splashScreenEnabled = EngineSplashScreen::IsEnabled();
    if (const PlayerSettings* loaded = GetPlayerSettingsPtr())
    {
        read.disableOldInputManagerSupport = loaded->disableOldInputManagerSupport;
        read.enableNativePlatformBackendsForNewInputSystem = loaded->enableNativePlatformBackendsForNewInputSystem;
        read.runInBackground = loaded->runInBackground;
        read.iosUseCustomAppBackgroundBehavior = loaded->iosUseCustomAppBackgroundBehavior;
        read.accelerometerFrequency = loaded->accelerometerFrequency;
        read.useOSAutorotation = loaded->useOSAutorotation;
        read.deferSystemGesturesMode = loaded->deferSystemGesturesMode;
        read.hideHomeButton = loaded->hideHomeButton;
        // Portrait is bit 1, upside down 2, landscape left 4 and landscape right 8: portrait with
        // landscape right gives 1 + 8 = 9. ApplyScreenSettings in LibEntryPoint.cpp unpacks the
        // same bits, so both change together.
        read.allowedAutorotationMask = (loaded->allowedAutorotateToPortrait ? 1 : 0) |
            (loaded->allowedAutorotateToPortraitUpsideDown ? 2 : 0) |
            (loaded->allowedAutorotateToLandscapeRight ? 8 : 0) | (loaded->allowedAutorotateToLandscapeLeft ? 4 : 0);
        read.defaultScreenOrientation = loaded->defaultScreenOrientation;
    }
    s_Settings = read;
    return &s_Settings;
}

bool EnginePlayerCoreServices::CreateGfxDevice()
{
    ApplyFrameTimingStatsSetting();
    ApplyFinalBlitAlphaSetting();
    // Without a rendering interface the player runs without a device: the do-nothing one answers.
    if (GetShellServices()->SelectedRenderingAPI() == 0)
    {
        // Only the capabilities are filled in and the call still reports success, so
        // LudexInitGraphics goes on instead of ending the process.
        InitNullGfxDeviceCaps(GetGraphicsCaps());
        return true;
    }
    // The gamut source is set before the device is initialised, so it is already in place during
    // creation.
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
    Shader::UnloadDefaultShaders();
    // Outside direct mode, device jobs can still be under way after the two releases above, so the
    // call returns only once they are done.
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
