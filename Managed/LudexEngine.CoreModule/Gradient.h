// LudexEngine.Gradient: a managed handle that owns an engine gradient (colour and alpha keys); the
// engine copies gradient script fields through the handle and compares gradients by their keys.
#pragma once

#include "Managed/LudexEngine.CoreModule/Color.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"

namespace LudexEngine
{
    struct Gradient : System::Object
    {
        System::IntPtr m_Ptr;

        // The default gradient: white from time 0 to 1.
        void _ctor();
        void Finalize();

        ostrel::Array<GradientColorKey>* get_colorKeys();

        using System::Object::Equals;
        bool EqualsImpl(System::Object* other);
        bool Equals(Gradient* other);
        int32_t GetHashCodeImpl() { return int32_t(reinterpret_cast<intptr_t>(m_Ptr.value)); }
    };
}
