/*
 * Defines the single instance of each marker that the header declares extern, so all code that
 * opens one shares the same object.
 */
#include "Runtime/Camera/CameraMarkers.h"

namespace CameraMarkers
{
    ProfilerMarker gClear(0, "Clear", 8);
    // Opened by ScriptRender once its re-entry check has passed, so a nested call on the same
    // camera adds no sample.
    ProfilerMarker gCustomRender(0, "Camera.CustomRender", 8);
    ProfilerMarker gRenderToCubemap(0, "Camera.RenderToCubemap", 8);
    ProfilerMarker gGUILayer(0, "Camera.GUILayer", 8);
    // Cull opens this after the OnPreCull callbacks, so their time falls outside it.
    ProfilerMarker gCulling(0, "Culling", 8);
    // Covers the render loop and the OnPostRender callbacks; lens flares and final image filters
    // run after it closes.
    ProfilerMarker gDrawing(0, "Drawing", 8);
    ProfilerMarker gDrawingMultiCustomPre(0, "DrawingMultiCustomPre", 8);
    ProfilerMarker gDrawingMultiCustom(0, "DrawingMultiCustom", 8);
    ProfilerMarker gDrawingMultiCustomPost(0, "DrawingMultiCustomPost", 8);
    ProfilerMarker gUpdateDepthTexture(0, "UpdateDepthTexture", 8);
    ProfilerMarker gUpdateDepthNormalsTexture(0, "UpdateDepthNormalsTexture", 8);
    ProfilerMarker gUpdateODSWorldTexture(0, "UpdateODSWorldTexture", 8);
    ProfilerMarker gPrepareSceneCullingParameters(0, "PrepareSceneCullingParameters", 8);
    ProfilerMarker gReflectionProbesConvolution(0, "ReflectionProbes.Convolution", 8);
    ProfilerMarker gBlendCubemap(0, "BlendCubemap", 8);
    ProfilerMarker gSamplePerObjectReflectionProbes(0, "SamplePerObjectReflectionProbes", 8);
    ProfilerMarker gRender(0, "Camera.Render", 8);
    ProfilerMarker gRenderSkybox(0, "Camera.RenderSkybox", 8);
}
