// The textures of render surfaces: described from the surface, made from the surface's own heap
// when it follows the dynamic-resolution scale, resolved into a single-sample texture when
// multisampled, remade at a new scale and released with the surface.
#include <algorithm>
#include <cmath>

#include "Runtime/GfxDevice/DynamicResolutionScaler.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalFormats.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"

namespace
{
    // The scale that last made ScaleSurfaceTextures end the pass, shared by all surfaces. Zero
    // matches no usable scale, so the first rescale after start-up or after a reset ends the pass.
    float s_LastScaleX = 0.0f;
    float s_LastScaleY = 0.0f;

    mtl::Device& SurfaceDevice()
    {
        // Without a device the callers get the nil device object rather than a null reference.
        GfxDeviceMetal* device = GetMetalGfxDevice();
        return device != nullptr ? device->GetMetalDevice() : mtl::Device::Nil();
    }

    mtl::Ref<mtl::TextureDescriptor> MakeSurfaceTextureDescriptor(const RenderSurfaceMetal& surface,
        uint64_t pixelFormat, int width, int height)
    {
        // A width or height of 0 stands for the surface's full size. First creation passes 0 for
        // both, and a rescale passes the scaled size.
        width = width != 0 ? width : surface.width;
        height = height != 0 ? height : surface.height;
        const int depth = std::max<int>(surface.depth, 1);
        // A surface marked memoryless in its Metal flags is described with one sample whatever its
        // own count says, so the sampleCount tests in the callers then make no resolve texture.
        const int samples = (surface.metalFlags & kMetalSurfaceMemoryless) ? 1 : std::max<int>(surface.samples, 1);
        // The count follows the size being made, not the full size, so a scaled-down surface gets
        // a chain that fits it. Depth counts only for a 3D surface; otherwise it is taken as 1.
        const int mips = (surface.flags & kSurfaceCreateMipmap)
            ? CalculateMipMapCount3D(width, height, surface.dimension == 3 ? depth : 1)
            : 1;
        // An unset dimension is treated as 2D.
        const int dimension = surface.dimension == 0 ? 2 : static_cast<int>(surface.dimension);
        mtl::Ref<mtl::TextureDescriptor> descriptor = MakeMetalTextureDescriptor(dimension, pixelFormat, width, height,
            depth, mips);
        descriptor->setSampleCount(static_cast<uint64_t>(samples));
        if (samples > 1 && descriptor->textureType == mtl::kTextureType2D)
            descriptor->setTextureType(mtl::kTextureType2DMultisample);
        uint64_t usage = mtl::kTextureUsageShaderRead | mtl::kTextureUsageRenderTarget;
        if (surface.flags & kSurfaceCreateRandomWrite)
            usage |= mtl::kTextureUsageShaderWrite;
        descriptor->setUsage(usage);
        // Options of 0 mean shared storage. Memoryless replaces it where the device supports it
        // and the surface's contents are never kept, which also rules out a heap in
        // NewHeapTexture.
        descriptor->setResourceOptions(0);
        if (GetGraphicsCaps().hasMemorylessRenderTargets && (surface.flags & kSurfaceCreateNeverKeep))
            descriptor->setResourceOptions(mtl::kResourceStorageModeMemoryless);
        return descriptor;
    }

    uint64_t DescriptorStorageMode(const mtl::TextureDescriptor& descriptor)
    {
        // Metal keeps the storage mode in bits 4 to 7 of the resource options. Private is stored
        // as 32, so 32 >> 4 gives 2, and memoryless as 48, which gives 3.
        return (descriptor.resourceOptions >> 4) & 0xF;
    }

    // A texture from the surface's own heap (made on first use), aliasable at once; nil when the
    // heap cannot give one.
    mtl::Ref<mtl::Texture> NewHeapTexture(mtl::Ref<mtl::Heap>& heap, const mtl::Ref<mtl::TextureDescriptor>& descriptor)
    {
        // Memoryless textures are turned away here; the nil result sends the caller to the device
        // for an ordinary allocation.
        const uint64_t storage = DescriptorStorageMode(*descriptor.get());
        if (!GetCapsMetal(GetGraphicsCaps()).hasHeaps ||
            (storage != mtl::kStorageModeShared && storage != mtl::kStorageModePrivate))
            return mtl::Ref<mtl::Texture>();
        mtl::Device& device = SurfaceDevice();
        // The heap is sized for the first texture asked of it and then kept. Surfaces are first
        // created at full size, so later textures at a smaller scale fit into the same memory
        // without a new allocation.
        if (!heap)
        {
            mtl::Ref<mtl::HeapDescriptor> heapDescriptor = mtl::Make<mtl::HeapDescriptor>();
            heapDescriptor->setSize(device.heapTextureSizeAndAlignWithDescriptor(descriptor).size);
            heapDescriptor->setStorageMode(storage);
            heap = device.newHeapWithDescriptor(heapDescriptor);
        }
        mtl::Ref<mtl::Texture> texture = heap->newTextureWithDescriptor(descriptor);
        // Marking the texture aliasable lets the next one take over its memory. Without this, a
        // heap sized for one texture would have no room for the replacement at a new scale.
        texture->makeAliasable();
        return texture;
    }

    bool FromOwnHeap(const RenderSurfaceMetal& surface)
    {
        // Heaps are available from OS version 10, so older systems allocate from the device even
        // for dynamically scaled surfaces.
        return (surface.flags & kSurfaceCreateDynamicScale) && mtl::IsOSVersionAtLeast(10, 0);
    }

    void CreateMainTexture(RenderSurfaceMetal& surface, const mtl::Ref<mtl::TextureDescriptor>& descriptor)
    {
        if (surface.texture && !(surface.flags & kSurfaceCreateDynamicScale))
            return;
        // The old references go before the new texture is made. If allocation then fails, the
        // surface is left with no texture and the registration of its ID is not touched.
        surface.texture = nullptr;
        surface.ioSurface = nullptr;
        mtl::Ref<mtl::Texture> texture;
        if (FromOwnHeap(surface))
            texture = NewHeapTexture(surface.textureHeap, descriptor);
        // Covers both a surface that has no heap of its own and a heap that gave nothing.
        if (!texture)
            texture = SurfaceDevice().newTextureWithDescriptor(descriptor);
        if (!texture)
            return;
        // The ID is pointed at the new texture, so whoever samples by ID sees the remade texture
        // and not the released one.
        if (surface.textureID != 0)
            RegisterMetalTexture(surface.textureID, texture);
        surface.texture = texture;
    }

    void CreateResolveTexture(RenderSurfaceMetal& surface, const mtl::TextureDescriptor& source)
    {
        mtl::Ref<mtl::TextureDescriptor> descriptor = mtl::Make<mtl::TextureDescriptor>();
        descriptor->setTextureType(source.textureType);
        descriptor->setPixelFormat(source.pixelFormat);
        descriptor->setWidth(source.width);
        descriptor->setHeight(source.height);
        descriptor->setDepth(source.depth);
        descriptor->setMipmapLevelCount(source.mipmapLevelCount);
        descriptor->setArrayLength(source.arrayLength);
        descriptor->setUsage(source.usage);
        descriptor->setResourceOptions(source.resourceOptions);
        descriptor->setSampleCount(1);
        // Replaces the type copied from the source above: a multisampled source has the 2D
        // multisample type, which does not go with a sample count of 1.
        descriptor->setTextureType(mtl::kTextureType2D);
        // The resolved image has to outlive the pass, which memoryless storage cannot offer, so it
        // gets private memory even when the multisampled source has none.
        if (GetGraphicsCaps().hasMemorylessRenderTargets &&
            DescriptorStorageMode(*descriptor.get()) == mtl::kStorageModeMemoryless)
            descriptor->setResourceOptions(mtl::kResourceStorageModePrivate);
        mtl::Ref<mtl::Texture> texture;
        // The resolve texture has its own heap because it is alive together with the main one. In
        // a shared heap of aliasable textures the two could overlap.
        if (FromOwnHeap(surface))
            texture = NewHeapTexture(surface.resolveHeap, descriptor);
        if (!texture)
            texture = SurfaceDevice().newTextureWithDescriptor(descriptor);
        if (!texture)
            return;
        if (!surface.texture->label().empty())
            texture->setLabel(surface.texture->label() + " resolved");
        // The same texture ID carries both textures: the main one was registered by
        // CreateMainTexture, and this adds the single-sample one beside it.
        if (surface.textureID != 0)
            SetMetalResolvedTexture(surface.textureID, texture);
        surface.resolvedTexture = texture;
    }
}

void CreateColorTextures(RenderSurfaceMetalColor& surface, int32_t format, int width, int height)
{
    GraphicsFormat graphicsFormat = static_cast<GraphicsFormat>(format);
    // An sRGB format is kept only when the surface was created with the sRGB flag; otherwise its
    // linear counterpart is used. The result is stored in colorFormat, and a rescale passes it
    // back in unchanged.
    if (!(surface.flags & kSurfaceCreateSRGB) && IsSRGBFormat(graphicsFormat))
        graphicsFormat = GetLinearFormat(graphicsFormat);
    surface.colorFormat = static_cast<int32_t>(graphicsFormat);
    const uint64_t pixelFormat = GetMetalPixelFormat(graphicsFormat, nullptr);
    // A failed surface still gets its format recorded but no textures.
    if (surface.flags & kSurfaceCreateFailed)
        return;
    surface.texture = nullptr;
    surface.resolvedTexture = nullptr;
    mtl::Ref<mtl::TextureDescriptor> descriptor = MakeSurfaceTextureDescriptor(surface, pixelFormat, width, height);
    CreateMainTexture(surface, descriptor);
    // The test uses the descriptor's count, not the surface's. Four samples give a 4x texture plus
    // a resolve texture, while the same surface marked memoryless is described with one sample and
    // gets none.
    if (descriptor->sampleCount >= 2)
        CreateResolveTexture(surface, *descriptor.get());
}

void CreateDepthTextures(RenderSurfaceMetalDepth& surface, int32_t depthFormat, int width, int height)
{
    surface.depthFormat = depthFormat;
    const uint64_t pixelFormat = GetMetalDepthFormat(depthFormat);
    // Depth has no 3D form here, so the surface record itself is changed to 2D before it is
    // described.
    if (surface.dimension == 3)
        surface.dimension = 2;
    const GraphicsCapsMetal& caps = GetCapsMetal(GetGraphicsCaps());
    if (!(surface.flags & kSurfaceCreateFailed))
    {
        surface.texture = nullptr;
        surface.resolvedTexture = nullptr;
        surface.stencilTexture = nullptr;
        surface.resolvedStencilTexture = nullptr;
        mtl::Ref<mtl::TextureDescriptor> descriptor = MakeSurfaceTextureDescriptor(surface, pixelFormat, width, height);
        CreateMainTexture(surface, descriptor);
        // Depth is resolved directly only on GPU family 3 and up, and only if the surface does not
        // opt out. Older GPUs take the CreateSingleSampleDepthTexture path at the end instead.
        const bool resolves = descriptor->sampleCount >= 2 && !(surface.flags & kSurfaceCreateNoResolveDepth) &&
            caps.hasGPUFamily3;
        if (resolves)
            CreateResolveTexture(surface, *descriptor.get());
        if (HasMetalStencil(pixelFormat))
        {
            // Depth and stencil live in one combined texture, so these are second references to
            // it. Code that replaces or releases the depth texture has to reset them too, or the
            // old memory stays alive.
            surface.stencilTexture = surface.texture;
            if (resolves)
                surface.resolvedStencilTexture = surface.resolvedTexture;
        }
    }
    if (!(surface.flags & kSurfaceCreateNoResolveDepth) && !caps.hasGPUFamily3)
        CreateSingleSampleDepthTexture(surface, depthFormat);
}

void CreateSingleSampleDepthTexture(RenderSurfaceMetalDepth& surface, int32_t depthFormat)
{
    // Works only for surfaces marked memoryless. For those it drops all textures, including a main
    // one just made by CreateDepthTextures, and leaves a single-sample texture in the resolve
    // slot.
    if (!(surface.metalFlags & kMetalSurfaceMemoryless) || (surface.flags & kSurfaceCreateFailed))
        return;
    surface.depthFormat = depthFormat;
    if (surface.dimension == 3)
        surface.dimension = 2;
    ReleaseSurfaceTextures(surface);
    const uint64_t pixelFormat = GetMetalDepthFormat(depthFormat);
    mtl::Ref<mtl::TextureDescriptor> descriptor = MakeSurfaceTextureDescriptor(surface, pixelFormat, 0, 0);
    descriptor->setSampleCount(1);
    descriptor->setTextureType(mtl::kTextureType2D);
    surface.resolvedTexture = SurfaceDevice().newTextureWithDescriptor(descriptor);
    if (HasMetalStencil(pixelFormat))
        surface.resolvedStencilTexture = surface.resolvedTexture;
}

void ReleaseSurfaceTextures(RenderSurfaceMetal& surface)
{
    // The VR device shares a VR eye surface's IOSurface: it hears first that the surface lets it go.
    const VREyeSurfaceHooks& vr = GetVREyeSurfaceHooks();
    // The hook needs ioSurface still in place, so the call comes before the reference is cleared.
    if ((surface.flags & kSurfaceCreateVREye) && surface.ioSurface != nullptr && vr.release != nullptr)
        vr.release(&surface);
    surface.ioSurface = nullptr;
    surface.texture = nullptr;
    surface.resolvedTexture = nullptr;
    // The heaps are left alone on purpose of reuse: a rescale calls this and then allocates again
    // from the same heap. Callers that end the surface's life drop the heaps themselves.
    if (RenderSurfaceMetalDepth* depth = AsMetalDepth(&surface))
    {
        depth->stencilTexture = nullptr;
        depth->resolvedStencilTexture = nullptr;
    }
}

void DestroySurfaceResources(GfxDeviceMetal& device, RenderSurfaceMetal& surface)
{
    // The ID is removed from the device and from the texture table while the surface still holds
    // its textures. An ID of 0 means nothing was registered.
    if (surface.textureID != 0)
    {
        device.DeleteTexture(surface.textureID);
        device.GetTextures().DeleteTexture(surface.textureID);
    }
    if (mtl::IsOSVersionAtLeast(10, 0))
    {
        surface.textureHeap = nullptr;
        surface.resolveHeap = nullptr;
        if (RenderSurfaceMetalDepth* depth = AsMetalDepth(&surface))
        {
            depth->stencilHeap = nullptr;
            depth->resolveStencilHeap = nullptr;
        }
    }
    ReleaseSurfaceTextures(surface);
}

bool ScaleSurfaceTextures(GfxDeviceMetal& device, RenderSurfaceMetal& surface, float scaleX, float scaleY)
{
    // Rounding up keeps a scaled side at 1 or more: a width of 1 at 0.5 gives 1, and 1366 at 0.75
    // is 1024.5 and gives 1025. A result of 0 would be read as full size by
    // MakeSurfaceTextureDescriptor. The result must fit 16 bits.
    const uint16_t width = static_cast<uint16_t>(std::ceil(surface.width * scaleX));
    const uint16_t height = static_cast<uint16_t>(std::ceil(surface.height * scaleY));
    // The comparison is on whole pixels, so a slightly different scale that rounds to the same
    // size costs nothing. False tells the caller that the textures are unchanged.
    if (width == surface.scaledWidth && height == surface.scaledHeight)
        return false;
    surface.scaledWidth = width;
    surface.scaledHeight = height;
    // Commands already encoded may use the textures about to be replaced, so the pass is ended and
    // committed first. The remembered scale limits this to the first surface at a new scale; the
    // ones that follow at the same scale skip it.
    if (scaleX != s_LastScaleX || scaleY != s_LastScaleY)
    {
        s_LastScaleX = scaleX;
        s_LastScaleY = scaleY;
        device.EndPassAndCommit(2);
    }
    // Labels and the flags for what existed are read before the release below, since the new
    // textures start without them.
    const std::string label = surface.texture->label(), resolvedLabel = surface.resolvedTexture->label();
    const bool hadTexture = bool(surface.texture);
    if (RenderSurfaceMetalColor* color = AsMetalColor(&surface))
    {
        ReleaseSurfaceTextures(surface);
        CreateColorTextures(*color, color->colorFormat, width, height);
    }
    else
    {
        RenderSurfaceMetalDepth& depth = *AsMetalDepth(&surface);
        const std::string stencilLabel = depth.stencilTexture->label();
        const std::string resolvedStencilLabel = depth.resolvedStencilTexture->label();
        // Remembered separately from hadTexture, because a depth format may come without stencil
        // and then needs no stencil clear.
        const bool hadStencil = bool(depth.stencilTexture);
        ReleaseSurfaceTextures(surface);
        CreateDepthTextures(depth, depth.depthFormat, width, height);
        // Stencil shares the depth texture: its label is the one that stays.
        depth.stencilTexture->setLabel(stencilLabel);
        depth.resolvedStencilTexture->setLabel(resolvedStencilLabel);
        depth.stencilNeedsClear = hadStencil;
    }
    surface.texture->setLabel(label);
    surface.resolvedTexture->setLabel(resolvedLabel);
    // A remade texture has undefined contents. If there was one before, it is marked for clearing,
    // and the load action is set to clear so that the old memory is not loaded.
    surface.needsClear = hadTexture;
    surface.loadAction = kRenderBufferClear;
    return true;
}

void SetMetalFlags(RenderSurfaceMetal& surface, uint32_t value)
{
    surface.metalFlags = value;
}

void ResetMetalFlagsOfReplacedTargets(const GfxRenderTargetSetup& next, const GfxRenderTargetSetup& previous, bool all)
{
    for (uint32_t i = 0; i < next.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        RenderSurfaceMetal* surface = AsMetalSurface(next.colors[i]);
        // Surfaces are compared slot by slot. With {A, B} bound before and {A, C, D} next, C and D
        // are reset and A keeps its flags, unless all is set. A surface that merely moved to
        // another slot counts as replaced, and single-sampled surfaces are skipped.
        if (surface != nullptr && surface->samples > 1 &&
            (all || i >= previous.colorCount || previous.colors[i] != next.colors[i]))
            surface->metalFlags = 0;
    }
    RenderSurfaceMetal* depth = AsMetalSurface(next.depthSurface);
    if (depth != nullptr && depth->samples > 1 && (all || previous.depthSurface != next.depthSurface))
        depth->metalFlags = 0;
}

int SupportedSampleCount(int count)
{
    // The request is held to 1 to 4 and an unsupported count becomes 4. So 0 gives 1, 8 gives 4,
    // and 3 gives 4 on a device that refuses it.
    count = std::clamp(count, 1, 4);
    return SurfaceDevice().supportsTextureSampleCount(static_cast<uint64_t>(count)) ? count : 4;
}

void ValidateSampleCount(RenderSurfaceBase& surface)
{
    surface.samples = static_cast<uint8_t>(SupportedSampleCount(surface.samples));
    // Under threaded rendering the client's record and the real one are separate, and both must
    // carry the same count. Without threading this writes the same value to the same record.
    if (RenderSurfaceBase* real = ResolveRenderSurface(&surface))
        real->samples = surface.samples;
}

uint64_t SurfaceColorPixelFormat(const RenderSurfaceBase* surface)
{
    // Zero is Metal's invalid pixel format and stands for "no colour" here: no surface, a failed
    // one, or one without a texture. The cast below expects a Metal record.
    if (surface == nullptr || (surface->flags & kSurfaceCreateFailed))
        return 0;
    const RenderSurfaceMetal& metal = *static_cast<const RenderSurfaceMetal*>(surface);
    return metal.texture ? metal.texture->pixelFormat() : 0;
}

void CopyMetalSurface(RenderSurfaceMetal& destination, const RenderSurfaceMetal& source)
{
    const bool sameKind = destination.isColor == source.isColor;
    // Both comparisons must come before the base part is assigned, because that assignment
    // overwrites the destination's ID and size and would make them match every time.
    const bool sameTexture = destination.textureID == source.textureID && destination.width == source.width &&
        destination.height == source.height;
    const uint32_t ownFlags = destination.metalFlags;
    static_cast<RenderSurfaceBase&>(destination) = source;
    destination.texture = source.texture;
    destination.resolvedTexture = source.resolvedTexture;
    destination.textureHeap = source.textureHeap;
    destination.resolveHeap = source.resolveHeap;
    destination.needsClear = source.needsClear;
    destination.ioSurface = source.ioSurface;
    // When both records already describe the same texture at the same size, the destination keeps
    // its own Metal flags, and further down its own format. Otherwise it takes over the source's.
    destination.metalFlags = sameTexture ? ownFlags : source.metalFlags;
    // Past this point the records are cast to their colour or depth type, which is valid only if
    // both are of the same kind.
    if (!sameKind)
        return;
    if (source.isColor)
    {
        RenderSurfaceMetalColor& to = static_cast<RenderSurfaceMetalColor&>(destination);
        const RenderSurfaceMetalColor& from = static_cast<const RenderSurfaceMetalColor&>(source);
        to.displaySurface = from.displaySurface;
        to.colorFormat = sameTexture ? to.colorFormat : from.colorFormat;
        return;
    }
    RenderSurfaceMetalDepth& to = static_cast<RenderSurfaceMetalDepth&>(destination);
    const RenderSurfaceMetalDepth& from = static_cast<const RenderSurfaceMetalDepth&>(source);
    to.stencilTexture = from.stencilTexture;
    to.resolvedStencilTexture = from.resolvedStencilTexture;
    to.stencilHeap = from.stencilHeap;
    to.resolveStencilHeap = from.resolveStencilHeap;
    to.stencilNeedsClear = from.stencilNeedsClear;
    to.depthFormat = sameTexture ? to.depthFormat : from.depthFormat;
}

TextureID BindNativeTexture(GfxDevice& device, RenderSurfaceBase* surface, const mtl::Ref<mtl::Texture>& texture)
{
    // An existing ID is reused, so materials that refer to it follow the new texture. A new ID is
    // made only when there is a texture to bind, and 0 comes back when there is neither. An
    // existing ID is registered even with a nil texture, which replaces what it held.
    TextureID id = surface != nullptr ? surface->textureID : 0;
    if (id == 0 && texture)
        id = device.CreateOwnedTextureID();
    if (id != 0)
        RegisterMetalTexture(id, texture);
    return id;
}

namespace
{
    void DescribeSize(RenderSurfaceBase& record, const MetalNativeSurfaceDesc& desc)
    {
        // The scaled size starts equal to the full size, so a first rescale at 1.0 finds nothing
        // to do.
        record.width = record.scaledWidth = static_cast<uint16_t>(desc.width);
        record.height = record.scaledHeight = static_cast<uint16_t>(desc.height);
        record.isBackBuffer = desc.backBuffer ? 1 : 0;
    }

    void DescribeFromTexture(RenderSurfaceBase& record, int dimension, TextureID textureID, uint32_t flags,
        const MetalNativeSurfaceDesc& desc)
    {
        record.textureID = textureID;
        DescribeSize(record, desc);
        record.depth = static_cast<uint16_t>(std::max(desc.depth, 1));
        // The field has 8 bits, so the count is clamped before the cast: 256 would otherwise wrap
        // to 0. ValidateSampleCount below then brings it down to a count the device supports.
        record.samples = static_cast<uint8_t>(std::clamp(desc.samples, 1, 255));
        record.flags = flags;
        record.dimension = static_cast<uint32_t>(dimension);
        if (flags & kSurfaceCreateNeverKeep)
        {
            record.loadAction = kRenderBufferDontCare;
            record.storeAction = kRenderBufferStoreDontCare;
        }
        if (flags & kSurfaceCreateMipmap)
        {
            int mips = CalculateMipMapCount3D(desc.width, desc.height, dimension == 3 ? record.depth : 1);
            // A record that had a mip count keeps at most that many where the device limits them.
            if (GetGraphicsCaps().hasMipMaxLevel && record.mipCount != 0)
                mips = std::min<int>(mips, record.mipCount);
            // Where the device limits mip levels, a computed count of 11 on a record that had 5
            // stays at 5. A previous count of 0 means there was none and sets no limit.
            record.mipCount = static_cast<uint8_t>(mips);
        }
        ValidateSampleCount(record);
    }
}

RenderSurfaceBase* DescribeFromNativeTexture(GfxDevice& device, RenderSurfaceBase* surface, bool isColor, int dimension,
    TextureID textureID, uint32_t flags, const MetalNativeSurfaceDesc& desc)
{
    if (surface == nullptr)
    {
        surface = device.AllocRenderSurface(isColor);
        device.BeginDirectDeviceAccess();
        device.EndDirectDeviceAccess();
        if (surface == nullptr)
            return nullptr;
    }
    RenderSurfaceBase* real = ResolveRenderSurface(surface);
    // When the client's record is also the real one, the second slot is null, so the record is not
    // described twice.
    RenderSurfaceBase* const records[2] = {surface, real != surface ? real : nullptr};
    // On failure the real record lets its textures go, and both records keep just the size and the
    // failed flag; other creation flags are dropped. The surface is still returned, so null means
    // that no record could be allocated.
    if (flags & kSurfaceCreateFailed)
    {
        if (real != nullptr)
            ReleaseSurfaceTextures(*AsMetalSurface(real));
        for (RenderSurfaceBase* record : records)
        {
            if (record == nullptr)
                continue;
            DescribeSize(*record, desc);
            record->flags = kSurfaceCreateFailed;
        }
        return surface;
    }
    for (RenderSurfaceBase* record : records)
    {
        // Each record is described on its own, so each applies the mip limit from its own earlier
        // count.
        if (record != nullptr)
            DescribeFromTexture(*record, dimension, textureID, flags, desc);
    }
    return surface;
}

void ResetSurfaceScaleMemory()
{
    // After this, the next rescale ends the pass again even if it uses the same scale as before.
    s_LastScaleX = 0.0f;
    s_LastScaleY = 0.0f;
}

// -- Device operations on surface records

size_t GfxDeviceMetalBase::GetRenderSurfaceSize(bool isColor) const
{
    return isColor ? sizeof(RenderSurfaceMetalColor) : sizeof(RenderSurfaceMetalDepth);
}

bool GfxDeviceMetalBase::CreateColorSurfaceResource(RenderSurfaceBase* surface, uint32_t format)
{
    RenderSurfaceMetalColor* color = AsMetalColor(surface);
    // False means that the record is not a Metal colour surface. A texture that could not be
    // allocated still returns true and shows up as a surface without a texture.
    if (color == nullptr)
        return false;
    ValidateSampleCount(*surface);
    // A failed surface is recorded with format 0, and CreateColorTextures stops before making
    // anything.
    const int32_t useFormat = (surface->flags & kSurfaceCreateFailed) ? 0 : static_cast<int32_t>(format);
    CreateColorTextures(*color, useFormat, 0, 0);
    return true;
}

bool GfxDeviceMetalBase::CreateDepthSurfaceResource(RenderSurfaceBase* surface, uint32_t depthFormat)
{
    RenderSurfaceMetalDepth* depth = AsMetalDepth(surface);
    if (depth == nullptr)
        return false;
    // The count is settled first, because the descriptor and the decision to resolve are both
    // based on it.
    ValidateSampleCount(*surface);
    CreateDepthTextures(*depth, static_cast<int32_t>(depthFormat), 0, 0);
    return true;
}

void GfxDeviceMetalBase::DestroyRenderSurfaceResource(RenderSurfaceBase* surface)
{
    GfxDeviceMetal* device = GetMetalGfxDevice();
    if (surface != nullptr && device != nullptr)
        DestroySurfaceResources(*device, *AsMetalSurface(surface));
}

void GfxDeviceMetalBase::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    // The record's memory goes without a destructor: every reference it holds goes first.
    RenderSurfaceMetal& metal = *AsMetalSurface(surface);
    // ReleaseSurfaceTextures leaves the heaps in place, so they are cleared one by one after it,
    // and all of this comes before the base class frees the memory.
    ReleaseSurfaceTextures(metal);
    metal.textureHeap = nullptr;
    metal.resolveHeap = nullptr;
    if (RenderSurfaceMetalDepth* depth = AsMetalDepth(surface))
    {
        depth->stencilHeap = nullptr;
        depth->resolveStencilHeap = nullptr;
    }
    GfxDevice::DeallocRenderSurface(surface);
}

void GfxDeviceMetalBase::BindRenderSurfaceTextureID(RenderSurfaceBase* surface, TextureID)
{
    RenderSurfaceMetal* metal = AsMetalSurface(surface);
    // The ID passed in is not used: the surface registers its texture under the ID it already
    // carries. Without an ID or a texture nothing happens.
    if (metal != nullptr && metal->textureID != 0 && metal->texture)
        RegisterMetalTexture(metal->textureID, metal->texture);
}

void GfxDeviceMetalBase::SetRenderSurfaceFlags(RenderSurfaceBase* surface, uint32_t flags)
{
    RenderSurfaceMetal* metal = AsMetalSurface(surface);
    if (metal == nullptr)
        return;
    // On devices that cannot store and resolve in one step, a surface bound in the current pass
    // must not turn memoryless, so that bit is removed. Textures are compared rather than records,
    // because several records can refer to the same texture.
    if (!GetCapsMetal(GetGraphicsCaps()).hasStoreAndResolve && metal->texture)
    {
        const GfxRenderTargetSetup& targets = m_Context.GetPass().targets;
        bool bound = false;
        for (uint32_t i = 0; i < targets.colorCount && i < kMaxSupportedRenderTargets; ++i)
            bound = bound || (targets.colors[i] && AsMetalSurface(targets.colors[i])->texture == metal->texture);
        bound = bound || (targets.depthSurface && AsMetalSurface(targets.depthSurface)->texture == metal->texture);
        if (bound)
            flags &= ~kMetalSurfaceMemoryless;
    }
    SetMetalFlags(*metal, flags);
}

void GfxDeviceMetalBase::UpdateFrameTimingInfo(void* info)
{
    GfxDeviceMetal* device = GetMetalGfxDevice();
    if (info == nullptr || device == nullptr)
        return;
    // The untyped pointer must refer to a DynamicResolutionFrameInfo; nothing here can check that.
    const DynamicResolutionFrameInfo& frame = *static_cast<const DynamicResolutionFrameInfo*>(info);
    device->GetFrameTimingManager().SetDynamicResolution(frame.widthScale, frame.heightScale,
        uint32_t(frame.syncInterval));
}

void GfxDeviceMetalBase::ScaleRenderSurface(RenderSurfaceBase* surface, float scaleX, float scaleY)
{
    GfxDeviceMetal* device = GetMetalGfxDevice();
    // Requests are ignored where dynamic resolution is unsupported, and the surface then keeps its
    // present textures and size.
    if (surface != nullptr && device != nullptr && GetGraphicsCaps().supportsDynamicResolution)
        ScaleSurfaceTextures(*device, *AsMetalSurface(surface), scaleX, scaleY);
}
