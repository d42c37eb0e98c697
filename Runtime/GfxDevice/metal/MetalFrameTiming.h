// Frame timings of the Metal device: the present operation stores the CPU times of each presented
// frame, the command buffers' completion handlers their GPU durations (MetalGpuTimes), and the
// buffered manager asks for a record once per frame.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/FrameTimingManager.h"

class FrameTimingManagerMetal : public FrameTimingManagerBuffered
{
public:
    float GetVSyncsPerSecond() override;
    // Called by present with the times of the frame (100-nanosecond ticks since 1970-01-01).
    void OnFramePresented(uint64_t presentCalledTicks, uint64_t frameCompleteTicks);
    void SetDynamicResolution(float widthScale, float heightScale, uint32_t syncInterval);

    // Now in 100-nanosecond ticks since 1970-01-01.
    static uint64_t NowTicks();

protected:
    void FillFrameTiming(FrameTimingRecord& record) override;

private:
    uint64_t m_LastCompleteTicks = 0;
    uint64_t m_PresentCalledTicks = 0;
    uint64_t m_FrameCompleteTicks = 0;
    float m_HeightScale = 0.0f;
    float m_WidthScale = 0.0f;
    uint32_t m_SyncInterval = 0;
    double m_GpuSecondsMain = 0.0;
    double m_GpuSecondsEarlyCompute = 0.0;
};
