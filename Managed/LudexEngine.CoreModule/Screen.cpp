// Declarations and bodies of LudexEngine.Screen.
#include "Managed/LudexEngine.CoreModule/Screen.h"

#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/Vector.h"

using namespace ostrel;

namespace LudexEngine
{
    namespace
    {
        // Translates between the managed screen types and the plain integers the engine's internal
        // calls use. Sizes, density and orientation are read from the engine on each call, with
        // nothing cached here. Orientation requests pass through set_orientation, which replaces
        // the one value it does not accept, and the SetResolution overloads narrow step by step to
        // the form that takes a FullScreenMode. The closing blocks list the types for managed
        // code.
        LUDEX_ICALL_STUB(s_ScreenGetWidth, LudexEngine_Screen, get_width)
        LUDEX_ICALL_STUB(s_ScreenGetHeight, LudexEngine_Screen, get_height)
        LUDEX_ICALL_STUB(s_ScreenGetDpi, LudexEngine_Screen, get_dpi)
        LUDEX_ICALL_STUB(s_ScreenGetOrientation, LudexEngine_Screen, GetScreenOrientation)
        LUDEX_ICALL_STUB(s_ScreenRequestOrientation, LudexEngine_Screen, RequestOrientation)
        LUDEX_ICALL_STUB(s_ScreenGetResolution, LudexEngine_Screen, get_currentResolution_Injected)
        LUDEX_ICALL_STUB(s_ScreenSetFullScreen, LudexEngine_Screen, set_fullScreen)
        LUDEX_ICALL_STUB(s_ScreenSetResolution, LudexEngine_Screen, SetResolution)
    }

    int32_t Screen::get_width()
    {
        return s_ScreenGetWidth();
    }
    int32_t Screen::get_height()
    {
        return s_ScreenGetHeight();
    }
    float Screen::get_dpi()
    {
        return s_ScreenGetDpi();
    }
    ScreenOrientation Screen::GetScreenOrientation()
    {
        // The engine's integer is cast without a range check, so the enumerator values must stay
        // in step with the native numbering.
        return ScreenOrientation(s_ScreenGetOrientation());
    }
    ScreenOrientation Screen::get_orientation()
    {
        return GetScreenOrientation();
    }
    void Screen::RequestOrientation(ScreenOrientation value)
    {
        s_ScreenRequestOrientation(int32_t(value));
    }
    void Screen::set_orientation(ScreenOrientation value)
    {
        // Unknown can be read as an orientation but not requested. A request for 0 is logged and
        // continues as 5, so the call still has an effect and does not throw.
        if (value == ScreenOrientation::Unknown)
        {
            Debug::Log(NewString("ScreenOrientation.Unknown is not a valid orientation; automatic rotation is used."));
            value = ScreenOrientation::AutoRotation;
        }
        RequestOrientation(value);
    }
    System::String* Resolution::ToStringImpl() const
    {
        // A width of 1920, a height of 1080 and a rate of 60 give "1920 x 1080 @ 60Hz".
        return ValueText::Format("{0} x {1} @ {2}Hz", m_Width, m_Height, m_RefreshRate);
    }

    void Screen::get_currentResolution_Injected(Resolution& result)
    {
        s_ScreenGetResolution(&result);
    }
    Resolution Screen::get_currentResolution()
    {
        // Zeroed first, so no field is indeterminate before the engine writes through the
        // reference.
        Resolution result{};
        get_currentResolution_Injected(result);
        return result;
    }
    void Screen::set_fullScreen(bool value)
    {
        // Uses its own internal call, so switching full screen this way sends no size or refresh
        // rate.
        s_ScreenSetFullScreen(value ? 1 : 0);
    }
    void Screen::SetResolution(int32_t width, int32_t height, FullScreenMode mode, int32_t preferredRefreshRate)
    {
        s_ScreenSetResolution(width, height, int32_t(mode), preferredRefreshRate);
    }
    void Screen::SetResolution(int32_t width, int32_t height, bool fullscreen, int32_t preferredRefreshRate)
    {
        // The scoped enum does not convert to bool, so this reaches the FullScreenMode overload
        // and does not call itself. MaximizedWindow and ExclusiveFullScreen cannot be requested
        // through the flag.
        SetResolution(width, height, fullscreen ? FullScreenMode::FullScreenWindow : FullScreenMode::Windowed,
            preferredRefreshRate);
    }
    void Screen::SetResolution(int32_t width, int32_t height, bool fullscreen)
    {
        // Passes a refresh rate of 0. A call with 1280, 720 and true thus ends at the engine as
        // 1280, 720, mode 1 and rate 0.
        SetResolution(width, height, fullscreen, 0);
    }
}

OSTREL_ENUM(LudexEngine::ScreenOrientation)
{
    OSTREL_ENUM_VALUES(Unknown, Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, AutoRotation)
}

OSTREL_ENUM(LudexEngine::FullScreenMode)
{
    OSTREL_ENUM_VALUES(ExclusiveFullScreen, FullScreenWindow, MaximizedWindow, Windowed)
}

OSTREL_STRUCT(LudexEngine::Resolution)
{
    // The fields match the struct's three integers, which the engine fills through a pointer to
    // the whole; keep their order and size.
    OSTREL_FIELDS(m_Width, m_Height, m_RefreshRate)
    OSTREL_METHODS(get_width, get_height, get_refreshRate)
    OSTREL_OVERRIDE(ToString)
}

OSTREL_CLASS(LudexEngine::Screen, System::Object, Sealed)
{
    // The members marked Private below are public in C++ but hidden from scripts, which reach them
    // through the properties; for RequestOrientation that keeps the replacement of Unknown in the
    // path.
    OSTREL_METHODS(get_width, get_height, get_dpi, get_orientation, set_orientation, get_currentResolution,
        set_fullScreen)
    OSTREL_STATIC_OVERLOAD(SetResolution, void(int32_t, int32_t, LudexEngine::FullScreenMode, int32_t))
    OSTREL_STATIC_OVERLOAD(SetResolution, void(int32_t, int32_t, bool, int32_t))
    OSTREL_STATIC_OVERLOAD(SetResolution, void(int32_t, int32_t, bool))
    OSTREL_METHOD(GetScreenOrientation, Private)
    OSTREL_METHOD(RequestOrientation, Private)
    OSTREL_METHOD(get_currentResolution_Injected, Private)
}
