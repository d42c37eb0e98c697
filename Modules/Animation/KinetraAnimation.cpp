/*
 * Mostly a thin layer that forwards to the animator, the generic binding cache and the property
 * builder; mapping bones onto an avatar's skeleton is the one piece of logic of its own. It keeps
 * no state, so each call depends on its arguments and on the cache's lifetime.
 */
#include "Modules/Animation/KinetraAnimation.h"

#include "Modules/Animation/AnimatedPropertyBuilder.h"
#include "Modules/Animation/Animator.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/Animation/kinetra/AvatarConstant.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"

// Looks up each bone hash linearly in the skeleton's node IDs, the first match winning. On a
// mismatch it stops at once: entries before the failing bone are valid, the failing one is -1 and
// later ones are untouched, so callers can use the output only after true.
bool KinetraAnimation::MapBonesToSkeleton(Animator& animator, const uint32_t* boneHashes, int32_t count,
    int16_t* outIndices)
{
    if (animator.GetHasTransformHierarchy())
        return false;
    if (!animator.IsInitialized())
        animator.EnsureInitialized();
    const kinetra::animation::AvatarConstant* avatar = animator.GetAvatarConstant();
    const kinetra::skeleton::Skeleton* skeleton = avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
    if (skeleton == nullptr)
        return false;
    const uint32_t* ids = skeleton->m_NodeIDArray.Get();
    for (int32_t i = 0; i < count; ++i)
    {
        int16_t index = -1;
        for (uint32_t n = 0; ids != nullptr && n < skeleton->m_NodeCount; ++n)
            if (ids[n] == boneHashes[i])
            {
                index = int16_t(n);
                break;
            }
        outIndices[i] = index;
        if (index != -1)
            continue;
        Object* avatarObject = animator.GetAvatar();
        LUDEX_LOG_ERROR_OBJECT(animator.GetInstanceID(),
            "The input bones do not match the skeleton of the Avatar(%s).\nPlease check if the Avatar is generated "
            "in optimized mode, or if the Avatar is valid for the attached SkinnedMeshRenderer.",
            avatarObject != nullptr ? avatarObject->GetName() : "NULL");
        return false;
    }
    return true;
}

void KinetraAnimation::RegisterAnimationBinding(const ClassDescriptor* type, int32_t customType,
    IAnimationBinding* binding)
{
    // Outside the cache's lifetime the registration is dropped silently and is not replayed later.
    if (GenericAnimationBindingCache* cache = GetGenericAnimationBindingCache())
        cache->RegisterIAnimationBinding(type, customType, binding);
}

JobFence* KinetraAnimation::GetAnimatorJobFence(Animator& animator)
{
    return &animator.GetJobFence();
}

IAnimatedPropertyEvaluator* KinetraAnimation::CreateAnimatedPropertyEvaluator(Object* object, ScriptingObject* target)
{
    // A null object, or one that is not a clip, still creates an evaluator request, with null
    // curves.
    AnimationClip* clip = object != nullptr ? dynamic_ludex_cast<AnimationClip>(object) : nullptr;
    return AnimatedPropertyBuilder::Create(clip != nullptr ? &clip->GetFloatCurves() : nullptr, target);
}

void KinetraAnimation::DestroyAnimatedPropertyEvaluator(IAnimatedPropertyEvaluator*& slot)
{
    // The slot is cleared through the reference, so a second call on it does nothing.
    if (slot != nullptr)
        LUDEX_DELETE(slot, kMemAnimation);
    slot = nullptr;
}
