// The platform's monotonic clock: the one time base of the engine. It reads the system's monotonic
// clock unless a tick source is installed (a virtual clock for headless runs and tests).
#pragma once

#include <cstdint>

// Raw monotonic tick count (nanoseconds on this platform).
uint64_t GetHighPrecisionTicks();
// Converts ticks to seconds.
double TicksToSeconds(uint64_t ticks);
// Monotonic time in seconds.
double GetPlatformTimeSeconds();

// Replaces the system clock as the source of ticks (nanoseconds, never decreasing); null restores
// the system clock. Callable from any thread.
typedef uint64_t (*TickSource)();
void SetTickSource(TickSource source);
