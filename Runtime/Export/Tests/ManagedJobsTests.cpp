// Jobs defined by scripts run on the calling thread: job-context slots and their nesting, the
// compiled path with its abort, and the patching of deferred arrays.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Allocator/ManagedTempMemScope.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Export/Jobs/ManagedJobs.h"
#include "Runtime/Jobs/JobContext.h"
#include "Testing/LogCapture.h"

namespace
{
    // Job data for CompiledTestEntry. The entry only ever sees it through the untyped data
    // pointer, so what a test wants to observe is kept in plain fields that stay readable after an
    // abort.
    struct CompiledTestJob
    {
        // Written by the job run through the record's offset list, not by the entry itself.
        int32_t threadIndex;
        int32_t calls;
        bool abort;
        ManagedJobData* inner;  // a job the entry runs first, on the same thread
    };

    // Global because the entry has a fixed signature with no room for it. A test that compares the
    // trace has to clear it first.
    std::vector<std::string> g_CompiledJobTrace;

    // Written as compiled job code is: nothing with a destructor is live when it aborts.
    void CompiledTestEntry(void* data, void* a, void*, void*, int32_t index)
    {
        CompiledTestJob* job = static_cast<CompiledTestJob*>(data);
        ++job->calls;
        g_CompiledJobTrace.push_back(job->inner != nullptr ? "outer" : "inner");
        // 0x1234 is the pointer the tests hand to ExecuteManagedJob, and -1 is the index a single
        // execution passes. A mismatch adds an extra word to the trace, so the trace comparison
        // fails without an assertion inside job code.
        if (a != reinterpret_cast<void*>(0x1234) || index != -1 || ManagedTempMemScope::GetCurrent() == nullptr)
            g_CompiledJobTrace.push_back("bad arguments");
        // The inner job runs before the abort below, so its call has already set and left its own
        // jump target. If that had replaced the outer target, the outer abort would jump into a
        // call that has returned.
        if (job->inner != nullptr)
            ExecuteManagedJob(job->inner, 1, 0, a, nullptr);
        // Inside a running compiled job the abort does not come back here, so an aborted job
        // leaves no "finished" in the trace.
        if (job->abort)
            CompiledJobAbort("System.IndexOutOfRangeException", "Index 5 is out of range");
        g_CompiledJobTrace.push_back("finished");
    }

    // Makes a new record on each call. The caller does not delete it: records are freed together
    // by ReleaseJobReflectionRecords.
    JobReflectionRecord* CompiledRecord()
    {
        JobReflectionRecord* record = CreateJobReflectionRecord();
        // This offset is how the run finds the field for the thread index inside job data of a
        // type it does not know.
        record->threadIndexOffsets.push_back(offsetof(CompiledTestJob, threadIndex));
        record->kinds[0].compiledEntry = reinterpret_cast<void*>(&CompiledTestEntry);
        return record;
    }
}

TEST(ManagedJobsTest, ScopesShareTheThreadsSlotAndTheOutermostGivesItBack)
{
    ASSERT_EQ(0, GetJobContextValue());
    // Compared relative to this count, so the test does not depend on how many slots there are.
    const int freeBefore = GetFreeJobContextSlotCount();
    JobContextScope outer;
    outer.Enter(kJobContextManagedCall);
    // Which slot is handed out is not fixed, so its number is cut out of the value with the mask
    // and reused in the later expectations.
    const int32_t slot = outer.GetValue() & kJobContextSlotMask;
    EXPECT_EQ(kJobContextHasSlot | kJobContextManagedCall | slot, GetJobContextValue());
    EXPECT_EQ(freeBefore - 1, GetFreeJobContextSlotCount());
    {
        JobContextScope inner;
        inner.Enter(kJobContextCompiledCode);
        EXPECT_EQ(kJobContextHasSlot | kJobContextCompiledCode | slot, GetJobContextValue()) << "same slot, own flags";
        inner.Leave();
    }
    EXPECT_EQ(kJobContextHasSlot | kJobContextManagedCall | slot, GetJobContextValue());
    outer.Leave();
    EXPECT_EQ(0, GetJobContextValue());
    EXPECT_EQ(freeBefore, GetFreeJobContextSlotCount());
}

TEST(ManagedJobsTest, CompiledJobAbortIsLoggedOnceAndEachLevelKeepsItsJumpTarget)
{
    const int freeBefore = GetFreeJobContextSlotCount();
    JobReflectionRecord* record = CompiledRecord();
    CompiledTestJob innerJob = {0, 0, false, nullptr};
    ManagedJobData inner = {&innerJob, record};
    // The job aborts and carries an inner job that does not, so only one level jumps. Both jobs
    // share one record, which holds offsets and the entry but no state of a run.
    CompiledTestJob outerJob = {0, 0, true, &inner};
    ManagedJobData outer = {&outerJob, record};
    g_CompiledJobTrace.clear();

    LogCapture log;
    ExecuteManagedJob(&outer, 1, 0, reinterpret_cast<void*>(0x1234), nullptr);
    // The inner job finished; the outer one's abort came back to the outer call.
    EXPECT_EQ((std::vector<std::string>{"outer", "inner", "finished"}), g_CompiledJobTrace);
    EXPECT_EQ(1, outerJob.calls);
    EXPECT_EQ(1, innerJob.calls);
    // A thread that holds a slot gets an index above 0; 0 is what a job sees when no slot was
    // left.
    EXPECT_GT(outerJob.threadIndex, 0);
    EXPECT_EQ(outerJob.threadIndex, innerJob.threadIndex) << "one slot for both levels";
    ASSERT_EQ(1u, log.Count());
    const CapturedLogEntry entry = log.Entries()[0];
    EXPECT_EQ(
        "System.IndexOutOfRangeException: Index 5 is out of range\nThis Exception was thrown from a job compiled "
        "with Sporan, which has limited exception support. Turn off sporan (Jobs -> Enable Sporan Compiler) to "
        "inspect full exceptions & stacktraces.",
        entry.message);
    EXPECT_EQ(0x460100, entry.mode);
    EXPECT_EQ(-1, entry.line);
    EXPECT_EQ(0, GetJobContextValue()) << "the context is restored";
    EXPECT_EQ(freeBefore, GetFreeJobContextSlotCount());
    EXPECT_EQ(nullptr, ManagedTempMemScope::GetCurrent());

    // Outside compiled job code an abort only logs.
    log.Clear();
    // No compiled job is on this thread's stack, so there is nowhere to jump and the call returns
    // to the test.
    CompiledJobAbort("System.Exception", "stray");
    EXPECT_EQ(1u, log.Count());
    ReleaseJobReflectionRecords();
    EXPECT_EQ(0u, GetJobReflectionRecordCount());
}

namespace
{
    // Other threads hold every slot; slot 0's jump target is its holder's and must stay so.
    [[noreturn]] void RunCompiledJobWithoutASlot()
    {
        LogCapture log;
        // Taking slots until the answer is 0 uses up the whole pool, so the job below finds none
        // for itself.
        while (AcquireJobContextSlot(0) != 0)
        {
        }
        std::jmp_buf& held = GetJobContextJumpBuffer(0);
        std::memset(&held, 0x5A, sizeof(held));
        // The thread index starts at 7 so that the 0 checked at the end proves the run wrote it.
        CompiledTestJob job = {7, 0, false, nullptr};
        ManagedJobData data = {&job, CompiledRecord()};
        ExecuteManagedJob(&data, 1, 0, reinterpret_cast<void*>(0x1234), nullptr);
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&held);
        bool untouched = true;
        for (size_t i = 0; i < sizeof(held); ++i)
            untouched = untouched && bytes[i] == 0x5A;
        // The exit code is the only result the parent test sees: 0 needs the pattern intact, one
        // call, and thread index 0.
        std::exit(untouched && job.calls == 1 && job.threadIndex == 0 ? 0 : 1);
    }
}

TEST(ManagedJobsDeathTest, CompiledJobWithoutASlotLeavesTheHeldSlotsJumpTarget)
{
    // The child starts the test program afresh, and the used-up slots and the overwritten buffer
    // vanish with it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunCompiledJobWithoutASlot(), ::testing::ExitedWithCode(0), "");
}

TEST(ManagedJobsTest, DeferredArraysAreTakenFromTheirRecordOnlyWhenMarked)
{
    struct DeferredArray
    {
        void* pointer;
        int32_t length;
    } __attribute__((packed));
    // Packed, so with 8-byte pointers the second array starts at offset 12 instead of 16. Patching
    // must cope with such misaligned fields.
    struct JobWithArrays
    {
        DeferredArray marked;
        DeferredArray plain;
    } __attribute__((packed));
    int32_t storage[4] = {};
    DeferredArray source = {storage, 4};
    // Bit 0 of the pointer is the mark. The first array holds the address of source with that bit
    // set and length 0, and must end up as {storage, 4}. The second has the bit clear and must
    // stay {storage + 1, 2}, although its offset is listed too.
    JobWithArrays job = {{reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(&source) | 1), 0}, {storage + 1, 2}};
    JobReflectionRecord* record = CreateJobReflectionRecord();
    record->deferredArrayOffsets.push_back(offsetof(JobWithArrays, marked));
    record->deferredArrayOffsets.push_back(offsetof(JobWithArrays, plain));
    PatchDeferredJobArrays(*record, &job);
    // The packed fields are copied out: a reference to a misaligned member is undefined.
    const DeferredArray marked = job.marked;
    const DeferredArray plain = job.plain;
    EXPECT_EQ(static_cast<void*>(storage), marked.pointer);
    EXPECT_EQ(4, marked.length);
    EXPECT_EQ(static_cast<void*>(storage + 1), plain.pointer);
    EXPECT_EQ(2, plain.length);
    ReleaseJobReflectionRecords();
}

TEST(ManagedJobsTest, RenewedScopeFreesItsMemoryAndKeepsItsStack)
{
    ManagedTempMemScope scope(true);
    StackAllocator* allocator = scope.GetAllocator();
    ASSERT_NE(nullptr, allocator);
    EXPECT_NE(nullptr, ManagedTempMemScope::Allocate(100, 16));
    EXPECT_NE(nullptr, ManagedTempMemScope::Allocate(20000, 16)) << "past the block: the fallback";
    EXPECT_GT(allocator->GetAllocatedBytes(), 0u);
    // Counted while the scope is live, so a renewal that gave its stack back or took another would
    // show as a different number.
    const int entries = ManagedTempMemScope::GetPooledStackCount();
    scope.Renew();
    EXPECT_EQ(0u, allocator->GetAllocatedBytes());
    EXPECT_EQ(allocator, scope.GetAllocator());
    EXPECT_EQ(&scope, ManagedTempMemScope::GetCurrent());
    EXPECT_EQ(entries, ManagedTempMemScope::GetPooledStackCount());
    EXPECT_NE(nullptr, ManagedTempMemScope::Allocate(64, 16)) << "lends again after the renewal";
}

TEST(ManagedJobsTest, NestedTemporaryMemoryScopesUsePooledStacksAgain)
{
    // The first pass may add stacks to the pool. Only the second has to leave the count as it
    // found it.
    for (int pass = 0; pass < 2; ++pass)
    {
        const int entriesBefore = ManagedTempMemScope::GetPooledStackCount();
        {
            ManagedTempMemScope outer(true);
            EXPECT_EQ(&outer, ManagedTempMemScope::GetCurrent());
            EXPECT_NE(nullptr, ManagedTempMemScope::Allocate(100, 16));
            {
                ManagedTempMemScope inner(true);
                EXPECT_NE(outer.GetAllocator(), inner.GetAllocator());
                EXPECT_NE(nullptr, ManagedTempMemScope::Allocate(20000, 16)) << "past the block: the fallback";
            }
            EXPECT_EQ(&outer, ManagedTempMemScope::GetCurrent());
        }
        EXPECT_EQ(nullptr, ManagedTempMemScope::GetCurrent());
        if (pass == 1)
        {
            EXPECT_EQ(entriesBefore, ManagedTempMemScope::GetPooledStackCount()) << "the second pass reuses both";
        }
    }
    EXPECT_EQ(nullptr, ManagedTempMemScope::Allocate(16, 16)) << "outside any scope";
}
