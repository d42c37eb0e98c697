/*
 * Keeps one process-wide clock override in an atomic pointer and falls back to engine startup time
 * in milliseconds while that pointer is null.
 */
#include "Modules/Oknet/OknetUtility.h"

#include <atomic>

#include "Runtime/Profiler/ProfilerManager.h"

namespace
{
    std::atomic<Oknet::TimeSource> s_OknetTimeSource{nullptr};
}

uint32_t Oknet::GetTime()
{
    if (TimeSource source = s_OknetTimeSource.load(std::memory_order_acquire))
        return source();
    return uint32_t(uint64_t(GetTimeSinceStartup() * 1000.0));
}

void Oknet::SetTimeSource(TimeSource source)
{
    s_OknetTimeSource.store(source, std::memory_order_release);
}
