// Animation bindings of the initial module's settings, after the three main settings the component
// stores (indices 0 to 2): its property paths and where each index writes.
#include "Modules/ParticleSystem/ParticleSystemModulePropertyBindings.h"

// Lets animation write the start settings by number: the table gives each property path an index,
// and Resolve turns that index into a reference to the field, along with the limits for values
// written to it. The two must agree, since Resolve finds the field purely from the position of the
// index within its group.
LUDEX_MODULE_BINDINGS(InitialModule, false, 3)

namespace particle_property_bindings
{
    namespace
    {
        // Each curve takes two neighbouring indices, scalar and then minScalar. Inserting an entry
        // shifts those after it, and the bounds in Resolve with them.
        const ModulePropertyInfo InitialModulePropertyBindings::kTable[] = {
            {"InitialModule.startLifetime.scalar", kFloat, 3},
            {"InitialModule.startLifetime.minScalar", kFloat, 4},
            {"InitialModule.startSpeed.scalar", kFloat, 5},
            {"InitialModule.startSpeed.minScalar", kFloat, 6},
            {"InitialModule.startSize.scalar", kFloat, 7},
            {"InitialModule.startSize.minScalar", kFloat, 8},
            {"InitialModule.startSizeY.scalar", kFloat, 9},
            {"InitialModule.startSizeY.minScalar", kFloat, 10},
            {"InitialModule.startSizeZ.scalar", kFloat, 11},
            {"InitialModule.startSizeZ.minScalar", kFloat, 12},
            {"InitialModule.startRotationX.scalar", kFloat, 13},
            {"InitialModule.startRotationX.minScalar", kFloat, 14},
            {"InitialModule.startRotationY.scalar", kFloat, 15},
            {"InitialModule.startRotationY.minScalar", kFloat, 16},
            {"InitialModule.startRotation.scalar", kFloat, 17},
            {"InitialModule.startRotation.minScalar", kFloat, 18},
            {"InitialModule.startColor.minColor.r", kFloat, 19},
            {"InitialModule.startColor.minColor.g", kFloat, 20},
            {"InitialModule.startColor.minColor.b", kFloat, 21},
            {"InitialModule.startColor.minColor.a", kFloat, 22},
            {"InitialModule.startColor.maxColor.r", kFloat, 23},
            {"InitialModule.startColor.maxColor.g", kFloat, 24},
            {"InitialModule.startColor.maxColor.b", kFloat, 25},
            {"InitialModule.startColor.maxColor.a", kFloat, 26},
            {"InitialModule.randomizeRotationDirection", kFloat, 27},
            {"InitialModule.gravityModifier.scalar", kFloat, 28},
            {"InitialModule.gravityModifier.minScalar", kFloat, 29},
        };

        PropertyRef InitialModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
        {
            InitialModule& m = system.GetModules().initial;
            // The order must follow the table's, because CurveRow picks the curve by position:
            // index 9 is two past 7 and belongs to startSizeY.
            MinMaxCurve* const sizes[] = {&m.startSize, &m.startSizeY, &m.startSizeZ};
            MinMaxCurve* const rotations[] = {&m.startRotationX, &m.startRotationY, &m.startRotation};
            // The tests run in ascending order, each relying on the ones before it to have taken
            // the lower indices.
            if (index <= 2)
            {
                const PropertyRef::Rule main[] = {PropertyRef::kLooping, PropertyRef::kSimulationSpeed,
                    PropertyRef::kStartDelay};
                return PropertyRef{main[index]};
            }
            // The lower limit matches the one applied when the module is loaded, so animation
            // cannot bring the lifetime down to zero.
            if (index <= 4)
                return Curve(m.startLifetime, index - 3, 0.0001f);
            if (index <= 6)
                return Curve(m.startSpeed, index - 5, -kLimit, kLimit);
            if (index <= 12)
                return CurveRow(sizes, index, 7, 0.0f, kLimit);
            if (index <= 18)
                return CurveRow(rotations, index, 13, -kMaxRotation, kMaxRotation);
            // Offsets 0 to 3 are the channels of minColor and 4 to 7 those of maxColor, so index
            // 25 is offset 6, maxColor.b.
            if (index <= 26)
                return GradientChannel(m.startColor, index - 19);
            if (index == 27)
                return Float(m.randomizeRotationDirection, 0.0f, 1.0f);
            // Takes 28 and everything above, so a new index needs its own test before this line.
            return Curve(m.gravityModifier, index - 28, -kLimit, kLimit);
        }
    }
}
