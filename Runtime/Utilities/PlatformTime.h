// The platform's monotonic clock.
#pragma once

#include <cstdint>

// Raw monotonic tick count (nanoseconds on this platform).
uint64_t GetHighPrecisionTicks();
// Converts ticks to seconds.
double TicksToSeconds(uint64_t ticks);
// Monotonic time in seconds.
double GetPlatformTimeSeconds();
