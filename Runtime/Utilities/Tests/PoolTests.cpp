/*
 * Exercises the allocators of blocks, handles and versioned indices, and the weak pointer, mainly
 * for the order in which freed items come back. The block pool, the index pool and the handle
 * manager without delay reuse the last freed item first, while a handle manager with a delay works
 * first in, first out. Exact values are expected because each test builds its own pool; only pool
 * registration and the shared index pool reach beyond a test.
 */
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/HandleManager.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/VersionedIndexPool.h"
#include "Runtime/Utilities/WeakPtr.h"
#include "Testing/LogCapture.h"

TEST(MemoryPool, SizesAreAdjustedAndChunksAddedOnDemand)
{
    MemoryPool small(kMemTest, 4, 5000);
    // The requested sizes are raised: 4 bytes to 8, and 5000 to 8192. No chunk exists until the
    // first Allocate.
    EXPECT_EQ(small.GetBlockSize(), 8u);
    EXPECT_EQ(small.GetChunkSize(), 8192);
    EXPECT_EQ(small.GetChunkCount(), 0u);

    MemoryPool pool(kMemTest, 64, 4096);
    // 4096 / 64 = 64 blocks fill a chunk exactly, so the 65th allocation below has to add a second
    // one.
    EXPECT_EQ(pool.GetBlocksPerChunk(), 64);
    char* first = static_cast<char*>(pool.Allocate());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(pool.GetChunkCount(), 1u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
    // Blocks come out of a chunk in address order.
    std::vector<char*> blocks{first};
    for (int i = 1; i < 64; ++i)
    {
        blocks.push_back(static_cast<char*>(pool.Allocate()));
        EXPECT_EQ(blocks.back(), first + 64 * i);
    }
    EXPECT_EQ(pool.GetChunkCount(), 1u);
    char* sixtyFifth = static_cast<char*>(pool.Allocate());
    EXPECT_EQ(pool.GetChunkCount(), 2u);
    // The second chunk may lie on either side of the first in memory, so the check only demands an
    // address outside the first chunk's 4096 bytes.
    EXPECT_TRUE(sixtyFifth < first || sixtyFifth >= first + 4096);

    // Last freed, first reused; null is ignored.
    pool.Deallocate(blocks[10]);
    pool.Deallocate(blocks[3]);
    pool.Deallocate(nullptr);
    EXPECT_EQ(pool.Allocate(), blocks[3]);
    EXPECT_EQ(pool.Allocate(), blocks[10]);
}

TEST(MemoryPool, OddBlockSizesAndOversizedRequests)
{
    // 12 does not divide 4096: 341 blocks take 4092 bytes and 4 are left over. A thousand blocks
    // therefore need three chunks.
    MemoryPool pool(kMemTest, 12, 4096);
    std::vector<void*> blocks;
    for (int i = 0; i < 1000; ++i)
        blocks.push_back(pool.Allocate(12));
    for (void* b : blocks)
        pool.Deallocate(b);

    // Capturing starts after the ordinary traffic, so the single error counted below belongs to
    // the 13-byte request.
    LogCapture capture;
    EXPECT_EQ(pool.Allocate(13), nullptr);
    EXPECT_TRUE(capture.Contains("requested larger amount than block size! requested: 13, blocksize: 12"));
    EXPECT_EQ(capture.CountOfType(LogType_Error), 1u);
}

TEST(MemoryPool, RegisteredPoolsAreListed)
{
    MemoryPool pool(kMemTest, 16, 4096);
    // Compared with an earlier count, since the registry is shared and other pools may already be
    // in it.
    const size_t before = GetRegisteredMemoryPoolCount();
    RegisterMemoryPool(&pool);
    EXPECT_EQ(GetRegisteredMemoryPoolCount(), before + 1);
}

TEST(HandleManager, ReuseOrderWithAndWithoutDelay)
{
    HandleManager noDelay;
    EXPECT_EQ(noDelay.Allocate(), 0u);
    EXPECT_EQ(noDelay.Allocate(), 1u);
    EXPECT_EQ(noDelay.Allocate(), 2u);
    noDelay.Free(1);
    noDelay.Free(2);
    EXPECT_EQ(noDelay.Allocate(), 2u);
    EXPECT_EQ(noDelay.Allocate(), 1u);
    EXPECT_EQ(noDelay.Allocate(), 3u);

    HandleManager delayed;
    // With a delay of 2, a freed handle is reused only while more than two are waiting; otherwise
    // a fresh number is given out.
    delayed.SetReuseDelay(2);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(delayed.Allocate(), i);
    delayed.Free(0);
    delayed.Free(1);
    delayed.Free(2);
    EXPECT_EQ(delayed.Allocate(), 0u);  // three waiting, more than two
    EXPECT_EQ(delayed.Allocate(), 5u);  // two waiting

    delayed.Reset();
    // Handles 0, 3, 4 and 5 were still in use, so Reset forgets live handles as well as waiting
    // ones and numbering starts again at 0.
    EXPECT_EQ(delayed.Allocate(), 0u);
    EXPECT_EQ(delayed.GetWaitingCount(), 0u);
}

// Runs the manager beside a simple model, a queue of freed handles and a next fresh number, and
// compares every handle and the waiting count at each step.
TEST(HandleManager, DelayedReuseMatchesFifoModelAcrossCompactions)
{
    for (uint32_t delay : {1u, 3u, 8u})
    {
        HandleManager manager;
        manager.SetReuseDelay(delay);
        std::deque<uint32_t> waiting;
        std::vector<uint32_t> live;
        uint32_t next = 0;
        uint32_t seed = 12345;
        for (int step = 0; step < 4000; ++step)
        {
            // A fixed-seed generator makes a failing step repeatable. Different bits of the value
            // pick the operation and the handle to free.
            seed = seed * 1103515245u + 12345u;
            // Roughly two steps in three allocate, and an empty live list forces it, so the modulo
            // by live.size() below never divides by zero.
            if (live.empty() || (seed >> 16) % 3 != 0)
            {
                uint32_t expected;
                if (waiting.size() > delay)
                {
                    expected = waiting.front();
                    waiting.pop_front();
                }
                else
                    expected = next++;
                const uint32_t got = manager.Allocate();
                ASSERT_EQ(got, expected) << "delay " << delay << " step " << step;
                live.push_back(got);
            }
            else
            {
                const size_t i = (seed >> 8) % live.size();
                const uint32_t handle = live[i];
                // Fills the gap with the last element; the order of live handles does not matter,
                // unlike that of the waiting ones.
                live[i] = live.back();
                live.pop_back();
                manager.Free(handle);
                waiting.push_back(handle);
            }
            ASSERT_EQ(manager.GetWaitingCount(), waiting.size());
        }
    }
}

TEST(VersionedIndexPool, IndicesAndReuseCounters)
{
    VersionedIndexPool pool(kMemTest);
    EXPECT_EQ(pool.GetSlot(0), 0xFFFFFFu);
    // The low 24 bits hold the index and the top 8 a counter raised at each allocation of that
    // index, so a stale value can be told from a new one. Index 0 is not handed out, hence the
    // first result is index 1 with counter 1.
    EXPECT_EQ(pool.AllocateVersioned(), 0x01000001u);
    pool.Free(1);
    EXPECT_EQ(pool.AllocateVersioned(), 0x02000001u);

    // Last freed, first reused.
    EXPECT_EQ(pool.Allocate(), 2u);
    EXPECT_EQ(pool.Allocate(), 3u);
    pool.Free(2);
    pool.Free(3);
    EXPECT_EQ(pool.Allocate(), 3u);
    EXPECT_EQ(pool.Allocate(), 2u);
    EXPECT_EQ(pool.Allocate(), 4u);

    // The 8-bit counter wraps from 255 to 0.
    for (int i = 0; i < 256; ++i)
    {
        pool.Free(1);
        const uint32_t v = pool.AllocateVersioned();
        EXPECT_EQ(v & 0xFFFFFF, 1u);
        // Index 1 last had counter 2, so round 0 expects 3, round 252 expects 255 and round 253
        // wraps to 0.
        EXPECT_EQ(v >> 24, static_cast<uint32_t>((3 + i) & 0xFF));
    }

    pool.Destroy();
    EXPECT_EQ(pool.GetSlotCount(), 0u);
}

TEST(VersionedIndexPool, FreeingAnIndexNotInUseIsRefused)
{
    VersionedIndexPool pool(kMemTest);
    const uint32_t a = pool.Allocate();
    const uint32_t b = pool.Allocate();
    pool.Free(a);
    LogCapture capture;
    pool.Free(a);   // twice
    pool.Free(0);   // reserved
    pool.Free(99);  // never handed out
    EXPECT_EQ(capture.CountOfType(LogType_Error), 3u);
    // The free chain is intact: a comes back once, then fresh indices.
    EXPECT_EQ(pool.Allocate(), a);
    // Had the second Free(a) linked the slot again, a would be handed out here a second time.
    EXPECT_EQ(pool.Allocate(), b + 1);

    const uint32_t shared = GetVersionedIndexPool().Allocate();
    EXPECT_NE(shared, 0u);
    GetVersionedIndexPool().Free(shared);
}

namespace
{
    // Shows what a weakly referenced object must do: create the shared block with itself as
    // target, and hold one reference to it for life.
    struct Target
    {
        typedef WeakPtr<Target>::SharedData SharedData;
        Target() : shared(LUDEX_NEW(SharedData, kMemTest)(kMemTest, this)) {}
        ~Target()
        {
            // Clear comes before Release, because Release may drop the last reference and the
            // block must not be touched after that.
            shared->Clear();
            shared->Release();
        }
        SharedData* shared;
    };
}

TEST(WeakPtr, ReadsNullOnceTheTargetDied)
{
    WeakPtr<Target> weak;
    EXPECT_EQ(weak.Get(), nullptr);
    Target* target = new Target();
    weak = WeakPtr<Target>(target->shared);
    WeakPtr<Target> copy(weak);
    EXPECT_EQ(copy.Get(), target);
    // One reference each for the target, weak and copy.
    EXPECT_EQ(target->shared->GetRefCount(), 3);
    // The target gives up its own reference, but the two weak pointers keep the block alive, so
    // reading them afterwards is valid and yields null.
    delete target;
    EXPECT_EQ(weak.Get(), nullptr);
    EXPECT_EQ(copy.Get(), nullptr);
}
