/*
 * Connects the animation module to the engine's start-up and shutdown. A static registration
 * object names the function that gives the registry the module's class list and its callbacks.
 * Initialize then creates the module's caches and managers and installs its hooks, and Cleanup
 * removes them. One flag guards both, so repeated calls do nothing and Initialize can run in full
 * again after Cleanup. In between, OnScriptCacheCreated marks script classes as their caches are
 * made.
 */
#include "Modules/Animation/AnimationModuleRegistration.h"

#include "Modules/Animation/Animation.h"
#include "Modules/Animation/AnimationBinder.h"
#include "Modules/Animation/AnimationClip/AnimationClip.h"
#include "Modules/Animation/AnimationManager.h"
#include "Modules/Animation/AnimationScriptingClassesAccess.h"
#include "Modules/Animation/AnimationState.h"
#include "Modules/Animation/Animator.h"
#include "Modules/Animation/AnimatorController/AnimatorController.h"
#include "Modules/Animation/AnimatorController/AnimatorOverrideController.h"
#include "Modules/Animation/AnimatorSkinMatrices.h"
#include "Modules/Animation/Constraints/ConstraintManager.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/Animation/KinetraAnimation.h"
#include "Modules/Animation/RendererMaterialAnimationBinding.h"
#include "Modules/Animation/SpriteRendererAnimationBinding.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Transform/Transform.h"
#include "artifacts/iOS/codegenerator/AnimationScriptingClasses.h"

namespace
{
    bool s_AnimationModuleInitialized = false;
    KinetraAnimation* s_KinetraAnimation = nullptr;

    void ClearScriptBindingTablesOnDomainUnload()
    {
        // The cache may not exist at this point. If it does, only its script binding tables are
        // cleared and the cache itself stays.
        if (GenericAnimationBindingCache* cache = GetGenericAnimationBindingCache())
            cache->ClearScriptBindingTables();
    }

    void AnimationModuleStaticInitialize() {}

    // The module's classes, each paired with the transform class; the registry only keeps the list.
    const ClassDescriptor* s_AnimationModuleClassList[15] = {};

    void RegisterModule_Animation(ModuleRegistry& registry)
    {
        const ClassDescriptor* const classes[7] = {TypeOf<Animator>(), TypeOf<RuntimeAnimatorController>(),
            TypeOf<AnimatorController>(), TypeOf<AnimatorOverrideController>(), TypeOf<Motion>(),
            TypeOf<AnimationClip>(), TypeOf<Animation>()};
        // Class i goes to index 2 * i and the transform class to the index after it: for i = 1,
        // RuntimeAnimatorController is at 2 and Transform at 3. The seven pairs fill 0 to 13, and
        // the last of the 15 entries stays null. A new class needs a larger array, a larger list
        // and a higher loop limit.
        for (int32_t i = 0; i < 7; ++i)
        {
            s_AnimationModuleClassList[2 * i] = classes[i];
            s_AnimationModuleClassList[2 * i + 1] = TypeOf<Transform>();
        }
        registry.classLists.push_back(s_AnimationModuleClassList);
        // The engine's start-up runs the initialise list (the static list is kept but never run), so
        // the module's set-up goes there.
        registry.staticCallbacks.Register(&AnimationModuleStaticInitialize);
        registry.initializeCallbacks.Register(&AnimationModule::Initialize);
        registry.cleanupCallbacks.Register(&AnimationModule::Cleanup);
    }

    // Constructed with the program's static objects, before Initialize is called through the
    // registry.
    StaticModuleRegistration s_AnimationModuleRegistration("Animation", &RegisterModule_Animation);
}

namespace AnimationModule
{
    void Initialize()
    {
        if (s_AnimationModuleInitialized)
            return;
        // Set before the work starts, so IsInitialized already returns true while the steps below
        // run.
        s_AnimationModuleInitialized = true;
        InitializeGenericAnimationBindingCache();
        InitializeAnimationBinder();
        // Lets clips reach AnimationState through a function pointer. Cleanup sets it back to
        // null.
        AnimationClip::SetLegacyClipHook(&AnimationState::OnClipModified);
        InitializeAnimationManager();
        CreateConstraintManager();
        GlobalCallbacks::Get().beforeDomainUnload.Register(&ClearScriptBindingTablesOnDomainUnload);
        SetAnimatorSkinMatricesHook(&CalculateAnimatorSkinMatrices);
        s_KinetraAnimation = LUDEX_NEW(KinetraAnimation, kMemAnimation)();
        // The engine gets a bare pointer to an object that this code owns, so Cleanup must
        // withdraw it before deleting the object.
        SetAnimationModule(s_KinetraAnimation);
        GetScriptCacheCreatedCallbacks().Register(&OnScriptCacheCreated);
        SpriteRendererAnimationBinding::Initialize();
        RendererMaterialAnimationBinding::Initialize();
    }

    void Cleanup()
    {
        // Without an earlier Initialize there is nothing to undo. Otherwise each step of
        // Initialize has its counterpart below, though not in strict reverse order. A step added
        // there needs one here too.
        if (!s_AnimationModuleInitialized)
            return;
        s_AnimationModuleInitialized = false;
        // Deleting the manager also takes its step function out of the player loop, so no legacy
        // update can run during the rest of the clean-up.
        CleanupAnimationManager();
        DestroyConstraintManager();
        GetScriptCacheCreatedCallbacks().Unregister(&OnScriptCacheCreated);
        SetAnimatorSkinMatricesHook(nullptr);
        SetAnimationModule(nullptr);
        LUDEX_DELETE(s_KinetraAnimation, kMemAnimation);
        s_KinetraAnimation = nullptr;
        GlobalCallbacks::Get().beforeDomainUnload.Unregister(&ClearScriptBindingTablesOnDomainUnload);
        // The cache goes first: it holds the module's providers.
        AnimationClip::SetLegacyClipHook(nullptr);
        CleanupAnimationBinder();
        CleanupGenericAnimationBindingCache();
        SpriteRendererAnimationBinding::Cleanup();
        RendererMaterialAnimationBinding::Cleanup();
    }

    bool IsInitialized()
    {
        return s_AnimationModuleInitialized;
    }

    void OnScriptCacheCreated(MonoScriptCache* cache)
    {
        // Without a class there is nothing to test, and the flags keep their values. The same
        // holds when the animation classes are not loaded.
        if (cache == nullptr || cache->klass == nullptr)
            return;
        const AnimationScriptingClasses* classes = GetLoadedAnimationScriptingClasses();
        if (classes == nullptr)
            return;
        ScriptingClassPtr behaviour = classes->stateMachineBehaviour;
        ScriptingClassPtr shared = classes->sharedBetweenAnimatorsAttribute;
        // Only classes derived from the state machine behaviour count, not that class itself. If
        // the class was not found, the flag becomes false.
        cache->isStateMachineBehaviour = behaviour != nullptr && cache->klass != behaviour &&
            ScriptingApi::ClassIsSubclassOf(cache->klass, behaviour);
        // Looks for the attribute on any script class, whether or not it is a state machine
        // behaviour.
        cache->sharedBetweenAnimators = shared != nullptr && ScriptingApi::ClassHasAttribute(cache->klass, shared);
    }
}
