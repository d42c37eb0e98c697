/*
 * Defines the marker objects that the header declares extern, so that code in other units shares
 * one object per name; the texture upload wait is filed under loading, the other five under
 * render.
 */
#include "Runtime/GfxDevice/GfxDeviceProfilerMarkers.h"

#include "Runtime/Profiler/ProfilerCategories.h"

namespace GfxDeviceMarkers
{
    // One unit, so they are constructed in this order.
    ProfilerMarker gWaitForRenderJobs(kProfilerRender, "WaitForRenderJobs", 8);
    ProfilerMarker gEndGraphicsJobs(kProfilerRender, "EndGraphicsJobs", 8);
    ProfilerMarker gEndDynamicVBOFrame(kProfilerRender, "EndDynamicVBOFrame", 8);
    ProfilerMarker gTextureWaitForAsyncUpload(kProfilerLoading, "Texture.WaitForAsyncUpload", 8);
    ProfilerMarker gComputeSkinningDispatch(kProfilerRender, "ComputeSkinningDispatch", 8);
    ProfilerMarker gRenderLoopDeviceIdle(kProfilerRender, "RenderLoopDevice.Idle");
}
