#include "Modules/Oknet/OknetUtility.h"

#include <atomic>
#include <mutex>
#if defined(__linux__)
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "Runtime/Profiler/ProfilerManager.h"

namespace
{
    std::atomic<Oknet::TimeSource> s_OknetTimeSource{nullptr};
    std::once_flag s_OknetProcessFenceOnce;
}

std::atomic<bool> Oknet::g_ProcessFenceEnabled{false};

void Oknet::EnableProcessFence()
{
#if defined(__linux__) && defined(SYS_membarrier)
    std::call_once(s_OknetProcessFenceOnce, [] {
        const long supported = syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0);
        if (supported < 0 || (supported & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0)
            return;
        if (syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0) != 0)
            return;
        g_ProcessFenceEnabled.store(true, std::memory_order_release);
    });
#endif
}

void Oknet::ProcessFence()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
#if defined(__linux__) && defined(SYS_membarrier)
    if (ProcessFenceEnabled())
        syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0);
#endif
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
