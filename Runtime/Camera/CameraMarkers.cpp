#include "Runtime/Camera/CameraMarkers.h"

namespace CameraMarkers
{
    ProfilerMarker gRender(0, "Camera.Render", 8);
    ProfilerMarker gCustomRender(0, "Camera.CustomRender", 8);
    ProfilerMarker gCulling(0, "Culling", 8);
    ProfilerMarker gDrawing(0, "Drawing", 8);
    ProfilerMarker gClear(0, "Clear", 8);
    ProfilerMarker gGUILayer(0, "Camera.GUILayer", 8);
    ProfilerMarker gUpdateDepthTexture(0, "UpdateDepthTexture", 8);
    ProfilerMarker gUpdateDepthNormalsTexture(0, "UpdateDepthNormalsTexture", 8);
    ProfilerMarker gUpdateODSWorldTexture(0, "UpdateODSWorldTexture", 8);
}
