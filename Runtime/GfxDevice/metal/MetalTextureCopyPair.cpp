/*
 * Collects the two textures of a copy and the limits a copy loop has to stay within. The id form
 * looks both ids up, hands the native textures to the other form and adds the destination id. If a
 * texture is missing, the counts stay 0, so a loop over them copies nothing.
 */
#include "Runtime/GfxDevice/metal/MetalTextureCopyPair.h"

#include <algorithm>

#include "Runtime/GfxDevice/metal/MetalFormats.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"

namespace
{
    constexpr uint64_t kMetalTextureType1DArray = 1;

    // Destination formats that take no view in another pixel format.
    bool RefusesMetalFormatView(uint64_t format)
    {
        static const uint64_t kFormats[] = {10, 11, 20, 25, 30, 31, 40, 41, 42, 53, 55, 60, 65, 70, 71, 80, 81, 90, 92,
            93, 103, 105, 110, 115, 123, 125};
        return std::find(std::begin(kFormats), std::end(kFormats), format) != std::end(kFormats) ||
            (format >= 552 && format <= 555);
    }
}

uint32_t MetalTextureCopySlices(const mtl::Texture& texture)
{
    const uint64_t type = texture.textureType();
    if (type == kMetalTextureType1DArray || type == mtl::kTextureType2DArray)
        return uint32_t(texture.arrayLength());
    return type == mtl::kTextureTypeCube ? 6 : 1;
}

TextureCopyPair MakeTextureCopyPair(const mtl::Ref<mtl::Texture>& source, const mtl::Ref<mtl::Texture>& destination,
    bool allowView)
{
    TextureCopyPair pair;
    pair.source = source;
    pair.destination = destination;
    if (!source || !destination)
        return pair;
    // The smaller count wins: a cube copied to an array of 4 layers gives 4 slices.
    pair.sliceCount = std::min(MetalTextureCopySlices(*source.get()), MetalTextureCopySlices(*destination.get()));
    pair.mipCount = uint32_t(std::min(source->mipmapLevelCount(), destination->mipmapLevelCount()));
    // Only the combination of differing formats, a destination that refuses views and a caller
    // that does not allow one makes the pair incompatible. Equal formats need no view.
    pair.viewCompatible = !(source->pixelFormat() != destination->pixelFormat() &&
        RefusesMetalFormatView(destination->pixelFormat()) && !allowView);
    pair.blockDimension = GetMetalMinBlockSize(source->pixelFormat());
    return pair;
}

TextureCopyPair MakeTextureCopyPair(TextureID source, TextureID destination, bool allowView)
{
    const MetalTextureEntry* from = FindMetalTextureEntry(source);
    const MetalTextureEntry* into = FindMetalTextureEntry(destination);
    if (from == nullptr || into == nullptr)
        return TextureCopyPair();
    // Only the source prefers its resolved texture; the copy writes to the destination's main one.
    TextureCopyPair pair = MakeTextureCopyPair(from->resolvedTexture ? from->resolvedTexture : from->texture,
        into->texture, allowView);
    pair.destinationID = destination;
    return pair;
}
