/*
 * Links new job groups into a chain and hands it to the job queue in one step, cuts item counts
 * into ranges for parallel loops, and helps to pack the outputs of such jobs. A scheduled job gets
 * its fence at once but cannot start until its batch is kicked. The job-count functions choose how
 * many ranges to aim for, and ConfigureJobRanges fills them in.
 */
#include "Runtime/Jobs/JobBatch.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/Jobs.h"

namespace
{
    JobBatch* g_BatchedJobs = nullptr;
}

JobBatch::JobBatch(int flags, int batchSize)
    : m_FirstGroup(nullptr), m_LastGroup(nullptr), m_BatchSize(batchSize), m_PendingJobs(0)
{
    if ((flags & kJobFlagNoDefaultDependency) == 0 && GetJobQueue() != nullptr)
        m_DefaultDependency = GetJobQueue()->GetRootFence();
    if (m_BatchSize == kWorkerCountBatch)
        m_BatchSize = std::max(1, GetJobQueueWorkerThreadCount());
}

JobBatch::~JobBatch()
{
    KickJobs();
}

void JobBatch::AddGroup(JobGroup* group, JobFence& fence, int jobs)
{
    if (m_LastGroup != nullptr)
        StoreNodeNext(m_LastGroup->node, group->node);
    if (m_FirstGroup == nullptr)
        m_FirstGroup = group;
    m_LastGroup = group;
    fence.group = group;
    // The fence is filled before any kick, because once published the group may run and its tag
    // may change.
    fence.version = static_cast<uint32_t>(group->list.Tag() + 2);
    // A for-each counts all its iterations, so one of 10 fills a batch of 8 at once.
    m_PendingJobs += jobs;
    if (m_BatchSize != kKickOnRequest && m_PendingJobs >= m_BatchSize)
        KickJobs();
}

void JobBatch::ScheduleJob(JobFence& fence, JobFunc function, void* userData, const JobFence& dependency)
{
    // Copied before the sync, as the caller may pass one fence as both result and dependency.
    const JobFence dependsOn = dependency.HasGroup() ? dependency : m_DefaultDependency;
    SyncFence(fence);
    JobGroup* group = GetJobQueue()->CreateBatchedJob(function, userData, dependsOn);
    AddGroup(group, fence, 1);
}

void JobBatch::ScheduleJobForEach(JobFence& fence, JobForEachFunc function, void* userData, int count, JobFunc combine,
    const JobFence& dependency)
{
    const JobFence dependsOn = dependency.HasGroup() ? dependency : m_DefaultDependency;
    SyncFence(fence);
    if (count <= 0 || !IsValidForEachCount(count))
        return;
    JobGroup* group = GetJobQueue()->CreateBatchedJobForEach(function, userData, count, combine, dependsOn);
    AddGroup(group, fence, count);
}

void JobBatch::CombineFences(JobFence& result, const JobFence* fences, int count, MemLabelId label)
{
    if (count <= 0)
    {
        result.Clear();
        return;
    }
    bool allEqual = true;
    for (int i = 1; i < count && allEqual; ++i)
        allEqual = fences[i] == fences[0];
    if (allEqual)
    {
        result = fences[0];
        return;
    }
    // Groups still held here are published first, since the fences to be combined may belong to
    // them.
    KickJobs();
    result = GetJobQueue()->ScheduleDependencies(nullptr, nullptr, fences, count, label);
}

void JobBatch::KickJobs()
{
    if (m_FirstGroup != nullptr && m_PendingJobs > 0 && GetJobQueue() != nullptr)
        GetJobQueue()->ScheduleGroupChain(m_FirstGroup, m_LastGroup);
    // An emptied chain makes a second kick do nothing and keeps later groups off one already
    // published.
    m_PendingJobs = 0;
    m_FirstGroup = nullptr;
    m_LastGroup = nullptr;
}

void CreateBatchedJobs()
{
    g_BatchedJobs = LUDEX_NEW(JobBatch, kMemJobScheduler)(0, JobBatch::kKickOnRequest);
}

void DestroyBatchedJobs()
{
    if (g_BatchedJobs != nullptr)
        LUDEX_DELETE(g_BatchedJobs, kMemJobScheduler);
    g_BatchedJobs = nullptr;
}

JobBatch* GetBatchedJobs()
{
    return g_BatchedJobs;
}

void KickBatchedJobs()
{
    if (g_BatchedJobs != nullptr)
        g_BatchedJobs->KickJobs();
}

// ---------------------------------------------------------------- job ranges

int CalculateJobCount(int itemCount, int minimumBatchSize)
{
    const int workers = GetJobQueueWorkerThreadCount();
    if (workers <= 0)
        return 1;
    if (itemCount <= 0)
        return 0;
    const int b = std::max(1, minimumBatchSize);
    // Rounded up in 64 bits so that the sum cannot overflow. 1000 items in batches of 64 give 16,
    // but with 4 workers the limit of 10 wins.
    const int perBatch = static_cast<int>((static_cast<int64_t>(itemCount) + b - 1) / b);
    return std::min({2 * workers + 2, perBatch, kMaxJobRanges});
}

int CalculateJobCountClamped(int itemCount, int minimumBatchSize)
{
    const int count = CalculateJobCount(itemCount, minimumBatchSize);
    return std::max(1, std::min(count, GetJobQueueWorkerThreadCount()));
}

int CalculateJobCountInRounds(int itemCount, int minimumBatchSize)
{
    const int count = CalculateJobCount(itemCount, minimumBatchSize);
    const int threads = GetJobQueueWorkerThreadCount() + 1;
    if (count <= threads)
        return count;
    // The nearest whole number of rounds (halves round up), within the range cap.
    const int rounds = std::min((2 * count + threads) / (2 * threads), kMaxJobRanges / threads);
    // With 5 threads, 7 jobs become one round of 5, and 8 become two rounds, 10 jobs.
    return rounds * threads;
}

int SplitIntoJobRanges(JobRange* ranges, int itemCount, int minimumBatchSize)
{
    return ConfigureJobRanges(ranges, itemCount, CalculateJobCount(itemCount, minimumBatchSize));
}

int ConfigureJobRanges(JobRange* ranges, int itemCount, int jobCount)
{
    if (itemCount <= 0 || jobCount <= 0)
        return 0;
    const int64_t n = itemCount;
    const int64_t per = (n + jobCount - 1) / jobCount;
    // Rounding the size up can leave fewer ranges than jobs asked for: 5 items for 4 jobs give 2,
    // 2 and 1, so callers must go by the returned 3.
    const int64_t r = (n + per - 1) / per;
    for (int64_t i = 0; i < r; ++i)
    {
        ranges[i].start = i * per;
        ranges[i].count = i == r - 1 ? n - i * per : per;
        ranges[i].rangeCount = r;
    }
    return static_cast<int>(r);
}

// Appends one source's items to the job being filled, opening new jobs as the limit is reached, so
// a job may hold ranges of several sources. With a limit of 100, sources of 150 and 30 items give
// job 0 the range {0, 100} and job 1 the ranges {100, 50} and {0, 30}; starts count within their
// own source.
JobRangePartition::AddResult JobRangePartition::AddSource(JobRangePartition& partition, int64_t itemCount,
    dynamic_array<JobRange>& ranges, dynamic_array<int32_t>& sources)
{
    AddResult result{static_cast<int64_t>(ranges.size()), 0};
    if (partition.maxItemsPerJob <= 0 || partition.jobs == nullptr)
        return result;
    int64_t added = 0;
    while (added < itemCount)
    {
        // The initial -1 becomes a huge unsigned number, so the first item opens job 0.
        if (static_cast<uint64_t>(partition.itemsInJob) >= static_cast<uint64_t>(partition.maxItemsPerJob))
        {
            ++partition.jobIndex;
            partition.jobs[partition.jobIndex].firstRange = static_cast<int64_t>(ranges.size());
            partition.jobs[partition.jobIndex].rangeCount = 0;
            partition.itemsInJob = 0;
        }
        const int64_t take = std::min(partition.maxItemsPerJob - partition.itemsInJob, itemCount - added);
        ranges.push_back(JobRange{added, take, 0});
        sources.push_back(static_cast<int32_t>(partition.sourceIndex));
        ++partition.jobs[partition.jobIndex].rangeCount;
        added += take;
        partition.itemsInJob += take;
        ++result.rangeCount;
    }
    ++partition.sourceIndex;
    return result;
}

// Entries must be in ascending order of start. For {0, 3}, {10, 2}, {20, 0} the end is 12; with no
// outputs it is 0.
int64_t FindJobOutputEnd(const JobRangeTableEntry* jobs, int jobCount)
{
    for (int i = jobCount - 1; i >= 0; --i)
    {
        if (jobs[i].rangeCount != 0)
            return jobs[i].firstRange + jobs[i].rangeCount;
    }
    return 0;
}

// Removes the last output of the last non-empty job above lowestJob and returns its index, so that
// the caller can move it into an earlier gap; -1 means none is left. Entries {0, 3}, {10, 2} give
// 11.
int64_t PopLastJobOutput(JobRangeTableEntry* jobs, int jobCount, int lowestJob)
{
    for (int i = jobCount - 1; i > lowestJob; --i)
    {
        if (jobs[i].rangeCount != 0)
        {
            --jobs[i].rangeCount;
            return jobs[i].firstRange + jobs[i].rangeCount;
        }
    }
    return -1;
}
