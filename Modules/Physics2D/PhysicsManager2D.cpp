#include "Modules/Physics2D/PhysicsManager2D.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Modules/ModuleRegistry.h"

int32_t PhysicsManager2D::CreatePhysicsScene() { return m_Worlds.Create(); }
bool PhysicsManager2D::DestroyPhysicsScene(int32_t handle) { return m_Worlds.Destroy(handle); }
bool PhysicsManager2D::IsDefaultPhysicsScene(int32_t handle) { return handle == PhysicsWorldHandles::kDefaultWorld; }
int32_t PhysicsManager2D::GetDefaultPhysicsScene() { return PhysicsWorldHandles::kDefaultWorld; }
int PhysicsManager2D::GetPhysicsSceneCount() { return m_Worlds.Count(); }

void CreatePhysicsManager2D()
{
    if (!GetIPhysics2D())
        SetIPhysics2D(LUDEX_NEW(PhysicsManager2D, kMemPhysics2D)());
}

void DestroyPhysicsManager2D()
{
    IPhysics2D* manager = GetIPhysics2D();
    SetIPhysics2D(nullptr);
    LUDEX_DELETE(static_cast<PhysicsManager2D*>(manager), kMemPhysics2D);
}

namespace
{
    void RegisterPhysics2DModule(ModuleRegistry& registry)
    {
        registry.initializeCallbacks.Register(&CreatePhysicsManager2D);
        registry.cleanupCallbacks.Register(&DestroyPhysicsManager2D);
    }
    StaticModuleRegistration s_Physics2DModule("Physics2D", &RegisterPhysics2DModule);
}
