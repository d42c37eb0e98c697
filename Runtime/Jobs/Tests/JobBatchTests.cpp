/*
 * Checks that job batches hold scheduled groups back until a kick, and that item counts are cut
 * into the expected job ranges. The batch tests count runs in an atomic on the test's own stack,
 * so the fences are synced before that counter goes away. The range tests compare exact numbers;
 * where a number depends on the workers, a fixture fixes how many there are, and one test needs no
 * queue to exist at all.
 */
#include <atomic>
#include <vector>

#include "Runtime/Jobs/Tests/JobTestSupport.h"

using namespace JobTests;

namespace
{
    void CountBatchedJob(void* userData)
    {
        static_cast<std::atomic<int>*>(userData)->fetch_add(1);
    }
    void CountForEach(void* userData, unsigned)
    {
        static_cast<std::atomic<int>*>(userData)->fetch_add(1);
    }

    // Makes the worker count a template argument, because the job counts expected below hold only
    // for a known number of workers.
    template<int Workers>
    class WithWorkers : public JobSystemTest
    {
    protected:
        int WorkerCount() const override { return Workers; }
    };
}

class JobBatchConcurrent : public JobSystemTest
{
};

TEST_F(JobBatchConcurrent, BatchOfUnlimitedSizePublishesOnlyOnKick)
{
    std::atomic<int> counter{0};
    JobBatch batch(0, JobBatch::kKickOnRequest);
    JobFence fences[3];
    for (JobFence& f : fences)
        batch.ScheduleJob(f, CountBatchedJob, &counter);
    JobFence forEach;
    batch.ScheduleJobForEach(forEach, CountForEach, &counter, 5);
    // A for-each counts with all its jobs, not as one entry: 3 single jobs + 5 = 8.
    EXPECT_EQ(8, batch.GetPendingJobCount());
    // Gives the workers time to pick up anything published too early. A slow machine can't make
    // this fail, since the counter stays 0 either way.
    Thread::Sleep(0.02);
    EXPECT_EQ(0, counter.load()) << "nothing reaches the workers before the kick";
    EXPECT_FALSE(IsFenceDone(fences[0]));
    batch.KickJobs();
    EXPECT_FALSE(batch.HasPendingGroups());
    for (JobFence& f : fences)
        SyncFence(f);
    SyncFence(forEach);
    EXPECT_EQ(8, counter.load());
}

TEST_F(JobBatchConcurrent, BatchOfSizeThreePublishesOnTheThirdJob)
{
    std::atomic<int> counter{0};
    JobBatch batch(0, 3);
    JobFence fences[3];
    batch.ScheduleJob(fences[0], CountBatchedJob, &counter);
    batch.ScheduleJob(fences[1], CountBatchedJob, &counter);
    EXPECT_TRUE(batch.HasPendingGroups());
    batch.ScheduleJob(fences[2], CountBatchedJob, &counter);
    // The third job reaches the batch size, so scheduling it publishes all three without a
    // KickJobs call.
    EXPECT_FALSE(batch.HasPendingGroups());
    EXPECT_EQ(0, batch.GetPendingJobCount());
    for (JobFence& f : fences)
        SyncFence(f);
    EXPECT_EQ(3, counter.load());

    JobBatch workerSized(0, JobBatch::kWorkerCountBatch);
    // The batch size follows the fixture's two workers.
    EXPECT_EQ(2, workerSized.GetBatchSize());
}

TEST_F(JobBatchConcurrent, WaitingOnUnpublishedGroupRunsItAndTheKickDropsIt)
{
    std::atomic<int> counter{0};
    JobBatch batch(0, JobBatch::kKickOnRequest);
    JobFence first, second, dependent;
    batch.ScheduleJob(first, CountBatchedJob, &counter);
    batch.ScheduleJob(second, CountBatchedJob, &counter);
    batch.ScheduleJob(dependent, CountBatchedJob, &counter, second);
    // Nothing is published yet, so no worker can take this group and the waiting thread has to run
    // it itself.
    WaitForFence(second);
    EXPECT_TRUE(IsFenceDone(second));
    // Only the group waited for has run. The other two, including the one that depends on it,
    // still need the kick.
    EXPECT_EQ(1, counter.load());
    batch.KickJobs();
    SyncFence(first);
    SyncFence(dependent);
    SyncFence(second);
    // Empties the queue before the last check, so that a leftover entry for the group already run
    // would show up as a count of 4 instead of 3.
    while (ExecuteOneJobQueueJob())
    {
    }
    EXPECT_EQ(3, counter.load()) << "the started group is not run again";
}

TEST_F(JobBatchConcurrent, CombineFences)
{
    std::atomic<int> counter{0};
    JobBatch batch(0, JobBatch::kKickOnRequest);
    JobFence result;
    batch.CombineFences(result, nullptr, 0, kMemTempJobAlloc);
    // No input fences means nothing to wait for, so the result holds no group.
    EXPECT_FALSE(result.HasGroup());

    JobFence a, b;
    batch.ScheduleJob(a, CountBatchedJob, &counter);
    // Equal fences need no new group: the result is that same fence, and the batch can stay
    // unpublished.
    const JobFence same[2] = {a, a};
    batch.CombineFences(result, same, 2, kMemTempJobAlloc);
    EXPECT_TRUE(result == a);
    EXPECT_TRUE(batch.HasPendingGroups()) << "identical fences need no kick";

    batch.ScheduleJob(b, CountBatchedJob, &counter);
    const JobFence different[2] = {a, b};
    batch.CombineFences(result, different, 2, kMemTempJobAlloc);
    EXPECT_FALSE(batch.HasPendingGroups()) << "different fences kick first";
    // Only the combined fence is synced; that both inputs then read done shows it waited for each
    // of them.
    SyncFence(result);
    EXPECT_TRUE(IsFenceDone(a));
    EXPECT_TRUE(IsFenceDone(b));
    EXPECT_EQ(2, counter.load());
}

TEST_F(JobBatchConcurrent, GlobalBatchIsPublishedByKickBatchedJobs)
{
    std::atomic<int> counter{0};
    JobFence fence;
    GetBatchedJobs()->ScheduleJobForEach(fence, CountForEach, &counter, 10);
    KickBatchedJobs();
    SyncFence(fence);
    EXPECT_EQ(10, counter.load());
}

TEST(JobRanges, ConfigureJobRangesCutsContiguousRanges)
{
    struct Case
    {
        int items;
        int jobs;
        std::vector<std::pair<int64_t, int64_t>> ranges;
    };
    // Each range gets the item count divided by the job count, rounded up, and the last takes what
    // is left: 10 items in 4 jobs give 3, 3, 3 and 1. Rounding up can use fewer jobs than asked
    // for, as 9 items in 4 jobs fill only three ranges.
    const Case cases[] = {
        {10, 4, {{0, 3}, {3, 3}, {6, 3}, {9, 1}}},
        {9, 4, {{0, 3}, {3, 3}, {6, 3}}},
        {1, 16, {{0, 1}}},
        {16, 16,
            {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}, {11, 1}, {12, 1},
                {13, 1}, {14, 1}, {15, 1}}},
        {0, 4, {}},
    };
    for (const Case& c : cases)
    {
        JobRange ranges[kMaxJobRanges] = {};
        const int n = ConfigureJobRanges(ranges, c.items, c.jobs);
        // Stops here on a mismatch, because the loop below indexes the expected list with n.
        ASSERT_EQ(static_cast<int>(c.ranges.size()), n) << c.items << " items in " << c.jobs << " jobs";
        for (int i = 0; i < n; ++i)
        {
            EXPECT_EQ(c.ranges[i].first, ranges[i].start);
            EXPECT_EQ(c.ranges[i].second, ranges[i].count);
            // Every range carries the total number of ranges, not its own position.
            EXPECT_EQ(n, ranges[i].rangeCount);
        }
    }
}

TEST(JobRanges, AddSourcePacksSourcesIntoJobs)
{
    JobRangeTableEntry jobs[4] = {};
    JobRangePartition partition;
    partition.jobs = jobs;
    partition.maxItemsPerJob = 4;
    dynamic_array<JobRange> ranges(kMemTest);
    dynamic_array<int32_t> sources(kMemTest);
    // With at most 4 items a job, the 5 items of source 0 fill job 0 and put 1 in job 1. The 7
    // items of source 1 top job 1 up with 3 and fill job 2 with 4.
    const JobRangePartition::AddResult first = JobRangePartition::AddSource(partition, 5, ranges, sources);
    const JobRangePartition::AddResult second = JobRangePartition::AddSource(partition, 7, ranges, sources);
    EXPECT_EQ(0, first.firstRange);
    EXPECT_EQ(2, first.rangeCount);
    EXPECT_EQ(2, second.firstRange);
    EXPECT_EQ(2, second.rangeCount);

    // Starts count from the beginning of each source, so the third range starts at 0 again. The
    // sources array runs parallel to the ranges and tells which source each belongs to.
    const std::pair<int64_t, int64_t> expected[] = {{0, 4}, {4, 1}, {0, 3}, {3, 4}};
    const int32_t expectedSources[] = {0, 0, 1, 1};
    ASSERT_EQ(4u, ranges.size());
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expected[i].first, ranges[i].start);
        EXPECT_EQ(expected[i].second, ranges[i].count);
        EXPECT_EQ(expectedSources[i], sources[i]);
    }
    // Job 2 is exactly full, yet the index stays on it until another item needs room.
    EXPECT_EQ(2, partition.jobIndex);
    EXPECT_EQ(0, jobs[0].firstRange);
    EXPECT_EQ(1, jobs[0].rangeCount);
    EXPECT_EQ(1, jobs[1].firstRange);
    EXPECT_EQ(2, jobs[1].rangeCount);
    EXPECT_EQ(3, jobs[2].firstRange);
    EXPECT_EQ(1, jobs[2].rangeCount);

    // A partition without a job size adds nothing instead of looping for ever.
    JobRangePartition unsized;
    unsized.jobs = jobs;
    EXPECT_EQ(0, JobRangePartition::AddSource(unsized, 3, ranges, sources).rangeCount);
}

TEST(JobRanges, JobOutputCompaction)
{
    JobRangeTableEntry jobs[3] = {{0, 2, 0}, {10, 0, 0}, {20, 2, 0}};
    // The end is the highest first range plus count among jobs that hold output: 20 + 2 = 22.
    EXPECT_EQ(22, FindJobOutputEnd(jobs, 3));
    // Each pop shortens the last job that still has output and returns the index removed, 21 and
    // then 20. Job 1 is empty and job 0 is the lowest, so the third pop finds nothing.
    EXPECT_EQ(21, PopLastJobOutput(jobs, 3, 0));
    EXPECT_EQ(20, PopLastJobOutput(jobs, 3, 0));
    EXPECT_EQ(-1, PopLastJobOutput(jobs, 3, 0)) << "every job above the lowest is empty";
    // Job 0 was left untouched, so the end is now 0 + 2.
    EXPECT_EQ(2, FindJobOutputEnd(jobs, 3));
    JobRangeTableEntry empty[2] = {};
    EXPECT_EQ(0, FindJobOutputEnd(empty, 2));
}

TEST(JobRanges, WithoutMainQueueEveryLoopIsOneJob)
{
    // The counts below depend on there being no main queue, so one left running by another test
    // must stop this one.
    ASSERT_EQ(nullptr, GetJobQueue());
    EXPECT_EQ(1, CalculateJobCount(1000, 1));
    EXPECT_EQ(1, CalculateJobCountClamped(1000, 1));
    EXPECT_EQ(1, CalculateJobCountInRounds(1000, 1));
}

using JobRangesTwoWorkersConcurrent = WithWorkers<2>;
TEST_F(JobRangesTwoWorkersConcurrent, JobCountFromWorkers)
{
    // Two jobs for each of three threads give 6. With a minimum of 5 items a job, 10 items allow
    // only 2.
    EXPECT_EQ(6, CalculateJobCount(100, 1));
    EXPECT_EQ(0, CalculateJobCount(0, 1));
    EXPECT_EQ(2, CalculateJobCount(10, 5));
    EXPECT_EQ(2, CalculateJobCountClamped(100, 1));
    // Three threads run the jobs (the two workers and the waiting caller).
    const struct
    {
        int items, minimum, plain, inRounds;
    } rounds[] = {{10, 5, 2, 2}, {20, 5, 4, 3}, {25, 5, 5, 6}, {100, 1, 6, 6}, {0, 1, 0, 0}};
    // Counts past one round of three go to the nearest multiple of three: 4 becomes 3 and 5
    // becomes 6. A count of 2 is less than a round and stays.
    for (const auto& c : rounds)
    {
        EXPECT_EQ(c.plain, CalculateJobCount(c.items, c.minimum)) << c.items;
        EXPECT_EQ(c.inRounds, CalculateJobCountInRounds(c.items, c.minimum)) << c.items;
    }
    JobRange ranges[kMaxJobRanges];
    EXPECT_EQ(6, SplitIntoJobRanges(ranges, 100, 1));
    // 100 items in 6 jobs round up to 17 each; five such ranges cover 85 and leave 15.
    EXPECT_EQ(17, ranges[0].count);
    EXPECT_EQ(15, ranges[5].count);
}

using JobRangesThreeWorkersConcurrent = WithWorkers<3>;
TEST_F(JobRangesThreeWorkersConcurrent, JobCountFromWorkers)
{
    // Three workers and the caller make four threads with two jobs each; the clamped form stops at
    // the worker count.
    EXPECT_EQ(8, CalculateJobCount(1000, 1));
    EXPECT_EQ(3, CalculateJobCountClamped(1000, 1));
}

using JobRangesManyWorkersConcurrent = WithWorkers<12>;
TEST_F(JobRangesManyWorkersConcurrent, NeverMoreThanSixteenJobs)
{
    // Two jobs for each of 13 threads would be 26, so the limit of 16 applies.
    EXPECT_EQ(16, CalculateJobCount(1000000, 1));
    EXPECT_EQ(12, CalculateJobCountClamped(1000000, 1));
    EXPECT_EQ(13, CalculateJobCountInRounds(1000000, 1)) << "two rounds of 13 would pass the cap";
}
