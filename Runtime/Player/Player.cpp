/*
 * Takes the player up and down in stages, where a stage that fails returns false and skips the
 * rest of its own steps. The work is done behind PlayerCoreServices; what lives here is the order
 * of the calls and a few process-wide flags that make repeated calls harmless.
 * PlayerInitEngineNoGraphics and PlayerInitEngineGraphics wrap the matching InitializeEngine
 * functions and add the loading of the global managers and their assets. PlayerCleanup asks
 * PlayerWantsToQuit first, then takes the engine down through CleanupEngine, which ends graphics
 * on the way.
 */
#include "Runtime/Player/Player.h"

#include <cstdlib>

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/DynamicResolutionScaler.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Player/PlayerCoreLoopSteps.h"
#include "Runtime/Player/PlayerCoreServices.h"
#include "Runtime/Player/PlayerProfilerMarkers.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/LudexVersion.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    bool s_RuntimeStarted = false;
    bool s_GraphicsInitialized = false;
    bool s_NativeDebuggerPromptShown = false;
    bool s_ManagedDebuggerPromptShown = false;
    // Holds a PlayerPauseState value.
    int32_t s_PauseState = kPlayerRunning;

    const BootConfigParameter<bool> kWaitForNativeDebugger("wait-for-native-debugger", false);
    const BootConfigParameter<bool> kWaitForManagedDebugger("wait-for-managed-debugger", false);
}

// External linkage comes from the extern declarations in the header; a const at namespace scope
// would otherwise be private to this source file.
const BootConfigParameter<bool> kHttpFileSystemEnable("http-filesystem-enable", false);
const BootConfigParameter<const char*> kHttpFileSystemPrefix("http-filesystem-prefix", "");
const BootConfigParameter<const char*> kHttpFileSystemApiKey("http-filesystem-apikey", "");
const BootConfigParameter<const char*> kHttpFileSystemPubKey("http-filesystem-pubkey", "");

void RuntimeInitialize()
{
    if (s_RuntimeStarted)
        return;
    // Comes before the services, so the id is set by the time the initializers run.
    SetMainThreadID();
    s_RuntimeStarted = true;
    PlayerCoreServices& services = GetPlayerCoreServices();
    services.InitializeMainThreadMemory();
    services.CreateFileSystem();
    services.RunInitializers();
}

void RuntimeCleanup()
{
    if (!s_RuntimeStarted)
        return;
    // Cleared before the teardown, so IsRuntimeStarted already answers false inside the cleanups
    // and a nested call returns at once.
    s_RuntimeStarted = false;
    PlayerCoreServices& services = GetPlayerCoreServices();
    // The cleanups run while the file system and memory still exist; memory goes last because the
    // steps before it may still use it.
    services.RunCleanups();
    services.DestroyFileSystem();
    services.ReleasePlayerLoopStorage();
    services.ReleaseAllMemory();
}

bool IsRuntimeStarted()
{
    return s_RuntimeStarted;
}

void RegisterDefaultResourceFiles(const core::string& applicationFolder)
{
    PlayerCoreServices& services = GetPlayerCoreServices();
    services.AddResourcePathRemap(core::string("library/ludex default resources"),
        AppendPathName(applicationFolder.view(), "Data/ludex default resources"));
    // Only the lookup key is lowered: "resources/ludex_builtin_extra" leads to
    // "Resources/ludex_builtin_extra". The target keeps its capital, which matters on a
    // case-sensitive file system.
    core::string extra("Resources/ludex_builtin_extra");
    ToLowerInPlace(extra);
    services.AddResourcePathRemap(extra, core::string("Resources/ludex_builtin_extra"));
}

bool InitializeEngineNoGraphics()
{
    SetMainThreadID();
    if (!GetPlayerCoreServices().InitializeEngineNoGraphics())
        return false;
    // Registered only after the engine is up, because registration asks engine managers, such as
    // the one for custom render textures, for their "has work" words.
    RegisterPlayerCoreLoopSteps();
    return true;
}

void WaitForNativeDebuggerIfRequested()
{
    if (s_NativeDebuggerPromptShown || !kWaitForNativeDebugger.Get())
        return;
    GetPlayerCoreServices().ShowDebugDialog("You can attach a native debugger now if you want");
    // Set only once the prompt was shown; a call that found the option off leaves it false, so a
    // later call checks again.
    s_NativeDebuggerPromptShown = true;
}

void WaitForManagedDebuggerIfRequested()
{
    // The environment variable counts by its presence alone: a value of "0" asks for the prompt
    // too.
    if (s_ManagedDebuggerPromptShown ||
        (std::getenv("LUDEX_GIVE_CHANCE_TO_ATTACH_DEBUGGER") == nullptr && !kWaitForManagedDebugger.Get()))
        return;
    GetPlayerCoreServices().ShowDebugDialog("You can attach a managed debugger now if you want");
    s_ManagedDebuggerPromptShown = true;
}

bool PlayerInitEngineNoGraphics(const core::string& dataFolder, const core::string& applicationFolder)
{
    PlayerMarkers::Scope marker(PlayerMarkers::gInitializePlayer);
    PlayerCoreServices& services = GetPlayerCoreServices();
    WaitForNativeDebuggerIfRequested();
    services.SetCurrentDirectory(dataFolder);
    services.CreatePersistentStore();
    // The remaps are in place before the engine initialises, so whatever it loads can already use
    // them.
    RegisterDefaultResourceFiles(applicationFolder);
    if (!InitializeEngineNoGraphics())
    {
        ConsolePrintf("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }
    // Mounted before the check and the load below, so both run with the archive in place.
    services.MountPlayerDataArchive(dataFolder, AppendPathName(dataFolder.view(), "data.ludex3d"));
    if (!services.FileExistsAtPath(AppendPathName(dataFolder.view(), "globalgamemanagers")))
    {
        ConsolePrintf("No GlobalGameManagers file was found at %s, quitting player!\n", dataFolder.c_str());
        return false;
    }
    // An empty string means success; any other is the message to print.
    const core::string error = services.LoadGlobalManagers("globalgamemanagers");
    if (!error.empty())
    {
        ConsolePrintf("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }
    GlobalCallbacks::Get().didLoadGlobalManagers.Invoke();
    return true;
}

bool InitializeEngineGraphics()
{
    if (s_GraphicsInitialized)
        return true;
    ConsolePrintf("Initialize engine version: %s\n", GetVersionText());
    if (!GetPlayerCoreServices().InitializeEngineGraphics())
        return false;
    // The global pass context lives while graphics are up: a restart starts from a fresh one.
    CreateGlobalPassContext();
    // Made now rather than at the first scaled size, so the device has its first frame record.
    DynamicResolutionScaler::EnsureCreated();
    InstallDynamicFrameBufferSource();
    // Set before the callback, so a listener sees IsGraphicsInitialized as true and a nested call
    // returns early. A failure above leaves it false, and the next call tries again.
    s_GraphicsInitialized = true;
    GetPlayerCoreServices().ApplyColorSpaceSRGBWrite();
    GlobalCallbacks::Get().didInitializeGraphics.Invoke();
    return true;
}

bool IsGraphicsInitialized()
{
    return s_GraphicsInitialized;
}

bool PlayerInitEngineGraphics(core::string* failedFile)
{
    PlayerMarkers::Scope marker(PlayerMarkers::gInitializeGraphics);
    PlayerCoreServices& services = GetPlayerCoreServices();
    if (!InitializeEngineGraphics())
    {
        ConsolePrintf("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    // From here on a failure leaves graphics initialised, so CleanupEngineGraphics still has work
    // to do.
    const core::string reason = services.CheckGPUSupport();
    if (!reason.empty())
    {
        ConsolePrintf("PlayerInitEngineGraphics: GPU not supported; %s\n", reason.c_str());
        return false;
    }
    WaitForManagedDebuggerIfRequested();
    const core::string error = services.LoadGameManagerAssets("globalgamemanagers", "globalgamemanagers.assets");
    if (!error.empty())
    {
        // Written for this failure alone; the earlier ones leave the caller's string untouched.
        if (failedFile)
            *failedFile = "globalgamemanagers.assets";
        ConsolePrintf("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    services.FinishGraphicsStart();
    GlobalCallbacks::Get().didLoadGameManagerAssets.Invoke();
    return true;
}

AsyncOperation* PlayerStartFirstScene(bool async)
{
    PlayerMarkers::Scope marker(PlayerMarkers::gLoadFirstScene);
    PlayerCoreServices& services = GetPlayerCoreServices();
    // Made before the callback, so listeners already have an active scene.
    services.CreateEmptyActiveScene();
    GlobalCallbacks::Get().beforeFirstSceneLoad.Invoke();
    if (services.HasVRDevice() && services.StartVRSplashScreen())
        return nullptr;
    return services.LoadFirstScene(async);
}

bool PlayerWantsToQuit(bool forced)
{
    PlayerCoreServices& services = GetPlayerCoreServices();
    // Without player settings the quit is accepted at once, with no message to objects or scripts.
    if (services.GetPlayerSettings() == nullptr)
        return true;
    services.SetQuitFlags(true, true, 0);
    services.SendToActiveGameObjects(kPlayerMessageApplicationQuit, false);
    // The scripts are asked even when the quit is forced, but then their refusal is ignored.
    // Unforced, a refusal lowers the flags, and the test below cancels the quit unless one is up
    // again.
    if (!services.ScriptsWantToQuit() && !forced)
        services.SetQuitFlags(false, false, 0);
    if (!forced && !services.IsQuitRequested() && !services.IsExitRequested())
        return false;
    services.CallScriptApplicationQuit();
    services.StopAllAudio();
    services.SetPointerOutsideWindow();
    services.ResetCursorLock();
    services.StopLoadingAndUnloadScenes();
    return true;
}

bool PlayerCleanup(bool forced)
{
    // Stored directly, so no notification, audio or cursor change goes with it.
    SetPlayerPauseState(kPlayerPaused);
    if (!PlayerWantsToQuit(forced))
    {
        SetPlayerPauseState(kPlayerRunning);
        return false;
    }
    // The quit can no longer be cancelled from here; listeners run before any service is taken
    // down.
    GlobalCallbacks::Get().playerQuit.Invoke();
    PlayerCoreServices& services = GetPlayerCoreServices();
    services.DestroyPreloadManager();
    services.SavePreferences();
    services.ShutdownInput();
    // Runs ahead of the managed runtime and job system shutdown, so the world is destroyed while
    // both still exist.
    CleanupEngine();
    services.DestroyPersistentStore();
    services.StopAsyncReadManager();
    services.ShutdownManagedRuntime();
    services.CleanupJobSystem();
    services.MarkSerializationShutDown();
    return true;
}

void CleanupEngine()
{
    PlayerCoreServices& services = GetPlayerCoreServices();
    services.AcquireGfxThreadOwnership();
    services.DestroyWorldForShutdown();
    services.ReleaseClassTables();
    services.CleanupModules();
    services.ReleaseBuiltinGPUResources();
    // Follows the world and the built-in GPU resources, which are thus released while graphics are
    // still up.
    CleanupEngineGraphics();
    services.StopBatchDelete();
    services.DestroyScreenManager();
    services.CleanupJobQueues();
}

void CleanupEngineGraphics()
{
    if (!s_GraphicsInitialized)
        return;
    GetPlayerCoreServices().ReleaseGraphicsResources();
    DestroyGlobalPassContext();
    UninstallDynamicFrameBufferSource();
    s_GraphicsInitialized = false;
}

int32_t GetPlayerPause()
{
    return s_PauseState;
}

void SetPlayerPauseState(int32_t state)
{
    s_PauseState = state;
}

void SetPlayerPause(int32_t state, bool sendCallbacks)
{
    PlayerCoreServices& services = GetPlayerCoreServices();
    if (services.HasVRDevice() && services.VRRefusesPause(state))
        return;
    const int32_t current = GetPlayerPause();
    // Going from 2 to 1 is ignored, since the player is already paused; going from 1 to 2 passes
    // and sends the notification that state 1 withheld.
    if (state == current || (state == kPlayerPausedWithoutNotification && current == kPlayerPaused) ||
        !services.HasBuildSettings())
        return;
    services.PauseAudioAndDirector(state != kPlayerRunning);
    services.MarkTimeManagerPaused();
    if (state == kPlayerPaused)
        services.SetPointerOutsideWindow();
    services.SetCursorLockSuspended(1, state != kPlayerRunning);
    // Stored before the callbacks, so a listener that calls GetPlayerPause reads the new state.
    SetPlayerPauseState(state);
    if ((state == kPlayerRunning || state == kPlayerPaused) && sendCallbacks)
    {
        GlobalCallbacks::Get().playerPause.Invoke(state == kPlayerPaused);
        if (services.HasVRDevice())
            services.NotifyVRPause(state == kPlayerPaused);
    }
}

// Resets flags and releases nothing. Called with graphics still up, it would make
// CleanupEngineGraphics return early and leave their resources held.
void ForgetPlayerCoreState()
{
    s_RuntimeStarted = false;
    s_GraphicsInitialized = false;
    s_NativeDebuggerPromptShown = false;
    s_ManagedDebuggerPromptShown = false;
    s_PauseState = kPlayerRunning;
}
