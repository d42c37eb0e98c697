// The particle geometry buffer pool: growth, misses, replacement at frame boundaries, and the
// device's destruction and shutdown.
#include <gtest/gtest.h>

#include "Modules/ParticleSystem/ParticleSystemGeometryJob.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // A new device of the type as both device globals, with an empty pool.
    template<class Device>
    Device* InstallPoolDevice()
    {
        Device* device = LUDEX_NEW(Device, kMemGfxDevice)();
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        ParticleGeometryBufferPool::Shutdown(*device);
        return device;
    }
}

TEST(ParticleGeometryPool, GrowsByHalvesAndCountsMissesForTheNextFrame)
{
    RecordingGfxDevice* device = InstallPoolDevice<RecordingGfxDevice>();
    // 40,000 bytes do not fit the first buffer: the desired size becomes 1.5^27 truncated.
    EXPECT_EQ(nullptr, ParticleGeometryBufferPool::Acquire(*device, ParticleGeometryBufferPool::kVertex, 40000));
    EXPECT_EQ(56815u, ParticleGeometryBufferPool::GetDesiredSize(ParticleGeometryBufferPool::kVertex));
    ParticleGeometryBufferPool::OnDeviceFrame(*device);
    GfxBuffer* first = ParticleGeometryBufferPool::Acquire(*device, ParticleGeometryBufferPool::kVertex, 40000);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(56815u, first->GetDesc().size);
    // Two more passes in the same frame miss: the desired count becomes 3.
    EXPECT_EQ(nullptr, ParticleGeometryBufferPool::Acquire(*device, ParticleGeometryBufferPool::kVertex, 100));
    EXPECT_EQ(nullptr, ParticleGeometryBufferPool::Acquire(*device, ParticleGeometryBufferPool::kVertex, 100));
    EXPECT_EQ(3u, ParticleGeometryBufferPool::GetDesiredCount(ParticleGeometryBufferPool::kVertex));
    ParticleGeometryBufferPool::Shutdown(*device);
    DestroyGfxDevice();
}

TEST(ParticleGeometryPool, AReplacedBufferIsDeletedAtTheNextFrameBoundary)
{
    RecordingGfxDevice* device = InstallPoolDevice<RecordingGfxDevice>();
    EXPECT_EQ(nullptr, ParticleGeometryBufferPool::Acquire(*device, ParticleGeometryBufferPool::kVertex, 40000));
    device->ClearCalls();
    // The grown buffer replaces the first one, which the last frame's draws may still read.
    ParticleGeometryBufferPool::OnDeviceFrame(*device);
    EXPECT_EQ(0u, device->CountOf("DeleteBuffer"));
    ParticleGeometryBufferPool::OnDeviceFrame(*device);
    EXPECT_EQ(1u, device->CountOf("DeleteBuffer"));
    ParticleGeometryBufferPool::Shutdown(*device);
    DestroyGfxDevice();
}

TEST(ParticleGeometryPool, TheDevicesDestructionReleasesThePool)
{
    RecordingGfxDevice* device = InstallPoolDevice<RecordingGfxDevice>();
    EXPECT_EQ(nullptr, ParticleGeometryBufferPool::Acquire(*device, ParticleGeometryBufferPool::kVertex, 40000));
    ASSERT_EQ(56815u, ParticleGeometryBufferPool::GetDesiredSize(ParticleGeometryBufferPool::kVertex));
    // No buffer of the old device stays in the pool for the next one.
    DestroyGfxDevice();
    EXPECT_EQ(32768u, ParticleGeometryBufferPool::GetDesiredSize(ParticleGeometryBufferPool::kVertex));
}

TEST(ParticleGeometryPool, ShutdownWaitsForTheGPUBeforeDeletingTheBuffers)
{
    RecordingGfxDevice* device = InstallPoolDevice<RecordingGfxDevice>();
    device->SetNextCPUFence(7);
    ASSERT_NE(nullptr, ParticleGeometryBufferPool::Acquire(*device, ParticleGeometryBufferPool::kVertex, 100));
    device->ClearCalls();
    ParticleGeometryBufferPool::Shutdown(*device);
    const std::vector<std::string> calls = device->Calls();
    const auto wait = std::find(calls.begin(), calls.end(), "WaitOnCPUFence(7)");
    const auto firstDelete = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
        return call.rfind("DeleteBuffer", 0) == 0;
    });
    ASSERT_NE(calls.end(), wait);
    EXPECT_EQ(calls.end(), std::find(wait + 1, calls.end(), "WaitOnCPUFence(7)"));
    EXPECT_LT(wait, firstDelete);
    EXPECT_EQ(2u, device->CountOf("DeleteBuffer"));
    // An empty pool has nothing to wait for.
    device->ClearCalls();
    ParticleGeometryBufferPool::Shutdown(*device);
    EXPECT_EQ(0u, device->CountOf("WaitOnCPUFence"));
    DestroyGfxDevice();
}

TEST(ParticleGeometryPool, ADeviceInAnErrorStateGetsNoBufferAndGrowsNothing)
{
    struct InvalidDevice : RecordingGfxDevice
    {
        bool IsValidState() override { return false; }
        bool CanRenderInFrame() override { return false; }
    };
    RecordingGfxDevice* device = InstallPoolDevice<InvalidDevice>();
    EXPECT_EQ(nullptr, ParticleGeometryBufferPool::Acquire(*device, ParticleGeometryBufferPool::kVertex, 100));
    EXPECT_EQ(nullptr, ParticleGeometryBufferPool::Acquire(*device, ParticleGeometryBufferPool::kVertex, 40000));
    EXPECT_EQ(0u, device->CountOf("CreateBuffer"));
    EXPECT_EQ(32768u, ParticleGeometryBufferPool::GetDesiredSize(ParticleGeometryBufferPool::kVertex));
    EXPECT_EQ(1u, ParticleGeometryBufferPool::GetDesiredCount(ParticleGeometryBufferPool::kVertex));
    ParticleGeometryBufferPool::Shutdown(*device);
    DestroyGfxDevice();
}

TEST(ParticleGeometryPool, AMissTakesAWholeFrameBufferThatComesBackAfterTheFrame)
{
    RecordingGfxDevice* device = InstallPoolDevice<RecordingGfxDevice>();
    GfxBuffer* first = ParticleGeometryBufferPool::AcquireFrameBuffer(*device, ParticleGeometryBufferPool::kIndex,
        3000);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(4096u, first->GetSize());
    EXPECT_EQ(1u, GetDynamicFrameBufferCounts(*device).handedOut);
    // Within the frame each miss has a buffer of its own; after it, those buffers serve again.
    GfxBuffer* second = ParticleGeometryBufferPool::AcquireFrameBuffer(*device, ParticleGeometryBufferPool::kIndex,
        3000);
    EXPECT_NE(first, second);
    device->GetDynamicVBO().RecycleChunks();
    const size_t created = device->CountOf("CreateBuffer");
    GfxBuffer* again = ParticleGeometryBufferPool::AcquireFrameBuffer(*device, ParticleGeometryBufferPool::kIndex,
        3000);
    EXPECT_TRUE(again == first || again == second);
    EXPECT_EQ(created, device->CountOf("CreateBuffer"));
    DestroyGfxDevice();
}
