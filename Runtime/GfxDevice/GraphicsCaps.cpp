#include "Runtime/GfxDevice/GraphicsCaps.h"

GraphicsCaps& GetGraphicsCaps()
{
    static GraphicsCaps s_Caps;
    return s_Caps;
}

bool GraphicsCaps::IsFormatSupported(GraphicsFormat format, uint32_t usage, int mode) const
{
    if (format == kGraphicsFormatNone || !IsValidGraphicsFormat(format))
        return false;
    if ((formatUsage[format] >> usage) & 1)
        return true;
    return mode == 1 && FindCompatibleFormat(format, usage) != kGraphicsFormatNone;
}

GraphicsFormat GraphicsCaps::FindCompatibleFormat(GraphicsFormat format, uint32_t usage) const
{
    GraphicsFormat current = IsValidGraphicsFormat(format) ? format : kGraphicsFormatNone;
    // A bounded walk: a chain that loops without returning to its start ends too.
    for (uint32_t step = 0; current != kGraphicsFormatNone && step < kGraphicsFormatCount; ++step)
    {
        if ((formatUsage[current] >> usage) & 1)
            return current;
        const GraphicsFormat next = static_cast<GraphicsFormat>(GetGraphicsFormatDesc(current).fallbackFormat);
        if (next == current || next == format)
            return kGraphicsFormatNone;
        current = next;
    }
    return kGraphicsFormatNone;
}
