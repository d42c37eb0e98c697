// The device's built-in compute dispatches (skinning, blend shapes) run on compute shader assets:
// values and buffers set by property id, buffers by their compute buffer id.
#pragma once

#include "Runtime/GfxDevice/GfxDevice.h"

// The hooks with `loader` finding a built-in compute shader (a ComputeShader*) by name.
GpuComputeKernelHooks MakeComputeShaderKernelHooks(void* (*loader)(const char* name));
