// The 3D physics module as the engine below it sees it: the scene registry's handles (the default
// scene is 0; a scene made for a loaded scene takes the next handle, never reused) and gravity.
#pragma once

#include "Modules/Physics/Public/PhysicsModule.h"

class PhysicsModuleImpl : public PhysicsModule
{
public:
    int32_t GetDefaultPhysicsSceneHandle() override;
    int32_t CreatePhysicsScene() override;
    bool DestroyPhysicsScene(int32_t handle) override;
    // Scenes made and not yet released, the default one not counted.
    int GetPhysicsSceneCount();
    bool GetGravity(Vector3f& gravity) const override;
    // Without a manager the gravity stays the default one.
    void SetGravity(const Vector3f& gravity);
};

// The object the module installed, or null.
PhysicsModuleImpl* GetPhysicsModuleImpl();

// Called by the module's initialise and clean-up callbacks: the first runs once (a process-wide
// flag), the second only after it.
void CreatePhysicsModule();
void DestroyPhysicsModule();
