// Animation bindings of the trail module's settings: its property paths and where each index writes.
#include "Modules/ParticleSystem/ParticleSystemModulePropertyBindings.h"

LUDEX_MODULE_BINDINGS(TrailModule, true, 0)

namespace particle_property_bindings
{
    namespace
    {
        // The last column runs from 0 to 27 in row order, and Resolve relies on these exact
        // numbers in its cases and offsets. A row added in the middle shifts the ones after it, so
        // both places must change together. Rows marked kBool resolve through Flag, the kFloat
        // rows through the other helpers.
        const ModulePropertyInfo TrailModulePropertyBindings::kTable[] = {
            {"TrailModule.enabled", kBool, 0},
            {"TrailModule.ratio", kFloat, 1},
            {"TrailModule.lifetime.scalar", kFloat, 2},
            {"TrailModule.lifetime.minScalar", kFloat, 3},
            {"TrailModule.minVertexDistance", kFloat, 4},
            {"TrailModule.dieWithParticles", kBool, 5},
            {"TrailModule.sizeAffectsWidth", kBool, 6},
            {"TrailModule.sizeAffectsLifetime", kBool, 7},
            {"TrailModule.inheritParticleColor", kBool, 8},
            {"TrailModule.colorOverLifetime.minColor.r", kFloat, 9},
            {"TrailModule.colorOverLifetime.minColor.g", kFloat, 10},
            {"TrailModule.colorOverLifetime.minColor.b", kFloat, 11},
            {"TrailModule.colorOverLifetime.minColor.a", kFloat, 12},
            {"TrailModule.colorOverLifetime.maxColor.r", kFloat, 13},
            {"TrailModule.colorOverLifetime.maxColor.g", kFloat, 14},
            {"TrailModule.colorOverLifetime.maxColor.b", kFloat, 15},
            {"TrailModule.colorOverLifetime.maxColor.a", kFloat, 16},
            {"TrailModule.widthOverTrail.scalar", kFloat, 17},
            {"TrailModule.widthOverTrail.minScalar", kFloat, 18},
            {"TrailModule.colorOverTrail.minColor.r", kFloat, 19},
            {"TrailModule.colorOverTrail.minColor.g", kFloat, 20},
            {"TrailModule.colorOverTrail.minColor.b", kFloat, 21},
            {"TrailModule.colorOverTrail.minColor.a", kFloat, 22},
            {"TrailModule.colorOverTrail.maxColor.r", kFloat, 23},
            {"TrailModule.colorOverTrail.maxColor.g", kFloat, 24},
            {"TrailModule.colorOverTrail.maxColor.b", kFloat, 25},
            {"TrailModule.colorOverTrail.maxColor.a", kFloat, 26},
            {"TrailModule.shadowBias", kFloat, 27},
        };

        // Expects an index from the table, as there is no range check. The switch takes the single
        // values and curves first; what is left falls into three runs: flags 5 to 8,
        // colorOverLifetime 9 to 16 and colorOverTrail 19 to 26.
        PropertyRef TrailModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
        {
            TrailModule& m = system.GetModules().trail;
            bool* const flags[] = {&m.dieWithParticles, &m.sizeAffectsWidth, &m.sizeAffectsLifetime,
                &m.inheritParticleColor};
            switch (index)
            {
                case 0: return Flag(m.enabled);
                case 1: return Float(m.ratio, 0.0f, 1.0f);
                case 2:
                // Offset 0 is the scalar and 1 the minScalar. The bounds here and in the other
                // cases repeat those that Transfer applies to the same settings.
                case 3: return Curve(m.lifetime, index - 2, 0.0f, 1.0f);
                case 4: return Float(m.minVertexDistance, 0.0f);
                case 17:
                case 18: return Curve(m.widthOverTrail, index - 17, 0.0f);
                case 27: return Float(m.shadowBias, 0.0f);
                default: break;
            }
            // The array order must follow rows 5 to 8: index 7 picks flags[2],
            // sizeAffectsLifetime.
            if (index <= 8)
                return Flag(*flags[index - 5]);
            // Channels count minColor r, g, b, a as 0 to 3 and maxColor as 4 to 7, so index 14
            // becomes channel 5, maxColor.g.
            if (index <= 16)
                return GradientChannel(m.colorOverLifetime, index - 9);
            return GradientChannel(m.colorOverTrail, index - 19);
        }
    }
}
