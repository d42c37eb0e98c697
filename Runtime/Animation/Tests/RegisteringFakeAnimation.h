// An animation interface for tests of binding providers: it keeps the last registration and
// answers every other service with nothing.
#pragma once

#include "Modules/Animation/Public/AnimationModule.h"

struct RegisteringFakeAnimation : IAnimation
{
    bool MapBonesToSkeleton(Animator&, const uint32_t*, int32_t, int16_t*) override { return false; }
    void RegisterAnimationBinding(const ClassDescriptor* type, int32_t customType, IAnimationBinding* binding) override
    {
        registeredType = type;
        registeredBindingType = customType;
        registered = binding;
    }
    JobFence* GetAnimatorJobFence(Animator&) override { return nullptr; }
    IAnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(Object*, ScriptingObject*) override { return nullptr; }
    void DestroyAnimatedPropertyEvaluator(IAnimatedPropertyEvaluator*& slot) override { slot = nullptr; }

    const ClassDescriptor* registeredType = nullptr;
    int32_t registeredBindingType = 0;
    IAnimationBinding* registered = nullptr;
};
