#include "Modules/ParticleSystem/Modules/RotationModule.h"

#include "Modules/ParticleSystem/Modules/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"

void RotationModule::Update(ParticleSystemParticles& ps, float flip, size_t first, size_t end) const
{
    const MinMaxCurve* const curves[3] = {separateAxes ? &x : nullptr, separateAxes ? &y : nullptr, &curve};
    const float* age = ps.agePercent.data();
    AddParticleRotationalSpeed(ps, curves, flip, ParticleRandomOffset::kRotationOverLifetime, first, end,
        [age](size_t j, float t[4]) {
            for (int lane = 0; lane < 4; ++lane)
                t[lane] = age[j + size_t(lane)] * 0.01f;
        });
}

bool RotationModule::HasClosedForm() const
{
    for (const MinMaxCurve* c : {&x, &y, &curve})
        if ((c == &curve || separateAxes) && c->minMaxState != kMMCScalar && c->minMaxState != kMMCTwoConstants)
            return false;
    return true;
}

void RotationModule::UpdateProcedural(ParticleSystemParticles& ps, float flip, size_t first, size_t end) const
{
    const MinMaxCurve* const curves[3] = {separateAxes ? &x : nullptr, separateAxes ? &y : nullptr, &curve};
    for (int axis = 0; axis < 3; ++axis)
    {
        if (!curves[axis] || (axis < 2 && !ps.uses3DRotation))
            continue;
        const MinMaxCurve& c = *curves[axis];
        const float lo = c.minMaxState == kMMCTwoConstants ? c.minScalar : c.scalar;
        for (size_t i = first; i < end; ++i)
        {
            const float inverse = ps.invStartLifetime.data()[i];
            if (!(inverse > 0.0f))
                continue;
            const uint32_t seed = ps.randomSeed.data()[i];
            const float r = SeededRandom01(seed, ParticleRandomOffset::kRotationOverLifetime);
            const float sign = SeededRandom01(seed, ParticleRandomOffset::kRotationSign) > flip ? 1.0f : -1.0f;
            const float age = ps.agePercent.data()[i] * 0.01f / inverse;
            ps.rotation[axis].data()[i] += (lo + r * (c.scalar - lo)) * age * sign;
        }
    }
}
