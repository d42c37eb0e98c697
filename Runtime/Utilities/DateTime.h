// Calendar time as 100-nanosecond ticks since 0001-01-01 00:00 (the managed runtime's scale).
#pragma once

#include <cstdint>

struct DateTime
{
    static constexpr int64_t kTicksPerSecond = 10000000;
    static constexpr int64_t kUnixEpochTicks = 621355968000000000LL;

    int64_t ticks;

    constexpr DateTime() : ticks(0) {}
    explicit constexpr DateTime(int64_t t) : ticks(t) {}

    // The current wall-clock time.
    static DateTime Now();
    static constexpr DateTime FromUnixSeconds(int64_t seconds)
    {
        return DateTime(seconds * kTicksPerSecond + kUnixEpochTicks);
    }
    // Whole seconds since the Unix epoch, truncated.
    constexpr int64_t ToUnixSeconds() const { return (ticks - kUnixEpochTicks) / kTicksPerSecond; }

    friend constexpr bool operator==(DateTime a, DateTime b) { return a.ticks == b.ticks; }
    friend constexpr bool operator<(DateTime a, DateTime b) { return a.ticks < b.ticks; }
};
