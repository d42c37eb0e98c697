/*
 * Holds two constant-size tables of profiler markers and hands out references to their entries.
 * The enum value is used directly as the array index, so the order of each table has to match the
 * order of its enum in the header.
 */
#include "Runtime/Graphics/GraphicsModuleMarkers.h"

namespace
{
    const uint16_t kGraphicsMarkerCategory = 8;

    // A marker added or moved here needs the same change in GraphicsModuleMarker. For example,
    // kMarkerRenderLoopPrepare is 11 and picks the twelfth entry, "RenderLoop.Prepare"; a shift by
    // one would time phases under the wrong name.
    ProfilerMarker s_GraphicsMarkers[kGraphicsModuleMarkerCount] = {
        {kGraphicsMarkerCategory, "Shadows.Sort"},
        {kGraphicsMarkerCategory, "Shadows.SplitAndSortCasters"},
        {kGraphicsMarkerCategory, "Shadows.ExtractCasters"},
        {kGraphicsMarkerCategory, "Shadows.Draw"},
        {kGraphicsMarkerCategory, "ShadowLoopNewBatcher.Draw"},
        {kGraphicsMarkerCategory, "Shadows.PrepareDrawShadows"},
        {kGraphicsMarkerCategory, "Shadows.ExecuteDrawShadows"},
        {kGraphicsMarkerCategory, "Shadows.ScheduleRenderJobs"},
        {kGraphicsMarkerCategory, "Shadows.ExtractShaderPassContext"},
        {kGraphicsMarkerCategory, "StdShadow.ApplyShader"},
        {kGraphicsMarkerCategory, "SRPBShadow.ApplyShader"},
        {kGraphicsMarkerCategory, "RenderLoop.Prepare"},
        {kGraphicsMarkerCategory, "RenderLoop.Sort"},
        {kGraphicsMarkerCategory, "RenderLoop.Draw"},
        {kGraphicsMarkerCategory, "RenderLoopNewBatcher.Draw"},
        {kGraphicsMarkerCategory, "RenderLoop.ScheduleDraw"},
        {kGraphicsMarkerCategory, "StdRender.ApplyShader"},
        {kGraphicsMarkerCategory, "SRPBRender.ApplyShader"},
    };

    ProfilerMarker s_SkinningMarkers[kMeshSkinningMarkerCount] = {
        {kGraphicsMarkerCategory, "MeshSkinning.Update"},
        {kGraphicsMarkerCategory, "MeshSkinning.UpdateImmediate"},
        {kGraphicsMarkerCategory, "MeshSkinning.Prepare"},
        {kGraphicsMarkerCategory, "MeshSkinning.Render"},
        {kGraphicsMarkerCategory, "MeshSkinning.WaitForSkinThreads"},
        {kGraphicsMarkerCategory, "MeshSkinning.SkinOnGPU"},
        {kGraphicsMarkerCategory, "MeshSkinning.CalcMatrices"},
        {kGraphicsMarkerCategory, "UpdateSkinnedMeshBoundingVolumes"},
    };
}

const ProfilerMarker& GetGraphicsModuleMarker(GraphicsModuleMarker which)
{
    // The index is not checked: it has to be below kGraphicsModuleMarkerCount, which is the
    // table's size and not a marker.
    return s_GraphicsMarkers[which];
}

const ProfilerMarker& GetMeshSkinningMarker(MeshSkinningMarker which)
{
    // The same precondition holds here with kMeshSkinningMarkerCount.
    return s_SkinningMarkers[which];
}
