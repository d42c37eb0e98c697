/*
 * Turns the velocity, orbital, radial and speed modifier curves into per-particle motion, working
 * on groups of four lanes. Update writes the speed modifier first because the orbital step reads
 * it back, then adds linear and orbital velocity to whatever animatedVelocity already holds. Curve
 * modes are resolved once per call into template arguments, which keeps mode tests out of most
 * inner loops. ApplySinceBirth instead advances positions by the distance covered since birth,
 * using the same random draws as Update so that both follow one path. Loops step by four from
 * first, so the arrays must be readable and writable up to the end of the last group.
 */
#include "Modules/ParticleSystem/Modules/VelocityModule.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Modules/ParticleSystem/Modules/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Runtime/Animation/PolynomialCurveEvaluate4.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // How a kernel reads a curve (or a triple of curves, decided on the first one).
    enum class CurveVariant
    {
        Constant,
        TwoConstants,
        PolyTwoCurves,
        PolyCurve,
        // Keyframes are evaluated lane by lane when a curve has no polynomial form. This covers
        // both the single-curve and the two-curve mode.
        Generic,
    };

    // An empty object whose type carries the variant, so that a generic lambda can recover it as a
    // compile-time constant through decltype(tag)::value.
    template<CurveVariant Variant>
    using VariantTag = std::integral_constant<CurveVariant, Variant>;

    // The two constant modes are tested first because they read no curve, which makes the
    // polynomial flag irrelevant for them.
    CurveVariant SelectVariant(int mode, bool polynomial)
    {
        if (mode == kMMCTwoConstants)
            return CurveVariant::TwoConstants;
        if (mode == kMMCScalar)
            return CurveVariant::Constant;
        if (!polynomial)
            return CurveVariant::Generic;
        return mode == kMMCTwoCurves ? CurveVariant::PolyTwoCurves : CurveVariant::PolyCurve;
    }

    // The mode is taken from a alone, while a single non-polynomial curve moves the whole triple
    // to Generic. For x, y and z, CheckSameMode has already established that the modes agree.
    CurveVariant SelectTripleVariant(const MinMaxCurve& a, const MinMaxCurve& b, const MinMaxCurve& c)
    {
        return SelectVariant(a.minMaxState, a.IsPolynomial() && b.IsPolynomial() && c.IsPolynomial());
    }

    // Bridges a run-time variant to a compile-time one: the switch runs once and body is
    // instantiated for each of the five tags, so body must compile for all of them.
    template<class Body>
    void WithVariant(CurveVariant variant, Body&& body)
    {
        switch (variant)
        {
            case CurveVariant::Constant: body(VariantTag<CurveVariant::Constant>()); break;
            case CurveVariant::TwoConstants: body(VariantTag<CurveVariant::TwoConstants>()); break;
            case CurveVariant::PolyTwoCurves: body(VariantTag<CurveVariant::PolyTwoCurves>()); break;
            case CurveVariant::PolyCurve: body(VariantTag<CurveVariant::PolyCurve>()); break;
            case CurveVariant::Generic: body(VariantTag<CurveVariant::Generic>()); break;
        }
    }

    // Generic is included because whether it blends two curves is known only at run time. For
    // Constant and PolyCurve the draws would go unused, so they are skipped.
    constexpr bool NeedsRandom(CurveVariant v)
    {
        return v == CurveVariant::TwoConstants || v == CurveVariant::PolyTwoCurves || v == CurveVariant::Generic;
    }

    // One curve prepared for a loop: scalars and polynomial forms copied out once per call.
    struct CurveLanes
    {
        // Only the address of the curve is kept for keyframe evaluation, so the curve must outlive
        // this object and stay unchanged while it is used.
        explicit CurveLanes(const MinMaxCurve& curve) : source(&curve), scalar(curve.scalar), minScalar(curve.minScalar)
        {
            poly.BuildFrom(curve);
        }

        // The curve at four times with four random factors, read in the given variant whatever its own mode.
        template<class V, CurveVariant Variant>
        V Evaluate(const V& t, const V& r) const
        {
            // With two constants, a factor of 0 gives minScalar and 1 gives scalar: -1 and 3 at
            // 0.25 give -1 + 0.25 * 4 = 0.
            if constexpr (Variant == CurveVariant::Constant)
                return V::Splat(scalar);
            else if constexpr (Variant == CurveVariant::TwoConstants)
                return V::Splat(minScalar) + r * (V::Splat(scalar) - V::Splat(minScalar));
            else if constexpr (Variant == CurveVariant::PolyCurve)
                return EvaluatePolynomial4(poly.max, t);
            else if constexpr (Variant == CurveVariant::PolyTwoCurves)
            {
                // The lower curve is evaluated once and reused as the base of the blend, so r = 0
                // gives the lower curve and r = 1 the upper.
                const V lo = EvaluatePolynomial4(poly.min, t);
                return lo + r * (EvaluatePolynomial4(poly.max, t) - lo);
            }
            else
                return EvaluateKeys<V>(t, r);
        }

        // The scalar multiplies the keyframe value here, so a scalar of 0 silences the curve in
        // both of its modes.
        template<class V>
        V EvaluateKeys(const V& t, const V& r) const
        {
            const MinMaxCurve& curve = *source;
            const bool two = curve.minMaxState == kMMCTwoCurves;
            float hi[4], lo[4];
            for (int i = 0; i < 4; ++i)
            {
                // Fresh caches for each lane mean that nothing carries over from one particle's
                // time to the next.
                AnimationCurve::Cache cache, minCache;
                hi[i] = curve.maxCurve
                    ? const_cast<AnimationCurve&>(curve.maxCurve->curve).Evaluate(t.Lane(i), &cache) * scalar
                    : 0.0f;
                // When there is no lower curve, lo equals hi and the blend below returns hi
                // whatever the random factor is.
                lo[i] = two && curve.minCurve
                    ? const_cast<AnimationCurve&>(curve.minCurve->curve).Evaluate(t.Lane(i), &minCache) * scalar
                    : hi[i];
            }
            const V vhi = V::Load(hi);
            if (!two)
                return vhi;
            const V vlo = V::Load(lo);
            return vlo + r * (vhi - vlo);
        }

        // Not owned; it points at the curve passed to the constructor.
        const MinMaxCurve* source;
        float scalar;
        float minScalar;
        DualPolynomialCurve poly;
    };

    // The first three draws of each lane's stream for one offset.
    template<class V>
    void DrawTriple(const uint32_t* seeds, uint32_t offset, V out[3])
    {
        // Indexed by component and then lane: draws come out per particle, but vectors are loaded
        // per component.
        float r[3][4];
        for (int lane = 0; lane < 4; ++lane)
        {
            // One stream per particle gives its x, y and z factors in that order.
            // ApplySinceBirthRange repeats this order, so changing it in one place would make the
            // two disagree.
            SeededRandomStream stream(seeds[lane], offset);
            for (int c = 0; c < 3; ++c)
                r[c][lane] = stream.DrawFloat();
        }
        for (int c = 0; c < 3; ++c)
            out[c] = V::Load(r[c]);
    }

    template<class V, CurveVariant Variant>
    void EvaluateTriple(const CurveLanes (&curves)[3], const uint32_t* seeds, uint32_t offset, const V& t, V out[3])
    {
        // The factors stay zero for variants that ignore them, which saves building four random
        // streams per group.
        V r[3] = {V::Splat(0.0f), V::Splat(0.0f), V::Splat(0.0f)};
        if constexpr (NeedsRandom(Variant))
            DrawTriple<V>(seeds, offset, r);
        for (int c = 0; c < 3; ++c)
            out[c] = curves[c].template Evaluate<V, Variant>(t, r[c]);
    }

    template<class V>
    void AddTransformed(const math::float3x3& m, const V v[3], float* const target[3])
    {
        for (int a = 0; a < 3; ++a)
        {
            // Columns are weighted by the vector's components and no translation is added, because
            // the inputs are velocities or displacements, not points.
            const V add = v[0] * V::Splat(m.c0[a]) + v[1] * V::Splat(m.c1[a]) + v[2] * V::Splat(m.c2[a]);
            (V::Load(target[a]) + add).Store(target[a]);
        }
    }

    template<class V, CurveVariant Variant>
    void ApplySpeedModifier(const MinMaxCurve& curve, ParticleSystemParticles& ps, size_t first, size_t end)
    {
        const CurveLanes lanes(curve);
        const V percentToUnit = V::Splat(0.01f);
        // Unlike the velocity passes, this replaces the stored value. When the range is not a
        // multiple of four, the last group also writes the lanes past end.
        for (size_t j = first; j < end; j += 4)
        {
            const V t = V::Load(ps.agePercent.data() + j) * percentToUnit;
            const V r = ParticleRandom4<V>(ps.randomSeed.data() + j, ParticleRandomOffset::kSpeedModifier);
            lanes.Evaluate<V, Variant>(t, r).Store(ps.speedModifier.data() + j);
        }
    }

    template<class V, CurveVariant Variant>
    void ApplyLinearVelocity(const CurveLanes (&curves)[3], ParticleSystemParticles& ps, size_t first, size_t end,
        const math::float3x3& m)
    {
        const V percentToUnit = V::Splat(0.01f);
        for (size_t j = first; j < end; j += 4)
        {
            const V t = V::Load(ps.agePercent.data() + j) * percentToUnit;
            V v[3];
            EvaluateTriple<V, Variant>(curves, ps.randomSeed.data() + j, ParticleRandomOffset::kVelocity, t, v);
            float* const target[3] = {ps.animatedVelocity[0].data() + j, ps.animatedVelocity[1].data() + j,
                ps.animatedVelocity[2].data() + j};
            AddTransformed(m, v, target);
        }
    }

    // ---- Orbital and radial motion ----

    struct OrbitalFrame
    {
        math::float3x3 back;  // upper 3x3 of the return transform
        // The full matrix is kept because positions need its translation. The way back carries
        // only differences, for which the upper 3x3 is enough.
        Matrix4x4f orbit;
    };

    // One batch: the displacement the rotation and the radial push cause over each lane's scaled step,
    // divided by that step, added to the animated velocity.
    template<class V>
    void OrbitalVelocityStep(ParticleSystemParticles& ps, size_t i, const OrbitalFrame& frame, const float dt[4],
        const float invDt[4], const V omega[3], const V offset[3], const V& radialSpeed)
    {
        float s[4], angle[3][4], sine[3][4], cosine[3][4], m[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            // The modifier stretches the time step, so it scales both the rotation angle and the
            // radial push. With modifiers off, m is 1 and s is plain dt.
            m[lane] = ps.usesSpeedModifier ? ps.speedModifier.data()[i + lane] : 1.0f;
            s[lane] = ps.usesSpeedModifier ? dt[lane] * m[lane] : dt[lane];
            for (int c = 0; c < 3; ++c)
                angle[c][lane] = s[lane] * omega[c].Lane(lane);
        }
        for (int c = 0; c < 3; ++c)
            OrbitalSinCos4(angle[c], sine[c], cosine[c]);
        for (int lane = 0; lane < 4; ++lane)
        {
            const size_t k = i + static_cast<size_t>(lane);
            const float sx = sine[0][lane], cx = cosine[0][lane];
            const float sy = sine[1][lane], cy = cosine[1][lane];
            const float sz = sine[2][lane], cz = cosine[2][lane];
            const Vector3f position(ps.position[0].data()[k], ps.position[1].data()[k], ps.position[2].data()[k]);
            const Vector3f inOrbit = frame.orbit.MultiplyPoint3(position);
            // The position is taken relative to the orbit centre, since the rotation below turns
            // about the origin.
            const float p[3] = {inOrbit.x - offset[0].Lane(lane), inOrbit.y - offset[1].Lane(lane),
                inOrbit.z - offset[2].Lane(lane)};
            // Rotates p about z first, then x, then y. With only a quarter turn about z, p = (1,
            // 0, 0) becomes q = (0, 1, 0), a displacement of (-1, 1, 0).
            float q[3] = {(cy * cz + sx * sy * sz) * p[0] + (sx * sy * cz - cy * sz) * p[1] + (cx * sy) * p[2],
                (cx * sz) * p[0] + (cx * cz) * p[1] + (-sx) * p[2],
                (sx * cy * sz - sy * cz) * p[0] + (sx * cy * cz + sy * sz) * p[1] + (cx * cy) * p[2]};
            const float n2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2];
            // A particle practically at the centre has no outward direction, and dividing by its
            // length would blow up, so it gets no push.
            if (n2 > 1e-30f)
            {
                // Scaling q by 1 + push lengthens it by s * radialSpeed: at length 2 with s = 0.1
                // and speed 5, push is 0.25 and the new length is 2.5.
                const float push = s[lane] * radialSpeed.Lane(lane) / std::sqrt(n2);
                for (float& c : q)
                    c = c + push * c;
            }
            const float d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
            float e[3];
            for (int a = 0; a < 3; ++a)
                e[a] = frame.back.c0[a] * d[0] + frame.back.c1[a] * d[1] + frame.back.c2[a] * d[2];
            // The displacement covers dt * m, so it is divided by m here and by dt below. A
            // modifier near zero gives zero velocity instead of a huge quotient.
            if (ps.usesSpeedModifier)
                for (float& c : e)
                    c = std::fabs(m[lane]) > 1e-09f ? c / m[lane] : 0.0f;
            for (int a = 0; a < 3; ++a)
                ps.animatedVelocity[a].data()[k] += e[a] * invDt[lane];
        }
    }

    // The three groups are kept apart because each one gets its own variant; the lanes are
    // prepared once per Update, not once per group.
    struct OrbitalCurves
    {
        CurveLanes orbital[3];
        CurveLanes offset[3];
        CurveLanes radial;
    };

    template<class V, CurveVariant Orbit, CurveVariant Offset, CurveVariant Radial>
    void UpdateOrbitalVelocity(const OrbitalCurves& curves, ParticleSystemParticles& ps, size_t first, size_t end,
        const OrbitalFrame& frame, const float dt[4])
    {
        float invDt[4];
        // A step of 0.000001 or less gets a reciprocal of 0, so that lane adds no velocity instead
        // of dividing by almost nothing.
        for (int lane = 0; lane < 4; ++lane)
            invDt[lane] = dt[lane] > 0.000001f ? 1.0f / dt[lane] : 0.0f;
        if (first >= end)
            return;
        const V percentToUnit = V::Splat(0.01f);
        // The same four steps serve each group, so dt[k] applies to lane k counted from first.
        for (size_t i = first; i < end; i += 4)
        {
            const V t = V::Load(ps.agePercent.data() + i) * percentToUnit;
            const uint32_t* seeds = ps.randomSeed.data() + i;
            V omega[3], offset[3];
            EvaluateTriple<V, Orbit>(curves.orbital, seeds, ParticleRandomOffset::kOrbital, t, omega);
            EvaluateTriple<V, Offset>(curves.offset, seeds, ParticleRandomOffset::kOrbitalOffset, t, offset);
            V r = V::Splat(0.0f);
            // Radial needs a single factor per particle, so it uses the one-draw helper instead of
            // a stream of three.
            if constexpr (NeedsRandom(Radial))
                r = ParticleRandom4<V>(seeds, ParticleRandomOffset::kRadial);
            const V radialSpeed = curves.radial.template Evaluate<V, Radial>(t, r);
            OrbitalVelocityStep<V>(ps, i, frame, dt, invDt, omega, offset, radialSpeed);
        }
    }

    math::float3x3 UpperColumns(const Matrix4x4f& m)
    {
        // Copies the first three columns and leaves out the fourth, which holds the translation.
        math::float3x3 out;
        for (int c = 0; c < 3; ++c)
            out[c] = math::float4(m.Get(0, c), m.Get(1, c), m.Get(2, c), 0.0f);
        return out;
    }

    bool IsWorldSimulation(const ParticleSystemReadOnlyState& settings)
    {
        // Only the value 1 counts as world simulation.
        return settings.moveWithTransform == 1;
    }

    // Shared by Update and ApplySinceBirthRange, so the linear velocity gets the same space
    // conversion and emitter scale in both.
    math::float3x3 VelocityTransform(const VelocityModule& module, const ParticleSystemReadOnlyState& settings,
        const ParticleSystemState& state)
    {
        math::float3x3 m;
        GetSpaceConversionScaled3x3(m, IsWorldSimulation(settings), module.inWorldSpace, state.localToWorld,
            state.worldToLocal, state.emitterScale);
        return m;
    }
}

void OrbitalSinCos4(const float angle[4], float sine[4], float cosine[4])
{
    for (int i = 0; i < 4; ++i)
        ParticleSinCos(angle[i], sine[i], cosine[i]);
}

void VelocityModule::ResetDefaults()
{
    enabled = false;
    inWorldSpace = false;
    for (MinMaxCurve* curve :
        {&x, &y, &z, &orbitalX, &orbitalY, &orbitalZ, &orbitalOffsetX, &orbitalOffsetY, &orbitalOffsetZ, &radial})
        curve->Reset(kMMCScalar, 0.0f);
    // The modifier is a multiplier, so its neutral value is 1. The zeros above leave the linear
    // and orbital passes of Update with nothing to add.
    speedModifier.Reset(kMMCScalar, 1.0f);
}

// The kernels choose how to read all three curves from the mode of x, so a mismatch would read y
// or z in the wrong form. Both callers return without touching any particle when this fails.
bool VelocityModule::CheckSameMode() const
{
    if (x.minMaxState == y.minMaxState && x.minMaxState == z.minMaxState)
        return true;
    LUDEX_LOG_AT(kLogModeError, "./Modules/ParticleSystem/Modules/VelocityModule", 0,
        "Particle Velocity curves must all be in the same mode");
    return false;
}

void VelocityModule::Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
    ParticleSystemParticles& ps, size_t first, size_t end, const float dt[4]) const
{
    if (!CheckSameMode() || first >= end)
        return;
    using V = ParticleFloat4;
    // This must come before the orbital pass, which multiplies its step by these values and
    // divides by them again.
    if (ps.usesSpeedModifier)
    {
        // A constant needs no per-particle evaluation. The count is rounded up because later loops
        // read whole groups: 6 particles fill 8 lanes.
        if (speedModifier.minMaxState == kMMCScalar)
            std::fill(ps.speedModifier.data() + first, ps.speedModifier.data() + first + RoundUpToFour(end - first),
                speedModifier.scalar);
        else
            WithVariant(SelectVariant(speedModifier.minMaxState, speedModifier.IsPolynomial()), [&](auto tag) {
                ApplySpeedModifier<V, decltype(tag)::value>(speedModifier, ps, first, end);
            });
    }
    // Keyframe values are multiplied by scalar, so zero scalars usually mean there is nothing to
    // add. Masking the lowest bit lets modes 2 and 3 through regardless of the scalars; only x is
    // tested because the modes are equal by now.
    if (x.scalar != 0.0f || y.scalar != 0.0f || z.scalar != 0.0f || (x.minMaxState & ~1) == 2)
    {
        const math::float3x3 m = VelocityTransform(*this, settings, state);
        const CurveLanes curves[3] = {CurveLanes(x), CurveLanes(y), CurveLanes(z)};
        WithVariant(SelectTripleVariant(x, y, z), [&](auto tag) {
            ApplyLinearVelocity<V, decltype(tag)::value>(curves, ps, first, end, m);
        });
    }
    // The offsets are not tested here because they only move the centre: without rotation or
    // radial push, q equals p and the displacement is zero.
    if (orbitalX.scalar != 0.0f || orbitalY.scalar != 0.0f || orbitalZ.scalar != 0.0f || radial.scalar != 0.0f ||
        (orbitalX.minMaxState & ~1) == 2)
    {
        Matrix4x4f back, orbit;
        // The constant false takes the place of inWorldSpace, so orbital motion does not follow
        // that setting, and unlike the linear part it takes no emitter scale.
        GetSpaceConversion4x4(back, orbit, IsWorldSimulation(settings), false, state.localToWorld, state.worldToLocal);
        const OrbitalFrame frame{UpperColumns(back), orbit};
        const OrbitalCurves curves{{CurveLanes(orbitalX), CurveLanes(orbitalY), CurveLanes(orbitalZ)},
            {CurveLanes(orbitalOffsetX), CurveLanes(orbitalOffsetY), CurveLanes(orbitalOffsetZ)}, CurveLanes(radial)};
        // Each group of curves picks its variant independently, so the kernel is instantiated for
        // 5 * 5 * 5 = 125 combinations. Adding a variant increases that number steeply.
        WithVariant(SelectTripleVariant(orbitalX, orbitalY, orbitalZ), [&](auto o) {
            WithVariant(SelectTripleVariant(orbitalOffsetX, orbitalOffsetY, orbitalOffsetZ), [&](auto f) {
                WithVariant(SelectVariant(radial.minMaxState, radial.IsPolynomial()), [&](auto r) {
                    UpdateOrbitalVelocity<V, decltype(o)::value, decltype(f)::value, decltype(r)::value>(curves, ps,
                        first, end, frame, dt);
                });
            });
        });
    }
}

void VelocityModule::ApplySinceBirth(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
    ParticleSystemParticles& ps) const
{
    ApplySinceBirthRange(settings, state, ps, 0, ps.array_size());
}

// Each call adds the full distance since birth to the position, so running it twice for the same
// particle would count that distance twice.
void VelocityModule::ApplySinceBirthRange(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
    ParticleSystemParticles& ps, size_t first, size_t end) const
{
    if (!CheckSameMode() || first >= end)
        return;
    const math::float3x3 m = VelocityTransform(*this, settings, state);
    // Passing true yields a variant based on the mode alone. The two-curve case is then folded
    // into PolyCurve, because all that is needed below is whether the polynomial form can be used
    // for the three curves.
    CurveVariant variant = SelectVariant(x.minMaxState, true);
    if (variant == CurveVariant::PolyTwoCurves)
        variant = CurveVariant::PolyCurve;
    if (variant == CurveVariant::PolyCurve && !(x.IsPolynomial() && y.IsPolynomial() && z.IsPolynomial()))
        variant = CurveVariant::Generic;
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    const bool polynomial = variant == CurveVariant::PolyCurve;
    // Built once before the loop, since the integrals depend on the curves and not on the
    // particles.
    const MinMaxCurveIntegrals integrated[3] = {MinMaxCurveIntegrals(x, polynomial, false),
        MinMaxCurveIntegrals(y, polynomial, false), MinMaxCurveIntegrals(z, polynomial, false)};
    for (size_t j = first; j < end; j += 4)
    {
        float t[4], q[4], r[3][4];
        for (int lane = 0; lane < 4; ++lane)
        {
            t[lane] = ps.agePercent.data()[j + lane] * 0.01f;
            q[lane] = ps.invStartLifetime.data()[j + lane];
            // Same offset and draw order as DrawTriple, so a particle gets the factors that Update
            // gives it.
            SeededRandomStream stream(ps.randomSeed.data()[j + lane], ParticleRandomOffset::kVelocity);
            for (auto& draws : r)
                draws[lane] = stream.DrawFloat();
        }
        ParticleFloat4 v[3], d[3];
        for (int c = 0; c < 3; ++c)
        {
            float velocity[4], distance[4];
            EvaluateMinMaxCurveLanes(*curves[c], t, r[c], velocity);
            // The integral runs over normalised age. A constant 2 at half of life integrates to 1;
            // with an inverse lifetime of 0.25 that becomes 1 / 0.25 = 4, which is 2 per second
            // for 2 seconds. A zero inverse lifetime gives no distance.
            integrated[c].Evaluate(t, r[c], distance);
            // Dividing by the inverse lifetime turns normalised time into seconds.
            for (int lane = 0; lane < 4; ++lane)
                distance[lane] = q[lane] > 0.0f ? distance[lane] / q[lane] : 0.0f;
            v[c] = ParticleFloat4::Load(velocity);
            d[c] = ParticleFloat4::Load(distance);
        }
        float* const position[3] = {ps.position[0].data() + j, ps.position[1].data() + j, ps.position[2].data() + j};
        float* const animated[3] = {ps.animatedVelocity[0].data() + j, ps.animatedVelocity[1].data() + j,
            ps.animatedVelocity[2].data() + j};
        // The distance goes to the position and the current velocity to animatedVelocity, both
        // through the same matrix.
        AddTransformed(m, d, position);
        AddTransformed(m, v, animated);
    }
}

// Fills box with the three minima followed by the three maxima. Only the x, y and z curves
// contribute; orbital, radial and modifier curves are not considered.
void VelocityModule::CalculateBoundsExtent(float box[6], const Matrix4x4f& worldToLocal, float longestLifetime) const
{
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    for (int c = 0; c < 3; ++c)
    {
        const std::pair<float, float> range = CalculateMinMaxCurveIntegralRange(*curves[c]);
        // The range is over normalised life, so multiplying by the longest lifetime turns it into
        // distance.
        box[c] = longestLifetime * range.first;
        box[c + 3] = longestLifetime * range.second;
    }
    // World-space curves give a world-space box, which has to be brought into local space;
    // otherwise the box is already local.
    if (inWorldSpace)
        TransformParticleBox(box, worldToLocal, false);
}
