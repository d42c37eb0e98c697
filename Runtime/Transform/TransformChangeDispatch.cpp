/*
 * Tells systems which transforms changed since they last asked. Each system owns one bit of a
 * 64-bit mask: hierarchy entries hold the bits of the systems interested in them and of those that
 * have yet to see a change, and hierarchies with changes wait in a pending list. A visit walks
 * that list, in several jobs when it is long, reports the entries in batches and clears the bits
 * it reported. Hierarchies with bits left for other systems stay listed, and each one's
 * pendingListIndex must match its place in the list.
 */
#include "Runtime/Transform/TransformChangeDispatch.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RuntimeStatic.h"

static RuntimeStatic<TransformChangeDispatch> s_TransformChangeDispatch(kMemDefault);

TransformChangeDispatch& GetTransformChangeDispatch()
{
    return *s_TransformChangeDispatch;
}

TransformChangeDispatch* FindTransformChangeDispatch()
{
    return static_cast<TransformChangeDispatch*>(s_TransformChangeDispatch.GetInstance());
}

TransformChangeDispatch::TransformChangeDispatch()
    : m_SystemsWithChanges(0)
    , m_PendingHierarchies(kMemDynamicArray)
    , m_RegisteredSystems(0)
    , m_DeprecatedHasChangedMask(0)
{
    for (uint64_t& mask : m_InterestSystems)
        mask = 0;
    for (int i = 0; i < kMaxSystems; ++i)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "(unknown %d)", i);
        m_SystemNames[i].assign(text);
    }
}

TransformChangeDispatch::~TransformChangeDispatch() {}

// Takes the lowest free slot, whose number is both the handle and the system's bit: with slots 0
// and 2 in use, the next handle is 1. Bit k of the interests adds the system to kind k, so 5
// (binary 101) subscribes it to kinds 0 and 2. Returns -1 when all slots are in use.
int32_t TransformChangeDispatch::RegisterSystem(const char* name, uint32_t interests)
{
    int32_t slot = -1;
    for (int i = 0; i < kMaxSystems; ++i)
    {
        if ((m_RegisteredSystems & (uint64_t(1) << i)) == 0)
        {
            slot = i;
            break;
        }
    }
    if (slot < 0)
    {
        LUDEX_LOG_AT(kLogModeError, "Runtime/Transform/TransformChangeDispatch", __LINE__,
            "Only up to %d systems are supported in TransformChangeDispatch", kMaxSystems);
        return -1;
    }
    const uint64_t bit = uint64_t(1) << slot;
    m_SystemNames[slot].assign(name ? name : "");
    m_RegisteredSystems |= bit;
    for (int k = 0; k < kInterestKindCount; ++k)
        if (interests & (1u << k))
            m_InterestSystems[k] |= bit;
    return slot;
}

int32_t TransformChangeDispatch::RegisterSystemForClass(const char* name, const ClassDescriptor* type,
    uint32_t interests)
{
    const int32_t handle = RegisterSystem(name, interests);
    // A failed registration leaves before the shift below, which is undefined for a negative
    // handle.
    if (handle < 0)
        return handle;
    m_ClassInterests.AddSystem(uint64_t(1) << handle, type);
    return handle;
}

// The handle is taken by reference and ends as -1, so unregistering it a second time does nothing.
void TransformChangeDispatch::UnregisterSystem(int32_t& handle)
{
    if (handle < 0 || handle >= kMaxSystems)
    {
        handle = -1;
        return;
    }
    // The slot's name stays readable after the system is gone, as "(old name)", until a new system
    // takes the slot.
    core::string old("(old ");
    old += m_SystemNames[handle];
    old += ")";
    m_SystemNames[handle] = old;
    const uint64_t bit = uint64_t(1) << handle;
    m_RegisteredSystems &= ~bit;
    // The slot can be handed out again, so its bit must leave the summary and interest masks, or
    // the next owner would inherit them.
    m_SystemsWithChanges &= ~bit;
    m_ClassInterests.RemoveSystem(bit);
    for (uint64_t& mask : m_InterestSystems)
        mask &= ~bit;
    handle = -1;
}

// Joins the systems of all the requested kinds: if kind 0 holds systems 0b0011 and kind 1 holds
// 0b0110, asking for both gives 0b0111.
uint64_t TransformChangeDispatch::GetChangeMaskForInterests(uint32_t interests) const
{
    uint64_t mask = 0;
    for (int k = 0; k < kInterestKindCount; ++k)
        if (interests & (1u << k))
            mask |= m_InterestSystems[k];
    return mask;
}

// The hierarchy must not be listed yet: a second call would list it twice, while its index could
// name one place only.
void TransformChangeDispatch::AddPendingHierarchy(TransformHierarchy& h)
{
    h.pendingListIndex = int32_t(m_PendingHierarchies.size());
    m_PendingHierarchies.push_back(&h);
}

void TransformChangeDispatch::RemoveHierarchy(TransformHierarchy& h)
{
    // A negative index means the hierarchy is not in the list.
    if (h.pendingListIndex < 0)
        return;
    const size_t position = size_t(h.pendingListIndex);
    // Removes in constant time by moving the last hierarchy into the gap, which does not keep the
    // list's order: taking A from A, B, C leaves C, B, with C's index now 0.
    TransformHierarchy* last = m_PendingHierarchies.back();
    m_PendingHierarchies[position] = last;
    last->pendingListIndex = int32_t(position);
    m_PendingHierarchies.pop_back();
    // Written last because the hierarchy may itself be the last one, and the move above would then
    // have given it a valid index again.
    h.pendingListIndex = -1;
}

// Each hierarchy carries its own copy of these masks, so a system registered later is missing from
// it until the next refresh.
void TransformChangeDispatch::RefreshHierarchyMasks(TransformHierarchy& h) const
{
    h.selfOnlyMask = m_InterestSystems[kInterestSelfOnly];
    h.translationMask = m_InterestSystems[kInterestTranslation];
    h.rotationMask = m_InterestSystems[kInterestRotation];
    h.scaleMask = m_InterestSystems[kInterestScale];
}

void TransformChangeDispatch::SetSystemInterested(TransformHierarchy& h, int32_t index, int32_t handle, bool interested)
{
    // Done before the handle check, so even a call with an invalid handle brings the hierarchy's
    // masks up to date.
    RefreshHierarchyMasks(h);
    if (handle < 0 || handle >= kMaxSystems)
        return;
    const uint64_t bit = uint64_t(1) << handle;
    if (interested)
    {
        h.interestedSystems[index] |= bit;
        // This summary gains bits here but loses none when one entry withdraws, since other
        // entries may still be interested. A set bit therefore means that some entry may be
        // interested.
        h.anyInterested |= bit;
    }
    else
    {
        // Drops the unseen change along with the interest, so that a later visit does not report
        // an entry the system has left.
        h.changedSystems[index] &= ~bit;
        h.interestedSystems[index] &= ~bit;
    }
}

// Adds the systems registered for the class to those the entry already has; unlike
// RecalculateInterests, it takes none away.
void TransformChangeDispatch::AddClassInterests(TransformHierarchy& h, int32_t index, const ClassDescriptor* type)
{
    const uint64_t systems = m_ClassInterests.GetSystems(type);
    if (systems == 0)
        return;
    h.interestedSystems[index] |= systems;
    h.anyInterested |= systems;
}

void TransformChangeDispatch::RecalculateInterestsIfClassKnown(TransformHierarchy& h, int32_t index,
    const ClassDescriptor* type)
{
    if (m_ClassInterests.IsKnown(type))
        RecalculateInterests(h, index);
}

void TransformChangeDispatch::RecalculateInterests(TransformHierarchy& h, int32_t index)
{
    const uint64_t interests = m_ClassInterests.Recalculate(h.interestedSystems[index], h.owners[index]);
    h.interestedSystems[index] = interests;
    // Changes recorded for systems that are no longer interested are dropped, which keeps the
    // changed bits within the interested ones.
    h.changedSystems[index] &= interests;
    h.anyInterested |= interests;
}

namespace
{
    // A job's share of the pending list. The job fills in `kept`, the number of hierarchies it
    // moved to the front of its range.
    struct VisitRange
    {
        uint32_t start;
        uint32_t count;
        uint32_t kept;
    };

    // One instance serves all jobs of a visit. They share its fields, and each job writes only the
    // range with its own index.
    struct VisitJobData
    {
        uint64_t mask;
        TransformHierarchy** hierarchies;
        VisitRange* ranges;
        void* userData;
        TransformChangeDispatch::VisitCallback callback;
        uint64_t deprecatedMask;
    };

    // Hierarchies ahead of the walk whose records are loaded early: most hierarchies are small and
    // their record and arrays share one allocation, the record's first two lines and the change
    // bits right after it holding what the walk reads.
    constexpr uint32_t kVisitPrefetchDistance = 12;

    void PrefetchHierarchy(const TransformHierarchy* h)
    {
        const char* begin = reinterpret_cast<const char*>(h);
        // The second argument asks for the line with intent to write, as the walk clears change
        // bits in what it loads.
        __builtin_prefetch(begin, 1);
        __builtin_prefetch(begin + 64, 1);
        __builtin_prefetch(begin + sizeof(TransformHierarchy), 1);
        __builtin_prefetch(begin + sizeof(TransformHierarchy) + 64, 1);
    }

    // The body of one visit job: consumes the range's changes and keeps, at the range's front,
    // the hierarchies that still hold changes for other systems.
    void VisitJob(VisitJobData& data, uint32_t jobIndex)
    {
        VisitRange& range = data.ranges[jobIndex];
        // Batches run on across hierarchies, so one callback may get accesses of several. The
        // arrays are on the stack: a callback must copy what it wants to keep.
        TransformAccess accesses[TransformChangeDispatch::kBatchSize];
        uint64_t masks[TransformChangeDispatch::kBatchSize];
        uint32_t buffered = 0;
        uint32_t kept = 0;
        for (uint32_t k = 0; k < range.count; ++k)
        {
            if (k + kVisitPrefetchDistance < range.count)
                PrefetchHierarchy(data.hierarchies[range.start + k + kVisitPrefetchDistance]);
            TransformHierarchy* h = data.hierarchies[range.start + k];
            // Work still writing the hierarchy finishes before the walk reads it.
            if (!h->jobFence.IsEmpty())
                h->jobFence.SyncAndClear();
            // Bits of the deprecated mask are left out, so on their own they neither start a walk
            // nor keep the hierarchy in the list.
            uint64_t pending = h->anyChanged & ~data.deprecatedMask;
            if (pending & data.mask)
            {
                uint64_t* changed = h->changedSystems;
                auto visit = [&](int32_t e) {
                    const uint64_t bits = changed[e] & data.mask;
                    if (!bits)
                        return;
                    // Clears just the bits being reported: with changed bits 0b0110 and mask
                    // 0b0010, the callback gets 0b0010 and 0b0100 waits for its own system.
                    changed[e] &= ~bits;
                    accesses[buffered] = TransformAccess{h, e};
                    masks[buffered] = bits;
                    if (++buffered == TransformChangeDispatch::kBatchSize)
                    {
                        data.callback(data.userData, jobIndex, accesses, masks, buffered);
                        buffered = 0;
                    }
                };
                // With no links out of slot order, the slots can be read straight through, up to
                // the root's subtree size. Otherwise the walk follows the links from the root
                // until -1.
                if (h->outOfSlotOrderLinks == 0)
                {
                    for (int32_t e = 0, end = h->subtreeSize[0]; e < end; ++e)
                        visit(e);
                }
                else
                {
                    for (int32_t e = 0; e != -1; e = h->NextInOrder(e))
                        visit(e);
                }
                pending &= ~data.mask;
                // The whole hierarchy has been walked, so the summary can drop the visited
                // systems.
                h->anyChanged = pending;
            }
            if (pending)
            {
                // The final place is known only once all ranges are compacted; -2 stands in until
                // the visit writes the real index. As `kept` never exceeds k, the move below
                // overwrites no hierarchy still to be read.
                h->pendingListIndex = -2;
                data.hierarchies[range.start + kept++] = h;
            }
            else
                h->pendingListIndex = -1;
        }
        // Hands over the last, partly filled batch; a range without changes makes no callback at
        // all.
        if (buffered)
            data.callback(data.userData, jobIndex, accesses, masks, buffered);
        range.kept = kept;
    }

    // Hierarchies per visit job at the least: below that a worker's wake-up costs more than the
    // walk it takes over.
    constexpr uint32_t kMinHierarchiesPerVisitJob = 128;
    // Visit jobs per thread at the most. Many short jobs, taken in turn, leave a worker that woke
    // late or lost its core a short tail instead of a long range the others wait for.
    constexpr uint32_t kVisitJobsPerThread = 8;

    uint32_t CountVisitJobs(uint32_t pendingCount)
    {
        if (!JobQueueExists() || pendingCount < 2 * kMinHierarchiesPerVisitJob)
            return 1;
        // The added one counts the calling thread, and the clamp keeps a negative worker count
        // from turning into a huge unsigned number.
        const uint32_t threads = uint32_t(std::max(0, GetJobQueueWorkerThreadCount())) + 1;
        // With 1000 pending hierarchies and 7 workers, the limits are 1000 / 128 = 7 and 8 * 8 =
        // 64, so 7 jobs run unless kMaxJobs is lower.
        return std::min({pendingCount / kMinHierarchiesPerVisitJob, kVisitJobsPerThread * threads,
            uint32_t(TransformChangeDispatch::kMaxJobs)});
    }

    void RunVisitJobItem(void* userData, unsigned index)
    {
        VisitJob(*static_cast<VisitJobData*>(userData), uint32_t(index));
    }
}

// Reports and consumes the changes of the systems in the mask. With more than one job the callback
// runs on several threads at once, so it must keep its data apart by job index or update it
// atomically.
void TransformChangeDispatch::VisitChangedTransforms(uint64_t systemMask, VisitCallback callback, void* userData)
{
    if ((m_SystemsWithChanges & systemMask) == 0 || m_PendingHierarchies.empty())
        return;
    const uint32_t pendingCount = uint32_t(m_PendingHierarchies.size());
    const uint32_t jobCount = CountVisitJobs(pendingCount);
    // Equal ranges; the first pendingCount % jobCount take one more.
    VisitRange ranges[kMaxJobs];
    // For 1000 hierarchies in 7 jobs this gives 142 each with 6 left over: six ranges of 143 and
    // one of 142.
    const uint32_t per = pendingCount / jobCount;
    const uint32_t longer = pendingCount % jobCount;
    for (uint32_t j = 0, start = 0; j < jobCount; ++j)
    {
        const uint32_t count = per + (j < longer ? 1 : 0);
        ranges[j] = VisitRange{start, count, 0};
        start += count;
    }
    // Holds a raw pointer to the list's elements, so callbacks must not add or remove pending
    // hierarchies during the visit.
    VisitJobData data{systemMask, m_PendingHierarchies.data(), ranges, userData, callback, m_DeprecatedHasChangedMask};
    if (jobCount == 1)
        VisitJob(data, 0);
    else
    {
        // Each job walks its own range of the pending list, so the ranges share no hierarchy.
        JobFence fence;
        ScheduleJobForEach(fence, &RunVisitJobItem, &data, int(jobCount));
        // The jobs use the data and ranges on this stack frame, and the compaction below needs
        // their `kept` counts, so all of them must finish here.
        SyncFence(fence);
    }
    m_SystemsWithChanges &= ~systemMask;

    // Compact the kept hierarchies of all ranges to the front of the list.
    uint32_t size = 0;
    // Elements only move towards the front, so copying in place is sound: two ranges of 3 that
    // keep 1 and 2 move places 0, 3 and 4 to 0, 1 and 2.
    for (uint32_t j = 0; j < jobCount; ++j)
        for (uint32_t k = 0; k < ranges[j].kept; ++k)
            m_PendingHierarchies[size++] = m_PendingHierarchies[ranges[j].start + k];
    m_PendingHierarchies.resize_uninitialized(size);
    // Replaces the -2 markers and matches the indices to the new places, which RemoveHierarchy
    // relies on.
    for (uint32_t i = 0; i < size; ++i)
        m_PendingHierarchies[i]->pendingListIndex = int32_t(i);
}

// Gives an upper bound and consumes nothing: a hierarchy of 50 transforms with a single changed
// one adds 50.
uint64_t TransformChangeDispatch::CountChangedTransforms(uint64_t systemMask)
{
    if ((m_SystemsWithChanges & systemMask) == 0 || m_PendingHierarchies.empty())
        return 0;
    uint64_t count = 0;
    for (TransformHierarchy* h : m_PendingHierarchies)
    {
        // Checked before the fence, so hierarchies without interest in these systems cost no wait
        // for their jobs.
        if ((h->anyInterested & systemMask) == 0)
            continue;
        if (!h->jobFence.IsEmpty())
            h->jobFence.SyncAndClear();
        if (h->anyChanged & systemMask)
            count += uint64_t(h->subtreeSize[0]);
    }
    return count;
}

namespace
{
    template<class T>
    void Append(dynamic_array<T>& out, const T* values, uint32_t count)
    {
        // The values are copied as raw bytes, so T must be trivially copyable.
        const size_t size = out.size();
        out.resize_uninitialized(size + count, true);
        std::memcpy(out.data() + size, values, count * sizeof(T));
    }

    // Collects a visit's changes in the order of a serial visit: the first job, when it runs on the
    // calling thread, appends straight to the output, every other job to its own list, appended in
    // job order once the visit is done. The output grows as the batches come (it keeps its room
    // from one visit to the next), so no pass over the pending hierarchies counts the changes
    // first. Only the calling thread grows the output: its label may name that thread's allocator.
    struct Collector
    {
        struct JobOutput
        {
            JobOutput() : accesses(kMemTempJobAlloc), masks(kMemTempJobAlloc) {}

            dynamic_array<TransformAccess> accesses;
            dynamic_array<uint64_t> masks;
        };

        dynamic_array<TransformAccess>* accesses;
        dynamic_array<uint64_t>* masks;
        Thread::ThreadID caller;
        // Made by the job that first reports to it: most visits run as one job.
        std::optional<JobOutput> jobs[TransformChangeDispatch::kMaxJobs];

        // The collected count.
        uint32_t Finish()
        {
            // What the first job appended directly is already in the output, so adding the lists
            // by job index keeps the order of the pending list.
            for (const std::optional<JobOutput>& output : jobs)
            {
                if (!output || output->accesses.empty())
                    continue;
                const JobOutput& job = *output;
                Append(*accesses, job.accesses.data(), uint32_t(job.accesses.size()));
                if (masks)
                    Append(*masks, job.masks.data(), uint32_t(job.masks.size()));
            }
            return uint32_t(accesses->size());
        }
    };

    void CollectChanged(void* user, uint32_t jobIndex, const TransformAccess* accesses, const uint64_t* masks,
        uint32_t count)
    {
        Collector& c = *static_cast<Collector*>(user);
        // Both conditions matter: a worker may run job 0 and must not grow the caller's output,
        // and the calling thread may run a later job, whose changes would then land out of order.
        if (jobIndex == 0 && Thread::IsCurrentThread(c.caller))
        {
            Append(*c.accesses, accesses, count);
            if (c.masks)
                Append(*c.masks, masks, count);
            return;
        }
        // Each job touches only the element with its own index, so no lock is needed.
        std::optional<Collector::JobOutput>& output = c.jobs[jobIndex];
        if (!output)
            output.emplace();
        Collector::JobOutput& job = *output;
        Append(job.accesses, accesses, count);
        if (c.masks)
            Append(job.masks, masks, count);
    }

    // Counts batches, not transforms, which is enough to tell none from some. The order of the
    // additions does not matter, hence the relaxed atomic.
    void CountCallbacks(void* user, uint32_t, const TransformAccess*, const uint64_t*, uint32_t)
    {
        static_cast<std::atomic<uint32_t>*>(user)->fetch_add(1, std::memory_order_relaxed);
    }
}

// The output is emptied even for an invalid handle. The changes are consumed, so a second call
// with no new changes in between returns 0.
uint32_t TransformChangeDispatch::GetChangedTransforms(int32_t handle, dynamic_array<TransformAccess>& out)
{
    out.resize_uninitialized(0);
    if (handle < 0 || handle >= kMaxSystems)
        return 0;
    Collector collector;
    collector.accesses = &out;
    collector.masks = nullptr;
    collector.caller = Thread::GetCurrentThreadID();
    VisitChangedTransforms(uint64_t(1) << handle, &CollectChanged, &collector);
    return collector.Finish();
}

// The two outputs run in parallel: outMasks[i] holds the systems, out of those asked for, that had
// a change waiting on out[i].
uint32_t TransformChangeDispatch::GetChangedTransformsAndMasks(uint64_t systemMask, dynamic_array<TransformAccess>& out,
    dynamic_array<uint64_t>& outMasks)
{
    out.resize_uninitialized(0);
    outMasks.resize_uninitialized(0);
    Collector collector;
    collector.accesses = &out;
    collector.masks = &outMasks;
    collector.caller = Thread::GetCurrentThreadID();
    VisitChangedTransforms(systemMask, &CollectChanged, &collector);
    return collector.Finish();
}

// Answers by making a full visit, so it also consumes the changes: after a true result, the same
// mask gives false until something changes again.
bool TransformChangeDispatch::HasChangedTransforms(uint64_t systemMask)
{
    std::atomic<uint32_t> counter{0};
    VisitChangedTransforms(systemMask, &CountCallbacks, &counter);
    return counter.load() != 0;
}
