// The 3D physics module as engine code below it sees it. Until the module installs its object (and
// again after clean-up) the getter answers a do-nothing object, so callers never check for null.
#pragma once

#include <cstdint>

#include "Runtime/Math/Vector3.h"

class PhysicsModule
{
public:
    PhysicsModule() = default;
    PhysicsModule(const PhysicsModule&) = delete;
    PhysicsModule& operator=(const PhysicsModule&) = delete;
    virtual ~PhysicsModule() {}

    // The world every scene without a world of its own simulates in.
    virtual int32_t GetDefaultPhysicsSceneHandle() = 0;
    // A new world; its handle is never -1 (released). 0 (no world of its own) without the module.
    virtual int32_t CreatePhysicsScene() = 0;
    // Releases a world made by CreatePhysicsScene; false for the default world and unknown handles.
    virtual bool DestroyPhysicsScene(int32_t handle) = 0;
    // The world's gravity; false from the do-nothing object (no physics module).
    virtual bool GetGravity(Vector3f& gravity) const
    {
        (void)gravity;
        return false;
    }
};

PhysicsModule& GetPhysicsModule();
// Installs the module's object; null puts the do-nothing one back.
void SetPhysicsModule(PhysicsModule* module);
