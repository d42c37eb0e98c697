// The 2D physics module's interface as other engine code sees it. The module installs its manager
// when its initialise callback runs and removes it at clean-up; until then the getter answers null.
#pragma once

#include <cstdint>

class IPhysics2D
{
public:
    IPhysics2D() = default;
    IPhysics2D(const IPhysics2D&) = delete;
    IPhysics2D& operator=(const IPhysics2D&) = delete;
    virtual ~IPhysics2D() {}

    // A new world; its handle is never 0 (no world) nor -1 (released).
    virtual int32_t CreatePhysicsScene() = 0;
    // Releases a world made by CreatePhysicsScene; false for the default world and unknown handles.
    virtual bool DestroyPhysicsScene(int32_t handle) = 0;
    virtual bool IsDefaultPhysicsScene(int32_t handle) = 0;
    // The world every scene without a world of its own simulates in.
    virtual int32_t GetDefaultPhysicsScene() = 0;
};

IPhysics2D* GetIPhysics2D();
void SetIPhysics2D(IPhysics2D* physics);
