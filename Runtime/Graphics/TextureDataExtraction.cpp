/*
 * Extracts single mips of CPU texture data into an image or into another texture's pixel layout,
 * and fills the description used to bind a texture. An extraction picks the source mip nearest the
 * target size, decodes it if it is compressed and blits the result; crunched data is first
 * unpacked whole into a temporary buffer and then takes the same path. Layouts in a block format
 * can instead receive the blocks themselves, without decoding. Sources are borrowed for the length
 * of a call, while the buffer from DecrunchIntoTextureData belongs to its caller.
 */
#include "Runtime/Graphics/TextureDataExtraction.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GraphicsRules.h"
#include "Runtime/Graphics/AsyncUploadTexture.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Graphics/TextureUpload.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Smallest exponent whose power of two reaches value: 4 gives 2, 5 gives 3, and 1 or less
    // gives 0. Stopping at 30 keeps the shift within a signed int.
    int CeilLog2(int value)
    {
        int exponent = 0;
        while ((1 << exponent) < value && exponent < 30)
            ++exponent;
        return exponent;
    }

    // Crunched formats also count as compressed, so they must be excluded explicitly: their bytes
    // are not laid out as blocks that could be copied mip by mip.
    bool IsBlockCopyLayoutFormat(TextureFormat format)
    {
        return IsCompressedTextureFormat(format) && !IsCrunchedTextureFormat(format);
    }

}

// Compares sizes by rounded-up powers of two and takes the axis that shrinks more: 256 x 256 into
// 60 x 60 gives 8 - 6 = 2, the 64 x 64 mip. A larger destination gives 0. The result ignores how
// many mips exist, so callers must limit it.
int ChooseSourceMipForSize(int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight)
{
    const int byWidth = CeilLog2(sourceWidth) - CeilLog2(destinationWidth);
    const int byHeight = CeilLog2(sourceHeight) - CeilLog2(destinationHeight);
    return std::max(0, std::max(byWidth, byHeight));
}

// The view owns no pixels. For uncompressed data it points into the caller's bytes and scratch
// stays unused; for compressed data it points into scratch, which must therefore outlive it. On
// false the view is not set.
bool DecodeMipView(TextureFormat format, int width, int height, const uint8_t* pixels, uint64_t available,
    Image& scratch, ImageReference& view)
{
    if (!IsCompressedTextureFormat(format))
    {
        if (uint64_t(GetRowSize(width, format)) * uint64_t(height) > available)
            return false;
        view = ImageReference(width, height, int32_t(GetRowSize(width, format)), format, const_cast<uint8_t*>(pixels));
        return true;
    }
    // The decoder writes whole blocks, and the view is then clipped back to the real size: with an
    // alignment of 4, a 5 x 3 mip decodes as 8 x 4 and is seen as 5 x 3.
    const int align = GetDecoderAlignment(format);
    const int alignedWidth = (width + align - 1) / align * align, alignedHeight = (height + align - 1) / align * align;
    // The format the device would store the decoded texture in: HDR formats keep their range only
    // where the device samples the matching uncompressed format.
    const TextureFormat decoded = GetDecompressionFormat(format);
    scratch.ReformatImage(alignedWidth, alignedHeight, decoded);
    if (!DecodeCompressedImageChecked(format, decoded, width, height, pixels, size_t(available), alignedWidth,
            alignedHeight, scratch.image, size_t(scratch.rowBytes) * size_t(alignedHeight)))
        return false;
    view = ClipImage(scratch, 0, 0, width, height);
    return true;
}

bool ExtractMipImage(const TextureDataSource& source, const ImageReference& destination, int blitMode, bool matchMip,
    int image)
{
    if (IsCrunchedTextureFormat(source.format))
    {
        TextureDataSource decrunched;
        if (!DecrunchIntoTextureData(decrunched, source))
            return false;
        // The unpacked source goes through this function again with its new format. The temporary
        // buffer must stay alive until that call has finished blitting and is freed on success and
        // failure alike.
        const bool result = ExtractMipImage(decrunched, destination, blitMode, matchMip, image);
        LUDEX_FREE(kMemTempAlloc, const_cast<uint8_t*>(decrunched.data));
        return result;
    }
    if (source.width <= 0 || source.height <= 0 || source.mipCount <= 0 || image < 0 || image >= source.imageCount)
        return false;
    int mip = matchMip ? ChooseSourceMipForSize(source.width, source.height, destination.width, destination.height) : 0;
    mip = std::min(mip, source.mipCount - 1);
    const int width = std::max(source.width >> mip, 1), height = std::max(source.height >> mip, 1);
    const uint64_t offset = CalculateImageSizeWithMips(source.width, source.height, source.format, mip);
    // Must precede the subtraction below, which is unsigned and would wrap. It also refuses a
    // source whose image size is 0.
    if (offset >= source.imageSize)
        return false;
    Image scratch(kMemImage);
    ImageReference view;
    const uint8_t* pixels = source.data + uint64_t(image) * source.imageSize + offset;
    if (!DecodeMipView(source.format, width, height, pixels, source.imageSize - offset, scratch, view))
        return false;
    BlitImage(destination, view, blitMode);
    if (blitMode == kImageScaleNone)
    {
        // An unscaled blit fills only the area both images share, so the padding is told where
        // that area ends: a 5 x 3 mip in an 8 x 8 destination leaves the padding to start after
        // column 5 and row 3.
        ImageReference padded = destination;
        PadImageEdges(padded, std::min(width, destination.width), std::min(height, destination.height));
    }
    return true;
}

bool ExtractMipImageIntoLayout(const TextureDataSource& source, TextureDataLayout& layout, int image, int mip,
    bool copyBlocks, bool scale)
{
    // Having nothing to extract counts as success, so a caller can go through mips beyond the
    // layout's chain without treating them as errors.
    if (source.width <= 0 || source.height <= 0 || layout.data == nullptr || mip >= layout.mipCount)
        return true;
    const int width = std::max(layout.width >> mip, 1), height = std::max(layout.height >> mip, 1);
    uint8_t* destination = layout.data + uint64_t(image) * layout.mipChainSize +
        CalculateImageSizeWithMips(layout.width, layout.height, layout.format, mip);
    if (copyBlocks && IsBlockCopyLayoutFormat(layout.format))
    {
        if (image < 0 || image >= source.imageCount)
            return false;
        // The source mip is matched to the size of the target mip, not to its index: for mip 1 of
        // a 128 wide layout, 64 wide, a 256 wide source supplies its mip 2. The blocks are copied
        // in the source's format, so copyBlocks requires source and layout to share one.
        const int sourceMip = std::min(ChooseSourceMipForSize(source.width, source.height, width, height),
            source.mipCount - 1);
        const uint64_t offset = CalculateImageSizeWithMips(source.width, source.height, source.format, sourceMip);
        const int sourceWidth = std::max(source.width >> sourceMip, 1);
        const int sourceHeight = std::max(source.height >> sourceMip, 1);
        if (offset + CalculateCompressedImageSize(sourceWidth, sourceHeight, source.format) > source.imageSize)
            return false;
        CopyBlockImageWithPadding(source.format, source.data + uint64_t(image) * source.imageSize + offset, sourceWidth,
            sourceHeight, destination, width, height, true);
        return true;
    }
    // A crunched layout keeps zeros: blocks cannot be copied out of crunched bytes.
    if (IsCrunchedTextureFormat(layout.format))
        return true;
    // The target is a view straight into the layout's bytes, so the extraction below writes the
    // mip in place and nothing needs copying back.
    const ImageReference target(width, height, int32_t(GetRowSize(width, layout.format)), layout.format, destination);
    return ExtractMipImage(source, target, scale ? kImageScaleBilinear : kImageScaleNone, true, image);
}

bool ExtractMipImageFromTextureData(const SharedTextureData& source, const ImageReference& destination, int blitMode,
    bool matchMip, int image)
{
    TextureDataSource view;
    view.data = source.m_Data.data();
    // Bytes that do not hold every stated image count as none.
    const bool complete = source.m_Data.size() >= source.m_ImageSize * uint64_t(std::max(source.m_ImageCount, 0));
    // For example, 3 images of 1000 bytes need 3000; with 2999 both the size and the image count
    // become 0, and the extraction fails instead of reading a partial image.
    view.imageSize = complete ? source.m_ImageSize : 0;
    view.width = source.m_Width;
    view.height = source.m_Height;
    view.imageCount = complete ? source.m_ImageCount : 0;
    view.format = source.m_Format;
    view.mipCount = source.m_MipCount;
    return ExtractMipImage(view, destination, blitMode, matchMip, image);
}

// On success the caller owns destination.data and must free it under kMemTempAlloc; on failure it
// is null. The size, image and mip counts are carried over from the source.
bool DecrunchIntoTextureData(TextureDataSource& destination, const TextureDataSource& source)
{
    destination = source;
    uint64_t size = source.imageSize * uint64_t(std::max(source.imageCount, 0));
    TextureFormat format = source.format;
    uint8_t* bytes = CrunchDecompress(source.data, size, format, source.mipCount, source.width, source.height,
        std::max(source.imageCount, 1), kMemTempAlloc, 0);
    if (bytes == nullptr)
    {
        LUDEX_LOG_ERROR("Decrunching failed.");
        destination.data = nullptr;
        return false;
    }
    destination.data = bytes;
    destination.format = format;
    // The unpacked size covers all images, so it is divided back to a size per image: 3000 bytes
    // for 2 images give 1500. The test also prevents a division by zero when the source states no
    // images.
    destination.imageSize = source.imageCount > 0 ? size / uint64_t(source.imageCount) : 0;
    return true;
}

TextureBindingDesc GetTextureBindingDesc(const Texture* texture, bool useDeviceSize)
{
    TextureBindingDesc desc;
    if (texture == nullptr)
        return desc;
    // useDeviceSize selects the texture ID here and the width and height below, and these must
    // agree: the unscaled texture goes with the data size, the main one with the device size.
    desc.textureID = useDeviceSize ? texture->GetTextureID() : texture->GetUnscaledTextureID();
    desc.dimension = texture->GetDimension();
    if (texture->Is<RenderTexture>())
    {
        const RenderTexture& target = static_cast<const RenderTexture&>(*texture);
        desc.vrUsage = target.GetVRUsage();
        desc.bindTextureMS = target.GetBindTextureMS();
    }
    // The qualified call bypasses overrides such as the one in Texture2D, so the texel size comes
    // from the base class and does not depend on useDeviceSize.
    desc.texelSize = texture->Texture::GetTexelSize();
    desc.width = float(useDeviceSize ? texture->GetGLWidth() : texture->GetDataWidth());
    desc.height = float(useDeviceSize ? texture->GetGLHeight() : texture->GetDataHeight());
    const bool linear = GetActiveColorSpace() == kColorSpaceLinear;
    desc.decodeValues = GetTextureDecodeValues(texture->GetUsageMode(), linear && texture->GetColorSpace() != 0);
    return desc;
}
