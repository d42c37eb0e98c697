// The animation module's services for code that must not link against the module: skeleton bone
// maps, binding providers, the animator's job fence and animated script properties. The module
// installs one object at start-up; until then (and after its clean-up) the getter answers a
// do-nothing object, which says so through IsRegistered, so callers skip their animation work
// without a null check.
#pragma once

#include <cstdint>

class Animator;
class IAnimationBinding;
class Object;
struct ClassDescriptor;
struct JobFence;
struct ScriptingObject;

// Drives fields of a managed object from curves; bindings hold byte offsets, so the object's
// address is passed anew on every evaluation.
class IAnimatedPropertyEvaluator
{
public:
    IAnimatedPropertyEvaluator() = default;
    IAnimatedPropertyEvaluator(const IAnimatedPropertyEvaluator&) = delete;
    IAnimatedPropertyEvaluator& operator=(const IAnimatedPropertyEvaluator&) = delete;
    virtual ~IAnimatedPropertyEvaluator() {}
    // Nothing when base is null.
    virtual void Evaluate(void* base, float time) = 0;
};

class IAnimation
{
public:
    IAnimation() = default;
    IAnimation(const IAnimation&) = delete;
    IAnimation& operator=(const IAnimation&) = delete;

    // False for the do-nothing object that stands in while the module is absent.
    virtual bool IsRegistered() const { return true; }

    // For each bone path hash, the index of the animator's skeleton node with that ID (-1 for
    // none, which ends the mapping). False for an animator with a transform hierarchy (nothing
    // written), without an avatar skeleton, or when a bone is missing (logged).
    virtual bool MapBonesToSkeleton(Animator& animator, const uint32_t* boneHashes, int32_t count,
        int16_t* outIndices) = 0;
    // Registers a provider of animated properties of a class under a custom binding type.
    virtual void RegisterAnimationBinding(const ClassDescriptor* type, int32_t customType,
        IAnimationBinding* binding) = 0;
    // The fence of the animator's scheduled work.
    virtual JobFence* GetAnimatorJobFence(Animator& animator) = 0;
    // An evaluator of the float curves of an animation clip bound to the target's fields; null
    // for any other object.
    virtual IAnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(Object* object, ScriptingObject* target) = 0;
    // Destroys the evaluator in the slot and nulls the slot; a null slot is only cleared.
    virtual void DestroyAnimatedPropertyEvaluator(IAnimatedPropertyEvaluator*& slot) = 0;
    virtual ~IAnimation() {}
};

IAnimation& GetAnimationModule();
// Installs the module's object; null puts the do-nothing one back.
void SetAnimationModule(IAnimation* module);
