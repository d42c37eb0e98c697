// Compute pipeline states made once per request: a kernel, optionally with a stage-input layout
// built from a vertex program's inputs and a vertex declaration (kernels that read vertex buffers).
#pragma once

#include <cstdint>
#include <map>

#include "Platform/Metal/Metal.h"

struct ChannelInfo;
class GpuProgram;

// The request is also the cache key; it is compared as five 64-bit words, the last first.
struct MetalComputePipelineRequest
{
    mtl::Function* function = nullptr;
    const GpuProgram* vertexProgram = nullptr;  // its input channels and attribute indices, or null
    const ChannelInfo* channels = nullptr;      // the vertex declaration's channel table
    uint32_t indexType = 0;                     // 0 none, 2 16-bit, 4 32-bit
    int16_t firstBufferIndex = 0;               // of the stage-input buffers
    uint8_t streamStrides[8] = {255, 255, 255, 255, 255, 255, 255, 255};  // 255: stream unused
    uint8_t padding[2] = {};
};
static_assert(sizeof(MetalComputePipelineRequest) == 40, "the key is compared as five words");

struct MetalComputePipelineRequestLess
{
    bool operator()(const MetalComputePipelineRequest& a, const MetalComputePipelineRequest& b) const;
};

struct MetalComputePipelineEntry
{
    mtl::Ref<mtl::ComputePipelineState> state;  // nil after a failed creation
    mtl::Ref<mtl::Function> function;           // keeps the key's function alive
};

typedef std::map<MetalComputePipelineRequest, MetalComputePipelineEntry, MetalComputePipelineRequestLess>
    MetalComputePipelineCache;

// The state of the request, made on first use on the device (nil is kept for a failure, which is
// printed once).
mtl::Ref<mtl::ComputePipelineState> GetMetalComputePipelineState(MetalComputePipelineCache& cache, mtl::Device& device,
    const MetalComputePipelineRequest& request, bool functionLabels);
