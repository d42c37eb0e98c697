// The player core services as the engine provides them. The calls not overridden here keep the
// stand-in bodies of PlayerCoreServices.
#pragma once

#include "Runtime/Player/PlayerCoreServices.h"

class EnginePlayerCoreServices : public PlayerCoreServices
{
public:
    void InitializeMainThreadMemory() override;
    // The audio module's application pause (the director follows the player's pause callbacks).
    void PauseAudioAndDirector(bool paused) override;
    void CreateFileSystem() override;
    void RunInitializers() override;
    void RunCleanups() override;
    void DestroyFileSystem() override;
    void ReleasePlayerLoopStorage() override;
    void ReleaseAllMemory() override;

    // The managed runtime with every internal call of the build registered; its assemblies are
    // loaded later, by the script manager read with the global managers.
    bool StartManagedRuntime(const core::string& managedFolder) override;
    void ShutdownManagedRuntime() override;

    void MountAssetCatalog() override;
    void UnmountAssetCatalog() override;
    void SetCurrentDirectory(const core::string& path) override;
    void CreatePersistentStore() override;
    void AddResourcePathRemap(const core::string& resourceName, const core::string& path) override;
    bool InitializeEngineNoGraphics() override;
    void StopBatchDelete() override;
    bool MountPlayerDataArchive(const core::string& dataFolder, const core::string& archivePath) override;
    bool FileExistsAtPath(const core::string& path) override;
    core::string LoadGlobalManagers(const char* path) override;

    // The loaded player settings (the defaults until they are read from data), with the build's
    // default list of rendering interfaces (Metal, OpenGL ES 3, OpenGL ES 2).
    const PlayerSettingsValues* GetPlayerSettings() override;
    bool CreateGfxDevice() override;
    void DestroyGfxDevice() override;
    bool InitializeEngineGraphics() override;
    core::string LoadGameManagerAssets(const char* managersPath, const char* assetsPath) override;
    void ReleaseGraphicsResources() override;
    void BeginFrameStats() override;
    void AcquireGfxThreadOwnership() override;

    // The managed display list: LudexEngine.Display's RecreateDisplayList and FireDisplaysUpdated.
    void RecreateScriptDisplayList(void* const* handles, int count) override;
    void CallScriptDisplaysUpdated() override;

    void CreateEmptyActiveScene() override;
    AsyncOperation* LoadFirstScene(bool async) override;

    void SetBatchMode(bool batchMode) override;
    void InitializeInput() override;
    void ResetTouches() override;
    void UpdateTouchSnapshot() override;
    void ShutdownInput() override;
    void DestroyScreenManager() override;
    void PlayerLoop() override;
    void PlayerRenderFrame() override;
    void IntegratePreloadOperations() override;
    // The splash screen: running once it fades (the first scene may then complete), finished when done,
    // its clock paused while the first scene integrates. Before the first scene, frames draw the splash
    // when it is enabled.
    bool IsSplashScreenRunning() override;
    bool IsSplashScreenFinished() override;
    void SetSplashScreenWaitingForScene(bool waiting) override;

    bool HasBuildSettings() override;
    // The current legacy VR device decides on pause changes and hears them.
    bool HasVRDevice() override;
    bool VRRefusesPause(int32_t state) override;
    void NotifyVRPause(bool paused) override;
    // The current VR device's own splash screen, when it has one to show.
    bool StartVRSplashScreen() override;
    void SendToActiveGameObjects(PlayerMessage message, bool value) override;
    bool IsQuitRequested() override;
    bool IsExitRequested() override;
    void SetQuitFlags(bool quit, bool exit, int32_t exitCode) override;
    void MarkTimeManagerPaused() override;
    void SavePreferences() override;

    // The scripts' application calls: the quit vote (true when nothing votes), quit, low memory
    // and focus.
    bool ScriptsWantToQuit() override;
    void CallScriptApplicationQuit() override;
    void CallScriptLowMemory() override;
    void CallScriptFocusChanged(bool focused) override;
    // The audio sources, and the screen manager's pointer and cursor lock.
    void StopAllAudio() override;
    void SetPointerOutsideWindow() override;
    void SetCursorLockSuspended(int32_t bit, bool suspended) override;
    void ResetCursorLock() override;
    // The device's capabilities; the shader time values and sRGB writes once the managers are read.
    core::string CheckGPUSupport() override;
    void FinishGraphicsStart() override;
    void ApplyColorSpaceSRGBWrite() override;
    // The render-buffer manager with its temporary textures and buffers.
    void ReleaseBuiltinGPUResources() override;

    void StopLoadingAndUnloadScenes() override;
    void DestroyPreloadManager() override;
    void DestroyWorldForShutdown() override;
    void ReleaseClassTables() override;
    void CleanupModules() override;
    void CleanupJobQueues() override;
    void DestroyPersistentStore() override;
    void StopAsyncReadManager() override;
    void CleanupJobSystem() override;

    void ShowDebugDialog(const char* message) override;
};

// The graphics start-up asks the shell which rendering interface it chose.
void InstallSelectedGraphicsAPIHook();
// A deep link the player settings receive reaches the scripts' Application.deepLinkActivated.
void InstallDeepLinkScriptCall();
