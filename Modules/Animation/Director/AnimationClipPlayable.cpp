/*
 * Samples one clip and turns the sample into root motion, typed values, a human pose and event
 * windows. AllocateBindings finds the clip's curve maps and creates the sample buffers; without a
 * match the playable takes the no-clip paths. ProcessRootMotion comes first in an evaluation: it
 * samples the current time, and the previous one when motion is applied, and leaves motionTime,
 * m_Output and m_HumanRoot behind. ProcessAnimation reads those, runs ProcessRootMotion itself
 * when rootMotionDone is clear, and clears that flag at its end. CollectClipEventInfos works from
 * the times and the weight alone.
 */
#include "Modules/Animation/Director/AnimationClipPlayable.h"

#include <cmath>

#include "Modules/Animation/AnimationClip/AnimationClip.h"
#include "Modules/Animation/AnimationScriptingClassesAccess.h"
#include "Modules/Animation/kinetra/AvatarStep.h"
#include "Modules/Animation/kinetra/ClipPose.h"
#include "Modules/Animation/kinetra/HumanPose.h"
#include "Modules/Animation/kinetra/MuscleClipMotion.h"
#include "Modules/Animation/kinetra/StateMachine.h"
#include "Modules/Animation/kinetra/XformMath.h"
#include "artifacts/iOS/codegenerator/AnimationScriptingClasses.h"

namespace
{
    // The layout is the clips' layout with trailing values left out (constant transform curves the
    // animator does not sample): each kept value is the same and fits its typed array.
    bool IsLayoutPrefix(const kinetra::ValueArrayConstant& full, const kinetra::ValueArrayConstant& part)
    {
        if (part.m_ValueArray.count > full.m_ValueArray.count)
            return false;
        // Counts the kept values per type, which is the size of each typed array. A kept list of
        // two floats with indices 0 and 2 is refused even when it matches the full list, because
        // index 2 does not fit an array of two.
        uint32_t perType[kinetra::kLastType + 1] = {};
        for (uint32_t i = 0; i < part.m_ValueArray.count; ++i)
            if (part.m_ValueArray[i].m_Type <= kinetra::kLastType)
                ++perType[part.m_ValueArray[i].m_Type];
        for (uint32_t i = 0; i < part.m_ValueArray.count; ++i)
        {
            const kinetra::ValueConstant& a = full.m_ValueArray[i];
            const kinetra::ValueConstant& b = part.m_ValueArray[i];
            // The type is checked against kLastType before it indexes perType; the order of these
            // conditions keeps the read inside the array.
            if (a.m_ID != b.m_ID || a.m_Type != b.m_Type || a.m_Index != b.m_Index || b.m_Type > kinetra::kLastType ||
                b.m_Index >= perType[b.m_Type])
                return false;
        }
        return true;
    }

    // The clip time of a normalized time, with the loops completed.
    float MapClipTime(const kinetra::clip::ClipMuscleConstant& constant, bool loop, float t, float cycle, float speed,
        float rate, bool negative, float& wholeCycles)
    {
        float normalized = 0.0f;
        return kinetra::clip::ComputeClipTime(loop, negative, t, constant.m_StartTime, constant.m_StopTime, cycle,
            speed, rate, normalized, wholeCycles);
    }

    // The root relative to the clip's reference pose (its additive reference when it has one for
    // every curve, else its start), the limb goals at the identity.
    void MakeHumanPoseAdditive(const kinetra::clip::ClipMuscleConstant& constant, kinetra::human::HumanPose& pose)
    {
        kinetra::human::HumanPose reference;
        // A clip with no curves, or with fewer reference values than curves, uses its start pose
        // as the reference.
        const uint32_t curves = kinetra::clip::GetClipCurveCount(constant);
        if (curves != 0 && constant.m_ValueArrayReferencePose.count >= curves)
            kinetra::clip::HumanPoseFromValues(constant, constant.m_ValueArrayReferencePose.begin(), reference);
        else
            kinetra::clip::HumanPoseFromDeltaStart(constant, reference);
        if (constant.m_Mirror)
            kinetra::human::HumanPoseMirror(reference);
        pose.m_RootX = kinetra::math::Relative(reference.m_RootX, pose.m_RootX);
        for (kinetra::human::HumanGoal& goal : pose.m_GoalArray)
            goal.m_X = kinetra::IdentityXform();
    }

    bool HasEvents(AnimationClip& clip)
    {
        return !clip.GetEvents().empty();
    }

    // A root-motion node below the rig's root.
    bool HasRootBone(const kinetra::animation::AvatarConstant* avatar)
    {
        // Index 0 is the rig's root itself, so it does not count as a root bone, and neither does
        // a negative index.
        return avatar != nullptr && avatar->m_RootMotionNodeIndex > 0 && avatar->m_RootMotionSkeleton.Get() != nullptr;
    }

    // The share of gravity the step keeps: the bound curve's value when this pass wrote it; full
    // gravity for a rig that is not human and has a human body or no root bone; else the clip's.
    float GravityWeight(const AnimationPlayableEvaluationConstant& constant,
        const AnimationPlayableEvaluationInput& input, const AnimationPlayableEvaluationOutput& output,
        bool valuesWritten, const kinetra::clip::ClipMuscleConstant& clip)
    {
        const int32_t gravity = constant.gravityWeightIndex;
        // The mask flag tells that the float entry was written. The mask is looked at only when
        // this pass cleared and filled it, since otherwise its flags could stem from earlier work.
        if (gravity >= 0 && input.valuesRequested && valuesWritten &&
            uint32_t(gravity) < output.values->m_FloatValues.count && output.mask->m_FloatValues[gravity])
            return output.values->m_FloatValues[gravity];
        const kinetra::animation::AvatarConstant* avatar = constant.avatar;
        // A null avatar has no root bone, so a rig that is not human gets full gravity without
        // one.
        if (!constant.isHuman && ((avatar != nullptr && avatar->IsHuman()) || !HasRootBone(avatar)))
            return 1.0f;
        return clip.m_GravityWeight;
    }
}

AnimationClipPlayable::AnimationClipPlayable()
{
    SetUserFlags(kAnimationLeafUserFlags);
}

// The playable stores an instance ID instead of a pointer, so a clip that is no longer in memory
// comes back as null. ID 0 stands for no clip.
AnimationClip* AnimationClipPlayable::GetClip() const
{
    return m_ClipID != 0 ? dynamic_ludex_cast<AnimationClip>(Object::FindInstanceIDInMemory(m_ClipID, false)) : nullptr;
}

// The cached constant, or null when the sample memory is missing or the clip can no longer be
// found. The processing and event methods test this first, so they do not read clip data after the
// clip has gone.
const kinetra::clip::ClipMuscleConstant* AnimationClipPlayable::LiveConstant() const
{
    return m_ClipConstant != nullptr && m_Memory != nullptr && GetClip() != nullptr ? m_ClipConstant : nullptr;
}

// Only records the new ID and marks the bindings dirty. The buffers still belong to the former
// clip until DeallocateBindings and AllocateBindings have run, in that order, because the latter
// returns at once while bindings are allocated.
void AnimationClipPlayable::SetClip(AnimationClip* newClip)
{
    const int32_t id = newClip != nullptr ? newClip->GetInstanceID() : 0;
    if (id == m_ClipID)
        return;
    m_ClipID = id;
    MarkBindingsDirty();
}

Object* AnimationClipPlayable::GetAsset()
{
    return GetClip();
}

void AnimationClipPlayable::SetTime(double time)
{
    // Taken before the base class changes the time, so root motion and events can cover the jump.
    previousTime = float(GetTime());
    Playable::SetTime(time);
}

void AnimationClipPlayable::AdvanceTime(double delta)
{
    // While the flag is set, previousTime keeps what it holds, such as the value SetTime stored.
    // After SetTime moves the time from 1 to 3, previousTime stays 1 instead of becoming 3.
    if (!HasFlag(kPlayableTimeSet))
        previousTime = float(GetTime());
    Playable::AdvanceTime(delta);
}

// Zero without a constant, and possibly zero with one, so callers test the length before dividing.
// A start of 0.5 and a stop of 2.5 give 2.
float AnimationClipPlayable::GetClipLength() const
{
    return m_ClipConstant != nullptr ? m_ClipConstant->m_StopTime - m_ClipConstant->m_StartTime : 0.0f;
}

// Looks up the clip's entry in the shared binding list and sets up what sampling needs. With no
// clip it returns before marking anything as allocated, so a later call can try again.
void AnimationClipPlayable::AllocateBindings(const AnimationPlayableEvaluationConstant& constant)
{
    AnimationClip* clip = GetClip();
    if (bindingsAllocated || clip == nullptr)
        return;
    const kinetra::clip::AnimationSetBindings* list = constant.clipBindings;
    // Maps made for another value layout cannot be read into this one.
    if (list != nullptr && list->constant != nullptr && constant.valueConstant != nullptr &&
        !IsLayoutPrefix(*list->constant, *constant.valueConstant))
        list = nullptr;
    // The null test is part of the condition, so a missing or refused list means no passes and the
    // playable ends up without a constant.
    for (uint32_t i = 0; list != nullptr && i < list->clipCount; ++i)
    {
        const kinetra::clip::AnimationSetBindingEntry& entry = list->entries[i];
        if (entry.userData != clip)
            continue;
        // An entry without maps (a clip with no compiled data) is sampled as no clip.
        if (entry.clip == nullptr || entry.clip->m_Clip.IsNull())
            break;
        // Both pointers are borrowed from the binding list; DeallocateBindings clears them without
        // freeing.
        m_ClipConstant = entry.clip;
        m_BindingEntry = &entry;
        lastEventWeight = 0.0f;
        // Curve indices 0 to 13 decide whether the clip has root motion curves, those from 14 on
        // whether it has human curves. A value of -1 means that there is no such curve.
        for (int k = 0; k < 14; ++k)
            hasRootMotionCurves |= m_ClipConstant->m_IndexArray[k] != -1;
        if (constant.rootPositionIndex >= 0 && entry.binding.positionCurves != nullptr)
            animatesRootTransform |= entry.binding.positionCurves[constant.rootPositionIndex] != -1;
        if (constant.rootRotationIndex >= 0 && entry.binding.quaternionCurves != nullptr)
            animatesRootTransform |= entry.binding.quaternionCurves[constant.rootRotationIndex] != -1 ||
                entry.binding.eulerCurves[constant.rootRotationIndex] != -1;
        for (int k = 14; k < kinetra::clip::kClipMuscleIndexCount; ++k)
            hasHumanCurves |= m_ClipConstant->m_IndexArray[k] != -1;
        const kinetra::clip::Clip& data = *m_ClipConstant->m_Clip;
        const uint32_t total = kinetra::clip::GetClipCurveCount(data);
        m_CurveCount = total;
        // The sample memory can be limited to the curves that are bound: with 40 curves and a
        // bound count of 25, 25 are kept. A negative count is raised to 0 before the cast, which
        // would otherwise turn it into a huge unsigned number. The counts run parallel to the
        // list's entries.
        if (constant.bindingSizedClipMemory && constant.clipBindingCurveCounts != nullptr)
            m_CurveCount = std::min(total, uint32_t(std::max(constant.clipBindingCurveCounts[i], 0)));
        // Two sets of memory and output, because one evaluation may need the previous and the
        // current sample at the same time.
        m_Memory = kinetra::clip::CreateClipMemory(data, m_CurveCount, m_Allocator);
        m_Output = kinetra::clip::CreateClipOutput(data, m_Allocator);
        m_PreviousMemory = kinetra::clip::CreateClipMemory(data, m_CurveCount, m_Allocator);
        m_PreviousOutput = kinetra::clip::CreateClipOutput(data, m_Allocator);
        loop = overrideLoopTime ? loopTimeOverride : m_ClipConstant->m_LoopTime;
        BuildDeltaValues(constant);
        const kinetra::animation::AvatarConstant* avatar = constant.avatar;
        // Rigs that are not human and have a root bone get two scratch poses. ProcessAnimation
        // takes their presence as the sign to place the root bone relative to the motion.
        if (!constant.isHuman && constant.nodeIndices != nullptr && HasRootBone(avatar))
        {
            m_ChainPose = kinetra::skeleton::CreateSkeletonPose(*avatar->m_RootMotionSkeleton, m_Allocator);
            m_ChainGlobalPose = kinetra::skeleton::CreateSkeletonPose(*avatar->m_RootMotionSkeleton, m_Allocator);
        }
        break;
    }
    if (m_ClipConstant == nullptr)
        loop = overrideLoopTime ? loopTimeOverride : false;
    // Set even when no entry matched. The search is then not repeated until the bindings are
    // deallocated.
    bindingsAllocated = true;
    bindingsDirty = false;
}

// Releases what AllocateBindings and BuildDeltaValues created, through the same allocator, and
// resets the pointers. LiveConstant returns null from then on.
void AnimationClipPlayable::DeallocateBindings()
{
    if (bindingsAllocated)
    {
        kinetra::clip::DestroyClipMemory(m_Memory, m_Allocator);
        kinetra::clip::DestroyClipOutput(m_Output, m_Allocator);
        kinetra::clip::DestroyClipMemory(m_PreviousMemory, m_Allocator);
        kinetra::clip::DestroyClipOutput(m_PreviousOutput, m_Allocator);
        m_Memory = nullptr;
        m_Output = nullptr;
        m_PreviousMemory = nullptr;
        m_PreviousOutput = nullptr;
        DestroyDeltaValues();
        // Iterates over the addresses of the members so that the reset to null reaches the members
        // and not copies.
        for (kinetra::skeleton::SkeletonPose** pose : {&m_ChainPose, &m_ChainGlobalPose})
        {
            if (*pose != nullptr)
                kinetra::skeleton::DestroySkeletonPose(*pose, m_Allocator);
            *pose = nullptr;
        }
        m_ClipConstant = nullptr;
        m_BindingEntry = nullptr;
    }
    bindingsAllocated = false;
}

// Builds the clip's start, stop and reference values in the evaluation's layout, for
// CorrectRootEntries and CorrectValues. It is all or nothing: a failed allocation removes the
// arrays already made, so a non-null m_DeltaReference implies that the other two exist.
void AnimationClipPlayable::BuildDeltaValues(const AnimationPlayableEvaluationConstant& constant)
{
    DestroyDeltaValues();
    if (constant.valueConstant == nullptr || m_ClipConstant == nullptr || m_BindingEntry == nullptr)
        return;
    kinetra::ValueArray** arrays[] = {&m_DeltaStart, &m_DeltaStop, &m_DeltaReference};
    for (kinetra::ValueArray** array : arrays)
    {
        *array = kinetra::CreateValueArray(constant.valueConstant, m_Allocator);
        if (*array == nullptr)
        {
            DestroyDeltaValues();
            return;
        }
        // Scales are differences here: a neutral entry is zero, not one.
        for (uint32_t i = 0; i < (*array)->m_ScaleValues.count; ++i)
            (*array)->m_ScaleValues[i] = kinetra::Float3(0, 0, 0);
    }
    kinetra::ValueArrayMask* all = kinetra::CreateValueArrayMask(constant.valueConstant, m_Allocator);
    if (all == nullptr)
    {
        DestroyDeltaValues();
        return;
    }
    // The mask is a temporary with each entry switched on, so the deltas cover the whole layout
    // and later calls can narrow them with their own masks.
    kinetra::SetValueArrayMask(*all, true);
    kinetra::clip::ClipDeltaValues(*m_ClipConstant, m_BindingEntry->binding, *all, *m_DeltaStart, *m_DeltaStop,
        *m_DeltaReference);
    kinetra::DestroyValueArrayMask(all, m_Allocator);
}

// Null entries are skipped, so this also serves to clean up a half-finished build and may run
// repeatedly.
void AnimationClipPlayable::DestroyDeltaValues()
{
    kinetra::ValueArray** arrays[] = {&m_DeltaStart, &m_DeltaStop, &m_DeltaReference};
    for (kinetra::ValueArray** array : arrays)
    {
        if (*array != nullptr)
            kinetra::DestroyValueArray(*array, m_Allocator);
        *array = nullptr;
    }
}

// Applies the additive reference and the loop blend to the root's position, rotation and scale
// entries alone. It relies on motionTime, so the current sample must have been taken.
void AnimationClipPlayable::CorrectRootEntries(const AnimationPlayableEvaluationConstant& constant,
    const AnimationPlayableEvaluationInput& input, kinetra::ValueArray& values) const
{
    const bool loopBlend = loop && m_ClipConstant->m_LoopBlend;
    // Nothing to correct when there are no delta arrays, or when the input is not additive and the
    // clip does not blend its loop.
    if (m_DeltaReference == nullptr || (!input.additive && !loopBlend))
        return;
    // Gathers the root entries of one delta array into a transform. An entry that the layout lacks
    // keeps its neutral value, which for scale is zero because scales are differences here.
    const auto at = [&constant](const kinetra::ValueArray& v) {
        kinetra::xform x{kinetra::Float3(0, 0, 0), kinetra::Float4(0, 0, 0, 1), kinetra::Float3(0, 0, 0)};
        if (constant.rootPositionIndex >= 0 && uint32_t(constant.rootPositionIndex) < v.m_PositionValues.count)
            x.t = v.m_PositionValues[constant.rootPositionIndex];
        if (constant.rootRotationIndex >= 0 && uint32_t(constant.rootRotationIndex) < v.m_QuaternionValues.count)
            x.q = v.m_QuaternionValues[constant.rootRotationIndex];
        if (constant.rootScaleIndex >= 0 && uint32_t(constant.rootScaleIndex) < v.m_ScaleValues.count)
            x.s = v.m_ScaleValues[constant.rootScaleIndex];
        return x;
    };
    if (input.additive)
        kinetra::TransformSubReference(constant.rootPositionIndex, constant.rootRotationIndex, constant.rootScaleIndex,
            at(*m_DeltaReference), values);
    if (loopBlend)
        kinetra::TransformAddDifference(constant.rootPositionIndex, constant.rootRotationIndex, constant.rootScaleIndex,
            at(*m_DeltaStart), at(*m_DeltaStop), values, motionTime);
}

// The counterpart of CorrectRootEntries for the masked values. The root motion pass asks for
// floats only, since it has written no other values besides the root; ProcessAnimation asks for
// the full set.
void AnimationClipPlayable::CorrectValues(const AnimationPlayableEvaluationInput& input,
    const kinetra::ValueArrayMask& mask, bool floatsOnly, kinetra::ValueArray& values) const
{
    const bool loopBlend = loop && m_ClipConstant->m_LoopBlend;
    if (m_DeltaReference == nullptr || (!input.additive && !loopBlend))
        return;
    // The reference is subtracted before the loop difference is added, the same order as for the
    // root entries.
    if (input.additive)
    {
        if (floatsOnly)
            kinetra::FloatValueArraySubReference(*m_DeltaReference, mask, values);
        else
            kinetra::ValueArraySubReference(*m_DeltaReference, mask, values);
    }
    if (loopBlend)
    {
        if (floatsOnly)
            kinetra::FloatValueArrayAddDifference(*m_DeltaStart, *m_DeltaStop, mask, values, motionTime);
        else
            kinetra::ValueArrayAddDifference(*m_DeltaStart, *m_DeltaStop, mask, values, motionTime);
    }
}

// Leaves the curves in m_Output and returns the normalized time, which ProcessRootMotion keeps as
// motionTime for the loop blend.
float AnimationClipPlayable::SampleCurrent()
{
    return SampleAt(float(GetTime()), *m_Memory, *m_Output);
}

// Samples the clip at a local time into the given buffers, so the previous or target time can be
// sampled without touching the current sample. Returns the normalized time and drops the count of
// whole loops.
float AnimationClipPlayable::SampleAt(float localTime, kinetra::clip::ClipMemory& memory,
    kinetra::clip::ClipOutput& sample)
{
    const float length = GetClipLength();
    // Time as a fraction of the length: 3 seconds into a clip of length 2 gives 1.5, and
    // ComputeClipTime deals with the looping. A clip without length stays at 0.
    const float t = length > 0.0f ? localTime / length : 0.0f;
    float whole = 0.0f;
    float normalized = 0.0f;
    // The clip's own cycle offset and the playable's add up.
    const float clipTime = kinetra::clip::ComputeClipTime(loop, localTime < 0.0f, t, m_ClipConstant->m_StartTime,
        m_ClipConstant->m_StopTime, m_ClipConstant->m_CycleOffset + cycleOffset, speed, timeQuantizeRate, normalized,
        whole);
    kinetra::clip::SampleClipCurves(*m_ClipConstant->m_Clip, clipTime, memory, sample);
    return normalized;
}

void AnimationClipPlayable::WriteWithoutClip(const AnimationPlayableEvaluationConstant& constant,
    const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output)
{
    if (output.mask == nullptr || output.values == nullptr)
        return;
    // With writeDefaults nothing is flagged as written, and the values are left untouched.
    if (writeDefaults)
    {
        kinetra::ClearValueArrayMask(*output.mask);
        return;
    }
    // The lower layers' values pass through, flagged written.
    kinetra::SetValueArrayMask(*output.mask, true);
    // The requested mask replaces the full one set above; without a request the full mask stays.
    if (input.requestedMask != nullptr)
        kinetra::CopyValueArrayMask(*input.requestedMask, *output.mask);
    // The root entries belong to ProcessRootMotion, so they are taken out before the copy.
    if (constant.hasRootTransform)
        kinetra::ClearTransformMask(constant.rootPositionIndex, constant.rootRotationIndex, constant.rootScaleIndex,
            *output.mask);
    if (input.lowerLayerValues != nullptr)
        kinetra::ValueArrayCopyMasked(*input.lowerLayerValues, *output.values, *output.mask);
}

// Expresses the times as fractions of the clip length: with length 2, a previous time of 1 and a
// current time of 1.5 become 0.5 and 0.75. The parameter hides the member of the same name, so a
// caller can pass another time, as StoreMatchTarget does.
kinetra::clip::ClipInput AnimationClipPlayable::MakeClipInput(float previousTime) const
{
    const float length = GetClipLength();
    kinetra::clip::ClipInput clipInput;
    clipInput.time = length > 0.0f ? float(GetTime()) / length : 0.0f;
    clipInput.previousTime = length > 0.0f ? previousTime / length : 0.0f;
    clipInput.speed = speed;
    clipInput.mirror = mirror;
    clipInput.cycleOffset = cycleOffset;
    clipInput.sampleRate = timeQuantizeRate;
    return clipInput;
}

// The requested avatar target at the target's normalized time (the root; for a human the body and the four
// limb goals), relative to the current motion transform, into the motion output's target transform. The
// previous sample is done with, so its memory takes the target's.
void AnimationClipPlayable::StoreMatchTarget(const AnimationPlayableEvaluationConstant& constant,
    const AnimationPlayableEvaluationInput& input, kinetra::clip::MotionOutput& motion)
{
    // Target 0 is available to every rig, the others need a human one.
    if (input.targetIndex > 0 && !constant.isHuman)
        return;
    const float targetTime = input.targetNormalizedTime * GetClipLength();
    // Overwrites the previous sample, so this must come after the frame's motion has been
    // evaluated from it.
    SampleAt(targetTime, *m_PreviousMemory, *m_PreviousOutput);
    kinetra::clip::ClipInput clipInput = MakeClipInput(targetTime);
    // With equal times and the same sample on both sides there is no motion to measure, only the
    // pose at the target time.
    clipInput.time = clipInput.previousTime;
    kinetra::clip::MotionOutput scratch;
    kinetra::clip::RootMotionOutput target;
    kinetra::clip::EvaluateClipRootMotion(*m_ClipConstant, clipInput, m_PreviousOutput->values,
        m_PreviousOutput->values, nullptr, scratch, target, constant.isHuman,
        loop ? kinetra::clip::kRootMotionLoop : 0u);
    kinetra::xform pose = target.motionX;
    // Target 1 is the body. Targets 2 to 5 pick goals 0 to 3, so target 4 reads m_GoalArray[2].
    if (input.targetIndex == 1)
        pose = kinetra::math::Compose(target.motionX, target.rootX);
    else if (input.targetIndex >= 2)
    {
        kinetra::human::HumanPose human;
        kinetra::clip::SampleClipHumanPose(*m_ClipConstant, clipInput, m_PreviousOutput->values, target, human, loop);
        pose = kinetra::math::Compose(target.motionX, human.m_GoalArray[input.targetIndex - 2].m_X);
    }
    // m_HumanRoot must already hold the current frame's motion transform, which ProcessRootMotion
    // evaluates just before the call.
    motion.reserved = kinetra::math::Relative(m_HumanRoot.motionX, pose);
}

// Samples the clip, evaluates the motion and writes the root entries and, when requested, the
// float values. The remaining values wait for ProcessAnimation.
void AnimationClipPlayable::ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant,
    const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output)
{
    // Combined with or, so a flag that was already set survives, and done before the early return,
    // so it applies without a live clip too.
    output.motionWritten |= hasRootMotionCurves || (input.rootMotionApplied && animatesRootTransform);
    if (LiveConstant() == nullptr || output.values == nullptr)
    {
        output.motion = kinetra::clip::MotionOutput();
        if ((constant.hasRootTransform || input.valuesRequested) && output.mask != nullptr)
        {
            // Without a clip nothing is sampled. The root entries are flagged only when defaults
            // are not written, and then take the lower layer's values if there are any.
            kinetra::ClearValueArrayMask(*output.mask);
            if (constant.hasRootTransform)
                kinetra::SetTransformMask(constant.rootPositionIndex, constant.rootRotationIndex,
                    constant.rootScaleIndex, *output.mask, !writeDefaults);
            if (!writeDefaults && input.lowerLayerValues != nullptr)
            {
                kinetra::CopyTransformValues(constant.rootPositionIndex, constant.rootRotationIndex,
                    constant.rootScaleIndex, *input.lowerLayerValues, *output.values);
                if (input.valuesRequested && input.requestedMask != nullptr)
                {
                    // Adds the requested floats to the mask, leaving the root flags set just above
                    // in place.
                    kinetra::OrFloatMask(*input.requestedMask, *output.mask);
                    kinetra::FloatValueArrayCopyMasked(*input.lowerLayerValues, *output.values, *input.requestedMask);
                }
            }
        }
        // Set on this path as well, or ProcessAnimation would run the pass a second time.
        rootMotionDone = true;
        return;
    }
    const bool sampleMotion = input.rootMotionApplied && m_PreviousMemory != nullptr && m_PreviousOutput != nullptr;
    if (sampleMotion)
        SampleAt(previousTime, *m_PreviousMemory, *m_PreviousOutput);
    // Fills m_Output and motionTime, which the motion, the value writes and the corrections below
    // depend on.
    motionTime = SampleCurrent();
    if (sampleMotion)
    {
        // The motion between the previous and the current sample, across loops.
        const kinetra::clip::ClipInput clipInput = MakeClipInput(previousTime);
        // A clip without motion curves that animates the root transform moves by that transform.
        kinetra::clip::GenericRootMotion generic;
        const bool byRootTransform = !hasRootMotionCurves && animatesRootTransform && !constant.isHuman;
        if (byRootTransform)
            kinetra::clip::GenericRootMotionFromClip(constant.rootPositionIndex, constant.rootRotationIndex,
                *m_ClipConstant, m_PreviousOutput->values, m_Output->values, m_BindingEntry->binding, generic);
        kinetra::clip::EvaluateClipRootMotion(*m_ClipConstant, clipInput, m_PreviousOutput->values, m_Output->values,
            byRootTransform ? &generic : nullptr, output.motion, m_HumanRoot, constant.isHuman,
            loop ? kinetra::clip::kRootMotionLoop : 0u);
        // An index outside 0 to 5 means that no target is requested.
        if (input.targetIndex >= 0 && input.targetIndex <= 5)
            StoreMatchTarget(constant, input, output.motion);
    }
    else if (constant.isHuman && m_Output != nullptr)
    {
        // The current sample against itself: no motion, only the root relative to the motion transform.
        const kinetra::clip::ClipInput clipInput = MakeClipInput(float(GetTime()));
        kinetra::clip::MotionOutput scratch;
        // ProcessAnimation places the human pose relative to m_HumanRoot, so it has to be filled
        // even when no motion is applied. The motion itself goes into a scratch output and is
        // dropped.
        kinetra::clip::EvaluateClipRootMotion(*m_ClipConstant, clipInput, m_Output->values, m_Output->values, nullptr,
            scratch, m_HumanRoot, true, loop ? kinetra::clip::kRootMotionLoop : 0u);
    }
    const kinetra::ValueArray* defaults = GetDefaultSource(constant, input);
    // Entries the clip does not animate come from the lower layer when neither additive mode nor
    // writeDefaults applies; otherwise the default source supplies them.
    if (!input.additive && !writeDefaults && input.lowerLayerValues != nullptr)
        defaults = input.lowerLayerValues;
    const bool valuesWritten = (constant.hasRootTransform || input.valuesRequested) && defaults != nullptr;
    if (valuesWritten)
    {
        // Cleared first, so flags set from here on come from this pass, which GravityWeight
        // depends on.
        kinetra::ClearValueArrayMask(*output.mask);
        if (constant.hasRootTransform)
            kinetra::clip::TransformValuesFromClip(constant.rootPositionIndex, constant.rootRotationIndex,
                constant.rootScaleIndex, *defaults, m_Output->values, m_BindingEntry->binding, *output.values,
                *output.mask, !writeDefaults);
        if (constant.hasRootTransform)
            CorrectRootEntries(constant, input, *output.values);
        if (input.valuesRequested && m_BindingEntry->binding.floatCurves != nullptr)
        {
            kinetra::clip::FloatValuesFromClip(*defaults, m_Output->values, m_BindingEntry->binding, *output.values,
                *output.mask, !writeDefaults, input.requestedMask);
            if (input.requestedMask != nullptr)
                CorrectValues(input, *input.requestedMask, true, *output.values);
        }
    }
    // Comes after the float values, because the weight may be read from one of them.
    if (sampleMotion)
        output.motion.positionYWeight = GravityWeight(constant, input, output, valuesWritten, *m_ClipConstant);
    rootMotionDone = true;
}

// Writes the full value set and, for a human rig, the pose. The clip is not sampled again:
// m_Output and m_HumanRoot still hold what ProcessRootMotion left.
void AnimationClipPlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
    const AnimationPlayableEvaluationInput& input, AnimationPlayableEvaluationOutput& output)
{
    // Callers may run the root motion pass themselves beforehand; if they have not, it runs here.
    if (!rootMotionDone)
        ProcessRootMotion(constant, input, output);
    if (LiveConstant() == nullptr || output.values == nullptr || output.mask == nullptr)
        WriteWithoutClip(constant, input, output);
    else
    {
        const kinetra::ValueArray* defaults = GetDefaultSource(constant, input);
        if (!input.additive && !writeDefaults && input.lowerLayerValues != nullptr)
            defaults = input.lowerLayerValues;
        if (defaults != nullptr)
        {
            // Falls back to 4 when there are no bindings or their second field is not positive.
            const int32_t stride = constant.clipBindings != nullptr && constant.clipBindings->second > 0
                ? constant.clipBindings->second
                : 4;
            // Writes from the sample again, so the full correction below does not build on the
            // floats corrected in the root motion pass.
            kinetra::clip::ValuesFromClip(*defaults, m_Output->values, m_BindingEntry->binding, uint32_t(stride),
                *output.values, *output.mask, !writeDefaults, nullptr);
            // The animator's transform takes the motion: the root bone stands relative to it.
            if (input.rootMotionApplied && !input.additive && m_ChainPose != nullptr && m_ChainGlobalPose != nullptr)
                kinetra::animation::RootMotionChainToValues(*constant.avatar, constant.nodeIndices, m_HumanRoot.motionX,
                    *output.values, *m_ChainPose, *m_ChainGlobalPose);
            // Uses the mask just filled, so entries that were not flagged stay uncorrected.
            CorrectValues(input, *output.mask, false, *output.values);
        }
    }
    if (constant.isHuman)
    {
        // Requests are combined with or, so what other playables have already asked for is kept.
        output.footIKRequested |= applyFootIK;
        output.ikPassRequested |= requestIKPass;
        output.humanPoseWritten |= hasHumanCurves;
        if (output.humanPose != nullptr)
        {
            const kinetra::clip::ClipMuscleConstant* live = LiveConstant();
            // Without a live clip the pose is reset, so no stale pose is passed on.
            if (live == nullptr || m_Output == nullptr)
                kinetra::human::HumanPoseReset(*output.humanPose);
            else
            {
                // The body and the goals stand relative to the clip's motion transform, which root motion
                // moves. An additive pose stays in the clip's own space, where its reference pose is.
                if (input.additive)
                {
                    kinetra::clip::HumanPoseFromValues(*live, m_Output->values, *output.humanPose);
                    // The playable's and the clip's mirror settings cancel out: the pose is
                    // mirrored when exactly one of them is set.
                    if (mirror != live->m_Mirror)
                        kinetra::human::HumanPoseMirror(*output.humanPose);
                    // Comes after mirroring, since it replaces the root by its offset from the
                    // reference and sets the goals to the identity.
                    MakeHumanPoseAdditive(*live, *output.humanPose);
                }
                else
                    kinetra::clip::SampleClipHumanPose(*live, MakeClipInput(float(GetTime())), m_Output->values,
                        m_HumanRoot, *output.humanPose, loop);
            }
        }
    }
    // Makes the next evaluation sample anew.
    rootMotionDone = false;
}

void AnimationClipPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    // A missing clip adds nothing, but the base class still gets its turn.
    if (AnimationClip* clip = GetClip())
        clips.push_back(clip);
    AnimationPlayable::CollectAnimationClips(clips);
}

void AnimationClipPlayable::CollectAnimationClipPlayables(dynamic_array<AnimationClipPlayable*>& playables)
{
    playables.push_back(this);
    AnimationPlayable::CollectAnimationClipPlayables(playables);
}

void AnimationClipPlayable::AddObjectUsers(ObjectLinkList& users)
{
    // Linked once, however many playables play the clip.
    if (AnimationClip* clip = GetClip(); clip != nullptr && !users.IsLinkedTo(clip->GetUsers()))
        clip->AddObjectUser(users);
    AnimationPlayable::AddObjectUsers(users);
}

// Appends the stretch of clip time whose events are due, given the playable's weight. A playable
// whose weight has just dropped to zero reports one last window, so events up to its end are not
// lost.
void AnimationClipPlayable::CollectClipEventInfos(dynamic_array<AnimationClipEventInfo>& infos, float w)
{
    AnimationClip* clip = GetClip();
    if (clip == nullptr || LiveConstant() == nullptr || !HasEvents(*clip))
        return;
    const bool becameActive = w > 0.0f && lastEventWeight == 0.0f;
    const bool becameInactive = w == 0.0f && lastEventWeight > 0.0f;
    // Stored before the return below, so the next call can tell a change of weight from a steady
    // one.
    lastEventWeight = w;
    if (!(w > 0.0f || becameInactive))
        return;

    AnimationClipEventInfo info;
    info.clip = clip;
    info.stateInfo = stateInfo;
    info.clipInfo = AnimatorClipInfo{clip->GetInstanceID(), w};
    // The state's speed multiplier counts only when transition timing is present.
    info.speed = speed * (transitionTiming != nullptr ? stateInfo.speedMultiplier : 1.0f);
    info.includeEnd = true;
    const float length = GetClipLength();
    // A length of zero is replaced by 1 so that the divisions below stay finite.
    const float L = length == 0.0f ? 1.0f : length;
    float previous = 0.0f;
    float current = 0.0f;
    // A non-negative eventPreviousTime supplies the window in normalized time; otherwise it is
    // worked out from the playable's own times.
    if (eventPreviousTime >= 0.0f)
    {
        previous = eventPreviousTime;
        current = eventCurrentTime;
    }
    else
    {
        previous = previousTime / L;
        current = float(GetTime()) / L;
    }
    const float cycle = m_ClipConstant->m_CycleOffset + cycleOffset;
    float previousLoops = 0.0f;
    float currentLoops = 0.0f;
    float windowStart = MapClipTime(*m_ClipConstant, loop, previous, cycle, speed, 0.0f, false, previousLoops);
    float windowEnd = MapClipTime(*m_ClipConstant, loop, current, cycle, speed, 0.0f, false, currentLoops);
    // Unrolls the loops so that the window runs in one direction. With length 2, a start of 1.8
    // after 0 loops and an end of 0.2 after 1 loop give an end of 2.2. Played backwards from 0.2
    // to 1.8 with one loop fewer, the end becomes -0.2.
    if (currentLoops > previousLoops && info.speed > 0.0f)
        windowEnd += length * (currentLoops - previousLoops);
    else if (currentLoops < previousLoops && info.speed < 0.0f)
        windowEnd -= length * (previousLoops - currentLoops);
    // Moves the start slightly against the playing direction, so an event exactly at the first
    // time lies inside the window.
    if (becameActive)
        windowStart -= std::copysign(0.000001f, info.speed);
    // A looping clip that is faded out by a transition must not report events past the
    // transition's end, so the window is cut there.
    if (becameInactive && loop && transitionTiming != nullptr)
    {
        float startLoops = 0.0f;
        const float start = MapClipTime(*m_ClipConstant, loop, transitionTiming->m_TransitionStartTime, cycle, speed,
            0.0f, false, startLoops);
        // A transition that begins exactly at a loop point maps to the clip's start although it
        // belongs to the end of the finished cycle. With start time 0 and length 2, a transition
        // at normalized time 1 maps to 0 after one loop, and k moves it to 2.
        const float k = (start == m_ClipConstant->m_StartTime && startLoops >= 1.0f) ? 1.0f : 0.0f;
        // A fixed duration is used as it is; otherwise it is a fraction of the length, so 0.25 of
        // a clip of length 2 lasts 0.5.
        const float duration = transitionTiming->m_TransitionFixedDuration
            ? transitionTiming->m_TransitionDurationValue
            : transitionTiming->m_TransitionDurationValue * length;
        float exit = start + length * k + duration;
        // Snaps rounding noise to the stop time, so the exact comparison with a whole number of
        // lengths below can succeed.
        if (std::fabs(exit - m_ClipConstant->m_StopTime) < 0.000001f)
            exit = m_ClipConstant->m_StopTime;
        if (windowEnd >= exit)
        {
            windowEnd = exit;
            float whole = 0.0f;
            // An exit at a whole multiple of the length falls on a loop boundary: exit 2 with
            // length 2 leaves no fraction, and the end point is then left out of the window.
            if (length > 0.0f && std::modf(exit / length, &whole) == 0.0f)
                info.includeEnd = false;
            // Keeps the start from lying past the shortened end.
            if (windowStart > exit)
                windowStart = exit;
        }
    }
    info.time = windowEnd;
    info.previousTime = windowStart;
    infos.push_back(info);
}

// Null until the scripting classes have been loaded.
ScriptingClassPtr AnimationClipPlayable::GetScriptClass() const
{
    const AnimationScriptingClasses* classes = GetLoadedAnimationScriptingClasses();
    return classes != nullptr ? classes->animationClipPlayable : nullptr;
}

bool AnimationClipPlayable::IsOfType(ScriptingClassPtr klass) const
{
    // The null test matters because GetScriptClass can return null, and a null class would then
    // compare equal.
    return klass != nullptr && (klass == GetScriptClass() || AnimationPlayable::IsOfType(klass));
}
