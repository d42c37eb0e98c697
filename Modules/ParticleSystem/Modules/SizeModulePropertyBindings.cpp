// Animation bindings of the size over lifetime module's settings: its property paths and where each index writes.
#include "Modules/ParticleSystem/ParticleSystemModulePropertyBindings.h"

// Connects the size module's enabled flag and the scalar pairs of its three curves to table rows 0
// to 6, with Resolve depending on that order.
LUDEX_MODULE_BINDINGS(SizeModule, false, 0)

namespace particle_property_bindings
{
    namespace
    {
        const ModulePropertyInfo SizeModulePropertyBindings::kTable[] = {
            {"SizeModule.enabled", kBool, 0},
            {"SizeModule.curve.scalar", kFloat, 1},
            {"SizeModule.curve.minScalar", kFloat, 2},
            {"SizeModule.y.scalar", kFloat, 3},
            {"SizeModule.y.minScalar", kFloat, 4},
            {"SizeModule.z.scalar", kFloat, 5},
            {"SizeModule.z.minScalar", kFloat, 6},
        };

        PropertyRef SizeModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
        {
            SizeModule& m = system.GetModules().size;
            MinMaxCurve* const curves[] = {&m.curve, &m.y, &m.z};
            // The 1 is the first curve row. Rows run in pairs in the order of curves, so index 5
            // is z.scalar and index 6 is z.minScalar.
            return index == 0 ? Flag(m.enabled) : CurveRow(curves, index, 1);
        }
    }
}
