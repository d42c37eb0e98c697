#include "Modules/Animation/Director/AnimatorControllerPlayable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Modules/Animation/AnimationClip/AnimationClip.h"
#include "Modules/Animation/AnimationSetBindings.h"
#include "Modules/Animation/AnimatorController/AnimatorController.h"
#include "Modules/Animation/RuntimeAnimatorController.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"

using namespace kinetra;
using namespace kinetra::controller;

// The state machine's playables

AnimationBlendTreePlayable* ControllerStateMachinePlayables::GetBlendTree(StateSlot slot, uint32_t motionSet) const
{
    AnimationStateMachineMixerPlayable* mixer = GetMixer(motionSet);
    return mixer != nullptr ? mixer->GetStatePlayable(slot == kCurrentSlot) : nullptr;
}

void ControllerStateMachinePlayables::SetMixerInputWeight(uint32_t layer, int input, float weight)
{
    if (AnimationStateMachineMixerPlayable* mixer = GetMixer(layer))
        mixer->SetInputWeight(input, weight);
}

void ControllerStateMachinePlayables::FreezeCurrentPose(uint32_t layer, bool ikOnFeet, bool currentHadNoMotion)
{
    if (AnimationStateMachineMixerPlayable* mixer = GetMixer(layer))
        mixer->InterruptWithPose(ikOnFeet, currentHadNoMotion);
}

bool ControllerStateMachinePlayables::IsFrozenWithoutMotion(uint32_t layer) const
{
    const AnimationStateMachineMixerPlayable* mixer = GetMixer(layer);
    return mixer != nullptr && mixer->poseInput == 0 && mixer->poseSwappedIn;
}

void ControllerStateMachinePlayables::MarkInterrupted(uint32_t layer)
{
    // The pose takes the layer's last result at the next pre-process.
    if (AnimationStateMachineMixerPlayable* mixer = GetMixer(layer))
        if (AnimationPosePlayable* pose = mixer->GetPosePlayable())
            pose->captureRequested = true;
}

void ControllerStateMachinePlayables::AttachState(StateSlot slot, uint32_t layer, const StateConstant& state,
    const BlendTreeConstant* tree, const clip::AnimationSetBindings* animationSet)
{
    if (AnimationBlendTreePlayable* blendTree = GetBlendTree(slot, layer))
        blendTree->SetState(tree, &state, animationSet);
}

void ControllerStateMachinePlayables::ClearStateInputWeights(StateSlot slot, uint32_t layer)
{
    if (AnimationBlendTreePlayable* blendTree = GetBlendTree(slot, layer))
        blendTree->ClearClipWeights();
}

void ControllerStateMachinePlayables::ApplyStateBlendTree(StateSlot slot, uint32_t layer, const BlendTreeOutput& output,
    bool mirror, float cycleOffset)
{
    if (AnimationBlendTreePlayable* blendTree = GetBlendTree(slot, layer))
        blendTree->SetLeafWeights(output, mirror, cycleOffset);
}

bool ControllerStateMachinePlayables::AdvanceState(StateSlot slot, uint32_t layer, float duration, float speedParam,
    bool timeIsParameter, float time, float stateTime, float previousTime)
{
    AnimationBlendTreePlayable* blendTree = GetBlendTree(slot, layer);
    return blendTree != nullptr &&
        blendTree->UpdateClipTimes(duration, speedParam, timeIsParameter, time, stateTime, previousTime);
}

void ControllerStateMachinePlayables::SetHoldInput(StateSlot slot, uint32_t layer, bool enable)
{
    if (AnimationBlendTreePlayable* blendTree = GetBlendTree(slot, layer))
        blendTree->HoldPose(enable);
}

uint32_t ControllerStateMachinePlayables::CountWeightedInputs(StateSlot slot, uint32_t layer) const
{
    const AnimationBlendTreePlayable* blendTree = GetBlendTree(slot, layer);
    return blendTree != nullptr ? blendTree->CountWeightedClipInputs() : 0;
}

void ControllerStateMachinePlayables::ResetStatePlayables(uint32_t layer)
{
    if (AnimationStateMachineMixerPlayable* mixer = GetMixer(layer))
        mixer->CompleteTransition();
}

// The controller playable

AnimatorControllerPlayable::AnimatorControllerPlayable()
{
    SetUserFlags(kAnimationLeafUserFlags);
}

AnimatorControllerPlayable::~AnimatorControllerPlayable()
{
    for (ControllerStateMachinePlayables* playables : stateMachineMixers)
        LUDEX_DELETE(playables, kMemAnimation);
    stateMachineMixers.clear();
    DeallocateBindings();
    ReleaseMemory();
}

Object* AnimatorControllerPlayable::GetAsset()
{
    return controller;
}

void AnimatorControllerPlayable::SetController(RuntimeAnimatorController* newController)
{
    if (newController == controller)
        return;
    DestroyBehaviours();
    controller = newController;
    Rebuild();
    behaviourPlayer.SetPlayable(GetHandle());
    InstantiateBehaviours();
    MarkBindingsDirty();
    // Behaviours run scripts from inside the state machine update: keep it on the main thread.
    SetThreadSafe(controller != nullptr && controller->GetMultiThreadedStateMachine() && behaviourIds.empty());
}

const StateMachineBehaviourVectorDescription* AnimatorControllerPlayable::GetBehaviourVectorDescription() const
{
    return controller != nullptr ? controller->GetBehaviourVectorDescription() : nullptr;
}

bool AnimatorControllerPlayable::InstantiateBehaviours()
{
    if (!IsValid() || !behaviourIds.empty())
        return !behaviourIds.empty();
    dynamic_array<int32_t> ids(kMemTempAlloc);
    controller->GetBehaviours(ids);
    const int32_t controllerID = controller->GetInstanceID();
    for (size_t i = 0; i < ids.size(); ++i)
    {
        Object* object = Object::FindInstanceIDInMemory(ids[i], false);
        auto* behaviour = object != nullptr && object->Is<MonoBehaviour>()
            ? static_cast<MonoBehaviour*>(object)
            : nullptr;
        const MonoScriptCache* cache = behaviour != nullptr
            ? behaviour->GetManagedReference().GetScriptCache()
            : nullptr;
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr || cache == nullptr ||
            cache->sharedBetweenAnimators)
        {
            behaviourIds.push_back(ids[i]);
            continue;
        }
        const char* className = ScriptingApi::ClassName(cache->klass);
        Object* copy = CloneObject(*behaviour);
        if (copy != nullptr)
        {
            copy->SetHideFlags(61);
            clonedBehaviourIds.push_back(copy->GetInstanceID());
        }
        behaviourIds.push_back(copy != nullptr && copy->Is<MonoBehaviour>() ? copy->GetInstanceID() : 0);
        // The animator was reset from the copy's Awake.
        dynamic_array<int32_t> now(kMemTempAlloc);
        const bool controllerAlive = Object::FindInstanceIDInMemory(controllerID, false) == controller;
        if (controllerAlive)
            controller->GetBehaviours(now);
        if (!controllerAlive || now.empty() || !IsValid())
        {
            DestroyBehaviours();
            ReleaseMemory();
            LUDEX_LOG_ERROR("An animator Reset was caused during %s::Awake. This will lead to undefined behaviour",
                className);
            return false;
        }
    }
    return !behaviourIds.empty();
}

void AnimatorControllerPlayable::DestroyBehaviours()
{
    // Only the copies are this playable's; the controller's own objects stay.
    behaviourIds.clear();
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.swap(clonedBehaviourIds);
    for (int32_t id : ids)
        if (Object* object = Object::FindInstanceIDInMemory(id, false))
            DestroyObjectHighLevel(object);
}

void AnimatorControllerPlayable::SendStateMachineMessage(uint32_t fullPathID, int32_t layerIndex, int32_t message)
{
    behaviourPlayer.FireStateMachineBehaviour(int32_t(fullPathID), layerIndex, message);
}

bool AnimatorControllerPlayable::GetStateMachineMessages(uint32_t stateMachine, StateMachineMessageRecord& out) const
{
    if (!IsValid() || memory.workspace == nullptr || stateMachine >= memory.workspace->stateMachineCount)
        return false;
    const StateMachineOutput* output = memory.workspace->stateMachineOutputs[stateMachine];
    if (output == nullptr)
        return false;
    out.current = output->currentMessages;
    out.next = output->nextMessages;
    out.interrupted = output->interruptedMessages;
    out.stateChanged = output->stateChanged != 0;
    return true;
}

const clip::AnimationSetBindings* AnimatorControllerPlayable::GetAnimationSet() const
{
    const AnimationSetBindings* bindings = controller != nullptr ? controller->GetAnimationSetBindings() : nullptr;
    return bindings != nullptr ? bindings->animationSet : nullptr;
}

void AnimatorControllerPlayable::ReleaseMemory()
{
    if (memory.packedSize != 0)
        m_Allocator.Deallocate(memory.controllerMemory);
    else
        DestroyControllerMemory(memory.controllerMemory, m_Allocator);
    DestroyControllerWorkspace(memory.workspace, m_Allocator);
    DestroyControllerStateRequests(memory.requests, m_Allocator);
    memory = Memory();
}

void AnimatorControllerPlayable::DestroySubGraph()
{
    // A whole-graph teardown destroys playables in list order, so the mixer may be gone already.
    if (layerMixer != nullptr && layerMixerHandle.Resolve() != layerMixer)
        layerMixer = nullptr;
    if (layerMixer != nullptr)
    {
        for (int32_t i = 0; i < GetInputCount(); ++i)
            if (GetInput(i).source == layerMixer)
                DisconnectInput(i);
        if (PlayableGraph* graph = GetGraph())
            graph->DestroySubgraph(layerMixer->GetHandle());
    }
    layerMixer = nullptr;
    layerMixerHandle = kNullPlayableHandle;
    for (ControllerStateMachinePlayables* playables : stateMachineMixers)
        LUDEX_DELETE(playables, kMemAnimation);
    stateMachineMixers.clear();
    stateMachinePlayables.clear();
}

void AnimatorControllerPlayable::Rebuild()
{
    DestroySubGraph();
    DeallocateBindings();
    ReleaseMemory();
    if (controller == nullptr)
        return;
    const ControllerConstant* constant = controller->GetControllerConstant();
    if (constant == nullptr)
    {
        LUDEX_LOG_WARNING("The Animator Controller (%s) you have used is not valid. Animations will not play",
            controller->GetName());
        return;
    }
    PlayableGraph* graph = GetGraph();
    if (graph == nullptr)
        return;
    memory.constant = constant;
    memory.requests = CreateControllerStateRequests(*constant, m_Allocator);
    memory.controllerMemory = CreateControllerMemory(*constant, m_Allocator);
    memory.workspace = CreateControllerWorkspace(*constant, m_Allocator);

    layerMixer = graph->CreatePlayable<AnimationLayerMixerPlayable>();
    layerMixerHandle = layerMixer->GetHandle();
    layerMixer->SetUserFlags(kControllerSubGraphUserFlags);
    ConnectQuietly(layerMixer, this, GetInputCount() == 0 ? -1 : 0);

    const uint32_t machines = constant->m_StateMachineArray.count;
    for (uint32_t m = 0; m < machines; ++m)
    {
        ControllerStateMachinePlayables* playables = LUDEX_NEW(ControllerStateMachinePlayables, kMemAnimation)();
        const StateMachineConstant* stateMachine = constant->m_StateMachineArray[m].Get();
        playables->mixers.resize_initialized(stateMachine != nullptr ? stateMachine->m_SynchronizedLayerCount : 0,
            nullptr);
        stateMachineMixers.push_back(playables);
        stateMachinePlayables.push_back(playables);
    }

    const uint32_t layers = constant->m_LayerArray.count;
    layerMixer->SetInputCount(int32_t(layers));
    for (uint32_t i = 0; i < layers; ++i)
    {
        const LayerConstant* layer = constant->m_LayerArray[i].Get();
        if (layer == nullptr || layer->m_StateMachineIndex >= machines)
            continue;
        const StateMachineConstant* stateMachine = constant->m_StateMachineArray[layer->m_StateMachineIndex].Get();
        const uint32_t leaves = stateMachine != nullptr ? GetStateMachineLeafCapacity(*stateMachine) : 0;

        AnimationStateMachineMixerPlayable* mixer = graph->CreatePlayable<AnimationStateMachineMixerPlayable>();
        mixer->SetUserFlags(kControllerSubGraphUserFlags);
        mixer->SetInputCount(3);
        for (int32_t slot = 0; slot < 2; ++slot)
        {
            AnimationBlendTreePlayable* blendTree = graph->CreatePlayable<AnimationBlendTreePlayable>();
            blendTree->SetUserFlags(kControllerSubGraphUserFlags);
            blendTree->CreateClipInputs(*graph, int32_t(leaves));
            AnimationPosePlayable* pose = graph->CreatePlayable<AnimationPosePlayable>();
            pose->SetUserFlags(kControllerSubGraphUserFlags);
            ConnectQuietly(pose, blendTree, -1);
            blendTree->SetInputWeight(blendTree->GetPoseInputIndex(), 0.0f);
            blendTree->transitionTiming =
                memory.controllerMemory->m_StateMachineMemory[layer->m_StateMachineIndex].Get();
            ConnectQuietly(blendTree, mixer, slot);
        }
        AnimationPosePlayable* pose = graph->CreatePlayable<AnimationPosePlayable>();
        pose->SetUserFlags(kControllerSubGraphUserFlags);
        ConnectQuietly(pose, mixer, 2);
        mixer->SetInputWeight(0, 1.0f);
        mixer->SetInputWeight(1, 0.0f);
        mixer->SetInputWeight(2, 0.0f);
        mixer->SetPoseInput(2);

        ControllerStateMachinePlayables* playables = stateMachineMixers[layer->m_StateMachineIndex];
        if (layer->m_StateMachineSynchronizedLayerIndex < playables->mixers.size())
            playables->mixers[layer->m_StateMachineSynchronizedLayerIndex] = mixer;
        ConnectQuietly(mixer, layerMixer, int32_t(i));
        layerMixer->SetInputWeight(int32_t(i), i == 0 ? 1.0f : memory.controllerMemory->m_LayerWeights[i]);
    }
    InitializeStateMachines();
    SyncLayers();
}

void AnimatorControllerPlayable::InitializeStateMachines()
{
    const ControllerConstant& constant = *memory.constant;
    ControllerMemory& controllerMemory = *memory.controllerMemory;
    ControllerWorkspace& workspace = *memory.workspace;
    const uint32_t count = std::min({workspace.stateMachineCount, controllerMemory.m_StateMachineMemory.count,
        uint32_t(stateMachinePlayables.size())});
    for (uint32_t m = 0; m < count; ++m)
    {
        const StateMachineConstant* stateMachine = constant.m_StateMachineArray[m].Get();
        StateMachineMemory* machineMemory = controllerMemory.m_StateMachineMemory[m].Get();
        if (stateMachine == nullptr || machineMemory == nullptr)
            continue;
        if (workspace.synchronizedLayerWeights != nullptr)
            FillSynchronizedLayerWeights(constant, controllerMemory, m, workspace.synchronizedLayerWeights,
                std::min(stateMachine->m_SynchronizedLayerCount, workspace.synchronizedLayerCapacity));
        StateMachineInput input;
        input.animationSet = GetAnimationSet();
        input.values = controllerMemory.m_Values.Get();
        input.synchronizedLayerTimingWeights = workspace.synchronizedLayerWeights;
        input.updateStage = controllerMemory.m_UpdateStage;
        input.owner = this;
        StateMachineOutput& output = *workspace.stateMachineOutputs[m];
        output.playables = stateMachinePlayables[m];
        StateMachineEvaluateCurrentState(*stateMachine, input, output, *machineMemory,
            *workspace.stateMachineWorkspaces[m]);
    }
}

void AnimatorControllerPlayable::PackMemory()
{
    if (memory.controllerMemory == nullptr || memory.packedSize != 0)
        return;
    size_t size = 0;
    ControllerMemory* packed = CopyControllerMemory(*memory.controllerMemory, m_Allocator, &size);
    if (packed == nullptr)
        return;
    DestroyControllerMemory(memory.controllerMemory, m_Allocator);
    memory.controllerMemory = packed;
    memory.packedSize = size;
    // The blend trees read the transition timing from the state machine memories.
    for (int32_t layer = 0; layer < GetLayerCount(); ++layer)
        if (AnimationStateMachineMixerPlayable* mixer = GetStateMachineMixer(layer))
            for (bool current : {true, false})
                if (AnimationBlendTreePlayable* blendTree = mixer->GetStatePlayable(current))
                    blendTree->transitionTiming = LayerStateMachineMemory(layer);
}

void AnimatorControllerPlayable::RestoreMemory(const ControllerMemory& saved)
{
    if (memory.controllerMemory == nullptr)
        return;
    size_t size = 0;
    // A copy into a fresh block; the old memory goes whether or not it was packed.
    ControllerMemory* copy = CopyControllerMemory(saved, m_Allocator, &size);
    if (copy == nullptr)
        return;
    if (memory.packedSize != 0)
        m_Allocator.Deallocate(memory.controllerMemory);
    else
        DestroyControllerMemory(memory.controllerMemory, m_Allocator);
    memory.controllerMemory = copy;
    memory.packedSize = size;
    for (int32_t layer = 0; layer < GetLayerCount(); ++layer)
        if (AnimationStateMachineMixerPlayable* mixer = GetStateMachineMixer(layer))
        {
            const StateMachineMemory* machine = LayerStateMachineMemory(layer);
            const bool interrupted = machine != nullptr && machine->m_CurrentStateFrozen != 0;
            mixer->UpdateTransition(interrupted, false);
            for (bool current : {true, false})
                if (AnimationBlendTreePlayable* blendTree = mixer->GetStatePlayable(current))
                    blendTree->transitionTiming = machine;
        }
}

void AnimatorControllerPlayable::AdvanceUpdateCounter()
{
    if (IsValid() && memory.controllerMemory->m_UpdateStage == 1)
        memory.controllerMemory->m_UpdateStage = 2;
}

void AnimatorControllerPlayable::RefreshClips()
{
    if (!IsValid())
        return;
    const clip::AnimationSetBindings* set = GetAnimationSet();
    for (int32_t layer = 0; layer < GetLayerCount(); ++layer)
    {
        AnimationStateMachineMixerPlayable* mixer = GetStateMachineMixer(layer);
        const StateMachineConstant* stateMachine = LayerStateMachine(layer);
        const StateMachineMemory* machine = LayerStateMachineMemory(layer);
        const LayerConstant* layerConstant = memory.constant->m_LayerArray[size_t(layer)].Get();
        if (mixer == nullptr || stateMachine == nullptr || machine == nullptr)
            continue;
        for (bool current : {true, false})
        {
            if (current && mixer->poseInput == 0)
                continue;
            AnimationBlendTreePlayable* blendTree = mixer->GetStatePlayable(current);
            const int32_t index = current ? machine->m_CurrentStateIndex : machine->m_NextStateIndex;
            if (blendTree == nullptr || index < 0 || uint32_t(index) >= stateMachine->m_StateConstantArray.count)
                continue;
            const StateConstant* state = stateMachine->m_StateConstantArray[size_t(index)].Get();
            const BlendTreeConstant* tree = state != nullptr
                ? GetStateBlendTree(*state, layerConstant->m_StateMachineSynchronizedLayerIndex)
                : nullptr;
            if (tree == nullptr)
                continue;
            int32_t j = 0;
            for (const OffsetPtr<BlendTreeNodeConstant>& node : tree->m_NodeArray)
            {
                if (node.IsNull() || !node->IsLeaf())
                    continue;
                AnimationClipPlayable* input = blendTree->GetClipInput(j++);
                if (input == nullptr)
                    break;
                AnimationClip* clip = set != nullptr && node->m_ClipID < set->clipCount
                    ? static_cast<AnimationClip*>(set->entries[node->m_ClipID].userData)
                    : nullptr;
                input->SetClip(clip);
            }
        }
    }
}

namespace
{
    const LayerConstant* FindLayer(const ControllerConstant* constant, int32_t layer)
    {
        if (constant == nullptr || layer < 0 || uint32_t(layer) >= constant->m_LayerArray.count)
            return nullptr;
        return constant->m_LayerArray[size_t(layer)].Get();
    }
}

const StateMachineConstant* AnimatorControllerPlayable::LayerStateMachine(int32_t layer) const
{
    const LayerConstant* l = FindLayer(memory.constant, layer);
    if (l == nullptr || l->m_StateMachineIndex >= memory.constant->m_StateMachineArray.count)
        return nullptr;
    return memory.constant->m_StateMachineArray[l->m_StateMachineIndex].Get();
}

const StateMachineMemory* AnimatorControllerPlayable::LayerStateMachineMemory(int32_t layer) const
{
    const LayerConstant* l = FindLayer(memory.constant, layer);
    if (l == nullptr || memory.controllerMemory == nullptr ||
        l->m_StateMachineIndex >= memory.controllerMemory->m_StateMachineMemory.count)
        return nullptr;
    return memory.controllerMemory->m_StateMachineMemory[l->m_StateMachineIndex].Get();
}

AnimationStateMachineMixerPlayable* AnimatorControllerPlayable::GetStateMachineMixer(int32_t layer) const
{
    const LayerConstant* l = FindLayer(memory.constant, layer);
    if (l == nullptr || l->m_StateMachineIndex >= stateMachineMixers.size())
        return nullptr;
    return stateMachineMixers[l->m_StateMachineIndex]->GetMixer(l->m_StateMachineSynchronizedLayerIndex);
}

// Parameters

const ValueConstant* AnimatorControllerPlayable::FindParameter(uint32_t id) const
{
    if (memory.constant == nullptr)
        return nullptr;
    const ValueArrayConstant* parameters = memory.constant->m_Values.Get();
    const int32_t index = FindValueIndex(parameters, id);
    return index < 0 ? nullptr : &parameters->m_ValueArray[size_t(index)];
}

int32_t AnimatorControllerPlayable::ParameterIndex(uint32_t id) const
{
    return memory.constant != nullptr ? FindValueIndex(memory.constant->m_Values.Get(), id) : -1;
}

int32_t AnimatorControllerPlayable::ResolveParameter(uint32_t id, bool forWrite, const ValueConstant*& parameter) const
{
    if (!IsValid())
        return kParameterControllerInvalid;
    parameter = FindParameter(id);
    if (parameter == nullptr)
        return kParameterNotFound;
    if (forWrite)
    {
        const int32_t index = ParameterIndex(id);
        if (parameterCurveMap != nullptr && uint32_t(index) < parameterCount && parameterCurveMap[index] != -1)
            return kParameterDrivenByCurve;
    }
    return kParameterDone;
}

namespace
{
    bool IsBoolKind(uint32_t type)
    {
        return type == kBoolType || type == kTriggerType;
    }
}

int32_t AnimatorControllerPlayable::GetFloat(uint32_t id, float& out) const
{
    out = 0.0f;
    const ValueConstant* parameter = nullptr;
    if (const int32_t code = ResolveParameter(id, false, parameter); code != kParameterDone)
        return code;
    const ValueArray& values = *memory.controllerMemory->m_Values;
    if (parameter->m_Type != kFloatType || parameter->m_Index >= values.m_FloatValues.count)
        return kParameterWrongType;
    out = values.m_FloatValues[parameter->m_Index];
    return kParameterDone;
}

int32_t AnimatorControllerPlayable::SetFloat(uint32_t id, float value)
{
    const ValueConstant* parameter = nullptr;
    if (const int32_t code = ResolveParameter(id, true, parameter); code != kParameterDone)
        return code;
    ValueArray& values = *memory.controllerMemory->m_Values;
    if (parameter->m_Type != kFloatType || parameter->m_Index >= values.m_FloatValues.count)
        return kParameterWrongType;
    values.m_FloatValues[parameter->m_Index] = value;
    return kParameterDone;
}

int32_t AnimatorControllerPlayable::GetInteger(uint32_t id, int32_t& out) const
{
    out = 0;
    const ValueConstant* parameter = nullptr;
    if (const int32_t code = ResolveParameter(id, false, parameter); code != kParameterDone)
        return code;
    const ValueArray& values = *memory.controllerMemory->m_Values;
    if (parameter->m_Type != kIntType || parameter->m_Index >= values.m_IntValues.count)
        return kParameterWrongType;
    out = values.m_IntValues[parameter->m_Index];
    return kParameterDone;
}

int32_t AnimatorControllerPlayable::SetInteger(uint32_t id, int32_t value)
{
    const ValueConstant* parameter = nullptr;
    if (const int32_t code = ResolveParameter(id, true, parameter); code != kParameterDone)
        return code;
    ValueArray& values = *memory.controllerMemory->m_Values;
    if (parameter->m_Type != kIntType || parameter->m_Index >= values.m_IntValues.count)
        return kParameterWrongType;
    values.m_IntValues[parameter->m_Index] = value;
    return kParameterDone;
}

int32_t AnimatorControllerPlayable::GetBool(uint32_t id, bool& out) const
{
    out = false;
    const ValueConstant* parameter = nullptr;
    if (const int32_t code = ResolveParameter(id, false, parameter); code != kParameterDone)
        return code;
    const ValueArray& values = *memory.controllerMemory->m_Values;
    if (!IsBoolKind(parameter->m_Type) || parameter->m_Index >= values.m_BoolValues.count)
        return kParameterWrongType;
    out = values.m_BoolValues[parameter->m_Index];
    return kParameterDone;
}

int32_t AnimatorControllerPlayable::SetBool(uint32_t id, bool value)
{
    const ValueConstant* parameter = nullptr;
    if (const int32_t code = ResolveParameter(id, true, parameter); code != kParameterDone)
        return code;
    ValueArray& values = *memory.controllerMemory->m_Values;
    if (!IsBoolKind(parameter->m_Type) || parameter->m_Index >= values.m_BoolValues.count)
        return kParameterWrongType;
    values.m_BoolValues[parameter->m_Index] = value;
    return kParameterDone;
}

dynamic_array<AnimatorControllerParameter> AnimatorControllerPlayable::GetParameters() const
{
    dynamic_array<AnimatorControllerParameter> list(kMemAnimation);
    const ValueArrayConstant* parameters = memory.constant != nullptr ? memory.constant->m_Values.Get() : nullptr;
    const ValueArray* defaults = memory.constant != nullptr ? memory.constant->m_DefaultValues.Get() : nullptr;
    if (!IsValid() || parameters == nullptr)
        return list;
    for (const ValueConstant& parameter : parameters->m_ValueArray)
    {
        AnimatorControllerParameter record;
        if (controller != nullptr)
            record.name = controller->StringFromID(parameter.m_ID);
        record.type = int32_t(parameter.m_Type);
        if (defaults != nullptr)
        {
            if (parameter.m_Type == kFloatType && parameter.m_Index < defaults->m_FloatValues.count)
                record.defaultFloat = defaults->m_FloatValues[parameter.m_Index];
            else if (parameter.m_Type == kIntType && parameter.m_Index < defaults->m_IntValues.count)
                record.defaultInt = defaults->m_IntValues[parameter.m_Index];
            else if (parameter.m_Type == kBoolType && parameter.m_Index < defaults->m_BoolValues.count)
                record.defaultBool = defaults->m_BoolValues[parameter.m_Index];
        }
        list.push_back(record);
    }
    return list;
}

// Layers and states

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
    return memory.constant != nullptr ? int32_t(memory.constant->m_LayerArray.count) : 0;
}

float AnimatorControllerPlayable::GetLayerWeight(int32_t layer) const
{
    if (!IsValid() || !ValidateLayerIndex(layer))
        return 0.0f;
    return memory.controllerMemory->m_LayerWeights[size_t(layer)];
}

void AnimatorControllerPlayable::SetLayerWeight(int32_t layer, float weight)
{
    if (!IsValid() || !ValidateLayerIndex(layer))
        return;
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

bool AnimatorControllerPlayable::GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& out) const
{
    if (!IsValid() || !ValidateLayerIndex(layer))
        return false;
    const StateMachineConstant* stateMachine = LayerStateMachine(layer);
    const StateMachineMemory* m = LayerStateMachineMemory(layer);
    if (stateMachine == nullptr || m == nullptr || !m->m_InTransition)
        return false;
    const TransitionConstant* transition = GetActiveTransition(*stateMachine, *m);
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

bool AnimatorControllerPlayable::GotoState(int32_t layer, int32_t stateHash, float normalizedTime,
    float transitionDuration, float transitionTime, bool fixedTime)
{
    if (!IsValid() || memory.constant == nullptr)
        return false;
    const ControllerConstant& constant = *memory.constant;
    if (layer == -1)
    {
        if (stateHash == 0)
            layer = 0;
        else
        {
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
    if (!ValidateLayerIndex(layer))
        return false;
    const LayerConstant* l = constant.m_LayerArray[size_t(layer)].Get();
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
    RequestStateStart(constant, *memory.controllerMemory, *memory.requests, uint32_t(layer), uint32_t(stateHash),
        fixedTime ? 0.0f : normalizedTime, transitionDuration, fixedTime);
    if (uint32_t(layer) < memory.requests->recordCount)
    {
        StateStartRecord& record = memory.requests->records[layer];
        record.fixedStartTime = fixedTime ? normalizedTime : 0.0f;
        record.transitionStartTime = transitionTime;
    }
    return true;
}

// Evaluation

void AnimatorControllerPlayable::EvaluateStateMachines(float deltaTime)
{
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
    if (!IsValid())
        return;
    for (uint32_t m = 0; m < memory.workspace->stateMachineCount; ++m)
        if (const StateMachineOutput* output = memory.workspace->stateMachineOutputs[m])
            needsPreProcess |= output->interrupted != 0 || output->hold != 0;
    SyncLayers();
}

void AnimatorControllerPlayable::SyncLayers()
{
    if (!IsValid() || layerMixer == nullptr)
        return;
    const ControllerConstant& constant = *memory.constant;
    for (int32_t i = 0; i < GetLayerCount() && i < layerMixer->GetInputCount(); ++i)
    {
        const LayerConstant* l = constant.m_LayerArray[size_t(i)].Get();
        const float layerWeight = i == 0 ? 1.0f : memory.controllerMemory->m_LayerWeights[size_t(i)];
        layerMixer->SetInputWeight(i, GetLayerMixerWeight(constant, *memory.controllerMemory, uint32_t(i)));
        layerMixer->SetLayerWeight(i, layerWeight);
        layerMixer->SetLayerAdditive(i, l != nullptr && l->m_LayerBlendingMode == 1);
    }
}

void AnimatorControllerPlayable::PrepareFrame(const PlayableVisitContext& context)
{
    if (IsValid() && GetInputCount() > 0 && !memory.controllerMemory->m_InPlayback && context.data != nullptr)
    {
        EvaluateStateMachines(float(context.data->deltaTime));
        AnimationPlayable* top = FindTopMostMixingAncestor();
        if (bindingsDirty || !bindingsAllocated || subtreeBindingsDirty)
            top->subtreeBindingsDirty = true;
        if (needsPreProcess)
            top->needsPreProcess = true;
    }
    AnimationPlayable::PrepareFrame(context);
}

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

void AnimatorControllerPlayable::CollectClipEventInfos(dynamic_array<AnimationClipEventInfo>& infos, float weight)
{
    if (!IsValid() || layerMixer == nullptr)
        return;
    for (int32_t i = 0; i < GetLayerCount() && i < layerMixer->GetInputCount(); ++i)
    {
        AnimationStateMachineMixerPlayable* mixer = GetStateMachineMixer(i);
        const float layerWeight = layerMixer->GetInputWeight(i);
        if (mixer == nullptr || !(layerWeight > 0.0f))
            continue;
        for (int32_t slot = 0; slot < 2; ++slot)
        {
            if (slot == 0 && mixer->poseInput == 0)
                continue;
            AnimationBlendTreePlayable* blendTree = mixer->GetStatePlayable(slot == 0);
            if (blendTree == nullptr)
                continue;
            const float f = layerWeight * weight * mixer->GetInputWeight(slot);
            for (int32_t k = 0; k < blendTree->GetPoseInputIndex(); ++k)
            {
                AnimationClipPlayable* input = blendTree->GetClipInput(k);
                const float g = blendTree->GetInputWeight(k);
                if (input == nullptr)
                    continue;
                if (g == 0.0f && f > 0.0f)
                    input->SetLastEventWeight(f);
                else if (g != 0.0f && f * g != 0.0f)
                    input->CollectClipEventInfos(infos, f * g);
            }
        }
    }
}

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

void AnimatorControllerPlayable::AddObjectUsers(ObjectLinkList& users)
{
    if (controller != nullptr)
        controller->GetUsers().AddList(users);
    AnimationPlayable::AddObjectUsers(users);
}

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
            if (p >= 0 && uint32_t(p) < count && map[p] == -1)
                map[p] = int32_t(i);
        }
    }
}

void AnimatorControllerPlayable::SetSpeed(float speed)
{
    if (memory.requests != nullptr)
        memory.requests->speed = speed;
}

float AnimatorControllerPlayable::GetSpeed() const
{
    return memory.requests != nullptr ? memory.requests->speed : 1.0f;
}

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
    if (parameterValues != nullptr && constant.defaultValues != nullptr)
        ValueArrayCopy(*constant.defaultValues, *parameterValues);
    if (parameterValues != nullptr)
        WriteParameterValues(*parameterValues);
    bindingsAllocated = true;
    bindingsDirty = false;
}

void AnimatorControllerPlayable::DeallocateBindings()
{
    m_Allocator.Deallocate(parameterCurveMap);
    parameterCurveMap = nullptr;
    parameterCount = 0;
    DestroyValueArray(parameterValues, m_Allocator);
    parameterValues = nullptr;
    bindingsAllocated = false;
}

void AnimatorControllerPlayable::ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant,
    const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output)
{
    AnimationPlayableEvaluationInput sub = input;
    if (parameterValues != nullptr)
        sub.defaultValuesOverride = parameterValues;
    const bool mapped = parameterCurveMap != nullptr && IsValid() && output.values != nullptr;
    if (mapped && input.requestedMask != nullptr)
    {
        for (uint32_t p = 0; p < parameterCount; ++p)
            if (parameterCurveMap[p] >= 0 && uint32_t(parameterCurveMap[p]) < input.requestedMask->m_FloatValues.count)
                input.requestedMask->m_FloatValues[uint32_t(parameterCurveMap[p])] = true;
        sub.valuesRequested = true;
    }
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
        for (uint32_t p = 0; p < parameterCount; ++p)
            if (parameterCurveMap[p] >= 0 && uint32_t(parameterCurveMap[p]) < input.requestedMask->m_FloatValues.count)
                input.requestedMask->m_FloatValues[uint32_t(parameterCurveMap[p])] = false;
        sub.valuesRequested = true;
    }
    AnimationPlayable::ProcessAnimation(constant, sub, output);
}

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
    return FindAnimationScriptClass("AnimatorControllerPlayable");
}

bool AnimatorControllerPlayable::IsOfType(ScriptingClassPtr klass) const
{
    return klass != nullptr && (klass == GetScriptClass() || AnimationPlayable::IsOfType(klass));
}
