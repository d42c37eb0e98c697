// Texture copies, mip generation and debug names on the Metal device. Copies run on blit encoders
// of the main command buffer once the open render pass has ended; pairs that cannot be blitted are
// drawn with the final-blit pipeline.
#include <algorithm>
#include <string>
#include <utility>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalFinalBlit.h"
#include "Runtime/GfxDevice/metal/MetalFormats.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Surfaces that carry this flag bit keep whatever label they have: SetRenderSurfaceName tests
    // it and returns early.
    constexpr uint32_t kSurfaceUnnamed = 0x40;

    // The copy-by-drawing resources, made on first use and kept until exit.
    FinalBlitResources& CopyBlitResources()
    {
        // A function-local static is built on the first call, so a run that never copies by
        // drawing never creates these resources. Each later call gets the same object.
        static FinalBlitResources resources;
        return resources;
    }

    // Extent of one mip, never smaller than a compression block: a width of 64 at mip 5 shifts
    // down to 2, and with 4-texel blocks the result is 4.
    uint32_t SourceLevelSize(uint64_t size, uint32_t mip, uint32_t block)
    {
        return std::max(static_cast<uint32_t>(size >> mip), block);
    }

    // True when the region leaves part of the mip out.
    bool IsSubRegion(const mtl::Texture& texture, uint32_t mip, uint32_t x, uint32_t y, uint32_t width, uint32_t height)
    {
        // A shift can reach zero on the short side of a texture, but a mip is at least one texel:
        // a width of 100 at mip 7 gives 0 and is raised to 1.
        const uint64_t mipWidth = std::max<uint64_t>(texture.width() >> mip, 1);
        const uint64_t mipHeight = std::max<uint64_t>(texture.height() >> mip, 1);
        // A region at the origin that is as large as the mip or larger counts as whole. For a
        // 16x16 mip, 16x16 at (0, 0) returns false and 8x16 returns true.
        return x != 0 || y != 0 || width < mipWidth || height < mipHeight;
    }

    // Either texture may be empty and is then skipped, but name must not be null because it goes
    // straight into a std::string; the callers check that first. "Shadow" on a multisampled
    // texture gives "Shadow MSAA" and "Shadow MSAA resolved".
    void LabelTexture(const mtl::Ref<mtl::Texture>& texture, const mtl::Ref<mtl::Texture>& resolved, const char* name,
        bool multisampled)
    {
        const std::string label = std::string(name) + (multisampled ? " MSAA" : "");
        if (texture)
            texture->setLabel(label);
        if (resolved)
            resolved->setLabel(label + " resolved");
    }
}

void GfxDeviceMetalBase::OptimizeContentsForGPUAccess(const mtl::Ref<mtl::Texture>& texture)
{
    if (!GetCapsMetal(GetGraphicsCaps()).hasOptimizeContentsForGPUAccess || !texture)
        return;
    // A command buffer has one open encoder at a time, so the render pass has to end before a blit
    // encoder can be made.
    EndCurrentRenderPass(true);
    if (!mtl::IsOSVersionAtLeast(12, 0))
        return;
    m_Context.GetBlitEncoder()->optimizeContentsForGPUAccess(texture);
    m_Context.EndBlitEncoder();
}

void GfxDeviceMetal::GenerateRenderTextureMips(RenderSurfaceBase* surface)
{
    RenderSurfaceMetal* metal = AsMetalSurface(surface);
    // Only surfaces created with mips have levels to fill, and generating them for a texture
    // without any is a Metal validation error.
    if (metal == nullptr || (surface->flags & kSurfaceCreateMipmap) == 0 || !metal->texture)
        return;
    EndCurrentRenderPass(true);
    // Metal fills the lower levels from level 0, so whatever was drawn there must be in an ended
    // pass by now.
    m_Context.GetBlitEncoder()->generateMipmapsForTexture(metal->texture);
    m_Context.EndBlitEncoder();
}

void GfxDeviceMetal::CopyTexture(TextureID source, TextureID destination)
{
    TextureCopyPair pair = MakeTextureCopyPair(source, destination, false);
    if (!pair.source || !pair.destination)
        return CopyTexturePair(pair, MetalTextureCopyRange());  // ends the open pass all the same
    // A whole-texture copy: every slice and mip the pair allows. The extents are those of mip 0,
    // and CopyTexturePair halves them for each further mip.
    MetalTextureCopyRange range;
    range.sliceCount = pair.sliceCount;
    range.mipCount = pair.mipCount;
    range.width = static_cast<uint32_t>(pair.source->width());
    range.height = static_cast<uint32_t>(pair.source->height());
    range.depth = static_cast<uint32_t>(pair.source->depth());
    CopyTexturePair(pair, range);
}

void GfxDeviceMetal::CopyTextureElement(TextureID source, int sourceElement, int sourceMip, TextureID destination,
    int destinationElement, int destinationMip)
{
    TextureCopyPair pair = MakeTextureCopyPair(source, destination, false);
    if (!pair.source || !pair.destination)
        return CopyTexturePair(pair, MetalTextureCopyRange());
    // Negative indices must be turned away before the casts below, where -1 would become
    // 4294967295. Unlike the missing-texture case above, this return leaves the open pass running.
    if (sourceElement < 0 || sourceMip < 0 || destinationElement < 0 || destinationMip < 0)
        return;
    MetalTextureCopyRange range;
    range.sourceSlice = static_cast<uint32_t>(sourceElement);
    range.sourceMip = static_cast<uint32_t>(sourceMip);
    range.destinationSlice = static_cast<uint32_t>(destinationElement);
    range.destinationMip = static_cast<uint32_t>(destinationMip);
    // CopyTexturePair shifts the extents by a counter that starts at 0 for the first copied mip,
    // so they must already be those of sourceMip and not of the full texture.
    range.width = SourceLevelSize(pair.source->width(), range.sourceMip, pair.blockDimension);
    range.height = SourceLevelSize(pair.source->height(), range.sourceMip, pair.blockDimension);
    range.depth = static_cast<uint32_t>(pair.source->depth());
    CopyTexturePair(pair, range);
}

void GfxDeviceMetal::CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int sourceX, int sourceY,
    int width, int height, TextureID destination, int destinationElement, int destinationMip, int destinationX,
    int destinationY)
{
    TextureCopyPair pair = MakeTextureCopyPair(source, destination, true);
    if (!pair.source || !pair.destination)
        return CopyTexturePair(pair, MetalTextureCopyRange());
    // One minimum over all ten signed arguments: a single negative one drops the copy before the
    // casts to unsigned.
    if (std::min({sourceElement, sourceMip, sourceX, sourceY, width, height, destinationElement, destinationMip,
            destinationX, destinationY}) < 0)
        return;
    MetalTextureCopyRange range;
    range.sourceSlice = static_cast<uint32_t>(sourceElement);
    range.sourceMip = static_cast<uint32_t>(sourceMip);
    range.sourceX = static_cast<uint32_t>(sourceX);
    range.sourceY = static_cast<uint32_t>(sourceY);
    range.destinationSlice = static_cast<uint32_t>(destinationElement);
    range.destinationMip = static_cast<uint32_t>(destinationMip);
    range.destinationX = static_cast<uint32_t>(destinationX);
    range.destinationY = static_cast<uint32_t>(destinationY);
    range.width = static_cast<uint32_t>(width);
    range.height = static_cast<uint32_t>(height);
    // The element of a volume is its depth slice.
    if (pair.source->textureType() == mtl::kTextureType3D)
        std::swap(range.sourceSlice, range.sourceZ);
    // Each side is converted by its own type, so a 2D slice can go into a volume and the reverse.
    // For destination element 5 of a volume, the 5 moves from destinationSlice to destinationZ.
    if (pair.destination->textureType() == mtl::kTextureType3D)
        std::swap(range.destinationSlice, range.destinationZ);
    CopyTexturePair(pair, range);
}

void GfxDeviceMetal::CopyNativeTexture(const mtl::Ref<mtl::Texture>& source, const mtl::Ref<mtl::Texture>& destination)
{
    TextureCopyPair pair = MakeTextureCopyPair(source, destination, false);
    if (!pair.source || !pair.destination)
        return CopyTexturePair(pair, MetalTextureCopyRange());  // ends the open pass all the same
    // The same whole-texture range as in CopyTexture, with the extents of mip 0.
    MetalTextureCopyRange range;
    range.sliceCount = pair.sliceCount;
    range.mipCount = pair.mipCount;
    range.width = static_cast<uint32_t>(source->width());
    range.height = static_cast<uint32_t>(source->height());
    range.depth = static_cast<uint32_t>(source->depth());
    CopyTexturePair(pair, range);
}

namespace
{
    // The destination with the usage added, filled with its contents and put in its place under
    // the id (no id: only for this copy).
    mtl::Ref<mtl::Texture> WidenTextureUsage(MetalContext& context, const mtl::Ref<mtl::Texture>& texture,
        uint64_t usage, TextureID id)
    {
        // Metal fixes the usage of a texture when it is created, so a missing bit can only be
        // added by making a new texture. All requested bits must be present to keep the old one.
        if ((texture->usage() & usage) == usage)
            return texture;
        mtl::Ref<mtl::Texture> widened = CloneMetalTexture(texture, usage, -1);
        // If the clone cannot be made, the caller goes on with the unwidened texture and gets no
        // signal.
        if (!widened)
            return texture;
        // The clone starts without the old contents. They must be copied over because the copy
        // that follows may touch only one slice, mip or rectangle.
        CopyAllMetalTextureLevels(*context.GetBlitEncoder().get(), texture, widened);
        context.EndBlitEncoder();
        // With an id, later users of that id get the clone. Without one, the clone lives only as
        // long as the caller's reference.
        if (id != 0)
            ReplaceMetalTexture(id, texture, widened);
        return widened;
    }

    // The number of slices a view must span to show the whole texture: the array length for
    // arrays, the six faces for a cube, and one for the remaining types.
    uint64_t ViewSliceCount(const mtl::Texture& texture)
    {
        const uint64_t type = texture.textureType();
        if (type == 1 || type == mtl::kTextureType2DArray)
            return texture.arrayLength();
        return type == mtl::kTextureTypeCube ? 6 : 1;
    }
}

void GfxDeviceMetal::CopyTexturePair(TextureCopyPair& pair, const MetalTextureCopyRange& range)
{
    // This comes before the check for missing textures, so even a copy that does nothing ends the
    // open pass. The callers rely on it when they pass an incomplete pair with an empty range.
    EndCurrentRenderPass(true);
    if (!pair.source || !pair.destination)
        return;
    if (!pair.viewCompatible)
    {
        const bool plain = pair.source->textureType() == mtl::kTextureType2D && range.sourceX == 0 &&
            range.sourceY == 0 && range.sourceZ == 0;
        mtl::Ref<mtl::Texture> source = pair.source;
        if (!plain)
        {
            // The source clone gets id 0 because it is only read here. The destination clone must
            // replace the texture under its id, or the drawn result would land in a texture nobody
            // else looks at.
            source = WidenTextureUsage(m_Context, pair.source, kMetalTextureUsagePixelFormatView, 0);
            pair.destination = WidenTextureUsage(m_Context, pair.destination, mtl::kTextureUsageRenderTarget,
                pair.destinationID);
        }
        FinalBlitResources& blit = CopyBlitResources();
        // The pipeline is made for the destination as it stands now, so this has to follow the
        // possible swap above.
        EnsureFinalBlitPipeline(blit, pair.destination);
        for (uint32_t slice = 0; slice < range.sliceCount; ++slice)
            for (uint32_t mip = 0; mip < range.mipCount; ++mip)
                FinalBlitTexture(blit, *this, source, range.sourceSlice + slice, range.sourceMip + mip,
                    range.destinationSlice + slice, range.destinationMip + mip, false);
        return;
    }
    mtl::Ref<mtl::Texture> target = pair.destination;
    // Metal blits need matching pixel formats. When they differ but can be viewed as each other,
    // the destination is written through a view in the source's format, which moves the bits
    // without converting them.
    if (pair.source->pixelFormat() != pair.destination->pixelFormat())
    {
        pair.destination = WidenTextureUsage(m_Context, pair.destination, kMetalTextureUsagePixelFormatView,
            pair.destinationID);
        mtl::Range levels, slices;
        levels.length = pair.mipCount;
        slices.length = ViewSliceCount(*pair.destination.get());
        target = pair.destination->newTextureViewWithPixelFormat(pair.source->pixelFormat(),
            pair.destination->textureType(), levels, slices);
        // Without a view nothing is copied, though a widened destination stays in place under its
        // id.
        if (!target)
            return;
    }
    // These references are taken after the destination may have been swapped, and they name the
    // textures themselves. The format checks below thus see the destination's own format, not that
    // of the view.
    const mtl::Texture& from = *pair.source.get();
    const mtl::Texture& into = *pair.destination.get();
    // PVRTC data can only be copied a whole mip at a time. Each side is tested against its own
    // mip, since a region that covers the source mip may be just a corner of the destination's.
    if ((IsMetalPVRTCFormat(from.pixelFormat()) &&
            IsSubRegion(from, range.sourceMip, range.sourceX, range.sourceY, range.width, range.height)) ||
        (IsMetalPVRTCFormat(into.pixelFormat()) &&
            IsSubRegion(into, range.destinationMip, range.destinationX, range.destinationY, range.width, range.height)))
    {
        ConsolePrintf(
            "Metal: CopyTexture cannot be used with a subregion of a texture that has a PVRTC pixel format\n");
        return;
    }
    // The counts are unsigned, so the subtraction is guarded: starting at mip 5 of a 3-level
    // texture would wrap to a huge number instead of giving 0.
    const uint64_t sourceMips = from.mipmapLevelCount() > range.sourceMip
        ? from.mipmapLevelCount() - range.sourceMip
        : 0;
    const uint64_t destinationMips = into.mipmapLevelCount() > range.destinationMip
        ? into.mipmapLevelCount() - range.destinationMip
        : 0;
    // The shortest chain wins. With 10 mips asked for, 10 left in the source and a destination of
    // 8 levels entered at mip 2, 6 are copied. With 0 the loop below does nothing.
    const uint32_t mips = static_cast<uint32_t>(std::min<uint64_t>({range.mipCount, sourceMips, destinationMips}));
    const uint32_t block = std::max(pair.blockDimension, 1u);
    mtl::Ref<mtl::BlitCommandEncoder> encoder = m_Context.GetBlitEncoder();
    for (uint32_t slice = 0; slice < range.sliceCount; ++slice)
        for (uint32_t mip = 0; mip < mips; ++mip)
        {
            mtl::Region region;
            // Origins shrink with the mips just as the extents do: x = 32 at the first mip is 8
            // two mips further down.
            region.x = range.sourceX >> mip;
            region.y = range.sourceY >> mip;
            region.z = range.sourceZ >> mip;
            // Small mips of a compressed texture still occupy a whole block: a width of 64 is 2 at
            // the fifth step down and is raised to 4 for 4-texel blocks. Depth has no blocks, so
            // its floor is 1.
            region.width = std::max(range.width >> mip, block);
            region.height = std::max(range.height >> mip, block);
            region.depth = std::max(range.depth >> mip, 1u);
            encoder->copyFromTexture(pair.source, range.sourceSlice + slice, range.sourceMip + mip, region, target,
                range.destinationSlice + slice, range.destinationMip + mip, range.destinationX >> mip,
                range.destinationY >> mip, range.destinationZ >> mip);
        }
    m_Context.EndBlitEncoder();
}

void GfxDeviceMetal::SetTextureName(TextureID id, const char* name)
{
    const MetalTextureEntry* entry = FindMetalTextureEntry(id);
    if (entry == nullptr || name == nullptr || !entry->texture)
        return;
    LabelTexture(entry->texture, entry->resolvedTexture, name, entry->texture->sampleCount() > 1);
}

void GfxDeviceMetal::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    if (surface == nullptr || name == nullptr || (surface->flags & kSurfaceUnnamed) != 0)
        return;
    const RenderSurfaceMetal& metal = *AsMetalSurface(surface);
    const bool multisampled = surface->samples > 1;
    LabelTexture(metal.texture, metal.resolvedTexture, name, multisampled);
    // Depth surfaces may keep stencil in textures of their own, which get the same label as the
    // depth textures.
    if (const RenderSurfaceMetalDepth* depth = AsMetalDepth(surface))
        LabelTexture(depth->stencilTexture, depth->resolvedStencilTexture, name, multisampled);
}

void GfxDeviceMetal::SetGpuProgramName(GpuProgram* program, const char* name)
{
    GpuProgramMetal* metal = static_cast<GpuProgramMetal*>(program);
    if (metal == nullptr || metal->GetStage() == 0)
        return;
    metal->SetName(name);
    // The patch kernel is a separate object with its own label, set only where the device supports
    // function labels. A null name becomes an empty label.
    if (metal->GetPatchKernel() && GetCapsMetal(GetGraphicsCaps()).hasFunctionLabels)
        metal->GetPatchKernel()->setLabel(name != nullptr ? name : "");
}
