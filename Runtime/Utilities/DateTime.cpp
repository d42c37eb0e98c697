#include "Runtime/Utilities/DateTime.h"

#include <sys/time.h>

DateTime DateTime::Now()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    return DateTime(int64_t(tv.tv_usec) * 10 + int64_t(tv.tv_sec) * kTicksPerSecond + kUnixEpochTicks);
}
