// A texture's level-0 pixels encoded as PNG, JPG, EXR or TGA bytes.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/dynamic_array.h"

class Texture2D;

enum TextureEncodeFormat : int32_t
{
    kTextureEncodePNG = 0,
    kTextureEncodeJPG = 1,
    kTextureEncodeEXR = 2,
    kTextureEncodeTGA = 3,
};

namespace ImageConversion
{
    // flags: the quality for JPG, the EXR flags (ImageConversionCore.h) for EXR, ignored otherwise.
    // Appends to buffer; false (logged) for compressed formats, a missing image, an EXR of a non-float
    // format, an unknown kind or a writer that produced nothing.
    bool EncodeTo(Texture2D& texture, dynamic_array<uint8_t>& buffer, int32_t kind, uint32_t flags);
}
