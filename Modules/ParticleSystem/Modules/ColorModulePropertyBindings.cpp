// Animation bindings of the colour over lifetime module's settings: its property paths and where each index writes.
#include "Modules/ParticleSystem/ParticleSystemModulePropertyBindings.h"

// Lets animation reach the colour over lifetime settings by number: the table gives each index its
// path and kind, and Resolve turns the same index into a reference into the system's colour
// module.
LUDEX_MODULE_BINDINGS(ColorModule, false, 0)

namespace particle_property_bindings
{
    namespace
    {
        const ModulePropertyInfo ColorModulePropertyBindings::kTable[] = {
            {"ColorModule.enabled", kBool, 0},
            {"ColorModule.gradient.minColor.r", kFloat, 1},
            {"ColorModule.gradient.minColor.g", kFloat, 2},
            {"ColorModule.gradient.minColor.b", kFloat, 3},
            {"ColorModule.gradient.minColor.a", kFloat, 4},
            {"ColorModule.gradient.maxColor.r", kFloat, 5},
            {"ColorModule.gradient.maxColor.g", kFloat, 6},
            {"ColorModule.gradient.maxColor.b", kFloat, 7},
            {"ColorModule.gradient.maxColor.a", kFloat, 8},
        };

        // Index 0 is the switch; taking 1 off the others gives channels 0 to 3 for minColor and 4
        // to 7 for maxColor, so index 6 becomes channel 5, maxColor.g.
        PropertyRef ColorModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
        {
            ColorModule& m = system.GetModules().color;
            return index == 0 ? Flag(m.enabled) : GradientChannel(m.gradient, index - 1);
        }
    }
}
