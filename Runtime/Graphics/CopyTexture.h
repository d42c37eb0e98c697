// Copies between textures on the device, whole, by element, by element and mip, or by region;
// where both sides keep CPU pixels those are copied too. A conversion draws one element into a
// temporary render texture of the destination's format and copies that on the device (CPU pixels
// are left alone). Each returns true when the device copy
// was issued and logs its own message for each misuse.
#pragma once

#include "Runtime/GfxDevice/GraphicsFormat.h"

#include <cstdint>

class Texture;

// The CPU image of one element of a texture: its first byte (null when the texture keeps no CPU
// image), the bytes of the texture's data from there on, and its graphics format (0 for none).
struct TextureElementImage
{
    uint8_t* image = nullptr;
    uint64_t size = 0;
    GraphicsFormat format = 0;
};

// 2D textures and cubemaps (made private first): element times the image size into the data, in the
// texture format's graphics format (sRGB for sRGB textures in linear colour space); 2D arrays: the
// slice; 3D textures: the whole volume; webcam textures: the camera's current frame when its rows are
// packed (read only).
// Other textures and null give nothing.
TextureElementImage GetTextureElementImageData(Texture* texture, int element);

// The graphics format the texture's pixels have on the device: a render texture's colour format, the
// texture format of a 2D or cube texture (sRGB when the texture and the active colour space are),
// a volume or array texture's format taken through its texture format by the same rule, a webcam
// texture's frame format by the same rule; 0 for any other texture or none.
GraphicsFormat GetTextureGraphicsFormat(const Texture* texture);

bool CopyTexture(Texture* source, Texture* destination);
bool CopyTextureElement(Texture* source, int sourceElement, Texture* destination, int destinationElement);
bool CopyTextureElementMip(Texture* source, int sourceElement, int sourceMip, Texture* destination,
    int destinationElement, int destinationMip);
bool CopyTextureRegion(Texture* source, int sourceElement, int sourceMip, int sourceX, int sourceY, int width,
    int height, Texture* destination, int destinationElement, int destinationMip, int destinationX, int destinationY);
bool ConvertTexture(Texture* source, int sourceElement, Texture* destination, int destinationElement);
