/*
 * Answers layer, state and transition queries from the controller memory and turns play calls into
 * state start requests. The queries check validity first, then the layer index, then look up the
 * layer's state machine, and fail without changing the caller's structure. GotoState only records
 * a request, which the next state machine evaluation takes up, so a query right after it still
 * shows the old state. SetLayerWeight, in contrast, reaches the mixer at once.
 */
#include "Modules/Animation/Director/AnimatorControllerPlayable.h"

#include <cmath>

#include "Modules/Animation/AnimationClip/AnimationClip.h"
#include "Modules/Animation/AnimatorController/AnimatorController.h"
#include "Modules/Animation/RuntimeAnimatorController.h"
#include "Runtime/Logging/LogAssert.h"

using namespace kinetra;
using namespace kinetra::controller;

// Logs a warning for a bad index. Callers test IsValid first, so a playable without memory fails
// silently instead.
bool AnimatorControllerPlayable::ValidateLayerIndex(int32_t layer) const
{
    if (layer >= 0 && layer < GetLayerCount())
        return true;
    LUDEX_LOG_WARNING_OBJECT(controller != nullptr ? controller->GetInstanceID() : 0, "Invalid Layer Index '%d'",
        layer);
    return false;
}

int32_t AnimatorControllerPlayable::GetLayerCount() const
{
    // With no controller the count is 0, which makes every layer index invalid.
    return memory.constant != nullptr ? int32_t(memory.constant->m_LayerArray.count) : 0;
}

float AnimatorControllerPlayable::GetLayerWeight(int32_t layer) const
{
    if (!IsValid() || !ValidateLayerIndex(layer))
        return 0.0f;
    // This is the stored weight. For layer 0 it can differ from the mixer's: after setting 0.3
    // this returns 0.3, while SyncLayers still applies 1.
    return memory.controllerMemory->m_LayerWeights[size_t(layer)];
}

void AnimatorControllerPlayable::SetLayerWeight(int32_t layer, float weight)
{
    if (!IsValid() || !ValidateLayerIndex(layer))
        return;
    // The value is stored as given, without clamping.
    memory.controllerMemory->m_LayerWeights[size_t(layer)] = weight;
    SyncLayers();
}

bool AnimatorControllerPlayable::IsInTransition(int32_t layer) const
{
    if (!IsValid() || !ValidateLayerIndex(layer))
        return false;
    const StateMachineMemory* machine = LayerStateMachineMemory(layer);
    return machine != nullptr && machine->m_InTransition != 0;
}

// Picks one of four state records from the layer's state machine memory and joins its time and
// duration with the constant data of the state. Returns false, leaving `out` untouched, when the
// chosen record has no state.
bool AnimatorControllerPlayable::GetAnimatorStateInfo(int32_t layer, int32_t which, AnimatorStateInfo& out) const
{
    if (!IsValid() || !ValidateLayerIndex(layer))
        return false;
    const StateMachineConstant* stateMachine = LayerStateMachine(layer);
    const StateMachineMemory* m = LayerStateMachineMemory(layer);
    if (stateMachine == nullptr || m == nullptr)
        return false;
    int32_t index = -1;
    float time = 0.0f, duration = 0.0f, speedParam = 0.0f;
    switch (which)
    {
        case kStateInfoCurrent:
            index = m->m_CurrentStateIndex;
            time = m->m_CurrentStateTime;
            duration = m->m_CurrentStateDuration;
            speedParam = m->m_CurrentStateSpeedParam;
            break;
        case kStateInfoNext:
            // The next state is reported only during a transition; the previous and saved next
            // records depend on their index alone.
            if (!m->m_InTransition)
                return false;
            index = m->m_NextStateIndex;
            time = m->m_NextStateTime;
            duration = m->m_NextStateDuration;
            speedParam = m->m_NextStateSpeedParam;
            break;
        case kStateInfoPrevious:
            index = m->m_PreviousStateIndex;
            time = m->m_PreviousStateTime;
            duration = m->m_PreviousStateDuration;
            speedParam = m->m_PreviousStateSpeedParam;
            break;
        case kStateInfoSavedNext:
            index = m->m_SavedNextStateIndex;
            time = m->m_SavedNextStateTime;
            duration = m->m_SavedNextStateDuration;
            speedParam = m->m_SavedNextStateSpeedParam;
            break;
        default: return false;
    }
    // The sign is tested before the cast, since -1 as unsigned would be a huge index.
    if (index < 0 || uint32_t(index) >= stateMachine->m_StateConstantArray.count)
        return false;
    const StateConstant* state = stateMachine->m_StateConstantArray[size_t(index)].Get();
    if (state == nullptr)
        return false;
    out.nameHash = int32_t(state->m_NameID);
    out.pathHash = int32_t(state->m_PathID);
    out.fullPathHash = int32_t(state->m_FullPathID);
    out.normalizedTime = time;
    out.length = duration;
    out.speed = state->m_Speed;
    out.speedMultiplier = speedParam;
    out.tagHash = int32_t(state->m_TagID);
    out.loop = state->m_Loop ? 1 : 0;
    return true;
}

// Fails outside a transition. Timing comes from the memory and the hashes from the constant.
bool AnimatorControllerPlayable::GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& out) const
{
    if (!IsValid() || !ValidateLayerIndex(layer))
        return false;
    const StateMachineConstant* stateMachine = LayerStateMachine(layer);
    const StateMachineMemory* m = LayerStateMachineMemory(layer);
    if (stateMachine == nullptr || m == nullptr || !m->m_InTransition)
        return false;
    const TransitionConstant* transition = GetActiveTransition(*stateMachine, *m);
    // A running transition may have no constant; it then reports zero hashes and counts as coming
    // from any state.
    out.fullPathHash = transition != nullptr ? int32_t(transition->m_FullPathID) : 0;
    out.userNameHash = transition != nullptr ? int32_t(transition->m_UserID) : 0;
    out.nameHash = transition != nullptr ? int32_t(transition->m_ID) : 0;
    out.hasFixedDuration = m->m_TransitionFixedDuration != 0;
    out.duration = m->m_TransitionDurationValue;
    out.normalizedTime = m->m_TransitionProgress;
    out.anyState = transition == nullptr || IsActiveTransitionFromAnyState(*m);
    out.transitionType = m->m_TransitionFromRequest ? 1 : 0;
    return true;
}

// Resolves the layer, checks that it can be played on, then records the request. With an explicit
// layer the hash is not looked up here, so true does not prove that the state exists.
bool AnimatorControllerPlayable::GotoState(int32_t layer, int32_t stateHash, float normalizedTime,
    float transitionDuration, float transitionTime, bool fixedTime)
{
    if (!IsValid() || memory.constant == nullptr)
        return false;
    const ControllerConstant& constant = *memory.constant;
    if (layer == -1)
    {
        // Hash 0 names no state to search for, so the first layer is taken.
        if (stateHash == 0)
            layer = 0;
        else
        {
            // The first layer containing the state wins. Layers synchronized to another are
            // skipped, as they are refused further down.
            for (uint32_t i = 0; i < constant.m_LayerArray.count && layer == -1; ++i)
            {
                const LayerConstant* l = constant.m_LayerArray[i].Get();
                if (l == nullptr || l->m_StateMachineSynchronizedLayerIndex != 0 ||
                    l->m_StateMachineIndex >= constant.m_StateMachineArray.count)
                    continue;
                const StateMachineConstant* stateMachine = constant.m_StateMachineArray[l->m_StateMachineIndex].Get();
                if (stateMachine != nullptr && FindStateByID(*stateMachine, uint32_t(stateHash)) >= 0)
                    layer = int32_t(i);
            }
            if (layer == -1)
                LUDEX_LOG_WARNING("Animator.GotoState: State could not be found");
        }
    }
    // After a failed search the layer is still -1, so this logs a second warning and returns
    // false.
    if (!ValidateLayerIndex(layer))
        return false;
    const LayerConstant* l = constant.m_LayerArray[size_t(layer)].Get();
    // An index of -1 marks a layer without a state machine. It is tested before the range check,
    // which would otherwise catch it as a huge unsigned number and log a warning.
    if (l == nullptr || int32_t(l->m_StateMachineIndex) == -1)
        return false;
    if (l->m_StateMachineIndex >= constant.m_StateMachineArray.count)
    {
        LUDEX_LOG_WARNING("Animator.GotoState: Cannot find statemachine");
        return false;
    }
    if (l->m_StateMachineSynchronizedLayerIndex != 0)
    {
        LUDEX_LOG_WARNING("Calling Animator.GotoState on Synchronize layer");
        return false;
    }
    const StateMachineConstant* stateMachine = constant.m_StateMachineArray[l->m_StateMachineIndex].Get();
    StateMachineMemory* machine = memory.controllerMemory->m_StateMachineMemory[l->m_StateMachineIndex].Get();
    // Negative infinity means "do not restart". If the layer is outside a transition and its
    // current state matches any of the three hashes, no request is made and the call succeeds;
    // otherwise the state starts from 0.
    if (std::isinf(normalizedTime) && normalizedTime < 0.0f)
    {
        const StateConstant* current = nullptr;
        if (stateMachine != nullptr && machine != nullptr && machine->m_CurrentStateIndex >= 0 &&
            uint32_t(machine->m_CurrentStateIndex) < stateMachine->m_StateConstantArray.count)
            current = stateMachine->m_StateConstantArray[size_t(machine->m_CurrentStateIndex)].Get();
        const uint32_t hash = uint32_t(stateHash);
        if (machine != nullptr && !machine->m_InTransition && current != nullptr &&
            (current->m_FullPathID == hash || current->m_PathID == hash || current->m_NameID == hash))
            return true;
        normalizedTime = 0.0f;
    }
    // With fixedTime, `normalizedTime` holds seconds: a value of 1.5 requests a normalized start
    // of 0 and puts 1.5 in fixedStartTime. Without it, 1.5 is the normalized start and
    // fixedStartTime is 0.
    RequestStateStart(constant, *memory.controllerMemory, *memory.requests, uint32_t(layer), uint32_t(stateHash),
        fixedTime ? 0.0f : normalizedTime, transitionDuration, fixedTime);
    // Records are indexed by layer, not by state machine.
    if (uint32_t(layer) < memory.requests->recordCount)
    {
        StateStartRecord& record = memory.requests->records[layer];
        record.fixedStartTime = fixedTime ? normalizedTime : 0.0f;
        record.transitionStartTime = transitionTime;
    }
    return true;
}
