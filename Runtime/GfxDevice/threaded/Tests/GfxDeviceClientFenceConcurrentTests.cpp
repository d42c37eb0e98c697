// GPU fences handed to the threaded client: a fence command waiting for the render thread holds its
// fence, so the record is neither pooled nor its device fence released while the device still
// writes it.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GPUFence.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Threads/Semaphore.h"
#include "Testing/RecordingGfxDevice.h"
#include "Testing/ScopedThreadedGfxDevice.h"

namespace
{
    // Binds fences to frame 77 once the test opens the gate, and logs the device fences released;
    // every frame has completed.
    class FenceGateDevice : public RecordingGfxDevice
    {
    public:
        void SetFrameFenceBase(GPUFence* fence) override
        {
            gate.WaitForSignal();
            fence->frameFence.value.store(77);
        }
        void WaitOnGPUFence(GPUFence*, int) override { gate.WaitForSignal(); }
        void ReleaseGPUFence(uint64_t value) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            released.push_back(value);
        }
        std::vector<uint64_t> Released()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return released;
        }

        Semaphore gate;
        std::mutex mutex;
        std::vector<uint64_t> released;
    };

    FenceGateDevice* s_FenceGateDevice = nullptr;
    GfxDevice* MakeFenceGateDevice(int)
    {
        s_FenceGateDevice = LUDEX_NEW(FenceGateDevice, kMemGfxDevice)();
        return s_FenceGateDevice;
    }

    TEST(GfxDeviceClientFenceConcurrent, AFenceCommandKeepsItsFenceUntilTheRenderThreadHasRunIt)
    {
        ScopedThreadedGfxDevice client(&MakeFenceGateDevice);
        GfxDevice* device = client.Get();
        ASSERT_NE(nullptr, device);
        GPUFenceManager::Create();
        GPUFenceManager& manager = *GPUFenceManager::Get();
        for (const bool wait : {false, true})
        {
            // A command buffer's fence that has passed once: the buffer's reference is the last.
            GPUFence* fence = manager.CreateFence(0);
            GPUFenceManager::Retain(fence);
            fence->frameFence.value.store(5);
            manager.Update();
            ASSERT_EQ(1, fence->refCount.load()) << wait;
            // Run again, then let go while the render thread has not reached the command yet.
            if (wait)
                device->WaitOnGPUFence(fence, 2);
            else
                device->SetFrameFenceBase(fence);
            GPUFenceManager::Release(fence);
            EXPECT_EQ(1, fence->refCount.load()) << wait;
            EXPECT_TRUE(s_FenceGateDevice->Released().empty()) << wait;
            s_FenceGateDevice->gate.Signal();
            device->AcquireThreadOwnership();
            device->ReleaseThreadOwnership();
            EXPECT_EQ(0, fence->refCount.load()) << wait;
            // Released once, with the value the device wrote.
            const std::vector<uint64_t> released = s_FenceGateDevice->Released();
            EXPECT_EQ(std::vector<uint64_t>{wait ? 5u : 77u}, released) << wait;
            std::lock_guard<std::mutex> lock(s_FenceGateDevice->mutex);
            s_FenceGateDevice->released.clear();
        }
        GPUFenceManager::Destroy();
    }
}
