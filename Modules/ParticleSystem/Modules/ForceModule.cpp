/*
 * Turns a force that follows three curves over a particle's age into motion, in two ways. The
 * stepped path evaluates the force at the current age and adds force times step to the velocity,
 * leaving positions alone. The closed-form path adds the velocity and displacement gathered since
 * birth in one go, and holds only for settings that HasClosedForm accepts. Both take the same
 * space conversion matrix and, unless factors are redrawn per frame, restart the same seeded
 * stream for each particle, so a particle meets the same random factors on either path.
 */
#include "Modules/ParticleSystem/Modules/ForceModule.h"

#include "Modules/ParticleSystem/Modules/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"

namespace
{
    // Modes whose value does not depend on age; UpdateProcedural uses its short formula only when
    // all three components pass.
    bool IsConstantMode(const MinMaxCurve& c)
    {
        return c.minMaxState == kMMCScalar || c.minMaxState == kMMCTwoConstants;
    }

    // Three draws of every lane of the module's generators, masked to the float range [0, 1].
    void DrawFrameFactors(Rand4& random, float r[3][4])
    {
        for (int draw = 0; draw < 3; ++draw)
            for (int lane = 0; lane < 4; ++lane)
            {
                uint32_t* w[4] = {&random.words[0][lane], &random.words[1][lane], &random.words[2][lane],
                    &random.words[3][lane]};
                // One xorshift128 step: the words shift down by one and the new last word is the
                // draw. Lanes share no state, so each keeps its own sequence.
                const uint32_t t = *w[0] ^ (*w[0] << 11);
                *w[0] = *w[1];
                *w[1] = *w[2];
                *w[2] = *w[3];
                *w[3] = *w[3] ^ (*w[3] >> 19) ^ t ^ (t >> 8);
                r[draw][lane] = ParticleDrawToFloat(*w[3]);
            }
    }

    // The closed form of forces that follow curves.
    void AddCurveForces(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z, const math::float3x3& m,
        ParticleSystemParticles& ps, size_t first, size_t end)
    {
        // Velocity I(t) L and displacement D(t) L^2, I and D the integral and double integral of the force
        // over normalised age t, L the start lifetime.
        const bool polynomial = x.IsPolynomial() && y.IsPolynomial() && z.IsPolynomial();
        const MinMaxCurveIntegrals integrals[3] = {MinMaxCurveIntegrals(x, polynomial, true),
            MinMaxCurveIntegrals(y, polynomial, true), MinMaxCurveIntegrals(z, polynomial, true)};
        for (size_t j = first; j < end; j += 4)
        {
            // Lanes past the end stay zero. With two particles left, lanes 2 and 3 are still
            // evaluated, at age 0, but never written back.
            float t[4] = {0.0f, 0.0f, 0.0f, 0.0f}, r[3][4] = {}, lifetime[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            const int lanes = static_cast<int>(std::min<size_t>(4, end - j));
            for (int lane = 0; lane < lanes; ++lane)
            {
                const size_t i = j + size_t(lane);
                const float inverse = ps.invStartLifetime.data()[i];
                // A zero inverse lifetime becomes lifetime 0, which scales both contributions
                // below to nothing instead of dividing by zero.
                lifetime[lane] = inverse > 0.0f ? 1.0f / inverse : 0.0f;
                t[lane] = ps.agePercent.data()[i] * 0.01f;
                SeededRandomStream stream(ps.randomSeed.data()[i], ParticleRandomOffset::kForce);
                for (int c = 0; c < 3; ++c)
                    r[c][lane] = stream.DrawFloat();
            }
            float once[3][4], twice[3][4];
            for (int c = 0; c < 3; ++c)
                integrals[c].Evaluate(t, r[c], once[c], twice[c]);
            for (int lane = 0; lane < lanes; ++lane)
            {
                const size_t i = j + size_t(lane);
                const float l = lifetime[lane];
                for (int a = 0; a < 3; ++a)
                {
                    const float v = m.c0[a] * once[0][lane] + (m.c1[a] * once[1][lane] + m.c2[a] * once[2][lane]);
                    const float d = m.c0[a] * twice[0][lane] + (m.c1[a] * twice[1][lane] + m.c2[a] * twice[2][lane]);
                    // Going from normalised age to seconds costs one factor of the lifetime per
                    // integration. A constant force 2 at t = 0.5 with lifetime 4 has integrals 1
                    // and 0.25, giving velocity 1 * 4 = 4 and displacement 0.25 * 16 = 4, as 2
                    // seconds of that force should.
                    ps.velocity[a].data()[i] += v * l;
                    ps.position[a].data()[i] += d * l * l;
                }
            }
        }
    }
}

void ForceModule::Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
    ParticleSystemParticles& ps, size_t first, size_t end, const float dt[4]) const
{
    // Also protects the unsigned subtraction below, which would wrap for a range that ends before
    // it starts.
    if (first >= end)
        return;
    math::float3x3 m;
    GetSpaceConversionScaled3x3(m, settings.moveWithTransform == 1, inWorldSpace, state.localToWorld,
        state.worldToLocal, state.simulationScale);
    // The random factors of every group first: the frame generators advance group by group.
    const size_t count = RoundUpToFour(end) - first;
    // One block holds six runs of count floats: three of factors, three of forces. The range must
    // start on a multiple of four: first = 4, end = 10 gives count 8, filled by the groups at 4
    // and 8. Particle arrays need room up to the rounded end, as whole groups are read and
    // written.
    dynamic_array<float> factors(kMemTempAlloc);
    factors.resize_uninitialized(count * 6);
    float* random[3] = {factors.data(), factors.data() + count, factors.data() + 2 * count};
    float* force[3] = {factors.data() + 3 * count, factors.data() + 4 * count, factors.data() + 5 * count};
    for (size_t j = first; j < end; j += 4)
    {
        float r[3][4];
        // The per-frame branch moves frameRandom on by three draws per lane for every group, so
        // its results depend on how many groups ran before. The seeded branch restarts each
        // particle's stream, which keeps its factors fixed for life.
        if (randomizePerFrame)
            DrawFrameFactors(frameRandom, r);
        else
            for (int lane = 0; lane < 4; ++lane)
            {
                SeededRandomStream stream(ps.randomSeed.data()[j + size_t(lane)], ParticleRandomOffset::kForce);
                for (int c = 0; c < 3; ++c)
                    r[c][lane] = stream.DrawFloat();
            }
        for (int c = 0; c < 3; ++c)
            for (int lane = 0; lane < 4; ++lane)
                random[c][j - first + size_t(lane)] = r[c][lane];
    }
    // The polynomial forms are used only when all three curves have them, else the keys (as the
    // closed form does). Each component keeps its own mode: with x's for all three, a curve a script
    // gave y alone would be read as its constant.
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    const bool polynomial = x.IsPolynomial() && y.IsPolynomial() && z.IsPolynomial();
    for (int c = 0; c < 3; ++c)
    {
        const MinMaxCurveLoopParams params(*curves[c]);
        // The kernel is picked once per component, outside the particle loop. Forces are stored
        // first because each output axis below mixes all three.
        WithMinMaxCurveKernel<ParticleFloat4>(curves[c]->minMaxState, polynomial, [&](auto evaluate) {
            for (size_t j = first; j < end; j += 4)
            {
                float t[4], r[4], v[4];
                for (int lane = 0; lane < 4; ++lane)
                {
                    t[lane] = ps.agePercent.data()[j + size_t(lane)] * 0.01f;
                    r[lane] = random[c][j - first + size_t(lane)];
                }
                evaluate(params, ParticleFloat4::Load(t), ParticleFloat4::Load(r)).Store(v);
                for (int lane = 0; lane < 4; ++lane)
                    force[c][j - first + size_t(lane)] = v[lane];
            }
        });
    }
    for (size_t i = first; i < RoundUpToFour(end); ++i)
    {
        const size_t k = i - first;
        // The step belongs to the lane, not the particle: particle 6 uses dt[2].
        const float h = dt[i & 3];
        for (int a = 0; a < 3; ++a)
            ps.velocity[a].data()[i] += (m.c0[a] * force[0][k] + (m.c1[a] * force[1][k] + m.c2[a] * force[2][k])) * h;
    }
}

bool ForceModule::HasClosedForm() const
{
    // Factors redrawn on each update make the total depend on the updates taken, so no formula of
    // age alone can give it.
    return !randomizePerFrame && IsMinMaxCurveIntegrable(x) && IsMinMaxCurveIntegrable(y) && IsMinMaxCurveIntegrable(z);
}

void ForceModule::UpdateProcedural(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
    ParticleSystemParticles& ps, size_t first, size_t end) const
{
    math::float3x3 m;
    GetSpaceConversionScaled3x3(m, settings.moveWithTransform == 1, inWorldSpace, state.localToWorld,
        state.worldToLocal, state.simulationScale);
    // A single component that varies with age sends all three through the curve integrals.
    if (!(IsConstantMode(x) && IsConstantMode(y) && IsConstantMode(z)))
    {
        AddCurveForces(x, y, z, m, ps, first, end);
        return;
    }
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    for (size_t i = first; i < end; ++i)
    {
        const float inverse = ps.invStartLifetime.data()[i];
        // Written as a negation so that NaN is skipped along with zero and negative values, before
        // the division below.
        if (!(inverse > 0.0f))
            continue;
        // A constant force F over an age of a seconds: velocity F a, displacement F a^2 / 2.
        const float age = ps.agePercent.data()[i] * 0.01f / inverse;
        SeededRandomStream stream(ps.randomSeed.data()[i], ParticleRandomOffset::kForce);
        float f[3];
        for (int c = 0; c < 3; ++c)
        {
            // Drawn even when the mode ignores it, so that y and z keep the second and third
            // draws, as in Update.
            const float r = stream.DrawFloat();
            const MinMaxCurve& curve = *curves[c];
            // In scalar mode lo equals scalar and r cancels out. With constants 1 and 3, r = 0.25
            // gives 1.5.
            const float lo = curve.minMaxState == kMMCTwoConstants ? curve.minScalar : curve.scalar;
            f[c] = lo + r * (curve.scalar - lo);
        }
        for (int a = 0; a < 3; ++a)
        {
            const float g = m.c0[a] * f[0] + (m.c1[a] * f[1] + m.c2[a] * f[2]);
            // Adds to what is already there, so a second call would count the force twice. For g =
            // 3 and age 2, velocity and position both gain 6.
            ps.velocity[a].data()[i] += g * age;
            ps.position[a].data()[i] += g * age * age * 0.5f;
        }
    }
}

void ForceModule::CalculateBounds(float box[6], const Matrix4x4f& worldToLocal, float duration) const
{
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    for (int c = 0; c < 3; ++c)
    {
        const std::pair<float, float> range = CalculateMinMaxCurveDoubleIntegralRange(*curves[c]);
        // The range is over normalised age, hence duration twice: a range of -0.5 to 2 over 3
        // seconds gives -4.5 to 18.
        box[c] = duration * range.first * duration;
        box[c + 3] = duration * range.second * duration;
    }
    // A world-space force yields a world-space box, which is brought into local space here;
    // otherwise the box is left as computed.
    if (inWorldSpace)
        TransformParticleBox(box, worldToLocal, true);
}
