// The two frame numbers the Metal device's memory reuse follows: the frame being recorded
// (advanced after every frame submission) and the last frame whose command buffer the GPU has
// completed (written by the completion handler on the GPU timeline's thread).
#pragma once

#include <atomic>
#include <cstdint>

// Frames count from 1, so that no frame looks completed before its command buffer is (0 is "none").
struct MetalFrameCounters
{
    std::atomic<int32_t> frameIndex{1};
    std::atomic<int32_t> lastCompletedFrame{0};
};

MetalFrameCounters& GetMetalFrameCounters();

inline int32_t GetMetalFrameIndex()
{
    return GetMetalFrameCounters().frameIndex.load(std::memory_order_acquire);
}

inline int32_t GetMetalLastCompletedFrame()
{
    return GetMetalFrameCounters().lastCompletedFrame.load(std::memory_order_acquire);
}

// Memory last used in the frame may be used again: a later frame has completed on the GPU.
inline bool IsMetalFrameCompleted(int32_t frame)
{
    return frame < GetMetalLastCompletedFrame();
}
