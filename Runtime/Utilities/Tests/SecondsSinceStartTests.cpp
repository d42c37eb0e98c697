// The seconds-since-start clock: wall clock less boot time, the boot time asked again only after
// 33,001 microseconds, the start value fixed by the first read, and the microsecond borrow.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Utilities/PlatformTime.h"

namespace
{
    std::atomic<int64_t> g_NowMicroseconds{0};
    std::atomic<int64_t> g_BootMicroseconds{0};
    std::atomic<int> g_BootQueries{0};

    void WallClock(int64_t& seconds, int64_t& microseconds)
    {
        const int64_t now = g_NowMicroseconds.load();
        seconds = now / 1000000;
        microseconds = now % 1000000;
    }

    void BootTime(int64_t& seconds, int64_t& microseconds)
    {
        g_BootQueries.fetch_add(1);
        const int64_t boot = g_BootMicroseconds.load();
        seconds = boot / 1000000;
        microseconds = boot % 1000000;
    }

    const SecondsSinceStartSources kSources = {&WallClock, &BootTime};

    class SecondsSinceStartTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            g_NowMicroseconds = 1700000000000000 + 999000;  // 1,700,000,000.999 s
            g_BootMicroseconds = 1699990000000000 + 250000;
            g_BootQueries = 0;
            SetSecondsSinceStartSources(&kSources);
        }
        void TearDown() override { SetSecondsSinceStartSources(nullptr); }
    };

    class SecondsSinceStartConcurrent : public SecondsSinceStartTest
    {
    };
}

TEST_F(SecondsSinceStartTest, BootTimeIsAskedAgainOnlyAfter33001Microseconds)
{
    EXPECT_EQ(0.0, GetSecondsSinceStart()) << "the first read fixes the start";
    EXPECT_EQ(1, g_BootQueries.load());

    struct Step
    {
        int64_t advanceMicroseconds;
        int queries;
    };
    // Measured from the last query: 33,000 reuses it, 33,001 asks again.
    const Step steps[] = {{10000, 1}, {23000, 1}, {1, 2}, {33000, 2}, {1, 3}};
    int64_t elapsed = 0;
    for (const Step& step : steps)
    {
        g_NowMicroseconds += step.advanceMicroseconds;
        elapsed += step.advanceMicroseconds;
        EXPECT_NEAR(double(elapsed) * 1e-6, GetSecondsSinceStart(), 1e-9);
        EXPECT_EQ(step.queries, g_BootQueries.load()) << "after " << elapsed << " us";
    }
}

TEST_F(SecondsSinceStartTest, UptimeBorrowsASecondWhenMicrosecondsGoNegative)
{
    GetSecondsSinceStart();
    // A later boot time seen with a cached query: the uptime falls by the boot shift, the
    // microseconds of the boot time (0.75 s) exceeding those of the wall clock.
    g_BootMicroseconds = 1699990000000000 + 750000;
    g_NowMicroseconds += 40000;
    EXPECT_NEAR(0.04 - 0.5, GetSecondsSinceStart(), 1e-9);
}

TEST_F(SecondsSinceStartConcurrent, ThreadsReadOneConsistentClock)
{
    GetSecondsSinceStart();
    std::vector<std::thread> readers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
    {
        readers.emplace_back([&] {
            // The wall clock only moves forward and the boot time is fixed: a torn cache entry
            // would show as a jump.
            double previous = 0;
            for (int i = 0; i < 2000; ++i)
            {
                const double seconds = GetSecondsSinceStart();
                if (seconds < previous || seconds > 2.0 + 1e-9)
                    wrong.fetch_add(1);
                previous = seconds;
            }
        });
    }
    for (int i = 0; i < 2000; ++i)
        g_NowMicroseconds += 1000;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(0, wrong.load());
    EXPECT_NEAR(2.0, GetSecondsSinceStart(), 1e-9);
    // At most one query per 33 ms window and thread.
    EXPECT_LE(g_BootQueries.load(), 5 * (2000 / 33 + 2));
}

TEST(PlatformTimeTest, TicksConvertToNanosecondsOneToOne)
{
    EXPECT_EQ(1.0, GetTicksToNanosecondsRatio());
    EXPECT_EQ(1.0, GetUnloadReportTicksToNanosecondsRatio());
    // With the system's sources the clock starts near zero and does not go back.
    SetSecondsSinceStartSources(nullptr);
    const double first = GetSecondsSinceStart();
    EXPECT_GE(first, 0.0);
    EXPECT_LT(first, 1.0);
    EXPECT_GE(GetSecondsSinceStart(), first);
}
