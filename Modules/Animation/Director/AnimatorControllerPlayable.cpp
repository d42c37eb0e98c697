/*
 * Builds the playable graph of an animator controller and owns the memory its state machines run
 * on. SetController triggers Rebuild, which tears down the old graph, allocates memory and
 * workspace, and creates a layer mixer fed by state machine mixers, which in turn hold two blend
 * trees and a pose. The state machine evaluation reaches those playables through
 * ControllerStateMachinePlayables, which translates a slot and a layer into a mixer or blend tree.
 * Blend trees keep raw pointers into the controller memory, so code that replaces that memory must
 * repoint them. Script behaviours are copied per playable where they are not shared, and only the
 * copies are destroyed here.
 */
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
    // A motion set without a mixer gives null, which the callers below treat as nothing to do. Any
    // slot other than kCurrentSlot selects the next state's blend tree.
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
    // Both conditions are needed: the pose must occupy input 0, where Rebuild first connects a
    // state's blend tree, and it must also be marked as swapped in. A layer without a mixer counts
    // as not frozen.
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
    // Without a blend tree the result is false, which the caller cannot tell apart from a false
    // returned by UpdateClipTimes.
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
    // These are plain heap objects owned by this playable. The mixers they point to belong to the
    // graph and are not destroyed here.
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
    // Setting the same controller again does nothing, so a controller whose contents changed needs
    // a direct call to Rebuild.
    if (newController == controller)
        return;
    // The order matters. The copies of the old controller's behaviours go first, then the pointer
    // changes and the graph and memory are rebuilt, and only then can behaviours be created, since
    // InstantiateBehaviours does nothing on a playable that is not valid.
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

// Fills behaviourIds with one entry per behaviour of the controller, in the same order, and copies
// those that hold state per animator. A second call creates nothing while the list is filled. The
// result tells whether there are behaviours, and is false if a copy's Awake reset the animator.
bool AnimatorControllerPlayable::InstantiateBehaviours()
{
    if (!IsValid() || !behaviourIds.empty())
        return !behaviourIds.empty();
    dynamic_array<int32_t> ids(kMemTempAlloc);
    controller->GetBehaviours(ids);
    // Copying runs script code that may destroy the controller, so its ID is taken beforehand.
    // Afterwards the lookup by ID is compared with the pointer, which is not followed until the
    // two match.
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
        // An object that is not loaded as a behaviour, has no managed instance or script cache, or
        // is shared between animators is listed under the controller's own ID. It is not recorded
        // as a copy, so DestroyBehaviours leaves it alone.
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr || cache == nullptr ||
            cache->sharedBetweenAnimators)
        {
            behaviourIds.push_back(ids[i]);
            continue;
        }
        // The name is fetched before the copy is made, so that the error message below does not
        // have to go through the behaviour after script code has run.
        const char* className = ScriptingApi::ClassName(cache->klass);
        Object* copy = CloneObject(*behaviour);
        if (copy != nullptr)
        {
            copy->SetHideFlags(61);
            clonedBehaviourIds.push_back(copy->GetInstanceID());
        }
        // A failed copy still takes up a place, as 0, so that positions keep matching the
        // controller's list: if the second of three fails, the result is first, 0, third.
        behaviourIds.push_back(copy != nullptr && copy->Is<MonoBehaviour>() ? copy->GetInstanceID() : 0);
        // The animator was reset from the copy's Awake.
        dynamic_array<int32_t> now(kMemTempAlloc);
        const bool controllerAlive = Object::FindInstanceIDInMemory(controllerID, false) == controller;
        if (controllerAlive)
            controller->GetBehaviours(now);
        // The loop can't go on after a reset, because the controller or this playable's memory may
        // be gone. The copies made so far are destroyed and the memory is released before giving
        // up.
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
    // The list is emptied before the first object is destroyed. If destroying one leads back here,
    // the nested call finds no IDs and nothing is destroyed twice. A copy that is already gone is
    // skipped by the lookup.
    ids.swap(clonedBehaviourIds);
    for (int32_t id : ids)
        if (Object* object = Object::FindInstanceIDInMemory(id, false))
            DestroyObjectHighLevel(object);
}

void AnimatorControllerPlayable::SendStateMachineMessage(uint32_t fullPathID, int32_t layerIndex, int32_t message)
{
    behaviourPlayer.FireStateMachineBehaviour(int32_t(fullPathID), layerIndex, message);
}

// Copies the message masks from the last evaluation's output. On false, out is left as it was, so
// the caller must not read it.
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
    // A packedSize other than 0 means that the controller memory is one block made by
    // CopyControllerMemory and is freed with a single call. With 0 it was built from separate
    // allocations that have to be taken apart. Mixing up the two would corrupt the allocator, so
    // pointer and size must change together.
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
        // The inputs are disconnected while the mixer still exists, so that none is left pointing
        // at a destroyed source.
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
    // This list holds the same pointers as stateMachineMixers, so it is only cleared; deleting its
    // entries would free them twice.
    stateMachinePlayables.clear();
}

void AnimatorControllerPlayable::Rebuild()
{
    // The playables go before the memory because the blend trees point into it. If there is no
    // controller, or its constant is missing, the function returns with everything torn down and
    // nothing built.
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
    // After an earlier build the playable already has an input, and input 0 is used again instead
    // of adding another at each rebuild.
    ConnectQuietly(layerMixer, this, GetInputCount() == 0 ? -1 : 0);

    const uint32_t machines = constant->m_StateMachineArray.count;
    for (uint32_t m = 0; m < machines; ++m)
    {
        ControllerStateMachinePlayables* playables = LUDEX_NEW(ControllerStateMachinePlayables, kMemAnimation)();
        const StateMachineConstant* stateMachine = constant->m_StateMachineArray[m].Get();
        // The mixer slots start as null and are filled by the layer loop below; a slot that no
        // layer claims stays null. A missing state machine still gets an object with no slots, so
        // that index m means the same machine in both lists and in the constant.
        playables->mixers.resize_initialized(stateMachine != nullptr ? stateMachine->m_SynchronizedLayerCount : 0,
            nullptr);
        stateMachineMixers.push_back(playables);
        stateMachinePlayables.push_back(playables);
    }

    const uint32_t layers = constant->m_LayerArray.count;
    layerMixer->SetInputCount(int32_t(layers));
    for (uint32_t i = 0; i < layers; ++i)
    {
        // A layer that is null or names a machine out of range is left out, but its input on the
        // layer mixer remains unconnected, so the later layers keep their own index.
        const LayerConstant* layer = constant->m_LayerArray[i].Get();
        if (layer == nullptr || layer->m_StateMachineIndex >= machines)
            continue;
        const StateMachineConstant* stateMachine = constant->m_StateMachineArray[layer->m_StateMachineIndex].Get();
        const uint32_t leaves = stateMachine != nullptr ? GetStateMachineLeafCapacity(*stateMachine) : 0;

        AnimationStateMachineMixerPlayable* mixer = graph->CreatePlayable<AnimationStateMachineMixerPlayable>();
        mixer->SetUserFlags(kControllerSubGraphUserFlags);
        mixer->SetInputCount(3);
        // Inputs 0 and 1 are the blend trees for the current and the next state, and input 2 is
        // the pose that can stand in for an interrupted one. Both trees get the same number of
        // clip inputs, derived from the whole state machine, since either may have to play any of
        // its states. Their own pose inputs start with weight 0.
        for (int32_t slot = 0; slot < 2; ++slot)
        {
            AnimationBlendTreePlayable* blendTree = graph->CreatePlayable<AnimationBlendTreePlayable>();
            blendTree->SetUserFlags(kControllerSubGraphUserFlags);
            blendTree->CreateClipInputs(*graph, int32_t(leaves));
            AnimationPosePlayable* pose = graph->CreatePlayable<AnimationPosePlayable>();
            pose->SetUserFlags(kControllerSubGraphUserFlags);
            ConnectQuietly(pose, blendTree, -1);
            blendTree->SetInputWeight(blendTree->GetPoseInputIndex(), 0.0f);
            // This is a raw pointer into the controller memory. PackMemory and RestoreMemory
            // replace that memory and have to set it again.
            blendTree->transitionTiming =
                memory.controllerMemory->m_StateMachineMemory[layer->m_StateMachineIndex].Get();
            ConnectQuietly(blendTree, mixer, slot);
        }
        AnimationPosePlayable* pose = graph->CreatePlayable<AnimationPosePlayable>();
        pose->SetUserFlags(kControllerSubGraphUserFlags);
        ConnectQuietly(pose, mixer, 2);
        // Only the first blend tree contributes at the start; the second one and the pose stay
        // silent until a transition or an interruption.
        mixer->SetInputWeight(0, 1.0f);
        mixer->SetInputWeight(1, 0.0f);
        mixer->SetInputWeight(2, 0.0f);
        mixer->SetPoseInput(2);

        ControllerStateMachinePlayables* playables = stateMachineMixers[layer->m_StateMachineIndex];
        // Layers that share a state machine are told apart by this index. If layers 0 and 2 both
        // use machine 0 with indices 0 and 1, their mixers land in slots 0 and 1 of the same
        // object.
        if (layer->m_StateMachineSynchronizedLayerIndex < playables->mixers.size())
            playables->mixers[layer->m_StateMachineSynchronizedLayerIndex] = mixer;
        ConnectQuietly(mixer, layerMixer, int32_t(i));
        // The base layer gets full weight whatever the memory holds for it, while the others take
        // their stored weight: with stored weights 0.5 and 0.3, the inputs start at 1 and 0.3.
        layerMixer->SetInputWeight(int32_t(i), i == 0 ? 1.0f : memory.controllerMemory->m_LayerWeights[i]);
    }
    // This evaluates the state machines, which write to the playables, so the mixers must be in
    // place by now.
    InitializeStateMachines();
    SyncLayers();
}

// Evaluates the current state of each state machine once, so that the blend trees have their state
// before the first regular update. It requires the constant, memory and workspace to be allocated,
// as it follows the pointers without checking them.
void AnimatorControllerPlayable::InitializeStateMachines()
{
    const ControllerConstant& constant = *memory.constant;
    ControllerMemory& controllerMemory = *memory.controllerMemory;
    ControllerWorkspace& workspace = *memory.workspace;
    // The three lists are expected to be equally long, and the shortest one limits the loop.
    const uint32_t count = std::min({workspace.stateMachineCount, controllerMemory.m_StateMachineMemory.count,
        uint32_t(stateMachinePlayables.size())});
    for (uint32_t m = 0; m < count; ++m)
    {
        const StateMachineConstant* stateMachine = constant.m_StateMachineArray[m].Get();
        StateMachineMemory* machineMemory = controllerMemory.m_StateMachineMemory[m].Get();
        if (stateMachine == nullptr || machineMemory == nullptr)
            continue;
        // The weight buffer belongs to the workspace and is used by one machine after the other,
        // so it is refilled before each evaluation and never written past its capacity. With 4
        // layers and a capacity of 3, three weights are filled.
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
        // This link is how the evaluation reaches the graph: through it, weights, clip times and
        // states arrive at this machine's mixers.
        output.playables = stateMachinePlayables[m];
        StateMachineEvaluateCurrentState(*stateMachine, input, output, *machineMemory,
            *workspace.stateMachineWorkspaces[m]);
    }
}

// Replaces the separately allocated controller memory with a copy in one block. Memory that is
// already packed is left alone.
void AnimatorControllerPlayable::PackMemory()
{
    if (memory.controllerMemory == nullptr || memory.packedSize != 0)
        return;
    size_t size = 0;
    // The copy is made before the old memory is destroyed, so if it fails the playable carries on
    // with what it had.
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

// Takes over a saved state by copying it, so the caller keeps its own. If there is no memory to
// replace or the copy fails, the current state stays. The saved memory has to come from the same
// controller layout, because the layer lookups below index it through the current constant.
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
    // A restored state is played back: the state machines leave it as it is.
    copy->m_InPlayback = true;
    for (int32_t layer = 0; layer < GetLayerCount(); ++layer)
        if (AnimationStateMachineMixerPlayable* mixer = GetStateMachineMixer(layer))
        {
            // The mixer has to agree with the restored memory: if the current state was frozen
            // when saved, the pose must take its place again. A layer without machine memory is
            // treated as not interrupted.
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
    // Only stage 1 moves on, to 2. Other values stay, so repeated calls change nothing further.
    if (IsValid() && memory.controllerMemory->m_UpdateStage == 1)
        memory.controllerMemory->m_UpdateStage = 2;
}

// Assigns the clips of the current animation set again to the states being played, for use after
// the set's clips have changed. It writes only the clips, not the weights or times.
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
        // A mixer that is not null also proves that the layer's constant exists, since
        // GetStateMachineMixer finds it through that constant; this is why layerConstant is used
        // below without a check.
        if (mixer == nullptr || stateMachine == nullptr || machine == nullptr)
            continue;
        for (bool current : {true, false})
        {
            // With the pose at input 0 the current state is frozen, so its clips are left as they
            // are. The next state is still refreshed.
            if (current && mixer->poseInput == 0)
                continue;
            AnimationBlendTreePlayable* blendTree = mixer->GetStatePlayable(current);
            const int32_t index = current ? machine->m_CurrentStateIndex : machine->m_NextStateIndex;
            // A negative index means that the slot has no state, and the sign is tested before the
            // cast, which would turn -1 into a huge number.
            if (blendTree == nullptr || index < 0 || uint32_t(index) >= stateMachine->m_StateConstantArray.count)
                continue;
            const StateConstant* state = stateMachine->m_StateConstantArray[size_t(index)].Get();
            const BlendTreeConstant* tree = state != nullptr
                ? GetStateBlendTree(*state, layerConstant->m_StateMachineSynchronizedLayerIndex)
                : nullptr;
            if (tree == nullptr)
                continue;
            // Counts leaves, not nodes, because only leaves have a clip input. For the nodes
            // blend, leaf, null, leaf, the two leaves go to inputs 0 and 1. The order must match
            // the one in which the tree was attached, and the loop stops when the inputs run out.
            int32_t j = 0;
            for (const OffsetPtr<BlendTreeNodeConstant>& node : tree->m_NodeArray)
            {
                if (node.IsNull() || !node->IsLeaf())
                    continue;
                AnimationClipPlayable* input = blendTree->GetClipInput(j++);
                if (input == nullptr)
                    break;
                // An ID outside the set, or a missing set, gives a null clip, and the input is
                // still updated, so it doesn't hold on to a clip of the old set.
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
    // Shared range check for the lookups below. It accepts a null constant, so they can be called
    // before a controller is built, and it tests for negative layers before the cast to unsigned.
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

// The index is checked against the memory's own array rather than the constant's, because that is
// the array being read. Layers that share a state machine get the same memory.
const StateMachineMemory* AnimatorControllerPlayable::LayerStateMachineMemory(int32_t layer) const
{
    const LayerConstant* l = FindLayer(memory.constant, layer);
    if (l == nullptr || memory.controllerMemory == nullptr ||
        l->m_StateMachineIndex >= memory.controllerMemory->m_StateMachineMemory.count)
        return nullptr;
    return memory.controllerMemory->m_StateMachineMemory[l->m_StateMachineIndex].Get();
}

// Two indices lead to the mixer: the state machine picks the object and the synchronized layer
// index picks the slot in it. Layers sharing a machine therefore get different mixers, unlike in
// the two lookups above. A layer that Rebuild left out has no mixer, so callers must expect null.
AnimationStateMachineMixerPlayable* AnimatorControllerPlayable::GetStateMachineMixer(int32_t layer) const
{
    const LayerConstant* l = FindLayer(memory.constant, layer);
    if (l == nullptr || l->m_StateMachineIndex >= stateMachineMixers.size())
        return nullptr;
    return stateMachineMixers[l->m_StateMachineIndex]->GetMixer(l->m_StateMachineSynchronizedLayerIndex);
}
