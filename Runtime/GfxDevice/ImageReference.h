// A view of pixels in memory: the texture format, the size, the bytes of one row and the first row.
#pragma once

#include <cstddef>
#include <cstdint>

// Uncompressed texture formats that CPU images hold.
enum : int32_t
{
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,  // 4 bytes per pixel, red first
    kTexFormatARGB32 = 5,
    kTexFormatARGBFloat = 6,
    kTexFormatRGB565 = 7,
    kTexFormatBGR24 = 8,
    kTexFormatR16 = 9,
    kTexFormatRGBA4444 = 13,
    kTexFormatBGRA32 = 14,
    kTexFormatRHalf = 15,
    kTexFormatRGHalf = 16,
    kTexFormatRGBAHalf = 17,
    kTexFormatRFloat = 18,
    kTexFormatRGFloat = 19,
    kTexFormatRGBAFloat = 20,
    kTexFormatYUY2 = 21,
    kTexFormatRGB9e5Float = 22,
    kTexFormatRGBFloat = 23,
    kTexFormatRG16 = 62,
    kTexFormatR8 = 63,
    kTexFormatABGR32 = 1000,
    kTexFormatLuminance8 = 1001,
    kTexFormatARGB1555 = 1002,
};

// Bytes of one pixel of an uncompressed texture format; 0 for formats not known here.
int32_t GetBytesPerPixelOfTextureFormat(int32_t format);
// Bytes of one row of that many pixels; 0 for formats not known here.
int64_t GetRowSizeFromWidthAndFormat(int32_t width, int32_t format);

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

// Copies the overlapping top-left area of one image into another, converting between any two CPU
// formats. The image code above the device layer installs the conversion; ConvertImage answers
// false while none is installed.
typedef void (*ImageConvertFunction)(const ImageReference& source, const ImageReference& destination);
void SetImageConvertFunction(ImageConvertFunction function);
bool ConvertImage(const ImageReference& source, const ImageReference& destination);
