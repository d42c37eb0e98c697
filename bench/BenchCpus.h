#pragma once

// The processors this process may run on (its affinity mask, as taskset leaves it).

#include <sched.h>

#include <thread>

inline int BenchAvailableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return CPU_COUNT(&set);
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? int(hardware) : 1;
}

// Spinning ceiling threads need a processor each: with fewer, a spinner burns the time slices the
// others need and a phase takes whole scheduler ticks. Such a ceiling runs on the processors present.
inline int BenchCeilingThreads(int wanted)
{
    const int available = BenchAvailableCpus();
    return wanted < available ? wanted : available;
}
