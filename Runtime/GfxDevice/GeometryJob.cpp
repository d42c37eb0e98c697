#include "Runtime/GfxDevice/GeometryJob.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

int32_t GeometryJobSlots::AllocateHandle()
{
    if (IsGfxMainThread() && m_PendingFence != 0)
    {
        GetGfxDevice().WaitOnCPUFence(m_PendingFence);
        m_PendingFence = 0;
    }
    return m_NextHandle.fetch_add(1, std::memory_order_relaxed);
}

void GeometryJobSlots::ResetHandles(GfxDevice& device)
{
    device.SyncAsyncJobCount(m_NextHandle.exchange(0, std::memory_order_relaxed));
}

void GeometryJobSlots::IssueFence(GfxDevice& device)
{
    m_PendingFence = device.InsertCPUFence();
}

GeometryJobSlots& GetGeometryJobSlots()
{
    static GeometryJobSlots s_Slots;
    return s_Slots;
}
