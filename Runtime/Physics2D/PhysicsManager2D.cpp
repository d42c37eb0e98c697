/*
 * Hands out 2D physics scenes as integer handles, forwarding creation, destruction and counting to
 * one table for the process; the default handle is a constant.
 */
#include "Runtime/Physics2D/PhysicsManager2D.h"

#include "Runtime/Utilities/PhysicsWorldHandles.h"

namespace
{
    PhysicsWorldHandles g_Worlds;
}

int32_t PhysicsManager2D::GetDefaultPhysicsSceneHandle() { return PhysicsWorldHandles::kDefaultWorld; }
int32_t PhysicsManager2D::CreatePhysicsScene() { return g_Worlds.Create(); }
bool PhysicsManager2D::DestroyPhysicsScene(int32_t handle) { return g_Worlds.Destroy(handle); }
int PhysicsManager2D::GetPhysicsSceneCount() { return g_Worlds.Count(); }
