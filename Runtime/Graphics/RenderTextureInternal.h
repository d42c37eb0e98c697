// What the render texture's sources share.
#pragma once

#include <algorithm>

#include "Runtime/GfxDevice/GraphicsCaps.h"

class GfxDevice;
struct RenderSurfaceBase;

inline bool IsPowerOfTwoRT(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

inline bool DeviceHasBottomLeftOrigin()
{
    return GetGraphicsCaps().hasBottomLeftTextureOrigin;
}

inline void FullChainMipCount(int width, int height, int& mips)
{
    mips = 1;
    int size = std::max(width, height);
    while (size > 1)
    {
        size >>= 1;
        ++mips;
    }
}

// Resolves a multisampled colour surface inside the "RenderTexture.ResolveAA" marker and device scope;
// a null source resolves nothing inside them.
void ResolveColorSurfaceInMarker(GfxDevice& device, RenderSurfaceBase* source, RenderSurfaceBase* destination);
