// Output hooks: slots taken by added jobs, removal and synchronisation ending them, the disposal run
// with its leak check, the errors, and the engine clean-up that also disposes the DSP graphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Modules/Audio/DSPGraph/AudioOutputHookManager.h"
#include "Modules/Audio/Tests/DSPGraphTestSupport.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Testing/LogCapture.h"

namespace
{
    // Runs fake output jobs through the one shared AudioOutputHookManager and checks what it did
    // through this trace. Add and Remove post a command and process it at once, the manager calls
    // OutputJobEntry to initialise or dispose a job, and each call appends a line here. Ending a
    // job and disposing it are separate steps: a removed job leaves its slot first, and its
    // dispose line appears once ended jobs are processed. The trace and the manager outlive a
    // test, so SetUp must empty both.
    struct OutputJobTrace
    {
        std::vector<std::string> runs;
    };
    OutputJobTrace s_OutputTrace;

    struct OutputJob
    {
        int32_t id;
        // Must not exceed the four entries of blocks, since the entry function does no bounds
        // check.
        int32_t allocate;  // allocations made by the initialise run
        bool freeOnDispose;
        void* blocks[4];
    };

    // The mode arrives as an integer packed into a pointer, so it is cast back rather than
    // dereferenced. A job 1 initialised with the manager's output context leaves "1 init with
    // context"; its disposal leaves plain "1 dispose", because the context is not passed then.
    void OutputJobEntry(void* data, void* extra, void* mode, void*, int32_t)
    {
        OutputJob& job = *static_cast<OutputJob*>(data);
        const int32_t run = int32_t(reinterpret_cast<intptr_t>(mode));
        const bool hasContext = extra == AudioOutputHookManager::Get().GetOutputContext();
        s_OutputTrace.runs.push_back(std::to_string(job.id) +
            (run == kAudioOutputJobModeInitialize ? " init" : " dispose") + (hasContext ? " with context" : ""));
        if (run == kAudioOutputJobModeInitialize)
        {
            // The blocks come from the job allocator, so those not given back at disposal are what
            // the manager's leak check counts.
            for (int32_t i = 0; i < job.allocate; ++i)
                job.blocks[i] = DSPJobMalloc(32, 16);
        }
        else if (job.freeOnDispose)
        {
            for (int32_t i = 0; i < job.allocate; ++i)
                DSPJobFree(job.blocks[i]);
        }
    }

    // Built on first use and shared by all jobs of these tests; it is kept for the life of the
    // process because slots point to it.
    JobReflectionRecord* OutputReflection()
    {
        static JobReflectionRecord* record = nullptr;
        if (record == nullptr)
        {
            record = LUDEX_NEW(JobReflectionRecord, kMemAudio)();
            record->kinds[0].compiledEntry = reinterpret_cast<void*>(&OutputJobEntry);
        }
        return record;
    }

    class AudioOutputHookManagerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            s_OutputTrace.runs.clear();
            Manager().Synchronize();
            // Disposing leftover jobs calls OutputJobEntry, which writes to the trace, so the
            // trace has to be cleared again afterwards.
            Manager().ProcessEndedJobs();
            s_OutputTrace.runs.clear();
        }

        static AudioOutputHookManager& Manager() { return AudioOutputHookManager::Get(); }

        // The job data is heap allocated because it must outlive this call: the manager keeps the
        // pointer until disposal. Commands are processed before returning, so the initialise run
        // is already in the trace.
        DSPHandle Add(int32_t id, int32_t allocate = 0, bool freeOnDispose = false)
        {
            OutputJob* job = static_cast<OutputJob*>(LUDEX_MALLOC(kMemAudio, sizeof(OutputJob)));
            *job = OutputJob{id, allocate, freeOnDispose, {}};
            DSPHandle handle = Manager().AllocateJobHandle();
            Manager().PostAddJob(handle, OutputReflection(), job);
            Manager().ProcessCommands();
            return handle;
        }
        void Remove(DSPHandle handle)
        {
            Manager().PostRemoveJob(handle);
            Manager().ProcessCommands();
        }
        // The ids of the jobs in the table's slots from the first given, 0 for a free slot.
        std::vector<int32_t> SlotIds(size_t first = 0) const
        {
            std::vector<int32_t> ids;
            const dynamic_array<AudioOutputHookManager::JobSlot>& jobs = Manager().GetJobs();
            // A slot counts as free when its reflection pointer is null; jobData is read only for
            // taken slots.
            for (size_t i = first; i < jobs.size(); ++i)
                ids.push_back(jobs[i].jobReflection != nullptr ? static_cast<OutputJob*>(jobs[i].jobData)->id : 0);
            return ids;
        }
    };
}

TEST_F(AudioOutputHookManagerTest, AddedJobsTakeTheLastFreeSlot)
{
    // The table keeps its size when its jobs end: the free slots earlier tests left are filled first.
    const size_t full = Manager().GetJobs().size();
    // SetUp ended every job, so all existing slots are free and exactly this many adds fill the
    // table. The next add is then forced to grow it.
    for (size_t i = 0; i < full; ++i)
        Add(-1);
    s_OutputTrace.runs.clear();
    DSPHandle first = Add(1);
    DSPHandle second = Add(2);
    Add(3);
    EXPECT_EQ((std::vector<std::string>{"1 init with context", "2 init with context", "3 init with context"}),
        s_OutputTrace.runs);
    // Job 1 triggers the growth and gets the first new slot; jobs 2 and 3 then take the last free
    // one, slots 3 and 2, leaving slot 1 empty.
    EXPECT_EQ((std::vector<int32_t>{1, 0, 3, 2}), SlotIds(full)) << "the table grows by four";
    Remove(second);
    EXPECT_FALSE(second.IsValid());
    Add(4);
    EXPECT_EQ((std::vector<int32_t>{1, 0, 3, 4}), SlotIds(full)) << "of two free slots the later: the second's";
    Remove(first);
    Add(5);
    // Removing job 1 frees slot 0 while slot 1 is still empty, so job 5 takes slot 1, the later of
    // the two.
    EXPECT_EQ((std::vector<int32_t>{0, 5, 3, 4}), SlotIds(full));

    // Nothing is disposed until the ended jobs are processed, in the order they ended.
    s_OutputTrace.runs.clear();
    Manager().ProcessEndedJobs();
    EXPECT_EQ((std::vector<std::string>{"2 dispose", "1 dispose"}), s_OutputTrace.runs);
}

TEST_F(AudioOutputHookManagerTest, BadCommandsAreLoggedAndChangeNothing)
{
    DSPHandle job = Add(1);
    Remove(job);
    LogCapture log;
    // The first removal made the handle stale, so a second one is refused.
    Remove(job);
    DSPHandle never = Manager().AllocateJobHandle();
    // A handle that was allocated but given no job is refused in the same way.
    Remove(never);
    OutputJob* data = static_cast<OutputJob*>(LUDEX_MALLOC(kMemAudio, sizeof(OutputJob)));
    *data = OutputJob{9, 0, false, {}};
    Manager().PostAddJob(job, OutputReflection(), data);
    Manager().PostCommand(7, nullptr);
    Manager().ProcessCommands();
    // The add was refused, so the manager did not take the data and the test still has to free it.
    LUDEX_FREE(kMemAudio, data);
    EXPECT_EQ(
        (std::vector<std::string>{"Invalid handle passed to AudioOutputHookManager::RemoveJobInternal",
            "Invalid handle passed to AudioOutputHookManager::RemoveJobInternal",
            "Invalid handle passed to AudioOutputHookManager::AddJobInternal", "Unknown job command 7"}),
        log.Messages());
    EXPECT_EQ(1u, std::count(s_OutputTrace.runs.begin(), s_OutputTrace.runs.end(), "1 init with context"));
}

TEST_F(AudioOutputHookManagerTest, DisposalFreesWhatJobsLeakAndSaysHowMuch)
{
    Add(1, 3, false);
    Add(2, 2, true);
    Manager().Synchronize();
    EXPECT_EQ(std::vector<int32_t>(Manager().GetJobs().size(), 0), SlotIds()) << "a synchronise ends every job";
    LogCapture log;
    // Job 1 keeps its three blocks and job 2 frees both of its own, so the count is 3 and not 5.
    Manager().ProcessEndedJobs();
    EXPECT_EQ((std::vector<std::string>{"3 leaked output job allocations"}), log.Messages());
}

// The engine's clean-up moments end the output jobs and empty every graph; without a factory only the
// jobs are ended.
TEST_F(AudioOutputHookManagerTest, EngineCleanupEndsJobsAndDisposesGraphs)
{
    DSPGraphFactory::Shutdown();
    Add(1);
    // The callback both ends and disposes the job: the dispose line appears without the test
    // calling ProcessEndedJobs.
    GlobalCallbacks::Get().exitPlayMode.Invoke();
    EXPECT_EQ((std::vector<std::string>{"1 init with context", "1 dispose"}), s_OutputTrace.runs);
    // The clean-up must check for a factory without creating one, as Get would do.
    EXPECT_FALSE(DSPGraphFactory::Exists());

    DSPHandle graphHandle = DSPGraphFactory::Get().CreateGraph(2);
    DSPGraph* graph = DSPGraphFactory::Get().GetGraph(graphHandle);
    {
        DSPGraphTests::Batch batch(*graph);
        batch.CreateNode(DSPGraphTests::NewKernelJob(0), {}, {}, {{2, 0}});
    }
    graph->ApplyCommands();
    LogCapture log;
    GlobalCallbacks::Get().beforeDomainUnload.Invoke();
    // The graph itself survives the clean-up, emptied of its node, and can still apply commands
    // and be destroyed by its handle.
    graph->ApplyCommands();
    EXPECT_EQ((std::vector<std::string>{"Destroyed 1 DSPNodes that were not cleaned up. Memory leak may result."}),
        log.Messages());
    DSPGraphFactory::Get().DestroyGraph(graphHandle);
}
