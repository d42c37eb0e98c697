#include "Modules/Physics/PhysicsModule.h"

#include "Runtime/Utilities/PhysicsWorldHandles.h"

namespace
{
    PhysicsWorldHandles g_Worlds;
}

int32_t PhysicsModule::GetDefaultPhysicsSceneHandle() { return PhysicsWorldHandles::kDefaultWorld; }
int32_t PhysicsModule::CreatePhysicsScene() { return g_Worlds.Create(); }
bool PhysicsModule::DestroyPhysicsScene(int32_t handle) { return g_Worlds.Destroy(handle); }
int PhysicsModule::GetPhysicsSceneCount() { return g_Worlds.Count(); }
