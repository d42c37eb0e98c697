/*
 * Adapts ComputeShader to the device's table of plain function pointers, with the shader passed
 * through as an untyped pointer.
 */
#include "Runtime/Shaders/ComputeKernelHooks.h"

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/Shaders/ComputeShader.h"

namespace
{
    ComputeShader& ShaderOf(void* shader)
    {
        return *static_cast<ComputeShader*>(shader);
    }
}

GpuComputeKernelHooks MakeComputeShaderKernelHooks(void* (*loader)(const char* name))
{
    GpuComputeKernelHooks hooks;
    hooks.loadBuiltinShader = loader;
    // The kernel index is unused here because values go into constant data shared by the shader's
    // kernels.
    hooks.setInt = [](void* shader, int, int32_t nameId, int32_t value) { ShaderOf(shader).SetInt(nameId, value); };
    hooks.setFloat = [](void* shader, int, int32_t nameId, float value) { ShaderOf(shader).SetFloat(nameId, value); };
    hooks.setBuffer = [](void* shader, int kernel, int32_t nameId, GfxBuffer* buffer) {
        // A null buffer becomes id 0, which the dispatch later reports as a property that is not
        // set.
        ShaderOf(shader).SetBufferParam(kernel, nameId, buffer != nullptr ? buffer->GetDesc().bufferID : 0, false);
    };
    hooks.dispatch = [](void* shader, int kernel, uint32_t x, uint32_t y, uint32_t z) {
        ShaderOf(shader).Dispatch(kernel, int(x), int(y), int(z), nullptr);
    };
    return hooks;
}
