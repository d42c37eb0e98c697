// Native plug-in libraries: loading by path, symbol lookup, and the graphics-device events that
// plug-ins listen to (sent by the devices, Runtime/GfxDevice/PluginDeviceEvents.h).
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/PluginDeviceEvents.h"

// Opens the library with every symbol bound at once; null on failure, with a warning when asked.
void* LoadPluginLibrary(const char* path, bool logErrors);
void* FindPluginSymbol(void* library, const char* name);

// Scripts' plug-in render events: no plug-in library registers with the player core, so nothing
// runs; the count of render-event plug-ins is 0.
void IssuePluginRenderEvent(int32_t eventID);
int32_t GetRenderEventPluginCount();
