#include "Modules/Animation/Director/AnimationPlayableEvaluation.h"

#include <new>

AnimationPlayableEvaluationOutput* CreateAnimationPlayableEvaluationOutput(
    const AnimationPlayableEvaluationConstant& constant, RuntimeBaseAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(AnimationPlayableEvaluationOutput),
        alignof(AnimationPlayableEvaluationOutput));
    if (memory == nullptr)
        return nullptr;
    AnimationPlayableEvaluationOutput* output = new (memory) AnimationPlayableEvaluationOutput();
    output->values = kinetra::CreateValueArray(constant.valueConstant, allocator);
    output->mask = kinetra::CreateValueArrayMask(constant.valueConstant, allocator);
    if (constant.defaultValues != nullptr && output->values != nullptr)
        kinetra::ValueArrayCopy(*constant.defaultValues, *output->values);
    if (output->mask != nullptr)
        kinetra::ClearValueArrayMask(*output->mask);
    return output;
}

void DestroyAnimationPlayableEvaluationOutput(AnimationPlayableEvaluationOutput* output,
    RuntimeBaseAllocator& allocator)
{
    if (output == nullptr)
        return;
    kinetra::DestroyValueArray(output->values, allocator);
    kinetra::DestroyValueArrayMask(output->mask, allocator);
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
    destination.motionWritten = source.motionWritten;
    destination.humanPoseWritten = source.humanPoseWritten;
    destination.footIKRequested = source.footIKRequested;
    destination.ikPassRequested = source.ikPassRequested;
}
