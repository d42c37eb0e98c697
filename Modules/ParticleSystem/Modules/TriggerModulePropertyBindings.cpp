// Animation bindings of the trigger module's settings: its property paths and where each index writes.
#include "Modules/ParticleSystem/ParticleSystemModulePropertyBindings.h"

LUDEX_MODULE_BINDINGS(TriggerModule, false, 0)

namespace particle_property_bindings
{
    namespace
    {
        const ModulePropertyInfo TriggerModulePropertyBindings::kTable[] = {
            {"TriggerModule.enabled", kBool, 0},
            {"TriggerModule.radiusScale", kFloat, 1},
        };

        PropertyRef TriggerModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
        {
            TriggerModule& m = system.GetModules().trigger;
            return index == 0 ? Flag(m.enabled) : Float(m.radiusScale, 0.0001f);
        }
    }
}
