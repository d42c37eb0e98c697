// A recording device whose frame fences pass up to a value the test sets, installed as both device
// globals for the test's lifetime.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "Testing/RecordingGfxDevice.h"

class GPUFenceTestDevice : public RecordingGfxDevice
{
public:
    bool HasFrameFenceCompleted(uint64_t fenceValue) override { return fenceValue <= completedUpTo.load(); }
    void ReleaseGPUFence(uint64_t fenceValue) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        released.push_back(fenceValue);
    }

    std::atomic<uint64_t> completedUpTo{0};
    std::mutex mutex;
    std::vector<uint64_t> released;
};

GPUFenceTestDevice& InstallGPUFenceTestDevice();
