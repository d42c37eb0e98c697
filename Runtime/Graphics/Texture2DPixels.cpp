// Pixel access of Texture2D CPU data: single pixels, bilinear samples, rectangles, whole mips in
// 32-bit colours, images extracted into the caller's, reading the active render target back, and
// resizing. Uploads are left to Apply.
#include <algorithm>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImagePixels.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureDataExtraction.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // GetPixel and GetPixelBilinear return this whenever they refuse a request, so a caller cannot
    // tell a refused read from a pixel that really is white.
    const ColorRGBAf kPixelAccessWhite(1.0f, 1.0f, 1.0f, 1.0f);

    // One mip of block data as RGBA32 rows of width w, through an aligned scratch image when w or h is not
    // a multiple of the decoder's block.
    bool DecodeCompressedMip32(TextureFormat format, const uint8_t* pixels, uint64_t imageSize, uint64_t offset,
        int imageWidth, int imageHeight, int align, int w, int h, ColorRGBA32* out)
    {
        // Only the bytes left after the mip's offset are offered to the decoder. An offset at or
        // past the end gives 0 instead of letting the unsigned subtraction wrap to a huge size.
        const size_t available = imageSize > offset ? size_t(imageSize - offset) : 0;
        // Whole blocks in both directions can be decoded straight into the caller's buffer, which
        // must hold w * h colours.
        if (w % align == 0 && h % align == 0)
            return DecodeCompressedImageChecked(format, kTexFormatRGBA32, imageWidth, imageHeight, pixels, available, w,
                h, reinterpret_cast<uint8_t*>(out), size_t(w) * size_t(h) * 4);
        // Both sides are rounded up to whole blocks: with align 4, a 10 x 6 request decodes into a
        // 12 x 8 scratch image.
        Image scratch((w + align - 1) / align * align, (h + align - 1) / align * align, kTexFormatRGBA32,
            kMemTempAlloc);
        if (!DecodeCompressedImageChecked(format, kTexFormatRGBA32, imageWidth, imageHeight, pixels, available,
                scratch.width, scratch.height, scratch.image, size_t(scratch.rowBytes) * size_t(scratch.height)))
            return false;
        // The scratch rows can be wider than w, so the rows are copied one at a time and the
        // columns and rows past w and h are dropped. In the 10 x 6 case each row passes on 40
        // bytes.
        for (int row = 0; row < h; ++row)
            std::copy_n(scratch.GetRow(row), size_t(w) * 4, reinterpret_cast<uint8_t*>(out + int64_t(row) * w));
        return true;
    }

    // Wrap mode 0 is the only one that lets coordinates wrap around in the pixel helpers; each
    // other value is handed to them as clamping.
    bool ClampsAxis(int wrapMode)
    {
        return wrapMode != 0;
    }
}

// Hands the CPU data to ExtractMipImageFromTextureData, which picks the mip, decodes it if needed
// and blits it into the caller's image. The null test has to come first because that function
// takes the data by reference.
bool Texture2D::ExtractImage(const ImageReference& image, int blitMode, bool chooseMip, int imageIndex) const
{
    const SharedTextureData* data = GetSharedTextureData();
    if (data == nullptr)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Texture is not accessible.");
        return false;
    }
    return ExtractMipImageFromTextureData(*data, image, blitMode, chooseMip, imageIndex);
}

// Gate for the single-pixel and rectangle functions: true means there is CPU data with a nonzero
// width and height, so callers can use GetSharedTextureData() without a null test. It does not
// check image or mip indices; each caller does that itself.
bool Texture2D::CheckPixelAccess()
{
    const SharedTextureData* data = GetSharedTextureData();
    if (data && data->m_Width != 0 && data->m_Height != 0)
        return true;
    // Each message once per texture.
    const uint8_t message = data ? 1 : (m_IsReadable ? 2 : 4);
    // The message values 1, 2 and 4 are separate bits, so one kind of failure does not silence
    // another. A texture that has logged "has no data" holds 2; if it later becomes unreadable it
    // still logs that message once and then holds 6. Repeated calls go on returning false, only
    // without logging.
    if (m_LoggedPixelAccess & message)
        return false;
    m_LoggedPixelAccess |= message;
    if (data)
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Texture '%s' is degenerate (dimensions %dx%d)", GetName(),
            data->m_Width, data->m_Height);
    else if (m_IsReadable)
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Texture '%s' has no data", GetName());
    else
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
            "Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the "
            "texture readable in the Texture Import Settings.",
            GetName());
    return false;
}

// Writes to mip 0 of the CPU data only; the other mips and the device texture keep their old
// contents until Apply or a mip rebuild brings them up to date.
void Texture2D::SetPixel(int imageIndex, int x, int y, const ColorRGBAf& color)
{
    if (!CheckPixelAccess())
        return;
    const int images = GetSharedTextureData()->m_ImageCount;
    if (imageIndex < 0 || imageIndex >= images)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "SetPixel called on an undefined image (valid values are 0 - %d",
            images - 1);
        return;
    }
    // Pixels are copied on write, so asking for the writable view may give this texture its own
    // copy. Pixel pointers taken before this call should not be used after it.
    ImageReference image;
    if (GetWritableImageReference(&image, imageIndex, 0))
        SetImagePixelWrapped(image, x, y, ClampsAxis(m_TextureSettings.m_WrapU), ClampsAxis(m_TextureSettings.m_WrapV),
            color);
    else
    {
        const TextureFormat format = GetTextureFormat();
        if (IsCompressedTextureFormat(format))
            LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Unsupported TextureFormat(%d) for SetPixel operations.", format);
        else
            LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Unable to retrieve image reference");
        ++m_UpdateCount;
    }
}

// Reads one pixel without asking for a writable view, so the shared pixels are not copied and the
// read does not count as a change.
ColorRGBAf Texture2D::GetPixel(int imageIndex, int x, int y, int mip)
{
    if (!CheckPixelAccess())
        return kPixelAccessWhite;
    const SharedTextureData* data = GetSharedTextureData();
    if (imageIndex < 0 || imageIndex >= data->m_ImageCount)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "GetPixel called on an undefined image (valid values are 0 - %d",
            data->m_ImageCount - 1);
        return kPixelAccessWhite;
    }
    // The mip must be checked before GetMipOffset is used, since the offset of a mip beyond the
    // chain would point past this image's pixels.
    if (mip < 0 || mip >= data->m_MipCount)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid mip level");
        return kPixelAccessWhite;
    }
    // Halving by shifts can reach 0 on the shorter side, hence the floor of 1: a 5 x 3 texture
    // gives 2 x 1 at mip 1 and 1 x 1 at mip 2, where 3 >> 2 is 0.
    const int w = std::max(data->m_Width >> mip, 1), h = std::max(data->m_Height >> mip, 1);
    return GetImagePixelWrapped(data->GetImageData(imageIndex) + data->GetMipOffset(mip), w, h, data->m_Format,
        ClampsAxis(m_TextureSettings.m_WrapU), ClampsAxis(m_TextureSettings.m_WrapV), x, y);
}

// Follows the same checks and mip arithmetic as GetPixel, but passes u and v on as floats together
// with the mip's own size, so the sampling is relative to the chosen mip and not to mip 0.
ColorRGBAf Texture2D::GetPixelBilinear(int imageIndex, float u, float v, int mip)
{
    if (!CheckPixelAccess())
        return kPixelAccessWhite;
    const SharedTextureData* data = GetSharedTextureData();
    if (imageIndex < 0 || imageIndex >= data->m_ImageCount)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
            "GetPixelBilinear called on an undefined image (valid values are 0 - %d", data->m_ImageCount - 1);
        return kPixelAccessWhite;
    }
    if (mip < 0 || mip >= data->m_MipCount)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid mip level");
        return kPixelAccessWhite;
    }
    const int w = std::max(data->m_Width >> mip, 1), h = std::max(data->m_Height >> mip, 1);
    return GetImagePixelBilinear(data->GetImageData(imageIndex) + data->GetMipOffset(mip), w, h, data->m_Format,
        ClampsAxis(m_TextureSettings.m_WrapU), ClampsAxis(m_TextureSettings.m_WrapV), u, v);
}

// Writes a rectangle of one mip. An empty rectangle returns before the access check, so it logs
// nothing even on a texture without CPU data.
void Texture2D::SetPixels(int x, int y, int width, int height, int colorCount, const ColorRGBAf* colors, int mip,
    int imageIndex)
{
    if (width == 0 || height == 0 || !CheckPixelAccess())
        return;
    const SharedTextureData* data = GetSharedTextureData();
    if (mip < 0 || mip >= data->m_MipCount)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid mip level");
        return;
    }
    if (imageIndex < 0 || imageIndex >= data->m_ImageCount)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "SetPixels called on an undefined image (valid values are 0 - %d",
            data->m_ImageCount - 1);
        return;
    }
    // Block formats have no writable view, so SetImagePixelBlock gets a null image of size 0 along
    // with the format. Leaving here also avoids unsharing the pixels for a write that cannot
    // happen.
    if (IsCompressedTextureFormat(data->m_Format))
    {
        SetImagePixelBlock(nullptr, 0, 0, data->m_Format, x, y, width, height, colorCount, colors);
        return;
    }
    // From here on only this view is used and not data, because obtaining it may have replaced the
    // shared pixels that data points to.
    ImageReference image;
    if (!GetWritableImageReference(&image, imageIndex, mip))
        return;
    SetImagePixelBlock(image.image, image.width, image.height, image.format, x, y, width, height, colorCount, colors);
}

namespace
{
    // Common front of GetPixels and GetPixels32Block: it checks access, mip and image, finds the
    // mip's first byte and size, then calls read. The callback runs before this function returns,
    // so the lambdas can capture their caller's arguments by reference.
    template<class Color, class Read>
    bool ReadTexturePixels(Texture2D& texture, int width, int height, int mip, Color* out, int imageIndex, Read read)
    {
        // An empty request succeeds without touching out or the texture, so it returns true even
        // when there is no CPU data.
        if (width == 0 || height == 0)
            return true;
        if (!texture.CheckPixelAccess())
            return false;
        const SharedTextureData* data = texture.GetSharedTextureData();
        if (mip < 0 || mip >= data->m_MipCount)
        {
            LUDEX_LOG_ERROR_OBJECT(texture.GetInstanceID(), "Invalid mip level");
            return false;
        }
        if (imageIndex < 0 || imageIndex >= data->m_ImageCount)
        {
            LUDEX_LOG_ERROR_OBJECT(texture.GetInstanceID(),
                "GetPixels called on an undefined image (valid values are 0 - %d", data->m_ImageCount - 1);
            return false;
        }
        const int w = std::max(data->m_Width >> mip, 1), h = std::max(data->m_Height >> mip, 1);
        return read(data->GetImageData(imageIndex) + data->GetMipOffset(mip), w, h, data->m_Format, out);
    }
}

// The rectangle is captured by the lambda and not checked by ReadTexturePixels; GetImagePixelBlock
// receives it with the mip's size, and its result becomes the return value.
bool Texture2D::GetPixels(int x, int y, int width, int height, int mip, ColorRGBAf* out, int imageIndex)
{
    return ReadTexturePixels(*this, width, height, mip, out, imageIndex,
        [&](const uint8_t* pixels, int w, int h, TextureFormat format, ColorRGBAf* colors) {
            return GetImagePixelBlock(pixels, w, h, format, x, y, width, height, colors);
        });
}

bool Texture2D::GetPixels32Block(int x, int y, int width, int height, int mip, ColorRGBA32* out, int imageIndex)
{
    return ReadTexturePixels(*this, width, height, mip, out, imageIndex,
        [&](const uint8_t* pixels, int w, int h, TextureFormat format, ColorRGBA32* colors) {
            return GetImagePixelBlock32(pixels, w, h, format, x, y, width, height, colors);
        });
}

// Reads a whole mip of image 0. It does not go through CheckPixelAccess: missing data returns
// false without a message, and a degenerate image is logged on each call.
bool Texture2D::GetPixels32(int mip, ColorRGBA32* out, int capacity)
{
    const SharedTextureData* data = GetSharedTextureData();
    if (!data)
        return false;
    if (data->m_Width == 0 || data->m_Height == 0)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "GetPixels32 called on a degenerate image (dimensions %dx%d)",
            data->m_Width, data->m_Height);
        return false;
    }
    // A mip the data does not have would be read past the end of the pixels: refused as the other
    // readers refuse it.
    if (mip < 0 || mip >= data->m_MipCount)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid mip level");
        return false;
    }
    const TextureFormat format = data->m_Format;
    const uint8_t* pixels = data->GetImageData(0) + data->GetMipOffset(mip);
    // Returns true when the buffer is too small, after logging the size needed. The product is
    // taken in 64 bits so that large dimensions cannot overflow int before the comparison.
    auto tooSmall = [&](int w, int h) {
        if (int64_t(capacity) >= int64_t(w) * h)
            return false;
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
            "GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d", capacity, w, h);
        return true;
    };
    if (IsUncompressedTextureFormat(format))
    {
        const int w = std::max(data->m_Width >> mip, 1), h = std::max(data->m_Height >> mip, 1);
        if (tooSmall(w, h))
            return false;
        // The view needs a mutable pointer, hence the cast; it is passed to BlitImage only as the
        // source. Its row size comes from the format, while the target rows are packed at 4 bytes
        // per pixel.
        const ImageReference source(w, h, int32_t(GetRowSize(w, format)), format, const_cast<uint8_t*>(pixels));
        const ImageReference target(w, h, w * 4, kTexFormatRGBA32, reinterpret_cast<uint8_t*>(out));
        BlitImage(target, source, kImageScaleNone);
        return true;
    }
    if (!IsCompressedTextureFormat(format))
        return false;
    const int align = GetDecoderAlignment(format);
    // Small mips are widened to one decoder block, so the caller needs room for the block and not
    // just the mip: with an alignment of 4, a 1 x 1 mip needs a capacity of 16. Larger sizes are
    // not rounded up here; a 10 x 10 mip needs 100, and DecodeCompressedMip32 handles the partial
    // blocks.
    const int w = std::max(data->m_Width >> mip, align), h = std::max(data->m_Height >> mip, align);
    if (tooSmall(w, h))
        return false;
    // Data counts as crunched if either its format or the creation flag says so; only plain block
    // data can be decoded in place. The true mip size is passed separately from w and h, which may
    // have been widened.
    if (!IsCrunchedTextureFormat(format) && !(m_CreationFlags & kCrunched))
        return DecodeCompressedMip32(format, pixels, data->m_ImageSize, data->GetMipOffset(mip),
            std::max(data->m_Width >> mip, 1), std::max(data->m_Height >> mip, 1), align, w, h, out);
    // Crunched data is unpacked whole into temporary block data first.
    TextureDataSource crunched;
    crunched.data = data->m_Data.data();
    // The image size is stated only if the bytes really hold one full image; otherwise it is 0, so
    // the unpacking is not told of more bytes than exist.
    crunched.imageSize = data->m_Data.size() >= data->m_ImageSize ? data->m_ImageSize : 0;
    crunched.width = data->m_Width;
    crunched.height = data->m_Height;
    crunched.imageCount = std::max(data->m_ImageCount, 1);
    crunched.format = format;
    crunched.mipCount = data->m_MipCount;
    TextureDataSource blocks;
    if (!DecrunchIntoTextureData(blocks, crunched))
        return false;
    // The mip is located again in the unpacked data, with the unpacked format and size. The offset
    // computed earlier belongs to the crunched data and must not be reused here.
    const uint64_t offset = CalculateImageSizeWithMips(blocks.width, blocks.height, blocks.format, mip);
    const bool decoded = DecodeCompressedMip32(blocks.format, blocks.data + offset, blocks.imageSize, offset,
        std::max(blocks.width >> mip, 1), std::max(blocks.height >> mip, 1), align, w, h, out);
    // DecrunchIntoTextureData leaves its buffer to the caller. It is freed after decoding whether
    // or not that succeeded, under the label it was allocated with; when the unpacking itself
    // fails there is no buffer to free.
    LUDEX_FREE(kMemTempAlloc, const_cast<uint8_t*>(blocks.data));
    return decoded;
}

// Replaces a whole mip of image 0; partial writes are not accepted. The format test comes before
// the writable view is requested, so an unsupported format is refused without unsharing the
// pixels.
void Texture2D::SetPixels32(int mip, const ColorRGBA32* colors, int colorCount)
{
    const TextureFormat textureFormat = GetTextureFormat();
    const GraphicsFormat format = GetTextureGraphicsFormat(textureFormat,
        GetActiveColorSpace() == kColorSpaceLinear && m_ColorSpace == 1);
    if (!IsSetPixels32Format(format))
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
            "SetPixels32 can only be called on a RGBA32 or BGRA32 texture but is being called on GraphicsFormat %s "
            "(%d)",
            GetFormatString(format).c_str(), int(format));
        return;
    }
    ImageReference image;
    if (!GetWritableImageReference(&image, 0, mip))
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid texture format (%d) for Texture2D::SetPixels32",
            m_TextureFormat);
        return;
    }
    // The count must match the mip exactly: mip 1 of a 64 x 32 texture takes 32 * 16 = 512
    // colours, and both 511 and 513 are refused.
    if (int64_t(colorCount) != int64_t(image.width) * image.height)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "SetPixels32 called with invalid number of pixels in the array");
        return;
    }
    // The colours are described as tightly packed RGBA32, and BlitImage converts them to the order
    // of the target, which may be BGRA32.
    const ImageReference source(image.width, image.height, image.width * 4, kTexFormatRGBA32,
        reinterpret_cast<uint8_t*>(const_cast<ColorRGBA32*>(colors)));
    BlitImage(image, source, kImageScaleNone);
}

// Sets the texture up again through InitTexture as a 2D texture with one image, whatever image
// count it had before. A mip count of -1 leaves the length of the chain to InitTexture, and the
// mipmap bit is the only creation flag passed.
bool Texture2D::Resize(int width, int height, TextureFormat format, bool withMips)
{
    if (!m_IsReadable)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Texture is not readable.");
        return false;
    }
    if (IsCompressedTextureFormat(format))
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Can't resize to a compressed texture format");
        return false;
    }
    return InitTexture(width, height, format, withMips ? uint32_t(kMipmapMask) : 0u, 1, -1, nullptr, kTexDim2D);
}

void Texture2D::ReadPixels(int imageIndex, int sourceX, int sourceY, int width, int height, int destX, int destY,
    uint32_t flags)
{
    if (destX < 0 || destY < 0 || destX >= GetDataWidth() || destY >= GetDataHeight())
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Trying to read pixels out of bounds");
        return;
    }
    if (width < 0 || height < 0)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Negative read pixels rectangle width|height");
        return;
    }
    // Without a real device the arguments are still checked and the later steps still run, but no
    // pixels are read. Reading the back buffer outside a frame is logged and then goes ahead; it
    // is not a refusal.
    const bool installed = !IsNullGfxDevice();
    if (installed && !GetGfxDevice().IsInsideFrame() && GetGfxDevice().IsActiveRenderTargetBackBuffer())
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
            "ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.");
    const int images = GetImageCount();
    if (imageIndex < 0 || imageIndex >= images)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "ReadPixels called on undefined image %d (valid values are 0 - %d",
            imageIndex, images - 1);
        return;
    }
    // Support is asked for the graphics format, which depends on the active colour space as well
    // as the texture's own, so the answer for one TextureFormat can differ between the two.
    const TextureFormat textureFormat = GetTextureFormat();
    const GraphicsFormat format = GetTextureGraphicsFormat(textureFormat,
        GetActiveColorSpace() == kColorSpaceLinear && m_ColorSpace == 1);
    if (!GetGraphicsCaps().IsFormatSupported(format, kUsageReadPixels, 1))
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
            "Texture2D: Unsupported texture format for ReadPixels (%s, %d). Use SystemInfo.IsFormatSupported(format, "
            "FormatUsage.ReadPixels) to check supported formats",
            GetFormatString(format).c_str(), int(textureFormat));
        return;
    }
    // The view is taken before the rectangle is clipped, so a read that ends up empty still counts
    // as a change to the texture.
    ImageReference image;
    if (!GetWritableImageReference(&image, imageIndex, 0))
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Unable to retrieve image reference");
        return;
    }
    // The part of the rectangle left of or below the source's origin is cut off: sourceX -3 with
    // width 10 becomes sourceX 0 with width 7. The width can turn zero or negative here, which the
    // test further down catches.
    if (sourceX < 0)
    {
        width += sourceX;
        sourceX = 0;
    }
    if (sourceY < 0)
    {
        height += sourceY;
        sourceY = 0;
    }
    // Limits the rectangle to what fits from the destination corner: 10 columns at destX 60 of a
    // 64 wide texture become 4. The bounds check at the top guarantees that at least one column
    // and one row remain on this side.
    width = std::min(width, GetDataWidth() - destX);
    height = std::min(height, GetDataHeight() - destY);
    // A rectangle clipped to nothing reads nothing; the mips are still rebuilt when asked.
    if (width > 0 && height > 0)
    {
        if (installed && image.format == kTexFormatRGBA32)
            GetGfxDevice().ReadbackImage(image, sourceX, sourceY, width, height, destX, destY);
        else if (installed)
        {
            // The device reads RGBA32: other readable formats are converted on the way in.
            Image read(width, height, kTexFormatRGBA32, kMemTexture);
            // The temporary image is only as large as the rectangle, so the device writes it at 0,
            // 0, and ClipImage then places it at destX, destY. If the readback fails, the
            // texture's pixels are not overwritten with the temporary image.
            if (GetGfxDevice().ReadbackImage(read, sourceX, sourceY, width, height, 0, 0))
                BlitImage(ClipImage(image, destX, destY, width, height), read, kImageScaleNone);
        }
        // The flip is confined to the rectangle, so rows outside it keep their place.
        if (flags & 0xFFu)
            FlipImageY(ClipImage(image, destX, destY, width, height));
    }
    // The two bytes of flags work independently: 0x0100 rebuilds the mips without a flip, 0x0001
    // flips without a rebuild. The rebuild has to come last so that the lower mips are made from
    // the finished mip 0.
    if ((flags & 0xFF00u) && ((m_CreationFlags & kMipmapMask) || HasMipMap()))
        RebuildMipMaps();
}
