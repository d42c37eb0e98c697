#include "Runtime/GfxDevice/ImageBlit.h"

#include <cstring>

namespace
{
    struct ImageBlitFormatInfo
    {
        int32_t format;
        int32_t bytesPerPixel;
        // Byte positions of red, green, blue and alpha in a pixel; -1 where the channel is absent.
        int8_t channel[4];
    };

    const ImageBlitFormatInfo kImageBlitFormats[] = {
        {kTexFormatAlpha8, 1, {-1, -1, -1, 0}},
        {2, 2, {-1, -1, -1, -1}},  // ARGB4444
        {kTexFormatRGB24, 3, {0, 1, 2, -1}},
        {kTexFormatRGBA32, 4, {0, 1, 2, 3}},
        {kTexFormatARGB32, 4, {1, 2, 3, 0}},
        {7, 2, {-1, -1, -1, -1}},  // RGB565
        {9, 2, {-1, -1, -1, -1}},  // R16
        {kTexFormatBGRA32, 4, {2, 1, 0, 3}},
        {15, 2, {-1, -1, -1, -1}},   // RHalf
        {16, 4, {-1, -1, -1, -1}},   // RGHalf
        {17, 8, {-1, -1, -1, -1}},   // RGBAHalf
        {18, 4, {-1, -1, -1, -1}},   // RFloat
        {19, 8, {-1, -1, -1, -1}},   // RGFloat
        {20, 16, {-1, -1, -1, -1}},  // RGBAFloat
        {kTexFormatRG16, 2, {0, 1, -1, -1}},
        {kTexFormatR8, 1, {0, -1, -1, -1}},
    };

    const ImageBlitFormatInfo* ImageBlitFindFormat(int32_t format)
    {
        for (const ImageBlitFormatInfo& info : kImageBlitFormats)
            if (info.format == format)
                return &info;
        return nullptr;
    }

    // Only formats of 8-bit integer channels convert.
    bool ImageBlitIsConvertible(const ImageBlitFormatInfo& info)
    {
        for (int8_t c : info.channel)
            if (c >= 0)
                return true;
        return false;
    }
}

int32_t GetBytesPerPixelOfTextureFormat(int32_t format)
{
    const ImageBlitFormatInfo* info = ImageBlitFindFormat(format);
    return info != nullptr ? info->bytesPerPixel : 0;
}

int64_t GetRowSizeFromWidthAndFormat(int32_t width, int32_t format)
{
    return width > 0 ? int64_t(width) * GetBytesPerPixelOfTextureFormat(format) : 0;
}

bool BlitImage(const ImageReference& destination, const ImageReference& source)
{
    if (destination.image == nullptr || source.image == nullptr || destination.width != source.width ||
        destination.height != source.height || source.width <= 0 || source.height <= 0)
        return false;
    const ImageBlitFormatInfo* from = ImageBlitFindFormat(source.format);
    const ImageBlitFormatInfo* to = ImageBlitFindFormat(destination.format);
    if (from == nullptr || to == nullptr)
        return false;
    const int64_t sourceRow = GetRowSizeFromWidthAndFormat(source.width, source.format);
    const int64_t destinationRow = GetRowSizeFromWidthAndFormat(destination.width, destination.format);
    if (source.rowBytes < sourceRow || destination.rowBytes < destinationRow)
        return false;
    if (from == to)
    {
        for (int y = 0; y < source.height; ++y)
            std::memcpy(destination.GetRow(y), source.GetRow(y), size_t(sourceRow));
        return true;
    }
    if (!ImageBlitIsConvertible(*from) || !ImageBlitIsConvertible(*to))
        return false;
    // Missing colour channels read as 0, a missing alpha as 255.
    for (int y = 0; y < source.height; ++y)
    {
        const uint8_t* in = source.GetRow(y);
        uint8_t* out = destination.GetRow(y);
        for (int x = 0; x < source.width; ++x, in += from->bytesPerPixel, out += to->bytesPerPixel)
        {
            uint8_t rgba[4];
            for (int c = 0; c < 4; ++c)
                rgba[c] = from->channel[c] >= 0 ? in[from->channel[c]] : (c == 3 ? 255 : 0);
            for (int c = 0; c < 4; ++c)
                if (to->channel[c] >= 0)
                    out[to->channel[c]] = rgba[c];
        }
    }
    return true;
}
