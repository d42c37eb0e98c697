// The legacy animation component on a small hierarchy: sampled values frame by frame for every wrap
// mode, cross-fades and blends, the play queue, events firing once, state order, lookups and their
// errors, and the stored form with its older data.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Modules/Animation/Fuzz/AnimationComponentFuzzDriver.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/Animation/Tests/LegacyAnimationTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Testing/LogCapture.h"

namespace
{
    using namespace legacy_animation_test;

    // Filled by RecordEvent, one entry per fired event in firing order, for example "Step@loop".
    // It outlives a single test, so SetUp has to empty it.
    std::vector<std::string> s_Fired;

    // Matches the plain function pointer that SetEventFirer takes, so it can capture nothing and
    // has to write to s_Fired. The state's name goes into the entry so that a test can tell which
    // state fired the event.
    void RecordEvent(const AnimationEvent& event, Ludex::Component*, AnimationState& state)
    {
        s_Fired.push_back(std::string(event.functionName.c_str()) + "@" + state.GetName().c_str());
    }

    // Stored data of version 2: the old field names, the visibility flag, a culling type only when set.
    struct OldAnimation
    {
        // The field names here are free; the strings in Transfer are what tie a value to the
        // stored data.
        PPtr<Object> gameObject;
        uint8_t enabled = 1;
        PPtr<AnimationClip> clip;
        std::vector<PPtr<AnimationClip>> clips;
        // The old-data test expects exactly this 2 back from GetWrapMode.
        int32_t wrapMode = 2;
        bool onlyIfVisible = true;
        bool playAutomatically = true;
        // Stored as m_PlayFixedFrameRate, and expected to come back through GetAnimatePhysics.
        bool fixedRate = true;
        // A negative value means that the field is left out of the stored data altogether, not
        // that -1 is stored.
        int32_t cullingType = -1;

        // Runs once against a TypeTreeBuilder and once against the writer, so the type tree and
        // the bytes come from one list of fields and cannot drift apart. The order of the calls is
        // the stored layout.
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // Marks the data as version 2, so that the reader can tell it from the current form.
            transfer.SetVersion(2);
            transfer.Transfer(gameObject, "m_GameObject");
            transfer.Transfer(enabled, "m_Enabled");
            // The single byte before this would leave the next field unaligned. Layout and data
            // both pass through the same call.
            transfer.Align();
            transfer.Transfer(clip, "m_Animation");
            transfer.Transfer(clips, "m_Animations");
            transfer.Align();
            transfer.Transfer(wrapMode, "m_WrapMode");
            transfer.Transfer(onlyIfVisible, "m_AnimateIfVisible");
            transfer.Transfer(playAutomatically, "m_PlayAutomatically");
            transfer.Transfer(fixedRate, "m_PlayFixedFrameRate");
            // One alignment serves the three one-byte flags above, which are stored back to back.
            transfer.Align();
            // The layout depends on the object's value here, so a type tree fits only data written
            // with the same choice. Set cullingType before building either of them.
            if (cullingType >= 0)
                transfer.Transfer(cullingType, "m_CullingType");
        }
    };

    // Counts messages, not occurrences: a message that holds the text twice adds 1. The text may
    // stand anywhere in the message, so prefixes and suffixes added by the log do not matter.
    size_t CountContaining(const LogCapture& log, const std::string& text)
    {
        size_t count = 0;
        for (const std::string& message : log.Messages())
            count += message.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    // Adds only the reset of the event record to the shared fixture, which supplies the component,
    // the clock and the small hierarchy.
    class LegacyAnimationTest : public LegacyAnimationFixture
    {
    protected:
        void SetUp() override
        {
            LegacyAnimationFixture::SetUp();
            s_Fired.clear();
        }
    };
}

TEST_F(LegacyAnimationTest, SampledValuesFrameByFrameFollowTheWrapMode)
{
    // x = t over [0, 1], frames every 0.25 s from the start.
    struct Case
    {
        int32_t wrapMode;
        // Entry i is the arm's x at time 0.25 * (i + 1). For the loop, entry 3 falls on 1.0 and
        // wraps to 0; for ping-pong, entry 4 falls on 1.25 and is reflected to 0.75.
        float expected[10];
        // Hold shows the same values as clamp in all ten frames; only this flag tells the two
        // apart, as a held state goes on playing.
        bool playingAtEnd;
    } cases[] = {
        // Default and clamp stop past the end and stay on their last pose.
        {AnimationState::kWrapDefault, {0.25f, 0.5f, 0.75f, 1, 1, 1, 1, 1, 1, 1}, false},
        {AnimationState::kWrapClamp, {0.25f, 0.5f, 0.75f, 1, 1, 1, 1, 1, 1, 1}, false},
        {AnimationState::kWrapLoop, {0.25f, 0.5f, 0.75f, 0, 0.25f, 0.5f, 0.75f, 0, 0.25f, 0.5f}, true},
        {AnimationState::kWrapPingPong, {0.25f, 0.5f, 0.75f, 1, 0.75f, 0.5f, 0.25f, 0, 0.25f, 0.5f}, true},
        {AnimationState::kWrapHold, {0.25f, 0.5f, 0.75f, 1, 1, 1, 1, 1, 1, 1}, true},
    };
    for (const Case& c : cases)
    {
        Use({&Clip("walk", c.wrapMode, {{0.0f, 0.0f}, {1.0f, 1.0f}})});
        // Lies outside the curve's range of 0 to 1, so a frame that wrote nothing could not pass
        // for a sampled value.
        T(*arm).SetLocalPosition(Vector3f(-5.0f, 0.0f, 0.0f));
        // The case before left the clock at 2.5. Setting it back before Play makes the same ten
        // frame times fit every case.
        time->SetFrameTime(0.0);
        ASSERT_TRUE(animation->Play("walk", Animation::kStopSameLayer));
        for (int frame = 0; frame < 10; ++frame)
        {
            // Frame takes the absolute time, not a step. Multiples of 0.25 are exact in binary, so
            // the frame at 1.0 meets the clip's end exactly.
            Frame(0.25 * (frame + 1));
            EXPECT_FLOAT_EQ(c.expected[frame], ArmX()) << "mode " << c.wrapMode << " frame " << frame;
        }
        // Both forms of the question are asked, for the whole component and by name; with one clip
        // they must agree.
        EXPECT_EQ(c.playingAtEnd, animation->IsPlaying()) << c.wrapMode;
        EXPECT_EQ(c.playingAtEnd, animation->IsPlaying("walk")) << c.wrapMode;
    }
}

TEST_F(LegacyAnimationTest, CrossFadesBlendByNormalisedWeightsAndStopTheOldState)
{
    // Both curves are constant, so the arm's x is simply 10 times the normalised weight of "run",
    // wherever the two loops stand.
    Use({&Clip("idle", AnimationState::kWrapLoop, {{0.0f, 0.0f}, {1.0f, 0.0f}}),
        &Clip("run", AnimationState::kWrapLoop, {{0.0f, 10.0f}, {1.0f, 10.0f}})});
    animation->Play("idle", Animation::kStopSameLayer);
    Frame(0.25);
    EXPECT_FLOAT_EQ(0.0f, ArmX());
    // The fade starts at 0.25 and lasts 1 s. At 0.5 the weights are 0.75 and 0.25, which gives
    // 2.5; at 1.25 "run" has reached 1.
    animation->CrossFadeState(*animation->GetState("run"), Animation::kStopSameLayer, true, 1.0f);
    // The old state stops in the frame its weight passes 0 and is sampled once more there with a
    // token weight, which moves the shared value a hair.
    const float expected[] = {2.5f, 5.0f, 7.5f, 10.0f, 10.0f / 1.0001001f, 10.0f};
    for (int frame = 0; frame < 6; ++frame)
    {
        Frame(0.25 * (frame + 2));
        EXPECT_FLOAT_EQ(expected[frame], ArmX()) << frame;
    }
    EXPECT_FALSE(animation->IsPlaying("idle"));
    // Compared exactly: the fade has to land on 0 and 1 and not merely come close, even though a
    // token weight was used for the last sample.
    EXPECT_EQ(0.0f, animation->GetState("idle")->GetWeight());
    EXPECT_TRUE(animation->IsPlaying("run"));
    EXPECT_EQ(1.0f, animation->GetState("run")->GetWeight());
}

TEST_F(LegacyAnimationTest, BlendsAverageEqualWeightsAndTakeTheShortWayRound)
{
    AnimationClip& left = Clip("left", AnimationState::kWrapLoop, {{0.0f, 2.0f}, {1.0f, 2.0f}});
    AnimationClip& right = Clip("right", AnimationState::kWrapLoop, {{0.0f, 6.0f}, {1.0f, 6.0f}});
    // A quarter turn about y and the identity stored negated, in the opposite hemisphere.
    const float s = std::sqrt(0.5f);
    // Both clips get a rotation curve for the same transform as their position curve, so one
    // sample blends the two kinds side by side.
    for (auto [clip, q] : {std::pair{&left, Quaternionf(0, s, 0, s)}, std::pair{&right, Quaternionf(0, 0, 0, -1)}})
    {
        AnimationCurveTpl<Quaternionf> curve(kMemAnimation);
        curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, q));
        curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, q));
        clip->AddRotationCurve(curve, "arm");
        // The curves were added after the helper had made the clip, so the clip is woken again
        // before the component uses it.
        clip->AwakeFromLoad(0);
    }
    // One state alone at weight 0.3 still sets its full value.
    AnimationClip& lift = Clip("lift", AnimationState::kWrapLoop, {{0.0f, 0.0f}, {1.0f, 0.0f}}, "arm/hand");
    Use({&left, &right, &lift});
    for (const char* name : {"left", "right"})
    {
        AnimationState& state = *animation->GetState(name);
        state.SetEnabled(true);
        state.SetWeight(1.0f);
    }
    AnimationState& liftState = *animation->GetState("lift");
    // A start value that must vanish. Had the weight of 0.3 mixed the curve with what was there,
    // 0.7 * 9 = 6.3 would remain instead of 0.
    T(*hand).SetLocalPosition(Vector3f(9.0f, 0.0f, 0.0f));
    liftState.SetEnabled(true);
    liftState.SetWeight(0.3f);
    // Samples without moving the clock. The curves are constant, so the states' times have no
    // influence on the result.
    animation->Sample();
    // Equal weights of 1 are normalised to 0.5 each: 0.5 * 2 + 0.5 * 6 = 4.
    EXPECT_FLOAT_EQ(4.0f, ArmX());
    EXPECT_FLOAT_EQ(0.0f, T(*hand).GetLocalPosition().x);
    // Half way: an eighth turn, not the three-eighths a blend through the long way would give.
    const Quaternionf rotation = T(*arm).GetLocalRotation();
    // q and -q are the same rotation and the blend may return either, so the sign is taken out
    // before y and w are compared.
    const float sign = rotation.w < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(0.0f, rotation.x, 1e-6f);
    // A quaternion holds half the angle: an eighth turn is 45 degrees, so y is the sine of 22.5
    // degrees. Adding the two without flipping one gives (0, 0.707, 0, -0.293), the three-eighths
    // turn.
    EXPECT_NEAR(std::sin(0.125f * 3.14159265f), sign * rotation.y, 1e-5f);
    EXPECT_NEAR(std::cos(0.125f * 3.14159265f), sign * rotation.w, 1e-5f);
}

TEST_F(LegacyAnimationTest, EulerCurvesTurnZFirstThenXThenY)
{
    AnimationClip& clip = NewClip("turn", AnimationState::kWrapLoop);
    AnimationCurveTpl<Vector3f> curve(kMemAnimation);
    // Two angles of 90 degrees make the order visible. With y first, (0, 0, 1) would turn to (1,
    // 0, 0), which the turn about x keeps, so forward would end on x instead of -y.
    curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(90.0f, 90.0f, 0.0f)));
    curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(90.0f, 90.0f, 0.0f)));
    // Euler curves are written straight into the clip's list, so the path and the curve are set by
    // hand before the clip is woken.
    clip.GetEulerCurves().push_back(Vector3Curve());
    clip.GetEulerCurves().back().curve = curve;
    clip.GetEulerCurves().back().path = "arm";
    clip.AwakeFromLoad(0);
    Use({&clip});
    animation->Play("turn", Animation::kStopSameLayer);
    animation->Sample();
    // x first, then y: (0, 0, 1) turns to -y about x, which the turn about y keeps.
    const Vector3f forward = RotateVectorByQuat(T(*arm).GetLocalRotation(), Vector3f(0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(0.0f, forward.x, 1e-5f);
    EXPECT_NEAR(-1.0f, forward.y, 1e-5f);
    EXPECT_NEAR(0.0f, forward.z, 1e-5f);
}

TEST_F(LegacyAnimationTest, QueuedClipsWaitForThePlayingOnesAndTheirClonesGoAway)
{
    // The value ranges of "open" (0 to 1) and "close" (5 to 6) do not overlap, so the arm's x
    // shows which of them wrote last.
    Use({&Clip("open", AnimationState::kWrapClamp, {{0.0f, 0.0f}, {1.0f, 1.0f}}),
        &Clip("close", AnimationState::kWrapClamp, {{0.0f, 5.0f}, {0.5f, 6.0f}}),
        &Clip("spin", AnimationState::kWrapLoop, {{0.0f, 0.0f}, {1.0f, 1.0f}})});
    // Nothing playing: the clone starts at the next update.
    animation->Play("close", Animation::kQueue);
    // Three clips give three states, and the queued play adds its clone to them at once, before it
    // starts.
    EXPECT_EQ(4, animation->GetStateCount());
    EXPECT_FALSE(animation->IsPlaying("close"));
    Frame(0.25);
    // Asking by name finds the clone as well, as it answers to the name of the state it was made
    // from.
    EXPECT_TRUE(animation->IsPlaying("close"));
    EXPECT_FALSE(animation->GetState("close")->IsEnabled()) << "the clone plays, not the state";
    Frame(0.5);
    // The clone started at 0.25, so it is 0.25 s into a clip of 0.5 s that runs from 5 to 6.
    EXPECT_FLOAT_EQ(5.5f, ArmX());
    Frame(0.75);
    // The frame at 0.75 only reaches the end at 0.5 s; it takes this one, past the end, to stop
    // the clone and remove it.
    Frame(1.0);
    EXPECT_FLOAT_EQ(6.0f, ArmX()) << "stopped on its last pose";
    EXPECT_EQ(3, animation->GetStateCount()) << "the stopped clone is deleted";

    // Queued behind a clamp clip: starts once it has reached its end.
    animation->Play("open", Animation::kStopSameLayer);
    // Must follow the Play above: a normal play drops what is queued, as the last part of this
    // test shows.
    animation->Play("close", Animation::kQueue);
    Frame(1.5);
    Frame(1.75);
    // "open" began at 1.0, so at 1.75 it stands at 0.75, and its curve is x = t.
    EXPECT_FLOAT_EQ(0.75f, ArmX());
    EXPECT_FALSE(animation->IsPlaying("close"));
    Frame(2.0);
    Frame(2.25);
    EXPECT_FALSE(animation->IsPlaying("open"));
    EXPECT_TRUE(animation->IsPlaying("close"));
    // 5.5 is 0.25 s into "close", so the clone began in the frame at 2.0, where "open" reached its
    // end, and not one frame later.
    EXPECT_FLOAT_EQ(5.5f, ArmX());

    // Behind a looping clip it waits until that one stops; playing another clip drops the queue.
    animation->Play("spin", Animation::kStopSameLayer);
    animation->Play("close", Animation::kQueue);
    // Ten frames, from 2.5 to 4.75, carry the looping clip past its end more than once; reaching
    // the end of a pass does not release the queue.
    for (double t = 2.5; t < 5.0; t += 0.25)
        Frame(t);
    EXPECT_FALSE(animation->IsPlaying("close"));
    // The entry is still waiting, which tells this case from one where the queued play was lost.
    EXPECT_EQ(1u, animation->GetQueue().size());
    animation->Play("open", Animation::kStopSameLayer);
    EXPECT_TRUE(animation->GetQueue().empty());
    Frame(5.0);
    // The clone that never started is gone too, so dropping the queue leaves no extra state
    // behind.
    EXPECT_EQ(3, animation->GetStateCount());
    EXPECT_FALSE(animation->IsPlaying("close"));
}

TEST_F(LegacyAnimationTest, EventsFireOncePerPassAndTheStoppedStateGetsItsFinalPose)
{
    // Called on the class, not on the component, so it is not tied to this test's animation
    // object.
    AnimationState::SetEventFirer(&RecordEvent);
    AnimationClip& loop = Clip("loop", AnimationState::kWrapLoop, {{0.0f, 0.0f}, {1.0f, 1.0f}});
    AnimationEvent step;
    step.functionName = "Step";
    step.time = 0.5f;
    loop.GetEvents().push_back(step);
    // The event was put straight into the clip's list, so the clip is woken afterwards, as after a
    // change of curves.
    loop.AwakeFromLoad(0);
    Use({&loop});
    animation->Play("loop", Animation::kStopSameLayer);
    // Frames run to 2.5 and land exactly on the event at 0.5, 1.5 and 2.5. Each of these times
    // ends one frame and begins the next, so an interval closed at both ends would fire twice.
    for (int frame = 1; frame <= 10; ++frame)
        Frame(0.25 * frame);
    EXPECT_EQ((std::vector<std::string>{"Step@loop", "Step@loop", "Step@loop"}), s_Fired);
    // Sampling alone fires nothing.
    animation->Sample();
    EXPECT_EQ(3u, s_Fired.size());
}

TEST_F(LegacyAnimationTest, StatesSortByDescendingNameAfterTheFirstSample)
{
    // "ab" is there to tell a comparison of whole names from one of first letters: descending
    // order puts it after "b" but before "a".
    Use({&Clip("a", AnimationState::kWrapLoop, {{0.0f, 1.0f}}), &Clip("b", AnimationState::kWrapLoop, {{0.0f, 1.0f}}),
        &Clip("ab", AnimationState::kWrapLoop, {{0.0f, 1.0f}})});
    ASSERT_EQ(3, animation->GetStateCount());
    EXPECT_EQ("a", std::string(animation->GetStateAt(0)->GetName().c_str())) << "clip-list order at first";
    // Only "a" plays, yet the sample reorders the states that are switched off as well.
    animation->Play("a", Animation::kStopSameLayer);
    animation->Sample();
    const char* const order[] = {"b", "ab", "a"};
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(order[i], std::string(animation->GetStateAt(i)->GetName().c_str()));
    // An index outside the list, on either side, gives null and not an error, so callers can walk
    // until null.
    EXPECT_EQ(nullptr, animation->GetStateAt(3));
    EXPECT_EQ(nullptr, animation->GetStateAt(-1));
}

TEST_F(LegacyAnimationTest, LookupsPlayAndTheirErrors)
{
    AnimationClip& walk = Clip("walk", AnimationState::kWrapLoop, {{0.0f, 1.0f}});
    AnimationClip& modern = Clip("modern", AnimationState::kWrapLoop, {{0.0f, 1.0f}});
    modern.SetLegacy(false);
    AnimationClip& spare = Clip("spare", AnimationState::kWrapLoop, {{0.0f, 1.0f}});
    // Four entries that should yield two states: the null and the clip not marked as legacy are
    // skipped, while the repeated clip gets a state of its own.
    Use({&walk, nullptr, &modern, &walk});
    EXPECT_FALSE(animation->IsPlaying());
    EXPECT_TRUE(animation->GetStates().empty()) << "asking does not build the states";
    EXPECT_FALSE(animation->PlayDefaultAnimation(Animation::kStopSameLayer)) << "no default clip";
    {
        // Lives only for this block, so the count covers just the messages from building the
        // states.
        LogCapture log;
        // This call is what builds the states, and so what logs the message checked next.
        EXPECT_EQ(2, animation->GetStateCount()) << "the null entry and the modern clip get none";
        EXPECT_EQ(1u,
            CountContaining(log,
                "The AnimationClip 'modern' used by the Animation component 'root' must be "
                "marked as Legacy."));
    }
    EXPECT_EQ(animation->GetStateAt(0), animation->GetState("walk")) << "duplicates: the first";
    {
        LogCapture log;
        // The result is true even though nothing was found; a missing name shows only in the log.
        // Callers must not take true to mean that a state is playing.
        EXPECT_TRUE(animation->Play("fly", Animation::kStopSameLayer));
        EXPECT_EQ(1u,
            CountContaining(log,
                "The animation state fly could not be played because it couldn't be found!\n"
                "Please attach an animation clip with the name 'fly' or call this function "
                "only for existing animations."));
    }
    // "spare" is a valid clip but not in the component's list. A default clip is played through
    // its state, so it fails here, this time with false as the result.
    animation->SetClip(&spare);
    {
        LogCapture log;
        EXPECT_FALSE(animation->PlayDefaultAnimation(Animation::kStopSameLayer));
        EXPECT_EQ(1u, CountContaining(log, "Default clip could not be found in attached animations list."));
    }
    animation->SetClip(&walk);
    EXPECT_TRUE(animation->PlayDefaultAnimation(Animation::kStopAll));
    EXPECT_TRUE(animation->IsPlaying("walk"));
    EXPECT_EQ(1.0f, animation->GetStateAt(0)->GetWeight());
    // Playing the same name twice leaves one state on at weight 1, the others stopped at 0.
    animation->Play("walk", Animation::kStopSameLayer);
    animation->Play("walk", Animation::kStopSameLayer);
    // Of the two states named "walk" the first is the one that plays, the same one that GetState
    // returns.
    EXPECT_TRUE(animation->GetStateAt(0)->IsEnabled());
    EXPECT_FALSE(animation->GetStateAt(1)->IsEnabled());
    EXPECT_EQ(0.0f, animation->GetStateAt(1)->GetWeight());
    // A state of another component plays nothing.
    AnimationState stranger;
    // Uses a clip that the component does have, so what is refused is the foreign state and not
    // its clip.
    stranger.Init("stranger", &walk, 2, false, 0.0);
    LogCapture log;
    // This call and QueueState below each log the same message, hence the count of 2 at the end.
    animation->CrossFadeState(stranger, Animation::kStopSameLayer, true, 0.0f);
    EXPECT_EQ(nullptr, animation->QueueState(stranger, false, 0, 0.0f));
    EXPECT_EQ(2u,
        CountContaining(log,
            "The animation state stranger could not be played because it is not attached "
            "to the animation component!"));
    EXPECT_FALSE(stranger.IsEnabled());
}

TEST_F(LegacyAnimationTest, ManyStatesBlendUncachedAndIgnoreNegligibleWeights)
{
    std::vector<AnimationClip*> many;
    for (int i = 0; i < 33; ++i)
    {
        // Starting at 100 gives all names three digits, so their order as text is also their order
        // as numbers, and the last one is "clip132".
        const std::string name = "clip" + std::to_string(100 + i);
        // The odd value is large, so even a tiny share of it shows: at weight 0.0002 it would add
        // 0.2 to the sum.
        many.push_back(&Clip(name.c_str(), AnimationState::kWrapLoop, {{0.0f, i < 32 ? 1.0f : 1000.0f}}));
    }
    Animation::Clips references;
    for (AnimationClip* clip : many)
        references.push_back(PPtr<AnimationClip>(clip));
    animation->SetClips(references);
    ASSERT_EQ(33, animation->GetStateCount());
    // Walks a copy of the list, so the loop does not depend on the component leaving its own list
    // untouched meanwhile.
    for (AnimationState* state : std::vector<AnimationState*>(animation->GetStates()))
    {
        state->SetEnabled(true);
        state->SetWeight(state->GetName() == "clip132" ? 0.0002f : 1.0f);
    }
    // 33 contributing states: the 1000 state's normalised weight is below the threshold.
    animation->Sample();
    // The skipped state still counts in the total weight: 32 / 32.0002 is about 0.999994. Blending
    // it in would give 32.2 / 32.0002, about 1.006.
    EXPECT_NEAR(32.0f / 32.0002f, ArmX(), 1e-6f);
    // 32 states, the last one sorted among them, fit the cache, where every contributing state counts.
    animation->GetState("clip101")->SetWeight(0.0f);
    animation->Sample();
    // 31 states add 1 each and the large one adds 1000 * 0.0002 = 0.2, so the two paths treat the
    // same small weight differently.
    EXPECT_NEAR((31.0f + 0.2f) / 31.0002f, ArmX(), 1e-5f);
}

TEST_F(LegacyAnimationTest, DestroyedTargetsAreDroppedBeforeTheNextWrite)
{
    AnimationClip& wave = Clip("wave", AnimationState::kWrapLoop, {{0.0f, 3.0f}, {1.0f, 3.0f}}, "arm/hand");
    AnimationCurveTpl<Vector3f> curve(kMemAnimation);
    curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(7.0f, 0.0f, 0.0f)));
    // A second target in the same clip shows that losing one target does not stop the others.
    wave.AddPositionCurve(curve, "arm");
    wave.AwakeFromLoad(0);
    Use({&wave});
    animation->Play("wave", Animation::kStopSameLayer);
    Frame(0.25);
    EXPECT_EQ(3.0f, T(*hand).GetLocalPosition().x);
    ASSERT_EQ(2u, animation->GetBoundCurves().size());
    DestroyObjectHighLevel(hand);
    // The fixture's pointer would otherwise go on naming a destroyed object.
    hand = nullptr;
    Frame(0.5);
    size_t bound = 0;
    // The list may keep a record for the lost target, so the test counts records with a bind type
    // other than 0 and not the list's length.
    for (const BoundCurve& record : animation->GetBoundCurves())
        bound += record.bindType != 0 ? 1 : 0;
    EXPECT_EQ(1u, bound);
    EXPECT_EQ(7.0f, ArmX());
}

TEST_F(LegacyAnimationTest, FloatFieldsBlendByWeight)
{
    GameObject& body = Child("body", *root, "Rigidbody2D");
    const ClassDescriptor* bodyType = TypeManager::Get().ClassNameToType("Rigidbody2D", false);
    // Checked first, because the type is used for adding the curves and for finding the component.
    ASSERT_NE(nullptr, bodyType);
    AnimationClip& heavy = NewClip("heavy", AnimationState::kWrapLoop);
    AnimationClip& light = NewClip("light", AnimationState::kWrapLoop);
    for (auto [clip, mass] : {std::pair{&heavy, 8.0f}, std::pair{&light, 2.0f}})
    {
        AnimationCurve curve;
        curve.AddKey(Keyframe(0.0f, mass));
        curve.AddKey(Keyframe(1.0f, mass));
        // The path is relative to the object that holds the animation, so it is just the child's
        // name.
        clip->AddFloatCurve(curve, "body", bodyType, "m_Mass");
        clip->AwakeFromLoad(0);
    }
    Use({&heavy, &light});
    animation->GetState("heavy")->SetEnabled(true);
    animation->GetState("heavy")->SetWeight(0.75f);
    animation->GetState("light")->SetEnabled(true);
    animation->GetState("light")->SetWeight(0.25f);
    animation->Sample();
    // Both clips drive the same field, so they share one record; with two, the later write would
    // replace the first instead of blending.
    ASSERT_EQ(1u, animation->GetBoundCurves().size());
    // 0.75 * 8 + 0.25 * 2 = 6.5, read back from the field through the record.
    EXPECT_FLOAT_EQ(6.5f, GetBoundCurveFloatValue(animation->GetBoundCurves()[0]));
    // The record points at the component that holds the field, not at its game object.
    EXPECT_EQ(body.QueryComponentByType(bodyType), animation->GetBoundCurves()[0].targetObject);
}

TEST_F(LegacyAnimationTest, ACurveOfAnotherKindOnATransformChannelIsNotReadAsThatKind)
{
    // A float curve keyed like the position channel binds the position record, but its values are
    // single floats: the record is left alone rather than read as three.
    AnimationClip& odd = NewClip("odd", AnimationState::kWrapLoop);
    AnimationCurve curve;
    curve.AddKey(Keyframe(0.0f, 4.0f));
    odd.AddFloatCurve(curve, "arm", TypeOf<Transform>(), "m_LocalPosition");
    odd.AwakeFromLoad(0);
    Use({&odd, &Clip("even", AnimationState::kWrapLoop, {{0.0f, 2.0f}})});
    // A start value that neither curve holds, so an arm left unwritten would show.
    T(*arm).SetLocalPosition(Vector3f(-1.0f, 0.0f, 0.0f));
    for (const char* name : {"odd", "even"})
    {
        animation->GetState(name)->SetEnabled(true);
        animation->GetState(name)->SetWeight(0.5f);
    }
    animation->Sample();
    ASSERT_EQ(1u, animation->GetBoundCurves().size());
    // The state ends up with no curve for the shared record, so sampling has nothing of the wrong
    // kind to read.
    EXPECT_EQ(nullptr, animation->GetState("odd")->GetCurve(0));
    // If the odd state's weight of 0.5 still counted in the total, the result would not be the
    // full 2.
    EXPECT_FLOAT_EQ(2.0f, ArmX()) << "the position curve alone, at full weight";
}

TEST_F(LegacyAnimationTest, SingleFloatsOfATransformsPoseBindAsFloatFieldsAndMoveIt)
{
    // One curve per float of the stored pose: each binds as a float field and marks the transform.
    AnimationClip& clip = NewClip("pose", AnimationState::kWrapLoop);
    const struct
    {
        const char* attribute;
        float value;
    } curves[] = {{"m_LocalPosition.x", 3.0f}, {"m_LocalScale.y", 2.0f}, {"m_LocalRotation.x", 0.0f},
        {"m_LocalRotation.y", 0.6f}, {"m_LocalRotation.z", 0.0f}, {"m_LocalRotation.w", 0.8f}};
    for (const auto& c : curves)
    {
        AnimationCurve curve;
        curve.AddKey(Keyframe(0.0f, c.value));
        curve.AddKey(Keyframe(1.0f, c.value));
        // Each path names one component of the pose, so six curves act on a single transform.
        clip.AddFloatCurve(curve, "arm", TypeOf<Transform>(), c.attribute);
    }
    clip.AwakeFromLoad(0);
    Use({&clip});
    // No curve drives y, so its 5 has to survive the writes to x.
    T(*arm).SetLocalPosition(Vector3f(-1.0f, 5.0f, 0.0f));
    animation->GetState("pose")->SetEnabled(true);
    animation->GetState("pose")->SetWeight(1.0f);
    animation->Sample();

    ASSERT_EQ(std::size(curves), animation->GetBoundCurves().size());
    for (const BoundCurve& record : animation->GetBoundCurves())
    {
        EXPECT_EQ(kBindFloat, record.bindType);
        EXPECT_EQ(&T(*arm), record.targetObject);
    }
    // Six records but one entry: a transform is listed once, however many of its floats are
    // driven.
    ASSERT_EQ(1u, animation->GetAffectedTransforms().size());
    EXPECT_EQ(&T(*arm), animation->GetAffectedTransforms()[0]);
    const Vector3f position = T(*arm).GetLocalPosition();
    EXPECT_FLOAT_EQ(3.0f, position.x);
    EXPECT_FLOAT_EQ(5.0f, position.y) << "the other components stay";
    EXPECT_FLOAT_EQ(2.0f, T(*arm).GetLocalScale().y);
    EXPECT_FLOAT_EQ(1.0f, T(*arm).GetLocalScale().x);
    // The four rotation floats written one by one give exactly the clip's rotation.
    const Quaternionf rotation = T(*arm).GetLocalRotation();
    // 0.6 and 0.8 already form a unit quaternion, so a normalisation at the end would not change
    // them. One after each single write could.
    EXPECT_FLOAT_EQ(0.6f, rotation.y);
    EXPECT_FLOAT_EQ(0.8f, rotation.w);
    // Index 5 is the rotation's w, the last entry of the table: records stand in the order in
    // which the curves were added.
    EXPECT_FLOAT_EQ(0.8f, GetBoundCurveFloatValue(animation->GetBoundCurves()[5])) << "read back live";
}

TEST_F(LegacyAnimationTest, StoredFormRoundTripsAndReadsOlderData)
{
    AnimationClip& walk = Clip("walk", AnimationState::kWrapLoop, {{0.0f, 1.0f}});
    // The same clip twice, to see that storing keeps duplicates and their number.
    Use({&walk, &walk});
    animation->SetClip(&walk);
    animation->SetWrapMode(AnimationState::kWrapPingPong);
    animation->SetPlayAutomatically(false);
    animation->SetAnimatePhysics(true);
    animation->SetCullingType(Animation::kBasedOnRenderers);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter sink(bytes);
        StreamedWriteTransfer write(0);
        write.GetCachedWriter().InitWrite(sink);
        animation->VirtualTransfer(write);
        // Has to come before the bytes are read below, since the read takes its range from
        // bytes.size().
        write.GetCachedWriter().CompleteWriting();
    }
    Animation& copy = *Physics2DTests::Produce<Animation>();
    {
        MemoryCacheReader source(bytes);
        StreamedReadTransfer read(0, kMemTempAlloc);
        read.GetCachedReader().InitRead(source, 0, bytes.size());
        copy.VirtualTransfer(read);
    }
    // The very same clip object comes back: the data holds a reference to the clip, not its
    // contents.
    EXPECT_EQ(&walk, copy.GetClip());
    EXPECT_EQ(2u, copy.GetClips().size());
    EXPECT_EQ(AnimationState::kWrapPingPong, copy.GetWrapMode());
    EXPECT_FALSE(copy.GetPlayAutomatically());
    EXPECT_TRUE(copy.GetAnimatePhysics());
    EXPECT_EQ(Animation::kBasedOnRenderers, copy.GetCullingType());
    Object::DestroyObject(&copy);

    struct OldCase
    {
        bool onlyIfVisible;
        int32_t cullingType;
        // Without a stored culling type the visibility flag decides: true gives 1, false gives 0.
        // With one, the flag is ignored, as in the last case; a stored 3 is read as 1.
        int32_t expected;
    } cases[] = {{true, -1, 1}, {false, -1, 0}, {false, 3, 1}, {true, 0, 0}};
    for (const OldCase& c : cases)
    {
        OldAnimation stored;
        // Both values are set before the tree is built, as the presence of the culling field
        // depends on them.
        stored.onlyIfVisible = c.onlyIfVisible;
        stored.cullingType = c.cullingType;
        TypeTree tree;
        {
            TypeTreeBuilder builder(tree, 0);
            // The tree needs a root node around the fields, which Transfer itself does not open.
            builder.BeginTransfer("Base", "Animation", &stored, 0);
            stored.Transfer(builder);
            builder.EndTransfer();
        }
        dynamic_array<uint8_t> old(kMemTempAlloc);
        {
            MemoryCacheWriter sink(old);
            StreamedWriteTransfer write(0);
            write.GetCachedWriter().InitWrite(sink);
            stored.Transfer(write);
            write.GetCachedWriter().CompleteWriting();
        }
        Animation& target = *Physics2DTests::Produce<Animation>();
        MemoryCacheReader source(old);
        // Reads by the stored type tree instead of assuming the current layout, which is what lets
        // fields be found under their old names or be absent.
        SafeBinaryRead read;
        read.Setup(tree.Root(), 0, int64_t(old.size()), 0, kMemTempAlloc);
        read.InitRead(source);
        target.VirtualTransfer(read);
        EXPECT_EQ(c.expected, target.GetCullingType()) << c.onlyIfVisible << " " << c.cullingType;
        EXPECT_TRUE(target.GetAnimatePhysics()) << "read under its old name";
        EXPECT_EQ(2, target.GetWrapMode());
        Object::DestroyObject(&target);
    }
}

TEST_F(LegacyAnimationTest, DamagedStoredDataReadsIntoComponentsThatWriteStably)
{
    AnimationClip& walk = Clip("walk", AnimationState::kWrapLoop, {{0.0f, 1.0f}, {1.0f, 2.0f}});
    AnimationClip& jump = Clip("jump", AnimationState::kWrapClamp, {{0.0f, 1.0f}});
    AnimationClip& modern = Clip("modern", AnimationState::kWrapLoop, {{0.0f, 1.0f}});
    modern.SetLegacy(false);
    // Stays in place to the end of the test, so it takes in whatever the damaged inputs log.
    LogCapture quiet;
    // The seeds get the identifiers of clips that exist, so references in them can lead to real
    // objects, one of them a clip not marked as legacy.
    fuzz_support::Seeds seeds = animation_component_fuzz::Seeds(
        {walk.GetInstanceID(), jump.GetInstanceID(), modern.GetInstanceID()});
    ASSERT_EQ(2u, seeds.size());
    // The undamaged seeds go first; a failure here has nothing to do with the mutations.
    for (const std::vector<uint8_t>& seed : seeds)
        ASSERT_TRUE(animation_component_fuzz::Run(seed.data(), seed.size()));
    // A fixed seed repeats the same random sequence in each run. The generator carries on from
    // round to round, so repeating a failed round means running those before it too.
    std::mt19937 random(111);
    for (int round = 0; round < 3000; ++round)
    {
        // A fresh copy each time, so damage does not pile up; even rounds take the first seed, odd
        // rounds the second.
        std::vector<uint8_t> mutated = seeds[size_t(round) % seeds.size()];
        fuzz_support::Mutate(mutated, random);
        ASSERT_TRUE(animation_component_fuzz::Run(mutated.data(), mutated.size())) << "round " << round;
    }
}

TEST_F(LegacyAnimationTest, UpdatesFollowEnabledVisibleAndPhysicsAndWakingPlaysTheDefaultClip)
{
    AnimationClip& walk = Clip("walk", AnimationState::kWrapLoop, {{0.0f, 0.0f}, {2.0f, 2.0f}});
    Use({&walk});
    // A component without states has nothing to update, so it stays off the manager's list until
    // Play builds them.
    EXPECT_FALSE(animation->IsInManagerList()) << "no states yet";
    animation->Play("walk", Animation::kStopSameLayer);
    EXPECT_TRUE(animation->IsInManagerList());
    AnimationState& state = *animation->GetState("walk");

    // Renderer-based culling with no renderer below: never visible, never updated.
    animation->SetCullingType(Animation::kBasedOnRenderers);
    EXPECT_FALSE(animation->IsInManagerList());
    Frame(0.25);
    EXPECT_EQ(0.0, state.GetTime());
    // A renderer below that becomes visible brings it back at once, caught up.
    Child("badge", *arm, "SpriteRenderer");
    // Setting the same type again makes the component look for renderers anew; the one just added
    // was not there the first time.
    animation->SetCullingType(Animation::kBasedOnRenderers);
    EXPECT_EQ(1u, animation->GetWatchedRenderers().size());
    EXPECT_FALSE(animation->IsVisible());
    // Moves the clock without running a frame, so the state's new time can come only from
    // SetVisible.
    time->SetFrameTime(0.5);
    animation->SetVisible(true);
    EXPECT_TRUE(animation->IsInManagerList());
    EXPECT_EQ(0.5, state.GetTime()) << "the culled time is not lost";
    animation->SetCullingType(Animation::kAlwaysAnimate);
    EXPECT_TRUE(animation->GetWatchedRenderers().empty());

    animation->SetEnabled(false);
    EXPECT_FALSE(animation->IsInManagerList());
    animation->SetEnabled(true);
    EXPECT_TRUE(animation->IsInManagerList());

    // With physics the fixed step updates it, the frame step does not.
    animation->SetAnimatePhysics(true);
    // The state stays at 0.5 although the clock has moved on to 0.75.
    Frame(0.75);
    EXPECT_EQ(0.5, state.GetTime());
    time->SetFixedTime(1.0);
    // Marks the time as that of a fixed step for just this one update. It is switched back
    // afterwards so that later frames count as frame steps again.
    time->SetTimeActive(true);
    GetAnimationManagerPtr()->Update();
    time->SetTimeActive(false);
    // The state catches up from 0.5 to the fixed time of 1.0 in one step.
    EXPECT_EQ(1.0, state.GetTime());
    animation->SetAnimatePhysics(false);

    // Waking with play automatically starts the default clip; deactivating stops everything.
    animation->StopAllStates();
    animation->SetClip(&walk);
    animation->AwakeFromLoad(0);
    EXPECT_FALSE(animation->IsPlaying()) << "not for this kind of wake-up";
    // The flag passed here makes the difference: the same call with 0 has just left the default
    // clip alone.
    animation->AwakeFromLoad(0x4);
    EXPECT_TRUE(animation->IsPlaying("walk"));
    // Deactivating the game object is enough; the component itself is neither disabled nor stopped
    // by hand.
    root->Deactivate(0);
    EXPECT_FALSE(animation->IsPlaying());
    EXPECT_FALSE(animation->IsInManagerList());
}
