/*
 * Copies whole textures, single elements, single mips or rectangles between textures on the
 * graphics device, and repeats the copy on the CPU pixels where both sides have them and their
 * layouts allow it. A copy runs the shared checks first, which also create render textures, then
 * moves the CPU bytes and last issues the device call. The element copy loops over the mip copy,
 * and the mip and region copies find CPU pixels through one lookup that yields a pointer, the
 * bytes left from there and a format. Conversion works differently: the source is drawn into a
 * pooled render texture of the destination's format, which the device then copies across.
 */
#include "Runtime/Graphics/CopyTexture.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/LayeredTextures.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Video/BaseWebCamTexture.h"

namespace
{
    // The sRGB variant is chosen when the project renders in linear space and the texture's own
    // colour space is 1; in any other active colour space the flag is ignored.
    GraphicsFormat Texture2DGraphicsFormat(const Texture2D& texture)
    {
        const bool srgb = GetActiveColorSpace() == kColorSpaceLinear && texture.GetColorSpace() == 1;
        return GetTextureGraphicsFormat(texture.GetTextureFormat(), srgb);
    }

    // A stored graphics format through its texture format, as for 2D textures; kept as stored when it
    // has no texture format: format 0 would give every mip a size of 0, so a CPU copy of such an array or
    // volume would copy nothing and still report success.
    GraphicsFormat LayeredGraphicsFormat(const Texture& texture, GraphicsFormat stored)
    {
        const TextureFormat format = TextureFormat(GetTextureFormat(stored));
        const bool srgb = GetActiveColorSpace() == kColorSpaceLinear && texture.GetColorSpace() == 1;
        // Both lookups can give 0, the first for a missing texture format and the second for a
        // missing graphics format, and either one falls back to the stored value.
        const GraphicsFormat converted = format != 0 ? GetTextureGraphicsFormat(format, srgb) : 0;
        return converted != 0 ? converted : stored;
    }

    // Nulls are rejected before anything is dereferenced. Render textures are then created on
    // demand, so a call that fails a later check may still have created them. This has to come
    // before the callers compare sizes or texture IDs, which need the device resource to exist.
    bool CheckCopyTextureTargets(Texture* source, Texture* destination)
    {
        if (source == nullptr)
        {
            LUDEX_LOG_ERROR("Graphics.CopyTexture called with null source texture");
            return false;
        }
        if (destination == nullptr)
        {
            LUDEX_LOG_ERROR("Graphics.CopyTexture called with null destination texture");
            return false;
        }
        // Both the result of Create and IsCreated must agree before the texture counts as usable.
        if (RenderTexture* rt = dynamic_ludex_cast<RenderTexture>(source))
            if (!rt->Create(false) || !rt->IsCreated())
            {
                LUDEX_LOG_ERROR_OBJECT(source->GetInstanceID(),
                    "Graphics.CopyTexture source render texture could not be created.");
                return false;
            }
        if (RenderTexture* rt = dynamic_ludex_cast<RenderTexture>(destination))
            if (!rt->Create(false) || !rt->IsCreated())
            {
                LUDEX_LOG_ERROR_OBJECT(destination->GetInstanceID(),
                    "Graphics.CopyTexture destination render texture could not be created.");
                return false;
            }
        return true;
    }

    // Indices are zero based and must be below the mip and layer counts, so a texture with 4 mips
    // accepts 0 to 3. The checks log the first problem found and stop. Callers rely on this for
    // the later shifts and offsets, which assume non-negative mips and elements.
    bool ValidateCopyTextureElement(Texture* source, int sourceElement, int sourceMip, Texture* destination,
        int destinationElement, int destinationMip)
    {
        if (!CheckCopyTextureTargets(source, destination))
            return false;
        if (sourceMip < 0 || sourceMip >= source->GetMipmapCount())
        {
            LUDEX_LOG_ERROR_OBJECT(source->GetInstanceID(),
                "Graphics.CopyTexture called with invalid source mip level (got %i, have %i mips)", sourceMip,
                source->GetMipmapCount());
            return false;
        }
        if (destinationMip < 0 || destinationMip >= destination->GetMipmapCount())
        {
            LUDEX_LOG_ERROR_OBJECT(destination->GetInstanceID(),
                "Graphics.CopyTexture called with invalid destination mip level (got %i, have %i mips)", destinationMip,
                destination->GetMipmapCount());
            return false;
        }
        if (sourceElement < 0 || sourceElement >= source->GetLayerCount())
        {
            LUDEX_LOG_ERROR_OBJECT(source->GetInstanceID(),
                "Graphics.CopyTexture called with invalid source element index (got %i, have %i elements/layers)",
                sourceElement, source->GetLayerCount());
            return false;
        }
        if (destinationElement < 0 || destinationElement >= destination->GetLayerCount())
        {
            LUDEX_LOG_ERROR_OBJECT(destination->GetInstanceID(),
                "Graphics.CopyTexture called with invalid destination element index (got %i, have %i "
                "elements/layers)",
                destinationElement, destination->GetLayerCount());
            return false;
        }
        // The comparison uses device texture IDs, not object pointers, so two objects that share
        // one device texture are caught as well. Copying between different mips or elements of one
        // texture passes.
        if (sourceMip == destinationMip && sourceElement == destinationElement &&
            source->GetTextureID() == destination->GetTextureID())
        {
            LUDEX_LOG_ERROR_OBJECT(source->GetInstanceID(),
                "Graphics.CopyTexture called with identical source and destination element (srcElement %i, srcMip "
                "%i, dstElement %i, dstMip %i).",
                sourceElement, sourceMip, destinationElement, destinationMip);
            return false;
        }
        return true;
    }

    // Halves the size once per mip and stops at 1, so a 5 pixel side gives 5, 2, 1 and then stays
    // 1, where the plain shift would give 0 at mip 3. The mip must already be validated as
    // non-negative.
    int MipExtent(int size, int mip)
    {
        return std::max(size >> mip, 1);
    }

    // Width and height are those of mip 0, while the pixel pointer must already point at the
    // requested mip. The row size comes from the mip's own width, so rows are taken as tightly
    // packed: a 16 pixel wide texture at mip 2 has rows of 4 pixels.
    ImageReference MipView(uint8_t* pixels, int width, int height, GraphicsFormat format, int mip)
    {
        const int w = MipExtent(width, mip), h = MipExtent(height, mip);
        return ImageReference(w, h, int32_t(GetGraphicsFormatRowSize(w, format)), GetTextureFormat(format), pixels);
    }

    // A camera's frame is read, never written: a webcam destination keeps no CPU copy here.
    TextureElementImage DestinationElementImage(Texture* texture, int element)
    {
        if (dynamic_ludex_cast<BaseWebCamTexture>(texture) != nullptr)
            return TextureElementImage();
        return GetTextureElementImageData(texture, element);
    }

    // Whole image rows of the view fit in the bytes available.
    bool ViewFits(const ImageReference& view, uint64_t available)
    {
        // The product is taken in 64 bits so a large image cannot wrap to a small size and pass. A
        // row size of 0 or less is refused, since it would make any height appear to fit.
        return view.rowBytes > 0 && uint64_t(view.rowBytes) * uint64_t(view.height) <= available;
    }
}

// Copies every element and mip in one go, so both textures must agree in dimension, size, layer
// count and mip count. The CPU bytes are handled before the device call, and a CPU failure returns
// early with the device texture still untouched.
bool CopyTexture(Texture* source, Texture* destination)
{
    if (!CheckCopyTextureTargets(source, destination))
        return false;
    const int id = source->GetInstanceID();
    if (source->GetDimension() != destination->GetDimension())
    {
        LUDEX_LOG_ERROR_OBJECT(id, "Graphics.CopyTexture called with mismatching texture types (src=%i dst=%i)",
            source->GetDimension(), destination->GetDimension());
        return false;
    }
    // These are the device sizes. The CPU data can have a different size, which is why the byte
    // counts are compared separately before the memcpy.
    if (source->GetGLWidth() != destination->GetGLWidth() || source->GetGLHeight() != destination->GetGLHeight() ||
        source->GetLayerCount() != destination->GetLayerCount())
    {
        LUDEX_LOG_ERROR_OBJECT(id,
            "Graphics.CopyTexture called with mismatching texture sizes (src %ix%ix%i dst %ix%ix%i)",
            source->GetGLWidth(), source->GetGLHeight(), source->GetLayerCount(), destination->GetGLWidth(),
            destination->GetGLHeight(), destination->GetLayerCount());
        return false;
    }
    if (source->GetMipmapCount() != destination->GetMipmapCount())
    {
        LUDEX_LOG_ERROR_OBJECT(id, "Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)",
            source->GetMipmapCount(), destination->GetMipmapCount());
        return false;
    }
    if (source->GetTextureID() == destination->GetTextureID())
    {
        LUDEX_LOG_ERROR_OBJECT(id,
            "Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture.");
        return false;
    }

    // These stay null unless one of the type pairs below matches with CPU pixels on both sides; a
    // null pair means that just the device copy is made.
    uint8_t* from = nullptr;
    uint8_t* to = nullptr;
    uint64_t fromSize = 0, toSize = 0;
    Texture2D* dst2D = dynamic_ludex_cast<Texture2D>(destination);
    Texture2D* src2D = dynamic_ludex_cast<Texture2D>(source);
    // A camera source has to convert its frame into the destination's texture format, so it cannot
    // use the plain memcpy below. With a destination that is not a Texture2D the code falls
    // through and makes the device copy alone.
    if (const BaseWebCamTexture* camera = dynamic_ludex_cast<BaseWebCamTexture>(source); camera && dst2D)
    {
        if (dst2D->GetSharedTextureData() != nullptr)
        {
            dst2D->UnshareTextureData();
            // The pointer is read again after unsharing because that call may replace the data
            // block; one taken earlier could point at the old block.
            SharedTextureData* d = const_cast<SharedTextureData*>(dst2D->GetSharedTextureData());
            // The limit is one image's size or the bytes really held, whichever is less. With an
            // image size of 4096 and 3000 bytes held, the camera may write 3000.
            const int64_t size = int64_t(std::min<uint64_t>(d->m_ImageSize, d->m_Data.size()));
            if (!camera->CopyPixelsTo(dst2D->GetTextureFormat(), d->m_Data.data(), size))
                return false;
        }
        GetGfxDevice().CopyTexture(source->GetTextureID(), destination->GetTextureID());
        return true;
    }
    // Either side lacking shared data leaves both pointers null, so a texture without readable
    // pixels can still be copied on the device.
    if (dst2D && src2D && dst2D->GetSharedTextureData() && src2D->GetSharedTextureData())
    {
        src2D->UnshareTextureData();
        dst2D->UnshareTextureData();
        // Both pointers are fetched after both unshare calls, so neither call can leave the
        // other's pointer stale.
        SharedTextureData* s = const_cast<SharedTextureData*>(src2D->GetSharedTextureData());
        SharedTextureData* d = const_cast<SharedTextureData*>(dst2D->GetSharedTextureData());
        from = s->m_Data.data();
        to = d->m_Data.data();
        // For 2D textures the span is the first image, again capped by the bytes held, while
        // volumes and arrays below use their whole pixel store.
        fromSize = std::min<uint64_t>(s->m_ImageSize, s->m_Data.size());
        toSize = std::min<uint64_t>(d->m_ImageSize, d->m_Data.size());
    }
    Texture3D* src3D = dynamic_ludex_cast<Texture3D>(source);
    Texture3D* dst3D = dynamic_ludex_cast<Texture3D>(destination);
    if (src3D && dst3D && src3D->GetPixelData() && dst3D->GetPixelData())
    {
        from = src3D->GetPixelData();
        to = dst3D->GetPixelData();
        fromSize = src3D->GetData().m_Pixels.size();
        toSize = dst3D->GetData().m_Pixels.size();
    }
    Texture2DArray* srcArray = dynamic_ludex_cast<Texture2DArray>(source);
    Texture2DArray* dstArray = dynamic_ludex_cast<Texture2DArray>(destination);
    if (srcArray && dstArray && srcArray->GetSlice(0) && dstArray->GetSlice(0))
    {
        // Slice 0 marks the start of the pixel store, and the size is that of the whole store, so
        // one memcpy covers all slices with their mips.
        from = srcArray->GetSlice(0);
        to = dstArray->GetSlice(0);
        fromSize = srcArray->GetData().m_Pixels.size();
        toSize = dstArray->GetData().m_Pixels.size();
    }
    if (from && to)
    {
        // Just the byte counts are compared, not the formats. Two 64x64 single-mip textures with 4
        // and 2 bytes per pixel hold 16384 and 8192 bytes and are refused, while two different
        // 4-byte formats pass and have their bits copied unchanged. Without this test the memcpy
        // could run past the smaller buffer.
        if (fromSize != toSize)
        {
            LUDEX_LOG_ERROR_OBJECT(id,
                "Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats are "
                "incompatible? (srcsize=%i dstsize=%i)",
                int(fromSize), int(toSize));
            return false;
        }
        std::memcpy(to, from, size_t(fromSize));
    }
    GetGfxDevice().CopyTexture(source->GetTextureID(), destination->GetTextureID());
    return true;
}

// Checks the elements at mip 0, then requires equal mip counts so that one mip index is valid on
// both sides in the loop.
bool CopyTextureElement(Texture* source, int sourceElement, Texture* destination, int destinationElement)
{
    if (!ValidateCopyTextureElement(source, sourceElement, 0, destination, destinationElement, 0))
        return false;
    if (source->GetMipmapCount() != destination->GetMipmapCount())
    {
        LUDEX_LOG_ERROR_OBJECT(source->GetInstanceID(),
            "Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)", source->GetMipmapCount(),
            destination->GetMipmapCount());
        return false;
    }
    // Each call validates its own mip again and copies CPU and device data for it. A failure stops
    // the loop, and the mips before it stay copied.
    for (int mip = 0; mip < source->GetMipmapCount(); ++mip)
        if (!CopyTextureElementMip(source, sourceElement, mip, destination, destinationElement, mip))
            return false;
    return true;
}

// Copies one whole mip of one element. The source and destination mips may differ as long as their
// sizes match: mip 1 of a 128x128 texture fits mip 0 of a 64x64 one, since both are 64x64.
bool CopyTextureElementMip(Texture* source, int sourceElement, int sourceMip, Texture* destination,
    int destinationElement, int destinationMip)
{
    if (!ValidateCopyTextureElement(source, sourceElement, sourceMip, destination, destinationElement, destinationMip))
        return false;
    // Device sizes decide whether the copy is allowed; the CPU data sizes read further down serve
    // to locate and measure the bytes.
    const int sw = MipExtent(source->GetGLWidth(), sourceMip), sh = MipExtent(source->GetGLHeight(), sourceMip);
    const int dw = MipExtent(destination->GetGLWidth(), destinationMip);
    const int dh = MipExtent(destination->GetGLHeight(), destinationMip);
    if (sw != dw || sh != dh)
    {
        LUDEX_LOG_ERROR_OBJECT(source->GetInstanceID(),
            "Graphics.CopyTexture called with mismatching sizes (src %ix%i dst %ix%i)", sw, sh, dw, dh);
        return false;
    }
    const TextureElementImage from = GetTextureElementImageData(source, sourceElement);
    const TextureElementImage to = DestinationElementImage(destination, destinationElement);
    if (from.image && to.image)
    {
        const int sdw = source->GetDataWidth(), sdh = source->GetDataHeight();
        const int ddw = destination->GetDataWidth(), ddh = destination->GetDataHeight();
        // The size of the chain before the requested mip is that mip's byte offset within the
        // element, so mip 0 starts at 0.
        const uint64_t fromOffset = ComputeMipChainSize(sdw, sdh, from.format, sourceMip);
        const uint64_t toOffset = ComputeMipChainSize(ddw, ddh, to.format, destinationMip);
        const uint64_t fromSize = ComputeMipLevelSize(sdw, sdh, from.format, sourceMip);
        const uint64_t toSize = ComputeMipLevelSize(ddw, ddh, to.format, destinationMip);
        // When either span ends outside its buffer the CPU copy is skipped without an error, and
        // the device copy still goes ahead.
        const bool inside = fromOffset + fromSize <= from.size && toOffset + toSize <= to.size;
        // Equal byte sizes mean a raw copy with no pixel conversion, whatever the two formats are.
        // This is also the path by which compressed mips are copied, since blocks of equal total
        // size need no decoding.
        if (fromSize == toSize)
        {
            if (inside)
                std::memcpy(to.image + toOffset, from.image + fromOffset, size_t(fromSize));
        }
        else
        {
            // With unequal sizes the pixels must be converted one by one, which the blit cannot be
            // asked to do on compressed blocks. Returning false here skips the device copy too,
            // unlike the region copy, which just warns.
            if (IsCompressedFormat(from.format))
            {
                LUDEX_LOG_WARNING_OBJECT(source->GetInstanceID(),
                    "Graphics.CopyTexture with a region will not copy readable texture data for compressed formats "
                    "(source texture format %i)",
                    int(from.format));
                return false;
            }
            if (IsCompressedFormat(to.format))
            {
                LUDEX_LOG_WARNING_OBJECT(destination->GetInstanceID(),
                    "Graphics.CopyTexture with a region will not copy readable texture data for compressed formats "
                    "(destination texture format %i)",
                    int(to.format));
                return false;
            }
            const ImageReference src = MipView(from.image + fromOffset, sdw, sdh, from.format, sourceMip);
            const ImageReference dst = MipView(to.image + toOffset, ddw, ddh, to.format, destinationMip);
            // The test for inside comes first because it guarantees that each offset is no larger
            // than its size. The unsigned subtractions after it would otherwise wrap to huge
            // values and let a view pass. ViewFits then checks the row layout that the blit will
            // really walk.
            if (inside && ViewFits(src, from.size - fromOffset) && ViewFits(dst, to.size - toOffset))
                BlitImage(dst, src, 0);
        }
    }
    // A volume is passed to the device as element 0 whatever index was given. The CPU lookup
    // treats volumes the same way and returns the start of the whole volume.
    const int srcElement = source->GetDimension() == kTexDim3D ? 0 : sourceElement;
    const int dstElement = destination->GetDimension() == kTexDim3D ? 0 : destinationElement;
    GetGfxDevice().CopyTextureElement(source->GetTextureID(), srcElement, sourceMip, destination->GetTextureID(),
        dstElement, destinationMip);
    return true;
}

// Copies a rectangle of one mip, given in pixels of that mip on each side. Formats may differ on
// the CPU side because the pixels go through a blit. Compressed CPU data is skipped with a warning
// and the device copy still follows.
bool CopyTextureRegion(Texture* source, int sourceElement, int sourceMip, int sourceX, int sourceY, int width,
    int height, Texture* destination, int destinationElement, int destinationMip, int destinationX, int destinationY)
{
    if (!ValidateCopyTextureElement(source, sourceElement, sourceMip, destination, destinationElement, destinationMip))
        return false;
    const int id = source->GetInstanceID();
    // Zero width or height is accepted. Ruling out negative values here is what lets the fit tests
    // below check just the far edges.
    if (sourceX < 0 || sourceY < 0 || width < 0 || height < 0 || destinationX < 0 || destinationY < 0)
    {
        LUDEX_LOG_ERROR_OBJECT(id,
            "Graphics.CopyTexture called with negative region coordinate or size (srcX %i, srcY %i, srcWidth %i, "
            "srcHeight %i, dstX %i, dstY %i)",
            sourceX, sourceY, width, height, destinationX, destinationY);
        return false;
    }
    const int sw = MipExtent(source->GetGLWidth(), sourceMip), sh = MipExtent(source->GetGLHeight(), sourceMip);
    // The sum is taken in 64 bits, since 2147483647 plus 1 would overflow an int. For a 16 pixel
    // wide mip, x 12 with width 4 ends at 16 and passes, while x 13 is refused.
    if (int64_t(sourceX) + width > sw || int64_t(sourceY) + height > sh)
    {
        LUDEX_LOG_ERROR_OBJECT(id,
            "Graphics.CopyTexture called with region not fitting in source element (srcX %i, srcY %i, srcWidth %i, "
            "srcHeight %i, srcMip %i)",
            sourceX, sourceY, width, height, sourceMip);
        return false;
    }
    const int dw = MipExtent(destination->GetGLWidth(), destinationMip);
    const int dh = MipExtent(destination->GetGLHeight(), destinationMip);
    if (int64_t(destinationX) + width > dw || int64_t(destinationY) + height > dh)
    {
        LUDEX_LOG_ERROR_OBJECT(id,
            "Graphics.CopyTexture called with region not fitting in destination element (dstX %i, dstY %i, "
            "srcWidth %i, srcHeight %i, dstMip %i)",
            destinationX, destinationY, width, height, destinationMip);
        return false;
    }
    const TextureElementImage from = GetTextureElementImageData(source, sourceElement);
    const TextureElementImage to = DestinationElementImage(destination, destinationElement);
    if (from.image && to.image)
    {
        if (IsCompressedFormat(from.format))
            LUDEX_LOG_WARNING_OBJECT(id,
                "Graphics.CopyTexture with a region will not copy readable texture data for compressed formats "
                "(source texture format %i)",
                int(from.format));
        else if (IsCompressedFormat(to.format))
            LUDEX_LOG_WARNING_OBJECT(destination->GetInstanceID(),
                "Graphics.CopyTexture with a region will not copy readable texture data for compressed formats "
                "(destination texture format %i)",
                int(to.format));
        else
        {
            const int sdw = source->GetDataWidth(), sdh = source->GetDataHeight();
            const int ddw = destination->GetDataWidth(), ddh = destination->GetDataHeight();
            const uint64_t fromOffset = ComputeBlockMipChainSize(sdw, sdh, from.format, sourceMip);
            const uint64_t toOffset = ComputeBlockMipChainSize(ddw, ddh, to.format, destinationMip);
            // Each offset must lie below its buffer size before the views are built, which keeps
            // the pointers inside the data and the subtractions below from wrapping.
            if (fromOffset < from.size && toOffset < to.size)
            {
                const ImageReference src = MipView(from.image + fromOffset, sdw, sdh, from.format, sourceMip);
                const ImageReference dst = MipView(to.image + toOffset, ddw, ddh, to.format, destinationMip);
                // The CPU copy is clipped to the data's own mip size, which can be smaller than the device's.
                if (ViewFits(src, from.size - fromOffset) && ViewFits(dst, to.size - toOffset) &&
                    int64_t(sourceX) + width <= src.width && int64_t(sourceY) + height <= src.height &&
                    int64_t(destinationX) + width <= dst.width && int64_t(destinationY) + height <= dst.height)
                    BlitImage(ClipImage(dst, destinationX, destinationY, width, height),
                        ClipImage(src, sourceX, sourceY, width, height), 0);
            }
        }
    }
    GfxDevice& device = GetGfxDevice();
    // Colour textures can be copied by rectangle, but a depth source goes on to the whole-element
    // path below.
    if (!source->IsDepthTexture())
    {
        device.CopyTextureRegion(source->GetTextureID(), sourceElement, sourceMip, sourceX, sourceY, width, height,
            destination->GetTextureID(), destinationElement, destinationMip, destinationX, destinationY);
        return true;
    }
    // Source x and y need no test: the fit check has already passed, so a width equal to the mip's
    // full width leaves 0 as the one possible x, and the same holds for the height and y.
    if (width == sw && height == sh && destinationX == 0 && destinationY == 0)
    {
        device.CopyTextureElement(source->GetTextureID(), sourceElement, sourceMip, destination->GetTextureID(),
            destinationElement, destinationMip);
        return true;
    }
    LUDEX_LOG_ERROR_OBJECT(id,
        "Graphics.CopyTexture called with depth resource with region not fitting whole subresource");
    return false;
}

// Gives the format a texture has on the device, or 0 for null and for types not handled here.
// ConvertTexture uses it to choose the format of its temporary target.
GraphicsFormat GetTextureGraphicsFormat(const Texture* texture)
{
    // The cast drops const so that the type casts below accept the pointer; the object is just
    // read.
    Texture* object = const_cast<Texture*>(texture);
    if (object == nullptr)
        return 0;
    if (const RenderTexture* rt = dynamic_ludex_cast<RenderTexture>(object))
        return GraphicsFormat(rt->GetColorFormat());
    if (const Texture2D* t2d = dynamic_ludex_cast<Texture2D>(object))
        return Texture2DGraphicsFormat(*t2d);
    // The three layered types keep their format in the same structure, so they share the
    // conversion at the end. The pointer staying null marks a type with no known format.
    const LayeredTextureData* data = nullptr;
    if (const Texture3D* volume = dynamic_ludex_cast<Texture3D>(object))
        data = &volume->GetData();
    else if (const Texture2DArray* array = dynamic_ludex_cast<Texture2DArray>(object))
        data = &array->GetData();
    else if (const CubemapArray* cubes = dynamic_ludex_cast<CubemapArray>(object))
        data = &cubes->GetData();
    if (const BaseWebCamTexture* camera = dynamic_ludex_cast<BaseWebCamTexture>(object))
    {
        const bool srgb = GetActiveColorSpace() == kColorSpaceLinear && texture->GetColorSpace() == 1;
        return GetTextureGraphicsFormat(TextureFormat(camera->GetDataFormat()), srgb);
    }
    if (data == nullptr)
        return 0;
    const bool srgb = GetActiveColorSpace() == kColorSpaceLinear && texture->GetColorSpace() == 1;
    // The stored format is reduced to its texture format first, so the sRGB choice follows the
    // texture's current colour space and not the variant that was stored.
    return GetTextureGraphicsFormat(TextureFormat(GetTextureFormat(data->m_Format)), srgb);
}

// Converts by drawing, so the destination's format must be one the device can render to. The draw
// goes to a temporary target and the result is copied into the destination element on the device.
// CPU pixels of the destination are not updated.
bool ConvertTexture(Texture* source, int sourceElement, Texture* destination, int destinationElement)
{
    if ((GetGraphicsCaps().copyTextureSupport & 0x10) == 0)
    {
        LUDEX_LOG_ERROR("Graphics.ConvertTexture is not supported on the target device.");
        return false;
    }
    // Tested before the general validation, so a refused render texture is not created as a side
    // effect. That is also why the source may still be null here and the log falls back to object
    // 0.
    if (destination != nullptr && destination->Is<RenderTexture>())
    {
        LUDEX_LOG_ERROR_OBJECT(source != nullptr ? source->GetInstanceID() : 0,
            "Graphics.ConvertTexture called with a RenderTexture destination.  Please use Graphics.Blit instead.");
        return false;
    }
    if (!ValidateCopyTextureElement(source, sourceElement, 0, destination, destinationElement, 0))
        return false;
    const GraphicsFormat format = GetTextureGraphicsFormat(destination);
    // The temporary is allocated in this format and drawn into, so a format without render support
    // has to stop here.
    if (!GetGraphicsCaps().IsFormatSupported(format, kUsageRender))
    {
        LUDEX_LOG_ERROR_OBJECT(source->GetInstanceID(),
            "Unsupported destination format in Graphics.ConvertTexture (%i). This is likely because the device does "
            "not support this format as a rendertarget format.",
            int(format));
        return false;
    }

    const int sourceDimension = source->GetDimension();
    const int destinationDimension = destination->GetDimension();
    // A cube source can go to a cube or a cube array; with this set the temporary is a cube, so
    // that each face can be drawn on its own.
    const bool cubeMode = sourceDimension == kTexDimCUBE &&
        (destinationDimension == kTexDimCUBE || destinationDimension == kTexDimCubeArray);
    const bool mipmapped = destination->HasMipMap();
    // Automatic mips are switched off because the chain is built once, explicitly, after all
    // drawing is done.
    uint32_t requestFlags = kTempBufferCreatedFromScript | kTempBufferNoAutoGenerateMips;
    if (cubeMode)
        requestFlags |= kTempBufferCube;
    if (mipmapped)
        requestFlags |= kTempBufferMipMap;
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* temporary = pool.GetTempBuffer(destination->GetDataWidth(), destination->GetDataHeight(), 0,
        int(format), requestFlags);
    // Nothing has been changed on the device yet, so this exit has no state to restore.
    if (temporary == nullptr)
        return false;

    GfxDevice& device = GetGfxDevice();
    // The sRGB write state belongs to the device and outlives this call, so it is saved here and
    // put back on each path that leaves after this point. During the draw it follows the
    // destination format, so that linear shader output is encoded for sRGB targets and left alone
    // for others.
    const bool sRGBWrite = device.GetSRGBWrite();
    device.SetSRGBWrite(IsSRGBFormat(format));
    ShaderPassContext& context = GetGlobalPassContext();
    const Vector2f unitScale(1.0f, 1.0f), zeroOffset(0.0f, 0.0f);
    if (sourceDimension == kTexDim2D)
    {
        ImageFilters::Blit(context, source, temporary, -1, 0, unitScale, zeroOffset, kBlitFlagSetRenderTarget);
    }
    else if (sourceDimension == kTexDimCUBE)
    {
        if (!cubeMode)
        {
            // This early exit has to undo both things done so far: the sRGB write state and the
            // temporary taken from the pool.
            device.SetSRGBWrite(sRGBWrite);
            LUDEX_LOG_ERROR_OBJECT(source->GetInstanceID(),
                "Graphics.ConvertTexture called with unsupported source and destination texture types (src=%i dst=%i)",
                sourceDimension, destinationDimension);
            pool.ReleaseTempBuffer(temporary);
            return false;
        }
        if (Material* material = ImageFilters::GetBlitMaterial(kBlitMaterialConvertTexture))
        {
            // The property name is resolved once, on the first cube conversion, and the index is
            // reused for later faces and calls.
            static const int32_t faceIndex = [] {
                FastPropertyName name;
                name.Init("_faceIndex");
                return name.index;
            }();
            // A cube destination has all faces 0 to 5 drawn into the temporary. A cube array
            // destination gets one: with source element 3 the range is 3 up to but excluding 4, so
            // face 3 alone is drawn.
            const int firstFace = destinationDimension == kTexDimCUBE ? 0 : sourceElement;
            const int endFace = destinationDimension == kTexDimCUBE ? 6 : sourceElement + 1;
            for (int face = firstFace; face < endFace; ++face)
            {
                // The face is set on the material before each blit and is also passed as the
                // target face, so source face and target face stay the same.
                material->SetFloat(faceIndex, float(face));
                ImageFilters::BlitMaterial(context, source, temporary, 0, *material, 0, kBlitFlagSetRenderTarget, face,
                    unitScale, zeroOffset);
            }
        }
        else
        {
            LUDEX_LOG_ERROR("Unable to blit. Shader is not yet initialized!");
        }
    }
    device.SetSRGBWrite(sRGBWrite);

    if (mipmapped)
    {
        // Mips are built from the drawn mip 0, so this must follow the draw and come before the
        // copies.
        temporary->GenerateMips();
        for (int mip = 0; mip < temporary->GetMipmapCount(); ++mip)
            device.CopyTextureElement(temporary->GetTextureID(), sourceElement, mip, destination->GetTextureID(),
                destinationElement, mip);
    }
    else
    {
        device.CopyTextureElement(temporary->GetTextureID(), sourceElement, 0, destination->GetTextureID(),
            destinationElement, 0);
    }
    // The release comes after the last copy that reads the temporary, because the pool may then
    // hand it out again.
    pool.ReleaseTempBuffer(temporary);
    return true;
}

// Finds the CPU pixels of one element. A null image means there are none to use, and callers then
// skip the CPU copy. The size counts the bytes from the element's start to the end of the store,
// not the element's own length, so callers must still measure each mip. The pointer belongs to the
// texture and must not be kept past changes to it.
TextureElementImage GetTextureElementImageData(Texture* texture, int element)
{
    TextureElementImage out;
    if (Texture2D* t2d = dynamic_ludex_cast<Texture2D>(texture))
    {
        // Unsharing comes first because the returned pointer is writable and callers use it as a
        // copy destination.
        t2d->UnshareTextureData();
        out.format = Texture2DGraphicsFormat(*t2d);
        SharedTextureData* data = const_cast<SharedTextureData*>(t2d->GetSharedTextureData());
        // The format is already filled in at this point, so an early return still reports it
        // alongside the null image.
        if (data == nullptr || element < 0 || element >= data->m_ImageCount)
            return out;
        const uint64_t offset = uint64_t(element) * data->m_ImageSize;
        // The end is the smaller of the bytes held and the size of all images together. With 6
        // images of 1024 bytes and 6144 bytes held, element 2 starts at 2048 and has 4096 bytes
        // left.
        const uint64_t end = std::min<uint64_t>(data->m_Data.size(), data->m_ImageSize * uint64_t(data->m_ImageCount));
        if (offset >= end)
            return out;
        out.image = data->m_Data.data() + offset;
        out.size = end - offset;
    }
    else if (Texture2DArray* array = dynamic_ludex_cast<Texture2DArray>(texture))
    {
        out.format = LayeredGraphicsFormat(*array, array->GetData().m_Format);
        const uint64_t offset = uint64_t(element) * array->GetData().m_SliceSize;
        // A negative element turns into a huge unsigned offset above, but it is refused here
        // before that offset is used.
        if (element < 0 || array->GetSlice(0) == nullptr || offset >= array->GetData().m_Pixels.size())
            return out;
        out.image = array->GetSlice(element);
        out.size = array->GetData().m_Pixels.size() - offset;
    }
    else if (Texture3D* volume = dynamic_ludex_cast<Texture3D>(texture))
    {
        out.format = LayeredGraphicsFormat(*volume, volume->GetData().m_Format);
        // The element index is ignored: a volume is one block, and its size is reported as 0 when
        // it has no pixels.
        out.image = volume->GetPixelData();
        out.size = out.image ? volume->GetData().m_Pixels.size() : 0;
    }
    else if (const BaseWebCamTexture* camera = dynamic_ludex_cast<BaseWebCamTexture>(texture))
    {
        out.format = GetTextureGraphicsFormat(camera);
        // The multiplication is done in 64 bits, and a size of 0 or less, as from a camera without
        // a frame, is refused below.
        const int64_t size = int64_t(camera->GetRowSize()) * int64_t(camera->GetDataHeight());
        // The copies view an element as packed rows: a frame with padded rows has no such view.
        if (element != 0 || camera->GetImageBuffer() == nullptr || size <= 0 ||
            uint32_t(camera->GetRowSize()) != GetGraphicsFormatRowSize(camera->GetDataWidth(), out.format))
            return out;
        // The const is dropped to fit the shared result type. DestinationElementImage keeps camera
        // textures from being used as a target, so the frame is read but not written.
        out.image = const_cast<uint8_t*>(camera->GetImageBuffer());
        out.size = uint64_t(size);
    }
    return out;
}
