/*
 * Keeps one unowned pointer; installing another deletes nothing.
 */
#include "Modules/Physics2D/Public/IPhysics2D.h"

namespace
{
    IPhysics2D* g_Physics2D = nullptr;
}

IPhysics2D* GetIPhysics2D()
{
    return g_Physics2D;
}

void SetIPhysics2D(IPhysics2D* physics)
{
    g_Physics2D = physics;
}
