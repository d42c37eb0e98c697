#include "Runtime/GfxDevice/ComputeBindings.h"

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
    int s_ComputeShaderLevel = 0;
    GfxDevice* s_ResolverDevice = nullptr;
    ComputeProgramResolver s_Resolver = nullptr;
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

void SetComputeProgramResolver(GfxDevice* device, ComputeProgramResolver resolver)
{
    s_ResolverDevice = device;
    s_Resolver = resolver;
}

void ResolveComputeProgramResources(ComputeProgram* program, ComputeProgramReflection& reflection)
{
    GfxDevice* device = GetGfxDeviceUnchecked();
    if (program == nullptr || s_Resolver == nullptr || device == nullptr || device != s_ResolverDevice ||
        device != GetRealGfxDeviceUnchecked())
        return;
    s_Resolver(*device, program, reflection);
}
