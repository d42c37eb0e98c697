// Legacy animation states: wrap modes over several frames, the event cursor across loops and
// bounces, handlers that turn or park playback, fades, and clips that change or go away.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "Modules/Animation/AnimationClip/AnimationClip.h"
#include "Modules/Animation/AnimationClip/ClipBindings.h"
#include "Modules/Animation/AnimationState.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"

namespace
{
    // File scope, because the firer is a plain function pointer with no way back to the fixture.
    // SetUp clears it, and a test that plays several scenarios clears it again between them.
    std::vector<std::string> s_Fired;
    // Run by the handler for the event named "handle".
    void (*s_Handler)(AnimationState& state) = nullptr;

    // Installed by SetUp through SetEventFirer. The name is recorded before the handler runs, so
    // "handle" is in the list even when its handler parks or turns the state.
    void RecordEvent(const AnimationEvent& event, Ludex::Component*, AnimationState& state)
    {
        s_Fired.push_back(event.functionName.c_str());
        if (event.functionName == "handle" && s_Handler != nullptr)
            s_Handler(state);
    }

    class AnimationStateTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureEngineStarted(); }
        void SetUp() override
        {
            AnimationClip::SetLegacyClipHook(&AnimationState::OnClipModified);
            AnimationState::SetEventFirer(&RecordEvent);
            s_Fired.clear();
            s_Handler = nullptr;
            clip = Physics2DTests::Produce<AnimationClip>();
            // The curve runs from 0 to 1 over one second, so in the tests a time in seconds is
            // also a position in the clip's range.
            clip->SetLegacy(true);
            AnimationCurve curve;
            curve.AddKey(Keyframe(0.0f, 0.0f));
            curve.AddKey(Keyframe(1.0f, 1.0f));
            clip->AddFloatCurve(curve, "", TypeOf<Transform>(), "m_LocalPosition.x");
            // Computes the range [0, 1] from the curve.
            clip->AwakeFromLoad(0);
        }
        // The firer is taken out before the clip goes. The null check is for the test that
        // destroys the clip itself and clears the pointer.
        void TearDown() override
        {
            AnimationState::SetEventFirer(nullptr);
            if (clip != nullptr)
                DestroyObjectHighLevel(clip);
        }
        // Appends without sorting, so callers add events in order of time or sort the list before
        // they start the state.
        void AddEvent(const char* name, float time)
        {
            AnimationEvent event;
            event.functionName = name;
            event.time = time;
            clip->GetEvents().push_back(event);
        }
        // Enabled, at global time 0, from the given time.
        void Start(int32_t mode, float time = 0.0f)
        {
            // Init runs again on the same state for each scenario, which is how one test plays
            // several. The 0.0 given to Init and the reset of `now` must agree, or the first Step
            // would advance by the difference as well.
            state.Init("run", clip, mode, false, 0.0);
            state.SetFlag(AnimationState::kEnabled, true);
            state.SetTime(time);
            now = 0.0;
        }
        // AdvanceTime takes the absolute global time, not a delta, so the steps are summed in
        // `now`. The result is true in the step in which the state stops.
        bool Step(double dt)
        {
            now += dt;
            return state.AdvanceTime(now, nullptr);
        }

        AnimationClip* clip = nullptr;
        AnimationState state;
        double now = 0.0;
    };
}

TEST_F(AnimationStateTest, WrapStateTimeFoldsTimeIntoTheRange)
{
    // Loop treats the end as the start of the next cycle, so 1.0 gives 0, while ping-pong keeps
    // 1.0 as its turning point. Past it the time is mirrored: 1.2 gives 2 - 1.2 = 0.8, and 2.5 is
    // on the way up again at 2.5 - 2 = 0.5. The default mode and mode 3 return the time as it
    // came, even outside the range.
    const struct
    {
        int32_t mode;
        float time;
        float expected;
    } cases[] = {
        {AnimationState::kWrapLoop, 1.0f, 0.0f},
        {AnimationState::kWrapLoop, -0.25f, 0.75f},
        {AnimationState::kWrapLoop, 2.5f, 0.5f},
        {AnimationState::kWrapPingPong, 1.2f, 0.8f},
        {AnimationState::kWrapPingPong, 1.0f, 1.0f},
        {AnimationState::kWrapPingPong, 2.5f, 0.5f},
        {AnimationState::kWrapClamp, 1.5f, 1.0f},
        {AnimationState::kWrapHold, -0.5f, 0.0f},
        {AnimationState::kWrapDefault, 1.5f, 1.5f},
        {3, -2.0f, -2.0f},
        {AnimationState::kWrapLoop, 0.5f, 0.5f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.expected, WrapStateTime(0.0f, 1.0f, c.mode, c.time), 1e-6f) << c.mode << " " << c.time;
    // An empty range samples its start.
    EXPECT_EQ(2.0f, WrapStateTime(2.0f, 2.0f, AnimationState::kWrapLoop, 3.0f));
    EXPECT_EQ(2.0f, WrapStateTime(2.0f, 2.0f, AnimationState::kWrapPingPong, 3.0f));
}

TEST_F(AnimationStateTest, WrappedTimesAfterEachFrameFollowTheWrapMode)
{
    // Clip [0, 1], speed 1, frames of 0.3 s; -1 marks the frame the state stopped in.
    const struct
    {
        // The fourth frame brings the time to 1.2, where the modes part: loop shows 0.2, ping-pong
        // 0.8, hold stays at 1.0, and default and clamp stop.
        int32_t mode;
        std::vector<float> wrapped;
    } table[] = {
        {AnimationState::kWrapDefault, {0.3f, 0.6f, 0.9f, -1.0f}},
        {AnimationState::kWrapLoop, {0.3f, 0.6f, 0.9f, 0.2f, 0.5f, 0.8f, 0.1f}},
        {AnimationState::kWrapPingPong, {0.3f, 0.6f, 0.9f, 0.8f, 0.5f, 0.2f, 0.1f, 0.4f}},
        {AnimationState::kWrapClamp, {0.3f, 0.6f, 0.9f, -1.0f}},
        {AnimationState::kWrapHold, {0.3f, 0.6f, 0.9f, 1.0f, 1.0f, 1.0f}},
    };
    for (const auto& row : table)
    {
        Start(row.mode);
        state.SetWeight(1.0f);
        for (size_t frame = 0; frame < row.wrapped.size(); ++frame)
        {
            const bool stopped = Step(0.3);
            // A negative entry doubles as the expected stop. The wrapped time is not compared in
            // that frame, because stopping rewinds the state.
            EXPECT_EQ(row.wrapped[frame] < 0.0f, stopped) << row.mode << " frame " << frame;
            if (row.wrapped[frame] >= 0.0f)
            {
                EXPECT_NEAR(row.wrapped[frame], state.GetWrappedTime(), 1e-5f) << row.mode << " frame " << frame;
            }
        }
    }
    // Played once: stopped past the end, rewound, the last time kept for the final sample.
    Start(AnimationState::kWrapDefault);
    for (int i = 0; i < 4; ++i)
        Step(0.3);
    EXPECT_FALSE(state.IsEnabled());
    EXPECT_EQ(0.0, state.GetTime());
    // The default mode keeps the overshoot of four frames, 4 * 0.3 = 1.2, while clamp below
    // reports exactly the end of the clip.
    EXPECT_NEAR(1.2f, state.GetLastStopTime(), 1e-5f);
    Start(AnimationState::kWrapClamp);
    for (int i = 0; i < 4; ++i)
        Step(0.3);
    EXPECT_EQ(1.0f, state.GetLastStopTime());
}

TEST_F(AnimationStateTest, LoopEventsFireAcrossOneWrapOnly)
{
    AddEvent("a", 0.05f);
    AddEvent("b", 0.5f);
    AddEvent("c", 0.95f);
    AddEvent("d", 1.0f);
    // The step runs from 0.9 to 1.1, so it passes "c" and "d" before the wrap and "a" after it.
    // "d" lies right on the end and must fire once, not again as the start of the next cycle.
    Start(AnimationState::kWrapLoop, 0.9f);
    Step(0.2);
    EXPECT_NEAR(0.1f, state.GetWrappedTime(), 1e-5f);
    EXPECT_EQ((std::vector<std::string>{"c", "d", "a"}), s_Fired);

    // A step over more than a cycle: the skipped middle cycle fires nothing.
    s_Fired.clear();
    // From 0.1 to 2.6: the rest of the first cycle fires "b", "c" and "d", then the last cycle
    // fires "a" and "b" up to 0.6. The full cycle from 1 to 2 is the one left out.
    Start(AnimationState::kWrapLoop, 0.1f);
    Step(2.5);
    EXPECT_NEAR(0.6f, state.GetWrappedTime(), 1e-5f);
    EXPECT_EQ((std::vector<std::string>{"b", "c", "d", "a", "b"}), s_Fired);

    // Set past the last event: nothing until the loop wraps.
    s_Fired.clear();
    Start(AnimationState::kWrapLoop, 1.0f);
    state.SetTime(0.999f);
    // Removes "d" at 1.0, which the wrap would otherwise pass before "a". The first step then ends
    // at 0.9995, still inside the cycle, and the second wraps to about 0.1.
    clip->GetEvents().pop_back();
    Step(0.0005);
    EXPECT_TRUE(s_Fired.empty());
    Step(0.1);
    EXPECT_EQ((std::vector<std::string>{"a"}), s_Fired);

    // Backwards through the start.
    s_Fired.clear();
    Start(AnimationState::kWrapLoop, 0.1f);
    // Time goes from 0.1 to -0.1, which wraps to 0.9. "a" fires on the way down to 0, then "c" at
    // 0.95 on the way back from the end.
    state.SetSpeed(-1.0f);
    Step(0.2);
    EXPECT_NEAR(0.9f, state.GetWrappedTime(), 1e-5f);
    EXPECT_EQ((std::vector<std::string>{"a", "c"}), s_Fired);
}

TEST_F(AnimationStateTest, PingPongFiresAnEventOnTheBounceOnce)
{
    AddEvent("mid", 0.5f);
    AddEvent("end", 1.0f);
    AddEvent("start", 0.0f);
    // The events were added out of order, and playback passes through them by time, so they are
    // sorted before the state starts.
    std::sort(clip->GetEvents().begin(), clip->GetEvents().end(), [](const AnimationEvent& a, const AnimationEvent& b) {
        return a.time < b.time;
    });
    // The step to 1.2 touches 1.0 and turns back to 0.8. "end" belongs to both the way up and the
    // way down, yet may fire only once.
    Start(AnimationState::kWrapPingPong, 0.9f);
    Step(0.3);
    EXPECT_NEAR(0.8f, state.GetWrappedTime(), 1e-5f);
    EXPECT_EQ((std::vector<std::string>{"end"}), s_Fired);
    // Down through the middle, a bounce right on the start, up again.
    Step(0.4);
    // The unwrapped time goes 1.6, 2.0, 2.4 over these three steps: down past "mid" to 0.4, onto
    // the start, and up to 0.4 again. "start" is met at the end of one step and the beginning of
    // the next and still counts once.
    Step(0.4);
    Step(0.4);
    EXPECT_EQ((std::vector<std::string>{"end", "mid", "start"}), s_Fired);
    EXPECT_NEAR(0.4f, state.GetWrappedTime(), 1e-5f);
    Step(0.4);
    EXPECT_EQ((std::vector<std::string>{"end", "mid", "start", "mid"}), s_Fired);
}

TEST_F(AnimationStateTest, HandlersTurnOrParkPlaybackAtTheirEvent)
{
    AddEvent("a", 0.2f);
    AddEvent("handle", 0.5f);
    AddEvent("c", 0.7f);
    // The lambdas here capture nothing, since only such a lambda converts to the plain function
    // pointer in s_Handler.
    s_Handler = [](AnimationState& s) { s.SetSpeed(0.0f); };
    Start(AnimationState::kWrapLoop);
    Step(0.6);
    EXPECT_EQ((std::vector<std::string>{"a", "handle"}), s_Fired);
    EXPECT_EQ(0.5f, state.GetWrappedTime()) << "stands on the event, not at the step's end";
    EXPECT_NEAR(0.5, state.GetTime(), 1e-6);
    // Global time moves on while the speed is 0. Those 0.3 s are not made up later: after the
    // restart the next step ends at 0.5 + 0.3 = 0.8.
    Step(0.3);
    EXPECT_EQ(0.5f, state.GetWrappedTime());
    s_Handler = nullptr;
    state.SetSpeed(1.0f);
    Step(0.3);
    EXPECT_EQ((std::vector<std::string>{"a", "handle", "c"}), s_Fired) << "continues with the next event";
    EXPECT_NEAR(0.8f, state.GetWrappedTime(), 1e-5f);

    // Reversed at the event: back from there, the earlier event next.
    s_Fired.clear();
    s_Handler = [](AnimationState& s) { s.SetSpeed(-1.0f); };
    Start(AnimationState::kWrapDefault);
    Step(0.6);
    // The 0.1 s left of the step after the event is dropped, not played backwards. The next step
    // goes from 0.5 to 0.1 and passes "a" at 0.2 without firing "handle" again.
    EXPECT_EQ(0.5f, state.GetWrappedTime());
    s_Handler = nullptr;
    Step(0.4);
    EXPECT_EQ((std::vector<std::string>{"a", "handle", "a"}), s_Fired);
    EXPECT_NEAR(0.1f, state.GetWrappedTime(), 1e-5f);

    // A handler that sets the time keeps its time.
    s_Fired.clear();
    s_Handler = [](AnimationState& s) { s.SetTime(0.1f); };
    Start(AnimationState::kWrapLoop);
    Step(0.6);
    // Neither the event's time nor the step's end at 0.6 may overwrite what the handler set. "a"
    // at 0.2 lies ahead again but does not fire within the same step.
    EXPECT_EQ(0.1f, state.GetWrappedTime());
    EXPECT_EQ((std::vector<std::string>{"a", "handle"}), s_Fired);
}

TEST_F(AnimationStateTest, FadesMoveTheWeightAndStopTheState)
{
    // Length 0: the whole way in the next step.
    Start(AnimationState::kWrapLoop);
    state.StartFade(1.0f, 0.0f, false);
    // At this speed even a step of 0.01 s covers 1000, far more than the distance, so the weight
    // lands on the target and the fading flag clears.
    EXPECT_EQ(100000.0f, state.GetFadeSpeed());
    Step(0.01);
    EXPECT_EQ(1.0f, state.GetWeight());
    EXPECT_FALSE(state.HasFlag(AnimationState::kFading));

    // A faster fade towards the same target is kept; a fade to the weight it has is instant.
    state.StartFade(0.0f, 0.1f, false);
    state.StartFade(0.0f, 1.0f, false);
    // From 1 to 0 in 0.1 s is -10 per second. The second request would give only -1 and is
    // ignored.
    EXPECT_FLOAT_EQ(-10.0f, state.GetFadeSpeed());
    // No step has run since, so the weight is still 1 and there is no distance to cover. The last
    // argument asks for a stop at the end of the fade, which happens here at full weight.
    state.StartFade(1.0f, 1.0f, true);
    state.StartFade(1.0f, 1.0f, true);
    EXPECT_EQ(100000.0f, state.GetFadeSpeed());
    EXPECT_TRUE(Step(0.01)) << "stop when faded";
    EXPECT_FALSE(state.IsEnabled());

    // Clamp with an automatic fade-out of 0.5: starts at stop - 0.5, ends stopped at weight 0.
    Start(AnimationState::kWrapClamp);
    state.SetWeight(1.0f);
    state.SetFadeOutLength(0.5f);
    // Quarters are exact in binary, so the second step stands exactly on 0.5. The fade has not
    // begun there; the step to 0.75 begins it.
    EXPECT_FALSE(Step(0.25));
    EXPECT_FALSE(Step(0.25));
    EXPECT_FALSE(state.HasFlag(AnimationState::kAutoFadeStarted));
    EXPECT_EQ(1.0f, state.GetWeight());
    EXPECT_FALSE(Step(0.25));
    EXPECT_TRUE(state.HasFlag(AnimationState::kAutoFadeStarted));
    EXPECT_LT(state.GetWeight(), 1.0f);
    bool stopped = false;
    // The limit of four steps makes a state that never stops fail the test instead of hanging it.
    for (int i = 0; i < 4 && !stopped; ++i)
        stopped = Step(0.25);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(0.0f, state.GetWeight());
    EXPECT_FALSE(state.IsEnabled());
}

TEST_F(AnimationStateTest, SpeedWrapModeAndStopUpdateTheState)
{
    Start(AnimationState::kWrapClamp);
    EXPECT_EQ(1.0f, state.GetStopTime());
    state.SetSpeed(-2.0f);
    // Played backwards, the clip ends at its start. A loop has no end in either direction, hence
    // the infinity with the sign of the speed below.
    EXPECT_EQ(0.0f, state.GetStopTime());
    state.SetWrapMode(AnimationState::kWrapLoop);
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), state.GetStopTime());

    // Stopping a playing queued clone marks it for deletion; the weight stays.
    state.SetFlag(AnimationState::kAutoCleanup, true);
    state.SetWeight(0.5f);
    state.SetTime(0.4f);
    state.Stop();
    EXPECT_TRUE(state.HasFlag(AnimationState::kMarkedForDeletion));
    EXPECT_EQ(0.5f, state.GetWeight());
    EXPECT_EQ(0.0, state.GetTime());

    LogCapture log;
    // An unknown mode leaves the time unwrapped, so two steps give 0.5. Each step logs the message
    // once, and reading the wrapped time adds none, as the messages are collected after it.
    Start(7);
    Step(0.25);
    Step(0.25);
    EXPECT_EQ(0.5f, state.GetWrappedTime());
    const std::vector<std::string> messages = log.Messages();
    EXPECT_EQ(2, std::count(messages.begin(), messages.end(), std::string("Unknown wrapMode")));
}

TEST_F(AnimationStateTest, ClipChangesRefreshStatesAndADeadClipDetachesThem)
{
    Start(AnimationState::kWrapLoop);
    // Cleared so that the mask checked below holds only what the clip's change sets.
    state.SetDirtyMask(0);
    // A second state on the same clip, so that the clip's end must reach every state that uses it,
    // not just one.
    AnimationState other;
    other.Init("other", clip, AnimationState::kWrapClamp, true, 0.0);
    AddEvent("late", 0.5f);
    // The state started while the clip had no events. It learns of the new one here, without
    // another Init.
    clip->AwakeFromLoad(0);
    EXPECT_TRUE(state.HasFlag(AnimationState::kHasEvents));
    EXPECT_EQ(AnimationState::kDirtyRebind, state.GetDirtyMask());

    DestroyObjectHighLevel(clip);
    // Keeps TearDown from destroying the clip a second time.
    clip = nullptr;
    EXPECT_EQ(nullptr, state.GetClip());
    EXPECT_EQ(nullptr, other.GetClip());
    EXPECT_FALSE(state.HasFlag(AnimationState::kHasEvents));
    // Still plays its time; nothing fires.
    Step(0.7);
    EXPECT_NEAR(0.7, state.GetTime(), 1e-6);
    EXPECT_TRUE(s_Fired.empty());
}
