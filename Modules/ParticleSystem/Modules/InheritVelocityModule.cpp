/*
 * Adds a share of the emitter's velocity to each particle's animated velocity, scaled by a curve
 * over age. Update rules out the settings with nothing to add and picks the velocity source, then
 * hands the curve's kernel to the template, which works through the range four particles at a
 * time.
 */
#include "Modules/ParticleSystem/Modules/OtherModules.h"
#include "Modules/ParticleSystem/Modules/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystem.h"

namespace
{
    // source == nullptr: each particle's birth emitter velocity, else the broadcast emitter velocity.
    template<class V, class Evaluate>
    void ApplyInheritedVelocity(const MinMaxCurve& curve, Evaluate evaluate, ParticleSystemParticles& ps, size_t first,
        size_t end, const Vector3f* source)
    {
        const MinMaxCurveLoopParams params(curve);
        const V percentToUnit = V::Splat(0.01f);
        for (size_t j = first; j < end; j += 4)
        {
            // Whole groups are loaded and stored, so the arrays need room up to the next multiple
            // of four past the end.
            const V t = V::Load(ps.agePercent.data() + j) * percentToUnit;
            const V r = ParticleRandom4<V>(ps.randomSeed.data() + j, ParticleRandomOffset::kInheritVelocity);
            const V f = evaluate(params, t, r);
            for (int c = 0; c < 3; ++c)
            {
                const V from = source ? V::Splat((&source->x)[c]) : V::Load(ps.initialVelocity[c].data() + j);
                float* av = ps.animatedVelocity[c].data() + j;
                (V::Load(av) + from * f).Store(av);
            }
        }
    }
}

void InheritVelocityModule::Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
    ParticleSystemParticles& ps, size_t first, size_t end) const
{
    if (settings.moveWithTransform != 1 || first >= end)
        return;
    const bool constantFactor = curve.minMaxState == kMMCScalar || curve.minMaxState == kMMCTwoConstants;
    // A birth velocity times a factor that does not vary with age stays the same for life, so this
    // pass adds nothing for it.
    if (mode == kInheritVelocityBirth && constantFactor)
        return;
    // Birth velocities exist only once the system has added them for this setting.
    if (mode == kInheritVelocityBirth && !ps.usesInitialVelocity)
        return;
    // Null selects the per-particle birth velocities.
    const Vector3f* source = mode == kInheritVelocityCurrent ? &state.emitterVelocity : nullptr;
    WithMinMaxCurveKernel<ParticleFloat4>(curve, [&](auto evaluate) {
        ApplyInheritedVelocity<ParticleFloat4>(curve, evaluate, ps, first, end, source);
    });
}
