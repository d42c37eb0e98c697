// The values a controller's clips animate, gathered into one layout: unique bindings sorted and
// classified (floats, integers, object references, transform positions, rotations and scales),
// per-clip curve maps into that layout, and the values of transform curves no clip changes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Modules/Animation/AnimatorCurveBindings.h"
#include "Modules/Animation/kinetra/ClipValues.h"
#include "Runtime/Animation/AnimationBinding.h"

class AnimationClip;
template<class T>
class PPtr;

struct AnimationSetBindings
{
    size_t floatBindingsSize = 0;
    GenericBinding* floatBindings = nullptr;
    size_t intBindingsSize = 0;
    GenericBinding* intBindings = nullptr;
    size_t pptrBindingsSize = 0;
    GenericBinding* pptrBindings = nullptr;
    // Leading transform bindings that some clip animates; the rest are constant.
    int64_t transformBindingsNonConstantSize = 0;
    size_t transformBindingsSize = 0;
    animator::TransformBinding* transformBindings = nullptr;
    // 3 or 4 floats per constant transform binding, in their order.
    size_t constantCurveValueCount = 0;
    float* constantCurveValues = nullptr;
    // Entry i holds clip i; `first` is the "GravityWeight" float index (-1 for none), `second` the
    // byte stride of the object tables, `flag` whether any clip has motion or root curves.
    kinetra::clip::AnimationSetBindings* animationSet = nullptr;
};

enum AnimationSetBindingKind : int32_t
{
    kSetBindingFloat = 1,
    kSetBindingInt = 3,
    kSetBindingPosition = 6,
    kSetBindingRotation = 7,
    kSetBindingScale = 8,
    kSetBindingNone = 10,
};

// Entries of clips may be null. Every block of the result comes from the allocator.
AnimationSetBindings* CreateAnimationSetBindings(AnimationClip* const* clips, size_t count,
    RuntimeBaseAllocator& allocator);
// Clips that do not exist give null entries.
AnimationSetBindings* CreateAnimationSetBindings(const PPtr<AnimationClip>* clips, size_t count,
    RuntimeBaseAllocator& allocator);
void DestroyAnimationSetBindings(AnimationSetBindings* bindings, RuntimeBaseAllocator& allocator);

bool IsTransformBinding(const GenericBinding& binding);
// 3 for positions, scales and Euler rotations (attributes 1, 3, 4), 4 for quaternions, 1 otherwise.
int32_t TransformBindingValueCount(uint32_t attribute);
// TransformBindingValueCount for a transform binding, 1 for any other.
int32_t BindingValueCount(const GenericBinding& binding);

// The animator's view of the same lists.
animator::ClipBindingSet GetClipBindingSet(const AnimationSetBindings& bindings);
