/*
 * Sets the factory and mode before creating the client device, installs it, and undoes all of it
 * in Destroy.
 */
#include "Testing/ScopedThreadedGfxDevice.h"

#include "Runtime/GfxDevice/GfxDeviceCreation.h"

ScopedThreadedGfxDevice::ScopedThreadedGfxDevice(RealGfxDeviceFactory factory, GfxThreadingMode mode)
    : m_Device(nullptr), m_SavedMode(GetGfxThreadingMode()), m_Done(false)
{
    SetRealGfxDeviceFactoryOverride(factory);
    SetGfxThreadingMode(mode);
    m_Device = CreateGfxDevice(kGfxRendererOpenGLES3x, 0);
    SetGfxDevice(m_Device);
}

ScopedThreadedGfxDevice::~ScopedThreadedGfxDevice()
{
    Destroy();
}

void ScopedThreadedGfxDevice::Destroy()
{
    // After an explicit Destroy the destructor does nothing, so a device installed since is left
    // alone.
    if (m_Done)
        return;
    m_Done = true;
    DestroyGfxDevice();
    SetRealGfxDeviceFactoryOverride(nullptr);
    SetGfxThreadingMode(m_SavedMode);
}
