#include "Modules/Animation/AnimatorUpdateAccess.h"

#include "Modules/Animation/kinetra/AvatarStep.h"
#include "Modules/Animation/kinetra/HumanPose.h"
#include "Modules/Animation/kinetra/XformMath.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Transform/Transform.h"

using namespace kinetra::animation;
using namespace kinetra::math;

namespace
{
    // A script may have rebound the animator onto another rig since its job was made.
    bool HasHumanData(const Animator& a, const AvatarHumanWorkspace* human, const AvatarEvaluationWorkspace* workspace,
        const AvatarMemory* memory)
    {
        return a.IsHuman() && human != nullptr && workspace != nullptr && memory != nullptr;
    }
}

// Worker, root-motion pass: the humanoid's step corrected so that the pivot between its feet stays planted;
// the pivot is kept in world space after the step.
void AnimatorUpdateAccess::CorrectHumanPivot(Job& job, float humanScale)
{
    Animator& a = *job.animator;
    if (!HasHumanData(a, a.m_HumanWorkspace, a.m_AvatarWorkspace, a.m_AvatarMemory) || a.m_AvatarInput == nullptr)
        return;
    AvatarMemory& memory = *a.m_AvatarMemory;
    AvatarEvaluationWorkspace& workspace = *a.m_AvatarWorkspace;
    AvatarHumanWorkspace& human = *a.m_HumanWorkspace;
    if (job.root != nullptr)
        memory.m_AvatarX = GlobalXform(*job.root);
    kinetra::clip::MotionOutput& motion = a.m_EvaluationOutput->motion;
    *workspace.m_MotionOutput = motion;
    a.m_AvatarInput->m_DeltaTime = job.delta;
    UpdateAvatarPivot(*a.m_AvatarConstant, *a.m_AvatarInput, memory, human, workspace);
    motion.SetDeltaPosition(workspace.m_MotionOutput->GetDeltaPosition());
    const kinetra::float3 pivot = Rotate(human.m_AvatarX.q, Mul(human.m_AvatarX.s, memory.m_Pivot * humanScale));
    a.m_HumanPivot = Vector3f(human.m_AvatarX.t.x + pivot.x, human.m_AvatarX.t.y + pivot.y,
        human.m_AvatarX.t.z + pivot.z);
}

// Worker: the evaluated human pose onto the human skeleton at the animator's world pose, with the
// foot goals when a clip asked for foot IK.
void AnimatorUpdateAccess::RetargetHuman(Job& job)
{
    Animator& a = *job.animator;
    const AvatarConstant& constant = *a.m_AvatarConstant;
    AvatarEvaluationWorkspace& workspace = *a.m_AvatarWorkspace;
    AvatarHumanWorkspace& human = *a.m_HumanWorkspace;
    AvatarMemory& memory = *a.m_AvatarMemory;
    AvatarStepInput& input = *a.m_AvatarInput;
    const AnimationPlayableEvaluationOutput& output = *a.m_EvaluationOutput;
    if (Transform* root = a.GetGameObject().QueryComponent<Transform>())
        memory.m_AvatarX = GlobalXform(*root);
    human.m_AvatarX = memory.m_AvatarX;
    if (output.humanPose != nullptr)
        *workspace.m_HumanPose[1] = *output.humanPose;
    else
        kinetra::human::HumanPoseDefault(*workspace.m_HumanPose[1]);
    *workspace.m_MotionOutput = output.motion;
    input.m_DeltaTime = job.delta;
    input.m_Flags[kStepFlagFootGoals] = output.footIKRequested ? 1 : 0;
    a.m_IKPassRequested = output.ikPassRequested;
    // The blended pose is the whole pose: the layers were mixed by the tree.
    ApplyHumanPoseStep(constant, input, workspace, memory, human, true);
    // The body in world space, as the pose placed it.
    const kinetra::xform& body = workspace.m_HumanPose[2]->m_RootX;
    a.m_RootMotion.bodyPosition = Vector3f(body.t.x, body.t.y, body.t.z);
    a.m_RootMotion.bodyRotation = NormalizedOrIdentity(Quaternionf(body.q.x, body.q.y, body.q.z, body.q.w));
    ClearFirstUpdateFlag(memory, job.delta);
}

// The goals and the look-at of the IK pose, then the human skeleton into the avatar's pose.
void AnimatorUpdateAccess::SolveHumanIK(Job& job)
{
    Animator& a = *job.animator;
    if (!HasHumanData(a, a.m_HumanWorkspace, a.m_AvatarWorkspace, a.m_AvatarMemory))
        return;
    AvatarHumanWorkspace& human = *a.m_HumanWorkspace;
    if (!human.m_EnableIK)
        return;
    SolveHumanIKStep(*a.m_AvatarConstant, *a.m_AvatarWorkspace, *a.m_AvatarMemory, human, human.m_RecomputeHints);
    HumanSkeletonToAvatarPose(*a.m_AvatarConstant, *a.m_AvatarWorkspace, *a.m_AvatarMemory, human);
    a.m_NeedsWrite = true;
}

// The avatar's pose from the second node on (the first is the avatar root, which root motion moves); an
// optimized rig writes its exposed transforms instead.
void AnimatorUpdateAccess::WriteHumanSkeleton(Job& job)
{
    Animator& a = *job.animator;
    if (!a.m_HasTransformHierarchy)
    {
        if (a.m_NeedsWrite)
            WriteExposedTransforms(job);
        a.m_NeedsWrite = false;
        return;
    }
    if (!a.m_NeedsWrite || a.m_SkeletonBindings == nullptr || a.m_AvatarWorkspace == nullptr ||
        a.m_AvatarWorkspace->m_SkeletonPose == nullptr)
        return;
    a.m_NeedsWrite = false;
    animator::WriteSkeletonPoseToTransforms(*a.m_SkeletonBindings, *a.m_AvatarWorkspace->m_SkeletonPose, 1,
        job.changeMask);
}

bool AnimatorUpdateAccess::LayerNeedsIK(const Animator& a, int32_t layer)
{
    if (layer == 0 && a.m_IKPassRequested)
        return true;
    for (const HPlayable& handle : a.m_ControllerPlayables)
    {
        auto* playable = static_cast<AnimatorControllerPlayable*>(handle.Resolve());
        const kinetra::controller::ControllerConstant* constant = playable != nullptr && playable->IsValid()
            ? playable->GetControllerConstant()
            : nullptr;
        if (constant == nullptr || uint32_t(layer) >= constant->m_LayerArray.count)
            continue;
        const kinetra::controller::LayerConstant* layerConstant = constant->m_LayerArray[size_t(layer)].Get();
        if (layerConstant != nullptr && layerConstant->m_IKPass)
            return true;
    }
    return false;
}

// Main thread: the scripts' "OnAnimatorIK" with the layer, then the behaviours' "OnStateIK".
void AnimatorUpdateAccess::IKStep(Job& job, int32_t layer)
{
    Animator& a = *job.animator;
    a.m_BusyFlags |= kAnimatorBusyIK;
    GameObject* go = a.GetGameObjectPtr();
    if (go != nullptr && go->WillHandleMessage(kOnAnimatorIK))
    {
        MessageArgument argument(layer, kOnAnimatorIK.parameterType);
        go->SendMessageAny(kOnAnimatorIK, argument);
    }
    if (IsLive(job))
    {
        const uint32_t restrictions = SetExecutionRestrictions(GetExecutionRestrictions() | 1u);
        SendBehaviourMessages(job, kBehaviourStateIK, layer);
        SetExecutionRestrictions(restrictions);
    }
    if (Object::FindInstanceIDInMemory(job.animatorID, false) == &a)
        a.m_BusyFlags &= ~kAnimatorBusyIK;
}

// One pass per layer of the deepest controller (or one when a clip asked for it): the goals the
// scripts set are solved and the skeleton written again.
void AnimatorUpdateAccess::RunIKPasses(dynamic_array<Job>& jobs, bool& calledOut)
{
    int32_t passes = 0;
    for (const Job& job : jobs)
        if (job.human && IsBound(*job.animator))
        {
            const Animator& a = *job.animator;
            passes = std::max(passes, a.m_MaxLayerCount > 0 ? a.m_MaxLayerCount : (a.m_IKPassRequested ? 1 : 0));
        }
    for (int32_t layer = 0; layer < passes; ++layer)
    {
        for (Job& job : jobs)
        {
            if (!job.human || !IsLive(job, calledOut))
                continue;
            const bool needed = LayerNeedsIK(*job.animator, layer);
            if (needed)
            {
                calledOut = true;
                IKStep(job, layer);
            }
            Animator& a = *job.animator;
            if (!IsLive(job) || !HasHumanData(a, a.m_HumanWorkspace, a.m_AvatarWorkspace, a.m_AvatarMemory))
                continue;
            a.m_HumanWorkspace->m_RecomputeHints = false;
            a.m_HumanWorkspace->m_EnableIK = needed;
        }
        for (Job& job : jobs)
            if (job.human && IsLive(job, calledOut))
            {
                SolveHumanIK(job);
                WriteHumanSkeleton(job);
            }
    }
}
