// The 3D physics module. Only the bookkeeping of per-scene world handles exists so far: a scene
// asks for a world of its own and hands it back when it goes.
#pragma once

#include "Modules/Physics/Public/PhysicsModule.h"
#include "Runtime/Utilities/PhysicsWorldHandles.h"

class PhysicsModuleImpl : public PhysicsModule
{
public:
    int32_t GetDefaultPhysicsSceneHandle() override;
    int32_t CreatePhysicsScene() override;
    bool DestroyPhysicsScene(int32_t handle) override;
    // Worlds made and not yet released, the default one not counted.
    int GetPhysicsSceneCount();
    bool GetGravity(Vector3f& gravity) const override;
    void SetGravity(const Vector3f& gravity) { m_Gravity = gravity; }

private:
    PhysicsWorldHandles m_Worlds;
    Vector3f m_Gravity = Vector3f(0.0f, -9.81f, 0.0f);
};

// The object the module installed, or null.
PhysicsModuleImpl* GetPhysicsModuleImpl();

// Called by the module's initialise and clean-up callbacks; creating twice keeps the first object.
void CreatePhysicsModule();
void DestroyPhysicsModule();
