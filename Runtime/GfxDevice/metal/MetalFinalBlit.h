// Draws a texture onto another (typically the display's drawable) with the built-in "Final Blit"
// pipeline, optionally letter-boxed: the source keeps its aspect, centred, the rest cleared black.
#pragma once

#include <cstdint>

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDeviceMetal;

// What one blitter owner keeps; all of it is made on first use.
struct FinalBlitResources
{
    mtl::Ref<mtl::Function> vertexFunction;
    mtl::Ref<mtl::Function> fragmentFunction;
    mtl::Ref<mtl::Buffer> vertexBuffer;  // four (x, y, u, v) corners
    mtl::Ref<mtl::Buffer> indexBuffer;   // two triangles, 16-bit
    mtl::Ref<mtl::RenderPipelineState> pipeline;
    mtl::Ref<mtl::VertexDescriptor> vertexDescriptor;
    mtl::Ref<mtl::Texture> target;
    // The pixel format the pipeline was last made for, even when making it failed.
    uint64_t pipelineFormat = 0;
    bool pipelineTried = false;
};

// The aspect-preserving rectangle of a source inside a target (integer arithmetic; empty for a
// source without area).
struct MetalBlitRect
{
    uint64_t x = 0, y = 0, width = 0, height = 0;
};
MetalBlitRect MetalLetterboxRect(uint64_t sourceWidth, uint64_t sourceHeight, uint64_t targetWidth,
    uint64_t targetHeight);

// Whether the player setting that keeps the framebuffer's alpha is on (the blit then blends).
void SetMetalPreserveFramebufferAlpha(bool preserve);
bool IsMetalPreserveFramebufferAlpha();

// Makes the target the one the blits draw into; true when the vertex function exists. The pipeline
// is made again only for a target of another pixel format.
bool EnsureFinalBlitPipeline(FinalBlitResources& resources, const mtl::Ref<mtl::Texture>& target);
// Draws one level and slice of the source into the target's. Sources other than 2D, 2D-array and
// cube textures, and blits without a pipeline, draw nothing.
void FinalBlitTexture(FinalBlitResources& resources, GfxDeviceMetal& device, const mtl::Ref<mtl::Texture>& source,
    uint64_t sourceSlice, uint64_t sourceLevel, uint64_t targetSlice, uint64_t targetLevel, bool letterbox);
// The texture of the id (its resolved texture when it has one); an unknown id blits nothing.
void FinalBlitTextureId(FinalBlitResources& resources, GfxDeviceMetal& device, TextureID id, bool letterbox);
