// Animation bindings of the rotation over lifetime module's settings: its property paths and where each index writes.
#include "Modules/ParticleSystem/ParticleSystemModulePropertyBindings.h"

LUDEX_MODULE_BINDINGS(RotationModule, false, 0)

namespace particle_property_bindings
{
    namespace
    {
        // The last number of a row is the index passed to Resolve, so the rows must stay in step
        // with it. separateAxes has no row.
        const ModulePropertyInfo RotationModulePropertyBindings::kTable[] = {
            {"RotationModule.enabled", kBool, 0},
            {"RotationModule.x.scalar", kFloat, 1},
            {"RotationModule.x.minScalar", kFloat, 2},
            {"RotationModule.y.scalar", kFloat, 3},
            {"RotationModule.y.minScalar", kFloat, 4},
            {"RotationModule.curve.scalar", kFloat, 5},
            {"RotationModule.curve.minScalar", kFloat, 6},
        };

        PropertyRef RotationModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
        {
            RotationModule& m = system.GetModules().rotation;
            MinMaxCurve* const curves[] = {&m.x, &m.y, &m.curve};
            // After the flag at 0, the indices are pairs of scalar and minScalar: 1 and 2 for x, 3
            // and 4 for y, 5 and 6 for curve.
            return index == 0 ? Flag(m.enabled) : CurveRow(curves, index, 1);
        }
    }
}
