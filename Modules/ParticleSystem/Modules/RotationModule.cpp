/*
 * Turns particles over their lifetime in two ways. Update adds the angular velocity at the current
 * age to the rotational speed, for stepwise simulation. UpdateProcedural instead adds the whole
 * angle turned since birth, from a constant speed or the integral of a curve. HasClosedForm tells
 * whether the curves in use allow the second way.
 */
#include "Modules/ParticleSystem/Modules/RotationModule.h"

#include "Modules/ParticleSystem/Modules/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"

void RotationModule::Update(ParticleSystemParticles& ps, float flip, size_t first, size_t end) const
{
    // Null marks an axis to leave out; the third curve is always passed.
    const MinMaxCurve* const curves[3] = {separateAxes ? &x : nullptr, separateAxes ? &y : nullptr, &curve};
    const float* age = ps.agePercent.data();
    AddParticleRotationalSpeed(ps, curves, flip, ParticleRandomOffset::kRotationOverLifetime, first, end,
        [age](size_t j, float t[4]) {
            // Ages are stored in percent, and the curves take 0 to 1.
            for (int lane = 0; lane < 4; ++lane)
                t[lane] = age[j + size_t(lane)] * 0.01f;
        });
}

bool RotationModule::HasClosedForm() const
{
    // x and y count only with separateAxes, since they are otherwise not evaluated.
    for (const MinMaxCurve* c : {&x, &y, &curve})
        if ((c == &curve || separateAxes) && !IsMinMaxCurveIntegrable(*c))
            return false;
    return true;
}

namespace
{
    float RotationSign(uint32_t seed, float flip)
    {
        // The sign depends on the seed, so it is the same at each call. With flip 0.25, a draw of
        // 0.25 gives -1 and 0.6 gives 1.
        return SeededRandom01(seed, ParticleRandomOffset::kRotationSign) > flip ? 1.0f : -1.0f;
    }

    // The constant speed times each particle's age in seconds.
    void AddConstantTurn(const MinMaxCurve& c, ParticleSystemParticles& ps, float flip, int axis, size_t first,
        size_t end)
    {
        // For a single constant lo equals c.scalar, so the random term below vanishes. With
        // constants 1 and 3, a draw of 0.5 gives 2.
        const float lo = c.minMaxState == kMMCTwoConstants ? c.minScalar : c.scalar;
        for (size_t i = first; i < end; ++i)
        {
            const float inverse = ps.invStartLifetime.data()[i];
            // Skips zero and NaN as well as negative values, before the division by inverse.
            if (!(inverse > 0.0f))
                continue;
            const uint32_t seed = ps.randomSeed.data()[i];
            const float r = SeededRandom01(seed, ParticleRandomOffset::kRotationOverLifetime);
            // At 50 percent with an inverse of 0.25, the age is 0.5 / 0.25 = 2 seconds.
            const float age = ps.agePercent.data()[i] * 0.01f / inverse;
            ps.rotation[axis].data()[i] += (lo + r * (c.scalar - lo)) * age * RotationSign(seed, flip);
        }
    }

    // The integral of the speed curve over normalised age, times the start lifetime.
    void AddCurveTurn(const MinMaxCurve& c, ParticleSystemParticles& ps, float flip, int axis, size_t first, size_t end)
    {
        const MinMaxCurveIntegrals integrals(c, c.IsPolynomial(), false);
        for (size_t j = first; j < end; j += 4)
        {
            // Lanes past the end of the range stay 0, so Evaluate gets defined input for a short
            // last group.
            float t[4] = {0.0f, 0.0f, 0.0f, 0.0f}, r[4] = {0.0f, 0.0f, 0.0f, 0.0f}, turn[4];
            const int lanes = static_cast<int>(std::min<size_t>(4, end - j));
            for (int lane = 0; lane < lanes; ++lane)
            {
                t[lane] = ps.agePercent.data()[j + size_t(lane)] * 0.01f;
                r[lane] = SeededRandom01(ps.randomSeed.data()[j + size_t(lane)],
                    ParticleRandomOffset::kRotationOverLifetime);
            }
            integrals.Evaluate(t, r, turn);
            for (int lane = 0; lane < lanes; ++lane)
            {
                const size_t i = j + size_t(lane);
                const float inverse = ps.invStartLifetime.data()[i];
                // The integral is over normalised age; dividing by the inverse lifetime brings it
                // to seconds.
                if (inverse > 0.0f)
                    ps.rotation[axis].data()[i] += turn[lane] / inverse * RotationSign(ps.randomSeed.data()[i], flip);
            }
        }
    }
}

void RotationModule::UpdateProcedural(ParticleSystemParticles& ps, float flip, size_t first, size_t end) const
{
    const MinMaxCurve* const curves[3] = {separateAxes ? &x : nullptr, separateAxes ? &y : nullptr, &curve};
    for (int axis = 0; axis < 3; ++axis)
    {
        // Rotation about x and y is applied only to particles with 3D rotation.
        if (!curves[axis] || (axis < 2 && !ps.uses3DRotation))
            continue;
        const MinMaxCurve& c = *curves[axis];
        if (c.minMaxState == kMMCScalar || c.minMaxState == kMMCTwoConstants)
            AddConstantTurn(c, ps, flip, axis, first, end);
        else
            AddCurveTurn(c, ps, flip, axis, first, end);
    }
}
