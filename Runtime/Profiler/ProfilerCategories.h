// The fixed table of profiler categories with their names and colours.
#pragma once

#include <cstdint>

enum ProfilerCategory : uint16_t
{
    kProfilerRender = 0,
    kProfilerScripts,
    kProfilerManagedJobs,
    kProfilerSporanJobs,
    kProfilerGUI,
    kProfilerPhysics,
    kProfilerAnimation,
    kProfilerAI,
    kProfilerAudio,
    kProfilerAudioJob,
    kProfilerAudioUpdateJob,
    kProfilerVideo,
    kProfilerParticles,
    kProfilerGi,
    kProfilerNetwork,
    kProfilerLoading,
    kProfilerOther,
    kProfilerGC,
    kProfilerVSync,
    kProfilerOverhead,
    kProfilerPlayerLoop,
    kProfilerDirector,
    kProfilerVR,
    kProfilerNativeMem,
    kProfilerInternal,
    kProfilerFileIO,
    kProfilerUILayout,
    kProfilerUIRender,
    kProfilerVFX,
    kProfilerBuildInterface,
    kProfilerInput,
    kProfilerCategoryCount
};

// Null for numbers outside the table.
const char* GetProfilerCategoryName(uint16_t category);
// Four bytes red, green, blue, alpha; null outside the table.
const uint8_t* GetProfilerCategoryColor(uint16_t category);
