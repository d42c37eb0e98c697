// Job-safe graphs prepared on worker threads: every graph advances once per frame whatever the
// number of workers, a graph that stops being job-safe during a job-side walk moves to the main
// thread, and a source set between frames reaches its output.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Jobs/Tests/JobTestSupport.h"
#include "Testing/LogCapture.h"

namespace
{
    struct ConcurrentTimes : DirectorTimeSource
    {
        float GetDeltaTime() override { return 0.125f; }
        float GetUnscaledDeltaTime() override { return 0.125f; }
        float GetFixedDeltaTime() override { return 0.02f; }
        float GetFixedUnscaledDeltaTime() override { return 0.02f; }
    };

    struct CountingLeaf : Playable
    {
        std::atomic<int> prepared{0};
        std::atomic<int> inJob{0};
        void PrepareFrame(const PlayableVisitContext& context) override
        {
            prepared.fetch_add(1);
            if (context.data->inJob)
                inJob.fetch_add(1);
        }
    };

    void NoProcess(PlayableOutput* const*, size_t) {}

    struct SinkOutput : PlayableOutput
    {
        explicit SinkOutput(PlayableGraph* graph) : PlayableOutput(graph, kPlayableDataGeneric) {}
        void CollectProcessCallbacks(dynamic_array<PlayableProcessCallback>& callbacks) override
        {
            callbacks.push_back(PlayableProcessCallback{&NoProcess, 2});
        }
        void OnSourceChanged() override { ++sourceChanges; }
        int sourceChanges = 0;
    };

    class DirectorConcurrentTest : public JobTests::JobSystemTest
    {
    protected:
        int WorkerCount() const override { return 3; }
    };
}

TEST_F(DirectorConcurrentTest, JobSafeGraphsAdvanceOncePerFrameOnWorkers)
{
    DirectorManager& manager = GetDirectorManager();
    ConcurrentTimes times;
    manager.SetTimeSource(&times);
    // Enough graphs that the claimed chunks hold several each.
    const int kGraphs = 40;
    const int kFrames = 40;
    std::vector<PlayableGraph*> graphs;
    std::vector<SinkOutput*> outputs;
    std::vector<std::vector<CountingLeaf*>> leaves(kGraphs);
    for (int g = 0; g < kGraphs; ++g)
    {
        PlayableGraph* graph = PlayableGraph::Create("concurrent");
        graph->SetTimeUpdateMode(kDirectorUpdateGameTime);
        Playable* mixer = graph->CreatePlayable<Playable>();
        outputs.push_back(graph->CreateOutput<SinkOutput>());
        outputs.back()->SetSourcePlayable(mixer);
        for (int i = 0; i < 4; ++i)
        {
            CountingLeaf* leaf = graph->CreatePlayable<CountingLeaf>();
            Playable::Connect(leaf, mixer, -1, -1);
            leaves[g].push_back(leaf);
        }
        graph->Play();
        graphs.push_back(graph);
    }
    manager.ProcessCommands();

    // One leaf turns ineligible behind the graph's back: the job-side walk skips it and files the
    // graph with the main-thread graphs from the next frame on.
    leaves[5][2]->SetFlag(kPlayableThreadSafe, false);
    for (int frame = 0; frame < kFrames; ++frame)
    {
        // Graph 7's output changes source between frames, once the graphs settled.
        if (frame == kFrames / 2)
            outputs[7]->SetSourcePlayable(leaves[7][0]);
        manager.SampleTime();
        manager.RunPhase(2);
    }
    EXPECT_EQ(size_t(kGraphs - 1), manager.GetPhaseGraphCount(2, true));
    EXPECT_EQ(1u, manager.GetPhaseGraphCount(2, false));
    for (int g = 0; g < kGraphs; ++g)
    {
        for (size_t i = 0; i < leaves[g].size(); ++i)
        {
            const CountingLeaf* leaf = leaves[g][i];
            if (g == 5)
            {
                // The first frame's walk stopped in the job at the ineligible leaf.
                EXPECT_EQ(i < 2 ? kFrames : kFrames - 1, leaf->prepared.load()) << i;
                continue;
            }
            if (g == 7)
                continue;
            EXPECT_EQ(kFrames, leaf->prepared.load()) << g;
            EXPECT_EQ(kFrames, leaf->inJob.load()) << g;
            EXPECT_DOUBLE_EQ(0.125 * kFrames, leaf->GetTime()) << g;
        }
    }

    // Graph 5's connections past the ineligible leaf were first walked in the second frame, which
    // changes its topology as a new source does.
    for (int g = 0; g < kGraphs; ++g)
        EXPECT_EQ(g == 5 || g == 7 ? 2 : 1, outputs[size_t(g)]->sourceChanges) << g;

    LogCapture quiet;
    for (PlayableGraph* graph : graphs)
        PlayableGraph::Destroy(graph->GetHandle());
    manager.ProcessCommands();
    manager.SetTimeSource(nullptr);
}
