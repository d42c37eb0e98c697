/*
 * Hands out and takes back world handles through m_Worlds, and ties the life of a single
 * PhysicsModule to the module registry, whose callbacks create and delete it.
 */
#include "Modules/Physics/PhysicsModule.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Modules/ModuleRegistry.h"

int32_t PhysicsModule::GetDefaultPhysicsSceneHandle() { return PhysicsWorldHandles::kDefaultWorld; }
int32_t PhysicsModule::CreatePhysicsScene() { return m_Worlds.Create(); }
bool PhysicsModule::DestroyPhysicsScene(int32_t handle) { return m_Worlds.Destroy(handle); }
int PhysicsModule::GetPhysicsSceneCount() { return m_Worlds.Count(); }

void CreatePhysicsModule()
{
    if (!GetPhysicsModule())
        SetPhysicsModule(LUDEX_NEW(PhysicsModule, kMemPhysics)());
}

void DestroyPhysicsModule()
{
    IPhysics* module = GetPhysicsModule();
    // The global pointer is cleared before the delete, so nothing can fetch the module while it is
    // being destroyed.
    SetPhysicsModule(nullptr);
    LUDEX_DELETE(static_cast<PhysicsModule*>(module), kMemPhysics);
}

namespace
{
    void RegisterPhysicsModule(ModuleRegistry& registry)
    {
        registry.initializeCallbacks.Register(&CreatePhysicsModule);
        registry.cleanupCallbacks.Register(&DestroyPhysicsModule);
    }
    StaticModuleRegistration s_PhysicsModule("Physics", &RegisterPhysicsModule);
}
