// The camera module's profiler markers (category 0, flags 8), registered at start-up. Those the
// camera opens go with a device profile event of their own (DeferredMarkerScope).
#pragma once

#include "Runtime/Profiler/ProfilerMarker.h"

namespace CameraMarkers
{
    extern ProfilerMarker gRender;        // one camera of the frame
    extern ProfilerMarker gCustomRender;  // Camera.Render
    extern ProfilerMarker gRenderToCubemap;
    extern ProfilerMarker gRenderSkybox;  // DrawSkybox
    extern ProfilerMarker gCulling;
    extern ProfilerMarker gDrawing;
    extern ProfilerMarker gClear;
    extern ProfilerMarker gGUILayer;
    extern ProfilerMarker gUpdateDepthTexture;
    extern ProfilerMarker gUpdateDepthNormalsTexture;
    extern ProfilerMarker gUpdateODSWorldTexture;
    // Registered with the others; the drawing steps run inside "Drawing" and the culling
    // parameters are filled in place, so these are not opened.
    extern ProfilerMarker gDrawingMultiCustomPre;
    extern ProfilerMarker gDrawingMultiCustom;
    extern ProfilerMarker gDrawingMultiCustomPost;
    extern ProfilerMarker gPrepareSceneCullingParameters;
    extern ProfilerMarker gReflectionProbesConvolution;
    extern ProfilerMarker gBlendCubemap;
    extern ProfilerMarker gSamplePerObjectReflectionProbes;
}
