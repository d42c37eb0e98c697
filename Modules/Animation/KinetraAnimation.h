// The animation module's implementation of the animation interface other areas reach through
// GetAnimationModule(): bone maps, binding registrations, animator fences and animated script
// property evaluators.
#pragma once

#include "Modules/Animation/Public/AnimationModule.h"

class KinetraAnimation : public IAnimation
{
public:
    bool MapBonesToSkeleton(Animator& animator, const uint32_t* boneHashes, int32_t count,
        int16_t* outIndices) override;
    void RegisterAnimationBinding(const ClassDescriptor* type, int32_t customType, IAnimationBinding* binding) override;
    JobFence* GetAnimatorJobFence(Animator& animator) override;
    IAnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(Object* object, ScriptingObject* target) override;
    void DestroyAnimatedPropertyEvaluator(IAnimatedPropertyEvaluator*& slot) override;
};
