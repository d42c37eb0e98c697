#include "Runtime/Utilities/PlatformTime.h"

#include <atomic>
#include <ctime>

namespace
{
    std::atomic<TickSource> s_TickSource{nullptr};
}

uint64_t GetHighPrecisionTicks()
{
    if (TickSource source = s_TickSource.load(std::memory_order_acquire))
        return source();
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

double TicksToSeconds(uint64_t ticks)
{
    return static_cast<double>(ticks) * 1e-9;
}

double GetPlatformTimeSeconds()
{
    return TicksToSeconds(GetHighPrecisionTicks());
}

void SetTickSource(TickSource source)
{
    s_TickSource.store(source, std::memory_order_release);
}
