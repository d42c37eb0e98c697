// Animation bindings of the colour by speed module's settings: its property paths and where each index writes.
#include "Modules/ParticleSystem/ParticleSystemModulePropertyBindings.h"

LUDEX_MODULE_BINDINGS(ColorBySpeedModule, true, 0)

namespace particle_property_bindings
{
    namespace
    {
        const ModulePropertyInfo ColorBySpeedModulePropertyBindings::kTable[] = {
            {"ColorBySpeedModule.enabled", kBool, 0},
            {"ColorBySpeedModule.gradient.minColor.r", kFloat, 1},
            {"ColorBySpeedModule.gradient.minColor.g", kFloat, 2},
            {"ColorBySpeedModule.gradient.minColor.b", kFloat, 3},
            {"ColorBySpeedModule.gradient.minColor.a", kFloat, 4},
            {"ColorBySpeedModule.gradient.maxColor.r", kFloat, 5},
            {"ColorBySpeedModule.gradient.maxColor.g", kFloat, 6},
            {"ColorBySpeedModule.gradient.maxColor.b", kFloat, 7},
            {"ColorBySpeedModule.gradient.maxColor.a", kFloat, 8},
            {"ColorBySpeedModule.range.x", kFloat, 9},
            {"ColorBySpeedModule.range.y", kFloat, 10},
        };

        PropertyRef ColorBySpeedModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
        {
            ColorBySpeedModule& m = system.GetModules().colorBySpeed;
            if (index == 0)
                return Flag(m.enabled);
            if (index <= 8)
                return GradientChannel(m.gradient, index - 1);
            return SpeedRange(m.range, index - 9);
        }
    }
}
