// The 3D physics module's interface as other engine code sees it. The module installs its object
// when its initialise callback runs and removes it at clean-up; until then the getter answers null.
#pragma once

#include <cstdint>

struct Collision;
struct ScriptingObject;

class IPhysics
{
public:
    IPhysics() = default;
    IPhysics(const IPhysics&) = delete;
    IPhysics& operator=(const IPhysics&) = delete;
    virtual ~IPhysics() {}

    // The world every scene without a world of its own simulates in.
    virtual int32_t GetDefaultPhysicsSceneHandle() = 0;
    // A new world; its handle is never 0 (no world) nor -1 (released).
    virtual int32_t CreatePhysicsScene() = 0;
    // Releases a world made by CreatePhysicsScene; false for the default world and unknown handles.
    virtual bool DestroyPhysicsScene(int32_t handle) = 0;
    // The managed Collision of a collision message; none while the module makes no contacts.
    virtual ScriptingObject* ConvertCollisionToScripting(const Collision&) { return nullptr; }
};

IPhysics* GetPhysicsModule();
void SetPhysicsModule(IPhysics* module);
