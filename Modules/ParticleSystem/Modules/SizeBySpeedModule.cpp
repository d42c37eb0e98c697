/*
 * Multiplies particle sizes by a curve read at each particle's normalised speed, either for a
 * range of the buffer or for one record. The buffer path works axis by axis and hands groups of
 * four to two lambdas, one filling the curve inputs and one applying the result. The sized flag in
 * SizeStep links it to the other size modules, telling it whether to build on sizes already
 * written or start from startSize.
 */
#include "Modules/ParticleSystem/Modules/SizeBySpeedModule.h"

#include <algorithm>
#include <cmath>

#include "Modules/ParticleSystem/Modules/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystemEmitParams.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"

void SizeBySpeedModule::Update(ParticleSystemParticles& ps, size_t first, size_t end, bool sized) const
{
    if (first >= end)
        return;
    const std::pair<float, float> scaleOffset = CalculateInverseLerpScaleOffset({range.x, range.y});
    const MinMaxCurve* curves[3] = {&curve, separateAxes ? &y : &curve, separateAxes ? &z : &curve};
    const uint32_t* seeds = ps.randomSeed.data();
    for (int axis = 0; axis < (ps.uses3DSize ? 3 : 1); ++axis)
    {
        // When sized, source and size are the same array; this works in place because each element
        // is read just before it is overwritten.
        const float* source = sized ? ps.size[axis].data() : ps.startSize[axis].data();
        float* size = ps.size[axis].data();
        ForEachCurveGroup(
            *curves[axis], first, end,
            [&](size_t j, float u[4], float r[4]) {
                NormalizedSpeeds4(ps, j, scaleOffset, u);
                for (int lane = 0; lane < 4; ++lane)
                    r[lane] = SeededRandom01(seeds[j + size_t(lane)], ParticleRandomOffset::kSizeBySpeed);
            },
            [&](size_t j, const float* v) {
                for (int lane = 0; lane < 4; ++lane)
                    size[j + size_t(lane)] = source[j + size_t(lane)] * std::max(v[lane], 0.0f);
            });
    }
}

void SizeBySpeedModule::RunSizeStep(SizeStep& s) const
{
    if (!s.ps.usesSize)
        return;
    Update(s.ps, s.first, s.end, s.sized);
    // Later users of this step must now multiply onto size, or this result would be lost.
    s.sized = true;
}

void SizeBySpeedModule::EvaluateSingle(const Particle& record, bool axes3D, float size[3]) const
{
    const float u = NormalizedRecordSpeed(record, range.x, range.y);
    // The same seed and offset as in Update, so a particle gets the same random value on both
    // paths.
    const float r = SeededRandom01(record.randomSeed, ParticleRandomOffset::kSizeBySpeed);
    const MinMaxCurve* curves[3] = {&curve, separateAxes ? &y : &curve, separateAxes ? &z : &curve};
    for (int axis = 0; axis < (axes3D ? 3 : 1); ++axis)
        size[axis] *= std::max(curves[axis]->Evaluate(u, r), 0.0f);
}
