/*
 * Checks the cubic forms built from animation curves, and the cubic solver, against references
 * computed independently in the tests. A curve goes through BuildFromAnimationCurve with a scale,
 * then optionally Integrate or DoubleIntegrate, and is read back by the evaluator that matches
 * that state. Expected integrals come from NumericIntegrals, which samples the source curve, so
 * the polynomial code is never compared with itself there. Integration changes the object in
 * place, so the tests copy the built polynomial before integrating it one way or the other.
 */
#include "Runtime/Animation/PolynomialCurve.h"
#include "Runtime/Animation/PolynomialCurveEvaluate4.h"

#include "Runtime/Animation/Tests/CurveTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    // Puts the same time in all four lanes and returns lane 0, so a four-wide evaluator can be
    // compared with a scalar; the other three results are not looked at.
    template<class Curve, class Fn>
    float Eval1(const Curve& c, Fn fn, float t)
    {
        float in[4] = {t, t, t, t}, out[4];
        fn(c, in, out);
        return out[0];
    }

    // Running integrals of the clamped curve by the trapezoid rule on a fine grid.
    struct NumericIntegrals
    {
        // Entry i belongs to time i / kSteps, which takes kSteps + 1 entries to cover both 0 and
        // 1.
        std::vector<double> integral, doubleIntegral;
        static constexpr int kSteps = 20000;
        NumericIntegrals(AnimationCurve& curve, float scale)
        {
            integral.assign(kSteps + 1, 0.0);
            doubleIntegral.assign(kSteps + 1, 0.0);
            const double h = 1.0 / kSteps;
            double prev = curve.EvaluateClamp(0.0f) * scale;
            for (int i = 1; i <= kSteps; ++i)
            {
                const double v = curve.EvaluateClamp(static_cast<float>(i * h)) * scale;
                integral[i] = integral[i - 1] + 0.5 * h * (prev + v);
                // Integrates the running integral itself, so integral[i] must already be filled in
                // by the line above.
                doubleIntegral[i] = doubleIntegral[i - 1] + 0.5 * h * (integral[i - 1] + integral[i]);
                prev = v;
            }
        }
        // Picks the nearest grid entry without interpolating, so t must lie in 0..1: 0.4 reads
        // entry 8000 and 1.0 reads the last one, 20000.
        double At(const std::vector<double>& v, float t) const { return v[static_cast<int>(std::lround(t * kSteps))]; }
        std::pair<double, double> Range(const std::vector<double>& v) const
        {
            auto mm = std::minmax_element(v.begin(), v.end());
            return {std::min(0.0, *mm.first), std::max(0.0, *mm.second)};
        }
    };
}

TEST(PolynomialCurve, Compatibility)
{
    EXPECT_TRUE(IsPolynomialCurveCompatible(MakeCurve({})));
    // With a single key its time does not matter, since the curve is constant.
    EXPECT_TRUE(IsPolynomialCurveCompatible(MakeCurve({Key(0.4f, 1)})));
    // A first key slightly after 0 is tolerated: 0.00005 passes here while 0.0002 is refused
    // below. The last key is held to 1 in the same way, and 0.9998 is too early.
    EXPECT_TRUE(IsPolynomialCurveCompatible(MakeCurve({Key(0.00005f, 0), Key(1, 1)})));
    EXPECT_FALSE(IsPolynomialCurveCompatible(MakeCurve({Key(0.0002f, 0), Key(1, 1)})));
    EXPECT_FALSE(IsPolynomialCurveCompatible(MakeCurve({Key(0, 0), Key(0.9998f, 1)})));
    // The ends are right here, so it is the fourth key that gets the curve refused; three keys
    // build successfully in the next test.
    EXPECT_FALSE(IsPolynomialCurveCompatible(MakeCurve({Key(0, 0), Key(0.3f, 1), Key(0.6f, 1), Key(1, 1)})));
    Keyframe weighted = Key(1, 1);
    // One weighted key is enough for refusal, even with both end times right.
    weighted.weightedMode = kInWeighted;
    EXPECT_FALSE(IsPolynomialCurveCompatible(MakeCurve({Key(0, 0), weighted})));

    PolynomialCurve poly;
    // A marker value that would reveal a partial write by the refused build.
    poly.segments[0][0] = 9.0f;
    EXPECT_FALSE(poly.BuildFromAnimationCurve(MakeCurve({Key(0.5f, 0), Key(1, 1)}), 1.0f));
    EXPECT_EQ(poly.segments[0][0], 9.0f);  // untouched when refused
}

TEST(PolynomialCurve, BuildAndEvaluateAgainstTheCurve)
{
    PolynomialCurve ramp;
    ASSERT_TRUE(ramp.BuildFromAnimationCurve(MakeCurve({Key(0, 0, 1, 1), Key(1, 1, 1, 1)}), 1.0f));
    // Coefficients run from the cube term down to the constant, so the straight line value = t is
    // stored as 0, 0, 1, 0.
    EXPECT_EQ(ramp.segments[0][0], 0.0f);
    EXPECT_EQ(ramp.segments[0][1], 0.0f);
    EXPECT_EQ(ramp.segments[0][2], 1.0f);
    EXPECT_EQ(ramp.segments[0][3], 0.0f);
    // With two keys there is no inner key to split at, so the first segment reaches to 1.
    EXPECT_EQ(ramp.splitTime, 1.0f);

    PolynomialCurve constant;
    ASSERT_TRUE(constant.BuildFromAnimationCurve(MakeCurve({Key(0.7f, 3)}), 2.0f));
    EXPECT_EQ(Eval1(
                  constant, [](auto& c, auto* i, auto* o) { EvaluatePolynomialCurve4(c, i, o); }, 0.2f),
        6.0f);
    EXPECT_EQ(Eval1(
                  constant, [](auto& c, auto* i, auto* o) { EvaluatePolynomialCurve4(c, i, o); }, 1.0f),
        6.0f);

    // The middle key arrives with slope 0.5 and leaves with -1, so the two sides need different
    // cubics and a wrong choice of segment shows up.
    AnimationCurve curve = MakeCurve({Key(0, 1, 0, 2), Key(0.4f, 2, 0.5f, -1), Key(1, -1, 3, 0)});
    PolynomialCurve poly;
    ASSERT_TRUE(poly.BuildFromAnimationCurve(curve, 2.0f));
    EXPECT_EQ(poly.splitTime, 0.4f);
    // Steps of 1/64 are exact in binary, so the loop lands on 1.0 itself and tests the end of the
    // range.
    for (float t = 0.0f; t <= 1.0f; t += 1.0f / 64.0f)
        EXPECT_NEAR(Eval1(
                        poly, [](auto& c, auto* i, auto* o) { EvaluatePolynomialCurve4(c, i, o); }, t),
            2.0f * curve.Evaluate(t), 1e-4f)
            << t;

    // Integrals against numeric integration of the curve.
    NumericIntegrals numeric(curve, 2.0f);
    PolynomialCurve integrated = poly;
    integrated.Integrate();
    PolynomialCurve doubled = poly;
    doubled.DoubleIntegrate();
    // The stored integral already includes the scale. The first segment gives 0.4 * 1.5 + 0.16 *
    // (2 - 0.5) / 12 = 0.62, which the scale of 2 turns into 1.24.
    EXPECT_NEAR(doubled.integralAtSplit, numeric.At(numeric.integral, 0.4f), 1e-5);
    // One time inside the first segment, the split itself, one time inside the second segment and
    // the end.
    for (float t : {0.1f, 0.4f, 0.55f, 1.0f})
    {
        EXPECT_NEAR(Eval1(
                        integrated, [](auto& c, auto* i, auto* o) { EvaluateIntegratedPolynomialCurve4(c, i, o); }, t),
            numeric.At(numeric.integral, t), 1e-4)
            << t;
        EXPECT_NEAR(
            Eval1(
                doubled, [](auto& c, auto* i, auto* o) { EvaluateDoubleIntegratedPolynomialCurve4(c, i, o); }, t),
            numeric.At(numeric.doubleIntegral, t), 1e-4)
            << t;
    }
}

TEST(PolynomialCurve, DoubleIntegratedRangeFindsInteriorExtremes)
{
    // Acceleration 3 - 9t: the velocity changes sign at 2/3, where the position 1.5t^2 - 1.5t^3 peaks (2/9).
    AnimationCurve curve = MakeCurve({Key(0, 3, -9, -9), Key(1, -6, -9, -9)});
    PolynomialCurve poly;
    ASSERT_TRUE(poly.BuildFromAnimationCurve(curve, 1.0f));
    poly.DoubleIntegrate();
    NumericIntegrals numeric(curve, 1.0f);
    const std::pair<double, double> expected = numeric.Range(numeric.doubleIntegral);
    // The position is 0 at both t = 0 and t = 1, so looking at the ends alone would give an empty
    // range; the 2/9 must come from the root of the velocity.
    const std::pair<float, float> range = poly.FindMinMaxDoubleIntegrated();
    EXPECT_NEAR(range.first, expected.first, 1e-4);
    EXPECT_NEAR(range.second, expected.second, 1e-4);
    EXPECT_NEAR(range.second, 2.0f / 9.0f, 1e-5f);

    // Sampling at 0.05 steps brackets the same range from inside.
    const std::pair<float, float> sampled = FindMinMaxBySampling(poly);
    // The sample nearest the peak, t = 0.65, gives about 0.2218 against 0.2222, so sampling may
    // fall a little short but must not exceed the solved maximum.
    EXPECT_LE(sampled.second, range.second + 1e-6f);
    EXPECT_GT(sampled.second, range.second - 0.01f);

    std::pair<float, float> r(0.0f, 0.0f);
    const float values[4] = {2.0f, -1.0f, 0.5f, 7.0f};
    // Widens the existing range by four values at once; the extremes sit in the second and fourth
    // lanes, so no lane may be skipped.
    ExpandMinMax(r, values);
    EXPECT_EQ(r.first, -1.0f);
    EXPECT_EQ(r.second, 7.0f);
}

TEST(OptimizedPolynomialCurve, Classification)
{
    std::vector<Keyframe> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back(Key(i / 9.0f, 0));
    ten.back().time = 1.0f;
    // Ten keys make nine segments, one more than fits. Dropping a key leaves eight, which is
    // accepted with 0.
    EXPECT_EQ(ClassifyOptimizedCurve(MakeCurve(ten)), 3);
    ten.pop_back();
    // The new last key stood at 8/9. Moving it to 1 avoids a trailing constant, which would bring
    // the count back to nine.
    ten.back().time = 1.0f;
    EXPECT_EQ(ClassifyOptimizedCurve(MakeCurve(ten)), 0);
    EXPECT_EQ(ClassifyOptimizedCurve(MakeCurve({})), 0);
    // The gap before the first key can be filled by a constant when the curve clamps, but not when
    // it repeats or ping-pongs. Result 2 is the same conflict after the last key.
    EXPECT_EQ(ClassifyOptimizedCurve(MakeCurve({Key(0.2f, 0), Key(1, 1)}, kInternalWrapModeRepeat)), 1);
    EXPECT_EQ(ClassifyOptimizedCurve(MakeCurve({Key(0.2f, 0), Key(1, 1)}, kInternalWrapModePingPong)), 1);
    EXPECT_EQ(ClassifyOptimizedCurve(MakeCurve({Key(0.2f, 0), Key(1, 1)})), 0);
    EXPECT_EQ(
        ClassifyOptimizedCurve(MakeCurve({Key(0, 0), Key(0.8f, 1)}, kInternalWrapModeClamp, kInternalWrapModeRepeat)),
        2);
    // Seven inner segments plus a leading and a trailing constant make nine.
    std::vector<Keyframe> eight;
    for (int i = 0; i < 8; ++i)
        eight.push_back(Key(0.1f + i * 0.1f, 0));
    EXPECT_EQ(ClassifyOptimizedCurve(MakeCurve(eight)), 3);
}

TEST(OptimizedPolynomialCurve, BuildIntegrateAndRange)
{
    OptimizedPolynomialCurve empty;
    empty.BuildFromAnimationCurve(MakeCurve({}), 2.5f);
    EXPECT_EQ(empty.segmentCount, 1);
    EXPECT_EQ(empty.segments[0][3], 2.5f);  // no keys: the constant scale
    // The last end time lies past 1, which keeps t = 1 inside the final segment.
    EXPECT_FLOAT_EQ(empty.times[0], 1.01f);

    AnimationCurve curve = MakeCurve({Key(0.2f, 1, 0, 4), Key(0.8f, -2, 1, 0)});
    OptimizedPolynomialCurve poly;
    poly.BuildFromAnimationCurve(curve, 1.5f);
    // Keys at 0.2 and 0.8 leave a gap at either end, so the one cubic is framed by two constants:
    // 1 * 1.5 = 1.5 before it and -2 * 1.5 = -3 after it.
    ASSERT_EQ(poly.segmentCount, 3);
    EXPECT_EQ(poly.segments[0][0], 0.0f);
    EXPECT_EQ(poly.segments[0][3], 1.5f);
    EXPECT_NE(poly.segments[1][0], 0.0f);
    EXPECT_EQ(poly.segments[2][2], 0.0f);
    EXPECT_EQ(poly.segments[2][3], -3.0f);
    EXPECT_EQ(poly.times[0], 0.2f);
    EXPECT_EQ(poly.times[1], 0.8f);
    EXPECT_FLOAT_EQ(poly.times[2], 1.01f);
    for (float t = 0.0f; t <= 1.0f; t += 1.0f / 64.0f)
        EXPECT_NEAR(Eval1(
                        poly, [](auto& c, auto* i, auto* o) { EvaluatePolynomialCurve4(c, i, o); }, t),
            1.5f * curve.EvaluateClamp(t), 1e-4f)
            << t;

    NumericIntegrals numeric(curve, 1.5f);
    OptimizedPolynomialCurve integrated = poly;
    integrated.Integrate();
    OptimizedPolynomialCurve doubled = poly;
    doubled.DoubleIntegrate();
    // Covers the inside of the three segments and both joins, where an integral that failed to
    // carry over the preceding area would jump.
    for (float t : {0.1f, 0.2f, 0.5f, 0.8f, 0.9f, 1.0f})
    {
        EXPECT_NEAR(Eval1(
                        integrated, [](auto& c, auto* i, auto* o) { EvaluateIntegratedPolynomialCurve4(c, i, o); }, t),
            numeric.At(numeric.integral, t), 1e-4)
            << t;
        EXPECT_NEAR(
            Eval1(
                doubled, [](auto& c, auto* i, auto* o) { EvaluateDoubleIntegratedPolynomialCurve4(c, i, o); }, t),
            numeric.At(numeric.doubleIntegral, t), 1e-4)
            << t;
    }

    const std::pair<double, double> expected = numeric.Range(numeric.integral);
    // The maximum lies where the curve crosses zero inside the cubic, the minimum at t = 1: 0.3
    // from the leading constant, -0.315 from the cubic and -0.6 from the trailing constant add up
    // to -0.615.
    const std::pair<float, float> range = integrated.FindMinMaxIntegrated();
    EXPECT_NEAR(range.first, expected.first, 1e-4);
    EXPECT_NEAR(range.second, expected.second, 1e-4);

    const std::pair<float, float> sampled = FindMinMaxBySampling(doubled);
    const std::pair<double, double> doubleRange = numeric.Range(numeric.doubleIntegral);
    // Samples can miss an extreme but not pass it, so the check is one-sided; the margin absorbs
    // rounding and grid error.
    EXPECT_LE(sampled.second, doubleRange.second + 1e-4);
    EXPECT_GE(sampled.first, doubleRange.first - 1e-4);
}

TEST(SolveCubic, RootsOfEachForm)
{
    auto solve = [](float a, float b, float c, float d) {
        float roots[3] = {};
        const int n = SolveCubic(a, b, c, d, roots);
        // The count is clamped before it is used as a length, so a negative result reads as no
        // roots. Sorting frees the tests from the order in which the solver reports them.
        std::vector<float> sorted(roots, roots + std::clamp(n, 0, 3));
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    };

    std::vector<float> r = solve(1, -6, 11, -6);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_NEAR(r[0], 1.0f, 1e-4f);
    EXPECT_NEAR(r[1], 2.0f, 1e-4f);
    EXPECT_NEAR(r[2], 3.0f, 1e-4f);

    r = solve(2, 0, 0, -16);  // one real root: 2
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r[0], 2.0f, 1e-5f);

    r = solve(1, -3, 3, -1);  // triple root 1
    // Rounding can split a triple root or merge it, so the count is left open and the tolerance is
    // wider.
    ASSERT_GE(r.size(), 1u);
    for (float v : r)
        EXPECT_NEAR(v, 1.0f, 1e-3f);

    r = solve(0, 1, -3, 2);  // quadratic: 1, 2
    ASSERT_EQ(r.size(), 2u);
    EXPECT_NEAR(r[0], 1.0f, 1e-5f);
    EXPECT_NEAR(r[1], 2.0f, 1e-5f);

    EXPECT_TRUE(solve(0, 1, 0, 1).empty());  // no real roots
    r = solve(0, 0, 4, -2);                  // linear
    ASSERT_EQ(r.size(), 1u);
    EXPECT_FLOAT_EQ(r[0], 0.5f);
    // Every coefficient of x is zero, leaving 1 = 0, which must report no roots rather than divide
    // by zero.
    EXPECT_TRUE(solve(0, 0, 0, 1).empty());
}
