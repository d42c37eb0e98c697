// Animation bindings of the velocity over lifetime module's settings: its property paths and where each index writes.
#include "Modules/ParticleSystem/ParticleSystemModulePropertyBindings.h"

// Gives animation a fixed list of the velocity module's numbers and turns an index from that list
// into a place to write. kTable pairs a path with an index, and Resolve finds that index's field
// in the system's module. The two must agree: the table follows the order of the curve array in
// Resolve, two rows to a curve.
LUDEX_MODULE_BINDINGS(VelocityModule, false, 0)

namespace particle_property_bindings
{
    namespace
    {
        // Index 0 is the flag. After it a curve takes an odd index for scalar and the next even
        // one for minScalar. inWorldSpace has no row here.
        const ModulePropertyInfo VelocityModulePropertyBindings::kTable[] = {
            {"VelocityModule.enabled", kBool, 0},
            {"VelocityModule.x.scalar", kFloat, 1},
            {"VelocityModule.x.minScalar", kFloat, 2},
            {"VelocityModule.y.scalar", kFloat, 3},
            {"VelocityModule.y.minScalar", kFloat, 4},
            {"VelocityModule.z.scalar", kFloat, 5},
            {"VelocityModule.z.minScalar", kFloat, 6},
            {"VelocityModule.orbitalX.scalar", kFloat, 7},
            {"VelocityModule.orbitalX.minScalar", kFloat, 8},
            {"VelocityModule.orbitalY.scalar", kFloat, 9},
            {"VelocityModule.orbitalY.minScalar", kFloat, 10},
            {"VelocityModule.orbitalZ.scalar", kFloat, 11},
            {"VelocityModule.orbitalZ.minScalar", kFloat, 12},
            {"VelocityModule.orbitalOffsetX.scalar", kFloat, 13},
            {"VelocityModule.orbitalOffsetX.minScalar", kFloat, 14},
            {"VelocityModule.orbitalOffsetY.scalar", kFloat, 15},
            {"VelocityModule.orbitalOffsetY.minScalar", kFloat, 16},
            {"VelocityModule.orbitalOffsetZ.scalar", kFloat, 17},
            {"VelocityModule.orbitalOffsetZ.minScalar", kFloat, 18},
            {"VelocityModule.radial.scalar", kFloat, 19},
            {"VelocityModule.radial.minScalar", kFloat, 20},
            {"VelocityModule.speedModifier.scalar", kFloat, 21},
            {"VelocityModule.speedModifier.minScalar", kFloat, 22},
        };

        PropertyRef VelocityModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
        {
            VelocityModule& m = system.GetModules().velocity;
            // This order must match the table's. Index 8 is orbitalX.minScalar: less the one row
            // before the curves it is 7, and 7 / 2 = 3 is orbitalX's place here.
            MinMaxCurve* const curves[] = {&m.x, &m.y, &m.z, &m.orbitalX, &m.orbitalY, &m.orbitalZ, &m.orbitalOffsetX,
                &m.orbitalOffsetY, &m.orbitalOffsetZ, &m.radial, &m.speedModifier};
            return index == 0 ? Flag(m.enabled) : CurveRow(curves, index, 1);
        }
    }
}
