// Owned CPU images and the operations on image views: sub-rectangles, format-converting and scaling
// copies, mip-chain generation for 2D and volume textures, and the decode constants of encoded
// textures.
#pragma once

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/Math/Vector4.h"

// Formats an image may hold: 1-9, 13-23, 62, 63, 1000 and 1002.
bool IsImageFormat(int32_t format);
bool IsHalfTextureFormat(int32_t format);
bool IsFloatTextureFormat(int32_t format);
bool IsHDRTextureFormat(int32_t format);
bool HasAlphaTextureFormat(int32_t format);

// A view that keeps its pixels only when it is valid (positive size, an image format).
ImageReference MakeImageReference(int32_t width, int32_t height, int32_t rowBytes, int32_t format, uint8_t* pixels);
// The sub-rectangle of a view, clipped to it; negative x or y count as 0.
ImageReference ClipImage(const ImageReference& image, int x, int y, int width, int height);

class Image : public ImageReference
{
public:
    explicit Image(MemLabelId label = kMemImage) : m_Label(label) {}
    Image(int width, int height, int32_t format, MemLabelId label = kMemImage);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Row bytes = max(row size, minimumRowBytes); allocates only for a valid description.
    void InitImage(int width, int height, int minimumRowBytes, int32_t format);
    // New description; keeps the allocation when the current description's size (height x row bytes plus one
    // pixel) covers the new one (exact: only when the two are equal).
    // The contents are not kept.
    void ReformatImage(int width, int height, int32_t format, bool exact = false);
    // An exact copy of another image.
    void SetImage(const ImageReference& other, bool exact = false);

private:
    void FreePixels();

    MemLabelId m_Label;
    uint8_t* m_Allocation = nullptr;
    uint64_t m_Capacity = 0;
};

enum ImageScaleMode : int32_t
{
    kImageScaleNone = 0,
    kImageScalePoint = 1,
    kImageScaleBilinear = 2,
    kImageScaleHighQuality = 3,
};

// The general copy: at an offset without scaling, or the whole source into the whole destination
// with the scale mode (3: resampled in a working format, through temporary images when needed);
// flip reads the source bottom to top.
void BlitImageWithOptions(const ImageReference& destination, int x, int y, const ImageReference& source, bool sRGB,
    int mode, bool flip);
void BlitImage(const ImageReference& destination, const ImageReference& source, int mode);
void BlitImageHighQuality(const ImageReference& destination, const ImageReference& source, bool sRGB, bool flip);
void BlitImageAt(const ImageReference& destination, int x, int y, const ImageReference& source);
void BlitImageAtFlipped(const ImageReference& destination, int x, int y, const ImageReference& source);
void FlipImageY(const ImageReference& image);
void ClearImage(const ImageReference& image, const uint8_t color[4], int channels);

// Fills levels 1..mipCount-1 of a chain (slice after slice per level) whose level 0 is present.
void CreateMipMap(uint8_t* pixels, int width, int height, int depth, int mipCount, int32_t format);

// Decode constants of encoded textures (usage mode: 2, 5, 9 RGBM; 1, 7 double-LDR; 4 signed).
Vector4f GetTextureDecodeValues(int usageMode, bool linear);
Vector4f GetTextureDecodeValuesWithIntensity(int usageMode, bool linear, int colorSpace, float intensity);
