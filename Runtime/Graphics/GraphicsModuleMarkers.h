// Profiler markers the shadow and render loops time their phases with, and those of the skinning
// area; all in category 8, created when the module's statics start.
#pragma once

#include "Runtime/Profiler/ProfilerMarker.h"

enum GraphicsModuleMarker
{
    kMarkerShadowsSort,
    kMarkerShadowsSplitAndSortCasters,
    kMarkerShadowsExtractCasters,
    kMarkerShadowsDraw,
    kMarkerShadowLoopNewBatcherDraw,
    kMarkerShadowsPrepareDrawShadows,
    kMarkerShadowsExecuteDrawShadows,
    kMarkerShadowsScheduleRenderJobs,
    kMarkerShadowsExtractShaderPassContext,
    kMarkerStdShadowApplyShader,
    kMarkerSRPBShadowApplyShader,
    kMarkerRenderLoopPrepare,
    kMarkerRenderLoopSort,
    kMarkerRenderLoopDraw,
    kMarkerRenderLoopNewBatcherDraw,
    kMarkerRenderLoopScheduleDraw,
    kMarkerStdRenderApplyShader,
    kMarkerSRPBRenderApplyShader,
    kGraphicsModuleMarkerCount
};

enum MeshSkinningMarker
{
    kMarkerMeshSkinningUpdate,
    kMarkerMeshSkinningUpdateImmediate,
    kMarkerMeshSkinningPrepare,
    kMarkerMeshSkinningRender,
    kMarkerMeshSkinningWaitForSkinThreads,
    kMarkerMeshSkinningSkinOnGPU,
    kMarkerMeshSkinningCalcMatrices,
    kMarkerUpdateSkinnedMeshBoundingVolumes,
    kMeshSkinningMarkerCount
};

const ProfilerMarker& GetGraphicsModuleMarker(GraphicsModuleMarker which);
const ProfilerMarker& GetMeshSkinningMarker(MeshSkinningMarker which);
