#include "Modules/Animation/Public/AnimationModule.h"

#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    // Answers as an absent module: no skeleton, no fence, no evaluator; bindings are not kept.
    class NullAnimationModule : public IAnimation
    {
    public:
        bool IsRegistered() const override { return false; }
        bool MapBonesToSkeleton(Animator&, const uint32_t*, int32_t, int16_t*) override { return false; }
        void RegisterAnimationBinding(const ClassDescriptor*, int32_t, IAnimationBinding*) override {}
        JobFence* GetAnimatorJobFence(Animator&) override { return nullptr; }
        IAnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(Object*, ScriptingObject*) override
        {
            return nullptr;
        }
        // An evaluator made while the module was there, freed under the module's label.
        void DestroyAnimatedPropertyEvaluator(IAnimatedPropertyEvaluator*& slot) override
        {
            if (slot != nullptr)
                LUDEX_DELETE(slot, kMemAnimation);
            slot = nullptr;
        }
    };

    NullAnimationModule s_NullAnimationModule;
    IAnimation* g_AnimationModule = &s_NullAnimationModule;
}

IAnimation& GetAnimationModule()
{
    return *g_AnimationModule;
}

void SetAnimationModule(IAnimation* module)
{
    g_AnimationModule = module != nullptr ? module : &s_NullAnimationModule;
}
