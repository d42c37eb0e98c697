/*
 * Creates, frees and copies the record that playables write their results into. The record, its
 * arrays and its pose come from one allocator supplied by the caller, and the same one must be
 * given to destroy them. Copying fills the destination's own memory instead of sharing pointers.
 */
#include "Modules/Animation/Director/AnimationPlayableEvaluation.h"

#include <new>

#include "Modules/Animation/kinetra/HumanPose.h"

AnimationPlayableEvaluationOutput* CreateAnimationPlayableEvaluationOutput(
    const AnimationPlayableEvaluationConstant& constant, RuntimeBaseAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(AnimationPlayableEvaluationOutput),
        alignof(AnimationPlayableEvaluationOutput));
    // Only a failure to allocate the record itself gives null. When an array or the pose cannot be
    // allocated, the record is still returned with that pointer null, so users must test each one.
    if (memory == nullptr)
        return nullptr;
    AnimationPlayableEvaluationOutput* output = new (memory) AnimationPlayableEvaluationOutput();
    output->values = kinetra::CreateValueArray(constant.valueConstant, allocator);
    output->mask = kinetra::CreateValueArrayMask(constant.valueConstant, allocator);
    if (constant.defaultValues != nullptr && output->values != nullptr)
        kinetra::ValueArrayCopy(*constant.defaultValues, *output->values);
    if (output->mask != nullptr)
        kinetra::ClearValueArrayMask(*output->mask);
    if (constant.isHuman)
    {
        void* pose = allocator.Allocate(sizeof(kinetra::human::HumanPose), alignof(kinetra::human::HumanPose));
        if (pose != nullptr)
        {
            output->humanPose = new (pose) kinetra::human::HumanPose();
            kinetra::human::HumanPoseDefault(*output->humanPose);
        }
    }
    return output;
}

void DestroyAnimationPlayableEvaluationOutput(AnimationPlayableEvaluationOutput* output,
    RuntimeBaseAllocator& allocator)
{
    if (output == nullptr)
        return;
    // The members go first because their pointers live in the record. No destructor is called
    // here, so neither the record nor the pose may come to own other memory.
    kinetra::DestroyValueArray(output->values, allocator);
    kinetra::DestroyValueArrayMask(output->mask, allocator);
    allocator.Deallocate(output->humanPose);
    allocator.Deallocate(output);
}

void CopyAnimationPlayableEvaluationOutput(const AnimationPlayableEvaluationOutput& source,
    AnimationPlayableEvaluationOutput& destination)
{
    if (source.values != nullptr && destination.values != nullptr)
        kinetra::ValueArrayCopy(*source.values, *destination.values);
    if (source.mask != nullptr && destination.mask != nullptr)
        kinetra::CopyValueArrayMask(*source.mask, *destination.mask);
    destination.motion = source.motion;
    if (source.humanPose != nullptr && destination.humanPose != nullptr)
        *destination.humanPose = *source.humanPose;
    // The flags are copied even where the pose was skipped, so humanPoseWritten alone does not
    // prove that the destination has a pose.
    destination.motionWritten = source.motionWritten;
    destination.humanPoseWritten = source.humanPoseWritten;
    destination.footIKRequested = source.footIKRequested;
    destination.ikPassRequested = source.ikPassRequested;
}
