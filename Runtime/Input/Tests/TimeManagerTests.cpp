/*
 * Drives a TimeManager from a hand-advanced nanosecond counter, so each test decides exactly how
 * much real time a frame sees. The fixture installs that counter as the tick source, builds a
 * manager with default settings and zeroes its clocks; Frame then advances the counter, calls
 * Update once and runs StepFixedTime until it refuses. After a reset the first two frames are
 * special, so tests that want ordinary frames run those two first. Tests that install hooks,
 * listeners or a manager in the context put them back before they end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Utilities/PlatformTime.h"
#include "Testing/LogCapture.h"

namespace
{
    using ObjectModelTests::NewTestObject;

    // The virtual clock the tests advance by hand.
    std::atomic<uint64_t> s_Ticks{0};
    uint64_t VirtualTicks()
    {
        return s_Ticks.load();
    }
    void Advance(double seconds)
    {
        // Ticks are nanoseconds here. Rounding matters because a product such as 0.016 * 1e9 may
        // land just below the whole number, and a plain cast would then lose a tick.
        s_Ticks += uint64_t(std::llround(seconds * 1e9));
    }

    class TimeManagerTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { ObjectModelTests::EnsureObjectModelStarted(); }
        void SetUp() override
        {
            // Starting from the current reading keeps the clock from jumping when the virtual
            // source takes over.
            s_Ticks = GetHighPrecisionTicks();
            SetTickSource(&VirtualTicks);
            m_Time = NewTestObject<TimeManager>();
            // The constructor leaves the maximum timestep and the scale at 0, so Reset has to
            // supply the defaults. AwakeFromLoad then copies the fixed step into the fixed clock,
            // and ResetTime makes the current tick time zero, with the playing deltas whatever
            // state the world is in.
            m_Time->Reset();
            m_Time->AwakeFromLoad(0);
            m_Time->ResetTime(true);
        }
        void TearDown() override
        {
            Object::DestroyObject(m_Time);
            SetTickSource(nullptr);
        }

        // One frame after `seconds` of real time: the clock update, then the fixed steps it runs.
        int Frame(double seconds)
        {
            Advance(seconds);
            m_Time->Update();
            int steps = 0;
            // The call that returns false also copies the frame clock back into m_ActiveTime, so
            // draining the loop leaves the frame values active for the checks that follow.
            while (m_Time->StepFixedTime())
                ++steps;
            return steps;
        }

        TimeManager* m_Time = nullptr;
    };

    TEST_F(TimeManagerTest, DefaultsAndTheirStoredForm)
    {
        EXPECT_FLOAT_EQ(0.02f, m_Time->GetFixedDeltaTime());
        EXPECT_EQ(0.33333334f, m_Time->GetMaximumTimestep());
        EXPECT_EQ(1.0f, m_Time->GetTimeScale());
        EXPECT_FLOAT_EQ(0.03f, m_Time->GetMaximumParticleTimestep());

        m_Time->SetFixedDeltaTime(0.05f);
        m_Time->SetTimeScale(2.5f);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToVector(*m_Time, bytes);
        // Four floats in field order: fixed, maximum, scale, particle maximum.
        ASSERT_EQ(16u, bytes.size());
        float stored[4];
        memcpy(stored, bytes.data(), sizeof(stored));
        EXPECT_EQ(0.05f, stored[0]);
        EXPECT_EQ(0.33333334f, stored[1]);
        EXPECT_EQ(2.5f, stored[2]);

        TimeManager* copy = NewTestObject<TimeManager>();
        ReadObjectFromVector(copy, bytes);
        // The order matters: AwakeFromLoad divides by the fixed step, which CheckConsistency has
        // first brought into range.
        copy->CheckConsistency();
        copy->AwakeFromLoad(0);
        EXPECT_EQ(0.05f, copy->GetFixedDeltaTime());
        EXPECT_EQ(2.5f, copy->GetTimeScale());
        Object::DestroyObject(copy);
    }

    TEST_F(TimeManagerTest, FirstFramesAfterAResetThenRealTime)
    {
        // The first frame only counts; its fixed step runs at fixed time 0.
        EXPECT_EQ(1, Frame(0.016));
        EXPECT_EQ(0.0, m_Time->GetCurTime());
        EXPECT_EQ(0.0, m_Time->GetFixedTime());
        EXPECT_EQ(1, m_Time->GetFrameCount());
        // The second takes one step of 0.02 whatever the real time.
        EXPECT_EQ(1, Frame(0.016));
        EXPECT_DOUBLE_EQ(double(0.02f), m_Time->GetCurTime());
        // The smoothing weight starts at 0, so the first real sample gets the full factor: 0.2 /
        // 0.2 = 1, and the smoothed delta equals the delta.
        EXPECT_EQ(0.02f, m_Time->GetSmoothDeltaTime());
        Frame(0.016);
        // The second frame ended at real time 0.032 with game time 0.02, an offset of 0.012. At
        // real time 0.048 that leaves 0.036.
        EXPECT_NEAR(0.036, m_Time->GetCurTime(), 1e-9);  // scale 1 follows real time exactly
        EXPECT_NEAR(0.048, m_Time->GetRealtime(), 1e-9);
        EXPECT_FALSE(m_Time->IsUsingFixedTimeStep());
    }

    TEST_F(TimeManagerTest, AHitchIsClampedAndRunsItsFixedSteps)
    {
        // These two frames use up the counting frame and the 0.02 step; the loop then brings the
        // clock to ordinary running.
        Frame(0.016);
        Frame(0.016);
        for (int i = 0; i < 10; ++i)
            Frame(0.016);
        const double before = m_Time->GetCurTime();
        const int steps = Frame(1.0);
        EXPECT_DOUBLE_EQ(before + double(0.33333334f), m_Time->GetCurTime());
        // 0.3333 / 0.02 is 16.67, so the count depends on the remainder the earlier frames left in
        // the fixed clock.
        EXPECT_TRUE(steps == 16 || steps == 17) << steps;
        // The fixed clock never runs ahead of the frame clock.
        EXPECT_LE(m_Time->GetFixedTime(), m_Time->GetFrameTime());
        // Stepping stops only when one more step would pass the frame time, so the gap stays below
        // one step.
        EXPECT_GT(m_Time->GetFixedTime() + m_Time->GetFixedDeltaTime(), m_Time->GetFrameTime());
    }

    TEST_F(TimeManagerTest, TimeScales)
    {
        Frame(0.016);
        Frame(0.016);
        Frame(0.016);

        m_Time->SetTimeScale(2.0f);
        double before = m_Time->GetCurTime();
        Frame(0.016);
        // Compared as floats because the advance is rounded to float before it is added to the
        // double clock; subtracting brings back only about that value.
        EXPECT_EQ(float(2.0f * 0.016f), float(m_Time->GetCurTime() - before));

        // Scale 0 stops game time and runs no fixed step; real time goes on.
        m_Time->SetTimeScale(0.0f);
        before = m_Time->GetCurTime();
        const double unscaled = m_Time->GetUnscaledTime();
        int steps = 0;
        for (int i = 0; i < 5; ++i)
            steps += Frame(0.1);
        EXPECT_EQ(0, steps);
        EXPECT_EQ(before, m_Time->GetCurTime());
        EXPECT_EQ(0.0f, m_Time->GetDeltaTime());
        // A delta of 0 has no inverse, so the manager reports 1 in place of infinity.
        EXPECT_EQ(1.0f, m_Time->GetInvDeltaTime());
        EXPECT_NEAR(unscaled + 0.5, m_Time->GetUnscaledTime(), 1e-9);

        // A frame shorter than 0.00001 s still advances 0.00001 times the scale.
        m_Time->SetTimeScale(1.0f);
        // The half second spent at scale 0 does not come back here, because each Update recomputed
        // the real-to-game offset.
        Frame(0.016);
        before = m_Time->GetCurTime();
        Frame(0.000001);
        EXPECT_EQ(float(0.00001), float(m_Time->GetCurTime() - before));
    }

    TEST_F(TimeManagerTest, SettingsAreClampedOrRefused)
    {
        // The maximum is expected to follow only when the fixed step exceeds it: 0.5 lifts it from
        // 0.3333 to 0.5, while the tiny steps leave it alone. NAN fails the upper comparison and
        // so takes the upper bound.
        const struct
        {
            float set, fixed, maximum;
        } cases[] = {
            {0.0f, 0.0001f, 0.33333334f},
            {-3.0f, 0.0001f, 0.33333334f},
            {20.0f, 10.0f, 10.0f},
            {0.5f, 0.5f, 0.5f},
            {NAN, 10.0f, 10.0f},
        };
        for (const auto& c : cases)
        {
            // The setter raises the maximum but never lowers it, so without this Reset the 0.5
            // case would still see the 10 left by the case before it.
            m_Time->Reset();
            m_Time->SetFixedDeltaTime(c.set);
            EXPECT_EQ(c.fixed, m_Time->GetFixedDeltaTime()) << c.set;
            EXPECT_EQ(c.maximum, m_Time->GetMaximumTimestep()) << c.set;
        }

        LogCapture log;
        m_Time->SetTimeScale(3.0f);
        m_Time->SetTimeScale(-1.0f);
        // A refused value leaves the previous scale in place instead of being clamped to 0.
        EXPECT_EQ(3.0f, m_Time->GetTimeScale());
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ("Time.timeScale is out of range. The value cannot be less than 0.0", log.Messages()[0]);
    }

    TEST_F(TimeManagerTest, ATinyFixedStepStillBoundsEachFrame)
    {
        Frame(0.016);
        Frame(0.016);
        m_Time->SetFixedDeltaTime(0.0f);
        // Five seconds are cut to 0.3333, which at 0.0001 per step is about 3333 steps.
        const int steps = Frame(5.0);
        // The frame advances at most the maximum timestep, so at most that many smallest steps run.
        EXPECT_LE(steps, int(std::ceil(0.33333334 / 0.0001)) + 1);
        EXPECT_GT(steps, 3000);
    }

    TEST_F(TimeManagerTest, LoadedDataIsMadeConsistent)
    {
        // Fixed 0 and a maximum below it, as a damaged file might hold them.
        const float stored[4] = {0.0f, 0.00001f, 1.0f, -1.0f};
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(reinterpret_cast<const uint8_t*>(stored),
            reinterpret_cast<const uint8_t*>(stored) + sizeof(stored));
        ReadObjectFromVector(m_Time, bytes);
        m_Time->CheckConsistency();
        m_Time->AwakeFromLoad(0);
        // The fixed step is raised to its lower bound first, and both maximums are then raised to
        // the fixed step.
        EXPECT_EQ(0.0001f, m_Time->GetFixedDeltaTime());
        EXPECT_EQ(0.0001f, m_Time->GetMaximumTimestep());
        EXPECT_EQ(0.0001f, m_Time->GetMaximumParticleTimestep());
    }

    TEST_F(TimeManagerTest, LevelLoadAndPauseRestartTheStep)
    {
        for (int i = 0; i < 4; ++i)
            Frame(0.016);
        // Four frames of 0.016 give 0, 0.02, 0.036 and 0.052, so the load happens at 0.052.
        const double loadedAt = m_Time->GetCurTime();
        m_Time->DidFinishLoadingLevel();
        Frame(0.5);
        EXPECT_EQ(loadedAt, m_Time->GetCurTime());  // the first frame after the load does not advance
        EXPECT_EQ(0.0, m_Time->GetTimeSinceLevelLoad());
        Frame(0.5);
        EXPECT_NEAR(double(0.02f), m_Time->GetTimeSinceLevelLoad(), 1e-9);

        m_Time->OnPauseChanged();
        const double paused = m_Time->GetCurTime();
        m_Time->SetTimeScale(0.5f);
        Frame(3.0);
        // The frame after a pause is not skipped; it advances 0.02 times the scale, here 0.01,
        // however long the pause was.
        EXPECT_NEAR(double(0.01f), m_Time->GetCurTime() - paused, 1e-9);
    }

    TEST_F(TimeManagerTest, ResetRestartsRealTimeAndTellsItsListeners)
    {
        // Static storage lets the listener count without a capture. It is zeroed on entry because
        // its value outlives a single run of the test.
        static int s_Resets;
        s_Resets = 0;
        auto onReset = [] { ++s_Resets; };
        // Registered after SetUp, whose own resets would otherwise be counted.
        GlobalCallbacks::Get().timeReset.Register(onReset);
        Frame(2.0);
        EXPECT_NEAR(2.0, m_Time->GetRealtime(), 1e-9);
        m_Time->ResetTime(true);
        EXPECT_EQ(1, s_Resets);
        EXPECT_EQ(0.0, m_Time->GetRealtime());
        EXPECT_EQ(0, m_Time->GetFrameCount());
        GlobalCallbacks::Get().timeReset.Unregister(onReset);
    }

    // The update reads the clock when it runs, not at the frame start that came before it: work
    // between the two is real time of this frame.
    TEST_F(TimeManagerTest, UpdateReadsTheClockWhenItRuns)
    {
        Frame(0.02);
        Frame(0.02);
        Advance(0.02);
        m_Time->OnFrameTimingEvent(TimeManager::kFrameStart);
        Advance(0.005);
        // The counter stands still between this read and the Update, so the two must agree
        // exactly.
        const double updateTime = m_Time->GetRealtime();
        m_Time->Update();
        EXPECT_EQ(updateTime, m_Time->GetUnscaledTime());
        // 0.02 before the frame start event plus 0.005 after it, measured from the previous
        // Update.
        EXPECT_NEAR(0.025, m_Time->GetUnscaledDeltaTime(), 1e-6);
        Advance(0.005);
        m_Time->Update();
        EXPECT_EQ(m_Time->GetRealtime(), m_Time->GetUnscaledTime());

        m_Time->OnFrameTimingEvent(TimeManager::kFrameStart);
        Advance(0.005);
        m_Time->ResetTime(true);
        m_Time->Update();
        // The first Update after a reset returns before it writes m_ActiveTime, so a second one is
        // needed to publish the unscaled values.
        m_Time->Update();
        EXPECT_EQ(0.0, m_Time->GetUnscaledTime());
        EXPECT_EQ(0.0f, m_Time->GetUnscaledDeltaTime());
    }

    TEST_F(TimeManagerTest, CollectionSliceOnlyOnceTheFrameHistoryIsFull)
    {
        static std::vector<uint64_t> s_Budgets;
        s_Budgets.clear();
        SetIncrementalCollectionHooks({[] { return true; }, [](uint64_t ns) { s_Budgets.push_back(ns); }});
        auto frame = [this] {
            Advance(0.016);
            m_Time->OnFrameTimingEvent(TimeManager::kFrameStart);
            m_Time->Update();
            Advance(0.004);
            m_Time->OnFrameTimingEvent(TimeManager::kFrameEnd);
        };
        // Until the ring of frame starts is filled once, unwritten entries leave no interval.
        for (int i = 0; i < 98; ++i)
            frame();
        const size_t early = s_Budgets.size();
        for (int i = 0; i < 5; ++i)
            frame();
        // The hooks go before the checks, because a failing ASSERT leaves the test at once and
        // would keep them installed for later tests.
        SetIncrementalCollectionHooks({nullptr, nullptr});
        EXPECT_EQ(0u, early);
        ASSERT_FALSE(s_Budgets.empty());
        // Frames start 0.02 s apart and 0.004 s are spent: 0.016 - 0.001 s of budget.
        EXPECT_NEAR(15000000.0, double(s_Budgets.back()), 1000.0);
    }

    TEST_F(TimeManagerTest, TheClockIsTheLoadedManagerElseADoNothingOne)
    {
        Object* previous = GetManagerFromContext(kTimeManager);
        SetManagerInContext(kTimeManager, nullptr);
        ITimeSource& none = GetTimeSource();
        none.SetFixedDeltaTime(0.5f);
        none.SetTimeScale(3.0f);
        none.ResetTime(true);
        none.Update();
        none.OnFrameTimingEvent(TimeManager::kFrameStart);
        EXPECT_FALSE(none.IsRegistered());
        EXPECT_FALSE(none.StepFixedTime());
        EXPECT_FALSE(none.IsFixedStepDue());
        EXPECT_FALSE(none.IsUsingFixedTimeStep());
        EXPECT_EQ(0.0, none.GetCurTime());
        EXPECT_EQ(0.0f, none.GetDeltaTime());
        EXPECT_EQ(0.0f, none.GetInvDeltaTime());
        EXPECT_EQ(0.02f, none.GetFixedDeltaTime());
        EXPECT_EQ(0.0f, none.GetTimeScale());
        EXPECT_EQ(0, none.GetFrameCount());
        EXPECT_EQ(-1, none.GetFrameStamp());
        EXPECT_EQ(0.0, none.GetRealtime());

        SetManagerInContext(kTimeManager, m_Time);
        ITimeSource& loaded = GetTimeSource();
        EXPECT_TRUE(loaded.IsRegistered());
        // The manager pointer is converted to the interface first, so both sides are addresses of
        // the same base part.
        EXPECT_EQ(static_cast<ITimeSource*>(m_Time), &loaded);
        Frame(0.1);
        EXPECT_EQ(m_Time->GetFrameCount(), loaded.GetFrameCount());
        SetManagerInContext(kTimeManager, previous);
    }
}
