/*
 * Asks the operating system for the processor count and the memory size, and returns 0 or less
 * when it gives no usable answer.
 */
#include "Runtime/Utilities/SystemInfo.h"

#include <atomic>
#include <sched.h>
#include <unistd.h>

namespace SystemInfo
{
    int GetProcessorCount()
    {
        // Zero means not yet known. Threads racing here may each run the query, and relaxed order
        // is enough because the number guards no other data.
        static std::atomic<int> s_Cached{0};
        int cached = s_Cached.load(std::memory_order_relaxed);
        if (cached > 0)
            return cached;
        int count = 0;
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof(set), &set) == 0)
            count = CPU_COUNT(&set);
        if (count <= 0)
            count = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
        if (count > 0)
            s_Cached.store(count, std::memory_order_relaxed);
        return count;
    }

    int32_t GetPhysicalMemoryMB()
    {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        if (pages <= 0 || pageSize <= 0)
            return 0;
        const uint64_t bytes = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
        return static_cast<int32_t>(bytes >> 20);
    }
}
