/*
 * Keeps one replaceable provider behind a global pointer that starts at a do-nothing
 * implementation, so callers get a usable reference even before one is set.
 */
#include "Runtime/Animation/AnimationStateNetworkProvider.h"

namespace
{
    class NullAnimationStateNetworkProvider : public IAnimationStateNetworkProvider
    {
    public:
        bool IsRegistered() const override { return false; }
        int GetNetworkStateCount(Animation&) override { return 0; }
        // Leaves the caller's buffer unwritten, in line with the count of 0.
        void GetNetworkStates(Animation&, AnimationNetworkState*, int) override {}
        void SetNetworkStates(Animation&, const AnimationNetworkState*, int) override {}
    };

    NullAnimationStateNetworkProvider s_NullAnimationStateNetworkProvider;
    IAnimationStateNetworkProvider* s_AnimationStateNetworkProvider = &s_NullAnimationStateNetworkProvider;
}

void SetAnimationStateNetworkProvider(IAnimationStateNetworkProvider* provider)
{
    // Null restores the do-nothing provider. Only the pointer is kept, so the provider must
    // outlive its use here.
    s_AnimationStateNetworkProvider = provider != nullptr ? provider : &s_NullAnimationStateNetworkProvider;
}

IAnimationStateNetworkProvider& GetAnimationStateNetworkProvider()
{
    return *s_AnimationStateNetworkProvider;
}
