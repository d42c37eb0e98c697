// Animation bindings of the emission module's settings: its property paths and where each index writes.
#include "Modules/ParticleSystem/ParticleSystemModulePropertyBindings.h"

// Maps the animatable settings of the emission module to the storage behind them. The table gives
// each property path a type and an index, and Resolve turns such an index back into a reference to
// the live field of one particle system. The two sides share nothing but the numbering, so a row
// that is added, removed or moved needs the matching change in the index arithmetic of Resolve.
LUDEX_MODULE_BINDINGS(EmissionModule, false, 0)

namespace particle_property_bindings
{
    namespace
    {
        // The index blocks are 0 for the flag, 1 to 4 for the rates, 5 to 20 for the burst count
        // curves, 21 to 52 for the plain burst values and 53 for the burst count. Count curves
        // take two neighbouring rows per burst, while the plain values run through all eight
        // bursts before the next setting starts. Whole-number settings are listed as kFloat too;
        // Resolve wraps those with Int.
        const ModulePropertyInfo EmissionModulePropertyBindings::kTable[] = {
            {"EmissionModule.enabled", kBool, 0},
            {"EmissionModule.rateOverTime.scalar", kFloat, 1},
            {"EmissionModule.rateOverTime.minScalar", kFloat, 2},
            {"EmissionModule.rateOverDistance.scalar", kFloat, 3},
            {"EmissionModule.rateOverDistance.minScalar", kFloat, 4},
            {"EmissionModule.m_Bursts.Array.data[0].countCurve.scalar", kFloat, 5},
            {"EmissionModule.m_Bursts.Array.data[0].countCurve.minScalar", kFloat, 6},
            {"EmissionModule.m_Bursts.Array.data[1].countCurve.scalar", kFloat, 7},
            {"EmissionModule.m_Bursts.Array.data[1].countCurve.minScalar", kFloat, 8},
            {"EmissionModule.m_Bursts.Array.data[2].countCurve.scalar", kFloat, 9},
            {"EmissionModule.m_Bursts.Array.data[2].countCurve.minScalar", kFloat, 10},
            {"EmissionModule.m_Bursts.Array.data[3].countCurve.scalar", kFloat, 11},
            {"EmissionModule.m_Bursts.Array.data[3].countCurve.minScalar", kFloat, 12},
            {"EmissionModule.m_Bursts.Array.data[4].countCurve.scalar", kFloat, 13},
            {"EmissionModule.m_Bursts.Array.data[4].countCurve.minScalar", kFloat, 14},
            {"EmissionModule.m_Bursts.Array.data[5].countCurve.scalar", kFloat, 15},
            {"EmissionModule.m_Bursts.Array.data[5].countCurve.minScalar", kFloat, 16},
            {"EmissionModule.m_Bursts.Array.data[6].countCurve.scalar", kFloat, 17},
            {"EmissionModule.m_Bursts.Array.data[6].countCurve.minScalar", kFloat, 18},
            {"EmissionModule.m_Bursts.Array.data[7].countCurve.scalar", kFloat, 19},
            {"EmissionModule.m_Bursts.Array.data[7].countCurve.minScalar", kFloat, 20},
            {"EmissionModule.m_Bursts.Array.data[0].time", kFloat, 21},
            {"EmissionModule.m_Bursts.Array.data[1].time", kFloat, 22},
            {"EmissionModule.m_Bursts.Array.data[2].time", kFloat, 23},
            {"EmissionModule.m_Bursts.Array.data[3].time", kFloat, 24},
            {"EmissionModule.m_Bursts.Array.data[4].time", kFloat, 25},
            {"EmissionModule.m_Bursts.Array.data[5].time", kFloat, 26},
            {"EmissionModule.m_Bursts.Array.data[6].time", kFloat, 27},
            {"EmissionModule.m_Bursts.Array.data[7].time", kFloat, 28},
            {"EmissionModule.m_Bursts.Array.data[0].cycleCount", kFloat, 29},
            {"EmissionModule.m_Bursts.Array.data[1].cycleCount", kFloat, 30},
            {"EmissionModule.m_Bursts.Array.data[2].cycleCount", kFloat, 31},
            {"EmissionModule.m_Bursts.Array.data[3].cycleCount", kFloat, 32},
            {"EmissionModule.m_Bursts.Array.data[4].cycleCount", kFloat, 33},
            {"EmissionModule.m_Bursts.Array.data[5].cycleCount", kFloat, 34},
            {"EmissionModule.m_Bursts.Array.data[6].cycleCount", kFloat, 35},
            {"EmissionModule.m_Bursts.Array.data[7].cycleCount", kFloat, 36},
            {"EmissionModule.m_Bursts.Array.data[0].repeatInterval", kFloat, 37},
            {"EmissionModule.m_Bursts.Array.data[1].repeatInterval", kFloat, 38},
            {"EmissionModule.m_Bursts.Array.data[2].repeatInterval", kFloat, 39},
            {"EmissionModule.m_Bursts.Array.data[3].repeatInterval", kFloat, 40},
            {"EmissionModule.m_Bursts.Array.data[4].repeatInterval", kFloat, 41},
            {"EmissionModule.m_Bursts.Array.data[5].repeatInterval", kFloat, 42},
            {"EmissionModule.m_Bursts.Array.data[6].repeatInterval", kFloat, 43},
            {"EmissionModule.m_Bursts.Array.data[7].repeatInterval", kFloat, 44},
            {"EmissionModule.m_Bursts.Array.data[0].probability", kFloat, 45},
            {"EmissionModule.m_Bursts.Array.data[1].probability", kFloat, 46},
            {"EmissionModule.m_Bursts.Array.data[2].probability", kFloat, 47},
            {"EmissionModule.m_Bursts.Array.data[3].probability", kFloat, 48},
            {"EmissionModule.m_Bursts.Array.data[4].probability", kFloat, 49},
            {"EmissionModule.m_Bursts.Array.data[5].probability", kFloat, 50},
            {"EmissionModule.m_Bursts.Array.data[6].probability", kFloat, 51},
            {"EmissionModule.m_Bursts.Array.data[7].probability", kFloat, 52},
            {"EmissionModule.m_BurstCount", kFloat, 53},
        };

        // Expects an index from the table, 0 to 53. The tests run from low to high, so each one
        // relies on the earlier ones having taken the smaller indices.
        PropertyRef EmissionModulePropertyBindings::Resolve(ParticleSystem& system, int32_t index)
        {
            EmissionModule& m = system.GetModules().emission;
            ParticleSystemEmissionData& d = m.data;
            if (index == 0)
                return Flag(m.enabled);
            // Rows 1 and 2 belong to rateOverTime, rows 3 and 4 to rateOverDistance, so the order
            // of the array must follow the table.
            if (index <= 4)
            {
                MinMaxCurve* const rates[] = {&d.rateOverTime, &d.rateOverDistance};
                return CurveRow(rates, index, 1, 0.0f, 10000000.0f);
            }
            // Integer division pairs the rows: index 8 gives (8 - 5) / 2 = 1, the second burst,
            // and its odd offset 3 is a minScalar row. Even offsets are scalar rows.
            if (index <= 20)
                return Curve(d.bursts[(index - 5) / 2].countCurve, index - 5, 0.0f);
            // Must come before the burst arithmetic below, where 53 would give slot 0 and group 4
            // and so end up at the probability of the first burst.
            if (index == 53)
                return Int(d.burstCount, 0.0f, float(ParticleSystemEmissionData::kMaxNumBursts));
            // The remainder picks the burst and the quotient the setting. Index 38 gives 17, so 17
            // % 8 = 1 and 17 / 8 = 2: the repeatInterval of burst 1, as in the table. Group 3, the
            // probabilities, falls to the default case.
            ParticleSystemEmissionBurst& burst = d.bursts[(index - 21) % 8];
            switch ((index - 21) / 8)
            {
                case 0: return Float(burst.time, 0.0f);
                case 1: return Int(burst.cycleCount, 0.0f, kIntTop);
                case 2: return Float(burst.repeatInterval, 0.0001f);
                default: return Float(burst.probability, 0.0f, 1.0f);
            }
        }
    }
}
