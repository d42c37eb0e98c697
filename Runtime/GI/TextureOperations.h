// Post-processing of the albedo and emission images read back for GI: empty texels (alpha 0) next
// to covered ones take the alpha-weighted mean of those neighbours (one texel of growth a pass,
// only from the same chart when a chart mask is given), then the image is box-downsampled by two
// per step. Texels are 8-bit RGBA or RGBA half floats, tightly packed.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/ImageReference.h"

namespace TextureOperations
{
    // Dilates dilateCount times, downsamples downsampleCount times, then copies (width >> n) x
    // (height >> n) texels to output. chartMask, when it and the array it points to are not null,
    // holds one chart index a texel of the image. Sizes must be divisible by 2^downsampleCount.
    void DilateAndDownsampleRGBA8(const ImageReference& image, int32_t downsampleCount, int32_t dilateCount,
        uint8_t* output, const int32_t* const* chartMask);
    void DilateAndDownsampleRGBAHalf(const ImageReference& image, int32_t downsampleCount, int32_t dilateCount,
        uint8_t* output, const int32_t* const* chartMask);

    // One pass from source to destination, then the two pointers are swapped.
    void DilateRGBA8(uint8_t*& source, uint8_t*& destination, int32_t width, int32_t height, int32_t rowLength,
        const int32_t* chartMask);
    void DilateRGBAHalf(uint8_t*& source, uint8_t*& destination, int32_t width, int32_t height, int32_t rowLength,
        const int32_t* chartMask);
    // Halves the image in place; rowLength is in texels.
    void DownsampleRGBA8(uint8_t* buffer, int32_t width, int32_t height, int32_t rowLength);
    void DownsampleRGBAHalf(uint8_t* buffer, int32_t width, int32_t height, int32_t rowLength);

    // One empty texel from its neighbours at the offsets (in texels, from the texel); the masked
    // forms consider only neighbours whose mask entry equals the texel's. Without a covered
    // neighbour the destination is left as it is.
    void FillTexelRGBA8(const uint8_t* source, uint8_t* destination, const int32_t* offsets, int32_t count);
    void FillTexelRGBA8Masked(const uint8_t* source, uint8_t* destination, const int32_t* offsets, int32_t count,
        const int32_t* maskEntry);
    void FillTexelRGBAHalf(const uint8_t* source, uint8_t* destination, const int32_t* offsets, int32_t count);
    void FillTexelRGBAHalfMasked(const uint8_t* source, uint8_t* destination, const int32_t* offsets, int32_t count,
        const int32_t* maskEntry);
}
