// Animation bindings of the inherit velocity module's settings: its property paths and where each index writes.
#include "Modules/ParticleSystem/ParticleSystemModulePropertyBindings.h"

LUDEX_MODULE_BINDINGS(InheritVelocityModule, false, 0)

namespace particle_property_bindings
{
    namespace
    {
        const ModulePropertyInfo InheritVelocityModulePropertyBindings::kTable[] = {
            {"InheritVelocityModule.enabled", kBool, 0},
            {"InheritVelocityModule.m_Curve.scalar", kFloat, 1},
            {"InheritVelocityModule.m_Curve.minScalar", kFloat, 2},
        };

        PropertyRef InheritVelocityModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
        {
            InheritVelocityModule& m = system.GetModules().inheritVelocity;
            return index == 0 ? Flag(m.enabled) : Curve(m.curve, index - 1, -kLimit, kLimit);
        }
    }
}
