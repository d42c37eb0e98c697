#include "Modules/Physics/PhysicsModuleImpl.h"

#include "Modules/Physics/PhysicsManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Modules/ModuleRegistry.h"

namespace
{
    PhysicsModuleImpl* g_PhysicsModuleImpl = nullptr;
    bool g_PhysicsModuleCreated = false;
    Vector3f g_PhysicsModuleGravity(0.0f, -9.81f, 0.0f);
}

int32_t PhysicsModuleImpl::GetDefaultPhysicsSceneHandle()
{
    return GetPhysicsSceneRegistry().defaultSceneHandle;
}

int32_t PhysicsModuleImpl::CreatePhysicsScene()
{
    if (PhysicsManager* manager = GetPhysicsManager())
        return manager->CreatePhysicsScene();
    return PhysicsManager::CreateSceneInRegistry();
}

bool PhysicsModuleImpl::DestroyPhysicsScene(int32_t handle)
{
    PhysicsSceneRegistry& registry = GetPhysicsSceneRegistry();
    if (handle == registry.defaultSceneHandle || !PhysicsManager::GetPhysicsScene(handle))
        return false;
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->DestroyPhysicsScene(handle);
    else
        PhysicsManager::DestroySceneInRegistry(handle);
    return true;
}

int PhysicsModuleImpl::GetPhysicsSceneCount()
{
    PhysicsSceneRegistry& registry = GetPhysicsSceneRegistry();
    if (!registry.sceneMap)
        return 0;
    int count = 0;
    for (const auto& entry : *registry.sceneMap)
        if (entry.first != registry.defaultSceneHandle)
            ++count;
    return count;
}

bool PhysicsModuleImpl::GetGravity(Vector3f& gravity) const
{
    const PhysicsManager* manager = GetPhysicsManager();
    gravity = manager ? manager->GetGravity() : g_PhysicsModuleGravity;
    return true;
}

void PhysicsModuleImpl::SetGravity(const Vector3f& gravity)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->SetGravity(gravity);
    else
        g_PhysicsModuleGravity = gravity;
}

PhysicsModuleImpl* GetPhysicsModuleImpl()
{
    return g_PhysicsModuleImpl;
}

void CreatePhysicsModule()
{
    if (g_PhysicsModuleCreated)
        return;
    g_PhysicsModuleCreated = true;
    g_PhysicsModuleImpl = LUDEX_NEW(PhysicsModuleImpl, kMemPhysics)();
    SetPhysicsModule(g_PhysicsModuleImpl);
}

void DestroyPhysicsModule()
{
    if (!g_PhysicsModuleCreated)
        return;
    g_PhysicsModuleCreated = false;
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
