// Test support: the installed process-wide objects as pointers, null while the do-nothing object
// answers, so that a fixture can put back exactly what it found (each setter takes null for the
// do-nothing object).
#pragma once

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/VR/VRDevice.h"

inline GfxDevice* InstalledGfxDevice()
{
    return IsNullGfxDevice() ? nullptr : &GetGfxDevice();
}

inline GfxDevice* InstalledRealGfxDevice()
{
    return IsNullRealGfxDevice() ? nullptr : &GetRealGfxDevice();
}

inline IVRDevice* InstalledVRDevice()
{
    return GetVRDevice().IsRegistered() ? &GetVRDevice() : nullptr;
}

inline ScreenManager* InstalledScreenManager()
{
    return GetScreenManager().IsRegistered() ? &GetScreenManager() : nullptr;
}
