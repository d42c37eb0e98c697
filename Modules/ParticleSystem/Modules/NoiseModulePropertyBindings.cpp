// Animation bindings of the noise module's settings: its property paths and where each index writes.
#include "Modules/ParticleSystem/ParticleSystemModulePropertyBindings.h"

LUDEX_MODULE_BINDINGS(NoiseModule, false, 0)

namespace particle_property_bindings
{
    namespace
    {
        // The last column is the index that Resolve receives, so the two must change together.
        // Each curve takes two neighbouring indices, scalar first and then minScalar. The octave
        // count, quality, separateAxes and remapEnabled have no entry and so cannot be animated
        // through this table.
        const ModulePropertyInfo NoiseModulePropertyBindings::kTable[] = {
            {"NoiseModule.enabled", kBool, 0},
            {"NoiseModule.strength.scalar", kFloat, 1},
            {"NoiseModule.strength.minScalar", kFloat, 2},
            {"NoiseModule.strengthY.scalar", kFloat, 3},
            {"NoiseModule.strengthY.minScalar", kFloat, 4},
            {"NoiseModule.strengthZ.scalar", kFloat, 5},
            {"NoiseModule.strengthZ.minScalar", kFloat, 6},
            {"NoiseModule.frequency", kFloat, 7},
            {"NoiseModule.damping", kBool, 8},
            {"NoiseModule.octaveMultiplier", kFloat, 9},
            {"NoiseModule.octaveScale", kFloat, 10},
            {"NoiseModule.scrollSpeed.scalar", kFloat, 11},
            {"NoiseModule.scrollSpeed.minScalar", kFloat, 12},
            {"NoiseModule.remap.scalar", kFloat, 13},
            {"NoiseModule.remap.minScalar", kFloat, 14},
            {"NoiseModule.remapY.scalar", kFloat, 15},
            {"NoiseModule.remapY.minScalar", kFloat, 16},
            {"NoiseModule.remapZ.scalar", kFloat, 17},
            {"NoiseModule.remapZ.minScalar", kFloat, 18},
            {"NoiseModule.positionAmount.scalar", kFloat, 19},
            {"NoiseModule.positionAmount.minScalar", kFloat, 20},
            {"NoiseModule.rotationAmount.scalar", kFloat, 21},
            {"NoiseModule.rotationAmount.minScalar", kFloat, 22},
            {"NoiseModule.sizeAmount.scalar", kFloat, 23},
            {"NoiseModule.sizeAmount.minScalar", kFloat, 24},
        };

        // Expects an index from the table, 0 to 24. Single settings are picked out by the switch;
        // the rest fall into three runs of curves. The limits match those in
        // NoiseModule::Transfer, so animated and loaded values share the same ranges.
        PropertyRef NoiseModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
        {
            NoiseModule& m = system.GetModules().noise;
            MinMaxCurve* const strengths[] = {&m.strength, &m.strengthY, &m.strengthZ};
            // Scroll speed leads this array because its indices, 11 and 12, come just before the
            // remap ones.
            MinMaxCurve* const remaps[] = {&m.scrollSpeed, &m.remap, &m.remapY, &m.remapZ};
            MinMaxCurve* const amounts[] = {&m.positionAmount, &m.rotationAmount, &m.sizeAmount};
            switch (index)
            {
                case 0: return Flag(m.enabled);
                case 7: return Float(m.frequency, 0.0001f, kLimit);
                case 8: return PropertyRef{PropertyRef::kFlagNonZero, &m.damping};
                case 9: return Float(m.octaveMultiplier, 0.0f, 1.0f);
                case 10: return Float(m.octaveScale, 1.0f, 4.0f);
                default: break;
            }
            // Index 0 has already returned, leaving 1 to 6. The array order must follow the table:
            // index 4 is three past the start, the second value of the second curve,
            // strengthY.minScalar.
            if (index <= 6)
                return CurveRow(strengths, index, 1, -kLimit, kLimit);
            if (index <= 18)
                return CurveRow(remaps, index, 11, -kLimit, kLimit);
            // Indices 19 to 24 pass no limits, just as Transfer loads these three amounts
            // unclamped.
            return CurveRow(amounts, index, 19);
        }
    }
}
