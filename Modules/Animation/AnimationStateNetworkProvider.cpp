/*
 * Copies enabled flag, weight and time between an Animation's states and a plain array, pairing
 * the two purely by index.
 */
#include "Modules/Animation/AnimationStateNetworkProvider.h"

#include "Modules/Animation/Animation.h"
#include "Modules/Animation/AnimationState.h"

int AnimationStateNetworkProvider::GetNetworkStateCount(Animation& animation)
{
    return animation.GetStateCount();
}

void AnimationStateNetworkProvider::GetNetworkStates(Animation& animation, AnimationNetworkState* buffer, int count)
{
    // A count beyond the states stops at the last one.
    const int available = animation.GetStateCount();
    for (int i = 0; i < count && i < available; ++i)
    {
        const AnimationState& state = *animation.GetStateAt(i);
        buffer[i].enabled = state.IsEnabled() ? 1 : 0;
        buffer[i].weight = state.GetWeight();
        // The state's time is narrowed to float here, so a long-running state loses fine precision
        // on its way through the buffer.
        buffer[i].time = float(state.GetTime());
    }
}

void AnimationStateNetworkProvider::SetNetworkStates(Animation& animation, const AnimationNetworkState* buffer,
    int count)
{
    const int available = animation.GetStateCount();
    // Entry i goes to whatever state has index i now, so the buffer must have been filled in the
    // same state order.
    for (int i = 0; i < count && i < available; ++i)
    {
        AnimationState& state = *animation.GetStateAt(i);
        state.SetEnabled(buffer[i].enabled != 0);
        state.SetWeight(buffer[i].weight);
        state.SetTime(buffer[i].time);
    }
}
