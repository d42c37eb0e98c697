// CPU and GPU timings of the last three presented frames. The base manager measures nothing (for
// devices without timing support); the buffered manager keeps a three-frame ring that a concrete
// device fills once per presented frame, and hands out consistent copies of it.
#pragma once

#include <cstdint>

#include "Runtime/Threads/Mutex.h"

struct FrameTimingRecord
{
    uint64_t presentCalledTicks;  // 100-nanosecond ticks since 1970-01-01
    double cpuFrameTimeMs;
    uint64_t frameCompleteTicks;
    double gpuFrameTimeMs;
    float heightScale;
    float widthScale;
    uint32_t syncInterval;
};

class FrameTimingManager
{
public:
    enum
    {
        kMaxFrames = 3,
    };

    FrameTimingManager();
    virtual ~FrameTimingManager() = default;
    FrameTimingManager(const FrameTimingManager&) = delete;
    FrameTimingManager& operator=(const FrameTimingManager&) = delete;

    virtual void CaptureFrameTimings() {}
    virtual void CaptureFrameTimings(uint32_t /*maxFrames*/) {}
    virtual float GetVSyncsPerSecond() { return 0.0f; }
    virtual uint64_t GetCpuTimerFrequency() { return 0; }
    virtual uint64_t GetGpuTimerFrequency() { return 0; }

    // Copies up to count captured frames, newest first; answers how many were copied.
    uint32_t GetLatestTimings(uint32_t count, FrameTimingRecord* out) const;
    uint32_t GetCapturedCount() const { return m_CapturedCount; }
    const FrameTimingRecord& GetCapturedFrame(int index) const { return m_CapturedFrames[index]; }

protected:
    FrameTimingRecord m_CapturedFrames[kMaxFrames];
    uint32_t m_CapturedCount;
};

class FrameTimingManagerBuffered : public FrameTimingManager
{
public:
    FrameTimingManagerBuffered();

    void CaptureFrameTimings() override { CaptureFrameTimings(kMaxFrames); }
    // Copies the ring newest first; the captured count is the smaller of the frames seen and maxFrames.
    void CaptureFrameTimings(uint32_t maxFrames) override;

    // Called by the device once per presented frame: the next ring record gets the frame that ended.
    void FrameCompleted();

protected:
    // Writes the record of the frame that just ended.
    virtual void FillFrameTiming(FrameTimingRecord& record) = 0;

private:
    FrameTimingRecord m_Ring[kMaxFrames];
    uint32_t m_RingIndex;
    uint32_t m_FilledCount;
    Mutex m_Lock;
};
