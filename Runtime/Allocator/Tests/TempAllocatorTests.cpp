/*
 * Exercises the temporary-memory allocators through their public calls: a stack that reclaims from
 * its top, the per-thread stacks behind kMemTempAlloc, and a linear allocator whose blocks are
 * owned by threads. The single-threaded tests pin down addresses, byte counts and log texts. The
 * concurrent ones let threads allocate, free, start and end at the same time, and judge the totals
 * after joining. Some tests build local allocators; others use those of the process-wide
 * MemoryManager, whose counts are compared with a value read just before and whose main-thread
 * stack must be left in place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"
#include "Runtime/Threads/Thread.h"
#include "Testing/LogCapture.h"

namespace
{
    bool IsTempBlockAligned(const void* p, size_t a)
    {
        return reinterpret_cast<uintptr_t>(p) % a == 0;
    }
    // The end is exclusive, so an address exactly GetBlockSize() past the start counts as outside.
    // It separates the stack's own memory from what the fallback label served, which Contains
    // alone does not do.
    bool InBlock(const StackAllocator& s, const void* p)
    {
        const char* c = static_cast<const char*>(p);
        return c >= s.GetBlock() && c < s.GetBlock() + s.GetBlockSize();
    }
}

// Follows three neighbours freed out of order. A freed inner block leaves the byte count at once,
// while its space returns when what lies above it has gone.
TEST(StackAllocator, OutOfOrderFreesLeaveWhenTheTopGoes)
{
    StackAllocator stack(4096, kMemTempOverflow, "test stack");
    char* a = static_cast<char*>(stack.Allocate(100, 16));
    char* b = static_cast<char*>(stack.Allocate(200, 16));
    char* c = static_cast<char*>(stack.Allocate(300, 16));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(b, a + 112 + 16);  // 100 rounded to 16, then the next header
    EXPECT_EQ(stack.GetAllocatedBytes(), 600u);
    EXPECT_EQ(stack.GetAllocationCount(), 3);
    // Three live blocks with a 16-byte header apiece, 3 * 16 = 48. The headers are kept out of the
    // 600 bytes counted above.
    EXPECT_EQ(stack.GetOverheadBytes(), 48u);
    EXPECT_EQ(stack.GetReservedBytes(), 4096u);

    // The inner one is only marked: the next allocation still goes above c.
    EXPECT_TRUE(stack.TryDeallocate(b));
    // 600 - 200: marking b is enough for the statistics, although its space cannot be handed out
    // yet.
    EXPECT_EQ(stack.GetAllocatedBytes(), 400u);
    char* d = static_cast<char*>(stack.Allocate(10, 16));
    EXPECT_GT(d, c);
    stack.Deallocate(d);
    // Freeing the top pops c and the marked b; a is the top again.
    stack.Deallocate(c);
    char* e = static_cast<char*>(stack.Allocate(10, 16));
    // With c and b popped, the next header again follows a's end rounded up to 112, which gives
    // the address b had.
    EXPECT_EQ(e, b);
    stack.Deallocate(e);
    stack.Deallocate(a);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.GetAllocatedBytes(), 0u);
    EXPECT_EQ(stack.GetAllocationCount(), 0);
    // Bringing b's 200 bytes off the count left 400, and d raised it to 410, so the sum of the
    // first three remains the peak.
    EXPECT_EQ(stack.GetPeakBytes(), 600u);

    // With an empty stack, pointers into the block are not contained.
    EXPECT_FALSE(stack.Contains(a));
}

TEST(StackAllocator, AlignmentLeavesAWholeHeaderArea)
{
    StackAllocator stack(4096, kMemTempOverflow, "test stack");
    char* a = static_cast<char*>(stack.Allocate(1, 16));
    char* b = static_cast<char*>(stack.Allocate(8, 64));
    ASSERT_TRUE(IsTempBlockAligned(b, 64));
    // 64 bytes of header area before b: a's end rounded up to 64, plus 64.
    const uintptr_t aEnd = reinterpret_cast<uintptr_t>(a) + 1;
    // If a is at address 80, its one byte ends at 81. That rounds up to 128, and the header area
    // of 64 puts b at 192, so b is aligned and the space before it is a multiple of its alignment.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b), ((aEnd + 63) & ~uintptr_t(63)) + 64);
    EXPECT_EQ(stack.GetPtrSize(b), 8u);
    stack.Deallocate(b);
    stack.Deallocate(a);
}

// The stack stays the one address for callers even when the fallback label holds the memory:
// Contains, Reallocate and Deallocate on the stack have to work for both kinds of block.
TEST(StackAllocator, WhatDoesNotFitGoesToTheFallbackLabel)
{
    MemoryManager& mm = GetMemoryManager();
    StackAllocator stack(1024, kMemTempOverflow, "test stack");
    void* inner = stack.Allocate(100, 16);
    void* big = stack.Allocate(2000, 16);
    ASSERT_NE(big, nullptr);
    EXPECT_FALSE(InBlock(stack, big));
    EXPECT_TRUE(mm.GetAllocator(kMemTempOverflow)->Contains(big));
    // Claimed by the stack as well as by the fallback allocator, so the caller can free it through
    // the stack without knowing which one served it.
    EXPECT_TRUE(stack.Contains(big));
    EXPECT_TRUE(stack.Contains(inner));

    // Growing the top in place while there is room; growing an inner block moves it.
    char* top = static_cast<char*>(stack.Allocate(16, 16));
    memset(top, 7, 16);
    // inner occupies offsets 16 to 116 and top starts at 144, so 400 bytes end at 544 of 1024 and
    // nothing above is in the way.
    EXPECT_EQ(stack.Reallocate(top, 400, 16), top);
    EXPECT_EQ(stack.GetPtrSize(top), 400u);
    // top sits above inner, which therefore has no room to grow. The new place comes after top, at
    // offset 560, and ends at 860.
    char* moved = static_cast<char*>(stack.Reallocate(inner, 300, 16));
    EXPECT_NE(moved, inner);
    EXPECT_TRUE(InBlock(stack, moved));
    // Too big for the rest of the block: the fallback takes it, keeping the bytes.
    char* outgrown = static_cast<char*>(stack.Reallocate(top, 900, 16));
    EXPECT_FALSE(InBlock(stack, outgrown));
    // Index 15 is the last of the 16 bytes set by memset, so the copy must cover the full written
    // range.
    EXPECT_EQ(outgrown[15], 7);

    // inner and top are not freed here because Reallocate gave up their old blocks when it moved
    // them. That leaves two fallback blocks and moved.
    stack.Deallocate(big);
    stack.Deallocate(outgrown);
    stack.Deallocate(moved);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.GetAllocatedBytes(), 0u);
}

TEST(StackAllocator, ReleaseAllAndFrameMaintenanceRestoreTheBlock)
{
    StackAllocator stack(1024, kMemTempOverflow, "test stack");
    // The pointers can be dropped, since ReleaseAll takes the blocks back without individual
    // frees.
    stack.Allocate(10, 16);
    stack.Allocate(20, 16);
    stack.ReleaseAll();
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.GetAllocatedBytes(), 0u);

    // This records a wish; the block itself is exchanged by FrameMaintenance. Doing so while held
    // is live would pull the memory from under it.
    stack.SetConfiguredBlockSize(2048);
    void* held = stack.Allocate(10, 16);
    stack.FrameMaintenance(false);
    EXPECT_EQ(stack.GetBlockSize(), 1024u);  // only while empty
    stack.Deallocate(held);
    stack.FrameMaintenance(false);
    EXPECT_EQ(stack.GetBlockSize(), 2048u);
    EXPECT_EQ(stack.GetReservedBytes(), 2048u);
}

TEST(StackAllocator, StatisticsFollowEveryMixOfFreesAndShrinks)
{
    // A random run of allocations, frees of any live block (top or inner), repeated frees of
    // inner blocks and in-place shrinks, checked against the live set after every step.
    // Large enough that inner blocks waiting below a long-lived top never exhaust it.
    StackAllocator stack(1024 * 1024, kMemTempOverflow, "test stack");
    // Model of a live block with the size last asked for. New entries are appended and the stack
    // grows upwards, so the back of the vector is the top of the stack.
    struct Live
    {
        char* p;
        size_t size;
    };
    std::vector<Live> live;
    // The seed is fixed, so a failing step number means the same sequence on the next run.
    std::mt19937 rng(12345);
    size_t peak = 0;
    // The inner block freed last, as long as it still waits below a live top. A later free
    // replaces or clears it, because popping may hand its header space to a new allocation and a
    // repeated free would then hit that one.
    char* freedInner = nullptr;
    for (int step = 0; step < 4000; ++step)
    {
        const int action = static_cast<int>(rng() % 8);
        // Actions 0 to 3 allocate, 4 and 5 free the top, 6 frees a random block and 7 shrinks. At
        // 60 live blocks 0 to 3 fall through to freeing the top. An empty list forces an
        // allocation, which also keeps rng() % live.size() from dividing by zero.
        if (live.empty() || (action < 4 && live.size() < 60))
        {
            const size_t size = 1 + rng() % 300;
            char* p = static_cast<char*>(stack.Allocate(size, 16));
            ASSERT_TRUE(p >= stack.GetBlock() && p < stack.GetBlock() + stack.GetBlockSize()) << step;
            live.push_back({p, size});
        }
        else if (action < 7)
        {
            // Mostly the top, otherwise any block below it.
            const size_t i = action == 6 ? rng() % live.size() : live.size() - 1;
            // Freeing the top may take earlier freed blocks with it.
            freedInner = i + 1 < live.size() ? live[i].p : nullptr;
            stack.Deallocate(live[i].p);
            live.erase(live.begin() + static_cast<ptrdiff_t>(i));
        }
        else
        {
            Live& l = live[rng() % live.size()];
            // Repeated halving ends at 0, as 1 / 2 is 0. Such a block stays live with its address
            // and header, so the list keeps it.
            const size_t size = l.size / 2;
            ASSERT_EQ(stack.Reallocate(l.p, size, 16), l.p) << step;
            l.size = size;
        }
        // A second free of an inner block still waiting below the top changes nothing.
        if (freedInner != nullptr && action == 7)
            stack.Deallocate(freedInner);

        size_t bytes = 0;
        for (const Live& l : live)
            bytes += l.size;
        // A step adds at most one block, so sampling after each step cannot miss a higher sum in
        // between.
        peak = std::max(peak, bytes);
        ASSERT_EQ(stack.GetAllocatedBytes(), bytes) << step;
        ASSERT_EQ(stack.GetAllocationCount(), static_cast<int32_t>(live.size())) << step;
        // Follows the live list and not the space in use: headers of freed blocks still waiting
        // below the top are left out.
        ASSERT_EQ(stack.GetOverheadBytes(), live.size() * StackAllocator::kHeaderSize) << step;
        ASSERT_EQ(stack.GetPeakBytes(), peak) << step;
        ASSERT_EQ(stack.IsEmpty(), live.empty()) << step;
    }
    while (!live.empty())
    {
        // Top first, so the stack unwinds and nothing is left marked and waiting.
        stack.Deallocate(live.back().p);
        live.pop_back();
    }
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.GetAllocatedBytes(), 0u);
    // An empty stack starts again at the start of its block.
    EXPECT_EQ(stack.Allocate(8, 16), stack.GetBlock() + StackAllocator::kHeaderSize);
}

TEST(TLSAllocator, EngineThreadsOwnTheirStacks)
{
    MemoryManager& mm = GetMemoryManager();
    BaseAllocator* tls = mm.GetAllocator(kMemTempAlloc);
    ASSERT_STREQ(tls->GetName(), "ALLOC_TEMP_THREAD");
    StackAllocator* mainStack = TLSAllocator<StackAllocator>::GetCurrentStack();
    ASSERT_NE(mainStack, nullptr);
    EXPECT_EQ(mainStack->GetBlockSize(), MemoryManager::kMainThreadTempAllocatorSize);
    // The main thread's stack spills into the job allocator, whereas the engine thread below
    // spills into kMemTempOverflow.
    EXPECT_EQ(mainStack->GetFallbackLabel().identifier, kMemTempJobAllocId);

    void* p = LUDEX_MALLOC(kMemTempAlloc, 64);
    EXPECT_TRUE(InBlock(*mainStack, p));
    EXPECT_TRUE(tls->Contains(p));
    LUDEX_FREE(kMemTempAlloc, p);

    // A thread started by the engine gets its own stack, falling back to TempOverflow.
    struct Result
    {
        // The defaults are values the checks below reject, so a thread that did nothing fails the
        // test. The thread writes them and the main thread reads them after WaitForExit, which
        // makes a lock unnecessary.
        bool hasStack = false;
        bool ownBlock = false;
        int fallback = -1;
        size_t size = 0;
    } result;
    Thread thread;
    // Comes before Run, and is read back from inside the thread as the block size of its stack.
    thread.SetTempAllocatorSize(32 * 1024);
    ASSERT_TRUE(thread.Run(
        [](void* user) -> void* {
            Result& r = *static_cast<Result*>(user);
            StackAllocator* s = TLSAllocator<StackAllocator>::GetCurrentStack();
            r.hasStack = s != nullptr;
            if (s)
            {
                void* q = LUDEX_MALLOC(kMemTempAlloc, 100);
                r.ownBlock = InBlock(*s, q);
                r.fallback = s->GetFallbackLabel().identifier;
                r.size = s->GetBlockSize();
                LUDEX_FREE(kMemTempAlloc, q);
            }
            return nullptr;
        },
        &result));
    thread.WaitForExit();
    EXPECT_TRUE(result.hasStack);
    EXPECT_TRUE(result.ownBlock);
    EXPECT_EQ(result.fallback, kMemTempOverflowId);
    EXPECT_EQ(result.size, 32u * 1024);
    // The value is per thread: the other thread's stack neither replaced nor cleared the one seen
    // here.
    EXPECT_EQ(TLSAllocator<StackAllocator>::GetCurrentStack(), mainStack);
}

TEST(TLSAllocator, SecondInstanceLogsAndStillWorks)
{
    // Has to exist before the second allocator, because the constructor is what logs the error.
    LogCapture capture;
    TLSAllocator<StackAllocator> second("second");
    ASSERT_EQ(capture.Messages().size(), 1u);
    EXPECT_EQ(capture.Messages()[0], "Only one instance of the TLS allocator is allowed because of TLS implementation");
    EXPECT_EQ(capture.CountOfType(LogType_Error), 1u);
    void* p = second.Allocate(32, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(second.Contains(p));
    EXPECT_TRUE(second.TryDeallocate(p));
}

namespace
{
    constexpr int kBlock = 4096;

    struct TlaFixture : testing::Test
    {
        // A fixture member is built before the test body and destroyed after it, so it outlives
        // the allocators declared there and sees what they log.
        LogCapture capture;
    };
}

TEST_F(TlaFixture, BlockSizesAndOverflow)
{
    ThreadsafeLinearAllocator tla(kBlock, 4, 4, true, "tla");
    EXPECT_EQ(tla.GetBlockCount(), 1);
    EXPECT_EQ(tla.GetReservedBytes(), size_t(kBlock));

    // The largest request a block serves: 8 blocks less alignment + 15. A block of that multiple is made.
    const size_t largest = 8 * kBlock - (16 + 15);
    void* big = tla.Allocate(largest, 16);
    ASSERT_NE(big, nullptr);
    const int bigBlock = tla.GetBlockIndexOf(big);
    ASSERT_GE(bigBlock, 0);
    EXPECT_EQ(tla.GetBlockCapacity(bigBlock), 8 * kBlock);
    EXPECT_TRUE(IsTempBlockAligned(big, 16));
    EXPECT_EQ(tla.GetPtrSize(big), largest);

    // One byte more goes to TempOverflow.
    void* over = tla.Allocate(largest + 1, 16);
    ASSERT_NE(over, nullptr);
    EXPECT_EQ(tla.GetBlockIndexOf(over), -1);
    EXPECT_EQ(tla.GetOverflowCount(), 1);
    EXPECT_TRUE(tla.Contains(over));
    // Blocks of the overflow allocator that it did not take are not its own.
    for (size_t size : {size_t(8), size_t(64), size_t(5000)})
    {
        // The size of 8 makes foreign + 16 an address past the requested bytes. The answer has to
        // come from the address alone.
        char* foreign = static_cast<char*>(LUDEX_MALLOC(kMemTempOverflow, size));
        EXPECT_FALSE(tla.Contains(foreign)) << size;
        EXPECT_FALSE(tla.Contains(foreign + 16)) << size;
        LUDEX_FREE(kMemTempOverflow, foreign);
    }

    // big filled its block, so this request makes the thread retire that block and take another.
    // The later free of big thus comes from a thread that no longer owns its block, while aligned
    // takes the owner's path.
    void* aligned = tla.Allocate(10, 256);
    EXPECT_TRUE(IsTempBlockAligned(aligned, 256));

    tla.Deallocate(over);
    EXPECT_EQ(tla.GetOverflowCount(), 0);
    tla.Deallocate(big);
    tla.Deallocate(aligned);
    EXPECT_EQ(tla.GetAllocatedBytes(), 0u);

    // Freed twice: the second free is reported and ignored.
    void* once = tla.Allocate(8, 16);
    tla.Deallocate(once);
    EXPECT_TRUE(capture.Messages().empty());
    // The first free changed the tag in the header, and nothing was allocated since that could
    // overwrite it, so the second free finds the wrong tag and stops before touching a count.
    tla.Deallocate(once);
    ASSERT_EQ(capture.Messages().size(), 1u);
    EXPECT_EQ(capture.Messages()[0], "Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!");
}

TEST_F(TlaFixture, ForeignBlocksAreNeverClaimed)
{
    // An overflow allocator block whose bytes look like a live overflow header of ours.
    ThreadsafeLinearAllocator tla(kBlock, 4, 4, true, "tla");
    // The size alone equals the limit of 8 blocks, and alignment + 15 come on top, so this cannot
    // be served from a block.
    void* over = tla.Allocate(8 * kBlock, 16);
    ASSERT_EQ(tla.GetOverflowCount(), 1);
    unsigned char* foreign = static_cast<unsigned char*>(LUDEX_MALLOC(kMemTempOverflow, 64));
    std::memcpy(foreign, static_cast<unsigned char*>(over) - 16, 16);
    // Forges the second half of the 16-byte header that would precede foreign + 16, with the live
    // tag in the upper 32 bits. A lookup that trusted header bytes would accept it; one that goes
    // by recorded addresses does not.
    const uint64_t word = (uint64_t(1) << 8) | (uint64_t(16) << 9) |
        (uint64_t(ThreadsafeLinearAllocator::kLiveTag) << 32);
    std::memcpy(foreign + 8, &word, 8);
    EXPECT_FALSE(tla.Contains(foreign + 16));
    EXPECT_FALSE(tla.Contains(foreign));
    EXPECT_TRUE(tla.Contains(over));
    LUDEX_FREE(kMemTempOverflow, foreign);
    tla.Deallocate(over);
    // Deallocate takes the address out of the overflow table, so the same pointer is disowned
    // afterwards.
    EXPECT_FALSE(tla.Contains(over));
    EXPECT_TRUE(capture.Messages().empty());
}

TEST_F(TlaFixture, AFullBlockIsFreeAgainWhenEmptied)
{
    // A limit of one block leaves no second one to fall back on, so a full block must send the
    // next request to the overflow allocator.
    ThreadsafeLinearAllocator tla(kBlock, 1, 4, true, "tla");
    std::vector<void*> blocks;
    // Fill the only block; the request that does not fit leaves the thread without a block.
    for (;;)
    {
        void* p = tla.Allocate(500, 16);
        ASSERT_NE(p, nullptr);
        if (tla.GetBlockIndexOf(p) < 0)
        {
            tla.Deallocate(p);
            break;
        }
        blocks.push_back(p);
    }
    // The failing request retired block 0 and found no free one to replace it. The thread keeps
    // its slot, but without a block.
    EXPECT_EQ(tla.GetThreadBlock(), -1);
    EXPECT_FALSE(tla.IsBlockFree(0));
    // The block is retired now, so its live count is carried by the pending counter alone, which
    // received the owner's count when the block was given up.
    EXPECT_EQ(tla.GetLiveCount(0), static_cast<int32_t>(blocks.size()));
    EXPECT_GT(tla.GetAllocatedBytes(), 0u);
    for (void* p : blocks)
        tla.Deallocate(p);
    EXPECT_TRUE(tla.IsBlockFree(0));
    EXPECT_EQ(tla.GetAllocatedBytes(), 0u);
    // The last free, made by a thread without a block, set the state back to free, and the slow
    // path can take block 0 again.
    void* again = tla.Allocate(500, 16);
    EXPECT_EQ(tla.GetBlockIndexOf(again), 0);
    EXPECT_EQ(tla.GetThreadBlock(), 0);
    tla.Deallocate(again);
}

TEST_F(TlaFixture, ABlockWhoseAllocationsAreAllFreedIsRewound)
{
    ThreadsafeLinearAllocator tla(kBlock, 1, 4, true, "tla");
    // 100 * 256 = 25600 bytes pass through a single block of 4096. That works only if the block
    // starts over once nothing in it is live; otherwise later requests would overflow.
    for (int i = 0; i < 100; ++i)
    {
        void* p = tla.Allocate(256, 16);
        ASSERT_EQ(tla.GetBlockIndexOf(p), 0) << i;
        tla.Deallocate(p);
    }
    EXPECT_EQ(tla.GetBlockCount(), 1);
    EXPECT_EQ(tla.GetOverflowCount(), 0);
    EXPECT_EQ(tla.GetAllocatedBytes(), 0u);
}

TEST_F(TlaFixture, OwnerFreesCountForRetiringAndFrameChecks)
{
    ThreadsafeLinearAllocator tla(kBlock, 2, 1, true, "tla");
    void* a = tla.Allocate(32, 16);
    void* b = tla.Allocate(32, 16);
    ASSERT_EQ(tla.GetBlockIndexOf(a), 0);
    tla.Deallocate(a);
    // Two allocations less one owner free. That free is kept in the owner's counts and is carried
    // into the retired count by ThreadCleanup below.
    EXPECT_EQ(tla.GetLiveCount(0), 1);
    // The thread gives the block up with one allocation live; its free, now by a non-owner, frees the block.
    tla.ThreadCleanup();
    EXPECT_FALSE(tla.IsBlockFree(0));
    EXPECT_EQ(tla.GetLiveCount(0), 1);
    tla.Deallocate(b);
    EXPECT_TRUE(tla.IsBlockFree(0));

    // Allocations their owner freed in time are not reported once the lifetime has gone by.
    void* c = tla.Allocate(32, 16);
    void* d = tla.Allocate(32, 16);
    tla.Deallocate(d);
    tla.Deallocate(c);
    // With a lifetime of 1, the second pass examines frame 0, where all four allocations were
    // made. Three were freed by the owner and one after the block was given up, and the sum must
    // still come to zero.
    for (int f = 0; f < 4; ++f)
        tla.FrameMaintenance(false);
    EXPECT_TRUE(capture.Messages().empty());
    tla.ThreadCleanup();
}

TEST_F(TlaFixture, LifetimeWarnings)
{
    // One run: the allocator's lifetime, whether ages are checked, how many frames pass before the
    // free, and the warning expected from that free, with null for none.
    struct Case
    {
        int lifetime;
        bool checkAge;
        int framesLater;
        const char* freeWarning;
    };
    const Case cases[] = {
        {1, true, 1, nullptr},
        {1, true, 2,
            "Internal: deleting an allocation that is older than its permitted lifetime of 1 frames (age = 2)"},
        {4, true, 5,
            "Internal: deleting an allocation that is older than its permitted lifetime of 4 frames (age = 5)"},
        {15, false, 16, nullptr},
    };
    for (const Case& c : cases)
    {
        capture.Clear();
        ThreadsafeLinearAllocator tla(kBlock, 4, c.lifetime, c.checkAge, "tla");
        void* p = tla.Allocate(32, 16);
        for (int f = 0; f < c.framesLater; ++f)
            tla.FrameMaintenance(false);
        // Taken before the free, so that warnings from the frame pass and the one from Deallocate
        // can be told apart.
        const size_t frameWarnings = capture.Count();
        tla.Deallocate(p);
        const std::vector<std::string> messages = capture.Messages();
        if (c.freeWarning)
        {
            ASSERT_EQ(messages.size(), frameWarnings + 1) << c.lifetime;
            EXPECT_EQ(messages.back(), c.freeWarning);
            EXPECT_EQ(capture.Entries().back().type, LogType_Warning);
        }
        else
        {
            EXPECT_EQ(messages.size(), frameWarnings) << c.lifetime;
        }
        // The frame pass reports the old allocation once its lifetime has gone by.
        if (c.checkAge && c.framesLater > c.lifetime)
        {
            // For lifetime 1 and two frames, the first pass has no frame old enough to examine.
            // The second looks at slot 0, finds p and logs the warning followed by the hint.
            ASSERT_GE(frameWarnings, 2u);
            EXPECT_EQ(messages[0],
                "Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak");
            EXPECT_EQ(messages[1],
                "To Debug, enable the define: TLA_DEBUG_STACK_LEAK in ThreadsafeLinearAllocator. This will output the callstacks of the leaked allocations");
        }
        else
        {
            EXPECT_EQ(frameWarnings, 0u);
        }
    }

    // Shutdown with a live allocation.
    capture.Clear();
    ThreadsafeLinearAllocator tla(kBlock, 4, 15, false, "tla");
    void* leaked = tla.Allocate(8, 16);
    // Age checks are off in this allocator, so both messages come from the cleanup part of the
    // pass.
    tla.FrameMaintenance(true);
    ASSERT_EQ(capture.Messages().size(), 2u);
    EXPECT_EQ(capture.Messages()[0],
        "Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance");
    tla.Deallocate(leaked);
}

TEST_F(TlaFixture, AgeCheckSeesEveryAllocationPathAfterIdleFrames)
{
    const std::string kOld =
        "Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak";
    ThreadsafeLinearAllocator tla(kBlock, 4, 1, true, "tla");
    // Leaves the thread with a block, and leaves frame slot 0 with an allocation and its free,
    // which must cancel out in the idle passes.
    tla.Deallocate(tla.Allocate(32, 16));
    // Idle frames, past a wrap of the frame slots, then a leak from the bump path and one from the inline path.
    for (int f = 0; f < 20; ++f)
        tla.FrameMaintenance(false);
    ASSERT_TRUE(capture.Messages().empty());
    for (int path = 0; path < 2; ++path)
    {
        SCOPED_TRACE(path);
        capture.Clear();
        // The inline call is made directly, without Allocate behind it, so it depends on the block
        // the thread already holds.
        void* p = path == 0 ? tla.Allocate(32, 16) : tla.AllocateInThreadBlock(32, 16);
        ASSERT_NE(p, nullptr);
        // In the first round the counter is 20 and p goes into slot 4. This pass examines slot 3,
        // the next one slot 4, so it takes two to see the leak.
        tla.FrameMaintenance(false);
        tla.FrameMaintenance(false);
        ASSERT_FALSE(capture.Messages().empty());
        EXPECT_EQ(capture.Messages()[0], kOld);
        // Still live a round of the slots later: reported again; once freed, no more.
        capture.Clear();
        // Sixteen passes examine every slot once, so the one holding p is summed again. It would
        // be skipped if the first report had dropped it from the slots worth summing.
        for (int f = 0; f < ThreadsafeLinearAllocator::kFrameSlots; ++f)
            tla.FrameMaintenance(false);
        ASSERT_FALSE(capture.Messages().empty());
        EXPECT_EQ(capture.Messages()[0], kOld);
        tla.Deallocate(p);
        // The free itself came too late and logs its own warning, which must not mix with the
        // passes that follow.
        capture.Clear();
        for (int f = 0; f < 2 * ThreadsafeLinearAllocator::kFrameSlots; ++f)
            tla.FrameMaintenance(false);
        const std::vector<std::string> after = capture.Messages();
        EXPECT_EQ(std::count(after.begin(), after.end(), kOld), 0);
    }
    tla.ThreadCleanup();
}

TEST_F(TlaFixture, EntryPointsServeTheThreadBlockWithCountsAndWarnings)
{
    for (MemLabelId label : {kMemTempJobAlloc, kMemTempJob1Frame, kMemTempJob2Frame, kMemTempJobAsync})
    {
        SCOPED_TRACE(GetMemLabelName(label));
        capture.Clear();
        // These are the allocators shared by the whole process. What other tests left in them is
        // unknown, so the live counts below are relative.
        auto* tla = static_cast<ThreadsafeLinearAllocator*>(GetMemoryManager().GetAllocator(label));
        // Made first so that the thread surely holds a block; the count read next already includes
        // it.
        void* first = LUDEX_MALLOC(label, 40);
        const int block = tla->GetThreadBlock();
        ASSERT_GE(block, 0);
        const int32_t live = tla->GetLiveCount(block);
        void* empty = LUDEX_MALLOC(label, 0);
        void* wide = LUDEX_MALLOC_ALIGNED(label, 8, 64);
        ASSERT_TRUE(empty && wide);
        EXPECT_NE(empty, first);
        EXPECT_TRUE(IsTempBlockAligned(first, 16) && IsTempBlockAligned(empty, 16) && IsTempBlockAligned(wide, 64));
        for (void* p : {first, empty, wide})
            EXPECT_EQ(tla->GetBlockIndexOf(p), block);
        EXPECT_EQ(tla->GetPtrSize(first), 40u);
        // The two later allocations, the one of zero bytes included. A request for nothing still
        // gets its own address and counts as live.
        EXPECT_EQ(tla->GetLiveCount(block), live + 2);
        LUDEX_FREE(label, wide);
        LUDEX_FREE(label, empty);
        LUDEX_FREE(label, first);
        // One below the earlier reading, because that one included first.
        EXPECT_EQ(tla->GetLiveCount(block), live - 1);
        EXPECT_TRUE(capture.Messages().empty());
        // A second free is reported and changes no count.
        LUDEX_FREE(label, first);
        ASSERT_EQ(capture.Messages().size(), 1u);
        EXPECT_EQ(capture.Messages()[0],
            "Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!");
        EXPECT_EQ(tla->GetLiveCount(block), live - 1);
    }

    // Freed past its lifetime through the entry point: warned, and still freed.
    capture.Clear();
    auto* oneFrame = static_cast<ThreadsafeLinearAllocator*>(GetMemoryManager().GetAllocator(kMemTempJob1Frame));
    void* old = LUDEX_MALLOC(kMemTempJob1Frame, 32);
    const int block = oneFrame->GetBlockIndexOf(old);
    ASSERT_GE(block, 0);
    const int32_t live = oneFrame->GetLiveCount(block);
    // Two passes bring the age to 2 against a lifetime of 1. They may log warnings too, which is
    // why the check below looks at the last message.
    oneFrame->FrameMaintenance(false);
    oneFrame->FrameMaintenance(false);
    LUDEX_FREE(kMemTempJob1Frame, old);
    ASSERT_FALSE(capture.Messages().empty());
    EXPECT_EQ(capture.Messages().back(),
        "Internal: deleting an allocation that is older than its permitted lifetime of 1 frames (age = 2)");
    EXPECT_EQ(oneFrame->GetLiveCount(block), live - 1);
}

TEST(ThreadsafeLinearAllocatorConcurrent, ThreadsAllocateAndFreeAtOnce)
{
    LogCapture capture;
    ThreadsafeLinearAllocator tla(kBlock, 8, 15, false, "tla");
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    // Threads count mismatches here, and the main thread judges them after joining.
    std::atomic<int> corrupt{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            void* live[8] = {};
            for (int i = 0; i < kRounds; ++i)
            {
                const int slot = i % 8;
                if (live[slot])
                {
                    unsigned char* p = static_cast<unsigned char*>(live[slot]);
                    const size_t n = tla.GetPtrSize(p);
                    // The bytes are t * 31 + slot: 0 to 7 for thread 0, 31 to 38 for thread 1, up
                    // to 100 for the last. No two threads or slots share a value, so overlapping
                    // memory shows up as a wrong byte.
                    for (size_t k = 0; k < n; ++k)
                        if (p[k] != static_cast<unsigned char>(t * 31 + slot))
                        {
                            corrupt.fetch_add(1);
                            break;
                        }
                    tla.Deallocate(p);
                }
                // Sizes run from 16 to 715. Eight live ones can exceed a block of 4096, so threads
                // also retire blocks that still hold live allocations.
                const size_t size = 16 + (i * 37 + t * 11) % 700;
                live[slot] = tla.Allocate(size, 16);
                memset(live[slot], t * 31 + slot, size);
            }
            for (void* p : live)
                tla.Deallocate(p);
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(corrupt.load(), 0);
    EXPECT_EQ(tla.GetAllocatedBytes(), 0u);
    // Counts overflow allocations still live, not how many there were; the threads may well have
    // used the overflow allocator on the way.
    EXPECT_EQ(tla.GetOverflowCount(), 0);
    EXPECT_TRUE(capture.Messages().empty());
}

// Jobs free on other threads than the one that allocated, and threads end with blocks in hand.
TEST(ThreadsafeLinearAllocatorConcurrent, FreesOnOtherThreadsAndThreadsThatEnd)
{
    LogCapture capture;
    ThreadsafeLinearAllocator tla(kBlock, 8, 4, true, "tla");
    constexpr int kRounds = 3000;
    for (int pass = 0; pass < 3; ++pass)
    {
        // Each cell passes one pointer at a time and null means empty. Both sides walk the 64
        // cells in the same order, so none of the 3000 pointers is skipped.
        std::atomic<void*> handoff[2][64] = {};
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t)
        {
            // Producer t allocates into its slots; consumer t frees what producer 1 - t made.
            threads.emplace_back([&, t] {
                for (int i = 0; i < kRounds; ++i)
                {
                    void* p = tla.Allocate(16 + (i * 13) % 300, 16);
                    memset(p, 0x3C, 16);
                    void* expected = nullptr;
                    while (!handoff[t][i % 64].compare_exchange_weak(expected, p))
                    {
                        // A failed exchange writes the cell's current pointer into expected.
                        // Without the reset, the next try would match it and overwrite a pointer
                        // nobody has freed yet.
                        expected = nullptr;
                        std::this_thread::yield();
                    }
                }
            });
            threads.emplace_back([&, t] {
                for (int i = 0; i < kRounds; ++i)
                {
                    void* p;
                    while ((p = handoff[1 - t][i % 64].exchange(nullptr)) == nullptr)
                        std::this_thread::yield();
                    // Consumers do not allocate and hold no block, so these frees take the path
                    // for other threads' blocks, racing with producers that retire them.
                    tla.Deallocate(p);
                }
            });
        }
        for (std::thread& th : threads)
            th.join();
        // Frames advance between passes, when everything has been freed, so no allocation ages and
        // the log must stay empty.
        tla.FrameMaintenance(false);
    }
    // Nobody calls ThreadCleanup here: the producers' last blocks are free again because thread
    // exit released them.
    for (int b = 0; b < tla.GetBlockCount(); ++b)
        EXPECT_TRUE(tla.IsBlockFree(b)) << b;
    EXPECT_EQ(tla.GetAllocatedBytes(), 0u);
    EXPECT_EQ(tla.GetOverflowCount(), 0);
    tla.FrameMaintenance(true);
    EXPECT_TRUE(capture.Messages().empty());
}

// The statistics sum over every thread's stack while engine threads start and end.
TEST(TLSAllocatorConcurrent, StatisticsWhileThreadsComeAndGo)
{
    BaseAllocator* tls = GetMemoryManager().GetAllocator(kMemTempAlloc);
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        size_t sink = 0;
        // Reads at least once before looking at done, so the main thread's wait for the first read
        // can end.
        do
        {
            sink += tls->GetAllocatedBytes() + tls->GetReservedBytes();
            reads.fetch_add(1);
        } while (!done.load());
        EXPECT_GT(sink, 0u);
    });
    // The reads overlap the rounds even when the reader starts late.
    while (reads.load() == 0)
        std::this_thread::yield();
    // 20 rounds with 2 threads make 40 stacks come and go while the reader sums.
    for (int round = 0; round < 20; ++round)
    {
        Thread threads[2];
        for (Thread& t : threads)
        {
            t.SetTempAllocatorSize(16 * 1024);
            ASSERT_TRUE(t.Run(
                [](void*) -> void* {
                    void* p = LUDEX_MALLOC(kMemTempAlloc, 100);
                    LUDEX_FREE(kMemTempAlloc, p);
                    return nullptr;
                },
                nullptr));
        }
        for (Thread& t : threads)
            t.WaitForExit();
    }
    done = true;
    reader.join();
}

TEST(TLSAllocatorConcurrent, RenewingClearsRunningThreadsAndSkipsEndedOnes)
{
    StackAllocator* mainStack = TLSAllocator<StackAllocator>::GetCurrentStack();
    // Serves merely as a recognisable non-null value; nothing is allocated from it.
    StackAllocator other(1024, kMemTempOverflow, "other");
    // Ends without clearing its value: its storage is gone by the time values are renewed.
    for (int i = 0; i < 4; ++i)
        std::thread([&] { TLSAllocatorDetail::SetThreadValue(&other); }).join();

    // 1 means the thread has set its value, 2 that the renewal is over. The thread is therefore
    // alive throughout the renewal and reads its value afterwards.
    std::atomic<int> phase{0};
    // Starts out non-null, so the null expected below must come from the thread's own read. The
    // join orders that write before the check.
    BaseAllocator* seen = &other;
    std::thread running([&] {
        TLSAllocatorDetail::SetThreadValue(&other);
        phase = 1;
        while (phase.load() != 2)
            std::this_thread::yield();
        seen = TLSAllocatorDetail::GetThreadValue();
    });
    while (phase.load() != 1)
        std::this_thread::yield();
    TLSAllocatorDetail::RenewThreadValues();
    phase = 2;
    running.join();
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(TLSAllocatorDetail::GetThreadValue(), nullptr);
    // The renewal cleared the main thread's value as well. Without this, later kMemTempAlloc users
    // on this thread would find no stack.
    TLSAllocatorDetail::SetThreadValue(mainStack);
}
