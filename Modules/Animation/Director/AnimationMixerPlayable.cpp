/*
 * Blends animation inputs by weight and supplies the sources a state machine feeds into that
 * blend: captured poses, and blend trees made of clip inputs plus an optional pose input.
 * Evaluation comes in two passes, root motion and animation, which fill different parts of one
 * output; the mixer routes both through Mix. A tree is set up in order: SetState binds clips,
 * SetLeafWeights weights them, UpdateClipTimes moves them in time. HoldPose only requests a
 * capture; PreProcessAnimation takes it later and the two passes then replay it. The state machine
 * mixer changes states by reconnecting its three inputs, not by rebuilding them.
 */
#include "Modules/Animation/Director/AnimationMixerPlayable.h"

#include "Modules/Animation/AnimationClip/AnimationClip.h"
#include "Modules/Animation/AnimationScriptingClassesAccess.h"
#include "Modules/Animation/kinetra/HumanPose.h"
#include "Modules/Animation/kinetra/StateMachine.h"
#include "artifacts/iOS/codegenerator/AnimationScriptingClasses.h"

using namespace kinetra;

namespace
{
    // Unmarks the root's position, rotation and scale. Without a root transform the mask stays as
    // it is and the root indices are not used.
    void ClearRootFlags(const AnimationPlayableEvaluationConstant& constant, ValueArrayMask& mask)
    {
        if (constant.hasRootTransform)
            ClearTransformMask(constant.rootPositionIndex, constant.rootRotationIndex, constant.rootScaleIndex, mask);
    }

    // Length in the clip's own time: a start of 0.5 and a stop of 2.0 give 1.5. A null clip, or
    // one without muscle data, has length 0, so times scaled by it become 0 too.
    float ClipLengthOf(const AnimationClip* clip)
    {
        const clip::ClipMuscleConstant* constant = clip != nullptr ? clip->GetMuscleClip() : nullptr;
        return constant != nullptr ? constant->m_StopTime - constant->m_StartTime : 0.0f;
    }
}

// Mixer

void AnimationMixerPlayable::AllocateBindings(const AnimationPlayableEvaluationConstant& constant)
{
    // Existing buffers are kept whatever constant is passed in, so a changed value layout takes
    // effect only after DeallocateBindings.
    if (!bindingsAllocated)
    {
        weightSums = CreateValueArrayWeight(constant.valueConstant, m_Allocator);
        savedMask = CreateValueArrayMask(constant.valueConstant, m_Allocator);
        scratchOutput = CreateAnimationPlayableEvaluationOutput(constant, m_Allocator);
    }
    bindingsAllocated = true;
    bindingsDirty = false;
}

void AnimationMixerPlayable::DeallocateBindings()
{
    if (bindingsAllocated)
    {
        DestroyValueArrayWeight(weightSums, m_Allocator);
        DestroyValueArrayMask(savedMask, m_Allocator);
        DestroyAnimationPlayableEvaluationOutput(scratchOutput, m_Allocator);
        // Mix tests scratchOutput for null before it blends, so the pointers must not outlive the
        // buffers.
        weightSums = nullptr;
        savedMask = nullptr;
        scratchOutput = nullptr;
    }
    bindingsAllocated = false;
}

bool AnimationMixerPlayable::ConnectInput(Playable* source, int32_t inputIndex, int32_t sourceOutputPort)
{
    const bool connected = AnimationPlayable::ConnectInput(source, inputIndex, sourceOutputPort);
    if (connected)
    {
        // Mix pushes at most one entry per input, so this capacity lets it fill both arrays during
        // evaluation without growing them.
        activeWeights.reserve(size_t(GetInputCount()));
        activeInputs.reserve(size_t(GetInputCount()));
    }
    return connected;
}

void AnimationMixerPlayable::ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant,
    const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output)
{
    Mix(true, constant, input, output);
}

void AnimationMixerPlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
    const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output)
{
    Mix(false, constant, input, output);
}

// Takes one of three routes: a lone input at full weight writes straight to the output, no usable
// input gives an empty result, and anything else is evaluated input by input into scratchOutput
// and accumulated with weights. Both passes share the scratch and weight buffers, so they cannot
// overlap on one mixer.
void AnimationMixerPlayable::Mix(bool rootMotionPass, const AnimationPlayableEvaluationConstant& constant,
    const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output)
{
    activeWeights.clear();
    activeInputs.clear();
    for (int32_t i = 0; i < GetInputCount(); ++i)
    {
        const float weight = GetInputWeight(i);
        AnimationPlayable* child = GetEffectiveInput(i);
        // Inputs with zero or negative weight, nothing to evaluate, or a start delay still running
        // are left out. The delay is read from the directly connected source, while the playable
        // evaluated is the effective input. The two arrays stay parallel: entry k of both belongs
        // to the same input.
        if (weight > 0.0f && child != nullptr && !(GetInput(i).source->GetDelay() > 0.0))
        {
            activeWeights.push_back(weight);
            activeInputs.push_back(child);
        }
    }
    if (output.values == nullptr || output.mask == nullptr)
        return;

    // Only a weight of exactly 1 may bypass the blend. A lone input at 0.5 must take the long
    // route, where the missing half of its values is completed from the defaults.
    if (activeInputs.size() == 1 && activeWeights[0] == 1.0f)
    {
        if (rootMotionPass)
            activeInputs[0]->ProcessRootMotion(constant, input, output);
        else
            activeInputs[0]->ProcessAnimation(constant, input, output);
        return;
    }
    // Buffers are created on the first real blend; a mixer that only passes one input through does
    // not need them here.
    if (!activeInputs.empty() && !bindingsAllocated)
        AllocateBindings(constant);
    if (activeInputs.empty() || scratchOutput == nullptr || scratchOutput->values == nullptr)
    {
        // The empty step.
        if (rootMotionPass)
        {
            // This pass clears just the flags it is responsible for: the root, and the floats if
            // they were requested. The remaining flags belong to the animation pass.
            ClearRootFlags(constant, *output.mask);
            if (input.valuesRequested)
                ClearFloatMask(*output.mask);
            output.motionWritten = false;
            output.motion = kinetra::clip::MotionOutput();
        }
        else
        {
            ClearValueArrayMask(*output.mask);
            output.humanPoseWritten = false;
            if (output.humanPose != nullptr)
                kinetra::human::HumanPoseReset(*output.humanPose);
        }
        return;
    }

    // Begin.
    const kinetra::controller::HumanPoseMask humanMask = ToHumanPoseMask(input.humanMask);
    if (rootMotionPass)
    {
        if (input.rootMotionApplied)
            output.motion.Reset(constant.isHuman);
        ClearRootFlags(constant, *output.mask);
        if (input.valuesRequested)
            ClearFloatMask(*output.mask);
    }
    else
    {
        // The clear below wipes the whole mask, including float flags set by an earlier root
        // motion pass. They are kept here and merged back after the blend.
        if (input.valuesRequested)
            CopyFloatMask(*output.mask, *savedMask);
        ClearValueArrayMask(*output.mask);
        output.humanPoseWritten = false;
        if (output.humanPose != nullptr)
            kinetra::human::HumanPoseClear(*output.humanPose);
    }
    // Weight is totalled per value, because an input need not write every value. With inputs at
    // 0.6 and 0.4, a value written only by the first ends at 0.6 and lacks 0.4.
    ClearValueArrayWeight(*weightSums);
    ClearValueArrayMask(*scratchOutput->mask);

    float sum = 0.0f;
    for (size_t k = 0; k < activeInputs.size(); ++k)
    {
        const float w = activeWeights[k];
        AnimationPlayableEvaluationOutput& scratch = *scratchOutput;
        // Inputs may OR into these flags, as the pose playable does with footIKRequested, so a
        // request left by the previous input would leak into this one.
        scratch.footIKRequested = false;
        scratch.ikPassRequested = false;
        scratch.motionWritten = false;
        scratch.humanPoseWritten = false;
        if (rootMotionPass)
        {
            activeInputs[k]->ProcessRootMotion(constant, input, scratch);
            output.motionWritten |= scratch.motionWritten;
            if (input.rootMotionApplied)
                output.motion.AddWeighted(scratch.motion, constant.isHuman, humanMask, w);
            if (constant.hasRootTransform)
                TransformAccumulate(constant.rootPositionIndex, constant.rootRotationIndex, constant.rootScaleIndex,
                    *scratch.values, *scratch.mask, *output.values, *output.mask, *weightSums, w);
            // Floats join the root motion pass only when the caller needs them this early; other
            // non-root values wait for the animation pass.
            if (input.valuesRequested)
                FloatValueArrayAccumulate(*scratch.values, *scratch.mask, *output.values, *output.mask, *weightSums, w);
        }
        else
        {
            activeInputs[k]->ProcessAnimation(constant, input, scratch);
            ValueArrayAccumulate(*scratch.values, *scratch.mask, *output.values, *output.mask, *weightSums, w);
            if (constant.isHuman)
            {
                output.footIKRequested |= scratch.footIKRequested;
                output.ikPassRequested |= scratch.ikPassRequested;
                output.humanPoseWritten |= scratch.humanPoseWritten;
                if (output.humanPose != nullptr && scratch.humanPose != nullptr)
                    kinetra::human::HumanPoseAccumulate(*output.humanPose, *scratch.humanPose, w);
            }
        }
        // Root motion and human pose are finished with this single total, unlike the values, which
        // have their own sums. Weights 0.5 and 1.0 give 1.5.
        sum += w;
    }

    // End: values short of full weight are completed from the defaults, except under an additive input.
    const ValueArray* defaults = input.additive ? nullptr : GetDefaultSource(constant, input);
    if (rootMotionPass)
    {
        if (input.rootMotionApplied)
            output.motion.Normalize(constant.isHuman, humanMask, sum);
        if (constant.hasRootTransform)
            TransformBlendEnd(constant.rootPositionIndex, constant.rootRotationIndex, constant.rootScaleIndex, defaults,
                *output.mask, *weightSums, *output.values);
        if (input.valuesRequested)
            FloatValueArrayBlendEnd(defaults, *output.mask, *weightSums, *output.values);
    }
    else
    {
        ValueArrayBlendEnd(defaults, *output.mask, *weightSums, *output.values);
        // Must follow ValueArrayBlendEnd, which works from the mask and the weight sums: a
        // restored float flag may have no weight accumulated in this pass.
        if (input.valuesRequested)
            OrFloatMask(*savedMask, *output.mask);
        if (output.humanPose != nullptr)
            kinetra::human::HumanPoseAccumulateEnd(*output.humanPose, sum);
    }
}

// Pose

void AnimationPosePlayable::AllocateBindings(const AnimationPlayableEvaluationConstant& constant)
{
    if (!bindingsAllocated)
        pose = CreateAnimationPlayableEvaluationOutput(constant, m_Allocator);
    bindingsAllocated = true;
    bindingsDirty = false;
}

void AnimationPosePlayable::DeallocateBindings()
{
    if (bindingsAllocated)
    {
        DestroyAnimationPlayableEvaluationOutput(pose, m_Allocator);
        pose = nullptr;
    }
    bindingsAllocated = false;
}

// Takes the requested snapshot before the base class does its own step. The request stays pending
// while there is no output or no pose buffer, and is cleared once served, so later frames replay
// the same pose.
void AnimationPosePlayable::PreProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
    const AnimationPlayableEvaluationOutput* output)
{
    if (captureRequested && output != nullptr && pose != nullptr)
    {
        CopyAnimationPlayableEvaluationOutput(*output, *pose);
        // The captured mask may lack the root flags, since the animation pass clears them. Marking
        // them set makes ProcessRootMotion pass the captured root transform on.
        if (constant.hasRootTransform && pose->mask != nullptr)
            SetTransformMask(constant.rootPositionIndex, constant.rootRotationIndex, constant.rootScaleIndex,
                *pose->mask, true);
        captureRequested = false;
    }
    AnimationPlayable::PreProcessAnimation(constant, output);
}

void AnimationPosePlayable::ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant,
    const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output)
{
    if (pose == nullptr || pose->values == nullptr || output.values == nullptr)
        return;
    if (input.rootMotionApplied)
        output.motion.CopyMasked(pose->motion, constant.isHuman, ToHumanPoseMask(input.humanMask));
    if (constant.hasRootTransform)
    {
        CopyTransformMask(constant.rootPositionIndex, constant.rootRotationIndex, constant.rootScaleIndex, *pose->mask,
            *output.mask);
        CopyTransformValues(constant.rootPositionIndex, constant.rootRotationIndex, constant.rootScaleIndex,
            *pose->values, *output.values);
    }
    if (input.valuesRequested)
    {
        CopyFloatMask(*pose->mask, *output.mask);
        FloatValueArrayCopyMasked(*pose->values, *output.values, *pose->mask);
    }
    // Assigned, not ORed: it tells whether this call copied the motion.
    output.motionWritten = input.rootMotionApplied;
}

void AnimationPosePlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
    const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output)
{
    if (output.mask == nullptr || output.values == nullptr)
        return;
    // With nothing to replay, the cleared mask tells the reader that no value was written.
    if (pose == nullptr || pose->values == nullptr)
    {
        ClearValueArrayMask(*output.mask);
        return;
    }
    CopyValueArrayMask(*pose->mask, *output.mask);
    // Root flags go before the values are copied, and the copy uses the output mask rather than
    // the pose's, so root values written by the root motion pass are not overwritten.
    ClearRootFlags(constant, *output.mask);
    ValueArrayCopyMasked(*pose->values, *output.values, *output.mask);
    if (constant.isHuman)
    {
        if (output.humanPose != nullptr && pose->humanPose != nullptr)
            kinetra::human::CopyHumanPoseMasked(*output.humanPose, *pose->humanPose, ToHumanPoseMask(input.humanMask));
        output.humanPoseWritten = true;
        // ORed so that a request already present in the output survives. The state machine mixer
        // sets footIK when it swaps the pose in and resets it when the transition completes.
        output.footIKRequested |= footIK;
    }
}

// Blend tree

AnimationClipPlayable* AnimationBlendTreePlayable::GetClipInput(int32_t index) const
{
    // Clips occupy the inputs below the pose index, and the unchecked cast relies on that layout,
    // which CreateClipInputs sets up. A negative pose index makes every lookup return null.
    if (index < 0 || index >= GetPoseInputIndex())
        return nullptr;
    return static_cast<AnimationClipPlayable*>(GetInput(index).source);
}

AnimationPosePlayable* AnimationBlendTreePlayable::GetPoseInput() const
{
    // A negative index means there is no pose input. Otherwise the input there must be an
    // AnimationPosePlayable, as the cast is not checked.
    const int32_t index = GetPoseInputIndex();
    return index >= 0 ? static_cast<AnimationPosePlayable*>(GetInput(index).source) : nullptr;
}

void AnimationBlendTreePlayable::CreateClipInputs(PlayableGraph& graph, int32_t count)
{
    SetInputCount(count);
    for (int32_t i = 0; i < count; ++i)
    {
        AnimationClipPlayable* clip = graph.CreatePlayable<AnimationClipPlayable>();
        clip->SetUserFlags(kControllerSubGraphUserFlags);
        ConnectQuietly(clip, this, i);
        // New inputs start silent and without a clip; SetState supplies the clip and
        // SetLeafWeights the weight.
        SetInputWeight(i, 0.0f);
    }
}

// Assigns leaves to clip inputs in node order, so input j plays the j-th leaf, the numbering
// SetLeafWeights relies on. Nodes branch, leaf, branch, leaf fill inputs 0 and 1 and make
// activeClipCount 2. A null tree or state leaves everything unchanged.
void AnimationBlendTreePlayable::SetState(const controller::BlendTreeConstant* tree,
    const controller::StateConstant* newState, const clip::AnimationSetBindings* animationSet)
{
    if (tree == nullptr || newState == nullptr)
        return;
    state = newState;
    const int32_t poseIndex = GetPoseInputIndex();
    int32_t j = 0;
    for (uint32_t n = 0; n < tree->m_NodeArray.count; ++n)
    {
        const controller::BlendTreeNodeConstant* node = tree->m_NodeArray[n].Get();
        if (node == nullptr || !node->IsLeaf())
            continue;
        // Leaves beyond the available clip inputs are dropped.
        if (j >= poseIndex)
            break;
        AnimationClip* clip = nullptr;
        // An id outside the set leaves the clip null, but the leaf still takes its input; skipping
        // it would shift all later leaves to the wrong input.
        if (animationSet != nullptr && node->m_ClipID < animationSet->clipCount)
            clip = static_cast<AnimationClip*>(animationSet->entries[node->m_ClipID].userData);
        AnimationClipPlayable* input = GetClipInput(j);
        if (input != nullptr)
        {
            if (input->GetClip() != clip)
                input->SetClip(clip);
            input->stateInfo.nameHash = int32_t(newState->m_NameID);
            input->stateInfo.pathHash = int32_t(newState->m_PathID);
            input->stateInfo.fullPathHash = int32_t(newState->m_FullPathID);
            input->stateInfo.tagHash = int32_t(newState->m_TagID);
            input->stateInfo.loop = newState->m_Loop ? 1 : 0;
        }
        ++j;
    }
    activeClipCount = uint32_t(j);
    // Inputs past the last leaf may hold clips of the previous state. Going from four leaves to
    // two empties inputs 2 and 3.
    for (int32_t k = j; k < poseIndex; ++k)
        if (AnimationClipPlayable* input = GetClipInput(k); input != nullptr && input->GetClip() != nullptr)
            input->SetClip(nullptr);
    ikOnFeet = newState->m_IKOnFeet;
    writeDefaults = newState->m_WriteDefaultValues;
    stateSpeed = newState->m_Speed;
}

// Applies evaluated leaves to their inputs. The list ends at the first kNoID entry or after
// activeClipCount entries. It needs SetState first, for that count and for stateSpeed, and does
// not zero inputs the list omits.
void AnimationBlendTreePlayable::SetLeafWeights(const controller::BlendTreeOutput& leaves, bool mirror,
    float cycleOffset)
{
    uint32_t applied = 0;
    for (uint32_t r = 0; r < leaves.capacity && applied < activeClipCount; ++r)
    {
        const controller::BlendTreeLeaf& leaf = leaves.leaves[r];
        if (leaf.clipIndex == controller::kNoID)
            break;
        ++applied;
        AnimationClipPlayable* input = GetClipInput(int32_t(leaf.leafNumber));
        if (input == nullptr)
            continue;
        SetInputWeight(int32_t(leaf.leafNumber), leaf.weight);
        input->speed = stateSpeed * leaf.timeScale;
        // The two mirrors cancel out: a mirrored leaf in a mirrored state plays unmirrored.
        input->mirror = (leaf.mirror != 0) != mirror;
        // The half-cycle shift follows the state's mirror, not the leaf's. Mirrored, with a leaf
        // offset of 0.25 and a state offset of 0.1, the result is 0.85; it is not wrapped here.
        input->cycleOffset = (mirror ? 0.5f : 0.0f) + leaf.cycleOffset + cycleOffset;
    }
}

// Passes the state's timing to the weighted clips and reports whether any clip input has positive
// weight. The pose input does not count.
bool AnimationBlendTreePlayable::UpdateClipTimes(float length, float speedMultiplier, bool timeFromParameter, float t,
    float normalizedTime, float previousNormalizedTime)
{
    bool weighted = false;
    for (int32_t k = 0; k < GetPoseInputIndex(); ++k)
    {
        AnimationClipPlayable* input = GetClipInput(k);
        // Inputs at zero weight keep their old times, so weights have to be set before this call.
        if (input == nullptr || GetInputWeight(k) == 0.0f || input->GetClip() == nullptr)
            continue;
        input->applyFootIK = ikOnFeet;
        // When a parameter drives time, the clip gets an event span from the last value to the new
        // one. From 0.3 and 0.3, a move to 0.5 gives 0.3 to 0.5; a second call at 0.5 gives 0.5 to
        // 0.5, an empty span, and further calls change nothing. Otherwise -1 marks the span as
        // unused.
        if (!timeFromParameter)
            input->eventPreviousTime = -1.0f;
        else if (input->eventPreviousTime != t)
        {
            input->eventPreviousTime = input->eventCurrentTime;
            input->eventCurrentTime = t;
        }
        const float clipLength = ClipLengthOf(input->GetClip());
        // t is a fraction of the clip, so each clip is scaled by its own length: at 0.25 a clip of
        // length 2 stands at 0.5 while one of length 4 stands at 1. Clips of different lengths
        // thus stay in phase.
        input->SetTime(double(clipLength * t));
        input->previousTime = clipLength * previousNormalizedTime;
        input->transitionTiming = transitionTiming;
        input->writeDefaults = writeDefaults;
        input->stateInfo.normalizedTime = normalizedTime;
        input->stateInfo.length = length;
        input->stateInfo.speed = stateSpeed;
        input->stateInfo.speedMultiplier = speedMultiplier;
    }
    // A separate loop, because the one above skips inputs without a clip, and their weight counts
    // here.
    for (int32_t k = 0; k < GetPoseInputIndex(); ++k)
        weighted |= GetInputWeight(k) > 0.0f;
    return weighted;
}

// Switching on also asks for a fresh capture, served by the pose's next PreProcessAnimation.
// Switching off only drops the weight and keeps the captured data. Clip weights are not touched,
// so showing the pose alone also takes ClearClipWeights.
void AnimationBlendTreePlayable::HoldPose(bool on)
{
    const int32_t poseIndex = GetPoseInputIndex();
    if (poseIndex < 0)
        return;
    SetInputWeight(poseIndex, on ? 1.0f : 0.0f);
    if (on)
        if (AnimationPosePlayable* pose = GetPoseInput())
            pose->captureRequested = true;
}

void AnimationBlendTreePlayable::ClearClipWeights()
{
    for (int32_t k = 0; k < GetPoseInputIndex(); ++k)
        SetInputWeight(k, 0.0f);
}

// Drops the clips but keeps the inputs and their weights, so the tree can be filled again by
// SetState.
void AnimationBlendTreePlayable::ClearClips()
{
    for (int32_t k = 0; k < GetPoseInputIndex(); ++k)
        if (AnimationClipPlayable* input = GetClipInput(k); input != nullptr && input->GetClip() != nullptr)
            input->SetClip(nullptr);
}

uint32_t AnimationBlendTreePlayable::CountWeightedClipInputs() const
{
    uint32_t count = 0;
    for (int32_t k = 0; k < GetPoseInputIndex(); ++k)
        count += GetInputWeight(k) > 0.0f ? 1 : 0;
    return count;
}

// State machine mixer

AnimationBlendTreePlayable* AnimationStateMachineMixerPlayable::GetStatePlayable(bool current) const
{
    Playable* source = InputSource(current ? 0 : 1);
    // The cast is checked because input 0 holds the pose during an interrupted transition; asking
    // for the current state then returns null.
    return dynamic_cast<AnimationBlendTreePlayable*>(source);
}

AnimationPosePlayable* AnimationStateMachineMixerPlayable::GetPosePlayable() const
{
    return dynamic_cast<AnimationPosePlayable*>(InputSource(poseInput));
}

// Makes the next state current. Normally the inputs are current, next, pose; after an interruption
// they are pose, next, parked tree. Both end as the new current tree in 0, a spare tree in 1 and
// the pose in 2. Sources are read before the disconnects, which empty the inputs.
void AnimationStateMachineMixerPlayable::CompleteTransition()
{
    if (GetInputCount() < 3)
        return;
    if (poseInput == 0)
    {
        Playable* pose = InputSource(0);
        Playable* next = InputSource(1);
        Playable* idle = InputSource(2);
        DisconnectInput(0);
        DisconnectInput(1);
        DisconnectInput(2);
        ConnectQuietly(next, this, 0);
        ConnectQuietly(idle, this, 1);
        ConnectQuietly(pose, this, 2);
        poseInput = 2;
        if (AnimationPosePlayable* posePlayable = dynamic_cast<AnimationPosePlayable*>(pose))
            posePlayable->footIK = false;
    }
    else
    {
        Playable* current = InputSource(0);
        Playable* next = InputSource(1);
        DisconnectInput(0);
        DisconnectInput(1);
        ConnectQuietly(next, this, 0);
        ConnectQuietly(current, this, 1);
        if (AnimationBlendTreePlayable* old = dynamic_cast<AnimationBlendTreePlayable*>(current))
        {
            // The outgoing tree becomes the spare for the next transition and must not bring its
            // old clips or weights into it.
            old->ClearClipWeights();
            old->ClearClips();
        }
    }
    SetInputWeight(0, 1.0f);
    SetInputWeight(1, 0.0f);
    SetInputWeight(2, 0.0f);
}

// Acts only when the requested mode differs from the current layout, so it can be called
// repeatedly with the same arguments.
void AnimationStateMachineMixerPlayable::UpdateTransition(bool interrupted, bool poseFootIK)
{
    if (poseInput == 0 && !interrupted)
        CompleteTransition();
    else if (poseInput != 0 && interrupted)
        InterruptWithPose(poseFootIK, false);
}

// Puts the pose in place of the current tree, so the blend towards input 1 starts from a held
// pose. The tree is parked in input 2 at weight 0, where CompleteTransition looks for it. A call
// while the pose is already in input 0 changes nothing, including poseSwappedIn.
void AnimationStateMachineMixerPlayable::InterruptWithPose(bool poseFootIK, bool flag)
{
    if (GetInputCount() < 3 || poseInput == 0)
        return;
    poseSwappedIn = flag;
    Playable* current = InputSource(0);
    Playable* pose = InputSource(poseInput);
    if (AnimationPosePlayable* posePlayable = dynamic_cast<AnimationPosePlayable*>(pose))
        posePlayable->footIK = poseFootIK;
    DisconnectInput(0);
    DisconnectInput(poseInput);
    ConnectQuietly(pose, this, 0);
    ConnectQuietly(current, this, 2);
    SetInputWeight(2, 0.0f);
    poseInput = 0;
}

// Null until the animation scripting classes are loaded.
ScriptingClassPtr AnimationMixerPlayable::GetScriptClass() const
{
    const AnimationScriptingClasses* classes = GetLoadedAnimationScriptingClasses();
    return classes != nullptr ? classes->animationMixerPlayable : nullptr;
}

bool AnimationMixerPlayable::IsOfType(ScriptingClassPtr klass) const
{
    // The null test comes first because GetScriptClass can itself return null, and two nulls would
    // otherwise compare as a match.
    return klass != nullptr && (klass == GetScriptClass() || AnimationPlayable::IsOfType(klass));
}

ScriptingClassPtr AnimationPosePlayable::GetScriptClass() const
{
    const AnimationScriptingClasses* classes = GetLoadedAnimationScriptingClasses();
    return classes != nullptr ? classes->animationPosePlayable : nullptr;
}

bool AnimationPosePlayable::IsOfType(ScriptingClassPtr klass) const
{
    // Needs the same null test as the mixer, for the time before the scripting classes are loaded.
    return klass != nullptr && (klass == GetScriptClass() || AnimationPlayable::IsOfType(klass));
}
