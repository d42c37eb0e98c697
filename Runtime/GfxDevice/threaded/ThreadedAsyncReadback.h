// The recording thread's stand-in for the real device's asynchronous readback object, which only
// the render thread may touch. The render thread mirrors the real status back after each action.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDevice.h"

struct ThreadedAsyncReadbackData : GfxAsyncReadbackData
{
    GfxAsyncReadbackData* real = nullptr;
    // Requests submitted so far; the recording thread's own.
    uint32_t requestSerial = 0;
    // The last request the render thread acted on, stored after the status beside it.
    std::atomic<int32_t> processedSerial{-1};
    std::atomic<int32_t> mirroredStatus{kStatusNotStarted};
};

// The 56-byte request travels in the stream.
constexpr uint32_t kAsyncReadbackDescSize = 56;
