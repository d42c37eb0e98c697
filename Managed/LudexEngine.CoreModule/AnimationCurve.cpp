#include "Managed/LudexEngine.CoreModule/AnimationCurve.h"

namespace LudexEngine
{
    namespace
    {
        OSTREL_ICALL(s_CurveCreate, "LudexEngine.AnimationCurve::Internal_Create(LudexEngine.Keyframe[])",
            void*(ostrel::Array<Keyframe>*))
        OSTREL_ICALL(s_CurveDestroy, "LudexEngine.AnimationCurve::Internal_Destroy(System.IntPtr)", void(void*))
        OSTREL_ICALL(s_CurveEvaluate, "LudexEngine.AnimationCurve::Evaluate(System.Single)", float(void*, float))
        OSTREL_ICALL(s_CurveLength, "LudexEngine.AnimationCurve::get_length()", int32_t(void*))
        OSTREL_ICALL(s_CurveGetKey, "LudexEngine.AnimationCurve::GetKey_Injected(System.Int32,LudexEngine.Keyframe&)",
            void(void*, int32_t, Keyframe*))
        OSTREL_ICALL(s_CurveEquals, "LudexEngine.AnimationCurve::Internal_Equals(System.IntPtr)", bool(void*, void*))
    }

    void AnimationCurve::_ctor(ostrel::Array<Keyframe>* keys)
    {
        curvePtr.value = s_CurveCreate(keys);
    }

    void AnimationCurve::Finalize()
    {
        if (void* curve = PlainWrapper::Take(curvePtr))
            s_CurveDestroy(curve);
    }

    float AnimationCurve::Evaluate(float time)
    {
        return s_CurveEvaluate(PlainWrapper::SelfOrRaise(curvePtr), time);
    }

    int32_t AnimationCurve::get_length()
    {
        return s_CurveLength(PlainWrapper::SelfOrRaise(curvePtr));
    }

    Keyframe AnimationCurve::GetKey(int32_t index)
    {
        Keyframe key{};
        s_CurveGetKey(PlainWrapper::SelfOrRaise(curvePtr), index, &key);
        return key;
    }

    bool AnimationCurve::EqualsImpl(System::Object* other)
    {
        return PlainWrapper::EqualsOfSameClass(this, other);
    }

    bool AnimationCurve::Equals(AnimationCurve* other)
    {
        return PlainWrapper::CounterpartsEqual(this, other, &AnimationCurve::curvePtr, [](void* a, void* b) {
            return s_CurveEquals(a, b);
        });
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::AnimationCurve, System::Object, Sealed | Serializable)
{
    OSTREL_FIELD(curvePtr, Internal | NotSerialized)
    OSTREL_CTOR(void(ostrel::Array<LudexEngine::Keyframe>*))
    OSTREL_CTOR(void())
    OSTREL_FINALIZER(Finalize)
    OSTREL_METHODS(Evaluate, get_length, GetKey, get_Item)
    OSTREL_OVERLOAD(Equals, bool(LudexEngine::AnimationCurve*))
    OSTREL_OVERRIDES(Equals, GetHashCode)
}
// clang-format on
