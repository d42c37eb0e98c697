// A controller that plays another controller, its base, with some of the base's clips replaced.
// Everything but the clip list (the compiled tree, names, behaviours) comes from the base.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Modules/Animation/RuntimeAnimatorController.h"
#include "Modules/Animation/kinetra/memory/Allocators.h"
#include "Runtime/BaseClasses/ObjectLinkList.h"

class AnimatorOverrideController : public RuntimeAnimatorController
{
    LUDEX_DECLARE_OBJECT(AnimatorOverrideController, RuntimeAnimatorController)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    typedef std::vector<AnimationClipOverride> OverrideClips;

    AnimatorOverrideController(MemLabelId label, ObjectCreationMode mode);
    ~AnimatorOverrideController() override;

    static void InitializeClass();

    void AwakeFromLoad(int32_t awakeMode) override;
    void WillDestroy() override;
    void CheckConsistency() override {}

    RuntimeAnimatorController* GetController() const;
    // Links with the new base; the caches and bindings are rebuilt.
    void SetController(RuntimeAnimatorController* controller);
    OverrideClips& GetClips() { return m_Clips; }

    const kinetra::controller::ControllerConstant* GetControllerConstant(bool build = false) const override;
    // Built on first use from the effective clip list.
    const AnimationSetBindings* GetAnimationSetBindings() const override;
    std::string StringFromID(uint32_t id) const override;
    bool GetMultiThreadedStateMachine() const override;
    void GetBehaviours(dynamic_array<int32_t>& ids) const override;
    const StateMachineBehaviourVectorDescription* GetBehaviourVectorDescription() const override;
    // The base's clip list with every overridden clip replaced; same length and order.
    ClipReferences GetAnimationClips() const override;
    // For each distinct base clip (ascending ID), the clip that overrides it, or none.
    ClipReferences GetDependencyClips() const override;
    const std::vector<AnimationClipOverride>* GetOverrideClips() const override { return &m_Clips; }

    // The base's distinct clip IDs, ascending.
    const std::vector<int32_t>& GetBaseClipIDs() const;
    void BuildClipBindings();
    // Tells the listeners, empties both caches and destroys the bindings.
    void ClearCaches(int32_t event);

    // Handler of the base's and the clips' change messages.
    void OnBaseOrClipModified();

private:
    static constexpr int32_t kMaxOverrideDepth = 64;

    RuntimeAnimatorController* ResolveController() const;
    void DestroyClipBindings();
    // The clip the pair list plays for base clip `id`.
    int32_t EffectiveClipID(int32_t id) const;

    PPtr<RuntimeAnimatorController> m_Controller;
    OverrideClips m_Clips;

    AnimationSetBindings* m_ClipBindings = nullptr;
    kinetra::memory::HeapAllocator m_BindingAllocator;
    ObjectLinkList m_BaseUser;
    mutable std::vector<int32_t> m_BaseClipsCache;
    mutable std::vector<int32_t> m_EffectiveClipsCache;
};
