// Reading one mip of one image of texture data as stored (uncompressed, block-compressed or
// crunched) into an image of another size or format: the asynchronous loader's conversion job and
// the 2D texture's device-sized copies use it.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/TextureFormat.h"

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

struct TextureDataLayout;
struct SharedTextureData;
class Image;
class Texture;

struct TextureDataSource
{
    const uint8_t* data = nullptr;
    uint64_t imageSize = 0;  // one image's mip chain
    int32_t width = 0, height = 0;
    int32_t imageCount = 0;
    TextureFormat format = 0;
    int32_t mipCount = 0;
};

// The source mip whose size is nearest above the destination's: the difference of the exponents of
// the next powers of two, never negative (callers limit it to the mip count).
int ChooseSourceMipForSize(int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight);

// One mip of a source as an uncompressed view: in place, or decoded into scratch (its size rounded
// up to the decoder's block, clipped back). False when the bytes do not hold the mip or do not decode.
bool DecodeMipView(TextureFormat format, int width, int height, const uint8_t* pixels, uint64_t available,
    Image& scratch, ImageReference& view);

// Blit mode 0 places the source at the top left and repeats its last column and row; 2 scales.
bool ExtractMipImage(const TextureDataSource& source, const ImageReference& destination, int blitMode, bool matchMip,
    int image);
// Into mip m of image i of a layout; copyBlocks copies the blocks of a block-compressed layout
// (zero beyond the source) instead of decoding.
bool ExtractMipImageIntoLayout(const TextureDataSource& source, TextureDataLayout& layout, int image, int mip,
    bool copyBlocks, bool scale);
// The same on a 2D texture's CPU data.
bool ExtractMipImageFromTextureData(const SharedTextureData& source, const ImageReference& destination, int blitMode,
    bool matchMip, int image);
// A crunched source decrunched whole into a temporary block (label TempAlloc) the caller frees;
// false ("Decrunching failed.") when that fails.
bool DecrunchIntoTextureData(TextureDataSource& destination, const TextureDataSource& source);

// useDeviceSize: the device texture and its size; otherwise the unscaled texture and the data size.
TextureBindingDesc GetTextureBindingDesc(const Texture* texture, bool useDeviceSize);
