/*
 * Walks several threads through the same 24 depth descriptions on one device and compares what
 * each was handed. Each thread writes only to its own vectors, so the device and its caches are
 * the shared state, and the vectors are read after the threads have joined.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Runtime/GfxDevice/metal/MetalRenderStates.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"

// Several threads asking for the same new descriptions get one copy each, and one Metal state.
TEST(MetalRenderStateConcurrent, TheFirstLookupFromManyThreadsMakesOneCopy)
{
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    const int kThreads = 4, kStates = 24;
    std::vector<std::vector<const DeviceDepthState*>> seen(kThreads);
    std::vector<std::vector<mtl::DepthStencilState*>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (uint8_t i = 0; i < kStates; ++i)
            {
                // The compare function repeats after nine steps, 0 and 9 both giving 0, so the
                // trailing bytes {i, 0} keep the 24 descriptions distinct.
                const DeviceDepthState* depth = device.CreateDepthState(GfxDepthState{1, uint8_t(i % 9), {i, 0}});
                seen[t].push_back(depth);
                MetalDepthStencilKey key;
                key.depth = depth;
                key.hasDepth = 1;
                made[t].push_back(device.GetDepthStencilState(key).get());
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // Thread 0 serves as the reference.
    for (int t = 1; t < kThreads; ++t)
    {
        EXPECT_EQ(seen[0], seen[t]);
        EXPECT_EQ(made[0], made[t]);
    }
    EXPECT_EQ(size_t(kStates), device.GetRenderStateCaches().depth.GetCount());
    EXPECT_EQ(size_t(kStates), device.GetDepthStencilStateCount());
}
