// Arbitrary bytes through the PNG and JPEG decoders as the texture load runs them: the header read,
// then (for a size the check below lets through) the decode into every accepted layout of an image
// of exactly the header's size. The decoders must never write past it. Shared by the fuzz target and
// the mutation test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Modules/ImageConversion/ImageConversionCore.h"

namespace image_decode_fuzz
{
    // Larger headers are only read: a texture of that size is allowed, but it would make every run slow.
    constexpr uint64_t kMaxDecodedPixels = 1u << 20;
    constexpr uint8_t kGuard = 0xA5;

    template<class Decoder>
    inline const char* DecodeAs(const uint8_t* data, size_t size, int32_t format, int bytesPerPixel)
    {
        Decoder decoder;
        ImageConversion::MemoryReader reader{data, size};
        if (!decoder.Open(&reader, &ImageConversion::MemoryReader::Read))
            return decoder.GetWidth() == 0 && decoder.GetHeight() == 0 ? nullptr : "a failed header kept its size";
        const uint64_t pixels = uint64_t(decoder.GetWidth()) * decoder.GetHeight();
        if (pixels == 0)
            return "an opened image has no pixels";
        if (pixels > kMaxDecodedPixels)
            return nullptr;
        const size_t rowBytes = size_t(decoder.GetWidth()) * size_t(bytesPerPixel);
        const size_t imageBytes = rowBytes * decoder.GetHeight();
        std::vector<uint8_t> image(imageBytes + 64, kGuard);
        if (!decoder.Decode(image.data(), int(rowBytes), true, format) &&
            (decoder.GetWidth() != 0 || decoder.GetHeight() != 0))
            return "a failed decode kept its size";
        for (size_t i = imageBytes; i < image.size(); ++i)
            if (image[i] != kGuard)
                return "the decoder wrote past the image";
        return nullptr;
    }

    // Null when every decode kept to its image.
    inline const char* Run(const uint8_t* data, size_t size)
    {
        if (const char* failure = DecodeAs<ImageConversion::PngDecoder>(data, size, kTexFormatARGB32, 4))
            return failure;
        if (const char* failure = DecodeAs<ImageConversion::PngDecoder>(data, size, kTexFormatBGRA32, 4))
            return failure;
        if (const char* failure = DecodeAs<ImageConversion::JpegDecoder>(data, size, kTexFormatRGB24, 3))
            return failure;
        return DecodeAs<ImageConversion::JpegDecoder>(data, size, kTexFormatRGBA32, 4);
    }

    // Small PNGs (RGB and RGBA) and a JPEG made by the module's own writers.
    inline std::vector<std::vector<uint8_t>> Seeds()
    {
        uint8_t pixels[6 * 5 * 4];
        for (size_t i = 0; i < sizeof(pixels); ++i)
            pixels[i] = uint8_t(i * 37 + 11);
        std::vector<std::vector<uint8_t>> seeds;
        for (int kind = 0; kind < 3; ++kind)
        {
            dynamic_array<uint8_t> out(kMemImage);
            const bool ok = kind == 2
                ? ImageConversion::WriteJpeg(pixels, 6, 5, 6 * 3, 90, out)
                : ImageConversion::WritePng(pixels, 6, 5, 6 * (3 + kind), 3 + kind, out);
            if (ok)
                seeds.emplace_back(out.begin(), out.end());
        }
        return seeds;
    }
}
