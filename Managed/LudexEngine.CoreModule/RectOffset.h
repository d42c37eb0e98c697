// LudexEngine.RectOffset: four insets in a native record, its own or one inside the GUI style
// that handed the wrapper out.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Rect.h"

namespace LudexEngine
{
    struct RectOffset : System::Object
    {
        System::IntPtr m_Ptr;
        // The style owning the record; null when the wrapper owns it.
        ostrel::Ref<System::Object> m_SourceStyle;

        void _ctor();
        void _ctor(int32_t left, int32_t right, int32_t top, int32_t bottom);
        // Wraps the record of a style without copying it.
        void _ctor(System::Object* sourceStyle, System::IntPtr source);
        void Destroy();
        void Finalize();

        int32_t get_left();
        void set_left(int32_t value);
        int32_t get_right();
        void set_right(int32_t value);
        int32_t get_top();
        void set_top(int32_t value);
        int32_t get_bottom();
        void set_bottom(int32_t value);
        int32_t get_horizontal();
        int32_t get_vertical();
        // The rectangle shrunk by the offsets (possibly to a negative size).
        Rect Remove(Rect rect);
        System::String* ToStringImpl();
    };
}
