// Creation of the Metal device.
#pragma once

class GfxDevice;

// The Metal device, or null when it cannot be made.
GfxDevice* CreateGfxDeviceMetal();
