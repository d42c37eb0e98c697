/*
 * Drives the controller once per frame and carries its parameters through the two animation
 * passes. PrepareFrame runs the state machines, which puts new weights in the layer mixer and may
 * ask the topmost mixing ancestor for a pre-process pass. AllocateBindings builds the map from
 * parameters to animator curves and the value array that replaces the defaults; until then the
 * passes run without parameter mapping. ProcessRootMotion requests the mapped curves and stores
 * their values in the controller memory, and ProcessAnimation takes the parameters from that
 * memory and drops the mapped curves from the request.
 */
#include "Modules/Animation/Director/AnimatorControllerPlayable.h"

#include <algorithm>

#include "Modules/Animation/AnimationClip/AnimationClip.h"
#include "Modules/Animation/AnimationScriptingClassesAccess.h"
#include "Modules/Animation/AnimatorController/AnimatorController.h"
#include "Modules/Animation/RuntimeAnimatorController.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "artifacts/iOS/codegenerator/AnimationScriptingClasses.h"

using namespace kinetra;
using namespace kinetra::controller;

// Runs one update of the state machines and hands the results to the layer mixer. The delta time
// goes in unscaled, because the speed lies in the requests that the update also receives.
void AnimatorControllerPlayable::EvaluateStateMachines(float deltaTime)
{
    // Cleared before the validity test, so the flag describes this evaluation only and stays false
    // without memory.
    needsPreProcess = false;
    if (!IsValid())
        return;
    ControllerUpdateInput input;
    input.deltaTime = deltaTime;
    input.animationSet = GetAnimationSet();
    input.owner = this;
    input.playables = stateMachinePlayables.data();
    UpdateControllerStateMachines(*memory.constant, input, *memory.controllerMemory, *memory.workspace,
        *memory.requests);
    // The update holds this playable as its owner and can call back into it, for example to send
    // behaviour messages, so the memory is tested again before the workspace is read.
    if (!IsValid())
        return;
    // One state machine reporting an interruption or a hold is enough to request the pre-process
    // pass; a machine without output adds nothing.
    for (uint32_t m = 0; m < memory.workspace->stateMachineCount; ++m)
        if (const StateMachineOutput* output = memory.workspace->stateMachineOutputs[m])
            needsPreProcess |= output->interrupted != 0 || output->hold != 0;
    SyncLayers();
}

// Brings the mixer in line with the weights in the controller memory. It runs after each
// evaluation and from SetLayerWeight, so a weight set between frames reaches the mixer at once.
void AnimatorControllerPlayable::SyncLayers()
{
    if (!IsValid() || layerMixer == nullptr)
        return;
    const ControllerConstant& constant = *memory.constant;
    for (int32_t i = 0; i < GetLayerCount() && i < layerMixer->GetInputCount(); ++i)
    {
        const LayerConstant* l = constant.m_LayerArray[size_t(i)].Get();
        // The first layer has full weight whatever is stored: stored weights of 0.3 and 0.6 reach
        // the mixer as 1 and 0.6.
        const float layerWeight = i == 0 ? 1.0f : memory.controllerMemory->m_LayerWeights[size_t(i)];
        // The mixer takes two values per layer: this input weight, which CollectClipEventInfos
        // reads back later, and the plain layer weight below.
        layerMixer->SetInputWeight(i, GetLayerMixerWeight(constant, *memory.controllerMemory, uint32_t(i)));
        layerMixer->SetLayerWeight(i, layerWeight);
        layerMixer->SetLayerAdditive(i, l != nullptr && l->m_LayerBlendingMode == 1);
    }
}

// Steps the state machines before the base class prepares the frame. Memory in playback is not
// stepped, so restored states stay as they were saved.
void AnimatorControllerPlayable::PrepareFrame(const PlayableVisitContext& context)
{
    if (IsValid() && GetInputCount() > 0 && !memory.controllerMemory->m_InPlayback && context.data != nullptr)
    {
        EvaluateStateMachines(float(context.data->deltaTime));
        // The ancestor's flags are only raised here, never cleared, so a request made by another
        // playable under the same ancestor is kept.
        AnimationPlayable* top = FindTopMostMixingAncestor();
        if (bindingsDirty || !bindingsAllocated || subtreeBindingsDirty)
            top->subtreeBindingsDirty = true;
        if (needsPreProcess)
            top->needsPreProcess = true;
    }
    AnimationPlayable::PrepareFrame(context);
}

// Hands each connected layer its own output from the mixer. Both flags are cleared even when there
// was no layer to visit.
void AnimatorControllerPlayable::PreProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
    const AnimationPlayableEvaluationOutput*)
{
    if (IsValid() && layerMixer != nullptr)
        for (int32_t i = 0; i < layerMixer->GetInputCount(); ++i)
            if (AnimationPlayable* layer = layerMixer->GetEffectiveInput(i))
                layer->PreProcessAnimation(constant, layerMixer->GetLayerOutput(i));
    structureChanged = false;
    needsPreProcess = false;
}

// Gathers the clip events of the current and next state of each weighted layer, scaling `weight`
// down through layer, state and clip.
void AnimatorControllerPlayable::CollectClipEventInfos(dynamic_array<AnimationClipEventInfo>& infos, float weight)
{
    if (!IsValid() || layerMixer == nullptr)
        return;
    for (int32_t i = 0; i < GetLayerCount() && i < layerMixer->GetInputCount(); ++i)
    {
        AnimationStateMachineMixerPlayable* mixer = GetStateMachineMixer(i);
        const float layerWeight = layerMixer->GetInputWeight(i);
        // The negated comparison also skips a NaN weight.
        if (mixer == nullptr || !(layerWeight > 0.0f))
            continue;
        // The messages of the layer's last evaluation: a state entered or left this frame has its
        // window collected even without weight, a state left with weight 0 (cut at its exit).
        StateMachineMessageRecord messages;
        const LayerConstant* layer = memory.constant->m_LayerArray[size_t(i)].Get();
        // Without a record, no state counts as entered or left, and the weights alone decide.
        if (layer == nullptr || !GetStateMachineMessages(layer->m_StateMachineIndex, messages))
            messages.current = messages.next = kStateMessageNone;
        for (int32_t slot = 0; slot < 2; ++slot)
        {
            // Slot 0 goes with the current state's messages and slot 1 with the next state's. Slot
            // 0 is passed over while it is the mixer's pose input.
            if (slot == 0 && mixer->poseInput == 0)
                continue;
            AnimationBlendTreePlayable* blendTree = mixer->GetStatePlayable(slot == 0);
            if (blendTree == nullptr)
                continue;
            // With a layer weight of 0.5, an incoming weight of 1 and a slot weight of 0.4, f is
            // 0.2; a clip at 0.5 in the blend tree then collects with 0.1.
            const float f = layerWeight * weight * mixer->GetInputWeight(slot);
            const int32_t e = slot == 0 ? messages.current : messages.next;
            const bool enteredOrLeft = (e & (kStateMessageEnter | kStateMessageExit)) != 0;
            for (int32_t k = 0; k < blendTree->GetPoseInputIndex(); ++k)
            {
                AnimationClipPlayable* input = blendTree->GetClipInput(k);
                const float g = blendTree->GetInputWeight(k);
                if (input == nullptr)
                    continue;
                // A clip with no share in the blend collects nothing, but still takes the state's
                // weight as its last event weight.
                if (g == 0.0f && f > 0.0f)
                    input->SetLastEventWeight(f);
                else if (g != 0.0f && (enteredOrLeft || f * g != 0.0f))
                    input->CollectClipEventInfos(infos, (e & kStateMessageExit) != 0 ? 0.0f : f * g);
            }
        }
    }
}

// Lists the clips of the whole animation set, whether or not a state is playing them. Entries
// without a clip are skipped, and a clip used by several entries is added once for each.
void AnimatorControllerPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    const AnimationSetBindings* bindings = controller != nullptr ? controller->GetAnimationSetBindings() : nullptr;
    if (!IsValid() || bindings == nullptr || bindings->animationSet == nullptr)
        return;
    for (uint32_t i = 0; i < bindings->animationSet->clipCount; ++i)
        if (AnimationClip* clip = static_cast<AnimationClip*>(bindings->animationSet->entries[i].userData))
            clips.push_back(clip);
}

void AnimatorControllerPlayable::CollectAnimatorControllerPlayables(
    dynamic_array<AnimatorControllerPlayable*>& playables)
{
    playables.push_back(this);
}

// The link test keeps the controller's user list from being added twice to the same list.
void AnimatorControllerPlayable::AddObjectUsers(ObjectLinkList& users)
{
    if (controller != nullptr && !users.IsLinkedTo(controller->GetUsers()))
        controller->GetUsers().AddList(users);
    AnimationPlayable::AddObjectUsers(users);
}

// Copies the current float parameters to the curve slots they map to: a parameter with m_Index 2
// and map entry 5 writes its value to float 5. The constant and controller memory are dereferenced
// unchecked, so the caller must hold valid memory. Parameters of other types, or without a curve,
// are left out.
void AnimatorControllerPlayable::WriteParameterValues(ValueArray& values) const
{
    const ValueArrayConstant* parameters = memory.constant->m_Values.Get();
    const ValueArray& current = *memory.controllerMemory->m_Values;
    for (uint32_t p = 0; p < parameterCount && parameters != nullptr && p < parameters->m_ValueArray.count; ++p)
    {
        const int32_t target = parameterCurveMap[p];
        const ValueConstant& parameter = parameters->m_ValueArray[p];
        if (target < 0 || uint32_t(target) >= values.m_FloatValues.count || parameter.m_Type != kFloatType ||
            parameter.m_Index >= current.m_FloatValues.count)
            continue;
        values.m_FloatValues[uint32_t(target)] = current.m_FloatValues[parameter.m_Index];
    }
}

namespace
{
    // For each parameter, the float binding of the animator itself (empty path) whose attribute is
    // the parameter's name, or -1; `map` holds one entry per parameter.
    void FillControllerParameterCurveMap(const ValueArrayConstant* parameters, const GenericBinding* floatBindings,
        size_t floatBindingCount, int32_t* map, uint32_t count)
    {
        // Entries start at -1, which readers take as "no curve"; if the Animator type is not
        // registered, the whole map stays that way.
        std::fill(map, map + count, -1);
        const ClassDescriptor* animatorType = TypeManager::GetPtr() != nullptr
            ? TypeManager::GetPtr()->ClassNameToType("Animator", false)
            : nullptr;
        for (size_t i = 0; i < floatBindingCount && animatorType != nullptr; ++i)
        {
            const GenericBinding& binding = floatBindings[i];
            if (binding.path != 0 || binding.typeID != animatorType->GetPersistentTypeID())
                continue;
            const int32_t p = FindValueIndex(parameters, binding.attribute);
            // The first matching binding wins; later ones for the same parameter are ignored.
            if (p >= 0 && uint32_t(p) < count && map[p] == -1)
                map[p] = int32_t(i);
        }
    }
}

// The speed is kept with the state requests, so without them the call has no effect and GetSpeed
// reports 1.
void AnimatorControllerPlayable::SetSpeed(float speed)
{
    if (memory.requests != nullptr)
        memory.requests->speed = speed;
}

float AnimatorControllerPlayable::GetSpeed() const
{
    return memory.requests != nullptr ? memory.requests->speed : 1.0f;
}

// Builds a map of its own from the given bindings, so it works before AllocateBindings has run and
// leaves parameterCurveMap alone.
void AnimatorControllerPlayable::WriteDefaultParameterValues(const GenericBinding* floatBindings,
    size_t floatBindingCount, ValueArray& values) const
{
    if (memory.constant == nullptr)
        return;
    const ValueArrayConstant* parameters = memory.constant->m_Values.Get();
    const ValueArray* defaults = memory.constant->m_DefaultValues.Get();
    if (parameters == nullptr || defaults == nullptr)
        return;
    const uint32_t count = parameters->m_ValueArray.count;
    // A small map lives on the stack, a larger one in the temporary allocator.
    constexpr uint32_t kStackMapSize = 499;
    int32_t stackMap[kStackMapSize];
    dynamic_array<int32_t> heapMap(kMemTempAlloc);
    int32_t* map = stackMap;
    // Exactly 499 parameters still fit the stack map; 500 move to the heap one, which is declared
    // outside this block because `map` points into it until the end.
    if (count > kStackMapSize)
    {
        heapMap.resize_uninitialized(count);
        map = heapMap.data();
    }
    FillControllerParameterCurveMap(parameters, floatBindings, floatBindingCount, map, count);
    for (uint32_t p = 0; p < count; ++p)
    {
        const int32_t target = map[p];
        const ValueConstant& parameter = parameters->m_ValueArray[p];
        if (target < 0 || uint32_t(target) >= values.m_FloatValues.count || parameter.m_Type != kFloatType ||
            parameter.m_Index >= defaults->m_FloatValues.count)
            continue;
        values.m_FloatValues[uint32_t(target)] = defaults->m_FloatValues[parameter.m_Index];
    }
}

// Does nothing while bindings exist, so a changed layout takes effect only after
// DeallocateBindings. A controller without parameters gets a null map, which turns the mapping off
// in both passes.
void AnimatorControllerPlayable::AllocateBindings(const AnimationPlayableEvaluationConstant& constant)
{
    if (bindingsAllocated || controller == nullptr || !IsValid())
        return;
    const ValueArrayConstant* parameters = memory.constant->m_Values.Get();
    parameterCount = parameters != nullptr ? parameters->m_ValueArray.count : 0;
    parameterCurveMap = parameterCount != 0
        ? static_cast<int32_t*>(m_Allocator.Allocate(sizeof(int32_t) * parameterCount, 4))
        : nullptr;
    // Float values of the animator itself whose attribute is a parameter's name drive it.
    if (parameterCurveMap != nullptr)
        FillControllerParameterCurveMap(parameters, constant.floatBindings, constant.floatBindingCount,
            parameterCurveMap, parameterCount);
    if (layerMixer != nullptr)
        for (int32_t i = 0; i < GetLayerCount(); ++i)
            if (const LayerConstant* l = memory.constant->m_LayerArray[size_t(i)].Get())
            {
                const uint32_t humanMask[3] = {l->m_BodyMask.word0, l->m_BodyMask.word1, l->m_BodyMask.word2};
                layerMixer->SetLayerMask(i, humanMask, l->m_SkeletonMask.Get());
            }
    parameterValues = CreateValueArray(constant.valueConstant, m_Allocator);
    // The defaults go in first and the parameters second, as the copy would otherwise overwrite
    // the parameter values.
    if (parameterValues != nullptr && constant.defaultValues != nullptr)
        ValueArrayCopy(*constant.defaultValues, *parameterValues);
    if (parameterValues != nullptr)
        WriteParameterValues(*parameterValues);
    bindingsAllocated = true;
    bindingsDirty = false;
}

// The map and its count are reset together, since the loops over parameterCount index the map.
void AnimatorControllerPlayable::DeallocateBindings()
{
    m_Allocator.Deallocate(parameterCurveMap);
    parameterCurveMap = nullptr;
    parameterCount = 0;
    DestroyValueArray(parameterValues, m_Allocator);
    parameterValues = nullptr;
    bindingsAllocated = false;
}

// Reads state machine 0 directly, not through a layer.
bool AnimatorControllerPlayable::TargetMatchingMustStop() const
{
    if (!IsValid() || memory.controllerMemory == nullptr || memory.controllerMemory->m_StateMachineMemory.count == 0)
        return false;
    const StateMachineMemory* machine = memory.controllerMemory->m_StateMachineMemory[0].Get();
    return machine != nullptr && machine->m_StateChanged != 0;
}

// Evaluates with the mapped curves added to the request, then copies their results into the
// controller's parameters.
void AnimatorControllerPlayable::ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant,
    const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output)
{
    AnimationPlayableEvaluationInput sub = input;
    if (parameterValues != nullptr)
        sub.defaultValuesOverride = parameterValues;
    // The change goes into the local copy, so the caller's input keeps its target.
    if (TargetMatchingMustStop())
        sub.targetIndex = -1;
    const bool mapped = parameterCurveMap != nullptr && IsValid() && output.values != nullptr;
    if (mapped && input.requestedMask != nullptr)
    {
        // The mask is reached through a pointer, so these bits are set in the caller's mask and
        // not just in the local copy.
        for (uint32_t p = 0; p < parameterCount; ++p)
            if (parameterCurveMap[p] >= 0 && uint32_t(parameterCurveMap[p]) < input.requestedMask->m_FloatValues.count)
                input.requestedMask->m_FloatValues[uint32_t(parameterCurveMap[p])] = true;
        sub.valuesRequested = true;
    }
    // Seeding the output first means that a slot the evaluation leaves untouched reads back the
    // parameter's own value below.
    if (mapped)
        WriteParameterValues(*output.values);
    AnimationPlayable::ProcessRootMotion(constant, sub, output);
    if (!mapped)
        return;
    // The curves' values drive their parameters.
    const ValueArrayConstant* parameters = memory.constant->m_Values.Get();
    ValueArray& current = *memory.controllerMemory->m_Values;
    for (uint32_t p = 0; p < parameterCount && parameters != nullptr; ++p)
    {
        const int32_t source = parameterCurveMap[p];
        const ValueConstant& parameter = parameters->m_ValueArray[p];
        if (source >= 0 && uint32_t(source) < output.values->m_FloatValues.count && parameter.m_Type == kFloatType &&
            parameter.m_Index < current.m_FloatValues.count)
            current.m_FloatValues[parameter.m_Index] = output.values->m_FloatValues[uint32_t(source)];
    }
}

// Refreshes parameterValues before evaluating, so after ProcessRootMotion the defaults used here
// include the curve values stored there.
void AnimatorControllerPlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
    const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output)
{
    AnimationPlayableEvaluationInput sub = input;
    if (parameterValues != nullptr)
    {
        WriteParameterValues(*parameterValues);
        sub.defaultValuesOverride = parameterValues;
    }
    if (parameterCurveMap != nullptr && input.requestedMask != nullptr)
    {
        // Clears the bits that ProcessRootMotion sets, so the mapped floats are not requested in
        // this pass.
        for (uint32_t p = 0; p < parameterCount; ++p)
            if (parameterCurveMap[p] >= 0 && uint32_t(parameterCurveMap[p]) < input.requestedMask->m_FloatValues.count)
                input.requestedMask->m_FloatValues[uint32_t(parameterCurveMap[p])] = false;
        sub.valuesRequested = true;
    }
    AnimationPlayable::ProcessAnimation(constant, sub, output);
}

// Releases what this class holds, with the controller memory last, before the base class does its
// own teardown.
void AnimatorControllerPlayable::OnDestroy()
{
    DestroyBehaviours();
    DestroySubGraph();
    DeallocateBindings();
    ReleaseMemory();
    AnimationPlayable::OnDestroy();
}

ScriptingClassPtr AnimatorControllerPlayable::GetScriptClass() const
{
    const AnimationScriptingClasses* classes = GetLoadedAnimationScriptingClasses();
    return classes != nullptr ? classes->animatorControllerPlayable : nullptr;
}

bool AnimatorControllerPlayable::IsOfType(ScriptingClassPtr klass) const
{
    // The null test comes first because GetScriptClass returns null while the scripting classes
    // are not loaded, and two nulls would compare equal.
    return klass != nullptr && (klass == GetScriptClass() || AnimationPlayable::IsOfType(klass));
}
