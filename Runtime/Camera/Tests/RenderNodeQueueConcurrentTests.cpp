// Culling and node preparation on worker threads: the same visible renderers and the same nodes in
// the same order with 0, 1 and 7 workers, with nodes written by jobs and by the main thread mixed;
// queue memory handed between queues of two threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderNodeQueuePrepareContext.h"
#include "Runtime/Camera/Tests/RenderLoopTestSupport.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"

using render_loop_test::TestRenderer;

namespace
{
    // Writes its run's nodes on the job thread.
    void PrepareLineNodesOnJob(void* jobRecord)
    {
        // The job is given the half-open range from position to end and advances position inside
        // the record itself, so the record shows how far the run got.
        RenderNodeJobRecord& record = *static_cast<RenderNodeJobRecord*>(jobRecord);
        for (; record.position < record.end; ++record.position)
        {
            // Visible lists hold indices into the scene's node array, so a position is translated
            // twice before it yields a renderer.
            const SceneNode& scene = record.sceneNodes[record.indices[record.position]];
            // A skipped entry adds no node, so a run may produce fewer nodes than its range is
            // long.
            if (scene.removed || scene.renderer == nullptr)
                continue;
            RenderNode& node = record.queue->Add();
            node.renderer = scene.renderer;
            node.customData = const_cast<BaseRenderer*>(scene.renderer);
        }
    }

    // Adds nothing itself: line renderers get their nodes from PrepareLineNodesOnJob.
    void PrepareLineNodeOnMainThread(void*, int32_t) {}

    // Flattens the nodes and both callback lists into one list of names, so that a single equality
    // check compares content and order of all three. The prefixes keep a renderer's node entry
    // distinct from its callback entries.
    std::vector<std::string> CullAndPrepare(RendererScene& scene, const CullingParameters& parameters)
    {
        CullResults results;
        CullRendererScene(results, parameters, scene);
        PrepareRenderNodeQueue(results, results.nodes, 0);
        std::vector<std::string> names;
        for (size_t i = 0; i < results.nodes.size(); ++i)
            names.push_back(static_cast<const TestRenderer*>(results.nodes[i].customData)->name);
        // What gathering found for callbacks, in visible order.
        for (const BaseRenderer* r : results.willRenderObjects)
            names.push_back("will render " + static_cast<const TestRenderer*>(r)->name);
        for (const BaseRenderer* r : results.rendererTypeLists[kRendererTilemap])
            names.push_back("mesh callback " + static_cast<const TestRenderer*>(r)->name);
        return names;
    }
}

TEST(RenderNodeQueueConcurrent, SameVisibleNodesAndCallbackListsWithZeroOneAndSevenWorkers)
{
    RendererScene scene;
    // A fixed seed keeps the scene the same from run to run.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> position(-20.0f, 20.0f);
    std::vector<std::unique_ptr<TestRenderer>> renderers;
    for (int i = 0; i < 5000; ++i)
    {
        // Runs of job-prepared renderers between main-thread ones.
        const RendererType type = (i / 37) % 3 == 0 ? kRendererLine : kRendererTilemap;
        // Centres range over -20 to 20 on each axis while the planes below keep -10 to 10, so with
        // an extent of 1 roughly a sixth of the boxes survive the planes.
        const AABB bounds(Vector3f(position(random), position(random), position(random)), Vector3f(1, 1, 1));
        renderers.emplace_back(new TestRenderer("r" + std::to_string(i), bounds, {2000}, type));
        // Layers 0 to 4 take turns, and the culling mask below leaves out layer 3, which removes a
        // further fifth.
        renderers.back()->layer = i % 5;
        // Set before Join; the tests that change this flag later leave the scene and join again.
        renderers.back()->wantsWillRender = i % 7 == 0;
        renderers.back()->Join(scene);
    }
    // Does nothing when called. It is registered so that tilemap renderers have a culling callback
    // to be gathered for, and kept in a variable because removal needs the same value.
    const RendererTypeCullingCallback meshCallback = [](BaseRenderer**, int32_t, const CullingCallbackViewInfo&) {};
    AddRendererTypeCullingCallback(kRendererTilemap, meshCallback);
    // Registration replaces the type's functions for the whole process, so the installed ones are
    // saved here and registered again at the end.
    const RendererTypeCallbacks installed = GetRendererTypeCallbacks(kRendererLine);
    RegisterRendererTypeCallbacks(kRendererLine, &PrepareLineNodeOnMainThread, &PrepareLineNodesOnJob, nullptr, nullptr,
        nullptr);
    const Plane planes[6] = {Plane(1, 0, 0, 10), Plane(-1, 0, 0, 10), Plane(0, 1, 0, 10), Plane(0, -1, 0, 10),
        Plane(0, 0, 1, 10), Plane(0, 0, -1, 10)};
    CullingParameters parameters;
    SetupCullingParameters(parameters, planes, 6, ~(1u << 3), uint64_t(1) << 63);

    const bool hadQueue = JobQueueExists();
    const int previousWorkers = hadQueue ? GetJobQueueWorkerThreadCount() : 0;
    // The reference result has to be made without workers, so a queue that already exists is
    // destroyed first and created again afterwards with its former worker count.
    if (hadQueue)
        DestroyJobQueue();
    const std::vector<std::string> serial = CullAndPrepare(scene, parameters);
    // Without these floors, empty results would compare equal and the test would pass without
    // checking anything.
    ASSERT_GT(serial.size(), 300u);
    ASSERT_GT(std::count_if(serial.begin(), serial.end(),
                  [](const std::string& n) { return n.rfind("will render ", 0) == 0; }),
        50);
    for (int workers : {1, 7})
    {
        CreateJobQueue("Job", "Worker", workers);
        // Jobs can interleave differently each time, so every worker count is tried five times
        // against the same reference.
        for (int round = 0; round < 5; ++round)
            ASSERT_EQ(serial, CullAndPrepare(scene, parameters)) << workers << " workers, round " << round;
        DestroyJobQueue();
    }
    if (hadQueue)
        CreateJobQueue("Job", "Worker", previousWorkers);
    RegisterRendererTypeCallbacks(kRendererLine, installed.prepareMainThread, installed.prepareJob, installed.begin,
        installed.end, installed.release);
    RemoveRendererTypeCullingCallback(kRendererTilemap, meshCallback);
    scene.NotifyInvisibleAndApply();
}

// Queues of one label made, filled and released on two threads at once (a camera's queue may be
// released on the render thread): the memory handed from one to the next is never shared.
TEST(RenderNodeQueueConcurrent, QueuesReleasedOnTwoThreadsNeverShareTheirMemory)
{
    // Both threads may count damage, hence the atomic.
    std::atomic<int> damaged{0};
    auto frames = [&damaged](uint8_t mark) {
        for (int frame = 0; frame < 300; ++frame)
        {
            RenderNodeQueue queue(kMemRenderer);
            std::vector<uint8_t*> records;
            for (int i = 0; i < 40; ++i)
            {
                queue.Add().instanceID = mark;
                // Forty records of 1000 bytes, along with forty nodes, give each frame both kinds
                // of queue memory to hand over.
                uint8_t* record = static_cast<uint8_t*>(queue.AllocateScratch(1000));
                std::memset(record, mark, 1000);
                records.push_back(record);
            }
            std::this_thread::yield();
            // All records are written before the first is checked, so memory shared with the other
            // thread has time to be overwritten. The first and last byte of a record stand for the
            // whole.
            for (size_t i = 0; i < records.size(); ++i)
                if (records[i][0] != mark || records[i][999] != mark || queue[i].instanceID != mark)
                    ++damaged;
            // Even frames release the memory explicitly and odd frames leave it to the queue's
            // destructor, which covers both ways out.
            if (frame % 2 == 0)
                queue.Clear(false);
        }
    };
    // The two marks are bitwise complements, so a byte written by the other thread cannot match.
    std::thread other(frames, uint8_t(0x5A));
    frames(uint8_t(0xA5));
    other.join();
    EXPECT_EQ(0, damaged.load());
}
