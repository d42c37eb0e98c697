// The Metal device's render surface records and the code that makes their textures. A colour
// surface owns the texture rendered into and, when multisampled, a single-sample resolve
// texture; a depth surface the same pair again for stencil. Records are zeroed memory from the
// device's allocator (a zeroed reference is nil); CopyMetalSurface and ReleaseSurfaceTextures keep
// the reference counts right.
#pragma once

#include <cstdint>

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/RenderSurface.h"

constexpr uint32_t kMetalSurfaceMemoryless = 1u << 2;

// Surface flags read by the Metal surface code besides those of RenderSurface.h.
constexpr uint32_t kSurfaceCreateSRGB = 1u << 2;
constexpr uint32_t kSurfaceCreateRandomWrite = 1u << 4;
constexpr uint32_t kSurfaceCreateAutoGenerateMips = 1u << 7;
constexpr uint32_t kSurfaceCreateVREye = 1u << 10;
constexpr uint32_t kSurfaceCreateNoResolveDepth = 1u << 14;

struct RenderSurfaceMetal : RenderSurfaceBase
{
    mtl::Ref<mtl::Texture> texture;
    mtl::Ref<mtl::Texture> resolvedTexture;
    mtl::Ref<mtl::Heap> textureHeap;
    mtl::Ref<mtl::Heap> resolveHeap;
    bool needsClear;
    void* ioSurface;
    uint32_t metalFlags;
};

struct RenderSurfaceMetalColor : RenderSurfaceMetal
{
    // The back buffer's display surface, whose drawable gives the texture at first use.
    void* displaySurface;
    int32_t colorFormat;
};

struct RenderSurfaceMetalDepth : RenderSurfaceMetal
{
    mtl::Ref<mtl::Texture> stencilTexture;
    mtl::Ref<mtl::Texture> resolvedStencilTexture;
    mtl::Ref<mtl::Heap> stencilHeap;
    mtl::Ref<mtl::Heap> resolveStencilHeap;
    bool stencilNeedsClear;
    int32_t depthFormat;
};

inline RenderSurfaceMetal* AsMetalSurface(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceMetal*>(surface);
}
inline RenderSurfaceMetalColor* AsMetalColor(RenderSurfaceBase* surface)
{
    return surface != nullptr && surface->isColor ? static_cast<RenderSurfaceMetalColor*>(surface) : nullptr;
}
inline RenderSurfaceMetalDepth* AsMetalDepth(RenderSurfaceBase* surface)
{
    return surface != nullptr && !surface->isColor ? static_cast<RenderSurfaceMetalDepth*>(surface) : nullptr;
}

class GfxDevice;
class GfxDeviceMetal;

// What the shell says of a texture it made: size, slices, samples and whether it stands for the
// back buffer.
struct MetalNativeSurfaceDesc
{
    int width = 0;
    int height = 0;
    int depth = 1;
    int samples = 1;
    bool backBuffer = false;
};

// -- Render-surface textures
void CreateColorTextures(RenderSurfaceMetalColor& surface, int32_t format, int width, int height);
void CreateDepthTextures(RenderSurfaceMetalDepth& surface, int32_t depthFormat, int width, int height);
// The single-sample depth texture of a memoryless surface on a device that cannot resolve depth.
void CreateSingleSampleDepthTexture(RenderSurfaceMetalDepth& surface, int32_t depthFormat);
// Lets go of the textures (not the heaps).
void ReleaseSurfaceTextures(RenderSurfaceMetal& surface);
// Deletes the surface's texture id from the device, releases its heaps and textures.
void DestroySurfaceResources(GfxDeviceMetal& device, RenderSurfaceMetal& surface);
// Makes the textures anew at the scaled size; false when the size did not change.
bool ScaleSurfaceTextures(GfxDeviceMetal& device, RenderSurfaceMetal& surface, float scaleX, float scaleY);
void SetMetalFlags(RenderSurfaceMetal& surface, uint32_t value);
// Clears the Metal flags of the multisampled surfaces of `next` that `previous` did not have at the
// same place (every one with `all`).
void ResetMetalFlagsOfReplacedTargets(const struct GfxRenderTargetSetup& next, const GfxRenderTargetSetup& previous,
    bool all);
// The sample count clamped to 1..4, or 4 when the device cannot render it.
int SupportedSampleCount(int count);
void ValidateSampleCount(RenderSurfaceBase& surface);
// 0 for a null surface, a description-only one or one without a texture.
uint64_t SurfaceColorPixelFormat(const RenderSurfaceBase* surface);
// The texture id of a surface wrapping a texture made elsewhere: the surface's own, or for a surface
// without one and a texture a new id the device owns; the texture is registered under the id.
TextureID BindNativeTexture(GfxDevice& device, RenderSurfaceBase* surface, const mtl::Ref<mtl::Texture>& texture);
// Describes a surface (a new one from the device when null) and the real record behind it from such a
// texture's id, the flags and the description; with kSurfaceCreateFailed (bit 6) a surface that is
// only a description, whose textures go. Answers the surface.
RenderSurfaceBase* DescribeFromNativeTexture(GfxDevice& device, RenderSurfaceBase* surface, bool isColor, int dimension,
    TextureID textureID, uint32_t flags, const MetalNativeSurfaceDesc& desc);
// Copies the Metal part, with reference counts; the destination keeps its own Metal flags and format
// when it shows the same texture id and size.
void CopyMetalSurface(RenderSurfaceMetal& destination, const RenderSurfaceMetal& source);
// Forgets the process-wide scale of the last rescale (tests).
void ResetSurfaceScaleMemory();

// -- Store actions
// Metal's store action for the engine's one (0 store, 1 resolve, 2 store and resolve, 3 don't care).
uint64_t ChooseStoreAction(uint32_t action, uint32_t metalFlags, uint64_t storageMode, bool hasResolve,
    bool forceResolve);
