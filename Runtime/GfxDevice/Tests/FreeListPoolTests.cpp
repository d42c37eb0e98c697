/*
 * Checks that a free list pool whose record allocation fails reports the source position given by
 * its creator and goes on as an empty pool.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Runtime/GfxDevice/ConcurrentFreeList.h"
#include "Testing/LogCapture.h"

namespace
{
    // Requests far beyond the machine make the C library heap fail; sanitizers abort on them instead.
    bool HeapRefusesHugeRequests()
    {
#if defined(LUDEX_ASAN) || defined(LUDEX_TSAN)
        return false;
#else
        // Asks for 2^46 bytes, 64 TiB, to find out how this heap behaves, since some systems grant
        // such a request. Freeing a null pointer does nothing.
        void* p = std::malloc(size_t(1) << 46);
        std::free(p);
        return p == nullptr;
#endif
    }

    TEST(FreeListPool, APoolThatCannotGetARecordReportsItsOwnSourceAndStaysEmpty)
    {
        if (!HeapRefusesHugeRequests())
            GTEST_SKIP() << "the heap grants a 64 TiB request here";
        LogCapture capture;
        ScopedFatalActionCounter fatal;
        {
            // Building the pool and popping from it must together raise two fatal reports, yet Pop
            // returns null and the allocated count stays 0.
            ConcurrentFreeList pool(size_t(1) << 46, 1, kMemGfxDevice, "Runtime/Graphics/GPUFence", 14);
            EXPECT_EQ(0, pool.GetAllocatedCount());
            EXPECT_EQ(nullptr, pool.Pop());
        }
        ASSERT_EQ(2, fatal.Count());
        const auto entries = capture.Entries();
        ASSERT_FALSE(entries.empty());
        EXPECT_NE(std::string::npos,
            entries[0].message.find("Allocation happened at: Line:14 in Runtime/Graphics/GPUFence\n"))
            << entries[0].message;
    }
}
