#include "Modules/Physics/Public/PhysicsModule.h"

namespace
{
    // Answers as an absent module: no worlds and no collision objects.
    class NullPhysicsModule : public IPhysics
    {
    public:
        int32_t GetDefaultPhysicsSceneHandle() override { return 0; }
        int32_t CreatePhysicsScene() override { return 0; }
        bool DestroyPhysicsScene(int32_t) override { return false; }
    };

    NullPhysicsModule s_NullPhysicsModule;
    IPhysics* g_PhysicsModule = &s_NullPhysicsModule;
}

IPhysics& GetPhysicsModule()
{
    return *g_PhysicsModule;
}

void SetPhysicsModule(IPhysics* module)
{
    // The pointer is not owned: replacing a module deletes nothing.
    g_PhysicsModule = module != nullptr ? module : &s_NullPhysicsModule;
}
