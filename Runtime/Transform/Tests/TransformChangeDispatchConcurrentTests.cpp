// Visits of many pending hierarchies run as jobs over ranges of the pending list: every changed
// transform is reported once, and the hierarchies still holding other systems' changes stay listed.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace
{
    // Runs change visits as jobs over many small hierarchies and checks what the callbacks
    // gathered. Each test starts a job queue, registers two systems, marks and queues its
    // hierarchies, then consumes the first system's changes with a visit and the second's with
    // GetChangedTransforms, which shows what the visit left behind. Callbacks of different jobs
    // can overlap, so they coordinate through atomics. The dispatch outlives each test, so
    // hierarchies and systems are taken out of it again at the end.
    struct ParallelVisitRecord
    {
        std::vector<TransformAccess> accesses;
        std::vector<uint64_t> masks;
        std::atomic<uint32_t> count{0};
        std::atomic<uint32_t> jobsSeen{0};
        std::atomic<uint32_t> oversizedBatches{0};
    };

    void RecordParallelVisit(void* user, uint32_t jobIndex, const TransformAccess* accesses, const uint64_t* masks,
        uint32_t count)
    {
        ParallelVisitRecord& record = *static_cast<ParallelVisitRecord*>(user);
        // An oversized batch is only counted here; the test checks the total once the visit has
        // returned.
        if (count > TransformChangeDispatch::kBatchSize)
            record.oversizedBatches.fetch_add(1);
        // The index is folded into 32 bits, so jobs 1 and 33 share bit 1. That is enough to tell
        // whether more than one job ran.
        record.jobsSeen.fetch_or(1u << (jobIndex & 31));
        // fetch_add reserves the elements from at to at + count - 1 for this call, so overlapping
        // batches write to different places without a lock. If count stood at 64, a batch of 32
        // gets 64 to 95 and the next one starts at 96.
        const uint32_t at = record.count.fetch_add(count);
        // Surplus reports are not written past the vectors, but they still raise record.count, so
        // the test's check of the total catches them.
        for (uint32_t i = 0; i < count && at + i < record.accesses.size(); ++i)
        {
            record.accesses[at + i] = accesses[i];
            record.masks[at + i] = masks[i];
        }
    }

    // A root with one child, both slots in use.
    TransformHierarchy* MakeParallelVisitPair()
    {
        TransformHierarchy* h = CreateTransformHierarchy(2, kMemTest);
        // The argument is the last slot to take, not a number of slots: 1 takes slots 0 and 1.
        h->TakeFreeRange(1);
        for (int32_t i = 0; i < 2; ++i)
        {
            // i - 1 gives the parents -1 and 0, and 2 - i gives the subtree sizes 2 and 1: a root
            // that counts its child, and a leaf.
            h->parentIndex[i] = i - 1;
            h->subtreeSize[i] = 2 - i;
            h->owners[i] = nullptr;
            h->changedSystems[i] = 0;
            h->interestedSystems[i] = 0;
            h->hierarchyInterest[i] = 0;
            h->SetLocalTRS(i, TransformFloat4(0, 0, 0, 0), TransformFloat4(0, 0, 0, 1), TransformFloat4(1, 1, 1, 0));
        }
        return h;
    }
}

TEST(TransformChangeDispatchConcurrent, JobsReportEachChangeOnceAndKeepHierarchiesWithOtherChanges)
{
    ObjectModelTests::EnsureObjectModelStarted();
    CreateJobQueue("Job", "Worker", 3);
    CreateBatchedJobs();
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    int32_t a = dispatch.RegisterSystem("parallel a", 1 << kInterestTranslation);
    int32_t b = dispatch.RegisterSystem("parallel b", 1 << kInterestTranslation);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    const uint64_t bitA = uint64_t(1) << a;

    constexpr int kPairs = 1100;
    std::vector<TransformHierarchy*> hierarchies;
    for (int i = 0; i < kPairs; ++i)
    {
        TransformHierarchy* h = MakeParallelVisitPair();
        dispatch.SetSystemInterested(*h, 0, a, true);
        dispatch.SetSystemInterested(*h, 1, a, true);
        // System b watches the child in even pairs only, so a visit for a has to keep 550
        // hierarchies listed and drop the other 550.
        if (i % 2 == 0)
            dispatch.SetSystemInterested(*h, 1, b, true);
        // The first mask applies to the entry itself and the second to its descendants, so this
        // one call changes both slots.
        h->MarkChanged(0, h->translationMask, h->translationMask);
        dispatch.QueueHierarchy(*h);
        hierarchies.push_back(h);
    }

    ParallelVisitRecord record;
    // 2200 reports are expected, and the vectors must have their full size before the callbacks
    // write by index. The 64 spare elements leave room to record some duplicates.
    record.accesses.resize(2 * kPairs + 64);
    record.masks.resize(2 * kPairs + 64);
    dispatch.VisitChangedTransforms(bitA, &RecordParallelVisit, &record);
    ASSERT_EQ(uint32_t(2 * kPairs), record.count.load());
    EXPECT_EQ(0u, record.oversizedBatches.load());
    EXPECT_NE(0u, record.jobsSeen.load() & ~1u) << "the visit ran as one job";
    std::set<std::pair<TransformHierarchy*, int32_t>> seen;
    for (uint32_t i = 0; i < record.count.load(); ++i)
    {
        // The children that b watches too are reported with a's bit alone: a visit passes on only
        // the systems it was asked for.
        EXPECT_EQ(bitA, record.masks[i]);
        EXPECT_TRUE(seen.insert({record.accesses[i].hierarchy, record.accesses[i].index}).second) << "reported twice";
    }
    EXPECT_EQ(size_t(2 * kPairs), seen.size());

    // Only the hierarchies with b's changes stay listed, each at its own position.
    const dynamic_array<TransformHierarchy*>& pending = dispatch.GetPendingHierarchies();
    for (size_t i = 0; i < pending.size(); ++i)
        EXPECT_EQ(int32_t(i), pending[i]->pendingListIndex);
    for (int i = 0; i < kPairs; ++i)
        EXPECT_EQ(i % 2 == 0, hierarchies[size_t(i)]->pendingListIndex >= 0) << i;

    // Enough hierarchies are left for jobs; the list still comes in pending-list order.
    dynamic_array<TransformAccess> out(kMemTempAlloc);
    ASSERT_EQ(uint32_t(kPairs / 2), dispatch.GetChangedTransforms(b, out));
    for (size_t k = 0; k < out.size(); ++k)
    {
        // Only even pairs hold changes for b, so result k comes from pair 2 * k: out[3] belongs to
        // hierarchies[6].
        EXPECT_EQ(hierarchies[2 * k], out[k].hierarchy) << k;
        EXPECT_EQ(1, out[k].index);
    }
    for (TransformHierarchy* h : hierarchies)
        EXPECT_EQ(-1, h->pendingListIndex);

    for (TransformHierarchy* h : hierarchies)
    {
        dispatch.RemoveHierarchy(*h);
        DestroyTransformHierarchy(h);
    }
    dispatch.UnregisterSystem(a);
    dispatch.UnregisterSystem(b);
    StopJobSystem();
    DestroyJobSystem();
}

TEST(TransformChangeDispatchConcurrent, VisitsSplitPastSixteenJobsCollectInPendingOrder)
{
    ObjectModelTests::EnsureObjectModelStarted();
    CreateJobQueue("Job", "Worker", 7);
    CreateBatchedJobs();
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    int32_t a = dispatch.RegisterSystem("split a", 1 << kInterestTranslation);
    int32_t b = dispatch.RegisterSystem("split b", 1 << kInterestTranslation);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);

    constexpr int kHierarchies = 9000;
    std::vector<TransformHierarchy*> hierarchies;
    for (int i = 0; i < kHierarchies; ++i)
    {
        TransformHierarchy* h = CreateTransformHierarchy(1, kMemTest);
        h->TakeFreeRange(0);
        h->parentIndex[0] = -1;
        h->subtreeSize[0] = 1;
        h->owners[0] = nullptr;
        h->changedSystems[0] = 0;
        h->interestedSystems[0] = 0;
        h->hierarchyInterest[0] = 0;
        h->SetLocalTRS(0, TransformFloat4(0, 0, 0, 0), TransformFloat4(0, 0, 0, 1), TransformFloat4(1, 1, 1, 0));
        // Both systems watch the single entry, so after the visit for a all 9000 hierarchies still
        // hold b's change.
        dispatch.SetSystemInterested(*h, 0, a, true);
        dispatch.SetSystemInterested(*h, 0, b, true);
        h->MarkChanged(0, h->translationMask, h->translationMask);
        dispatch.QueueHierarchy(*h);
        hierarchies.push_back(h);
    }

    std::atomic<uint32_t> lastJob{0};
    dispatch.VisitChangedTransforms(
        uint64_t(1) << a,
        [](void* user, uint32_t jobIndex, const TransformAccess*, const uint64_t*, uint32_t) {
            // The lambda captures nothing, so that it can convert to a plain function pointer; its
            // state comes in through user.
            std::atomic<uint32_t>& last = *static_cast<std::atomic<uint32_t>*>(user);
            uint32_t seen = last.load();
            // Keeps the highest job index. A failed exchange reloads seen, so the loop ends once
            // this index is stored or another job has stored one at least as high: with last at 5,
            // job 9 stores 9, and job 7 arriving later leaves it alone.
            while (jobIndex > seen && !last.compare_exchange_weak(seen, jobIndex))
            {
            }
        },
        &lastJob);
    // Counted from 0, index 16 is the seventeenth job.
    EXPECT_GE(lastJob.load(), 16u) << "the visit did not split past sixteen jobs";
    EXPECT_LT(lastJob.load(), uint32_t(TransformChangeDispatch::kMaxJobs));

    dynamic_array<TransformAccess> out(kMemTempAlloc);
    ASSERT_EQ(uint32_t(kHierarchies), dispatch.GetChangedTransforms(b, out));
    // Result k must come from the hierarchy queued as number k, whichever way the work was
    // divided. ASSERT stops at the first mismatch, which would otherwise be repeated for thousands
    // of entries.
    for (size_t k = 0; k < out.size(); ++k)
        ASSERT_EQ(hierarchies[k], out[k].hierarchy) << k;

    for (TransformHierarchy* h : hierarchies)
    {
        dispatch.RemoveHierarchy(*h);
        DestroyTransformHierarchy(h);
    }
    dispatch.UnregisterSystem(a);
    dispatch.UnregisterSystem(b);
    StopJobSystem();
    DestroyJobSystem();
}
