// Small platform services: the debug prompt that returns once answered, the managed-exception
// report that only the main thread acts on, the optional VR classes found by name, and the
// application's absolute URL and background behaviour.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>

#include "Platform/UIKit/ClassRegistry.h"
#include "Platform/UIKit/Output.h"
#include "Platform/UIKit/RunLoop.h"
#include "PlatformDependent/iPhonePlayer/ApplicationInfo.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "PlatformDependent/iPhonePlayer/PlayerNotices.h"
#include "PlatformDependent/iPhonePlayer/VRGlue.h"
#include "Testing/RecordingPlayerCoreServices.h"

namespace
{
    // File-level, because the functions handed over here are plain pointers that carry no test
    // object.
    int g_Polls = 0;
    void CountPoll()
    {
        ++g_Polls;
    }

    std::string g_Log;
    bool CaptureLog(plat::OutputStream stream, const char* text, void*)
    {
        if (stream == plat::kSystemLog)
            g_Log += text;
        return true;
    }
}

TEST(PlayerNoticesTest, DebugDialogReturnsOnceAnsweredAndTurnsTheRunLoopMeanwhile)
{
    // Emptied first, so that the pending count checked below is what the dialog itself left
    // behind.
    plat::RunLoop::Main().Reset();
    g_Polls = 0;
    g_Log.clear();
    plat::SetOutputHook(&CaptureLog, nullptr);
    // Blocks until the alert is answered, turning the run loop and calling the function as it
    // waits. Here the first pass answers it, so the count is 1.
    LudexShowDebugDialog("You can attach a native debugger now if you want", &CountPoll);
    plat::SetOutputHook(nullptr, nullptr);
    EXPECT_EQ(1, g_Polls) << "the headless alert is answered in the first pass";
    EXPECT_EQ("Alert \"Debug\": You can attach a native debugger now if you want [Ok: answered]\n", g_Log);
    EXPECT_EQ(0u, plat::RunLoop::Main().PendingTaskCount());
    // Without a function it returns as well.
    plat::SetOutputHook(&CaptureLog, nullptr);
    LudexShowDebugDialog("again", nullptr);
    plat::SetOutputHook(nullptr, nullptr);
}

TEST(PlayerNoticesTest, AnUnhandledManagedExceptionOffTheMainThreadIsLeftAlone)
{
    LudexShutdownPlayer();
    // Had the report been acted on, the process would have ended with SIGABRT, as in the death
    // test below. The join comes before the check, so the report is finished when the flag is
    // read.
    std::thread worker([] {
        ReportUnhandledManagedException(core::string("E"), core::string("m"), core::string("s"));
    });
    worker.join();
    EXPECT_FALSE(HasCrashExceptionTexts());
}

TEST(PlayerNoticesDeathTest, AnUnhandledManagedExceptionOnTheMainThreadEndsTheProcess)
{
    // Runs the statement in a freshly started copy of the test program instead of a bare fork, as
    // threads of earlier tests could leave a forked child with locks held.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ReportUnhandledManagedException(core::string("E"), core::string("m"), core::string("s")),
        testing::KilledBySignal(SIGABRT), "");
}

namespace
{
    int g_Loads = 0;
    std::string g_Events;
    void LoadPlugin()
    {
        ++g_Loads;
    }
    void Enabled(bool value)
    {
        g_Events += value ? "enabled " : "disabled ";
    }
    void Transition(bool value)
    {
        g_Events += value ? "transition-on " : "transition-off ";
    }
    // True just for a set first and a null second argument, so the result shows that both
    // arguments arrive in their order.
    bool LoadNamed(void* first, void* second)
    {
        return first != nullptr && second == nullptr;
    }
}

TEST(VRGlueTest, ClassesAndSelectorsAreOptional)
{
    plat::ResetClassRegistry();
    EXPECT_EQ(0, LoadPluginByClassName("NoSuchClass"));
    EXPECT_EQ(0, LoadPluginByClassName(nullptr));
    NotifyCardboardVREnabled(true);
    EXPECT_EQ(0, LoadCardboardPlugin(&g_Loads, nullptr));
    EXPECT_EQ(0, LoadVuforiaPlugin(&g_Loads, nullptr));

    // A class that does not answer "loadPlugin" is not messaged.
    plat::ClassRecord* silent = plat::RegisterClass("SilentPlugin");
    // The same function under another name: had the lookup taken whatever method it found, g_Loads
    // would go up.
    plat::AddMethod(silent, "otherSelector", reinterpret_cast<void*>(&LoadPlugin));
    g_Loads = 0;
    EXPECT_EQ(0, LoadPluginByClassName("SilentPlugin"));
    EXPECT_EQ(0, g_Loads);
    // The method added after a failed call is found by the next one, so a miss must not be
    // remembered.
    plat::AddMethod(silent, "loadPlugin", reinterpret_cast<void*>(&LoadPlugin));
    EXPECT_EQ(1, LoadPluginByClassName("SilentPlugin"));
    EXPECT_EQ(1, g_Loads);

    plat::ClassRecord* cardboard = plat::RegisterClass("LudexGoogleVRCardboardIntegration");
    // The registry keeps untyped pointers, so the function behind a selector must have the very
    // signature the caller casts it back to: one bool for the first two, two pointers and a bool
    // result for the third.
    plat::AddMethod(cardboard, "onVRChangedEnableStatus:", reinterpret_cast<void*>(&Enabled));
    plat::AddMethod(cardboard, "setEnableTransitionView:", reinterpret_cast<void*>(&Transition));
    plat::AddMethod(cardboard, "loadPlugin:withName:", reinterpret_cast<void*>(&LoadNamed));
    g_Events.clear();
    NotifyCardboardVREnabled(true);
    SetCardboardTransitionViewEnabled(false);
    EXPECT_EQ("enabled transition-off ", g_Events);
    EXPECT_EQ(1, LoadCardboardPlugin(&g_Loads, nullptr));
    EXPECT_EQ(0, LoadCardboardPlugin(nullptr, nullptr));
    EXPECT_EQ(0, LoadVuforiaPlugin(&g_Loads, nullptr)) << "the other class is still missing";
    plat::ResetClassRegistry();
}

TEST(ApplicationInfoTest, AbsoluteURLAndBackgroundBehaviour)
{
    LudexSetAbsoluteURL(nullptr);
    EXPECT_EQ(core::string(), GetAbsoluteURL());
    LudexSetAbsoluteURL("ludex://level/3");
    EXPECT_EQ(core::string("ludex://level/3"), GetAbsoluteURL());

    RecordingPlayerCoreServices core;
    SetPlayerCoreServices(&core);
    EXPECT_FALSE(LudexGetCustomBackgroundBehavior());
    core.settings.runInBackground = true;
    EXPECT_FALSE(LudexGetCustomBackgroundBehavior()) << "keeping the player running is another setting";
    core.settings.iosUseCustomAppBackgroundBehavior = true;
    EXPECT_TRUE(LudexGetCustomBackgroundBehavior());
    // The flag is still true here; without settings the answer is false all the same.
    core.hasSettings = false;
    EXPECT_FALSE(LudexGetCustomBackgroundBehavior());
    // core is a local, so the global pointer is cleared before it goes out of scope.
    SetPlayerCoreServices(nullptr);
    LudexSetAbsoluteURL(nullptr);
}
