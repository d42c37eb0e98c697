// The player loop: the default loop's shape and order, the fixed-update passes, the recursion
// guard, callbacks stored after the build, and replacement loops.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Allocator/ManagedTempMemScope.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Utilities/PlatformTime.h"
#include "Testing/LogCapture.h"

namespace
{
    std::atomic<uint64_t> s_Ticks{0};
    uint64_t VirtualTicks()
    {
        return s_Ticks.load();
    }
    void Advance(double seconds)
    {
        s_Ticks += uint64_t(std::llround(seconds * 1e9));
    }

    std::vector<int> s_Ran;

    template<int Slot>
    void RecordSlot()
    {
        s_Ran.push_back(Slot);
    }

    template<int... Slots>
    void FillRecorders(std::integer_sequence<int, Slots...>)
    {
        ((GetPlayerLoopCallbacks().slots[Slots] = &RecordSlot<Slots>), ...);
    }

    // The default loop as the engine documents it: each phase with its steps in order.
    const std::vector<std::pair<std::string, std::vector<std::string>>> kDefaultLoop = {
        {"Initialization",
            {"PlayerUpdateTime", "AsyncUploadTimeSlicedUpdate", "SynchronizeInputs", "SynchronizeState",
                "XREarlyUpdate"}},
        {"EarlyUpdate",
            {"PollPlayerConnection", "ProfilerStartFrame", "GpuTimestamp", "AnalyticsCoreStatsUpdate",
                "LudexWebRequestUpdate", "ExecuteMainThreadJobs", "ProcessMouseInWindow", "ClearIntermediateRenderers",
                "ClearLines", "PresentBeforeUpdate", "ResetFrameStatsAfterPresent", "UpdateAsyncReadbackManager",
                "UpdateStreamingManager", "UpdateTextureStreamingManager", "UpdatePreloading",
                "RendererNotifyInvisible", "PlayerCleanupCachedData", "UpdateMainGameViewRect",
                "UpdateCanvasRectTransform", "XRUpdate", "UpdateInputManager", "ProcessRemoteInput",
                "ScriptRunDelayedStartupFrame", "UpdateKinect", "DeliverIosPlatformEvents", "TangoUpdate",
                "DispatchEventQueueEvents", "DirectorSampleTime", "PhysicsResetInterpolatedTransformPosition",
                "SpriteAtlasManagerUpdate", "PerformanceAnalyticsUpdate"}},
        {"FixedUpdate",
            {"ClearLines", "NewInputFixedUpdate", "DirectorFixedSampleTime", "AudioFixedUpdate",
                "ScriptRunBehaviourFixedUpdate", "DirectorFixedUpdate", "LegacyFixedAnimationUpdate", "XRFixedUpdate",
                "PhysicsFixedUpdate", "Physics2DFixedUpdate", "DirectorFixedUpdatePostPhysics",
                "ScriptRunDelayedFixedFrameRate"}},
        {"PreUpdate",
            {"PhysicsUpdate", "Physics2DUpdate", "CheckTexFieldInput", "IMGUISendQueuedEvents", "NewInputUpdate",
                "SendMouseEvents", "AIUpdate", "WindUpdate", "UpdateVideo"}},
        {"Update",
            {"ScriptRunBehaviourUpdate", "ScriptRunDelayedDynamicFrameRate", "ScriptRunDelayedTasks",
                "DirectorUpdate"}},
        {"PreLateUpdate",
            {"AIUpdatePostScript", "DirectorUpdateAnimationBegin", "LegacyAnimationUpdate",
                "DirectorUpdateAnimationEnd", "DirectorDeferredEvaluate", "EndGraphicsJobsAfterScriptUpdate",
                "ParticleSystemBeginUpdateAll", "ConstraintManagerUpdate", "ScriptRunBehaviourLateUpdate"}},
        {"PostLateUpdate",
            {"PlayerSendFrameStarted", "DirectorLateUpdate", "ScriptRunDelayedDynamicFrameRate",
                "PhysicsSkinnedClothBeginUpdate", "UpdateRectTransform", "UpdateCanvasRectTransform",
                "PlayerUpdateCanvases", "UpdateAudio", "VFXUpdate", "ParticleSystemEndUpdateAll",
                "EndGraphicsJobsAfterScriptLateUpdate", "UpdateCustomRenderTextures", "UpdateAllRenderers",
                "EnlightenRuntimeUpdate", "UpdateAllSkinnedMeshes", "ProcessWebSendMessages", "SortingGroupsUpdate",
                "UpdateVideoTextures", "UpdateVideo", "DirectorRenderImage", "PlayerEmitCanvasGeometry",
                "PhysicsSkinnedClothFinishUpdate", "FinishFrameRendering", "BatchModeUpdate", "PlayerSendFrameComplete",
                "UpdateCaptureScreenshot", "PresentAfterDraw", "ClearImmediateRenderers", "PlayerSendFramePostPresent",
                "UpdateResolution", "InputEndFrame", "TriggerEndOfFrameCallbacks", "GUIClearEvents",
                "ShaderHandleErrors", "ResetInputAxis", "ThreadedLoadingDebug", "ProfilerSynchronizeStats",
                "MemoryFrameMaintenance", "ExecuteGameCenterCallbacks", "ProfilerEndFrame"}},
    };

    // The names of one frame's steps with the FixedUpdate phase run `fixedPasses` times.
    std::vector<std::string> ExpectedFrame(int fixedPasses)
    {
        std::vector<std::string> names;
        for (const auto& [phase, steps] : kDefaultLoop)
        {
            const int passes = phase == "FixedUpdate" ? fixedPasses : 1;
            for (int pass = 0; pass < passes; ++pass)
                for (const std::string& step : steps)
                    names.push_back(phase + "/" + step);
        }
        return names;
    }

    std::vector<std::string> NamesOf(const std::vector<int>& slots)
    {
        std::vector<std::string> names;
        for (int slot : slots)
            names.push_back(GetPlayerLoopStepName(slot));
        return names;
    }

    class PlayerLoopTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { ObjectModelTests::EnsureObjectModelStarted(); }
        void SetUp() override
        {
            m_SavedCallbacks = GetPlayerLoopCallbacks();
            ClearPlayerLoopCallbacks();
            ReleasePlayerLoopStorage();
            s_Ran.clear();
            s_Ticks = GetHighPrecisionTicks();
            SetTickSource(&VirtualTicks);
            m_SavedTime = GetManagerFromContext(kTimeManager);
            m_Time = ObjectModelTests::NewTestObject<TimeManager>();
            m_Time->Reset();
            m_Time->AwakeFromLoad(0);
            m_Time->ResetTime(true);
            SetManagerInContext(kTimeManager, m_Time);
        }
        void TearDown() override
        {
            ReleasePlayerLoopStorage();
            SetManagerInContext(kTimeManager, m_SavedTime);
            Object::DestroyObject(m_Time);
            SetTickSource(nullptr);
            GetPlayerLoopCallbacks() = m_SavedCallbacks;
        }

        // One frame after `seconds` of time, its clock update done by the loop's first step.
        void Frame(double seconds)
        {
            Advance(seconds);
            s_Ran.clear();
            PlayerLoop();
        }

        static int CountOf(int slot)
        {
            int count = 0;
            for (int ran : s_Ran)
                count += ran == slot;
            return count;
        }

        PlayerLoopCallbacks m_SavedCallbacks;
        Object* m_SavedTime = nullptr;
        TimeManager* m_Time = nullptr;
    };

    void UpdateTime()
    {
        GetTimeManager().Update();
    }
}

TEST_F(PlayerLoopTest, DefaultLoopHasRootPhasesAndStepsInDepthFirstOrder)
{
    BuildDefaultPlayerLoop();
    const PlayerLoopNodes& nodes = GetDefaultPlayerLoop();
    ASSERT_EQ(118u, nodes.size());
    EXPECT_EQ(117u, nodes[0].descendantCount);
    size_t index = 1;
    int slot = 0;
    for (const auto& [phase, steps] : kDefaultLoop)
    {
        SCOPED_TRACE(phase);
        const PlayerLoopNode& phaseNode = nodes[index++];
        EXPECT_EQ(steps.size(), phaseNode.descendantCount);
        EXPECT_EQ(nullptr, phaseNode.nativeCallbackSlot);
        EXPECT_EQ(phase == "FixedUpdate", phaseNode.loopCondition != nullptr);
        for (const std::string& step : steps)
        {
            EXPECT_EQ(phase + "/" + step, GetPlayerLoopStepName(slot));
            EXPECT_EQ(&GetPlayerLoopCallbacks().slots[slot], nodes[index].nativeCallbackSlot);
            EXPECT_EQ(0u, nodes[index].descendantCount);
            ++index;
            ++slot;
        }
    }
    EXPECT_EQ(PlayerLoopCallbacks::kStepSlotCount, slot);
}

// Frames at 60 Hz run every step in order, the FixedUpdate phase once per whole 0.02 s step due;
// steps stored after the loop was built run from the next frame on.
TEST_F(PlayerLoopTest, HeadlessFramesAt60HzRunEveryStepInOrder)
{
    PlayerLoop();  // builds the loop while every slot is empty
    ASSERT_TRUE(s_Ran.empty());
    FillRecorders(std::make_integer_sequence<int, PlayerLoopCallbacks::kStepSlotCount>());
    GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kInitializationAsyncUploadTimeSlicedUpdate] = &UpdateTime;

    int framesWithOnePass = 0, framesWithoutPass = 0;
    for (int frame = 0; frame < 30; ++frame)
    {
        Frame(1.0 / 60.0);
        const int passes = CountOf(PlayerLoopCallbacks::kFixedUpdateClearLines);
        ASSERT_LE(passes, 1) << "frame " << frame;
        std::vector<std::string> expected = ExpectedFrame(passes);
        expected.erase(expected.begin() + 1);  // the clock update replaced the recorder of step 1
        ASSERT_EQ(expected, NamesOf(s_Ran)) << "frame " << frame;
        (passes == 1 ? framesWithOnePass : framesWithoutPass)++;
    }
    EXPECT_GT(framesWithOnePass, 0);
    EXPECT_GT(framesWithoutPass, 0);
}

// Each frame is one profiler frame: the profiler's frame callbacks run once per frame.
TEST_F(PlayerLoopTest, EveryFrameRunsTheProfilerFrameCallbacksOnce)
{
    ProfilerManager* profiler = GetProfilerManagerPtr();
    ASSERT_NE(profiler, nullptr);
    static int s_Frames;
    s_Frames = 0;
    const ProfilerManager::FrameCallback count = [](void*) { ++s_Frames; };
    profiler->RegisterFrameCallback(count, nullptr);
    PlayerLoop();
    PlayerLoop();
    profiler->UnregisterFrameCallback(count, nullptr);
    PlayerLoop();
    EXPECT_EQ(2, s_Frames);
}

TEST_F(PlayerLoopTest, FixedUpdatePassesFollowWholeFixedSteps)
{
    PlayerLoopCallbacks& table = GetPlayerLoopCallbacks();
    table.slots[PlayerLoopCallbacks::kInitializationPlayerUpdateTime] = &UpdateTime;
    static std::vector<std::pair<double, float>> s_FixedTimes;
    table.slots[PlayerLoopCallbacks::kFixedUpdateScriptRunBehaviourFixedUpdate] = [] {
        s_FixedTimes.push_back({GetTimeManager().GetCurTime(), GetTimeManager().GetDeltaTime()});
    };
    // The frame after the reset and the one after it each run one pass; fixed and frame time are
    // both 0.02 s then.
    Frame(0);
    Frame(0.02);
    ASSERT_NEAR(0.02, m_Time->GetFixedTime(), 1e-9);
    ASSERT_NEAR(0.02, m_Time->GetFrameTime(), 1e-9);

    struct Case
    {
        double advance;
        int passes;
    };
    double fixedTime = 0.02;
    for (const Case& c : {Case{0.01, 0}, Case{0.06, 3}, Case{0.005, 0}, Case{0.02, 1}})
    {
        SCOPED_TRACE(c.advance);
        s_FixedTimes.clear();
        Frame(c.advance);
        ASSERT_EQ(size_t(c.passes), s_FixedTimes.size());
        for (const auto& [time, delta] : s_FixedTimes)
        {
            fixedTime += 0.02;
            EXPECT_NEAR(fixedTime, time, 1e-6);
            EXPECT_FLOAT_EQ(0.02f, delta);
        }
        // After the phase the frame clock is the active one again.
        EXPECT_FALSE(m_Time->IsUsingFixedTimeStep());
    }
}

TEST_F(PlayerLoopTest, ReentryLogsOnceAndRunsNoNestedFrame)
{
    static int s_Updates;
    s_Updates = 0;
    PlayerLoopCallbacks& table = GetPlayerLoopCallbacks();
    table.slots[PlayerLoopCallbacks::kUpdateScriptRunBehaviourUpdate] = [] {
        ++s_Updates;
        PlayerLoop();
        PlayerLoop();
    };
    LogCapture log;
    PlayerLoop();
    EXPECT_EQ(1, s_Updates);
    ASSERT_EQ(2u, log.Count());
    const CapturedLogEntry entry = log.Entries()[0];
    EXPECT_EQ(
        "An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. "
        "Please contact Customer Support with a sample project so that we can reproduce the problem and "
        "troubleshoot it.",
        entry.message);
    EXPECT_EQ("Runtime/Misc/PlayerLoop", entry.file);
    // The guard is cleared: the next frame runs.
    PlayerLoop();
    EXPECT_EQ(2, s_Updates);
    EXPECT_EQ(4u, log.Count());
}

TEST_F(PlayerLoopTest, ReplacementLoopRunsFromNextFrameUntilPlayerQuit)
{
    static PlayerLoopCallback s_CustomSlot;
    static int s_Custom;
    s_Custom = 0;
    s_CustomSlot = [] { ++s_Custom; };
    GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kUpdateScriptRunBehaviourUpdate] =
        &RecordSlot<PlayerLoopCallbacks::kUpdateScriptRunBehaviourUpdate>;
    PlayerLoop();
    ASSERT_EQ(1, CountOf(PlayerLoopCallbacks::kUpdateScriptRunBehaviourUpdate));

    // Root -> group -> two custom steps.
    PlayerLoopNodes custom(4, kMemTempAlloc);
    custom[0].descendantCount = 3;
    custom[1].descendantCount = 2;
    custom[2].nativeCallbackSlot = &s_CustomSlot;
    custom[3].nativeCallbackSlot = &s_CustomSlot;
    ASSERT_TRUE(SetReplacementPlayerLoop(custom));
    EXPECT_FALSE(IsDefaultPlayerLoopCurrent());

    s_Ran.clear();
    PlayerLoop();
    PlayerLoop();
    EXPECT_EQ(4, s_Custom);
    EXPECT_TRUE(s_Ran.empty());

    GlobalCallbacks::Get().playerQuit.Invoke();
    EXPECT_TRUE(IsDefaultPlayerLoopCurrent());
    PlayerLoop();
    EXPECT_EQ(4, s_Custom);
    EXPECT_EQ(1, CountOf(PlayerLoopCallbacks::kUpdateScriptRunBehaviourUpdate));
}

TEST_F(PlayerLoopTest, InconsistentReplacementIsRefused)
{
    struct Case
    {
        const char* what;
        std::vector<uint64_t> counts;
    };
    const Case cases[] = {
        {"empty", {}},
        {"root past the end", {3, 0, 0}},
        {"child past its parent", {3, 1, 1, 0}},
        {"huge count", {~uint64_t(0), 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PlayerLoopNodes nodes(c.counts.size(), kMemTempAlloc);
        for (size_t i = 0; i < c.counts.size(); ++i)
            nodes[i].descendantCount = c.counts[i];
        LogCapture log;
        EXPECT_FALSE(SetReplacementPlayerLoop(nodes));
        EXPECT_EQ(1u, log.Count());
        EXPECT_TRUE(IsDefaultPlayerLoopCurrent());
    }
}

// A step whose "has work" word is false is passed over; the word is read each time the step comes
// up, so work that appears earlier in the frame (here, in an earlier step) runs the step that frame.
TEST_F(PlayerLoopTest, StepsWithAnIdleWordArePassedOverUntilWorkAppears)
{
    static bool s_Work;
    s_Work = false;
    const int update = PlayerLoopCallbacks::kUpdateScriptRunBehaviourUpdate;
    const int early = PlayerLoopCallbacks::kEarlyUpdateUpdateInputManager;
    PlayerLoopCallbacks& table = GetPlayerLoopCallbacks();
    table.slots[update] = &RecordSlot<update>;
    PlayerLoop();  // the word given after the build takes effect too
    SetPlayerLoopHasWork(update, &s_Work);

    Frame(0.01);
    EXPECT_EQ(0, CountOf(update));
    table.slots[early] = [] { s_Work = true; };
    Frame(0.01);
    EXPECT_EQ(1, CountOf(update));
    table.slots[early] = [] { s_Work = false; };
    Frame(0.01);
    EXPECT_EQ(0, CountOf(update));
    SetPlayerLoopHasWork(update, nullptr);  // no word: the step always runs
    Frame(0.01);
    EXPECT_EQ(1, CountOf(update));
    SetPlayerLoopHasWork(PlayerLoopCallbacks::kStepSlotCount, &s_Work);  // hook slots take no word
    SetPlayerLoopHasWork(-1, &s_Work);
}

// A step that stores or clears callbacks or words changes the same frame from its own slot on: a
// slot after it runs or is passed over at once, one before it (or its own) from the next frame.
TEST_F(PlayerLoopTest, CallbacksStoredByAStepTakeEffectAfterItsSlot)
{
    using Slots = PlayerLoopCallbacks;
    const int step = Slots::kEarlyUpdateUpdateInputManager;
    const int next = Slots::kEarlyUpdateProcessRemoteInput;  // the slot right after the step
    const int earlier = Slots::kEarlyUpdatePollPlayerConnection;
    const int laterPhase = Slots::kUpdateScriptRunBehaviourUpdate;
    const int cleared = Slots::kPreLateUpdateLegacyAnimationUpdate;
    const int idled = Slots::kPreLateUpdateScriptRunBehaviourLateUpdate;
    static const bool kIdle = false;
    PlayerLoopCallbacks& table = GetPlayerLoopCallbacks();
    table.slots[cleared] = &RecordSlot<cleared>;
    table.slots[idled] = &RecordSlot<idled>;
    table.slots[step] = [] {
        PlayerLoopCallbacks& callbacks = GetPlayerLoopCallbacks();
        callbacks.slots[next] = &RecordSlot<next>;
        callbacks.slots[earlier] = &RecordSlot<earlier>;
        callbacks.slots[laterPhase] = &RecordSlot<laterPhase>;
        callbacks.slots[cleared] = nullptr;
        callbacks.slots[step] = &RecordSlot<step>;
        SetPlayerLoopHasWork(idled, &kIdle);
    };
    Frame(0.01);
    EXPECT_EQ((std::vector<int>{next, laterPhase}), s_Ran);
    Frame(0.01);
    EXPECT_EQ((std::vector<int>{earlier, step, next, laterPhase}), s_Ran);
    table.slots[next] = nullptr;
    SetPlayerLoopHasWork(idled, nullptr);
    Frame(0.01);
    EXPECT_EQ((std::vector<int>{earlier, step, laterPhase, idled}), s_Ran);
}

// A replacement tree of steps and groups at several depths runs depth first, a group's native
// callback standing for its children.
TEST_F(PlayerLoopTest, NestedReplacementLoopRunsDepthFirst)
{
    static PlayerLoopCallback s_Slots[5] = {&RecordSlot<0>, &RecordSlot<1>, &RecordSlot<2>, &RecordSlot<3>,
        &RecordSlot<4>};
    // root(step 0, group(step 1, group(step 2)), group with callback 3 (its step 4 is not run), step 4)
    PlayerLoopNodes custom(9, kMemTempAlloc);
    const uint64_t counts[9] = {8, 0, 3, 0, 1, 0, 1, 0, 0};
    PlayerLoopCallback* const slots[9] = {nullptr, &s_Slots[0], nullptr, &s_Slots[1], nullptr, &s_Slots[2], &s_Slots[3],
        &s_Slots[4], &s_Slots[4]};
    for (int i = 0; i < 9; ++i)
    {
        custom[i].descendantCount = counts[i];
        custom[i].nativeCallbackSlot = slots[i];
    }
    ASSERT_TRUE(SetReplacementPlayerLoop(custom));
    s_Ran.clear();
    PlayerLoop();
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), s_Ran);
}

// A replacement's group with a loop condition repeats its children while the condition holds; table
// steps, a step outside the table and a table step carrying a word of its own keep their order.
TEST_F(PlayerLoopTest, ReplacementGroupWithConditionRepeatsItsChildren)
{
    static int s_Passes;
    s_Passes = 0;
    static PlayerLoopCallback s_Outside = &RecordSlot<99>;
    static const bool kIdle = false;
    static const bool* const s_IdleWord = &kIdle;
    PlayerLoopCallbacks& table = GetPlayerLoopCallbacks();
    table.slots[3] = &RecordSlot<3>;
    table.slots[4] = &RecordSlot<4>;
    table.slots[7] = &RecordSlot<7>;
    // root(step 3, group while two passes (step 4, outside step, step 7 idle by its own word), step 4)
    PlayerLoopNodes custom(7, kMemTempAlloc);
    const uint64_t counts[7] = {6, 0, 3, 0, 0, 0, 0};
    const int slots[7] = {-1, 3, -1, 4, -1, 7, 4};
    for (int i = 0; i < 7; ++i)
    {
        custom[i].descendantCount = counts[i];
        if (slots[i] >= 0)
        {
            custom[i].nativeCallbackSlot = &table.slots[slots[i]];
            custom[i].hasWorkSlot = &table.hasWork[slots[i]];
        }
    }
    custom[2].loopCondition = [] { return s_Passes++ < 2; };
    custom[4].nativeCallbackSlot = &s_Outside;
    custom[5].hasWorkSlot = &s_IdleWord;
    ASSERT_TRUE(SetReplacementPlayerLoop(custom));
    PlayerLoop();
    EXPECT_EQ((std::vector<int>{3, 4, 99, 4, 99, 4}), s_Ran);
    EXPECT_EQ(3, s_Passes);
}

// A managed update runs inside a temporary-memory scope of its own, closed when it returns.
TEST_F(PlayerLoopTest, ManagedUpdatesRunInATemporaryMemoryScope)
{
    static std::vector<bool> s_Scoped;
    s_Scoped.clear();
    static PlayerLoopCallback s_Native = &RecordSlot<1>;
    PlayerLoopNodes custom(3, kMemTempAlloc);
    custom[0].descendantCount = 2;
    custom[1].updateMethod = reinterpret_cast<ScriptingMethodPtr>(uintptr_t(16));
    custom[2].nativeCallbackSlot = &s_Native;
    const PlayerLoopManagedInvoker previous = SetPlayerLoopManagedInvoker([](ScriptingObjectPtr, ScriptingMethodPtr) {
        s_Scoped.push_back(
            ManagedTempMemScope::GetCurrent() != nullptr && ManagedTempMemScope::Allocate(64, 16) != nullptr);
    });
    ASSERT_TRUE(SetReplacementPlayerLoop(custom));
    PlayerLoop();
    SetPlayerLoopManagedInvoker(previous);
    EXPECT_EQ(std::vector<bool>{true}, s_Scoped);
    EXPECT_EQ(std::vector<int>{1}, s_Ran);
    EXPECT_EQ(nullptr, ManagedTempMemScope::GetCurrent());
}
