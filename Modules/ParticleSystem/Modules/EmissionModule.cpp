/*
 * Works out how many whole particles a time step owes from rates and bursts. EmitOverTime combines
 * the rate over time with the bursts found by CountBurstsInWindow, which asks EvaluateBurstCount
 * for the size of each one that fires; EmitOverDistance handles movement. The functions share one
 * state, whose carry keeps fractions between calls and whose random generator advances with each
 * draw, so the order of calls affects the results.
 */
#include "Modules/ParticleSystem/Modules/EmissionModule.h"

#include <algorithm>
#include <cstdint>

namespace
{
    // Truncation toward zero of a count that fits an int.
    inline int TruncateCount(float v)
    {
        // Written as a negation so that NaN is caught too and gives 0; casting a float outside the
        // int range would be undefined.
        if (!(v > -2147483520.0f && v < 2147483520.0f))
            return v > 0.0f ? 2147483520 : 0;
        return static_cast<int>(v);
    }

    // Counts add up without overflow; far more than any buffer holds.
    constexpr int64_t kMaxEmitCount = 1 << 30;

    inline int SaturatedSum(int64_t a, int64_t b)
    {
        return static_cast<int>(std::min(a + b, kMaxEmitCount));
    }

    inline void CountWithCarry(ParticleSystemEmissionState& state, float amount, int& count)
    {
        const float acc = state.carry + amount;
        count = TruncateCount(acc);
        // With a carry of 0.6 and an amount of 2.7, the count is 3 and about 0.3 is kept; spacing
        // is 1 / 2.7, from the amount and not the count.
        state.carry = acc - static_cast<float>(count);
        state.spacing = amount < 0.0001f ? 1.0f : 1.0f / amount;
    }
}

int EvaluateBurstCount(ParticleSystemEmissionState& state, const ParticleSystemEmissionBurst& burst, float u)
{
    const float p = burst.probability;
    if (p == 0.0f)
        return 0;
    // Draws only for probabilities below 1, so a certain burst does not advance the generator
    // here. At 0.25 a draw of 0.1 fires and 0.3 does not.
    if (p < 1.0f && p <= state.random.GetFloat())
        return 0;
    const MinMaxCurve& count = burst.countCurve;
    switch (count.minMaxState)
    {
        case kMMCScalar: return TruncateCount(count.scalar);
        case kMMCTwoConstants:
        {
            // The ends may be stored in either order: 5.9 and 3 give lo = 3 and hi = 5.
            const int lo = TruncateCount(std::min(count.minScalar, count.scalar));
            const int hi = TruncateCount(std::max(count.minScalar, count.scalar));
            return RangedRandom(state.random, lo, hi + 1);
        }
        default:
        {
            const float r = state.random.GetFloat();
            return TruncateCount(count.Evaluate(u, r));
        }
    }
}

int CountBurstsInWindow(ParticleSystemEmissionState& state, const ParticleSystemEmissionData& data, bool repeats,
    float length, float from, float to)
{
    const float u = to / length;
    int64_t total = 0;
    const int bursts = std::clamp(data.burstCount, 0, int(ParticleSystemEmissionData::kMaxNumBursts));
    for (int i = 0; i < bursts; ++i)
    {
        const ParticleSystemEmissionBurst& burst = data.bursts[i];
        // The window includes from but not to, so a burst lying on the border of two adjoining
        // windows fires once.
        bool fires = from <= burst.time && burst.time < to;
        // Repeats matter only after the first firing has passed; a cycleCount of 0 repeats without
        // end.
        if (!fires && repeats && burst.time < from && burst.cycleCount != 1)
        {
            const float c0 = (from - burst.time) / burst.repeatInterval;
            // Firings are numbered from 0, so with three cycles nothing is left once c0 reaches 2.
            if (!(burst.cycleCount > 0 && c0 >= float(burst.cycleCount - 1)))
            {
                const float c1 = (to - burst.time) / burst.repeatInterval;
                // Fires when a whole interval is crossed: time 0, interval 0.5 and window 0.9 to
                // 1.1 give 1.8 and 2.2, so 2 > 1. Crossing several intervals still counts as one
                // firing.
                fires = TruncateCount(c1) > TruncateCount(c0);
            }
        }
        if (fires)
            total = SaturatedSum(total, EvaluateBurstCount(state, burst, u));
    }
    return static_cast<int>(total);
}

int EmitOverTime(ParticleSystemEmissionState& state, int& rateCount, const ParticleSystemEmissionData& data, float t0,
    float t1, float length)
{
    // Drawn even when the rate is zero, so the generator advances by the same step here either
    // way.
    const float r = state.random.GetFloat();
    const float a = std::max(t0, 0.0f);
    const float b = std::max(t1, 0.0f);
    float n = 0.0f;
    if (data.rateOverTime.scalar > 0.0f)
    {
        const float rateAtEnd = std::max(data.rateOverTime.Evaluate(b / length, r), 0.0f);
        // A wrapped span is b from the new loop plus the tail of the old one: length 5, a = 4.9, b
        // = 0.2 and a constant rate of 10 give 2 + 1 = 3.
        if (b < a)
            n = b * rateAtEnd + (length - a) * std::max(data.rateOverTime.Evaluate(1.0f, r), 0.0f);
        else
            n = (b - a) * rateAtEnd;
    }
    int bursts;
    // The tail window ends slightly past length because its end is exclusive, and a burst may sit
    // exactly at length.
    if (b < a)
        bursts = SaturatedSum(CountBurstsInWindow(state, data, true, length, 0.0f, b),
            CountBurstsInWindow(state, data, false, length, a, length + 0.0001f));
    else
        bursts = CountBurstsInWindow(state, data, true, length, a, b);
    // Only the rate part goes through the carry; burst counts are already whole.
    CountWithCarry(state, n, rateCount);
    return SaturatedSum(rateCount, bursts);
}

int EmitOverDistance(ParticleSystemEmissionState& state, const ParticleSystemEmissionData& data,
    const Vector3f& emitterVelocity, float t, float dt, float length)
{
    // Leaves before the draw, so carry, spacing and generator stay untouched.
    if (data.rateOverDistance.scalar == 0.0f)
        return 0;
    const float r = state.random.GetFloat();
    const float speed = Magnitude(emitterVelocity);
    // The rate is per unit of distance: 2 at speed 3 for 0.5 s gives 3 particles, added to the
    // same carry as the rate over time.
    const float amount = std::max(data.rateOverDistance.Evaluate(t / length, r), 0.0f) * dt * speed;
    int count = 0;
    CountWithCarry(state, amount, count);
    return count;
}
