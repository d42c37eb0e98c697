#pragma once

#include "Runtime/Animation/AnimationCurve.h"

#include <utility>

// Piecewise cubic forms of normalised curves (keys on [0, 1]) for evaluation, integration and bounds
// without key searches. Segment coefficients are for t^3, t^2, t, 1 in the segment's local time.

// Two segments: segment 0 runs from 0 to splitTime, segment 1 from splitTime (local time t - splitTime).
struct PolynomialCurve
{
    float segments[2][4];
    float splitTime;
    // Integral of segment 0 over [0, splitTime], filled by DoubleIntegrate.
    float integralAtSplit;

    PolynomialCurve();

    // False (nothing written) when the curve is not compatible; see IsPolynomialCurveCompatible.
    bool BuildFromAnimationCurve(const AnimationCurve& curve, float scale);
    // After Integrate the integral at t is u0 * seg0(u0) + u1 * seg1(u1), u0 = min(t, split), u1 = max(t - split, 0).
    void Integrate();
    // After DoubleIntegrate the double integral at t is u0^2 * seg0(u0) + u1 * integralAtSplit + u1^2 * seg1(u1).
    void DoubleIntegrate();
    // (min, max) of the double-integrated form over [0, 1], starting from (0, 0).
    std::pair<float, float> FindMinMaxDoubleIntegrated() const;
};

// Up to eight segments; segment i runs from times[i - 1] (0 for the first) to times[i]. The last ends at 1.01.
struct OptimizedPolynomialCurve
{
    enum
    {
        kMaxSegments = 8
    };

    float segments[kMaxSegments][4];
    // Integral of the curve from 0 up to each segment's start.
    float integrationCache[kMaxSegments];
    // Double integral from 0 up to each segment's start.
    float doubleIntegrationCache[kMaxSegments];
    float times[kMaxSegments];
    int32_t segmentCount;

    OptimizedPolynomialCurve();

    // One zero segment ending at 1.01, caches zero.
    void Clear();
    void BuildFromAnimationCurve(const AnimationCurve& curve, float scale);
    void Integrate();
    void DoubleIntegrate();
    // (min, max) of the integrated form over [0, 1], starting from (0, 0).
    std::pair<float, float> FindMinMaxIntegrated() const;

    float SegmentStart(int i) const { return i == 0 ? 0.0f : times[i - 1]; }
    // The segment holding t: the first whose end time lies above t, else the last.
    int FindSegment(float t) const;
};

// True for curves of at most 3 unweighted keys whose first and last keys lie within 0.0001 of 0 and 1.
bool IsPolynomialCurveCompatible(const AnimationCurve& curve);

// 0: the optimized form can hold the curve; 1: the first key is not at 0 and the pre-infinity repeats
// or ping-pongs; 2: the same for the last key; 3: more than 8 segments would be needed.
int ClassifyOptimizedCurve(const AnimationCurve& curve);

// Real roots of a*x^3 + b*x^2 + c*x + d = 0, in double precision. Writes up to three roots and
// returns how many (0..3). Near-zero leading coefficients fall back to the quadratic and linear forms.
int SolveCubic(float a, float b, float c, float d, float roots[3]);

// (min, max) of the double-integrated form sampled at 0.05, 0.10, ..., 1.0, starting from (0, 0).
std::pair<float, float> FindMinMaxBySampling(const PolynomialCurve& curve);
std::pair<float, float> FindMinMaxBySampling(const OptimizedPolynomialCurve& curve);

// Widens range by four values.
void ExpandMinMax(std::pair<float, float>& range, const float values[4]);
