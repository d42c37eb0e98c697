// How a network layer reads and writes the play state of a legacy animation component without
// depending on the animation module: one packed 12-byte record per animation state.
#pragma once

#include <cstdint>

class Animation;

struct AnimationNetworkState
{
    // 1 while the state plays.
    uint8_t enabled;
    uint8_t padding[3];
    float weight;
    // The unwrapped time, in seconds.
    float time;
};
static_assert(sizeof(AnimationNetworkState) == 12, "the packed record");

class IAnimationStateNetworkProvider
{
public:
    // False for the do-nothing object that answers while the animation module is not running.
    virtual bool IsRegistered() const { return true; }
    // Builds the component's states when needed.
    virtual int GetNetworkStateCount(Animation& animation) = 0;
    // Record i from or to state i; `count` is at most the state count.
    virtual void GetNetworkStates(Animation& animation, AnimationNetworkState* buffer, int count) = 0;
    virtual void SetNetworkStates(Animation& animation, const AnimationNetworkState* buffer, int count) = 0;

protected:
    ~IAnimationStateNetworkProvider() = default;
};

// While the animation module is not running the getter answers a do-nothing object (no states,
// nothing read or written); null puts it back.
void SetAnimationStateNetworkProvider(IAnimationStateNetworkProvider* provider);
IAnimationStateNetworkProvider& GetAnimationStateNetworkProvider();
