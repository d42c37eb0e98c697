/*
 * Keeps the installed module's pointer, unowned and null until one is set.
 */
#include "Modules/Physics/Public/PhysicsModuleInterface.h"

namespace
{
    IPhysics* g_PhysicsModule = nullptr;
}

IPhysics* GetPhysicsModule()
{
    return g_PhysicsModule;
}

void SetPhysicsModule(IPhysics* module)
{
    g_PhysicsModule = module;
}
