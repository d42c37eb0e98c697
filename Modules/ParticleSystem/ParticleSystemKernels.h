// Four-wide building blocks of the particle update loops: a small float vector (SSE2 where the
// target has it, plain lanes otherwise) and the curve evaluation each loop runs per group of four.
#pragma once

#include <cstdint>
#include <cstring>

#include "Modules/ParticleSystem/ParticleSystemCurves.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define LUDEX_PARTICLES_SSE2 1
#endif

// Plain lanes: the reference every other vector type must match bit for bit.
struct ParticleFloat4Scalar
{
    float v[4];

    static ParticleFloat4Scalar Splat(float s) { return {{s, s, s, s}}; }
    static ParticleFloat4Scalar Load(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
    void Store(float* p) const { std::memcpy(p, v, sizeof(v)); }

    friend ParticleFloat4Scalar operator+(const ParticleFloat4Scalar& a, const ParticleFloat4Scalar& b)
    {
        return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
    }
    friend ParticleFloat4Scalar operator-(const ParticleFloat4Scalar& a, const ParticleFloat4Scalar& b)
    {
        return {{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]}};
    }
    friend ParticleFloat4Scalar operator*(const ParticleFloat4Scalar& a, const ParticleFloat4Scalar& b)
    {
        return {{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}};
    }
    // Lane-wise min(a, b) with a's lane kept when the compare fails (as the SSE instruction).
    static ParticleFloat4Scalar Min(const ParticleFloat4Scalar& a, const ParticleFloat4Scalar& b)
    {
        ParticleFloat4Scalar r;
        for (int i = 0; i < 4; ++i)
            r.v[i] = a.v[i] < b.v[i] ? a.v[i] : b.v[i];
        return r;
    }
    static ParticleFloat4Scalar Max(const ParticleFloat4Scalar& a, const ParticleFloat4Scalar& b)
    {
        ParticleFloat4Scalar r;
        for (int i = 0; i < 4; ++i)
            r.v[i] = a.v[i] > b.v[i] ? a.v[i] : b.v[i];
        return r;
    }
    // Lanes where a >= b take ifTrue, the others ifFalse.
    static ParticleFloat4Scalar SelectGreaterEqual(const ParticleFloat4Scalar& a, const ParticleFloat4Scalar& b,
        const ParticleFloat4Scalar& ifTrue, const ParticleFloat4Scalar& ifFalse)
    {
        ParticleFloat4Scalar r;
        for (int i = 0; i < 4; ++i)
            r.v[i] = a.v[i] >= b.v[i] ? ifTrue.v[i] : ifFalse.v[i];
        return r;
    }
    float Lane(int i) const { return v[i]; }
};

#if LUDEX_PARTICLES_SSE2
struct ParticleFloat4Sse
{
    __m128 v;

    static ParticleFloat4Sse Splat(float s) { return {_mm_set1_ps(s)}; }
    static ParticleFloat4Sse Load(const float* p) { return {_mm_loadu_ps(p)}; }
    void Store(float* p) const { _mm_storeu_ps(p, v); }

    friend ParticleFloat4Sse operator+(const ParticleFloat4Sse& a, const ParticleFloat4Sse& b)
    {
        return {_mm_add_ps(a.v, b.v)};
    }
    friend ParticleFloat4Sse operator-(const ParticleFloat4Sse& a, const ParticleFloat4Sse& b)
    {
        return {_mm_sub_ps(a.v, b.v)};
    }
    friend ParticleFloat4Sse operator*(const ParticleFloat4Sse& a, const ParticleFloat4Sse& b)
    {
        return {_mm_mul_ps(a.v, b.v)};
    }
    static ParticleFloat4Sse Min(const ParticleFloat4Sse& a, const ParticleFloat4Sse& b)
    {
        return {_mm_min_ps(a.v, b.v)};
    }
    static ParticleFloat4Sse Max(const ParticleFloat4Sse& a, const ParticleFloat4Sse& b)
    {
        return {_mm_max_ps(a.v, b.v)};
    }
    static ParticleFloat4Sse SelectGreaterEqual(const ParticleFloat4Sse& a, const ParticleFloat4Sse& b,
        const ParticleFloat4Sse& ifTrue, const ParticleFloat4Sse& ifFalse)
    {
        const __m128 mask = _mm_cmpge_ps(a.v, b.v);
        return {_mm_or_ps(_mm_and_ps(mask, ifTrue.v), _mm_andnot_ps(mask, ifFalse.v))};
    }
    float Lane(int i) const
    {
        float lanes[4];
        _mm_storeu_ps(lanes, v);
        return lanes[i];
    }
};
typedef ParticleFloat4Sse ParticleFloat4;
#else
typedef ParticleFloat4Scalar ParticleFloat4;
#endif

// Random factors of four particles for one setting (ParticleRandom per lane).
template<class V>
inline V ParticleRandom4(const uint32_t seeds[4], uint32_t offset)
{
    float r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = ParticleRandom(seeds[i], offset);
    return V::Load(r);
}

// Cubic (highest power first) at u, four lanes.
template<class V>
inline V EvaluateCubic4(const float c[4], const V& u)
{
    return ((V::Splat(c[0]) * u + V::Splat(c[1])) * u + V::Splat(c[2])) * u + V::Splat(c[3]);
}

// A two-segment form at four inputs: the segment is chosen by min(t, 0.99999) and evaluated at t.
template<class V>
inline V EvaluatePolynomial4(const PolynomialCurve& curve, const V& t)
{
    const V split = V::Splat(curve.splitTime);
    const V chooser = V::Min(t, V::Splat(0.99999f));
    const V second = EvaluateCubic4(curve.segments[1], t - split);
    const V first = EvaluateCubic4(curve.segments[0], t);
    return V::SelectGreaterEqual(chooser, split, second, first);
}

// The parameter block a loop takes by value: the two polynomial forms, with the constant modes
// folded in as cubics whose only term is the constant.
struct MinMaxCurveLoopParams
{
    DualPolynomialCurve poly;
    const MinMaxCurve* source;

    explicit MinMaxCurveLoopParams(const MinMaxCurve& curve) : source(&curve)
    {
        if (curve.IsPolynomial())
            poly.BuildFrom(curve);
        else
        {
            poly.max = PolynomialCurve();
            poly.max.segments[0][3] = poly.max.segments[1][3] = curve.scalar;
            poly.min = poly.max;
            if (curve.minMaxState == kMMCTwoConstants)
                poly.min.segments[0][3] = poly.min.segments[1][3] = curve.minScalar;
        }
    }
};

// The setting at four inputs with four random factors. Mode is the curve's minMaxState and
// Polynomial its polynomial flag, fixed per loop so the loop body holds no mode tests.
template<class V, int Mode, bool Polynomial>
inline V EvaluateMinMaxCurve4(const MinMaxCurveLoopParams& params, const V& t, const V& r)
{
    if constexpr (Mode == kMMCScalar)
        return V::Splat(params.poly.max.segments[0][3]);
    else if constexpr (Mode == kMMCTwoConstants)
    {
        const V lo = V::Splat(params.poly.min.segments[0][3]);
        const V hi = V::Splat(params.poly.max.segments[0][3]);
        return lo + r * (hi - lo);
    }
    else if constexpr (Polynomial)
    {
        const V hi = EvaluatePolynomial4(params.poly.max, t);
        if constexpr (Mode == kMMCTwoCurves)
        {
            const V lo = EvaluatePolynomial4(params.poly.min, t);
            return lo + r * (hi - lo);
        }
        else
            return hi;
    }
    else
    {
        // Keys lane by lane, each with its own cache so loops on other threads do not share one.
        const MinMaxCurve& curve = *params.source;
        float hi[4], lo[4];
        for (int i = 0; i < 4; ++i)
        {
            AnimationCurve::Cache cache;
            hi[i] = curve.maxCurve
                ? const_cast<AnimationCurve&>(curve.maxCurve->curve).Evaluate(t.Lane(i), &cache) * curve.scalar
                : 0.0f;
            if constexpr (Mode == kMMCTwoCurves)
            {
                AnimationCurve::Cache minCache;
                lo[i] = curve.minCurve
                    ? const_cast<AnimationCurve&>(curve.minCurve->curve).Evaluate(t.Lane(i), &minCache) * curve.scalar
                    : 0.0f;
            }
        }
        const V vhi = V::Load(hi);
        if constexpr (Mode == kMMCTwoCurves)
        {
            const V vlo = V::Load(lo);
            return vlo + r * (vhi - vlo);
        }
        else
            return vhi;
    }
}

// Dispatches once per call on a mode and polynomial flag, then runs body(evaluate) where evaluate
// is the matching EvaluateMinMaxCurve4 instance.
template<class V, class Body>
inline void WithMinMaxCurveKernel(int mode, bool poly, Body&& body)
{
    switch (mode)
    {
        case kMMCScalar: body(&EvaluateMinMaxCurve4<V, kMMCScalar, false>); break;
        case kMMCTwoConstants: body(&EvaluateMinMaxCurve4<V, kMMCTwoConstants, false>); break;
        case kMMCTwoCurves:
            poly ? body(&EvaluateMinMaxCurve4<V, kMMCTwoCurves, true>)
                 : body(&EvaluateMinMaxCurve4<V, kMMCTwoCurves, false>);
            break;
        default:
            poly ? body(&EvaluateMinMaxCurve4<V, kMMCCurve, true>) : body(&EvaluateMinMaxCurve4<V, kMMCCurve, false>);
            break;
    }
}

// The same for one curve's own mode and flag.
template<class V, class Body>
inline void WithMinMaxCurveKernel(const MinMaxCurve& curve, Body&& body)
{
    WithMinMaxCurveKernel<V>(curve.minMaxState, curve.IsPolynomial(), static_cast<Body&&>(body));
}
