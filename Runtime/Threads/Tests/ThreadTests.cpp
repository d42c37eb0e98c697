/*
 * Checks the locks, threads, semaphores, thread-local keys and the atomic list, and also the
 * allocator under several threads and the fatal error handler. Thread bodies are lambdas without
 * captures, so their state travels through the single pointer given to Run, usually to a local
 * context struct. The test joins the thread before it reads the plain fields of that struct; the
 * join is what orders those accesses. Tests of failing calls capture the log and compare its
 * entries.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadLocalKey.h"
#include "Runtime/Utilities/PlatformTime.h"
#include "Runtime/Utilities/SystemInfo.h"
#include "Testing/LogCapture.h"

TEST(Mutex, RecursiveLockBlocksOtherThreadsUntilFullyUnlocked)
{
    Mutex m;
    m.Lock();
    m.Lock();
    struct Ctx
    {
        Mutex* m;
        // Starts as true so that a body that never ran cannot pass for a refused lock.
        bool acquired;
    } ctx{&m, true};
    // The attempt has to come from another thread, since the owner of a recursive mutex can lock
    // it again. A successful attempt is undone at once to leave the mutex free for the final
    // check.
    auto tryFromOther = [](void* p) -> void* {
        Ctx* c = static_cast<Ctx*>(p);
        c->acquired = c->m->TryLock();
        if (c->acquired)
            c->m->Unlock();
        return nullptr;
    };
    Thread t;
    ASSERT_TRUE(t.Run(tryFromOther, &ctx));
    t.WaitForExit();
    EXPECT_FALSE(ctx.acquired);
    m.Unlock();
    ASSERT_TRUE(t.Run(tryFromOther, &ctx));
    t.WaitForExit();
    EXPECT_FALSE(ctx.acquired);  // still held once
    m.Unlock();
    ASSERT_TRUE(t.Run(tryFromOther, &ctx));
    t.WaitForExit();
    EXPECT_TRUE(ctx.acquired);
    m.BlockUntilUnlocked();
}

TEST(ReadWriteSpinLock, ReadersShareWritersExclude)
{
    ReadWriteSpinLock lock;
    lock.ReadLock();
    lock.ReadLock();
    EXPECT_EQ(lock.GetCounter(), 2);
    lock.ReadUnlock();
    lock.ReadUnlock();
    EXPECT_EQ(lock.GetCounter(), 0);
    lock.WriteLock();
    // In the 64-bit counter the marker is the positive number 4294967281, not -15.
    EXPECT_EQ(lock.GetCounter(), 0xFFFFFFF1LL);
    lock.WriteUnlock();
    EXPECT_EQ(lock.GetCounter(), 0);
}

TEST(ReadWriteSpinLockConcurrent, WritersAndReadersStayConsistent)
{
    struct Shared
    {
        ReadWriteSpinLock lock;
        // Plain integers, kept equal only by the lock. A reader that finds them different got in
        // between a writer's two increments, and a lost increment would leave a below 2 x 20000.
        int64_t a = 0, b = 0;
        std::atomic<int> badReads{0};
    } shared;
    auto writer = [](void* p) -> void* {
        Shared* s = static_cast<Shared*>(p);
        for (int i = 0; i < 20000; ++i)
        {
            ReadWriteSpinLock::AutoWriteLock w(s->lock);
            s->a++;
            s->b++;
        }
        return nullptr;
    };
    auto reader = [](void* p) -> void* {
        Shared* s = static_cast<Shared*>(p);
        for (int i = 0; i < 20000; ++i)
        {
            ReadWriteSpinLock::AutoReadLock r(s->lock);
            if (s->a != s->b)
                s->badReads++;
        }
        return nullptr;
    };
    Thread threads[4];
    threads[0].Run(writer, &shared);
    threads[1].Run(writer, &shared);
    threads[2].Run(reader, &shared);
    threads[3].Run(reader, &shared);
    for (Thread& t : threads)
        t.WaitForExit();
    EXPECT_EQ(shared.a, 40000);
    EXPECT_EQ(shared.badReads.load(), 0);
}

TEST(Thread, RunsNamedBodyAndJoins)
{
    struct Ctx
    {
        char name[32];
        bool wasMain;
    } ctx{};
    auto body = [](void* p) -> void* {
        Ctx* c = static_cast<Ctx*>(p);
        pthread_getname_np(pthread_self(), c->name, sizeof(c->name));
        c->wasMain = Thread::IsMainThread();
        // The pointer is only a carrier for the number, which GetExitValue returns after the join.
        return reinterpret_cast<void*>(uintptr_t(77));
    };
    Thread t;
    t.SetName("Background Job.Worker 15");
    EXPECT_FALSE(t.IsRunning());
    ASSERT_TRUE(t.Run(body, &ctx));
    t.WaitForExit();
    EXPECT_FALSE(t.IsRunning());
    EXPECT_STREQ(ctx.name, "Background Job.");  // cut to the system's 15 characters
    EXPECT_FALSE(ctx.wasMain);
    EXPECT_TRUE(Thread::IsMainThread());
    EXPECT_EQ(t.GetExitValue(), reinterpret_cast<void*>(uintptr_t(77)));
    EXPECT_FALSE(t.GetPlatformThread().HasHandle());
}

TEST(Thread, QuitSignalReachesThePollingBody)
{
    auto body = [](void* p) -> void* {
        Thread* self = static_cast<Thread*>(p);
        const uint64_t start = GetHighPrecisionTicks();
        // The ten-second limit ends the body even if the quit signal never arrives. The join then
        // returns late and the five-second check fails, where an endless loop would hang the test.
        while (!self->IsQuitSignaled() && TicksToSeconds(GetHighPrecisionTicks() - start) < 10.0)
            Thread::Sleep(0.001);
        return nullptr;
    };
    Thread t;
    ASSERT_TRUE(t.Run(body, &t));
    EXPECT_TRUE(t.IsRunning());
    const uint64_t start = GetHighPrecisionTicks();
    t.WaitForExit(true);
    EXPECT_LT(TicksToSeconds(GetHighPrecisionTicks() - start), 5.0);
    EXPECT_FALSE(t.IsRunning());
}

TEST(Thread, JoiningItselfLogsBothErrorsAndClearsHandle)
{
#if defined(LUDEX_TSAN)
    GTEST_SKIP() << "the thread sanitizer stops the process on a self-join";
#endif
    LogCapture capture;
    auto body = [](void* p) -> void* {
        // Here the thread waits for itself, which pthread_join can refuse with EDEADLK. The handle
        // must be cleared even so, or a later WaitForExit would try to join again.
        static_cast<Thread*>(p)->WaitForExit();
        return nullptr;
    };
    // The thread outlives its own failed join, so its Thread object must outlive the test.
    static Thread t;
    t.SetName("SelfJoiner");
    ASSERT_TRUE(t.Run(body, &t));
    // The test polls for the end of the thread, for about 5 seconds or more, because the body's
    // own failed join has already given up the handle.
    for (int i = 0; i < 5000 && t.IsRunning(); ++i)
        Thread::Sleep(0.001);
    const auto entries = capture.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, "***Thread 'SelfJoiner' tried to join itself!***");
    EXPECT_EQ(entries[0].file, "Runtime/Threads/Posix/PlatformThread");
    EXPECT_EQ(entries[1].message, "Error joining threads: " + std::to_string(EDEADLK));
    EXPECT_FALSE(t.GetPlatformThread().HasHandle());
    t.WaitForExit();  // nothing left to join
}

TEST(Thread, FailedCreationIsReportedAndNotRunning)
{
    LogCapture capture;
    Thread t;
    t.SetName("TooBig");
    auto body = [](void*) -> void* { return nullptr; };
    // A stack larger than the address space can give.
    EXPECT_FALSE(t.Run(body, nullptr, size_t(1) << 50));
    EXPECT_FALSE(t.IsRunning());
    ASSERT_EQ(capture.Count(), 1u);
    // Finding the text at position 0 makes this a starts-with test; whatever follows the colon is
    // not compared.
    EXPECT_EQ(capture.Messages()[0].rfind("Failed to create thread 'TooBig': ", 0), 0u);
    t.WaitForExit();  // nothing to join
    EXPECT_EQ(capture.Count(), 1u);
}

TEST(Thread, PriorityTableAndReadBack)
{
    // Indexes 2 and 3 share the value 25, so the reverse lookup of 25 gives the lower index, 2. An
    // index outside the table, such as 9, also maps to 25, while a value that is not in the table,
    // such as 30, gives -1.
    const int expected[] = {15, 20, 25, 25, 35, 45};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(PriorityIndexToPosix(i), expected[i]);
    EXPECT_EQ(PriorityIndexToPosix(9), 25);
    EXPECT_EQ(PosixPriorityToIndex(35), 4);
    EXPECT_EQ(PosixPriorityToIndex(25), 2);
    EXPECT_EQ(PosixPriorityToIndex(30), -1);

    // Threads run under the default policy; a priority is clamped to its range and kept.
    Thread t;
    t.SetPriority(kHighestPriority);
    struct Ctx
    {
        std::atomic<bool> ran{false};
        // -1 is not what the check expects, so the body must really have stored the policy it
        // read.
        int policy = -1;
    } ctx;
    auto body = [](void* p) -> void* {
        Ctx* c = static_cast<Ctx*>(p);
        sched_param param;
        pthread_getschedparam(pthread_self(), &c->policy, &param);
        c->ran.store(true);
        return nullptr;
    };
    ASSERT_TRUE(t.Run(body, &ctx));
    t.WaitForExit();
    EXPECT_TRUE(ctx.ran.load());
    EXPECT_EQ(ctx.policy, SCHED_OTHER);
    EXPECT_EQ(t.GetPriority(), kHighestPriority);
}

TEST(Thread, SleepAndYield)
{
    const uint64_t start = GetHighPrecisionTicks();
    Thread::Sleep(0);
    Thread::Sleep(0.002);
    Thread::Yield();
    Thread::YieldProcessor();
    // Only a lower bound is checked, with 0.1 ms of slack on the 2 ms sleep, because a sleep may
    // overrun by any amount on a busy machine.
    EXPECT_GE(TicksToSeconds(GetHighPrecisionTicks() - start), 0.0019);
}

TEST(Semaphore, SignalAndTimedWait)
{
    Semaphore s;
    EXPECT_FALSE(s.WaitForSignal(5));
    // Two units: the blocking wait takes one and the zero wait the other, so the third call finds
    // none.
    s.Signal(2);
    EXPECT_TRUE(s.WaitForSignal());
    EXPECT_TRUE(s.WaitForSignal(0));
    EXPECT_FALSE(s.WaitForSignal(0));
}

TEST(Semaphore, ResetDiscardsPendingSignalsAndDestroyRefusesWaits)
{
    Semaphore s;
    s.Signal();
    s.Signal();
    s.Reset();
    EXPECT_FALSE(s.WaitForSignal(0));
    s.Signal();
    EXPECT_TRUE(s.WaitForSignal(0));

    s.Destroy();
    EXPECT_FALSE(s.IsCreated());
    // Dropped, not stored: the semaphore made by Create below starts at 0 and its zero wait fails.
    s.Signal();
    // A negative time-out would wait forever if it reached sem_wait; the created flag is tested
    // first and makes the call return false.
    EXPECT_FALSE(s.WaitForSignal(-1)) << "a destroyed semaphore must not block";
    s.Create();
    EXPECT_FALSE(s.WaitForSignal(0));
}

// Two semaphores pass the turn back and forth, so neither side gets more than one step ahead. The
// ten-second time-out turns a lost wake-up into a failure of the assertion.
TEST(SemaphoreConcurrent, WakesAWaitingThread)
{
    struct Ctx
    {
        Semaphore request, reply;
    } ctx;
    auto body = [](void* p) -> void* {
        Ctx* c = static_cast<Ctx*>(p);
        for (int i = 0; i < 100; ++i)
        {
            c->request.WaitForSignal();
            c->reply.Signal();
        }
        return nullptr;
    };
    Thread t;
    ASSERT_TRUE(t.Run(body, &ctx));
    for (int i = 0; i < 100; ++i)
    {
        ctx.request.Signal();
        ASSERT_TRUE(ctx.reply.WaitForSignal(10000));
    }
    t.WaitForExit();
}

TEST(ThreadLocalKey, ValuesArePerThread)
{
    PlatformThreadSpecificKey key = CreateThreadLocalKey();
    int mine = 1;
    SetThreadLocalValue(key, &mine);
    struct Ctx
    {
        PlatformThreadSpecificKey key;
        // Starts with the address of mine, so the null expected later can only come from the other
        // thread's own lookup.
        void* seen;
    } ctx{key, &mine};
    Thread t;
    t.Run(
        [](void* p) -> void* {
            Ctx* c = static_cast<Ctx*>(p);
            c->seen = GetThreadLocalValue(c->key);
            return nullptr;
        },
        &ctx);
    t.WaitForExit();
    EXPECT_EQ(ctx.seen, nullptr);
    EXPECT_EQ(GetThreadLocalValue(key), &mine);
    DestroyThreadLocalKey(key);
}

TEST(SystemInfo, ProcessorCountMemoryAndTicks)
{
    EXPECT_GE(SystemInfo::GetProcessorCount(), 1);
    EXPECT_GT(SystemInfo::GetPhysicalMemoryMB(), 0);
    const uint64_t a = GetHighPrecisionTicks();
    const uint64_t b = GetHighPrecisionTicks();
    // Two readings may fall on the same tick, so equal values are accepted.
    EXPECT_GE(b, a);
    EXPECT_GT(GetPlatformTimeSeconds(), 0.0);
}

TEST(MemoryManagerConcurrent, ThreadsAllocateAndFreeUnderManyLabels)
{
    auto body = [](void* p) -> void* {
        const int seed = static_cast<int>(reinterpret_cast<intptr_t>(p));
        const MemLabelId labels[] = {kMemDefault, kMemBaseObject, kMemTempAlloc, kMemNewDelete, kMemTexture,
            kMemString};
        void* blocks[64] = {};
        MemLabelId owners[64];
        // Each thread has its own generator with a fixed seed from 1 to 4, so its choice of slots,
        // labels and sizes is the same in every run. The unsigned arithmetic wraps on purpose.
        uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
        for (int i = 0; i < 20000; ++i)
        {
            x = x * 1664525u + 1013904223u;
            const int slot = (x >> 10) % 64;
            // A slot alternates between full and empty: a block found in it is freed, an empty
            // slot gets a new one. Sizes run from 16 to 16 + 255 = 271 bytes, so the 16-byte fill
            // always fits.
            if (blocks[slot])
            {
                // Free some under a different label than they were made with.
                FreeWithLabel(blocks[slot], (x & 1) ? owners[slot] : kMemDefault);
                blocks[slot] = nullptr;
            }
            else
            {
                owners[slot] = labels[(x >> 20) % 6];
                blocks[slot] = MallocInternal(16 + (x >> 24), 16, owners[slot], 0, __FILE__, __LINE__);
                std::memset(blocks[slot], slot, 16);
            }
        }
        // Whatever is still in the slots must be freed too, or the allocation count compared at
        // the end would not return to its start.
        for (int i = 0; i < 64; ++i)
            if (blocks[i])
                FreeWithLabel(blocks[i], owners[i]);
        return nullptr;
    };
    BaseAllocator* gameObject = GetMemoryManager().GetAllocator(kMemBaseObject);
    const int before = gameObject->GetAllocationCount();
    Thread threads[4];
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(threads[i].Run(body, reinterpret_cast<void*>(intptr_t(i + 1))));
    for (Thread& t : threads)
        t.WaitForExit();
    // Some of these blocks were freed under kMemDefault, so the count is only restored if each
    // free reaches the allocator that made the block, whatever label the caller gave.
    EXPECT_EQ(gameObject->GetAllocationCount(), before);
}

#include "Runtime/Threads/AtomicList.h"

TEST(AtomicList, TaggedOperations)
{
    AtomicList list;
    list.Init();
    AtomicNode a{}, b{}, c{};
    uint64_t tag = 99;
    EXPECT_EQ(list.Load(tag), nullptr);
    EXPECT_EQ(tag, 0u);
    b._next = &c;
    // Add takes the first and last node of a linked chain and the tag it expects. The last node is
    // linked to the old top, here null; a single node is passed as both ends, and a then points to
    // b.
    EXPECT_TRUE(list.Add(&b, &c, 0));
    EXPECT_TRUE(list.Add(&a, &a, 0));
    EXPECT_EQ(list.Peek(), &a);
    EXPECT_EQ(a._next, &b);
    EXPECT_EQ(c._next, nullptr);
    EXPECT_FALSE(list.Add(&a, &a, 1));  // wrong tag

    EXPECT_EQ(list.Clear(&a, 7), nullptr);  // stale tag: nothing changes
    EXPECT_EQ(list.Peek(), &a);
    // Both the top node and the tag match, so the list is emptied and its tag moves from 0 to 1.
    // That change is what makes a caller still holding tag 0 fail.
    EXPECT_EQ(list.Clear(&a, 0), &a);
    EXPECT_EQ(list.Peek(), nullptr);
    EXPECT_EQ(list.Tag(), 1u);

    list.Reset(&c, 5);
    // Exchange takes out the content without comparing anything and installs the new tag.
    EXPECT_EQ(list.Exchange(6), &c);
    EXPECT_EQ(list.Load(tag), nullptr);
    EXPECT_EQ(tag, 6u);
}

TEST(AtomicListConcurrent, AddsFromManyThreadsAreAllKept)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    struct Ctx
    {
        AtomicList list;
        AtomicNode nodes[kThreads][kPerThread];
        int index;
    }* ctx = new Ctx();
    ctx->list.Init();
    struct Arg
    {
        Ctx* ctx;
        int index;
    } args[kThreads];
    Thread threads[kThreads];
    for (int t = 0; t < kThreads; ++t)
    {
        args[t] = {ctx, t};
        threads[t].Run(
            [](void* p) -> void* {
                Arg* a = static_cast<Arg*>(p);
                for (int i = 0; i < kPerThread; ++i)
                {
                    AtomicNode* n = &a->ctx->nodes[a->index][i];
                    // Add can fail when another thread changes the list first, so it is repeated
                    // until it succeeds. Nothing clears the list meanwhile, so 0 remains the right
                    // tag throughout.
                    while (!a->ctx->list.Add(n, n, 0))
                    {
                    }
                }
                return nullptr;
            },
            &args[t]);
    }
    for (Thread& t : threads)
        t.WaitForExit();
    int count = 0;
    // The threads have been joined, so the links can be followed without synchronisation. An add
    // that overwrote another would cut nodes off and leave fewer than 4 x 2000 = 8000.
    for (AtomicNode* n = ctx->list.Peek(); n; n = n->_next)
        ++count;
    EXPECT_EQ(count, kThreads * kPerThread);
    delete ctx;
}

TEST(ThreadLocalKey, HolderRenewDropsValues)
{
    ThreadLocalKeyHolder holder;
    int value = 3;
    holder.Set(&value);
    EXPECT_EQ(holder.Get(), &value);
    holder.Renew();
    EXPECT_EQ(holder.Get(), nullptr);
}

namespace
{
    std::vector<int32_t> g_FatalCodes;
    bool RecordFatal(int32_t code, void* userData)
    {
        g_FatalCodes.push_back(code);
        // The answer is read through the pointer at each call, so the test switches from accepting
        // to declining just by changing its local variable. True lets RaiseFatalError return to
        // its caller.
        return *static_cast<bool*>(userData);
    }
}

TEST(ThreadLocalKeyTest, RunningOutOfKeysRaisesTheFatalErrorThroughItsHandler)
{
    bool handled = true;
    g_FatalCodes.clear();
    SetFatalErrorHandler(&RecordFatal, &handled);
    std::vector<PlatformThreadSpecificKey> keys;
    {
        LogCapture log;
        // The first fatal code ends the loop; the bound of 4096 stops it on a system that does not
        // run out of keys.
        for (int i = 0; i < 4096 && g_FatalCodes.empty(); ++i)
            keys.push_back(CreateThreadLocalKey());
        EXPECT_TRUE(log.Contains("Failed to create a thread-local key: 11"));
    }
    keys.pop_back();  // the failed creation
    // Keys are a limited supply for the whole process, so they are given back for whatever runs
    // next.
    for (PlatformThreadSpecificKey key : keys)
        DestroyThreadLocalKey(key);
    EXPECT_EQ(std::vector<int32_t>{kFatalErrorThreadLocalKey}, g_FatalCodes);

    // A handler that declines, or none: the process ends.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    handled = false;
    EXPECT_DEATH(RaiseFatalError(7), "");
    // Also removes the pointer to the local variable handled before it goes out of scope.
    SetFatalErrorHandler(nullptr, nullptr);
    EXPECT_DEATH(RaiseFatalError(7), "");
}
