// Encoded image bytes loaded into a Texture2D: PNG and JPEG, anything else as an 8 x 8 placeholder.
#pragma once

#include <cstddef>
#include <cstdint>

class Texture2D;

namespace ImageConversion
{
    // Compress mode 2 asks for the compressed target format 12 where the device samples it.
    enum LoadCompressMode : int32_t
    {
        kLoadUncompressed = 0,
        kLoadCompressed = 2,
    };

    // Decodes the bytes into the texture (undecodable bytes give the placeholder), rebuilds its mips
    // and uploads it. False when the texture cannot be reinitialised or ends in a compressed format.
    bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, int32_t compressMode,
        bool markNonReadable);
    // The same without the mip rebuild and the upload.
    bool LoadImageData(Texture2D& texture, const uint8_t* data, size_t size, int32_t compressMode,
        bool markNonReadable);
}
