// Device queries.
#pragma once

#include <cstdint>

namespace SystemInfo
{
    // Processors the system reports (those this process may run on), cached after the first positive answer.
    int GetProcessorCount();
    // Physical memory in megabytes.
    int32_t GetPhysicalMemoryMB();
}
