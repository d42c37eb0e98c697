// The profiler markers of the player's start-up stages and of its own loop steps, made during
// static initialisation (flags 8) in the order the profiler lists them.
#pragma once

#include "Runtime/Profiler/ProfilerMarker.h"

namespace PlayerMarkers
{
    extern ProfilerMarker gInitializePlayer;
    extern ProfilerMarker gInitializeGraphics;
    extern ProfilerMarker gLoadFirstScene;
    extern ProfilerMarker gPlayerInitState;
    extern ProfilerMarker gDevicePresent;
    extern ProfilerMarker gGraphicsPresentAndSync;
    extern ProfilerMarker gPlayerEndOfFrame;
    extern ProfilerMarker gPlayerCleanupCachedData;
    extern ProfilerMarker gXRWaitForTargetFPS;
    extern ProfilerMarker gUpdateWebStream;
    extern ProfilerMarker gUpdatePreloading;
    extern ProfilerMarker gCleanupUnusedCachedData;
    extern ProfilerMarker gProcessRemoteInput;
    extern ProfilerMarker gGlobalEventQueue;
    extern ProfilerMarker gSwitchToStandaloneDefaultSettings;
    extern ProfilerMarker gInitializeAllBuiltinResources;

    // Begins the marker now and ends it when the scope closes.
    class Scope
    {
    public:
        explicit Scope(const ProfilerMarker& marker) : m_Marker(marker) { m_Marker.Begin(); }
        ~Scope() { m_Marker.End(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        const ProfilerMarker& m_Marker;
    };
}
