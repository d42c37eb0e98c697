/*
 * Forwards parameter access, state queries and play requests from an animator to its controller
 * playables. Parameter writes go to every non-null controller playable, while parameter reads and
 * state queries ask only the entry at index 0. Without bound playables, setters return
 * kParameterNoOutputs and getters return zero, false or an empty array. Play and GetBehaviourIDs
 * are gated by CanPlay instead.
 */
#include "Modules/Animation/Animator.h"

#include "Modules/Animation/AnimationClip/AnimationClip.h"
#include "Modules/Animation/RuntimeAnimatorController.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // ORs the result codes, so a code from one playable is not hidden by a later one: results 1
    // and 4 give 5. Null entries are skipped, and if none is left the result is 0, not
    // kParameterNoOutputs.
    template<class Call>
    int32_t ForEachControllerPlayable(const Animator& animator, Call&& call)
    {
        if (!animator.HasBoundPlayables())
            return kParameterNoOutputs;
        int32_t result = 0;
        for (size_t i = 0; i < animator.GetControllerPlayableCount(); ++i)
            if (AnimatorControllerPlayable* playable = animator.GetControllerPlayableAt(i))
                result |= call(*playable);
        return result;
    }

    // May return null even with bound playables, because entry 0 itself can be null; callers check
    // before use.
    AnimatorControllerPlayable* FirstControllerPlayable(const Animator& animator)
    {
        if (!animator.HasBoundPlayables())
            return nullptr;
        return animator.GetControllerPlayableAt(0);
    }
}

int32_t Animator::SetFloatID(int32_t id, float value)
{
    // The id is converted to unsigned without a range check, so -1 reaches the playable as
    // 4294967295.
    return ForEachControllerPlayable(*this, [&](AnimatorControllerPlayable& p) {
        return p.SetFloat(uint32_t(id), value);
    });
}

float Animator::GetFloatID(int32_t id) const
{
    float value = 0.0f;
    // Resetting on any code other than kParameterDone makes the result 0 whatever the failed call
    // left in the variable.
    if (AnimatorControllerPlayable* playable = FirstControllerPlayable(*this))
        if (playable->GetFloat(uint32_t(id), value) != kParameterDone)
            value = 0.0f;
    return value;
}

int32_t Animator::SetIntegerID(int32_t id, int32_t value)
{
    return ForEachControllerPlayable(*this, [&](AnimatorControllerPlayable& p) {
        return p.SetInteger(uint32_t(id), value);
    });
}

int32_t Animator::GetIntegerID(int32_t id) const
{
    int32_t value = 0;
    if (AnimatorControllerPlayable* playable = FirstControllerPlayable(*this))
        if (playable->GetInteger(uint32_t(id), value) != kParameterDone)
            value = 0;
    return value;
}

int32_t Animator::SetBoolID(int32_t id, bool value)
{
    return ForEachControllerPlayable(*this, [&](AnimatorControllerPlayable& p) {
        return p.SetBool(uint32_t(id), value);
    });
}

bool Animator::GetBoolID(int32_t id) const
{
    // False can mean an unset flag, a failed read or no playable; the caller cannot tell which.
    bool value = false;
    if (AnimatorControllerPlayable* playable = FirstControllerPlayable(*this))
        if (playable->GetBool(uint32_t(id), value) != kParameterDone)
            value = false;
    return value;
}

int32_t Animator::SetTriggerID(int32_t id)
{
    return ForEachControllerPlayable(*this, [&](AnimatorControllerPlayable& p) { return p.SetTrigger(uint32_t(id)); });
}

int32_t Animator::ResetTriggerID(int32_t id)
{
    return ForEachControllerPlayable(*this, [&](AnimatorControllerPlayable& p) {
        return p.ResetTrigger(uint32_t(id));
    });
}

dynamic_array<AnimatorControllerParameter> Animator::GetParameters() const
{
    if (AnimatorControllerPlayable* playable = FirstControllerPlayable(*this))
        return playable->GetParameters();
    return dynamic_array<AnimatorControllerParameter>(kMemAnimation);
}

bool Animator::IsInTransition(int32_t layer) const
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable(*this);
    return playable != nullptr && playable->IsInTransition(layer);
}

bool Animator::GetAnimatorStateInfo(int32_t layer, int32_t which, AnimatorStateInfo& out) const
{
    // Without a playable the call returns false and leaves `out` untouched.
    AnimatorControllerPlayable* playable = FirstControllerPlayable(*this);
    return playable != nullptr && playable->GetAnimatorStateInfo(layer, which, out);
}

bool Animator::GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& out) const
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable(*this);
    return playable != nullptr && playable->GetAnimatorTransitionInfo(layer, out);
}

bool Animator::CanPlay() const
{
    const GameObject* go = GetGameObjectPtr();
    return go != nullptr && go->IsActive() && m_Controller.GetInstanceID() != 0 && m_ControllerPlayable.IsValid();
}

void Animator::GetBehaviourIDs(dynamic_array<int32_t>& ids) const
{
    // Cleared before the check, so a caller reusing its array gets no stale ids when the animator
    // cannot play.
    ids.clear();
    if (!CanPlay())
        return;
    if (const AnimatorControllerPlayable* playable = GetControllerPlayable())
        ids.assign(playable->GetBehaviours().begin(), playable->GetBehaviours().end());
}

void Animator::Play(int32_t stateHash, int32_t layer, float normalizedTime)
{
    if (!CanPlay())
        return;
    // Handles are resolved on each call and those giving null are skipped. The static_cast checks
    // no type, so this list must hold only controller playables. GotoState takes the layer before
    // the state hash, the reverse of this method's parameters.
    for (const HPlayable& handle : m_ControllerPlayables)
        if (auto* playable = static_cast<AnimatorControllerPlayable*>(handle.Resolve()))
            playable->GotoState(layer, stateHash, normalizedTime, 0.0f, 0.0f, false);
}
