// Reading rendered pixels back on the Metal device: a rectangle of the current target into a CPU
// image, of the back buffer into RGBA bytes, and of the current target into a render texture (the
// grab pass). Each ends the open pass and makes the pass that follows load what is there.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalFormats.h"
#include "Runtime/GfxDevice/metal/MetalMemorylessDepthHooks.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Shared by the two readers of a framebuffer-only texture. GrabIntoRenderTexture gives up
    // before it touches the pass, while ReadSurfacePixels logs this and still returns its zeroed
    // image.
    const char* const kWriteOnlyBackbuffer =
        "Metal: Cannot read pixels from write-only backbuffer. Uncheck 'Metal "
        "Write-Only Backbuffer' in PlayerSettings.";
    // Bit in a surface's flags. ReadbackImage refuses a colour source that has it, and
    // GrabNeedsDepthStore refuses a grab whose depth surface has it.
    constexpr uint32_t kSurfaceContentsNotKept = 0x2000;
    constexpr int32_t kTexFormatRGBA32Bytes = 4;

    // A function-local static is built on first use, so hooks can be set during static
    // initialisation without depending on the order of translation units.
    MetalMemorylessDepthHooks& MemorylessDepthHooks()
    {
        static MetalMemorylessDepthHooks hooks;
        return hooks;
    }

    // A multisampled surface has a second texture with one value per pixel, and that is the one a
    // copy can read. The result refers into the surface, so callers take their own Ref before
    // ending the pass.
    const mtl::Ref<mtl::Texture>& SurfaceTexture(const RenderSurfaceMetal& surface)
    {
        return surface.resolvedTexture ? surface.resolvedTexture : surface.texture;
    }

    // Swaps rows in place from the outside in. With 5 rows it swaps 0 with 4 and 1 with 3 and
    // leaves row 2; with height 0, bottom starts at -1 and nothing runs.
    void FlipRows(const ImageReference& image)
    {
        std::vector<uint8_t> row(static_cast<size_t>(std::max(image.rowBytes, 0)));
        for (int top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom)
        {
            std::memcpy(row.data(), image.GetRow(top), row.size());
            std::memcpy(image.GetRow(top), image.GetRow(bottom), row.size());
            std::memcpy(image.GetRow(bottom), row.data(), row.size());
        }
    }
}

// Replaces the whole set at once. Either function pointer may be null, as GrabNeedsDepthStore
// tests each before calling it.
void SetMetalMemorylessDepthHooks(const MetalMemorylessDepthHooks& hooks)
{
    MemorylessDepthHooks() = hooks;
}

const MetalMemorylessDepthHooks& GetMetalMemorylessDepthHooks()
{
    return MemorylessDepthHooks();
}

// The load action exists twice, on the surface object and in the pass's target setup, and both are
// set so that they agree. Callers run this before ending the pass; otherwise the pass that resumes
// could clear what was drawn so far.
void GfxDeviceMetal::KeepTargetContents()
{
    GfxRenderTargetSetup& targets = m_Context.GetPass().targets;
    if (targets.colorCount > 0 && targets.colors[0] != nullptr)
        targets.colors[0]->loadAction = 0;
    if (targets.depthSurface != nullptr)
        targets.depthSurface->loadAction = 0;
    targets.colorLoadActions[0] = 0;
    targets.depthLoadAction = 0;
}

// Returns an image whose memory the caller must release with delete[], even when the read was
// refused or the rectangle is empty. Rows keep the texture's own order, so ReadSurfaceIntoImage
// flips them afterwards while GrabThroughCPU does not.
ImageReference GfxDeviceMetal::ReadSurfacePixels(RenderSurfaceBase& surface, int x, int y, int width, int height)
{
    KeepTargetContents();
    const mtl::Ref<mtl::Texture> texture = SurfaceTexture(*AsMetalSurface(&surface));
    EndCurrentRenderPass(true);
    const int format = texture ? GetTextureFormatForMetal(texture->pixelFormat()) : 0;
    const int64_t rowBytes = width > 0 ? GetRowSizeFromWidthAndFormat(width, format) : 0;
    // Negative sizes are clamped before the cast, since as size_t they would wrap to huge values.
    // The allocation below has at least one byte, so there is a pointer to delete in each case.
    const size_t bytes = static_cast<size_t>(std::max<int64_t>(rowBytes, 0)) * static_cast<size_t>(std::max(height, 0));
    // Zeroed, so that a refused read hands on no stale memory.
    uint8_t* pixels = new uint8_t[std::max<size_t>(bytes, 1)]();
    const ImageReference result(std::max(width, 0), std::max(height, 0), static_cast<int32_t>(rowBytes), format,
        pixels);
    if (!texture || bytes == 0)
        return result;
    mtl::Ref<mtl::Texture> readable = texture;
    // The CPU cannot map private storage, so the GPU first copies the texture into a clone and the
    // bytes are taken from that.
    if (texture->storageMode() == mtl::kStorageModePrivate)
    {
        readable = CloneMetalTexture(texture, 0, 0);
        CopyNativeTexture(texture, readable);
    }
    // getBytes does not wait for the GPU. The rendering and the copy above have to be submitted
    // before it is called, so this commit cannot move below it.
    m_Context.Commit(2);
    // Turns a y counted from the bottom into one counted from the top. On a surface 1080 high, y
    // 100 with height 200 becomes 780. A rectangle that reaches past the top gives a negative y,
    // which the test below rejects before the unsigned casts.
    if (!GetInvertProjectionMatrix())
        y = static_cast<int>(surface.height) - y - height;
    if (texture->isFramebufferOnly())
        LUDEX_LOG_ERROR("%s", kWriteOnlyBackbuffer);
    else if (readable && x >= 0 && y >= 0)
    {
        mtl::Region region;
        region.x = static_cast<uint64_t>(x);
        region.y = static_cast<uint64_t>(y);
        region.width = static_cast<uint64_t>(width);
        region.height = static_cast<uint64_t>(height);
        const int face = m_Context.GetPass().targets.cubeFace;
        // A cube target is read from the face being rendered, passed as the slice together with
        // the size of one image. Other surfaces, and a cubeFace of -1, read slice 0.
        const bool cubeFace = surface.dimension == 4 && face != -1;
        readable->getBytes(pixels, static_cast<uint64_t>(rowBytes), cubeFace ? bytes : 0, region, 0,
            cubeFace ? static_cast<uint64_t>(face) : 0);
    }
    // Only the temporary clone goes back to the pool; the surface's own texture must stay with the
    // surface.
    if (readable != texture && mtl::IsOSVersionAtLeast(10, 0))
        GetHeapPool().ReleaseTexture(readable);
    return result;
}

// Converts a read rectangle into the destination's format and frees the intermediate image on each
// path. An empty rectangle or an unknown source format leaves the destination untouched, and a
// failed conversion is logged.
void GfxDeviceMetal::ReadSurfaceIntoImage(const ImageReference& destination, RenderSurfaceBase& surface, int x, int y,
    int width, int height)
{
    const ImageReference read = ReadSurfacePixels(surface, x, y, width, height);
    FlipRows(read);
    if (read.width > 0 && read.height > 0 && read.format != 0 && !ConvertImage(read, destination))
        LUDEX_LOG_ERROR("ReadbackImage: no conversion into texture format %d", destination.format);
    delete[] read.image;
}

// False comes from the checks up front, made before the pass is touched. Past them the pass is
// ended and the call returns true.
bool GfxDeviceMetal::ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY)
{
    const GfxRenderTargetSetup& targets = m_Context.GetPass().targets;
    RenderSurfaceBase* source = targets.colorCount > 0 ? targets.colors[0] : nullptr;
    if (source == nullptr)
        return false;
    if (x < 0 || y < 0 || width < 0 || height < 0 || x + width > source->width || y + height > source->height)
    {
        LUDEX_LOG_ERROR("Reading pixels out of bounds of the current active render texture");
        return false;
    }
    const int32_t pixelBytes = GetBytesPerPixelOfTextureFormat(image.format);
    // The row size is computed in 64 bits, so a very wide image cannot overflow the product and
    // slip past the comparison.
    if (image.image == nullptr || destX < 0 || destY < 0 || destX + width > image.width ||
        destY + height > image.height || int64_t(image.rowBytes) < int64_t(image.width) * pixelBytes)
    {
        LUDEX_LOG_ERROR("ReadbackImage: the destination cannot take %dx%d pixels at (%d, %d)", width, height, destX,
            destY);
        return false;
    }
    if (source->flags & kSurfaceContentsNotKept)
        return false;
    KeepTargetContents();
    // A window onto the caller's image that keeps its rowBytes, so the pixels around the rectangle
    // are left alone. For a 4-byte format, destX 8 and destY 2 start 32 bytes into row 2.
    const ImageReference view(width, height, image.rowBytes, image.format,
        image.GetRow(destY) + GetRowSizeFromWidthAndFormat(destX, image.format));
    ReadSurfaceIntoImage(view, *source, x, y, width, height);
    return true;
}

// The output is tightly packed: 100 pixels take 400 bytes per row, and the caller provides width *
// height * 4 bytes. A null pointer is accepted when the rectangle is empty.
bool GfxDeviceMetal::ReadbackImageNative(int x, int y, int width, int height, uint8_t* rgbaPixels)
{
    if (width < 0 || height < 0 || (rgbaPixels == nullptr && width > 0 && height > 0))
        return false;
    // Has to come before the read, because ReadSurfacePixels marks and ends whichever pass is
    // current.
    SetDisplayBackBuffer();
    const ImageReference destination(width, height, width * kTexFormatRGBA32Bytes, kTexFormatRGBA32, rgbaPixels);
    ReadSurfaceIntoImage(destination, GetMetalBackBufferColor(), x, y, width, height);
    return true;
}

// Ending the pass for a grab means storing depth and loading it again afterwards, which a depth
// surface without kept contents cannot do. True tells the caller to drop the grab.
// disallowAutomatic is called whether or not the mode is forced.
bool GfxDeviceMetal::GrabNeedsDepthStore()
{
    const RenderSurfaceBase* depth = m_Context.GetPass().targets.depthSurface;
    if (depth == nullptr || (depth->flags & kSurfaceContentsNotKept) == 0)
        return false;
    const MetalMemorylessDepthHooks& hooks = GetMetalMemorylessDepthHooks();
    if (hooks.isForced != nullptr && hooks.isForced())
        LUDEX_LOG_WARNING(
            "Metal: Cannot grab pixels into RenderTexture if current render target is framebuffer with "
            "memoryless depth, because this would require depth store (In PlayerSettings change "
            "Memoryless Depth to 'Unused' or 'Automatic')");
    if (hooks.disallowAutomatic != nullptr)
        hooks.disallowAutomatic();
    return true;
}

// Runs while the pass is still open, since deferred store actions are settled when its encoder
// ends. Without them the actions were fixed at the start of the pass, and a warning is all that is
// left to give.
void GfxDeviceMetal::StoreGrabbedTargets(const RenderSurfaceBase& source)
{
    const GraphicsCapsMetal& caps = GetCapsMetal(GetGraphicsCaps());
    GfxRenderTargetSetup& targets = m_Context.GetPass().targets;
    if (caps.useDeferredStoreActions)
    {
        // One sample gives 0. Four samples give 2 where store-and-resolve is supported, and
        // otherwise 1, which resolves without keeping the samples. The source's count serves all
        // attachments because a Metal pass uses one sample count throughout.
        const uint8_t color = source.samples <= 1 ? 0 : (caps.hasStoreAndResolve ? 2 : 1);
        for (uint32_t i = 0; i < targets.colorCount && i < kMaxSupportedRenderTargets; ++i)
        {
            targets.colorStoreActions[i] = color;
            if (targets.colors[i] != nullptr)
                targets.colors[i]->storeAction = color;
        }
        targets.depthStoreAction = 0;
        if (targets.depthSurface != nullptr)
            targets.depthSurface->storeAction = 0;
    }
    else if (source.samples > 1 && !caps.hasStoreAndResolve)
        LUDEX_LOG_WARNING(
            "Metal: GrabPass was requested with MSAA RenderTarget and "
            "MTLStoreActionStoreAndMultisampleResolve not supported.\nThis will result in MSAA rt being "
            "resolved but not stored, hence rendering to it after GrabPass will be broken.");
}

// The fallback for differing formats that the direct copy cannot take: read back, convert in
// memory, upload to the destination's level 0.
void GfxDeviceMetal::GrabThroughCPU(RenderSurfaceBase& source, RenderSurfaceMetal& destination, int x, int y, int width,
    int height)
{
    // Into the destination's own layout (four half floats for the usual float target).
    const mtl::Ref<mtl::Texture> written = destination.texture;
    const int32_t format = GetTextureFormatForMetal(written->pixelFormat());
    const int32_t rowBytes = static_cast<int32_t>(GetRowSizeFromWidthAndFormat(width, format));
    if (format == 0 || rowBytes <= 0)
        return;
    const ImageReference read = ReadSurfacePixels(source, x, y, width, height);
    std::vector<uint8_t> converted(static_cast<size_t>(rowBytes) * static_cast<size_t>(height));
    const ImageReference image(width, height, rowBytes, format, converted.data());
    const bool done = read.format != 0 && ConvertImage(read, image);
    // Freed before the result is tested, so a failed conversion does not leak the image.
    delete[] read.image;
    if (!done)
        return;
    mtl::Region region;
    region.width = static_cast<uint64_t>(width);
    region.height = static_cast<uint64_t>(height);
    const uint64_t imageBytes = static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(height);
    // Shared or managed textures take bytes straight from the CPU. Private ones need the detour
    // through a clone below.
    if (written->storageMode() != mtl::kStorageModePrivate)
    {
        written->replaceRegion(region, 0, 0, converted.data(), static_cast<uint64_t>(rowBytes), imageBytes);
        return;
    }
    const mtl::Ref<mtl::Texture> shared = CloneMetalTexture(written, 0, 0);
    if (!shared)
        return;
    shared->replaceRegion(region, 0, 0, converted.data(), static_cast<uint64_t>(rowBytes), imageBytes);
    CopyNativeTexture(shared, written);
    // If the registry still holds the texture just written, the clone replaces it in both the
    // entry and the surface, which must keep naming the same texture. Otherwise the destination
    // stays with the written texture, which already received the copy.
    MetalTextureEntry* entry = FindMetalTextureEntry(destination.textureID);
    if (entry == nullptr || entry->texture != written)
        return;
    if (mtl::IsOSVersionAtLeast(10, 0))
        GetHeapPool().ReleaseTexture(written);
    entry->texture = shared;
    destination.texture = shared;
}

// Three routes: a blit for equal formats, CopyTexture for a whole target in a supported colour
// format, and the CPU for the rest. The checks come first, so a refused grab leaves the open pass
// as it was.
void GfxDeviceMetal::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int x, int y, int width,
    int height)
{
    const GfxRenderTargetSetup& targets = m_Context.GetPass().targets;
    RenderSurfaceBase* source = targets.colorCount > 0 ? targets.colors[0] : nullptr;
    RenderSurfaceMetal* destination = AsMetalSurface(color.object);
    if (source == nullptr || destination == nullptr || !destination->texture || width <= 0 || height <= 0 || x < 0 ||
        y < 0)
        return;
    const mtl::Ref<mtl::Texture> read = SurfaceTexture(*AsMetalSurface(source));
    const mtl::Ref<mtl::Texture> written = destination->texture;
    if (!read)
        return;
    if (read->isFramebufferOnly())
    {
        LUDEX_LOG_ERROR("%s", kWriteOnlyBackbuffer);
        return;
    }
    if (GrabNeedsDepthStore())
        return;
    // These two calls must precede each route, as all of them end the pass and its load and store
    // actions have to be set by then.
    KeepTargetContents();
    StoreGrabbedTargets(*source);
    if (read->pixelFormat() == written->pixelFormat())
    {
        // Metal allows one open encoder per command buffer, so the render encoder must close
        // before the blit encoder starts.
        EndCurrentRenderPass(true);
        mtl::Region region;
        region.x = static_cast<uint64_t>(x);
        // Bottom-based y to top-based: in a texture 720 high, y 100 with height 200 starts at row
        // 420. The signed 64-bit arithmetic lets a too tall rectangle go negative and be clamped
        // to 0 instead of wrapping.
        region.y = static_cast<uint64_t>(std::max<int64_t>(int64_t(read->height()) - y - height, 0));
        region.width = static_cast<uint64_t>(width);
        region.height = static_cast<uint64_t>(height);
        m_Context.GetBlitEncoder()->copyFromTexture(read, 0, 0, region, written, 0, 0, 0, 0, 0);
        m_Context.EndBlitEncoder();
    }
    else if (x == 0 && y == 0 && IsMetalCopyColorFormat(written->pixelFormat()) &&
        written->width() == uint64_t(width) && written->height() == uint64_t(height))
        CopyTexture(source->textureID, destination->textureID);
    else
        GrabThroughCPU(*source, *destination, x, y, width, height);
    EndCurrentRenderPass(true);
    // The next pass that renders into the destination must load the grabbed pixels, not clear
    // them.
    destination->loadAction = 0;
}

// The graphics-job device reads nothing back.
bool GfxDeviceMetalBase::ReadbackImageNative(int, int, int, int, uint8_t*)
{
    return false;
}

bool GfxDeviceMetalBase::ReadbackImage(ImageReference&, int, int, int, int, int, int)
{
    return false;
}

// Leaves the destination and the open pass unchanged.
void GfxDeviceMetalBase::GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int, int, int, int) {}
