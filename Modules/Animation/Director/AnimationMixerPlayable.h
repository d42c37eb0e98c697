// Playables that combine their inputs: the weighted mixer, the blend tree that plays one controller
// state (a clip input per leaf and a pose input that can hold the last pose), the state machine
// mixer of one controller layer (current state, next state, captured pose) and the pose playable.
#pragma once

#include "Modules/Animation/Director/AnimationClipPlayable.h"
#include "Modules/Animation/kinetra/BlendTree.h"
#include "Modules/Animation/kinetra/ControllerConstant.h"

class AnimationMixerPlayable : public AnimationPlayable
{
public:
    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfType(ScriptingClassPtr klass) const override;
    void ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output) override;
    void ProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output) override;
    void AllocateBindings(const AnimationPlayableEvaluationConstant& constant) override;
    void DeallocateBindings() override;
    bool ConnectInput(Playable* source, int32_t inputIndex, int32_t sourceOutputPort) override;

protected:
    void Mix(bool rootMotionPass, const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output);

    kinetra::ValueArrayWeight* weightSums = nullptr;
    kinetra::ValueArrayMask* savedMask = nullptr;
    AnimationPlayableEvaluationOutput* scratchOutput = nullptr;
    dynamic_array<float> activeWeights{kMemAnimation};
    dynamic_array<AnimationPlayable*> activeInputs{kMemAnimation};
};

class AnimationPosePlayable : public AnimationPlayable
{
public:
    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfType(ScriptingClassPtr klass) const override;
    void ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output) override;
    void ProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output) override;
    void PreProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationOutput* output) override;
    void AllocateBindings(const AnimationPlayableEvaluationConstant& constant) override;
    void DeallocateBindings() override;

    AnimationPlayableEvaluationOutput* pose = nullptr;
    bool captureRequested = false;
    bool useDefaultSource = false;
    bool footIK = false;
};

class AnimationBlendTreePlayable : public AnimationMixerPlayable
{
public:
    // Gives the clip inputs the clips of the state's leaves (through the controller's clip set).
    void SetState(const kinetra::controller::BlendTreeConstant* tree, const kinetra::controller::StateConstant* state,
        const kinetra::clip::AnimationSetBindings* animationSet);
    void SetLeafWeights(const kinetra::controller::BlendTreeOutput& leaves, bool mirror, float cycleOffset);
    // Returns whether any clip input has weight.
    bool UpdateClipTimes(float length, float speedMultiplier, bool timeFromParameter, float t, float normalizedTime,
        float previousNormalizedTime);
    void HoldPose(bool on);
    void CreateClipInputs(PlayableGraph& graph, int32_t count);
    // Sets every clip input's weight to 0 (the pose input keeps its own).
    void ClearClipWeights();
    void ClearClips();
    uint32_t CountWeightedClipInputs() const;

    int32_t GetPoseInputIndex() const { return GetInputCount() - 1; }
    AnimationClipPlayable* GetClipInput(int32_t index) const;
    AnimationPosePlayable* GetPoseInput() const;

    bool ikOnFeet = false;
    bool writeDefaults = false;
    float stateSpeed = 1.0f;
    uint32_t activeClipCount = 0;
    const kinetra::controller::StateMachineMemory* transitionTiming = nullptr;
    const kinetra::controller::StateConstant* state = nullptr;
};

class AnimationStateMachineMixerPlayable : public AnimationMixerPlayable
{
public:
    void SetPoseInput(int32_t index) { poseInput = ((index % 3) + 3) % 3; }
    int32_t GetPoseInputIndex() const { return poseInput; }
    void CompleteTransition();
    void UpdateTransition(bool interrupted, bool poseFootIK);
    void InterruptWithPose(bool poseFootIK, bool flag);
    // Input 0 for the current state, 1 for the next.
    AnimationBlendTreePlayable* GetStatePlayable(bool current) const;
    AnimationPosePlayable* GetPosePlayable() const;

    int32_t poseInput = 2;
    bool poseSwappedIn = false;

private:
    Playable* InputSource(int32_t index) const { return index < GetInputCount() ? GetInput(index).source : nullptr; }
};
