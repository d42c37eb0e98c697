/*
 * Runs the dynamic vertex buffer code from several threads at once and checks who owns what. Chunk
 * space is carved from buffers kept in a record per thread, while the DynamicVBO object is one per
 * device, whichever thread asks first. Whole frame buffers are handed out and closed on one thread
 * and may be recycled on another. The final test frees all thread records and checks that they are
 * rebuilt on demand. Worker threads report through slots or atomics, which the main thread checks
 * after joining them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Testing/RecordingGfxDevice.h"

// Threads reserve chunk space without locks, each in buffers of its own.
TEST(DynamicVBOConcurrent, EveryThreadCarvesChunksFromItsOwnBuffers)
{
    RecordingGfxDevice device;
    const int kThreads = 4;
    const int kChunks = 200;
    std::vector<GfxBuffer*> buffers(kThreads, nullptr);
    // Held as int, not bool: std::vector<bool> packs its elements into shared words, so threads
    // writing neighbouring slots would race.
    std::vector<int> ordered(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // The index t is captured by value because the loop goes on changing it; the rest can be
        // references, since the threads are joined before those locals end.
        threads.emplace_back([&, t] {
            uint64_t previous = 0;
            bool inOrder = true;
            for (int i = 0; i < kChunks; ++i)
            {
                const DynamicVBOChunkBuffer chunk = GetDynamicVBOChunkBuffer(device, kDynamicVBOVertex, 10, 24);
                const uint64_t offset = GetChunkOffset(chunk);
                // Ten vertices of 24 bytes take 240, so offsets must run 0, 240, 480 and so on
                // without a gap. All 200 chunks need 48000 bytes, which leaves no reason to change
                // buffers midway.
                inOrder = inOrder && chunk.buffer != nullptr && (i == 0 ? offset == 0 : offset == previous + 240);
                inOrder = inOrder && (buffers[t] == nullptr || buffers[t] == chunk.buffer);
                buffers[t] = chunk.buffer;
                previous = offset;
            }
            ordered[t] = inOrder ? 1 : 0;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Two threads sharing a buffer would collapse into one entry and make the set smaller than the
    // number of threads.
    std::set<GfxBuffer*> distinct(buffers.begin(), buffers.end());
    EXPECT_EQ(size_t(kThreads), distinct.size());
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(1, ordered[t]) << t;
    // The device's destruction deletes the buffers of every thread.
}

// Two threads asking a new device for its dynamic buffer at once get the same one.
TEST(DynamicVBOConcurrent, TheFirstRequestsOfTwoThreadsMakeOneBuffer)
{
    // Each round needs a new device, because the race exists just for the first request; many
    // rounds give the threads more chances to collide.
    for (int round = 0; round < 50; ++round)
    {
        RecordingGfxDevice device;
        std::atomic<int> ready{0};
        DynamicVBO* seen[2] = {nullptr, nullptr};
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t)
        {
            threads.emplace_back([&, t] {
                ready.fetch_add(1);
                // Spins until both threads have arrived, so that their requests fall as close
                // together as possible.
                while (ready.load() < 2)
                {
                }
                seen[t] = &device.GetDynamicVBO();
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_EQ(seen[0], seen[1]) << round;
    }
}

namespace
{
    // A frame buffer source that notes each thread calling it.
    class ThreadCheckedSource : public DynamicFrameBufferSource
    {
    public:
        explicit ThreadCheckedSource(GfxDevice& device) : m_Device(device) {}
        // Compares addresses, so the source stands in for one device and leaves others to their
        // own buffers.
        bool Serves(const GfxDevice& device) const override { return &device == &m_Device; }
        GfxBuffer* Get(uint64_t size, uint32_t target) override
        {
            Note();
            GfxBufferDesc desc;
            desc.size = size;
            desc.target = target;
            return m_Device.CreateBuffer(desc);
        }
        void Release(GfxBuffer* buffer) override
        {
            Note();
            released.fetch_add(1);
            m_Device.DeleteBuffer(buffer);
        }
        // The counters are atomic because a call from the wrong thread, the very thing being
        // tested, could come at the same moment as a rightful one.
        std::atomic<int> released{0};
        std::atomic<int> foreignCalls{0};
        // Taken when the source is constructed, so it has to be created on the thread that will
        // hand out and close the frames.
        const std::thread::id owner = std::this_thread::get_id();

    private:
        void Note()
        {
            if (std::this_thread::get_id() != owner)
                foreignCalls.fetch_add(1);
        }
        GfxDevice& m_Device;
    };
}

// Frame buffers from the source go back to it on the thread that handed them out, when that thread
// ends the frame; the recycler's own thread, recycling meanwhile, never calls the source.
TEST(DynamicVBOConcurrent, SourceFrameBuffersGoBackOnTheThreadThatHandedThemOut)
{
    RecordingGfxDevice device;
    ThreadCheckedSource source(device);
    SetDynamicFrameBufferSource(&source);
    const int kFrames = 200;
    std::atomic<int> closed{0};
    std::thread recycler([&] {
        for (int recycled = 0; recycled < kFrames;)
        {
            // The closed count is raised after a frame has been closed, so being behind it means
            // there is a finished frame to recycle. The recycler thus runs once per frame and
            // can't get ahead.
            if (closed.load() > recycled)
            {
                RecycleDynamicFrameBuffers(device);
                ++recycled;
            }
            else
                std::this_thread::yield();
        }
    });
    int handedOut = 0;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        for (int i = 0; i < 3; ++i)
            handedOut += GetDynamicFrameBuffer(device, kDynamicVBOVertex, 1000).buffer != nullptr ? 1 : 0;
        CloseDynamicFrameBuffers(device);
        closed.fetch_add(1);
    }
    recycler.join();
    EXPECT_EQ(3 * kFrames, handedOut);
    EXPECT_EQ(handedOut, source.released.load());
    EXPECT_EQ(0, source.foreignCalls.load());
    EXPECT_EQ(0u, device.CountOf("InsertCPUFence")) << "the source's buffers wait for no fence";
    // Uninstalled while the source is still alive, since it is a local and the installed pointer
    // would otherwise outlast it.
    SetDynamicFrameBufferSource(nullptr);
    ReleaseDynamicBuffers(device);
}

// Engine shutdown frees every thread's record, deleting the buffers a live device still has in
// them; a thread's slot then holds nothing stale and its next request makes a fresh record.
TEST(DynamicVBOConcurrent, EngineShutdownFreesEveryThreadsRecord)
{
    RecordingGfxDevice device;
    device.GetDynamicVBO();
    bool registered = false;
    const CallbackArray& cleanup = GlobalCallbacks::Get().didCleanupEngine;
    // Searches the whole list by function address, as other callbacks may be registered and their
    // order doesn't matter here.
    for (uint32_t i = 0; i < cleanup.GetCount(); ++i)
        registered = registered ||
            cleanup.GetEntry(i).function == reinterpret_cast<void*>(&FreeDynamicVBOThreadRecords);
    EXPECT_TRUE(registered);

    // Clears what this thread and earlier tests left behind, so that the counts below start from
    // zero.
    FreeDynamicVBOThreadRecords();
    ASSERT_EQ(0u, GetDynamicVBOThreadRecordCount());
    ASSERT_NE(nullptr, GetDynamicVBOChunkBuffer(device, kDynamicVBOVertex, 10, 24).buffer);
    std::thread other([&] { GetDynamicVBOChunkBuffer(device, kDynamicVBOVertex, 10, 24); });
    other.join();
    // The second record belongs to a thread that has already ended: records outlive their threads
    // and wait for this cleanup.
    EXPECT_EQ(2u, GetDynamicVBOThreadRecordCount());
    const size_t created = device.CountOf("CreateBuffer");

    FreeDynamicVBOThreadRecords();
    EXPECT_EQ(0u, GetDynamicVBOThreadRecordCount());
    // Both counts run from the device's creation, so equal numbers mean that each buffer made has
    // been deleted, including the ended thread's.
    EXPECT_EQ(created, device.CountOf("DeleteBuffer"));
    // A chunk without a buffer must give offset 0 even when the calling thread has no record to
    // look in.
    EXPECT_EQ(0u, GetChunkOffset(DynamicVBOChunkBuffer{nullptr, false, kDynamicVBOVertex, nullptr, nullptr}));
    const DynamicVBOChunkBuffer fresh = GetDynamicVBOChunkBuffer(device, kDynamicVBOVertex, 10, 24);
    ASSERT_NE(nullptr, fresh.buffer);
    EXPECT_EQ(0u, GetChunkOffset(fresh)) << "a new buffer, not the freed record's";
    EXPECT_EQ(1u, GetDynamicVBOThreadRecordCount());
    FreeDynamicVBOThreadRecords();
}
