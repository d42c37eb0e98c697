// Animation bindings of the texture sheet module's settings: its property paths and where each index writes.
#include "Modules/ParticleSystem/ParticleSystemModulePropertyBindings.h"

LUDEX_MODULE_BINDINGS(UVModule, true, 0)

namespace particle_property_bindings
{
    namespace
    {
        // The last column is the index that Resolve receives, so a row and its branch there must
        // change together.
        const ModulePropertyInfo UVModulePropertyBindings::kTable[] = {
            {"UVModule.enabled", kBool, 0},
            {"UVModule.frameOverTime.scalar", kFloat, 1},
            {"UVModule.frameOverTime.minScalar", kFloat, 2},
            {"UVModule.startFrame.scalar", kFloat, 3},
            {"UVModule.startFrame.minScalar", kFloat, 4},
            {"UVModule.fps", kFloat, 5},
            {"UVModule.speedRange.x", kFloat, 6},
            {"UVModule.speedRange.y", kFloat, 7},
        };

        PropertyRef UVModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
        {
            UVModule& m = system.GetModules().uv;
            MinMaxCurve* const curves[] = {&m.frameOverTime, &m.startFrame};
            if (index == 0)
                return Flag(m.enabled);
            // Indices 1 and 2 address frameOverTime, 3 and 4 startFrame, each as scalar then
            // minScalar. The limits match the clamp in UVModule::Transfer.
            if (index <= 4)
                return CurveRow(curves, index, 1, 0.0f, 0.9999f);
            // Subtracting 6 turns indices 6 and 7 into component 0 (x) and 1 (y).
            return index == 5 ? Float(m.fps, 0.0001f, kLimit) : SpeedRange(m.speedRange, index - 6);
        }
    }
}
