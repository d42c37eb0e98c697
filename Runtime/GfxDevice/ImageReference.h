// A view of pixels in memory: the texture format, the size, the bytes of one row and the first row.
#pragma once

#include <cstddef>
#include <cstdint>

enum : int32_t
{
    kTexFormatRGBA32 = 4,  // 4 bytes per pixel, red first
};

struct ImageReference
{
    int32_t format = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    uint8_t* image = nullptr;

    ImageReference() = default;
    ImageReference(int32_t inWidth, int32_t inHeight, int32_t inRowBytes, int32_t inFormat, uint8_t* pixels)
        : format(inFormat), width(inWidth), height(inHeight), rowBytes(inRowBytes), image(pixels)
    {
    }
    uint8_t* GetRow(int y) const { return image + static_cast<ptrdiff_t>(y) * rowBytes; }
};
