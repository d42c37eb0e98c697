#include "Modules/Animation/AnimatorUpdateAccess.h"

#include <cmath>

#include "Modules/Animation/AnimationClip/AnimationClip.h"
#include "Modules/Animation/kinetra/HumanPose.h"
#include "Runtime/Animation/RootMotionData.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Transform/Transform.h"

Quaternionf AnimatorUpdateAccess::NormalizedOrIdentity(const Quaternionf& q)
{
    const float lengthSquared = Dot(q, q);
    return lengthSquared > 1e-30f ? q / std::sqrt(lengthSquared) : Quaternionf::identity;
}

// The evaluated step in world space: the animator's rotation applied to the step scaled by the
// human scale and the animator's own scale.
void AnimatorUpdateAccess::StoreRootMotion(Job& job, float humanScale)
{
    Animator& a = *job.animator;
    const kinetra::clip::MotionOutput& motion = a.m_EvaluationOutput->motion;
    const Vector3f t(motion.deltaPosition.x, motion.deltaPosition.y, motion.deltaPosition.z);
    const Quaternionf q(motion.deltaRotation.x, motion.deltaRotation.y, motion.deltaRotation.z, motion.deltaRotation.w);
    const Quaternionf& R = job.rootRotation;
    const Vector3f& S = job.rootScale;
    Animator::RootMotion& out = a.m_RootMotion;
    out.deltaPosition = RotateVectorByQuat(R, Scaled(t * humanScale, S));
    out.deltaRotation = NormalizedOrIdentity(q);
    if (job.delta != 0.0f)
    {
        out.velocity = RotateVectorByQuat(R, Scaled(t * (humanScale / job.delta), S));
        // Axis times angle of the step's rotation, per second.
        const Quaternionf r = out.deltaRotation.w < 0.0f ? -out.deltaRotation : out.deltaRotation;
        const float sine = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
        const float angle = 2.0f * std::atan2(sine, r.w);
        const Vector3f axis = sine > 1e-9f ? Vector3f(r.x, r.y, r.z) / sine : Vector3f(0, 0, 0);
        out.angularVelocity = RotateVectorByQuat(R, axis * (angle / job.delta));
    }
    // The pivot and the body are the animator's own pose for a rig without a human body; a humanoid's
    // pivot lies between its feet and its body is the one the pose pass places.
    out.pivotPosition = a.IsHuman() ? a.m_HumanPivot : job.rootPosition;
    out.bodyPosition = job.rootPosition;
    out.bodyRotation = NormalizedOrIdentity(R);
    a.m_RootMotionTargetPosition = job.rootPosition + out.deltaPosition;
    a.m_RootMotionTargetRotation = NormalizedOrIdentity(R * out.deltaRotation);
    a.m_RootMotionGravityWeight = motion.positionYWeight;
}

namespace
{
    using Constant = AnimationPlayableEvaluationConstant;
    using Input = AnimationPlayableEvaluationInput;
    using Output = AnimationPlayableEvaluationOutput;
    using Sums = AnimatorUpdateAccess::BlendSums;

    // A requested value the source did not write takes its default; a value not requested counts as
    // written. `requested` null: every value but `skip` is requested.
    template<class V>
    void FillUnwritten(const kinetra::BlobArray<V>* defaults, const kinetra::BlobArray<bool>* requested, int32_t skip,
        kinetra::BlobArray<V>& values, kinetra::BlobArray<bool>& mask)
    {
        for (uint32_t i = 0; i < mask.count && i < values.count; ++i)
        {
            const bool wanted = requested != nullptr ? i < requested->count && (*requested)[i] : int32_t(i) != skip;
            if (!mask[i] && wanted && defaults != nullptr && i < defaults->count)
            {
                values[i] = (*defaults)[i];
                mask[i] = true;
            }
            mask[i] = mask[i] || !wanted;
        }
    }

    void FillUnwrittenValues(const Constant& constant, const kinetra::ValueArrayMask* requested, Output& output)
    {
        const kinetra::ValueArray* d = constant.defaultValues;
        kinetra::ValueArray& v = *output.values;
        kinetra::ValueArrayMask& m = *output.mask;
        FillUnwritten(d ? &d->m_PositionValues : nullptr, requested ? &requested->m_PositionValues : nullptr,
            constant.rootPositionIndex, v.m_PositionValues, m.m_PositionValues);
        FillUnwritten(d ? &d->m_QuaternionValues : nullptr, requested ? &requested->m_QuaternionValues : nullptr,
            constant.rootRotationIndex, v.m_QuaternionValues, m.m_QuaternionValues);
        FillUnwritten(d ? &d->m_ScaleValues : nullptr, requested ? &requested->m_ScaleValues : nullptr,
            constant.rootScaleIndex, v.m_ScaleValues, m.m_ScaleValues);
        FillUnwritten(d ? &d->m_FloatValues : nullptr, requested ? &requested->m_FloatValues : nullptr,
            constant.gravityWeightIndex, v.m_FloatValues, m.m_FloatValues);
        FillUnwritten(d ? &d->m_IntValues : nullptr, requested ? &requested->m_IntValues : nullptr, -1, v.m_IntValues,
            m.m_IntValues);
    }

    void ResetRootMotionResult(Output& result)
    {
        result.motion = kinetra::clip::MotionOutput();
    }

    void PrepareRootMotion(const Constant& constant, const Input& input, Output& output)
    {
        output.motion = kinetra::clip::MotionOutput();
        output.motionWritten = false;
        if (constant.hasRootTransform || input.valuesRequested)
            kinetra::ClearValueArrayMask(*output.mask);
    }

    // The root-motion pass requests only what its input's mask names.
    void FinishRootMotion(const Constant& constant, const Input& input, Output& output)
    {
        static const kinetra::ValueArrayMask kNothing;
        if (constant.hasRootTransform || input.valuesRequested)
            FillUnwrittenValues(constant, input.requestedMask ? input.requestedMask : &kNothing, output);
    }

    // The sums start from zero motion and nothing written in the root's values and the floats.
    void BeginRootMotion(const Constant& constant, const Input& input, Output& output)
    {
        output.motion.Reset(constant.isHuman);
        output.motionWritten = false;
        if (constant.hasRootTransform)
            kinetra::ClearTransformMask(constant.rootPositionIndex, constant.rootRotationIndex, constant.rootScaleIndex,
                *output.mask);
        if (input.valuesRequested)
            kinetra::ClearFloatMask(*output.mask);
    }

    // The motion, the root's values and the requested floats, each added by the weight.
    void BlendRootMotion(const Constant& constant, const Input& input, const Output& source, Output& destination,
        Sums& sums, float w)
    {
        destination.motion.AddWeighted(source.motion, constant.isHuman, ToHumanPoseMask(input.humanMask), w);
        destination.motionWritten |= source.motionWritten;
        if (constant.hasRootTransform)
            kinetra::TransformAccumulate(constant.rootPositionIndex, constant.rootRotationIndex,
                constant.rootScaleIndex, *source.values, *source.mask, *destination.values, *destination.mask,
                *sums.weights, w);
        if (input.valuesRequested && input.requestedMask != nullptr)
            kinetra::FloatValueArrayAccumulate(*source.values, *input.requestedMask, *destination.values,
                *destination.mask, *sums.weights, w);
    }

    void EndRootMotion(const Constant& constant, const Input& input, Output& output, const Sums& sums)
    {
        output.motion.Normalize(constant.isHuman, ToHumanPoseMask(input.humanMask), sums.total);
        if (constant.hasRootTransform)
            kinetra::TransformBlendEnd(constant.rootPositionIndex, constant.rootRotationIndex, constant.rootScaleIndex,
                nullptr, *output.mask, *sums.weights, *output.values);
    }

    void ResetAnimationResult(Output& result)
    {
        result.footIKRequested = false;
        result.ikPassRequested = false;
        result.humanPoseWritten = false;
    }

    void PrepareAnimation(const Constant& constant, const Input&, Output& output)
    {
        kinetra::ClearValueArrayMask(*output.mask);
        ResetAnimationResult(output);
        if (constant.isHuman && output.humanPose != nullptr)
            kinetra::human::HumanPoseReset(*output.humanPose);
    }

    // The animation pass requests every value but the root's and the gravity weight.
    void FinishAnimation(const Constant& constant, const Input&, Output& output)
    {
        FillUnwrittenValues(constant, nullptr, output);
    }

    void BeginAnimation(const Constant& constant, const Input&, Output& output)
    {
        kinetra::ClearValueArrayMask(*output.mask);
        ResetAnimationResult(output);
        if (constant.isHuman && output.humanPose != nullptr)
            kinetra::human::HumanPoseClear(*output.humanPose);
    }

    // A humanoid's IK requests and human pose, then every written value, added by the weight.
    void BlendAnimation(const Constant& constant, const Input&, const Output& source, Output& destination, Sums& sums,
        float w)
    {
        if (constant.isHuman)
        {
            destination.footIKRequested |= source.footIKRequested;
            destination.ikPassRequested |= source.ikPassRequested;
            if (source.humanPoseWritten && source.humanPose != nullptr && destination.humanPose != nullptr)
            {
                kinetra::human::HumanPoseAccumulate(*destination.humanPose, *source.humanPose, w);
                destination.humanPoseWritten = true;
                sums.poseTotal += w;
            }
        }
        kinetra::ValueArrayAccumulate(*source.values, *source.mask, *destination.values, *destination.mask,
            *sums.weights, w);
    }

    // Summed rotations are normalized; a humanoid that no source posed keeps the default pose.
    void EndAnimation(const Constant& constant, const Input&, Output& output, const Sums& sums)
    {
        kinetra::ValueArrayBlendEnd(nullptr, *output.mask, *sums.weights, *output.values);
        if (!constant.isHuman || output.humanPose == nullptr)
            return;
        if (output.humanPoseWritten)
            kinetra::human::HumanPoseAccumulateEnd(*output.humanPose, sums.poseTotal);
        else
            kinetra::human::HumanPoseReset(*output.humanPose);
    }

    bool Usable(const Output* output)
    {
        return output != nullptr && output->values != nullptr && output->mask != nullptr;
    }
}

const AnimatorUpdateAccess::PassSteps AnimatorUpdateAccess::kRootMotionSteps = {ResetRootMotionResult,
    PrepareRootMotion, &AnimationPlayable::ProcessRootMotion, FinishRootMotion, BeginRootMotion, BlendRootMotion,
    EndRootMotion};
const AnimatorUpdateAccess::PassSteps AnimatorUpdateAccess::kAnimationSteps = {ResetAnimationResult, PrepareAnimation,
    &AnimationPlayable::ProcessAnimation, FinishAnimation, BeginAnimation, BlendAnimation, EndAnimation};

// A source of port 0 is evaluated from cleared values, one of port 1 from the sources before it.
void AnimatorUpdateAccess::EvaluateSource(Job& job, const Source& source, AnimationPlayable& tree,
    AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output, const PassSteps& steps)
{
    const AnimationPlayableEvaluationConstant& constant = job.animator->m_EvaluationConstant;
    input.blendMode = source.port;
    if (source.port == 0)
        steps.prepare(constant, input, output);
    (tree.*steps.pass)(constant, input, output);
    steps.finish(constant, input, output);
}

// A lone output of full weight is evaluated straight into the result. Otherwise the live sources
// are added up by weight in an accumulator (each later source's lower layer), which then becomes
// the result.
bool AnimatorUpdateAccess::EvaluateAnimatorOutputs(Job& job, AnimationPlayableEvaluationInput& input,
    AnimationPlayableEvaluationOutput& result, const PassSteps& steps)
{
    const AnimationPlayableEvaluationConstant& constant = job.animator->m_EvaluationConstant;
    if (!Usable(&result))
        return false;
    if (job.sourceCount == 1 && job.SourceAt(0).weight == 1.0f)
    {
        AnimationPlayable* tree = SourceTree(job.SourceAt(0));
        if (tree == nullptr)
            return false;
        steps.reset(result);
        EvaluateSource(job, job.SourceAt(0), *tree, input, result, steps);
        return true;
    }
    kinetra::memory::HeapAllocator allocator(kMemAnimation);
    Output* accumulator = CreateAnimationPlayableEvaluationOutput(constant, allocator);
    Output* scratch = CreateAnimationPlayableEvaluationOutput(constant, allocator);
    BlendSums sums;
    sums.weights = kinetra::CreateValueArrayWeight(constant.valueConstant, allocator);
    bool evaluated = false;
    if (Usable(accumulator) && Usable(scratch) && sums.weights != nullptr)
    {
        kinetra::ClearValueArrayWeight(*sums.weights);
        steps.begin(constant, input, *accumulator);
        for (int32_t i = 0; i < job.sourceCount; ++i)
        {
            const Source& source = job.SourceAt(i);
            AnimationPlayable* tree = SourceTree(source);
            if (tree == nullptr)
                continue;
            input.lowerLayerValues = evaluated ? accumulator->values : nullptr;
            if (source.port == 1 && evaluated)
                CopyAnimationPlayableEvaluationOutput(*accumulator, *scratch);
            EvaluateSource(job, source, *tree, input, *scratch, steps);
            steps.blend(constant, input, *scratch, *accumulator, sums, source.weight);
            sums.total += source.weight;
            evaluated = true;
        }
        input.lowerLayerValues = nullptr;
        steps.end(constant, input, *accumulator, sums);
        // The sum taken over whole: the result starts cleared and adds it at weight 1.
        BlendSums whole;
        whole.weights = sums.weights;
        whole.total = 1.0f;
        kinetra::ClearValueArrayWeight(*whole.weights);
        steps.reset(result);
        steps.begin(constant, input, result);
        steps.blend(constant, input, *accumulator, result, whole, 1.0f);
        steps.end(constant, input, result, whole);
    }
    kinetra::DestroyValueArrayWeight(sums.weights, allocator);
    DestroyAnimationPlayableEvaluationOutput(scratch, allocator);
    DestroyAnimationPlayableEvaluationOutput(accumulator, allocator);
    return evaluated;
}

void AnimatorUpdateAccess::RootMotionWork(Job& job)
{
    BindStaleTrees(job);
    Animator& a = *job.animator;
    // The skeleton pose counts as written only once this frame's pose pass writes it.
    a.m_SkeletonPoseWritten = false;
    // The step and the speeds start from rest; pivot and body keep their last values until root
    // motion is taken again.
    a.m_RootMotion.deltaPosition = Vector3f(0, 0, 0);
    a.m_RootMotion.deltaRotation = Quaternionf::identity;
    a.m_RootMotion.velocity = Vector3f(0, 0, 0);
    a.m_RootMotion.angularVelocity = Vector3f(0, 0, 0);
    AnimationPlayableEvaluationInput input;
    input.rootMotionApplied = job.rootMotionApplied;
    a.m_RootMotionApplied = job.rootMotionApplied;
    input.requestedMask = a.m_RootMotionMask;
    input.valuesRequested = a.m_RootMotionMask != nullptr && a.m_EvaluationConstant.gravityWeightIndex >= 0;
    if (a.m_AvatarInput != nullptr)
    {
        a.m_AvatarInput->m_TargetIndex = a.m_Match.active ? a.m_Match.index : -1;
        a.m_AvatarInput->m_TargetTime = a.m_Match.target;
        input.targetIndex = a.m_AvatarInput->m_TargetIndex;
        input.targetNormalizedTime = a.m_AvatarInput->m_TargetTime;
    }
    job.rootEvaluated = EvaluateAnimatorOutputs(job, input, *a.m_EvaluationOutput, kRootMotionSteps);
    job.rootBindingsBuild = a.m_BindingsBuild;
    if (job.rootEvaluated && job.rootMotionApplied)
    {
        if (job.root != nullptr)
        {
            job.rootPosition = job.root->GetPosition();
            job.rootRotation = job.root->GetRotation();
            job.rootScale = job.root->GetLossyScale();
        }
        const kinetra::animation::AvatarConstant* avatar = a.m_AvatarConstant;
        const kinetra::human::HumanConstant* human = avatar != nullptr && avatar->IsHuman()
            ? avatar->m_AvatarHuman.Get()
            : nullptr;
        if (human != nullptr)
            CorrectHumanPivot(job, human->m_HumanScale);
        StoreRootMotion(job, human != nullptr ? human->m_HumanScale : 1.0f);
        CorrectRootTowardTarget(job, human != nullptr ? human->m_HumanScale : 1.0f);
    }
    if (job.stepInJob)
        FinishStatePass(job);
    if (job.events == nullptr)
        return;
    for (int32_t i = 0; i < job.sourceCount; ++i)
        if (AnimationPlayable* tree = SourceTree(job.SourceAt(i)))
            tree->CollectClipEventInfos(*job.events, 1.0f);
}

// The state pass's main-thread step of an animator that calls nothing out, with no step
// before it that does: its controllers' counters, no root motion taken by a script.
void AnimatorUpdateAccess::FinishStatePass(Job& job)
{
    Animator& a = *job.animator;
    if (!IsBound(a))
        return;
    AdvanceControllerCounters(a);
    a.m_BusyFlags &= ~kAnimatorBusyRootMotion;
    a.m_RootTakenByScript = false;
    if (!a.IsVisible() && job.delta != 0.0f)
        a.m_ForceStatePass = false;
}

void AnimatorUpdateAccess::AdvanceControllerCounters(Animator& a)
{
    for (const HPlayable& handle : a.m_ControllerPlayables)
        if (auto* playable = static_cast<AnimatorControllerPlayable*>(handle.Resolve()))
            playable->AdvanceUpdateCounter();
}

// Main thread: the events of every collected window, unless the animator is firing already.
void AnimatorUpdateAccess::FireAnimationEvents(Job& job)
{
    Animator& a = *job.animator;
    if ((a.m_BusyFlags & kAnimatorBusyEvents) != 0 || job.events == nullptr)
        return;
    a.m_BusyFlags |= kAnimatorBusyEvents;
    for (const AnimationClipEventInfo& info : *job.events)
    {
        // A handler may destroy the animator or the clip.
        if (!IsLive(job))
            break;
        AnimationEventWindow window;
        window.currentTime = info.time;
        window.previousTime = info.previousTime;
        window.stateContext = const_cast<AnimatorStateInfo*>(&info.stateInfo);
        window.clipContext = const_cast<AnimatorClipInfo*>(&info.clipInfo);
        window.direction = info.speed;
        window.fireZeroTimeOnLastCycle = info.includeEnd;
        if (info.clip != nullptr && Object::FindInstanceIDInMemory(info.clipInfo.clipInstanceID, false) == info.clip)
            info.clip->FireAnimationEvents(window, &a);
    }
    job.events->clear();
    if (Object::FindInstanceIDInMemory(job.animatorID, false) == &a)
        a.m_BusyFlags &= ~kAnimatorBusyEvents;
}

void AnimatorUpdateAccess::AnimationWork(Job& job)
{
    BindStaleTrees(job);
    Animator& a = *job.animator;
    AnimationPlayableEvaluationInput input;
    input.rootMotionApplied = a.m_RootMotionApplied;
    if (!EvaluateAnimatorOutputs(job, input, *a.m_EvaluationOutput, kAnimationSteps))
        return;
    a.m_Evaluated = true;
    if (job.human)
    {
        RetargetHuman(job);
        SolveHumanIK(job);
    }
}

kinetra::xform AnimatorUpdateAccess::GlobalXform(const Transform& transform)
{
    const Vector3f t = transform.GetPosition();
    const Quaternionf q = transform.GetRotation();
    const Vector3f s = transform.GetLossyScale();
    return kinetra::xform{kinetra::Float3(t.x, t.y, t.z), kinetra::Float4(q.x, q.y, q.z, q.w),
        kinetra::Float3(s.x, s.y, s.z)};
}

void AnimatorUpdateAccess::WriteTransformsWork(Job& job)
{
    Animator& a = *job.animator;
    if (!a.m_Evaluated)
        return;
    Transform* root = a.GetGameObject().QueryComponent<Transform>();
    if (job.human && a.m_HasTransformHierarchy)
        WriteHumanSkeleton(job);
    if (a.m_HasTransformHierarchy)
        animator::WriteTransformValues(*a.m_Bindings, *a.m_EvaluationOutput->values, root, job.changeMask);
    else
        WriteExposedTransforms(job);
}

// An optimized rig: the exposed transforms from the skeleton posed by the values (and a humanoid's avatar step).
void AnimatorUpdateAccess::WriteExposedTransforms(Job& job)
{
    Animator& a = *job.animator;
    Transform* root = a.GetGameObject().QueryComponent<Transform>();
    if (root == nullptr || a.m_ExposedTransforms == nullptr || a.m_ExposedGlobalPose == nullptr)
        return;
    const kinetra::skeleton::SkeletonPose* human = job.human && a.m_AvatarWorkspace != nullptr
        ? a.m_AvatarWorkspace->m_SkeletonPose
        : nullptr;
    animator::WriteExposedTransformValues(*a.m_ExposedTransforms, *a.m_Bindings, *a.m_AvatarConstant,
        *a.m_EvaluationOutput->values, GlobalXform(*root), *a.m_ExposedGlobalPose, job.changeMask, human);
    a.m_SkeletonPoseWritten = true;
}

// The pose pass's main-thread step of an animator with no generic values to set, run in its
// hierarchy's job.
void AnimatorUpdateAccess::ApplyInJob(Job& job)
{
    if (!job.stepInJob || !IsBound(*job.animator))
        return;
    bool calledOut = false;
    ApplyEvaluatedValues(job, calledOut);
}

// Trees whose bindings went stale (a state machine attached new clips) are bound again by the
// job before it reads them; each tree belongs to one job.
void AnimatorUpdateAccess::BindStaleTrees(Job& job)
{
    Animator& a = *job.animator;
    for (int32_t s = 0; s < job.sourceCount; ++s)
        if (AnimationPlayable* tree = SourceTree(job.SourceAt(s)))
        {
            BindAnimationPlayableTree(tree, a.m_EvaluationConstant, false);
            if (tree->needsPreProcess)
                tree->PreProcessAnimation(a.m_EvaluationConstant, nullptr);
        }
}

// A script answering "OnAnimatorMove", or a behaviour's "OnStateMove", takes the root's position
// and rotation over from the animator. Returns whether the animator is still live; `calledOut`
// is set once a script or message handler ran.
bool AnimatorUpdateAccess::RootMotionStep(Job& job, bool& calledOut)
{
    Animator& a = *job.animator;
    a.m_BusyFlags |= kAnimatorBusyRootMotion;
    bool taken = false;
    // Only scripts can release or destroy the animator; without a call it is still live.
    bool called = false;
    GameObject* go = a.GetGameObjectPtr();
    if (go != nullptr && go->WillHandleMessage(kOnAnimatorMove))
    {
        MessageArgument none;
        go->SendMessageAny(kOnAnimatorMove, none);
        taken = true;
        called = true;
    }
    if ((!called || IsLive(job)) && a.m_NeedsBehaviourMessages)
    {
        const uint32_t restrictions = SetExecutionRestrictions(GetExecutionRestrictions() | 1u);
        taken |= SendBehaviourMessages(job, kBehaviourStateMove, -1);
        SetExecutionRestrictions(restrictions);
        called = true;
    }
    calledOut |= called;
    if (called && Object::FindInstanceIDInMemory(job.animatorID, false) != &a)
        return false;
    if (!taken && a.m_ApplyRootMotion && IsBound(a))
    {
        calledOut = true;
        ApplyBuiltinRootMotion(job);
        if (Object::FindInstanceIDInMemory(job.animatorID, false) != &a)
            return false;
    }
    a.m_BusyFlags &= ~kAnimatorBusyRootMotion;
    a.m_RootTakenByScript = taken;
    if (!IsBound(a))
        return false;
    WriteRootValues(job);
    return true;
}

// The values bound to the animator's own transform, from the root-motion pass: its scale, and its
// position and rotation unless root motion moves it. The pose pass leaves them alone.
void AnimatorUpdateAccess::WriteRootValues(Job& job)
{
    Animator& a = *job.animator;
    if (!job.rootEvaluated || !IsBound(a) || job.rootBindingsBuild != a.m_BindingsBuild ||
        a.m_EvaluationOutput == nullptr || a.m_EvaluationOutput->values == nullptr)
        return;
    const animator::AnimatorBindings& bindings = *a.m_Bindings;
    if (bindings.rootPositionIndex == -1 && bindings.rootRotationIndex == -1 && bindings.rootScaleIndex == -1)
        return;
    if (Transform* root = a.GetGameObject().QueryComponent<Transform>())
        animator::WriteRootTransformValues(bindings, *a.m_EvaluationOutput->values, *root,
            a.m_ApplyRootMotion || a.m_RootTakenByScript, job.changeMask);
}

// The game object's physics may move itself by the step; otherwise the animator's transform
// takes the root pose root motion reached.
void AnimatorUpdateAccess::ApplyBuiltinRootMotion(Job& job)
{
    Animator& a = *job.animator;
    GameObject* go = a.GetGameObjectPtr();
    if ((a.m_BusyFlags & kAnimatorBusyRootMotion) == 0 || go == nullptr)
        return;
    RootMotionData data;
    data.deltaPosition = a.m_RootMotion.deltaPosition;
    data.targetRotation = NormalizedOrIdentity(a.m_RootMotionTargetRotation);
    data.gravityWeight = a.m_RootMotionGravityWeight;
    data.didApply = false;
    MessageArgument argument(&data, kOnAnimatorMoveBuiltin.parameterType);
    go->SendMessageAny(kOnAnimatorMoveBuiltin, argument);
    if (data.didApply || Object::FindInstanceIDInMemory(job.animatorID, false) != &a)
        return;
    Transform* transform = go->QueryComponent<Transform>();
    if (transform == nullptr)
        return;
    const Vector3f position = a.m_RootMotionTargetPosition;
    const Quaternionf rotation = data.targetRotation;
    if (transform->GetPosition() != position || transform->GetRotation() != rotation)
        transform->SetPositionAndRotation(position, rotation);
}

// Sends the masked messages of each state machine's last evaluation to the behaviours of the
// states on every layer (or the one given) that runs it; true when a behaviour method ran.
bool AnimatorUpdateAccess::SendBehaviourMessages(Job& job, int32_t mask, int32_t layerFilter)
{
    if (!job.animator->m_NeedsBehaviourMessages)
        return false;
    bool called = false;
    const dynamic_array<HPlayable> playables(job.animator->m_ControllerPlayables, kMemTempAlloc);
    for (const HPlayable& handle : playables)
    {
        auto* playable = static_cast<AnimatorControllerPlayable*>(handle.Resolve());
        const kinetra::controller::ControllerConstant* constant = playable != nullptr
            ? playable->GetControllerConstant()
            : nullptr;
        if (constant == nullptr || !playable->IsValid() || !playable->GetBehaviourPlayer().HasBehaviours())
            continue;
        for (uint32_t machine = 0; machine < constant->m_StateMachineArray.count; ++machine)
            for (uint32_t layer = 0; layer < constant->m_LayerArray.count; ++layer)
            {
                if (layerFilter != -1 && int32_t(layer) != layerFilter)
                    continue;
                const kinetra::controller::LayerConstant* layerConstant = constant->m_LayerArray[layer].Get();
                if (layerConstant == nullptr || layerConstant->m_StateMachineIndex != machine)
                    continue;
                // Scripts may destroy the animator, its graph or the controller's memory.
                if (!IsLive(job) || handle.Resolve() != playable || !playable->IsValid())
                    return called;
                StateMachineMessageRecord record;
                if (!playable->GetStateMachineMessages(machine, record))
                    continue;
                const struct
                {
                    int32_t messages;
                    int32_t selector;
                } sends[] = {
                    {record.current, record.stateChanged ? kStateInfoPrevious : kStateInfoCurrent},
                    {record.interrupted, kStateInfoSavedNext},
                    {record.next, record.stateChanged ? kStateInfoCurrent : kStateInfoNext},
                };
                for (const auto& send : sends)
                {
                    const int32_t bits = send.messages & mask;
                    if (bits == 0)
                        continue;
                    if (!IsLive(job) || handle.Resolve() != playable || !playable->IsValid())
                        return called;
                    AnimatorStateInfo info;
                    if (!playable->GetAnimatorStateInfo(int32_t(layer), send.selector, info))
                        continue;
                    called |= playable->GetBehaviourPlayer().FireStateBehaviour(info, int32_t(layer), bits);
                }
            }
    }
    return called;
}

// Generic values are set through their targets' properties, which may call out.
void AnimatorUpdateAccess::ApplyEvaluatedValues(Job& job, bool& calledOut)
{
    Animator& a = *job.animator;
    GameObject* go = a.GetGameObjectPtr();
    if (go == nullptr || !go->IsActive() || !a.m_Initialised || !a.m_Evaluated)
        return;
    a.m_BusyFlags |= kAnimatorBusyApplying;
    const kinetra::ValueArray& values = *a.m_EvaluationOutput->values;
    const animator::AnimatorBindings& bindings = *a.m_Bindings;
    calledOut |= bindings.floatCurveCount != 0 || bindings.intCurveCount != 0 ||
        bindings.objectReferenceCurveCount != 0;
    animator::WriteFloatValues(*a.m_Bindings, values);
    if (IsLive(job, calledOut))
    {
        animator::WriteObjectReferenceValues(*a.m_Bindings, values);
        animator::WriteIntValues(*a.m_Bindings, values);
        if (job.delta != 0.0f)
            a.m_ForceStatePass = false;
    }
    if (!calledOut || Object::FindInstanceIDInMemory(job.animatorID, false) == &a)
        a.m_BusyFlags &= ~kAnimatorBusyApplying;
}
