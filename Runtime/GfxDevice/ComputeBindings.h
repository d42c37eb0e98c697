// What a compute kernel binds when it is dispatched (SetComputeResources), and what a device learns
// of a compute program's constant buffers and loose uniforms when it resolves it.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxDevice;

// A bind point with this bit set names a resource that is not the slot's own: an external
// constant buffer, or a texture in a UAV slot.
constexpr uint32_t kComputeBindPointFlag = 0x80000000u;

struct ComputeTextureSlot
{
    int32_t bindPoint = 0;
    int32_t samplerBindPoint = 0;
    TextureID textureID = 0;  // 0: unset
    int32_t dimension = 2;
};

struct ComputeBuiltinSamplerSlot
{
    uint32_t sampler = 0;
    int32_t bindPoint = 0;
};

struct ComputeBufferSlot
{
    int32_t bindPoint = 0;
    uint64_t detail = 0;
    uint32_t bufferID = 0;  // 0: unset
};

struct ComputeUAVSlot
{
    uint32_t bindPoint = 0;  // kComputeBindPointFlag: a texture is bound
    uint64_t detail = 0;
    uint32_t bufferID = 0;
    TextureID textureID = 0;
    int32_t dimension = 2;
    uint8_t mip = 0;
};

struct ComputeBufferBindings
{
    const ComputeTextureSlot* textures = nullptr;
    int textureCount = 0;
    const ComputeBuiltinSamplerSlot* samplers = nullptr;
    int samplerCount = 0;
    const ComputeBufferSlot* buffers = nullptr;
    int bufferCount = 0;
    const ComputeUAVSlot* uavs = nullptr;
    int uavCount = 0;
};

// A loose uniform of a program, set by SetComputeUniform.
struct ComputeUniformBinding
{
    int32_t propertyID = -1;
    int32_t location = -1;
    int32_t type = 0;  // the parameter's scalar type number: 0 float, 1 int, 5 uint
    int32_t arraySize = 0;
    int32_t rowCount = 1;
    int32_t colCount = 1;
};

struct ComputeConstantBufferParamInfo
{
    core::string name;
    int32_t type = 0;
    int32_t offset = 0;
    int32_t arraySize = 0;
    int32_t rowCount = 1;
    int32_t colCount = 1;
};

struct ComputeConstantBufferInfo
{
    core::string name;
    int32_t byteSize = 0;
    int32_t bindPoint = -1;
    dynamic_array<ComputeConstantBufferParamInfo> params{kMemGfxDevice};
};

// Filled by the device: devices that reflect their programs set reflected and list the program's
// constant buffers (the caller then takes them as its own); every device may list loose uniforms.
// A texture, storage buffer or image of a program: its property id, its unit or binding, and a texture's
// dimension.
struct ComputeProgramResource
{
    int32_t nameID = -1;
    int32_t bindPoint = 0;
    int32_t dimension = 0;
};

struct ComputeProgramReflection
{
    bool resourcesResolved = false;
    bool reflected = false;
    dynamic_array<ComputeConstantBufferInfo> constantBuffers{kMemGfxDevice};
    dynamic_array<ComputeUniformBinding> uniforms{kMemGfxDevice};
    dynamic_array<ComputeProgramResource> textures{kMemGfxDevice};
    dynamic_array<ComputeProgramResource> buffers{kMemGfxDevice};
    dynamic_array<ComputeProgramResource> images{kMemGfxDevice};
    // The thread-group size the program declares; 0 when the device does not tell.
    uint32_t threadGroupSize[3] = {0, 0, 0};
};

// Compute shaders can be created and dispatched on the device (its shader capability bit).
bool SupportsComputeShaders();
// The level within the device's API family that compute variants are chosen by (the OpenGL family's
// context level: 1 to 5 OpenGL ES, 6 to 13 desktop); 0 for other devices. The device sets it.
int GetComputeShaderLevel();
void SetComputeShaderLevel(int level);

// Fills what the device learns of a program it created (GfxDevice::ResolveComputeProgramResources:
// the OpenGL ES device reflects its programs; behind the threaded client the render thread does it
// while the caller waits). Devices that learn nothing leave the stored description to the caller.
void ResolveComputeProgramResources(ComputeProgram* program, ComputeProgramReflection& reflection);
