// The native halves of LudexEngine.Display's internal calls: the shell answers the sizes of a
// native display; no display is found under a pointer on this platform.
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "PlatformDependent/iPhonePlayer/ShellServices.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"

namespace
{
    void Display_GetSystemExtImpl(void* nativeDisplay, int32_t* width, int32_t* height)
    {
        int w = 0, h = 0;
        GetShellServices()->GetDisplaySystemSize(nativeDisplay, &w, &h);
        *width = w;
        *height = h;
    }
    void Display_GetRenderingExtImpl(void* nativeDisplay, int32_t* width, int32_t* height)
    {
        int w = 0, h = 0;
        GetShellServices()->GetDisplayRenderingSize(nativeDisplay, &w, &h);
        *width = w;
        *height = h;
    }
    int32_t Display_RelativeMouseAtImpl(int32_t x, int32_t y, int32_t* rx, int32_t* ry)
    {
        float outX = 0.0f, outY = 0.0f;
        const int index = DisplayRelativeMouseAt(float(x), float(y), outX, outY);
        *rx = int32_t(outX);
        *ry = int32_t(outY);
        return index;
    }
}

#define LUDEX_DISPLAY_BINDING(member) LUDEX_BINDING_REGISTRATION(LudexEngine_Display, member, &Display_##member)

LUDEX_DISPLAY_BINDING(GetSystemExtImpl)
LUDEX_DISPLAY_BINDING(GetRenderingExtImpl)
LUDEX_DISPLAY_BINDING(RelativeMouseAtImpl)
