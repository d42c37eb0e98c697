// The native halves of LudexEngine.Screen's and LudexEngine.Cursor's internal calls: each asks the
// screen manager. Without one (no platform layer yet) the queries answer zero and the requests do
// nothing.
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Graphics/ScreenManager.h"

namespace
{
    // The size, density, resolution and lock state queries go straight to the manager and rely on
    // its own answer when no platform layer is registered; the requests test for one themselves.
    int32_t Screen_get_width()
    {
        return GetScreenManager().GetWidth();
    }
    int32_t Screen_get_height()
    {
        return GetScreenManager().GetHeight();
    }
    float Screen_get_dpi()
    {
        return GetScreenManager().GetDPI();
    }
    void Screen_RequestOrientation(int32_t orientation)
    {
        // The reference is declared inside the condition, so it exists only for the guarded call.
        // Without a platform layer the request is dropped, not kept for later.
        if (ScreenManager& screen = GetScreenManager(); screen.IsRegistered())
            screen.RequestOrientation(orientation);
    }
    int32_t Screen_GetScreenOrientation()
    {
        ScreenManager& screen = GetScreenManager();
        // Unlike the size queries, this one tests for the platform layer itself and supplies the
        // 0.
        return screen.IsRegistered() ? screen.GetScreenOrientation() : 0;
    }
    void Screen_get_currentResolution_Injected(Resolution* result)
    {
        // The resolution is a struct, so it is written through the caller's pointer instead of
        // being returned.
        ScreenManager& screen = GetScreenManager();
        *result = screen.GetCurrentResolution();
    }
    void Screen_set_fullScreen(uint8_t fullScreen)
    {
        // The managed bool arrives as a byte, and every nonzero value counts as true.
        if (ScreenManager& screen = GetScreenManager(); screen.IsRegistered())
            screen.SetIsFullscreen(fullScreen != 0);
    }
    void Screen_SetResolution(int32_t width, int32_t height, int32_t fullScreenMode, int32_t refreshRate)
    {
        // Size, mode and refresh rate are handed on unchanged; no range is checked on this side.
        if (ScreenManager& screen = GetScreenManager(); screen.IsRegistered())
            screen.RequestResolution(width, height, fullScreenMode, refreshRate);
    }

    // The platform shows no cursor; the lock mode is kept (none in batch mode) and applied nowhere.
    void Cursor_set_visible(bool visible)
    {
        if (ScreenManager& screen = GetScreenManager(); screen.IsRegistered())
            screen.SetShowCursor(visible);
    }
    int32_t Cursor_get_lockState()
    {
        return GetScreenManager().GetCursorLockMode();
    }
    void Cursor_set_lockState(int32_t mode)
    {
        if (ScreenManager& screen = GetScreenManager(); screen.IsRegistered())
            screen.SetCursorLockMode(mode);
    }
}

// Pastes the prefix onto the member name: get_width registers Screen_get_width as member get_width
// of LudexEngine_Screen. The cursor macro further down does the same with Cursor_.
#define LUDEX_SCREEN_BINDING(member) LUDEX_BINDING_REGISTRATION(LudexEngine_Screen, member, &Screen_##member)

LUDEX_SCREEN_BINDING(get_width)
LUDEX_SCREEN_BINDING(get_height)
LUDEX_SCREEN_BINDING(get_dpi)
LUDEX_SCREEN_BINDING(RequestOrientation)
LUDEX_SCREEN_BINDING(GetScreenOrientation)
LUDEX_SCREEN_BINDING(get_currentResolution_Injected)
LUDEX_SCREEN_BINDING(set_fullScreen)
LUDEX_SCREEN_BINDING(SetResolution)

#define LUDEX_CURSOR_BINDING(member) LUDEX_BINDING_REGISTRATION(LudexEngine_Cursor, member, &Cursor_##member)

LUDEX_CURSOR_BINDING(set_visible)
LUDEX_CURSOR_BINDING(get_lockState)
LUDEX_CURSOR_BINDING(set_lockState)

#undef LUDEX_CURSOR_BINDING
