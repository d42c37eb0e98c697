/*
 * Sets particle sizes from the start size and a curve read at the particle's age. Update picks the
 * vector type and UpdateWith does the work in groups of four, while EvaluateSingle scales a size
 * the caller supplies for one record. Because the buffer path reads startSize and overwrites size,
 * it has to run before modules that multiply onto the current size.
 */
#include "Modules/ParticleSystem/Modules/SizeModule.h"

#include <algorithm>

#include "Modules/ParticleSystem/Modules/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystemEmitParams.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"

template<class V>
void SizeModule::UpdateWith(ParticleSystemParticles& ps, size_t first, size_t end) const
{
    if (first >= end)
        return;
    const int axes = ps.uses3DSize ? 3 : 1;
    const MinMaxCurve* curves[3] = {&curve, separateAxes ? &y : &curve, separateAxes ? &z : &curve};
    const V percentToUnit = V::Splat(0.01f);
    const V zero = V::Splat(0.0f);
    for (int axis = 0; axis < axes; ++axis)
    {
        const MinMaxCurve& c = *curves[axis];
        const MinMaxCurveLoopParams params(c);
        const float* age = ps.agePercent.data();
        const uint32_t* seeds = ps.randomSeed.data();
        const float* start = ps.startSize[axis].data();
        float* size = ps.size[axis].data();
        WithMinMaxCurveKernel<V>(c, [&](auto evaluate) {
            // Whole groups are loaded and stored, so the arrays need room beyond end: with first 0
            // and end 6, the second group touches elements 4 to 7.
            for (size_t j = first; j < end; j += 4)
            {
                const V t = V::Load(age + j) * percentToUnit;
                const V r = ParticleRandom4<V>(seeds + j, ParticleRandomOffset::kSizeOverLifetime);
                // A negative curve value gives size 0 instead of a flipped sign.
                const V m = V::Max(evaluate(params, t, r), zero);
                (V::Load(start + j) * m).Store(size + j);
            }
        });
    }
}

template void SizeModule::UpdateWith<ParticleFloat4Scalar>(ParticleSystemParticles&, size_t, size_t) const;
#if LUDEX_PARTICLES_SSE2
template void SizeModule::UpdateWith<ParticleFloat4Sse>(ParticleSystemParticles&, size_t, size_t) const;
#endif

void SizeModule::Update(ParticleSystemParticles& ps, size_t first, size_t end) const
{
    UpdateWith<ParticleFloat4>(ps, first, end);
}

void SizeModule::RunSizeStep(SizeStep& s) const
{
    if (!s.ps.usesSize)
        return;
    Update(s.ps, s.first, s.end);
    s.sized = true;
}

void SizeModule::EvaluateSingle(const Particle& record, bool axes3D, float size[3]) const
{
    // A zero lifetime would divide by zero, so it reads the curve at its start. Otherwise a
    // lifetime of 4 with 3 remaining gives t = 0.25, matching an agePercent of 25 in UpdateWith.
    const float t = record.startLifetime == 0.0f
        ? 0.0f
        : (record.startLifetime - record.remainingLifetime) / record.startLifetime;
    const float r = SeededRandom01(record.randomSeed, ParticleRandomOffset::kSizeOverLifetime);
    const MinMaxCurve* curves[3] = {&curve, separateAxes ? &y : &curve, separateAxes ? &z : &curve};
    for (int axis = 0; axis < (axes3D ? 3 : 1); ++axis)
        size[axis] *= std::max(curves[axis]->Evaluate(t, r), 0.0f);
}
