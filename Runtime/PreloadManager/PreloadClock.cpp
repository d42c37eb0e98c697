/*
 * Supplies the tick count and tick length by which loading measures time, from the platform clock
 * or an installed replacement. The replacement's function pointer is the switch that both readers
 * test first.
 */
#include "Runtime/PreloadManager/PreloadClock.h"

#include <atomic>
#include <cmath>

#include "Runtime/Utilities/PlatformTime.h"

namespace
{
    std::atomic<PreloadTicksFunction> g_Function{nullptr};
    std::atomic<void*> g_UserData{nullptr};
    std::atomic<double> g_NanosecondsPerTick{0.0};
}

uint64_t GetPreloadTicks()
{
    if (PreloadTicksFunction f = g_Function.load(std::memory_order_acquire))
        return f(g_UserData.load(std::memory_order_acquire));
    return GetHighPrecisionTicks();
}

double GetPreloadNanosecondsPerTick()
{
    if (g_Function.load(std::memory_order_acquire))
        return g_NanosecondsPerTick.load(std::memory_order_acquire);
    // A billion ticks in seconds equals one tick in nanoseconds: at 10 MHz they last 100 s, and
    // one tick lasts 100 ns.
    static const double platform = TicksToSeconds(1000000000);  // nanoseconds per tick
    return platform;
}

double PreloadTicksToMilliseconds(uint64_t ticks)
{
    return double(ticks) * GetPreloadNanosecondsPerTick() / 1000000.0;
}

int64_t PreloadTicksToRoundedMilliseconds(uint64_t ticks)
{
    return int64_t(std::llround(PreloadTicksToMilliseconds(ticks)));
}

void SetPreloadClock(PreloadTicksFunction function, void* userData, double nanosecondsPerTick)
{
    // The function is stored last, so a thread that sees the new pointer also sees its user data
    // and tick length.
    g_UserData.store(userData, std::memory_order_release);
    g_NanosecondsPerTick.store(nanosecondsPerTick, std::memory_order_release);
    g_Function.store(function, std::memory_order_release);
}
