/*
 * Turns a particle's speed, normalised over the module's range, into an angular velocity added to
 * its rotational speed; the shared kernel does the work per axis and asks the lambda for four
 * normalised speeds.
 */
#include "Modules/ParticleSystem/Modules/RotationBySpeedModule.h"

#include "Modules/ParticleSystem/Modules/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"

void RotationBySpeedModule::Update(ParticleSystemParticles& ps, float flip, size_t first, size_t end) const
{
    const MinMaxCurve* const curves[3] = {separateAxes ? &x : nullptr, separateAxes ? &y : nullptr, &curve};
    const std::pair<float, float> scaleOffset = CalculateInverseLerpScaleOffset({range.x, range.y});
    AddParticleRotationalSpeed(ps, curves, flip, ParticleRandomOffset::kRotationBySpeed, first, end,
        [&ps, scaleOffset](size_t j, float u[4]) { NormalizedSpeeds4(ps, j, scaleOffset, u); });
}
