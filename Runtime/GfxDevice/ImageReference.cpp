#include "Runtime/GfxDevice/ImageReference.h"

#include <atomic>

namespace
{
    std::atomic<ImageConvertFunction> s_ImageConvert{nullptr};
}

void SetImageConvertFunction(ImageConvertFunction function)
{
    s_ImageConvert.store(function, std::memory_order_release);
}

bool ConvertImage(const ImageReference& source, const ImageReference& destination)
{
    const ImageConvertFunction convert = s_ImageConvert.load(std::memory_order_acquire);
    if (convert == nullptr)
        return false;
    convert(source, destination);
    return true;
}

int32_t GetBytesPerPixelOfTextureFormat(int32_t format)
{
    switch (format)
    {
        case kTexFormatAlpha8:
        case kTexFormatR8:
        case kTexFormatLuminance8: return 1;
        case kTexFormatARGB4444:
        case kTexFormatRGB565:
        case kTexFormatR16:
        case kTexFormatRGBA4444:
        case kTexFormatRHalf:
        case kTexFormatYUY2:
        case kTexFormatRG16:
        case kTexFormatARGB1555: return 2;
        case kTexFormatRGB24:
        case kTexFormatBGR24: return 3;
        case kTexFormatRGBA32:
        case kTexFormatARGB32:
        case kTexFormatBGRA32:
        case kTexFormatRGHalf:
        case kTexFormatRFloat:
        case kTexFormatRGB9e5Float:
        case kTexFormatABGR32: return 4;
        case kTexFormatRGBAHalf:
        case kTexFormatRGFloat: return 8;
        case kTexFormatRGBFloat: return 12;
        case kTexFormatARGBFloat:
        case kTexFormatRGBAFloat: return 16;
        default: return 0;
    }
}

int64_t GetRowSizeFromWidthAndFormat(int32_t width, int32_t format)
{
    return width > 0 ? int64_t(width) * GetBytesPerPixelOfTextureFormat(format) : 0;
}
