// The records an animator hands down a playable tree each frame: the binding layout and defaults
// it bound (read only), the per-pass input (requests, masks, the lower layers' values) and the
// output the playables write (values with their written flags and the animator's requests).
#pragma once

#include <cstdint>

#include "Modules/Animation/kinetra/ClipValues.h"
#include "Modules/Animation/kinetra/ControllerConstant.h"
#include "Modules/Animation/kinetra/MuscleClipMotion.h"
#include "Modules/Animation/kinetra/ValueArray.h"
#include "Runtime/Animation/AnimationBinding.h"

namespace kinetra
{
    namespace animation
    {
        struct AvatarConstant;
    }
}

struct AnimationPlayableEvaluationConstant
{
    // The rig, and one record of value indices per avatar node (null when not bound per node).
    const kinetra::animation::AvatarConstant* avatar = nullptr;
    const kinetra::clip::TransformValueIndices* nodeIndices = nullptr;
    // The bound values' layout: m_ID is the path hash of transform values.
    const kinetra::ValueArrayConstant* valueConstant = nullptr;
    const kinetra::ValueArray* defaultValues = nullptr;
    // One entry per bound clip; an entry's userData is its AnimationClip.
    const kinetra::clip::AnimationSetBindings* clipBindings = nullptr;
    // Per entry of clipBindings, the bound curve count (used when bindingSizedClipMemory).
    const int32_t* clipBindingCurveCounts = nullptr;
    // The bound float values' bindings, in value order.
    const GenericBinding* floatBindings = nullptr;
    size_t floatBindingCount = 0;
    // The bound integer values' bindings, then the object references', in value order.
    const GenericBinding* intBindings = nullptr;
    size_t intBindingCount = 0;
    const GenericBinding* pptrBindings = nullptr;
    size_t pptrBindingCount = 0;
    int32_t rootPositionIndex = -1;
    int32_t rootRotationIndex = -1;
    int32_t rootScaleIndex = -1;
    int32_t gravityWeightIndex = -1;
    bool hasRootTransform = false;
    bool isHuman = false;
    bool bindingSizedClipMemory = false;
    bool skipSecondaryHumanPose = false;
};

struct AnimationPlayableEvaluationInput
{
    bool valuesRequested = false;
    kinetra::ValueArrayMask* requestedMask = nullptr;
    int32_t targetIndex = -1;
    float targetNormalizedTime = 0.0f;
    bool additive = false;
    uint32_t humanMask[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    bool rootMotionApplied = false;
    bool writeRoot = false;
    // Null: the constant's defaults.
    const kinetra::ValueArray* defaultValuesOverride = nullptr;
    // The values of the layers below; null at the bottom.
    const kinetra::ValueArray* lowerLayerValues = nullptr;
    int32_t blendMode = 0;
};

struct AnimationPlayableEvaluationOutput
{
    kinetra::ValueArray* values = nullptr;
    kinetra::ValueArrayMask* mask = nullptr;
    // Root motion of the step: deltas, the feet and the root pose; identity until a clip writes it.
    kinetra::clip::MotionOutput motion;
    // Humanoid animators only.
    kinetra::human::HumanPose* humanPose = nullptr;
    bool motionWritten = false;
    bool humanPoseWritten = false;
    // Requests that leaves raise and mixers pass up.
    bool footIKRequested = false;
    bool ikPassRequested = false;
};

// Values from the layout set to the constant's defaults (when there are any), nothing flagged written;
// a default human pose for a humanoid constant.
AnimationPlayableEvaluationOutput* CreateAnimationPlayableEvaluationOutput(
    const AnimationPlayableEvaluationConstant& constant, RuntimeBaseAllocator& allocator);
void DestroyAnimationPlayableEvaluationOutput(AnimationPlayableEvaluationOutput* output,
    RuntimeBaseAllocator& allocator);
// Values, flags, motion, the human pose (when both have one) and requests.
void CopyAnimationPlayableEvaluationOutput(const AnimationPlayableEvaluationOutput& source,
    AnimationPlayableEvaluationOutput& destination);

inline kinetra::controller::HumanPoseMask ToHumanPoseMask(const uint32_t words[3])
{
    kinetra::controller::HumanPoseMask mask;
    mask.word0 = words[0];
    mask.word1 = words[1];
    mask.word2 = words[2];
    return mask;
}

inline const kinetra::ValueArray* GetDefaultSource(const AnimationPlayableEvaluationConstant& constant,
    const AnimationPlayableEvaluationInput& input)
{
    return input.defaultValuesOverride != nullptr ? input.defaultValuesOverride : constant.defaultValues;
}
