// Pixel reads and writes on CPU pixel data: single pixels, wrapped and bilinear reads, and
// rectangles. Reads of ETC, EAC and ASTC data decode the blocks that cover the wanted pixels, PVRTC
// only whole images; writes of compressed formats and reads of the others are refused.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/Math/Color.h"

// One pixel by the per-format tables; false (with the message) for formats without a pixel layout.
bool GetImagePixel32(const uint8_t* pixel, int32_t format, ColorRGBA32& out);
bool GetImagePixel(const uint8_t* pixel, int32_t format, ColorRGBAf& out);
bool SetImagePixel32(uint8_t* pixel, const ColorRGBA32& color, int32_t format);
bool SetImagePixel(uint8_t* pixel, const ColorRGBAf& color, int32_t format);

ColorRGBAf GetImagePixelAt(const ImageReference& image, int x, int y);
// Coordinates clamped or repeated per axis; unsupported formats read (1, 1, 1, 1).
ColorRGBAf GetImagePixelWrapped(const uint8_t* pixels, int width, int height, int32_t format, bool clampX, bool clampY,
    int x, int y);
void SetImagePixelWrapped(const ImageReference& image, int x, int y, bool clampX, bool clampY, const ColorRGBAf& c);
// u, v in texture space without a half-pixel offset.
ColorRGBAf GetImagePixelBilinear(const uint8_t* pixels, int width, int height, int32_t format, bool clampU, bool clampV,
    float u, float v);

// Rectangles; colours row after row without gaps.
bool GetImagePixelBlock(const uint8_t* pixels, int width, int height, int32_t format, int x, int y, int blockWidth,
    int blockHeight, ColorRGBAf* out);
bool GetImagePixelBlock32(const uint8_t* pixels, int width, int height, int32_t format, int x, int y, int blockWidth,
    int blockHeight, ColorRGBA32* out);
bool SetImagePixelBlock(uint8_t* pixels, int width, int height, int32_t format, int x, int y, int blockWidth,
    int blockHeight, int colorCount, const ColorRGBAf* colors);
