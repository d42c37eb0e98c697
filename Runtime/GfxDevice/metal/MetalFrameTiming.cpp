/*
 * Combines the CPU times handed over at present with the latest GPU durations into one timing
 * record. OnFramePresented stores the times, reports the frame complete and then keeps its
 * completion time as the base from which FillFrameTiming measures the next frame.
 */
#include "Runtime/GfxDevice/metal/MetalFrameTiming.h"

#include <chrono>

#include "Runtime/GfxDevice/metal/MetalContext.h"

float FrameTimingManagerMetal::GetVSyncsPerSecond()
{
    const MetalShellHooks& shell = GetMetalShellHooks();
    int32_t rate = 0;
    // Without the hook, or when it reports failure, 60 Hz is assumed.
    if (shell.getDisplayRefreshRate == nullptr || !shell.getDisplayRefreshRate(0, &rate))
        return 60.0f;
    return float(rate);
}

void FrameTimingManagerMetal::OnFramePresented(uint64_t presentCalledTicks, uint64_t frameCompleteTicks)
{
    m_PresentCalledTicks = presentCalledTicks;
    m_FrameCompleteTicks = frameCompleteTicks;
    // m_LastCompleteTicks moves on after this call, so a record filled during it measures from the
    // previous frame; moved first, the CPU time would be 0.
    FrameCompleted();
    m_LastCompleteTicks = m_FrameCompleteTicks;
}

void FrameTimingManagerMetal::SetDynamicResolution(float widthScale, float heightScale, uint32_t syncInterval)
{
    m_WidthScale = widthScale;
    m_HeightScale = heightScale;
    m_SyncInterval = syncInterval;
}

uint64_t FrameTimingManagerMetal::NowTicks()
{
    const auto since1970 = std::chrono::system_clock::now().time_since_epoch();
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(since1970).count() / 100);
}

void FrameTimingManagerMetal::FillFrameTiming(FrameTimingRecord& record)
{
    // The GPU durations may still be those of an earlier frame.
    m_GpuSecondsMain = GetMetalGpuTimes().main.load(std::memory_order_relaxed);
    m_GpuSecondsEarlyCompute = GetMetalGpuTimes().compute.load(std::memory_order_relaxed);
    // With no earlier completion, the CPU time runs from this frame's own present call.
    if (m_LastCompleteTicks == 0)
        m_LastCompleteTicks = m_PresentCalledTicks;
    record.presentCalledTicks = m_PresentCalledTicks;
    // 10,000 ticks make a millisecond, so 166,000 ticks give 16.6 ms.
    record.cpuFrameTimeMs = double(m_FrameCompleteTicks - m_LastCompleteTicks) / 10000.0;
    record.frameCompleteTicks = m_FrameCompleteTicks;
    record.gpuFrameTimeMs = (m_GpuSecondsMain + m_GpuSecondsEarlyCompute) * 1000.0;
    record.heightScale = m_HeightScale;
    record.widthScale = m_WidthScale;
    record.syncInterval = m_SyncInterval;
}
