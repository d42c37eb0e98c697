// Copies between textures on the device, whole, by element, by element and mip, or by region;
// where both sides keep CPU pixels those are copied too. A conversion draws one element into a
// temporary render texture of the destination's format and copies that on the device (CPU pixels
// are left alone). Each returns true when the device copy
// was issued and logs its own message for each misuse.
#pragma once

#include "Runtime/GfxDevice/GraphicsFormat.h"

class Texture;

// The graphics format the texture's pixels have on the device: a render texture's colour format, the
// texture format of a 2D or cube texture (sRGB when the texture and the active colour space are),
// the format of a volume or array texture; 0 for any other texture or none.
GraphicsFormat GetTextureGraphicsFormat(const Texture* texture);

bool CopyTexture(Texture* source, Texture* destination);
bool CopyTextureElement(Texture* source, int sourceElement, Texture* destination, int destinationElement);
bool CopyTextureElementMip(Texture* source, int sourceElement, int sourceMip, Texture* destination,
    int destinationElement, int destinationMip);
bool CopyTextureRegion(Texture* source, int sourceElement, int sourceMip, int sourceX, int sourceY, int width,
    int height, Texture* destination, int destinationElement, int destinationMip, int destinationX, int destinationY);
bool ConvertTexture(Texture* source, int sourceElement, Texture* destination, int destinationElement);
