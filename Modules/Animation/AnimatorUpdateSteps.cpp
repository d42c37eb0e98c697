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

    // Values a source did not write layer over the defaults; without defaults, over what is there.
    const kinetra::ValueArray& BlendBase(const Constant& constant, const Input& input, const Output& destination)
    {
        const kinetra::ValueArray* defaults = GetDefaultSource(constant, input);
        return defaults != nullptr ? *defaults : *destination.values;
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

    // The motion, the root's values and the requested floats.
    void BlendRootMotion(const Constant& constant, const Input& input, const Output& source, Output& destination,
        float w)
    {
        destination.motion.BlendMasked(source.motion, constant.isHuman, ToHumanPoseMask(input.humanMask), w);
        destination.motionWritten |= source.motionWritten;
        const kinetra::ValueArray& base = BlendBase(constant, input, destination);
        if (constant.hasRootTransform)
            kinetra::TransformLayerBlend(constant.rootPositionIndex, constant.rootRotationIndex,
                constant.rootScaleIndex, base, *source.values, *source.mask, false, *destination.values,
                *destination.mask, w);
        if (input.valuesRequested)
            kinetra::FloatValueArrayLayerBlend(base, *source.values, *source.mask, false, *destination.values,
                *destination.mask, w);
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

    // A humanoid's IK requests and human pose, then every written value.
    void BlendAnimation(const Constant& constant, const Input& input, const Output& source, Output& destination,
        float w)
    {
        if (constant.isHuman)
        {
            destination.footIKRequested |= source.footIKRequested;
            destination.ikPassRequested |= source.ikPassRequested;
            if (source.humanPoseWritten && source.humanPose != nullptr && destination.humanPose != nullptr)
            {
                kinetra::human::HumanPoseBlend(*destination.humanPose, *source.humanPose,
                    ToHumanPoseMask(input.humanMask), w);
                destination.humanPoseWritten = true;
            }
        }
        kinetra::ValueArrayLayerBlend(BlendBase(constant, input, destination), *source.values, *source.mask, false,
            *destination.values, *destination.mask, w);
    }

    bool Usable(const Output* output)
    {
        return output != nullptr && output->values != nullptr && output->mask != nullptr;
    }
}

const AnimatorUpdateAccess::PassSteps AnimatorUpdateAccess::kRootMotionSteps = {ResetRootMotionResult,
    PrepareRootMotion, &AnimationPlayable::ProcessRootMotion, BlendRootMotion};
const AnimatorUpdateAccess::PassSteps AnimatorUpdateAccess::kAnimationSteps = {ResetAnimationResult, PrepareAnimation,
    &AnimationPlayable::ProcessAnimation, BlendAnimation};

// A lone output of full weight is evaluated straight into the result. Otherwise each live source is
// evaluated into a scratch output and layered by its weight over an accumulator, which then
// replaces what it wrote in the result. A source of port 0 starts cleared, one of port 1 from the
// sources before it; the accumulator is every later source's lower layer.
bool AnimatorUpdateAccess::EvaluateAnimatorOutputs(Job& job, AnimationPlayableEvaluationInput& input,
    AnimationPlayableEvaluationOutput& result, const PassSteps& steps)
{
    const AnimationPlayableEvaluationConstant& constant = job.animator->m_EvaluationConstant;
    if (job.sourceCount == 1 && job.sources[0].weight == 1.0f)
    {
        AnimationPlayable* tree = SourceTree(job.sources[0]);
        if (tree == nullptr)
            return false;
        steps.reset(result);
        input.blendMode = job.sources[0].port;
        (tree->*steps.pass)(constant, input, result);
        return true;
    }
    if (!Usable(&result))
        return false;
    kinetra::memory::HeapAllocator allocator(kMemAnimation);
    Output* accumulator = CreateAnimationPlayableEvaluationOutput(constant, allocator);
    Output* scratch = CreateAnimationPlayableEvaluationOutput(constant, allocator);
    bool evaluated = false;
    if (Usable(accumulator) && Usable(scratch))
    {
        for (int32_t i = 0; i < job.sourceCount; ++i)
        {
            const Source& source = job.sources[i];
            AnimationPlayable* tree = SourceTree(source);
            if (tree == nullptr)
                continue;
            input.blendMode = source.port;
            input.lowerLayerValues = evaluated ? accumulator->values : nullptr;
            if (source.port == 1 && evaluated)
                CopyAnimationPlayableEvaluationOutput(*accumulator, *scratch);
            if (source.port == 0)
                steps.prepare(constant, input, *scratch);
            (tree->*steps.pass)(constant, input, *scratch);
            steps.blend(constant, input, *scratch, *accumulator, source.weight);
            evaluated = true;
        }
        input.lowerLayerValues = nullptr;
        steps.reset(result);
        steps.blend(constant, input, *accumulator, result, 1.0f);
    }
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
    a.m_RootMotion = Animator::RootMotion();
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
    if (EvaluateAnimatorOutputs(job, input, *a.m_EvaluationOutput, kRootMotionSteps) && job.rootMotionApplied)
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
        if (AnimationPlayable* tree = SourceTree(job.sources[i]))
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

// The pose pass's main-thread step of an animator with no generic values to set: the root's
// values, the root being in the job's hierarchy.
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
        if (AnimationPlayable* tree = SourceTree(job.sources[s]))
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
    return IsBound(a);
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
        if (Transform* root = go->QueryComponent<Transform>())
            animator::WriteRootTransformValues(*a.m_Bindings, values, *root,
                a.m_ApplyRootMotion || a.m_RootTakenByScript, job.changeMask);
        if (job.delta != 0.0f)
            a.m_ForceStatePass = false;
    }
    if (!calledOut || Object::FindInstanceIDInMemory(job.animatorID, false) == &a)
        a.m_BusyFlags &= ~kAnimatorBusyApplying;
}
