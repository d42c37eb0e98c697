// The preload manager with its real loading thread; operations and the clock are the test's.
#include <gtest/gtest.h>

#include <pthread.h>

#include "Runtime/Allocator/ManagedTempMemScope.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/PreloadManager/LoadOperation.h"
#include "Runtime/PreloadManager/Tests/PreloadTestSupport.h"
#include "Runtime/PreloadManager/UnloadUnusedAssets.h"
#include "Runtime/PreloadManager/UnloadUnusedAssetsOperation.h"
#include "Runtime/Utilities/BootConfig.h"

namespace
{
    typedef std::vector<std::string> Strings;

    class PreloadManagerConcurrent : public PreloadTest
    {
    protected:
        // The user data must point to an int that outlives the operation's completion. The hook
        // also runs for a cancelled operation, as the shutdown test relies on.
        static void CountCompletion(AsyncOperation&, void* counter) { ++*static_cast<int*>(counter); }
        // Writes both arguments as digits: includeScriptReferences true and forceUnload false give
        // "unload:10".
        static void LogUnload(bool includeScriptReferences, bool forceUnload)
        {
            s_Log->Add(std::string("unload:") + (includeScriptReferences ? "1" : "0") + (forceUnload ? "1" : "0"));
        }
        // LogUnload is installed as a plain function and can't carry a fixture pointer, so SetUp
        // points this at the log of the running test.
        static inline EventLog* s_Log = nullptr;

        // Queues an operation whose activation is held, an unused-asset operation, then `last`;
        // returns once the loading thread performed the unused-asset operation and waits for it.
        UnloadUnusedAssetsOperation* QueueHeldThenUnloadThen(TestOperation* held, TestOperation* last)
        {
            PreloadManager& manager = GetPreloadManager();
            // Has to be set before queueing; otherwise the frames run below could integrate the
            // operation.
            held->allowActivation = false;
            manager.AddToQueue(held);
            // The manager queues this operation itself, so it needs no AddToQueue and lands
            // between the other two.
            UnloadUnusedAssetsOperation* unload = manager.CreateUnloadUnusedAssetsOperation(true, false);
            m_Operations.push_back(unload);
            manager.AddToQueue(last);
            // Runs frames until the loading thread has passed the unused-asset operation. It can't
            // be integrated yet, because the held one is ahead of it.
            EXPECT_TRUE(FramesUntil([&] { return unload->GetState() == PreloadManagerOperation::kPerformed; }));
            return unload;
        }

        void SetUp() override
        {
            PreloadTest::SetUp();
            s_Log = &log;
            SetUnloadUnusedAssetsFunction(&LogUnload);
        }
    };

    void LogAfterPreloadUpdate(void* log, bool pending)
    {
        static_cast<EventLog*>(log)->Add(pending ? "after-update:1" : "after-update:0");
    }
}

TEST_F(PreloadManagerConcurrent, HigherPriorityRunsFirstAndTiesKeepQueueOrder)
{
    PreloadManager& manager = GetPreloadManager();
    // Sorted by falling priority, with equal ones in queue order: c and e (5), a and b (0), d
    // (-1).
    TestOperation* ops[] = {Make("a", 0), Make("b", 0), Make("c", 5), Make("d", -1), Make("e", 5)};
    int completions = 0;
    for (TestOperation* op : ops)
    {
        op->SetCompletionHookWithUserData(&PreloadManagerConcurrent::CountCompletion, &completions);
        manager.AddToQueue(op);
        // One reference belongs to the test and one to the manager.
        EXPECT_EQ(2, op->GetRefCount());
    }
    EXPECT_TRUE(manager.HasPendingOperations());
    ASSERT_TRUE(GlobalCallbacks::Get().afterPreloadUpdate.Register(&LogAfterPreloadUpdate, &log));
    manager.WaitForAllAsyncOperationsToComplete();
    GlobalCallbacks::Get().afterPreloadUpdate.Unregister(&LogAfterPreloadUpdate, &log);

    EXPECT_EQ((Strings{"c", "e", "a", "b", "d"}), log.With("perform:"));
    EXPECT_EQ((Strings{"c", "e", "a", "b", "d"}), log.With("integrate:"));
    // The callback comes after the last integration and already reports that nothing is pending.
    EXPECT_EQ("after-update:0", log.Events().back());
    EXPECT_EQ(5, completions);
    for (TestOperation* op : ops)
    {
        EXPECT_TRUE(op->IsDone());
        EXPECT_EQ(1, op->GetRefCount());  // the manager let go of its reference
    }
    EXPECT_FALSE(manager.HasPendingOperations());
    EXPECT_EQ(kNormalPriority, manager.GetPriority());
}

// Holding activation stops integration, not performing: the loading thread goes on to the later
// operation, but integration keeps queue order and can't pass the held one. Waiting for all
// operations overrides the hold.
TEST_F(PreloadManagerConcurrent, HeldActivationBlocksLaterOperationsUntilWaitForAll)
{
    PreloadManager& manager = GetPreloadManager();
    TestOperation* held = Make("held");
    TestOperation* later = Make("later");
    held->allowActivation = false;
    manager.AddToQueue(held);
    manager.AddToQueue(later);
    ASSERT_TRUE(FramesUntil([&] { return later->GetState() == PreloadManagerOperation::kPerformed; }));
    // Both operations may be performed by now, so these extra updates give a wrong integration a
    // chance to show.
    for (int frame = 0; frame < 3; ++frame)
        manager.UpdatePreloading();
    EXPECT_FALSE(held->IsDone());
    EXPECT_FALSE(later->IsDone());
    EXPECT_TRUE(log.With("integrate:").empty());

    manager.WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(held->IsDone());
    EXPECT_TRUE(later->IsDone());
    EXPECT_EQ((Strings{"held", "later"}), log.With("integrate:"));
}

TEST_F(PreloadManagerConcurrent, MustCompleteNextFrameFinishesEveryOperationInOneUpdate)
{
    PreloadManager& manager = GetPreloadManager();
    TestOperation* sync = Make("sync");
    // Only the last operation asks for this, but those ahead of it must be integrated first, so a
    // single update has to finish all three.
    sync->mustCompleteNextFrame = true;
    for (TestOperation* op : {Make("a"), Make("b"), sync})
        manager.AddToQueue(op);
    manager.UpdatePreloading();
    EXPECT_EQ((Strings{"a", "b", "sync"}), log.With("integrate:"));
    EXPECT_FALSE(manager.HasPendingOperations());
}

TEST_F(PreloadManagerConcurrent, TimingsAreReportedFromTheLoadingClock)
{
    TestOperation* op = Make("op");
    // The costs advance the test's own clock, so the timings can be compared exactly: 3 to
    // perform, 1 to integrate, 2 in slices, 3 + 1 + 2 = 6 in total.
    op->performCostMs = 3;
    op->sliceCostMs = 2;
    op->integrateCostMs = 1;
    GetPreloadManager().AddToQueue(op);
    ASSERT_TRUE(FramesUntil([&] { return op->IsDone(); }));
    EXPECT_EQ((std::vector<double>{3.0, 1.0, 2.0, 6.0}), op->timings);  // perform, integrate, time-sliced, total
}

TEST_F(PreloadManagerConcurrent, FrameBudgetFollowsTheLoadingPriority)
{
    // Each integration costs 1 ms of the test clock, so one update integrates budget-many.
    const struct
    {
        int32_t priority;
        size_t integrated;
    } cases[] = {
        {0, 2},
        {1, 4},
        {2, 10},
        {3, 4},
        {4, 50},
        {5, 4},
        {-1, 4},
        {9, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.priority);
        log.Clear();
        PreloadManager& manager = GetPreloadManager();
        TestOperation* first = Make("first");
        // Holding the first operation keeps all others from integrating while the queue fills and
        // is performed.
        first->allowActivation = false;
        first->integrateCostMs = 1;
        manager.AddToQueue(first);
        TestOperation* last = nullptr;
        // With the held one this makes 51 operations, one more than the largest budget of 50, so
        // the budget and not the queue length sets the count.
        for (int i = 0; i < 50; ++i)
        {
            last = Make("op");
            last->integrateCostMs = 1;
            manager.AddToQueue(last);
        }
        // Operations are performed in order, so once the last is performed they all are, and the
        // measured update never has to wait for the loading thread.
        ASSERT_TRUE(FramesUntil([&] { return last->GetState() == PreloadManagerOperation::kPerformed; }));
        manager.SetPriority(c.priority);
        first->allowActivation = true;
        manager.UpdatePreloading();
        EXPECT_EQ(c.integrated, log.With("integrate:").size());
        // Changed only after the count is checked, to drain what is left.
        manager.SetPriority(kAboveNormalPriority);
        EXPECT_TRUE(FramesUntil([&] { return !manager.HasPendingOperations(); }));
        // The next case gets a new manager, so no priority or operation carries over.
        DestroyPreloadManager();
    }
}

TEST_F(PreloadManagerConcurrent, UnloadUnusedAssetsHoldsTheLoadingThreadUntilIntegrated)
{
    PreloadManager& manager = GetPreloadManager();
    TestOperation* held = Make("held");
    UnloadUnusedAssetsOperation* unload = QueueHeldThenUnloadThen(held, Make("after"));
    // The sleeps give the loading thread real time in which it would perform "after" if it weren't
    // waiting for the collection.
    for (int frame = 0; frame < 10; ++frame)
    {
        manager.UpdatePreloading();
        Thread::Sleep(0.002);
    }
    EXPECT_EQ((Strings{"held"}), log.With("perform:"));  // the thread waits for the collection
    EXPECT_TRUE(log.With("unload:").empty());

    held->allowActivation = true;
    // Waiting lifts the block in steps: the held operation integrates, the collection runs, and
    // only then does the loading thread perform "after".
    manager.WaitForAllAsyncOperationsToComplete();
    EXPECT_EQ((Strings{"perform:held", "integrate:held", "unload:10", "perform:after", "integrate:after"}),
        log.Events());
    EXPECT_TRUE(unload->IsDone());
    EXPECT_EQ(1.0f, unload->GetProgress());
}

// Frame-locked, a file the main thread opens after the loading thread took the operation is still
// counted: the files are closed at the frame's update, not whenever the loading thread gets there.
TEST_F(PreloadManagerConcurrent, FrameLockedUnusedFileCountDoesNotDependOnTheLoadingThread)
{
    // Frame locking is a static setting. The destructor resets it even when a failed ASSERT leaves
    // the test early, so later tests don't inherit it.
    struct FrameLock
    {
        FrameLock() { PreloadManager::SetFrameLocked(true); }
        ~FrameLock() { PreloadManager::SetFrameLocked(false); }
    } frameLock;
    const std::string path = WriteFile("late.assets", {1}, {});
    PreloadManager& manager = GetPreloadManager();
    TestOperation* held = Make("held");
    UnloadUnusedAssetsOperation* unload = QueueHeldThenUnloadThen(held, Make("after"));
    // Opened on the main thread when the loading thread is already done with the unload operation,
    // so a count taken on that thread would miss this file.
    ASSERT_NE(nullptr, pm->GetStreamForPath(path.c_str(), kMutexLock));

    held->allowActivation = true;
    // One update integrates the held operation and then the unload, which closes the file: 1
    // unloaded, 0 still open.
    manager.UpdatePreloading();
    EXPECT_TRUE(unload->IsDone());
    EXPECT_EQ("Unloading 1 Unused Serialized files (Serialized files now loaded: 0)\n", m_Console.ConsoleText());
    EXPECT_FALSE(pm->IsFileOpen(pm->PathToFileIndex(path.c_str(), false)));
}

TEST_F(PreloadManagerConcurrent, ShutdownFinishesTheOperationUnderWayAndCancelsTheOthers)
{
    PreloadManager& manager = GetPreloadManager();
    TestOperation* held = Make("held");
    TestOperation* never = Make("never");
    int cancelled = 0;
    never->SetCompletionHookWithUserData(&PreloadManagerConcurrent::CountCompletion, &cancelled);
    // The loading thread is waiting on the unload operation when this returns, so "never" is
    // queued but has not been performed.
    UnloadUnusedAssetsOperation* unload = QueueHeldThenUnloadThen(held, never);
    ASSERT_EQ(PreloadManagerOperation::kPerformed, unload->GetState());

    manager.Shutdown();
    EXPECT_TRUE(held->IsDone());  // integrated although activation was held
    EXPECT_TRUE(unload->IsDone());
    // Cancelling runs the completion hook and drops the manager's reference, but the operation
    // doesn't count as done, so a hook can't take its call as proof of success.
    EXPECT_FALSE(never->IsDone());
    EXPECT_EQ(1, cancelled);
    EXPECT_EQ(1, never->GetRefCount());
    EXPECT_EQ((Strings{"perform:held", "integrate:held", "unload:10"}), log.Events());
    EXPECT_FALSE(manager.HasPendingOperations());
    EXPECT_FALSE(manager.IsRunning());

    // The manager starts its thread again for new work.
    TestOperation* again = Make("again");
    manager.AddToQueue(again);
    manager.WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(again->IsDone());
}

TEST_F(PreloadManagerConcurrent, LoadOperationReportsReadProgressThenCompletes)
{
    const std::string path = WriteFile("level.assets", {1, 2, 3, 4}, {"s0", "s1"});
    LoadOperation* load = LUDEX_NEW(LoadOperation, kMemTest)(kMemTest);
    m_Operations.push_back(load);
    std::vector<int32_t> ids;
    // Locals 1 to 4 are the four nodes; 100 and 101 are the objects named s0 and s1.
    for (int64_t local : {1, 2, 3, 4, 100, 101})
    {
        ids.push_back(pm->InstanceIDFromPathAndLocalID(path.c_str(), local));
        load->GetInstanceIDs().push_back(ids.back());
    }
    // Set before queueing, because the nodes use it on the loading thread as soon as reading
    // starts, and cleared once the operation is done.
    PreloadNode::s_ObservedOperation.store(load);
    GetPreloadManager().AddToQueue(load);
    ASSERT_TRUE(FramesUntil([&] { return load->IsDone(); }));
    PreloadNode::s_ObservedOperation.store(nullptr);

    // Read on the loading thread: each node saw the progress of the objects before it (scale 0.9).
    const Strings seen = log.With("read-progress:");
    ASSERT_EQ(4u, seen.size());
    // Six objects are requested, so the four nodes expect 0.15, 0.30, 0.45 and 0.60. The scale
    // keeps reading below 1, which is reached only on completion.
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_NEAR(0.9 * double(i + 1) / 6.0, std::stod(seen[i]), 1e-5) << i;
    EXPECT_EQ(1.0f, load->GetProgress());
    Strings woken = log.With("awake:");
    // Sorted because the test doesn't depend on the order in which objects are woken.
    std::sort(woken.begin(), woken.end());
    EXPECT_EQ((Strings{"1", "2", "3", "4", "s0", "s1"}), woken);
    for (int32_t id : ids)
        EXPECT_NE(nullptr, Object::IDToPointer(id)) << id;
    EXPECT_EQ(0u, pm->GetActivationCount());
}

TEST_F(PreloadManagerConcurrent, LoadingThreadTakesItsNameAndStackSizeFromBootConfigAndLendsTempMemory)
{
    // Perform runs on the loading thread and stores what it finds there. The test reads the fields
    // only after the wait for all operations has returned.
    struct Probe : TestOperation
    {
        using TestOperation::TestOperation;
        void Perform() override
        {
            tempMemory = ManagedTempMemScope::Allocate(64, 16) != nullptr;
            // Linux limits a thread name to 15 characters plus the terminator, and
            // "Loading.Preload" uses all 15.
            pthread_getname_np(pthread_self(), name, sizeof(name));
            pthread_attr_t attr;
            // A successful pthread_getattr_np initialises attr, which must then be destroyed; on
            // failure stackSize stays 0 and the check fails.
            if (pthread_getattr_np(pthread_self(), &attr) == 0)
            {
                pthread_attr_getstacksize(&attr, &stackSize);
                pthread_attr_destroy(&attr);
            }
        }
        char name[32] = {};
        size_t stackSize = 0;
        bool tempMemory = false;
    };
    // The size a thread gets when none is requested, asked from the system because it differs
    // between machines.
    size_t defaultStack = 0;
    pthread_attr_t defaults;
    ASSERT_EQ(0, pthread_getattr_default_np(&defaults));
    pthread_attr_getstacksize(&defaults, &defaultStack);
    pthread_attr_destroy(&defaults);

    // A positive value is taken as a size in bytes; zero and negative values fall back to the
    // default.
    const struct
    {
        const char* value;
        size_t expected;
    } cases[] = {
        {"1048576", 1048576},
        {"-64", defaultStack},
        {"0", defaultStack},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        // Set before the manager is used. Each case destroys its manager at the end, so the next
        // one starts a new thread with its own value.
        GetBootConfig().Set(PreloadManager::kStackSizeBootOption, c.value);
        Probe* probe = LUDEX_NEW(Probe, kMemTest)("probe", log);
        m_Operations.push_back(probe);
        GetPreloadManager().AddToQueue(probe);
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        EXPECT_STREQ("Loading.Preload", probe->name);
        EXPECT_EQ(c.expected, probe->stackSize);
        EXPECT_TRUE(probe->tempMemory);
        EXPECT_EQ(PreloadManager::kLoadingThreadTempAllocatorSize, GetPreloadManager().GetTempAllocatorSize());
        DestroyPreloadManager();
    }
    // Cleared so that the last value doesn't reach later tests.
    GetBootConfig().Set(PreloadManager::kStackSizeBootOption, nullptr);
}
