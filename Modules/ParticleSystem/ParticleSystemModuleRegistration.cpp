// Registration of the particle module: start-up installs the module's object and the player-loop
// steps, shut-down removes them.
#include "Modules/ParticleSystem/ParticleSystemModuleRegistration.h"

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemAnimationBinding.h"
#include "Modules/ParticleSystem/ParticleSystemGeometryJob.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Public/ParticleSystemModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameObjects/ComponentRequirement.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // Ties the particle system into the engine's start-up, player loop and shut-down. A static
    // registration object carries RegisterParticleSystemModule, which lists the module's classes
    // and stores the start and stop functions as callbacks. Starting creates the module object,
    // publishes it and hooks the update steps and global events; stopping takes these back. A
    // started flag shared by the two makes repeated calls harmless.
    class ParticlesModule : public IParticleSystem
    {
    public:
        void SyncAllSystems() override { ParticleSystem::SyncAllSystems(); }
    };

    bool g_ParticleModuleStarted = false;
    // Owned here: set by the start function, deleted and nulled by the stop function, and null
    // between runs.
    ParticlesModule* g_ParticlesModule = nullptr;

    void StaticInitializeParticleModule() {}

    // Systems of a scene just loaded are stepped once at once.
    void StepParticleSystemsAfterSceneLoad()
    {
        // The player loop calls these two halves from separate slots; here they run back to back,
        // in the same begin-then-end order.
        ParticleSystem::BeginUpdateAll();
        ParticleSystem::EndUpdateAll();
    }

    // What the module's components need beside them on a game object.
    const ComponentRequirementList& GetParticleSystemComponentRequirementList()
    {
        // Static because the list below keeps a pointer to these rows and is itself returned by
        // reference. The row count comes from sizeof, so an added row is counted without another
        // edit.
        static const ClassDescriptor* const pairs[][2] = {
            {TypeOf<ParticleSystem>(), TypeOf<Transform>()},
            {TypeOf<ParticleSystemRenderer>(), TypeOf<Transform>()},
            {TypeOf<ParticleSystemRenderer>(), TypeOf<Transform>()},
        };
        static const ComponentRequirementList list = {pairs, sizeof(pairs) / sizeof(pairs[0])};
        return list;
    }

    // The module's classes, each paired with the transform class; the registry only keeps the list.
    const ClassDescriptor* s_ParticleSystemModuleClassList[4] = {};

    void RegisterParticleSystemModule(ModuleRegistry& registry)
    {
        // Filled in pairs, a module class at each even index and Transform after it. The array has
        // static storage, so the pointer given to the registry stays valid.
        s_ParticleSystemModuleClassList[0] = TypeOf<ParticleSystem>();
        s_ParticleSystemModuleClassList[1] = TypeOf<Transform>();
        s_ParticleSystemModuleClassList[2] = TypeOf<ParticleSystemRenderer>();
        s_ParticleSystemModuleClassList[3] = TypeOf<Transform>();
        registry.classLists.push_back(s_ParticleSystemModuleClassList);
        RegisterComponentRequirementList(GetParticleSystemComponentRequirementList());
        registry.staticCallbacks.Register(&StaticInitializeParticleModule);
        // Only stores the function; the module is not started until the registry runs its
        // initialize callbacks.
        registry.initializeCallbacks.Register(&StartParticleSystemModule);
        registry.cleanupCallbacks.Register(&StopParticleSystemModule);
    }

    // A namespace-scope object, so registration needs no explicit call from elsewhere.
    StaticModuleRegistration s_ParticleSystemModule("ParticleSystem", &RegisterParticleSystemModule);
}

void StartParticleSystemModule()
{
    // A second start would otherwise allocate another module object, lose the pointer to the first
    // and register the callbacks again.
    if (g_ParticleModuleStarted)
        return;
    g_ParticleModuleStarted = true;
    g_ParticlesModule = LUDEX_NEW(ParticlesModule, kMemParticles)();
    SetParticleSystemModule(g_ParticlesModule);
    InitializeParticleSystemAnimationBinding();
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    loop.slots[PlayerLoopCallbacks::kPreLateUpdateParticleSystemBeginUpdateAll] = &ParticleSystem::BeginUpdateAll;
    loop.slots[PlayerLoopCallbacks::kPostLateUpdateParticleSystemEndUpdateAll] = &ParticleSystem::EndUpdateAll;
    // Only the end step is given this word; the stop function resets it with null.
    SetPlayerLoopHasWork(PlayerLoopCallbacks::kPostLateUpdateParticleSystemEndUpdateAll,
        ParticleSystem::GetAnySystemListedWord());
    // The stop function must unregister the same three function pointers, so a callback added here
    // needs its counterpart there.
    GlobalCallbacks::Get().levelLoaded.Register(&StepParticleSystemsAfterSceneLoad);
    GlobalCallbacks::Get().lightCulling.Register(&CollectParticleSystemLights);
    GlobalCallbacks::Get().willDestroyGfxDevice.Register(&ParticleGeometryBufferPool::ReleaseBeforeDeviceDestroy);
}

void StopParticleSystemModule()
{
    // Covers a stop without a start as well as a repeated stop. Clearing the flag below lets a
    // later start set everything up again.
    if (!g_ParticleModuleStarted)
        return;
    g_ParticleModuleStarted = false;
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    // The loop slots and event callbacks are detached before the bindings and the module object
    // are torn down, so neither can call into a half-removed module.
    loop.slots[PlayerLoopCallbacks::kPreLateUpdateParticleSystemBeginUpdateAll] = nullptr;
    loop.slots[PlayerLoopCallbacks::kPostLateUpdateParticleSystemEndUpdateAll] = nullptr;
    SetPlayerLoopHasWork(PlayerLoopCallbacks::kPostLateUpdateParticleSystemEndUpdateAll, nullptr);
    GlobalCallbacks::Get().levelLoaded.Unregister(&StepParticleSystemsAfterSceneLoad);
    GlobalCallbacks::Get().lightCulling.Unregister(&CollectParticleSystemLights);
    GlobalCallbacks::Get().willDestroyGfxDevice.Unregister(&ParticleGeometryBufferPool::ReleaseBeforeDeviceDestroy);
    CleanupParticleSystemAnimationBinding();
    // Withdraws the published pointer before the delete, so it never refers to a destroyed object.
    // The delete uses the same memory label as the allocation.
    SetParticleSystemModule(nullptr);
    LUDEX_DELETE(g_ParticlesModule, kMemParticles);
    g_ParticlesModule = nullptr;
}
