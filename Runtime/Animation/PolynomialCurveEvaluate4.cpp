/*
 * Evaluates both polynomial forms at four times per call, as plain values, integrals or double
 * integrals. The functions do not check which form the coefficients are in, so the caller must
 * have run Integrate for the integrated version and DoubleIntegrate for the double one.
 */
#include "Runtime/Animation/PolynomialCurveEvaluate4.h"

#include <algorithm>

namespace
{
    inline float PolyLane(const float c[4], float u)
    {
        return ((c[0] * u + c[1]) * u + c[2]) * u + c[3];
    }

    // With a split at 1, t = 1 is compared as 0.99999 and stays in segment 0.
    const float kLastSegmentInput = 0.99999f;
}

void EvaluatePolynomialCurve4(const PolynomialCurve& curve, const float t[4], float out[4])
{
    for (int i = 0; i < 4; ++i)
    {
        const bool second = std::min(t[i], kLastSegmentInput) >= curve.splitTime;
        // Only the choice uses the limited time; the cubic gets the real t, so the value at 1 is
        // exact.
        out[i] = second ? PolyLane(curve.segments[1], t[i] - curve.splitTime) : PolyLane(curve.segments[0], t[i]);
    }
}

void EvaluateIntegratedPolynomialCurve4(const PolynomialCurve& curve, const float t[4], float out[4])
{
    for (int i = 0; i < 4; ++i)
    {
        // Splits t into the part spent in each segment: t = 0.7 with a split at 0.3 gives 0.3 and
        // 0.4. Before the split u1 is 0 and its terms vanish.
        const float u0 = std::min(t[i], curve.splitTime);
        const float u1 = std::max(t[i] - curve.splitTime, 0.0f);
        out[i] = u0 * PolyLane(curve.segments[0], u0) + u1 * PolyLane(curve.segments[1], u1);
    }
}

void EvaluateDoubleIntegratedPolynomialCurve4(const PolynomialCurve& curve, const float t[4], float out[4])
{
    for (int i = 0; i < 4; ++i)
    {
        const float u0 = std::min(t[i], curve.splitTime);
        const float u1 = std::max(t[i] - curve.splitTime, 0.0f);
        out[i] = u0 * u0 * PolyLane(curve.segments[0], u0) + u1 * curve.integralAtSplit +
            u1 * u1 * PolyLane(curve.segments[1], u1);
    }
}

void EvaluatePolynomialCurve4(const OptimizedPolynomialCurve& curve, const float t[4], float out[4])
{
    for (int i = 0; i < 4; ++i)
    {
        const int s = curve.FindSegment(t[i]);
        out[i] = PolyLane(curve.segments[s], t[i] - curve.SegmentStart(s));
    }
}

void EvaluateIntegratedPolynomialCurve4(const OptimizedPolynomialCurve& curve, const float t[4], float out[4])
{
    for (int i = 0; i < 4; ++i)
    {
        const int s = curve.FindSegment(t[i]);
        const float u = t[i] - curve.SegmentStart(s);
        out[i] = curve.integrationCache[s] + u * PolyLane(curve.segments[s], u);
    }
}

void EvaluateDoubleIntegratedPolynomialCurve4(const OptimizedPolynomialCurve& curve, const float t[4], float out[4])
{
    for (int i = 0; i < 4; ++i)
    {
        const int s = curve.FindSegment(t[i]);
        const float u = t[i] - curve.SegmentStart(s);
        // The integral reached at the segment's start keeps adding up linearly, hence the factor
        // u.
        out[i] = curve.doubleIntegrationCache[s] + curve.integrationCache[s] * u +
            u * u * PolyLane(curve.segments[s], u);
    }
}
