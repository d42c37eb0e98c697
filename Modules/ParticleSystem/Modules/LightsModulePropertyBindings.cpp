// Animation bindings of the lights module's settings: its property paths and where each index writes.
#include "Modules/ParticleSystem/ParticleSystemModulePropertyBindings.h"

LUDEX_MODULE_BINDINGS(LightsModule, false, 0)

namespace particle_property_bindings
{
    namespace
    {
        // The number in each row is the index Resolve handles, so a row and its case there have to
        // change together.
        const ModulePropertyInfo LightsModulePropertyBindings::kTable[] = {
            {"LightsModule.enabled", kBool, 0},
            {"LightsModule.ratio", kFloat, 1},
            {"LightsModule.randomDistribution", kBool, 2},
            {"LightsModule.useParticleColor", kBool, 3},
            {"LightsModule.sizeAffectsRange", kBool, 4},
            {"LightsModule.alphaAffectsIntensity", kBool, 5},
            {"LightsModule.rangeCurve.scalar", kFloat, 6},
            {"LightsModule.rangeCurve.minScalar", kFloat, 7},
            {"LightsModule.intensityCurve.scalar", kFloat, 8},
            {"LightsModule.intensityCurve.minScalar", kFloat, 9},
        };

        PropertyRef LightsModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
        {
            LightsModule& m = system.GetModules().lights;
            // Slot 1 is null because index 1 is the float ratio; the gap keeps slot and index
            // equal, so index 4 reaches sizeAffectsRange.
            bool* const flags[] = {&m.enabled, nullptr, &m.randomDistribution, &m.useParticleColor, &m.sizeAffectsRange,
                &m.alphaAffectsIntensity};
            MinMaxCurve* const curves[] = {&m.rangeCurve, &m.intensityCurve};
            // Has to come before the flag lookup, which would dereference the null slot.
            if (index == 1)
                return Float(m.ratio, 0.0f, 1.0f);
            // Curve rows start at 6, two per curve in array order: 8 and 9 belong to
            // intensityCurve.
            return index <= 5 ? Flag(*flags[index]) : CurveRow(curves, index, 6, 0.0f);
        }
    }
}
