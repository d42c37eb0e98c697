// Geometry jobs fill device buffers on worker threads; each is named by a small handle. The device
// syncs the handles given out in a frame at the frame's sync point.
#pragma once

#include <atomic>
#include <cstdint>

class GfxDevice;

class GeometryJobSlots
{
public:
    GeometryJobSlots() : m_NextHandle(0), m_PendingFence(0) {}

    // A new handle. On the main thread it first waits for the fence of the previous frame's jobs.
    int32_t AllocateHandle();
    // Hands the number of handles given out since the last sync to the device, and starts again at 0.
    void ResetHandles(GfxDevice& device);
    // Stores the device's CPU fence; the next frame's first handle waits for it.
    void IssueFence(GfxDevice& device);

    uint32_t GetPendingFence() const { return m_PendingFence; }
    int32_t GetHandleCount() const { return m_NextHandle.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> m_NextHandle;
    uint32_t m_PendingFence;
};

GeometryJobSlots& GetGeometryJobSlots();
