// Animation bindings of the force over lifetime module's settings: its property paths and where each index writes.
#include "Modules/ParticleSystem/ParticleSystemModulePropertyBindings.h"

LUDEX_MODULE_BINDINGS(ForceModule, false, 0)

namespace particle_property_bindings
{
    namespace
    {
        // Each row's number equals its position and is the index Resolve decodes, so a row added
        // or moved here needs the matching change there.
        const ModulePropertyInfo ForceModulePropertyBindings::kTable[] = {
            {"ForceModule.enabled", kBool, 0},
            {"ForceModule.x.scalar", kFloat, 1},
            {"ForceModule.x.minScalar", kFloat, 2},
            {"ForceModule.y.scalar", kFloat, 3},
            {"ForceModule.y.minScalar", kFloat, 4},
            {"ForceModule.z.scalar", kFloat, 5},
            {"ForceModule.z.minScalar", kFloat, 6},
            {"ForceModule.randomizePerFrame", kBool, 7},
        };

        PropertyRef ForceModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
        {
            ForceModule& m = system.GetModules().force;
            MinMaxCurve* const curves[] = {&m.x, &m.y, &m.z};
            if (index == 0)
                return Flag(m.enabled);
            // The two flags sit at the ends, 0 and 7. Between them each curve takes two
            // consecutive indices, scalar then minScalar, starting at 1: index 4 is y's minScalar.
            return index == 7 ? Flag(m.randomizePerFrame) : CurveRow(curves, index, 1);
        }
    }
}
