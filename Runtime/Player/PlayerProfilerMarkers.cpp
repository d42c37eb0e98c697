/*
 * Defines the profiler markers that PlayerMarkers::Scope begins and ends around the player's
 * start-up stages and loop steps. Static initialisers of other source files run in no fixed order
 * relative to these objects, so such an initialiser must not use a marker. A new marker needs a
 * definition here, at the place it should take in the order, and an extern line in the header.
 */
#include "Runtime/Player/PlayerProfilerMarkers.h"

#include "Runtime/Profiler/ProfilerCategories.h"

namespace PlayerMarkers
{
    // One unit, so they are constructed in this order.
    ProfilerMarker gInitializePlayer(kProfilerLoading, "Initialize Player", 8);
    ProfilerMarker gInitializeGraphics(kProfilerRender, "Initialize Graphics", 8);
    ProfilerMarker gLoadFirstScene(kProfilerLoading, "LoadFirstScene", 8);
    ProfilerMarker gPlayerInitState(kProfilerOther, "PlayerInitState", 8);
    ProfilerMarker gDevicePresent(kProfilerRender, "Device.Present", 8);
    ProfilerMarker gGraphicsPresentAndSync(kProfilerRender, "Graphics.PresentAndSync", 8);
    ProfilerMarker gPlayerEndOfFrame(kProfilerScripts, "PlayerEndOfFrame", 8);
    ProfilerMarker gPlayerCleanupCachedData(kProfilerGUI, "PlayerCleanupCachedData", 8);
    ProfilerMarker gXRWaitForTargetFPS(kProfilerVSync, "XR.WaitForTargetFPS", 8);
    ProfilerMarker gUpdateWebStream(kProfilerPlayerLoop, "Loading.UpdateWebStream", 8);
    ProfilerMarker gUpdatePreloading(kProfilerPlayerLoop, "Loading.UpdatePreloading", 8);
    // A separate marker from gPlayerCleanupCachedData: that one counts under the GUI category,
    // this one under the player loop.
    ProfilerMarker gCleanupUnusedCachedData(kProfilerPlayerLoop, "Cleanup Unused Cached Data", 8);
    ProfilerMarker gProcessRemoteInput(kProfilerOther, "ProcessRemoteInput", 8);
    ProfilerMarker gGlobalEventQueue(kProfilerPlayerLoop, "GlobalEventQueue", 8);
    ProfilerMarker gSwitchToStandaloneDefaultSettings(kProfilerLoading, "SwitchToStandaloneDefaultSettings", 8);
    ProfilerMarker gInitializeAllBuiltinResources(kProfilerLoading, "Initialize All BuiltinResources", 8);
}
