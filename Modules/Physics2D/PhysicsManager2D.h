// The 2D physics module's single global object. Only the bookkeeping of per-scene world handles
// exists so far: a scene asks for a world of its own and hands it back when it goes.
#pragma once

#include "Modules/Physics2D/Public/IPhysics2D.h"
#include "Runtime/Utilities/PhysicsWorldHandles.h"

class PhysicsManager2D : public IPhysics2D
{
public:
    int32_t CreatePhysicsScene() override;
    bool DestroyPhysicsScene(int32_t handle) override;
    bool IsDefaultPhysicsScene(int32_t handle) override;
    int32_t GetDefaultPhysicsScene() override;
    // Worlds made and not yet released, the default one not counted.
    int GetPhysicsSceneCount();

private:
    PhysicsWorldHandles m_Worlds;
};

// Called by the module's initialise and clean-up callbacks; creating twice keeps the first object.
void CreatePhysicsManager2D();
void DestroyPhysicsManager2D();
