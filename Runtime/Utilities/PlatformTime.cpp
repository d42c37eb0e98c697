/*
 * Provides a monotonic nanosecond count, which an installed tick source can replace, and an uptime
 * worked out from the wall clock and the boot time. The sources, the cached boot time and the
 * start value are process-wide and shared without a lock, through atomics and a 16-byte
 * compare-and-swap. A node registered during static initialisation makes the start-up pass take
 * the first uptime reading.
 */
#include "Runtime/Utilities/PlatformTime.h"

#include <atomic>
#include <ctime>
#include <sys/time.h>

#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    std::atomic<TickSource> s_TickSource{nullptr};

    void SystemWallClock(int64_t& seconds, int64_t& microseconds)
    {
        timeval now;
        gettimeofday(&now, nullptr);
        seconds = now.tv_sec;
        microseconds = now.tv_usec;
    }

    // The wall-clock time at which the system started: the real-time clock less the time since boot.
    void SystemBootTime(int64_t& seconds, int64_t& microseconds)
    {
        timespec real, sinceBoot;
        clock_gettime(CLOCK_REALTIME, &real);
        clock_gettime(CLOCK_BOOTTIME, &sinceBoot);
        int64_t nanoseconds = (int64_t(real.tv_sec) - int64_t(sinceBoot.tv_sec)) * 1000000000ll +
            (int64_t(real.tv_nsec) - int64_t(sinceBoot.tv_nsec));
        seconds = nanoseconds / 1000000000ll;
        microseconds = (nanoseconds % 1000000000ll) / 1000;
        // Division truncates towards zero, so a negative difference leaves a negative remainder.
        // Borrowing a second restores 0..999999: -1.5 s becomes -2 s and 500000 microseconds.
        if (microseconds < 0)
        {
            microseconds += 1000000;
            --seconds;
        }
    }

    const SecondsSinceStartSources kSystemSources = {&SystemWallClock, &SystemBootTime};
    std::atomic<const SecondsSinceStartSources*> s_Sources{&kSystemSources};

    // The last boot-time query: its wall-clock time in microseconds (high half) and the boot time
    // in microseconds (low half); 0 before the first query. Read and replaced as one 16-byte value.
    typedef unsigned __int128 Word;
    Word s_BootCache = 0;
    // The uptime of the first read; valid once the state is 2.
    std::atomic<int> s_StartState{0};  // 0 unknown, 1 being stored, 2 known
    double s_StartUptime = 0;

    Word LoadCache()
    {
        // Swapping 0 for 0 changes nothing but returns the whole value atomically; a plain 16-byte
        // read could mix halves of two stores.
        return __sync_val_compare_and_swap(&s_BootCache, Word(0), Word(0));
    }

    void StoreCache(Word value)
    {
        Word seen = LoadCache();
        while (!__sync_bool_compare_and_swap(&s_BootCache, seen, value))
            seen = LoadCache();
    }
}

uint64_t GetHighPrecisionTicks()
{
    // The source is loaded once, so a concurrent reset to null cannot fall between the test and
    // the call.
    if (TickSource source = s_TickSource.load(std::memory_order_acquire))
        return source();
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

void SetTickSource(TickSource source)
{
    s_TickSource.store(source, std::memory_order_release);
}

double GetTicksToNanosecondsRatio()
{
    return 1.0;
}

double GetUnloadReportTicksToNanosecondsRatio()
{
    return 1.0;
}

double GetSecondsSinceStart()
{
    const SecondsSinceStartSources* sources = s_Sources.load(std::memory_order_acquire);
    int64_t nowSeconds = 0, nowMicroseconds = 0;
    sources->wallClock(nowSeconds, nowMicroseconds);
    const int64_t now = nowSeconds * 1000000 + nowMicroseconds;

    const Word cache = LoadCache();
    const int64_t queried = int64_t(uint64_t(cache >> 64));
    int64_t boot = int64_t(uint64_t(cache));
    // A wall clock set back before the last query would otherwise keep the old boot time in use
    // until it caught up, so that case asks again too.
    if (cache == 0 || now - queried >= 33001 || now < queried)
    {
        int64_t bootSeconds = 0, bootMicroseconds = 0;
        sources->bootTime(bootSeconds, bootMicroseconds);
        boot = bootSeconds * 1000000 + bootMicroseconds;
        // The casts to uint64_t keep a negative boot time from sign-extending into the high half.
        StoreCache((Word(uint64_t(now)) << 64) | Word(uint64_t(boot)));
    }

    int64_t seconds = nowSeconds - boot / 1000000;
    int64_t microseconds = nowMicroseconds - boot % 1000000;
    // Borrows a second when the boot time's fraction is larger: 10.2 s less 3.7 s gives 7 and
    // -500000, then 6 and 500000.
    if (microseconds < 0)
    {
        microseconds += 1000000;
        --seconds;
    }
    const double uptime = double(seconds) + double(microseconds) * 0.000001;

    int expected = 0;
    // One caller wins the change from 0 to 1 and stores the start value; the others spin until the
    // state is 2, so none reads it before it is written.
    if (s_StartState.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
    {
        s_StartUptime = uptime;
        s_StartState.store(2, std::memory_order_release);
    }
    while (s_StartState.load(std::memory_order_acquire) != 2)
    {
    }
    return uptime - s_StartUptime;
}

void SetSecondsSinceStartSources(const SecondsSinceStartSources* sources)
{
    // The pointer is kept, not the struct, so the sources must outlive their use. The cached boot
    // time and start value came from the former sources and are dropped.
    s_Sources.store(sources ? sources : &kSystemSources, std::memory_order_release);
    StoreCache(0);
    s_StartState.store(0, std::memory_order_release);
}

namespace
{
    // Start-up reads the clock once, which fixes its start value.
    void FixSecondsSinceStart(void*)
    {
        GetSecondsSinceStart();
    }
    // The very low order places this reading before nodes of higher order, so the time their
    // initialisers take is counted.
    RegisterRuntimeInitializeAndCleanup s_SecondsSinceStartNode(&FixSecondsSinceStart, nullptr, -1000000);
}
