/*
 * Answers compute support from the graphics caps and the level from a stored number, and passes
 * program reflection on to the current device.
 */
#include "Runtime/GfxDevice/ComputeBindings.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
    int s_ComputeShaderLevel = 0;
}

bool SupportsComputeShaders()
{
    return (GetGraphicsCaps().shaderCaps & 0x4000u) != 0;
}

int GetComputeShaderLevel()
{
    return s_ComputeShaderLevel;
}

void SetComputeShaderLevel(int level)
{
    s_ComputeShaderLevel = level;
}

void ResolveComputeProgramResources(ComputeProgram* program, ComputeProgramReflection& reflection)
{
    // Returning here leaves reflection exactly as the caller passed it.
    if (program == nullptr || IsNullGfxDevice())
        return;
    GetGfxDevice().ResolveComputeProgramResources(program, reflection);
}
