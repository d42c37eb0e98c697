// The Metal device and its creation.
#pragma once

#include "Runtime/GfxDevice/GfxDevice.h"

// The Metal device, or null when it cannot be made.
GfxDevice* CreateGfxDeviceMetal();

// The Metal device: the pure methods of the device, and the few it overrides beyond them, are
// defined with the device (until then CreateGfxDeviceMetal answers null and nothing makes one).
class GfxDeviceMetal : public GfxThreadableDevice
{
public:
    GFX_DEVICE_PURE_OVERRIDES()
};
