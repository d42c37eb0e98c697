// What every module kernel shares: per-particle random values from the particle's seed, the
// offsets that keep each property's values apart, the start-value generator of the initial
// module, the emission overrides of sub-emitter children, and the normalisation guards.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "Modules/ParticleSystem/ParticleSystemCurves.h"
#include "Modules/ParticleSystem/ParticleSystemEmitParams.h"
#include "Modules/ParticleSystem/ParticleSystemKernels.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Random/rand.h"

// Per-property random offsets, added to the particle's seed before seeding.
namespace ParticleRandomOffset
{
    constexpr uint32_t kVelocity = 3774601268u;
    constexpr uint32_t kOrbital = 3509140396u;
    constexpr uint32_t kOrbitalOffset = 881572803u;
    constexpr uint32_t kRadial = 3400765981u;
    constexpr uint32_t kSpeedModifier = 3129089844u;
    constexpr uint32_t kInheritVelocity = 3401255u;
    constexpr uint32_t kGravityModifier = 3803694019u;
    constexpr uint32_t kStartSpeed = 2527743459u;
    constexpr uint32_t kRotationSign = 4281053604u;
    constexpr uint32_t kNoiseStrength = 1054653076u;
    constexpr uint32_t kNoisePosition = 3078415258u;
    constexpr uint32_t kNoiseRotation = 2838228427u;
    constexpr uint32_t kNoiseSize = 946354863u;
    constexpr uint32_t kTrailRatio = 2327835488u;
    constexpr uint32_t kTrailLifetime = 884714267u;
    constexpr uint32_t kSubEmitterDelay = 884974490u;
    constexpr uint32_t kColorBySpeed = 1089181156u;
    constexpr uint32_t kExternalForces = 3816456955u;
    constexpr uint32_t kLightRange = 2862651434u;
    constexpr uint32_t kLightIntensity = 1532700938u;
    constexpr uint32_t kColorOverLifetime = 0x591BC05Cu;
    constexpr uint32_t kSizeOverLifetime = 0x8D2C8431u;
    constexpr uint32_t kForce = 0x12460F3Bu;
    constexpr uint32_t kSizeBySpeed = 0xF3857F6Fu;
    constexpr uint32_t kRotationBySpeed = 0xDEC4AEA1u;
    constexpr uint32_t kRotationOverLifetime = 0x6AED452Eu;
    constexpr uint32_t kClampVelocity = 0x13371337u;
    constexpr uint32_t kDrag = 0xA6790296u;
    // Vector stream n component j adds 4 * n + j; colour stream n subtracts n.
    constexpr uint32_t kCustomDataVector = 0x73A7F7BBu;
    constexpr uint32_t kCustomDataColor = 0x73A7F7BAu;
}

// Float of one draw: the low 23 bits times the float nearest 1/8388607, so 1.0 can occur.
inline float ParticleDrawToFloat(uint32_t draw)
{
    return Rand::GetFloatFromInt(draw);
}

// A particle's random value for one property: the same in every step of its life.
inline float SeededRandom01(uint32_t seed, uint32_t offset)
{
    return ParticleRandom(seed, offset);
}

// Successive draws of one property's stream (a triple takes the first three).
struct SeededRandomStream
{
    SeededRandomStream(uint32_t seed, uint32_t offset) : random(seed + offset) {}
    uint32_t Draw() { return random.Get(); }
    float DrawFloat() { return Rand::GetFloatFromInt(random.Get()); }

    Rand random;
};

// Four xorshift128 generators advanced together: the source of every new particle's start values.
struct RandState4
{
    uint32_t x[4], y[4], z[4], w[4];

    // The state the constructor gives: the seeding of 0 in all four entries.
    RandState4() { SeedAll(0); }

    void SeedAll(uint32_t seed)
    {
        for (int i = 0; i < 4; ++i)
            SeedEntry(i, seed);
    }
    // Entry i from seed + 367 * i.
    void Seed(uint32_t seed)
    {
        for (int i = 0; i < 4; ++i)
            SeedEntry(i, seed + 367u * static_cast<uint32_t>(i));
    }
    void Draw(uint32_t out[4])
    {
        for (int i = 0; i < 4; ++i)
        {
            const uint32_t t = x[i] ^ (x[i] << 11);
            x[i] = y[i];
            y[i] = z[i];
            z[i] = w[i];
            w[i] = w[i] ^ (w[i] >> 19) ^ t ^ (t >> 8);
            out[i] = w[i];
        }
    }
    void DrawFloat(float out[4])
    {
        uint32_t bits[4];
        Draw(bits);
        for (int i = 0; i < 4; ++i)
            out[i] = Rand::GetFloatFromInt(bits[i]);
    }

private:
    void SeedEntry(int i, uint32_t seed)
    {
        x[i] = seed;
        y[i] = x[i] * 1812433253u + 1u;
        z[i] = y[i] * 1812433253u + 1u;
        w[i] = z[i] * 1812433253u + 1u;
    }
};

// Start-value overrides that a parent particle gives the children of a sub-emitter event.
struct EmissionOverrides
{
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    float sizeMultiplier[3] = {1.0f, 1.0f, 1.0f};
    float rotationOffset[3] = {0.0f, 0.0f, 0.0f};
    float axisOfRotation[3] = {0.0f, 0.0f, 1.0f};
    float lifetimeMultiplier = 1.0f;
    float emissionTime = INFINITY;
    uint32_t parentRandomSeed = 0;
};

// Sine and cosine of an angle in radians by a fixed polynomial in turns (no library calls), so a zero
// angle gives exactly (0, 1). The nearest integer adds and removes 2^23 with the value's sign.
inline void ParticleSinCos(float angle, float& sine, float& cosine)
{
    auto nearest = [](float v) {
        const float magic = std::copysign(8388608.0f, v);
        volatile float shifted = v + magic;
        return shifted - magic;
    };
    // sin(2 pi u) for u in [-0.25, 0.25].
    auto poly = [](float u) {
        const float b = u * u;
        return u * ((6.283185f - 41.34166f * b) + b * b * (81.60182f - 76.56862f * b) + 39.657032f * (b * b) * (b * b));
    };
    const float x = angle * 0.15915494f;
    cosine = poly(0.25f - std::fabs(x - nearest(x)));
    const float y = x - 0.25f;
    sine = poly(0.25f - std::fabs(y - nearest(y)));
}

// Unit vector, or zero when the squared length is not above 1e-30.
inline void NormalizeParticleVector(const float in[3], float out[3])
{
    const float q = in[0] * in[0] + in[1] * in[1] + in[2] * in[2];
    const float s = q > 1e-30f ? 1.0f / std::sqrt(q) : 0.0f;
    for (int c = 0; c < 3; ++c)
        out[c] = in[c] * s;
}

// A setting for four particles at times t with randoms r, dispatching on its mode per call.
inline void EvaluateMinMaxCurveLanes(const MinMaxCurve& curve, const float t[4], const float r[4], float out[4])
{
    const MinMaxCurveLoopParams params(curve);
    const ParticleFloat4 vt = ParticleFloat4::Load(t);
    const ParticleFloat4 vr = ParticleFloat4::Load(r);
    WithMinMaxCurveKernel<ParticleFloat4>(curve, [&](auto evaluate) { evaluate(params, vt, vr).Store(out); });
}

// Runs apply(j, values) for the groups of four from first (a multiple of four) to end, with the
// setting's values at the times and random factors input(j, t, r) gives; the mode is dispatched once.
template<class Input, class Apply>
inline void ForEachCurveGroup(const MinMaxCurve& curve, size_t first, size_t end, Input&& input, Apply&& apply)
{
    const MinMaxCurveLoopParams params(curve);
    WithMinMaxCurveKernel<ParticleFloat4>(curve, [&](auto evaluate) {
        for (size_t j = first; j < end; j += 4)
        {
            float t[4], r[4], v[4];
            input(j, t, r);
            evaluate(params, ParticleFloat4::Load(t), ParticleFloat4::Load(r)).Store(v);
            apply(j, static_cast<const float*>(v));
        }
    });
}

// Length of a vector from its squared length s: s times the reciprocal square root refined by two
// Newton-Raphson steps, 0 when s is 0.
inline float ParticleSpeedFromSquared(float s)
{
    if (s == 0.0f)
        return 0.0f;
    float q = 1.0f / std::sqrt(s);
    q = q * (3.0f - s * q * q) * 0.5f;
    q = q * (3.0f - s * q * q) * 0.5f;
    return s * q;
}

// A speed mapped by a range's (scale, offset) onto [0, 1].
inline float NormalizeParticleSpeed(float speed, std::pair<float, float> scaleOffset)
{
    const float u = speed * scaleOffset.first + scaleOffset.second;
    return u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
}

// The normalised speed of one particle record over a speed range, from the exact length.
inline float NormalizedRecordSpeed(const Particle& record, float rangeFrom, float rangeTo)
{
    float s = 0.0f;
    for (int c = 0; c < 3; ++c)
    {
        const float v = record.velocity[c] + record.animatedVelocity[c];
        s += v * v;
    }
    return NormalizeParticleSpeed(std::sqrt(s), CalculateInverseLerpScaleOffset({rangeFrom, rangeTo}));
}

// Normalised speeds (velocity plus animated velocity) of the group at j. The squared length sums
// x, y, z in order, or x onto the sum of y and z when yzFirst is set.
inline void NormalizedSpeeds4(const ParticleSystemParticles& ps, size_t j, std::pair<float, float> scaleOffset,
    float u[4], bool yzFirst = false)
{
    for (int lane = 0; lane < 4; ++lane)
    {
        const size_t i = j + size_t(lane);
        float v[3];
        for (int c = 0; c < 3; ++c)
            v[c] = ps.velocity[c].data()[i] + ps.animatedVelocity[c].data()[i];
        const float s = yzFirst ? v[0] * v[0] + (v[1] * v[1] + v[2] * v[2]) : v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        u[lane] = NormalizeParticleSpeed(ParticleSpeedFromSquared(s), scaleOffset);
    }
}

// Adds value * sign to the rotational speed of [first, end) on the axes whose curves are given (x, y,
// z; null for none): sign is -1 when the particle's sign draw is not above flip. time(j, t) fills the
// curve inputs of the group at j; blendOffset gives the random factor of the two-value modes.
template<class Time>
void AddParticleRotationalSpeed(ParticleSystemParticles& ps, const MinMaxCurve* const axisCurves[3], float flip,
    uint32_t blendOffset, size_t first, size_t end, Time&& time)
{
    if (!ps.usesRotationalSpeed || first >= end)
        return;
    for (int axis = 0; axis < 3; ++axis)
    {
        if (!axisCurves[axis])
            continue;
        float* speed = ps.rotationalSpeed[axis].data();
        const uint32_t* seeds = ps.randomSeed.data();
        ForEachCurveGroup(
            *axisCurves[axis], first, end,
            [&](size_t j, float t[4], float r[4]) {
                time(j, t);
                for (int lane = 0; lane < 4; ++lane)
                    r[lane] = SeededRandom01(seeds[j + size_t(lane)], blendOffset);
            },
            [&](size_t j, const float* v) {
                for (int lane = 0; lane < 4; ++lane)
                {
                    const size_t i = j + size_t(lane);
                    const float sign = SeededRandom01(seeds[i], ParticleRandomOffset::kRotationSign) > flip
                        ? 1.0f
                        : -1.0f;
                    speed[i] += v[lane] * sign;
                }
            });
    }
}

// Replaces box (min x, y, z, max x, y, z) by the box around its eight corners moved by m, as points or
// as directions.
inline void TransformParticleBox(float box[6], const Matrix4x4f& m, bool points)
{
    Vector3f lo(INFINITY, INFINITY, INFINITY), hi(-INFINITY, -INFINITY, -INFINITY);
    for (int corner = 0; corner < 8; ++corner)
    {
        const Vector3f p(box[(corner & 1) ? 3 : 0], box[(corner & 2) ? 4 : 1], box[(corner & 4) ? 5 : 2]);
        const Vector3f w = points ? m.MultiplyPoint3(p) : m.MultiplyVector3(p);
        lo = Vector3f(std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z));
        hi = Vector3f(std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z));
    }
    box[0] = lo.x, box[1] = lo.y, box[2] = lo.z;
    box[3] = hi.x, box[4] = hi.y, box[5] = hi.z;
}

// Buffer colours are packed with byte r lowest.
inline uint32_t PackParticleColor32(ColorRGBA32 c)
{
    return uint32_t(c.r) | (uint32_t(c.g) << 8) | (uint32_t(c.b) << 16) | (uint32_t(c.a) << 24);
}

inline ColorRGBA32 UnpackParticleColor32(uint32_t v)
{
    return ColorRGBA32(static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
        static_cast<uint8_t>(v >> 24));
}
