/*
 * Turns a target wind vector into the fifteen vectors the tree shaders read. SetTarget dates a new
 * direction or strength transition from the current clock. Advance then moves the clock, runs the
 * gusts, blends direction and strength and integrates the phases before it writes the vectors, so
 * SetTarget has to come first in a step. The curves are read at one effective strength, base plus
 * gust, held within 0 to 1. A step without advance moves only the clock and writes neutral
 * vectors; transitions, gust and phases keep their values.
 */
#include "Modules/Terrain/SpeedTreeWind.h"

#include <cmath>

#include "Runtime/Math/Random/rand.h"

namespace
{
    // One generator for the gusts of every wind; made on first use (thread-safe), stepped unlocked
    // on the main thread, so the gust sequence follows the order in which winds are stepped.
    Rand& SpeedTreeGustRandom()
    {
        static Rand random(0);
        return random;
    }

    // A zero vector stays zero.
    Vector3f SpeedTreeNormalizeOrZero(const Vector3f& v)
    {
        // A NaN length fails the comparison as well and gives zero.
        const float length = Magnitude(v);
        return length > 0.0f ? v / length : Vector3f::zero;
    }

    // The clamped fraction of [start, end] that time has reached, in double, as a float.
    float SpeedTreeTransitionFraction(double time, double start, double end)
    {
        // The caller must rule out start == end: 0 / 0 is NaN, which passes both clamps below.
        double s = (time - start) / (end - start);
        s = s < 0.0 ? 0.0 : (s > 1.0 ? 1.0 : s);
        return float(s);
    }

    // The exponent reduces to 12x - 6, so x = 0 gives about 0.0025, 0.5 gives 0.5 and 1 about
    // 0.9975: the ends are nearly, not exactly, reached.
    float SpeedTreeSigmoid(double x)
    {
        return float(1.0 / (1.0 + std::exp(-(6.0 * x - 6.0 * (1.0 - x)))));
    }

    // Frequencies below this count as zero in the twitch term, which divides by them.
    const float kSpeedTreeTwitchFrequencyFloor = 1.1920929e-7f;
}

SpeedTreeWind::SpeedTreeWind()
{
    // Value-initialization zeroes the curves and scalars, so a wind without parameters reads
    // zeros, not garbage.
    m_Params = Parameters();
    m_BaseStrength = 0.0f;
    m_Direction = Vector3f(1.0f, 0.0f, 0.0f);
    // -1 marks a wind whose clock was never set; Advance tests for exactly this value.
    m_LastTime = -1.0;
    m_GustingEnabled = false;
    m_GustStrength = 0.0f;
    m_GustTarget = 0.0;
    m_GustRiseEnd = m_GustEnd = m_GustStart = 0.0;
    m_GustStrengthAtStart = 0.0;
    m_GustFallStart = 0.0;
    m_TargetStrength = 0.0f;
    m_StrengthStart = m_StrengthEnd = 0.0;
    m_StrengthAtStart = 0.0f;
    // All four directions start equal, so steps before the first SetTarget blend the X axis with
    // itself.
    m_TargetDirection = m_HalfwayDirection = m_DirectionAtStart = m_Direction;
    m_DirectionStart = m_DirectionEnd = 0.0;
    m_TravelOffsets[0] = m_TravelOffsets[1] = 0.0f;
    for (int k = 0; k < kComponentCount; ++k)
        m_PhaseSteps[k] = m_Phases[k] = 0.0f;
    // Both write methods carry some components over from the previous output, so these need a
    // defined start.
    for (Vector4f& v : m_Output)
        v = Vector4f::zero;
}

// Callers may pass the same target at every step: only a change restarts a transition, and
// direction and strength are timed apart.
void SpeedTreeWind::SetTarget(const Vector4f& target)
{
    const double last = m_LastTime;
    const Vector3f direction = target.xyz();
    if (direction.x != m_TargetDirection.x || direction.y != m_TargetDirection.y || direction.z != m_TargetDirection.z)
    {
        m_TargetDirection = direction;
        m_DirectionAtStart = m_Direction;
        m_DirectionStart = last;
        // e is 0 for equal unit directions and 1 for opposite ones. The duration runs from half
        // the response to all of it: at a right angle e = 0.5, which gives 0.75 of the response.
        const float e = 1.0f - (Dot(m_Direction, direction) + 1.0f) * 0.5f;
        const float response = m_Params.directionResponse;
        m_DirectionEnd = last + double(response * e + 0.5f * response * (1.0f - e));
        // Exactly opposite directions sum to zero and leave a zero halfway vector. The normalized
        // blend in Advance then keeps the old direction through the first half and takes the new
        // one in the second.
        m_HalfwayDirection = SpeedTreeNormalizeOrZero((m_Direction + direction) * 0.5f);
    }
    if (target.w != m_TargetStrength)
    {
        m_StrengthStart = last;
        // Starting from the current blended strength, not the old target, avoids a jump when a
        // transition is interrupted.
        m_StrengthAtStart = m_BaseStrength;
        const float e = std::fabs(target.w - m_BaseStrength);
        const float response = m_Params.strengthResponse;
        // Going from 0.2 to 0.6 gives e = 0.4 and a duration of 0.7 of the response.
        m_StrengthEnd = last + double(response * e + 0.5f * response * (1.0f - e));
        m_TargetStrength = target.w;
    }
}

float SpeedTreeWind::SampleCurve(const float* curve, float strength)
{
    const float p = 9.0f * strength;
    // Out-of-range and NaN strengths are decided before the conversion, which they would overflow.
    if (p >= 9.0f)
        return curve[9];
    // Written as a negation so that NaN, which fails every comparison, also ends here.
    if (!(p > -1.0f))
        return curve[0];
    // p is below 9, so g is at most 8 and g + 1 stays inside the ten points. A strength of 0.5
    // gives p = 4.5, the mean of points 4 and 5.
    const int g = int(p);
    const float f = p - float(g);
    return curve[g] * (1.0f - f) + curve[g + 1] * f;
}

// Tilts the wind direction by adding the offset to y, normalizes it and moves that way from the
// base point by the product of both scales. A zero sum leaves the base point itself.
Vector3f SpeedTreeWind::ComputeBranchAnchor() const
{
    const Vector3f v(m_Direction.x, m_Direction.y + m_Params.anchorOffset, m_Direction.z);
    return m_Params.anchorBase + SpeedTreeNormalizeOrZero(v) * m_Params.anchorScale * m_Params.anchorDistanceScale;
}

// A gust rises, holds, then falls, with its times fixed when it starts. r2 to r5 are drawn only at
// that start, so adding or reordering a draw changes the later gusts of all winds.
void SpeedTreeWind::UpdateGusts(double t, double dt)
{
    const Parameters& p = m_Params;
    Rand& random = SpeedTreeGustRandom();
    // A new gust may begin once the last has ended or while it holds, not during a rise or fall.
    if (t > m_GustEnd || (t < m_GustFallStart && t > m_GustRiseEnd))
    {
        const float r1 = random.GetFloat();
        // A step of 0 makes both sides 0 and starts nothing. Otherwise a frequency of 5 needs r1
        // above about 0.95.
        if (double(p.gustFrequency) * dt * 0.01 > double(1.0f - r1) * dt)
        {
            m_GustStart = t;
            m_GustStrengthAtStart = m_GustStrength;
            const float r2 = random.GetFloat();
            float target = p.gustStrengthMin * r2 + p.gustStrengthMax * (1.0f - r2);
            // Leaves room for the base strength, so that base plus gust does not pass 1 at the
            // current base.
            if (target > 1.0f - m_BaseStrength)
                target = 1.0f - m_BaseStrength;
            const float e = std::fabs(target - m_BaseStrength);
            const float rise = p.strengthResponse * e + 0.5f * p.strengthResponse * (1.0f - e);
            // A gust that replaces a holding one may be weaker; its "rise" then goes down and
            // takes the fall scalar.
            const float scalar = target > m_GustStrength ? p.gustRiseScalar : p.gustFallScalar;
            const float r3 = random.GetFloat();
            // The rise lasts one to two times rise and the fall two to three times, each scaled.
            // With a response of 2 and e = 0.2, rise is 1.2, so the unscaled rise takes 1.2 to
            // 2.4.
            m_GustRiseEnd = t + double(scalar * (rise * r3 + 2.0f * rise * (1.0f - r3)));
            const float r4 = random.GetFloat();
            m_GustFallStart = m_GustRiseEnd + double(p.gustDurationMin * r4 + p.gustDurationMax * (1.0f - r4));
            const float r5 = random.GetFloat();
            m_GustEnd = m_GustFallStart + double(p.gustFallScalar * (2.0f * rise * r5 + 3.0f * rise * (1.0f - r5)));
            m_GustTarget = target;
        }
    }

    if (m_GustRiseEnd > t)
    {
        const double x = (t - m_GustStart) / (m_GustRiseEnd - m_GustStart);
        const double sigma = SpeedTreeSigmoid(x);
        m_GustStrength = float(sigma * m_GustTarget + (1.0 - sigma) * m_GustStrengthAtStart);
    }
    else if (m_GustFallStart < t && m_GustEnd > 0.0 && m_GustEnd > m_GustFallStart)
    {
        const double x = (t - m_GustFallStart) / (m_GustEnd - m_GustFallStart);
        // At x = 1 about 0.1 percent of the target is left. Later steps still come here with x
        // above 1, where sigma passes 1 and the negative result is clamped to 0 below.
        const double sigma = 0.5 * x + 0.5 * SpeedTreeSigmoid(x);
        m_GustStrength = float((1.0 - sigma) * m_GustTarget);
    }
    // The negated test also catches NaN, which becomes 1.
    if (!(m_GustStrength < 1.0f))
        m_GustStrength = 1.0f;
    else if (!(m_GustStrength > 0.0f))
        m_GustStrength = 0.0f;
}

// Components read back from the old output keep their value, among them the last anchor length in
// w. The stored phases are not reset, so the sway resumes where it stopped.
void SpeedTreeWind::WriteNeutralVectors()
{
    Vector4f* o = m_Output;
    o[kWindVector] = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
    o[kWindGlobal] = Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    o[kWindBranch] = o[kWindBranchTwitch] = o[kWindLeaf1Tumble] = Vector4f::zero;
    o[kWindBranchAnchor] = Vector4f(0.0f, 0.0f, 0.0f, o[kWindBranchAnchor].w);
    o[kWindBranchWhip] = Vector4f(0.0f, 0.0f, o[kWindBranchWhip].z, o[kWindBranchWhip].w);
    o[kWindBranchAdherences] = Vector4f(0.0f, 0.0f, 0.0f, o[kWindBranchAdherences].w);
    o[kWindTurbulences] = Vector4f(0.0f, 0.0f, o[kWindTurbulences].z, o[kWindTurbulences].w);
    o[kWindLeaf1Ripple] = Vector4f(0.0f, 0.0f, 1.0f, o[kWindLeaf1Ripple].w);
    o[kWindLeaf2Ripple] = Vector4f(0.0f, 0.0f, 1.0f, o[kWindLeaf2Ripple].w);
    o[kWindLeaf1Twitch] = Vector4f(0.0f, 0.0f, 0.0f, o[kWindLeaf1Twitch].w);
    o[kWindLeaf2Twitch] = Vector4f(0.0f, 0.0f, 0.0f, o[kWindLeaf2Twitch].w);
    o[kWindLeaf2Tumble] = Vector4f::zero;
    o[kWindFrondRipple] = Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
}

void SpeedTreeWind::WriteOutputVectors(float e)
{
    const Parameters& p = m_Params;
    Vector4f* o = m_Output;
    const Branch& b1 = p.branches[0];
    const Branch& b2 = p.branches[1];
    const LeafGroup& l1 = p.leaves[0];
    const LeafGroup& l2 = p.leaves[1];
    auto twitchTerm = [&](const LeafGroup& leaf, int component) {
        const float frequency = SampleCurve(p.frequencies[component], e);
        // The floor also sends negative frequencies to 0. A frequency of 2 with a scalar of 0.5
        // gives 2.5.
        return frequency < kSpeedTreeTwitchFrequencyFloor ? 0.0f : (1.0f / frequency) * leaf.twitchScalar * 10.0f;
    };

    o[kWindVector] = Vector4f(m_Direction, e);
    // A zero divisor yields 1 instead of an infinite factor.
    o[kWindGlobal] = Vector4f(m_Phases[kComponentGlobal], SampleCurve(p.globalMain, e),
        p.globalDivisor == 0.0f ? 1.0f : 1.0f / p.globalDivisor, p.globalExponent);
    o[kWindBranch] = Vector4f(m_Phases[kComponentBranch1], SampleCurve(b1.main, e), m_Phases[kComponentBranch2],
        SampleCurve(b2.main, e));
    o[kWindBranchTwitch] = Vector4f(b1.twitch, b1.twitchScale, b2.twitch, b2.twitchScale);
    o[kWindBranchWhip].x = SampleCurve(b1.whip, e);
    o[kWindBranchWhip].y = SampleCurve(b2.whip, e);

    const Vector3f anchor = ComputeBranchAnchor();
    const float anchorLength = Magnitude(anchor);
    // Unit direction in xyz, length in w; a zero anchor is caught first because it has no
    // direction.
    o[kWindBranchAnchor] = anchorLength == 0.0f ? Vector4f::zero : Vector4f(anchor / anchorLength, anchorLength);

    float adherence1 = SampleCurve(b1.adherence, e);
    float adherence2 = SampleCurve(b2.adherence, e);
    if (p.options[kOptionBranch1AdherenceScaling])
        adherence1 *= p.anchorScale;
    if (p.options[kOptionBranch2AdherenceScaling])
        adherence2 *= p.anchorScale;
    o[kWindBranchAdherences] = Vector4f(SampleCurve(p.globalAdherence, e), adherence1, adherence2,
        o[kWindBranchAdherences].w);
    o[kWindTurbulences].x = b1.turbulence;
    o[kWindTurbulences].y = b2.turbulence;

    o[kWindLeaf1Ripple] = Vector4f(m_Phases[kComponentLeaf1Ripple], SampleCurve(l1.ripple, e), l1.rippleScalar,
        o[kWindLeaf1Ripple].w);
    o[kWindLeaf1Tumble] = Vector4f(m_Phases[kComponentLeaf1Tumble], SampleCurve(l1.tumble[0], e),
        SampleCurve(l1.tumble[1], e), SampleCurve(l1.tumble[2], e));
    o[kWindLeaf1Twitch] = Vector4f(SampleCurve(l1.twitch, e), twitchTerm(l1, kComponentLeaf1Twitch),
        m_Phases[kComponentLeaf1Twitch], o[kWindLeaf1Twitch].w);
    o[kWindLeaf2Ripple] = Vector4f(m_Phases[kComponentLeaf2Ripple], SampleCurve(l2.ripple, e), l2.rippleScalar,
        o[kWindLeaf2Ripple].w);
    o[kWindLeaf2Tumble] = Vector4f(m_Phases[kComponentLeaf2Tumble], SampleCurve(l2.tumble[0], e),
        SampleCurve(l2.tumble[1], e), SampleCurve(l2.tumble[2], e));
    o[kWindLeaf2Twitch] = Vector4f(SampleCurve(l2.twitch, e), twitchTerm(l2, kComponentLeaf2Twitch),
        m_Phases[kComponentLeaf2Twitch], o[kWindLeaf2Twitch].w);
    o[kWindFrondRipple] = Vector4f(m_Phases[kComponentFrondRipple], SampleCurve(p.frondRipple, e),
        p.frondRippleScalars[0], p.frondRippleScalars[1]);
}

void SpeedTreeWind::Advance(bool advance, double t)
{
    // The first step has no earlier time to measure from, so it moves no phase or offset.
    const double dt = m_LastTime == -1.0 ? 0.0 : t - m_LastTime;
    m_LastTime = t;
    if (!advance)
    {
        WriteNeutralVectors();
        return;
    }
    if (m_GustingEnabled)
        UpdateGusts(t, dt);

    // Direction: half linear, half smoothstep, through the halfway vector.
    const float s = m_DirectionEnd == m_DirectionStart
        ? 1.0f
        : SpeedTreeTransitionFraction(t, m_DirectionStart, m_DirectionEnd);
    // s = 0.25 gives a smoothstep of 0.15625 and f of about 0.203, so u below is about 0.406 of
    // the way to the halfway vector.
    const float f = 0.5f * s + 0.5f * s * s * (3.0f - 2.0f * s);
    Vector3f direction;
    if (f < 0.5f)
    {
        const float u = 2.0f * f;
        direction = m_DirectionAtStart * (1.0f - u) + m_HalfwayDirection * u;
    }
    else
    {
        const float u = 2.0f * (f - 0.5f);
        direction = m_HalfwayDirection * (1.0f - u) + m_TargetDirection * u;
    }
    m_Direction = SpeedTreeNormalizeOrZero(direction);

    const float ss0 = m_StrengthEnd == m_StrengthStart
        ? 0.0f
        : SpeedTreeTransitionFraction(t, m_StrengthStart, m_StrengthEnd);
    const float ss = ss0 * ss0 * (3.0f - 2.0f * ss0);
    m_BaseStrength = m_TargetStrength * ss + m_StrengthAtStart * (1.0f - ss);

    float e = m_BaseStrength + m_GustStrength;
    // Needed although the gust target leaves room: the base strength may rise after the gust has
    // begun.
    e = e > 1.0f ? 1.0f : e;
    e = e < 0.0f ? 0.0f : e;

    m_TravelOffsets[0] = float(m_TravelOffsets[0] + dt * double(m_Params.travelFactor * (m_Direction.x * e)));
    m_TravelOffsets[1] = float(m_TravelOffsets[1] + dt * double(m_Params.travelFactor * (m_Direction.y * e)));

    for (int k = 0; k < kComponentCount; ++k)
    {
        // Adding frequency times step keeps the phase continuous when the strength, and with it
        // the frequency, changes; frequency times total time would jump.
        m_PhaseSteps[k] = float(dt * double(SampleCurve(m_Params.frequencies[k], e)));
        m_Phases[k] += m_PhaseSteps[k];
    }
    WriteOutputVectors(e);
}
