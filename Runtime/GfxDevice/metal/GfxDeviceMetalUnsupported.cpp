// The operations later parts of the Metal device fill in: until then they make nothing, draw
// nothing and answer the empty value, as the do-nothing device does.
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

bool GfxDeviceMetalBase::ReadbackImageNative(int, int, int, int, uint8_t*)
{
    return false;
}

bool GfxDeviceMetalBase::ReadbackImage(ImageReference&, int, int, int, int, int, int)
{
    return false;
}

void GfxDeviceMetalBase::GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int, int, int, int) {}
