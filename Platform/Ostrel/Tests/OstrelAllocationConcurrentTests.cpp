// Scanned objects come from free lists of the allocating thread: what a thread left on its lists
// when it ended, and what collections passed over, is never handed out while still in use.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Managed/Corlib/Corlib.h"

namespace OstrelAllocationTests
{
    struct Cell : System::Object
    {
        int32_t value;
        ostrel::Ref<Cell> next;
    };
}

OSTREL_NAMESPACE(OstrelAllocationTests, "OstrelTests.dll")

OSTREL_CLASS(OstrelAllocationTests::Cell, System::Object)
{
    OSTREL_FIELDS(value, next)
}

using namespace OstrelAllocationTests;

namespace
{
    constexpr int kChainLength = 2000;

    // A chain of cells valued first, first + 1, ...; the head holds the last value.
    __attribute__((noinline)) uint32_t MakeChain(int first)
    {
        Cell* head = nullptr;
        for (int i = 0; i < kChainLength; ++i)
        {
            Cell* cell = ostrel::New<Cell>();
            cell->value = first + i;
            cell->next = head;
            head = cell;
        }
        return ostrel_api_gchandle_new(head, false);
    }

    // Garbage on this thread, written all over; returns how many new cells were not cleared.
    __attribute__((noinline)) int MakeGarbage(int count)
    {
        int dirty = 0;
        for (int i = 0; i < count; ++i)
        {
            Cell* cell = ostrel::New<Cell>();
            dirty += cell->value != 0 || cell->next.Get() != nullptr;
            cell->value = -1;
            cell->next = cell;
        }
        return dirty;
    }

    int ChainErrors(uint32_t handle, int first)
    {
        int errors = 0, length = 0;
        for (Cell* cell = static_cast<Cell*>(ostrel_api_gchandle_target(handle)); cell != nullptr;
             cell = cell->next.Get())
        {
            errors += cell->value != first + kChainLength - 1 - length;
            if (++length > kChainLength)
                return errors + 1;
        }
        return errors + (length != kChainLength);
    }
}

TEST(OstrelAllocationConcurrent, ListsOfEndedThreadsAndCollectionsNeverHandOutLiveObjects)
{
    ASSERT_TRUE(ostrel_api_init("OSTREL Root Domain"));
    std::vector<uint32_t> chains;
    for (int t = 0; t < 4; ++t)
    {
        uint32_t chain = 0;
        int dirty = 0;
        std::thread worker([&] {
            ostrel_api_thread_attach(ostrel_api_domain());
            chain = MakeChain(t * kChainLength);
            dirty = MakeGarbage(500);  // leaves cells on the thread's lists
        });
        worker.join();
        EXPECT_EQ(0, dirty);
        chains.push_back(chain);
        ostrel_api_gc_collect(0);
    }
    // Cells still on this thread's lists when a collection runs, taken by a chain right after it,
    // must not come back from the blocks that collection found free.
    for (int round = 0; round < 10; ++round)
    {
        EXPECT_EQ(0, MakeGarbage(1000 + 37 * round)) << "round " << round;
        ostrel_api_gc_collect(0);
        const uint32_t chain = MakeChain(-kChainLength);
        EXPECT_EQ(0, MakeGarbage(20000)) << "round " << round;
        EXPECT_EQ(0, ChainErrors(chain, -kChainLength)) << "round " << round;
        ostrel_api_gchandle_free(chain);
    }
    for (int t = 0; t < 4; ++t)
    {
        EXPECT_EQ(0, ChainErrors(chains[size_t(t)], t * kChainLength)) << "chain " << t;
        ostrel_api_gchandle_free(chains[size_t(t)]);
    }
}
