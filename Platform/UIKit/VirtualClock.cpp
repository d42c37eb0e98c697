/*
 * Holds a nanosecond counter that changes only through Install and Advance, and lends the platform
 * clock a function that reads it. The counter and the installed flag are separate atomics.
 */
#include "Platform/UIKit/VirtualClock.h"

#include <atomic>

#include "Runtime/Utilities/PlatformTime.h"

namespace
{
    std::atomic<uint64_t> s_Ticks{0};
    std::atomic<bool> s_Installed{false};

    uint64_t VirtualTicks()
    {
        return s_Ticks.load(std::memory_order_acquire);
    }
}

namespace plat
{
    void VirtualClock::Install(uint64_t startNanoseconds)
    {
        // The start value goes in before the tick source is switched, so the first read through
        // VirtualTicks sees it and not the count left by an earlier run.
        s_Ticks.store(startNanoseconds, std::memory_order_release);
        s_Installed.store(true, std::memory_order_release);
        SetTickSource(&VirtualTicks);
    }

    void VirtualClock::Uninstall()
    {
        SetTickSource(nullptr);
        s_Installed.store(false, std::memory_order_release);
    }

    bool VirtualClock::IsInstalled()
    {
        return s_Installed.load(std::memory_order_acquire);
    }

    void VirtualClock::Advance(uint64_t nanoseconds)
    {
        s_Ticks.fetch_add(nanoseconds, std::memory_order_acq_rel);
    }

    uint64_t VirtualClock::Now()
    {
        return s_Ticks.load(std::memory_order_acquire);
    }

    double CurrentTimeSeconds()
    {
        return GetPlatformTimeSeconds();
    }
}
