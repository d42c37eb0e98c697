#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/GPUFence.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Tests/GPUFenceTestDevice.h"

// Fences created, bound and released on one thread while another polls them, as the main and the
// render thread do: every fence passes exactly once and the pools stay small.
TEST(GPUFenceConcurrent, FencesCreatedWhileTheDeviceThreadPollsAllPassOnce)
{
    GPUFenceTestDevice& device = InstallGPUFenceTestDevice();
    {
        GPUFenceManager manager;
        std::atomic<bool> stop{false};
        std::thread poller([&] {
            while (!stop.load())
                manager.Update();
        });
        const int count = 2000;
        // Each held fence with the completions it had when created: it has passed once they change.
        std::vector<std::pair<GPUFence*, int32_t>> held;
        for (int i = 1; i <= count; ++i)
        {
            GPUFence* fence = manager.CreateFence(i & 1);
            fence->refCount.fetch_add(1);
            // Unbound, it cannot pass before its count is taken.
            held.push_back({fence, fence->completions.load()});
            fence->frameFence.value = uint64_t(i);
            device.completedUpTo = uint64_t(i);
            // Holders let go of the fences seen passing.
            if (held.size() >= 8)
            {
                for (const auto& h : held)
                {
                    while (h.first->completions.load() == h.second)
                        std::this_thread::yield();
                    manager.ReleaseFence(h.first);
                }
                held.clear();
            }
        }
        for (const auto& h : held)
        {
            while (h.first->completions.load() == h.second)
                std::this_thread::yield();
            manager.ReleaseFence(h.first);
        }
        stop = true;
        poller.join();
        std::lock_guard<std::mutex> lock(device.mutex);
        EXPECT_EQ(size_t(count), device.released.size());
        EXPECT_LE(manager.GetAllocatedCount(0) + manager.GetAllocatedCount(1), 64 + 16);
    }
    DestroyGfxDevice();
}
