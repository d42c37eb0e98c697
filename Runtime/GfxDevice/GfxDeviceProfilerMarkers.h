// The graphics device module's profiler markers, made when the module starts.
#pragma once

#include "Runtime/Profiler/ProfilerMarker.h"

namespace GfxDeviceMarkers
{
    extern ProfilerMarker gWaitForRenderJobs;
    extern ProfilerMarker gEndGraphicsJobs;
    extern ProfilerMarker gEndDynamicVBOFrame;
    extern ProfilerMarker gTextureWaitForAsyncUpload;
    extern ProfilerMarker gComputeSkinningDispatch;
    extern ProfilerMarker gRenderLoopDeviceIdle;
}
