/*
 * Turns keyframe curves into a few cubic segments that can be integrated and bounded without
 * searching keys. A build step fills the coefficients, then Integrate or DoubleIntegrate
 * overwrites them in place, so after each build just one of the two may run, and once. The
 * matching evaluator or min/max function comes after that. The min/max functions solve for
 * candidate times, evaluate them four at a time and widen a range that starts at (0, 0).
 */
#include "Runtime/Animation/PolynomialCurve.h"

#include "Runtime/Animation/PolynomialCurveEvaluate4.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // std::pow gives NaN for a negative base with a fractional exponent, so the sign is handled
    // apart: -8 gives -2.
    inline double SignedCubeRoot(double v)
    {
        return v < 0.0 ? -std::pow(-v, 1.0 / 3.0) : std::pow(v, 1.0 / 3.0);
    }
}

// Finds one real root, divides it out and solves the quadratic that is left. The roots are
// unsorted and a repeated root may appear twice, so callers filter them by range. For x^3 - 6x^2 +
// 11x - 6 the first root is 3, the quadratic is x^2 - 3x + 2, and 2 and 1 follow.
int SolveCubic(float af, float bf, float cf, float df, float roots[3])
{
    const double a = af, b = bf, c = cf, d = df;
    // The threshold is absolute, not relative to the other coefficients.
    if (std::fabs(a) < 0.0001)
    {
        if (std::fabs(b) < 0.00001)
        {
            if (std::fabs(c) > 0.00001)
            {
                roots[0] = static_cast<float>(-d / c);
                return 1;
            }
            // A constant reports no roots, even when it is zero everywhere.
            return 0;
        }
        // A zero discriminant yields the same root twice, and the count is still 2.
        double disc = c * c - 4.0 * b * d;
        if (disc < 0.0)
            return 0;
        double q = std::sqrt(disc);
        roots[0] = static_cast<float>((-c + q) / (2.0 * b));
        roots[1] = static_cast<float>((-c - q) / (2.0 * b));
        return 2;
    }

    // One real root of the normalised cubic x^3 + B x^2 + C x + D.
    const double B = b / a, C = c / a, D = d / a;
    // Substituting x = y - B/3 removes the square term and leaves y^3 + p*y + q. That is why each
    // solution below subtracts B/3 again.
    const double p = C - B * B / 3.0;
    const double q = 2.0 * B * B * B / 27.0 - B * C / 3.0 + D;
    // Positive means a single real root; zero or negative means three, counting repeats.
    const double disc = q * q / 4.0 + p * p * p / 27.0;
    double r;
    if (disc > 0.0)
    {
        double s = std::sqrt(disc);
        r = SignedCubeRoot(-q / 2.0 + s) + SignedCubeRoot(-q / 2.0 - s) - B / 3.0;
    }
    else
    {
        // Three real roots (some repeated): take the largest of the trigonometric solutions.
        double rho = std::sqrt(std::max(-p * p * p / 27.0, 0.0));
        // Here p and q are both zero, a triple root, and the division by rho below must be
        // avoided. For (x - 1)^3, B is -3 and the root is 1.
        if (rho == 0.0)
        {
            r = -B / 3.0;
        }
        else
        {
            // Rounding can push the ratio just past 1 or -1, where acos would give NaN.
            double cosTheta = std::clamp(-q / (2.0 * rho), -1.0, 1.0);
            double theta = std::acos(cosTheta);
            double m = 2.0 * SignedCubeRoot(rho);
            const double kTwoPi = 6.283185307179586;
            r = -HUGE_VAL;
            for (int k = 0; k < 3; ++k)
                r = std::max(r, m * std::cos((theta + kTwoPi * k) / 3.0) - B / 3.0);
        }
    }
    roots[0] = static_cast<float>(r);

    // Deflate to a*x^2 + (a*r + b)*x + (a*r^2 + b*r + c).
    const double qa = a, qb = a * r + b, qc = a * r * r + b * r + c;
    if (std::fabs(qa) < 0.00001)
    {
        if (std::fabs(qb) > 0.00001)
        {
            roots[1] = static_cast<float>(-qc / qb);
            return 2;
        }
        return 1;
    }
    double qdisc = qb * qb - 4.0 * qa * qc;
    // The remaining two roots are complex, so only the first is reported.
    if (qdisc < 0.0)
        return 1;
    double sq = std::sqrt(qdisc);
    roots[1] = static_cast<float>((-qb + sq) / (2.0 * qa));
    roots[2] = static_cast<float>((-qb - sq) / (2.0 * qa));
    return 3;
}

namespace
{
    // The integral of c*u^3 is c*u^4/4. One factor u is left out so that the result is still a
    // cubic; the evaluators multiply it back in.
    const float kIntegrateScale[4] = {1.0f / 4.0f, 1.0f / 3.0f, 1.0f / 2.0f, 1.0f};
    // Integrating twice turns u^3 into u^5/20, kept as u^2 times a cubic. The divisors are 4*5,
    // 3*4, 2*3 and 1*2.
    const float kDoubleIntegrateScale[4] = {1.0f / 20.0f, 1.0f / 12.0f, 1.0f / 6.0f, 1.0f / 2.0f};

    inline float Poly(const float c[4], float u)
    {
        return ((c[0] * u + c[1]) * u + c[2]) * u + c[3];
    }

    // Integral of the polynomial over [0, length].
    inline float SegmentIntegral(const float c[4], float length)
    {
        // Expects coefficients that have not been scaled yet. For 2u + 1 over a length of 0.5 it
        // gives 0.5 * (1 + 0.5 * 1) = 0.75.
        return length * (c[3] + length * (c[2] / 2.0f + length * (c[1] / 3.0f + length * c[0] / 4.0f)));
    }

    inline void ScaleSegment(float c[4], const float scale[4])
    {
        for (int i = 0; i < 4; ++i)
            c[i] *= scale[i];
    }

    // Lets the curve work out the cubic between two neighbouring keys, so the segments use the
    // same coefficients as its cached evaluation.
    void CacheCoefficients(const AnimationCurve& curve, int lhs, int rhs, float out[4])
    {
        AnimationCurve::Cache cache;
        curve.CalculateCacheData(cache, lhs, rhs, 0.0f);
        for (int i = 0; i < 4; ++i)
            out[i] = cache.coeff[i];
    }

    // The argument order matters: with the current bound first, a NaN value compares false and
    // leaves the range as it was.
    inline void Widen(std::pair<float, float>& range, float v)
    {
        range.first = std::min(range.first, v);
        range.second = std::max(range.second, v);
    }
}

bool IsPolynomialCurveCompatible(const AnimationCurve& curve)
{
    const int n = curve.GetKeyCount();
    // Three keys make two segments, which is all PolynomialCurve can hold.
    if (n > 3 || curve.HasWeightedKeys())
        return false;
    // No keys or one key make a constant, so the key's time does not matter.
    if (n < 2)
        return true;
    return std::fabs(curve.GetKey(0).time) <= 0.0001f && std::fabs(curve.GetKey(n - 1).time - 1.0f) <= 0.0001f;
}

PolynomialCurve::PolynomialCurve()
{
    memset(segments, 0, sizeof(segments));
    splitTime = 1.0f;
    integralAtSplit = 0.0f;
}

bool PolynomialCurve::BuildFromAnimationCurve(const AnimationCurve& curve, float scale)
{
    // Checked before anything is cleared, so a refused curve leaves the earlier contents in place.
    if (!IsPolynomialCurveCompatible(curve))
        return false;
    memset(segments, 0, sizeof(segments));
    splitTime = 1.0f;
    integralAtSplit = 0.0f;

    const int n = curve.GetKeyCount();
    if (n == 0)
        return true;
    if (n == 1)
    {
        // A constant needs no split, so splitTime stays at 1 and both segments hold the value.
        segments[0][3] = segments[1][3] = curve.GetKey(0).value * scale;
        return true;
    }

    float segmentTime[2];
    for (int i = 0; i < 2; ++i)
    {
        if (i + 1 < n)
        {
            CacheCoefficients(curve, i, i + 1, segments[i]);
            segmentTime[i] = curve.GetKey(i).time;
        }
        else
        {
            memcpy(segments[i], segments[i - 1], sizeof(segments[i]));
            segmentTime[i] = 1.0f;
        }
        for (float& c : segments[i])
            c *= scale;
    }
    // The middle key's time when there are three keys, otherwise 1. Keys at 0, 0.3 and 1 split at
    // 0.3.
    splitTime = segmentTime[1];
    return true;
}

// No integral is stored for the split: the evaluator stops segment 0 at splitTime, which already
// yields its full contribution.
void PolynomialCurve::Integrate()
{
    for (auto& segment : segments)
        ScaleSegment(segment, kIntegrateScale);
}

void PolynomialCurve::DoubleIntegrate()
{
    // Must come before the scaling, because SegmentIntegral needs the original coefficients.
    integralAtSplit = SegmentIntegral(segments[0], splitTime);
    for (auto& segment : segments)
        ScaleSegment(segment, kDoubleIntegrateScale);
}

std::pair<float, float> PolynomialCurve::FindMinMaxDoubleIntegrated() const
{
    std::pair<float, float> range(0.0f, 0.0f);
    const float starts[2] = {0.0f, splitTime};
    const float ends[2] = {splitTime, 1.0f};
    for (int s = 0; s < 2; ++s)
    {
        // The double integral is u^2 * P(u) = a u^5 + b u^4 + c u^3 + d u^2; its extremes inside the
        // segment lie at the roots of (5a, 4b, 3c, 2d) (u = 0 is the segment's start, covered by its neighbour).
        const float* c = segments[s];
        float roots[3];
        const int count = SolveCubic(5.0f * c[0], 4.0f * c[1], 3.0f * c[2], 2.0f * c[3], roots);
        // Room for three roots and the segment's end.
        float times[4];
        int timeCount = 0;
        for (int i = 0; i < count; ++i)
        {
            // Roots are in the segment's local time, so its start is added before the range check.
            const float t = starts[s] + roots[i];
            if (t >= starts[s] && t <= ends[s])
                times[timeCount++] = t;
        }
        times[timeCount++] = ends[s];
        float values[4];
        float padded[4];
        // The evaluator takes exactly four times, so the last one is repeated: a root at 0.4 and
        // an end at 1 become 0.4, 1, 1, 1.
        for (int i = 0; i < 4; ++i)
            padded[i] = times[std::min(i, timeCount - 1)];
        EvaluateDoubleIntegratedPolynomialCurve4(*this, padded, values);
        ExpandMinMax(range, values);
    }
    return range;
}

OptimizedPolynomialCurve::OptimizedPolynomialCurve()
{
    Clear();
}

void OptimizedPolynomialCurve::Clear()
{
    memset(segments, 0, sizeof(segments));
    memset(integrationCache, 0, sizeof(integrationCache));
    memset(doubleIntegrationCache, 0, sizeof(doubleIntegrationCache));
    memset(times, 0, sizeof(times));
    segmentCount = 1;
    times[0] = 1.01f;
}

int OptimizedPolynomialCurve::FindSegment(float t) const
{
    // Keeps the index within the arrays whatever segmentCount holds.
    const int count = std::clamp(segmentCount, 1, static_cast<int>(kMaxSegments));
    for (int i = 0; i < count - 1; ++i)
    {
        if (t < times[i])
            return i;
    }
    return count - 1;
}

// The front is checked first, so 1 is returned when both ends would be refused. Unlike
// IsPolynomialCurveCompatible, the times are compared with 0 and 1 exactly.
int ClassifyOptimizedCurve(const AnimationCurve& curve)
{
    const int n = curve.GetKeyCount();
    if (n == 0)
        return 0;
    // n keys have n - 1 cubics between them, and each end that misses 0 or 1 adds one constant
    // segment. Nine keys from 0 to 1 need 8 and fit; nine keys from 0.1 to 1 need 9 and do not.
    int segmentsNeeded = n - 1;
    if (curve.GetKey(0).time != 0.0f)
    {
        const int mode = curve.GetPreInfinity();
        if (mode == 4 || mode == 2)
            return 1;
        ++segmentsNeeded;
    }
    if (curve.GetKey(n - 1).time != 1.0f)
    {
        const int mode = curve.GetPostInfinity();
        if (mode == 4 || mode == 2)
            return 2;
        ++segmentsNeeded;
    }
    return segmentsNeeded < 9 ? 0 : 3;
}

void OptimizedPolynomialCurve::BuildFromAnimationCurve(const AnimationCurve& curve, float scale)
{
    Clear();

    const int n = curve.GetKeyCount();
    if (n == 0)
    {
        // A curve without keys becomes the constant `scale` here, while PolynomialCurve becomes
        // zero.
        segments[0][3] = scale;
        return;
    }
    if (n == 1)
    {
        segments[0][3] = curve.GetKey(0).value * scale;
        return;
    }

    // Curves needing more than eight segments are refused by ClassifyOptimizedCurve; here they are cut.
    int count = 0;
    const Keyframe& first = curve.GetKey(0);
    const Keyframe& last = curve.GetKey(n - 1);
    // Holds the first value until the first key. Keys at 0.2, 0.6 and 1 give three segments,
    // ending at 0.2, 0.6 and 1.01.
    if (first.time != 0.0f)
    {
        segments[count][3] = first.value;
        times[count] = first.time;
        ++count;
    }
    for (int i = 0; i + 1 < n && count < kMaxSegments; ++i)
    {
        CacheCoefficients(curve, i, i + 1, segments[count]);
        times[count] = curve.GetKey(i + 1).time;
        ++count;
    }
    if (last.time != 1.0f && count < kMaxSegments)
    {
        segments[count][3] = last.value;
        times[count] = 1.01f;
        ++count;
    }
    // Whichever segment came last, a cut one included, is stretched past 1 so that t = 1 lies
    // inside it.
    times[count - 1] = 1.01f;
    segmentCount = count;
    for (int s = 0; s < count; ++s)
    {
        for (float& c : segments[s])
            c *= scale;
    }
}

void OptimizedPolynomialCurve::Integrate()
{
    const int count = std::clamp(segmentCount, 1, static_cast<int>(kMaxSegments));
    integrationCache[0] = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        // An end time before the start counts as zero length instead of subtracting area.
        const float length = std::max(times[i] - SegmentStart(i), 0.0f);
        // The last of eight segments has no successor whose start could be stored.
        if (i + 1 < kMaxSegments)
            integrationCache[i + 1] = integrationCache[i] + SegmentIntegral(segments[i], length);
        // Scaled only after its integral has been taken, since both use the same array.
        ScaleSegment(segments[i], kIntegrateScale);
    }
}

void OptimizedPolynomialCurve::DoubleIntegrate()
{
    const int count = std::clamp(segmentCount, 1, static_cast<int>(kMaxSegments));
    integrationCache[0] = 0.0f;
    // This pass takes every integral from the original coefficients; the next pass overwrites
    // them, so the two cannot be merged without care.
    for (int i = 0; i + 1 < count; ++i)
    {
        const float length = std::max(times[i] - SegmentStart(i), 0.0f);
        integrationCache[i + 1] = integrationCache[i] + SegmentIntegral(segments[i], length);
    }
    doubleIntegrationCache[0] = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        ScaleSegment(segments[i], kDoubleIntegrateScale);
        if (i + 1 < count)
        {
            const float length = std::max(times[i] - SegmentStart(i), 0.0f);
            // The value at the segment's start, plus the integral gained so far times the length,
            // plus the segment's own part. For a constant 2 up to 0.5 this is 0 + 0 + 0.25 * 1 =
            // 0.25.
            doubleIntegrationCache[i + 1] = doubleIntegrationCache[i] + integrationCache[i] * length +
                length * length * Poly(segments[i], length);
        }
    }
}

std::pair<float, float> OptimizedPolynomialCurve::FindMinMaxIntegrated() const
{
    std::pair<float, float> range(0.0f, 0.0f);
    const int count = std::clamp(segmentCount, 1, static_cast<int>(kMaxSegments));
    for (int s = 0; s < count; ++s)
    {
        // The integrated segment is u * P(u) = a u^4 + b u^3 + c u^2 + d u: extremes at the roots of (4a, 3b, 2c, d).
        const float start = SegmentStart(s);
        // The last segment is stored up to 1.01, but bounds are wanted only up to 1.
        const float end = std::min(times[s], 1.0f);
        const float* c = segments[s];
        float roots[3];
        const int rootCount = SolveCubic(4.0f * c[0], 3.0f * c[1], 2.0f * c[2], c[3], roots);
        float sampleTimes[4];
        int timeCount = 0;
        for (int i = 0; i < rootCount; ++i)
        {
            const float t = start + roots[i];
            if (t >= start && t <= end)
                sampleTimes[timeCount++] = t;
        }
        // The evaluator assigns a shared end to the next segment, whose cached integral describes
        // the same point. The max covers a segment that starts beyond 1.
        sampleTimes[timeCount++] = std::max(end, start);
        float padded[4];
        for (int i = 0; i < 4; ++i)
            padded[i] = sampleTimes[std::min(i, timeCount - 1)];
        float values[4];
        EvaluateIntegratedPolynomialCurve4(*this, padded, values);
        ExpandMinMax(range, values);
    }
    return range;
}

namespace
{
    // Five batches of four times; the last lane of the last batch is 0.2 + 0.8 = 1. An extreme
    // between two samples is missed, and DoubleIntegrate must have run.
    template<class Curve>
    std::pair<float, float> SampleDoubleIntegrated(const Curve& curve)
    {
        std::pair<float, float> range(0.0f, 0.0f);
        const float firstBatch[4] = {0.05f, 0.1f, 0.15f, 0.2f};
        for (int batch = 0; batch < 5; ++batch)
        {
            float t[4];
            for (int i = 0; i < 4; ++i)
                t[i] = firstBatch[i] + 0.2f * static_cast<float>(batch);
            float values[4];
            EvaluateDoubleIntegratedPolynomialCurve4(curve, t, values);
            ExpandMinMax(range, values);
        }
        return range;
    }
}

std::pair<float, float> FindMinMaxBySampling(const PolynomialCurve& curve)
{
    return SampleDoubleIntegrated(curve);
}

std::pair<float, float> FindMinMaxBySampling(const OptimizedPolynomialCurve& curve)
{
    return SampleDoubleIntegrated(curve);
}

void ExpandMinMax(std::pair<float, float>& range, const float values[4])
{
    for (int i = 0; i < 4; ++i)
        Widen(range, values[i]);
}
