// Per-node lists made in jobs over ranges of render nodes: each job fills its own slice, and a
// combine step joins the slices into one array with every node's first position, in node order.
#pragma once

#include <algorithm>
#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Utilities/dynamic_array.h"

// Collect(node, out) appends node `node`'s elements to `out` and returns bits (within flagBits) kept
// on the node's offset.
template<typename Element, typename Collect>
struct PerNodeListJob
{
    Collect collect;
    size_t reservedPerNode = 0;
    uint32_t flagBits = 0;
    int32_t rangeCount = 0;
    JobRange ranges[kMaxJobRanges] = {};
    dynamic_array<Element> lists[kMaxJobRanges];
    // Offsets within the job's own list, per node.
    dynamic_array<uint32_t> offsets{kMemTempJobAlloc};
    dynamic_array<Element>* outElements = nullptr;
    dynamic_array<uint32_t>* outOffsets = nullptr;

    explicit PerNodeListJob(const Collect& collect_) : collect(collect_)
    {
        for (dynamic_array<Element>& list : lists)
            list.set_memory_label(kMemTempJobAlloc);
    }

    static void RunRange(void* userData, unsigned index)
    {
        PerNodeListJob& job = *static_cast<PerNodeListJob*>(userData);
        const JobRange& range = job.ranges[index];
        // Filled locally and handed over at the end: the jobs' arrays sit side by side in the record.
        dynamic_array<Element> elements(kMemTempJobAlloc);
        elements.reserve(size_t(range.count) * job.reservedPerNode);
        for (int64_t i = range.start; i < range.start + range.count; ++i)
        {
            const uint32_t offset = uint32_t(elements.size());
            job.offsets[size_t(i)] = offset | job.collect(i, elements);
        }
        job.lists[index].swap(elements);
    }

    static void Combine(void* userData)
    {
        PerNodeListJob* job = static_cast<PerNodeListJob*>(userData);
        dynamic_array<Element>& elements = *job->outElements;
        dynamic_array<uint32_t>& offsets = *job->outOffsets;
        size_t total = 0;
        for (int32_t r = 0; r < job->rangeCount; ++r)
            total += job->lists[r].size();
        const size_t nodeCount = job->offsets.size();
        elements.resize_uninitialized(total);
        offsets.resize_uninitialized(nodeCount + 1);
        const uint32_t flagBits = job->flagBits;
        size_t base = 0;
        for (int32_t r = 0; r < job->rangeCount; ++r)
        {
            const JobRange& range = job->ranges[r];
            for (int64_t i = range.start; i < range.start + range.count; ++i)
            {
                const uint32_t local = job->offsets[size_t(i)];
                offsets[size_t(i)] = uint32_t((local & ~flagBits) + base) | (local & flagBits);
            }
            std::copy(job->lists[r].begin(), job->lists[r].end(), elements.begin() + base);
            base += job->lists[r].size();
        }
        offsets[nodeCount] = uint32_t(total);
        LUDEX_DELETE(job, kMemTempJobAlloc);
    }
};

// Lists for nodes [0, nodeCount) into `elements` and `offsets` (nodeCount + 1 of them), behind
// `fence`; about pairsPerJob node-item pairs per job, with `itemCount` items a node is tested
// against. Without a job queue the lists are made at once.
template<typename Element, typename Collect>
void SchedulePerNodeLists(const Collect& collect, int32_t nodeCount, int64_t itemCount, int64_t pairsPerJob,
    size_t reservedPerNode, uint32_t flagBits, dynamic_array<Element>& elements, dynamic_array<uint32_t>& offsets,
    JobFence& fence)
{
    using Job = PerNodeListJob<Element, Collect>;
    Job* job = LUDEX_NEW(Job, kMemTempJobAlloc)(collect);
    job->reservedPerNode = reservedPerNode;
    job->flagBits = flagBits;
    job->outElements = &elements;
    job->outOffsets = &offsets;
    job->offsets.resize_uninitialized(size_t(nodeCount));
    const int64_t units = (int64_t(nodeCount) * itemCount + pairsPerJob - 1) / pairsPerJob;
    const int minimumNodes = int(std::max<int64_t>(1, nodeCount / units));
    const bool jobs = JobQueueExists();
    const int jobCount = jobs ? CalculateJobCount(nodeCount, minimumNodes) : 1;
    job->rangeCount = ConfigureJobRanges(job->ranges, nodeCount, jobCount);
    if (!jobs)
    {
        for (int32_t r = 0; r < job->rangeCount; ++r)
            Job::RunRange(job, unsigned(r));
        Job::Combine(job);
        return;
    }
    ScheduleJobForEach(fence, Job::RunRange, job, job->rangeCount, Job::Combine);
}
