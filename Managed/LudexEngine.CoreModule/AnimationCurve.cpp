/*
 * Wraps an engine curve in a managed object: the constructor stores the pointer the engine
 * returns, and the finalizer gives it back for destruction. The calls in between pass through
 * SelfOrRaise, which supplies the pointer for the engine call. The managed side keeps no copy of
 * the keys, so evaluation, length, key reads and comparison all go to the engine.
 */
#include "Managed/LudexEngine.CoreModule/AnimationCurve.h"
#include "Managed/InternalCall.h"

namespace LudexEngine
{
    namespace
    {
        LUDEX_ICALL_STUB(s_CurveCreate, LudexEngine_AnimationCurve, Internal_Create)
        LUDEX_ICALL_STUB(s_CurveDestroy, LudexEngine_AnimationCurve, Internal_Destroy)
        LUDEX_ICALL_STUB(s_CurveEvaluate, LudexEngine_AnimationCurve, Evaluate)
        LUDEX_ICALL_STUB(s_CurveLength, LudexEngine_AnimationCurve, get_length)
        LUDEX_ICALL_STUB(s_CurveGetKey, LudexEngine_AnimationCurve, GetKey_Injected)
        LUDEX_ICALL_STUB(s_CurveEquals, LudexEngine_AnimationCurve, Internal_Equals)
    }

    void AnimationCurve::_ctor(ostrel::Array<Keyframe>* keys)
    {
        curvePtr.value = s_CurveCreate(keys);
    }

    void AnimationCurve::Finalize()
    {
        // The engine curve is destroyed only when Take yields one; a null pointer skips the call.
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
        // The engine writes the key through the pointer, so the struct is zeroed first and never
        // returned with indeterminate fields.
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
    // The pointer means something only in the running process, so serialization leaves it out.
    OSTREL_FIELD(curvePtr, Internal | NotSerialized)
    OSTREL_CTOR(void(ostrel::Array<LudexEngine::Keyframe>*))
    OSTREL_CTOR(void())
    OSTREL_FINALIZER(Finalize)
    OSTREL_METHODS(Evaluate, get_length, GetKey, get_Item)
    OSTREL_OVERLOAD(Equals, bool(LudexEngine::AnimationCurve*))
    OSTREL_OVERRIDES(Equals, GetHashCode)
}
// clang-format on
