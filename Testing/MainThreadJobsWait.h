// Test support: polls a condition, running the background queue's main-thread jobs between polls,
// until it holds or the time is up.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "Runtime/Jobs/BackgroundJobQueue.h"

inline bool WaitUntil(const std::function<bool()>& condition, double seconds = 10.0)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        if (BackgroundJobQueue* queue = GetBackgroundJobQueue())
            queue->ExecuteMainThreadJobs();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
