// LudexEngine.Screen: the screen's size, density, orientation and resolution requests, as
// internal-call wrappers over the engine's screen manager.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"

namespace LudexEngine
{
    enum class ScreenOrientation : int32_t
    {
        Unknown = 0,
        Portrait = 1,
        PortraitUpsideDown = 2,
        LandscapeLeft = 3,
        LandscapeRight = 4,
        AutoRotation = 5
    };

    enum class FullScreenMode : int32_t
    {
        ExclusiveFullScreen = 0,
        FullScreenWindow = 1,
        MaximizedWindow = 2,
        Windowed = 3
    };

    struct Resolution
    {
        int32_t m_Width, m_Height, m_RefreshRate;
        int32_t get_width() const { return m_Width; }
        int32_t get_height() const { return m_Height; }
        int32_t get_refreshRate() const { return m_RefreshRate; }
        // "width x height @ rateHz".
        System::String* ToStringImpl() const;
        System::String* ToString() const { return ToStringImpl(); }
    };

    struct Screen : System::Object
    {
        static int32_t get_width();
        static int32_t get_height();
        static float get_dpi();
        static ScreenOrientation get_orientation();
        // 0 is logged and replaced by automatic rotation (5).
        static void set_orientation(ScreenOrientation value);
        static Resolution get_currentResolution();
        static void set_fullScreen(bool value);
        static void SetResolution(int32_t width, int32_t height, FullScreenMode mode, int32_t preferredRefreshRate);
        // Full screen requests mode 1 (a full-screen window), windowed mode 3.
        static void SetResolution(int32_t width, int32_t height, bool fullscreen, int32_t preferredRefreshRate);
        static void SetResolution(int32_t width, int32_t height, bool fullscreen);

        // The internal-call wrappers behind the properties.
        static ScreenOrientation GetScreenOrientation();
        static void RequestOrientation(ScreenOrientation value);
        static void get_currentResolution_Injected(Resolution& result);
    };
}
