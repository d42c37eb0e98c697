// The leaf of an animation tree: samples one clip at the playable's local time into the bound
// values, and reports the clip's time window of the frame for its events.
#pragma once

#include "Modules/Animation/Director/AnimationPlayable.h"
#include "Modules/Animation/kinetra/ClipSampling.h"

namespace kinetra
{
    namespace controller
    {
        struct StateMachineMemory;
    }
}

class AnimationClipPlayable : public AnimationPlayable
{
public:
    AnimationClipPlayable();
    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfType(ScriptingClassPtr klass) const override;

    // Marks the bindings dirty when the clip changes.
    void SetClip(AnimationClip* clip);
    // Null once the clip is destroyed.
    AnimationClip* GetClip() const;
    Object* GetAsset() override;

    void SetTime(double time) override;
    void AdvanceTime(double delta) override;

    void ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output) override;
    void ProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output) override;
    void CollectAnimationClips(dynamic_array<AnimationClip*>& clips) override;
    void CollectAnimationClipPlayables(dynamic_array<AnimationClipPlayable*>& playables) override;
    void CollectClipEventInfos(dynamic_array<AnimationClipEventInfo>& infos, float weight) override;
    void AddObjectUsers(ObjectLinkList& users) override;
    void AllocateBindings(const AnimationPlayableEvaluationConstant& constant) override;
    void DeallocateBindings() override;
    void SetLastEventWeight(float weight) override { lastEventWeight = weight; }

    // The sampled clip's compiled data; null without bindings or when the animator did not bind it.
    const kinetra::clip::ClipMuscleConstant* GetClipConstant() const { return m_ClipConstant; }
    float GetClipLength() const;

    float motionTime = 0.0f;
    bool rootMotionDone = false;
    float previousTime = 0.0f;
    float lastEventWeight = 0.0f;
    float speed = 1.0f;
    bool mirror = false;
    float cycleOffset = 0.0f;
    bool writeDefaults = true;
    float eventPreviousTime = -1.0f;
    float eventCurrentTime = -1.0f;
    bool loop = false;
    // The controller's memory of the state's transition: start time, duration, fixed duration.
    const kinetra::controller::StateMachineMemory* transitionTiming = nullptr;
    AnimatorStateInfo stateInfo;
    bool applyFootIK = true;
    bool clipInputOption = false;
    bool hasHumanCurves = false;
    bool hasRootMotionCurves = false;
    bool animatesRootTransform = false;
    bool requestIKPass = false;
    bool overrideLoopTime = false;
    bool loopTimeOverride = false;
    float timeQuantizeRate = -1.0f;

private:
    // Samples the clip at the local time into the current output; the clip time's normalized form.
    float SampleCurrent();
    // The sampler's input at the local time, from the given previous time.
    kinetra::clip::ClipInput MakeClipInput(float previousTime) const;
    void StoreMatchTarget(const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationInput& input, kinetra::clip::MotionOutput& motion);
    float SampleAt(float localTime, kinetra::clip::ClipMemory& memory, kinetra::clip::ClipOutput& output);
    // The compiled clip while the clip still exists.
    const kinetra::clip::ClipMuscleConstant* LiveConstant() const;
    void WriteWithoutClip(const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output);
    // The clip's start, stop and reference values in the bound layout; entries the clip does not
    // animate are neutral (zero, identity), so corrections leave them alone.
    void BuildDeltaValues(const AnimationPlayableEvaluationConstant& constant);
    void DestroyDeltaValues();
    // An additive input subtracts the reference; a looping clip with loop blending adds the share
    // of the start-to-stop difference reached at the sampled normalized time.
    void CorrectRootEntries(const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationInput& input, kinetra::ValueArray& values) const;
    void CorrectValues(const AnimationPlayableEvaluationInput& input, const kinetra::ValueArrayMask& mask,
        bool floatsOnly, kinetra::ValueArray& values) const;

    // Held by instance ID: a destroyed clip is never sampled.
    int32_t m_ClipID = 0;
    const kinetra::clip::ClipMuscleConstant* m_ClipConstant = nullptr;
    const kinetra::clip::AnimationSetBindingEntry* m_BindingEntry = nullptr;
    kinetra::clip::ClipMemory* m_Memory = nullptr;
    kinetra::clip::ClipOutput* m_Output = nullptr;
    // The sample at the previous time, for root motion.
    kinetra::clip::ClipMemory* m_PreviousMemory = nullptr;
    kinetra::clip::ClipOutput* m_PreviousOutput = nullptr;
    // A human clip's root relative to its motion transform, from the last root-motion pass.
    kinetra::clip::RootMotionOutput m_HumanRoot;
    // A generic rig's root-motion chain, local and global, when its avatar has a root bone.
    kinetra::skeleton::SkeletonPose* m_ChainPose = nullptr;
    kinetra::skeleton::SkeletonPose* m_ChainGlobalPose = nullptr;
    kinetra::ValueArray* m_DeltaStart = nullptr;
    kinetra::ValueArray* m_DeltaStop = nullptr;
    kinetra::ValueArray* m_DeltaReference = nullptr;
    uint32_t m_CurveCount = 0;
};
