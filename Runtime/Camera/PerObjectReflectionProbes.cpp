/*
 * Turns a camera's visible probes into flat per-node index lists, and later turns one node's list
 * into a record of two probes and a blend weight. CullPerObjectReflectionProbes schedules
 * CollectNodeReflectionProbes for each node, and the results land in shared index and offset
 * arrays. Once the fence is done, GetReflectionProbeData cuts out one node's slice and
 * SelectRendererReflectionProbes measures, sorts and blends it. The lists hold positions in the
 * probe array, so drawing has to pass the same array, in the same order, as the cull did.
 */
#include "Runtime/Camera/PerObjectReflectionProbes.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/PerNodeListJobs.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/RenderNode.h"

namespace
{
    // About this many node-probe pairs per job, and room for this many probes per node up front.
    constexpr int64_t kProbePairsPerJob = 2000;
    constexpr size_t kReservedProbesPerNode = 2;
    // Usage 0 takes no probes. Values other than 0, 2 and 3 blend two probes like 2 does, but give
    // a lone probe the full weight.
    constexpr int32_t kUsageBlendWithDefault = 2;
    constexpr int32_t kUsageSimple = 3;

    int32_t ReflectionProbeUsage(const RenderNode& node)
    {
        return int32_t(
            (node.rendererFlags & BaseRenderer::kReflectionProbeMask) >> BaseRenderer::kReflectionProbeShift);
    }

    // Touching faces count as inside, so two equal boxes each lie inside the other and the
    // caller's first test decides.
    bool BoxInside(const ReflectionProbeBounds& inner, const ReflectionProbeBounds& outer)
    {
        const Vector3f innerMin = inner.center - inner.halfExtents, innerMax = inner.center + inner.halfExtents;
        const Vector3f outerMin = outer.center - outer.halfExtents, outerMax = outer.center + outer.halfExtents;
        for (int axis = 0; axis < 3; ++axis)
        {
            if (innerMin[axis] < outerMin[axis] || innerMax[axis] > outerMax[axis])
                return false;
        }
        return true;
    }

    void FillEntry(const CameraReflectionProbe& probe, ReflectionProbeEntry& entry)
    {
        entry.boxCenter = probe.bounds.center;
        entry.boxExtents = probe.bounds.halfExtents;
        entry.textureID = probe.record.texture;
        entry.hdrDecode = probe.record.decodeValues;
        const Vector3f position = probe.record.transform.GetPosition();
        // The w component carries the box projection flag; the last loop of
        // SelectRendererReflectionProbes reads it back to decide which boxes to grow.
        entry.position = Vector4f(position.x, position.y, position.z, probe.record.boxProjection ? 1.0f : 0.0f);
    }

    // Grows the entry's box by a point, recomputing centre and half extents.
    void EnclosePoint(ReflectionProbeEntry& entry, const Vector3f& point)
    {
        // For example, a box from -1 to 1 on an axis and a point at 3 give lo -1 and hi 3, so
        // centre 1 and half extent 2.
        Vector3f lo = entry.boxCenter - entry.boxExtents, hi = entry.boxCenter + entry.boxExtents;
        for (int axis = 0; axis < 3; ++axis)
        {
            lo[axis] = std::min(lo[axis], point[axis]);
            hi[axis] = std::max(hi[axis], point[axis]);
        }
        entry.boxCenter = (lo + hi) * 0.5f;
        entry.boxExtents = (hi - lo) * 0.5f;
    }
}

PerObjectReflectionProbes::PerObjectReflectionProbes() : indices(kMemRenderer), offsets(kMemRenderer) {}

float ComputeProbeOverlapVolume(const AABB& rendererBounds, const ReflectionProbeBounds& probe)
{
    const Vector3f rMin = rendererBounds.GetMin(), rMax = rendererBounds.GetMax();
    const Vector3f pMin = probe.center - probe.halfExtents, pMax = probe.center + probe.halfExtents;
    float volume = 1.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        // The edge is negative when there is a gap on this axis, and one gap is enough to end the
        // test. It is 0 when the boxes only touch or when one of them is flat.
        const float edge = std::min(rMax[axis], pMax[axis]) - std::max(rMin[axis], pMin[axis]);
        // NaN bounds meet nothing.
        if (!(edge >= 0.0f))
            return -1.0f;
        volume *= edge;
    }
    // A flat renderer, say 2 x 3 x 0, has a product of 0. The floor keeps it positive, so the
    // callers' test for a volume above 0 still accepts the probe.
    return std::max(volume, 1e-5f);
}

float ComputeProbeBlendFactor(int32_t firstImportance, const ReflectionProbeBounds& firstBox, int32_t secondImportance,
    const ReflectionProbeBounds& secondBox, const AABB& rendererBounds, int32_t mode, float firstVolume,
    float secondVolume)
{
    const Vector3f& h = rendererBounds.GetExtent();
    // The extents are half sizes, hence the factor 8. The floor matches the one for overlap
    // volumes, so a flat renderer fully inside a probe gets 1e-5 / 1e-5 = 1 and not a division by
    // zero.
    const float rendererVolume = std::max(1e-5f, 8.0f * h.x * h.y * h.z);
    const float c = firstVolume / rendererVolume;
    if (secondVolume > 0.0f)
    {
        // The more important probe takes the whole share of the renderer it covers: 6 of a
        // renderer volume of 8 gives 0.75, however large the second overlap is.
        if (secondImportance < firstImportance)
            return c;
        if (BoxInside(firstBox, secondBox))
            return c;
        // The inner second probe keeps the share it covers and the first gets the rest: a second
        // overlap of 2 in a renderer of 8 leaves 0.75.
        if (BoxInside(secondBox, firstBox))
            return 1.0f - secondVolume / rendererVolume;
        // Equally important boxes that merely cross share by overlap: volumes 3 and 1 give the
        // first 0.75.
        return firstVolume / (firstVolume + secondVolume);
    }
    // With no second probe, usage 2 lets the default show through where the renderer sticks out of
    // the box. The clamp takes off what rounding may add above 1.
    return mode == kUsageBlendWithDefault ? std::clamp(c, 0.0f, 1.0f) : 1.0f;
}

bool CompareRendererProbeCandidates(const AABB& rendererBounds, const CameraReflectionProbe* probes,
    const ProbeCandidate& a, const ProbeCandidate& b)
{
    if (a.importance != b.importance)
        return a.importance > b.importance;
    // Squaring drops the sign, so volumes count as different from about 0.0032 apart: 1.0 and 1.01
    // are decided by volume, 1.0 and 1.002 by distance.
    const float dv = a.volume - b.volume;
    if (dv * dv > 1e-5f)
        return a.volume > b.volume;
    const Vector3f& center = rendererBounds.GetCenter();
    const Vector3f da = probes[a.index].bounds.center - center, db = probes[b.index].bounds.center - center;
    return Dot(da, da) < Dot(db, db);
}

void SelectRendererReflectionProbes(const ReflectionProbeRecord& defaultRecord, const CameraReflectionProbe* probes,
    int32_t probeCount, const RenderNode& node, const uint32_t* candidates, int32_t candidateCount,
    ReflectionProbeRecord& out)
{
    // This comes before the anchor search, so an anchored node also needs a non-empty list;
    // CollectNodeReflectionProbes puts the anchor's index in it.
    if (candidates == nullptr || candidateCount <= 0 || probes == nullptr)
    {
        out = defaultRecord;
        return;
    }
    dynamic_array<ProbeCandidate> entries(kMemTempJobAlloc);
    entries.reserve(size_t(candidateCount));
    int32_t mode = ReflectionProbeUsage(node);
    int64_t anchor = -1;
    if (node.anchorProbeIndex != -1)
    {
        for (int32_t i = 0; i < probeCount && anchor < 0; ++i)
            if (probes[i].probeIndex == node.anchorProbeIndex)
                anchor = i;
    }
    // The anchor replaces the whole candidate list. Its volume of 1 is a filler that is never
    // weighed, because the simple usage set here skips the blend factor.
    if (anchor >= 0)
    {
        entries.push_back(ProbeCandidate{anchor, 1.0f, node.anchorProbeImportance});
        mode = kUsageSimple;
    }
    else
    {
        // An anchor that is not among the visible probes lands here too, and the node is treated
        // as if it had none.
        for (int32_t i = 0; i < candidateCount; ++i)
        {
            // A list from another cull could name probes these records no longer hold.
            if (candidates[i] >= uint32_t(probeCount))
                continue;
            const CameraReflectionProbe& probe = probes[candidates[i]];
            const float volume = ComputeProbeOverlapVolume(node.probeBounds, probe.bounds);
            if (volume > 0.0f)
                entries.push_back(ProbeCandidate{int64_t(candidates[i]), volume, probe.record.importance});
        }
    }
    if (entries.empty())
    {
        out = defaultRecord;
        return;
    }
    if (entries.size() >= 2)
        std::sort(entries.begin(), entries.end(), [&](const ProbeCandidate& a, const ProbeCandidate& b) {
            return CompareRendererProbeCandidates(node.probeBounds, probes, a, b);
        });
    const CameraReflectionProbe& first = probes[entries[0].index];
    FillEntry(first, out.probes[0]);
    const bool two = entries.size() >= 2;
    // The second slot is filled even for a lone probe, so that a weight below 1 blends towards the
    // default.
    if (two)
        FillEntry(probes[entries[1].index], out.probes[1]);
    else
        out.probes[1] = defaultRecord.probes[1];
    if (mode == kUsageSimple)
        out.blendFactor = 1.0f;
    else
    {
        // Without a second probe its volume is passed as 0, which makes ComputeProbeBlendFactor
        // skip the box and importance given here.
        const ReflectionProbeBounds& secondBox = two ? probes[entries[1].index].bounds : first.bounds;
        out.blendFactor = ComputeProbeBlendFactor(entries[0].importance, first.bounds, two ? entries[1].importance : -1,
            secondBox, node.probeBounds, mode, entries[0].volume, two ? entries[1].volume : 0.0f);
    }
    // Boxes grow only now, in the record, after the weight was worked out from the probes' own
    // bounds. A box-projected renderer that sticks out of its probe then still lies inside the box
    // it is drawn with.
    for (ReflectionProbeEntry& entry : out.probes)
    {
        if (entry.position.w == 0.0f)
            continue;
        EnclosePoint(entry, node.probeBounds.GetMin());
        EnclosePoint(entry, node.probeBounds.GetMax());
    }
}

void CollectNodeReflectionProbes(const CameraReflectionProbe* probes, int32_t probeCount, const RenderNode& node,
    dynamic_array<uint32_t>& out)
{
    if (ReflectionProbeUsage(node) == 0 || probeCount <= 0)
        return;
    if (node.anchorProbeIndex != -1)
    {
        // A visible anchor is the node's whole list, whether or not its box meets the node.
        for (int32_t i = 0; i < probeCount; ++i)
        {
            if (probes[i].probeIndex == node.anchorProbeIndex)
            {
                out.push_back(uint32_t(i));
                return;
            }
        }
    }
    // Indices are appended in ascending order with no ranking; the sort waits until the record is
    // chosen.
    for (int32_t i = 0; i < probeCount; ++i)
    {
        if (ComputeProbeOverlapVolume(node.probeBounds, probes[i].bounds) > 0.0f)
            out.push_back(uint32_t(i));
    }
}

void CullPerObjectReflectionProbes(const RenderNode* nodes, int32_t nodeCount, const CameraReflectionProbe* probes,
    int32_t probeCount, PerObjectReflectionProbes& out)
{
    // With nothing to cull the lists stay as they are; only the fence is reset, so that no caller
    // waits on the fence of an earlier cull whose job may be long gone.
    out.fence = JobFence();
    if (nodeCount <= 0 || probeCount <= 0)
        return;
    // The lambda copies only the pointers, so the nodes and probes must stay alive and unchanged
    // until out.fence has completed.
    auto collect = [nodes, probes, probeCount](int64_t i, dynamic_array<uint32_t>& indices) -> uint32_t {
        CollectNodeReflectionProbes(probes, probeCount, nodes[i], indices);
        return 0u;
    };
    SchedulePerNodeLists(collect, nodeCount, probeCount, kProbePairsPerJob, kReservedProbesPerNode, 0u, out.indices,
        out.offsets, out.fence);
}

void GetReflectionProbeData(const ReflectionProbeContext& context, const CameraReflectionProbe* probes,
    int32_t probeCount, const PerObjectReflectionProbes& lists, const RenderNode& node, int32_t objectIndex,
    ReflectionProbeRecord& out)
{
    if (ReflectionProbeUsage(node) == 0)
    {
        out = context.defaultRecord;
        return;
    }
    // A node needs its own offset and the next one: with 3 nodes there are 4 offsets, and index 3
    // is already past the end.
    const bool listed = objectIndex >= 0 && size_t(objectIndex) + 1 < lists.offsets.size();
    const uint32_t begin = listed ? lists.offsets[size_t(objectIndex)] : 0;
    const uint32_t end = listed ? lists.offsets[size_t(objectIndex) + 1] : 0;
    // Offsets 0, 2, 2, 5 give node 1 an empty slice. It passes null, as an unlisted object does,
    // and gets the default record.
    SelectRendererReflectionProbes(context.defaultRecord, probes, probeCount, node,
        end > begin ? lists.indices.data() + begin : nullptr, int32_t(end - begin), out);
}
