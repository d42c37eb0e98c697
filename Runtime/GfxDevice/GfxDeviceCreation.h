// The device factory: the real device alone in the direct modes, else the device that stands in
// front of it.
#pragma once

#include <cstdint>

class GfxDevice;

// Creates the device for the current threading mode and installs the real device; null when the
// real device cannot be made.
GfxDevice* CreateGfxDevice(int deviceType, uint32_t clientFlags);
