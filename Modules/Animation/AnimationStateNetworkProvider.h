// The animation module's implementation of the network state provider, installed by the animation
// manager's start-up.
#pragma once

#include "Runtime/Animation/AnimationStateNetworkProvider.h"

class AnimationStateNetworkProvider final : public IAnimationStateNetworkProvider
{
public:
    int GetNetworkStateCount(Animation& animation) override;
    void GetNetworkStates(Animation& animation, AnimationNetworkState* buffer, int count) override;
    void SetNetworkStates(Animation& animation, const AnimationNetworkState* buffer, int count) override;
};
