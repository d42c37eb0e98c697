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

// Ticks times a ratio give nanoseconds. Two copies are kept, as the time base is read twice at
// start-up: one for the engine's timing, one for the unused-asset report; both are 1 here.
double GetTicksToNanosecondsRatio();
double GetUnloadReportTicksToNanosecondsRatio();

// Seconds since the clock was first read: the wall-clock time less the system's boot time, less
// that value at the first read. The boot time is asked again only when 33,001 microseconds or
// more have passed since the last time it was asked. Callable from any thread.
double GetSecondsSinceStart();

// Where GetSecondsSinceStart reads the wall clock and the boot time, each as seconds and
// microseconds. Null restores the system's; setting them starts the clock again.
struct SecondsSinceStartSources
{
    void (*wallClock)(int64_t& seconds, int64_t& microseconds);
    void (*bootTime)(int64_t& seconds, int64_t& microseconds);
};
void SetSecondsSinceStartSources(const SecondsSinceStartSources* sources);
