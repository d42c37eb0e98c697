#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

// The OpenGL ES device is not built yet: no device of these types can be made.
GfxDevice* CreateGfxDeviceGLES(int)
{
    return nullptr;
}
