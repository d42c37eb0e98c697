#include "Runtime/Animation/AnimationStateNetworkProvider.h"

namespace
{
    IAnimationStateNetworkProvider* s_AnimationStateNetworkProvider = nullptr;
}

void SetAnimationStateNetworkProvider(IAnimationStateNetworkProvider* provider)
{
    s_AnimationStateNetworkProvider = provider;
}

IAnimationStateNetworkProvider* GetAnimationStateNetworkProvider()
{
    return s_AnimationStateNetworkProvider;
}
