#include "Modules/Physics/PhysicsModuleImpl.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Modules/ModuleRegistry.h"

int32_t PhysicsModuleImpl::GetDefaultPhysicsSceneHandle()
{
    return PhysicsWorldHandles::kDefaultWorld;
}
int32_t PhysicsModuleImpl::CreatePhysicsScene()
{
    return m_Worlds.Create();
}
bool PhysicsModuleImpl::DestroyPhysicsScene(int32_t handle)
{
    return m_Worlds.Destroy(handle);
}
int PhysicsModuleImpl::GetPhysicsSceneCount()
{
    return m_Worlds.Count();
}

namespace
{
    PhysicsModuleImpl* g_PhysicsModuleImpl = nullptr;
}

PhysicsModuleImpl* GetPhysicsModuleImpl()
{
    return g_PhysicsModuleImpl;
}

void CreatePhysicsModule()
{
    if (g_PhysicsModuleImpl)
        return;
    g_PhysicsModuleImpl = LUDEX_NEW(PhysicsModuleImpl, kMemPhysics)();
    SetPhysicsModule(g_PhysicsModuleImpl);
}

void DestroyPhysicsModule()
{
    PhysicsModuleImpl* module = g_PhysicsModuleImpl;
    SetPhysicsModule(nullptr);
    g_PhysicsModuleImpl = nullptr;
    LUDEX_DELETE(module, kMemPhysics);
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

bool PhysicsModuleImpl::GetGravity(Vector3f& gravity) const
{
    gravity = m_Gravity;
    return true;
}
