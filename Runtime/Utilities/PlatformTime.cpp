#include "Runtime/Utilities/PlatformTime.h"

#include <ctime>

uint64_t GetHighPrecisionTicks()
{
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
