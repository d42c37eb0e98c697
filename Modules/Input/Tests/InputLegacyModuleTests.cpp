// The legacy input module's mouse-event step: installed in its player-loop slot, and calling the
// dispatch only while the world plays and the build uses mouse events.
#include <gtest/gtest.h>

#include <vector>

#include "Modules/Input/InputLegacyModule.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/SceneManager/BuildSettings.h"

namespace
{
    // The dispatch is a plain function pointer and can carry no test object, so its arguments are
    // collected at file scope and must be cleared before each check.
    std::vector<int32_t> s_SendMouseEventsCalls;

    void RecordSendMouseEvents(int32_t argument)
    {
        s_SendMouseEventsCalls.push_back(argument);
    }
}

TEST(InputLegacyModule, MouseEventsGoToScriptsOnlyWhileTheWorldPlaysAndTheBuildUsesThem)
{
    Physics2DTests::EnsureEngineStarted();
    EXPECT_EQ(PlayerLoopCallback(GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPreUpdateSendMouseEvents]),
        &SendMouseEventsPlayerLoopCallback);

    // Both the manager context and the playing flag are process-wide. They are copied here and put
    // back at the end, or later tests would run with this test's settings.
    const ManagerContext saved = GetManagerContextRecord();
    const bool wasPlaying = IsWorldPlayingThisFrame();
    BuildSettings* build = Physics2DTests::Produce<BuildSettings>();
    SetManagerInContext(kBuildSettings, build);
    SetSendMouseEventsDispatch(&RecordSendMouseEvents);
    s_SendMouseEventsCalls.clear();

    struct Case
    {
        bool playing;
        bool usesOnMouseEvents;
        size_t calls;
    };
    // Only the first row has both conditions true and expects a call. On a failure the two flags
    // print as digits, so "10" means playing without mouse events.
    for (const Case& c : {Case{true, true, 1}, Case{false, true, 0}, Case{true, false, 0}, Case{false, false, 0}})
    {
        s_SendMouseEventsCalls.clear();
        SetWorldPlayingThisFrame(c.playing);
        build->usesOnMouseEvents = c.usesOnMouseEvents;
        SendMouseEventsPlayerLoopCallback();
        EXPECT_EQ(s_SendMouseEventsCalls.size(), c.calls) << c.playing << c.usesOnMouseEvents;
    }
    // The table above checks only how many calls were made. This repeats the positive case to
    // check the argument as well, which must be 1.
    SetWorldPlayingThisFrame(true);
    build->usesOnMouseEvents = true;
    s_SendMouseEventsCalls.clear();
    SendMouseEventsPlayerLoopCallback();
    EXPECT_EQ(s_SendMouseEventsCalls, std::vector<int32_t>{1});

    // Without build settings nothing is sent.
    SetManagerInContext(kBuildSettings, nullptr);
    s_SendMouseEventsCalls.clear();
    SendMouseEventsPlayerLoopCallback();
    EXPECT_TRUE(s_SendMouseEventsCalls.empty());

    // From here the recorder is out of the way and null selects the managed dispatch. Nothing is
    // expected after the call: the step passes by returning.
    SetSendMouseEventsDispatch(nullptr);
    // The managed dispatch without its class in the assembly does nothing.
    SetManagerInContext(kBuildSettings, build);
    SendMouseEventsPlayerLoopCallback();
    // The context still points at these settings, so the saved context is restored straight after
    // they are destroyed.
    Object::DestroyObject(build);
    GetManagerContextRecord() = saved;
    SetWorldPlayingThisFrame(wasPlaying);
}
