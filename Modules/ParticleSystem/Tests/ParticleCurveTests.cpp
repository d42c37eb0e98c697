// MinMaxCurve: defaults and resets, the polynomial rule, evaluation in every mode (scalar
// reference, both four-wide vector types and the keys), ranges, the per-particle random factor,
// and the stored form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Modules/ParticleSystem/ParticleSystemKernels.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Runtime/Math/Random/rand.h"

using namespace ParticleTests;

namespace
{
    // The record must be one of the curve's own, since RebuildPolynomial works on the curve's
    // records. Setting keys touches only the animation curve inside the record, so the rebuild has
    // to come after it, or the polynomial beside it would still describe the old keys.
    void SetKeys(MinMaxCurve& curve, MinMaxCurveData& record, std::initializer_list<Keyframe> keys)
    {
        std::vector<Keyframe> list(keys);
        record.curve.SetKeys(list.data(), static_cast<int>(list.size()));
        curve.RebuildPolynomial();
    }

    // Slopes default to flat, so Key(0, 0) and Key(1, 1) make an S-shaped ease. A straight ramp
    // needs an out slope of 1 on the first key and an in slope of 1 on the second.
    Keyframe Key(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
    {
        Keyframe k(time, value);
        k.inSlope = inSlope;
        k.outSlope = outSlope;
        return k;
    }

    // Evaluates one (t, r) pair in the chosen lane of a four-wide kernel and returns that lane
    // alone. V selects the vector type, so the same inputs can be run through both of them.
    template<class V>
    float KernelLane(const MinMaxCurve& curve, float t, float r, int lane)
    {
        // The other lanes hold differing times and random values, so a kernel that mixes up lanes
        // or picks one segment for all four gives a wrong result.
        float ts[4] = {0.0f, 0.5f, 1.0f, 0.25f};
        float rs[4] = {0.3f, 0.7f, 0.1f, 0.9f};
        ts[lane] = t;
        rs[lane] = r;
        const MinMaxCurveLoopParams params(curve);
        float out[4];
        // The kernel for the curve's mode is handed to the lambda, whose auto parameter lets each
        // mode pass an evaluator of its own type. The parameters were taken from the curve above,
        // so the curve must not change in between.
        WithMinMaxCurveKernel<V>(curve, [&](auto evaluate) { evaluate(params, V::Load(ts), V::Load(rs)).Store(out); });
        return out[lane];
    }
}

TEST(ParticleCurve, NewCurveIsConstantOneWithoutRecords)
{
    MinMaxCurve curve(kMemParticles);
    EXPECT_EQ(kMMCScalar, curve.minMaxState);
    EXPECT_EQ(1.0f, curve.scalar);
    // A constant needs no keyed records, so both pointers are null and code that reads them has to
    // check the mode or the pointer first.
    EXPECT_EQ(nullptr, curve.maxCurve);
    EXPECT_EQ(nullptr, curve.minCurve);
    EXPECT_FALSE(curve.IsPolynomial());
    EXPECT_EQ(1.0f, curve.Evaluate(0.3f, 0.5f));
}

TEST(ParticleCurve, ResetsBuildRampsAndRescaleExistingRecords)
{
    MinMaxCurve curve(kMemParticles);
    curve.Reset(kMMCCurve, 5.0f);
    ASSERT_NE(nullptr, curve.maxCurve);
    EXPECT_TRUE(curve.IsPolynomial());
    // Two keys make a single segment, so the split lies at the end of the range.
    EXPECT_EQ(1.0f, curve.maxCurve->polynomial.splitTime);
    // The reset ramp runs from 0 to 1 and the scalar scales it: 0.5 * 5 = 2.5.
    EXPECT_NEAR(2.5f, curve.Evaluate(0.5f, 0.0f), 1e-6f);

    // Back to a constant: the record stays, its keys become 0 or 1 depending on the value.
    curve.Reset(kMMCScalar, 0.0f);
    ASSERT_NE(nullptr, curve.maxCurve);
    EXPECT_EQ(0.0f, curve.maxCurve->curve.GetKey(0).value);
    EXPECT_EQ(0.0f, curve.maxCurve->curve.GetKey(1).value);
    curve.Reset(kMMCScalar, 3.0f);
    // The key holds 1, not 3, because the size of the value stays in the scalar.
    EXPECT_EQ(1.0f, curve.maxCurve->curve.GetKey(1).value);
    EXPECT_FALSE(curve.IsPolynomial());
}

TEST(ParticleCurve, PolynomialRuleTable)
{
    struct Case
    {
        const char* name;
        std::vector<Keyframe> keys;
        // Index of the key that gets weighted tangents, or -1 for none.
        int weightedKey;
        bool fits;
    } cases[] = {
        {"two keys", {Key(0, 0), Key(1, 1)}, -1, true},
        {"three keys", {Key(0, 0), Key(0.3f, 2), Key(1, 1)}, -1, true},
        {"four keys", {Key(0, 0), Key(0.3f, 2), Key(0.6f, 1), Key(1, 1)}, -1, false},
        {"last key at 0.9998", {Key(0, 0), Key(0.9998f, 1)}, -1, false},
        {"last key at 0.99995", {Key(0, 0), Key(0.99995f, 1)}, -1, true},
        {"one weighted key", {Key(0, 0), Key(1, 1)}, 1, false},
    };
    for (const Case& c : cases)
    {
        MinMaxCurve curve(kMemParticles);
        curve.Reset(kMMCCurve, 1.0f);
        // The table row is const, so the weighted mode is set on a copy.
        std::vector<Keyframe> keys = c.keys;
        if (c.weightedKey >= 0)
            keys[static_cast<size_t>(c.weightedKey)].weightedMode = kBothWeighted;
        curve.maxCurve->curve.SetKeys(keys.data(), static_cast<int>(keys.size()));
        curve.RebuildPolynomial();
        EXPECT_EQ(c.fits, curve.IsPolynomial()) << c.name;
    }
}

TEST(ParticleCurve, TwoCurvesNeedBothToFitAndKeepMinFormWhenMaxFails)
{
    MinMaxCurve curve(kMemParticles);
    curve.Reset(kMMCTwoCurves, 2.0f);
    EXPECT_TRUE(curve.IsPolynomial());
    // The max curve is still a ramp that fits. Four keys in the min curve, one too many, are
    // enough to take the whole pair off the polynomial path.
    SetKeys(curve, *curve.minCurve, {Key(0, 0), Key(0.2f, 1), Key(0.5f, 1), Key(1, 1)});
    EXPECT_FALSE(curve.IsPolynomial());

    // With a max curve that does not fit, the min form is not rebuilt.
    SetKeys(curve, *curve.minCurve, {Key(0, 3), Key(1, 3)});
    // A marker that a refit of the flat curve would overwrite. It has to be written after the
    // rebuild above, which still refits the min curve, and before the one below, which must not.
    curve.minCurve->polynomial.segments[0][3] = 42.0f;
    SetKeys(curve, *curve.maxCurve, {Key(0, 0), Key(0.2f, 1), Key(0.5f, 1), Key(1, 1)});
    EXPECT_FALSE(curve.IsPolynomial());
    // The min form can therefore be out of step with its keys while IsPolynomial is false, so
    // check that before reading the coefficients.
    EXPECT_EQ(42.0f, curve.minCurve->polynomial.segments[0][3]);
}

TEST(ParticleCurve, EmptyAndSingleKeyForms)
{
    MinMaxCurve curve(kMemParticles);
    curve.Reset(kMMCCurve, 4.0f);
    // A record without keys still counts as a polynomial and evaluates to 0, not to the scalar 4.
    SetKeys(curve, *curve.maxCurve, {});
    EXPECT_TRUE(curve.IsPolynomial());
    EXPECT_EQ(0.0f, curve.Evaluate(0.6f, 0.0f));
    // A single key holds its value on both sides of its time: 0.5 * 4 = 2 at 0, before the key, as
    // well as at 0.5 and 1.
    SetKeys(curve, *curve.maxCurve, {Key(0.4f, 0.5f)});
    for (float t : {0.0f, 0.5f, 1.0f})
        EXPECT_EQ(2.0f, curve.Evaluate(t, 0.0f));
}

// Every mode, polynomial and key path: the scalar reference, the plain-lane and the SSE kernels
// agree bit for bit, and the result matches the keys evaluated by the animation curve.
TEST(ParticleCurve, KernelsAgreeWithReferenceAndKeysInEveryMode)
{
    struct Case
    {
        const char* name;
        int mode;
        std::vector<Keyframe> maxKeys;
        std::vector<Keyframe> minKeys;
        // Checked before evaluating, so that each row is known to take the path it is meant to
        // cover. The last row leaves the polynomial path with only two keys a curve, because its
        // max curve ends at 0.9.
        bool polynomial;
    } cases[] = {
        {"constant", kMMCScalar, {}, {}, false},
        {"two constants", kMMCTwoConstants, {}, {}, false},
        {"ramp", kMMCCurve, {Key(0, 0, 0, 1), Key(1, 1, 1, 0)}, {}, true},
        {"three keys", kMMCCurve, {Key(0, 1, 0, -2), Key(0.4f, 0.2f, 0.5f, 0.5f), Key(1, 2, 3, 0)}, {}, true},
        {"five keys", kMMCCurve, {Key(0, 0), Key(0.2f, 1), Key(0.5f, -1), Key(0.8f, 2), Key(1, 0)}, {}, false},
        {"two curves", kMMCTwoCurves, {Key(0, 1, 0, 1), Key(1, 2)}, {Key(0, -1), Key(0.5f, 0, 1, 1), Key(1, 0.5f)},
            true},
        {"two curves, keys", kMMCTwoCurves, {Key(0.1f, 1), Key(0.9f, 2)}, {Key(0, -1), Key(1, 0.5f)}, false},
    };
    // The values lie on both sides of the key at 0.4 in the three-key row and close to the end of
    // the range, where a wrong segment choice would show.
    const float inputs[] = {0.0f, 0.1f, 0.39999f, 0.4f, 0.5f, 0.99998f, 0.99999f, 1.0f};
    const float randoms[] = {0.0f, 0.25f, 1.0f};
    for (const Case& c : cases)
    {
        MinMaxCurve curve(kMemParticles);
        curve.Reset(c.mode, 3.0f);
        // Set in every mode, though only two constants may use it. In the curve modes the scalar 3
        // scales both curves, so a kernel that read -2 there would miss the expected value.
        curve.minScalar = -2.0f;
        // The constant modes leave a new curve without records, so the keys may be set only in the
        // modes that have them.
        if (c.mode == kMMCCurve || c.mode == kMMCTwoCurves)
            curve.maxCurve->curve.SetKeys(c.maxKeys.data(), static_cast<int>(c.maxKeys.size()));
        if (c.mode == kMMCTwoCurves)
            curve.minCurve->curve.SetKeys(c.minKeys.data(), static_cast<int>(c.minKeys.size()));
        curve.RebuildPolynomial();
        ASSERT_EQ(c.polynomial, curve.IsPolynomial()) << c.name;

        for (float t : inputs)
        {
            for (float r : randoms)
            {
                const float reference = curve.Evaluate(t, r);
                // Agreement between the implementations is tested with exact equality and in each
                // lane. Only the comparison with the keys further down has a tolerance, as it
                // reaches the value by different arithmetic.
                for (int lane = 0; lane < 4; ++lane)
                {
                    EXPECT_EQ(reference, KernelLane<ParticleFloat4Scalar>(curve, t, r, lane)) << c.name << " t " << t;
                    EXPECT_EQ(reference, KernelLane<ParticleFloat4>(curve, t, r, lane)) << c.name << " t " << t;
                }
                float expected;
                if (c.mode == kMMCScalar)
                    expected = 3.0f;
                else if (c.mode == kMMCTwoConstants)
                    expected = -2.0f + r * 5.0f;
                else
                {
                    const float hi = curve.maxCurve->curve.EvaluateWithoutCache(t) * 3.0f;
                    // With one curve lo equals hi and the random value drops out. With two it
                    // blends them: in the "two curves" row at t 0 and r 0.25, hi is 3 and lo is
                    // -3, which gives -3 + 0.25 * 6 = -1.5.
                    const float lo = c.mode == kMMCTwoCurves
                        ? curve.minCurve->curve.EvaluateWithoutCache(t) * 3.0f
                        : hi;
                    expected = lo + r * (hi - lo);
                }
                EXPECT_NEAR(expected, reference, 2e-5f) << c.name << " t " << t << " r " << r;
            }
        }
    }
}

TEST(ParticleCurve, RandomFactorIsOneGeneratorStepAndReachesOne)
{
    for (uint32_t seed : {0u, 1u, 12345u, 0xFFFFFFFFu})
    {
        for (uint32_t offset : {0u, 0x1234u, 0x9E3779B9u})
        {
            // The sum wraps in 32 bits: seed 0xFFFFFFFF with offset 0x1234 seeds the generator
            // with 0x1233.
            Rand rand(seed + offset);
            EXPECT_EQ(rand.GetFloat(), ParticleRandom(seed, offset));
        }
    }
    // The factor's low 23 bits all set give exactly 1.
    uint32_t bits = 0x34000001u;
    float factor;
    // These bits are the float 2^-23 * (1 + 2^-23). Times 2^23 - 1 that is 1 - 2^-46, which rounds
    // to 1, whereas a plain 2^-23 would give a value just below it. Users of the random factor
    // must accept 1 as an input.
    std::memcpy(&factor, &bits, 4);
    EXPECT_EQ(1.0f, static_cast<float>(0x7FFFFFu) * factor);

    // Four different seeds, so that swapped lanes would show.
    const uint32_t seeds[4] = {7, 8, 9, 10};
    float lanes[4];
    ParticleRandom4<ParticleFloat4>(seeds, 99).Store(lanes);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ParticleRandom(seeds[i], 99), lanes[i]);
}

TEST(ParticleCurve, CopiesAreDeepAndKeepMissingRecordsMissing)
{
    MinMaxCurve constant(kMemParticles);
    MinMaxCurve constantCopy(constant);
    EXPECT_EQ(nullptr, constantCopy.maxCurve);

    MinMaxCurve two(kMemParticles);
    two.Reset(kMMCTwoCurves, 2.0f);
    MinMaxCurve copy(two);
    ASSERT_NE(nullptr, copy.minCurve);
    EXPECT_NE(two.minCurve, copy.minCurve);
    // Changing the source after the copy shows that the copy has its own keys: its last key still
    // holds 1, and a random value of 1 selects the max curve, giving 1 * 2 = 2.
    SetKeys(two, *two.maxCurve, {Key(0, 5), Key(1, 5)});
    EXPECT_EQ(1.0f, copy.maxCurve->curve.GetKey(1).value);
    EXPECT_EQ(copy.Evaluate(1.0f, 1.0f), 2.0f);
}

TEST(ParticleCurve, Ranges)
{
    MinMaxCurve curve(kMemParticles);
    curve.Reset(kMMCScalar, 2.0f);
    // The integral 2t starts at 0, so the range includes 0 as well as the end value 2.
    EXPECT_EQ(std::make_pair(0.0f, 2.0f), CalculateMinMaxCurveIntegralRange(curve));
    curve.Reset(kMMCTwoConstants, 3.0f);
    curve.minScalar = 2.0f;
    // For two constants the range spans the two end values, 2 and 3, and leaves out the 0 at the
    // start.
    EXPECT_EQ(std::make_pair(2.0f, 3.0f), CalculateMinMaxCurveIntegralRange(curve));
    curve.Reset(kMMCScalar, -4.0f);
    // The double integral is -4t^2 / 2, which reaches -2 at t 1. The lower bound comes first, so
    // the end value is the first of the pair here.
    EXPECT_EQ(std::make_pair(-2.0f, 0.0f), CalculateMinMaxCurveDoubleIntegralRange(curve));

    // The ramp 5t integrates to 2.5t^2 and 5t^3/6 over [0, 1]; polynomial and general forms agree.
    curve.Reset(kMMCCurve, 5.0f);
    auto integral = CalculateMinMaxCurveIntegralRange(curve);
    EXPECT_NEAR(0.0f, integral.first, 1e-6f);
    EXPECT_NEAR(2.5f, integral.second, 1e-5f);
    auto twice = CalculateMinMaxCurveDoubleIntegralRange(curve);
    EXPECT_NEAR(5.0f / 6.0f, twice.second, 1e-5f);
    // The same ramp cut into four keys, one too many for the polynomial form, so the general path
    // must arrive at the same integral.
    SetKeys(curve, *curve.maxCurve, {Key(0, 0, 0, 1), Key(0.25f, 0.25f, 1, 1), Key(0.5f, 0.5f, 1, 1), Key(1, 1, 1, 0)});
    ASSERT_FALSE(curve.IsPolynomial());
    integral = CalculateMinMaxCurveIntegralRange(curve);
    EXPECT_NEAR(2.5f, integral.second, 1e-4f);

    // A dip below the keys: 0 -> 1 with slopes -3 and 3 goes negative inside the segment.
    std::pair<float, float> values(0.0f, 0.0f);
    AnimationCurve dip(kMemParticles);
    // The segment is -2t^3 + 6t^2 - 3t, lowest near t 0.29 at about -0.41. Looking at the key
    // values alone would give 0 to 1.
    const Keyframe keys[2] = {Key(0, 0, 0, -3), Key(1, 1, 3, 0)};
    dip.SetKeys(keys, 2);
    CalculateCurveValueRange(values, dip);
    EXPECT_LT(values.first, -0.1f);
    EXPECT_EQ(1.0f, values.second);

    // The scale is 1 / (6 - 2) = 0.25 and the offset -2 * 0.25 = -0.5, so 2 maps to 0, 4 to 0.5
    // and 6 to 1.
    auto scaleOffset = CalculateInverseLerpScaleOffset({2.0f, 6.0f});
    EXPECT_EQ(0.25f, scaleOffset.first);
    EXPECT_EQ(-0.5f, scaleOffset.second);
    // A range of no width still maps speeds finitely: (3, 3) rises from 0 at 3 to 1 at 3 1/3.
    scaleOffset = CalculateInverseLerpScaleOffset({3.0f, 3.0f});
    EXPECT_EQ(3.0f, scaleOffset.first);
    EXPECT_EQ(-9.0f, scaleOffset.second);
    // With both ends at 0 the scale and offset are 0 too, so every speed maps to 0.
    scaleOffset = CalculateInverseLerpScaleOffset({0.0f, 0.0f});
    EXPECT_EQ(0.0f, scaleOffset.first);
    EXPECT_EQ(0.0f, scaleOffset.second);
}

TEST(ParticleCurve, StreamedRoundTripKeepsModeScalarsAndKeys)
{
    MinMaxCurve source(kMemParticles);
    source.Reset(kMMCTwoCurves, 2.5f);
    source.minScalar = -1.0f;
    SetKeys(source, *source.maxCurve, {Key(0, 1, 0, 2), Key(0.3f, 4), Key(1, 0.5f)});
    source.maxCurve->curve.SetPostInfinityInternal(kInternalWrapModeRepeat);

    MinMaxCurve read(kMemParticles);
    RoundTrip(source, read);
    EXPECT_EQ(kMMCTwoCurves, read.minMaxState);
    EXPECT_EQ(2.5f, read.scalar);
    EXPECT_EQ(-1.0f, read.minScalar);
    ASSERT_NE(nullptr, read.maxCurve);
    EXPECT_TRUE(read.maxCurve->curve == source.maxCurve->curve);
    EXPECT_TRUE(read.minCurve->curve == source.minCurve->curve);
    // The test calls no rebuild after reading, yet the curve must come back ready for the
    // polynomial path.
    EXPECT_TRUE(read.IsPolynomial());
    EXPECT_EQ(source.Evaluate(0.6f, 0.4f), read.Evaluate(0.6f, 0.4f));

    // A constant writes empty curves, and reading it creates no records.
    MinMaxCurve constant(kMemParticles);
    constant.Reset(kMMCTwoConstants, 7.0f);
    MinMaxCurve readConstant(kMemParticles);
    RoundTrip(constant, readConstant);
    EXPECT_EQ(nullptr, readConstant.maxCurve);
    EXPECT_EQ(7.0f, readConstant.scalar);
}

namespace
{
    // The stored layout of older data: mode 3 kept its constants in the first keys of the curves.
    struct StoredMinMaxCurveV1
    {
        // Gives the name of the current type, so the stored data presents itself as a MinMaxCurve
        // to the converting read.
        static const char* GetTypeString() { return "MinMaxCurve"; }
        uint16_t minMaxState = kMMCTwoConstants;
        float scalar = 4.0f;
        float minScalar = 0.0f;
        AnimationCurve maxCurve{kMemParticles};
        AnimationCurve minCurve{kMemParticles};

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // Version 1 marks the data as the older layout. The transfers below follow its field
            // order, so they must not be rearranged.
            transfer.SetVersion(1);
            transfer.Transfer(minMaxState, "minMaxState");
            // The mode takes only two bytes, so padding is needed before the floats.
            transfer.Align();
            transfer.Transfer(scalar, "scalar");
            transfer.Transfer(minScalar, "minScalar");
            particle_serialize::TransferCurve(transfer, maxCurve, "maxCurve");
            particle_serialize::TransferCurve(transfer, minCurve, "minCurve");
        }
    };
}

TEST(ParticleCurve, ReadingOlderTwoConstantsTakesThemFromTheCurves)
{
    StoredMinMaxCurveV1 stored;
    const Keyframe minKeys[2] = {Keyframe(0, 0.5f), Keyframe(1, 0.5f)};
    // One key is enough here, because only the first key of each curve carries the constant.
    const Keyframe maxKeys[1] = {Keyframe(0, 2.0f)};
    stored.minCurve.SetKeys(minKeys, 2);
    stored.maxCurve.SetKeys(maxKeys, 1);
    MinMaxCurve curve(kMemParticles);
    ReadConverting(stored, curve);
    EXPECT_EQ(kMMCTwoConstants, curve.minMaxState);
    // Each constant is the first key's value times the stored scalar 4: 0.5 * 4 = 2 for the min
    // and 2 * 4 = 8 for the max. The stored minScalar of 0 is not what comes back.
    EXPECT_EQ(2.0f, curve.minScalar);
    EXPECT_EQ(8.0f, curve.scalar);
    EXPECT_FALSE(curve.IsPolynomial());
}
