// Animation bindings of the limit velocity module's settings: its property paths and where each index writes.
#include "Modules/ParticleSystem/ParticleSystemModulePropertyBindings.h"

LUDEX_MODULE_BINDINGS(ClampVelocityModule, false, 0)

namespace particle_property_bindings
{
    namespace
    {
        // The last column is the index Resolve receives, so the numbers here and its branches must
        // change together.
        const ModulePropertyInfo ClampVelocityModulePropertyBindings::kTable[] = {
            {"ClampVelocityModule.enabled", kBool, 0},
            {"ClampVelocityModule.x.scalar", kFloat, 1},
            {"ClampVelocityModule.x.minScalar", kFloat, 2},
            {"ClampVelocityModule.y.scalar", kFloat, 3},
            {"ClampVelocityModule.y.minScalar", kFloat, 4},
            {"ClampVelocityModule.z.scalar", kFloat, 5},
            {"ClampVelocityModule.z.minScalar", kFloat, 6},
            {"ClampVelocityModule.magnitude.scalar", kFloat, 7},
            {"ClampVelocityModule.magnitude.minScalar", kFloat, 8},
            {"ClampVelocityModule.dampen", kFloat, 9},
            {"ClampVelocityModule.drag.scalar", kFloat, 10},
            {"ClampVelocityModule.drag.minScalar", kFloat, 11},
        };

        PropertyRef ClampVelocityModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
        {
            ClampVelocityModule& m = system.GetModules().clampVelocity;
            MinMaxCurve* const curves[] = {&m.x, &m.y, &m.z, &m.magnitude};
            if (index == 0)
                return Flag(m.enabled);
            // Indices 1 to 8 run in pairs, scalar then minimum, in the order of the curves array:
            // 3 is the scalar of y and 8 the minimum of magnitude. Zero is their lower bound.
            if (index <= 8)
                return CurveRow(curves, index, 1, 0.0f);
            if (index == 9)
                return Float(m.dampen, 0.0f, 1.0f);
            // Takes whatever is above 9, so the index must come from the table: 10 gives 0 for the
            // scalar and 11 gives 1 for the minimum.
            return Curve(m.drag, index - 10, 0.0f, kLimit);
        }
    }
}
