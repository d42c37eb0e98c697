// Per-camera reflection-probe culling: jobs test each candidate probe's box, oriented with the
// probe's rotation, against the culling planes, and a follow-up job lists every candidate's
// record for the camera, marked visible or not.
#pragma once

#include <cstdint>

#include "Runtime/Camera/ReflectionProbeRecords.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

struct CullingParameters;
struct CullResults;
struct ReflectionProbeDataSet;

// Writes the visible candidates, in candidate order, to the front of `outIndices` and their number
// to `outCount` (after the fence). Nothing is scheduled without candidates.
void ScheduleReflectionProbeCulling(JobFence& fence, const CullingParameters& parameters,
    const ReflectionProbeDataSet& probes, const int32_t* candidates, int32_t candidateCount, int32_t* outIndices,
    int32_t* outCount);

// One entry per candidate, in candidate order, visible when its index is among the visible ones.
void CollectCameraReflectionProbes(dynamic_array<CameraReflectionProbe>& out, const ReflectionProbeDataSet& probes,
    const int32_t* candidates, int32_t candidateCount, const int32_t* visible, int32_t visibleCount);

// The culling pass's step: the manager's probes whose scene mask meets the camera's, culled and
// collected into the results' visible-probe list behind the results' probe fence.
void ScheduleCameraReflectionProbeCulling(CullResults& results);
