// Animation bindings of the external forces module's settings: its property paths and where each index writes.
#include "Modules/ParticleSystem/ParticleSystemModulePropertyBindings.h"

LUDEX_MODULE_BINDINGS(ExternalForcesModule, false, 0)

namespace particle_property_bindings
{
    namespace
    {
        const ModulePropertyInfo ExternalForcesModulePropertyBindings::kTable[] = {
            {"ExternalForcesModule.enabled", kBool, 0},
            {"ExternalForcesModule.multiplierCurve.scalar", kFloat, 1},
            {"ExternalForcesModule.multiplierCurve.minScalar", kFloat, 2},
        };

        PropertyRef ExternalForcesModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
        {
            ExternalForcesModule& m = system.GetModules().externalForces;
            return index == 0 ? Flag(m.enabled) : Curve(m.multiplierCurve, index - 1, 0.0f);
        }
    }
}
