// The director manager: its player-loop steps, clocks, command waves and per-phase graph lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Modules/Audio/Public/AudioModule.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Player/PlayerCoreLoopSteps.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Testing/LogCapture.h"

namespace
{
    // Stands in for the engine's clocks with values a test can change between samples. The values
    // are floats, so expected deltas are written as 0.1f or 0.02f and widened to double; a plain
    // 0.1 would not compare equal. Both fixed getters return the same field.
    struct FixedTimes : DirectorTimeSource
    {
        float delta = 0.1f, unscaled = 0.2f, fixed = 0.02f;
        float GetDeltaTime() override { return delta; }
        float GetUnscaledDeltaTime() override { return unscaled; }
        float GetFixedDeltaTime() override { return fixed; }
        float GetFixedUnscaledDeltaTime() override { return fixed; }
    };

    // Records one entry per PrepareFrame call, so deltas.size() tells how often the playable was
    // prepared and the values tell which clock drove it.
    struct Clock : Playable
    {
        std::vector<double> deltas;
        bool sawJob = false;
        void PrepareFrame(const PlayableVisitContext& context) override
        {
            deltas.push_back(context.localDeltaTime);
            // Accumulates with |=, so one preparation inside a job leaves the flag set for the
            // rest of the test.
            sawJob |= context.data->inJob != 0;
        }
    };

    int s_Processed = 0;
    // Adds the number of outputs in the batch rather than counting calls, so the total does not
    // depend on how outputs are grouped. SetUp resets it because it outlives a single test.
    void CountProcess(PlayableOutput* const*, size_t count)
    {
        s_Processed += int(count);
    }

    struct StageOutput : PlayableOutput
    {
        // Takes the generic data type, so the output accepts the plain playables used here.
        explicit StageOutput(PlayableGraph* graph) : PlayableOutput(graph, kPlayableDataGeneric) {}
        void CollectProcessCallbacks(dynamic_array<PlayableProcessCallback>& callbacks) override
        {
            callbacks.push_back(PlayableProcessCallback{&CountProcess, 2});
        }
        void OnSourceChanged() override {}
    };

    // Destroys the next playable of the chain when it is destroyed itself.
    struct ChainLink : Playable
    {
        // Stays null on the last link, which ends the chain: the validity test in the destroy
        // callback fails there.
        HPlayable next = kNullPlayableHandle;

    protected:
        // Runs while this link is being destroyed and asks the graph to destroy the next one. That
        // request lands during a flush, so it needs a further flush to be carried out; the wave
        // test counts on this.
        void InvokeBehaviour(PlayableCallback callback, const FrameData*) override
        {
            if (callback == kCallbackOnPlayableDestroy && next.IsValid())
                GetGraph()->DestroyPlayable(next);
        }
    };

    class DirectorManagerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The manager keeps a pointer to a member of this fixture, so TearDown has to detach
            // it before the fixture goes.
            manager.SetTimeSource(&times);
            s_Processed = 0;
        }
        void TearDown() override
        {
            LogCapture quiet;
            // Reads each stored pointer, so a test that destroys a graph itself must also take it
            // out of this vector. Destroy only invalidates handles at first; the command point
            // after the loop frees the graphs.
            for (PlayableGraph* graph : graphs)
                PlayableGraph::Destroy(graph->GetHandle());
            manager.ProcessCommands();
            manager.SetTimeSource(nullptr);
        }
        // Creates a stopped graph and records it for TearDown. The phase is set before any Play
        // because a playing graph keeps the phase it has.
        PlayableGraph* Graph(int32_t mode, int32_t phase = 2)
        {
            PlayableGraph* graph = PlayableGraph::Create("g");
            graph->SetTimeUpdateMode(mode);
            graph->SetUpdatePhase(phase);
            graphs.push_back(graph);
            return graph;
        }
        // Gives the graph a one-node tree, a Clock feeding a StageOutput directly. The graph owns
        // both, so the returned pointer is good only while the graph lives.
        Clock* Source(PlayableGraph* graph)
        {
            Clock* clock = graph->CreatePlayable<Clock>();
            graph->CreateOutput<StageOutput>()->SetSourcePlayable(clock);
            return clock;
        }

        // A manager of its own: time resets and pauses of earlier tests leave the clocks of the
        // process's one waiting for them.
        static DirectorManager& FreshDirectorManager()
        {
            // The old instance must go before the getter is called, so that the reference returned
            // belongs to a new manager.
            DestroyDirectorManager();
            return GetDirectorManager();
        }

        // Bound while the fixture is constructed, before SetUp runs, so each test starts on a new
        // manager.
        DirectorManager& manager = FreshDirectorManager();
        FixedTimes times;
        std::vector<PlayableGraph*> graphs;
    };
}

TEST_F(DirectorManagerTest, TheTenStepsDriveEachGraphInItsPhaseWithItsClock)
{
    PlayerLoopCallbacks& table = GetPlayerLoopCallbacks();
    // The frame loop below calls table entries directly, so a missing registration has to stop the
    // test here instead of ending in a call through null.
    for (int slot :
        {PlayerLoopCallbacks::kEarlyUpdateDirectorSampleTime, PlayerLoopCallbacks::kFixedUpdateDirectorFixedSampleTime,
            PlayerLoopCallbacks::kFixedUpdateDirectorFixedUpdate,
            PlayerLoopCallbacks::kFixedUpdateDirectorFixedUpdatePostPhysics, PlayerLoopCallbacks::kUpdateDirectorUpdate,
            PlayerLoopCallbacks::kPreLateUpdateDirectorUpdateAnimationBegin,
            PlayerLoopCallbacks::kPreLateUpdateDirectorUpdateAnimationEnd,
            PlayerLoopCallbacks::kPreLateUpdateDirectorDeferredEvaluate,
            PlayerLoopCallbacks::kPostLateUpdateDirectorLateUpdate,
            PlayerLoopCallbacks::kPostLateUpdateDirectorRenderImage})
        ASSERT_NE(nullptr, table.slots[slot]) << GetPlayerLoopStepName(slot);

    // The first three graphs share the default phase 2 and differ only in clock; the fourth uses
    // game-time mode in phase 0, where it is expected to get the fixed delta instead of 0.1.
    Clock* game = Source(Graph(kDirectorUpdateGameTime));
    Clock* unscaled = Source(Graph(kDirectorUpdateUnscaledGameTime));
    Clock* dsp = Source(Graph(kDirectorUpdateDSPClock));
    Clock* fixed = Source(Graph(kDirectorUpdateGameTime, 0));
    for (PlayableGraph* graph : graphs)
        graph->Play();
    game->SetThreadSafe(false);  // one main-thread graph beside the job-safe ones

    // Both sampling steps come before the phases that use their clocks. Calling five of the ten
    // steps is enough, since the graphs sit in phases 0 and 2.
    for (int frame = 0; frame < 2; ++frame)
    {
        table.slots[PlayerLoopCallbacks::kEarlyUpdateDirectorSampleTime]();
        table.slots[PlayerLoopCallbacks::kFixedUpdateDirectorFixedSampleTime]();
        table.slots[PlayerLoopCallbacks::kFixedUpdateDirectorFixedUpdate]();
        table.slots[PlayerLoopCallbacks::kUpdateDirectorUpdate]();
        table.slots[PlayerLoopCallbacks::kPostLateUpdateDirectorLateUpdate]();
    }
    // Play passes run at the first command point and move no time.
    EXPECT_EQ((std::vector<double>{0.1f, 0.1f}), game->deltas);
    EXPECT_EQ((std::vector<double>{0.2f, 0.2f}), unscaled->deltas);
    EXPECT_EQ((std::vector<double>{0.0, 0.0}), dsp->deltas) << "no audio clock: DSP graphs stand still";
    EXPECT_EQ((std::vector<double>{0.02f, 0.02f}), fixed->deltas);
    // Four graphs with one output each over two frames give 4 x 2 = 8.
    EXPECT_EQ(8, s_Processed) << "stage 2 processes every playing graph's output";
    EXPECT_FALSE(game->sawJob);
    EXPECT_TRUE(unscaled->sawJob) << "job-safe graphs are prepared as jobs";
    // The game-time graph is the one on the main thread, after its playable was made ineligible
    // for jobs.
    EXPECT_EQ(1u, manager.GetPhaseGraphCount(2, false));
    // The unscaled and DSP graphs. The fixed graph is job-safe as well but belongs to phase 0, so
    // it is not counted.
    EXPECT_EQ(2u, manager.GetPhaseGraphCount(2, true));

    // After a clock reset the next sample starts with zero deltas.
    manager.ResetClocks();
    manager.SampleTime();
    manager.RunPhase(2);
    // The time source still returns 0.1, so the zero can only come from the reset.
    EXPECT_EQ(0.0, game->deltas.back());
}

TEST_F(DirectorManagerTest, CommandsRunInWavesAndSkipGraphsThatAreGone)
{
    PlayableGraph* graph = Graph(kDirectorUpdateGameTime);
    Source(graph);
    // Taken while the graph is alive, because the pointer may not be used once the destruction has
    // been processed.
    const HPlayableGraph handle = graph->GetHandle();
    graph->Play();
    PlayableGraph::Destroy(handle);
    graphs.clear();
    // Queues a command whose handle is already stale; the command point has to drop it without
    // reaching for the graph.
    manager.QueueCommand(kGraphCommandStop, handle);
    manager.ProcessCommands();
    EXPECT_FALSE(handle.IsValid());

    // Each destruction queues the next flush: ten waves per command point.
    PlayableGraph* chained = Graph(kDirectorUpdateGameTime);
    std::vector<HPlayable> links;
    ChainLink* previous = nullptr;
    // Twelve links are two more than one command point can work through, which leaves some for the
    // second call.
    for (int i = 0; i < 12; ++i)
    {
        ChainLink* link = chained->CreatePlayable<ChainLink>();
        links.push_back(link->GetHandle());
        // Points the earlier link at this one, so destroying link 0 leads through the whole chain
        // in creation order.
        if (previous != nullptr)
            previous->next = link->GetHandle();
        previous = link;
    }
    // Starts the chain: the first wave destroys link 0 and its callback requests link 1, the
    // second wave destroys link 1, and so on. The tenth wave destroys link 9, which requests link
    // 10.
    chained->DestroyPlayable(links[0]);
    manager.ProcessCommands();
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(links[i].IsValid()) << i;
    EXPECT_TRUE(links[10].IsValid()) << "the eleventh wave waits";
    // The remaining request is picked up here: link 10 goes in the first wave and link 11 in the
    // second.
    manager.ProcessCommands();
    EXPECT_FALSE(links[10].IsValid());
    EXPECT_FALSE(links[11].IsValid());
}

TEST_F(DirectorManagerTest, APhaseChangeWaitsForTheGraphToStop)
{
    PlayableGraph* graph = Graph(kDirectorUpdateGameTime);
    Clock* clock = Source(graph);
    graph->Play();
    // The graph is already playing, so this call leaves the phase at 2.
    graph->SetUpdatePhase(5);
    EXPECT_EQ(2, graph->GetUpdatePhase());
    // No ProcessCommands comes between Play and this call, so the single delta also shows that
    // running a phase applies the queued play first.
    manager.RunPhase(2);
    EXPECT_EQ(1u, clock->deltas.size());
    graph->Stop();
    // Set again after Stop, so the checks below do not depend on the earlier request being
    // remembered. It takes effect without a command point in between.
    graph->SetUpdatePhase(5);
    graph->Play();
    manager.ProcessCommands();
    // The graph has left the phase 2 list, so the count stays at 1 until phase 5 runs.
    manager.RunPhase(2);
    EXPECT_EQ(1u, clock->deltas.size());
    manager.RunPhase(5);
    EXPECT_EQ(2u, clock->deltas.size());
}

TEST_F(DirectorManagerTest, DeferredEvaluationsRunOnceWithZeroDelta)
{
    PlayableGraph* graph = Graph(kDirectorUpdateManual);
    Clock* clock = Source(graph);
    // The graph is never played; the request alone brings it to evaluation.
    manager.RequestDeferredEvaluation(graph->GetHandle());
    EXPECT_TRUE(graph->HasGraphFlag(kGraphEvaluateRequested));
    manager.DeferredEvaluate();
    // The zero is the evaluation's own delta, as the time source would give 0.1.
    EXPECT_EQ((std::vector<double>{0.0}), clock->deltas);
    EXPECT_FALSE(graph->HasGraphFlag(kGraphEvaluateRequested));
    EXPECT_EQ(1, s_Processed) << "a manual evaluation runs the process stage too";
    // The first run consumed the request, so this one finds nothing to evaluate.
    manager.DeferredEvaluate();
    EXPECT_EQ(1u, clock->deltas.size());

    // A request for a graph destroyed meanwhile is dropped.
    PlayableGraph* gone = Graph(kDirectorUpdateManual);
    // The request keeps a handle that goes stale before it is served. Nothing is asserted
    // afterwards: the test passes by getting through DeferredEvaluate with the graph already
    // freed.
    manager.RequestDeferredEvaluation(gone->GetHandle());
    PlayableGraph::Destroy(gone->GetHandle());
    // The graph was the last one added, so this removes exactly the one destroyed above and keeps
    // TearDown from touching it.
    graphs.pop_back();
    manager.ProcessCommands();
    manager.DeferredEvaluate();
}

TEST_F(DirectorManagerTest, DSPClockGraphsFollowTheAudioClock)
{
    struct AudioClock : DirectorAudioClockSource
    {
        uint64_t samples = 48000;
        uint32_t GetSampleRate() override { return 48000; }
        uint32_t GetDSPBufferSize() override { return 1024; }
        uint64_t GetDSPClock() override { return samples; }
    } audio;
    manager.SetAudioClockSource(&audio);
    // Matches the audio clock's pace: 960 samples at 48000 per second are 0.02 s a frame.
    times.unscaled = 0.02f;
    Clock* clock = Source(Graph(kDirectorUpdateDSPClock));
    graphs.back()->Play();
    for (int frame = 0; frame < 100; ++frame)
    {
        // The clock does not move before the first sample, which only sets the starting point, so
        // 100 frames contain 99 advances.
        if (frame > 0)
            audio.samples += 960;
        manager.SampleTime();
        manager.RunPhase(2);
    }
    double total = 0.0;
    for (double delta : clock->deltas)
        total += delta;
    EXPECT_EQ(0.0, clock->deltas.front()) << "the first sample only anchors the cursor";
    // Ninety-nine advances make 1.98 s. The tolerance is a little over one audio buffer, 1024 /
    // 48000 or about 0.021 s.
    EXPECT_NEAR(99 * 0.02, total, 0.03);
    // Both values are cast to signed first because the cursor may be ahead of the audio clock, and
    // an unsigned difference would wrap to a huge number.
    const int64_t lag = int64_t(audio.samples) - int64_t(manager.GetGameClock().dspCursor);
    EXPECT_LE(std::abs(lag), 1024) << lag;
    // The source is a local of this test, so the manager must let go of it before the function
    // returns.
    manager.SetAudioClockSource(nullptr);
}

namespace
{
    // The step of the frame that is running, and what ran in it.
    int s_FrameStep = -1;
    // Shared by all probes and outputs and kept between runs, so a test clears it before relying
    // on counts.
    std::vector<std::string> s_FrameLog;

    // Writes one entry per output, not per call, so outputs batched into one stage call can still
    // be told apart by graph name.
    void LogStageProcess(PlayableOutput* const* outputs, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            s_FrameLog.push_back("process " + std::string(outputs[i]->GetGraph()->GetName().c_str()) + " @" +
                std::to_string(s_FrameStep));
    }

    // An output whose process function runs in the stage of its graph's phase.
    struct PhaseOutput : PlayableOutput
    {
        // The parameter hides the member of the same name; in the initialiser the outer name is
        // the member and the inner one the parameter.
        PhaseOutput(PlayableGraph* graph, int32_t stage) : PlayableOutput(graph, kPlayableDataGeneric), stage(stage) {}
        void CollectProcessCallbacks(dynamic_array<PlayableProcessCallback>& callbacks) override
        {
            callbacks.push_back(PlayableProcessCallback{&LogStageProcess, stage});
        }
        void OnSourceChanged() override {}
        int32_t stage;
    };

    // Logs its preparations and play-state announcements with the step they ran in.
    struct StepProbe : Playable
    {
        std::string name;
        std::vector<double> times;
        // Runs on a worker when the graph is job-safe, and the log has no lock. The test gives
        // each phase a single graph, so one walk at a time appends.
        void PrepareFrame(const PlayableVisitContext&) override
        {
            s_FrameLog.push_back("prepare " + name + " @" + std::to_string(s_FrameStep));
            // The time has already been advanced for this frame when it is read: a root at speed 2
            // logs 0.2 in its first frame, not 0.
            times.push_back(GetTime());
        }

    protected:
        void InvokeBehaviour(PlayableCallback callback, const FrameData*) override
        {
            // These entries carry no step number, so they are matched by callback and name alone.
            if (callback == kCallbackOnBehaviourPlay || callback == kCallbackOnBehaviourDelay)
                s_FrameLog.push_back((callback == kCallbackOnBehaviourPlay ? "play " : "delay ") + name);
        }
    };
}

TEST_F(DirectorManagerTest, EveryStepOfAFrameRunsItsPhaseWithQueuedCommandsDelaysAndSpeeds)
{
    // The ten steps in player-loop order.
    const int steps[] = {PlayerLoopCallbacks::kEarlyUpdateDirectorSampleTime,
        PlayerLoopCallbacks::kFixedUpdateDirectorFixedSampleTime, PlayerLoopCallbacks::kFixedUpdateDirectorFixedUpdate,
        PlayerLoopCallbacks::kFixedUpdateDirectorFixedUpdatePostPhysics, PlayerLoopCallbacks::kUpdateDirectorUpdate,
        PlayerLoopCallbacks::kPreLateUpdateDirectorUpdateAnimationBegin,
        PlayerLoopCallbacks::kPreLateUpdateDirectorUpdateAnimationEnd,
        PlayerLoopCallbacks::kPreLateUpdateDirectorDeferredEvaluate,
        PlayerLoopCallbacks::kPostLateUpdateDirectorLateUpdate,
        PlayerLoopCallbacks::kPostLateUpdateDirectorRenderImage};
    // The step each phase runs in.
    const int phaseSteps[7] = {2, 3, 4, 5, 6, 8, 9};
    s_FrameLog.clear();  // nothing from an earlier run
    std::vector<StepProbe*> probes;
    for (int32_t phase = 0; phase < 7; ++phase)
    {
        PlayableGraph* graph = PlayableGraph::Create(("g" + std::to_string(phase)).c_str());
        graph->SetTimeUpdateMode(kDirectorUpdateGameTime);
        graph->SetUpdatePhase(phase);
        graphs.push_back(graph);
        StepProbe* probe = graph->CreatePlayable<StepProbe>();
        probe->name = "p" + std::to_string(phase);
        // The graph is passed in by CreateOutput, and the argument is the stage. Using the phase
        // number as the stage lets the log show that a phase runs its own stage.
        graph->CreateOutput<PhaseOutput>(phase)->SetSourcePlayable(probe);
        probes.push_back(probe);
    }
    // Phase 2 holds a delayed, slowed child under a root at double speed.
    probes[2]->SetSpeed(2.0);
    StepProbe* child = graphs[2]->CreatePlayable<StepProbe>();
    child->name = "child";
    child->SetDelay(0.15);
    child->SetSpeed(0.5);
    // The child has no output of its own and is reached through the root, whose speed therefore
    // also scales the child's time and delay.
    Playable::Connect(child, probes[2], -1, -1);

    // Runs one frame and calls `between` after each step, so a command issued there is seen by the
    // next step at the earliest.
    const auto runFrame = [&](const std::function<void(int)>& between) {
        for (int step = 0; step < 10; ++step)
        {
            // Must be set before the step runs, since the log entries read it. It doubles as the
            // index into `steps`, which is why phaseSteps can name steps by number.
            s_FrameStep = step;
            GetPlayerLoopCallbacks().slots[steps[step]]();
            between(step);
        }
        s_FrameStep = -1;
    };
    // Counts exact matches, so an entry logged in another step does not count.
    const auto logged = [&](const std::string& entry) {
        return std::count(s_FrameLog.begin(), s_FrameLog.end(), entry);
    };

    // Frame 1: phases 0 to 4 are played before the frame, 5 and 6 after the update step: each play
    // waits for the next command point, which for phases 5 and 6 still comes in this frame.
    for (int32_t phase = 0; phase < 5; ++phase)
        graphs[size_t(phase)]->Play();
    runFrame([&](int step) {
        if (step == 4)
        {
            // Step 4 was the update step. Phases 5 and 6 run in steps 8 and 9, so the steps
            // between leave room for the queued plays to be applied.
            graphs[5]->Play();
            graphs[6]->Play();
        }
    });
    for (int32_t phase = 0; phase < 7; ++phase)
    {
        SCOPED_TRACE(phase);
        const std::string name = "g" + std::to_string(phase);
        const std::string at = " @" + std::to_string(phaseSteps[phase]);
        EXPECT_EQ(1, logged("prepare p" + std::to_string(phase) + at));
        EXPECT_EQ(1, logged("process " + name + at));
        // Matches by prefix whatever the step, so a second processing in a wrong step would show
        // up here though the exact match above would miss it.
        EXPECT_EQ(1, std::count_if(s_FrameLog.begin(), s_FrameLog.end(), [&](const std::string& entry) {
            return entry.rfind("process " + name + " ", 0) == 0;
        })) << "processed once, in its own stage";
    }
    // The root at speed 2: 0.2 a frame. The child's delay 0.15 runs in the root's time (0.1 x 2 = 0.2),
    // so it starts in the first frame with the rest of the delta, 0.05 / 2, at speed 2 x 0.5.
    EXPECT_EQ(1, logged("delay child"));
    EXPECT_EQ(1, logged("play child"));
    // Asserted rather than expected, because the next line indexes the vector.
    ASSERT_EQ(1u, child->times.size());
    EXPECT_NEAR(0.025, child->times[0], 1e-6);
    EXPECT_NEAR(0.2, probes[2]->times[0], 1e-6);
    EXPECT_EQ(kPlayStatePlaying, child->GetPlayState());

    // Frame 2: a stop queued after the update step takes the phase-3 graph out from the next command
    // point on; a frame that does not render skips phase 6.
    s_FrameLog.clear();
    // A process-wide switch, so it is turned back on right after the frame for the sake of later
    // frames and tests.
    SetRenderThisFrame(false);
    runFrame([&](int step) {
        if (step == 4)
            graphs[3]->Stop();
    });
    SetRenderThisFrame(true);
    EXPECT_EQ(0, logged("prepare p3 @5"));
    EXPECT_EQ(0, logged("process g3 @5"));
    EXPECT_EQ(0, logged("prepare p6 @9"));
    // Phase 5 still runs in a frame that does not render; only phase 6 is left out.
    EXPECT_EQ(1, logged("prepare p5 @8"));
    ASSERT_EQ(2u, child->times.size());
    // 0.025 from the first frame plus 0.1 gives 0.125; the delay is used up and takes nothing
    // more.
    EXPECT_NEAR(0.125, child->times[1], 1e-6) << "0.1 at the effective speed 2 x 0.5";
    EXPECT_NEAR(0.4, probes[2]->times[1], 1e-6);
    // Two fixed steps of 0.02 at normal speed, while the game delta stays 0.1.
    EXPECT_NEAR(0.04, probes[0]->times[1], 1e-6) << "the fixed phases take the fixed delta";

    // Frame 3: the graph played again comes back in its phase; the destroyed one is gone at once.
    s_FrameLog.clear();
    graphs[3]->Play();
    // The handle is what can still be asked after the graph is freed, so it is kept for the final
    // check.
    const HPlayableGraph gone = graphs[4]->GetHandle();
    PlayableGraph::Destroy(gone);
    // Takes the destroyed graph away from TearDown. Later graphs move down one index, so graphs[4]
    // is now the phase 5 graph.
    graphs.erase(graphs.begin() + 4);
    runFrame([](int) {});
    EXPECT_EQ(1, logged("prepare p3 @5"));
    EXPECT_EQ(0, logged("process g4 @6"));
    EXPECT_FALSE(gone.IsValid());
}

TEST_F(DirectorManagerTest, WithoutATestClockDSPGraphsFollowTheAudioModule)
{
    struct FakeAudio : IAudio
    {
        uint64_t samples = 4800;
        bool available = true;
        void VideoTexturesOnSceneLoad() override {}
        uint64_t GetDSPClock() override { return samples; }
        int GetOutputSampleRate() override { return 48000; }
        int GetDSPBufferSize() override { return 512; }
        bool IsManagerAvailable() override { return available; }
    } audio;
    // Kept so the module in place before the test can be put back; the fake is a local and must
    // not stay installed after it.
    IAudio& previous = GetAudioModule();
    SetAudioModule(&audio);
    // Equals the module's pace of 480 samples at 48000 per second, so both clocks agree on 0.01 s
    // a frame.
    times.unscaled = 0.01f;
    Clock* clock = Source(Graph(kDirectorUpdateDSPClock));
    graphs.back()->Play();
    for (int frame = 0; frame < 20; ++frame)
    {
        if (frame > 0)
            audio.samples += 480;
        manager.SampleTime();
        manager.RunPhase(2);
    }
    EXPECT_EQ(48000u, manager.GetGameClock().sampleRate);
    // Looks at the last delta alone, as the first sample only anchors the clock and the early ones
    // may still be settling.
    EXPECT_NEAR(0.01, clock->deltas.back(), 1e-4);
    // A module without its manager is no clock: the DSP part stays zero.
    audio.available = false;
    manager.SampleTime();
    manager.RunPhase(2);
    EXPECT_EQ(0.0, clock->deltas.back());
    // A zero sample rate is how the game clock shows that it has no audio source.
    EXPECT_EQ(0u, manager.GetGameClock().sampleRate);
    SetAudioModule(&previous);
}

TEST_F(DirectorManagerTest, WithoutATestTimeSourceTheClocksFollowTheTimeManager)
{
    ObjectModelTests::EnsureObjectModelStarted();
    // Undoes what SetUp installed, so the manager falls back to the time manager in the context.
    manager.SetTimeSource(nullptr);
    // The context slot is shared by the whole process, so its occupant is kept and put back at the
    // end.
    Object* saved = GetManagerFromContext(kTimeManager);
    TimeManager* time = ObjectModelTests::NewTestObject<TimeManager>();
    time->Reset();
    time->AwakeFromLoad(0);
    time->ResetTime(true);
    time->SetFixedDeltaTime(0.05f);  // the last fixed step still spanned the old one in real time
    SetManagerInContext(kTimeManager, time);
    manager.SampleTime();  // the time reset above zeroes this one
    EXPECT_EQ(0.0f, manager.GetGameClock().deltaTime);
    // The second sample is the first to carry the time manager's own deltas; the one before was
    // zeroed by the reset.
    manager.SampleTime();
    manager.SampleFixedTime();
    // Exact comparison works because the clock is expected to hand the values on without
    // arithmetic.
    EXPECT_EQ(time->GetDeltaTime(), manager.GetGameClock().deltaTime);
    EXPECT_EQ(time->GetUnscaledDeltaTime(), manager.GetGameClock().unscaledDeltaTime);
    EXPECT_EQ(0.05f, manager.GetFixedClock().deltaTime);
    EXPECT_EQ(time->GetFixedUnscaledDeltaTime(), manager.GetFixedClock().unscaledDeltaTime);
    // Proves that the check above can tell the values apart: if the unscaled value were also 0.05,
    // a clock that copied the scaled one would pass unnoticed.
    EXPECT_NE(0.05f, time->GetFixedUnscaledDeltaTime());
    // Restored before the test's time manager is destroyed, so the context never points to a dead
    // object.
    SetManagerInContext(kTimeManager, saved);
    Object::DestroyObject(time);
}
