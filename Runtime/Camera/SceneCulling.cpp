/*
 * Decides which entries of each renderer list a camera sees, and which entries cast into a shadow
 * view, by testing node state, planes and layer distances. CullScene makes one heap-allocated job
 * record per list; worker jobs claim chunks from its atomic counter, write survivors into their
 * own slice of the output, and a final step joins the slices and frees the record. With occlusion
 * on, PrepareOcclusionOutput has to come first, then CullOcclusionStatic, whose fence is the
 * dependency of CullScene. The shadow caster functions run synchronously on index arrays or ranges
 * that the caller owns, and share the node and plane tests with the camera path.
 */
#include "Runtime/Camera/SceneCulling.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "Modules/Occlusion/Public/OcclusionModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"

namespace
{
    constexpr int kSceneCullMinimumPerJob = 256;
    // Each job claims chunks of its list in ascending order until none is left, so a thread that
    // starts late or runs slow does not hold the whole cull back by a sixteenth of the list.
    constexpr int kSceneCullChunksPerJob = 4;
    // Sizes the survivor counts in the job record, so a job count above kMaxJobRanges would write
    // past that array.
    constexpr int kSceneCullMaxChunks = kMaxJobRanges * kSceneCullChunksPerJob;
    constexpr uint8_t kShadowsOnly = 3;

    // The culling planes transposed four at a time: one pass tests up to four planes, two up to
    // eight, three up to ten. Lanes past the plane count hold a plane no box is outside of.
    constexpr int kPlaneLanes = 12;
    struct TransposedPlanes
    {
        // The a-prefixed arrays hold absolute normal components, computed once here so that the
        // box test needs no fabs per box.
        alignas(16) float nx[kPlaneLanes];
        alignas(16) float ny[kPlaneLanes];
        alignas(16) float nz[kPlaneLanes];
        alignas(16) float d[kPlaneLanes];
        alignas(16) float ax[kPlaneLanes];
        alignas(16) float ay[kPlaneLanes];
        alignas(16) float az[kPlaneLanes];
        int32_t passes;
    };

    // Fills all twelve lanes, used or not, since the tests read whole groups of four. Six planes
    // give (6 + 3) / 4 = 2 passes, and lanes 6 and 7 are padding. No planes still gives one pass,
    // made of padding, which rejects nothing.
    void TransposePlanes(const Plane* planes, int planeCount, TransposedPlanes& out)
    {
        const int count = std::clamp(planeCount, 0, CullingParameters::kMaxPlanes);
        out.passes = std::max(1, (count + 3) / 4);
        for (int i = 0; i < kPlaneLanes; ++i)
        {
            const bool used = i < count;
            const Vector3f n = used ? planes[i].normal : Vector3f(0, 0, 0);
            out.nx[i] = n.x;
            out.ny[i] = n.y;
            out.nz[i] = n.z;
            // With a zero normal, a padding lane yields distance 1 and radius 0 for a box of
            // finite size, and 1 < 0 is false, so it cannot reject.
            out.d[i] = used ? planes[i].distance : 1.0f;
            out.ax[i] = std::fabs(n.x);
            out.ay[i] = std::fabs(n.y);
            out.az[i] = std::fabs(n.z);
        }
    }

    // The same test as IsAABBVisibleToPlanes, without branches, over Passes groups of four planes.
    template<int Passes>
    inline bool IsOutsideAnyPlane(const TransposedPlanes& planes, const AABB& bounds)
    {
        const Vector3f& c = bounds.GetCenter();
        const Vector3f& e = bounds.GetExtent();
        bool outside = false;
        for (int j = 0; j < Passes * 4; ++j)
        {
            const float distance = planes.nx[j] * c.x + planes.ny[j] * c.y + planes.nz[j] * c.z + planes.d[j];
            // The radius is the box's half size measured along the plane normal. For normal (1, 0,
            // 0), distance 0 and extent x = 2, a centre at x = -3 gives -3 < -2 and is outside; a
            // centre at x = -2 only touches the plane and stays.
            const float radius = planes.ax[j] * e.x + planes.ay[j] * e.y + planes.az[j] * e.z;
            outside |= distance < -radius;
        }
        return outside;
    }

    // Node tests, planes and layer distances over [start, end); survivors ascending into out.
    template<int Passes, int Mode>
    int32_t CullNodesRange(const SceneCullingParameters& parameters, const RendererCullData& list,
        const TransposedPlanes& planes, int64_t start, int64_t end, int32_t* out)
    {
        int32_t size = 0;
        for (int64_t i = start; i < end; ++i)
        {
            const SceneNode& node = list.nodes[i];
            // The node test reads no bounds, so hidden nodes are dropped before their AABB is
            // loaded.
            if (!IsNodeVisible(node, parameters, parameters.lodData))
                continue;
            const AABB& bounds = list.bounds[i];
            if (IsOutsideAnyPlane<Passes>(planes, bounds))
                continue;
            // The mode is a template argument, so the version without layer culling carries no
            // layer test in its loop.
            if constexpr (Mode != kLayerCullNone)
            {
                if (!IsLayerDistanceVisible(bounds, node.layer, parameters))
                    continue;
            }
            // Stores the index within the whole list, not relative to start. At most one entry is
            // written per node visited, so out needs room for end - start entries.
            out[size++] = int32_t(i);
        }
        return size;
    }

    using CullNodesRangeFunction = int32_t (*)(const SceneCullingParameters&, const RendererCullData&,
        const TransposedPlanes&, int64_t, int64_t, int32_t*);
    // One routine per pass count and layer cull mode.
    constexpr CullNodesRangeFunction kCullNodesRange[3][3] = {
        {CullNodesRange<1, kLayerCullNone>, CullNodesRange<1, kLayerCullPlanar>,
            CullNodesRange<1, kLayerCullSpherical>},
        {CullNodesRange<2, kLayerCullNone>, CullNodesRange<2, kLayerCullPlanar>,
            CullNodesRange<2, kLayerCullSpherical>},
        {CullNodesRange<3, kLayerCullNone>, CullNodesRange<3, kLayerCullPlanar>,
            CullNodesRange<3, kLayerCullSpherical>}};

    int32_t CullNodesFrustumAndDistance(const SceneCullingParameters& parameters, const RendererCullData& list,
        const TransposedPlanes& planes, int64_t start, int64_t end, int32_t* out)
    {
        const int32_t mode = parameters.layerCullMode;
        // The mode value is used directly as the table column, so the enum values 0, 1 and 2 must
        // match the column order of kCullNodesRange. An unknown mode falls back to no layer
        // culling.
        const int modeIndex = mode == kLayerCullPlanar || mode == kLayerCullSpherical ? mode : kLayerCullNone;
        return kCullNodesRange[std::clamp(planes.passes, 1, 3) - 1][modeIndex](parameters, list, planes, start, end,
            out);
    }

    // One record per list, shared by all of that list's jobs and deleted by CombineSceneChunks.
    // The planes are held by value because CullScene's copy is a local; parameters, list and
    // output are borrowed and must stay alive until the fence completes.
    struct SceneCullListJob
    {
        TransposedPlanes planes;
        const SceneCullingParameters* parameters;
        const RendererCullData* list;
        IndexList* output;
        // List 0 with occlusion on: its survivors come from this record, in one chunk.
        const OcclusionVisibility* occlusionVisibility = nullptr;
        IOcclusion* occlusion = nullptr;
        // The other lists with occlusion on: their survivors of the planes are tested against this
        // record too (in list 1 only the dynamic occludees).
        const OcclusionVisibility* dynamicVisibility = nullptr;
        bool occludeesOnly = false;
        int64_t chunkSize;
        int32_t chunkCount;
        std::atomic<int32_t> nextChunk{0};
        // Indexed by chunk. Each chunk is claimed once and writes only its own entry, so no lock
        // is needed.
        int32_t survivors[kSceneCullMaxChunks];
    };

    // Writes the chunk's survivors, ascending, from the chunk's start.
    void CullSceneChunk(SceneCullListJob& job, int32_t chunk)
    {
        const SceneCullingParameters& parameters = *job.parameters;
        const RendererCullData& list = *job.list;
        // With 700 nodes and a chunk size of 250, chunk 2 covers 500 to 700: the last chunk is cut
        // at the list's end. The same range of the output buffer belongs to this chunk alone,
        // which lets chunks write concurrently.
        const int64_t start = int64_t(chunk) * job.chunkSize;
        const int64_t end = std::min(start + job.chunkSize, int64_t(list.count));
        int32_t* out = job.output->indices + start;
        if (job.occlusionVisibility != nullptr)
        {
            // The occlusion system tested the planes; the node state and layer distances remain. A
            // failed occlusion cull leaves the list to the planes.
            const int32_t visible = job.occlusion->GetVisibleStaticIndices(*job.occlusionVisibility, out,
                int32_t(end - start));
            // Zero is a valid answer, meaning nothing is visible. Only a negative count falls
            // through to the plane test below, where dynamicVisibility is null for this list.
            if (visible >= 0)
            {
                // The min keeps the filter within this chunk's slice should the reported count be
                // larger than it.
                const int32_t kept = CullShadowCasterNodes(list, parameters, parameters.lodData, out,
                    std::min(visible, int32_t(end - start)));
                // Shadows-only renderers cast shadows but are not seen.
                job.survivors[chunk] = int32_t(std::remove_if(out, out + kept, [&](int32_t index) {
                    return list.nodes[index].shadowCastingMode == kShadowsOnly;
                }) - out);
                return;
            }
        }
        int32_t size = CullNodesFrustumAndDistance(parameters, list, job.planes, start, end, out);
        if (job.dynamicVisibility != nullptr)
        {
            // Compacts in place: kept never exceeds k, so no index is overwritten before it has
            // been read.
            int32_t kept = 0;
            for (int32_t k = 0; k < size; ++k)
            {
                const int32_t index = out[k];
                // With occludeesOnly set, a node that is not a dynamic occludee is kept without
                // asking the occlusion system.
                if ((job.occludeesOnly && list.nodes[index].dynamicOccludee == 0) ||
                    job.occlusion->IsBoxVisible(*job.dynamicVisibility, list.bounds[index]))
                    out[kept++] = index;
            }
            size = kept;
        }
        if (parameters.customCull != nullptr)
        {
            parameters.customCull(list.nodes, list.bounds, out, size, parameters.customCullUserData);
            // The callback changes size by reference. The clamp stops a bad value from making the
            // combine step read outside this chunk's slice.
            size = std::clamp(size, 0, int32_t(end - start));
        }
        job.survivors[chunk] = size;
    }

    void CullSceneListJob(void* userData, unsigned)
    {
        SceneCullListJob& job = *static_cast<SceneCullListJob*>(userData);
        for (;;)
        {
            // Relaxed order is enough because the counter only hands out unique numbers and
            // publishes no other data. Each job overshoots the count once before it stops, so
            // nextChunk can end above chunkCount.
            const int32_t chunk = job.nextChunk.fetch_add(1, std::memory_order_relaxed);
            if (chunk >= job.chunkCount)
                return;
            CullSceneChunk(job, chunk);
        }
    }

    // Closes the gaps between chunks. With chunk size 250 and survivors 100, 40 and 60, chunk 0
    // stays put, chunk 1 moves from 250 to 100 and chunk 2 from 500 to 140, for a total of 200. It
    // must run after every chunk is done.
    void CombineSceneChunks(void* userData)
    {
        SceneCullListJob* job = static_cast<SceneCullListJob*>(userData);
        int32_t* indices = job->output->indices;
        int32_t total = 0;
        for (int32_t c = 0; c < job->chunkCount; ++c)
        {
            const int32_t start = int32_t(int64_t(c) * job->chunkSize);
            // The total can't exceed start, as no chunk keeps more than it covers. Data therefore
            // only moves towards the front, which a forward std::copy handles even when the ranges
            // overlap.
            if (start != total)
                std::copy(indices + start, indices + start + job->survivors[c], indices + total);
            total += job->survivors[c];
        }
        job->output->size = total;
        // The record ends here, so nothing may touch it once the combine step can run.
        LUDEX_DELETE(job, kMemTempJobAlloc);
    }
}

// Leaves the position, layer distances and clip matrix as they were. Since the layer mode is
// reset, a caller that wants layer culling must set it after this call.
void SetupCullingParameters(CullingParameters& parameters, const Plane* planes, int planeCount, uint32_t cullingMask,
    uint64_t sceneMask)
{
    const int count = std::clamp(planeCount, 0, CullingParameters::kMaxPlanes);
    std::copy(planes, planes + count, parameters.cullingPlanes);
    parameters.cullingPlaneCount = count;
    parameters.cullingMask = cullingMask;
    parameters.sceneCullingMask = sceneMask;
    parameters.layerCullMode = kLayerCullNone;
}

// Overwrites the pointer without freeing it, so the list must not own a buffer on entry. A zero or
// negative capacity gives a null buffer, and the entries of a new buffer are uninitialised.
void AllocateIndexList(IndexList& list, int32_t capacity)
{
    list.size = 0;
    list.capacity = std::max(capacity, 0);
    list.indices = list.capacity > 0
        ? static_cast<int32_t*>(LUDEX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(int32_t) * size_t(list.capacity), 16))
        : nullptr;
}

// Clears the fields after freeing, so a second call does nothing.
void FreeIndexList(IndexList& list)
{
    if (list.indices != nullptr)
        LUDEX_FREE(kMemTempJobAlloc, list.indices);
    list.indices = nullptr;
    list.size = 0;
    list.capacity = 0;
}

void AllocateIndexLists(const RendererCullData* renderers, int32_t count, CullingOutput& output)
{
    output.count = count;
    output.visible = nullptr;
    if (count <= 0)
        return;
    output.visible = static_cast<IndexList*>(LUDEX_MALLOC(kMemTempJobAlloc, sizeof(IndexList) * size_t(count)));
    for (int32_t i = 0; i < count; ++i)
    {
        // The array is raw memory, so each element has to be constructed before its fields are
        // used.
        new (&output.visible[i]) IndexList();
        AllocateIndexList(output.visible[i], int32_t(renderers[i].count));
    }
}

// Frees each list's buffer before the array that holds the lists. No culling job may still be
// writing to them.
void FreeIndexLists(CullingOutput& output)
{
    for (int32_t i = 0; i < output.count; ++i)
        FreeIndexList(output.visible[i]);
    if (output.visible != nullptr)
        LUDEX_FREE(kMemTempJobAlloc, output.visible);
    output.visible = nullptr;
    output.count = 0;
}

namespace
{
    // The node tests after the shadows-only one: a renderer, not pending removal, layer, LOD level.
    bool IsNodeStateVisible(const SceneNode& node, const CullingParameters& parameters, const LODDataRecord* lodData)
    {
        // A null renderer marks an empty slot; its other fields are not looked at.
        if (node.renderer == nullptr || node.removed)
            return false;
        // The cast turns a negative layer into a huge value, so one comparison rejects everything
        // outside 0 to 31 and keeps the shift below 32.
        if (uint32_t(node.layer) >= 32 || (parameters.cullingMask & (1u << uint32_t(node.layer))) == 0)
            return false;
        // Only the low 28 bits name the group, so 0x30000005 means group 5. Group 0 means the node
        // has no LOD group and skips the level test.
        const uint32_t group = node.lodIndex & 0x0FFFFFFFu;
        if (group != 0)
        {
            // Without LOD selection data no level is active.
            if (lodData == nullptr || lodData[node.lodManagerIndex].activeMasks == nullptr)
                return false;
            // One shared bit is enough: a node mask of 2 passes when the group's active mask is 3,
            // and fails when it is 1.
            if ((node.lodMask & lodData[node.lodManagerIndex].activeMasks[group]) == 0)
                return false;
        }
        return true;
    }
}

bool IsNodeVisible(const SceneNode& node, const CullingParameters& parameters, const LODDataRecord* lodData)
{
    // The shadows-only check sits here rather than in IsNodeStateVisible because the caster paths
    // use that function and have to keep such nodes.
    return node.shadowCastingMode != kShadowsOnly && IsNodeStateVisible(node, parameters, lodData);
}

// Rejects a box only when it lies wholly behind a single plane, so a box near a frustum corner can
// pass while being outside the frustum. With no planes everything passes.
bool IsAABBVisibleToPlanes(const AABB& bounds, const Plane* planes, int planeCount)
{
    const Vector3f& c = bounds.GetCenter();
    const Vector3f& e = bounds.GetExtent();
    for (int p = 0; p < planeCount; ++p)
    {
        const Vector3f& n = planes[p].normal;
        const float distance = n.x * c.x + n.y * c.y + n.z * c.z + planes[p].distance;
        const float radius = std::fabs(n.x) * e.x + std::fabs(n.y) * e.y + std::fabs(n.z) * e.z;
        if (distance < -radius)
            return false;
    }
    return true;
}

bool IsLayerDistanceVisible(const AABB& bounds, int32_t layer, const CullingParameters& parameters)
{
    // Layers outside 0 to 31 have no distance entry, so they pass and the array is not read out of
    // bounds.
    if (uint32_t(layer) >= 32)
        return true;
    const float d = parameters.layerCullDistances[layer];
    if (parameters.layerCullMode == kLayerCullSpherical)
    {
        if (d == 0.0f)
            return true;
        const Vector3f delta = bounds.GetCenter() - parameters.position;
        // Measures to the box centre and ignores its size. With a distance of 50, a centre exactly
        // 50 away passes and one 51 away does not, however large the box is.
        return delta.x * delta.x + delta.y * delta.y + delta.z * delta.z <= d * d;
    }
    if (parameters.layerCullMode == kLayerCullPlanar)
    {
        // Here the box size counts. For a far normal of (0, 0, -1) and d = 100, a box with z
        // extent 10 centred at z = 105 gives -5, not below -10, and stays; at z = 115 it gives -15
        // and is culled. Zero has no special meaning in this mode: it is used as the plane's
        // offset.
        const Plane plane(parameters.cullingPlanes[CullingParameters::kFarPlane].normal, d);
        return IsAABBVisibleToPlanes(bounds, &plane, 1);
    }
    return true;
}

// The jobs keep pointers to the parameters, their renderer list records and the output, so all of
// these must stay alive and unchanged until the fence completes.
void CullScene(JobFence& fence, const JobFence& dependency, const SceneCullingParameters& parameters,
    CullingOutput& output)
{
    fence = JobFence();
    const bool jobs = JobQueueExists();
    dynamic_array<JobFence> fences(kMemTempJobAlloc);
    const int32_t listCount = std::min(parameters.rendererListCount, output.count);
    TransposedPlanes planes;
    TransposePlanes(parameters.cullingPlanes, parameters.cullingPlaneCount, planes);
    for (int32_t i = 0; i < listCount; ++i)
    {
        const RendererCullData& list = parameters.renderers[i];
        IndexList& visible = output.visible[i];
        // Reset before the skip below, so a skipped list reads as empty instead of keeping an
        // earlier result.
        visible.size = 0;
        // Chunks write at their own offsets across the whole buffer, so the capacity must cover
        // the full list, however few nodes survive.
        if (list.count == 0 || visible.capacity < int32_t(list.count))
            continue;
        SceneCullListJob* job = LUDEX_NEW(SceneCullListJob, kMemTempJobAlloc)();
        job->planes = planes;
        job->parameters = &parameters;
        job->list = &list;
        job->output = &visible;
        const int32_t count = int32_t(list.count);
        const bool occluded = i == 0 && output.useOcclusion && output.occlusionVisibility != nullptr;
        if (occluded)
        {
            job->occlusionVisibility = output.occlusionVisibility;
            job->occlusion = &GetOcclusionModule();
        }
        else if (output.useOcclusion && output.occlusionVisibility != nullptr)
        {
            job->dynamicVisibility = output.occlusionVisibility;
            job->occlusion = &GetOcclusionModule();
            job->occludeesOnly = i == 1;
        }
        // The occlusion system returns list 0's visible indices in a single call, so that list
        // gets one job and one chunk covering all of it.
        const int jobCount = jobs && !occluded ? CalculateJobCount(count, kSceneCullMinimumPerJob) : 1;
        // A custom cull sees the job ranges themselves: one range a job, as the callback expects.
        const int chunksPerJob = parameters.customCull != nullptr ? 1 : kSceneCullChunksPerJob;
        // The second bound keeps chunks from falling much below 256 nodes. With 1000 nodes and 3
        // jobs, min(12, 1255 / 256 = 4) gives 4 chunks.
        const int64_t chunksWanted = jobCount > 1
            ? std::min<int64_t>(int64_t(jobCount) * chunksPerJob,
                  (int64_t(count) + kSceneCullMinimumPerJob - 1) / kSceneCullMinimumPerJob)
            : 1;
        // Both divisions round up: 1000 nodes in 4 wanted chunks give size 250 and count 4. The
        // rounding can never yield more chunks than were wanted, so the survivors array is large
        // enough as long as jobCount stays within kMaxJobRanges. The count is not zero here,
        // because empty lists were skipped.
        job->chunkSize = (int64_t(count) + chunksWanted - 1) / chunksWanted;
        job->chunkCount = int32_t((int64_t(count) + job->chunkSize - 1) / job->chunkSize);
        if (!jobs)
        {
            // One call claims every chunk, then the combine step runs at once. The dependency is
            // not waited on; without a queue CullOcclusionStatic has also finished its work before
            // returning.
            CullSceneListJob(job, 0);
            CombineSceneChunks(job);
            continue;
        }
        JobFence listFence;
        // More jobs than chunks would find nothing to claim, hence the min. CombineSceneChunks is
        // passed along to run after the jobs, and from here on the record belongs to them.
        ScheduleJobForEachDepends(listFence, CullSceneListJob, job, std::min(jobCount, job->chunkCount), dependency,
            CombineSceneChunks);
        fences.push_back(listFence);
    }
    // A lone fence is passed on as it is and several are merged into one. If nothing was
    // scheduled, the fence keeps its default state from the top of the function.
    if (fences.size() == 1)
        fence = fences[0];
    else if (fences.size() > 1)
        fence = GetJobQueue()->ScheduleDependencies(nullptr, nullptr, fences.data(), int(fences.size()),
            kMemTempJobAlloc);
}

void PrepareOcclusionOutput(CullingOutput& output, const OcclusionData* data)
{
    // Releases an earlier record first, so preparing the same output again does not leak it.
    ReleaseOcclusionOutput(output);
    output.occlusionVisibility = data != nullptr ? GetOcclusionModule().CreateVisibility(*data) : nullptr;
    // This can only turn occlusion off. The caller must set useOcclusion beforehand, and it is
    // cleared when there is no data or no record could be created.
    output.useOcclusion = output.useOcclusion && output.occlusionVisibility != nullptr;
}

void ReleaseOcclusionOutput(CullingOutput& output)
{
    if (output.occlusionVisibility != nullptr)
        GetOcclusionModule().ReleaseVisibility(output.occlusionVisibility);
    output.occlusionVisibility = nullptr;
}

namespace
{
    // Holds copies of the planes, view and list record, so the job doesn't read the parameters
    // after scheduling. The bounds array, occlusion data, query data and visibility record are
    // still borrowed and must outlive the job.
    struct OcclusionStaticJob
    {
        IOcclusion* occlusion;
        const OcclusionData* data;
        const void* queryData;
        Plane planes[CullingParameters::kMaxPlanes];
        OcclusionView view;
        RendererCullData list;
        OcclusionVisibility* visibility;
    };

    void CullOcclusionStaticJob(void* userData)
    {
        OcclusionStaticJob* job = static_cast<OcclusionStaticJob*>(userData);
        // The view points at the planes inside the job record, so it is valid only until the
        // delete below.
        job->view.planes = job->planes;
        job->occlusion->CullStatic(*job->data, job->queryData, job->view, job->list.bounds, int32_t(job->list.count),
            *job->visibility);
        LUDEX_DELETE(job, kMemTempJobAlloc);
    }
}

void CullOcclusionStatic(JobFence& fence, const SceneCullingParameters& parameters, CullingOutput& output)
{
    fence = JobFence();
    // Besides the occlusion inputs, this ensures that renderers[0] exists before it is copied. On
    // an early return the fence is left in its default state.
    if (!output.useOcclusion || output.occlusionVisibility == nullptr || parameters.occlusionData == nullptr ||
        parameters.rendererListCount <= 0)
        return;
    OcclusionStaticJob* job = LUDEX_NEW(OcclusionStaticJob, kMemTempJobAlloc)();
    job->occlusion = &GetOcclusionModule();
    job->data = parameters.occlusionData;
    job->queryData = parameters.occlusionQueryData;
    const int32_t planeCount = std::clamp(parameters.cullingPlaneCount, 0, int32_t(CullingParameters::kMaxPlanes));
    std::copy(parameters.cullingPlanes, parameters.cullingPlanes + planeCount, job->planes);
    job->view.planeCount = planeCount;
    job->view.position = parameters.position;
    job->list = parameters.renderers[0];
    job->visibility = output.occlusionVisibility;
    if (JobQueueExists())
        ScheduleJob(fence, CullOcclusionStaticJob, job);
    else
        CullOcclusionStaticJob(job);
}

namespace
{
    constexpr uint8_t kShadowsOff = 0;

    bool IsNodeCasterState(const SceneNode& node, const CullingParameters& parameters, const LODDataRecord* lodData)
    {
        // Shadows-only nodes pass here, unlike in IsNodeVisible, since they still cast shadows.
        return node.shadowCastingMode != kShadowsOff && IsNodeStateVisible(node, parameters, lodData);
    }

    template<int Passes>
    int32_t CullShadowCasterRangePasses(const CullingParameters& parameters, const LODDataRecord* lodData,
        const ShadowCasterFilter& filter, const RendererCullData& list, const TransposedPlanes& planes, int64_t start,
        int64_t end, int32_t* out)
    {
        int32_t size = 0;
        for (int64_t i = start; i < end; ++i)
        {
            const SceneNode& node = list.nodes[i];
            if (!IsNodeCasterState(node, parameters, lodData))
                continue;
            const AABB& bounds = list.bounds[i];
            // A node outside the planes skips the filter. The filter has a layer mask of its own,
            // so a caster's layer must be in both that mask and the culling mask.
            if (IsOutsideAnyPlane<Passes>(planes, bounds) || !IsShadowCasterNodeVisible(node, bounds, filter))
                continue;
            out[size++] = int32_t(i);
        }
        return size;
    }

    // Tighter than the world AABB for rotated boxes. Local extents (4, 1, 1) turned 45 degrees
    // about z, tested along the box's short axis, give a radius of 1, where the enclosing AABB
    // gives about 5.
    bool IsOrientedBoxOutsidePlanes(const BaseRenderer& renderer, const Plane* planes, int planeCount)
    {
        const TransformInfo& info = renderer.GetTransformInfo();
        const Vector3f& e = info.localAABB.GetExtent();
        // Without a local size this test has nothing to refine, so the box counts as not outside
        // and the earlier world bounds result stands.
        if (e.x == 0.0f && e.y == 0.0f && e.z == 0.0f)
            return false;
        const Matrix4x4f& m = info.worldMatrix;
        const Vector3f center = m.MultiplyPoint3(info.localAABB.GetCenter());
        // Each axis is a half extent carried into world space, so rotation and scale are both
        // included in the radius.
        const Vector3f axes[3] = {m.MultiplyVector3(Vector3f(e.x, 0, 0)), m.MultiplyVector3(Vector3f(0, e.y, 0)),
            m.MultiplyVector3(Vector3f(0, 0, e.z))};
        for (int p = 0; p < planeCount; ++p)
        {
            const Vector3f& n = planes[p].normal;
            const float radius = std::fabs(Dot(n, axes[0])) + std::fabs(Dot(n, axes[1])) + std::fabs(Dot(n, axes[2]));
            if (Dot(n, center) + planes[p].distance < -radius)
                return true;
        }
        return false;
    }
}

bool IsShadowCasterNodeVisible(const SceneNode& node, const AABB& bounds, const ShadowCasterFilter& filter)
{
    // The null check has to precede the lightmap test, which dereferences the renderer.
    if (node.shadowCastingMode == kShadowsOff || node.renderer == nullptr)
        return false;
    if (filter.excludeLightmapped && node.renderer->GetLightmapIndex() != BaseRenderer::kNoLightmap)
        return false;
    if (uint32_t(node.layer) >= 32 || (filter.layerMask & (1u << uint32_t(node.layer))) == 0)
        return false;
    if (filter.layerCullDistances == nullptr)
        return true;
    const float d = filter.layerCullDistances[node.layer];
    // Zero means no limit for both the spherical and the planar form here, whereas
    // IsLayerDistanceVisible exempts it only in spherical mode.
    if (d == 0.0f)
        return true;
    if (filter.spherical)
    {
        const Vector3f delta = bounds.GetCenter() - filter.position;
        return Dot(delta, delta) <= d * d;
    }
    const Plane plane(filter.farPlaneNormal, d + filter.farPlaneOffset);
    return IsAABBVisibleToPlanes(bounds, &plane, 1);
}

int32_t FilterShadowCasterNodes(const RendererCullData& list, const ShadowCasterFilter& filter, int32_t* indices,
    int32_t count)
{
    int32_t size = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t index = indices[i];
        if (IsShadowCasterNodeVisible(list.nodes[index], list.bounds[index], filter))
            indices[size++] = index;
    }
    return size;
}

int32_t CullShadowCasterNodes(const RendererCullData& list, const CullingParameters& parameters,
    const LODDataRecord* lodData, int32_t* indices, int32_t count)
{
    int32_t size = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t index = indices[i];
        // Keeps shadows-only nodes, which is why CullSceneChunk removes them itself after calling
        // this.
        if (IsNodeStateVisible(list.nodes[index], parameters, lodData) &&
            IsLayerDistanceVisible(list.bounds[index], list.nodes[index].layer, parameters))
            indices[size++] = index;
    }
    return size;
}

int32_t CullShadowCastersBySphere(const RendererCullData& list, const Vector3f& center, float radius, int32_t* indices,
    int32_t count)
{
    int32_t size = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t index = indices[i];
        const AABB& bounds = list.bounds[index];
        const Vector3f delta = bounds.GetCenter() - center;
        const Vector3f& e = bounds.GetExtent();
        // Gives the distance per axis from the sphere's centre to the nearest point of the box,
        // zero where the centre lies within its extent. With delta x = 5, extent x = 2 and the
        // other axes zero, the distance is 3; a radius of 3 fails because 9 < 9 is false, so
        // touching does not count.
        const Vector3f outside(std::max(std::fabs(delta.x) - e.x, 0.0f), std::max(std::fabs(delta.y) - e.y, 0.0f),
            std::max(std::fabs(delta.z) - e.z, 0.0f));
        if (Dot(outside, outside) < radius * radius)
            indices[size++] = index;
    }
    return size;
}

int32_t CullShadowCastersByPlanes(const RendererCullData& list, const Plane* planes, int planeCount, int32_t* indices,
    int32_t count)
{
    // Six planes fit in the eight lanes that two passes read, so the fixed pass count below covers
    // them all. With fewer planes the remaining lanes are padding and reject nothing.
    const int used = std::clamp(planeCount, 0, 6);
    TransposedPlanes transposed;
    TransposePlanes(planes, used, transposed);
    int32_t size = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t index = indices[i];
        if (IsOutsideAnyPlane<2>(transposed, list.bounds[index]))
            continue;
        const BaseRenderer* renderer = list.nodes[index].renderer;
        // The oriented test needs the renderer's transform, so it runs only on boxes that pass the
        // world bounds test. A node without a renderer is kept on that first test alone.
        if (renderer != nullptr && IsOrientedBoxOutsidePlanes(*renderer, planes, used))
            continue;
        indices[size++] = index;
    }
    return size;
}

int32_t CullShadowCasterRange(const CullingParameters& parameters, const LODDataRecord* lodData,
    const ShadowCasterFilter& filter, const RendererCullData& list, int64_t start, int64_t end, int32_t* out)
{
    TransposedPlanes planes;
    // The planes are transposed again on each call, a fixed cost that favours longer ranges.
    TransposePlanes(parameters.cullingPlanes, parameters.cullingPlaneCount, planes);
    // TransposePlanes yields 1 to 3 passes, so the default case is the three-pass one.
    switch (planes.passes)
    {
        case 1: return CullShadowCasterRangePasses<1>(parameters, lodData, filter, list, planes, start, end, out);
        case 2: return CullShadowCasterRangePasses<2>(parameters, lodData, filter, list, planes, start, end, out);
        default: return CullShadowCasterRangePasses<3>(parameters, lodData, filter, list, planes, start, end, out);
    }
}
