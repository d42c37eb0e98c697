#pragma once

// Shared set-up of the benchmarks that run on the OpenGL ES device (Mesa's EGL, surfaceless).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestDevice.h"
#include "bench/BenchRatioReporter.h"
#include "bench/BenchWarmUp.h"

// Opens the display and makes a new OpenGL ES 3 device the current one, as the device tests do;
// null when there is none (the reason is printed).
inline GfxDeviceGLES* CreateBenchDeviceGLES()
{
    std::string reason;
    GfxDeviceGLES* device = CreateCurrentDeviceGLES(reason);
    if (device == nullptr)
        std::fprintf(stderr, "skipped: %s\n", reason.c_str());
    return device;
}

// A program from combined GLSL text; its parameters go to `parameters`. Null when it does not build.
inline GlslGpuProgramGLES* CreateBenchProgramGLES(GfxDeviceGLES& device, const char* text,
    GpuProgramParameters*& parameters)
{
    GpuProgramCreateRecord record;
    dynamic_array<uint8_t> source(kMemTempAlloc);
    source.resize_uninitialized(std::strlen(text));
    std::memcpy(source.data(), text, source.size());
    GlslGpuProgramGLES* program = static_cast<GlslGpuProgramGLES*>(
        device.CreateGpuProgram(GetGraphicsCaps().supportedShaderTypes[0], source, record));
    parameters = record.parameters;
    record.parameters = nullptr;
    return program != nullptr && program->IsSupported() ? program : nullptr;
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

// How often each benchmark of a comparing program of these is measured: the repetitions of all
// benchmarks run interleaved in random order, so a ratio's two sides share the machine's load of
// the whole run.
constexpr int kBenchRepetitionsGLES = 10;

// Runs the benchmarks and prints each measured/baseline ratio. Without a device (`ready` false) the
// benchmarks skip themselves; this says why.
inline void RunGLESBenchmarks(int* argc, char** argv, bool ready, BenchRatios ratios)
{
    InitializeBenchmarks(argc, argv, ratios.size() > 0 ? kBenchRepetitionsGLES : 0);
    if (!ready)
        std::fprintf(stderr, "the OpenGL ES device could not be created; the benchmarks are skipped\n");
    BenchRatioReporter reporter(ratios, BenchColorOutput());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}

inline void RunGLESBenchmarks(int* argc, char** argv, bool ready, const char* measured, const char* baseline)
{
    RunGLESBenchmarks(argc, argv, ready, {{measured, baseline}});
}
