// LudexEngine.AnimationCurve: a managed handle that owns an engine curve of key frames; the engine
// compares curves by their keys.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/DecorationAttributes.h"

namespace LudexEngine
{
    struct AnimationCurve : System::Object
    {
        System::IntPtr curvePtr;

        // A null array makes an empty curve.
        void _ctor(ostrel::Array<Keyframe>* keys);
        void _ctor() { _ctor(nullptr); }
        void Finalize();

        float Evaluate(float time);
        int32_t get_length();
        Keyframe GetKey(int32_t index);
        Keyframe get_Item(int32_t index) { return GetKey(index); }

        using System::Object::Equals;
        bool EqualsImpl(System::Object* other);
        bool Equals(AnimationCurve* other);
        int32_t GetHashCodeImpl() { return int32_t(reinterpret_cast<intptr_t>(curvePtr.value)); }
    };
}
