/*
 * Pulls particle speeds towards a limit and then slows them by drag, both on the total of the
 * velocity and the animated velocity. Update evaluates a setting's curves for a whole range into
 * one temporary buffer through EvaluateOverAge, then walks the particles and rewrites just their
 * velocity part. The limit runs first, so drag acts on speeds already limited. Loops run to the
 * end of the last group of four, and the time step is chosen by lane.
 */
#include "Modules/ParticleSystem/Modules/ClampVelocityModule.h"

#include <algorithm>
#include <cmath>

#include "Modules/ParticleSystem/Modules/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"

namespace
{
    // One setting's values over [first, end) into out (indexed from first), the random factor the
    // draw-th output of the stream at offset.
    void EvaluateOverAge(const MinMaxCurve& curve, const ParticleSystemParticles& ps, size_t first, size_t end,
        uint32_t offset, int draw, float* out)
    {
        const float* age = ps.agePercent.data();
        const uint32_t* seeds = ps.randomSeed.data();
        ForEachCurveGroup(
            curve, first, end,
            [&](size_t j, float t[4], float r[4]) {
                for (int lane = 0; lane < 4; ++lane)
                {
                    const size_t i = j + size_t(lane);
                    // Age is kept in percent and curves are read over 0 to 1, so an age of 45
                    // gives 0.45.
                    t[lane] = age[i] * 0.01f;
                    SeededRandomStream stream(seeds[i], offset);
                    // Earlier outputs are thrown away so that the axes get different random
                    // factors from one seed: draw 2 uses the third output.
                    for (int k = 0; k < draw; ++k)
                        stream.Draw();
                    r[lane] = stream.DrawFloat();
                }
            },
            [&](size_t j, const float* v) {
                for (int lane = 0; lane < 4; ++lane)
                    out[j - first + size_t(lane)] = v[lane];
            });
    }

    float Length(const float v[3])
    {
        return ParticleSpeedFromSquared(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    }

    // The output must not be the input array, as the input is read again after the first component
    // is written.
    void Multiply(const math::float3x3& m, const float in[3], float out[3])
    {
        for (int a = 0; a < 3; ++a)
            out[a] = m.c0[a] * in[0] + m.c1[a] * in[1] + m.c2[a] * in[2];
    }
}

void ClampVelocityModule::Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
    ParticleSystemParticles& ps, size_t first, size_t end, const float dt[4]) const
{
    if (first >= end)
        return;
    // With an end of 6 the loops run to 8, so the columns and the value buffer need room for whole
    // groups.
    const size_t stop = RoundUpToFour(end);
    const size_t count = stop - first;
    dynamic_array<float> values(kMemTempAlloc);
    // Three blocks of count values, one per axis. The single-curve cases use the first block
    // alone.
    values.resize_uninitialized(count * 3);
    auto total = [&ps](size_t i, float v[3]) {
        for (int c = 0; c < 3; ++c)
            v[c] = ps.velocity[c].data()[i] + ps.animatedVelocity[c].data()[i];
    };
    auto store = [&ps](size_t i, const float v[3]) {
        for (int c = 0; c < 3; ++c)
            ps.velocity[c].data()[i] = v[c] - ps.animatedVelocity[c].data()[i];
    };
    if (dampen > 0.0f)
    {
        float d[4];
        // Makes the pull independent of the frame rate. With dampen 0.5, a step of 1/30 gives 0.5
        // and a step of 1/15 gives 0.75. A step of 0 gives 0, even at dampen 1, since pow(0, 0) is
        // 1.
        for (int lane = 0; lane < 4; ++lane)
            d[lane] = 1.0f - std::pow(1.0f - dampen, 30.0f * dt[lane]);
        if (!separateAxis)
        {
            EvaluateOverAge(magnitude, ps, first, end, ParticleRandomOffset::kClampVelocity, 0, values.data());
            for (size_t i = first; i < stop; ++i)
            {
                float v[3];
                total(i, v);
                const float q = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
                const float s = ParticleSpeedFromSquared(q);
                const float limit = values[i - first];
                // A speed of 10 with a limit of 4 and a pull of 0.5 becomes 7, so the vector is
                // scaled by 0.7.
                const float limited = s > limit ? s + d[i & 3] * (limit - s) : s;
                // Avoids dividing by a speed of zero; the total is then stored as zero.
                const float k = q > 1e-30f ? limited / s : 0.0f;
                const float out[3] = {v[0] * k, v[1] * k, v[2] * k};
                store(i, out);
            }
        }
        else
        {
            const MinMaxCurve* axes[3] = {&x, &y, &z};
            for (int a = 0; a < 3; ++a)
                EvaluateOverAge(*axes[a], ps, first, end, ParticleRandomOffset::kClampVelocity, a,
                    values.data() + size_t(a) * count);
            math::float3x3 toLimit, toSimulation;
            // The limits may be set in another space than the one simulated in. Velocities then go
            // to the limit space before the pull and back after it.
            const bool convert = GetSpaceConversion3x3(toSimulation, toLimit, settings.moveWithTransform == 1,
                inWorldSpace, state.localToWorld, state.worldToLocal);
            for (size_t i = first; i < stop; ++i)
            {
                float v[3], w[3];
                total(i, v);
                if (convert)
                    Multiply(toLimit, v, w);
                else
                    std::copy(v, v + 3, w);
                for (int a = 0; a < 3; ++a)
                {
                    const float limit = values[size_t(a) * count + i - first];
                    const float m = std::fabs(w[a]);
                    // sign(c) times the pulled magnitude, as the length limit does: a limit below zero
                    // turns a moving component round and leaves one at rest (also -0) at rest.
                    if (m > limit && w[a] != 0.0f)
                        w[a] = (w[a] > 0.0f ? 1.0f : -1.0f) * (m + d[i & 3] * (limit - m));
                }
                if (convert)
                    Multiply(toSimulation, w, v);
                else
                    std::copy(w, w + 3, v);
                store(i, v);
            }
        }
    }
    if (drag.scalar == 0.0f)
        return;
    // Overwrites the limits in the first block, which have been used by now.
    EvaluateOverAge(drag, ps, first, end, ParticleRandomOffset::kDrag, 0, values.data());
    for (size_t i = first; i < stop; ++i)
    {
        float size;
        const ParticleFloatArray* sizes = ps.usesSize ? ps.size : ps.startSize;
        size = sizes[0].data()[i];
        if (ps.uses3DSize)
            size = std::max({size, sizes[1].data()[i], sizes[2].data()[i]});
        float v[3];
        total(i, v);
        const float s = Length(v);
        float k = values[i - first];
        // The area of a circle whose diameter is the particle's size: a size of 2 multiplies the
        // drag by pi.
        if (multiplyDragByParticleSize)
            k *= 3.1415927f * (size * 0.5f) * (size * 0.5f);
        if (multiplyDragByParticleVelocity)
            k *= s * s;
        // Stops at zero so that strong drag cannot reverse the motion. Speed 5, step 0.5 and drag
        // 4 leave 3, while drag 20 leaves 0.
        const float slowed = std::max(s - dt[i & 3] * k, 0.0f);
        const float f = s > 1e-15f ? slowed / s : 0.0f;
        const float out[3] = {v[0] * f, v[1] * f, v[2] * f};
        store(i, out);
    }
}
