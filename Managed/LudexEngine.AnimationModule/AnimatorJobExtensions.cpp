// The stream and scene handles' calls and their declarations.
#include "Managed/LudexEngine.AnimationModule/AnimatorJobExtensions.h"
#include "Managed/InternalCall.h"

using namespace ostrel;

namespace LudexEngine::Animations
{
    namespace
    {
// Binds animator jobs to transforms and properties and reads back what was bound. A bind call
// hands the animator and its target to the engine and wraps the integer it returns in a small
// handle struct. The handle keeps nothing but that integer, not even its animator, so later
// queries take the animator again and pass both on. Stream handles judge validity from the sign of
// the integer and ask the engine only whether it is resolved; scene handles leave validity to the
// engine as well.
#define LUDEX_JOB_EXTENSIONS(member) "LudexEngine.Animations.AnimatorJobExtensions::" member
        LUDEX_ICALL_STUB(s_BindStreamTransform, LudexEngine_Animations_AnimatorJobExtensions,
            InternalBindStreamTransform)
        LUDEX_ICALL_STUB(s_BindStreamProperty, LudexEngine_Animations_AnimatorJobExtensions, InternalBindStreamProperty)
        LUDEX_ICALL_STUB(s_BindSceneTransform, LudexEngine_Animations_AnimatorJobExtensions, InternalBindSceneTransform)
        LUDEX_ICALL_STUB(s_BindSceneProperty, LudexEngine_Animations_AnimatorJobExtensions, InternalBindSceneProperty)
        LUDEX_ICALL_STUB(s_GetStreamValueIndex, LudexEngine_Animations_AnimatorJobExtensions,
            InternalGetStreamValueIndex)
        LUDEX_ICALL_STUB(s_GetStreamFloat, LudexEngine_Animations_AnimatorJobExtensions, InternalGetStreamFloat)
        LUDEX_ICALL_STUB(s_GetSceneFloat, LudexEngine_Animations_AnimatorJobExtensions, InternalGetSceneFloat)
        LUDEX_ICALL_STUB(s_IsSceneHandleValid, LudexEngine_Animations_AnimatorJobExtensions, InternalIsSceneHandleValid)
#undef LUDEX_JOB_EXTENSIONS
    }

    // The index alone decides, so the animator is ignored. 0 is a valid index and a negative one
    // marks a handle that is not bound. Valid does not mean readable yet; that is what IsResolved
    // tells.
    bool TransformStreamHandle::IsValid(Animator*)
    {
        return m_HandleIndex >= 0;
    }
    bool TransformStreamHandle::IsResolved(Animator* animator)
    {
        // Needed before the loop adds to the index: an unbound -1 would otherwise probe -1, 0 and
        // 1, and the last two can belong to other handles.
        if (!IsValid(animator))
            return false;
        // A transform handle stands for three consecutive indices starting at its own: index 6
        // asks for 6, 7 and 8. One that has a stream value is enough, as clips may animate only
        // part of a transform.
        for (int32_t channel = 0; channel < 3; ++channel)
            if (s_GetStreamValueIndex(animator, m_HandleIndex + channel) >= 0)
                return true;
        return false;
    }

    bool PropertyStreamHandle::IsValid(Animator*)
    {
        return m_HandleIndex >= 0;
    }
    bool PropertyStreamHandle::IsResolved(Animator* animator)
    {
        // A property is a single value, so one lookup does. The && keeps a negative index from
        // reaching the engine.
        return IsValid(animator) && s_GetStreamValueIndex(animator, m_HandleIndex) >= 0;
    }
    float PropertyStreamHandle::GetFloat(Animator* animator)
    {
        // An unresolved handle reads 0 just like a property whose value is 0; callers that must
        // tell them apart ask IsResolved first.
        return s_GetStreamFloat(animator, m_HandleIndex);
    }

    bool TransformSceneHandle::IsValid(Animator* animator)
    {
        // One native check serves both kinds of scene handle; false says that the index is a
        // transform's, true in PropertySceneHandle that it is a property's. Swapping the flag
        // would look the index up as the wrong kind.
        return s_IsSceneHandleValid(animator, m_TransformIndex, false);
    }

    bool PropertySceneHandle::IsValid(Animator* animator)
    {
        return s_IsSceneHandleValid(animator, m_HandleIndex, true);
    }
    float PropertySceneHandle::GetFloat(Animator* animator)
    {
        return s_GetSceneFloat(animator, m_HandleIndex);
    }

    TransformStreamHandle AnimatorJobExtensions::BindStreamTransform(Animator* animator, Transform* transform)
    {
        // The engine's result is stored unchecked, so a negative one comes back as a handle whose
        // IsValid is false.
        return TransformStreamHandle{s_BindStreamTransform(animator, transform)};
    }
    PropertyStreamHandle AnimatorJobExtensions::BindStreamProperty(Animator* animator, Transform* transform,
        System::Type* type, System::String* property)
    {
        return PropertyStreamHandle{s_BindStreamProperty(animator, transform, type, property)};
    }
    TransformSceneHandle AnimatorJobExtensions::BindSceneTransform(Animator* animator, Transform* transform)
    {
        return TransformSceneHandle{s_BindSceneTransform(animator, transform)};
    }
    PropertySceneHandle AnimatorJobExtensions::BindSceneProperty(Animator* animator, Transform* transform,
        System::Type* type, System::String* property)
    {
        return PropertySceneHandle{s_BindSceneProperty(animator, transform, type, property)};
    }
}

// clang-format off
OSTREL_STRUCT(LudexEngine::Animations::TransformStreamHandle)
{
    // Private applies to the declaration scripts see. The C++ member stays public, which lets the
    // bind functions brace-initialise the struct.
    OSTREL_FIELD(m_HandleIndex, Private)
    OSTREL_METHODS(IsValid, IsResolved)
}

OSTREL_STRUCT(LudexEngine::Animations::PropertyStreamHandle)
{
    OSTREL_FIELD(m_HandleIndex, Private)
    OSTREL_METHODS(IsValid, IsResolved, GetFloat)
}

OSTREL_STRUCT(LudexEngine::Animations::TransformSceneHandle)
{
    OSTREL_FIELD(m_TransformIndex, Private)
    OSTREL_METHODS(IsValid)
}

OSTREL_STRUCT(LudexEngine::Animations::PropertySceneHandle)
{
    OSTREL_FIELD(m_HandleIndex, Private)
    OSTREL_METHODS(IsValid, GetFloat)
}

OSTREL_CLASS(LudexEngine::Animations::AnimatorJobExtensions, System::Object, Sealed)
{
    OSTREL_METHODS(BindStreamTransform, BindStreamProperty, BindSceneTransform, BindSceneProperty)
}
// clang-format on
