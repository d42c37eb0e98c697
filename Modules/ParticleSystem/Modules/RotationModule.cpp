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
