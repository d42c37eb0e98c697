// Native plug-in libraries: loading by path, symbol lookup, and the graphics-device events that
// plug-ins listen to.
#pragma once

#include <cstdint>

#include "Runtime/Core/Callbacks/CallbackArray.h"

// Opens the library with every symbol bound at once; null on failure, with a warning when asked.
void* LoadPluginLibrary(const char* path, bool logErrors);
void* FindPluginSymbol(void* library, const char* name);

// Listeners of graphics device events (0 initialised, 1 shut down).
CallbackArray1<int32_t>& GetGraphicsDeviceEventCallbacks();

// Called by the graphics devices: event 0 (initialised) records the device type as the current
// renderer; every event goes to the listeners.
void SendGfxDeviceEventToPlugins(int32_t deviceType, int32_t eventType);
int32_t GetCurrentPluginRenderer();
// Scripts' plug-in render events: no plug-in library registers with the player core, so nothing
// runs; the count of render-event plug-ins is 0.
void IssuePluginRenderEvent(int32_t eventID);
int32_t GetRenderEventPluginCount();
