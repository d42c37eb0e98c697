/*
 * Holds the setting type that particle modules use for numbers, evaluates it, and works out the
 * integrals and value ranges of its curves. Keys and scalars are the source data; the two-segment
 * polynomials are derived from them with the scalar already multiplied in. Code that changes a
 * key, the mode or a scalar must therefore run RebuildPolynomial before the next evaluation,
 * because the flag it sets decides which form is read. The integral helpers copy a curve into a
 * min/max pair and integrate the copy in place, so the setting itself keeps its plain form. The
 * range functions use the same pairs to find the extremes over normalised time 0 to 1.
 */
#include "Modules/ParticleSystem/ParticleSystemCurves.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/PolynomialCurveEvaluate4.h"

namespace
{
    constexpr const char* kCurvesSource = "Modules/ParticleSystem/ParticleSystemCurves";

    // Segment 1 is chosen by min(t, 0.99999) against the split time, as the four-wide loops do.
    constexpr float kLastSegmentInput = 0.99999f;

    // Replaces all keys with a line of one value, so the scalar alone decides the magnitude of the
    // result.
    void SetTwoKeys(AnimationCurve& curve, float value)
    {
        const Keyframe keys[2] = {Keyframe(0.0f, value), Keyframe(1.0f, value)};
        curve.SetKeys(keys, 2);
        curve.RemoveInvalidKeys();
    }

    // Slopes of 1 on the two facing sides turn the cubic between the keys into the straight line v
    // = t.
    void SetDefaultRamp(AnimationCurve& curve)
    {
        Keyframe keys[2] = {Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f)};
        keys[0].outSlope = 1.0f;
        keys[1].inSlope = 1.0f;
        curve.SetKeys(keys, 2);
    }

    // Horner form of a cubic with the highest power first; u is measured from the start of the
    // segment, not from time 0. With c = (0, -1, 1, 0) and u = 0.5 it gives 0.25.
    float EvaluateSegment(const float c[4], float u)
    {
        return ((c[0] * u + c[1]) * u + c[2]) * u + c[3];
    }

    // The limit affects only the choice of segment, not the input. With splitTime = 1 and t = 1,
    // 0.99999 is below the split, so segment 0 is evaluated at u = 1 instead of segment 1 at u =
    // 0. No scalar is applied here because the coefficients already contain it.
    float EvaluatePolynomial(const PolynomialCurve& curve, float t)
    {
        if (std::min(t, kLastSegmentInput) >= curve.splitTime)
            return EvaluateSegment(curve.segments[1], t - curve.splitTime);
        return EvaluateSegment(curve.segments[0], t);
    }

    // Keys are stored unscaled, so this path multiplies by the scalar itself, unlike the
    // polynomial one.
    float EvaluateKeys(const AnimationCurve& curve, float t, float scalar)
    {
        // A private cache: the curve's own cache is not touched by this path.
        AnimationCurve::Cache cache;
        return const_cast<AnimationCurve&>(curve).Evaluate(t, &cache) * scalar;
    }

    // The argument order matters for NaN: both comparisons are then false and the range stays as
    // it was.
    void Widen(std::pair<float, float>& range, float v)
    {
        range.first = std::min(range.first, v);
        range.second = std::max(range.second, v);
    }

    std::pair<float, float> Union(std::pair<float, float> a, std::pair<float, float> b)
    {
        return {std::min(a.first, b.first), std::max(a.second, b.second)};
    }
}

// Starts without keys. Clamping on both sides makes inputs outside the key range hold the end
// values.
MinMaxCurveData::MinMaxCurveData(MemLabelId label) : curve(label)
{
    curve.SetPreInfinityInternal(kInternalWrapModeClamp);
    curve.SetPostInfinityInternal(kInternalWrapModeClamp);
    curve.SetRotationOrder(4);
}

// The flags and both pointers need their values before Reset runs, since it reads them. In scalar
// mode Reset creates no records, so a constant setting allocates nothing.
MinMaxCurve::MinMaxCurve(MemLabelId inLabel)
    : label(inLabel)
    , minMaxState(kMMCScalar)
    , flags(0)
    , minScalar(1.0f)
    , scalar(1.0f)
    , minCurve(nullptr)
    , maxCurve(nullptr)
{
    Reset(kMMCScalar, 1.0f);
}

// Deep copy: each setting owns its records. CreateRecord allocates with this object's label, which
// is ready in time because it is declared before the record pointers.
MinMaxCurve::MinMaxCurve(const MinMaxCurve& other)
    : label(other.label)
    , minMaxState(other.minMaxState)
    , flags(other.flags)
    , minScalar(other.minScalar)
    , scalar(other.scalar)
    , minCurve(CreateRecord(other.minCurve))
    , maxCurve(CreateRecord(other.maxCurve))
{
}

// The label is not taken over: the new records are allocated with this object's own label, the one
// FreeRecords will pass when it releases them.
MinMaxCurve& MinMaxCurve::operator=(const MinMaxCurve& other)
{
    // Without this check, FreeRecords would destroy the very records that are about to be copied.
    if (this == &other)
        return *this;
    FreeRecords();
    minMaxState = other.minMaxState;
    flags = other.flags;
    minScalar = other.minScalar;
    scalar = other.scalar;
    minCurve = CreateRecord(other.minCurve);
    maxCurve = CreateRecord(other.maxCurve);
    return *this;
}

MinMaxCurve::~MinMaxCurve()
{
    FreeRecords();
}

// Copies the polynomial along with the keys, so the copied flag is true of the new record without
// a rebuild. A null source gives null.
MinMaxCurveData* MinMaxCurve::CreateRecord(const MinMaxCurveData* source) const
{
    if (!source)
        return nullptr;
    void* memory = MallocInternal(sizeof(MinMaxCurveData), 16, label, kAllocateOptionNone, kCurvesSource, __LINE__);
    MinMaxCurveData* record = new (memory) MinMaxCurveData(label);
    record->curve = source->curve;
    record->polynomial = source->polynomial;
    return record;
}

// The records come from placement new on labelled memory, so the destructor is called by hand
// before the memory goes back under the same label. Nulling the pointers lets operator= fill them
// again.
void MinMaxCurve::FreeRecords()
{
    for (MinMaxCurveData** record : {&minCurve, &maxCurve})
    {
        if (*record)
        {
            (*record)->~MinMaxCurveData();
            FreeWithLabel(*record, label);
            *record = nullptr;
        }
    }
}

// Puts the setting into the given mode with both scalars at the given value. Records that already
// exist are kept and flattened, not freed, even when the new mode does not use them.
void MinMaxCurve::Reset(int mode, float value)
{
    minMaxState = static_cast<uint16_t>(mode);
    SetPolynomial(false);
    // The scalars come first because ResetMinCurve and ResetMaxCurve choose key values of 1 or 0
    // from them.
    minScalar = value;
    scalar = value;
    if (minCurve)
        ResetMinCurve();
    if (maxCurve)
        ResetMaxCurve();
    if (mode == kMMCCurve || mode == kMMCTwoCurves)
    {
        // In the curve modes the ramp from 0 to 1 replaces the flat keys just written.
        SetDefaultRamp(GetOrCreateMaxCurve().curve);
        if (mode == kMMCTwoCurves)
            SetDefaultRamp(GetOrCreateMinCurve().curve);
    }
    RebuildPolynomial();
}

// The pointer is set before ResetMaxCurve is called. That method calls back into this one, which
// then finds the record and returns it instead of allocating again.
MinMaxCurveData& MinMaxCurve::GetOrCreateMaxCurve()
{
    if (!maxCurve)
    {
        void* memory = MallocInternal(sizeof(MinMaxCurveData), 16, label, kAllocateOptionNone, kCurvesSource, __LINE__);
        maxCurve = new (memory) MinMaxCurveData(label);
        ResetMaxCurve();
    }
    return *maxCurve;
}

MinMaxCurveData& MinMaxCurve::GetOrCreateMinCurve()
{
    if (!minCurve)
    {
        void* memory = MallocInternal(sizeof(MinMaxCurveData), 16, label, kAllocateOptionNone, kCurvesSource, __LINE__);
        minCurve = new (memory) MinMaxCurveData(label);
        ResetMinCurve();
    }
    return *minCurve;
}

// Creates the record if there is none. A scalar of practically zero gets keys of 0, any other gets
// keys of 1. The polynomial is not rebuilt here.
void MinMaxCurve::ResetMaxCurve()
{
    SetTwoKeys(GetOrCreateMaxCurve().curve, std::fabs(scalar) > 1e-6f ? 1.0f : 0.0f);
}

void MinMaxCurve::ResetMinCurve()
{
    SetTwoKeys(GetOrCreateMinCurve().curve, std::fabs(minScalar) > 1e-6f ? 1.0f : 0.0f);
}

// Constant modes answer false, so their polynomial flag stays clear and no record is created. In
// the curve modes a missing record is created first, which lets a caller switch the mode and then
// rebuild.
bool MinMaxCurve::BuildCurves()
{
    if (minMaxState == kMMCScalar || minMaxState == kMMCTwoConstants)
        return false;
    MinMaxCurveData& max = GetOrCreateMaxCurve();
    const bool maxFits = max.polynomial.BuildFromAnimationCurve(max.curve, scalar);
    if (minMaxState != kMMCTwoCurves)
        return maxFits;
    MinMaxCurveData& min = GetOrCreateMinCurve();
    // The min form is left as it was in this case; Evaluate does not read it, because the false
    // result makes RebuildPolynomial clear the flag.
    if (!maxFits)
        return false;
    // Both curves are multiplied by scalar; minScalar counts only between two constants.
    return min.polynomial.BuildFromAnimationCurve(min.curve, scalar);
}

// The random factor blends linearly from the min side at r = 0 to the max side at r = 1: constants
// 2 and 6 with r = 0.25 give 3. A curve mode whose record is missing yields 0.
float MinMaxCurve::Evaluate(float t, float r) const
{
    switch (minMaxState)
    {
        case kMMCScalar: return scalar;
        case kMMCTwoConstants: return minScalar + r * (scalar - minScalar);
        case kMMCTwoCurves:
        {
            if (!maxCurve || !minCurve)
                return 0.0f;
            float lo, hi;
            if (IsPolynomial())
            {
                lo = EvaluatePolynomial(minCurve->polynomial, t);
                hi = EvaluatePolynomial(maxCurve->polynomial, t);
            }
            else
            {
                lo = EvaluateKeys(minCurve->curve, t, scalar);
                hi = EvaluateKeys(maxCurve->curve, t, scalar);
            }
            return lo + r * (hi - lo);
        }
        // Single-curve mode, and also any mode number outside the enum.
        default:
            if (!maxCurve)
                return 0.0f;
            return IsPolynomial()
                ? EvaluatePolynomial(maxCurve->polynomial, t)
                : EvaluateKeys(maxCurve->curve, t, scalar);
    }
}

// The rebuild is needed because the polynomial coefficients contain the old scalar.
void ClampMinMaxCurveScalars(MinMaxCurve& curve, float lo, float hi)
{
    // A NaN from data becomes the lower bound.
    auto clamp = [lo, hi](float v) { return !(v >= lo) ? lo : (v > hi ? hi : v); };
    curve.scalar = clamp(curve.scalar);
    curve.minScalar = clamp(curve.minScalar);
    curve.RebuildPolynomial();
}

// Copies the prepared two-segment forms, scalar included. With a single curve min equals max, so
// blending by any random factor gives the same value and callers need no separate case.
void DualPolynomialCurve::BuildFrom(const MinMaxCurve& curve)
{
    max = curve.maxCurve ? curve.maxCurve->polynomial : PolynomialCurve();
    min = curve.minMaxState == kMMCTwoCurves && curve.minCurve ? curve.minCurve->polynomial : max;
}

void DualPolynomialCurve::Integrate()
{
    max.Integrate();
    min.Integrate();
}

void DualPolynomialCurve::DoubleIntegrate()
{
    max.DoubleIntegrate();
    min.DoubleIntegrate();
}

// Builds from the keys rather than from the two-segment forms, so it does not depend on the
// polynomial flag.
void DualMultiSegmentPolynomialCurve::BuildFrom(const MinMaxCurve& curve)
{
    max.Clear();
    if (curve.maxCurve)
        max.BuildFromAnimationCurve(curve.maxCurve->curve, curve.scalar);
    if (curve.minMaxState == kMMCTwoCurves && curve.minCurve)
    {
        min.Clear();
        min.BuildFromAnimationCurve(curve.minCurve->curve, curve.scalar);
    }
    else
        min = max;
}

void DualMultiSegmentPolynomialCurve::Integrate()
{
    max.Integrate();
    min.Integrate();
}

// A classification of 0 means the curve can be held. A missing record does not stand in the way,
// and the min curve counts only in two-curve mode.
bool IsMinMaxCurveIntegrable(const MinMaxCurve& curve)
{
    if (curve.minMaxState == kMMCScalar || curve.minMaxState == kMMCTwoConstants)
        return true;
    if (curve.maxCurve && ClassifyOptimizedCurve(curve.maxCurve->curve) != 0)
        return false;
    return curve.minMaxState != kMMCTwoCurves || !curve.minCurve || ClassifyOptimizedCurve(curve.minCurve->curve) == 0;
}

// Keeps a reference to the setting, which must outlive this object; constant modes read their
// scalars through it on each evaluation. When `polynomial` is true, the setting's two-segment
// forms must be up to date.
MinMaxCurveIntegrals::MinMaxCurveIntegrals(const MinMaxCurve& curve, bool polynomial, bool withDoubleIntegral)
    : m_Curve(curve)
    , m_Constant(curve.minMaxState == kMMCScalar || curve.minMaxState == kMMCTwoConstants)
    , m_Polynomial(polynomial)
{
    if (m_Constant)
        return;
    if (m_Polynomial)
    {
        m_Poly.BuildFrom(curve);
        // Copied before the first integration, since Integrate works in place and the double
        // integral has to start from the plain curve.
        m_PolyTwice = m_Poly;
        m_Poly.Integrate();
        if (withDoubleIntegral)
            m_PolyTwice.DoubleIntegrate();
    }
    else
    {
        m_Generic.BuildFrom(curve);
        m_GenericTwice = m_Generic;
        m_Generic.Integrate();
        if (withDoubleIntegral)
            m_GenericTwice.DoubleIntegrate();
    }
}

// Pass `twice` only if the object was built with the double integral; otherwise the second pair
// still holds plain, unintegrated curves.
void MinMaxCurveIntegrals::Evaluate(const float t[4], const float r[4], float once[4], float* twice) const
{
    if (m_Constant)
    {
        const float hi = m_Curve.scalar;
        const float lo = m_Curve.minMaxState == kMMCTwoConstants ? m_Curve.minScalar : hi;
        for (int i = 0; i < 4; ++i)
        {
            // The integral of a constant c is c * t and its double integral is c * t * t / 2. With
            // lo = 2, hi = 6, r = 0.5 and t = 0.5, c is 4, so once = 2 and twice = 0.5.
            once[i] = t[i] * (lo + (hi - lo) * r[i]);
            if (twice)
            {
                const float half = t[i] * t[i] * 0.5f;
                twice[i] = lo * half + (hi * half - lo * half) * r[i];
            }
        }
        return;
    }
    float lo[4], hi[4], lo2[4], hi2[4];
    if (m_Polynomial)
    {
        EvaluateIntegratedPolynomialCurve4(m_Poly.min, t, lo);
        EvaluateIntegratedPolynomialCurve4(m_Poly.max, t, hi);
        if (twice)
        {
            EvaluateDoubleIntegratedPolynomialCurve4(m_PolyTwice.min, t, lo2);
            EvaluateDoubleIntegratedPolynomialCurve4(m_PolyTwice.max, t, hi2);
        }
    }
    else
    {
        EvaluateIntegratedPolynomialCurve4(m_Generic.min, t, lo);
        EvaluateIntegratedPolynomialCurve4(m_Generic.max, t, hi);
        if (twice)
        {
            EvaluateDoubleIntegratedPolynomialCurve4(m_GenericTwice.min, t, lo2);
            EvaluateDoubleIntegratedPolynomialCurve4(m_GenericTwice.max, t, hi2);
        }
    }
    for (int i = 0; i < 4; ++i)
    {
        once[i] = lo[i] + (hi[i] - lo[i]) * r[i];
        if (twice)
            twice[i] = lo2[i] + (hi2[i] - lo2[i]) * r[i];
    }
}

void DualMultiSegmentPolynomialCurve::DoubleIntegrate()
{
    max.DoubleIntegrate();
    min.DoubleIntegrate();
}

// Extremes of a cubic lie at the segment's ends or where its derivative is zero, so testing those
// points is enough. The range is only widened: what the caller put in remains, and a curve without
// keys changes nothing.
void CalculateCurveValueRange(std::pair<float, float>& range, const AnimationCurve& curve)
{
    const int count = curve.GetKeyCount();
    if (count == 0)
        return;
    Widen(range, curve.GetKey(0).value);
    for (int i = 0; i + 1 < count; ++i)
    {
        AnimationCurve::Cache cache;
        curve.CalculateCacheData(cache, i, i + 1, 0.0f);
        const float* c = cache.coeff;
        const float t0 = curve.GetKey(i).time;
        const float t1 = curve.GetKey(i + 1).time;
        float roots[2];
        int rootCount = 0;
        // The derivative is a * u * u + b * u + c[2]. When a is almost zero it is linear with one
        // root: for c = (0, -1, 1, 0), b is -2, the root is 0.5 and the value there 0.25. When b
        // is almost zero as well, the ends suffice.
        const float a = 3.0f * c[0];
        const float b = 2.0f * c[1];
        if (std::fabs(a) < 1e-5f)
        {
            if (std::fabs(b) > 1e-5f)
                roots[rootCount++] = -c[2] / b;
        }
        else
        {
            const float d = b * b - 4.0f * a * c[2];
            if (d >= 0.0f)
            {
                const float s = std::sqrt(d);
                roots[rootCount++] = (0.5f / a) * (s - b);
                roots[rootCount++] = (0.5f / a) * (-s - b);
            }
        }
        // Roots are relative to the segment's start, and those outside the segment belong to a
        // part of the cubic that the curve never shows.
        for (int k = 0; k < rootCount; ++k)
            if (roots[k] >= 0.0f && t0 + roots[k] < t1)
                Widen(range, EvaluateSegment(c, roots[k]));
        Widen(range, EvaluateSegment(c, t1 - t0));
    }
}

std::pair<float, float> FindMinMaxIntegrated(const PolynomialCurve& curve)
{
    // The running integral is 0 at time 0, so that value belongs to the range from the start.
    std::pair<float, float> range(0.0f, 0.0f);
    const float starts[2] = {0.0f, curve.splitTime};
    const float ends[2] = {curve.splitTime, 1.0f};
    for (int s = 0; s < 2; ++s)
    {
        // u * P(u) = a u^4 + b u^3 + c u^2 + d u: extremes at the roots of (4a, 3b, 2c, d).
        const float* c = curve.segments[s];
        float roots[3];
        const int count = SolveCubic(4.0f * c[0], 3.0f * c[1], 2.0f * c[2], c[3], roots);
        float times[4];
        int timeCount = 0;
        for (int i = 0; i < count; ++i)
        {
            // Roots are local to the segment, while the evaluation below takes time over the whole
            // curve.
            const float t = starts[s] + roots[i];
            if (t >= starts[s] && t <= ends[s])
                times[timeCount++] = t;
        }
        // At most three roots plus the end fill the four lanes. Free lanes repeat this end time,
        // so they add no value of their own.
        times[timeCount++] = ends[s];
        float padded[4];
        for (int i = 0; i < 4; ++i)
            padded[i] = times[std::min(i, timeCount - 1)];
        float values[4];
        EvaluateIntegratedPolynomialCurve4(curve, padded, values);
        ExpandMinMax(range, values);
    }
    return range;
}

std::pair<float, float> CalculateMinMaxCurveIntegralRange(const MinMaxCurve& curve)
{
    if (curve.minMaxState == kMMCTwoConstants)
        return {std::min(curve.minScalar, curve.scalar), std::max(curve.minScalar, curve.scalar)};
    // The integral of a constant runs evenly from 0 to the scalar, so a scalar of -2 gives (-2,
    // 0).
    if (curve.minMaxState == kMMCScalar)
        return {std::min(0.0f, curve.scalar), std::max(0.0f, curve.scalar)};
    if (curve.IsPolynomial())
    {
        DualPolynomialCurve dual;
        dual.BuildFrom(curve);
        dual.Integrate();
        return Union(FindMinMaxIntegrated(dual.max), FindMinMaxIntegrated(dual.min));
    }
    DualMultiSegmentPolynomialCurve dual;
    dual.BuildFrom(curve);
    dual.Integrate();
    return Union(dual.max.FindMinMaxIntegrated(), dual.min.FindMinMaxIntegrated());
}

// Mirrors the single integral, with constants halved because t * t / 2 reaches 0.5 at t = 1.
// Turning points of a curve's double integral are the zeros of its running integral, a quartic
// that SolveCubic cannot handle, hence the sampling.
std::pair<float, float> CalculateMinMaxCurveDoubleIntegralRange(const MinMaxCurve& curve)
{
    if (curve.minMaxState == kMMCTwoConstants)
        return {std::min(curve.minScalar, curve.scalar) * 0.5f, std::max(curve.minScalar, curve.scalar) * 0.5f};
    if (curve.minMaxState == kMMCScalar)
        return {std::min(0.0f, curve.scalar * 0.5f), std::max(0.0f, curve.scalar * 0.5f)};
    if (curve.IsPolynomial())
    {
        DualPolynomialCurve dual;
        dual.BuildFrom(curve);
        dual.DoubleIntegrate();
        return Union(FindMinMaxBySampling(dual.max), FindMinMaxBySampling(dual.min));
    }
    DualMultiSegmentPolynomialCurve dual;
    dual.BuildFrom(curve);
    dual.DoubleIntegrate();
    return Union(FindMinMaxBySampling(dual.max), FindMinMaxBySampling(dual.min));
}

// The result is applied as value * scale + offset. The range (2, 6) gives (0.25, -0.5), which maps
// 2 to 0, 4 to 0.5 and 6 to 1.
std::pair<float, float> CalculateInverseLerpScaleOffset(std::pair<float, float> range)
{
    const float width = range.second - range.first;
    // A range of no width: its end stands in for the reciprocal, so (3, 3) rises from 0 at 3 to 1 at
    // 3 1/3 and (0, 0) maps everything to 0. An end that is not finite maps everything to 0.
    if (!(std::fabs(width) > 1e-9f))
    {
        // The square can overflow for a finite end too, from about 1.8e19 in magnitude, and then
        // everything maps to 0 as well.
        const float offset = -range.first * range.first;
        if (!std::isfinite(offset))
            return {0.0f, 0.0f};
        return {range.first, offset};
    }
    const float scale = 1.0f / width;
    return {scale, -range.first * scale};
}
