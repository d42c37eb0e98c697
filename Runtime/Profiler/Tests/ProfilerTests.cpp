/*
 * Exercises the category table, marker registration, the create listeners, the recorders and the
 * start-up clock. Tests that use the file's static markers go through the process-wide manager,
 * while the others build a local manager, so their ids and marker counts do not depend on what
 * else is registered. Recorder tests follow one path: create a marker, attach a recorder to its
 * callback list, enable it, emit Begin and End, collect the frame, then read the last-frame
 * values.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "Runtime/Profiler/ProfilerCategories.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Threads/Thread.h"

namespace
{
    // Constructed during static initialisation, before the manager exists.
    ProfilerMarker s_RenderA(kProfilerRender, "ProfilerTests.Shared");
    // Same name as the marker above but another category, which sets up the id-sharing check for
    // markers registered at start-up.
    ProfilerMarker s_ScriptsA(kProfilerScripts, "ProfilerTests.Shared");
    ProfilerMarker s_Lone(kProfilerOther, "ProfilerTests.Lone");

    ProfilerManager& Manager()
    {
        ProfilerManager* m = GetProfilerManagerPtr();
        EXPECT_NE(m, nullptr);
        return *m;
    }

    // Appends every call in order and keeps repeats, so a replay to an already registered listener
    // shows up as extra entries.
    struct MarkerListenerLog
    {
        std::vector<const ProfilerMarker*> seen;
        static void Callback(const ProfilerMarker* marker, void* userData)
        {
            static_cast<MarkerListenerLog*>(userData)->seen.push_back(marker);
        }
    };
}

TEST(ProfilerCategories, TableEntries)
{
    EXPECT_STREQ(GetProfilerCategoryName(0), "Render");
    EXPECT_STREQ(GetProfilerCategoryName(kProfilerInternal), "Internal");
    EXPECT_STREQ(GetProfilerCategoryName(30), "Input");
    // Numbers 0 to 30 are valid, so 31 is the first one past the end and yields null.
    EXPECT_EQ(GetProfilerCategoryName(31), nullptr);
    const uint8_t* internal = GetProfilerCategoryColor(24);
    EXPECT_EQ(std::vector<int>(internal, internal + 4), (std::vector<int>{100, 100, 100, 191}));
    const uint8_t* render = GetProfilerCategoryColor(0);
    EXPECT_EQ(std::vector<int>(render, render + 4), (std::vector<int>{123, 158, 5, 255}));
}

// Markers from the static list share an id by name alone, even across the Render and Scripts
// categories. Markers registered later also need the same category to merge.
TEST(ProfilerManager, StaticMarkersWithOneNameShareAnId)
{
    // Without this check the equality below could also hold for two markers that both still carry
    // the same negative id.
    ASSERT_GE(s_RenderA.GetId(), 0);
    EXPECT_EQ(s_RenderA.GetId(), s_ScriptsA.GetId());
    EXPECT_NE(s_Lone.GetId(), s_RenderA.GetId());
    EXPECT_EQ(Manager().GetMarker(core::string("ProfilerTests.Lone")), &s_Lone);
    EXPECT_EQ(Manager().GetMarker(core::string("ProfilerTests.NeverRegistered")), nullptr);
}

TEST(ProfilerManager, FirstRegisteredMarkerGetsIdZero)
{
    ProfilerManager manager(kMemProfiler);
    ProfilerMarker* a = manager.CreateMarker(kProfilerRender, "First");
    ProfilerMarker* b = manager.CreateMarker(kProfilerRender, "Second");
    EXPECT_EQ(a->GetId(), 0);
    EXPECT_EQ(b->GetId(), 1);
}

TEST(ProfilerManager, LaterMarkersMergeOnlyWithinTheirCategory)
{
    ProfilerManager manager(kMemProfiler);
    MarkerListenerLog log;
    manager.RegisterCreateMarkerCallback(&MarkerListenerLog::Callback, &log);
    ProfilerMarker* first = manager.CreateMarker(kProfilerPhysics, "Step", 3);
    ASSERT_EQ(log.seen.size(), 1u);
    EXPECT_EQ(first->GetFlags(), 3);

    ProfilerMarker* same = manager.CreateMarker(kProfilerPhysics, "Step");
    EXPECT_EQ(same, first);  // merged: no new id, no listener call
    EXPECT_EQ(log.seen.size(), 1u);
    EXPECT_EQ(manager.GetMarkerCount(), 1u);

    ProfilerMarker* other = manager.CreateMarker(kProfilerAudio, "Step");
    EXPECT_NE(other, first);
    // The merged second "Step" used up no number, so the ids are consecutive: 0 for Physics, 1 for
    // Audio.
    EXPECT_EQ(other->GetId(), first->GetId() + 1);
    EXPECT_EQ(log.seen.size(), 2u);
    // Two markers now carry this name, and lookup by name still returns the one registered first.
    EXPECT_EQ(manager.GetMarker(core::string("Step")), first);

    // A new marker listener hears of every marker so far; both listeners hear each one.
    MarkerListenerLog late;
    manager.RegisterCreateMarkerCallback(&MarkerListenerLog::Callback, &late);
    EXPECT_EQ(late.seen, (std::vector<const ProfilerMarker*>{first, other}));
    // Two calls came from creation and two more from the replay that the second registration
    // triggered, 2 + 2 = 4.
    EXPECT_EQ(log.seen.size(), 4u);
    manager.UnregisterCreateMarkerCallback(&MarkerListenerLog::Callback, &log);
    manager.UnregisterCreateMarkerCallback(&MarkerListenerLog::Callback, &log);  // absent: ignored
    manager.CreateMarker(kProfilerAI, "Think");
    EXPECT_EQ(log.seen.size(), 4u);
    // Two replayed markers plus "Think" make 3, while the removed listener stays at 4.
    EXPECT_EQ(late.seen.size(), 3u);
}

TEST(ProfilerManager, MarkerConstructedAfterStartUpRegistersAtOnce)
{
    // Static storage keeps these markers alive after the test returns, which matters because
    // registration goes to the process-wide manager and that holds pointers to markers.
    static ProfilerMarker sameCategory(kProfilerOther, "ProfilerTests.Lone");
    static ProfilerMarker otherCategory(kProfilerGC, "ProfilerTests.Lone");
    EXPECT_EQ(sameCategory.GetId(), s_Lone.GetId());
    EXPECT_GT(otherCategory.GetId(), s_Lone.GetId());
    EXPECT_EQ(Manager().GetMarker(core::string("ProfilerTests.Lone")), &s_Lone);
}

// Registering a listener replays all 31 categories to every listener, not just to the new one. The
// first listener therefore ends with 31 + 31 = 62 calls and the second with 31.
TEST(ProfilerManager, EveryCategoryListenerHearsEveryCategoryOnEachRegistration)
{
    ProfilerManager manager(kMemProfiler);
    struct Count
    {
        std::vector<int> numbers;
    };
    // A lambda without captures converts to the plain function pointer the manager takes, so its
    // state has to travel through userData.
    auto callback = [](uint16_t category, void* userData) {
        static_cast<Count*>(userData)->numbers.push_back(category);
    };
    Count first, second;
    manager.RegisterCreateCategoryCallback(callback, &first);
    EXPECT_EQ(first.numbers.size(), 31u);
    manager.RegisterCreateCategoryCallback(callback, &second);
    ASSERT_EQ(first.numbers.size(), 62u);
    ASSERT_EQ(second.numbers.size(), 31u);
    for (int i = 0; i < 31; ++i)
    {
        // Index 31 is where the second pass starts, so this checks that the replay runs again from
        // category 0 in ascending order.
        EXPECT_EQ(first.numbers[31 + i], i);
        EXPECT_EQ(second.numbers[i], i);
    }
}

TEST(MarkerRecorder, MeasuresBeginEndPairsPerFrame)
{
    ProfilerManager manager(kMemProfiler);
    ProfilerMarker* marker = manager.CreateMarker(kProfilerScripts, "Work");
    marker->Begin();  // nobody listens yet
    marker->End();
    MarkerRecorder* recorder = manager.CreateRecorder(marker->GetCallbackListHead());

    marker->Begin();  // disabled: ignored
    marker->End();
    recorder->SetEnabled(true);
    marker->End();  // an end without a begin changes nothing
    recorder->CollectFrame();
    EXPECT_EQ(recorder->GetLastFrameSampleCount(), 0u);
    EXPECT_EQ(recorder->GetLastFrameTicks(), 0);

    for (int i = 0; i < 3; ++i)
    {
        marker->Begin();
        Thread::Sleep(0.001);
        marker->End();
    }
    recorder->CollectFrame();
    EXPECT_EQ(recorder->GetLastFrameSampleCount(), 3u);
    // Three sleeps of at least 1 ms each give a lower bound of 3,000,000 ns. The upper bound of 2
    // s is loose so that a busy machine does not fail the test.
    EXPECT_GE(recorder->GetLastFrameTicks(), 3000000);  // ns
    EXPECT_LT(recorder->GetLastFrameTicks(), 2000000000);

    // An open sample is split between frames.
    marker->Begin();
    recorder->CollectFrame(static_cast<int64_t>(MarkerRecorder::GetTicks()));
    // The sample counts in this frame although its End has not arrived, and it stays open for the
    // next one.
    EXPECT_EQ(recorder->GetLastFrameSampleCount(), 1u);
    EXPECT_GE(recorder->GetLastFrameTicks(), 0);
    EXPECT_EQ(recorder->GetOpenSamples(), 1);

    // Disabling with the sample open keeps its time up to now, then starts from zero.
    Thread::Sleep(0.002);
    recorder->SetEnabled(false);
    // No CollectFrame runs here: disabling itself publishes the last-frame values. The count is 1
    // without a new Begin because the open sample was carried over from the previous frame.
    EXPECT_EQ(recorder->GetLastFrameSampleCount(), 1u);
    EXPECT_GE(recorder->GetLastFrameTicks(), 2000000);
    EXPECT_EQ(recorder->GetOpenSamples(), 0);
    // This End belongs to the sample that disabling already closed. It reaches a disabled
    // recorder, so the next frame still starts with nothing open.
    marker->End();
    recorder->SetEnabled(true);
    recorder->CollectFrame();
    EXPECT_EQ(recorder->GetLastFrameSampleCount(), 0u);
    EXPECT_EQ(recorder->GetLastFrameTicks(), 0);

    // Released recorders hear nothing more.
    manager.ReleaseRecorder(recorder);
    // An empty list head means the recorder's node is unlinked, and Begin and End are back to a
    // single load and test.
    EXPECT_EQ(*marker->GetCallbackListHead(), nullptr);
}

TEST(MarkerRecorder, ThreadFilterCountsOnlyThatThread)
{
    ProfilerManager manager(kMemProfiler);
    ProfilerMarker* marker = manager.CreateMarker(kProfilerScripts, "Filtered");
    MarkerRecorder* recorder = manager.CreateRecorder(marker->GetCallbackListHead());
    recorder->SetEnabled(true);
    const Thread::ThreadID self = Thread::GetCurrentThreadID();
    recorder->SetThreadFilter(&self);
    Thread other;
    other.Run(
        [](void* m) -> void* {
            static_cast<ProfilerMarker*>(m)->Begin();
            static_cast<ProfilerMarker*>(m)->End();
            return nullptr;
        },
        marker);
    // The other thread's pair is complete before this thread emits its own, so both pairs reach
    // the recorder and only the filter can bring the count down from 2 to 1.
    other.WaitForExit();
    marker->Begin();
    marker->End();
    recorder->CollectFrame();
    EXPECT_EQ(recorder->GetLastFrameSampleCount(), 1u);
    manager.ReleaseRecorder(recorder);
}

// Two threads emit without pause while 200 recorders are attached, enabled, collected and released
// on the same marker. The list is changed under running callbacks, and it must be empty at the
// end.
TEST(ProfilerManagerConcurrent, MarkersEmitWhileRecordersComeAndGo)
{
    ProfilerManager manager(kMemProfiler);
    ProfilerMarker* marker = manager.CreateMarker(kProfilerScripts, "Busy");
    std::atomic<bool> stop{false};
    struct Ctx
    {
        ProfilerMarker* marker;
        std::atomic<bool>* stop;
    } ctx{marker, &stop};
    Thread emitters[2];
    for (Thread& t : emitters)
    {
        t.Run(
            [](void* p) -> void* {
                Ctx* c = static_cast<Ctx*>(p);
                // The iteration limit ends the thread even if the stop flag is never seen.
                for (int i = 0; i < 200000 && !c->stop->load(); ++i)
                {
                    c->marker->Begin();
                    c->marker->End();
                }
                return nullptr;
            },
            &ctx);
    }
    uint64_t total = 0;
    for (int round = 0; round < 200; ++round)
    {
        MarkerRecorder* recorder = manager.CreateRecorder(marker->GetCallbackListHead());
        recorder->SetEnabled(true);
        Thread::YieldProcessor();
        recorder->CollectFrame();
        total += recorder->GetLastFrameSampleCount();
        manager.ReleaseRecorder(recorder);
    }
    // The threads use ctx, stop and the marker, which live in this scope, so they have to be
    // joined before it ends.
    stop.store(true);
    for (Thread& t : emitters)
        t.WaitForExit();
    EXPECT_EQ(*marker->GetCallbackListHead(), nullptr);
    // The total has no expected value, since the number of samples that fall into each short
    // recording window depends on scheduling.
    SUCCEED() << total;
}

TEST(ProfilerManager, TimeSinceStartupAdvances)
{
    const double a = GetTimeSinceStartup();
    // The pause separates the two readings, so the second can be required to be strictly greater.
    Thread::Sleep(0.002);
    const double b = GetTimeSinceStartup();
    EXPECT_GE(a, 0.0);
    EXPECT_GT(b, a);
}
