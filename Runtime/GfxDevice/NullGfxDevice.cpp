#include "Runtime/GfxDevice/NullGfxDevice.h"

NullGfxDevice::NullGfxDevice() : GfxDevice(kMemGfxDevice)
{
    m_RendererType = kGfxRendererNull;
}
