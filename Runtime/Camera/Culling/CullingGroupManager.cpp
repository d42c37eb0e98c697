/*
 * Keeps the process-wide list of live culling groups and refreshes their per-sphere state bytes
 * while a camera culls. `CullCullingGroups` copies what the jobs need from the groups into one
 * shared block, cuts the spheres into ranges, runs the jobs and waits for them. Back on the
 * calling thread it then lets the groups that target the camera send their changes. A group stores
 * its own slot in the list, so adding, removing and shutting down must keep that index and the
 * list in step.
 */
#include "Runtime/Camera/Culling/CullingGroupManager.h"

#include <algorithm>

#include "Modules/Occlusion/Public/OcclusionModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    CullingGroupManager* s_CullingGroupManager = nullptr;

    RegisterRuntimeInitializeAndCleanup s_CullingGroupManagerRegistration(&CullingGroupManager::Create,
        &CullingGroupManager::Destroy);
}

CullingGroupManager::CullingGroupManager() : m_Groups(kMemCulling) {}

void CullingGroupManager::Create(void*)
{
    if (s_CullingGroupManager == nullptr)
        s_CullingGroupManager = LUDEX_NEW(CullingGroupManager, kMemCulling)();
}

void CullingGroupManager::Destroy(void*)
{
    if (s_CullingGroupManager == nullptr)
        return;
    // A group can outlive the manager. With its index back at -1, its destructor no longer tries
    // to leave a list that is gone.
    for (CullingGroup* group : s_CullingGroupManager->m_Groups)
        group->m_IndexInManager = -1;
    LUDEX_DELETE(s_CullingGroupManager, kMemCulling);
    s_CullingGroupManager = nullptr;
}

CullingGroupManager* GetCullingGroupManager()
{
    return s_CullingGroupManager;
}

void CullingGroupManager::AddCullingGroup(CullingGroup& group)
{
    // An index of 0 or more means the group is already listed, so adding it twice leaves one
    // entry.
    if (group.m_IndexInManager >= 0)
        return;
    group.m_IndexInManager = int32_t(m_Groups.size());
    m_Groups.push_back(&group);
}

void CullingGroupManager::RemoveCullingGroup(CullingGroup& group)
{
    const int32_t index = group.m_IndexInManager;
    // The slot must really hold this group; a stale index would otherwise take another group out.
    if (index < 0 || index >= int32_t(m_Groups.size()) || m_Groups[size_t(index)] != &group)
        return;
    // Removing B from A, B, C, D puts D in slot 1 and leaves A, D, C. When the group is itself the
    // last one, it is written over itself and given its index again, so its own index must be
    // reset to -1 after the move.
    CullingGroup* last = m_Groups.back();
    m_Groups[size_t(index)] = last;
    last->m_IndexInManager = index;
    m_Groups.pop_back();
    group.m_IndexInManager = -1;
}

// Compares addresses without reading through `group`, so the pointer of a destroyed group may be
// passed.
bool CullingGroupManager::Contains(const CullingGroup* group) const
{
    return std::find(m_Groups.begin(), m_Groups.end(), group) != m_Groups.end();
}

namespace
{
    // A group's inputs as the jobs see them. The pointers lead into the group's own arrays, so
    // spheres, bands and states must not be replaced until the jobs have finished.
    struct CullingGroupEntry
    {
        const BoundingSphere* spheres;
        Vector3f reference;
        const CullingGroupBand* bands;
        int32_t mode;
        int32_t bandCount;
        bool cullBeyondLastBand;
        uint8_t* states;
    };

    struct CullingGroupJobData
    {
        CullingGroupJobData() : groups(kMemTempJobAlloc), ranges(kMemTempJobAlloc), rangeGroups(kMemTempJobAlloc) {}

        Plane planes[CullingParameters::kMaxPlanes];
        int32_t planeCount = 0;
        // With occlusion in use, a sphere inside the planes must pass the occlusion system's test too:
        // that test leaves the planes to its caller and answers true when the static cull failed, so
        // alone it would show spheres off screen.
        const OcclusionVisibility* occlusion = nullptr;
        dynamic_array<CullingGroupEntry> groups;
        dynamic_array<JobRange> ranges;
        // Runs parallel to `ranges`: range r covers spheres of `groups[rangeGroups[r]]`.
        dynamic_array<int32_t> rangeGroups;
        JobRangeTableEntry jobs[kMaxJobRanges] = {};
        int32_t jobCount = 0;
    };

    void SetCullingGroupBands(const CullingGroupEntry& group, int64_t start, int64_t end)
    {
        for (int64_t i = start; i < end; ++i)
        {
            const BoundingSphere& s = group.spheres[i];
            const float dx = s.x - group.reference.x;
            const float dy = s.y - group.reference.y;
            const float dz = s.z - group.reference.z;
            // Stays in squared units to match the squared thresholds. With bands at 10 and 20
            // (thresholds 100 and 400), a sphere 15 away with radius 5 gives 225 - 25 = 200, which
            // passes one threshold: band 1.
            const float v = dx * dx + dy * dy + dz * dz - s.radius * s.radius;
            uint8_t band = 0;
            for (int32_t b = 0; b < group.bandCount; ++b)
                band += v > group.bands[b].threshold[0] ? 1 : 0;
            group.states[i] = band;
        }
    }

    void TestCullingGroupVisibility(const CullingGroupJobData& data, const CullingGroupEntry& group, int64_t start,
        int64_t end)
    {
        for (int64_t i = start; i < end; ++i)
        {
            const BoundingSphere& s = group.spheres[i];
            bool visible = true;
            for (int32_t p = 0; p < data.planeCount && visible; ++p)
            {
                const Plane& plane = data.planes[p];
                const float d = plane.normal.x * s.x + plane.normal.y * s.y + plane.normal.z * s.z + plane.distance;
                // Rejects a sphere once it lies wholly behind a plane: with radius 2, a distance
                // of -1.5 still passes and -3 fails.
                visible = d >= -s.radius;
            }
            if (visible && data.occlusion != nullptr)
                visible = GetOcclusionModule().IsSphereVisible(*data.occlusion, Vector3f(s.x, s.y, s.z), s.radius);
            if (visible)
                group.states[i] |= CullingGroup::kVisibleBit;
            else
                group.states[i] &= uint8_t(~CullingGroup::kVisibleBit);
        }
    }

    void CullCullingGroupRange(const CullingGroupJobData& data, const CullingGroupEntry& group, int64_t start,
        int64_t end)
    {
        // Must come first: the band pass assigns the whole byte and so clears the visible bit,
        // while the visibility test changes that bit alone and keeps the band.
        if ((group.mode & kCullingGroupDistance) != 0)
            SetCullingGroupBands(group, start, end);
        if ((group.mode & kCullingGroupVisibility) != 0)
            TestCullingGroupVisibility(data, group, start, end);
        else if ((group.mode & kCullingGroupDistance) == 0)
        {
            // With neither mode set, the bit is cleared here, so visibility from another camera's
            // cull does not linger.
            for (int64_t i = start; i < end; ++i)
                group.states[i] &= uint8_t(~CullingGroup::kVisibleBit);
        }
        // Runs after the visibility test, which may have set the bit. With two bands the indices
        // are 0, 1 and 2, and 2 means beyond the last threshold.
        if (group.bandCount > 0 && group.cullBeyondLastBand)
        {
            for (int64_t i = start; i < end; ++i)
            {
                if ((group.states[i] & CullingGroup::kBandMask) >= group.bandCount)
                    group.states[i] &= uint8_t(~CullingGroup::kVisibleBit);
            }
        }
    }

    void CullingGroupJob(void* userData, unsigned index)
    {
        const CullingGroupJobData& data = *static_cast<const CullingGroupJobData*>(userData);
        const JobRangeTableEntry& job = data.jobs[index];
        for (int64_t r = job.firstRange; r < job.firstRange + job.rangeCount; ++r)
        {
            const JobRange& range = data.ranges[size_t(r)];
            CullCullingGroupRange(data, data.groups[size_t(data.rangeGroups[size_t(r)])], range.start,
                range.start + range.count);
        }
    }

    // Records every group and cuts the spheres into job ranges; the job count is 0 without spheres.
    void PrepareCullingGroupJobs(CullingGroupManager& manager, int32_t cameraID, CullingGroupJobData& data)
    {
        int64_t total = 0;
        for (int32_t g = 0; g < manager.GetCount(); ++g)
        {
            CullingGroup& group = *manager.GetGroup(g);
            const int32_t bands = group.GetBandCount();
            // Groups without a target camera hold 0, so a camera ID of 0 must not match them.
            const int32_t mode = (group.GetTargetCamera() == cameraID && cameraID != 0 ? kCullingGroupVisibility : 0) |
                (bands > 0 ? kCullingGroupDistance : 0);
            // Resolved here, before the jobs start, because it reads a transform; the jobs get a
            // plain copy.
            const Vector3f reference = bands > 0 ? group.ResolveReferencePoint() : Vector3f();
            // Groups without spheres are recorded too, so that entry g here and source g in the
            // loop below are the same group.
            data.groups.push_back(CullingGroupEntry{group.GetSpheres(), reference, group.GetBands(), mode, bands,
                group.GetCullBeyondLastBand(), group.GetCurrentStates()});
            total += group.GetBoundingSphereCount();
        }
        if (total == 0)
            return;
        data.jobCount = CalculateJobCount(int(total), kCullingGroupMinimumPerJob);
        JobRangePartition partition;
        partition.jobs = data.jobs;
        // Rounds up so that the jobs together can hold the total: 1000 spheres over 3 jobs gives
        // 334 each.
        partition.maxItemsPerJob = (total + data.jobCount - 1) / data.jobCount;
        for (int32_t g = 0; g < manager.GetCount(); ++g)
            JobRangePartition::AddSource(partition, manager.GetGroup(g)->GetBoundingSphereCount(), data.ranges,
                data.rangeGroups);
        // Replaces the estimate by the jobs really filled. Rounding up can need fewer: 9 spheres
        // over 4 jobs gives 3 each, and three jobs hold them.
        data.jobCount = int32_t(partition.jobIndex + 1);
    }
}

void CullCullingGroups(CullingGroupManager& manager, const CullingParameters& parameters, int32_t cameraID,
    const CullingOutput& output, const JobFence& dependency)
{
    if (manager.GetCount() == 0)
        return;
    CullingGroupJobData* data = LUDEX_NEW(CullingGroupJobData, kMemTempJobAlloc)();
    // Keeps the copy below within the fixed `planes` array; a negative count becomes 0.
    data->planeCount = std::clamp(parameters.cullingPlaneCount, 0, int32_t(CullingParameters::kMaxPlanes));
    std::copy(parameters.cullingPlanes, parameters.cullingPlanes + data->planeCount, data->planes);
    data->occlusion = output.useOcclusion ? output.occlusionVisibility : nullptr;
    PrepareCullingGroupJobs(manager, cameraID, *data);
    if (data->jobCount > 0)
    {
        if (JobQueueExists())
        {
            JobFence fence;
            ScheduleJobForEachDepends(fence, CullingGroupJob, data, data->jobCount, dependency);
            // The jobs read `data` and write the groups' states, so they must end before the block
            // is freed and the changes are sent.
            SyncFence(fence);
        }
        else
        {
            for (int32_t j = 0; j < data->jobCount; ++j)
                CullingGroupJob(data, unsigned(j));
        }
    }
    LUDEX_DELETE(data, kMemTempJobAlloc);

    // Handlers may create or destroy groups: send to the targeting groups as they were, while they
    // live. A group made meanwhile at a destroyed one's address has another serial.
    struct Target
    {
        CullingGroup* group;
        uint64_t serial;
    };
    dynamic_array<Target> targets(kMemTempAlloc);
    for (int32_t g = 0; g < manager.GetCount(); ++g)
    {
        CullingGroup* group = manager.GetGroup(g);
        if (group->GetTargetCamera() == cameraID && cameraID != 0)
            targets.push_back(Target{group, group->GetSerial()});
    }
    for (const Target& target : targets)
    {
        // The list check must come first, since reading the serial of a destroyed group would
        // touch freed memory.
        if (manager.Contains(target.group) && target.group->GetSerial() == target.serial)
            target.group->SendStateChanges();
    }
}
