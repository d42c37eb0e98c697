// Per-object reflection probe lists: for every render node of a camera, the visible probes whose
// boxes it overlaps, computed in jobs; and, when a renderer is drawn, the record of the two probes it
// blends between.
#pragma once

#include <cstdint>

#include "Runtime/Camera/ReflectionProbeRecords.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

class AABB;
struct RenderNode;

// The probes of node i are indices[offsets[i], offsets[i + 1]), each into the visible probes. Read
// after the fence.
struct PerObjectReflectionProbes
{
    PerObjectReflectionProbes();

    dynamic_array<uint32_t> indices;
    dynamic_array<uint32_t> offsets;
    JobFence fence;
};

// The volume of the two boxes' intersection, at least 1e-5 (boxes that only touch meet); -1 when
// they do not meet.
float ComputeProbeOverlapVolume(const AABB& rendererBounds, const ReflectionProbeBounds& probe);

// The weight of the first probe: importances a and b (b -1 without a second), overlap volumes d and
// e (e 0 without a second), `mode` the renderer's reflection probe usage (2 also blends with the
// default reflection, 3 does not blend).
float ComputeProbeBlendFactor(int32_t firstImportance, const ReflectionProbeBounds& firstBox, int32_t secondImportance,
    const ReflectionProbeBounds& secondBox, const AABB& rendererBounds, int32_t mode, float firstVolume,
    float secondVolume);

struct ProbeCandidate
{
    int64_t index;
    float volume;
    int32_t importance;
};

// Whether a goes first: higher importance, then (when the volumes differ enough) the larger
// overlap, then the box centre nearer to the renderer's.
bool CompareRendererProbeCandidates(const AABB& rendererBounds, const CameraReflectionProbe* probes,
    const ProbeCandidate& a, const ProbeCandidate& b);

// The renderer's record from its candidate probes; `defaultRecord` when none overlaps.
void SelectRendererReflectionProbes(const ReflectionProbeRecord& defaultRecord, const CameraReflectionProbe* probes,
    int32_t probeCount, const RenderNode& node, const uint32_t* candidates, int32_t candidateCount,
    ReflectionProbeRecord& out);

// The node's probe list appended to `out`.
void CollectNodeReflectionProbes(const CameraReflectionProbe* probes, int32_t probeCount, const RenderNode& node,
    dynamic_array<uint32_t>& out);

// Schedules the jobs and their combine into out.fence; leaves `out` untouched when there are no
// nodes or no probes.
void CullPerObjectReflectionProbes(const RenderNode* nodes, int32_t nodeCount, const CameraReflectionProbe* probes,
    int32_t probeCount, PerObjectReflectionProbes& out);

// What a render loop holds for the records it asks: the default reflection's record.
struct ReflectionProbeContext
{
    ReflectionProbeRecord defaultRecord;
};

// Object `objectIndex`'s record: the default when its renderer uses no probes, else chosen from its
// per-object list (a list past the lists' end passes none).
void GetReflectionProbeData(const ReflectionProbeContext& context, const CameraReflectionProbe* probes,
    int32_t probeCount, const PerObjectReflectionProbes& lists, const RenderNode& node, int32_t objectIndex,
    ReflectionProbeRecord& out);
