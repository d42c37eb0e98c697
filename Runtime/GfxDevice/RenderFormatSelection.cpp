/*
 * Turns render-texture format numbers into graphics formats through a fixed table, and picks a
 * depth format by asking the device. The color-space variant only settles whether sRGB is wanted
 * and hands over to GetGraphicsFormat. A result of 0 means that no format was found or none was
 * asked for.
 */
#include "Runtime/GfxDevice/RenderFormatSelection.h"

#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    struct FormatPair
    {
        GraphicsFormat linear;
        GraphicsFormat sRGB;  // 0: no sRGB variant
    };

    // Rows 7 and 9 are answered from the capabilities.
    const FormatPair kColorFormats[kRenderTextureFormatCount] = {
        {8, 4},
        {142, 0},
        {48, 0},
        {143, 0},
        {69, 0},
        {67, 0},
        {71, 0},
        {0, 0},
        {75, 0},
        {0, 0},
        {24, 0},
        {52, 0},
        {50, 0},
        {46, 0},
        {49, 0},
        {45, 0},
        {5, 0},
        {44, 0},
        {42, 0},
        {41, 0},
        {59, 57},
        {144, 0},
        {74, 0},
        {22, 0},
        {32, 0},
        {6, 0},
        {86, 85},
        {84, 83},
        {21, 0},
    };

    // Listed in order of preference, since the first supported one is taken. If 90 is unsupported
    // and 92 is supported, class 1 gives 92.
    const GraphicsFormat kDepthClass1[] = {90, 92, 94};
    const GraphicsFormat kDepthClass2[] = {92, 94};
}

GraphicsFormat GetGraphicsFormatForColorSpace(int renderTextureFormat, int colorSpaceMode)
{
    // Stays false for mode 1 and for any unknown mode.
    bool sRGB = false;
    if (colorSpaceMode == kRenderTextureSRGB)
        sRGB = true;
    else if (colorSpaceMode == kRenderTextureFollowColorSpace)
        sRGB = GetActiveColorSpace() == kColorSpaceLinear;
    return GetGraphicsFormat(renderTextureFormat, sRGB);
}

GraphicsFormat GetGraphicsFormat(int renderTextureFormat, bool sRGB)
{
    if (renderTextureFormat < 0 || renderTextureFormat >= kRenderTextureFormatCount)
    {
        LUDEX_LOG_ERROR("Render texture format %d is not a valid format", renderTextureFormat);
        return 0;
    }
    // The sRGB request has no effect on formats 7 and 9.
    if (renderTextureFormat == 7)
        return static_cast<GraphicsFormat>(GetGraphicsCaps().defaultRenderFormat[0]);
    if (renderTextureFormat == 9)
        return static_cast<GraphicsFormat>(GetGraphicsCaps().defaultRenderFormat[1]);
    const FormatPair& pair = kColorFormats[renderTextureFormat];
    // Format 0 gives 4 with sRGB and 8 without; format 1 has no variant and gives 142 both times.
    return sRGB && pair.sRGB != 0 ? pair.sRGB : pair.linear;
}

GraphicsFormat GetDepthStencilFormat(int depthClass)
{
    if (depthClass == 0)
        return 0;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsFormat* candidates = depthClass == 2 ? kDepthClass2 : kDepthClass1;
    // Must match the lengths of the two candidate arrays.
    const int count = depthClass == 2 ? 2 : 3;
    for (int i = 0; i < count; ++i)
    {
        if (caps.IsFormatSupported(candidates[i], kUsageRender))
            return candidates[i];
    }
    return 0;
}
