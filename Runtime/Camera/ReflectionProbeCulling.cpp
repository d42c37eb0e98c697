/*
 * Tests reflection probes against a camera's culling planes and copies the candidates, each marked
 * visible or not, into the cull results. Candidates are first chosen by scene mask, then culled in
 * ranges that may run as parallel jobs. Each range writes into its own stretch of one output
 * array, and a combine step closes the gaps. A last job, dependent on the culling, copies the
 * probe data out. Without a job queue the same steps run directly in the calling thread. The probe
 * arrays are shared, so they are read under their mutex.
 */
#include "Runtime/Camera/ReflectionProbeCulling.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ReflectionProbeRecords.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"

namespace
{
    // Planes are copied in, but the probe set, the candidates and both outputs are borrowed
    // pointers that must stay valid until CombineProbeRanges has run.
    struct ProbeCullingJobData
    {
        Plane planes[CullingParameters::kMaxPlanes];
        int32_t planeCount = 0;
        const ReflectionProbeDataSet* probes = nullptr;
        const int32_t* candidates = nullptr;
        JobRange ranges[kMaxJobRanges] = {};
        int32_t jobCount = 0;
        // One set of planes per job, because each probe needs its own transformed planes and
        // parallel ranges must not overwrite each other's.
        Plane scratch[kMaxJobRanges][CullingParameters::kMaxPlanes];
        int32_t* outIndices = nullptr;
        int32_t* outCount = nullptr;
    };

    // The plane in the frame of the probe's transform: normal by the transposed rotation, and the
    // distance so that the probe's box, axis-aligned in that frame, is tested where it stands.
    Plane PlaneInProbeFrame(const Plane& plane, const Matrix4x4f& m)
    {
        const Vector3f& n = plane.normal;
        const Vector3f t = m.GetPosition();
        const Vector3f rotated(Dot(n, m.GetAxisX()), Dot(n, m.GetAxisY()), Dot(n, m.GetAxisZ()));
        const float length = Magnitude(rotated);
        // Written as a negated comparison so that NaN is caught along with zero. The plane is then
        // used unchanged instead of being divided by a useless length.
        if (!(length > 0.0f))
            return plane;
        // The box turns about the probe's position t, so the plane must keep its value there. Take
        // normal (1, 0, 0), distance 0, t = (5, 0, 0) and axes X (0, 0, 1), Y (0, 1, 0), Z (-1, 0,
        // 0): the normal becomes (0, 0, -1) and the distance 0 + 5 - 0 = 5, so t still evaluates
        // to 5. Dividing both parts by the length keeps the normal at unit size.
        return Plane(rotated / length, (plane.distance + Dot(n, t) - Dot(rotated, t)) / length);
    }

    void CullProbeRange(void* userData, unsigned job)
    {
        ProbeCullingJobData& data = *static_cast<ProbeCullingJobData*>(userData);
        JobRange& range = data.ranges[job];
        Plane* planes = data.scratch[job];
        const ReflectionProbeDataSet& probes = *data.probes;
        probes.mutex.Lock();
        int64_t kept = 0;
        for (int64_t k = range.start; k < range.start + range.count; ++k)
        {
            const int32_t index = data.candidates[k];
            // The candidates were listed under an earlier hold of the mutex, so the record array
            // may have a different size by now.
            if (index < 0 || size_t(index) >= probes.records.size())
                continue;
            const Matrix4x4f& m = probes.records[size_t(index)].transform;
            for (int32_t p = 0; p < data.planeCount; ++p)
                planes[p] = PlaneInProbeFrame(data.planes[p], m);
            const ReflectionProbeBounds& b = probes.bounds[size_t(index)];
            // Survivors are packed from the start of this range's own stretch, so ranges never
            // write to the same slot. The output therefore needs room for every candidate.
            if (AABBIntersectsPlanes(AABB(b.center, b.halfExtents), planes, data.planeCount))
                data.outIndices[range.start + kept++] = index;
        }
        range.rangeCount = kept;
        probes.mutex.Unlock();
    }

    void CombineProbeRanges(void* userData)
    {
        ProbeCullingJobData* data = static_cast<ProbeCullingJobData*>(userData);
        int32_t total = 0;
        for (int32_t j = 0; j < data->jobCount; ++j)
        {
            // If range 0 starts at 0 and keeps 3, and range 1 starts at 16 and keeps 5, the second
            // group moves from slots 16-20 to 3-7 and the total is 8.
            const JobRange& range = data->ranges[j];
            std::copy(data->outIndices + range.start, data->outIndices + range.start + range.rangeCount,
                data->outIndices + total);
            total += int32_t(range.rangeCount);
        }
        *data->outCount = total;
        // This is the last step that uses the data, so it also frees it.
        LUDEX_DELETE(data, kMemTempJobAlloc);
    }

    // Owns both index arrays because the culling jobs hold raw pointers into them. The record must
    // live until the collecting job has run, and that job deletes it.
    struct CollectJobRecord
    {
        CullResults* results = nullptr;
        const ReflectionProbeDataSet* probes = nullptr;
        dynamic_array<int32_t> candidates{kMemTempJobAlloc};
        dynamic_array<int32_t> visible{kMemTempJobAlloc};
        int32_t visibleCount = 0;
    };

    void RunCollectCameraReflectionProbesJob(void* userData)
    {
        CollectJobRecord* record = static_cast<CollectJobRecord*>(userData);
        CollectCameraReflectionProbes(record->results->visibleReflectionProbes, *record->probes,
            record->candidates.data(), int32_t(record->candidates.size()), record->visible.data(),
            record->visibleCount);
        LUDEX_DELETE(record, kMemTempJobAlloc);
    }
}

void ScheduleReflectionProbeCulling(JobFence& fence, const CullingParameters& parameters,
    const ReflectionProbeDataSet& probes, const int32_t* candidates, int32_t candidateCount, int32_t* outIndices,
    int32_t* outCount)
{
    // Returns without touching the fence or outCount, so a caller that may pass no candidates must
    // set the count to 0 beforehand.
    if (candidateCount <= 0)
        return;
    ProbeCullingJobData* data = LUDEX_NEW(ProbeCullingJobData, kMemTempJobAlloc)();
    // Keeps the copy inside the fixed array: a count of -1 becomes 0, and one above kMaxPlanes
    // becomes kMaxPlanes.
    data->planeCount = std::min(std::max(parameters.cullingPlaneCount, 0), int32_t(CullingParameters::kMaxPlanes));
    std::copy(parameters.cullingPlanes, parameters.cullingPlanes + data->planeCount, data->planes);
    data->probes = &probes;
    data->candidates = candidates;
    data->jobCount = SplitIntoJobRanges(data->ranges, candidateCount, 16);
    data->outIndices = outIndices;
    data->outCount = outCount;
    if (GetJobQueue() == nullptr)
    {
        // Without workers the ranges run here.
        for (int32_t j = 0; j < data->jobCount; ++j)
            CullProbeRange(data, unsigned(j));
        // Frees data, so nothing may read it after this call.
        CombineProbeRanges(data);
        return;
    }
    ScheduleJobForEach(fence, &CullProbeRange, data, data->jobCount, &CombineProbeRanges);
}

void CollectCameraReflectionProbes(dynamic_array<CameraReflectionProbe>& out, const ReflectionProbeDataSet& probes,
    const int32_t* candidates, int32_t candidateCount, const int32_t* visible, int32_t visibleCount)
{
    probes.mutex.Lock();
    out.clear();
    out.reserve(size_t(std::max(candidateCount, 0)));
    // One byte per record turns the visibility question into a single lookup for each candidate
    // instead of a search through the visible list.
    dynamic_array<uint8_t> isVisible(probes.records.size(), uint8_t(0), kMemTempJobAlloc);
    for (int32_t i = 0; i < visibleCount; ++i)
        if (visible[i] >= 0 && size_t(visible[i]) < isVisible.size())
            isVisible[size_t(visible[i])] = 1;
    // Candidates that failed the plane test are copied too, with visible set to false, and the
    // output keeps the candidates' order. Records are copied under the lock, so readers of the
    // results need not go back to the shared arrays.
    for (int32_t i = 0; i < candidateCount; ++i)
    {
        const int32_t index = candidates[i];
        if (index < 0 || size_t(index) >= probes.records.size())
            continue;
        CameraReflectionProbe entry;
        entry.record = probes.records[size_t(index)];
        entry.bounds = probes.bounds[size_t(index)];
        entry.probeIndex = index;
        entry.visible = isVisible[size_t(index)] != 0;
        out.push_back(entry);
    }
    probes.mutex.Unlock();
}

void ScheduleCameraReflectionProbeCulling(CullResults& results)
{
    const ReflectionProbes* manager = GetReflectionProbesManager();
    if (manager == nullptr)
        return;
    const ReflectionProbeDataSet& probes = manager->GetProbeData();
    CollectJobRecord* record = LUDEX_NEW(CollectJobRecord, kMemTempJobAlloc)();
    record->results = &results;
    record->probes = &probes;
    const uint64_t sceneMask = results.sceneCullParameters.sceneCullingMask;
    probes.mutex.Lock();
    // One shared bit is enough: a probe mask of 6 matches a camera mask of 4, while a probe mask
    // of 1 does not.
    for (size_t i = 0; i < probes.records.size(); ++i)
        if ((probes.records[i].sceneMask & sceneMask) != 0)
            record->candidates.push_back(int32_t(i));
    // Released before scheduling because the culling step takes the same mutex, and without a job
    // queue it does so on this very thread.
    probes.mutex.Unlock();
    if (record->candidates.empty())
    {
        // Clears entries left from an earlier cull. No job will take over the record on this path,
        // so it is freed here.
        results.visibleReflectionProbes.clear();
        LUDEX_DELETE(record, kMemTempJobAlloc);
        return;
    }
    // Sized for the case where every candidate survives. The slots can stay uninitialized because
    // only the first visibleCount are read.
    record->visible.resize_uninitialized(record->candidates.size());
    JobFence culled;
    ScheduleReflectionProbeCulling(culled, results.sceneCullParameters, probes, record->candidates.data(),
        int32_t(record->candidates.size()), record->visible.data(), &record->visibleCount);
    // Without a queue the culling has already finished, so collecting can follow at once.
    // Otherwise it waits for culled, and results must stay alive and its probe list unread until
    // reflectionProbeCullingFence completes.
    if (GetJobQueue() == nullptr)
        RunCollectCameraReflectionProbesJob(record);
    else
        ScheduleJobDepends(results.reflectionProbeCullingFence, &RunCollectCameraReflectionProbesJob, record, culled);
}
