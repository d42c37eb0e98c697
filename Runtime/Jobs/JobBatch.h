// Job batches (groups collected and published to the workers in one step) and the functions that
// cut parallel loops into job ranges.
#pragma once

#include <cstdint>

#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Utilities/dynamic_array.h"

class JobBatch
{
public:
    static constexpr int kKickOnRequest = -1;
    static constexpr int kWorkerCountBatch = -2;

    JobBatch(int flags, int batchSize);
    ~JobBatch();
    JobBatch(const JobBatch&) = delete;
    JobBatch& operator=(const JobBatch&) = delete;

    void ScheduleJob(JobFence& fence, JobFunc function, void* userData, const JobFence& dependency = JobFence());
    void ScheduleJobForEach(JobFence& fence, JobForEachFunc function, void* userData, int count,
        JobFunc combine = nullptr, const JobFence& dependency = JobFence());
    void CombineFences(JobFence& result, const JobFence* fences, int count, MemLabelId label);
    void KickJobs();

    int GetPendingJobCount() const { return m_PendingJobs; }
    int GetBatchSize() const { return m_BatchSize; }
    bool HasPendingGroups() const { return m_FirstGroup != nullptr; }

private:
    void AddGroup(JobGroup* group, JobFence& fence, int jobs);

    JobGroup* m_FirstGroup;
    JobGroup* m_LastGroup;
    JobFence m_DefaultDependency;
    int32_t m_BatchSize;
    int32_t m_PendingJobs;
};

// The engine's global batch, published only on request.
void CreateBatchedJobs();
void DestroyBatchedJobs();
JobBatch* GetBatchedJobs();
// Publishes the global batch (called by scripts and by modules before they sync their fences).
void KickBatchedJobs();

struct JobRange
{
    int64_t start;
    int64_t count;
    int64_t rangeCount;
};

// One entry per job of a multi-source partition.
struct JobRangeTableEntry
{
    int64_t firstRange;
    int64_t rangeCount;
    int64_t userValue;
};

struct JobRangePartition
{
    int64_t jobIndex = -1;
    int64_t itemsInJob = -1;
    int64_t sourceIndex = 0;
    JobRangeTableEntry* jobs = nullptr;
    int64_t maxItemsPerJob = 0;

    struct AddResult
    {
        int64_t firstRange;
        int64_t rangeCount;
    };
    static AddResult AddSource(JobRangePartition& partition, int64_t itemCount, dynamic_array<JobRange>& ranges,
        dynamic_array<int32_t>& sources);
};

constexpr int kMaxJobRanges = 16;

int CalculateJobCount(int itemCount, int minimumBatchSize);
int CalculateJobCountClamped(int itemCount, int minimumBatchSize);
// As CalculateJobCount, moved to the nearest whole number of rounds of the threads that run the
// jobs (the workers and the caller waiting on them), so that no short last round keeps most of
// them idle.
int CalculateJobCountInRounds(int itemCount, int minimumBatchSize);
int SplitIntoJobRanges(JobRange* ranges, int itemCount, int minimumBatchSize);
int ConfigureJobRanges(JobRange* ranges, int itemCount, int jobCount);

// Compaction of variable job outputs; entries hold {start, outputs produced}.
int64_t FindJobOutputEnd(const JobRangeTableEntry* jobs, int jobCount);
int64_t PopLastJobOutput(JobRangeTableEntry* jobs, int jobCount, int lowestJob);
