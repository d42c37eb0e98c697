// Device jobs behind a threaded client: a job that waits for another is recorded and scheduled by
// the render thread, after which its syncs wait there; any other runs at once on the recording thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GeometryJob.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Threads/Semaphore.h"
#include "Testing/RecordingGfxDevice.h"
#include "Testing/ScopedThreadedGfxDevice.h"

namespace ClientJobsTests
{
    std::thread::id s_MainThread;

    // Buffer writes carry the thread they were made on and, at their end, the bytes written.
    class JobsDevice : public RecordingGfxDevice
    {
    public:
        void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
        {
            void* mapped = RecordingGfxDevice::BeginBufferWrite(buffer, offset, size);
            Record(std::string(Where()) + " BeginBufferWrite(" + std::to_string(offset) + "," + std::to_string(size) +
                ")");
            std::lock_guard<std::mutex> lock(m_MappedMutex);
            m_Mapped[buffer] = static_cast<uint8_t*>(mapped);
            return mapped;
        }
        void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override
        {
            const uint8_t* mapped = nullptr;
            {
                std::lock_guard<std::mutex> lock(m_MappedMutex);
                mapped = m_Mapped[buffer];
            }
            std::string bytes;
            for (size_t i = 0; mapped && i < bytesWritten; ++i)
                bytes += char('a' + mapped[i] % 26);
            Record(std::string(Where()) + " EndBufferWrite " + bytes);
        }

        // The range as drawn: moved by the chunks' offsets.
        void DrawBuffers(GfxBuffer*, GfxBuffer* const*, const uint32_t*, int, const DrawBuffersRange* ranges,
            int rangeCount, VertexDeclaration*) override
        {
            if (rangeCount == 1)
                Record("DrawBuffers " + std::to_string(ranges[0].firstIndexByte) + " " +
                    std::to_string(ranges[0].baseVertex));
        }

    private:
        static const char* Where() { return std::this_thread::get_id() == s_MainThread ? "main" : "render"; }
        std::mutex m_MappedMutex;
        std::map<GfxBuffer*, uint8_t*> m_Mapped;
    };

    JobsDevice* s_JobsDevice = nullptr;
    GfxDevice* MakeJobsDevice(int)
    {
        s_JobsDevice = LUDEX_NEW(JobsDevice, kMemGfxDevice)();
        return s_JobsDevice;
    }

    // The render thread stops at the gate until the test opens it.
    Semaphore s_GateReached;
    Semaphore s_Gate;
    void StopAtGate(int, void*)
    {
        s_GateReached.Signal();
        s_Gate.WaitForSignal();
    }

    // Item i writes i + 1 into its vertices and 3 into its indices; each notes whether the job's
    // dependency was done when it ran.
    JobFence s_Dependency;
    std::atomic<int> s_RanBeforeDependency{0};
    void WriteItems(void* userData, unsigned index)
    {
        if (s_Dependency.HasGroup() && !IsFenceDone(s_Dependency))
            ++s_RanBeforeDependency;
        const GeometryJobItem& item = static_cast<GeometryJobItem*>(userData)[index];
        if (item.vertices)
            std::memset(item.vertices, int(index + 1), size_t(item.vertexCount) * item.vertexStride);
        if (item.indices)
            std::memset(item.indices, 3, size_t(item.indexCount) * item.indexStride);
    }

    // A batch rendering job fills its mapped vertices with 2.
    void WriteBatchVertices(void* userData)
    {
        GeometryJobOutput& output = *static_cast<GeometryJobOutput*>(userData);
        if (output.vertices)
            std::memset(output.vertices, 2, output.vertexSize);
    }

    class GfxDeviceClientJobsConcurrent : public testing::Test
    {
    protected:
        void SetUp() override
        {
            s_MainThread = std::this_thread::get_id();
            CreateJobQueue("Job", "Worker", 2);
            CreateBatchedJobs();
            m_Client = new ScopedThreadedGfxDevice(&MakeJobsDevice);
            device = m_Client->Get();
            ASSERT_NE(nullptr, device);
            GfxBufferDesc desc;
            desc.size = 256;
            vertices = device->CreateBuffer(desc);
            indices = device->CreateBuffer(desc);
            s_RanBeforeDependency = 0;
        }
        void TearDown() override
        {
            ReleaseRenderThread();
            if (s_Dependency.HasGroup())
                CompleteManualJobFence(s_Dependency);
            s_Dependency.Clear();
            if (device)
            {
                GetGeometryJobSlots().ResetHandles(*device);
                device->DeleteBuffer(vertices);
                device->DeleteBuffer(indices);
            }
            delete m_Client;
            StopJobSystem();
            DestroyJobSystem();
        }

        void HoldRenderThread()
        {
            device->InsertCustomMarkerCallback(&StopAtGate, 0, nullptr, 0);
            s_GateReached.WaitForSignal();
            m_Held = true;
        }
        void ReleaseRenderThread()
        {
            if (m_Held)
                s_Gate.Signal();
            m_Held = false;
        }
        // The real device's buffer writes and draws so far.
        static std::vector<std::string> WritesAndDraws()
        {
            std::vector<std::string> calls;
            for (const std::string& call : s_JobsDevice->Calls())
                if (call.rfind("main ", 0) == 0 || call.rfind("render ", 0) == 0 || call.rfind("DrawBuffers ", 0) == 0)
                    calls.push_back(call);
            return calls;
        }
        // ... once the render thread has run everything recorded.
        std::vector<std::string> RealCalls()
        {
            device->AcquireThreadOwnership();
            std::vector<std::string> calls = WritesAndDraws();
            device->ReleaseThreadOwnership();
            return calls;
        }
        AsyncGeometryJob MakeJob(const JobFence& dependency)
        {
            AsyncGeometryJob job;
            job.handle = GetGeometryJobSlots().AllocateHandle();
            job.body = &WriteItems;
            job.items = items;
            job.itemCount = 2;
            job.vertexChunk = DynamicGeometryChunk{vertices, 8, 6};
            job.indexChunk = DynamicGeometryChunk{indices, 4, 4};
            job.dependency = dependency;
            return job;
        }
        void Draw(const AsyncGeometryJob& job)
        {
            DrawBuffersRange range = {};
            range.indexCount = 2;
            range.vertexCount = 3;
            device->DrawDynamicGeometry(job.vertexChunk, 2, job.indexChunk, VertexChannelsInfo{}, job.handle, &range, 1,
                0);
        }

        ScopedThreadedGfxDevice* m_Client = nullptr;
        bool m_Held = false;
        GfxDevice* device = nullptr;
        GfxBuffer* vertices = nullptr;
        GfxBuffer* indices = nullptr;
        GeometryJobItem items[2] = {{nullptr, nullptr, 2, 1, 2, 2}, {nullptr, nullptr, 1, 1, 2, 2}};
    };

    TEST_F(GfxDeviceClientJobsConcurrent, AJobThatWaitsRunsThroughTheRenderThreadAfterItsDependency)
    {
        HoldRenderThread();
        s_Dependency = CreateManualJobFence();
        const AsyncGeometryJob job = MakeJob(s_Dependency);
        device->ScheduleAsyncJob(job);
        // Nothing was scheduled here, so the draw's sync cannot wait here for the open dependency.
        ASSERT_FALSE(GetGeometryJobSlots().GetSlot(job.handle).scheduled);
        Draw(job);
        EXPECT_TRUE(WritesAndDraws().empty());

        ReleaseRenderThread();
        // Completed through a copy: the job reads s_Dependency while the completion clears its fence.
        JobFence completion = s_Dependency;
        CompleteManualJobFence(completion);
        const std::vector<std::string> expected = {"render BeginBufferWrite(8,6)", "render BeginBufferWrite(4,4)",
            "render EndBufferWrite bbbbcc", "render EndBufferWrite dddd", "DrawBuffers 4 4"};
        EXPECT_EQ(expected, RealCalls());
        EXPECT_EQ(0, s_RanBeforeDependency.load());
        // The job has run: nothing reads the fence now.
        s_Dependency.Clear();
    }

    // With nothing to wait for the job starts at once: scheduled on the recording thread, its writes
    // staged through the client and shipped before the draw.
    TEST_F(GfxDeviceClientJobsConcurrent, AJobWithNothingToWaitForRunsAtOnce)
    {
        JobFence done = CreateManualJobFence();
        CompleteManualJobFence(done);
        for (const JobFence& dependency : {JobFence(), done})
        {
            HoldRenderThread();
            const AsyncGeometryJob job = MakeJob(dependency);
            device->ScheduleAsyncJob(job);
            EXPECT_TRUE(GetGeometryJobSlots().GetSlot(job.handle).scheduled);
            Draw(job);
            EXPECT_FALSE(GetGeometryJobSlots().GetSlot(job.handle).scheduled);
            ReleaseRenderThread();
            const std::vector<std::string> expected = {"render BeginBufferWrite(8,6)", "render EndBufferWrite bbbbcc",
                "render BeginBufferWrite(4,4)", "render EndBufferWrite dddd", "DrawBuffers 4 4"};
            EXPECT_EQ(expected, RealCalls());
            s_JobsDevice->ClearCalls();
        }
    }

    // Batch rendering jobs are recorded with their records; once the render thread has scheduled
    // them, a sync on the recording thread records the wait for the render thread, and the frame's
    // handle sync reaches the jobs nothing synced.
    TEST_F(GfxDeviceClientJobsConcurrent, BatchRenderingJobsRunThroughTheRenderThread)
    {
        HoldRenderThread();
        GeometryJobSlots& slots = GetGeometryJobSlots();
        GeometryJobOutput outputs[2] = {};
        const int32_t first = slots.AllocateHandle();
        const int32_t second = slots.AllocateHandle();
        const GeometryJobBufferWrite records[2] = {{first, &outputs[0], vertices, 0, 3, nullptr, 0, 0},
            {second, &outputs[1], indices, 16, 2, nullptr, 0, 0}};
        device->AddBatchRenderingJobs(&WriteBatchVertices, records, 2);
        EXPECT_FALSE(slots.GetSlot(first).scheduled);
        EXPECT_TRUE(WritesAndDraws().empty());
        ReleaseRenderThread();
        std::vector<std::string> expected = {"render BeginBufferWrite(0,3)", "render BeginBufferWrite(16,2)"};
        EXPECT_EQ(expected, RealCalls());

        int32_t handle = first;
        device->SyncAsyncJob(handle);
        EXPECT_EQ(-1, handle);
        expected.push_back("render EndBufferWrite ccc");
        EXPECT_EQ(expected, RealCalls());
        slots.ResetHandles(*device);
        expected.push_back("render EndBufferWrite cc");
        EXPECT_EQ(expected, RealCalls());
    }
}
