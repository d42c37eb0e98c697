// The elapsed-time source of loading: the preload manager's per-frame budget, its operation
// timings and the time-sliced integration all read it. It is the platform's monotonic clock
// unless replaced (tests drive a clock of their own to check budgets by arithmetic).
#pragma once

#include <cstdint>

typedef uint64_t (*PreloadTicksFunction)(void* userData);

uint64_t GetPreloadTicks();
double GetPreloadNanosecondsPerTick();
// ticks x (nanoseconds per tick) / 1,000,000.
double PreloadTicksToMilliseconds(uint64_t ticks);
// The same, rounded to the nearest integer (the form compared with a budget).
int64_t PreloadTicksToRoundedMilliseconds(uint64_t ticks);

// Replaces the source (null function: the platform clock again). Set while nothing is loading.
void SetPreloadClock(PreloadTicksFunction function, void* userData, double nanosecondsPerTick);
