/*
 * Picks a decoder from the first byte of the data, decodes straight into level 0 of the texture,
 * and falls back to a small placeholder when that fails. LoadImageIntoTexture runs LoadImageData
 * first and only then rebuilds the mips and uploads. DecodeIntoTexture opens the header before it
 * resizes the texture, so the decoder's width and height decide the new size. A module object
 * offers the uncompressed load to other code through a pointer that is set at initialize and
 * cleared at cleanup.
 */
#include "Modules/ImageConversion/ImageConversion.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Modules/ImageConversion/ImageConversionCore.h"
#include "Modules/ImageConversion/Public/ImageConversionModule.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Modules/ModuleRegistry.h"

namespace ImageConversion
{
    namespace
    {
        constexpr GraphicsFormat kCompressedLoadGraphicsFormat = 101;

        bool IsLoadCompressedFormat(int32_t format)
        {
            return format >= 10 && format <= 12;
        }

        // InitTexture takes int sides, so a side of 3000000000 becomes 2147483647 here instead of
        // turning negative.
        int ClampedSide(uint32_t side)
        {
            return int(std::min<uint32_t>(side, uint32_t(std::numeric_limits<int>::max())));
        }

        bool DecodeIntoTexture(ImageDecoder& decoder, Texture2D& texture, const uint8_t* data, size_t size,
            int32_t targetFormat)
        {
            MemoryReader reader{data, size};
            if (!decoder.Open(&reader, &MemoryReader::Read))
                return false;
            const uint32_t width = decoder.GetWidth(), height = decoder.GetHeight();
            const SharedTextureData* existing = texture.GetSharedTextureData();
            // Matching storage is overwritten in place: a 64 x 64 RGB24 texture that receives a 64
            // x 64 JPEG is not reinitialised.
            const bool reuse = existing != nullptr && uint32_t(existing->m_Width) == width &&
                uint32_t(existing->m_Height) == height && existing->m_Format == targetFormat;
            // A new size or format keeps the texture's own choice about mips. Only level 0 is
            // filled here.
            if (!reuse &&
                !texture.InitTexture(ClampedSide(width), ClampedSide(height), targetFormat,
                    texture.HasMipMap() ? uint32_t(Texture2D::kMipmapMask) : 0u))
                return false;
            ImageReference level;
            if (!texture.GetWritableImageReference(&level, 0, 0))
                return false;
            // Stride and format come from the level just fetched. Rows are flipped because the
            // first row in memory is the bottom of the picture.
            decoder.Decode(level.image, level.rowBytes, true, level.format);
            return !decoder.IsFailed();
        }

        bool LoadPlaceholder(Texture2D& texture)
        {
            if (!texture.InitTexture(8, 8, kTexFormatRGB24, 0))
                return false;
            ImageReference level;
            if (!texture.GetWritableImageReference(&level, 0, 0))
                return false;
            const uint8_t* pixels = GetPlaceholderImage();
            // Copied row by row, since the level's stride may be larger than the 24 bytes of a
            // placeholder row.
            for (int y = 0; y < 8; ++y)
                std::memcpy(level.GetRow(y), pixels + y * 8 * 3, 8 * 3);
            return true;
        }
    }

    bool LoadImageData(Texture2D& texture, const uint8_t* data, size_t size, int32_t compressMode, bool markNonReadable)
    {
        // Nothing here compresses decoded pixels: where the compressed target would be chosen, the load
        // is refused before the texture changes.
        if (compressMode != kLoadUncompressed &&
            GetGraphicsCaps().IsFormatSupported(kCompressedLoadGraphicsFormat, kUsageSample))
            return false;
        // Has to come before the decode, which compares against the current data and then writes
        // into it.
        texture.UnshareTextureData();
        bool decoded = false;
        if (data != nullptr && size > 0)
        {
            // 0xFF opens a JPEG and 0x89 a PNG. Only this byte is looked at here; the decoder
            // checks the rest of the header.
            if (data[0] == 0xFF)
            {
                JpegDecoder jpeg;
                decoded = DecodeIntoTexture(jpeg, texture, data, size, kTexFormatRGB24);
            }
            if (!decoded && data[0] == 0x89)
            {
                PngDecoder png;
                decoded = DecodeIntoTexture(png, texture, data, size, kTexFormatARGB32);
            }
        }
        // A decode that failed after its header may already have resized the texture, so the
        // placeholder reinitialises it. Success with the placeholder counts as a successful load.
        if (!decoded && !LoadPlaceholder(texture))
            return false;
        if (IsLoadCompressedFormat(texture.GetTextureFormat()))
            return false;
        if (markNonReadable)
            texture.MarkNoLongerReadable();
        return true;
    }

    bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, int32_t compressMode,
        bool markNonReadable)
    {
        if (!LoadImageData(texture, data, size, compressMode, markNonReadable))
            return false;
        if (!IsLoadCompressedFormat(texture.GetTextureFormat()))
            texture.RebuildMipMaps();
        texture.UploadTexture();
        return true;
    }
}

namespace
{
    class ImageConversionModule : public IImageConversion
    {
    public:
        bool IsRegistered() const override { return true; }
        bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, bool markNonReadable) override
        {
            return ImageConversion::LoadImageIntoTexture(texture, data, size, ImageConversion::kLoadUncompressed,
                markNonReadable);
        }
    };
    // Static storage keeps the pointer given out at initialize valid until cleanup replaces it
    // with null.
    ImageConversionModule s_ImageConversionModule;

    void ImageConversionModuleStatic() {}
    void ImageConversionModuleInitialize()
    {
        SetImageConversionModule(&s_ImageConversionModule);
    }
    void ImageConversionModuleCleanup()
    {
        SetImageConversionModule(nullptr);
    }

    void RegisterImageConversionModule(ModuleRegistry& registry)
    {
        registry.staticCallbacks.Register(&ImageConversionModuleStatic);
        registry.initializeCallbacks.Register(&ImageConversionModuleInitialize);
        registry.cleanupCallbacks.Register(&ImageConversionModuleCleanup);
    }
    StaticModuleRegistration s_ImageConversionModuleRegistration("ImageConversion", &RegisterImageConversionModule);
}
