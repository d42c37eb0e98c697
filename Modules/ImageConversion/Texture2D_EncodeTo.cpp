/*
 * Encodes mip 0 of a texture to an image file format and appends the bytes to the caller's buffer.
 * Compressed formats are refused before the pixels are fetched. The level is then converted only
 * if its layout differs from what the chosen writer takes, and the writer gets either the
 * texture's own pixels or the temporary copy. The outcomes of the writers meet in one check at the
 * end, which also catches an unknown kind.
 */
#include "Modules/ImageConversion/Texture2D_EncodeTo.h"

#include "Modules/ImageConversion/ImageConversionCore.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"

namespace ImageConversion
{
    namespace
    {
        const char* EncodeFormatName(int32_t kind)
        {
            switch (kind)
            {
                case kTextureEncodePNG: return "PNG";
                case kTextureEncodeJPG: return "JPG";
                case kTextureEncodeEXR: return "EXR";
                case kTextureEncodeTGA: return "TGA";
                default: return "<Unknown 'TextureEncodeFormat' value>";
            }
        }

        // The image itself when it already is in format, else a converted copy held by storage.
        const ImageReference& InFormat(const ImageReference& image, int32_t format, Image& storage)
        {
            // On a match the result refers to the caller's image, so nothing is copied and storage
            // stays untouched. Otherwise it refers to storage. Both arguments must therefore
            // outlive the result.
            if (image.format == format)
                return image;
            storage.InitImage(image.width, image.height, 0, format);
            BlitImage(storage, image, kImageScaleNone);
            return storage;
        }
    }

    bool EncodeTo(Texture2D& texture, dynamic_array<uint8_t>& buffer, int32_t kind, uint32_t flags)
    {
        const int32_t format = texture.GetTextureFormat();
        if (IsCompressedFormat(format))
        {
            LUDEX_LOG_ERROR_OBJECT(texture.GetInstanceID(),
                "Unsupported texture format - Texture2D::EncodeTo functions do not support compressed texture "
                "formats.");
            return false;
        }
        ImageReference level;
        if (!texture.GetWritableImageReference(&level, 0, 0))
        {
            LUDEX_LOG_ERROR_OBJECT(texture.GetInstanceID(), "Unable to retrieve image reference");
            return false;
        }
        // The buffer may already hold data, so output is judged by growth: with 100 bytes present,
        // a writer that leaves the size at 100 counts as failed.
        const size_t sizeBefore = buffer.size();
        bool written = false;
        // Declared outside the switch because the image references in the cases may point into it
        // while the writer runs.
        Image converted(kMemImage);
        switch (kind)
        {
            case kTextureEncodePNG:
            case kTextureEncodeTGA:
            {
                // The level's own format decides the channel count, and the target format must
                // agree with it: RGBA32 goes with 4, RGB24 with 3. An RGB24 level passes straight
                // through with 3.
                const bool alpha = HasAlphaFormat(level.format);
                const ImageReference& image = InFormat(level, alpha ? kTexFormatRGBA32 : kTexFormatRGB24, converted);
                // This tests total capacity, not free space: a buffer with capacity 4096 that
                // already holds 4000 bytes is not grown here.
                if (buffer.capacity() < 4096)
                    buffer.reserve(4096, true);
                written = kind == kTextureEncodePNG
                    ? WritePng(image.image, image.width, image.height, image.rowBytes, alpha ? 4 : 3, buffer)
                    : WriteTga(image.image, image.width, image.height, image.rowBytes, alpha ? 4 : 3, buffer);
                break;
            }
            case kTextureEncodeJPG:
            {
                const ImageReference& image = InFormat(level, kTexFormatRGB24, converted);
                written = WriteJpeg(image.image, image.width, image.height, image.rowBytes, int(flags), buffer);
                break;
            }
            case kTextureEncodeEXR:
            {
                // Integer formats are refused rather than widened to float. This path logs its own
                // reason and returns, so the general message below is not logged as well.
                if (!IsFloatingPointFormat(format))
                {
                    LUDEX_LOG_ERROR_OBJECT(texture.GetInstanceID(),
                        "Unsupported texture format - Texture2D::EncodeToEXR needs an uncompressed HDR texture "
                        "format.");
                    return false;
                }
                const ImageReference& image = InFormat(level,
                    HasAlphaFormat(level.format) ? kTexFormatRGBAFloat : kTexFormatRGBFloat, converted);
                written = WriteExr(image, flags, buffer);
                break;
            }
            // An unknown kind leaves written false and ends in the failure branch below, where
            // EncodeFormatName supplies a placeholder name.
            default: break;
        }
        if (!written || buffer.size() == sizeBefore)
        {
            LUDEX_LOG_ERROR("Failed to encode to %s", EncodeFormatName(kind));
            return false;
        }
        return true;
    }
}
