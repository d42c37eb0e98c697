// The fixed-size pool: records carved in order from blocks made only when needed, freed records
// handed out again first, and a reset that returns every block.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "Runtime/Allocator/FixedSizeAllocator.h"
#include "Runtime/Allocator/MemoryLabels.h"

namespace
{
    // Each record takes 40 bytes at 16-byte alignment, four records to a block. Since neighbours
    // must both be aligned, the stride is at least 48, the next multiple of 16 above 40.
    typedef FixedSizeAllocator<40, 16, 4> SmallPool;

    TEST(FixedSizeAllocator, RecordsAreDistinctAlignedAndBlocksAreAddedOnlyWhenFull)
    {
        SmallPool pool(kMemDefault);
        EXPECT_EQ(0u, pool.GetBlockCount()) << "no block before the first record";
        std::vector<uint8_t*> records;
        std::set<uint8_t*> distinct;
        for (int i = 0; i < 9; ++i)
        {
            uint8_t* record = static_cast<uint8_t*>(pool.Alloc());
            ASSERT_EQ(0u, reinterpret_cast<uintptr_t>(record) % 16);
            std::memset(record, i, 40);
            records.push_back(record);
            distinct.insert(record);
            // Records 0 to 3 fit the first block, record 4 opens the second and record 8 the
            // third, so nine records end at three blocks.
            EXPECT_EQ(size_t(i / 4 + 1), pool.GetBlockCount()) << "after record " << i;
        }
        EXPECT_EQ(9u, distinct.size());
        EXPECT_EQ(9u, pool.GetLiveCount());
        // Within a block the records follow each other, the first handed out first.
        EXPECT_EQ(records[0] + SmallPool::kStride, records[1]);
        // The last byte is read after all nine records were filled, so a stride shorter than the
        // record would show up as a neighbour's value.
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(uint8_t(i), records[size_t(i)][39]) << "record " << i << " kept its bytes";
    }

    TEST(FixedSizeAllocator, FreedRecordsComeBackFirstAndAResetStartsOver)
    {
        SmallPool pool(kMemDefault);
        void* a = pool.Alloc();
        void* b = pool.Alloc();
        void* c = pool.Alloc();
        pool.Free(a);
        pool.Free(c);
        // Freeing null must leave the live count alone: three records minus two real frees gives
        // one.
        pool.Free(nullptr);
        EXPECT_EQ(1u, pool.GetLiveCount());
        // Reuse runs last in, first out: c was freed after a, so it returns first.
        EXPECT_EQ(c, pool.Alloc());
        EXPECT_EQ(a, pool.Alloc());
        void* fourth = pool.Alloc();
        EXPECT_NE(a, fourth);
        EXPECT_NE(b, fourth);
        EXPECT_NE(c, fourth);
        // The fourth record takes the slot still unused in the first block, so no second block
        // appears.
        EXPECT_EQ(1u, pool.GetBlockCount());

        pool.FreeAllBlocks();
        EXPECT_EQ(0u, pool.GetBlockCount());
        EXPECT_EQ(0u, pool.GetLiveCount());
        EXPECT_NE(nullptr, pool.Alloc());
        EXPECT_EQ(1u, pool.GetBlockCount());
    }
}
