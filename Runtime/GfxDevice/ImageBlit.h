// Pixel copies between image views of equal size, converting the texture format. Formats whose
// channels are 8-bit integers convert into each other; any other format copies only into itself.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/ImageReference.h"

enum : int32_t
{
    kTexFormatAlpha8 = 1,
    kTexFormatRGB24 = 3,
    kTexFormatARGB32 = 5,
    kTexFormatBGRA32 = 14,
    kTexFormatRG16 = 62,
    kTexFormatR8 = 63,
};

// Bytes of one pixel of an uncompressed texture format; 0 for formats not known here.
int32_t GetBytesPerPixelOfTextureFormat(int32_t format);
// Bytes of one row of that many pixels; 0 for formats not known here.
int64_t GetRowSizeFromWidthAndFormat(int32_t width, int32_t format);

// Copies the source into the destination (same width and height), converting the format. False,
// copying nothing, for views without pixels, different sizes or a conversion not supported.
bool BlitImage(const ImageReference& destination, const ImageReference& source);
