// Per-object probe lists built on worker threads, through a cull's shared data, equal those built
// without workers.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Tests/PerObjectReflectionProbeTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"

using namespace PerObjectProbeTests;

namespace
{
    // The indices are compared in their stored order, so the same probes listed in another order
    // count as a difference.
    struct ProbeLists
    {
        std::vector<uint32_t> offsets;
        std::vector<uint32_t> indices;
        bool operator==(const ProbeLists&) const = default;
    };

    void MakeProbeScene(std::vector<RenderNode>& nodes, ProbeSet& probes)
    {
        // A fixed seed keeps the scene the same from run to run. The importance cycles through 0,
        // 1 and 2, so equal and unequal probes meet.
        std::mt19937 random(119);
        std::uniform_real_distribution<float> position(-50.0f, 50.0f), size(4.0f, 25.0f);
        for (int i = 0; i < 40; ++i)
            probes.Add({position(random), position(random), position(random)},
                {size(random), size(random), size(random)}, i % 3, i);
        for (int i = 0; i < 3000; ++i)
        {
            // The usage runs from 1 to 3 and is never 0, with which a node would get no probes at
            // all.
            nodes.push_back(MakeProbeNode({position(random), position(random), position(random)}, 1.0f, 1 + i % 3));
            // Every 97th node has an anchor. There are 40 probes, so some anchors name one of them
            // and others none: node 388 gets 38, node 97 gets 47.
            nodes.back().anchorProbeIndex = int16_t(i % 97 == 0 ? i % 50 : -1);
        }
    }

    ProbeLists CullProbesThroughSharedData(const std::vector<RenderNode>& nodes, const ProbeSet& probes)
    {
        CullResults* results = CullResults::Create();
        for (const RenderNode& node : nodes)
            results->nodes.Add() = node;
        // The probes are copied, which leaves the caller's set intact for the next round.
        results->visibleReflectionProbes.assign(probes.probes.begin(), probes.probes.end());
        results->sceneCullParameters.cullReflectionProbes = true;
        CullResultsSharedData& shared = GetOrCreateSharedData(*results);
        shared.AddRef();
        // The results' end waits for the jobs, which read the shared data's copy of the probes.
        results->Release();
        ProbeLists lists;
        lists.offsets.assign(shared.perObjectReflectionProbes.offsets.begin(),
            shared.perObjectReflectionProbes.offsets.end());
        lists.indices.assign(shared.perObjectReflectionProbes.indices.begin(),
            shared.perObjectReflectionProbes.indices.end());
        shared.Release();
        return lists;
    }
}

TEST(PerObjectReflectionProbesConcurrent, SameListsWithZeroAndSevenWorkers)
{
    std::vector<RenderNode> nodes;
    ProbeSet probes;
    MakeProbeScene(nodes, probes);
    const bool hadQueue = JobQueueExists();
    const int previousWorkers = hadQueue ? GetJobQueueWorkerThreadCount() : 0;
    if (hadQueue)
        DestroyJobQueue();
    // The reference takes the same route through the shared data as the later rounds, so the
    // number of workers is the only thing that differs.
    const ProbeLists serial = CullProbesThroughSharedData(nodes, probes);
    ASSERT_EQ(serial.offsets.size(), nodes.size() + 1);
    // At least some 750 indices for 3000 nodes, so that lists which are nearly all empty cannot
    // pass as equal.
    ASSERT_GT(serial.indices.size(), nodes.size() / 4);
    CreateJobQueue("Job", "Worker", 7);
    for (int round = 0; round < 5; ++round)
        ASSERT_TRUE(serial == CullProbesThroughSharedData(nodes, probes)) << "round " << round;
    DestroyJobQueue();
    if (hadQueue)
        CreateJobQueue("Job", "Worker", previousWorkers);
}
