// The animator's stream and scene handles as scripts bind and read them: a stream handle names one
// value of the animator's evaluated stream, a scene handle a transform or property of the scene read
// at the start of each animator update. Handles resolve when the animator binds again, at its next
// update.
#pragma once

#include "Managed/LudexEngine.AnimationModule/AnimationModule.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"

namespace LudexEngine::Animations
{
    // Position, rotation and scale of one transform under the animator.
    struct TransformStreamHandle
    {
        int32_t m_HandleIndex;

        bool IsValid(Animator* animator);
        // Some of its values are in the animator's stream (the ones its clips animate).
        bool IsResolved(Animator* animator);
    };

    struct PropertyStreamHandle
    {
        int32_t m_HandleIndex;

        bool IsValid(Animator* animator);
        bool IsResolved(Animator* animator);
        // The value of the animator's last pose pass; 0 while unresolved.
        float GetFloat(Animator* animator);
    };

    struct TransformSceneHandle
    {
        int32_t m_TransformIndex;

        bool IsValid(Animator* animator);
    };

    struct PropertySceneHandle
    {
        int32_t m_HandleIndex;

        bool IsValid(Animator* animator);
        // The value read at the start of the animator's last update.
        float GetFloat(Animator* animator);
    };

    struct AnimatorJobExtensions : System::Object
    {
        static TransformStreamHandle BindStreamTransform(Animator* animator, Transform* transform);
        static PropertyStreamHandle BindStreamProperty(Animator* animator, Transform* transform, System::Type* type,
            System::String* property);
        static TransformSceneHandle BindSceneTransform(Animator* animator, Transform* transform);
        static PropertySceneHandle BindSceneProperty(Animator* animator, Transform* transform, System::Type* type,
            System::String* property);
    };
}
