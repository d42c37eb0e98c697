// The 3D physics module's per-scene worlds. Only the bookkeeping of world handles exists so far:
// a scene asks for a world of its own and hands it back when it goes.
#pragma once

#include <cstdint>

class PhysicsModule
{
public:
    // The world every scene without a world of its own simulates in.
    static int32_t GetDefaultPhysicsSceneHandle();
    // A new world; its handle is never 0 (no world) nor -1 (released).
    static int32_t CreatePhysicsScene();
    // Releases a world made by CreatePhysicsScene; false for the default world and unknown handles.
    static bool DestroyPhysicsScene(int32_t handle);
    // Worlds made and not yet released, the default one not counted.
    static int GetPhysicsSceneCount();
};
