// The internal calls of LudexEngine.Animator that reach a humanoid's IK goals, its look-at and target
// matching. Values travel by reference; the animator's own calls check goals, targets and weights.
#include "Modules/Animation/Animator.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"

namespace
{
    // A script call passes a pointer to this struct, so the field order is a memory layout shared
    // with the caller: the three position weights first, the rotation weight directly after them.
    struct ScriptMatchWeights
    {
        Vector3f positionXYZWeight;
        float rotationWeight;
    };

    Animator& IKAnimator(ScriptingObjectPtr self)
    {
        return ManagedSelf<Animator>(self).GetReference();
    }

    void Animator_SetIKPosition_Injected(ScriptingObjectPtr self, int32_t goal, const Vector3f* position)
    {
        // The caller must pass a valid address: the vector is dereferenced here, and the getters
        // write through their result pointer in the same way.
        IKAnimator(self).SetGoalPosition(goal, *position);
    }

    void Animator_GetIKPosition_Injected(ScriptingObjectPtr self, int32_t goal, Vector3f* result)
    {
        *result = IKAnimator(self).GetGoalPosition(goal);
    }

    void Animator_SetIKRotation_Injected(ScriptingObjectPtr self, int32_t goal, const Quaternionf* rotation)
    {
        IKAnimator(self).SetGoalRotation(goal, *rotation);
    }

    void Animator_GetIKRotation_Injected(ScriptingObjectPtr self, int32_t goal, Quaternionf* result)
    {
        *result = IKAnimator(self).GetGoalRotation(goal);
    }

    void Animator_SetIKPositionWeight(ScriptingObjectPtr self, int32_t goal, float weight)
    {
        IKAnimator(self).SetGoalWeightPosition(goal, weight);
    }

    void Animator_SetIKRotationWeight(ScriptingObjectPtr self, int32_t goal, float weight)
    {
        IKAnimator(self).SetGoalWeightRotation(goal, weight);
    }

    void Animator_SetLookAtPosition_Injected(ScriptingObjectPtr self, const Vector3f* position)
    {
        IKAnimator(self).SetLookAtPosition(*position);
    }

    void Animator_SetLookAtWeight(ScriptingObjectPtr self, float weight, float bodyWeight, float headWeight,
        float eyesWeight, float clampWeight)
    {
        // Five floats in a row are matched by position alone, so the compiler cannot catch two of
        // them swapped; the order has to agree in the script declaration, here and in Animator.
        IKAnimator(self).SetLookAtWeight(weight, bodyWeight, headWeight, eyesWeight, clampWeight);
    }

    void Animator_MatchTarget_Injected(ScriptingObjectPtr self, const Vector3f* position, const Quaternionf* rotation,
        int32_t target, const ScriptMatchWeights* mask, float startNormalizedTime, float targetNormalizedTime)
    {
        // The mask is split into its two weights here, so Animator does not depend on the
        // script-side struct.
        IKAnimator(self).MatchTarget(*position, *rotation, target, mask->positionXYZWeight, mask->rotationWeight,
            startNormalizedTime, targetNormalizedTime);
    }

    bool Animator_get_isMatchingTarget(ScriptingObjectPtr self)
    {
        return IKAnimator(self).IsMatchingTarget();
    }
}

// The member name is pasted after Animator_ and also passed on for registration, so
// SetLookAtWeight needs a function called exactly Animator_SetLookAtWeight; a name without one
// does not compile.
#define LUDEX_ANIMATOR_IK_CALL(member) LUDEX_BINDING_REGISTRATION(LudexEngine_Animator, member, &Animator_##member)

LUDEX_ANIMATOR_IK_CALL(SetIKPosition_Injected)
LUDEX_ANIMATOR_IK_CALL(GetIKPosition_Injected)
LUDEX_ANIMATOR_IK_CALL(SetIKRotation_Injected)
LUDEX_ANIMATOR_IK_CALL(GetIKRotation_Injected)
LUDEX_ANIMATOR_IK_CALL(SetIKPositionWeight)
LUDEX_ANIMATOR_IK_CALL(SetIKRotationWeight)
LUDEX_ANIMATOR_IK_CALL(SetLookAtPosition_Injected)
LUDEX_ANIMATOR_IK_CALL(SetLookAtWeight)
LUDEX_ANIMATOR_IK_CALL(MatchTarget_Injected)
LUDEX_ANIMATOR_IK_CALL(get_isMatchingTarget)
