// What the player's start-up and shutdown and the shell's entry points ask of the rest of the
// engine, as one interface. The player installs the engine's implementation; tests install one
// that records the calls. Each default body is the stand-in of a service that is not built yet:
// it reports its name through Called, does nothing and answers success.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"

class AsyncOperation;

// The player settings these services read; the defaults while no settings are loaded.
struct PlayerSettingsValues
{
    static const int kMaxGraphicsAPIs = 8;
    // Graphics interfaces in order of preference: 8 OpenGL ES 2, 11 OpenGL ES 3, 16 Metal.
    int32_t graphicsAPIs[kMaxGraphicsAPIs] = {};
    int32_t graphicsAPICount = 0;
    bool splashScreenEnabled = false;
    bool disableOldInputManagerSupport = false;
    // The event-based input system gets the platform's own device back end.
    bool enableNativePlatformBackendsForNewInputSystem = false;
    // The player keeps running while the application is not active.
    bool runInBackground = false;
    // The shell does not pause the player when the application resigns active.
    bool iosUseCustomAppBackgroundBehavior = false;
    // Hz; 0 leaves the accelerometer off.
    int32_t accelerometerFrequency = 60;
    bool useOSAutorotation = true;
    // Edges whose system gestures are deferred: 1 top, 2 left, 4 bottom, 8 right.
    int32_t deferSystemGesturesMode = 0;
    bool hideHomeButton = false;
    // Orientations auto-rotation may choose: 1 portrait, 2 portrait upside down, 4 landscape left,
    // 8 landscape right.
    int32_t allowedAutorotationMask = 15;
    // 0 portrait, 1 portrait upside down, 2 landscape right, 3 landscape left, 4 auto-rotation.
    int32_t defaultScreenOrientation = 4;
};

// Messages sent to every active game object.
enum PlayerMessage
{
    kPlayerMessageApplicationQuit,
    kPlayerMessageApplicationPause,
    kPlayerMessageApplicationFocus,
};

class PlayerCoreServices
{
public:
    virtual ~PlayerCoreServices() {}

    // Runtime start-up and shutdown.
    virtual void InitializeMainThreadMemory() { Called("InitializeMainThreadMemory"); }
    virtual void CreateFileSystem() { Called("CreateFileSystem"); }
    virtual void RunInitializers() { Called("RunInitializers"); }
    virtual void RunCleanups() { Called("RunCleanups"); }
    // Destroys the file system and sets the current directory to "".
    virtual void DestroyFileSystem() { Called("DestroyFileSystem"); }
    virtual void ReleasePlayerLoopStorage() { Called("ReleasePlayerLoopStorage"); }
    // Frame maintenance with clean-up on every allocator, the log hooks, the main thread's allocators.
    virtual void ReleaseAllMemory() { Called("ReleaseAllMemory"); }

    // The engine without graphics.
    virtual void SetCurrentDirectory(const core::string& path);
    virtual void CreatePersistentStore() { Called("CreatePersistentStore"); }
    virtual void AddResourcePathRemap(const core::string& resourceName, const core::string& path);
    // The engine core: jobs, classes, messages, reading, modules, managers; false when it cannot start.
    virtual bool InitializeEngineNoGraphics() { return Called("InitializeEngineNoGraphics"); }
    // True when the archive exists and was mounted over the data folder.
    virtual bool MountPlayerDataArchive(const core::string& dataFolder, const core::string& archivePath);
    virtual bool FileExistsAtPath(const core::string& path);
    // The managers needed without graphics; an error text, empty on success.
    virtual core::string LoadGlobalManagers(const char* path);

    // The engine with graphics.
    virtual bool CreateGfxDevice() { return Called("CreateGfxDevice"); }
    virtual void DestroyGfxDevice() { Called("DestroyGfxDevice"); }
    // Graphics statics, built-in resources, default shaders; false when graphics cannot start.
    virtual bool InitializeEngineGraphics() { return Called("InitializeEngineGraphics"); }
    // A reason when the device cannot run the player, else empty.
    virtual core::string CheckGPUSupport()
    {
        Called("CheckGPUSupport");
        return core::string();
    }
    virtual core::string LoadGameManagerAssets(const char* managersPath, const char* assetsPath);
    // sRGB writes for the active colour space.
    virtual void ApplyColorSpaceSRGBWrite() { Called("ApplyColorSpaceSRGBWrite"); }
    // Shader time values and sRGB writes for the colour space.
    virtual void FinishGraphicsStart() { Called("FinishGraphicsStart"); }
    virtual void ReleaseGraphicsResources() { Called("ReleaseGraphicsResources"); }
    virtual void BeginFrameStats() { Called("BeginFrameStats"); }
    virtual void AcquireGfxThreadOwnership() { Called("AcquireGfxThreadOwnership"); }

    // The first scene.
    virtual void CreateEmptyActiveScene() { Called("CreateEmptyActiveScene"); }
    // A VR device showing its own splash screen takes the first scene over.
    virtual bool StartVRSplashScreen()
    {
        Called("StartVRSplashScreen");
        return false;
    }
    // Synchronously (null once loaded), or the started operation with one reference for the caller.
    virtual AsyncOperation* LoadFirstScene(bool async);

    // The frame.
    virtual void SetBatchMode(bool batchMode);
    virtual void PlayerLoop() { Called("PlayerLoop"); }
    virtual void PlayerRenderFrame() { Called("PlayerRenderFrame"); }
    virtual void IntegratePreloadOperations() { Called("IntegratePreloadOperations"); }
    // The splash has reached its fade (or its end): the first scene may complete behind it.
    virtual bool IsSplashScreenRunning()
    {
        Called("IsSplashScreenRunning");
        return false;
    }
    // Also advances the splash screen.
    virtual bool IsSplashScreenFinished() { return Called("IsSplashScreenFinished"); }
    // The splash clock stands while the first scene integrates.
    virtual void SetSplashScreenWaitingForScene(bool waiting);
    virtual void InitializeInput() { Called("InitializeInput"); }
    virtual void ResetTouches() { Called("ResetTouches"); }
    virtual void UpdateTouchSnapshot() { Called("UpdateTouchSnapshot"); }
    virtual void ShutdownInput() { Called("ShutdownInput"); }

    // Settings, managers and devices.
    virtual const PlayerSettingsValues* GetPlayerSettings();
    virtual bool HasBuildSettings() { return Called("HasBuildSettings"); }
    virtual bool HasVRDevice()
    {
        Called("HasVRDevice");
        return false;
    }
    // A VR device may refuse a pause-state change.
    virtual bool VRRefusesPause(int32_t state);
    virtual void NotifyVRPause(bool paused);

    // Messages and scripts.
    virtual void SendToActiveGameObjects(PlayerMessage message, bool value);
    virtual bool StartManagedRuntime(const core::string& managedFolder);
    virtual void ShutdownManagedRuntime() { Called("ShutdownManagedRuntime"); }
    // "Internal_ApplicationWantsToQuit": whether the scripts let the application quit.
    virtual bool ScriptsWantToQuit() { return Called("ScriptsWantToQuit"); }
    virtual void CallScriptApplicationQuit() { Called("CallScriptApplicationQuit"); }
    virtual void CallScriptLowMemory() { Called("CallScriptLowMemory"); }
    virtual void CallScriptFocusChanged(bool focused);
    virtual void RecreateScriptDisplayList(void* const* handles, int count);
    virtual void CallScriptDisplaysUpdated() { Called("CallScriptDisplaysUpdated"); }

    // The input manager's quit flags (quit requested, exit requested) and exit code.
    virtual bool IsQuitRequested()
    {
        Called("IsQuitRequested");
        return false;
    }
    virtual bool IsExitRequested()
    {
        Called("IsExitRequested");
        return false;
    }
    virtual void SetQuitFlags(bool quit, bool exit, int32_t exitCode);

    // Pause and focus.
    virtual void PauseAudioAndDirector(bool paused);
    virtual void MarkTimeManagerPaused() { Called("MarkTimeManagerPaused"); }
    virtual void SetPointerOutsideWindow() { Called("SetPointerOutsideWindow"); }
    virtual void SetCursorLockSuspended(int32_t bit, bool suspended);
    virtual void StopAllAudio() { Called("StopAllAudio"); }
    // Requested cursor lock none, suspended as while paused.
    virtual void ResetCursorLock() { Called("ResetCursorLock"); }
    virtual void SavePreferences() { Called("SavePreferences"); }

    // Quit and clean-up.
    virtual void StopLoadingAndUnloadScenes() { Called("StopLoadingAndUnloadScenes"); }
    virtual void DestroyPreloadManager() { Called("DestroyPreloadManager"); }
    virtual void DestroyWorldForShutdown() { Called("DestroyWorldForShutdown"); }
    // Class-attribute, managed-attribute and execution-order tables; message handler; class clean-ups.
    virtual void ReleaseClassTables() { Called("ReleaseClassTables"); }
    virtual void CleanupModules() { Called("CleanupModules"); }
    // Cached built-in GPU resources and the render-buffer manager.
    virtual void ReleaseBuiltinGPUResources() { Called("ReleaseBuiltinGPUResources"); }
    virtual void StopBatchDelete() { Called("StopBatchDelete"); }
    virtual void DestroyScreenManager() { Called("DestroyScreenManager"); }
    virtual void CleanupJobQueues() { Called("CleanupJobQueues"); }
    virtual void DestroyPersistentStore() { Called("DestroyPersistentStore"); }
    virtual void StopAsyncReadManager() { Called("StopAsyncReadManager"); }
    virtual void CleanupJobSystem() { Called("CleanupJobSystem"); }
    virtual void MarkSerializationShutDown() { Called("MarkSerializationShutDown"); }

    // A modal prompt that returns once answered.
    virtual void ShowDebugDialog(const char* message);

    // The asset-catalog file system under "res:".
    virtual void MountAssetCatalog() { Called("MountAssetCatalog"); }
    virtual void UnmountAssetCatalog() { Called("UnmountAssetCatalog"); }

protected:
    // Every stand-in body reports its service here; answers true.
    virtual bool Called(const char* /*service*/) { return true; }
};

// The installed services; never null (the stand-ins until the player installs its own).
PlayerCoreServices& GetPlayerCoreServices();
// Null restores the stand-ins. The caller keeps the object alive while it is installed.
void SetPlayerCoreServices(PlayerCoreServices* services);
