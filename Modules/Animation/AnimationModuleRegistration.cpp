#include "Modules/Animation/AnimationModuleRegistration.h"

#include "Modules/Animation/AnimationManager.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/Animation/RendererMaterialAnimationBinding.h"
#include "Modules/Animation/SpriteRendererAnimationBinding.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Modules/ModuleRegistry.h"

namespace
{
    // Forwards the registrations of other areas to the binding cache.
    class KinetraAnimationModule : public KinetraAnimation
    {
    public:
        void RegisterBinding(const ClassDescriptor* type, int32_t bindingType, IAnimationBinding* binding) override
        {
            if (GenericAnimationBindingCache* cache = GetGenericAnimationBindingCache())
                cache->RegisterIAnimationBinding(type, bindingType, binding);
        }
    };

    bool s_AnimationModuleInitialized = false;
    KinetraAnimationModule* s_KinetraAnimation = nullptr;

    void ClearScriptBindingTablesOnDomainUnload()
    {
        if (GenericAnimationBindingCache* cache = GetGenericAnimationBindingCache())
            cache->ClearScriptBindingTables();
    }

    void AnimationModuleStaticInitialize() {}

    void RegisterAnimationModule(ModuleRegistry& registry)
    {
        registry.staticCallbacks.Register(&AnimationModuleStaticInitialize);
        registry.initializeCallbacks.Register(&AnimationModule::Initialize);
        registry.cleanupCallbacks.Register(&AnimationModule::Cleanup);
    }

    StaticModuleRegistration s_AnimationModuleRegistration("Animation", &RegisterAnimationModule);
}

namespace AnimationModule
{
    void Initialize()
    {
        if (s_AnimationModuleInitialized)
            return;
        s_AnimationModuleInitialized = true;
        InitializeGenericAnimationBindingCache();
        InitializeAnimationManager();
        GlobalCallbacks::Get().beforeDomainUnload.Register(&ClearScriptBindingTablesOnDomainUnload);
        s_KinetraAnimation = LUDEX_NEW(KinetraAnimationModule, kMemAnimation)();
        SetKinetraAnimation(s_KinetraAnimation);
        SpriteRendererAnimationBinding::Initialize();
        RendererMaterialAnimationBinding::Initialize();
    }

    void Cleanup()
    {
        if (!s_AnimationModuleInitialized)
            return;
        s_AnimationModuleInitialized = false;
        CleanupAnimationManager();
        SetKinetraAnimation(nullptr);
        LUDEX_DELETE(s_KinetraAnimation, kMemAnimation);
        s_KinetraAnimation = nullptr;
        GlobalCallbacks::Get().beforeDomainUnload.Unregister(&ClearScriptBindingTablesOnDomainUnload);
        // The cache goes first: it holds the module's providers.
        CleanupGenericAnimationBindingCache();
        SpriteRendererAnimationBinding::Cleanup();
        RendererMaterialAnimationBinding::Cleanup();
    }

    bool IsInitialized()
    {
        return s_AnimationModuleInitialized;
    }
}
