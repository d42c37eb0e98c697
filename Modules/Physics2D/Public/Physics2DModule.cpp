/*
 * Switches one unowned pointer between an installed module and a static fallback, which overrides
 * just the pure virtuals and inherits the interface's default bodies.
 */
#include "Modules/Physics2D/Public/Physics2DModule.h"

namespace
{
    // Answers as an absent module: no worlds of their own.
    class NullPhysics2DModule : public IPhysics2D
    {
    public:
        int32_t CreatePhysicsScene() override { return 0; }
        bool DestroyPhysicsScene(int32_t) override { return false; }
        bool IsDefaultPhysicsScene(int32_t) override { return false; }
        GameObject* RaycastGameObject(GameObject&, const Vector3f&, const Vector3f&, float, int32_t) override
        {
            return nullptr;
        }
    };

    NullPhysics2DModule s_NullPhysics2D;
    // A constant address, so it is set before any dynamic initialiser runs.
    IPhysics2D* g_Physics2D = &s_NullPhysics2D;
}

IPhysics2D& GetPhysics2DModule()
{
    return *g_Physics2D;
}

void SetPhysics2DModule(IPhysics2D* module)
{
    // Mapping null here lets the getter dereference without a check.
    g_Physics2D = module != nullptr ? module : &s_NullPhysics2D;
}
