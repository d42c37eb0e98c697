// The camera's profiler markers (category 0, flags 8), each opened with a device profile event of
// its own (DeferredMarkerScope).
#pragma once

#include "Runtime/Profiler/ProfilerMarker.h"

namespace CameraMarkers
{
    extern ProfilerMarker gRender;        // one camera of the frame
    extern ProfilerMarker gCustomRender;  // Camera.Render
    extern ProfilerMarker gCulling;
    extern ProfilerMarker gDrawing;
    extern ProfilerMarker gClear;
    extern ProfilerMarker gGUILayer;
    extern ProfilerMarker gUpdateDepthTexture;
    extern ProfilerMarker gUpdateDepthNormalsTexture;
    extern ProfilerMarker gUpdateODSWorldTexture;
}
