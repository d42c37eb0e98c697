#pragma once

// Shared set-up of the benchmarks that run on the OpenGL ES device (Mesa's EGL, surfaceless).

#include <benchmark/benchmark.h>

#include <cstdio>

#include "Platform/EGL/ContextEGL.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "bench/BenchRatioReporter.h"
#include "bench/BenchWarmUp.h"

// Opens the display and makes a new OpenGL ES 3 device the current one; null when there is none
// (the reason is printed).
inline GfxDeviceGLES* CreateBenchDeviceGLES()
{
    core::string reason;
    if (!InitializeDisplayEGL(&reason))
    {
        std::fprintf(stderr, "skipped: %s\n", reason.c_str());
        return nullptr;
    }
    GfxDeviceGLES* device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
    if (device == nullptr)
        return nullptr;
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    return device;
}

// Ends a frame on the device as the player does: the frame's sync point (geometry jobs, frame
// buffers), then the device's end of frame, which advances the buffer pool's frame and fence so
// buffers the GPU is done with are reused instead of replaced by fresh storage.
inline void EndBenchFrameGLES(GfxDeviceGLES& device)
{
    RunFrameSyncPoint(kGfxJobsSyncAlways);
    device.EndFrame();
    device.BeginFrame();
}

// Runs the benchmarks and prints the ratio of `measured` over `baseline`. Without a device (`ready`
// false) the benchmarks skip themselves; this says why.
inline void RunGLESBenchmarks(int* argc, char** argv, bool ready, const char* measured, const char* baseline)
{
    InitializeBenchmarks(argc, argv);
    if (!ready)
        std::fprintf(stderr, "the OpenGL ES device could not be created; the benchmarks are skipped\n");
    BenchRatioReporter reporter({{measured, baseline}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
