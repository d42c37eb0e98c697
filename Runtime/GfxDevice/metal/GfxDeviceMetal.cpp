#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// The Metal device is not built yet.
GfxDevice* CreateGfxDeviceMetal()
{
    return nullptr;
}

namespace
{
    GfxDevice* CreateMetalDevice(int)
    {
        return CreateGfxDeviceMetal();
    }
    RealGfxDeviceRegistration s_MetalDeviceRegistration({kGfxRendererMetal}, &CreateMetalDevice);
}
