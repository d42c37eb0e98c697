// Animation bindings of the size by speed module's settings: its property paths and where each index writes.
#include "Modules/ParticleSystem/ParticleSystemModulePropertyBindings.h"

// Connects nine animatable rows to the size by speed module: the enabled flag, a scalar pair for
// each of three curves, and the two ends of the speed range. Resolve relies on the table's order.
LUDEX_MODULE_BINDINGS(SizeBySpeedModule, false, 0)

namespace particle_property_bindings
{
    namespace
    {
        const ModulePropertyInfo SizeBySpeedModulePropertyBindings::kTable[] = {
            {"SizeBySpeedModule.enabled", kBool, 0},
            {"SizeBySpeedModule.curve.scalar", kFloat, 1},
            {"SizeBySpeedModule.curve.minScalar", kFloat, 2},
            {"SizeBySpeedModule.y.scalar", kFloat, 3},
            {"SizeBySpeedModule.y.minScalar", kFloat, 4},
            {"SizeBySpeedModule.z.scalar", kFloat, 5},
            {"SizeBySpeedModule.z.minScalar", kFloat, 6},
            {"SizeBySpeedModule.range.x", kFloat, 7},
            {"SizeBySpeedModule.range.y", kFloat, 8},
        };

        PropertyRef SizeBySpeedModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
        {
            SizeBySpeedModule& m = system.GetModules().sizeBySpeed;
            MinMaxCurve* const curves[] = {&m.curve, &m.y, &m.z};
            if (index == 0)
                return Flag(m.enabled);
            // Curve rows start at 1 and come in pairs, so index 4 is the second row of the second
            // curve, y.minScalar. Indices 7 and 8 become components 0 and 1 of the range.
            return index <= 6 ? CurveRow(curves, index, 1) : SpeedRange(m.range, index - 7);
        }
    }
}
