/*
 * Fills the custom data arrays of a particle buffer from the module's curves and gradients, four
 * particles at a time. Both kinds of stream take their time from the particle's age and their
 * random factor from its stored seed plus an offset. Vector streams go through ForEachCurveGroup
 * over the given range, while colour streams go through StreamColors4 over the whole buffer and
 * are then split into one array per channel.
 */
#include "Modules/ParticleSystem/Modules/CustomDataModule.h"

#include "Modules/ParticleSystem/Modules/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Math/GradientEvaluate4.h"

namespace
{
    // A gradient at four times in floats, by its own mode; white without one.
    void GradientFloats4(const Gradient* gradient, const float t[4], float out[16])
    {
        if (!gradient)
        {
            for (int k = 0; k < 16; ++k)
                out[k] = 1.0f;
            return;
        }
        if (gradient->GetMode() != 0)
            EvaluateGradientFixed4(*gradient, t, out);
        else
            EvaluateGradientBlend4(*gradient, t, out);
    }

    // The colour of four particles at times t with random factors r, channel-separated.
    void StreamColors4(const MinMaxGradient& g, const float t[4], const float r[4], float out[16])
    {
        // The result is grouped by channel, then by particle: channel 2 of particle 1 is out[2 * 4
        // + 1], or out[9].
        switch (g.minMaxState)
        {
            case kMMGColor:
                for (int lane = 0; lane < 4; ++lane)
                    for (int c = 0; c < 4; ++c)
                        out[c * 4 + lane] = g.maxColor.GetPtr()[c];
                break;
            case kMMGGradient: GradientFloats4(g.maxGradient, t, out); break;
            case kMMGRandomBetweenTwoColors:
                for (int lane = 0; lane < 4; ++lane)
                    for (int c = 0; c < 4; ++c)
                    {
                        const float lo = g.minColor.GetPtr()[c], hi = g.maxColor.GetPtr()[c];
                        out[c * 4 + lane] = lo + r[lane] * (hi - lo);
                    }
                break;
            case kMMGRandomBetweenTwoGradients:
            {
                // The lower gradient needs its own buffer because out already holds the upper one
                // when the two are blended.
                float lo[16];
                GradientFloats4(g.minGradient, t, lo);
                GradientFloats4(g.maxGradient, t, out);
                // The low two bits of k are the particle, so out[9] is blended with r[1] and the
                // four channels of a particle share one factor.
                for (int k = 0; k < 16; ++k)
                    out[k] = lo[k] + r[k & 3] * (out[k] - lo[k]);
                break;
            }
            // Any other state uses the random factor as the gradient time, so the colour does not
            // depend on age.
            default: GradientFloats4(g.maxGradient, r, out); break;
        }
    }
}

void CustomDataModule::Update(ParticleSystemParticles& ps, size_t first, size_t end) const
{
    const uint32_t* seeds = ps.randomSeed.data();
    const float* age = ps.agePercent.data();
    for (int stream = 0; stream < 2; ++stream)
    {
        // A stream that is not in use is skipped before its arrays are touched.
        if (!ps.usesCustomData[stream])
            continue;
        ParticleFloatArray* out = ps.customData[stream];
        // Components from vectorComponentCount upward are not written, and an empty range writes
        // nothing.
        if (mode[stream] == kVector && first < end)
            for (int component = 0; component < vectorComponentCount[stream]; ++component)
            {
                // Each component has its own offset, so the components draw separately: stream 1,
                // component 2 adds 6.
                const uint32_t offset = ParticleRandomOffset::kCustomDataVector + uint32_t(4 * stream + component);
                float* values = out[component].data();
                ForEachCurveGroup(
                    vector[stream][component], first, end,
                    [&](size_t j, float t[4], float r[4]) {
                        for (int lane = 0; lane < 4; ++lane)
                        {
                            // Age is held as a percentage, so 25 becomes curve time 0.25.
                            t[lane] = age[j + size_t(lane)] * 0.01f;
                            r[lane] = SeededRandom01(seeds[j + size_t(lane)], offset);
                        }
                    },
                    [&](size_t j, const float* v) {
                        for (int lane = 0; lane < 4; ++lane)
                            values[j + size_t(lane)] = v[lane];
                    });
            }
        else if (mode[stream] == kColor)
        {
            // Colour offsets count downward, stream 1 using one less than stream 0; all four
            // channels share the draw.
            const uint32_t offset = ParticleRandomOffset::kCustomDataColor - uint32_t(stream);
            // Starts at 0 whatever first is, and handles whole groups: a size of 5 reads and
            // writes elements 0 to 7, so the arrays need room up to the next multiple of four.
            for (size_t j = 0; j < ps.array_size(); j += 4)
            {
                float t[4], r[4], c[16];
                for (int lane = 0; lane < 4; ++lane)
                {
                    t[lane] = age[j + size_t(lane)] * 0.01f;
                    r[lane] = SeededRandom01(seeds[j + size_t(lane)], offset);
                }
                StreamColors4(color[stream], t, r, c);
                for (int channel = 0; channel < 4; ++channel)
                    for (int lane = 0; lane < 4; ++lane)
                        out[channel].data()[j + size_t(lane)] = c[channel * 4 + lane];
            }
        }
    }
}
