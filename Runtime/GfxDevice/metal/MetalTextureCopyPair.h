// The two textures of a texture-to-texture copy, resolved once, with what the copy path is chosen
// from: the slices and mips both have, the source format's smallest mip size and whether the
// destination may be viewed in the source's pixel format.
#pragma once

#include <cstdint>

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct TextureCopyPair
{
    mtl::Ref<mtl::Texture> source;       // nil when unresolved
    mtl::Ref<mtl::Texture> destination;  // nil when unresolved
    uint32_t destinationID = 0;          // 0 for a pair of native textures
    uint32_t sliceCount = 0;
    uint32_t mipCount = 0;
    uint32_t blockDimension = 0;
    bool viewCompatible = false;
};

// Array slices of a texture: the array length of 1D and 2D arrays, 6 for a cube, else 1.
uint32_t MetalTextureCopySlices(const mtl::Texture& texture);
// From texture ids (the source's resolved texture when it has one); ids past the map are reported
// and leave the pair without textures.
TextureCopyPair MakeTextureCopyPair(TextureID source, TextureID destination, bool allowView);
TextureCopyPair MakeTextureCopyPair(const mtl::Ref<mtl::Texture>& source, const mtl::Ref<mtl::Texture>& destination,
    bool allowView);
