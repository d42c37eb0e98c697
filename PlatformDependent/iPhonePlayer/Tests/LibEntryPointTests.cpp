// The engine's entry points for the shell against recording player core services: the start in
// four calls and its failure lines, the started/stopped state (a second clean-up does nothing, no
// frame runs on a cleaned-up engine), frames with and without the splash screen, quits requested
// by scripts, pause and focus rules, pending notices, displays and small queries.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "Modules/GameCenter/GameCenterLocalUser.h"
#include "Platform/UIKit/Device.h"
#include "Platform/UIKit/Output.h"
#include "Platform/UIKit/RunLoop.h"
#include "PlatformDependent/iPhoneFiles/ApplicationFolders.h"
#include "PlatformDependent/iPhonePlayer/DeviceSettings.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "PlatformDependent/iPhonePlayer/PlayerNotices.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Player/Player.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/Tests/FifoOpenWatch.h"
#include "Shell/LudexAppController.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingPlayerCoreServices.h"

namespace
{
    typedef std::vector<std::string> Calls;

    // The fixture installs RecordExit as the exit function, so a failing start returns to the test
    // instead of ending the process. Code after the failing call therefore still runs, and the
    // list shows how many times an exit was asked for.
    std::vector<int> g_ExitStatuses;
    void RecordExit(int status)
    {
        g_ExitStatuses.push_back(status);
    }

    // What the shell writes to the standard output.
    std::string g_Output;
    // Pieces are joined exactly as they arrive, with no separator, so a test compares the joined
    // text of several writes. Text for other streams is dropped here and never reaches g_Output.
    bool CaptureOutput(plat::OutputStream stream, const char* text, void*)
    {
        if (stream == plat::kStandardOutput)
            g_Output += text;
        return true;
    }

    // A first-scene load whose progress the test drives by hand. Setting done moves IsDone and the
    // progress (0.5 to 1.0) together, and allow keeps the last activation choice the entry points
    // made. It starts out true, so finding it false means somebody switched it off.
    class TestOperation : public AsyncOperation
    {
    public:
        TestOperation() : AsyncOperation(kMemTempJobAsync) {}
        bool IsDone() override { return done; }
        float GetProgress() override { return done ? 1.0f : 0.5f; }
        int32_t GetPriority() override { return 0; }
        void SetPriority(int32_t) override {}
        bool GetAllowSceneActivation() override { return allow; }
        void SetAllowSceneActivation(bool value) override { allow = value; }
        bool done = false;
        bool allow = true;
    };

    // Writes into the same record as the core services, so a test can check where the callback
    // falls among the service calls. The user data must be the fixture's m_Core.
    void OnPlayerPause(void* services, bool paused)
    {
        static_cast<RecordingPlayerCoreServices*>(services)->Record(
            paused ? "playerPause(true)" : "playerPause(false)");
    }
    void OnLowMemory(void* services)
    {
        static_cast<RecordingPlayerCoreServices*>(services)->Record("lowMemory");
    }

    class LibEntryPointTest : public testing::Test
    {
    protected:
        // Player, main loop and callbacks are process-wide, so leftovers of an earlier test are
        // cleared before this test's recorder goes in. The engine itself is not started here: a
        // test calls Start or makes the single entry calls itself.
        void SetUp() override
        {
            LudexShutdownShell();
            plat::RunLoop::Main().Reset();
            SetPlayerCoreServices(&m_Core);
            SetLudexExitFunction(&RecordExit);
            g_ExitStatuses.clear();
            g_Output.clear();
            plat::SetOutputHook(&CaptureOutput, nullptr);
            GlobalCallbacks::Get().playerPause.Register(&OnPlayerPause, &m_Core);
            GlobalCallbacks::Get().lowMemory.Register(&OnLowMemory, &m_Core);
        }
        void TearDown() override
        {
            // Callbacks are removed with the same function and user data they were registered
            // with. They hold the address of m_Core, which dies with the fixture, so none may stay
            // registered after this.
            GlobalCallbacks::Get().playerPause.Unregister(&OnPlayerPause, &m_Core);
            GlobalCallbacks::Get().lowMemory.Unregister(&OnLowMemory, &m_Core);
            plat::SetOutputHook(nullptr, nullptr);
            SetLudexExitFunction(nullptr);
            SetPlayerCoreServices(nullptr);
            plat::RunLoop::Main().Reset();
            LudexShutdownPlayer();
        }

        // The start as the shell makes it, then a clean record.
        void Start()
        {
            LogCapture log;
            RuntimeInitialize();
            LudexLoadEngine("/b");
            LudexInitGraphics();
            LudexLoadFirstScene();
            // A fatal assertion in a helper leaves the helper, not the test. After a failed start
            // the test body goes on, and the record has not been cleared.
            ASSERT_EQ(kEngineRunning, GetLudexEngineState());
            // Drops what the start recorded, so tests can compare the complete call list of the
            // step they are about, not just a filtered one.
            m_Core.Clear();
        }

        // Tests reset it by assigning a fresh object. That clears the records and puts every
        // switch back to its default while the address stays the same, so the installed services
        // pointer and the two callbacks remain valid.
        RecordingPlayerCoreServices m_Core;
    };

    // Same fixture under a second suite name, which lets a test filter pick or leave out the tests
    // that use another thread.
    class LibEntryPointConcurrent : public LibEntryPointTest
    {
    };
}

TEST_F(LibEntryPointTest, StartRunsTheStagesInTheShellsOrder)
{
    LogCapture log;
    LudexLoadEngine("/b");
    EXPECT_EQ(kEngineLoaded, GetLudexEngineState());
    LudexInitGraphics();
    LudexLoadFirstScene();
    EXPECT_EQ(kEngineRunning, GetLudexEngineState());
    // Only narrows the record to the named calls and keeps their order, so other services may be
    // called in between without breaking the test. The list stands in parentheses because the
    // macro would otherwise split its arguments at the commas inside the braces. The display list
    // is created with 0 since no displays have been handed over yet.
    EXPECT_EQ(
        (Calls{"StartManagedRuntime(/b/Data/Managed)", "MountAssetCatalog", "SetCurrentDirectory(/b/Data)",
            "LoadGlobalManagers(globalgamemanagers)", "CreateGfxDevice", "InitializeEngineGraphics",
            "LoadGameManagerAssets(globalgamemanagers, globalgamemanagers.assets)", "InitializeInput",
            "RecreateScriptDisplayList(0)", "CreateEmptyActiveScene", "LoadFirstScene(sync)", "BeginFrameStats"}),
        m_Core.Only({"StartManagedRuntime", "MountAssetCatalog", "SetCurrentDirectory", "LoadGlobalManagers",
            "CreateGfxDevice", "InitializeEngineGraphics", "LoadGameManagerAssets", "InitializeInput",
            "RecreateScriptDisplayList", "CreateEmptyActiveScene", "LoadFirstScene", "BeginFrameStats"}));
    EXPECT_TRUE(g_ExitStatuses.empty());
    EXPECT_EQ("", g_Output);
}

TEST_F(LibEntryPointTest, AFailedStartPrintsItsLineAndEndsWithStatusOne)
{
    struct Case
    {
        void (*arrange)(RecordingPlayerCoreServices&);
        const char* line;
    };
    // Each row turns one step of the start into a failure. The last row expects two lines in one
    // string: the general graphics line comes first, then the one naming the file that could not
    // be loaded.
    const Case cases[] = {
        {[](RecordingPlayerCoreServices& c) { c.managedRuntimeStarts = false; }, "   OSTREL initialization failed\n"},
        {[](RecordingPlayerCoreServices& c) { c.fileExists = false; }, "   engine initialization failed\n"},
        {[](RecordingPlayerCoreServices& c) { c.globalManagersError = "Failed to load BuildSettings"; },
            "   engine initialization failed\n"},
        {[](RecordingPlayerCoreServices& c) { c.gfxDeviceCreated = false; }, "   gfx device intialization failed\n"},
        {[](RecordingPlayerCoreServices& c) { c.graphicsStarts = false; }, "   gfx intialization failed\n"},
        {[](RecordingPlayerCoreServices& c) { c.gameManagerAssetsError = "PreloadData is missing."; },
            "   gfx intialization failed\n   cannot load globalgamemanagers.assets\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        // Brings the engine back to its unstarted state, so that the next row's load really runs.
        // The recorder is replaced after the shutdown, which keeps the shutdown's own calls out of
        // the new row.
        LudexShutdownPlayer();
        m_Core = RecordingPlayerCoreServices();
        c.arrange(m_Core);
        g_ExitStatuses.clear();
        g_Output.clear();
        LogCapture log;
        LudexLoadEngine("/b");
        // Called even when the load has already failed, since the recorded exit lets the test
        // continue. Exactly one status and one row's text are expected, so this call must add
        // neither a second exit nor a second message to a failed load.
        LudexInitGraphics();
        EXPECT_EQ(std::vector<int>{1}, g_ExitStatuses);
        EXPECT_EQ(c.line, g_Output);
    }
    // The managed runtime is the first step: nothing else ran.
    m_Core = RecordingPlayerCoreServices();
    m_Core.managedRuntimeStarts = false;
    LudexShutdownPlayer();
    LudexLoadEngine("/b");
    EXPECT_EQ(Calls{"StartManagedRuntime(/b/Data/Managed)"}, m_Core.Calls());
}

TEST_F(LibEntryPointTest, ACleanedUpEngineRunsNoFrameAndASecondCleanupDoesNothing)
{
    Start();
    LudexCleanupEngine();
    EXPECT_EQ(kEngineStopped, GetLudexEngineState());
    // A copy, because the record is cleared further down. The unfiltered list shows that
    // unmounting the catalog is the very first call of the clean-up; the filtered one below gives
    // the order of the main steps.
    const Calls cleanup = m_Core.Calls();
    ASSERT_FALSE(cleanup.empty());
    EXPECT_EQ("UnmountAssetCatalog", cleanup.front());
    EXPECT_EQ((Calls{"UnmountAssetCatalog", "ScriptsWantToQuit", "DestroyWorldForShutdown", "DestroyGfxDevice",
                  "RunCleanups", "ReleaseAllMemory"}),
        m_Core.Only({"UnmountAssetCatalog", "ScriptsWantToQuit", "DestroyWorldForShutdown", "DestroyGfxDevice",
            "RunCleanups", "ReleaseAllMemory"}));

    m_Core.Clear();
    LudexCleanupEngine();
    LudexFrameStep();
    LudexFrameStepInBatchMode();
    LudexUpdateDeviceInput();
    LudexPrepareForResume();
    LudexPause(0);
    LudexSetApplicationFocus(1);
    LudexLowMemory();
    // Compares the whole record, so not one service may be touched by any of the calls above. This
    // covers the second clean-up, both kinds of frame, input, resume, focus and low memory alike.
    EXPECT_EQ(Calls{}, m_Core.Calls());
    EXPECT_EQ(1, LudexIsPaused()) << "the quit left the player paused";
}

TEST_F(LibEntryPointTest, AQuitAskedForByScriptsEndsTheEngineAtTheEndOfThatFrame)
{
    struct Case
    {
        const char* name;
        void (*quit)(RecordingPlayerCoreServices&);
    };
    const Case cases[] = {
        {"exit requested", [](RecordingPlayerCoreServices& c) { c.exitRequested = true; }},
        {"quit requested", [](RecordingPlayerCoreServices& c) { c.quitRequested = true; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LudexShutdownPlayer();
        m_Core = RecordingPlayerCoreServices();
        Start();
        // The request is raised from inside the player loop, as a script would do it. The frame
        // has to notice it after the loop returns: PlayerLoop is recorded first and the clean-up
        // follows within the same LudexFrameStep call.
        m_Core.onPlayerLoop = c.quit;
        LudexFrameStep();
        const Calls calls = m_Core.Only({"PlayerLoop", "UnmountAssetCatalog", "RunCleanups"});
        EXPECT_EQ((Calls{"PlayerLoop", "UnmountAssetCatalog", "RunCleanups"}), calls);
        EXPECT_EQ(kEngineStopped, GetLudexEngineState());
        m_Core.Clear();
        LudexFrameStep();
        EXPECT_EQ(Calls{}, m_Core.Calls());
    }
}

TEST_F(LibEntryPointTest, FramesRunThePlayerLoopOnceTheFirstSceneIsIn)
{
    Start();
    LudexFrameStep();
    LudexFrameStepInBatchMode();
    // Every frame sets the batch mode before its player loop, so a normal frame after a batch
    // frame does not inherit the mode.
    EXPECT_EQ((Calls{"SetBatchMode(false)", "PlayerLoop", "SetBatchMode(true)", "PlayerLoop"}), m_Core.Calls());

    // Behind the splash screen: the splash renders until the scene is done, scripts wait.
    LudexShutdownPlayer();
    m_Core = RecordingPlayerCoreServices();
    m_Core.settings.splashScreenEnabled = true;
    // The test keeps the reference it gets from creating the operation. The entry points take
    // their own while they wait for the scene, which is why the count is checked to be back at 1
    // before the final Release.
    TestOperation* operation = LUDEX_NEW(TestOperation, kMemTempJobAsync)();
    m_Core.firstSceneOperation = operation;
    Start();
    EXPECT_FALSE(operation->allow) << "the scene may not activate before the splash plays";
    const std::vector<std::string> frameCalls = {"PlayerLoop", "PlayerRenderFrame", "IntegratePreloadOperations",
        "SetSplashScreenWaitingForScene"};
    LudexFrameStep();
    // The splash is not running yet, so this frame only integrates loading work and renders.
    // PlayerLoop is missing from the list, and activation is still held back.
    EXPECT_EQ((Calls{"IntegratePreloadOperations", "PlayerRenderFrame"}), m_Core.Only(frameCalls));
    m_Core.Clear();
    m_Core.splashRunning = true;
    LudexFrameStep();
    EXPECT_TRUE(operation->allow);
    // Once the splash runs, the frame permits activation and tells the splash that the scene is
    // being waited for. The operation is not done, so the player loop still does not run.
    EXPECT_EQ((Calls{"SetSplashScreenWaitingForScene", "IntegratePreloadOperations", "PlayerRenderFrame"}),
        m_Core.Only(frameCalls));
    m_Core.Clear();
    operation->done = true;
    LudexFrameStep();
    LudexFrameStep();
    // Two frames, but one integration: the frame that finds the operation done ends the waiting
    // and goes straight on to the player loop, and the next one is an ordinary frame.
    // PlayerRenderFrame no longer appears.
    EXPECT_EQ((Calls{"IntegratePreloadOperations", "SetSplashScreenWaitingForScene", "PlayerLoop", "PlayerLoop"}),
        m_Core.Only(frameCalls));
    EXPECT_EQ(1, operation->GetRefCount()) << "the entry points released their reference";
    operation->Release();
}

TEST_F(LibEntryPointTest, DeviceInputActsOnlyWhileRunningAfterTheSplash)
{
    Start();
    m_Core.splashFinished = false;
    LudexUpdateDeviceInput();
    m_Core.splashFinished = true;
    // Sets the state directly and records nothing, so the empty list below covers both refused
    // updates: the one before the splash had finished and the one while paused.
    SetPlayerPauseState(kPlayerPaused);
    LudexUpdateDeviceInput();
    EXPECT_EQ(Calls{}, m_Core.Calls());
    SetPlayerPauseState(kPlayerRunning);
    LudexUpdateDeviceInput();
    LudexUpdateDeviceInput();
    // The first accepted update resets the touches once before taking its snapshot; the second
    // takes just a snapshot. The refused updates did not use up that reset.
    EXPECT_EQ((Calls{"ResetTouches", "UpdateTouchSnapshot", "UpdateTouchSnapshot"}), m_Core.Calls());
}

TEST_F(LibEntryPointTest, PauseStateChangesFollowTheirRules)
{
    struct Case
    {
        const char* name;
        int32_t from;
        int32_t to;
        bool buildSettings;
        bool vrRefuses;
        Calls calls;
    };
    // The states are 0 for running and 1 or 2 for paused. Going from 0 to 2 also marks the pointer
    // as outside and runs the playerPause callbacks, while 0 to 1 pauses audio, time and cursor
    // lock without them. A player already at 2 ignores a change to 1, and without build settings
    // nothing changes.
    const Case cases[] = {
        {"pause", 0, 2, true, false,
            {"PauseAudioAndDirector(true)", "MarkTimeManagerPaused", "SetPointerOutsideWindow",
                "SetCursorLockSuspended(1, true)", "playerPause(true)"}},
        {"resume", 2, 0, true, false,
            {"PauseAudioAndDirector(false)", "MarkTimeManagerPaused", "SetCursorLockSuspended(1, false)",
                "playerPause(false)"}},
        {"without notification", 0, 1, true, false,
            {"PauseAudioAndDirector(true)", "MarkTimeManagerPaused", "SetCursorLockSuspended(1, true)"}},
        {"same state", 2, 2, true, false, {}},
        {"paused stays paused", 2, 1, true, false, {}},
        {"no build settings", 0, 2, false, false, {}},
        {"refused by VR", 0, 2, true, true, {"VRRefusesPause(2)"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Core = RecordingPlayerCoreServices();
        m_Core.hasBuildSettings = c.buildSettings;
        m_Core.hasVRDevice = c.vrRefuses;
        m_Core.vrRefusesPause = c.vrRefuses;
        SetPlayerPauseState(c.from);
        SetPlayerPause(c.to, true);
        EXPECT_EQ(c.calls, m_Core.Calls());
        // The condition groups as (no calls or refused by VR) ? from : to. The refused row needs
        // the second test, because asking the VR device is itself recorded: its list is not empty,
        // yet the state stays at 0.
        EXPECT_EQ(c.calls.empty() || c.vrRefuses ? c.from : c.to, GetPlayerPause());
    }
}

TEST_F(LibEntryPointTest, PauseNoticesWaitForTheFrameAndAreSentOnce)
{
    Start();
    // A plain pause tells the scripts at once and saves the preferences.
    LudexPause(1);
    EXPECT_EQ("Send(OnApplicationPause, true)", m_Core.Calls().front());
    EXPECT_EQ("SavePreferences", m_Core.Calls().back());
    EXPECT_EQ(1, LudexIsPaused());

    // Prepared: the resume notice is left to the frame's notice step.
    m_Core.Clear();
    LudexPrepareForResume();
    // The player resumes here, but since the resume was prepared the scripts are not told yet.
    // ProcessPendingPlayerNotices sends the notice later, once.
    LudexPause(0);
    EXPECT_FALSE(m_Core.Contains("Send(OnApplicationPause, false)"));
    EXPECT_TRUE(IsResumeNoticePending());
    LudexPrepareForPause();  // refused while the resume notice is pending
    EXPECT_FALSE(IsPauseNoticePending());
    EXPECT_TRUE(*GetPendingPlayerNoticesWord()) << "the frame's notice step has work";
    ProcessPendingPlayerNotices();
    EXPECT_EQ(1u, m_Core.Count("Send(OnApplicationPause, false)"));
    EXPECT_FALSE(*GetPendingPlayerNoticesWord());
    ProcessPendingPlayerNotices();
    // Count adds up since the last Clear, so still finding 1 after a second pass means the first
    // pass consumed the notice.
    EXPECT_EQ(1u, m_Core.Count("Send(OnApplicationPause, false)"));

    // Preparing to resume a running player does nothing; both notices go pause first.
    LudexPrepareForResume();
    EXPECT_FALSE(IsResumeNoticePending());
    m_Core.Clear();
    MarkResumeNoticePending();
    MarkPauseNoticePending();
    ProcessPendingPlayerNotices();
    // The resume was marked before the pause, yet the pause is sent first. The order is fixed by
    // the notice step and not by the order of marking.
    EXPECT_EQ((Calls{"Send(OnApplicationPause, true)", "Send(OnApplicationPause, false)"}), m_Core.Calls());
}

TEST_F(LibEntryPointTest, FocusIsReportedOnChangesOnly)
{
    Start();
    LudexSetApplicationFocus(1);
    LudexSetApplicationFocus(1);
    LudexSetApplicationFocus(0);
    // Three calls but two reports. The repeated focus call leaves only its
    // SetCursorLockSuspended(4, false), so the cursor lock is applied on every call while scripts
    // hear of changes alone. Losing focus also resets the touches, before the scripts are told.
    EXPECT_EQ(
        (Calls{"SetCursorLockSuspended(4, false)", "CallScriptFocusChanged(true)", "Send(OnApplicationFocus, true)",
            "SetCursorLockSuspended(4, false)", "SetCursorLockSuspended(4, true)", "ResetTouches",
            "CallScriptFocusChanged(false)", "Send(OnApplicationFocus, false)"}),
        m_Core.Calls());
    m_Core.Clear();
    SetApplicationFocus(false, true);
    EXPECT_TRUE(m_Core.Contains("Send(OnApplicationFocus, false)")) << "a forced report is sent again";
}

// The game services' screens reach the engine's focus through the function the loaded engine
// hands them.
TEST_F(LibEntryPointTest, TheGameServicesScreensChangeTheEnginesFocus)
{
    Start();
    // Focus is reported on changes, so it has to be gained first. Otherwise the loss below would
    // be no change and leave no script calls to compare.
    LudexSetApplicationFocus(1);
    m_Core.Clear();
    GameCenter::GetApplicationFocus().SetFocused(false);
    GameCenter::GetApplicationFocus().SetFocused(true);
    EXPECT_EQ(
        (Calls{"SetCursorLockSuspended(4, true)", "ResetTouches", "CallScriptFocusChanged(false)",
            "Send(OnApplicationFocus, false)", "SetCursorLockSuspended(4, false)", "CallScriptFocusChanged(true)",
            "Send(OnApplicationFocus, true)"}),
        m_Core.Calls());
}

TEST_F(LibEntryPointTest, LowMemoryRunsTheCallbacksThenTheScripts)
{
    Start();
    LudexLowMemory();
    EXPECT_EQ((Calls{"lowMemory", "CallScriptLowMemory"}), m_Core.Calls());
}

TEST_F(LibEntryPointConcurrent, PauseCallsFromAnotherThreadWarnAndRunOnTheMainLoop)
{
    Start();
    std::thread plugin([] {
        LudexPrepareForPause();
        LudexPause(1);
    });
    // The join comes before any check, so the record and the captured output are no longer being
    // written by the other thread. What the two calls queued has not run yet, as the main loop has
    // not turned.
    plugin.join();
    EXPECT_EQ(Calls{}, m_Core.Calls());
    EXPECT_EQ(0, LudexIsPaused());
    EXPECT_EQ("Warning: Calling LudexPause functions should be done on the main thread!"
              "Warning: Calling LudexPause functions should be done on the main thread!",
        g_Output);
    // One turn runs both queued calls in the order they were made. The preparation must come
    // first, or the pause would notify the scripts at once instead of leaving its notice pending.
    plat::RunLoop::Main().RunOnce(0);
    EXPECT_EQ(1, LudexIsPaused());
    EXPECT_FALSE(m_Core.Contains("Send(OnApplicationPause, true)")) << "the prepared notice waits for the frame";
    EXPECT_TRUE(IsPauseNoticePending());
}

// The shell answers display sizes.
void LudexGetDisplayRenderingSize(void* display, int* width, int* height);

TEST_F(LibEntryPointTest, DisplayListKeepsEightSlotsAndTellsTheScriptsOncePerFrame)
{
    // Only the addresses matter: they serve as ten distinct display handles, and the values are
    // never set.
    int displays[10];
    void* handles[10];
    for (int i = 0; i < 10; ++i)
        handles[i] = &displays[i];
    LudexSetDisplayList(handles, 9);
    EXPECT_EQ(8, GetDisplayRecordCount());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(handles[i], GetDisplayByIndex(i)->handle);
    EXPECT_EQ(nullptr, GetDisplayByIndex(8));
    EXPECT_EQ(nullptr, GetDisplayByIndex(-1));

    // Display 2 disconnects: its slot stays, empty; a new display takes it.
    void* without2[] = {handles[0], handles[1], handles[3], handles[4], handles[5], handles[6], handles[7]};
    // Slots do not move up. handles[3] is now third in the list but keeps index 3, so an index
    // that scripts hold goes on naming the same display.
    LudexSetDisplayList(without2, 7);
    EXPECT_EQ(8, GetDisplayRecordCount());
    EXPECT_EQ(nullptr, GetDisplayByIndex(2));
    void* with9[] = {handles[0], handles[1], handles[3], handles[4], handles[5], handles[6], handles[7], handles[9]};
    LudexSetDisplayList(with9, 8);
    // handles[9] comes last in a list of eight but lands in slot 2, the empty one. Known handles
    // keep their slots regardless of their place in the list.
    EXPECT_EQ(handles[9], GetDisplayByIndex(2)->handle);

    // Sizes come from the shell once per change (these handles are no screen of the shell's, so it
    // answers whatever it answers for an unknown display).
    int shellWidth = -1, shellHeight = -1;
    LudexGetDisplayRenderingSize(handles[0], &shellWidth, &shellHeight);
    DisplayRecord* first = GetDisplayByIndex(0);
    EXPECT_TRUE(first->sizesQueried);
    // A negative size from the shell is stored as 0. If the shell leaves the -1 above untouched,
    // the record must show 0.
    EXPECT_EQ(shellWidth < 0 ? 0 : shellWidth, first->width);
    EXPECT_EQ(shellHeight < 0 ? 0 : shellHeight, first->height);
    // A value the shell would not give, used to show where sizes come from. The next lookup still
    // returns 12345, so the record is not queried again; after the display is marked as resized,
    // the lookup fetches the shell's size anew.
    first->width = 12345;
    EXPECT_EQ(12345, GetDisplayByIndex(0)->width);
    LudexMarkDisplayResized(handles[0]);
    EXPECT_EQ(shellWidth < 0 ? 0 : shellWidth, GetDisplayByIndex(0)->width);

    // The screen manager answers a connected display's record, and nothing for an empty or missing slot.
    ScreenManagerIPhone screen;
    GetDisplayByIndex(3)->width = 640;
    GetDisplayByIndex(3)->height = 480;
    int32_t width = 0, height = 0;
    EXPECT_TRUE(screen.GetDisplaySize(3, width, height));
    EXPECT_EQ(640, width);
    EXPECT_EQ(480, height);
    LudexSetDisplayList(without2, 7);
    // Slot 2 exists but has been emptied by the shorter list, while 8 lies past the last slot.
    // Both answer false, so a caller must check the result before using the sizes.
    EXPECT_FALSE(screen.GetDisplaySize(2, width, height));
    EXPECT_FALSE(screen.GetDisplaySize(8, width, height));
    LudexSetDisplayList(with9, 8);

    // Three updates before the frame's notice step: the scripts hear of it once.
    ProcessPendingPlayerNotices();
    EXPECT_EQ(1u, m_Core.Count("CallScriptDisplaysUpdated"));
    EXPECT_EQ(1u, m_Core.Count("RecreateScriptDisplayList(8)"));
    ProcessPendingPlayerNotices();
    EXPECT_EQ(1u, m_Core.Count("CallScriptDisplaysUpdated"));

    EXPECT_TRUE(IsDisplayRenderedByPlayer(0));
    EXPECT_FALSE(IsDisplayRenderedByPlayer(1));
    // Starts away from zero, so that the zeros below prove the function writes both outputs.
    float x = 5, y = 5;
    EXPECT_EQ(0, DisplayRelativeMouseAt(10, 20, x, y));
    EXPECT_EQ(0.0f, x);
    EXPECT_EQ(0.0f, y);
}

TEST_F(LibEntryPointTest, RenderingInterfacesOfThePlayerSettings)
{
    struct Case
    {
        std::vector<int32_t> settings;
        int count;
        std::vector<int> codes;
    };
    // 16, 11 and 8 become 4, 3 and 2 in the order of the settings. An unknown 99 is skipped, and
    // when nothing usable is found the answer is 2. With room for one, {99, 16} gives 2 and not 4:
    // the 16 behind the unknown value is not reached. With no room, not even the fallback is
    // written.
    const Case cases[] = {
        {{16, 11, 8}, 8, {4, 3, 2}},
        {{99}, 8, {2}},
        {{}, 8, {2}},
        {{11, 99, 16}, 8, {3, 4}},
        {{11, 16}, 1, {3}},
        {{99, 16}, 1, {2}},
        {{16}, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.settings) + " into " + std::to_string(c.count));
        // The settings array keeps entries of earlier rows, so the count is what limits reading.
        // In the second row 99 overwrites the first entry while 11 and 8 still follow it; the
        // expected answer {2} holds only if those two are ignored.
        m_Core.settings.graphicsAPICount = int32_t(c.settings.size());
        for (size_t i = 0; i < c.settings.size(); ++i)
            m_Core.settings.graphicsAPIs[i] = c.settings[i];
        // Filled with -1, which is no valid answer here, so the entry just after the written ones
        // shows whether the function went too far. The longest answer is three, so that entry is
        // always inside the array.
        int codes[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
        const int written = LudexGetRenderingAPIs(c.count, codes);
        EXPECT_EQ(c.codes, std::vector<int>(codes, codes + written));
        EXPECT_EQ(-1, codes[written]) << "nothing is written past the answer";
    }
}

TEST_F(LibEntryPointTest, PlatformQueries)
{
    EXPECT_EQ(8, GetRuntimePlatform());
    EXPECT_STREQ("iPhonePlayer", GetRuntimePlatformName());
    EXPECT_EQ(0, GetOperatingSystemFamily());
    EXPECT_TRUE(SupportsCapabilityBit1());
    EXPECT_TRUE(SupportsCapabilityBit2());
    // 41 is the last index with a code. 42 and -1 lie outside on either side and must give an
    // empty string, not a null pointer.
    const std::pair<int, const char*> languages[] = {{0, "af"}, {10, "en"}, {6, "zh"}, {40, "zh-hans"}, {41, "zh-hant"},
        {42, ""}, {-1, ""}};
    for (const auto& l : languages)
        EXPECT_STREQ(l.second, SystemLanguageToCode(l.first)) << l.first;

    SetClipboardText(core::string("copied"));
    EXPECT_EQ(core::string("copied"), GetClipboardText());
    EXPECT_FALSE(HasCrashExceptionTexts());
    StoreCrashExceptionTexts(core::string("NullReferenceException"), core::string("boom"), core::string("at Launch()"));
    EXPECT_TRUE(HasCrashExceptionTexts());
}

namespace
{
    std::string g_HandledText;
    // Puts the user data in front of every text, which proves that the pointer given at
    // registration is the one handed back. Formatted text longer than 255 characters is cut to fit
    // the buffer.
    int TakeText(void* userData, const char* format, va_list arguments)
    {
        char text[256];
        std::vsnprintf(text, sizeof(text), format, arguments);
        g_HandledText += static_cast<const char*>(userData);
        g_HandledText += text;
        return 1;
    }
}

TEST_F(LibEntryPointTest, ALogEntryHandlerTakesTheConsoleText)
{
    g_HandledText.clear();
    // Setting the log entry handler changes the console hook, which is process-wide. The earlier
    // hook is kept so the tests after this one get it back.
    const ConsoleHook previous = GetConsoleHook();
    char tag[] = "log:";
    LudexSetLogEntryHandler(&TakeText, tag);
    ConsolePrintf("frame %d\n", 7);
    // The engine's details reach the handler only while the console is verbose.
    const bool wasVerbose = IsConsoleVerbose();
    SetConsoleVerbose(false);
    ConsoleDetailPrintf("detail %d\n", 1);
    SetConsoleVerbose(true);
    ConsoleDetailPrintf("detail %d\n", 2);
    SetConsoleVerbose(wasVerbose);
    // The handler's user data points at the local tag, so the handler has to be removed before the
    // test returns.
    LudexSetLogEntryHandler(nullptr, nullptr);
    SetConsoleHook(previous);
    EXPECT_EQ("log:frame 7\nlog:detail 2\n", g_HandledText);
}

namespace
{
    // A bundle folder with or without a boot configuration; the bundle path and the command line
    // are put back afterwards.
    class InitRuntimeTest : public LibEntryPointTest
    {
    protected:
        void SetUp() override
        {
            LibEntryPointTest::SetUp();
            // The count and a pointer to the arguments are kept, not a copy. TearDown parses them
            // again, because the tests replace the command line of the whole process.
            m_SavedArgumentCount = GetCommandLineArgumentCount();
            m_SavedArguments = GetCommandLineArguments();
            // mkdtemp replaces the X characters in place with a unique name, so this has to be a
            // writable array and not a string literal.
            char pattern[] = "/tmp/ludex-bundle-XXXXXX";
            m_Bundle = mkdtemp(pattern);
            mkdir((m_Bundle + "/Data").c_str(), 0755);
            SetBundlePath(m_Bundle.c_str());
            ReleaseDeviceSettingsCaches();
        }
        void TearDown() override
        {
            // Children go before their parents, since a folder can be removed only once it is
            // empty. remove handles files, links, FIFOs and empty folders alike, so it fits
            // whatever a test left as boot.config; results are ignored because some entries may
            // not exist.
            std::remove((m_Bundle + "/Data/boot.config/x").c_str());
            std::remove((m_Bundle + "/Data/boot.config").c_str());
            std::remove((m_Bundle + "/Data").c_str());
            std::remove(m_Bundle.c_str());
            SetBundlePath(nullptr);
            ReleaseDeviceSettingsCaches();
            ParseCommandLine(m_SavedArgumentCount, m_SavedArguments);
            GetBootConfig().Clear();
            LibEntryPointTest::TearDown();
        }
        std::string m_Bundle;
        int m_SavedArgumentCount = 0;
        const char* const* m_SavedArguments = nullptr;
    };
}

TEST_F(InitRuntimeTest, TheBootConfigurationIsReadAMissingOrUnreadableOneStartsWithTheDefaults)
{
    // The array is static, so a pointer kept to it stays valid after the test body, until TearDown
    // parses the saved command line again.
    static const char* const kArguments[] = {"ludex-player", "-batchmode", "-from-argument", "1"};
    {
        LogCapture log;
        LudexInitRuntime(4, kArguments);
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ("no boot config - using default values", log.Entries()[0].message);
        EXPECT_EQ("PlatformDependent/iPhonePlayer/LibEntryPoint", log.Entries()[0].file);
        // The logged source line is pinned along with the file name. Changing the number given
        // with the warning in the entry points means changing it here too.
        EXPECT_EQ(167, log.Entries()[0].line);
        EXPECT_EQ(LogType_Warning, log.Entries()[0].type);
        // Arguments reach the boot configuration even without a file: "-from-argument" followed by
        // "1" becomes the key from-argument with the value 1.
        EXPECT_STREQ("1", GetBootConfig().GetValue("from-argument"));
        EXPECT_TRUE(IsBatchmode());
        EXPECT_TRUE(IsRuntimeStarted());
    }

    LudexShutdownPlayer();
    FILE* file = std::fopen((m_Bundle + "/Data/boot.config").c_str(), "w");
    ASSERT_NE(nullptr, file);
    std::fputs("gfx-enable-gfx-jobs=1\n", file);
    std::fclose(file);
    {
        LogCapture log;
        LudexInitRuntime(4, kArguments);
        EXPECT_EQ(0u, log.Count());
        EXPECT_STREQ("1", GetBootConfig().GetValue("gfx-enable-gfx-jobs"));
        EXPECT_TRUE(GetBootConfig().HasKey("from-argument"));
    }

    // A folder or a FIFO where the file should be cannot be read: the reader says so, then the
    // warning, and the runtime starts with the defaults and the arguments.
    for (const char* what : {"folder", "fifo"})
    {
        LudexShutdownPlayer();
        m_Core.Clear();
        // The file read above left gfx-enable-gfx-jobs behind. Clearing it lets the HasKey check
        // at the end of each round show what this start alone put in.
        GetBootConfig().Clear();
        const std::string boot = m_Bundle + "/Data/boot.config";
        // Frees the path for the next kind of entry: the first round finds the written file here,
        // the second the folder made by the first.
        std::remove(boot.c_str());
        rmdir(boot.c_str());
        std::unique_ptr<FifoOpenWatch> watch;
        if (std::string(what) == "folder")
            mkdir(boot.c_str(), 0755);
        else
        {
            // Opening a FIFO for reading normally blocks until a writer opens it, so a careless
            // reader would hang the test. The watch tells afterwards whether an open had to be
            // released; it must not have been, because the reader is expected to reject the entry
            // without waiting on it.
            watch = std::make_unique<FifoOpenWatch>(boot);
            ASSERT_TRUE(watch->Made());
        }
        LogCapture log;
        LudexInitRuntime(4, kArguments);
        if (watch)
        {
            EXPECT_FALSE(watch->Released()) << "blocked opening the FIFO";
        }
        EXPECT_TRUE(g_ExitStatuses.empty()) << what;
        ASSERT_EQ(2u, log.Count()) << what;
        EXPECT_EQ("Boot config '" + boot + "' is not a regular file; it is not read", log.Entries()[0].message);
        EXPECT_EQ("no boot config - using default values", log.Entries()[1].message);
        EXPECT_EQ(LogType_Warning, log.Entries()[1].type);
        EXPECT_STREQ("1", GetBootConfig().GetValue("from-argument"));
        EXPECT_FALSE(GetBootConfig().HasKey("gfx-enable-gfx-jobs"));
        EXPECT_TRUE(IsRuntimeStarted()) << what;
        watch.reset();
    }

    // One the reader cannot open says why here (a link to itself stands in for a file without
    // permission, which root reads anyway).
    LudexShutdownPlayer();
    m_Core.Clear();
    const std::string boot = m_Bundle + "/Data/boot.config";
    std::remove(boot.c_str());
    // Following a link that points to itself fails with ELOOP for every user, so the error is the
    // same whoever runs the test.
    ASSERT_EQ(0, symlink(boot.c_str(), boot.c_str()));
    {
        LogCapture log;
        LudexInitRuntime(4, kArguments);
        EXPECT_TRUE(g_ExitStatuses.empty());
        // The reason is looked for in the console text and is not a log entry of its own: the log
        // still counts one entry, the warning about default values.
        EXPECT_NE(std::string::npos,
            log.ConsoleText().find("the boot configuration " + boot + " cannot be read: " + std::strerror(ELOOP)))
            << log.ConsoleText();
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ("no boot config - using default values", log.Entries()[0].message);
        EXPECT_TRUE(IsRuntimeStarted());
    }
}

// Loading the engine hands the player settings' allowed auto-rotation and default orientation to the
// screen manager.
TEST_F(LibEntryPointTest, LoadingTheEngineAppliesTheOrientationSettings)
{
    struct Screen : ScreenManager
    {
        int32_t GetWidth() override { return 10; }
        int32_t GetHeight() override { return 20; }
    };
    // The mask is passed on unchanged, but the default orientation is translated: 0, 1, 2, 3 and 4
    // become 1, 2, 4, 3 and 5. Note that 2 and 3 do not follow the pattern of adding one. The
    // unknown value 7 gives 0.
    const struct
    {
        int32_t allowed;
        int32_t defaultOrientation;
        int32_t requested;
    } cases[] = {
        {15, 4, 5},
        {1 | 8, 0, 1},
        {2, 1, 2},
        {4, 2, 4},
        {0, 3, 3},
        {15, 7, 0},
    };
    ScreenManager* previous = InstalledScreenManager();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.allowed << ", " << c.defaultOrientation);
        Screen screen;
        // The installed pointer refers to a local of this round, so the previous manager must be
        // back before the round ends. The checks in between are EXPECT and not ASSERT, because a
        // fatal one would return early and skip that step.
        SetScreenManager(&screen);
        LudexShutdownPlayer();
        m_Core = RecordingPlayerCoreServices();
        m_Core.settings.allowedAutorotationMask = c.allowed;
        m_Core.settings.defaultScreenOrientation = c.defaultOrientation;
        LogCapture log;
        LudexLoadEngine("/b");
        EXPECT_EQ(c.allowed, screen.GetAllowedAutorotationMask());
        EXPECT_EQ(c.requested, screen.GetRequestedOrientation());
        SetScreenManager(previous);
    }
}
