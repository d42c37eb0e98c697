// The platform kit's run loop, display link and application object: work posted during a pass
// waits for the next one, the display link advances the virtual clock one frame per pass, the
// launch and the terminate path keep the platform's order, and the run limits end a headless run.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/DisplayLink.h"
#include "Platform/UIKit/Notifications.h"
#include "Platform/UIKit/Output.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/UIKit/Touches.h"
#include "Platform/UIKit/View.h"
#include "Platform/UIKit/VirtualClock.h"

namespace
{
    // Callbacks from the loop, the application and the notification center append here, so one
    // comparison checks both what ran and in which order.
    std::vector<std::string> g_Events;
    void Add(const std::string& event)
    {
        g_Events.push_back(event);
    }

    // Application, run loop and clock are process-wide, so each test gets an empty loop and a
    // clock that moves only when it is advanced.
    class KitTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            g_Events.clear();
            plat::RunLoop::Main().Reset();
            // In nanoseconds: the clock starts at 1 second, which the display link test relies on
            // for its first timestamp.
            plat::VirtualClock::Install(1000000000);
        }
        void TearDown() override
        {
            // The application goes first, while the loop and the clock it runs on are still in
            // place.
            plat::Application::Destroy();
            plat::RunLoop::Main().Reset();
            plat::VirtualClock::Uninstall();
        }
    };

    // Adds nothing to the fixture; the separate suite name lets a gtest filter select or leave out
    // the threaded test.
    class RunLoopConcurrent : public KitTest
    {
    };

    void Second(void*)
    {
        Add("second");
    }
    // Takes the loop as its user data so that it can post more work from inside the pass that runs
    // it.
    void First(void* loop)
    {
        Add("first");
        static_cast<plat::RunLoop*>(loop)->Post(&Second, nullptr);
    }
    void Timer(void* name)
    {
        Add(static_cast<const char*>(name));
    }
}

TEST_F(KitTest, WorkPostedDuringAPassWaitsForTheNextAndTimersFollowTheClock)
{
    plat::RunLoop& loop = plat::RunLoop::Main();
    loop.Post(&First, &loop);
    // Arrays rather than literals, because user data is a non-const pointer. Their addresses also
    // tell the three timers apart, since all use the same function.
    char late[] = "timer-0.1";
    char early[] = "timer-0.05";
    char cancelled[] = "cancelled";
    loop.PostAfter(0.1, &Timer, late);
    loop.PostAfter(0.05, &Timer, early);
    loop.PostAfter(0.0, &Timer, cancelled);
    // Matches function and data together, so the other two timers stay although they share the
    // function.
    loop.Cancel(&Timer, cancelled);
    // RunOnce returns how many tasks it ran. Second was posted during this pass and is not counted
    // until the next.
    EXPECT_EQ(1u, loop.RunOnce(0));
    EXPECT_EQ(std::vector<std::string>{"first"}, g_Events);
    EXPECT_EQ(1u, loop.RunOnce(0));
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), g_Events);
    EXPECT_EQ(0u, loop.RunOnce(0)) << "the virtual clock has not moved";
    // 60,000,000 ns is 0.06 s, past the 0.05 timer but short of the 0.1 one. The second step
    // reaches 0.12 s and releases that too, so the order follows the due times and not the order
    // of posting.
    plat::VirtualClock::Advance(60000000);
    loop.RunOnce(0);
    plat::VirtualClock::Advance(60000000);
    loop.RunOnce(0);
    EXPECT_EQ((std::vector<std::string>{"first", "second", "timer-0.05", "timer-0.1"}), g_Events);
    EXPECT_EQ(0u, loop.PendingTaskCount());
}

namespace
{
    // inOrder needs no lock because only CheckOrder writes it, and that runs on the main thread.
    struct Counter
    {
        std::atomic<int> next{0};
        bool inOrder = true;
    };
    struct Posted
    {
        Counter* counter;
        // Thread number times 1000 plus the index within the thread, so 2007 is index 7 of thread
        // 2. This works while a thread posts fewer than 1000 values.
        int value;
    };
    void CheckOrder(void* p)
    {
        Posted* posted = static_cast<Posted*>(p);
        // Each thread posts its values in order; the main thread must see them in that order.
        const int thread = posted->value / 1000;
        // Holds the last index seen per thread, with room for eight. It is static and outlives a
        // run, so index 0 sets its slot back to -1. For 2007 to count as in order, last[2] must be
        // 6.
        static int last[8];
        if (posted->value % 1000 == 0)
            last[thread] = -1;
        // Once false it stays false, so a single swap anywhere fails the test at the end.
        posted->counter->inOrder = posted->counter->inOrder && posted->value % 1000 == last[thread] + 1;
        last[thread] = posted->value % 1000;
        posted->counter->next.fetch_add(1);
    }
}

TEST_F(RunLoopConcurrent, TasksPostedFromOtherThreadsRunOnTheLoopInTheirOrder)
{
    Counter counter;
    // Sized in full beforehand: the loop is handed pointers to the elements, which growing the
    // vector would invalidate. The threads write separate elements, so they need no lock among
    // themselves.
    std::vector<Posted> posted(4 * 500);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        // t is captured by value because the loop changes it while earlier threads are already
        // running.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i)
            {
                // Filled in before it is posted, since the main thread may run the task at once.
                posted[size_t(t) * 500 + size_t(i)] = Posted{&counter, t * 1000 + i};
                plat::RunLoop::Main().Post(&CheckOrder, &posted[size_t(t) * 500 + size_t(i)]);
            }
        });
    }
    // The main thread drains the loop while the others still post, and stops once 4 * 500 = 2000
    // tasks have run.
    while (counter.next.load() < 2000)
        plat::RunLoop::Main().RunOnce(0);
    // The last task can run before its poster has returned from Post, so the threads are joined
    // before their data goes away. Destroying a thread that is still joinable would also end the
    // process.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(counter.inOrder);
}

namespace
{
    struct LinkRecord
    {
        std::vector<double> timestamps;
        bool invalidateOnThird = false;
    };
    // Reads the link's timestamp within the frame. On the third frame, if asked to, it ends the
    // link from inside its own callback.
    void OnFrame(plat::DisplayLink& link, void* userData)
    {
        LinkRecord* record = static_cast<LinkRecord*>(userData);
        record->timestamps.push_back(link.GetTimestamp());
        if (record->invalidateOnThird && record->timestamps.size() == 3)
        {
            link.Invalidate();
            link.Release();  // the caller's reference: the link lives until the frame returns
        }
    }
}

TEST_F(KitTest, DisplayLinkAdvancesTheVirtualClockOneFramePerPass)
{
    LinkRecord record;
    plat::DisplayLink* link = plat::DisplayLink::Create(&OnFrame, &record);
    link->AddToRunLoop(plat::RunLoop::Main());
    // The total covers the whole process, earlier tests included, so only the difference is
    // checked.
    const uint64_t framesBefore = plat::DisplayLink::GetTotalFrameCount();
    for (int i = 0; i < 3; ++i)
        plat::RunLoop::Main().RunOnce(0);
    ASSERT_EQ(3u, record.timestamps.size());
    // The clock moves before the callback runs, so the first frame already reads 1 + 1/60. A frame
    // is 16,666,666.67 ns and the clock counts whole ones, hence the tolerance of a nanosecond.
    EXPECT_NEAR(1.0 + 1.0 / 60, record.timestamps[0], 1e-9);
    EXPECT_NEAR(1.0 / 60, record.timestamps[2] - record.timestamps[1], 1e-9);
    EXPECT_EQ(3u, plat::DisplayLink::GetTotalFrameCount() - framesBefore);

    // Paused: no frame and no time. A slower preferred rate: longer frames.
    link->SetPaused(true);
    const uint64_t ticks = plat::VirtualClock::Now();
    plat::RunLoop::Main().RunOnce(0);
    EXPECT_EQ(ticks, plat::VirtualClock::Now());
    link->SetPaused(false);
    link->SetPreferredFramesPerSecond(30);
    plat::RunLoop::Main().RunOnce(0);
    // The gap from the third to the fourth frame is one 30 Hz frame, which also shows that the
    // paused pass between them added no time.
    EXPECT_NEAR(1.0 / 30, record.timestamps[3] - record.timestamps[2], 1e-9);
    link->SetPreferredFramesPerSecond(120);  // above the screen's rate: the screen's rate
    EXPECT_NEAR(1.0 / 60, link->GetDuration(), 1e-12);
    // The first link has to leave the loop before the second part, or it would go on advancing the
    // clock and the final check for sources would fail.
    link->Invalidate();
    link->Release();

    // A link invalidated by its own frame gets no more frames.
    LinkRecord second;
    second.invalidateOnThird = true;
    plat::DisplayLink* self = plat::DisplayLink::Create(&OnFrame, &second);
    self->AddToRunLoop(plat::RunLoop::Main());
    // Six passes but three frames. The callback released the only reference held here, so self
    // must not be touched after this loop.
    for (int i = 0; i < 6; ++i)
        plat::RunLoop::Main().RunOnce(0);
    EXPECT_EQ(3u, second.timestamps.size());
    EXPECT_FALSE(plat::RunLoop::Main().HasAnySource());
}

namespace
{
    class OrderDelegate : public plat::ApplicationDelegate
    {
    public:
        bool applicationWillFinishLaunchingWithOptions(plat::Application&, const plat::Dictionary&) override
        {
            Add("willFinish");
            return true;
        }
        bool applicationDidFinishLaunchingWithOptions(plat::Application&, const plat::Dictionary&) override
        {
            Add("didFinish");
            // Ends the process from inside the launch, with 3 as an exit code that Run can be seen
            // to return.
            if (exitDuringLaunch)
                plat::Application::Shared()->ExitProcess(3);
            return true;
        }
        void applicationDidBecomeActive(plat::Application&) override { Add("become"); }
        void applicationWillResignActive(plat::Application&) override { Add("resign"); }
        void applicationDidEnterBackground(plat::Application&) override { Add("background"); }
        void applicationWillEnterForeground(plat::Application&) override { Add("foreground"); }
        void applicationWillTerminate(plat::Application&) override { Add("terminate"); }
        bool exitDuringLaunch = false;
    };

    // For tests that need a link as a source of frames but have nothing to do in them.
    void NoWork(plat::DisplayLink&, void*) {}
}

TEST_F(KitTest, LaunchAndTerminateKeepThePlatformOrder)
{
    OrderDelegate delegate;
    plat::Application* application = plat::Application::Create(&delegate);
    application->Launch(plat::Dictionary());
    EXPECT_TRUE(application->IsActive());
    // Going to the background first resigns active, and coming back becomes active again after the
    // foreground call; that accounts for four entries in the list below.
    application->EnterBackground();
    application->EnterForeground();
    application->BecomeActive();  // already active: nothing
    application->RequestTerminate();
    EXPECT_FALSE(application->HasEnded()) << "the terminate path runs after the pass";
    application->Step();
    EXPECT_TRUE(application->HasEnded());
    // Once the application has ended, Run returns its exit code without another pass: 0 here, 3
    // after the exit below.
    EXPECT_EQ(0, application->Run());
    EXPECT_EQ((std::vector<std::string>{"willFinish", "didFinish", "become", "resign", "background", "foreground",
                  "become", "resign", "terminate"}),
        g_Events);

    // Ending the process skips the terminate path, also during the launch.
    g_Events.clear();
    OrderDelegate exiting;
    exiting.exitDuringLaunch = true;
    application = plat::Application::Create(&exiting);
    application->Launch(plat::Dictionary());
    // Already ended without a Step. The launch also stops after didFinish, so no "become" is
    // recorded.
    EXPECT_TRUE(application->HasEnded());
    EXPECT_EQ(3, application->Run());
    EXPECT_EQ((std::vector<std::string>{"willFinish", "didFinish"}), g_Events);
}

// The rate the link is capped at and the refresh rate the screen's record reports (the one the engine's
// display records read) are one value: setting either moves both.
TEST_F(KitTest, TheDisplayLinksScreenRateIsTheMainScreensRefreshRate)
{
    // The main screen is process-wide. The saved copy is put back at the end, because other tests
    // count on its usual rate for their frame lengths.
    const plat::Screen saved = plat::MainScreen();
    plat::DisplayLink* link = plat::DisplayLink::Create(&NoWork, nullptr);
    plat::DisplayLink::SetScreenMaximumFramesPerSecond(30);
    EXPECT_EQ(30, plat::MainScreen().maximumFramesPerSecond);
    // The link is on no loop here: its duration follows the screen's rate as soon as that is set.
    EXPECT_NEAR(1.0 / 30, link->GetDuration(), 1e-12);
    EXPECT_EQ(saved.bounds.width, plat::MainScreen().bounds.width) << "only the rate changes";

    plat::Screen screen = saved;
    screen.maximumFramesPerSecond = 120;
    plat::SetMainScreen(screen);
    EXPECT_EQ(120, plat::DisplayLink::GetScreenMaximumFramesPerSecond());
    EXPECT_NEAR(1.0 / 120, link->GetDuration(), 1e-12);
    link->Release();
    plat::SetMainScreen(saved);
}

TEST_F(KitTest, HeadlessRunsEndAtTheirLimitsOrWhenNothingIsLeft)
{
    struct Case
    {
        const char* name;
        plat::ApplicationRunLimits limits;
        bool link;
        uint64_t frames;
    };
    plat::ApplicationRunLimits frames10;
    frames10.frames = 10;
    plat::ApplicationRunLimits frames0;
    frames0.frames = 0;
    plat::ApplicationRunLimits half;
    half.seconds = 0.5;
    // Half a second at 60 frames a second is 30 frames. A frame limit of 0 is a real limit that
    // ends the run before its first frame, unlike the default limits of the last row, where the
    // run ends because the loop has no source.
    const Case cases[] = {
        {"ten frames", frames10, true, 10},
        {"no frame", frames0, true, 0},
        {"half a second", half, true, 30},
        {"no link: idle", plat::ApplicationRunLimits(), false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_Events.clear();
        // Clears what the previous case left on the loop, so that the idle case really finds
        // nothing to run.
        plat::RunLoop::Main().Reset();
        OrderDelegate delegate;
        plat::Application* application = plat::Application::Create(&delegate);
        application->SetRunLimits(c.limits);
        // The link is made in the first pass, as the shell's start does.
        plat::DisplayLink* link = plat::DisplayLink::Create(&NoWork, nullptr);
        // A lambda without captures converts to the plain function pointer Post takes, so the link
        // travels as user data.
        if (c.link)
            plat::RunLoop::Main().Post(
                [](void* l) { static_cast<plat::DisplayLink*>(l)->AddToRunLoop(plat::RunLoop::Main()); }, link);
        std::string log;
        plat::SetOutputHook(
            [](plat::OutputStream, const char* text, void* userData) {
                *static_cast<std::string*>(userData) += text;
                return true;
            },
            &log);
        application->Launch(plat::Dictionary());
        int passes = 0;
        // The cap of 1000 passes turns a run that never ends into a failed check instead of a
        // hang.
        while (!application->HasEnded() && passes < 1000)
        {
            application->Step();
            ++passes;
        }
        // The hook points at this round's log, so it comes off before that string is gone.
        plat::SetOutputHook(nullptr, nullptr);
        EXPECT_EQ(c.frames, application->GetFramesSinceLaunch());
        EXPECT_EQ("terminate", g_Events.back());
        // Only the idle ending is announced; a run that reaches its limit ends without a message.
        EXPECT_EQ(c.link ? "" : "Application: nothing left to run, terminating\n", log);
        link->Invalidate();
        link->Release();
    }
}

TEST_F(KitTest, TerminationSignalsTakeTheTerminatePath)
{
    OrderDelegate delegate;
    plat::Application* application = plat::Application::Create(&delegate);
    plat::DisplayLink* link = plat::DisplayLink::Create(&NoWork, nullptr);
    // Gives the loop a source, so the first Step does not end the application as idle and the
    // signal alone can be the cause of the end.
    link->AddToRunLoop(plat::RunLoop::Main());
    application->Launch(plat::Dictionary());
    application->Step();
    EXPECT_FALSE(application->HasEnded());
    // Only files the request; resign and terminate follow in the next Step, as with
    // RequestTerminate.
    plat::Application::RequestTerminateFromSignal();
    application->Step();
    EXPECT_TRUE(application->HasEnded());
    EXPECT_EQ((std::vector<std::string>{"willFinish", "didFinish", "become", "resign", "terminate"}), g_Events);
    link->Invalidate();
    link->Release();
}

namespace
{
    // Returns null so that the name lookup visibly fails to match g_Chosen if the earlier
    // registration were the one kept.
    plat::ApplicationDelegate* MakeFirst()
    {
        return nullptr;
    }
    OrderDelegate g_Chosen;
    plat::ApplicationDelegate* MakeChosen()
    {
        return &g_Chosen;
    }
    // Both register during static initialization, which follows the order of declaration within a
    // source file. Swapping these two lines would make MakeFirst the later one and break the test
    // below.
    plat::DelegateClassRegistration s_Old("KitTestDelegate", &MakeFirst);
    plat::DelegateClassRegistration s_New("KitTestDelegate", &MakeChosen);
}

TEST_F(KitTest, DelegatesAreMadeByClassName)
{
    EXPECT_EQ(&g_Chosen, plat::CreateDelegateByName("KitTestDelegate"))
        << "a later registration replaces an earlier one";
    EXPECT_EQ(nullptr, plat::CreateDelegateByName("NoSuchDelegate"));
    std::string log;
    plat::SetOutputHook(
        [](plat::OutputStream, const char* text, void* userData) {
            *static_cast<std::string*>(userData) += text;
            return true;
        },
        &log);
    // Without a delegate there is nothing to launch: the message is written and 1 is returned.
    EXPECT_EQ(1, plat::ApplicationMain(0, nullptr, nullptr, "NoSuchDelegate", plat::ApplicationMainOptions()));
    plat::SetOutputHook(nullptr, nullptr);
    EXPECT_EQ("Unable to instantiate the application delegate instance. No class named NoSuchDelegate is loaded.\n",
        log);
}

namespace
{
    // Records "label:name", followed by ":url" when the notification carries one; userInfo may be
    // null. The "once" observer removes itself from the default center while that center is still
    // posting, so the observers after it must still be reached.
    void Observe(const plat::Notification& n, void* userData)
    {
        const char* url = n.userInfo ? n.userInfo->Get("url") : nullptr;
        Add(std::string(static_cast<const char*>(userData)) + ":" + n.name + (url ? std::string(":") + url : ""));
        if (std::string(static_cast<const char*>(userData)) == "once")
            plat::NotificationCenter::Default().RemoveObserver(&Observe, userData);
    }
}

TEST_F(KitTest, NotificationsReachTheirObserversInOrder)
{
    plat::NotificationCenter center;
    char named[] = "named";
    char any[] = "any";
    char once[] = "once";
    plat::NotificationCenter& shared = plat::NotificationCenter::Default();
    // Observers are called in the order they are added here. The null name of the third one
    // matches any notification.
    shared.AddObserver("kLudexOnOpenURL", &Observe, once);
    shared.AddObserver("kLudexOnOpenURL", &Observe, named);
    shared.AddObserver(nullptr, &Observe, any);
    plat::Dictionary info;
    info.Set("url", "ludex://a");
    // Setting a key again replaces its value, so the count stays 1 and the observers see the
    // second address.
    info.Set("url", "ludex://b");
    EXPECT_EQ(1u, info.Count());
    shared.Post("kLudexOnOpenURL", nullptr, &info);
    // Reaches only the observer without a name. By the next post "once" has removed itself, which
    // leaves "named" and "any".
    shared.Post("kOther", nullptr, nullptr);
    shared.Post("kLudexOnOpenURL", nullptr, nullptr);
    // The default center outlives the test and the labels are local arrays, so the remaining
    // observers have to be removed here.
    shared.RemoveObserver(&Observe, named);
    shared.RemoveObserver(&Observe, any);
    EXPECT_EQ((std::vector<std::string>{"once:kLudexOnOpenURL:ludex://b", "named:kLudexOnOpenURL:ludex://b",
                  "any:kLudexOnOpenURL:ludex://b", "any:kOther", "named:kLudexOnOpenURL", "any:kLudexOnOpenURL"}),
        g_Events);
}

TEST_F(KitTest, FingersStillDownWhenTheApplicationEndsAreLetGoAndAtMostAFewHundredAreDown)
{
    plat::Window window(plat::Rect{0, 0, 320, 480});
    // A finger can only go down while there is a key window.
    window.MakeKeyAndVisible();
    plat::Application::Create(nullptr);
    int accepted = 0;
    // Tries ten fingers more than may be down at once; those ten are refused, so the count ends at
    // the maximum.
    for (int finger = 0; finger < plat::HardwareInput::kMaxFingers + 10; ++finger)
        accepted += plat::HardwareInput::TouchDown(finger, plat::Point{10, 10}) ? 1 : 0;
    EXPECT_EQ(plat::HardwareInput::kMaxFingers, accepted);
    ASSERT_TRUE(plat::HardwareInput::TouchUp(3, plat::Point{10, 10}));
    EXPECT_TRUE(plat::HardwareInput::TouchDown(5000, plat::Point{10, 10})) << "a lifted finger makes room";

    // Called here and not left to TearDown, because the window is local to the test and would be
    // gone by then.
    plat::Application::Destroy();
    EXPECT_EQ(0, plat::HardwareInput::GetTouchCount());
}
