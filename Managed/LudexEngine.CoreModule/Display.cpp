#include "Managed/LudexEngine.CoreModule/Display.h"

#include "Managed/InternalCall.h"
#include "Platform/Ostrel/OstrelDeclare.h"

using namespace ostrel;

namespace LudexEngine
{
    namespace
    {
        LUDEX_ICALL_STUB(s_DisplayGetRenderingExt, LudexEngine_Display, GetRenderingExtImpl)
        LUDEX_ICALL_STUB(s_DisplayGetSystemExt, LudexEngine_Display, GetSystemExtImpl)
        LUDEX_ICALL_STUB(s_DisplayRelativeMouseAt, LudexEngine_Display, RelativeMouseAtImpl)
    }

    void Display::_cctor()
    {
        displays = Array<Ref<Display>>::New(1);
        (*displays.Get())[0] = New<Display>();
        _mainDisplay = (*displays.Get())[0].Get();
        onDisplaysUpdated = nullptr;
    }

    void Display::_ctor()
    {
        m_Ptr = System::IntPtr{nullptr};
    }

    void Display::_ctor(System::IntPtr nativeDisplay)
    {
        m_Ptr = nativeDisplay;
    }

    int32_t Display::get_renderingWidth()
    {
        int32_t width = 0, height = 0;
        s_DisplayGetRenderingExt(m_Ptr, &width, &height);
        return width;
    }
    int32_t Display::get_renderingHeight()
    {
        int32_t width = 0, height = 0;
        s_DisplayGetRenderingExt(m_Ptr, &width, &height);
        return height;
    }
    int32_t Display::get_systemWidth()
    {
        int32_t width = 0, height = 0;
        s_DisplayGetSystemExt(m_Ptr, &width, &height);
        return width;
    }
    int32_t Display::get_systemHeight()
    {
        int32_t width = 0, height = 0;
        s_DisplayGetSystemExt(m_Ptr, &width, &height);
        return height;
    }

    Vector3 Display::RelativeMouseAt(Vector3 inputMouseCoordinates)
    {
        int32_t x = 0, y = 0;
        const int32_t index = s_DisplayRelativeMouseAt(int32_t(inputMouseCoordinates.x),
            int32_t(inputMouseCoordinates.y), &x, &y);
        return Vector3{float(x), float(y), float(index)};
    }

    Display* Display::get_main()
    {
        ClassInit<Display>();
        return _mainDisplay.Get();
    }

    void Display::RecreateDisplayList(Array<System::IntPtr>* nativeDisplay)
    {
        if (nativeDisplay == nullptr)
            ostrel_aot_throw_null_reference();
        ClassInit<Display>();
        const int64_t count = nativeDisplay->Length();
        if (count == 0)
            return;
        Array<Ref<Display>>* list = Array<Ref<Display>>::New(intptr_t(count));
        for (int64_t i = 0; i < count; ++i)
            (*list)[i] = New<Display>((*nativeDisplay)[i]);
        displays = list;
        _mainDisplay = (*list)[0].Get();
    }

    void Display::FireDisplaysUpdated()
    {
        ClassInit<Display>();
        if (DisplaysUpdatedDelegate* handler = onDisplaysUpdated)
            handler->Invoke();
    }
}

OSTREL_CLASS(LudexEngine::Display::DisplaysUpdatedDelegate, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::Display, System::Object)
{
    OSTREL_FIELDS(m_Ptr, displays, _mainDisplay, onDisplaysUpdated)
    OSTREL_CCTOR(_cctor)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(System::IntPtr))
    OSTREL_METHODS(get_renderingWidth, get_renderingHeight, get_systemWidth, get_systemHeight, RelativeMouseAt,
        get_main, RecreateDisplayList, FireDisplaysUpdated)
}
