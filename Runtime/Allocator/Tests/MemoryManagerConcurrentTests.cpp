/*
 * Exercises the memory manager, a heap allocator with exact statistics and the table of block
 * addresses, by allocating, resizing and freeing blocks and then asking who owns them. Most
 * manager tests share the instance from GetMemoryManager(), which must already be set up, so they
 * check the ownership of particular pointers rather than byte totals. The allocator and table
 * tests build instances of their own, where counts can be exact and must fall back to zero. Where
 * a failure is provoked, LogCapture collects the messages and ScopedFatalActionCounter counts the
 * fatal actions, so the test can go on and inspect both.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Allocator/AllocationAddressTable.h"
#include "Runtime/Allocator/LudexDefaultAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "Testing/LogCapture.h"

namespace
{
    // Works for any nonzero alignment, not just powers of two, because it takes a remainder
    // instead of masking bits.
    bool IsAligned(const void* p, size_t a)
    {
        return reinterpret_cast<uintptr_t>(p) % a == 0;
    }
}

TEST(MemoryManager, LabelsRouteToTheirAllocators)
{
    MemoryManager& mm = GetMemoryManager();
    ASSERT_TRUE(mm.IsSetUp());
    struct Case
    {
        MemLabelId label;
        const char* allocator;
    };
    // Several labels may share one allocator, so the table compares allocator names. Moving a
    // label to another allocator means changing its row here.
    const Case cases[] = {
        {kMemDefault, "ALLOC_DEFAULT"},
        {kMemString, "ALLOC_DEFAULT"},
        {kMemTempOverflow, "ALLOC_DEFAULT"},
        {kMemNewDelete, "IOS new_delete"},
        {kMemBaseObject, "ALLOC_GAMEOBJECT"},
        {kMemDynamicGeometry, "ALLOC_GFX"},
        {kMemVertexData, "ALLOC_GFX"},
        {kMemImmediateGeometry, "ALLOC_GFX"},
        {kMemGeometry, "ALLOC_GFX"},
        {kMemBatchedGeometry, "ALLOC_GFX"},
        {kMemTexture, "ALLOC_GFX"},
        {kMemShader, "ALLOC_DEFAULT"},
        {kMemTempAlloc, "ALLOC_TEMP_THREAD"},
        {kMemTempJob1Frame, "ALLOC_TEMP_JOB_1_FRAME"},
        {kMemTempJob2Frame, "ALLOC_TEMP_JOB_2_FRAMES"},
        {kMemTempJob4Frame, "ALLOC_TEMP_JOB_4_FRAMES"},
        {kMemTempJobAlloc, "ALLOC_TEMP_JOB_4_FRAMES"},
        {kMemTempJobAsync, "ALLOC_TEMP_JOB_ASYNC"},
        {kMemTempBackgroundJobAlloc, "ALLOC_TEMP_JOB_ASYNC"},
    };
    for (const Case& c : cases)
    {
        BaseAllocator* a = mm.GetAllocator(c.label);
        ASSERT_NE(a, nullptr) << GetMemLabelName(c.label);
        EXPECT_STREQ(a->GetName(), c.allocator) << GetMemLabelName(c.label);
    }
    // Bootstrap is compared by pointer: the label must yield the fallback object itself, not
    // merely an allocator of the same name.
    EXPECT_EQ(mm.GetAllocator(kMemBootstrap), mm.GetFallbackAllocator());

    // The allocators in creation order.
    const char* const list[] = {"ALLOC_DEFAULT", "ALLOC_TEMP_JOB_1_FRAME", "ALLOC_TEMP_JOB_2_FRAMES",
        "ALLOC_TEMP_JOB_4_FRAMES", "ALLOC_TEMP_JOB_ASYNC", "IOS new_delete", "ALLOC_GAMEOBJECT", "ALLOC_GFX",
        "ALLOC_TEMP_THREAD"};
    ASSERT_EQ(mm.GetAllocatorCount(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_STREQ(mm.GetAllocatorAtIndex(i)->GetName(), list[i]);
    // The thread's temporary label has a counterpart among the job labels. Labels without one come
    // back unchanged, and so does the identifier 400, which shows that the lookup passes on
    // numbers it has no entry for.
    EXPECT_EQ(mm.GetCorrespondingLabel(kMemTempAlloc), kMemTempJobAlloc);
    EXPECT_EQ(mm.GetCorrespondingLabel(kMemDefault), kMemDefault);
    EXPECT_EQ(mm.GetCorrespondingLabel(MemLabelId::FromIdentifier(400)).identifier, 400);
}

TEST(MemoryManager, LabelNames)
{
    EXPECT_STREQ(GetMemLabelName(kMemTempLabels), "TempLabels");
    EXPECT_STREQ(GetMemLabelName(kMemNewDelete), "NewDelete");
    EXPECT_STREQ(GetMemLabelName(kMemDynamicArray), "DynamicArray");
    EXPECT_STREQ(GetMemLabelName(kMemCachingManager), "CachingManager");
    EXPECT_STREQ(GetMemLabelName(MemLabelId::FromIdentifier(156)), "Custom");
}

TEST(MemoryManager, EveryBlockIsAlignedToAtLeastSixteen)
{
    // Requests below 16 are raised to 16 and larger ones are met exactly as asked: 4 must give a
    // multiple of 16, 64 a multiple of 64. The labels cover general, object and temporary
    // allocators, since each has to keep this rule by itself.
    const size_t alignments[] = {1, 4, 8, 16, 32, 64, 256};
    const MemLabelId labels[] = {kMemDefault, kMemNewDelete, kMemBaseObject, kMemTempAlloc, kMemTempJobAlloc};
    for (MemLabelId label : labels)
        for (size_t a : alignments)
        {
            void* p = MallocInternal(24, a, label, 0, __FILE__, __LINE__);
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(IsAligned(p, a < 16 ? 16 : a)) << "alignment " << a << " label " << GetMemLabelName(label);
            std::memset(p, 0x5A, 24);
            FreeWithLabel(p, label);
        }
}

// An empty request is served as a block of one byte, which is why two of them have different
// addresses and the reported size is 1. Both are real blocks and have to be freed.
TEST(MemoryManager, ZeroSizeYieldsDistinctValidBlocks)
{
    void* a = LUDEX_MALLOC(kMemDefault, 0);
    void* b = LUDEX_MALLOC(kMemDefault, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(GetMemoryManager().GetAllocator(kMemDefault)->GetPtrSize(a), 1u);
    LUDEX_FREE(kMemDefault, a);
    LUDEX_FREE(kMemDefault, b);
}

TEST(MemoryManager, FreeingNullDoesNothing)
{
    // Runs through the label identifiers from 0 up to kMemLabelCount, so the null check has to
    // hold whichever allocator a label leads to.
    for (int id = 0; id < kMemLabelCount; ++id)
        FreeWithLabel(nullptr, MemLabelId::FromIdentifier(id));
}

TEST(MemoryManager, TempAllocWithoutThreadStackComesFromTempOverflow)
{
    // A thread the engine did not start has no temporary stack.
    std::thread([] {
        // An ASSERT in here leaves just the lambda, not the test. The join at the end keeps the
        // test from finishing before the thread has run its checks.
        MemoryManager& mm = GetMemoryManager();
        void* a = LUDEX_MALLOC(kMemTempAlloc, 100);
        void* b = LUDEX_MALLOC(kMemTempAlloc, 100);
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(mm.GetAllocator(kMemTempOverflow)->Contains(a));
        // Both blocks come from the overflow allocator, yet one is freed under the label it was
        // requested with and the other under the overflow label. Either label has to reach the
        // owner.
        LUDEX_FREE(kMemTempAlloc, a);
        LUDEX_FREE(kMemTempOverflow, b);
        EXPECT_FALSE(mm.GetAllocator(kMemTempOverflow)->Contains(a));
    }).join();
}

TEST(MemoryManager, ReallocateNullAllocatesAndZeroSizeFrees)
{
    void* p = LUDEX_REALLOC(kMemDefault, nullptr, 40);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(GetMemoryManager().GetAllocator(kMemDefault)->Contains(p));
    // Size zero acts as a free and returns null, so here null does not signal failure and p must
    // not be used again.
    EXPECT_EQ(LUDEX_REALLOC(kMemDefault, p, 0), nullptr);
    EXPECT_FALSE(GetMemoryManager().GetAllocator(kMemDefault)->Contains(p));
}

TEST(MemoryManager, ReallocateMovesBlockToTheLabelsAllocatorKeepingPayload)
{
    MemoryManager& mm = GetMemoryManager();
    struct Case
    {
        size_t oldSize, newSize;
    };
    // One case grows and one shrinks. The number of bytes that must survive is the smaller size,
    // 64 in both, and copying the new size when growing would read past the old block.
    for (Case c : {Case{64, 200}, Case{200, 64}})
    {
        unsigned char* p = static_cast<unsigned char*>(LUDEX_MALLOC(kMemBaseObject, c.oldSize));
        for (size_t i = 0; i < c.oldSize; ++i)
            p[i] = static_cast<unsigned char>(i);
        // The block was allocated under another label, so the manager has to find its owner,
        // allocate from the default allocator, copy, and free the old block where it came from.
        // The two Contains checks below cover both ends of that move.
        unsigned char* q = static_cast<unsigned char*>(LUDEX_REALLOC(kMemDefault, p, c.newSize));
        ASSERT_NE(q, nullptr);
        EXPECT_TRUE(mm.GetAllocator(kMemDefault)->Contains(q));
        EXPECT_FALSE(mm.GetAllocator(kMemBaseObject)->Contains(p));
        for (size_t i = 0; i < std::min(c.oldSize, c.newSize); ++i)
            ASSERT_EQ(q[i], static_cast<unsigned char>(i));
        LUDEX_FREE(kMemDefault, q);
    }
}

TEST(MemoryManager, ReallocatingABlockNoAllocatorOwnsLeavesItAlone)
{
    // A block from the C library directly has no known size: nothing is copied out of it.
    LogCapture capture;
    char* foreign = static_cast<char*>(std::malloc(8));
    std::memcpy(foreign, "1234567", 8);
    // Null together with one logged error reports the refusal. The block still belongs to the
    // caller, so its text is intact and std::free below remains the right way to release it.
    EXPECT_EQ(LUDEX_REALLOC(kMemDefault, foreign, 4096), nullptr);
    EXPECT_STREQ(foreign, "1234567");
    EXPECT_EQ(capture.CountOfType(LogType_Error), 1u);
    std::free(foreign);
}

TEST(MemoryManager, FreeUnderWrongLabelFindsTheOwner)
{
    MemoryManager& mm = GetMemoryManager();
    void* p = LUDEX_MALLOC(kMemBaseObject, 48);
    // The label passed is not the one the block was allocated under. The free must still reach the
    // allocator that owns the block, which then no longer lists it.
    LUDEX_FREE(kMemDefault, p);
    EXPECT_FALSE(mm.GetAllocator(kMemBaseObject)->Contains(p));
}

TEST(MemoryManager, GlobalNewGoesThroughLabelNewDelete)
{
#if defined(LUDEX_ASAN)
    GTEST_SKIP() << "address-sanitised builds keep the sanitizer's operators";
#else
    BaseAllocator* newDelete = GetMemoryManager().GetAllocator(kMemNewDelete);
    int* single = new int(5);
    // An array of zero elements still gets a block of its own, and the allocator reports at least
    // four bytes for it.
    char* array = new char[0];
    EXPECT_TRUE(newDelete->Contains(single));
    EXPECT_TRUE(newDelete->Contains(array));
    EXPECT_GE(newDelete->GetPtrSize(array), 4u);
    delete single;
    delete[] array;
    EXPECT_FALSE(newDelete->Contains(single));
#endif
}

TEST(MemoryManager, SizeOverflowIsReported)
{
    LogCapture capture;
    ScopedFatalActionCounter fatal;
    // A size this close to the maximum leaves no room for the bytes an allocation adds, so the sum
    // would wrap to a small number. It has to be caught before the heap is asked, or a tiny block
    // would pass for a huge one.
    EXPECT_EQ(MallocInternal(SIZE_MAX - 100, 16, kMemDefault, 0, "f", 1), nullptr);
    EXPECT_EQ(fatal.Count(), 1);
    // With may-fail the same overflow is logged as a warning and the fatal count stays at 1.
    EXPECT_EQ(MallocInternal(SIZE_MAX - 100, 16, kMemDefault, kAllocateOptionMayFail, "f", 1), nullptr);
    EXPECT_EQ(fatal.Count(), 1);
    // Here the product of count and size is what overflows: half the maximum times four does not
    // fit in size_t, though each factor does.
    EXPECT_EQ(CallocInternal(SIZE_MAX / 2, 4, 16, kMemDefault, kAllocateOptionMayFail, "f", 1), nullptr);
    const auto entries = capture.Entries();
    ASSERT_EQ(entries.size(), 3u);
    for (const auto& e : entries)
        EXPECT_EQ(e.message, "Overflow in memory allocator.");
    EXPECT_EQ(entries[0].type, LogType_Error);
    EXPECT_EQ(entries[1].type, LogType_Warning);
    void* zero = CallocChecked(0, SIZE_MAX);  // a zero count is no overflow
    std::free(zero);
    EXPECT_EQ(capture.Count(), 3u);
}

// Requests far beyond the machine make the C library heap fail; sanitizers abort on them instead.
#if defined(LUDEX_ASAN) || defined(LUDEX_TSAN)
#define SKIP_WHEN_HEAP_CANNOT_FAIL() GTEST_SKIP() << "the sanitizer's heap does not return null"
#else
namespace
{
    // With unconditional overcommit the kernel grants even absurd requests.
    bool HeapRefusesHugeRequests()
    {
        // Probes with 2 to the power of 46 bytes, which is 64 TiB, and gives the block back at
        // once. Freeing the null of a refused request is allowed.
        void* p = std::malloc(size_t(1) << 46);
        std::free(p);
        return p == nullptr;
    }
}
// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and the test would carry on.
#define SKIP_WHEN_HEAP_CANNOT_FAIL() \
    if (!HeapRefusesHugeRequests()) \
    GTEST_SKIP() << "the system heap grants a 64 TiB request here"
#endif

TEST(MemoryManager, OutOfMemoryReportFormat)
{
    SKIP_WHEN_HEAP_CANNOT_FAIL();
    LogCapture capture;
    ScopedFatalActionCounter fatal;
    const size_t huge = size_t(1) << 46;  // far more than the machine has
    // The file name and line are made up and passed by hand, so the expected text can hold them
    // literally. The size appears in bytes: 2 to the power of 46 is 70368744177664.
    EXPECT_EQ(MallocInternal(huge, 16, kMemTexture, 0, "Runtime/Graphics/Texture", 77), nullptr);
    ASSERT_EQ(fatal.Count(), 1);
    const auto entries = capture.Entries();
    ASSERT_EQ(entries.size(), 1u);
    const std::string expectedStart =
        "Could not allocate memory: System out of memory!\n"
        "Trying to allocate: 70368744177664B with 16 alignment. MemoryLabel: Texture\n"
        "Allocation happened at: Line:77 in Runtime/Graphics/Texture\n"
        "Memory overview\n\n[ ALLOC_DEFAULT ] used: ";
    // The comparison stops right after "used: " because the amounts that follow depend on what the
    // process has allocated so far.
    EXPECT_EQ(entries[0].message.substr(0, expectedStart.size()), expectedStart);
    EXPECT_NE(entries[0].message.find("[ ALLOC_GFX ] used: "), std::string::npos);
    EXPECT_EQ(entries[0].mode, 0x8011);
    // Printed once as is, then once more as the fatal log entry.
    EXPECT_EQ(capture.ConsoleText().substr(0, entries[0].message.size()), entries[0].message);
    // With may-fail the caller just gets null.
    EXPECT_EQ(MallocInternal(huge, 16, kMemTexture, kAllocateOptionMayFail, "f", 1), nullptr);
    EXPECT_EQ(fatal.Count(), 1);
}

TEST(MemoryManager, MayFailTempRequestsStayQuietThroughEveryOverflow)
{
    SKIP_WHEN_HEAP_CANNOT_FAIL();
    LogCapture capture;
    ScopedFatalActionCounter fatal;
    const size_t huge = size_t(1) << 46;
    // The main thread's stack falls back to the job temp allocator, whose overflow is TempOverflow.
    for (MemLabelId label : {kMemTempAlloc, kMemTempJobAlloc, kMemTempJob1Frame, kMemTempJobAsync})
        EXPECT_EQ(MallocInternal(huge, 16, label, kAllocateOptionMayFail, "f", 1), nullptr) << GetMemLabelName(label);
    for (MemLabelId label : {kMemTempAlloc, kMemTempJobAlloc})
    {
        char* small = static_cast<char*>(LUDEX_MALLOC(label, 16));
        std::memcpy(small, "kept", 5);
        // A failed resize must leave the old block alive with its contents, so the caller still
        // owns small and frees it afterwards. Freeing it on failure would make the next two lines
        // use a dead block.
        EXPECT_EQ(ReallocInternal(small, huge, 16, label, kAllocateOptionMayFail, "f", 1), nullptr);
        EXPECT_STREQ(small, "kept");
        LUDEX_FREE(label, small);
    }
    // An engine thread's stack falls back to TempOverflow.
    Thread thread;
    // Gives the thread a temporary stack of 16 KiB, so the request starts at a stack and has to
    // overflow from there, unlike on a thread the engine did not start.
    thread.SetTempAllocatorSize(16 * 1024);
    // Starts as its own address, which is not null, so the null checked below can only have been
    // written by the thread.
    void* result = &result;
    // The thread function captures nothing: the result travels through the void pointer and the
    // size is written out again. WaitForExit must come before result is read, as the thread writes
    // to this stack frame.
    ASSERT_TRUE(thread.Run(
        [](void* out) -> void* {
            *static_cast<void**>(
                out) = MallocInternal(size_t(1) << 46, 16, kMemTempAlloc, kAllocateOptionMayFail, "f", 1);
            return nullptr;
        },
        &result));
    thread.WaitForExit();
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(fatal.Count(), 0);
    EXPECT_EQ(capture.Count(), 0u);

    // Without the option the report comes once.
    EXPECT_EQ(MallocInternal(huge, 16, kMemTempAlloc, 0, "f", 1), nullptr);
    EXPECT_EQ(fatal.Count(), 1);
}

TEST(MemoryManagerDeathTest, OutOfMemoryEndsTheProcess)
{
    SKIP_WHEN_HEAP_CANNOT_FAIL();
    // The threadsafe style starts the test program afresh for the child instead of continuing from
    // a bare fork, which matters in a process where other threads may hold locks.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            LogCapture quiet;
            LUDEX_MALLOC(kMemDefault, size_t(1) << 46);
        },
        "");
}

TEST(LudexDefaultAllocator, BlockLayoutWithSixteenByteAlignment)
{
    // Pins down the 16 bytes in front of a block: four bytes of 0xAB at raw, a 32-bit word at raw
    // + 4 and a 64-bit header at raw + 8, directly before the user pointer.
    LudexDefaultAllocator<LowLevelAllocator> allocator("TEST");
    unsigned char* user = static_cast<unsigned char*>(allocator.Allocate(40, 16));
    unsigned char* raw = static_cast<unsigned char*>(LudexDefaultAllocator<LowLevelAllocator>::GetRawPointer(user));
    ASSERT_TRUE(IsAligned(raw, 16));  // the C library hands out 16-aligned blocks
    EXPECT_EQ(user - raw, 16);
    uint64_t header;
    std::memcpy(&header, user - 8, 8);
    // The header keeps the size shifted left by one with the lowest bit set, so 40 bytes give 80 +
    // 1 = 81. The fields are read with memcpy because the memory in front of the block holds no
    // objects of these types to point at.
    EXPECT_EQ(header, (40u << 1) | 1u);
    uint32_t padWord;
    std::memcpy(&padWord, user - 12, 4);
    EXPECT_EQ(padWord, 17u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(raw[i], 0xAB);
    EXPECT_EQ(allocator.GetPtrSize(user), 40u);
    allocator.Deallocate(user);
}

TEST(LudexDefaultAllocator, StatisticsAndTableNodesReturnToZero)
{
    LudexDefaultAllocator<LowLevelAllocator> allocator("TEST");
    void* blocks[100];
    for (int i = 0; i < 100; ++i)
        blocks[i] = allocator.Allocate(10 + i, 16);
    EXPECT_EQ(allocator.GetAllocationCount(), 100);
    size_t expected = 0;
    // The sizes run from 10 to 109, so the sum is 5950. Allocated bytes count what was requested,
    // while headers and table nodes appear under overhead, which must exceed 23 bytes per block.
    for (int i = 0; i < 100; ++i)
        expected += 10 + i;
    EXPECT_EQ(allocator.GetAllocatedBytes(), expected);
    EXPECT_EQ(allocator.GetPeakBytes(), expected);
    EXPECT_GT(allocator.GetOverheadBytes(), 100u * 23u);
    for (void* b : blocks)
        allocator.Deallocate(b);
    EXPECT_EQ(allocator.GetAllocationCount(), 0);
    EXPECT_EQ(allocator.GetAllocatedBytes(), 0u);
    EXPECT_EQ(allocator.GetReservedBytes(), 0u);
    EXPECT_EQ(allocator.GetOverheadBytes(), 0u);  // the whole chain of table nodes is gone
    // The peak is a high-water mark and does not go down when blocks are freed.
    EXPECT_EQ(allocator.GetPeakBytes(), expected);
}

TEST(LudexDefaultAllocator, ContainsOnlyItsOwnLiveBlocks)
{
    LudexDefaultAllocator<LowLevelAllocator> a("A");
    LudexDefaultAllocator<LowLevelAllocator> b("B");
    void* pa = a.Allocate(32, 16);
    void* foreign = std::malloc(32);
    EXPECT_TRUE(a.Contains(pa));
    // Ownership belongs to the instance: b has the same type as a, but keeps its own record of
    // blocks.
    EXPECT_FALSE(b.Contains(pa));
    EXPECT_FALSE(a.Contains(foreign));
    // The pointer lies inside the block and is aligned like a block start, so alignment alone
    // cannot rule it out.
    EXPECT_FALSE(a.Contains(static_cast<char*>(pa) + 16));
    a.Deallocate(pa);
    EXPECT_FALSE(a.Contains(pa));
    // TryDeallocate answers false for a pointer it does not own and leaves it untouched, so the C
    // library can still free it.
    EXPECT_FALSE(a.TryDeallocate(foreign));
    std::free(foreign);
}

TEST(LudexDefaultAllocator, SmallBlocksAreFoundOnlyAtTheirOwnStart)
{
    // Every small size: the block itself is owned, no pointer inside it or its header is, and a
    // second free of it is refused without touching the neighbours.
    LudexDefaultAllocator<LowLevelAllocator> a("A");
    LogCapture capture;
    // The sizes 1, 16, 31 and so on up to 256 fall on and around multiples of 16, where rounding
    // of the block size changes.
    for (size_t size = 1; size <= 256; size += 15)
    {
        char* blocks[3];
        for (char*& b : blocks)
        {
            b = static_cast<char*>(a.Allocate(size, 16));
            ASSERT_TRUE(IsAligned(b, 16));
            std::memset(b, 0x5A, size);
        }
        // Steps by 16 because blocks start at such addresses. The bound reaches at least to the
        // end of the payload: size 31 probes +16 and +32, and size 1 probes +16, already past its
        // single byte.
        for (size_t offset = 16; offset < size + 16; offset += 16)
            EXPECT_FALSE(a.Contains(blocks[1] + offset)) << size << " +" << offset;
        EXPECT_FALSE(a.Contains(blocks[1] - 16)) << size;
        EXPECT_EQ(a.GetPtrSize(blocks[1]), size);
        // The middle block goes first, so a free that wrote too far would damage a live neighbour
        // on either side. The loop below checks that both are still owned and that their last byte
        // is unchanged.
        a.Deallocate(blocks[1]);
        EXPECT_FALSE(a.Contains(blocks[1]));
        EXPECT_FALSE(a.TryDeallocate(blocks[1]));
        for (char* b : {blocks[0], blocks[2]})
        {
            EXPECT_TRUE(a.Contains(b));
            EXPECT_EQ(static_cast<unsigned char>(b[size - 1]), 0x5A);
            a.Deallocate(b);
        }
    }
    EXPECT_EQ(a.GetAllocationCount(), 0);
    EXPECT_EQ(a.GetAllocatedBytes(), 0u);
    EXPECT_EQ(capture.Count(), 0u);
}

TEST(LudexDefaultAllocatorConcurrent, BlocksFreedOnOtherThreadsKeepStatisticsExact)
{
    // Producers allocate, a consumer frees: the sums are exact once every thread is done, and the
    // blocks the consumer's cache took in are handed out again.
    LudexDefaultAllocator<LowLevelAllocator> a("A");
    constexpr int kThreads = 3;
    constexpr int kBlocks = 2000;
    std::vector<void*> made[kThreads];
    std::vector<std::thread> producers;
    // Each producer appends to its own vector, so made needs no lock. The main thread reads the
    // vectors only after the joins.
    for (int t = 0; t < kThreads; ++t)
        producers.emplace_back([&a, &made, t] {
            for (int i = 0; i < kBlocks; ++i)
            {
                // Sizes range from 1 to 300 and depend only on i and t, so the expected sum can be
                // recomputed later without being shared between threads. For i = 10 and t = 2 this
                // is 1 + 372 % 300 = 73.
                const size_t size = 1 + static_cast<size_t>((i * 37 + t) % 300);
                void* p = a.Allocate(size, 16);
                std::memset(p, t, size);
                made[t].push_back(p);
            }
            // Has to be called on the thread that did the allocating, before it ends. Its blocks
            // stay alive and are freed by the consumer.
            a.ThreadCleanup();
        });
    for (std::thread& th : producers)
        th.join();
    EXPECT_EQ(a.GetAllocationCount(), kThreads * kBlocks);
    size_t expected = 0;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kBlocks; ++i)
            expected += 1 + static_cast<size_t>((i * 37 + t) % 300);
    EXPECT_EQ(a.GetAllocatedBytes(), expected);
    // Nothing has been freed so far, so the peak equals the current total. The same value is
    // expected again after the consumer has freed everything, so its extra 40 bytes must not raise
    // it.
    EXPECT_EQ(a.GetPeakBytes(), expected);

    std::thread consumer([&a, &made] {
        for (auto& list : made)
            for (void* p : list)
                EXPECT_TRUE(a.TryDeallocate(p));
        void* again = a.Allocate(40, 16);
        EXPECT_TRUE(a.Contains(again));
        a.Deallocate(again);
        a.ThreadCleanup();
    });
    consumer.join();
    EXPECT_EQ(a.GetAllocationCount(), 0);
    EXPECT_EQ(a.GetAllocatedBytes(), 0u);
    EXPECT_EQ(a.GetReservedBytes(), 0u);
    EXPECT_EQ(a.GetOverheadBytes(), 0u);
    EXPECT_EQ(a.GetPeakBytes(), expected);
}

TEST(LudexDefaultAllocator, ReallocateKeepsPayloadAcrossAlignments)
{
    LudexDefaultAllocator<LowLevelAllocator> a("A");
    struct Case
    {
        size_t size0, align0, size1, align1;
    };
    // Covers growing, shrinking, keeping a larger alignment, and moving between 256 and 16 in both
    // directions. When the alignment changes, the distance from the raw block to the payload can
    // change too, so the payload has to be copied to its new place.
    const Case cases[] = {{100, 16, 5000, 16}, {5000, 16, 100, 16}, {100, 64, 3000, 64}, {300, 256, 200, 16},
        {300, 16, 200, 256}};
    for (const Case& c : cases)
    {
        unsigned char* p = static_cast<unsigned char*>(a.Allocate(c.size0, c.align0));
        // Multiplying by 7 gives a pattern that repeats only after 256 bytes, so a copy shifted by
        // a header's length would not match.
        for (size_t i = 0; i < c.size0; ++i)
            p[i] = static_cast<unsigned char>(i * 7);
        unsigned char* q = static_cast<unsigned char*>(a.Reallocate(p, c.size1, c.align1));
        ASSERT_NE(q, nullptr);
        EXPECT_TRUE(IsAligned(q, c.align1));
        EXPECT_EQ(a.GetPtrSize(q), c.size1);
        for (size_t i = 0; i < std::min(c.size0, c.size1); ++i)
            ASSERT_EQ(q[i], static_cast<unsigned char>(i * 7)) << i;
        a.Deallocate(q);
    }
    EXPECT_EQ(a.GetAllocationCount(), 0);
}

TEST(AllocationAddressTable, RecordsBlocksInAnyNumberOfAddressWindows)
{
    // Blocks spread over more 4 GiB windows than the table's fixed slots must all be found again.
    AllocationAddressTable table;
    std::vector<const void*> addresses;
    for (uint64_t window = 0; window < 12; ++window)
        for (uint64_t k = 0; k < 3; ++k)
            addresses.push_back(reinterpret_cast<const void*>(
                (window << 32) + 0x7f0000001000ull * (window != 0) + k * 0x123450ull + 0x10));
    for (const void* a : addresses)
        EXPECT_TRUE(table.Insert(a));
    EXPECT_EQ(table.GetRegionCount(), 12);
    for (const void* a : addresses)
        EXPECT_TRUE(table.Contains(a));
    // This address is in the window at 0x7f0000000000, where no block was recorded, so the lookup
    // must also cope with a window it has no nodes for.
    EXPECT_FALSE(table.Contains(reinterpret_cast<const void*>(0x7f0000001020ull)));
    for (const void* a : addresses)
        EXPECT_TRUE(table.Remove(a));
    // A second removal reports false instead of disturbing the counts, even though the whole table
    // is empty by now.
    EXPECT_FALSE(table.Remove(addresses[0]));
    EXPECT_EQ(table.GetRegionCount(), 0);
    EXPECT_EQ(table.GetNodeBytes(), 0u);
}

TEST(AllocationAddressTable, ReusedNodesHoldNothingOfTheirLastUse)
{
    // Removing every block of one window empties its nodes; recording blocks of another window
    // takes them again, and each must start empty (a kept node links through its first word).
    AllocationAddressTable table;
    const uint64_t windows[2] = {0x7f1000000000ull, 0x7f2000000000ull};
    auto block = [&](int window, uint64_t leaf, uint64_t granule) {
        // A leaf step is 0x2000 bytes and a granule 16, so block(0, 3, 1) is 0x7f1000006010. The
        // two windows differ above the low 32 bits.
        return reinterpret_cast<const void*>(windows[window] + leaf * 0x2000 + granule * 16);
    };
    const uint64_t leaves = 200;  // several middle nodes under one upper node
    for (uint64_t i = 0; i < leaves; ++i)
        ASSERT_TRUE(table.Insert(block(0, i, 1)));
    for (uint64_t i = 0; i < leaves; ++i)
        ASSERT_TRUE(table.Remove(block(0, i, 1)));
    for (uint64_t i = 0; i < leaves; ++i)
        ASSERT_TRUE(table.Insert(block(1, i, 1)));
    for (uint64_t i = 0; i < leaves; ++i)
    {
        EXPECT_FALSE(table.Contains(block(0, i, 1)));
        // Only granule 1 was recorded in each leaf range, so any other hit among the first 64
        // means a node still carried something from its earlier use.
        for (uint64_t granule = 0; granule < 64; ++granule)
            ASSERT_EQ(table.Contains(block(1, i, granule)), granule == 1) << i << " " << granule;
    }
    for (uint64_t i = 0; i < leaves; ++i)
        ASSERT_TRUE(table.Remove(block(1, i, 1)));
    EXPECT_EQ(table.GetRegionCount(), 0);
    EXPECT_EQ(table.GetNodeBytes(), 0u);
}

TEST(AllocationAddressTable, NodesOfManySlabsKeepTheirOwnBits)
{
    // Enough leaves, middle and upper nodes for several slabs: a node cut over its neighbour would
    // show as a lost or a foreign bit.
    AllocationAddressTable table;
    auto block = [](uint64_t leaf, uint64_t granule) {
        return reinterpret_cast<const void*>(0x7f3000000000ull + leaf * 0x2000 + granule * 16);
    };
    const uint64_t leaves = 1500;
    // Leaves are taken seven apart to spread the nodes, and the granule changes with i: i = 65
    // gives leaf 455 and granule 1, address 0x7f300038e010.
    for (uint64_t i = 0; i < leaves; ++i)
        ASSERT_TRUE(table.Insert(block(i * 7, i % 64)));
    EXPECT_GT(table.GetNodeBytes(), 3 * AllocationAddressTable::kSlabBytes);
    for (uint64_t i = 0; i < leaves; ++i)
        for (uint64_t granule : {uint64_t(0), uint64_t(31), uint64_t(63), i % 64})
            ASSERT_EQ(table.Contains(block(i * 7, granule)), granule == i % 64) << i << " " << granule;
    for (uint64_t i = 0; i < leaves; ++i)
        ASSERT_TRUE(table.Remove(block(i * 7, i % 64)));
    EXPECT_EQ(table.GetNodeBytes(), 0u);
}

TEST(MemoryManager, LabelledNewAndDelete)
{
    struct Widget
    {
        int a;
        explicit Widget(int v) : a(v) {}
    };
    // The macro takes the type and the label, and the constructor arguments follow in their own
    // parentheses. Deleting names the label again.
    Widget* w = LUDEX_NEW(Widget, kMemBaseObject)(42);
    EXPECT_EQ(w->a, 42);
    EXPECT_TRUE(GetMemoryManager().GetAllocator(kMemBaseObject)->Contains(w));
    LUDEX_DELETE(w, kMemBaseObject);
}

TEST(MemoryManager, BeforeSetUpEveryLabelIsServedByTheFallback)
{
    // A manager that was never set up, as during static initialisation.
    MemoryManager* early = new MemoryManager();
    EXPECT_FALSE(early->IsSetUp());
    void* temp = early->Allocate(10, 4, kMemTempJobAlloc, 0, __FILE__, __LINE__);
    void* regular = early->Allocate(0, 64, kMemTexture, 0, __FILE__, __LINE__);
    ASSERT_NE(temp, nullptr);
    ASSERT_NE(regular, nullptr);
    EXPECT_TRUE(IsAligned(temp, 16));
    EXPECT_TRUE(IsAligned(regular, 64));
    // Only the request under the temporary label is counted; the texture block is not. The count
    // must be back at 0 once the temporary block has been resized and freed.
    EXPECT_EQ(early->GetPreSetupTempCount(), 1);
    EXPECT_EQ(early->FindAllocatorOfPointer(regular), early->GetFallbackAllocator());

    char* grown = static_cast<char*>(early->Reallocate(temp, 5000, 16, kMemTempJobAlloc, 0, __FILE__, __LINE__));
    ASSERT_NE(grown, nullptr);
    // Writes the last of the 5000 bytes to show that the block really grew.
    grown[4999] = 1;
    early->Deallocate(grown, kMemTempJobAlloc);
    EXPECT_EQ(early->GetPreSetupTempCount(), 0);
    // The label differs from the one used to allocate, which makes no difference here because both
    // lead to the same fallback.
    early->Deallocate(regular, kMemDefault);
    EXPECT_EQ(early->FindAllocatorOfPointer(regular), nullptr);

    // A pointer nobody owns is left alone before set-up.
    void* foreign = std::malloc(16);
    early->Deallocate(foreign, kMemDefault);
    std::free(foreign);
    delete early;
}

TEST(MemoryManager, StlAllocatorUsesItsLabel)
{
    // The label is a template argument, so it is part of the vector's type and the allocator needs
    // no state for it. One element is pushed first because an empty vector need not own a buffer.
    std::vector<int, stl_allocator<int, kMemBaseObjectId>> values;
    values.push_back(1);
    EXPECT_TRUE(GetMemoryManager().GetAllocator(kMemBaseObject)->Contains(values.data()));
}
