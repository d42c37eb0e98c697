// Animation bindings of the rotation by speed module's settings: its property paths and where each index writes.
#include "Modules/ParticleSystem/ParticleSystemModulePropertyBindings.h"

LUDEX_MODULE_BINDINGS(RotationBySpeedModule, false, 0)

namespace particle_property_bindings
{
    namespace
    {
        // The last number of a row is the index Resolve receives, so the rows and the arithmetic
        // in Resolve must change together. separateAxes has no row and so cannot be animated here.
        const ModulePropertyInfo RotationBySpeedModulePropertyBindings::kTable[] = {
            {"RotationBySpeedModule.enabled", kBool, 0},
            {"RotationBySpeedModule.x.scalar", kFloat, 1},
            {"RotationBySpeedModule.x.minScalar", kFloat, 2},
            {"RotationBySpeedModule.y.scalar", kFloat, 3},
            {"RotationBySpeedModule.y.minScalar", kFloat, 4},
            {"RotationBySpeedModule.curve.scalar", kFloat, 5},
            {"RotationBySpeedModule.curve.minScalar", kFloat, 6},
            {"RotationBySpeedModule.range.x", kFloat, 7},
            {"RotationBySpeedModule.range.y", kFloat, 8},
        };

        PropertyRef RotationBySpeedModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
        {
            RotationBySpeedModule& m = system.GetModules().rotationBySpeed;
            MinMaxCurve* const curves[] = {&m.x, &m.y, &m.curve};
            if (index == 0)
                return Flag(m.enabled);
            // Indices 1 to 6 are pairs of scalar and minScalar in the order of curves, so 5 and 6
            // belong to m.curve. Indices 7 and 8 become 0 and 1, the x and y of the range.
            return index <= 6 ? CurveRow(curves, index, 1) : SpeedRange(m.range, index - 7);
        }
    }
}
