#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

// The Metal device is not built yet.
GfxDevice* CreateGfxDeviceMetal()
{
    return nullptr;
}
