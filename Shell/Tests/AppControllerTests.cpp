// The application delegate driven through the platform kit against recording player core
// services: the start order (launch loads the engine, the first activation starts it one pass
// later, the first frame before the display link), the terminate path, the resign and become
// matrix, script quits with and without a quit handler, URLs and orientations.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/Notifications.h"
#include "Platform/UIKit/Output.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/UIKit/VirtualClock.h"
#include "PlatformDependent/iPhoneFiles/ApplicationFolders.h"
#include "PlatformDependent/iPhonePlayer/ApplicationInfo.h"
#include "PlatformDependent/iPhonePlayer/DeviceSettings.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Player/Player.h"
#include "Shell/LudexAppController.h"
#include "Shell/LudexView.h"
#include "Shell/SplashScreen.h"
#include "Shell/Tests/AppControllerLaunch.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingPlayerCoreServices.h"

namespace
{
    typedef std::vector<std::string> Lines;

    // Installed by SetUp as the exit function. It drops the status and returns, so a quit comes
    // back to the test, which can then look at the state it left.
    void NoExit(int) {}

    // Writes printed text into the same list the recording core uses, so output and engine calls
    // can be compared in one order. The prefix keeps the streams apart: "->
    // applicationDidBecomeActive()\n" on standard output is stored as "puts ->
    // applicationDidBecomeActive()", while text on another stream gets "log ".
    bool ShellLines(plat::OutputStream stream, const char* text, void* log)
    {
        std::string line(text);
        // The empty check comes first because back() on an empty string is undefined; a text of
        // newlines alone ends up as just its prefix.
        while (!line.empty() && line.back() == '\n')
            line.pop_back();
        static_cast<Lines*>(log)->push_back((stream == plat::kStandardOutput ? "puts " : "log ") + line);
        return true;
    }

    // Runs the real controller and application against a recorder in place of the engine, on
    // virtual time. Tests drive it by hand: Launch or Started, then delegate events and Step, then
    // a comparison with m_Log. Nothing moves between two Step calls, so a test can tell what an
    // event did at once from what it left for the next run-loop pass.
    class ShellTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The shell, the run loop and the services are process-wide, so what an earlier test
            // left is dropped first. The recorder and the exit function must be in place before a
            // controller is made.
            LudexShutdownShell();
            plat::RunLoop::Main().Reset();
            plat::VirtualClock::Install(0);
            SetPlayerCoreServices(&m_Core);
            SetLudexExitFunction(&NoExit);
            SetBundlePath("/b");
            ReleaseDeviceSettingsCaches();
            // Hooked last, so that text printed by the set-up itself stays out of the log.
            plat::SetOutputHook(&ShellLines, &m_Log);
        }
        void TearDown() override
        {
            // Unhooked first, so that nothing printed during the teardown lands in m_Log.
            plat::SetOutputHook(nullptr, nullptr);
            // The application and the controller end while the recorder and the exit function are
            // still installed. The pointer to m_Core is taken back further down, before the
            // fixture and its members are destroyed.
            EndAppController(m_Controller, m_Application);
            SetBundlePath(nullptr);
            ReleaseDeviceSettingsCaches();
            SetLudexExitFunction(nullptr);
            SetPlayerCoreServices(nullptr);
            plat::RunLoop::Main().Reset();
            plat::VirtualClock::Uninstall();
            LudexShutdownShell();
        }

        void Launch() { LaunchAppController(m_Controller, m_Application); }
        // Runs whole passes of the application. The capture lives for the entire loop, so it
        // covers each pass.
        void Step(int passes = 1)
        {
            LogCapture quiet;
            for (int i = 0; i < passes; ++i)
                m_Application->Step();
        }
        // Launched, started and one display-link frame in; the log is cleared.
        void Started()
        {
            Launch();
            // The first pass starts the engine and runs the game UI's two frames; the second runs
            // the first display-link frame. PlayerLoop has therefore run three times when this
            // returns, which the quit tests count on.
            Step(2);
            // A failed ASSERT_TRUE returns from this helper only: the calling test goes on, with
            // the log not cleared.
            ASSERT_TRUE(AppReadyFlag);
            m_Log.clear();
        }
        // The lines of the log that begin with one of the prefixes.
        Lines Only(const Lines& prefixes) const
        {
            // Matches by prefix and keeps the order of the log. "LoadFirstScene" picks up
            // "LoadFirstScene(sync)", and "puts" picks up everything sent to standard output. The
            // break adds a line once, even when several prefixes fit it.
            Lines out;
            for (const std::string& line : m_Log)
            {
                for (const std::string& prefix : prefixes)
                {
                    if (line.compare(0, prefix.size(), prefix) == 0)
                    {
                        out.push_back(line);
                        break;
                    }
                }
            }
            return out;
        }
        size_t Count(const std::string& line) const
        {
            // Compares whole lines, unlike Only: "CallScriptFocusChanged" without its argument
            // would count nothing, "CallScriptFocusChanged(true)" counts the calls with that
            // argument.
            size_t n = 0;
            for (const std::string& l : m_Log)
                n += l == line;
            return n;
        }

        // Declared before m_Core, which is given its address: members are destroyed in reverse
        // order, so the log outlives the recorder that writes to it.
        Lines m_Log;
        RecordingPlayerCoreServices m_Core{&m_Log};
        LudexAppController* m_Controller = nullptr;
        plat::Application* m_Application = nullptr;
    };
}

TEST_F(ShellTest, ColdStartLoadsAtLaunchAndStartsOnePassAfterTheFirstActivation)
{
    RuntimeInitialize();  // as main's runtime initialisation does
    Launch();
    // The activation is already reported at the end of the launch, yet CreateGfxDevice is not in
    // the list: becoming active only schedules the start.
    const Lines launch = {"InitializeMainThreadMemory", "CreateFileSystem", "RunInitializers",
        "puts -> applicationDidFinishLaunching()", "StartManagedRuntime(/b/Data/Managed)", "MountAssetCatalog",
        "SetCurrentDirectory(/b/Data)", "LoadGlobalManagers(globalgamemanagers)",
        "puts -> applicationDidBecomeActive()"};
    // Holds more names than the launch should produce. CreateGfxDevice, PlayerLoop and the others
    // are there so that a step taken too early shows up as an extra line and breaks the
    // comparison; lines that fit no marker are ignored.
    const Lines markers = {"InitializeMainThreadMemory", "CreateFileSystem", "RunInitializers", "puts",
        "StartManagedRuntime", "MountAssetCatalog", "SetCurrentDirectory", "LoadGlobalManagers", "CreateGfxDevice",
        "LoadFirstScene", "PlayerLoop", "CallScriptFocusChanged", "UnmountAssetCatalog", "RunCleanups"};
    EXPECT_EQ(launch, Only(markers)) << "the engine is loaded but not started at launch";
    EXPECT_FALSE(AppReadyFlag);
    ASSERT_NE(nullptr, SplashScreen::Instance()) << "the splash shows until the game UI does";
    EXPECT_EQ(SplashScreenController::Instance(), plat::Window::GetKeyWindow()->GetRootViewController());

    // One pass later: graphics, the first scene, the game UI's two frames (the first unpresented), then focus.
    Step();
    EXPECT_TRUE(AppReadyFlag);
    EXPECT_EQ(nullptr, SplashScreen::Instance());
    EXPECT_EQ(nullptr, SplashScreenController::Instance());
    // The log has not been cleared since the launch, so the expected list is the launch's lines
    // followed by the start's. This also proves that the start repeats no loading step.
    Lines started = launch;
    for (const char* line :
        {"CreateGfxDevice", "LoadFirstScene(sync)", "PlayerLoop", "PlayerLoop", "CallScriptFocusChanged(true)"})
        started.push_back(line);
    EXPECT_EQ(started, Only(markers));
    EXPECT_TRUE(m_Controller->ludexDisplayLink() != nullptr);
    EXPECT_EQ(0u, m_Application->GetFramesSinceLaunch()) << "the display link starts with the next pass";

    // Frames, then the terminate path: resign (one more frame, the pause), terminate (clean-up).
    Step(2);
    EXPECT_EQ(2u, m_Application->GetFramesSinceLaunch());
    m_Log.clear();
    // The request does its work in the next pass, not here. That pass still runs its display-link
    // frame first, which is why the expected list opens with a PlayerLoop before the resign.
    m_Application->RequestTerminate();
    Step();
    EXPECT_TRUE(m_Application->HasEnded());
    EXPECT_EQ(0, m_Application->GetExitStatus());
    // The pass's own frame, then the terminate path.
    EXPECT_EQ((Lines{"PlayerLoop", "puts -> applicationWillResignActive()", "CallScriptFocusChanged(false)",
                  "PlayerLoop", "puts -> applicationWillTerminate()", "UnmountAssetCatalog", "RunCleanups"}),
        Only(markers));
    EXPECT_EQ(kEngineStopped, GetLudexEngineState());
}

TEST_F(ShellTest, ASecondActivationBeforeTheStartSchedulesNoSecondStart)
{
    // The launch has already activated the application once and its start is still waiting for a
    // pass. Resigning and becoming active now, before any Step, gives a second activation the
    // chance to queue another start; three passes are enough for both to run if it did.
    Launch();
    m_Application->ResignActive();
    m_Application->BecomeActive();
    Step(3);
    EXPECT_EQ(1u, Count("CreateGfxDevice"));
    EXPECT_EQ(0u, Only({"log *** Assertion failure"}).size());
    EXPECT_TRUE(AppReadyFlag);
}

TEST_F(ShellTest, ResignAndBecomeActivePauseOnlyWhatTheShellPaused)
{
    // The first two flags are a case's input and the last two the expected pause state. The middle
    // row is the one that needs a memory of who paused: a pause the game made before the resign
    // must still hold after the application becomes active.
    struct Case
    {
        const char* name;
        bool pausedByTheGame;
        bool keepRunning;
        bool pausedWhileInactive;
        bool pausedAfterwards;
    };
    const Case cases[] = {
        {"running", false, false, true, false},
        {"paused by the game", true, false, true, true},
        {"keeps running in the background", false, true, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Gives each case a fresh shell inside a single test. The first round tears down the
        // set-up made by the test framework, and the framework's own TearDown ends the last round.
        TearDown();
        SetUp();
        // Assigned in every round, before the start, because m_Core is a member and keeps its
        // settings through TearDown and SetUp.
        m_Core.settings.iosUseCustomAppBackgroundBehavior = c.keepRunning;
        Started();
        if (c.pausedByTheGame)
            LudexPause(1);
        // Cleared after the game's own pause, so that the counts below hold only what the resign
        // and activation cause.
        m_Log.clear();

        m_Application->ResignActive();
        EXPECT_TRUE(AppInactiveFlag);
        EXPECT_EQ(c.pausedWhileInactive, LudexIsPaused() == 1);
        EXPECT_EQ(c.pausedByTheGame, PausedAtResignFlag);
        // True for the first row only. A game that is already paused needs no second pause, and
        // one that keeps running in the background must not get one, so both rows expect no pause
        // call and no extra frame. The focus change is sent in all three rows.
        const bool shellPaused = !c.pausedByTheGame && !c.keepRunning;
        EXPECT_EQ(shellPaused ? 1u : 0u, Count("PauseAudioAndDirector(true)")) << "only the shell's own pause";
        EXPECT_EQ(shellPaused ? 1u : 0u, Count("PlayerLoop")) << "one more frame before the pause";
        EXPECT_EQ(1u, Count("CallScriptFocusChanged(false)"));

        // Inactive: the display link's frames are skipped.
        m_Log.clear();
        // The row that keeps running shows that being inactive is enough to stop these frames:
        // LudexIsPaused() is 0 there, and still no PlayerLoop is logged.
        Step(3);
        EXPECT_EQ(0u, Count("PlayerLoop"));

        m_Application->BecomeActive();
        EXPECT_FALSE(AppInactiveFlag);
        EXPECT_EQ(c.pausedAfterwards, LudexIsPaused() == 1);
        EXPECT_EQ(shellPaused ? 1u : 0u, Count("PauseAudioAndDirector(false)"));
        EXPECT_EQ(1u, Count("CallScriptFocusChanged(true)"));
        Step();
        EXPECT_EQ(c.pausedAfterwards ? 0u : 1u, Count("PlayerLoop")) << "a paused player runs no frame";
        if (c.pausedAfterwards)
        {
            // Proves that the frames were held back by the game's pause alone: once it is lifted,
            // the next pass runs exactly one.
            LudexPause(0);
            Step();
            EXPECT_EQ(1u, Count("PlayerLoop"));
        }
    }
}

// The controller's pause property is the player's pause: a paused player runs no frame.
TEST_F(ShellTest, TheControllersPausedPropertyPausesAndResumesThePlayer)
{
    Started();
    EXPECT_FALSE(m_Controller->paused());
    m_Controller->setPaused(true);
    EXPECT_EQ(1, LudexIsPaused());
    EXPECT_TRUE(m_Controller->paused());
    m_Log.clear();
    Step(2);
    EXPECT_EQ(0u, Count("PlayerLoop"));

    m_Controller->setPaused(false);
    EXPECT_EQ(0, LudexIsPaused());
    Step();
    EXPECT_EQ(1u, Count("PlayerLoop"));
    LudexPause(1);
    EXPECT_TRUE(m_Controller->paused()) << "a pause made elsewhere reads back";
    LudexPause(0);
}

TEST_F(ShellTest, EnteringTheForegroundRebuildsAStaleSurfaceOnceStarted)
{
    Launch();
    LudexView* view = dynamic_cast<LudexView*>(m_Controller->ludexView());
    ASSERT_TRUE(view != nullptr);
    // The tests compare against a count read just before the event, since making the view may
    // already have built a surface.
    int rebuilds = view->surfaceRebuildCount();
    m_Application->EnterForeground();
    EXPECT_EQ(rebuilds, view->surfaceRebuildCount()) << "not before the start";

    Step(2);
    ASSERT_TRUE(AppReadyFlag);
    m_Application->EnterBackground();
    // The view changes size while the application is in the background.
    const plat::Rect frame = view->GetFrame();
    // Only the height changes, which is enough to make the surface stale. The layout is forced
    // here because no pass runs before the next EnterForeground, and the view has to learn its new
    // size first.
    view->SetFrame(plat::Rect{frame.x, frame.y, frame.width, frame.height - 40});
    view->SetNeedsLayout();
    view->LayoutIfNeeded();
    // Read again after the layout, so the one rebuild expected below belongs to EnterForeground
    // and not to the resize.
    rebuilds = view->surfaceRebuildCount();
    m_Application->EnterForeground();
    EXPECT_EQ(rebuilds + 1, view->surfaceRebuildCount()) << "before any frame of the new activation";
    EXPECT_FALSE(view->shouldRecreateView());
    m_Application->EnterForeground();
    EXPECT_EQ(rebuilds + 1, view->surfaceRebuildCount()) << "a current surface stays";
}

TEST_F(ShellTest, TheSnapshotShowsOnlyWhileTheShellKeepsThePlayerPaused)
{
    Started();
    m_Application->ResignActive();
    // The snapshot is added by a block queued at the resign, so it needs one pass to appear.
    Step();
    ASSERT_TRUE(m_Controller->rootView() != nullptr);
    EXPECT_EQ(1u, m_Controller->rootView()->GetSubviews().size()) << "the snapshot covers the game";
    m_Application->BecomeActive();
    Step();
    EXPECT_EQ(0u, m_Controller->rootView()->GetSubviews().size());

    // Back before the queued block ran: no snapshot.
    m_Application->ResignActive();
    m_Application->BecomeActive();
    // Lets the queued block run after the application is active again; it must then add nothing.
    Step();
    EXPECT_EQ(0u, m_Controller->rootView()->GetSubviews().size());
}

namespace
{
    // Frames 1 and 2 are the game UI's own start, 3 the first display-link frame.
    int g_QuitFrame = 0;
    void QuitAtFrame(RecordingPlayerCoreServices& core)
    {
        // Counts the engine's frames across calls. It is static and so outlives a test: it goes
        // back to 0 when the quit frame is reached, which lets the next test count from 1 again.
        // With g_QuitFrame at 3 the calls see 1, 2 and 3, and the third asks for the exit.
        static int frames = 0;
        if (++frames == g_QuitFrame)
        {
            core.exitRequested = true;
            frames = 0;
        }
    }

    int g_QuitHandlerCalls = 0;
    void CountQuit(void*)
    {
        ++g_QuitHandlerCalls;
    }
}

class ShellQuitTest : public ShellTest, public testing::WithParamInterface<int>
{
};

// With 1 or 2 the quit comes inside the start itself, during the game UI's frames, before the
// display link has run. With 3 it comes from the first display-link frame. All three have to leave
// the same state behind.
TEST_P(ShellQuitTest, AScriptQuitEndsWithoutTheTerminatePathAndRunsNoFrameAfter)
{
    g_QuitFrame = GetParam();
    m_Core.onPlayerLoop = &QuitAtFrame;
    Started();  // the game UI's two frames and one display-link frame
    EXPECT_TRUE(m_Application->HasEnded());
    EXPECT_EQ(0, m_Application->GetExitStatus());
    EXPECT_EQ(kEngineStopped, GetLudexEngineState());
    EXPECT_EQ(0u, Count("puts -> applicationWillTerminate()"));
    EXPECT_TRUE(m_Controller->ludexDisplayLink() == nullptr) << "also after a quit in the start's frames";
}

INSTANTIATE_TEST_SUITE_P(EachFrameOfTheStart, ShellQuitTest, testing::Values(1, 2, 3));

TEST_F(ShellTest, AScriptQuitWithAQuitHandlerNeverRunsTheCleanedUpEngineAgain)
{
    g_QuitHandlerCalls = 0;
    g_QuitFrame = 3;
    m_Core.onPlayerLoop = &QuitAtFrame;
    // Launch and Step are used in place of Started for two reasons: the handler needs a controller
    // to be set on and must be there before frame 3, and the log must keep the clean-up line that
    // is counted below.
    Launch();
    m_Controller->setQuitHandler(&CountQuit, nullptr);
    Step(2);
    EXPECT_EQ(1, g_QuitHandlerCalls);
    EXPECT_FALSE(m_Application->HasEnded()) << "the handler decides what happens next";
    EXPECT_TRUE(m_Controller->ludexDisplayLink() == nullptr) << "both quit branches stop the frames";
    EXPECT_EQ(1u, Count("UnmountAssetCatalog"));

    // The platform makes the application active again: no frame, no pause or focus on the freed engine.
    m_Log.clear();
    // Sends the whole round of events after the clean-up. Just the delegate's own printed lines
    // may appear: the first resign and the activation come from the direct calls, the second
    // resign and the terminate line from the request handled in Step.
    m_Application->ResignActive();
    m_Application->BecomeActive();
    EXPECT_TRUE(AppInactiveFlag) << "a quit request is never taken back";
    m_Application->RequestTerminate();
    Step(3);
    EXPECT_EQ((Lines{"puts -> applicationWillResignActive()", "puts -> applicationDidBecomeActive()",
                  "puts -> applicationWillResignActive()", "puts -> applicationWillTerminate()"}),
        m_Log)
        << "the second clean-up does nothing";
}

TEST_F(ShellTest, MemoryWarningsAndURLsReachTheEngineAndTheListeners)
{
    Started();
    m_Application->ReceiveMemoryWarning();
    EXPECT_EQ((Lines{"puts WARNING -> applicationDidReceiveMemoryWarning()", "CallScriptLowMemory"}), m_Log);

    struct Seen
    {
        std::vector<std::string> keys;
        const void* object = nullptr;
    } seen;
    // The lambda captures nothing; its results go through the userData pointer, here the local
    // seen. The same pair of observer and pointer has to be removed before seen goes out of scope.
    // A notification without userInfo adds no keys.
    plat::NotificationObserver observe = [](const plat::Notification& n, void* userData) {
        Seen* s = static_cast<Seen*>(userData);
        s->object = n.object;
        for (size_t i = 0; n.userInfo && i < n.userInfo->Count(); ++i)
            s->keys.push_back(std::string(n.userInfo->KeyAt(i)) + "=" + n.userInfo->ValueAt(i));
    };
    plat::NotificationCenter::Default().AddObserver(kLudexOnOpenURL, observe, &seen);
    plat::Dictionary options;
    options.Set("sourceApplication", "com.example.mail");
    m_Controller->applicationOpenURL(*m_Application, "ludex://level/4", options);
    // The URL comes first and the caller's options follow it, each as "key=value".
    EXPECT_EQ((std::vector<std::string>{"url=ludex://level/4", "sourceApplication=com.example.mail"}), seen.keys);
    EXPECT_EQ(m_Controller, seen.object);
    EXPECT_EQ(core::string("ludex://level/4"), GetAbsoluteURL());

    // Without a URL: no "url" key, and the engine's URL is left alone.
    seen.keys.clear();
    m_Controller->applicationOpenURL(*m_Application, nullptr, plat::Dictionary());
    EXPECT_TRUE(seen.keys.empty());
    EXPECT_EQ(core::string("ludex://level/4"), GetAbsoluteURL());
    plat::NotificationCenter::Default().RemoveObserver(observe, &seen);

    // A user activity handed over through the application.
    EXPECT_TRUE(m_Application->ContinueUserActivity("https://example.com/level/5"));
    EXPECT_EQ(core::string("https://example.com/level/5"), GetAbsoluteURL());
    // An activity without a URL is still reported as handled, but the URL from the one before
    // stays.
    EXPECT_TRUE(m_Application->ContinueUserActivity(nullptr));
    EXPECT_EQ(core::string("https://example.com/level/5"), GetAbsoluteURL());
}

TEST_F(ShellTest, LocalNotificationsAndBackgroundSessionEventsReachTheEngineAndTheListeners)
{
    // The notification the application was launched from is the engine's first.
    auto launchedFrom = std::make_shared<plat::LocalNotification>();
    launchedFrom->alertBody = "from launch";
    // Done by hand because Launch() passes no notification. The objects go into the fixture's
    // members, so TearDown ends them as usual.
    m_Controller = LUDEX_NEW(LudexAppController, kMemBootstrap)();
    m_Controller->init();
    m_Application = plat::Application::Create(m_Controller);
    {
        LogCapture quiet;
        m_Application->Launch(plat::Dictionary(), launchedFrom);
    }
    Step(2);

    struct Seen
    {
        std::vector<std::string> names;
        const void* object = nullptr;
        const void* payload = nullptr;
        std::function<void()> handler;
    } seen;
    plat::NotificationObserver observe = [](const plat::Notification& n, void* userData) {
        Seen* s = static_cast<Seen*>(userData);
        s->names.push_back(n.name);
        s->object = n.object;
        s->payload = n.payload;
        // The payload's type depends on the notification's name, so the name must be checked
        // before the cast. The identifier and the handler are copied out, which lets the test use
        // them after the delegate call has returned.
        if (std::string(n.name) == kLudexHandleEventsForBackgroundURLSession)
        {
            const auto* events = static_cast<const BackgroundURLSessionEvents*>(n.payload);
            s->names.push_back(events->identifier);
            s->handler = events->completionHandler;
        }
    };
    plat::NotificationCenter::Default().AddObserver(kLudexDidReceiveLocalNotification, observe, &seen);
    plat::NotificationCenter::Default().AddObserver(kLudexHandleEventsForBackgroundURLSession, observe, &seen);

    auto tapped = std::make_shared<plat::LocalNotification>();
    tapped->alertBody = "tapped";
    m_Application->GetDelegate()->applicationDidReceiveLocalNotification(*m_Application, tapped);
    EXPECT_EQ(m_Controller, seen.object);
    EXPECT_EQ(tapped.get(), seen.payload);
    ASSERT_EQ(2u, GetReceivedLocalNotifications().size());
    // Compares the shared pointers, not the texts: the list must hold the very objects that were
    // handed in, oldest first.
    EXPECT_EQ(launchedFrom, GetReceivedLocalNotifications()[0]);
    EXPECT_EQ(tapped, GetReceivedLocalNotifications()[1]);

    // The handler is the listeners' to call; the shell does not call it.
    int calls = 0;
    m_Application->GetDelegate()->applicationHandleEventsForBackgroundURLSession(*m_Application, "downloads", [&calls] {
        ++calls;
    });
    EXPECT_EQ((std::vector<std::string>{kLudexDidReceiveLocalNotification, kLudexHandleEventsForBackgroundURLSession,
                  "downloads"}),
        seen.names);
    EXPECT_EQ(0, calls);
    ASSERT_TRUE(seen.handler);
    seen.handler();
    EXPECT_EQ(1, calls);
    plat::NotificationCenter::Default().RemoveObserver(observe, &seen);

    // Shutting the player down must also empty the received list, or the next start would find old
    // notifications in it.
    LudexShutdownPlayer();
    EXPECT_TRUE(GetReceivedLocalNotifications().empty());
}

namespace
{
    class PortraitController : public plat::ViewController
    {
    public:
        // A mask with one bit set, 1 << 1, so that bits added by the shell are easy to see in the
        // result.
        unsigned GetSupportedInterfaceOrientations() const override { return 2; }
    };
}

TEST_F(ShellTest, SupportedOrientationsKeepTheStatusBarOrientation)
{
    Started();
    plat::Window bare(plat::Rect{0, 0, 10, 10});
    // A window with no root view controller has nobody to ask and gets bits 1 to 4: 2 + 4 + 8 + 16
    // = 30.
    EXPECT_EQ(30u, m_Controller->applicationSupportedInterfaceOrientationsForWindow(*m_Application, &bare));
    // Declared before the window that points to it, so the window is destroyed first.
    PortraitController portrait;
    plat::Window window(plat::Rect{0, 0, 10, 10});
    window.SetRootViewController(&portrait);
    EXPECT_EQ(2u, m_Controller->applicationSupportedInterfaceOrientationsForWindow(*m_Application, &window));
    // Orientation 4 adds the bit 1 << 4 = 16 to the controller's 2, giving 18. The later change to
    // 3 gives 2 + 8 = 10: the new bit replaces the old one, they do not add up.
    m_Controller->applicationWillChangeStatusBarOrientation(*m_Application, 4);
    EXPECT_EQ(2u | 16u, m_Controller->applicationSupportedInterfaceOrientationsForWindow(*m_Application, &window));
    m_Controller->applicationWillChangeStatusBarOrientation(*m_Application, 3);
    EXPECT_EQ(2u | 8u, m_Controller->applicationSupportedInterfaceOrientationsForWindow(*m_Application, &window));
}

namespace
{
    // Claims to answer every selector except the exact name "createViewHierarchy". The two names
    // ending in Impl are therefore answered with yes, and init reports them, one assertion line
    // each.
    class RetiredHooksController : public LudexAppController
    {
    public:
        bool respondsToSelector(const char* selector) const override
        {
            return std::string(selector) != "createViewHierarchy";
        }
    };
}

TEST_F(ShellTest, RetiredHooksOfASubclassAreReported)
{
    // Made on the stack, without an application; m_Controller stays null for TearDown.
    RetiredHooksController controller;
    controller.init();
    EXPECT_EQ(&controller, GetAppController());
    const Lines reports = Only({"log *** Assertion failure"});
    ASSERT_EQ(2u, reports.size());
    EXPECT_NE(std::string::npos,
        reports[0].find("createLudexViewImpl is deprecated and will not be called. Override createLudexView"));
    EXPECT_NE(std::string::npos,
        reports[1].find(
            "createViewHierarchyImpl is deprecated and will not be called. Override willStartWithViewController"));
    // Shut down here while the controller still exists, since GetAppController() was returning its
    // address and TearDown runs after it is gone.
    LudexShutdownShell();
}

TEST(ShellVersionTest, VersionsCompareTheirNumbersAsNumbers)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool notLower;
    };
    // Text order would put "9.1" above "10.0"; as numbers 9 is below 10. "9.01" equals "9.1"
    // because 01 is 1. When the shared parts are equal the longer version is the higher one: "11"
    // is lower than "11.0", and "8.1.1" is not lower than "8.1". An empty version is lower than
    // "8.1".
    const Case cases[] = {{"13.0", "11.2", true}, {"9.1", "10.0", false}, {"10.0", "9.1", true}, {"11.0", "11.0", true},
        {"11", "11.0", false}, {"8.1.1", "8.1", true}, {"9.01", "9.1", true}, {"", "8.1", false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.notLower, IsVersionNotLower(c.a, c.b)) << c.a << " vs " << c.b;
}
