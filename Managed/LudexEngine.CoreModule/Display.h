// LudexEngine.Display: the displays the engine renders to. The list starts as one main display
// with no native display and is replaced when the engine hands over its list.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Vector.h"

namespace LudexEngine
{
    struct Display : System::Object
    {
        struct DisplaysUpdatedDelegate : System::MulticastDelegate
        {
            void Invoke() { ostrel::InvokeDelegate<void>(this); }
            OSTREL_DELEGATE_ASYNC
        };

        System::IntPtr m_Ptr;

        static inline ostrel::Ref<ostrel::Array<ostrel::Ref<Display>>> displays;
        static inline ostrel::Ref<Display> _mainDisplay;
        static inline ostrel::Ref<DisplaysUpdatedDelegate> onDisplaysUpdated;
        static void _cctor();

        void _ctor();
        void _ctor(System::IntPtr nativeDisplay);

        int32_t get_renderingWidth();
        int32_t get_renderingHeight();
        int32_t get_systemWidth();
        int32_t get_systemHeight();
        // (x, y, index of the display under the point); z of the input is ignored.
        static Vector3 RelativeMouseAt(Vector3 inputMouseCoordinates);
        static Display* get_main();

        // Called by the engine by name.
        static void RecreateDisplayList(ostrel::Array<System::IntPtr>* nativeDisplay);
        static void FireDisplaysUpdated();
    };
}
