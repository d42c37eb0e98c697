// The graphics-device events native plug-ins listen to, and the graphics interface they find in the
// plug-in interface registry (renderer type, device event callbacks, event id reservation).
#pragma once

#include <cstdint>

#include "Runtime/Core/Callbacks/CallbackArray.h"

enum GfxDeviceEventType : int32_t
{
    kGfxDeviceEventInitialize = 0,
    kGfxDeviceEventShutdown = 1,
};

// Listeners of graphics device events (0 initialised, 1 shut down).
CallbackArray1<int32_t>& GetGraphicsDeviceEventCallbacks();

// Called by the graphics devices when they start (event 0) and stop (event 1): event 0 records the
// device type as the current renderer; every event goes to the listeners.
void SendGfxDeviceEventToPlugins(int32_t deviceType, int32_t eventType);
int32_t GetCurrentPluginRenderer();
