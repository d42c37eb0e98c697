// The DSP graph mixing in jobs on a mixer thread while the main thread submits commands, waits for
// update requests and runs the events that come back.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Managed/Corlib/Corlib.h"
#include "Modules/Audio/DSPGraph/AudioOutputHookManager.h"
#include "Modules/Audio/Tests/DSPGraphTestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Platform/Ostrel/Ostrel.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/Jobs.h"
#include "Testing/LogCapture.h"

namespace DSPGraphConcurrentScripts
{
    // Handlers for the graph's node events are built from this delegate type. A native handler
    // such as NoteBlock takes the same two pointers as Invoke, because NewDelegate binds it to
    // that signature.
    struct BlockEventHandler : System::MulticastDelegate
    {
        void Invoke(System::IntPtr context, System::IntPtr data) { ostrel::InvokeDelegate<void>(this, context, data); }
    };
}

OSTREL_NAMESPACE(DSPGraphConcurrentScripts, "DSPGraphConcurrentTests.dll")

// clang-format off
OSTREL_CLASS(DSPGraphConcurrentScripts::BlockEventHandler, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}
// clang-format on

using namespace DSPGraphTests;

namespace
{
    constexpr uint32_t kConcurrentFrames = 64;
    constexpr int kConcurrentBlocks = 150;

    std::vector<uint64_t> s_BlockClocks;  // main thread only

    // Runs inside ProcessEvents. The payload is the dspClock that RunKernel posted for the block,
    // and memcpy reads it without assuming how data is aligned.
    void NoteBlock(System::IntPtr, System::IntPtr data)
    {
        uint64_t clock = 0;
        std::memcpy(&clock, data.value, sizeof(clock));
        s_BlockClocks.push_back(clock);
    }

    class DSPGraphConcurrent : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }
        void SetUp() override
        {
            s_BlockClocks.clear();
            // A job system that is already running is reused and left alone. Two workers are
            // started only when there is none, and m_OwnsJobs then tells TearDown to stop them.
            if (!JobQueueExists())
            {
                CreateJobQueue("Job", "Worker", 2);
                m_OwnsJobs = true;
            }
            m_GraphHandle = DSPGraphFactory::Get().CreateGraph(2);
            m_Graph = DSPGraphFactory::Get().GetGraph(m_GraphHandle);
        }
        void TearDown() override
        {
            // The graph goes before the job system, since its mixing runs in jobs.
            DSPGraphFactory::Get().DestroyGraph(m_GraphHandle);
            if (m_OwnsJobs)
            {
                StopJobSystem();
                DestroyJobSystem();
            }
        }

        DSPHandle m_GraphHandle;
        DSPGraph* m_Graph = nullptr;
        bool m_OwnsJobs = false;
    };
}

// Gains submitted while the mixer runs land whole on block boundaries, in the order submitted; every
// block's event reaches the main thread once; an update request's fence is completed by the mixer.
TEST_F(DSPGraphConcurrent, CommandsLandOnBlockBoundariesWhileTheMixerRuns)
{
    KernelJob* sourceJob = NewKernelJob(0);
    sourceJob->eventKey = 5;
    KernelJob* gainJob = NewKernelJob(1);
    DSPHandle gain;
    {
        Batch batch(*m_Graph);
        DSPHandle source = batch.CreateNode(sourceJob, {}, {}, {{2, 0}});
        // The gain starts at 0, so blocks mixed before the first SetFloat is applied are silent
        // and still fit the rising sequence checked at the end.
        gain = batch.CreateNode(gainJob, {0.0f}, {{2, 0}}, {{2, 0}});
        batch.Connect(source, 0, gain, 0);
        batch.Connect(gain, 0, m_Graph->GetRootNode(), 0);
    }
    m_Graph->AddEventHandler(5,
        reinterpret_cast<ScriptingObjectPtr>(
            ostrel::NewDelegate<DSPGraphConcurrentScripts::BlockEventHandler, &NoteBlock>()));

    std::vector<float> out(size_t(kConcurrentBlocks) * kConcurrentFrames * 2);
    // Counts finished blocks. The main thread uses it both to end its loop and to hold the update
    // request back until some blocks have been mixed.
    std::atomic<int> mixed{0};
    std::atomic<bool> requestSent{false};
    std::thread mixer([&] {
        for (int block = 0; block < kConcurrentBlocks; ++block)
        {
            m_Graph->Mix(out.data() + size_t(block) * kConcurrentFrames * 2, kConcurrentFrames);
            mixed.store(block + 1, std::memory_order_release);
            // However late the main thread runs, its update request lands while blocks remain.
            while (block == 11 && !requestSent.load(std::memory_order_acquire))
                std::this_thread::yield();
            // Gives the main thread a chance to submit between blocks, so that gain changes are
            // spread over the run.
            if (block % 8 == 0)
                std::this_thread::yield();
        }
    });

    int submitted = 0;
    bool updated = false;
    // One pass submits at most one gain. A fast mixer can end the loop before 100 gains have gone
    // out, so the final check uses submitted and not a fixed 1.0.
    while (mixed.load(std::memory_order_acquire) < kConcurrentBlocks)
    {
        if (submitted < 100)
        {
            ++submitted;
            Batch batch(*m_Graph);
            batch.SetFloat(gain, 0, float(submitted) / 100.0f, 0);
        }
        if (!updated && mixed.load(std::memory_order_acquire) > 10)
        {
            UpdateJob* update = static_cast<UpdateJob*>(LUDEX_MALLOC(kMemAudio, sizeof(UpdateJob)));
            *update = UpdateJob{0.5f, 0, -1};
            // The request has no callback. Its completion is seen through the fence and through
            // gainJob->updates.
            DSPHandle request = m_Graph->CreateUpdateRequest(nullptr);
            // The command carries fence while this thread waits on its own variable, waited.
            JobFence fence = CreateManualJobFence();
            JobFence waited = fence;
            {
                Batch batch(*m_Graph);
                batch.Add(kDSPUpdateJob,
                    DSPUpdateJobCommand{gain, request, fence, update, UpdateReflection(), KernelReflection()});
            }
            // Set after the batch's scope has closed and so submitted it. The mixer, held after
            // block 11, then has blocks 12 to 149 left in which to apply the update; without them
            // SyncFence below would have nobody to release it.
            requestSent.store(true, std::memory_order_release);
            SyncFence(waited);  // released by the mixer's block
            updated = true;
            m_Graph->ProcessEvents(false);
            m_Graph->DisposeUpdateRequest(request);
        }
        m_Graph->ProcessEvents(false);
        std::this_thread::yield();
    }
    mixer.join();
    // Blocks mixed after the loop's last ProcessEvents still have events queued, and this call
    // delivers them before they are counted.
    m_Graph->ProcessEvents(false);

    EXPECT_TRUE(updated);
    // Reading the job is fine here: the mixer has been joined, and the graph keeps the job until
    // its node is destroyed.
    EXPECT_EQ(1, gainJob->updates);
    ASSERT_EQ(size_t(kConcurrentBlocks), s_BlockClocks.size());
    for (int block = 0; block < kConcurrentBlocks; ++block)
        EXPECT_EQ(uint64_t(block) * kConcurrentFrames, s_BlockClocks[block]);

    // Each block has one gain (sample / ramp), never below the block before it.
    float previous = 0.0f;
    // The source is known, so dividing by it gives back the gain: at clock 65 the left sample is
    // 1/16, an output of 0.015625 means a gain of 0.25, and the other samples of that block must
    // give 0.25 too.
    for (int block = 0; block < kConcurrentBlocks; ++block)
    {
        // No submitted gain is negative, so -1 marks a block whose gain has not been read yet.
        float blockGain = -1.0f;
        for (uint32_t f = 1; f < kConcurrentFrames; ++f)
        {
            const uint64_t clock = uint64_t(block) * kConcurrentFrames + f;
            // The left ramp is 0 at multiples of 16 and cannot be divided by.
            if (clock % 16 == 0)
                continue;
            const float ratio = out[clock * 2] / RampSample(clock, 0);
            if (blockGain < 0.0f)
                blockGain = ratio;
            ASSERT_NEAR(blockGain, ratio, 1e-5f) << "block " << block;
        }
        ASSERT_GE(blockGain + 1e-5f, previous) << "block " << block;
        previous = blockGain;
    }
    std::vector<float> last(kConcurrentFrames * 2);
    // Batches submitted after the mixer's last block are still queued. This extra block, mixed
    // here now that the thread is gone, applies them.
    m_Graph->Mix(last.data(), kConcurrentFrames);
    // Frame 1 of the extra block, clock 9601, because the ramp is 0 at frame 0. Its left sample is
    // last[2].
    const uint64_t clock = uint64_t(kConcurrentBlocks) * kConcurrentFrames + 1;
    EXPECT_NEAR(float(submitted) / 100.0f, last[2] / RampSample(clock, 0), 1e-5f) << "the last gain is heard";
}

namespace
{
    std::atomic<int> s_HookInitRuns{0};
    std::atomic<int> s_HookDisposeRuns{0};

    // Stands in for a compiled job. Whatever mode is not initialise is counted as a dispose, so a
    // call in some third mode would upset the dispose total.
    void CountingHookEntry(void*, void*, void* mode, void*, int32_t)
    {
        if (int32_t(reinterpret_cast<intptr_t>(mode)) == kAudioOutputJobModeInitialize)
            s_HookInitRuns.fetch_add(1, std::memory_order_relaxed);
        else
            s_HookDisposeRuns.fetch_add(1, std::memory_order_relaxed);
    }
}

// Jobs posted from several threads while the main thread processes the queue are each initialised
// once, and a synchronise ends all of them.
TEST(AudioOutputHookManagerConcurrent, JobsPostedFromManyThreadsAreAddedOnceEach)
{
    constexpr int kThreads = 3;
    constexpr int kJobsPerThread = 40;
    AudioOutputHookManager& manager = AudioOutputHookManager::Get();
    // The manager is shared by the whole process, so jobs it may still hold are ended before the
    // counters are reset.
    manager.Synchronize();
    manager.ProcessEndedJobs();
    JobReflectionRecord* reflection = LUDEX_NEW(JobReflectionRecord, kMemAudio)();
    reflection->kinds[0].compiledEntry = reinterpret_cast<void*>(&CountingHookEntry);
    s_HookInitRuns = 0;
    s_HookDisposeRuns = 0;

    std::atomic<int> finished{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
    {
        posters.emplace_back([&] {
            for (int i = 0; i < kJobsPerThread; ++i)
                manager.PostAddJob(manager.AllocateJobHandle(), reflection, LUDEX_MALLOC(kMemAudio, 16));
            finished.fetch_add(1, std::memory_order_release);
        });
    }
    // Processing while the posters run makes adding and draining the queue overlap, which is the
    // case under test.
    while (finished.load(std::memory_order_acquire) < kThreads)
    {
        manager.ProcessCommands();
        std::this_thread::yield();
    }
    for (std::thread& poster : posters)
        poster.join();
    // A poster may have added jobs after the loop's last pass. With the threads joined, one more
    // pass picks up the rest and the total must be 3 * 40 = 120.
    manager.ProcessCommands();
    EXPECT_EQ(kThreads * kJobsPerThread, s_HookInitRuns.load());
    manager.Synchronize();
    manager.ProcessEndedJobs();
    EXPECT_EQ(kThreads * kJobsPerThread, s_HookDisposeRuns.load());
    // No slot may still point at the reflection record, because it is deleted next.
    for (const AudioOutputHookManager::JobSlot& slot : manager.GetJobs())
        EXPECT_EQ(nullptr, slot.jobReflection);
    LUDEX_DELETE(reflection, kMemAudio);
}
