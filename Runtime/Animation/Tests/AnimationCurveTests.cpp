/*
 * Checks keyframe curves through evaluation, caching, wrapping, editing and baking. The cached,
 * externally cached, uncached and clamped evaluations are held against each other and against
 * values worked out by hand. Each test builds its own curves, so the tests do not depend on their
 * order. Exact comparisons are used mostly where a stored or exactly representable value must come
 * back, tolerances where rounding is expected.
 */
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Random/rand.h"
#include "Runtime/Math/Vector3.h"

#include "Runtime/Animation/Tests/CurveTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
    // Serves as a stepped slope, as the bounds of an empty range and as the time of an unfilled
    // cache.
    const float kInf = std::numeric_limits<float>::infinity();

    // Reference for a weighted segment: find u with X(u) = s by bisection, then the Bezier value.
    float ReferenceWeighted(const Keyframe& l, const Keyframe& r, float t)
    {
        // The two keys must have different times, since this length is a divisor.
        const float dt = r.time - l.time;
        const double s = (t - l.time) / dt;
        // A side without its weight bit uses a third. With a third on both sides X(u) equals u,
        // the plain cubic case.
        const double w0 = (l.weightedMode & kOutWeighted) ? l.outWeight : 1.0 / 3.0;
        const double w1 = (r.weightedMode & kInWeighted) ? r.inWeight : 1.0 / 3.0;
        auto bez = [](double p0, double p1, double p2, double p3, double u) {
            const double iu = 1.0 - u;
            return iu * iu * iu * p0 + 3 * u * iu * iu * p1 + 3 * u * u * iu * p2 + u * u * u * p3;
        };
        // X(u) rises from 0 to 1 for weights between 0 and 1, so halving closes in on the one
        // solution. Sixty halvings go beyond the precision of a double.
        double lo = 0.0, hi = 1.0;
        for (int i = 0; i < 60; ++i)
        {
            const double mid = 0.5 * (lo + hi);
            if (bez(0.0, w0, 1.0 - w1, 1.0, mid) < s)
                lo = mid;
            else
                hi = mid;
        }
        const double u = 0.5 * (lo + hi);
        // The inner control values lie on the tangents, each at its weight times the segment
        // length away from its key.
        return static_cast<float>(
            bez(l.value, l.value + w0 * dt * l.outSlope, r.value - w1 * dt * r.inSlope, r.value, u));
    }
}

TEST(AnimationCurve, EmptyAndSingleKey)
{
    AnimationCurve empty;
    EXPECT_EQ(empty.Evaluate(0.5f), 0.0f);
    EXPECT_EQ(empty.EvaluateClamp(0.5f), 0.0f);
    EXPECT_EQ(empty.EvaluateWithoutCache(0.5f), 0.0f);
    // The empty range is inside out, with its lower bound above its upper one.
    EXPECT_EQ(empty.GetRange().first, kInf);
    EXPECT_EQ(empty.GetRange().second, -kInf);

    // Non-zero slopes and two different wrap modes, none of which may show: a single key is a
    // constant at every time.
    AnimationCurve one = MakeCurve({Key(2.0f, 7.0f, 3.0f, 3.0f)}, kInternalWrapModeRepeat, kInternalWrapModePingPong);
    for (float t : {-100.0f, 0.0f, 2.0f, 2.5f, 1e6f})
    {
        EXPECT_EQ(one.Evaluate(t), 7.0f);
        EXPECT_EQ(one.EvaluateClamp(t), 7.0f);
        EXPECT_EQ(one.EvaluateWithoutCache(t), 7.0f);
    }
}

// Repeating moves -0.25 to 0.75. Ping-pong runs backwards in every second period, so 1.25 becomes
// 2 - 1.25 = 0.75 and 2.25 is back at 0.25.
TEST(AnimationCurve, WrapModes)
{
    struct Case
    {
        int pre, post;
        float t, expectedAt;
    };
    // expectedAt: the time inside [0, 1] whose value the wrapped time must give.
    const Case cases[] = {
        {kInternalWrapModeClamp, kInternalWrapModeClamp, 5.0f, 1.0f},
        {kInternalWrapModeClamp, kInternalWrapModeClamp, -5.0f, 0.0f},
        {kInternalWrapModeRepeat, kInternalWrapModeRepeat, 1.25f, 0.25f},
        {kInternalWrapModeRepeat, kInternalWrapModeRepeat, 7.5f, 0.5f},
        {kInternalWrapModeRepeat, kInternalWrapModeRepeat, -0.25f, 0.75f},
        {kInternalWrapModePingPong, kInternalWrapModePingPong, 1.25f, 0.75f},
        {kInternalWrapModePingPong, kInternalWrapModePingPong, 2.25f, 0.25f},
        {kInternalWrapModePingPong, kInternalWrapModePingPong, -0.25f, 0.25f},
        {kInternalWrapModeDefault, kInternalWrapModeDefault, 1.25f, 0.25f},  // unknown modes repeat
        {kInternalWrapModeClamp, 17, 3.5f, 0.5f},
    };
    for (const Case& c : cases)
    {
        AnimationCurve curve = MakeCurve({Key(0, 0), Key(1, 1)}, c.pre, c.post);
        // Read only at times within its keys, so no wrapping enters the expected value.
        AnimationCurve reference = MakeCurve({Key(0, 0), Key(1, 1)});
        const float expected = reference.EvaluateWithoutCache(c.expectedAt);
        EXPECT_NEAR(curve.Evaluate(c.t), expected, 1e-5f) << c.pre << " " << c.post << " " << c.t;
        EXPECT_NEAR(curve.EvaluateWithoutCache(c.t), expected, 1e-5f) << c.pre << " " << c.post << " " << c.t;
        // EvaluateClamp ignores the wrap modes.
        EXPECT_NEAR(curve.EvaluateClamp(c.t), reference.EvaluateWithoutCache(std::fmin(std::fmax(c.t, 0.0f), 1.0f)),
            1e-6f);
    }

    AnimationCurve ramp = MakeCurve({Key(0, 0), Key(1, 1)});
    EXPECT_FLOAT_EQ(ramp.Evaluate(0.5f), 0.5f);
    // Flat tangents give the smooth step 3s^2 - 2s^3; slopes scale with the segment length.
    EXPECT_FLOAT_EQ(ramp.Evaluate(0.25f), 0.15625f);
    AnimationCurve sloped = MakeCurve({Key(0, 0, 0, 1), Key(2, 0, 1, 0)});
    // dt * (s^3 - 2s^2 + s) * m0 + dt * (s^3 - s^2) * m1 at s = 0.5: 2 * 0.125 - 2 * 0.125 = 0.
    EXPECT_NEAR(sloped.Evaluate(1.0f), 0.0f, 1e-6f);
    // At t = 0.5 in a segment of length 2, s is 0.25: 2 * 0.140625 - 2 * 0.046875 = 0.1875.
    EXPECT_NEAR(sloped.EvaluateWithoutCache(0.5f), 2.0f * (0.015625f - 0.125f + 0.25f) + 2.0f * (0.015625f - 0.0625f),
        1e-6f);

    // Managed wrap-mode numbers.
    EXPECT_EQ(AnimationCurve::InternalToScriptWrapMode(kInternalWrapModeClamp), 8);
    EXPECT_EQ(AnimationCurve::InternalToScriptWrapMode(kInternalWrapModeRepeat), 2);
    EXPECT_EQ(AnimationCurve::InternalToScriptWrapMode(kInternalWrapModePingPong), 4);
    EXPECT_EQ(AnimationCurve::InternalToScriptWrapMode(kInternalWrapModeDefault), 0);
    // A number outside the known modes is reported as 8, the same as clamp.
    EXPECT_EQ(AnimationCurve::InternalToScriptWrapMode(9), 8);
    // Different modes at the two ends would expose swapped getters, and the getters answer in the
    // managed numbering.
    EXPECT_EQ(MakeCurve({}, kInternalWrapModePingPong, kInternalWrapModeRepeat).GetPreInfinity(), 4);
    EXPECT_EQ(MakeCurve({}, kInternalWrapModePingPong, kInternalWrapModeRepeat).GetPostInfinity(), 2);
}

TEST(AnimationCurve, CachedEvaluationMatchesUncachedOnRandomCurves)
{
    // The fixed seed gives the same curves on every run, so a failure can be repeated.
    Rand r(42);
    for (int curveIndex = 0; curveIndex < 60; ++curveIndex)
    {
        std::vector<Keyframe> keys;
        float time = RangedRandom(r, -2.0f, 2.0f);
        const int count = RangedRandom(r, 2, 7);
        for (int i = 0; i < count; ++i)
        {
            Keyframe k = Key(time, RangedRandom(r, -5.0f, 5.0f), RangedRandom(r, -3.0f, 3.0f),
                RangedRandom(r, -3.0f, 3.0f));
            // Every third curve, 20 of the 60, gets weighted keys, which take the uncached path.
            if (curveIndex % 3 == 0)
            {
                k.weightedMode = RangedRandom(r, 0, 4);
                k.inWeight = RangedRandom(r, 0.05f, 0.9f);
                k.outWeight = RangedRandom(r, 0.05f, 0.9f);
            }
            keys.push_back(k);
            // Each step is at least 0.1, so the keys are already in order and no segment has zero
            // length.
            time += RangedRandom(r, 0.1f, 1.5f);
        }
        AnimationCurve curve = MakeCurve(keys, RangedRandom(r, 0, 3), RangedRandom(r, 0, 3));
        // Shared by all 200 times of one curve, so it meets both hits and replacements.
        AnimationCurve::Cache external;
        for (int i = 0; i < 200; ++i)
        {
            // Reaches beyond the keys on both sides, so the random wrap modes matter.
            const float t = RangedRandom(r, -12.0f, 14.0f);
            const float expected = curve.EvaluateWithoutCache(t);
            // Grows with the value but never drops below 0.002: an expected 4 allows 0.01.
            const float tolerance = 2e-3f * (1.0f + std::fabs(expected));
            ASSERT_NEAR(curve.Evaluate(t), expected, tolerance) << curveIndex << " t=" << t;
            // Again: now through the segment the first call cached.
            ASSERT_NEAR(curve.Evaluate(t), expected, tolerance) << curveIndex << " t=" << t;
            ASSERT_NEAR(curve.Evaluate(t, &external), expected, tolerance) << curveIndex << " t=" << t;
        }
    }
}

TEST(AnimationCurve, CacheIsFilledAndInvalidated)
{
    AnimationCurve curve = MakeCurve({Key(0, 0, 1, 1), Key(1, 1, 1, 1), Key(2, 0, 0, 0)}, kInternalWrapModeRepeat,
        kInternalWrapModeRepeat);
    AnimationCurve::Cache cache;
    // An infinite start time means that no finite time can fall into the unfilled cache.
    EXPECT_EQ(cache.time, kInf);
    curve.Evaluate(1.5f, &cache);
    EXPECT_EQ(cache.index, 1);
    EXPECT_EQ(cache.time, 1.0f);
    EXPECT_EQ(cache.timeEnd, 2.0f);

    // A repeated segment is cached at its shifted place.
    curve.Evaluate(4.5f, &cache);
    // The curve is 2 long, so 4.5 wraps to 0.5 in segment 0. The cached bounds 0 and 1 are moved
    // by two periods to 4 and 5, which lets the next nearby time be tested without wrapping.
    EXPECT_EQ(cache.index, 0);
    EXPECT_FLOAT_EQ(cache.time, 4.0f);
    EXPECT_FLOAT_EQ(cache.timeEnd, 5.0f);

    // Changing keys drops the curve's own cache.
    curve.Evaluate(0.5f);
    Keyframe k = Key(0.5f, 10.0f);
    // The call above cached the segment from 0 to 1. The new key at 0.5 takes index 1 and splits
    // that segment, so a stale cache would miss the value 10.
    EXPECT_EQ(curve.AddKey(k), 1);
    EXPECT_EQ(curve.Evaluate(0.5f), 10.0f);
}

TEST(AnimationCurve, SteppedAndZeroLengthSegments)
{
    // An infinite out-slope holds the left value up to, but not including, the next key: 2 at
    // 0.999 and 5 at 1.
    AnimationCurve stepped = MakeCurve({Key(0, 2, 0, kInf), Key(1, 5), Key(2, 9)});
    for (float t : {0.0f, 0.3f, 0.999f})
    {
        EXPECT_EQ(stepped.Evaluate(t), 2.0f) << t;
        EXPECT_EQ(stepped.EvaluateWithoutCache(t), 2.0f) << t;
    }
    EXPECT_EQ(stepped.Evaluate(1.0f), 5.0f);

    // A stepped tangent on a weighted segment holds too (instead of sending infinity through the Bezier form).
    Keyframe weightedStep = Key(0, 2, 0, kInf);
    // Sets the weight bit on the stepped side, so both rules apply to the same segment and the
    // step must win.
    weightedStep.weightedMode = kOutWeighted;
    weightedStep.outWeight = 0.6f;
    AnimationCurve weightedStepped = MakeCurve({weightedStep, Key(1, 5)});
    EXPECT_EQ(weightedStepped.Evaluate(0.0f), 2.0f);
    EXPECT_EQ(weightedStepped.Evaluate(0.5f), 2.0f);

    // In-slope of the right key steps too.
    AnimationCurve steppedIn = MakeCurve({Key(0, 2), Key(1, 5, kInf, 0)});
    EXPECT_EQ(steppedIn.Evaluate(0.7f), 2.0f);
    EXPECT_EQ(steppedIn.EvaluateWithoutCache(0.7f), 2.0f);

    // Two keys at one time inside the curve: no NaN, and a zero-length segment holds its left value.
    AnimationCurve jump = MakeCurve({Key(0, 0), Key(1, 1, kInf, 3), Key(1, 4, std::nanf(""), 0), Key(2, 4)});
    // A step of 0.125 is exact in binary, so the loop lands precisely on the shared time 1 as well
    // as outside both ends.
    for (float t = -1.0f; t <= 3.0f; t += 0.125f)
    {
        EXPECT_FALSE(std::isnan(jump.Evaluate(t))) << t;
        EXPECT_FALSE(std::isnan(jump.EvaluateWithoutCache(t))) << t;
    }
    AnimationCurve::Cache cache;
    jump.CalculateCacheData(cache, 1, 2, 0.0f);
    // The last coefficient is the constant term, here the left key's value; the cubic term must be
    // zero instead of the result of dividing by the zero length.
    EXPECT_EQ(cache.coeff[3], 1.0f);
    EXPECT_EQ(cache.coeff[0], 0.0f);
}

// All keys at one time give the curve a length of zero, which wrapping must not divide by. Times
// before 1 read the first key, 3, and times from 1 on read the last, 5, in all 16 mode pairs. The
// middle 8 never shows, so equal times must also keep their order.
TEST(AnimationCurve, KeysSharingOneTimeNeverGiveNaN)
{
    for (int pre = 0; pre < 4; ++pre)
    {
        for (int post = 0; post < 4; ++post)
        {
            AnimationCurve curve = MakeCurve({Key(1, 3, 1, 1), Key(1, 8, 1, 1), Key(1, 5, 1, 1)}, pre, post);
            for (float t : {-5.0f, 0.5f, 1.0f, 1.5f, 40.0f})
            {
                const float expected = t < 1.0f ? 3.0f : 5.0f;
                EXPECT_EQ(curve.Evaluate(t), expected) << pre << post << " " << t;
                EXPECT_EQ(curve.EvaluateWithoutCache(t), expected) << pre << post << " " << t;
                EXPECT_FALSE(std::isnan(curve.EvaluateClamp(t)));
            }
        }
    }
}

TEST(AnimationCurve, WeightedSegments)
{
    // Default weights on both sides give the Hermite values.
    Keyframe a = Key(0, 1, 0, 2), b = Key(2, -1, -1, 0);
    AnimationCurve hermite = MakeCurve({a, b});
    a.weightedMode = kOutWeighted;
    b.weightedMode = kInWeighted;
    AnimationCurve weighted = MakeCurve({a, b});
    for (float t = 0.0f; t <= 2.0f; t += 0.05f)
        EXPECT_NEAR(weighted.Evaluate(t), hermite.Evaluate(t), 1e-5f) << t;

    // Explicit weights against a bisection reference.
    a.outWeight = 0.8f;
    // Uneven weights bend time strongly: its control points are 0, 0.8, 0.9 and 1 instead of even
    // thirds.
    b.inWeight = 0.1f;
    AnimationCurve heavy = MakeCurve({a, b});
    for (float t = 0.0f; t < 2.0f; t += 0.05f)
        EXPECT_NEAR(heavy.Evaluate(t), ReferenceWeighted(a, b, t), 2e-4f) << t;
    EXPECT_TRUE(heavy.HasWeightedKeys());
    EXPECT_FALSE(hermite.HasWeightedKeys());
    // The key carries the weight bit, but a lone key has no segment for it to act on.
    EXPECT_FALSE(MakeCurve({a}).HasWeightedKeys());

    // Weighted segments are never cached.
    AnimationCurve::Cache cache;
    // The weighted value is not a cubic in time, so there are no coefficients to store and the
    // cache stays unfilled.
    heavy.Evaluate(0.5f, &cache);
    EXPECT_EQ(cache.time, kInf);
}

TEST(AnimationCurve, KeyEditing)
{
    AnimationCurve curve;
    EXPECT_EQ(curve.AddKey(Key(1, 1)), 0);
    EXPECT_EQ(curve.AddKey(Key(3, 3)), 1);
    // AddKey returns the sorted position: time 2 goes between 1 and 3 and gets index 1.
    EXPECT_EQ(curve.AddKey(Key(2, 2)), 1);
    EXPECT_EQ(curve.AddKey(Key(0, 0)), 0);
    // A time that is already taken is refused with -1. The loop below finds the old value 2, so
    // the key was not overwritten either.
    EXPECT_EQ(curve.AddKey(Key(2, 99)), -1);
    ASSERT_EQ(curve.GetKeyCount(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(curve.GetKey(i).time, static_cast<float>(i));
        EXPECT_EQ(curve.GetKey(i).value, static_cast<float>(i));
    }

    bool outOfRange = false;
    // A bad index sets the flag and yields a default key, at zero with plain mode and weights of a
    // third.
    Keyframe bad = curve.GetKey(4, &outOfRange);
    EXPECT_TRUE(outOfRange);
    EXPECT_EQ(bad.time, 0.0f);
    EXPECT_EQ(bad.value, 0.0f);
    EXPECT_EQ(bad.weightedMode, 0);
    EXPECT_EQ(bad.inWeight, 0.33333334f);
    curve.GetKey(-1, &outOfRange);
    EXPECT_TRUE(outOfRange);
    curve.GetKey(2, &outOfRange);
    EXPECT_FALSE(outOfRange);

    // SetKeys sorts (NaN times last) and RemoveInvalidKeys drops non-finite keys in order.
    std::vector<Keyframe> keys = {Key(2, 2), Key(std::nanf(""), 1), Key(0, kInf), Key(1, 1), Key(-kInf, 4),
        Key(0.5f, 5)};
    // Sorted, the times are minus infinity, 0, 0.5, 1, 2 and NaN.
    curve.SetKeys(keys.data(), static_cast<int>(keys.size()));
    ASSERT_EQ(curve.GetKeyCount(), 6);
    EXPECT_EQ(curve.GetKey(0).time, -kInf);
    EXPECT_TRUE(std::isnan(curve.GetKey(5).time));
    EXPECT_EQ(curve.Evaluate(0.5f), 0.0f);  // a non-finite end time makes the curve read 0
    // Drops the keys at minus infinity and NaN, and also the one at 0, whose time is fine but
    // whose value is infinite.
    curve.RemoveInvalidKeys();
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetKey(0).time, 0.5f);
    EXPECT_EQ(curve.GetKey(1).time, 1.0f);
    EXPECT_EQ(curve.GetKey(2).time, 2.0f);

    // The end is cut to the key count, so everything from index 1 on goes.
    curve.RemoveKeys(1, 99);
    EXPECT_EQ(curve.GetKeyCount(), 1);
    // The end is exclusive and the start is raised to 0, which leaves an empty range and removes
    // nothing.
    curve.RemoveKeys(-3, 0);
    EXPECT_EQ(curve.GetKeyCount(), 1);
}

TEST(AnimationCurve, TangentsScaleAndEquality)
{
    AnimationCurve curve = MakeCurve({Key(0, 0, 0, 4), Key(2, 4, 4, 0), Key(3, 1)});
    // Doubling the times halves the slopes, from 4 to 2, which keeps the curve's shape.
    curve.ScaleTime(2.0f);
    EXPECT_EQ(curve.GetKey(1).time, 4.0f);
    EXPECT_EQ(curve.GetKey(0).outSlope, 2.0f);
    EXPECT_EQ(curve.GetKey(1).inSlope, 2.0f);

    // Each slope becomes rise over run: 4 / 4 = 1 for the first segment and (1 - 4) / 2 = -1.5 for
    // the second.
    curve.SetAllLinearTangents();
    EXPECT_EQ(curve.GetKey(0).outSlope, 1.0f);
    EXPECT_EQ(curve.GetKey(1).inSlope, 1.0f);
    EXPECT_EQ(curve.GetKey(1).outSlope, -1.5f);
    EXPECT_EQ(curve.GetKey(2).inSlope, -1.5f);
    // Halfway between 4 and 1 on a straight line.
    EXPECT_FLOAT_EQ(curve.Evaluate(5.0f), 2.5f);

    AnimationCurve copy = curve;
    EXPECT_TRUE(copy == curve);
    // The rotation order takes part in equality although the keys are the same.
    copy.SetRotationOrder(0);
    EXPECT_FALSE(copy == curve);
    copy = curve;
    copy.SetPostInfinityInternal(kInternalWrapModeRepeat);
    EXPECT_FALSE(copy == curve);
    // Built from the final numbers and never evaluated, yet equal: the history of edits and the
    // filled cache do not count.
    AnimationCurve other = MakeCurve({Key(0, 0, 0, 1), Key(4, 4, 1, -1.5f), Key(6, 1, -1.5f, 0)});
    EXPECT_TRUE(other == curve);
}

TEST(AnimationCurve, BakeWeightedSegments)
{
    Keyframe a = Key(0, 0, 0, 3), b = Key(1, 1, 0, 0), c = Key(2, 0, 0, 0), d = Key(2.5f, 2, 0, 0);
    a.weightedMode = kOutWeighted;
    a.outWeight = 0.7f;
    c.weightedMode = kBothWeighted;
    c.inWeight = 0.2f;
    c.outWeight = 0.6f;
    AnimationCurve source = MakeCurve({a, b, c, d}, kInternalWrapModeRepeat, kInternalWrapModePingPong);

    AnimationCurve baked;
    // Ten samples a second.
    ASSERT_TRUE(source.BakeWeightedSegments(baked, 10.0f));
    EXPECT_FALSE(baked.HasWeightedKeys());
    EXPECT_EQ(baked.GetPreInfinityInternal(), kInternalWrapModeRepeat);
    EXPECT_EQ(baked.GetPostInfinityInternal(), kInternalWrapModePingPong);
    // Segment 0-1 is weighted: 0, 0.1 .. 0.9, 1; segment 1-2 weighted through c's in-weight: 1.1 .. 1.9, 2;
    // segment 2-2.5 weighted through c's out-weight: 2.1 .. 2.4, 2.5.
    ASSERT_EQ(baked.GetKeyCount(), 26);
    for (int i = 0; i < baked.GetKeyCount(); ++i)
    {
        const Keyframe& k = baked.GetKey(i);
        // All samples land on tenths of a second, so the index alone gives the time.
        EXPECT_NEAR(k.time, i / 10.0f, 1e-5f);
        EXPECT_NEAR(k.value, source.EvaluateWithoutCache(k.time), 1e-5f) << i;
        EXPECT_EQ(k.weightedMode, 0);
    }
    // Straight segments between samples.
    EXPECT_NEAR(baked.Evaluate(0.05f), 0.5f * (baked.GetKey(0).value + baked.GetKey(1).value), 1e-5f);

    // Unweighted segments before the first weighted one are copied as they are; after it, right keys unchanged.
    Keyframe e = Key(3, 1, 0.5f, 0.25f);
    AnimationCurve mixed = MakeCurve({Key(-1, 5, 0, 2), Key(0, 0, 1, 1), Key(0.5f, 1, 0, 0), e});
    std::vector<Keyframe> keys(mixed.GetKeys().begin(), mixed.GetKeys().end());
    // Only the out-side bit of the key at 0 is set, so the segment from 0 to 0.5 is weighted and
    // the one before it is not.
    keys[1].weightedMode = kOutWeighted;
    keys[1].outWeight = 0.5f;
    mixed.SetKeys(keys.data(), 4);
    ASSERT_TRUE(mixed.BakeWeightedSegments(baked, 4.0f));
    // At 4 samples a second the weighted segment gains one key at 0.25, so the times are -1, 0,
    // 0.25, 0.5 and 3.
    ASSERT_EQ(baked.GetKeyCount(), 5);
    EXPECT_EQ(baked.GetKey(0).outSlope, 2.0f);
    EXPECT_EQ(baked.GetKey(1).time, 0.0f);
    EXPECT_EQ(baked.GetKey(1).inSlope, 1.0f);
    // The weight bit is gone from the copied key, because the baked curve has to be free of
    // weights.
    EXPECT_EQ(baked.GetKey(1).weightedMode, 0);
    EXPECT_EQ(baked.GetKey(2).time, 0.25f);
    EXPECT_EQ(baked.GetKey(3).time, 0.5f);
    EXPECT_EQ(baked.GetKey(4).time, 3.0f);
    EXPECT_EQ(baked.GetKey(4).inSlope, 0.5f);
    EXPECT_EQ(baked.GetKey(4).outSlope, 0.25f);

    // A weighted segment of a million seconds at 60 samples a second bakes at most 4,096 samples, evenly.
    Keyframe far = Key(1.0e6f, 1, 0, 0);
    Keyframe start = Key(0, 0, 0, 1);
    start.weightedMode = kOutWeighted;
    start.outWeight = 0.5f;
    AnimationCurve huge = MakeCurve({start, far});
    ASSERT_TRUE(huge.BakeWeightedSegments(baked, 60.0f));
    // Sixty million samples would be due; the limit leaves 4,096 plus room for the end keys.
    EXPECT_LE(baked.GetKeyCount(), 4096 + 2);
    EXPECT_GT(baked.GetKeyCount(), 4000);
    // The last key keeps its exact time instead of a sum of rounded steps.
    EXPECT_EQ(baked.GetKey(baked.GetKeyCount() - 1).time, 1.0e6f);

    AnimationCurve plain = MakeCurve({Key(0, 0), Key(1, 1)});
    AnimationCurve untouched = MakeCurve({Key(5, 5)});
    // With nothing weighted the call reports false and leaves the output as it was, here with its
    // single key.
    EXPECT_FALSE(plain.BakeWeightedSegments(untouched, 30.0f));
    EXPECT_EQ(untouched.GetKeyCount(), 1);
}

TEST(AnimationCurve, VectorAndRotationCurves)
{
    // Slopes are left at their defaults, so halfway gives half of each value: 1 for y and 1.5 for
    // z.
    KeyframeTpl<Vector3f> v0(0.0f, Vector3f(0, 0, 0)), v1(1.0f, Vector3f(1, 2, 3));
    v0.outSlope = Vector3f(kInf, 0, 0);  // only x steps
    AnimationCurveVec3 vec;
    KeyframeTpl<Vector3f> vkeys[2] = {v0, v1};
    vec.SetKeys(vkeys, 2);
    Vector3f mid = vec.Evaluate(0.5f);
    // Each vector component steps by itself: x holds its left value while y and z go on.
    EXPECT_EQ(mid.x, 0.0f);
    EXPECT_FLOAT_EQ(mid.y, 1.0f);
    EXPECT_FLOAT_EQ(mid.z, 1.5f);
    Vector3f midNoCache = vec.EvaluateWithoutCache(0.5f);
    EXPECT_EQ(midNoCache.x, 0.0f);
    EXPECT_FLOAT_EQ(midNoCache.z, 1.5f);

    KeyframeTpl<Quaternionf> q0(0.0f, Quaternionf(0, 0, 0, 1)), q1(1.0f, Quaternionf(1, 0, 0, 0));
    AnimationCurveQuat quat;
    KeyframeTpl<Quaternionf> qkeys[2] = {q0, q1};
    quat.SetKeys(qkeys, 2);
    Quaternionf half = quat.Evaluate(0.5f);
    // Components are blended one by one, so the result has a length of about 0.71; a caller that
    // needs a rotation must normalise it.
    EXPECT_FLOAT_EQ(half.x, 0.5f);
    EXPECT_FLOAT_EQ(half.w, 0.5f);                  // not normalised
    qkeys[1].inSlope = Quaternionf(0, 0, kInf, 0);  // one stepped component holds the whole rotation
    // Setting the keys again must also drop the segment cached by the call above, or x would still
    // read 0.5.
    quat.SetKeys(qkeys, 2);
    half = quat.Evaluate(0.5f);
    EXPECT_EQ(half.x, 0.0f);
    EXPECT_EQ(half.w, 1.0f);
    half = quat.EvaluateWithoutCache(0.5f);
    EXPECT_EQ(half.x, 0.0f);
    EXPECT_EQ(half.w, 1.0f);
}

// A key time that is not finite makes every evaluation 0, the clamped one included.
TEST(AnimationCurve, NonFiniteKeyTimesEvaluateToZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Infinity at the end, infinity at the start, and NaN behind two good keys: one bad time is
    // enough, even when the time asked for lies between finite keys.
    const std::vector<std::vector<Keyframe>> cases = {
        {Key(0, 1, 0, 0), Key(kInf, 2, 0, 0)},
        {Key(-kInf, 1, 0, 0), Key(1, 2, 0, 0)},
        {Key(0, 1, 0, 0), Key(1, 3, 0, 0), Key(nan, 2, 0, 0)},
    };
    for (size_t c = 0; c < cases.size(); ++c)
    {
        AnimationCurve curve;
        curve.SetKeys(cases[c].data(), int(cases[c].size()));
        // Before, on, between and after the finite keys, so no range escapes the rule.
        for (float t : {-2.0f, 0.0f, 0.5f, 1.0f, 3.0f})
        {
            EXPECT_EQ(curve.Evaluate(t), 0.0f) << c << " " << t;
            EXPECT_EQ(curve.EvaluateWithoutCache(t), 0.0f) << c << " " << t;
            EXPECT_EQ(curve.EvaluateClamp(t), 0.0f) << c << " " << t;
        }
    }
}
