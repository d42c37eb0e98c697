// Whole frame buffers behind a threaded client: the render thread takes a frame's buffers back when
// it reaches that frame's recycling, behind the real device's fence, and leaves a later frame's alone.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Threads/Semaphore.h"
#include "Testing/RecordingGfxDevice.h"
#include "Testing/ScopedThreadedGfxDevice.h"

namespace
{
    // Buffers deleted while the device lives (not by its own release as it goes).
    std::atomic<int> s_BuffersDeletedEarly{0};

    // Notes the thread its fences are made on.
    class RecycleFenceDevice : public RecordingGfxDevice
    {
    public:
        uint32_t InsertCPUFence() override
        {
            fenceThread.store(std::this_thread::get_id());
            return 0;
        }
        void DeleteBuffer(GfxBuffer* buffer) override
        {
            ++s_BuffersDeletedEarly;
            RecordingGfxDevice::DeleteBuffer(buffer);
        }
        std::atomic<std::thread::id> fenceThread{};
    };

    RecycleFenceDevice* s_RecycleFenceDevice = nullptr;
    GfxDevice* MakeRecycleFenceDevice(int)
    {
        s_RecycleFenceDevice = LUDEX_NEW(RecycleFenceDevice, kMemGfxDevice)();
        return s_RecycleFenceDevice;
    }

    // The render thread stops at gate `eventId` until the test opens it.
    Semaphore s_GateReached;
    Semaphore s_Gates[2];
    void StopAtGate(int eventId, void*)
    {
        s_GateReached.Signal();
        s_Gates[eventId].WaitForSignal();
    }

    TEST(GfxDeviceClientFrameBuffersConcurrent, TheRenderThreadRecyclesEachFrameWhenItReachesItsEnd)
    {
        ScopedThreadedGfxDevice client(&MakeRecycleFenceDevice);
        GfxDevice* device = client.Get();
        ASSERT_NE(nullptr, device);
        GfxDevice& real = *s_RecycleFenceDevice;

        device->AcquireThreadOwnership();
        const size_t created = s_RecycleFenceDevice->CountOf("CreateBuffer");
        device->ReleaseThreadOwnership();
        // Frame 0 leaves two vertex buffers and an index buffer free: making a buffer waits for the
        // render thread, which the test stops below.
        for (const uint32_t kind : {kDynamicVBOVertex, kDynamicVBOVertex, kDynamicVBOIndex})
            ASSERT_NE(nullptr, GetDynamicFrameBuffer(*device, kind, 1000).buffer);
        RunFrameSyncPoint(kGfxJobsSyncAlways);
        device->AcquireThreadOwnership();
        device->ReleaseThreadOwnership();
        EXPECT_EQ(3u, GetDynamicFrameBufferCounts(real).free);

        // Frame 1, then frame 2 recorded before the render thread has ended frame 1.
        const DynamicVBOChunkBuffer a = GetDynamicFrameBuffer(*device, kDynamicVBOVertex, 1000);
        const DynamicVBOChunkBuffer b = GetDynamicFrameBuffer(*device, kDynamicVBOIndex, 100);
        ASSERT_NE(nullptr, a.buffer);
        ASSERT_NE(nullptr, b.buffer);
        device->InsertCustomMarkerCallback(&StopAtGate, 0, nullptr, 0);
        RunFrameSyncPoint(kGfxJobsSyncAlways);
        const DynamicVBOChunkBuffer c = GetDynamicFrameBuffer(*device, kDynamicVBOVertex, 1000);
        EXPECT_NE(a.buffer, c.buffer);
        device->InsertCustomMarkerCallback(&StopAtGate, 1, nullptr, 0);
        RunFrameSyncPoint(kGfxJobsSyncAlways);
        EXPECT_EQ(3u, GetDynamicFrameBufferCounts(real).handedOut);

        // Past frame 1's end: its two buffers are free, frame 2's is still out.
        s_GateReached.WaitForSignal();
        s_Gates[0].Signal();
        s_GateReached.WaitForSignal();
        DynamicFrameBufferCounts counts = GetDynamicFrameBufferCounts(real);
        EXPECT_EQ(2u, counts.free);
        EXPECT_EQ(1u, counts.handedOut);
        EXPECT_EQ(0u, counts.waiting);
        EXPECT_NE(std::thread::id(), s_RecycleFenceDevice->fenceThread.load());
        EXPECT_NE(std::this_thread::get_id(), s_RecycleFenceDevice->fenceThread.load());
        const DynamicVBOChunkBuffer d = GetDynamicFrameBuffer(*device, kDynamicVBOVertex, 1000);
        EXPECT_EQ(a.buffer, d.buffer);

        // Past frame 2's end: the index buffer and frame 2's are free, frame 3's is out.
        s_Gates[1].Signal();
        device->AcquireThreadOwnership();
        device->ReleaseThreadOwnership();
        counts = GetDynamicFrameBufferCounts(real);
        EXPECT_EQ(2u, counts.free);
        EXPECT_EQ(1u, counts.handedOut);
        EXPECT_EQ(created + 3, s_RecycleFenceDevice->CountOf("CreateBuffer"));

        // The client deletes the buffers handed out through it before the real device goes.
        s_BuffersDeletedEarly = 0;
        client.Destroy();
        EXPECT_EQ(3, s_BuffersDeletedEarly.load());
    }

    // With graphics up the client's frame buffers come from the render buffer manager's pool, as the
    // engine device's do, and go back to it at the client's frame end; the render thread's recycling
    // leaves them alone.
    TEST(GfxDeviceClientFrameBuffersConcurrent, WithGraphicsUpFrameBuffersComeFromTheRenderBufferManager)
    {
        ScopedThreadedGfxDevice client(&MakeRecycleFenceDevice);
        GfxDevice* device = client.Get();
        ASSERT_NE(nullptr, device);
        GfxDevice& real = *s_RecycleFenceDevice;
        InstallDynamicFrameBufferSource();

        const DynamicVBOChunkBuffer first = GetDynamicFrameBuffer(*device, kDynamicVBOVertex, 1000);
        ASSERT_NE(nullptr, first.buffer);
        EXPECT_EQ(1u, GetDynamicFrameBufferCounts(real).handedOut);
        RunFrameSyncPoint(kGfxJobsSyncAlways);
        device->AcquireThreadOwnership();
        device->ReleaseThreadOwnership();
        const DynamicFrameBufferCounts counts = GetDynamicFrameBufferCounts(real);
        EXPECT_EQ(0u, counts.handedOut + counts.waiting + counts.free);
        GfxBuffer* pooled = GetRenderBufferManager().GetTempGfxBuffer(65536, kGfxBufferTargetVertex, 0, 2);
        EXPECT_EQ(first.buffer, pooled);
        GetRenderBufferManager().ReleaseTempGfxBuffer(pooled);
        EXPECT_EQ(first.buffer, GetDynamicFrameBuffer(*device, kDynamicVBOVertex, 1000).buffer);

        // The client's buffers go with it, those out and those in the pool.
        RunFrameSyncPoint(kGfxJobsSyncAlways);
        UninstallDynamicFrameBufferSource();
        DestroyRenderBufferManager();
        client.Destroy();
    }
}
