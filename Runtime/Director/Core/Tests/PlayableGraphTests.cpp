// Playable graphs: versioned handles, connections, local time, and the evaluation walk with
// weights, speeds, delays and play-state notifications.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Director/Core/DirectorManager.h"
#include "Testing/LogCapture.h"

namespace
{
    // Points at the journal of the running fixture and is null outside a test, which is why the
    // probes check it before they write.
    std::vector<std::string>* s_Journal = nullptr;

    // The callback's value is the index into the table, so the names must stand in the order of
    // PlayableCallback, and a callback added there needs its name at the same place here.
    const char* CallbackName(PlayableCallback callback)
    {
        static const char* kNames[] = {"PrepareData", "PrepareFrame", "ProcessFrame", "OnPlayableDestroy",
            "OnPlayableCreate", "OnBehaviourDelay", "OnBehaviourPlay", "OnBehaviourPause", "OnGraphStart",
            "OnGraphStop"};
        return kNames[callback];
    }

    // Records its behaviour callbacks and what the walk handed it.
    class ProbePlayable : public Playable
    {
    public:
        explicit ProbePlayable(const char* name, int32_t dataType = kPlayableDataGeneric)
            : Playable(dataType), m_Name(name)
        {
        }
        std::string m_Name;
        int prepareCount = 0;
        // The -1 values mean that the playable was never prepared. No test expects -1 from the
        // walk, so a forgotten visit cannot pass for a real result.
        float lastEffectiveWeight = -1.0f;
        float lastEffectiveSpeed = -1.0f;
        double lastLocalDelta = -1.0;
        int lastPort = -1;

    protected:
        // PrepareFrame is kept out of the journal because it comes with every prepared frame and
        // prepareCount already covers it. The journal then holds just the changes of state, which
        // tests compare as a whole.
        void InvokeBehaviour(PlayableCallback callback, const FrameData*) override
        {
            if (s_Journal != nullptr && callback != kCallbackPrepareFrame)
                s_Journal->push_back(m_Name + "." + CallbackName(callback));
        }
        // The values are copied out of the context during the call. The base version still runs,
        // so a probe behaves like an ordinary playable apart from the recording.
        void PrepareFrame(const PlayableVisitContext& context) override
        {
            ++prepareCount;
            lastEffectiveWeight = context.data->effectiveWeight;
            lastEffectiveSpeed = context.data->effectiveSpeed;
            lastLocalDelta = context.localDeltaTime;
            lastPort = context.port;
            Playable::PrepareFrame(context);
        }
    };

    // One entry for each call of the process function, holding the outputs it was given. The
    // number of entries is thus the number of batches, and the order inside one is the order of
    // the outputs.
    std::vector<std::vector<PlayableOutput*>> s_Batches;
    void RecordProcess(PlayableOutput* const* outputs, size_t count)
    {
        s_Batches.emplace_back(outputs, outputs + count);
    }

    // All probe outputs report the same function, and by default the same stage, which is what
    // lets the graph hand several of them over in one batch. The default data type is animation,
    // so the source type check has something to refuse.
    class ProbeOutput : public PlayableOutput
    {
    public:
        ProbeOutput(PlayableGraph* graph, int32_t dataType = kPlayableDataAnimation, int32_t stage = 3)
            : PlayableOutput(graph, dataType), m_Stage(stage)
        {
        }
        void CollectProcessCallbacks(dynamic_array<PlayableProcessCallback>& callbacks) override
        {
            callbacks.push_back(PlayableProcessCallback{&RecordProcess, m_Stage});
        }
        void OnSourceChanged() override { ++sourceChanges; }
        int sourceChanges = 0;
        int32_t m_Stage;
    };

    class PlayableGraphTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            s_Journal = &journal;
            s_Batches.clear();
            graph = PlayableGraph::Create("test");
        }
        void TearDown() override
        {
            LogCapture quiet;  // destroying a graph without outputs warns
            PlayableGraph::Destroy(graph->GetHandle());
            GetDirectorManager().ProcessCommands();
            // Reset after the commands have run and not before, because the destruction of the
            // graph's playables still writes OnPlayableDestroy entries through this pointer.
            s_Journal = nullptr;
        }
        ProbePlayable* Make(const char* name) { return graph->CreatePlayable<ProbePlayable>(name); }

        std::vector<std::string> journal;
        PlayableGraph* graph = nullptr;
    };
}

TEST_F(PlayableGraphTest, HandlesGoStaleWhenTheirTargetIsDestroyed)
{
    ProbePlayable* a = Make("a");
    const HPlayable handle = a->GetHandle();
    graph->DestroyPlayable(handle);
    EXPECT_TRUE(handle.IsValid()) << "marked, not yet flushed";
    EXPECT_TRUE(a->HasFlag(kPlayableDestroyRequested));
    GetDirectorManager().ProcessCommands();
    EXPECT_FALSE(handle.IsValid());
    // The node outlives the playable, so it can still be read through the old handle. The
    // destruction has moved its version on by 2, and a handle resolves only while its own version
    // matches.
    EXPECT_EQ(handle.node->version, handle.version + 2);
    EXPECT_EQ(0, graph->GetPlayableCount());

    ProbePlayable* b = Make("b");
    const HPlayable reused = b->GetHandle();
    EXPECT_TRUE(reused.IsValid());
    // Holds whether or not b was given the node that a had: with the same node, the versions
    // differ.
    EXPECT_NE(handle, reused);
    EXPECT_EQ(nullptr, handle.Resolve());

    PlayableGraph* other = PlayableGraph::Create(nullptr);
    const HPlayableGraph graphHandle = other->GetHandle();
    // A graph handle differs here from a playable's, which stays valid until the flush. The graph
    // itself is gone only once the queued command has run.
    PlayableGraph::Destroy(graphHandle);
    EXPECT_FALSE(graphHandle.IsValid()) << "stale at once, before the command runs";
    GetDirectorManager().ProcessCommands();
    EXPECT_FALSE(graphHandle.IsValid());
}

TEST_F(PlayableGraphTest, ConnectionsGrowAndRefuseBadPorts)
{
    LogCapture log;
    ProbePlayable* mixer = Make("mixer");
    ProbePlayable* leaves[4] = {Make("l0"), Make("l1"), Make("l2"), Make("l3")};
    // The arguments are source, consumer, output port and input port. A port of -1 lets Connect
    // choose: here it takes the leaf's output 0 and appends a new input to the mixer.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Playable::Connect(leaves[i], mixer, -1, -1));
    // Three inputs still fit the smallest size class, and the fourth moves the arrays to the next
    // one. The loop below then checks that the earlier connections survived the move on both
    // sides.
    EXPECT_EQ(0, mixer->GetConnectionsSizeClass());
    ASSERT_TRUE(Playable::Connect(leaves[3], mixer, -1, -1));
    EXPECT_EQ(1, mixer->GetConnectionsSizeClass());
    ASSERT_EQ(4, mixer->GetInputCount());
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(leaves[i], mixer->GetInput(i).source);
        EXPECT_EQ(1.0f, mixer->GetInput(i).weight);
        EXPECT_EQ(0, mixer->GetInput(i).sourceOutputPort);
        EXPECT_EQ(mixer, leaves[i]->GetOutput(0));
    }

    // Past the largest size class the arrays double only when full.
    ProbePlayable* wide = Make("wide");
    ProbePlayable* shared = Make("shared");
    // A null source with input port -1 appends an empty input, which counts like a connected one.
    // Connecting to input 7 afterwards fills an existing slot, so the count stays at 300.
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(Playable::Connect(nullptr, wide, -1, -1));
    ASSERT_TRUE(Playable::Connect(shared, wide, -1, 7));
    EXPECT_EQ(4, wide->GetConnectionsSizeClass());
    EXPECT_EQ(shared, wide->GetInput(7).source);
    EXPECT_EQ(300, wide->GetInputCount());

    // A second consumer of port 0 is refused, and the failed connect leaves both sides alone.
    ProbePlayable* other = Make("other");
    EXPECT_FALSE(Playable::Connect(leaves[0], other, -1, -1));
    EXPECT_TRUE(log.Contains(
        "Cannot connect output 0, it is already connected, the tree topology will be invalid. Disconnect it first"));
    // Output ports are not created on demand when they are named: with a single output, port 1
    // does not exist until SetOutputCount makes it.
    EXPECT_FALSE(leaves[0]->SetOutputConnection(other, 1));
    EXPECT_TRUE(log.Contains("attempting to explicitly set an output connection to a non-existing port"));
    // An input index past the count fails silently and undoes the output half.
    EXPECT_FALSE(Playable::Connect(Make("lone"), other, 0, 5));
    EXPECT_EQ(0, other->GetInputCount());
    // The playable list has the newest first, so FirstPlayable is the one called lone, made inside
    // the Connect call above. Its output was set before the input half failed and has to be empty
    // again.
    EXPECT_EQ(nullptr, graph->FirstPlayable()->GetOutput(0));

    // The mixer had 4 inputs, so 4 and 5 are new and start at weight 0, unlike the appended ones,
    // which start at 1. Index 6 is past the end and reads as -1.
    mixer->SetInputCount(6);
    EXPECT_EQ(0.0f, mixer->GetInputWeight(5)) << "new inputs weigh 0";
    EXPECT_EQ(-1.0f, mixer->GetInputWeight(6));
    // A negative weight is ignored and the former one stays.
    mixer->SetInputWeight(1, -0.5f);
    EXPECT_EQ(1.0f, mixer->GetInputWeight(1));
    // Disconnecting clears both halves: the input loses its source and port, and the leaf's output
    // is free again.
    mixer->DisconnectInput(1);
    EXPECT_EQ(nullptr, mixer->GetInput(1).source);
    EXPECT_EQ(-1, mixer->GetInput(1).sourceOutputPort);
    EXPECT_EQ(nullptr, leaves[1]->GetOutput(0));
    mixer->DisconnectInput(9);
    EXPECT_TRUE(log.Contains("Attempt to disconnect invalid input (9)"));
    leaves[2]->DisconnectOutput(-1);
    EXPECT_TRUE(log.Contains("Attempt to disconnect invalid output (-1)"));
    EXPECT_TRUE(graph->HasGraphFlag(kGraphTopologyChanged));
}

TEST_F(PlayableGraphTest, LocalTimeFollowsTheWrapMode)
{
    struct Case
    {
        int32_t mode;
        double duration, start, delta, time;
        uint32_t flags;
    };
    // With duration 1, 0.75 + 0.5 = 1.25 wraps to 0.25 in loop mode, stops at 1 and is done in
    // mode none, and stays 1.25 in the unknown mode 7. Hold counts as held when the end is reached
    // exactly (0.75 + 0.25) but not before it (0.25 + 0.25). A loop of duration 0 stays at 0 and
    // still counts as looped.
    const Case cases[] = {
        {kPlayableWrapLoop, 0.0, 0.0, 0.3, 0.0, kPlayableTimeLooped | kPlayableTimeAdvanced},
        {kPlayableWrapLoop, 1.0, 0.75, 0.5, 0.25, kPlayableTimeLooped | kPlayableTimeAdvanced},
        {kPlayableWrapNone, 1.0, 0.75, 0.5, 1.0, kPlayableDone | kPlayableTimeAdvanced},
        {kPlayableWrapHold, 1.0, 0.75, 0.25, 1.0, kPlayableTimeHeld | kPlayableTimeAdvanced},
        {kPlayableWrapHold, 1.0, 0.25, 0.25, 0.5, kPlayableTimeAdvanced},
        {7, 1.0, 0.75, 0.5, 1.25, kPlayableTimeAdvanced},
    };
    for (const Case& c : cases)
    {
        ProbePlayable p("p");
        p.SetWrapMode(c.mode);
        p.SetDuration(c.duration);
        p.SetTime(c.start);
        // SetTime makes the next advance keep the set time. This step of 0 uses that up, and
        // without it the advance by c.delta would be swallowed and each row would end at its start
        // time.
        p.AdvanceTime(0.0);
        p.AdvanceTime(c.delta);
        EXPECT_DOUBLE_EQ(c.time, p.GetTime()) << c.mode << " " << c.start;
        EXPECT_EQ(c.flags,
            p.GetFlags() & (kPlayableTimeLooped | kPlayableTimeHeld | kPlayableDone | kPlayableTimeAdvanced))
            << c.mode << " " << c.start;
    }
    // A time set in the frame wins over advancing and reads as a seek.
    ProbePlayable p("p");
    p.SetTime(0.4);
    p.AdvanceTime(0.1);
    EXPECT_DOUBLE_EQ(0.4, p.GetTime());
    EXPECT_FALSE(p.HasFlag(kPlayableTimeAdvanced));
}

TEST_F(PlayableGraphTest, OutputsTakeOnlyMatchingSources)
{
    ProbeOutput* output = graph->CreateOutput<ProbeOutput>();
    ProbePlayable* audio = graph->CreatePlayable<ProbePlayable>("audio", kPlayableDataAudio);
    ProbePlayable* generic = Make("generic");
    // The output takes animation data, so audio is refused while a generic playable is accepted.
    // The refusal leaves the source handle null.
    EXPECT_FALSE(output->SetSourcePlayable(audio));
    EXPECT_TRUE(output->GetSourceHandle().IsNullHandle());
    EXPECT_TRUE(output->SetSourcePlayable(generic));
    EXPECT_EQ(generic, output->GetSourcePlayable());
    EXPECT_TRUE(output->IsSourceDirty());
    // Destroying the source clears it at the flush.
    graph->DestroyPlayable(generic->GetHandle());
    // A source that is marked for destruction is already hidden from this lookup, although the
    // playable exists until the flush.
    EXPECT_EQ(nullptr, output->GetSourcePlayable());
    GetDirectorManager().ProcessCommands();
    EXPECT_TRUE(output->GetSourceHandle().IsNullHandle());
}

TEST_F(PlayableGraphTest, EvaluationCombinesWeightsSpeedsAndDelays)
{
    ProbeOutput* output = graph->CreateOutput<ProbeOutput>();
    ProbePlayable* root = Make("root");
    ProbePlayable* slow = Make("slow");
    ProbePlayable* delayed = Make("delayed");
    ProbePlayable* shared = Make("shared");
    output->SetSourcePlayable(root);
    slow->SetSpeed(0.5);
    Playable::Connect(slow, root, -1, -1);
    Playable::Connect(delayed, root, -1, -1);
    root->SetInputWeight(0, 0.5f);
    root->SetInputWeight(1, 0.25f);
    // A leaf under two inputs of a mixer.
    slow->SetOutputCount(2);
    // shared feeds both inputs of slow through its own two ports. Input 0 gets weight 0.5 below,
    // while input 1 keeps the 1 of an appended input, so the two paths to shared carry different
    // weights.
    Playable::Connect(shared, slow, 0, -1);
    shared->SetOutputCount(2);
    Playable::Connect(shared, slow, 1, -1);
    slow->SetInputWeight(0, 0.5f);
    delayed->SetDelay(0.5);

    journal.clear();
    const double expectedDelay[] = {0.3, 0.1, 0.0};
    for (int frame = 0; frame < 3; ++frame)
    {
        graph->Evaluate(0.2);
        EXPECT_NEAR(expectedDelay[frame], delayed->GetDelay(), 1e-12) << frame;
        EXPECT_EQ(frame < 2 ? kPlayStateDelayed : kPlayStatePlaying, delayed->GetPlayState());
    }
    EXPECT_EQ(3, root->prepareCount);
    EXPECT_EQ(3, shared->prepareCount) << "prepared once per evaluation";
    // The visit through input 0 is the one that counts: 0.5 from root times 0.5 from slow is 0.25.
    // The path through input 1 would give 0.5. The speed is slow's own 0.5.
    EXPECT_FLOAT_EQ(0.25f, shared->lastEffectiveWeight);
    EXPECT_FLOAT_EQ(0.5f, shared->lastEffectiveSpeed);
    // Three frames of 0.2 make 0.6 for root, and slow runs at half speed, which makes 0.3.
    EXPECT_NEAR(0.6, root->GetTime(), 1e-12);
    EXPECT_NEAR(0.3, slow->GetTime(), 1e-12);
    // The third frame starts the delayed playable with the rest of the delta, scaled by the parent.
    EXPECT_EQ(1, delayed->prepareCount);
    // The delay had 0.1 left when the third frame began, so 0.2 - 0.1 = 0.1 remains. Root runs at
    // speed 1 and does not change it.
    EXPECT_NEAR(0.1, delayed->lastLocalDelta, 1e-6);
    EXPECT_NEAR(0.1, delayed->GetTime(), 1e-6);
    const auto count = [&](const std::string& entry) { return std::count(journal.begin(), journal.end(), entry); };
    // The delay spans two frames but is announced once, when it begins.
    EXPECT_EQ(1, count("delayed.OnBehaviourDelay"));
    EXPECT_EQ(1, count("delayed.OnBehaviourPlay"));
    EXPECT_EQ(1, count("root.OnGraphStart"));
}

TEST_F(PlayableGraphTest, PassthroughFollowsTheInputOfItsPort)
{
    graph->CreateOutput<ProbeOutput>();
    graph->CreateOutput<ProbeOutput>();
    ProbeOutput* third = graph->CreateOutput<ProbeOutput>();  // newest first: output index 0
    (void)third;
    ProbePlayable* root = Make("root");
    root->SetFlag(kPlayablePassthrough, true);
    // One output port for each graph output, as an output's place in the list is the port by which
    // it enters the root.
    root->SetOutputCount(3);
    ProbePlayable* inputs[3] = {Make("i0"), Make("i1"), Make("i2")};
    for (ProbePlayable* input : inputs)
        Playable::Connect(input, root, -1, -1);
    int index = 0;
    for (PlayableOutput* o = graph->FirstOutput(); o != nullptr; o = PlayableGraph::NextOutput(o), ++index)
        o->SetSourcePlayable(root);
    graph->Evaluate(0.1);
    // Each output reaches the passthrough root through its own port and follows that input only.
    for (ProbePlayable* input : inputs)
        EXPECT_EQ(1, input->prepareCount);
    // Three outputs arrive at the root in one evaluation, and it is still prepared just once.
    EXPECT_EQ(1, root->prepareCount);

    ProbePlayable* narrow = Make("narrow");
    narrow->SetFlag(kPlayablePassthrough, true);
    ProbePlayable* only = Make("only");
    Playable::Connect(only, narrow, -1, -1);
    for (PlayableOutput* o = graph->FirstOutput(); o != nullptr; o = PlayableGraph::NextOutput(o))
        o->SetSourcePlayable(nullptr);
    // Uses the outputs at places 0 and 2. The first follows input 0 directly, the other has no
    // input 2 to follow and falls back to input 0.
    graph->FirstOutput()->SetSourcePlayable(narrow);
    PlayableGraph::NextOutput(PlayableGraph::NextOutput(graph->FirstOutput()))->SetSourcePlayable(narrow);
    graph->Evaluate(0.1);
    EXPECT_EQ(1, only->prepareCount) << "ports past the inputs follow input 0, once per evaluation";
}

TEST_F(PlayableGraphTest, ManualEvaluationBatchesProcessFunctionsAndRefusesRecursion)
{
    ProbeOutput* first = graph->CreateOutput<ProbeOutput>();
    ProbeOutput* second = graph->CreateOutput<ProbeOutput>();
    ProbePlayable* p = Make("p");
    first->SetSourcePlayable(p);
    second->SetSourcePlayable(p);
    // A delta of 0 still runs the whole evaluation, including the process functions. The two
    // outputs share function and stage, so one call gets them both.
    graph->Evaluate(0.0);
    ASSERT_EQ(1u, s_Batches.size());
    EXPECT_EQ((std::vector<PlayableOutput*>{second, first}), s_Batches[0]) << "output-list order, newest first";
    EXPECT_EQ(1, first->sourceChanges);
    EXPECT_FALSE(first->IsSourceDirty());

    // Starts a second evaluation of the same graph from inside the walk. The inner call has to be
    // turned away with an error, or it would come back here without end.
    struct Recursing : ProbePlayable
    {
        Recursing() : ProbePlayable("r") {}
        void PrepareFrame(const PlayableVisitContext&) override { GetGraph()->Evaluate(0.0); }
    };
    LogCapture log;
    first->SetSourcePlayable(graph->CreatePlayable<Recursing>());
    graph->Evaluate(0.1);
    EXPECT_TRUE(log.Contains("A PlayableGraph is being directly or indirectly evaluated recursively."));

    // A graph of its own, because the fixture's graph already has outputs. The destruction queued
    // below is carried out by ProcessCommands in TearDown.
    PlayableGraph* empty = PlayableGraph::Create("empty");
    empty->Evaluate(0.1);
    EXPECT_TRUE(log.Contains("PlayableGraph being evaluated with no outputs. Playables will not be updated"));
    PlayableGraph::Destroy(empty->GetHandle());
}

TEST_F(PlayableGraphTest, CyclesAreDetectedAndTheOutputsSkipped)
{
    LogCapture log;
    ProbeOutput* output = graph->CreateOutput<ProbeOutput>();
    ProbePlayable* a = Make("a");
    ProbePlayable* b = Make("b");
    // Connect does not look for cycles, so both calls go through and the loop is found when the
    // graph is evaluated.
    Playable::Connect(a, b, -1, -1);
    Playable::Connect(b, a, -1, -1);
    output->SetSourcePlayable(a);
    graph->Evaluate(0.1);
    EXPECT_TRUE(graph->HasGraphFlag(kGraphCyclic));
    EXPECT_TRUE(s_Batches.empty());
    EXPECT_TRUE(log.Contains("A cycle has been detected in an unnamed PlayableGraph; cycles are not supported."));
    // Takes b away from a's input, which leaves a as a plain source of b. The next evaluation
    // clears the cyclic flag and the output is processed again, for the first time in this test.
    a->DisconnectInput(0);
    graph->Evaluate(0.1);
    EXPECT_FALSE(graph->HasGraphFlag(kGraphCyclic));
    EXPECT_EQ(1u, s_Batches.size());
}

TEST_F(PlayableGraphTest, ASubgraphIsDestroyedInputsFirstAndACycleInItEndsTheWalk)
{
    ProbePlayable* root = Make("root");
    ProbePlayable* top = Make("top");
    ProbePlayable* a = Make("a");
    ProbePlayable* b = Make("b");
    Make("keep");
    ASSERT_TRUE(Playable::Connect(top, root, -1, -1));
    ASSERT_TRUE(Playable::Connect(a, top, -1, -1));
    ASSERT_TRUE(Playable::Connect(b, a, -1, -1));
    // a feeds b through a second port: top <- a <- b <- a.
    a->SetOutputCount(2);
    ASSERT_TRUE(Playable::Connect(a, b, 1, -1));

    // The walk goes from top to a to b and meets a again through the second port. Since a is
    // already being handled, the walk ends there, and the playables go in the order b, a, top.
    graph->DestroySubgraph(top->GetHandle());
    EXPECT_EQ(nullptr, root->GetInput(0).source) << "taken from its consumer first";
    GetDirectorManager().ProcessCommands();
    EXPECT_EQ((std::vector<std::string>{"b.OnPlayableDestroy", "a.OnPlayableDestroy", "top.OnPlayableDestroy"}),
        journal);
    // root and keep remain: a consumer of the subgraph and an unconnected playable are not part of
    // it.
    EXPECT_EQ(2, graph->GetPlayableCount());
}

TEST_F(PlayableGraphTest, APlayableFeedingOneConsumerThroughTwoPortsLeavesItWhole)
{
    ProbePlayable* source = Make("source");
    ProbePlayable* consumer = Make("consumer");
    source->SetOutputCount(2);
    // The consumer's first input comes from the second port.
    ASSERT_TRUE(Playable::Connect(source, consumer, 1, -1));
    ASSERT_TRUE(Playable::Connect(source, consumer, 0, -1));
    // Both sides are checked before the flush, so the connections are undone by DestroyPlayable
    // itself and not by the later destruction.
    graph->DestroyPlayable(source->GetHandle());
    for (int32_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(nullptr, consumer->GetInput(i).source) << i;
        EXPECT_EQ(nullptr, source->GetOutput(i)) << i;
    }
    GetDirectorManager().ProcessCommands();
    EXPECT_EQ(1, graph->GetPlayableCount());
}

TEST_F(PlayableGraphTest, AnInputConnectedOverLetsGoOfItsFormerSource)
{
    ProbePlayable* mixer = Make("mixer");
    ProbePlayable* former = Make("former");
    ProbePlayable* next = Make("next");
    mixer->SetInputCount(1);
    ASSERT_TRUE(Playable::Connect(former, mixer, -1, 0));
    // The input already has a source, and Connect replaces it instead of refusing, unlike an
    // output port that is in use. The former source has to be released, or its port would go on
    // pointing at the mixer and count as taken.
    ASSERT_TRUE(Playable::Connect(next, mixer, -1, 0));
    EXPECT_EQ(next, mixer->GetInput(0).source);
    EXPECT_EQ(nullptr, former->GetOutput(0)) << "free for another consumer";
    EXPECT_EQ(mixer, next->GetOutput(0));
    // An empty input over a connected one frees its source too.
    ASSERT_TRUE(Playable::Connect(nullptr, mixer, -1, 0));
    EXPECT_EQ(nullptr, next->GetOutput(0));
    // Fewer inputs or outputs let go of what the dropped ones were connected to.
    ASSERT_TRUE(Playable::Connect(next, mixer, -1, 0));
    mixer->SetInputCount(0);
    EXPECT_EQ(nullptr, next->GetOutput(0));
    // The mixer has no inputs at this point, so the appended one is input 0 again.
    ASSERT_TRUE(Playable::Connect(former, mixer, -1, -1));
    former->SetOutputCount(0);
    EXPECT_EQ(nullptr, mixer->GetInput(0).source);
    former->SetOutputCount(1);
    // The mixer going first leaves no consumer behind in either of them.
    graph->DestroyPlayable(mixer->GetHandle());
    GetDirectorManager().ProcessCommands();
    graph->DestroyPlayable(former->GetHandle());
    graph->DestroyPlayable(next->GetHandle());
    GetDirectorManager().ProcessCommands();
    EXPECT_EQ(0, graph->GetPlayableCount());
}

TEST_F(PlayableGraphTest, PlayAndStopInOneFrameNotifyInOrder)
{
    graph->CreateOutput<ProbeOutput>()->SetSourcePlayable(Make("p"));
    // Both calls are queued and carried out in turn, so the playable goes through the full start,
    // play, pause and stop even though the graph ends up as it began.
    graph->Play();
    graph->Stop();
    EXPECT_TRUE(journal.empty()) << "commands wait for the command point";
    GetDirectorManager().ProcessCommands();
    EXPECT_EQ((std::vector<std::string>{"p.OnGraphStart", "p.OnBehaviourPlay", "p.OnBehaviourPause", "p.OnGraphStop"}),
        journal);
    EXPECT_FALSE(GetDirectorManager().IsPlayingListed(graph));

    // Manual graphs play without joining the manager's lists.
    journal.clear();
    graph->SetTimeUpdateMode(kDirectorUpdateManual);
    // IsPlaying is true straight after the call, before any command has run. No callback follows
    // from the command point either, as a manual graph notifies its playables when it is
    // evaluated.
    graph->Play();
    EXPECT_TRUE(graph->IsPlaying());
    GetDirectorManager().ProcessCommands();
    EXPECT_FALSE(GetDirectorManager().IsPlayingListed(graph));
    EXPECT_TRUE(journal.empty());
}
