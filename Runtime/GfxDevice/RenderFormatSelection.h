// The graphics formats behind render-texture format numbers (with or without sRGB encoding) and
// the depth-stencil format chosen from what the device supports.
#pragma once

#include "Runtime/GfxDevice/GraphicsFormat.h"

enum RenderTextureColorSpaceMode
{
    kRenderTextureFollowColorSpace = 0,
    kRenderTextureLinear = 1,
    kRenderTextureSRGB = 2,
};

enum
{
    kRenderTextureFormatCount = 29,
};

// sRGB is asked for in mode 2, and in mode 0 when the active colour space is linear.
GraphicsFormat GetGraphicsFormatForColorSpace(int renderTextureFormat, int colorSpaceMode);
// Formats 7 and 9 are the capabilities' default and high-dynamic-range render formats; a format
// outside 0..28 is logged and gives 0.
GraphicsFormat GetGraphicsFormat(int renderTextureFormat, bool sRGB);
// Depth class 0: none; 2: 24 bits or more; any other: 16 bits or more. 0 when the device renders
// none of the candidates.
GraphicsFormat GetDepthStencilFormat(int depthClass);
