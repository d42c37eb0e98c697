/*
 * Gives the app shell its entry points into the engine: start-up, frames, pause, focus, displays
 * and shutdown. Start-up runs LudexInitRuntime, LudexLoadEngine, LudexInitGraphics and
 * LudexLoadFirstScene in that order, and frame steps do work only after the last. s_EngineState
 * ties them together: most calls test it first and return without effect in the wrong state. The
 * statics have no lock, and the pause calls move themselves to the main thread. LudexCleanupEngine
 * ends the engine, while LudexShutdownPlayer puts the statics back for a new start.
 */
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "Modules/GameCenter/Public/GameCenterModule.h"
#include "Platform/UIKit/Device.h"
#include "Platform/UIKit/Output.h"
#include "Platform/UIKit/RunLoop.h"
#include "PlatformDependent/iPhoneFiles/PlayerPrefs.h"
#include "PlatformDependent/iPhonePlayer/ApplicationInfo.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/DeviceSettings.h"
#include "PlatformDependent/iPhonePlayer/PlayerNotices.h"
#include "PlatformDependent/iPhonePlayer/ShellServices.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Player/Player.h"
#include "Runtime/Player/PlayerCoreServices.h"
#include "Runtime/Player/SystemClipboard.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/LudexVersion.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
    // Goes from not loaded to loaded at the end of LudexLoadEngine, to running at the end of
    // LudexLoadFirstScene and to stopped in LudexCleanupEngine. LudexShutdownPlayer sets it back
    // to not loaded.
    LudexEngineState s_EngineState = kEngineNotLoaded;
    // Until this is true, RunEngineFrame draws splash frames instead of calling PlayerLoop.
    bool s_FirstSceneLoaded = false;
    // Owned here while non-null. The frame that finds it done, LudexCleanupEngine or
    // LudexShutdownPlayer releases it, and each clears the pointer so that it is released once.
    AsyncOperation* s_PendingFirstSceneOperation = nullptr;
    // Set by the two prepare calls when they have marked a notice, and used up by the next
    // LudexPause, which then does not send the pause message itself.
    bool s_PauseNotificationHandled = false;
    bool s_DeviceInputStarted = false;
    bool s_Focused = false;

    // A display keeps its index for as long as it is listed. Removing one leaves a null handle in
    // its slot, so readers of the first s_DisplayCount records must expect holes.
    DisplayRecord s_Displays[kMaxDisplayRecords];
    int s_DisplayCount = 0;

    LudexLogEntryHandler s_LogHandler = nullptr;
    void* s_LogHandlerData = nullptr;

    bool s_HasCrashTexts = false;
    // Allocated on the first store and reused afterwards. LudexShutdownPlayer clears only
    // s_HasCrashTexts and leaves the strings allocated.
    core::string* s_CrashTexts[3] = {};

    void ExitAtOnce(int status)
    {
        // _exit runs no exit handlers and does not flush stdio, so buffered output would be lost
        // without these two calls.
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(status);
    }
    // A replacement set through SetLudexExitFunction may return, which is why each caller of
    // FailStart returns right after it.
    LudexExitFunction s_Exit = &ExitAtOnce;

    // The engine's focus as the game services' screens take it.
    class EngineFocus : public GameCenter::IApplicationFocus
    {
    public:
        void SetFocused(bool focused) override { SetApplicationFocus(focused, false); }
    };
    EngineFocus s_EngineFocus;

    // A start-up failure: its line (and the file that could not be loaded), then the process ends
    // with status 1.
    void FailStart(const char* line, const core::string& failedFile = core::string())
    {
        plat::Printf("   %s\n", line);
        if (!failedFile.empty())
            plat::Printf("   cannot load %s\n", failedFile.c_str());
        s_Exit(1);
    }

    int ConsoleToLogHandler(int kind, const char* format, va_list arguments)
    {
        // A result of 1 leaves the text to the console's own output, and 0 keeps it off. A detail
        // line on a quiet console therefore reaches neither the handler nor the output.
        if (s_LogHandler == nullptr)
            return 1;
        // The host's handler gets the engine's details only while the console is verbose.
        if (kind == kConsoleKindDetail && !IsConsoleVerbose())
            return 0;
        // A handler that took the text keeps it off the standard output.
        return s_LogHandler(s_LogHandlerData, format, arguments) ? 0 : 1;
    }

    // Off the main thread the pause calls warn, then run on the main run loop.
    bool HandOffToMainThread(void (*function)(void*), void* argument)
    {
        // False tells the caller to carry on here. True means the work was posted, and the caller
        // must return without touching any state.
        if (Thread::IsMainThread())
            return false;
        plat::Printf("Warning: Calling LudexPause functions should be done on the main thread!");
        plat::RunLoop::Main().Post(function, argument);
        return true;
    }

    void PauseOnMainThread(void* argument)
    {
        // The pointer itself carries the flag, null for resume and non-null for pause, so no
        // storage has to outlive the post. The call enters LudexPause again, this time on the main
        // thread.
        LudexPause(argument != nullptr ? 1 : 0);
    }
    void PrepareForPauseOnMainThread(void*)
    {
        LudexPrepareForPause();
    }
    void PrepareForResumeOnMainThread(void*)
    {
        LudexPrepareForResume();
    }

    // Without a readable boot configuration the runtime starts with the defaults and the arguments.
    void UseDefaultBootConfig(const char* const* arguments, int count)
    {
        constexpr int kNoBootConfigLogLine = 167;
        LUDEX_LOG_AT(kLogModeScriptingWarning, "PlatformDependent/iPhonePlayer/LibEntryPoint", kNoBootConfigLogLine,
            "no boot config - using default values");
        GetBootConfig().Init(arguments, count);
    }

    void LoadBootConfig(int argc, const char* const* argv)
    {
        const core::string path = AppendPathName(AppendPathName(LudexGetBundlePath(), "Data").view(), "boot.config");
        // The program name is skipped: an argc of 3 passes argv + 1 with a count of 2, while an
        // argc of 1 or 0 passes null and 0.
        const char* const* arguments = argc > 1 ? argv + 1 : nullptr;
        const int count = argc > 1 ? argc - 1 : 0;
        struct stat info;
        const bool found = stat(path.c_str(), &info) == 0;
        // These two errors mean that there is no such file, which is a normal start, so it gets
        // the defaults without a read error.
        if (!found && (errno == ENOENT || errno == ENOTDIR))
        {
            UseDefaultBootConfig(arguments, count);
            return;
        }
        // One that is there but cannot be read goes the same way: the reader names a folder or a FIFO
        // itself, other failures (no permission) are named here.
        errno = 0;
        if (!GetBootConfig().InitFromFile(arguments, count, path.c_str()))
        {
            // Saved before anything else runs, since later library calls may change errno. It was
            // zeroed before the read, so a failure that sets no error prints "unknown error"
            // instead of a stale reason.
            const int error = errno;
            // The order of the test matters: info is filled only when stat succeeded, so its mode
            // may be read only once found is known to be true.
            if (!found || S_ISREG(info.st_mode))
                ConsolePrintf("LudexInitRuntime: the boot configuration %s cannot be read: %s\n", path.c_str(),
                    error ? std::strerror(error) : "unknown error");
            UseDefaultBootConfig(arguments, count);
        }
    }
}

void LudexInitRuntime(int argc, const char* const* argv)
{
    plat::Log("Built from '%s' branch, Version '%s', Build type '%s', Scripting Backend '%s'", GetBranchText(),
        GetVersionText(), "Release", "ostrel");
    RegisterSettingsBundleDefaults();
    // The boot configuration and the command line are read before RuntimeInitialize, so both are
    // available while the runtime starts.
    LoadBootConfig(argc, argv);
    ParseCommandLine(argc, argv);
    RuntimeInitialize();
    // The GUI's copy buffer is the general pasteboard.
    SetSystemClipboardBackend(&GetClipboardText, &SetClipboardText);
}

namespace
{
    // The player settings' allowed auto-rotation and default orientation reach the screen manager.
    void ApplyScreenSettings(const PlayerSettingsValues* settings)
    {
        if (settings == nullptr)
            return;
        ScreenManager& screen = GetScreenManager();
        const int32_t mask = settings->allowedAutorotationMask;
        // The setter takes landscape right before landscape left, so bit 8 is passed ahead of bit
        // 4. A mask of 9 arrives as true, false, true, false.
        screen.SetAllowedAutorotationsFromPlayerSettings((mask & 1) != 0, (mask & 2) != 0, (mask & 8) != 0,
            (mask & 4) != 0);
        if (settings->defaultScreenOrientation == 4)
            screen.RequestOrientation(5);
        else
            screen.RequestDefaultOrientation(settings->defaultScreenOrientation);
    }
}

// Starts the managed runtime, then the asset catalog, then the engine without graphics. A null
// path is taken as an empty one. On failure the state stays not loaded, so the later start-up
// steps return at once if the exit function comes back.
void LudexLoadEngine(const char* bundlePath)
{
    PlayerCoreServices& services = GetPlayerCoreServices();
    const core::string bundle(bundlePath ? bundlePath : "");
    const core::string dataFolder = AppendPathName(bundle.view(), "Data");
    if (!services.StartManagedRuntime(AppendPathName(dataFolder.view(), "Managed")))
    {
        FailStart("OSTREL initialization failed");
        return;
    }
    services.MountAssetCatalog();
    if (!PlayerInitEngineNoGraphics(dataFolder, bundle))
    {
        FailStart("engine initialization failed");
        return;
    }
    // Applied only after the engine has initialised, because GetPlayerSettings returns plain
    // defaults until the settings have been loaded.
    ApplyScreenSettings(services.GetPlayerSettings());
    s_EngineState = kEngineLoaded;
    // The game services' screens take the focus from the engine while they are up.
    GameCenter::SetApplicationFocus(&s_EngineFocus);
}

void LudexInitGraphics()
{
    // A successful pass leaves the state at loaded, and only LudexLoadFirstScene moves it on.
    if (s_EngineState != kEngineLoaded)
        return;
    PlayerCoreServices& services = GetPlayerCoreServices();
    if (!services.CreateGfxDevice())
    {
        FailStart("gfx device intialization failed");
        return;
    }
    core::string failedFile;
    if (!PlayerInitEngineGraphics(&failedFile))
    {
        FailStart("gfx intialization failed", failedFile);
        return;
    }
    const PlayerSettingsValues* settings = services.GetPlayerSettings();
    // Missing settings count as the old input still being in use, so only an explicit disable
    // leaves the sensors off.
    if (!(settings && settings->disableOldInputManagerSupport))
        GetShellServices()->StartMotionSensors();
    services.InitializeInput();
}

void LudexLoadFirstScene()
{
    if (s_EngineState != kEngineLoaded)
        return;
    PlayerCoreServices& services = GetPlayerCoreServices();
    void* handles[kMaxDisplayRecords];
    for (int i = 0; i < s_DisplayCount; ++i)
        handles[i] = s_Displays[i].handle;
    // Handles are passed by slot, holes included as null, so a display has the same index in the
    // scripts as in s_Displays.
    services.RecreateScriptDisplayList(handles, s_DisplayCount);

    const PlayerSettingsValues* settings = services.GetPlayerSettings();
    // Without a splash screen, or with a VR device, the scene loads before this call returns.
    // Otherwise it loads in the background with activation held back, and RunEngineFrame allows it
    // once the splash reports that it is running.
    if (!(settings && settings->splashScreenEnabled) || services.HasVRDevice())
    {
        PlayerStartFirstScene(false);
        s_FirstSceneLoaded = true;
    }
    else
    {
        s_PendingFirstSceneOperation = PlayerStartFirstScene(true);
        if (s_PendingFirstSceneOperation)
            s_PendingFirstSceneOperation->SetAllowSceneActivation(false);
    }
    services.BeginFrameStats();
    // Set last, so a frame step or input update that arrives earlier does nothing.
    s_EngineState = kEngineRunning;
}

void LudexCleanupEngine()
{
    if (s_EngineState == kEngineStopped)
        return;
    if (s_EngineState == kEngineNotLoaded)
    {
        // Nothing was loaded: only the runtime started in main ends.
        s_EngineState = kEngineStopped;
        RuntimeCleanup();
        return;
    }
    // Set before the teardown starts, so a second cleanup returns at once, as do pause, focus and
    // low-memory calls that arrive meanwhile.
    s_EngineState = kEngineStopped;
    PlayerCoreServices& services = GetPlayerCoreServices();
    services.UnmountAssetCatalog();
    if (s_PendingFirstSceneOperation)
    {
        s_PendingFirstSceneOperation->Release();
        s_PendingFirstSceneOperation = nullptr;
    }
    // The order runs from user to provider: the player goes first, then the display buffers, then
    // the device, and the runtime that the others rest on goes last.
    PlayerCleanup(true);
    GetShellServices()->DestroyDisplayEngineBuffers();
    services.DestroyGfxDevice();
    RuntimeCleanup();
}

LudexEngineState GetLudexEngineState()
{
    return s_EngineState;
}

namespace
{
    // Runs one frame of one of three kinds: the full loop once the first scene is loaded, a splash
    // frame that also completes the scene, or a splash frame that only integrates loading work.
    // Quit requests are looked at after the frame, so the frame that raised one still finishes.
    void RunEngineFrame(bool batchMode)
    {
        if (s_EngineState != kEngineRunning)
            return;
        PlayerCoreServices& services = GetPlayerCoreServices();
        services.SetBatchMode(batchMode);
        if (s_FirstSceneLoaded)
            services.PlayerLoop();
        else if (services.IsSplashScreenRunning())
        {
            // The activation flag doubles as a once-only guard: the first such frame allows
            // activation and stops the splash clock, and later frames skip this block.
            if (s_PendingFirstSceneOperation && !s_PendingFirstSceneOperation->GetAllowSceneActivation())
            {
                s_PendingFirstSceneOperation->SetAllowSceneActivation(true);
                services.SetSplashScreenWaitingForScene(true);
            }
            services.IntegratePreloadOperations();
            // A start that returned no operation counts as done, so the splash cannot wait forever
            // for it.
            if (s_PendingFirstSceneOperation == nullptr || s_PendingFirstSceneOperation->IsDone())
            {
                if (s_PendingFirstSceneOperation)
                    s_PendingFirstSceneOperation->Release();
                s_PendingFirstSceneOperation = nullptr;
                s_FirstSceneLoaded = true;
                services.SetSplashScreenWaitingForScene(false);
                // The frame that completes the scene already runs the full loop, so no extra
                // splash frame comes between.
                services.PlayerLoop();
            }
            else
                services.PlayerRenderFrame();
        }
        else
        {
            services.IntegratePreloadOperations();
            services.PlayerRenderFrame();
        }

        // Exit is tested before quit, so when both are set only the exit branch runs. Either
        // branch leaves the state stopped, and further frame steps return at once.
        if (services.IsExitRequested())
        {
            LudexCleanupEngine();
            GetShellServices()->RequestQuit();
        }
        else if (services.IsQuitRequested())
        {
            LudexCleanupEngine();
            GetShellServices()->DestroyDisplayLink();
        }
    }
}

void LudexFrameStep()
{
    RunEngineFrame(false);
}

void LudexFrameStepInBatchMode()
{
    RunEngineFrame(true);
}

void LudexUpdateDeviceInput()
{
    if (s_EngineState != kEngineRunning || GetPlayerPause() != kPlayerRunning)
        return;
    PlayerCoreServices& services = GetPlayerCoreServices();
    // Sensors and touches are left alone until the splash has finished, so input made during it
    // does not reach the first scene through this call.
    if (!services.IsSplashScreenFinished())
        return;
    if (!s_DeviceInputStarted)
    {
        // Done once, on the first update that gets this far. The flag is cleared again only by
        // LudexShutdownPlayer.
        services.ResetTouches();
        s_DeviceInputStarted = true;
    }
    GetShellServices()->PollGyroscope();
    GetShellServices()->PollAccelerometer();
    services.UpdateTouchSnapshot();
}

void LudexApplyPendingScreenRequests()
{
    ApplyPendingShellRequests();
}

void LudexPause(int pause)
{
    if (s_EngineState == kEngineStopped)
        return;
    if (HandOffToMainThread(&PauseOnMainThread, pause ? reinterpret_cast<void*>(uintptr_t(1)) : nullptr))
        return;
    PlayerCoreServices& services = GetPlayerCoreServices();
    if (!s_PauseNotificationHandled)
        services.SendToActiveGameObjects(kPlayerMessageApplicationPause, pause == 1);
    // Cleared on every pass, so one prepare call suppresses one message and the next pause or
    // resume sends its own again.
    s_PauseNotificationHandled = false;
    SetPlayerPause(pause ? kPlayerPaused : kPlayerRunning, true);
    // Runs when resuming as well as when pausing.
    services.SavePreferences();
}

int LudexIsPaused()
{
    return GetPlayerPause() == kPlayerPaused ? 1 : 0;
}

void LudexPrepareForPause()
{
    if (s_EngineState == kEngineStopped)
        return;
    if (HandOffToMainThread(&PrepareForPauseOnMainThread, nullptr))
        return;
    // A pending resume notice blocks a pause notice, and LudexPrepareForResume makes the reverse
    // test, so these two calls do not leave both marked together.
    if (GetPlayerPause() == kPlayerPaused || IsResumeNoticePending())
        return;
    s_PauseNotificationHandled = true;
    MarkPauseNoticePending();
}

void LudexPrepareForResume()
{
    if (s_EngineState == kEngineStopped)
        return;
    if (HandOffToMainThread(&PrepareForResumeOnMainThread, nullptr))
        return;
    if (GetPlayerPause() != kPlayerPaused || IsPauseNoticePending())
        return;
    s_PauseNotificationHandled = true;
    MarkResumeNoticePending();
}

void SetApplicationFocus(bool focused, bool forced)
{
    if (s_EngineState == kEngineStopped)
        return;
    PlayerCoreServices& services = GetPlayerCoreServices();
    // Comes before the early return below, so the cursor lock follows the focus even when nothing
    // has changed or no build settings are loaded.
    services.SetCursorLockSuspended(4, !focused);
    // Returning before s_Focused is stored means that a focus gained before the build settings
    // load is not remembered, and repeating the call later still reaches the scripts. As the
    // stored value starts false, a first unforced loss sends nothing.
    if (!services.HasBuildSettings() || (focused == s_Focused && !forced))
        return;
    s_Focused = focused;
    if (!focused)
        services.ResetTouches();
    services.CallScriptFocusChanged(focused);
    services.SendToActiveGameObjects(kPlayerMessageApplicationFocus, focused);
}

void LudexSetApplicationFocus(int focused)
{
    SetApplicationFocus(focused != 0, false);
}

void LudexLowMemory()
{
    if (s_EngineState == kEngineStopped)
        return;
    // Native callbacks run first, and the scripts' handlers follow.
    GlobalCallbacks::Get().lowMemory.Invoke();
    GetPlayerCoreServices().CallScriptLowMemory();
}

void LudexSetLogEntryHandler(LudexLogEntryHandler handler, void* userData)
{
    // The handler is stored before the hook is installed. On removal it is cleared first, and
    // ConsoleToLogHandler copes with a null handler.
    s_LogHandler = handler;
    s_LogHandlerData = userData;
    SetConsoleHook(handler ? &ConsoleToLogHandler : nullptr);
}

// Brings the records in line with the new list while the remaining displays keep their index. With
// A, B, C stored and A, C, D passed, B's slot is emptied and D takes it, giving A, D, C. The slot
// count does not shrink here.
void LudexSetDisplayList(void* const* handles, int count)
{
    count = std::max(count, 0);
    // Removal comes before insertion so that the slots it frees can be reused in the same call.
    for (int i = 0; i < s_DisplayCount; ++i)
    {
        if (s_Displays[i].handle && std::find(handles, handles + count, s_Displays[i].handle) == handles + count)
            s_Displays[i].handle = nullptr;
    }
    for (int n = 0; n < count; ++n)
    {
        void* handle = handles[n];
        if (handle == nullptr)
            continue;
        // The search also covers displays added earlier in this loop, so a handle listed twice
        // takes one slot.
        bool present = false;
        for (int i = 0; i < s_DisplayCount && !present; ++i)
            present = s_Displays[i].handle == handle;
        if (present)
            continue;
        DisplayRecord* slot = nullptr;
        for (int i = 0; i < s_DisplayCount && !slot; ++i)
        {
            if (s_Displays[i].handle == nullptr)
                slot = &s_Displays[i];
        }
        // The array grows only when there is no hole to fill.
        if (slot == nullptr && s_DisplayCount < kMaxDisplayRecords)
            slot = &s_Displays[s_DisplayCount++];
        if (slot == nullptr)
            continue;  // beyond eight displays
        *slot = DisplayRecord{handle, 0, 0, 0, false};
    }
    for (int i = 0; i < s_DisplayCount; ++i)
        s_Displays[i].sizesQueried = false;
    MarkDisplaysChanged();
}

void LudexMarkDisplayResized(void* handle)
{
    for (int i = 0; i < s_DisplayCount; ++i)
    {
        // Clears only the flag, so the new size is fetched when GetDisplayByIndex next reads this
        // record. Unlike LudexSetDisplayList, it does not mark the displays as changed.
        if (s_Displays[i].handle == handle)
            s_Displays[i].sizesQueried = false;
    }
}

int GetDisplayRecordCount()
{
    return s_DisplayCount;
}

// Returns null for an index out of range and for the hole of a removed display. The pointer leads
// into s_Displays, where a later LudexSetDisplayList may empty the record or give it to another
// display.
DisplayRecord* GetDisplayByIndex(int index)
{
    if (index < 0 || index >= s_DisplayCount || s_Displays[index].handle == nullptr)
        return nullptr;
    DisplayRecord& record = s_Displays[index];
    // The shell is asked once, and the answer is kept until the list is set again or the display
    // is marked resized.
    if (!record.sizesQueried)
    {
        int width = 0, height = 0, refreshRate = 0;
        GetShellServices()->GetDisplayRenderingSize(record.handle, &width, &height);
        GetShellServices()->GetDisplayRefreshRate(record.handle, &refreshRate);
        record.width = width;
        record.height = height;
        record.refreshRate = refreshRate;
        record.sizesQueried = true;
    }
    return &record;
}

bool IsDisplayRenderedByPlayer(int displayIndex)
{
    return displayIndex == 0;
}

int DisplayRelativeMouseAt(float, float, float& outX, float& outY)
{
    outX = 0;
    outY = 0;
    return 0;
}

void NotifyScriptDisplaysUpdated()
{
    PlayerCoreServices& services = GetPlayerCoreServices();
    void* handles[kMaxDisplayRecords];
    for (int i = 0; i < s_DisplayCount; ++i)
        handles[i] = s_Displays[i].handle;
    services.RecreateScriptDisplayList(handles, s_DisplayCount);
    services.CallScriptDisplaysUpdated();
}

// Fills codes with the listed interfaces in their order and returns how many were written. A list
// of 16, 11, 8 with a count of 2 gives 4, 3 and returns 2. When nothing could be written and there
// is room, the single code 2 is returned.
int LudexGetRenderingAPIs(int count, int* codes)
{
    int written = 0;
    if (const PlayerSettingsValues* settings = GetPlayerCoreServices().GetPlayerSettings())
    {
        const int listed = std::min(std::max(settings->graphicsAPICount, 0),
            int(PlayerSettingsValues::kMaxGraphicsAPIs));
        for (int i = 0; i < listed && i < count; ++i)
        {
            const int32_t api = settings->graphicsAPIs[i];
            // A value other than these three becomes 0 and is skipped, though it still uses up one
            // of the count positions examined.
            const int code = api == 16 ? 4 : api == 11 ? 3 : api == 8 ? 2 : 0;
            if (code != 0)
                codes[written++] = code;
        }
    }
    // The fallback is written only where there is room for it.
    if (written == 0 && count > 0 && codes != nullptr)
    {
        codes[0] = 2;
        written = 1;
    }
    return written;
}

int GetSelectedRenderingAPI()
{
    return GetShellServices()->SelectedRenderingAPI();
}

int GetRuntimePlatform()
{
    return 8;
}

const char* GetRuntimePlatformName()
{
    return "iPhonePlayer";
}

int GetOperatingSystemFamily()
{
    return 0;
}

bool SupportsCapabilityBit1()
{
    return true;
}

bool SupportsCapabilityBit2()
{
    return true;
}

const char* SystemLanguageToCode(int languageIndex)
{
    // The position in the table is the language index, so an entry inserted in the middle would
    // shift the code of each language after it.
    static const char* const kCodes[] = {"af", "ar", "eu", "be", "bg", "ca", "zh", "cs", "da", "nl", "en", "et", "fo",
        "fi", "fr", "de", "el", "he", "hu", "is", "id", "it", "ja", "ko", "lv", "lt", "no", "pl", "pt", "ro", "ru",
        "hr", "sk", "sl", "es", "sv", "th", "tr", "uk", "vi", "zh-hans", "zh-hant"};
    // Guards the 41 in the range check below: a table of another length stops the build until both
    // numbers are brought in line.
    static_assert(sizeof(kCodes) / sizeof(kCodes[0]) == 42, "42 language codes");
    // Negative indices are outside the table as well.
    if (languageIndex < 0 || languageIndex > 41)
        return "";
    return kCodes[languageIndex];
}

core::string GetClipboardText()
{
    return plat::Pasteboard::GetString();
}

void SetClipboardText(const core::string& text)
{
    plat::Pasteboard::SetString(text.c_str());
}

void StoreCrashExceptionTexts(const core::string& type, const core::string& message, const core::string& stack)
{
    const core::string* texts[3] = {&type, &message, &stack};
    for (int i = 0; i < 3; ++i)
    {
        if (s_CrashTexts[i] == nullptr)
            s_CrashTexts[i] = LUDEX_NEW(core::string, kMemBootstrap)(kMemBootstrap);
        // The texts are copied into strings owned here, so the caller's may go away afterwards. A
        // second exception overwrites the first.
        s_CrashTexts[i]->assign(texts[i]->c_str(), texts[i]->size());
    }
    s_HasCrashTexts = true;
}

bool HasCrashExceptionTexts()
{
    return s_HasCrashTexts;
}

void SetLudexExitFunction(LudexExitFunction function)
{
    // Null brings back ExitAtOnce, so s_Exit can be called without a test.
    s_Exit = function ? function : &ExitAtOnce;
}

// Puts the statics back to their starting values so that a new start-up can follow in the same
// process. It runs neither PlayerCleanup nor RuntimeCleanup, which belong to LudexCleanupEngine.
// The log handler and the exit function stay installed.
void LudexShutdownPlayer()
{
    s_EngineState = kEngineNotLoaded;
    s_FirstSceneLoaded = false;
    if (s_PendingFirstSceneOperation)
        s_PendingFirstSceneOperation->Release();
    s_PendingFirstSceneOperation = nullptr;
    s_PauseNotificationHandled = false;
    s_DeviceInputStarted = false;
    s_Focused = false;
    // Old records stay in the array but are out of reach, and LudexSetDisplayList overwrites a
    // slot completely when it takes it again.
    s_DisplayCount = 0;
    s_HasCrashTexts = false;
    ForgetPlayerCoreState();
    DiscardPlayerNotices();
    LudexSetAbsoluteURL(nullptr);
    ForgetReceivedLocalNotifications();
    ForgetDeviceInfo();
    ReleaseDeviceSettingsCaches();
}
