#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Runtime/Allocator/BatchAllocator.h"
#include "Runtime/Allocator/DebugAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/Allocator/QueueAllocator.h"
#include "Runtime/Allocator/SmallBlockHeap.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/SystemInfo.h"
#include "Testing/LogCapture.h"

namespace
{
    bool IsAligned(const void* p, size_t a)
    {
        return reinterpret_cast<uintptr_t>(p) % a == 0;
    }

    // A memory fault: the signal itself, or a sanitizer's report of it (which exits non-zero).
    bool DiedOfMemoryFault(int status)
    {
        if (WIFSIGNALED(status))
            return WTERMSIG(status) == SIGSEGV || WTERMSIG(status) == SIGBUS || WTERMSIG(status) == SIGABRT;
        return WIFEXITED(status) && WEXITSTATUS(status) != 0;
    }

    // The kernel's flags of the mapping that holds p ("hg": huge pages asked for), empty when none does.
    std::string MappingFlagsOf(const void* p)
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(p);
        FILE* smaps = std::fopen("/proc/self/smaps", "r");
        if (!smaps)
            return std::string();
        char line[512];
        bool inside = false;
        std::string flags;
        while (std::fgets(line, sizeof(line), smaps))
        {
            unsigned long from = 0, to = 0;
            if (std::sscanf(line, "%lx-%lx ", &from, &to) == 2 && std::strchr(line, '-') < std::strchr(line, ' '))
                inside = address >= from && address < to;
            else if (inside && std::strncmp(line, "VmFlags:", 8) == 0)
            {
                flags = line + 8;
                break;
            }
        }
        std::fclose(smaps);
        return flags;
    }
}

TEST(DebugAllocator, BlocksEndAtTheirGuardPageAndAddressesAreNeverReused)
{
    DebugAllocator debug("ALLOC_DEBUG");
    const size_t page = debug.GetPageSize();
    std::set<uintptr_t> seen;
    for (size_t size : {size_t(1), size_t(100), size_t(4096), size_t(10000)})
    {
        for (size_t alignment : {size_t(16), size_t(64), size_t(4096)})
        {
            char* p = static_cast<char*>(debug.Allocate(size, alignment));
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(IsAligned(p, alignment));
            // The block ends within one alignment step of the guard page.
            const uintptr_t end = reinterpret_cast<uintptr_t>(p) + size;
            const uintptr_t guard = (end + page - 1) / page * page;
            EXPECT_LT(guard - end, alignment);
            EXPECT_TRUE(debug.Contains(p));
            EXPECT_EQ(debug.GetPtrSize(p), size);
            memset(p, 0xAB, size);
            EXPECT_TRUE(seen.insert(reinterpret_cast<uintptr_t>(p)).second);
            debug.Deallocate(p);
        }
    }
    EXPECT_EQ(debug.GetAllocatedBytes(), 0u);
    EXPECT_EQ(debug.GetAllocationCount(), 0);

    char* a = static_cast<char*>(debug.Allocate(40, 16));
    strcpy(a, "kept across the move");
    char* b = static_cast<char*>(debug.Reallocate(a, 8000, 16));
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b, "kept across the move");
    EXPECT_EQ(debug.GetPtrSize(b), 8000u);
    debug.Deallocate(b);
    EXPECT_FALSE(debug.Contains(nullptr));
}

TEST(DebugAllocatorDeathTest, GuardPageFaults)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Mode 2: the guard page cannot be read or written.
    EXPECT_EXIT(
        {
            DebugAllocator debug("ALLOC_DEBUG", DebugAllocator::kProtectionNoAccess);
            volatile char* p = static_cast<char*>(debug.Allocate(1, 16));
            p[0] = 1;
            (void)p[16];
            _exit(0);
        },
        DiedOfMemoryFault, "");
    // Mode 1: reads pass, writes fault.
    EXPECT_EXIT(
        {
            DebugAllocator debug("ALLOC_DEBUG", DebugAllocator::kProtectionReadOnly);
            volatile char* p = static_cast<char*>(debug.Allocate(1, 16));
            (void)p[16];
            p[16] = 1;
            _exit(0);
        },
        DiedOfMemoryFault, "");
    // A use after free faults too.
    EXPECT_EXIT(
        {
            DebugAllocator debug("ALLOC_DEBUG");
            volatile char* p = static_cast<char*>(debug.Allocate(64, 16));
            debug.Deallocate(const_cast<char*>(p));
            p[0] = 1;
            _exit(0);
        },
        DiedOfMemoryFault, "");
}

namespace
{
    // Shuts the memory manager down, sets it up again with the switch and counts what is wrong.
    int SetUpWithDebugAllocator(const char* value, int mode)
    {
        const char* args[] = {"player", "-debugallocator", value, nullptr};
        ParseCommandLine(value ? 3 : 2, args);
        MemoryManager& mm = GetMemoryManager();
        mm.FrameMaintenance(true);
        mm.ThreadCleanup();
        mm.InitializeMainThread();
        int bad = 0;
        bad += !mm.IsDebugAllocatorMode();
        BaseAllocator* debug = mm.GetAllocatorAtIndex(0);
        bad += strcmp(debug->GetName(), "ALLOC_DEBUG") != 0;
        bad += static_cast<DebugAllocator*>(debug)->GetProtectionMode() != mode;
        for (int id = 0; id < kMemLabelCount; ++id)
            bad += mm.GetAllocator(MemLabelId::FromIdentifier(id)) != debug;
        void* temp = LUDEX_MALLOC(kMemTempAlloc, 10);
        bad += !debug->Contains(temp);
        LUDEX_FREE(kMemTempAlloc, temp);
#if !defined(LUDEX_ASAN)
        int* object = new int(5);
        bad += !debug->Contains(object);
        delete object;
#endif
        return bad;
    }
}

TEST(MemoryManagerDeathTest, DebugAllocatorSwitchServesEveryLabel)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        const char* value;
        int mode;
    };
    for (Case c : {Case{"0", 0}, Case{"1", 1}, Case{"2", 2}, Case{nullptr, 2}, Case{"x", 2}})
        EXPECT_EXIT(_exit(SetUpWithDebugAllocator(c.value, c.mode)), testing::ExitedWithCode(0), "")
            << (c.value ? c.value : "(none)");
}

TEST(MemoryManager, JobTempBlocksFollowPhysicalMemory)
{
    // The job temp allocators' block size is decided at set-up from the device's memory.
    BaseAllocator* a = GetMemoryManager().GetAllocator(kMemTempJob1Frame);
    ASSERT_STREQ(a->GetName(), "ALLOC_TEMP_JOB_1_FRAME");
    const size_t expected = SystemInfo::GetPhysicalMemoryMB() < 2048 ? 256 * 1024 : 1024 * 1024;
    EXPECT_GE(a->GetReservedBytes(), expected);
    EXPECT_EQ(a->GetReservedBytes() % expected, 0u);
}

TEST(BatchAllocator, StructureAndItsArraysShareOneBlock)
{
    struct Record
    {
        int count;
        float* values;
        uint64_t* keys;
    };
    Record* record = nullptr;
    BatchAllocator batch;
    const int parent = batch.Allocate(record);
    batch.AllocateField(parent, &Record::values, 3, 4);
    batch.AllocateField(parent, &Record::keys, 5, 64);
    EXPECT_EQ(batch.GetMaxAlignment(), 64u);
    void* block = batch.Commit(kMemTest);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<void*>(record), block);
    char* start = reinterpret_cast<char*>(record);
    char* end = start + batch.GetTotalSize();
    EXPECT_TRUE(reinterpret_cast<char*>(record->values) >= start + sizeof(Record) &&
        reinterpret_cast<char*>(record->values + 3) <= end);
    EXPECT_TRUE(reinterpret_cast<char*>(record->keys) > reinterpret_cast<char*>(record->values) &&
        reinterpret_cast<char*>(record->keys + 5) <= end);
    EXPECT_TRUE(IsAligned(record->values, 4));
    EXPECT_TRUE(IsAligned(record->keys, 64));
    EXPECT_TRUE(IsAligned(block, 64));
    FreeWithLabel(block, kMemTest);

    // A copied entry takes the bytes its slot pointed at.
    const char text[] = "copied";
    const char* slot = text;
    BatchAllocator copy;
    copy.AddWithCopy(&slot, -1, 1, sizeof(text), 1, sizeof(text));
    void* copyBlock = copy.Commit(kMemTest);
    EXPECT_EQ(slot, copyBlock);
    EXPECT_STREQ(slot, "copied");
    FreeWithLabel(copyBlock, kMemTest);
}

TEST(QueueAllocator, RingReusesSpaceInOrder)
{
    QueueAllocator queue(100, kMemTest);
    EXPECT_TRUE(queue.IsEmpty());
    const char* base = queue.GetBuffer();
    // Each allocation takes its payload + 8 rounded up to 4.
    char* a = static_cast<char*>(queue.Alloc(20));  // 28
    char* b = static_cast<char*>(queue.Alloc(20));  // 28
    char* c = static_cast<char*>(queue.Alloc(20));  // 28, 84 used
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a, base + 8);
    EXPECT_EQ(queue.Alloc(20), nullptr);  // 16 left at the end, head still at 0

    // Freeing out of order gives nothing back until the oldest goes.
    queue.Free(b);
    EXPECT_EQ(queue.Alloc(20), nullptr);
    queue.Free(a);
    // Head moved past a and b: the tail wraps to the start, in front of the head.
    char* d = static_cast<char*>(queue.Alloc(40));  // 48 <= offset of c (56)
    EXPECT_EQ(d, base + 8);
    // Wrapped: only the gap between the tail and the head counts.
    EXPECT_EQ(queue.Alloc(4), nullptr);  // gap 56 - 48 = 8 < 12
    EXPECT_FALSE(queue.IsEmpty());
    queue.Free(c);
    queue.Free(d);
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.Alloc(92), base + 8);
    EXPECT_EQ(queue.Alloc(101), nullptr);
}

TEST(PageAllocator, PagesAndTheirLimit)
{
    PageAllocator pages("RenderQueue", kMemTest);
    PageAllocator::Cursor cursor;
    cursor.Attach(pages);
    ASSERT_NE(cursor.page, nullptr);
    EXPECT_EQ(cursor.capacity, PageAllocator::kFirstPageSize);
    EXPECT_TRUE(IsAligned(cursor.page, 64));
    cursor.used = 100;
    ASSERT_TRUE(cursor.NewPage(4096));
    EXPECT_EQ(cursor.used, 0);
    EXPECT_EQ(pages.GetPageCount(), 2);
    pages.ReleaseAll();
    EXPECT_EQ(pages.GetPageCount(), 0);

    LogCapture capture;
    ScopedFatalActionCounter fatal;
    for (int i = 0; i < PageAllocator::kMaxPages; ++i)
        ASSERT_NE(pages.AllocatePage(16), nullptr);
    EXPECT_EQ(pages.AllocatePage(16), nullptr);
    EXPECT_EQ(fatal.Count(), 1);
    ASSERT_EQ(capture.Messages().size(), 1u);
    EXPECT_EQ(capture.Messages()[0], "RenderQueue Page Allocator out of memory. Maximum allowed memory: 256.0 MB");
    pages.ReleaseAll();
}

TEST(SmallBlockHeap, ClassPastItsFirstHugePageGetsHugePagesAndServesBlocksAsBefore)
{
    SmallBlockHeap heap(size_t(256) << 20, 0x5B1);
    ASSERT_TRUE(heap.IsActive());
    // 192-byte blocks (208-byte slots) for a little over 5 MB: the class's first 2 MB and two more.
    constexpr size_t kSize = 192, kSlot = 208;
    const size_t count = (size_t(5) << 20) / kSlot + 1;
    std::vector<char*> blocks(count);
    for (size_t i = 0; i < count; ++i)
    {
        blocks[i] = static_cast<char*>(heap.Allocate(kSize));
        ASSERT_NE(blocks[i], nullptr);
        ASSERT_TRUE(IsAligned(blocks[i], 16));
        if (i > 0)
        {
            ASSERT_EQ(blocks[i], blocks[i - 1] + kSlot) << i;  // one thread: slots in order, spans back to back
        }
        std::memset(blocks[i], int(i & 0x7F), kSize);
    }
    char* region = blocks[0] - SmallBlockHeap::kSlotHeader;
    EXPECT_TRUE(IsAligned(region, SmallBlockHeap::kHugePageSize));
    const std::string first = MappingFlagsOf(region);
    const std::string second = MappingFlagsOf(region + SmallBlockHeap::kHugePageSize);
    const std::string third = MappingFlagsOf(region + 2 * SmallBlockHeap::kHugePageSize);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.find(" hg"), std::string::npos) << first;
    EXPECT_NE(second.find(" hg"), std::string::npos) << second;
    EXPECT_NE(third.find(" hg"), std::string::npos) << third;

    EXPECT_EQ(heap.GetTotals().count, int64_t(count));
    for (size_t i = 0; i < count; ++i)
    {
        ASSERT_EQ(blocks[i][kSize - 1], char(i & 0x7F)) << i;
        ASSERT_TRUE(heap.IsLiveBlock(blocks[i]));
        ASSERT_EQ(heap.Free(blocks[i]), kSize);
        ASSERT_FALSE(heap.IsLiveBlock(blocks[i]));
    }
    EXPECT_EQ(heap.GetTotals().count, 0);
    // Freed blocks are handed out again, the last freed first.
    EXPECT_EQ(heap.Allocate(kSize), blocks[count - 1]);
    EXPECT_EQ(heap.Free(blocks[count - 1]), kSize);
    heap.ThreadCleanup();
}

TEST(SmallBlockHeap, FreedBlockPathServesOnlyWhatTheThreadFreed)
{
    SmallBlockHeap heap(size_t(64) << 20, 0x5B2);
    ASSERT_TRUE(heap.IsActive());
    // Nothing freed yet (no cache for this thread, then an empty list): the caller takes the full path.
    EXPECT_EQ(heap.AllocateFreed(40), nullptr);
    char* first = static_cast<char*>(heap.Allocate(40));
    char* second = static_cast<char*>(heap.Allocate(40));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(heap.AllocateFreed(40), nullptr);
    ASSERT_EQ(heap.Free(first), 40u);
    ASSERT_EQ(heap.Free(second), 40u);
    // Another size of the same class takes the freed blocks, last freed first, as live blocks of its size.
    EXPECT_EQ(heap.AllocateFreed(33), second);
    EXPECT_EQ(heap.AllocateFreed(48), first);
    EXPECT_EQ(heap.AllocateFreed(48), nullptr);
    EXPECT_TRUE(heap.IsLiveBlock(first));
    EXPECT_EQ(heap.GetTotals().count, 2);
    EXPECT_EQ(heap.GetTotals().bytes, 33 + 48);
    EXPECT_EQ(heap.Free(second), 33u);
    EXPECT_EQ(heap.Free(first), 48u);
    EXPECT_EQ(heap.GetTotals().count, 0);
    heap.ThreadCleanup();
}

TEST(SmallBlockHeap, FreedBlocksComeBackLastFreedFirstAndKeepTheirNeighboursIntact)
{
    // The smallest class (16-byte payloads in adjacent slots) and a large one; frees and
    // allocations interleave, against a stack of freed blocks per size.
    SmallBlockHeap heap(size_t(64) << 20, 0x5B3);
    ASSERT_TRUE(heap.IsActive());
    for (const size_t size : {size_t(16), size_t(200)})
    {
        constexpr size_t kCount = 100;
        std::vector<char*> live;
        for (size_t i = 0; i < kCount; ++i)
        {
            live.push_back(static_cast<char*>(heap.Allocate(size)));
            ASSERT_NE(live.back(), nullptr);
            std::memset(live.back(), int(i + 1), size);
        }
        std::vector<char*> freed;
        auto freeAt = [&](size_t i) {
            ASSERT_EQ(heap.Free(live[i]), size);
            freed.push_back(live[i]);
            live[i] = nullptr;
        };
        // Every other block, then a few taken back, then the rest of the run.
        for (size_t i = 0; i < kCount; i += 2)
            freeAt(i);
        for (int k = 0; k < 7; ++k)
        {
            char* block = static_cast<char*>(heap.AllocateFreed(size));
            ASSERT_EQ(block, freed.back()) << size << " " << k;
            freed.pop_back();
            live[size_t(std::find(live.begin(), live.end(), nullptr) - live.begin())] = block;
            std::memset(block, 0x55, size);
        }
        for (size_t i = 1; i < kCount; i += 4)
            freeAt(i);
        // The blocks still live kept every byte and their slot headers (fill and pad word 17);
        // freed ones come back last freed first.
        for (size_t i = 0; i < kCount; ++i)
            if (live[i] != nullptr && live[i][0] != 0x55)
            {
                for (size_t b = 0; b < size; ++b)
                    ASSERT_EQ(live[i][b], char(i + 1)) << size << " " << i << " " << b;
                uint64_t fillAndPad = 0;
                std::memcpy(&fillAndPad, live[i] - SmallBlockHeap::kSlotHeader, sizeof(fillAndPad));
                EXPECT_EQ(fillAndPad, 0xABABABABull | (uint64_t(17) << 32)) << size << " " << i;
                EXPECT_TRUE(heap.IsLiveBlock(live[i]));
            }
        while (!freed.empty())
        {
            ASSERT_EQ(heap.AllocateFreed(size), freed.back()) << size << " " << freed.size();
            live.push_back(freed.back());
            freed.pop_back();
        }
        EXPECT_EQ(heap.AllocateFreed(size), nullptr);
        for (char* block : live)
            if (block != nullptr)
            {
                ASSERT_EQ(heap.Free(block), size);
            }
    }
    EXPECT_EQ(heap.GetTotals().count, 0);
    heap.ThreadCleanup();
}
