// Creation of the OpenGL ES device.
#pragma once

class GfxDevice;

// A device for type 8 (OpenGL ES 2), 11 (OpenGL ES 3) or 17 (OpenGL Core), or null.
GfxDevice* CreateGfxDeviceGLES(int deviceType);
