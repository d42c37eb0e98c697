/*
 * Drives AsyncUploadManager with real file reads and scripted callbacks: a test queues a command,
 * calls TimeSlicedUpdate until the handle completes, then checks what an UploadProbe recorded.
 * Process callbacks can arrive while the test thread merely sleeps, so the probe guards what they
 * write with a mutex and counts uploads atomically. Commands carry the probe as a raw userData
 * pointer, so a probe has to outlive its commands. One test swaps the clock for a fake one that
 * moves only when an upload callback advances it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/File/Tests/ReadManagerTestSupport.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Utilities/PlatformTime.h"
#include "Testing/LogCapture.h"

namespace
{
    std::atomic<uint64_t> s_FakeTicks{0};
    uint64_t FakeTicks()
    {
        return s_FakeTicks.load();
    }
    // One tick of the fake clock is a nanosecond.
    constexpr uint64_t kMillisecond = 1000000;

    // Records the callbacks of one upload; the upload callback answers from a script, then 0.
    struct UploadProbe
    {
        // Guards processCalls, bytes and extraFollowsData, which Process writes. Tests read them
        // directly only once the command is complete or its process call is known to be over.
        std::mutex mutex;
        // The succeeded argument of each call in order: {1} after a good read, {0} after a failed
        // one.
        std::vector<int> processCalls;
        std::vector<uint8_t> bytes;
        bool extraFollowsData = false;
        std::atomic<int> uploads{0};
        std::vector<int32_t> script;
        uint64_t ticksPerUpload = 0;
        // Handed back by Process. The default fence holds nothing up; a manual one keeps the
        // upload waiting until it is completed.
        JobFence fence;

        static JobFence Process(int succeeded, const AsyncUploadData* data)
        {
            UploadProbe* probe = static_cast<UploadProbe*>(data->userData);
            std::lock_guard<std::mutex> lock(probe->mutex);
            probe->processCalls.push_back(succeeded);
            if (succeeded && data->data)
            {
                const uint8_t* begin = static_cast<const uint8_t*>(data->data);
                // The bytes are copied because the ring buffer space behind them is only lent for
                // the life of the command.
                probe->bytes.assign(begin, begin + data->size);
                // Data and extra data are expected in one block: with a size of 1000, the extra
                // part starts at begin + 1000.
                probe->extraFollowsData = data->extraData == begin + data->size;
            }
            return probe->fence;
        }
        static int32_t Upload(GfxDevice*, const AsyncUploadData* data)
        {
            UploadProbe* probe = static_cast<UploadProbe*>(data->userData);
            // fetch_add returns the count before this call, which is the index into the script.
            // With a script of one entry, call 0 gets that entry and call 1 onwards gets
            // kAsyncUploadFinished.
            const int call = probe->uploads.fetch_add(1);
            // The clock moves before the callback returns, so the manager sees the cost of this
            // upload when it next checks its slice.
            s_FakeTicks.fetch_add(probe->ticksPerUpload);
            return call < int(probe->script.size()) ? probe->script[call] : kAsyncUploadFinished;
        }
        AsyncUploadCallbacks Callbacks()
        {
            AsyncUploadCallbacks callbacks;
            callbacks.process = &Process;
            callbacks.upload = &Upload;
            callbacks.userData = this;
            return callbacks;
        }
        size_t ProcessCount()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return processCalls.size();
        }
    };

    class AsyncUploadConcurrent : public ReadManagerTest
    {
    protected:
        void SetUp() override
        {
            ReadManagerTest::SetUp();
            m_Manager = std::make_unique<AsyncUploadManager>();
        }
        void TearDown() override
        {
            // Every read is over before the manager goes.
            for (int i = 0; i < 2000 && m_Manager->GetInFlightCount() != 0; ++i)
                Thread::Sleep(0.001);
            m_Manager.reset();
            // Done after every test, so the fake clock does not stay installed when the test using
            // it ends early.
            SetTickSource(nullptr);
            ReadManagerTest::TearDown();
        }

        AsyncUploadSettings Settings(int bufferSizeMB, bool persistent = true)
        {
            AsyncUploadSettings settings;
            settings.bufferSizeMB = bufferSizeMB;
            settings.persistentBuffer = persistent;
            return settings;
        }
        // Updates with a long slice until the handle is complete (bounded).
        bool Pump(const AsyncUploadHandle& handle, const AsyncUploadSettings& settings)
        {
            for (int i = 0; i < 4000 && !AsyncUploadManager::IsComplete(handle); ++i)
            {
                m_Manager->TimeSlicedUpdate(nullptr, 1000.0f, settings);
                Thread::Sleep(0.0005);
            }
            return AsyncUploadManager::IsComplete(handle);
        }
        // Sleeps without updating the manager, so it can succeed only for reads that an earlier
        // update or queue call has already handed over.
        static bool WaitFor(UploadProbe& probe, size_t processCalls)
        {
            for (int i = 0; i < 4000 && probe.ProcessCount() < processCalls; ++i)
                Thread::Sleep(0.0005);
            return probe.ProcessCount() >= processCalls;
        }

        std::unique_ptr<AsyncUploadManager> m_Manager;
    };
}

TEST_F(AsyncUploadConcurrent, ReadsTheRangeOnlyAfterTheFirstUpdateAndUploadsOnce)
{
    const std::vector<uint8_t> file = WritePattern("data.bin", 4096, 3);
    const std::string path = Path("data.bin");
    UploadProbe probe;
    const AsyncUploadHandle handle = m_Manager->QueueUploadCommand(path.c_str(), 100, 1000, 16, probe.Callbacks());
    ASSERT_TRUE(handle.IsValid());
    // Gives a read that started too early the time to show up.
    Thread::Sleep(0.02);
    EXPECT_EQ(0u, probe.ProcessCount()) << "read before the first update";
    EXPECT_EQ(1, m_Manager->GetInFlightCount());
    EXPECT_FALSE(m_Manager->IsTicketComplete(AsyncUploadManager::TicketFromHandle(handle)));

    ASSERT_TRUE(Pump(handle, Settings(1)));
    EXPECT_EQ(std::vector<int>{1}, probe.processCalls);
    // Offset 100 and size 1000 cover bytes 100 to 1099; the 16 extra bytes are not part of
    // data->size.
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 100, file.begin() + 1100), probe.bytes);
    EXPECT_TRUE(probe.extraFollowsData);
    EXPECT_EQ(1, probe.uploads.load());
    EXPECT_EQ(0, m_Manager->GetInFlightCount());
    EXPECT_TRUE(m_Manager->IsTicketComplete(AsyncUploadManager::TicketFromHandle(handle)));

    // The record serves the next upload; the old handle stays complete.
    UploadProbe next;
    // A null path queues a command without a read; its process and upload callbacks still run.
    const AsyncUploadHandle reused = m_Manager->QueueUploadCommand(nullptr, 0, 0, 0, next.Callbacks());
    EXPECT_EQ(handle.command, reused.command);
    // Both handles name the same record, yet one is complete and the other is not, so completion
    // cannot be judged by the record alone.
    EXPECT_TRUE(AsyncUploadManager::IsComplete(handle));
    EXPECT_FALSE(AsyncUploadManager::IsComplete(reused));
    EXPECT_TRUE(Pump(reused, Settings(1)));
}

TEST_F(AsyncUploadConcurrent, AFailedReadCompletesWithoutUpload)
{
    const std::string path = Path("missing.bin");
    UploadProbe probe;
    const AsyncUploadHandle handle = m_Manager->QueueUploadCommand(path.c_str(), 0, 64, 0, probe.Callbacks());
    // True means that the command is over, not that it succeeded; the failure shows in the 0
    // passed to the process callback.
    EXPECT_TRUE(m_Manager->SyncUpload(nullptr, handle, Settings(1)));
    EXPECT_EQ(std::vector<int>{0}, probe.processCalls);
    EXPECT_EQ(0, probe.uploads.load());
}

TEST_F(AsyncUploadConcurrent, UploadsRunWithinTheTimeSliceOfTheInjectedClock)
{
    SetTickSource(&FakeTicks);
    const AsyncUploadSettings settings = Settings(1);
    // Each upload takes 1 ms of the fake clock: a 2.5 ms slice runs three, a 0 ms slice none.
    std::vector<std::unique_ptr<UploadProbe>> probes;
    std::vector<AsyncUploadHandle> handles;
    for (int i = 0; i < 5; ++i)
    {
        probes.push_back(std::make_unique<UploadProbe>());
        probes.back()->ticksPerUpload = kMillisecond;
        // Without a path there is no read to wait for, so the clock alone decides how many uploads
        // an update runs.
        handles.push_back(m_Manager->QueueUploadCommand(nullptr, 0, 0, 0, probes.back()->Callbacks()));
    }
    m_Manager->TimeSlicedUpdate(nullptr, 0.0f, settings);
    int complete = 0;
    for (const AsyncUploadHandle& h : handles)
        complete += AsyncUploadManager::IsComplete(h) ? 1 : 0;
    EXPECT_EQ(0, complete);
    // Uploads start at 0, 1 and 2 ms, all inside the 2.5 ms slice, and the third ends at 3 ms. The
    // slice limits when an upload may start and does not cut one short.
    m_Manager->TimeSlicedUpdate(nullptr, 2.5f, settings);
    for (const AsyncUploadHandle& h : handles)
        complete += AsyncUploadManager::IsComplete(h) ? 1 : 0;
    EXPECT_EQ(3, complete);
    // Uploads run in the order they were queued, so the first three are done and the fourth is
    // not.
    EXPECT_TRUE(AsyncUploadManager::IsComplete(handles[0]) && !AsyncUploadManager::IsComplete(handles[3]));
    m_Manager->TimeSlicedUpdate(nullptr, 2.5f, settings);
    EXPECT_TRUE(AsyncUploadManager::IsComplete(handles[4]));

    // Status 1 is called again in the same slice; status 2 waits for the next update, which a
    // 0 ms slice still prepares.
    UploadProbe again;
    // ticksPerUpload stays 0 here, so the clock stands still and the statuses alone end each
    // update. Calls 0 to 2 use up the script in the first update, and call 3 finishes.
    again.script = {kAsyncUploadCallAgain, kAsyncUploadCallAgain, kAsyncUploadNextUpdate};
    const AsyncUploadHandle handle = m_Manager->QueueUploadCommand(nullptr, 0, 0, 0, again.Callbacks());
    m_Manager->TimeSlicedUpdate(nullptr, 1.0f, settings);
    EXPECT_EQ(3, again.uploads.load());
    EXPECT_FALSE(AsyncUploadManager::IsComplete(handle));
    m_Manager->TimeSlicedUpdate(nullptr, 0.0f, settings);
    EXPECT_EQ(3, again.uploads.load());
    m_Manager->TimeSlicedUpdate(nullptr, 1.0f, settings);
    EXPECT_EQ(4, again.uploads.load());
    EXPECT_TRUE(AsyncUploadManager::IsComplete(handle));
}

TEST_F(AsyncUploadConcurrent, TheRingBufferGrowsForALargeRequestAndKeepsOnlyTheConfiguredSize)
{
    WritePattern("large.bin", 6u << 20);
    WritePattern("small.bin", 64);
    const std::string large = Path("large.bin");
    const std::string small = Path("small.bin");
    struct Case
    {
        const char* name;
        int bufferSizeMB;
        bool persistent;
        const std::string* path;
        uint32_t size;
        // A request that does not fit the setting gets a buffer of its own size rounded up to a
        // multiple of 4, plus 8: 5 bytes become 8, then 16.
        size_t bufferWhileLive;
        // A persistent buffer is kept only at the configured size. The one of 6 MB and 8 bytes is
        // not 4 MB, so it goes in spite of the flag.
        size_t bufferAfter;
    } cases[] = {
        {"6 MB into a 4 MB setting", 4, true, &large, 6u << 20, (6u << 20) + 8, 0},
        {"4 MB persistent is kept", 4, true, &small, 64, 4u << 20, 4u << 20},
        {"not persistent is released", 4, false, &small, 64, 4u << 20, 0},
        // A size that is not a multiple of 4 still fits the buffer made for it.
        {"odd size, 0 MB setting", 0, true, &small, 5, 16, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new manager for each case, so no buffer is carried over from the one before.
        m_Manager = std::make_unique<AsyncUploadManager>();
        UploadProbe probe;
        // The first upload call leaves the command unfinished, so its block is still live when the
        // buffer size is read below.
        probe.script = {kAsyncUploadNextUpdate};
        const AsyncUploadSettings settings = Settings(c.bufferSizeMB, c.persistent);
        const AsyncUploadHandle handle = m_Manager->QueueUploadCommand(c.path->c_str(), 0, c.size, 0,
            probe.Callbacks());
        for (int i = 0; i < 4000 && probe.uploads.load() == 0; ++i)
        {
            m_Manager->TimeSlicedUpdate(nullptr, 1000.0f, settings);
            Thread::Sleep(0.0005);
        }
        EXPECT_EQ(c.bufferWhileLive, m_Manager->GetRingBufferSize());
        EXPECT_TRUE(Pump(handle, settings));
        // One more update after completion, with nothing left to upload, lets the manager release
        // the buffer.
        m_Manager->TimeSlicedUpdate(nullptr, 1000.0f, settings);
        EXPECT_EQ(c.bufferAfter, m_Manager->GetRingBufferSize());
    }
}

TEST_F(AsyncUploadConcurrent, ARequestLargerThanTheBufferInUseWaitsUntilItDrains)
{
    WritePattern("a.bin", 600u << 10);
    WritePattern("b.bin", 2u << 20);
    const std::string a = Path("a.bin");
    const std::string b = Path("b.bin");
    const AsyncUploadSettings settings = Settings(1);
    UploadProbe first;
    // Enough entries to keep the first block live through the three updates made before the
    // checks, even if its read were over within the very first one.
    first.script = {kAsyncUploadNextUpdate, kAsyncUploadNextUpdate, kAsyncUploadNextUpdate};
    UploadProbe second;
    const AsyncUploadHandle firstHandle = m_Manager->QueueUploadCommand(a.c_str(), 0, 600u << 10, 0, first.Callbacks());
    m_Manager->TimeSlicedUpdate(nullptr, 1000.0f, settings);
    ASSERT_TRUE(WaitFor(first, 1));
    const AsyncUploadHandle secondHandle = m_Manager->QueueUploadCommand(b.c_str(), 0, 2u << 20, 0, second.Callbacks());
    for (int i = 0; i < 2; ++i)
    {
        m_Manager->TimeSlicedUpdate(nullptr, 1000.0f, settings);
        Thread::Sleep(0.01);
    }
    EXPECT_EQ(0u, second.ProcessCount()) << "read while the buffer still held a live block";
    // The 2 MB request needs a larger buffer, but the size stays at 1 MB while the 600 KB block is
    // in it.
    EXPECT_EQ(size_t(1) << 20, m_Manager->GetRingBufferSize());
    EXPECT_TRUE(Pump(firstHandle, settings));
    EXPECT_TRUE(Pump(secondHandle, settings));
    EXPECT_EQ(std::vector<int>{1}, second.processCalls);
    EXPECT_EQ(size_t(2u << 20), second.bytes.size());
}

TEST_F(AsyncUploadConcurrent, The33rdReadWaitsForAFreeSlotAndTheNextPass)
{
    WritePattern("gate.bin", 16);
    WritePattern("data.bin", 256);
    const std::string path = Path("data.bin");
    WorkerGate gate;
    // While the gate is held no read can finish, so no slot comes free during the single update
    // below.
    ASSERT_TRUE(gate.Hold(Path("gate.bin")));
    const int count = AsyncUploadManager::kReadSlotCount + 1;
    // All the commands share this probe, so its process count is the total over all of them.
    UploadProbe probe;
    std::vector<AsyncUploadHandle> handles;
    for (int i = 0; i < count; ++i)
        handles.push_back(m_Manager->QueueUploadCommand(path.c_str(), uint32_t(i), 8, 0, probe.Callbacks()));
    m_Manager->TimeSlicedUpdate(nullptr, 0.0f, Settings(1));
    gate.release.Signal();
    // One read per slot was handed over and the last stayed queued. No update runs from here to
    // the checks, so slots coming free must not start it by themselves.
    ASSERT_TRUE(WaitFor(probe, count - 1));
    Thread::Sleep(0.02);
    EXPECT_EQ(size_t(count - 1), probe.ProcessCount());
    EXPECT_EQ(1, m_Manager->GetInFlightCount());
    for (const AsyncUploadHandle& handle : handles)
        EXPECT_TRUE(Pump(handle, Settings(1)));
    EXPECT_EQ(size_t(count), probe.ProcessCount());
}

TEST_F(AsyncUploadConcurrent, WaitingForDataThatNeverArrivesGivesUpWithAnError)
{
    WritePattern("gate.bin", 16);
    WritePattern("data.bin", 256);
    const std::string path = Path("data.bin");
    WorkerGate gate;
    ASSERT_TRUE(gate.Hold(Path("gate.bin")));
    UploadProbe probe;
    const AsyncUploadHandle handle = m_Manager->QueueUploadCommand(path.c_str(), 0, 64, 0, probe.Callbacks());
    // Shortens the wait so that the test gives up quickly while the gate still blocks the read.
    m_Manager->SetSyncWaitLimit(50);
    {
        LogCapture log;
        EXPECT_FALSE(m_Manager->SyncUpload(nullptr, handle, Settings(1)));
        EXPECT_TRUE(log.Contains("Async upload: gave up waiting after 50 ms for an upload whose data never arrived"));
    }
    gate.release.Signal();
    // Giving up did not cancel the command: once the gate opens, the same handle completes and
    // uploads exactly once.
    EXPECT_TRUE(m_Manager->SyncUpload(nullptr, handle, Settings(1)));
    EXPECT_EQ(1, probe.uploads.load());
}

TEST_F(AsyncUploadConcurrent, TheUploadWaitsForTheProcessFence)
{
    // -1 records that there was no job queue, so the end of the test brings one back only if it
    // was there before.
    const int previousWorkers = JobQueueExists() ? GetJobQueueWorkerThreadCount() : -1;
    if (previousWorkers >= 0)
        DestroyJobQueue();
    CreateJobQueue("Job", "Worker", 1);
    {
        // The inner block ends the probe, and the fence it holds, before the job queue is
        // destroyed.
        UploadProbe probe;
        probe.fence = CreateManualJobFence();
        const AsyncUploadHandle handle = m_Manager->QueueUploadCommand(nullptr, 0, 0, 0, probe.Callbacks());
        // The command has no read, so through these five updates only the open fence keeps the
        // upload back.
        for (int i = 0; i < 5; ++i)
            m_Manager->TimeSlicedUpdate(nullptr, 1000.0f, Settings(1));
        EXPECT_EQ(0, probe.uploads.load());
        EXPECT_TRUE(CompleteManualJobFence(probe.fence));
        EXPECT_TRUE(m_Manager->SyncUpload(nullptr, handle, Settings(1)));
        EXPECT_EQ(1, probe.uploads.load());
    }
    DestroyJobQueue();
    if (previousWorkers >= 0)
        CreateJobQueue("Job", "Worker", previousWorkers);
}

TEST_F(AsyncUploadConcurrent, ARequestPastFourGiBFailsAndDoesNotHoldUpTheNext)
{
    WritePattern("data.bin", 256);
    const std::string path = Path("data.bin");
    // Reads start only after a first update, so this one comes before the requests are queued.
    m_Manager->TimeSlicedUpdate(nullptr, 0.0f, Settings(1));
    UploadProbe huge;
    // The sizes add up to 0x100000100. In 32 bits the sum would wrap to 0x100, just the 256 bytes
    // of the file, and pass for a small valid read.
    const AsyncUploadHandle refused = m_Manager->QueueUploadCommand(path.c_str(), 0, 0xFFFFFF00u, 0x200u,
        huge.Callbacks());
    UploadProbe next;
    const AsyncUploadHandle handle = m_Manager->QueueUploadCommand(path.c_str(), 0, 64, 0, next.Callbacks());
    // No update has run since the request was queued, so the refusal, its process call included,
    // is over when QueueUploadCommand returns.
    EXPECT_TRUE(AsyncUploadManager::IsComplete(refused));
    EXPECT_EQ(std::vector<int>{0}, huge.processCalls);
    // The refused request must leave nothing behind that blocks the queue, so the next one still
    // reads and uploads.
    ASSERT_TRUE(Pump(handle, Settings(1)));
    EXPECT_EQ(0, huge.uploads.load());
    EXPECT_EQ(1, next.uploads.load());
}
