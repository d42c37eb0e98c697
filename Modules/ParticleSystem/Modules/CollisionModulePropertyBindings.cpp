// Animation bindings of the collision module's settings: its property paths and where each index writes.
#include "Modules/ParticleSystem/ParticleSystemModulePropertyBindings.h"

LUDEX_MODULE_BINDINGS(CollisionModule, false, 0)

namespace particle_property_bindings
{
    namespace
    {
        const ModulePropertyInfo CollisionModulePropertyBindings::kTable[] = {
            {"CollisionModule.enabled", kBool, 0},
            {"CollisionModule.m_Dampen.scalar", kFloat, 1},
            {"CollisionModule.m_Dampen.minScalar", kFloat, 2},
            {"CollisionModule.m_Bounce.scalar", kFloat, 3},
            {"CollisionModule.m_Bounce.minScalar", kFloat, 4},
            {"CollisionModule.m_EnergyLossOnCollision.scalar", kFloat, 5},
            {"CollisionModule.m_EnergyLossOnCollision.minScalar", kFloat, 6},
            {"CollisionModule.minKillSpeed", kFloat, 7},
            {"CollisionModule.maxKillSpeed", kFloat, 8},
            {"CollisionModule.collidesWithDynamic", kFloat, 9},
            {"CollisionModule.radiusScale", kFloat, 10},
            {"CollisionModule.colliderForce", kFloat, 11},
        };

        PropertyRef CollisionModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
        {
            CollisionModule& m = system.GetModules().collision;
            switch (index)
            {
                case 0: return Flag(m.enabled);
                case 1:
                case 2: return Curve(m.dampen, index - 1, 0.0f, 1.0f);
                case 3:
                case 4: return Curve(m.bounce, index - 3, 0.0f, 2.0f);
                case 5:
                case 6: return Curve(m.energyLossOnCollision, index - 5, 0.0f, 1.0f);
                case 7: return Float(m.minKillSpeed, 0.0f);
                case 8: return Float(m.maxKillSpeed, 0.0f);
                case 9: return Flag(m.collidesWithDynamic);
                case 10: return Float(m.radiusScale, 0.0001f);
                default: return Float(m.colliderForce, 0.0f);
            }
        }
    }
}
