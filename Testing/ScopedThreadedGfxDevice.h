// A threaded client over a real device of the test's own, installed as the device for a scope.
#pragma once

#include "Runtime/GfxDevice/GfxDeviceSetup.h"

class GfxDevice;

class ScopedThreadedGfxDevice
{
public:
    // The factory makes the real device the render thread drives; null device on failure. A client
    // without a render thread is made with kGfxThreadingModeNonThreadedClient.
    explicit ScopedThreadedGfxDevice(RealGfxDeviceFactory factory, GfxThreadingMode mode = kGfxThreadingModeThreaded);
    ~ScopedThreadedGfxDevice();
    ScopedThreadedGfxDevice(const ScopedThreadedGfxDevice&) = delete;
    ScopedThreadedGfxDevice& operator=(const ScopedThreadedGfxDevice&) = delete;

    GfxDevice* Get() const { return m_Device; }
    // Destroys the client and its real device now, and puts the threading mode and factory back.
    void Destroy();

private:
    GfxDevice* m_Device;
    GfxThreadingMode m_SavedMode;
    bool m_Done;
};
