// Animation bindings of the custom data module's settings: its property paths and where each index writes.
#include "Modules/ParticleSystem/ParticleSystemModulePropertyBindings.h"

// Maps the custom data settings to animation paths and back to fields. The table lists the switch,
// then sixteen curve values, then sixteen colour channels, and Resolve recovers stream, component
// and channel from the index by division alone. Table order and that arithmetic therefore have to
// change together. The mode and the component count have no path here.
LUDEX_MODULE_BINDINGS(CustomDataModule, false, 0)

namespace particle_property_bindings
{
    namespace
    {
        // Each stream takes eight curve entries, scalar before minScalar for each component, and
        // later eight colour entries, minColor before maxColor. An entry inserted in the middle
        // would shift the targets of those after it.
        const ModulePropertyInfo CustomDataModulePropertyBindings::kTable[] = {
            {"CustomDataModule.enabled", kBool, 0},
            {"CustomDataModule.vector0_0.scalar", kFloat, 1},
            {"CustomDataModule.vector0_0.minScalar", kFloat, 2},
            {"CustomDataModule.vector0_1.scalar", kFloat, 3},
            {"CustomDataModule.vector0_1.minScalar", kFloat, 4},
            {"CustomDataModule.vector0_2.scalar", kFloat, 5},
            {"CustomDataModule.vector0_2.minScalar", kFloat, 6},
            {"CustomDataModule.vector0_3.scalar", kFloat, 7},
            {"CustomDataModule.vector0_3.minScalar", kFloat, 8},
            {"CustomDataModule.vector1_0.scalar", kFloat, 9},
            {"CustomDataModule.vector1_0.minScalar", kFloat, 10},
            {"CustomDataModule.vector1_1.scalar", kFloat, 11},
            {"CustomDataModule.vector1_1.minScalar", kFloat, 12},
            {"CustomDataModule.vector1_2.scalar", kFloat, 13},
            {"CustomDataModule.vector1_2.minScalar", kFloat, 14},
            {"CustomDataModule.vector1_3.scalar", kFloat, 15},
            {"CustomDataModule.vector1_3.minScalar", kFloat, 16},
            {"CustomDataModule.color0.minColor.r", kFloat, 17},
            {"CustomDataModule.color0.minColor.g", kFloat, 18},
            {"CustomDataModule.color0.minColor.b", kFloat, 19},
            {"CustomDataModule.color0.minColor.a", kFloat, 20},
            {"CustomDataModule.color0.maxColor.r", kFloat, 21},
            {"CustomDataModule.color0.maxColor.g", kFloat, 22},
            {"CustomDataModule.color0.maxColor.b", kFloat, 23},
            {"CustomDataModule.color0.maxColor.a", kFloat, 24},
            {"CustomDataModule.color1.minColor.r", kFloat, 25},
            {"CustomDataModule.color1.minColor.g", kFloat, 26},
            {"CustomDataModule.color1.minColor.b", kFloat, 27},
            {"CustomDataModule.color1.minColor.a", kFloat, 28},
            {"CustomDataModule.color1.maxColor.r", kFloat, 29},
            {"CustomDataModule.color1.maxColor.g", kFloat, 30},
            {"CustomDataModule.color1.maxColor.b", kFloat, 31},
            {"CustomDataModule.color1.maxColor.a", kFloat, 32},
        };

        // Expects an index from the table, 0 to 32, since the divisions below would otherwise run
        // past the two streams.
        PropertyRef CustomDataModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
        {
            CustomDataModule& m = system.GetModules().customData;
            if (index == 0)
                return Flag(m.enabled);
            if (index <= 16)
            {
                const int k = index - 1;
                // Dividing by 8 picks the stream and by 2 the component, while even k stands for
                // scalar and odd k for minScalar. Index 12 gives k = 11: stream 1, component 1,
                // minScalar.
                return Curve(m.vector[k / 8][(k / 2) % 4], k);
            }
            const int k = index - 17;
            // Index 30 gives k = 13, which is color[1], channel 5, the maxColor.g of the table.
            return GradientChannel(m.color[k / 8], k % 8);
        }
    }
}
